/*
 * Keeps the run's callback shapes and converters, both keyed by C++ type, behind static functions
 * that the ScriptDelegate templates call. One DelegateState holds everything. The first entry for
 * a type stays when another is added, and a lookup answers false or null for an unknown type
 * instead of failing.
 */
#include "script/ScriptDelegate.h"

#include <map>

#include "engine/ServiceState.h"

namespace Script::Detail {

namespace {
struct DelegateState {
    // A vector rather than a map, because Shapes() lists in registration order; Has() searches it
    // linearly.
    std::vector<std::pair<std::type_index, std::string>> shapes;
    std::map<std::type_index, std::pair<std::shared_ptr<void>, std::string>> converters;
    std::vector<std::string> converterOrder;
};
Engine::ServiceState<DelegateState> s_state;
}  // namespace

bool DelegateRegistry::Has(std::type_index sig) {
    for (const auto& [type, name] : s_state.Get().shapes) {
        if (type == sig) {
            return true;
        }
    }
    return false;
}

void DelegateRegistry::Add(std::type_index sig, std::string shape) {
    if (!Has(sig)) {
        s_state.Get().shapes.emplace_back(sig, std::move(shape));
    }
}

void DelegateRegistry::AddConverter(std::type_index to, std::shared_ptr<void> factory, std::string name) {
    auto& s = s_state.Get();
    // Copied into the order list first, because the map entry below moves name away.
    s.converterOrder.push_back(name);
    if (!s.converters.count(to)) {
        s.converters[to] = {std::move(factory), std::move(name)};
    }
}

std::shared_ptr<void> DelegateRegistry::Converter(std::type_index to) {
    auto& c = s_state.Get().converters;
    auto it = c.find(to);
    return it == c.end() ? nullptr : it->second.first;
}

std::vector<std::string> DelegateRegistry::Shapes() {
    std::vector<std::string> out;
    for (const auto& [type, name] : s_state.Get().shapes) {
        out.push_back(name);
    }
    return out;
}

std::vector<std::string> DelegateRegistry::Converters() {
    return s_state.Get().converterOrder;
}

void LogCallbackFailure(const std::string& shape, const std::string& what) {
    Engine::Debug::LogError("script callback " + shape + ": " + what);
}

}  // namespace Script::Detail
