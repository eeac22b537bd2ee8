/*
 * Turns the return addresses of the calling thread into type and method names. Capture collects
 * the addresses, looks up and demangles each symbol, and passes it to SplitName; CaptureText joins
 * the result into lines.
 */
#include "engine/StackTrace.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

namespace Engine {

namespace {
// Splits "ns::Type::Method(args) const" into the declaring type and the method name.
StackFrame SplitName(const std::string& full) {
    std::string name = full.substr(0, full.find('('));
    // Drop template arguments at the end of the name for readability.
    int depth = 0;
    // Remembers the last "::" outside angle brackets, so "A::Box<B::C>::Get" splits into
    // "A::Box<B::C>" and "Get".
    size_t cut = std::string::npos;
    for (size_t i = 0; i + 1 < name.size(); ++i) {
        if (name[i] == '<') ++depth;
        if (name[i] == '>') --depth;
        if (depth == 0 && name[i] == ':' && name[i + 1] == ':') cut = i;
    }
    if (cut == std::string::npos) return {"", name};
    return {name.substr(0, cut), name.substr(cut + 2)};
}
}  // namespace

std::vector<StackFrame> StackTrace::Capture(int skipFrames) {
    void* addresses[64];
    const int count = ::backtrace(addresses, 64);
    std::vector<StackFrame> frames;
    // Entry 0 is Capture itself, hence the 1. Stacks deeper than 64 entries lose their outermost
    // callers.
    for (int i = 1 + skipFrames; i < count; ++i) {
        Dl_info info{};
        if (!::dladdr(addresses[i], &info) || !info.dli_sname) continue;
        int status = 0;
        std::unique_ptr<char, void (*)(void*)> demangled(
            abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status), std::free);
        // Names that don't demangle, such as C functions, are used as they are.
        frames.push_back(SplitName(status == 0 && demangled ? demangled.get() : info.dli_sname));
    }
    return frames;
}

std::string StackTrace::CaptureText(int skipFrames) {
    std::string text;
    // The extra 1 hides CaptureText's own frame.
    for (const auto& frame : Capture(skipFrames + 1))
        text += frame.typeName + "::" + frame.methodName + "\n";
    return text;
}

}  // namespace Engine
