#pragma once
// The current call stack as frames of (declaring type, method) names, innermost first.
// Names come from the symbol table; frames without a symbol are left out.
#include <string>
#include <vector>

namespace Engine {

struct StackFrame {
    std::string typeName;    // "Core::Logger", empty for free functions
    std::string methodName;  // "Log"
};

class StackTrace {
public:
    static std::vector<StackFrame> Capture(int skipFrames = 0);
    // "Type::Method\n" per frame.
    static std::string CaptureText(int skipFrames = 0);
};

}  // namespace Engine
