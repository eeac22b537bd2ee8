#pragma once
// SkeletonData: a skeleton as content describes it (bones, slots, skins, animations with
// their durations and named events), read from our JSON skeleton format and validated
// before anything uses it. The format is documented in docs/PRESENTERS.md:
//
//   {"format": "qov-skeleton", "version": 1, "name": "hero", "width": 64, "height": 96,
//    "bones": [{"name": "root"}, {"name": "body", "parent": "root", "x": 0, "y": 10,
//               "rotation": 0, "scaleX": 1, "scaleY": 1, "length": 20}],
//    "slots": [{"name": "body", "bone": "body", "attachment": "body"}],
//    "skins": [{"name": "default", "attachments": {"body": {"body": {"path": "hero/body"}}}}],
//    "animations": {"idle": {"duration": 1.0,
//                            "events": [{"name": "step", "time": 0.5}],
//                            "bones": {"body": {"rotate": [{"time": 0, "angle": 0}],
//                                               "translate": [{"time": 0, "x": 0, "y": 0}]}}}}}
//
// FromJson refuses (null, with the reason in *error) a document of another format or
// version, a missing or duplicate name, a bone whose parent is not an earlier bone, a slot on
// an unknown bone, a skin attachment for an unknown slot, a slot whose setup attachment no
// skin has, a negative or non-finite duration, and event or key times outside [0, duration]
// or keys out of order. Events are kept sorted by time. Immutable once read; share it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Asset.h"
#include "engine/Json.h"
#include "engine/Math.h"

namespace Engine {

struct BoneData {
    std::string name;
    int parent = -1;  // index of an earlier bone, -1 for the root
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, length = 0;
};

struct SlotData {
    std::string name;
    int bone = 0;
    std::string attachment;  // setup attachment name, empty for none
    Color color = Color::white();
};

struct AttachmentData {
    std::string name;
    std::string path;  // image path, the name when absent
    enum class Type { Region = 0, Mesh = 1 };
    Type type = Type::Region;
    // Region: the image placed on its bone: offset, rotation (degrees) and size (0: the image's
    // own pixel size), centred on the offset.
    float x = 0, y = 0, rotation = 0, width = 0, height = 0;
    // Mesh: vertex positions on the bone (x, y pairs), texture coordinates over the image
    // (u, v pairs in 0..1, v up), and triangles as vertex indices.
    std::vector<float> vertices;
    std::vector<float> uvs;
    std::vector<std::uint16_t> triangles;
};

struct SkinData {
    std::string name;
    // Per slot index: attachments by name.
    std::vector<std::vector<AttachmentData>> slotAttachments;
    const AttachmentData* Find(int slot, std::string_view attachmentName) const;
};

struct EventData {
    std::string name;
    float time = 0;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

struct RotateKey {
    float time = 0, angle = 0;
};
struct TranslateKey {
    float time = 0, x = 0, y = 0;
};
struct BoneTimeline {
    int bone = 0;
    std::vector<RotateKey> rotate;
    std::vector<TranslateKey> translate;
};

struct AnimationData {
    std::string name;
    float duration = 0;
    std::vector<EventData> events;  // sorted by time
    std::vector<BoneTimeline> bones;
};

class SkeletonData final : public Asset {
public:
    static constexpr std::string_view FORMAT = "qov-skeleton";
    static constexpr int VERSION = 1;

    static std::shared_ptr<SkeletonData> FromJson(std::string dataName, const Json& document,
                                                  std::string* error = nullptr);

    float width = 0, height = 0;
    // Where the attachments' images are: an image is the sprite at images + "/" + its path
    // (its path alone when empty), e.g. "Skeleton/hero_parts" for the parts atlas of a hero.
    std::string images;
    // The sprite location of an attachment image path.
    std::string ImageLocation(const std::string& path) const {
        return images.empty() ? path : images + "/" + path;
    }
    std::vector<BoneData> bones;
    std::vector<SlotData> slots;
    std::vector<SkinData> skins;
    std::vector<AnimationData> animations;

    int FindBone(std::string_view boneName) const;  // -1 when absent
    int FindSlot(std::string_view slotName) const;
    const SkinData* FindSkin(std::string_view skinName) const;
    const SkinData* DefaultSkin() const { return FindSkin("default"); }
    const AnimationData* FindAnimation(std::string_view animationName) const;
};

}  // namespace Engine
