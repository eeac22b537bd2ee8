#pragma once
// BindingRegistry: the record of every binding made into the domain.
//
// Each Bind:: call adds one entry (owner, member, kind, Lua-typed signature). The record is
// what the bound-members list in docs/ is checked against, what the binding walk test
// calls, and what the Lua language-server stubs are generated from (WriteStubs). It is
// cleared with the domain. Main thread only.
#include <string>
#include <vector>

namespace Script {

enum class BindingKind { Class, Function, Method, Property, Enum, Constant, Event };

struct BindingSignature {
    std::vector<std::string> params;  // Lua type names
    std::string result;               // "" for none
    bool readable = true;             // properties
    bool writable = false;
};

struct BindingEntry {
    std::string owner;   // "Engine.GameObject"
    std::string member;  // "SetActive" ("" for the class itself)
    BindingKind kind = BindingKind::Function;
    BindingSignature signature;
};

class BindingRegistry {
public:
    static void Add(BindingEntry entry);
    static void SetBase(const std::string& owner, const std::string& base);
    static const std::vector<BindingEntry>& Entries();
    static std::string BaseOf(const std::string& owner);
    static void Clear();
    static const char* KindName(BindingKind kind);
    // The ---@class/---@field/---@param annotation file for the Lua language server.
    static std::string WriteStubs();
};

}  // namespace Script
