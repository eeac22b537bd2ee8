#pragma once
// SkeletonGraphicPlayer: plays skeletal animations on the UI skeleton graphic of its object,
// loading the skeleton data by content location when asked.
//
// Set-up: a template object carries an Engine::SkeletonGraphic and this behaviour. Without
// skeleton data the graphic starts disabled. SetSkeletonAsset starts an asynchronous load
// (SkeletonDataLoader) and returns at once; the load resumes on the main thread, where the
// data reaches the graphic only if no later SetSkeletonAsset or Clear came in between (a
// superseded load is released at once). The graphic stays disabled until an animation plays.
// Animation events go to onAnimEvent with the event's name; pointer clicks on the graphic go
// to OnClick. A failed load logs a warning and leaves the player without data.
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Object.h"
#include "engine/skeleton/SkeletonGraphic.h"
#include "engine/ui/EventHandlers.h"

namespace Core {

class SkeletonGraphicPlayer : public Engine::Behaviour, public Engine::IPointerClickHandler {
public:
    Engine::Ref<Engine::SkeletonGraphic> _skeleton;
    std::string assetPath;
    bool isInited = false;
    std::function<void(const std::string&)> onAnimEvent;
    std::function<void()> OnClick;

    void SetSkeletonAsset(const std::string& assetName, const std::string& initAnimatorName, bool isLoop);
    void PlayAnim(const std::string& animName, bool isLoop);
    void PlayAnimGroup(const std::string& playAnim, const std::string& addAnim, float delay);
    void SetSkin(const std::string& skinName);
    void Clear();
    bool IsHasSkeleton() const;

    void Awake() override;
    void OnDestroy() override;
    void OnPointerClick(Engine::PointerEventData& eventData) override;

private:
    static void Load(Engine::Ref<SkeletonGraphicPlayer> self, std::string path, std::string initAnimatorName,
                     bool isLoop, std::uint64_t loadId);
    void Subscribe();
    void Unsubscribe();

    std::weak_ptr<Engine::AnimationState> m_subscribed;
    int m_listenerId = 0;
    std::uint64_t m_loadId = 0;  // bumped by every request and Clear: older loads are dropped
    bool m_holding = false;      // the data of assetPath is held through the loader
};

}  // namespace Core
