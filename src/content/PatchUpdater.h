#pragma once
// PatchUpdater: drives the patch flow (one per process) over FsmManager.
//
//   PatchUpdater::SetRoutineHost(updaterBehaviour);  // the behaviour the nodes' routines run on
//   PatchUpdater::Run();                             // registers the six nodes, enters FsmPatchInit
//   ... listeners of the patch messages answer with PatchUpdater::HandleOperation(...)
//   PatchUpdater::IsCompleted()                      // true once FsmPatchDone was entered
//
// Requires the asset-package system initialised in host mode and the routine host alive from
// Run to the end. HandleOperation with a value outside EPatchOperation throws
// NotImplementedException. Main thread only; state resets with the engine.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

#include "content/EPatchOperation.h"
#include "packages/device/PatchDownloader.h"

namespace Engine {
class Behaviour;
}

namespace Core {

class NotImplementedException : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class PatchUpdater {
public:
    static void Run();
    static void HandleOperation(EPatchOperation operation);

    static std::shared_ptr<Packages::PatchDownloader> Downloader();
    static void SetDownloader(std::shared_ptr<Packages::PatchDownloader> downloader);
    static std::int32_t ResourceVersion();
    static void SetResourceVersion(std::int32_t version);
    static std::function<void()>& OnCompleted();
    static bool IsCompleted();
    static void SetIsCompleted(bool completed);

    // The behaviour the nodes start their routines on (the patch host's updater). Null when
    // it is gone; the nodes then log an error and do nothing.
    static void SetRoutineHost(Engine::Behaviour* host);
    static Engine::Behaviour* RoutineHost();
};

}  // namespace Core
