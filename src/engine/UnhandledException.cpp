/*
 * Runs a callable and turns escaping exceptions into log events; those not derived from
 * std::exception get a fixed text.
 */
#include "engine/UnhandledException.h"

#include <exception>

#include "engine/Log.h"

namespace Engine {

void RunReportingUnhandled(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        LogEvents::RaiseUnhandledException(DescribeException(e));
    } catch (...) {
        LogEvents::RaiseUnhandledException("unknown exception");
    }
}

}  // namespace Engine
