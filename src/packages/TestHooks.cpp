#include "packages/TestHooks.h"

#include <csignal>

namespace Packages::TestHooks {
namespace {
// Process-wide on purpose: set once by a crash-test child before any download starts.
std::atomic<int> g_point{0};
std::atomic<int> g_remaining{0};
}  // namespace

void SetCrashPoint(CrashPoint point, int occurrence) {
    g_remaining.store(occurrence);
    g_point.store(static_cast<int>(point));
}

void Reach(CrashPoint point) {
    if (g_point.load(std::memory_order_relaxed) != static_cast<int>(point)) return;
    if (g_remaining.fetch_sub(1) == 1) std::raise(SIGKILL);
}

}  // namespace Packages::TestHooks
