/*
 * Holds the patch flow's shared state and moves the flow between its nodes. Run registers the
 * nodes and enters the first; later, HandleOperation turns an answer from outside into a change of
 * node. The accessors at the end all work on one state object, so a downloader or version set in
 * one step can be read in a later one.
 */
#include "content/PatchUpdater.h"

#include "content/FsmCreateDownloader.h"
#include "content/FsmDownloadWebFiles.h"
#include "content/FsmManager.h"
#include "content/FsmPatchDone.h"
#include "content/FsmPatchInit.h"
#include "content/FsmUpdateManifest.h"
#include "content/FsmUpdateStaticVersion.h"
#include "engine/Behaviour.h"
#include "engine/Log.h"
#include "engine/Object.h"
#include "engine/ServiceState.h"

namespace Core {
namespace {
struct PatchUpdaterState {
    // Set by Run and not cleared by SetIsCompleted, so a further Run only logs a warning for as
    // long as this state lives.
    bool _isRun = false;
    std::shared_ptr<Packages::PatchDownloader> Downloader;
    std::int32_t ResourceVersion = 0;
    std::function<void()> OnCompleted;
    bool IsCompleted = false;
    // A Ref, not a raw pointer, so RoutineHost can give null once the behaviour is gone.
    Engine::Ref<Engine::Behaviour> host;
};
Engine::ServiceState<PatchUpdaterState> s_state;
}  // namespace

void PatchUpdater::Run() {
    PatchUpdaterState& s = s_state.Get();
    if (s._isRun) {
        Engine::Debug::LogWarning("补丁更新已经正在进行中!");
        return;
    }
    // Set before the first node is entered, so a Run called from within that step is turned away
    // and registers nothing twice.
    s._isRun = true;
    Engine::Debug::Log("开始补丁更新...");
    FsmManager::AddNode(std::make_shared<FsmPatchInit>());
    FsmManager::AddNode(std::make_shared<FsmUpdateStaticVersion>());
    FsmManager::AddNode(std::make_shared<FsmUpdateManifest>());
    FsmManager::AddNode(std::make_shared<FsmCreateDownloader>());
    FsmManager::AddNode(std::make_shared<FsmDownloadWebFiles>());
    FsmManager::AddNode(std::make_shared<FsmPatchDone>());
    FsmManager::Run("FsmPatchInit");
}

void PatchUpdater::HandleOperation(EPatchOperation operation) {
    switch (operation) {
        case EPatchOperation::BeginDownloadWebFiles: FsmManager::Transition("FsmDownloadWebFiles"); return;
        case EPatchOperation::TryUpdateStaticVersion: FsmManager::Transition("FsmUpdateStaticVersion"); return;
        case EPatchOperation::TryUpdatePatchManifest: FsmManager::Transition("FsmUpdateManifest"); return;
        // Unlike BeginDownloadWebFiles, a retry goes to FsmCreateDownloader, not straight to
        // FsmDownloadWebFiles.
        case EPatchOperation::TryDownloadWebFiles: FsmManager::Transition("FsmCreateDownloader"); return;
    }
    throw NotImplementedException(std::to_string(static_cast<std::int32_t>(operation)));
}

std::shared_ptr<Packages::PatchDownloader> PatchUpdater::Downloader() { return s_state.Get().Downloader; }
void PatchUpdater::SetDownloader(std::shared_ptr<Packages::PatchDownloader> d) { s_state.Get().Downloader = std::move(d); }
std::int32_t PatchUpdater::ResourceVersion() { return s_state.Get().ResourceVersion; }
void PatchUpdater::SetResourceVersion(std::int32_t v) { s_state.Get().ResourceVersion = v; }
// Returned by reference, so callers can set the callback through it as well as read it.
std::function<void()>& PatchUpdater::OnCompleted() { return s_state.Get().OnCompleted; }
bool PatchUpdater::IsCompleted() { return s_state.Get().IsCompleted; }
void PatchUpdater::SetIsCompleted(bool completed) { s_state.Get().IsCompleted = completed; }
void PatchUpdater::SetRoutineHost(Engine::Behaviour* host) { s_state.Get().host = host; }
Engine::Behaviour* PatchUpdater::RoutineHost() { return s_state.Get().host.Get(); }

}  // namespace Core
