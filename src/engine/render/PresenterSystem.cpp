/*
 * Runs the per-frame step of presentation components. Ensure, called from a component's Awake,
 * creates the service state, whose constructor hooks Step into the Resume stage. Step walks the
 * active objects, finds steppable components through dynamic_cast and passes both frame times,
 * leaving each component to choose its clock.
 */
#include "engine/render/PresenterSystem.h"

#include <memory>
#include <mutex>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/ComponentRegistry.h"
#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/ServiceState.h"
#include "engine/Time.h"
#include "engine/render/Animator.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/ParticleSystemRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/render/TrailRenderer.h"
#include "engine/skeleton/SkeletonGraphic.h"
#include "engine/ui/Mask.h"

namespace Engine {
namespace {
struct PresenterSystemState {
    PresenterSystemState() {
        // The times are read inside the lambda, so each call gets the current frame's values.
        Runtime::AddStageHook(FrameStage::Resume,
                              [] { PresenterSystem::Step(Time::deltaTime(), Time::unscaledDeltaTime()); });
    }
};
ServiceState<PresenterSystemState> s_state;
}  // namespace

void PresenterSystem::Ensure() {
    // Called only for its side effect of creating the state; once that exists, further calls add
    // no second hook.
    s_state.Get();
}

void PresenterSystem::Step(float dt, float unscaledDt) {
    for (GameObject* go : Detail::AllGameObjects()) {
        if (!go->activeInHierarchy()) continue;
        // A step may add components or change activity: walk a copy, check each again.
        const std::vector<std::shared_ptr<Component>> components = go->components();
        for (const auto& component : components) {
            // The object is checked again for each component, because an earlier component's step
            // may have deactivated or destroyed it.
            if (component->IsDestroyed() || go->IsDestroyed() || !go->activeInHierarchy()) continue;
            auto* step = dynamic_cast<IPresenterStep*>(component.get());
            if (!step) continue;
            // The enabled flag is tested only on behaviours; another kind of component with a step
            // runs whenever its object is active.
            if (auto* behaviour = dynamic_cast<Behaviour*>(component.get());
                behaviour && !behaviour->enabled())
                continue;
            step->PresenterStep(dt, unscaledDt);
        }
    }
}

void PresenterSystem::RegisterComponents() {
    // This flag lasts for the whole process, so registration is not repeated when the service
    // state is rebuilt.
    static std::once_flag once;
    std::call_once(once, [] {
        ComponentRegistry::Register<Renderer>("Renderer");
        ComponentRegistry::Register<ParticleSystemRenderer>("ParticleSystemRenderer");
        ComponentRegistry::Register<TrailRenderer>("TrailRenderer");
        ComponentRegistry::Register<ParticleSystem>("ParticleSystem");
        ComponentRegistry::Register<Animator>("Animator");
        ComponentRegistry::Register<SkeletonGraphic>("SkeletonGraphic");
        ComponentRegistry::Register<Mask>("Mask");
    });
}

}  // namespace Engine
