#pragma once
// Later: runs a framework answer after the sandbox's latency, on the main thread, the way a
// phone's framework delivers its callbacks. Not awaited by its callers.
#include <functional>

namespace Qovfx::Detail {

void Later(float seconds, std::function<void()> answer);

}  // namespace Qovfx::Detail
