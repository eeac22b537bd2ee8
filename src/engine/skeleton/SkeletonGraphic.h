#pragma once
// SkeletonGraphic: a skeleton shown in the UI (a Graphic under a canvas), with its posed
// Skeleton and its AnimationState.
//
// Set skeletonDataAsset (or name a built-in resource in a document) and Initialize builds
// the skeleton and a fresh animation state; Clear drops both. While the graphic is active
// and enabled and not frozen, the presenter step (PresenterSystem) advances its state by the
// scaled frame time × timeScale and poses the skeleton, so animation events and completions
// are raised there, before LateUpdate. Headless, "drawing" is the dirty counters a redraw
// would consume. Documents: {"skeletonData": "<built-in resource name>",
// "initialSkinName": "", "startingAnimation": "", "startingLoop": false, "timeScale": 1,
// "freeze": false}; a built-in resource that is not a valid skeleton is logged and left out.
// Main thread only.
#include <memory>
#include <string>

#include "engine/render/PresenterSystem.h"
#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonData.h"
#include "engine/ui/Graphic.h"

namespace Engine {

class SkeletonGraphic final : public Graphic, public IPresenterStep {
public:
    std::shared_ptr<const SkeletonData> skeletonDataAsset;
    std::string initialSkinName;
    std::string startingAnimation;
    bool startingLoop = false;
    float timeScale = 1;
    bool freeze = false;

    // Builds the skeleton and a new animation state from skeletonDataAsset (nothing when it is
    // null). With overwrite false an already built skeleton is kept. Applies initialSkinName
    // and starts startingAnimation on track 0.
    void Initialize(bool overwrite);
    void Clear();
    bool IsValid() const { return m_skeleton != nullptr; }
    Skeleton* skeleton() const { return m_skeleton.get(); }
    AnimationState* animationState() const { return m_state.get(); }
    // The state as a shared handle, for listeners that must outlive a re-initialisation.
    const std::shared_ptr<AnimationState>& sharedAnimationState() const { return m_state; }

    void SetMaterialDirty() { ++m_materialDirty; }
    void SetVerticesDirty() { ++m_verticesDirty; }
    int materialDirtyCount() const { return m_materialDirty; }

    void Awake() override;
    void PresenterStep(float dt, float unscaledDt) override;
    void Deserialize(const Json& fields, SceneReader& reader) override;

private:
    std::unique_ptr<Skeleton> m_skeleton;
    std::shared_ptr<AnimationState> m_state;
    int m_materialDirty = 0;
    int m_verticesDirty = 0;
};

}  // namespace Engine
