#pragma once
// Programmer errors: a broken precondition is reported with its place and the process stops.
#include <string_view>

namespace Engine::Detail {
[[noreturn]] void AssertFailed(const char* condition, std::string_view message, const char* file, int line);
}

#define QOV_ASSERT(cond, message)                                                          \
    do {                                                                                   \
        if (!(cond)) ::Engine::Detail::AssertFailed(#cond, (message), __FILE__, __LINE__); \
    } while (false)
