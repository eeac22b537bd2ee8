#include "devtool/messages/FailureText.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "engine/StackTrace.h"

namespace QOV::DevTool {

namespace {
std::string Demangle(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                               std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(name);
}
}  // namespace

Failure DescribeFailure(const std::exception_ptr& failure) {
    Failure f;
    if (!failure) return f;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        std::string type = Demangle(typeid(e).name());
        f.message = e.what();
        f.fullText = type + ": " + f.message;
        f.stackTrace = Engine::StackTrace::CaptureText(1);
    } catch (...) {
        f.message = "unknown failure";
        f.fullText = f.message;
        f.stackTrace = Engine::StackTrace::CaptureText(1);
    }
    return f;
}

}  // namespace QOV::DevTool
