#pragma once
// Readable names of C++ types: the full name ("Core::BugReporter") and the class name alone
// ("BugReporter"), used where objects are named after their type and in messages.
#include <string>
#include <typeinfo>

namespace Core {

std::string DemangledName(const std::type_info& type);  // "Core::BugReporter"
std::string DemangledName(const char* mangledName);     // of std::type_info::name()
std::string ClassName(const std::type_info& type);      // "BugReporter" (no namespace)

template <class T>
std::string FullTypeName() {
    return DemangledName(typeid(T));
}
template <class T>
std::string ClassTypeName() {
    return ClassName(typeid(T));
}

}  // namespace Core
