#pragma once
// The one entry for running a worker thread's body under the process's unhandled-exception
// reporting.
//
//   std::thread([&] { Engine::RunReportingUnhandled([&] { io.run(); }); });
//
// An exception that escapes fn is described (type name and message) and raised on the engine
// log's unhandled-exception event, on the calling thread; Logger records it in the log file
// with a forced flush. Nothing is rethrown: the thread goes on after the call, so a loop such
// as an io context's run() can be entered again. Safe from any thread.
#include <functional>

namespace Engine {

void RunReportingUnhandled(const std::function<void()>& fn);

}  // namespace Engine
