/*
 * Builds a posed skeleton and its animation state from a shared data asset, then advances and
 * applies them on each presenter step. Deserialize only fills in the settings and the asset; Awake
 * does the building, so settings changed after that need Initialize(true) to take effect. Skeleton
 * and state are created and dropped together, and a step does nothing unless both exist.
 */
#include "engine/skeleton/SkeletonGraphic.h"

#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/SceneReader.h"

namespace Engine {

void SkeletonGraphic::Initialize(bool overwrite) {
    if (IsValid() && !overwrite) return;
    m_skeleton.reset();
    m_state.reset();
    // With overwrite true and no asset, the old skeleton is already gone here, so the graphic ends
    // up empty instead of keeping its previous pose.
    if (!skeletonDataAsset) return;
    m_skeleton = std::make_unique<Skeleton>(skeletonDataAsset);
    m_state = std::make_shared<AnimationState>(skeletonDataAsset);
    if (!initialSkinName.empty() && !m_skeleton->SetSkin(initialSkinName))
        Debug::LogWarning("SkeletonGraphic '" + name() + "': no skin '" + initialSkinName + "'");
    if (!startingAnimation.empty()) m_state->SetAnimation(0, startingAnimation, startingLoop);
    SetVerticesDirty();
}

void SkeletonGraphic::Clear() {
    m_skeleton.reset();
    m_state.reset();
    SetVerticesDirty();
}

void SkeletonGraphic::Awake() {
    Graphic::Awake();
    PresenterSystem::Ensure();
    Initialize(false);
}

void SkeletonGraphic::PresenterStep(float dt, float /*unscaledDt*/) {
    if (freeze || !m_state || !m_skeleton) return;
    // Listeners may clear or rebuild this graphic: keep what is being stepped alive.
    const std::shared_ptr<AnimationState> state = m_state;
    state->Update(dt * timeScale);
    // Apply only if m_state is still the state that was advanced; otherwise a skeleton rebuilt by
    // a listener would be posed from the old state.
    if (m_state == state && m_skeleton) {
        state->Apply(*m_skeleton);
        SetVerticesDirty();
    }
}

void SkeletonGraphic::Deserialize(const Json& fields, SceneReader& reader) {
    Graphic::Deserialize(fields, reader);
    reader.Read(fields, "initialSkinName", initialSkinName);
    reader.Read(fields, "startingAnimation", startingAnimation);
    reader.Read(fields, "startingLoop", startingLoop);
    reader.Read(fields, "timeScale", timeScale);
    reader.Read(fields, "freeze", freeze);
    std::string resource;
    // A missing or empty name keeps an asset set earlier, whereas a document that fails to parse
    // below replaces it with null.
    if (!reader.Read(fields, "skeletonData", resource) || resource.empty()) return;
    const auto document = Resources::LoadJson(resource);
    if (!document) {
        reader.Warn("skeleton data '" + resource + "' is not a built-in resource");
        return;
    }
    std::string error;
    skeletonDataAsset = SkeletonData::FromJson(resource, *document, &error);
    if (!skeletonDataAsset) reader.Warn("skeleton data '" + resource + "': " + error);
}

}  // namespace Engine
