/*
 * Prints the place, the condition and the message of a broken precondition to stderr, flushes the
 * stream, then aborts the process.
 */
#include "engine/Assert.h"

#include <cstdio>
#include <cstdlib>

namespace Engine::Detail {
void AssertFailed(const char* condition, std::string_view message, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: assertion failed: %s: %.*s\n", file, line, condition,
                 static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}
}  // namespace Engine::Detail
