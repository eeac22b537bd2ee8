#pragma once
// ProcessShutdown: stops the process's long-lived worker threads (socket workers, the HTTP
// loop, ...) in order, before library clean-up and static destruction.
//
//   Engine::ProcessShutdown::AddHook([] { pool.Stop(); });   // once, when the workers start
//   Engine::ProcessShutdown::Run();                           // optional: end of main
//
// Each hook must stop its threads and join them. Run() calls the hooks once, newest first, and
// is also registered with std::atexit when the first hook is added, so returning from main or
// calling exit() runs them before the static objects that the workers might still touch are
// destroyed. A subsystem whose library has its own exit-time clean-up (OpenSSL) initialises
// that library before adding its hook: handlers registered later run earlier, so the workers
// stop while the library is still usable. (OpenSSL registers its clean-up only when it really
// initialises: OPENSSL_init_crypto with no option does nothing.)
//
// Threads: AddHook and Run may be called from any thread except one of the workers a hook
// joins. A hook added after Run() has run is run at once. Test resets do not run the hooks:
// the workers live for the whole process.
#include <functional>

namespace Engine {

class ProcessShutdown {
public:
    static void AddHook(std::function<void()> stop);
    static void Run();
    static bool HasRun();
};

}  // namespace Engine
