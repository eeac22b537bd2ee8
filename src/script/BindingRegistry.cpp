#include "script/BindingRegistry.h"

#include <map>
#include <set>
#include <sstream>

#include "engine/ServiceState.h"

namespace Script {

namespace {
struct RegistryState {
    std::vector<BindingEntry> entries;
    std::map<std::string, std::string> bases;
};
Engine::ServiceState<RegistryState> s_state;

std::string StubType(const std::string& luaType) {
    if (luaType == "any" || luaType.empty()) {
        return "any";
    }
    return luaType;
}
}  // namespace

void BindingRegistry::Add(BindingEntry entry) {
    s_state.Get().entries.push_back(std::move(entry));
}

void BindingRegistry::SetBase(const std::string& owner, const std::string& base) {
    s_state.Get().bases[owner] = base;
}

const std::vector<BindingEntry>& BindingRegistry::Entries() {
    return s_state.Get().entries;
}

std::string BindingRegistry::BaseOf(const std::string& owner) {
    auto& bases = s_state.Get().bases;
    auto it = bases.find(owner);
    return it == bases.end() ? "" : it->second;
}

void BindingRegistry::Clear() {
    if (s_state.Exists()) {
        s_state.Reset();
    }
}

const char* BindingRegistry::KindName(BindingKind kind) {
    switch (kind) {
        case BindingKind::Class:
            return "class";
        case BindingKind::Function:
            return "function";
        case BindingKind::Method:
            return "method";
        case BindingKind::Property:
            return "property";
        case BindingKind::Enum:
            return "enum";
        case BindingKind::Constant:
            return "constant";
        case BindingKind::Event:
            return "event";
    }
    return "?";
}

std::string BindingRegistry::WriteStubs() {
    const auto& entries = Entries();
    std::ostringstream out;
    out << "---@meta\n-- Generated from the binding table by qov_script_stubs; do not edit.\n\n";
    std::vector<std::string> owners;
    std::set<std::string> seen;
    for (const auto& e : entries) {
        if (seen.insert(e.owner).second) {
            owners.push_back(e.owner);
        }
    }
    std::set<std::string> namespaces;
    for (const auto& owner : owners) {
        for (std::size_t dot = owner.find('.'); dot != std::string::npos; dot = owner.find('.', dot + 1)) {
            const auto ns = owner.substr(0, dot);
            if (namespaces.insert(ns).second && !seen.count(ns)) {
                out << ns << " = " << ns << " or {}\n";
            }
        }
    }
    out << "\n";
    for (const auto& owner : owners) {
        const auto base = BaseOf(owner);
        out << "---@class " << owner << (base.empty() ? "" : " : " + base) << "\n";
        std::set<std::string> fields;
        for (const auto& e : entries) {
            if (e.owner != owner) {
                continue;
            }
            if (e.kind == BindingKind::Property && fields.insert(e.member).second) {
                out << "---@field " << e.member << " " << StubType(e.signature.result) << "\n";
            }
            if (e.kind == BindingKind::Enum && fields.insert(e.member).second) {
                out << "---@field " << e.member << " table<string, integer>\n";
            }
            if (e.kind == BindingKind::Constant && fields.insert(e.member).second) {
                out << "---@field " << e.member << " " << StubType(e.signature.result) << "\n";
            }
            if (e.kind == BindingKind::Event && fields.insert(e.member).second) {
                out << "---@field " << e.member
                    << " { Add: fun(self, handler: " << StubType(e.signature.params.at(0))
                    << "), Remove: fun(self, handler: " << StubType(e.signature.params.at(0)) << ") }\n";
            }
        }
        out << owner << " = {}\n\n";
        std::vector<std::string> order;
        std::map<std::string, std::vector<const BindingEntry*>> byMember;
        for (const auto& e : entries) {
            if (e.owner != owner || (e.kind != BindingKind::Function && e.kind != BindingKind::Method)) {
                continue;
            }
            if (byMember[e.member].empty()) {
                order.push_back(e.member);
            }
            byMember[e.member].push_back(&e);
        }
        for (const auto& member : order) {
            const auto& list = byMember[member];
            const BindingEntry& first = *list.front();
            std::string args;
            for (std::size_t i = 0; i < first.signature.params.size(); ++i) {
                out << "---@param p" << i + 1 << " " << StubType(first.signature.params[i]) << "\n";
                args += (i ? ", p" : "p") + std::to_string(i + 1);
            }
            if (!first.signature.result.empty()) {
                out << "---@return " << StubType(first.signature.result) << "\n";
            }
            for (std::size_t k = 1; k < list.size(); ++k) {
                out << "---@overload fun(";
                const auto& sig = list[k]->signature;
                for (std::size_t i = 0; i < sig.params.size(); ++i) {
                    out << (i ? ", " : "") << "p" << i + 1 << ": " << StubType(sig.params[i]);
                }
                out << ")" << (sig.result.empty() ? "" : ": " + StubType(sig.result)) << "\n";
            }
            out << "function " << owner << (first.kind == BindingKind::Method ? ":" : ".") << member << "("
                << args << ") end\n\n";
        }
    }
    return out.str();
}

}  // namespace Script
