/*
 * Holds the changeable pose of a skeleton next to the shared data it came from. Bones and slots
 * are built in the order of the data's arrays, so an index found in the data also addresses the
 * instance. Slots remember an attachment name and a pointer resolved from it, which must be
 * refreshed whenever the name or the skin changes.
 */
#include "engine/skeleton/Skeleton.h"

namespace Engine {

Skeleton::Skeleton(std::shared_ptr<const SkeletonData> data) : m_data(std::move(data)) {
    for (const auto& bone : m_data->bones)
        m_bones.push_back(Bone{&bone});
    for (const auto& slot : m_data->slots)
        m_slots.push_back(Slot{&slot});
    SetToSetupPose();
}

Bone* Skeleton::FindBone(std::string_view name) {
    const int index = m_data->FindBone(name);
    return index < 0 ? nullptr : &m_bones[static_cast<std::size_t>(index)];
}

const Slot* Skeleton::FindSlot(std::string_view name) const {
    const int index = m_data->FindSlot(name);
    return index < 0 ? nullptr : &m_slots[static_cast<std::size_t>(index)];
}

bool Skeleton::SetSkin(std::string_view skinName) {
    const SkinData* skin = nullptr;
    if (!skinName.empty()) {
        skin = m_data->FindSkin(skinName);
        if (!skin) return false;
    }
    // Reached only after a successful lookup, so a failed call leaves the old skin. Slot names are
    // kept, so an attachment this skin lacks can reappear after another switch.
    m_skin = skin;
    m_skinName = std::string(skinName);
    for (std::size_t i = 0; i < m_slots.size(); ++i)
        Resolve(m_slots[i], static_cast<int>(i));
    return true;
}

const AttachmentData* Skeleton::GetAttachment(int slot, std::string_view attachmentName) const {
    if (attachmentName.empty()) return nullptr;
    if (m_skin)
        if (const AttachmentData* found = m_skin->Find(slot, attachmentName)) return found;
    if (const SkinData* fallback = m_data->DefaultSkin()) return fallback->Find(slot, attachmentName);
    return nullptr;
}

void Skeleton::Resolve(Slot& slot, int index) const {
    slot.attachment = GetAttachment(index, slot.attachmentName);
}

void Skeleton::SetToSetupPose() {
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

void Skeleton::SetBonesToSetupPose() {
    for (Bone& bone : m_bones) {
        bone.x = bone.data->x;
        bone.y = bone.data->y;
        bone.rotation = bone.data->rotation;
        bone.scaleX = bone.data->scaleX;
        bone.scaleY = bone.data->scaleY;
    }
}

void Skeleton::SetSlotsToSetupPose() {
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        // The skin is not reset; setup names resolve in the current one.
        m_slots[i].attachmentName = m_slots[i].data->attachment;
        Resolve(m_slots[i], static_cast<int>(i));
    }
}

}  // namespace Engine
