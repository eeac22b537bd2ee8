// Fuzzes the skeleton data reader and the animation state built on what it accepts: no
// document may crash the reader, a refusal always says why, and any accepted skeleton can be
// posed and played (set, queue, update, apply) without faults.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto document = Engine::Json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded()) return 0;
    std::string error;
    const auto skeletonData = Engine::SkeletonData::FromJson("fuzz", document, &error);
    if (!skeletonData) {
        if (error.empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    Engine::Skeleton skeleton(skeletonData);
    for (const auto& skin : skeletonData->skins)
        if (!skeleton.SetSkin(skin.name)) __builtin_trap();
    Engine::AnimationState state(skeletonData);
    int track = 0;
    for (const auto& animation : skeletonData->animations) {
        state.SetAnimation(track % 3, animation.name, (track & 1) != 0);
        state.AddAnimation(track % 3, animation.name, true, static_cast<float>(track % 4) - 1.5f);
        ++track;
    }
    const float step = size > 0 ? static_cast<float>(data[0]) / 64.0f : 0.1f;
    for (int i = 0; i < 8; ++i) {
        state.Update(step);
        state.Apply(skeleton);
    }
    skeleton.SetToSetupPose();
    state.ClearTracks();
    return 0;
}
