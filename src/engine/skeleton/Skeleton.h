#pragma once
// Skeleton: one posed instance of SkeletonData: each bone's local pose, each slot's current
// attachment, and the skin attachments are looked up in (the current skin first, then the
// skin named "default"). SetSkin switches skins and re-resolves the attachments shown;
// SetToSetupPose puts bones and slots back as the data defines them. AnimationState::Apply
// poses it. Main thread only.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/skeleton/SkeletonData.h"

namespace Engine {

struct Bone {
    const BoneData* data = nullptr;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
};

struct Slot {
    const SlotData* data = nullptr;
    std::string attachmentName;                  // empty: shows nothing
    const AttachmentData* attachment = nullptr;  // resolved in the skins, null when none has it
};

class Skeleton {
public:
    explicit Skeleton(std::shared_ptr<const SkeletonData> data);

    const std::shared_ptr<const SkeletonData>& data() const { return m_data; }
    std::vector<Bone>& bones() { return m_bones; }
    const std::vector<Slot>& slots() const { return m_slots; }
    Bone* FindBone(std::string_view name);
    const Slot* FindSlot(std::string_view name) const;

    // False (skin unchanged) for a name the data does not have; an empty name returns to the
    // default skin only.
    bool SetSkin(std::string_view skinName);
    const std::string& skinName() const { return m_skinName; }
    const AttachmentData* GetAttachment(int slot, std::string_view attachmentName) const;

    void SetToSetupPose();
    void SetBonesToSetupPose();
    void SetSlotsToSetupPose();

private:
    void Resolve(Slot& slot, int index) const;

    std::shared_ptr<const SkeletonData> m_data;
    const SkinData* m_skin = nullptr;
    std::string m_skinName;
    std::vector<Bone> m_bones;
    std::vector<Slot> m_slots;
};

}  // namespace Engine
