/*
 * Turns a parsed JSON document into a SkeletonData, or into an error text that names the place at
 * fault. FromJson checks the format and version, then reads bones, slots, skins and animations in
 * that order, because the later readers look up names in what the earlier ones stored. The readers
 * share the SkeletonData being filled and report bad input by throwing through Fail. FromJson
 * catches that, so a half-filled result is never handed out. The Find methods do the name lookups
 * and duplicate checks by scanning the vectors.
 */
#include "engine/skeleton/SkeletonData.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include "engine/SceneReader.h"

namespace Engine {
namespace {

// A type of its own lets FromJson catch validation failures without also swallowing unrelated
// runtime errors.
struct Invalid : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw Invalid(where + ": " + what);
}

// "<base><separator><name>", for the location named in an error.
std::string Where(const std::string& base, std::string_view separator, std::string_view name) {
    std::string where = base;
    where.append(separator).append(name);
    return where;
}

// Null means the key is absent; a key that holds a JSON null gives a non-null pointer, and the
// caller decides what that means. The result points into the document, so it is valid only while
// the document lives.
const Json* Member(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Refusing empty names leaves the empty string free to mean "none" in fields such as a bone's
// parent or a slot's attachment.
std::string RequiredName(const Json& object, const std::string& where) {
    const Json* value = Member(object, "name");
    if (!value || !value->is_string() || value->get_ref<const std::string&>().empty())
        Fail(where, "needs a non-empty \"name\"");
    return value->get<std::string>();
}

// An absent key gives the fallback, but a JSON null is an error, unlike in Text.
float Number(const Json& object, const char* key, float fallback, const std::string& where) {
    const Json* value = Member(object, key);
    if (!value) return fallback;
    if (!value->is_number()) Fail(where, std::string("\"") + key + "\" must be a number");
    const double number = value->get<double>();
    // Checked on the double, before narrowing, so the float is finite. The limit itself is
    // allowed: 1e9 passes, 2e9 fails.
    if (!std::isfinite(number) || std::fabs(number) > 1e9)
        Fail(where, std::string("\"") + key + "\" is out of range");
    return static_cast<float>(number);
}

// Absent and null both read as empty, so callers cannot tell either from an explicit empty string.
std::string Text(const Json& object, const char* key, const std::string& where) {
    const Json* value = Member(object, key);
    if (!value || value->is_null()) return {};
    if (!value->is_string()) Fail(where, std::string("\"") + key + "\" must be a string");
    return value->get<std::string>();
}

const Json& ObjectAt(const Json& value, const std::string& where) {
    if (!value.is_object()) Fail(where, "must be an object");
    return value;
}

// Stores bones so that a parent's index is below its child's: bone 0 is the root, and a later bone
// may name only one already stored. This rules out cycles and lets a single forward pass meet
// parents before their children.
void ReadBones(const Json& doc, SkeletonData& data) {
    const Json* bones = Member(doc, "bones");
    if (!bones || !bones->is_array() || bones->empty()) Fail("bones", "must be a non-empty array");
    for (std::size_t i = 0; i < bones->size(); ++i) {
        const std::string where = "bones[" + std::to_string(i) + "]";
        const Json& b = ObjectAt((*bones)[i], where);
        BoneData bone;
        bone.name = RequiredName(b, where);
        if (data.FindBone(bone.name) >= 0) Fail(where, "duplicate bone '" + bone.name + "'");
        const std::string parent = Text(b, "parent", where);
        if (i == 0 && !parent.empty()) Fail(where, "the first bone is the root and has no parent");
        if (i > 0) {
            if (parent.empty()) Fail(where, "needs a \"parent\"");
            // The bone itself is not stored yet, so naming itself as parent gives -1, just like an
            // unknown name.
            bone.parent = data.FindBone(parent);
            if (bone.parent < 0) Fail(where, "parent '" + parent + "' is not an earlier bone");
        }
        bone.x = Number(b, "x", 0, where);
        bone.y = Number(b, "y", 0, where);
        bone.rotation = Number(b, "rotation", 0, where);
        bone.scaleX = Number(b, "scaleX", 1, where);
        bone.scaleY = Number(b, "scaleY", 1, where);
        bone.length = Number(b, "length", 0, where);
        data.bones.push_back(std::move(bone));
    }
}

void ReadSlots(const Json& doc, SkeletonData& data) {
    const Json* slots = Member(doc, "slots");
    if (!slots) return;
    if (!slots->is_array()) Fail("slots", "must be an array");
    for (std::size_t i = 0; i < slots->size(); ++i) {
        const std::string where = "slots[" + std::to_string(i) + "]";
        const Json& s = ObjectAt((*slots)[i], where);
        SlotData slot;
        slot.name = RequiredName(s, where);
        if (data.FindSlot(slot.name) >= 0) Fail(where, "duplicate slot '" + slot.name + "'");
        const std::string bone = Text(s, "bone", where);
        // A missing "bone" reads as an empty string, which is no bone's name, so it fails here
        // too.
        slot.bone = data.FindBone(bone);
        if (slot.bone < 0) Fail(where, "bone '" + bone + "' does not exist");
        slot.attachment = Text(s, "attachment", where);
        if (const Json* color = Member(s, "color"); color && !JsonValue::From(*color, slot.color))
            Fail(where, "\"color\" must be \"#RRGGBB[AA]\" or [r, g, b, a]");
        data.slots.push_back(std::move(slot));
    }
}

// There is no fallback as in Number: an absent key fails. An empty array passes, and the caller
// judges the length.
std::vector<float> Numbers(const Json& object, const char* key, const std::string& where) {
    const Json* value = Member(object, key);
    if (!value || !value->is_array())
        Fail(where, std::string("a mesh needs \"") + key + "\" as an array of numbers");
    std::vector<float> out;
    for (const Json& n : *value) {
        if (!n.is_number()) Fail(where, std::string("\"") + key + "\" must hold numbers");
        const double number = n.get<double>();
        if (!std::isfinite(number) || std::fabs(number) > 1e9)
            Fail(where, std::string("\"") + key + "\" is out of range");
        out.push_back(static_cast<float>(number));
    }
    return out;
}

// Region fields, or a mesh's vertices, uvs and triangles, validated together.
void ReadAttachmentShape(const Json& fields, const std::string& where, AttachmentData& attachment) {
    const std::string type = Text(fields, "type", where);
    if (type.empty() || type == "region") {
        attachment.x = Number(fields, "x", 0, where);
        attachment.y = Number(fields, "y", 0, where);
        attachment.rotation = Number(fields, "rotation", 0, where);
        attachment.width = Number(fields, "width", 0, where);
        attachment.height = Number(fields, "height", 0, where);
        if (attachment.width < 0 || attachment.height < 0) Fail(where, "a region's size cannot be negative");
        return;
    }
    if (type != "mesh") Fail(where, "\"type\" must be \"region\" or \"mesh\"");
    attachment.type = AttachmentData::Type::Mesh;
    attachment.vertices = Numbers(fields, "vertices", where);
    attachment.uvs = Numbers(fields, "uvs", where);
    const std::vector<float> triangles = Numbers(fields, "triangles", where);
    // Two floats make a vertex: 8 numbers give a count of 4, so triangle indices may run from 0 to
    // 3.
    const std::size_t count = attachment.vertices.size() / 2;
    // With at most 65535 vertices the largest index is 65534, which fits the 16-bit triangle type.
    // An odd length is refused because the division above would ignore the last number.
    if (attachment.vertices.size() % 2 != 0 || count < 3 || count > 65535)
        Fail(where, "a mesh needs 3 to 65535 vertices as x, y pairs");
    if (attachment.uvs.size() != attachment.vertices.size())
        Fail(where, "a mesh needs one u, v pair per vertex");
    for (float uv : attachment.uvs)
        if (uv < 0 || uv > 1) Fail(where, "mesh uvs must be within 0..1");
    if (triangles.empty() || triangles.size() % 3 != 0) Fail(where, "mesh triangles come in threes");
    for (float index : triangles) {
        // Indices were read as floats, so they are checked before the cast: 1.5 is refused rather
        // than cut to 1, and with 4 vertices so is 4.
        if (index < 0 || index != std::floor(index) || index >= static_cast<float>(count))
            Fail(where, "a mesh triangle names a vertex that does not exist");
        attachment.triangles.push_back(static_cast<std::uint16_t>(index));
    }
}

// Needs the slots to be complete: a skin gets one attachment list per slot, at the slot's index,
// and slots it does not mention keep an empty list.
void ReadSkins(const Json& doc, SkeletonData& data) {
    const Json* skins = Member(doc, "skins");
    if (!skins) return;
    if (!skins->is_array()) Fail("skins", "must be an array");
    for (std::size_t i = 0; i < skins->size(); ++i) {
        const std::string where = "skins[" + std::to_string(i) + "]";
        const Json& k = ObjectAt((*skins)[i], where);
        SkinData skin;
        skin.name = RequiredName(k, where);
        if (data.FindSkin(skin.name)) Fail(where, "duplicate skin '" + skin.name + "'");
        skin.slotAttachments.resize(data.slots.size());
        if (const Json* attachments = Member(k, "attachments")) {
            ObjectAt(*attachments, where + ".attachments");
            for (const auto& [slotName, named] : attachments->items()) {
                const std::string slotWhere = Where(where, ".attachments.", slotName);
                const int slot = data.FindSlot(slotName);
                if (slot < 0) Fail(slotWhere, "slot does not exist");
                ObjectAt(named, slotWhere);
                for (const auto& [attachmentName, fields] : named.items()) {
                    const std::string attachmentWhere = Where(slotWhere, ".", attachmentName);
                    ObjectAt(fields, attachmentWhere);
                    if (attachmentName.empty()) Fail(attachmentWhere, "an attachment needs a name");
                    AttachmentData attachment{attachmentName, Text(fields, "path", attachmentWhere)};
                    // Without a path of its own, the attachment's name serves as the path.
                    if (attachment.path.empty()) attachment.path = attachmentName;
                    ReadAttachmentShape(fields, attachmentWhere, attachment);
                    skin.slotAttachments[static_cast<std::size_t>(slot)].push_back(std::move(attachment));
                }
            }
        }
        data.skins.push_back(std::move(skin));
    }
    // Runs after the skins are all stored, because a slot's setup attachment may come from
    // whichever skin has it, not just the first.
    for (std::size_t s = 0; s < data.slots.size(); ++s) {
        const SlotData& slot = data.slots[s];
        if (slot.attachment.empty()) continue;
        const bool found = std::any_of(data.skins.begin(), data.skins.end(), [&](const SkinData& skin) {
            return skin.Find(static_cast<int>(s), slot.attachment) != nullptr;
        });
        if (!found)
            Fail("slots[" + std::to_string(s) + "]", "no skin has attachment '" + slot.attachment + "'");
    }
}

// Returns the checked time so that a caller can pass it back as previous for the next key. Both
// ends and equal times are allowed: with a duration of 1, keys at 0, 0.5, 0.5 and 1 pass, while
// 0.4 after 0.5 fails.
float KeyTime(const Json& key, float duration, float previous, const std::string& where) {
    const float time = Number(key, "time", 0, where);
    if (time < 0 || time > duration) Fail(where, "\"time\" is outside the animation's duration");
    if (time < previous) Fail(where, "keys must be in time order");
    return time;
}

BoneTimeline ReadTimeline(const SkeletonData& data, const std::string& boneName, const Json& value,
                          float duration, const std::string& where) {
    ObjectAt(value, where);
    BoneTimeline timeline;
    timeline.bone = data.FindBone(boneName);
    if (timeline.bone < 0) Fail(where, "bone does not exist");
    for (const auto& [kind, keys] : value.items()) {
        const std::string kindWhere = Where(where, ".", kind);
        if (kind != "rotate" && kind != "translate") Fail(kindWhere, "unknown timeline (rotate, translate)");
        if (!keys.is_array()) Fail(kindWhere, "must be an array of keys");
        // Starts over for each kind, so rotate and translate keys are ordered independently of
        // each other.
        float previous = 0;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::string keyWhere = kindWhere + "[" + std::to_string(i) + "]";
            const Json& key = ObjectAt(keys[i], keyWhere);
            previous = KeyTime(key, duration, previous, keyWhere);
            if (kind == "rotate")
                timeline.rotate.push_back({previous, Number(key, "angle", 0, keyWhere)});
            else
                timeline.translate.push_back(
                    {previous, Number(key, "x", 0, keyWhere), Number(key, "y", 0, keyWhere)});
        }
    }
    return timeline;
}

void ReadAnimations(const Json& doc, SkeletonData& data) {
    const Json* animations = Member(doc, "animations");
    if (!animations) return;
    ObjectAt(*animations, "animations");
    for (const auto& [animationName, value] : animations->items()) {
        const std::string where = "animations." + animationName;
        if (animationName.empty()) Fail("animations", "an animation needs a name");
        ObjectAt(value, where);
        AnimationData animation;
        animation.name = animationName;
        const Json* duration = Member(value, "duration");
        // Tested separately because Number would quietly turn a missing duration into 0.
        if (!duration) Fail(where, "needs a \"duration\"");
        // Read before the events and bones because their times are checked against it. A duration
        // of 0 is allowed and then admits only keys at time 0.
        animation.duration = Number(value, "duration", 0, where);
        if (animation.duration < 0) Fail(where, "\"duration\" must not be negative");
        if (const Json* events = Member(value, "events")) {
            if (!events->is_array()) Fail(where + ".events", "must be an array");
            for (std::size_t i = 0; i < events->size(); ++i) {
                const std::string eventWhere = where + ".events[" + std::to_string(i) + "]";
                const Json& e = ObjectAt((*events)[i], eventWhere);
                EventData event;
                event.name = RequiredName(e, eventWhere);
                // Passing 0 as previous leaves nothing for the order check to catch, so events may
                // be listed in any order; the sort below arranges them.
                event.time = KeyTime(e, animation.duration, 0, eventWhere);
                event.floatValue = Number(e, "float", 0, eventWhere);
                // Number's 1e9 limit keeps the cast within a 32-bit int. A fraction is dropped, so
                // 2.9 becomes 2.
                event.intValue = static_cast<int>(Number(e, "int", 0, eventWhere));
                event.stringValue = Text(e, "string", eventWhere);
                animation.events.push_back(std::move(event));
            }
            // Stable, so events at the same time keep their document order: A at 0.5, B at 0.2 and
            // C at 0.5 become B, A, C.
            std::stable_sort(animation.events.begin(), animation.events.end(),
                             [](const EventData& a, const EventData& b) { return a.time < b.time; });
        }
        if (const Json* bones = Member(value, "bones")) {
            ObjectAt(*bones, where + ".bones");
            for (const auto& [boneName, timeline] : bones->items())
                animation.bones.push_back(ReadTimeline(data, boneName, timeline, animation.duration,
                                                       Where(where, ".bones.", boneName)));
        }
        data.animations.push_back(std::move(animation));
    }
}

}  // namespace

// The index is checked against this skin's own lists, so FindSlot's -1 can be passed in and gives
// null. The result points into slotAttachments and may dangle once those vectors change.
const AttachmentData* SkinData::Find(int slot, std::string_view attachmentName) const {
    if (slot < 0 || slot >= static_cast<int>(slotAttachments.size())) return nullptr;
    for (const auto& attachment : slotAttachments[static_cast<std::size_t>(slot)])
        if (attachment.name == attachmentName) return &attachment;
    return nullptr;
}

// Returns null on invalid input and writes the reason to error when one is given; on success error
// is left untouched.
std::shared_ptr<SkeletonData> SkeletonData::FromJson(std::string dataName, const Json& document,
                                                     std::string* error) {
    // Copied because dataName is moved from below, while the JSON exception handler still needs
    // the name.
    const std::string label = dataName;
    try {
        if (!document.is_object()) Fail(dataName, "a skeleton document is a JSON object");
        const Json* format = Member(document, "format");
        if (!format || *format != FORMAT) Fail(dataName, "\"format\" must be \"qov-skeleton\"");
        const Json* version = Member(document, "version");
        if (!version || !version->is_number_integer()) Fail(dataName, "needs an integer \"version\"");
        if (version->get<long long>() != VERSION)
            Fail(dataName, "unsupported version " + std::to_string(version->get<long long>()) +
                               " (this reader reads " + std::to_string(VERSION) + ")");
        auto data = std::make_shared<SkeletonData>();
        data->name = std::move(dataName);
        data->width = Number(document, "width", 0, data->name);
        data->height = Number(document, "height", 0, data->name);
        data->images = Text(document, "images", data->name);
        // Drops trailing slashes, so "art/" and "art//" both become "art".
        while (!data->images.empty() && data->images.back() == '/')
            data->images.pop_back();
        ReadBones(document, *data);
        ReadSlots(document, *data);
        ReadSkins(document, *data);
        ReadAnimations(document, *data);
        return data;
    } catch (const Invalid& invalid) {
        if (error) *error = invalid.what();
        return nullptr;
    } catch (const Json::exception& bad) {
        // Messages from Fail already begin with a location; this one gets the document's name
        // instead.
        if (error) *error = label + ": " + bad.what();
        return nullptr;
    }
}

// Also called while bones are still being added, when it sees only the earlier ones. Its time
// grows with the bone count, and -1 means no match.
int SkeletonData::FindBone(std::string_view boneName) const {
    for (std::size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == boneName) return static_cast<int>(i);
    return -1;
}

int SkeletonData::FindSlot(std::string_view slotName) const {
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i].name == slotName) return static_cast<int>(i);
    return -1;
}

// The result points to an element of skins, so adding a skin can leave it dangling; ReadSkins only
// tests it for null.
const SkinData* SkeletonData::FindSkin(std::string_view skinName) const {
    for (const auto& skin : skins)
        if (skin.name == skinName) return &skin;
    return nullptr;
}

// An empty name finds nothing in data read by FromJson, since ReadAnimations refuses unnamed
// animations.
const AnimationData* SkeletonData::FindAnimation(std::string_view animationName) const {
    for (const auto& animation : animations)
        if (animation.name == animationName) return &animation;
    return nullptr;
}

}  // namespace Engine
