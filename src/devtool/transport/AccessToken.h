#pragma once
// The developer tool's per-run access token: random, shown to the developer with the page
// address, and required by the server for the page and the WebSocket.

#include <string>

namespace QOV::DevTool {

class AccessToken {
public:
    // 32 lower-case hexadecimal digits from the system's random source.
    static std::string Generate();
    // Compares without an early exit, so timing tells nothing about the token.
    static bool Equals(const std::string& given, const std::string& expected);
};

}  // namespace QOV::DevTool
