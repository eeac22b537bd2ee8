/*
 * Connects a UI skeleton graphic to data that arrives later. A request clears the old state, takes
 * a new load number and starts a coroutine; when the data comes, the callback built in Load
 * compares number and path, then either installs the data or gives it back. Subscribe and
 * Unsubscribe keep at most one event listener, tied to the animation state it was added to.
 * m_holding records whether Clear owes the loader an Unload.
 */
#include "ui/SkeletonGraphicPlayer.h"

#include <exception>

#include "async/Task.h"
#include "core/Logger.h"
#include "engine/GameObject.h"
#include "ui/SkeletonDataLoader.h"

namespace Core {
namespace {
// The parameters are taken by value because the coroutine outlives the call that started it. After
// a failed load apply does not run, so m_holding stays false and a later Clear releases nothing.
Async::Task<void> LoadAndApply(
    Engine::Ref<SkeletonGraphicPlayer> self, std::string path,
    std::function<void(Engine::Ref<SkeletonGraphicPlayer>&, SkeletonDataLoader::Data)> apply) {
    SkeletonDataLoader::Data data;
    try {
        auto load = SkeletonDataLoader::LoadAsync(path);
        data = co_await load;
    } catch (const std::exception& e) {
        Logger::LogWarning("SkeletonGraphicPlayer: " + std::string(e.what()));
        co_return;
    }
    apply(self, std::move(data));
}
}  // namespace

// Subscribe does nothing without an animation state, so it comes after Initialize. Data found here
// has no assetPath, and Clear therefore leaves it in place.
void SkeletonGraphicPlayer::Awake() {
    _skeleton = GetComponent<Engine::SkeletonGraphic>();
    Engine::SkeletonGraphic* graphic = _skeleton.Get();
    if (!graphic) return;
    if (!graphic->skeletonDataAsset) {
        graphic->SetEnabled(false);
        return;
    }
    graphic->Initialize(false);
    Subscribe();
}

void SkeletonGraphicPlayer::OnDestroy() {
    if (isInited) Unsubscribe();
}

// Asking for the path already set changes nothing, not even the animation; use PlayAnim for that.
// On a new player Clear raises m_loadId to 1 and this load gets 2; a second request makes it 3,
// then 4, so the first load arrives with 2 and is dropped.
void SkeletonGraphicPlayer::SetSkeletonAsset(const std::string& assetName,
                                             const std::string& initAnimatorName, bool isLoop) {
    if (assetName.empty() || assetName == assetPath) return;
    Clear();
    if (Engine::SkeletonGraphic* graphic = _skeleton.Get()) graphic->SetEnabled(false);
    assetPath = assetName;
    Load(Engine::Ref<SkeletonGraphicPlayer>(this), assetName, initAnimatorName, isLoop, ++m_loadId);
}

void SkeletonGraphicPlayer::Load(Engine::Ref<SkeletonGraphicPlayer> self, std::string path,
                                 std::string initAnimatorName, bool isLoop, std::uint64_t loadId) {
    // path is copied here because it is moved into LoadAndApply below and the callback still needs
    // it for the comparison and for Unload.
    auto apply = [path, initAnimatorName = std::move(initAnimatorName), isLoop, loadId](
                     Engine::Ref<SkeletonGraphicPlayer>& ref, SkeletonDataLoader::Data data) {
        SkeletonGraphicPlayer* player = ref.Get();
        if (!player || player->m_loadId != loadId || player->assetPath != path) {
            SkeletonDataLoader::Unload(path);  // superseded: nobody will show it
            return;
        }
        // Set before the graphic is checked, so that Clear releases the data even when there is no
        // graphic to show it.
        player->m_holding = true;
        Engine::SkeletonGraphic* graphic = player->_skeleton.Get();
        if (!graphic) return;
        // The listener leaves the old animation state before the graphic is initialised with new
        // data; Subscribe then attaches to the state the graphic has afterwards.
        player->Unsubscribe();
        graphic->skeletonDataAsset = std::move(data);
        graphic->Initialize(true);
        graphic->SetMaterialDirty();
        player->Subscribe();
        player->isInited = true;
        if (!initAnimatorName.empty()) player->PlayAnim(initAnimatorName, isLoop);
    };
    // The task runs to its end by itself; nothing awaits it.
    LoadAndApply(std::move(self), std::move(path), std::move(apply));
}

void SkeletonGraphicPlayer::PlayAnim(const std::string& animName, bool isLoop) {
    Engine::SkeletonGraphic* graphic = _skeleton.Get();
    if (!graphic) return;
    graphic->SetEnabled(true);
    if (Engine::AnimationState* state = graphic->animationState()) state->SetAnimation(0, animName, isLoop);
}

// Both animations use track 0: playAnim runs once and addAnim is queued behind it as a loop, with
// delay passed on unchanged.
void SkeletonGraphicPlayer::PlayAnimGroup(const std::string& playAnim, const std::string& addAnim,
                                          float delay) {
    PlayAnim(playAnim, false);
    Engine::SkeletonGraphic* graphic = _skeleton.Get();
    if (!graphic) return;
    if (Engine::AnimationState* state = graphic->animationState())
        state->AddAnimation(0, addAnim, true, delay);
}

// An unknown skin only logs a warning; the skeleton is put back to its setup pose either way.
void SkeletonGraphicPlayer::SetSkin(const std::string& skinName) {
    Engine::SkeletonGraphic* graphic = _skeleton.Get();
    Engine::Skeleton* skeleton = graphic ? graphic->skeleton() : nullptr;
    if (!skeleton) return;
    if (!skeleton->SetSkin(skinName))
        Logger::LogWarning("SkeletonGraphicPlayer: no skin '" + skinName + "' in '" + assetPath + "'");
    skeleton->SetToSetupPose();
}

// The number goes up before the early return, so any load still under way is outdated even when no
// path is set.
void SkeletonGraphicPlayer::Clear() {
    ++m_loadId;
    if (assetPath.empty()) return;
    if (Engine::SkeletonGraphic* graphic = _skeleton.Get()) {
        Unsubscribe();
        graphic->skeletonDataAsset.reset();
        graphic->Clear();
    }
    // Must come before assetPath is cleared, since the path is the key under which the loader
    // holds the data.
    if (m_holding) SkeletonDataLoader::Unload(assetPath);
    m_holding = false;
    assetPath.clear();
}

// Looks at the graphic, not at assetPath: a requested load counts only once its data has been
// applied.
bool SkeletonGraphicPlayer::IsHasSkeleton() const {
    const Engine::SkeletonGraphic* graphic = _skeleton.Get();
    return graphic && graphic->skeletonDataAsset != nullptr;
}

void SkeletonGraphicPlayer::OnPointerClick(Engine::PointerEventData& /*eventData*/) {
    if (OnClick) OnClick();
}

// Removes any earlier listener first, so repeated calls do not deliver an event twice. The
// listener captures a Ref instead of this and checks it, as the animation state may outlive the
// player.
void SkeletonGraphicPlayer::Subscribe() {
    Engine::SkeletonGraphic* graphic = _skeleton.Get();
    if (!graphic || !graphic->sharedAnimationState()) return;
    Unsubscribe();
    const auto& state = graphic->sharedAnimationState();
    Engine::Ref<SkeletonGraphicPlayer> self(this);
    m_listenerId = state->Event.AddListener([self](Engine::TrackEntry&, const Engine::EventData& e) {
        SkeletonGraphicPlayer* player = self.Get();
        if (player && player->onAnimEvent) player->onAnimEvent(e.name);
    });
    m_subscribed = state;
}

// The weak pointer leads to the state that was subscribed to, even if the graphic has another by
// now. If that state is gone there is nothing to remove, and repeated calls do no harm.
void SkeletonGraphicPlayer::Unsubscribe() {
    if (auto state = m_subscribed.lock()) state->Event.RemoveListener(m_listenerId);
    m_subscribed.reset();
    m_listenerId = 0;
}

}  // namespace Core
