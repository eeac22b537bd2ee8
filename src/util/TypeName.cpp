/*
 * Turns the compiler's mangled type names into readable ones, with ClassName cutting the
 * namespaces from the demangled text.
 */
#include "util/TypeName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace Core {

std::string DemangledName(const char* mangledName) {
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter.
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangledName, nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(mangledName);
}

std::string DemangledName(const std::type_info& type) {
    return DemangledName(type.name());
}

std::string ClassName(const std::type_info& type) {
    const std::string full = DemangledName(type);
    // Drop the namespaces, but not the "::" inside template arguments.
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < full.size(); ++i) {
        const char c = full[i];
        if (c == '<')
            ++depth;
        else if (c == '>')
            --depth;
        else if (depth == 0 && c == ':' && i + 1 < full.size() && full[i + 1] == ':')
            start = i + 2;
    }
    // For "Core::Box<Core::Item>" start ends at 6, giving "Box<Core::Item>"; a name without
    // namespaces is returned whole.
    return full.substr(start);
}

}  // namespace Core
