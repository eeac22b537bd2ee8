#pragma once
// ScriptRef and ScriptValue: script values held by C++.
//
// ScriptRef keeps one Lua value alive (a registry reference) for as long as a copy of it
// exists, and no longer than the domain (copies are cheap, reads take no atomic operation): once the domain
// is closed a ScriptRef reads as empty and pushes nil, so callbacks and adaptors that outlive the domain
// never touch a freed state. ScriptValue is what C++ passes to and gets back from script calls: nil, bool,
// integer, number, text, or a reference to anything else (tables, script objects, functions,
// native userdata). Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <lua.hpp>

namespace Script {

struct DomainCore;

class ScriptRef {
public:
    ScriptRef() = default;
    // References the value at index (nil gives an empty ref).
    static ScriptRef FromStack(lua_State* L, int index);
    // Pushes the value (nil when empty or when the domain has been closed).
    void Push(lua_State* L) const;
    bool IsValid() const;
    // The live state the value belongs to, or null once the domain has been closed.
    lua_State* State() const;
    // The same, inline, for the callback path (defined in ScriptDelegate.h).
    lua_State* LiveState() const;
    // Push for a caller that just saw State() non-null (the callback path): no checks.
    void PushLive(lua_State* L) const { lua_rawgeti(L, LUA_REGISTRYINDEX, m_ref); }
    int Type() const;  // LUA_T* of the value, LUA_TNIL when empty
    bool operator==(const ScriptRef& other) const;

private:
    struct Box;
    std::shared_ptr<Box> m_box;
    int m_ref = LUA_NOREF;         // the box's reference, kept here for PushLive
    DomainCore* m_core = nullptr;  // the box's core (alive while the box is)
};

using ScriptObject = ScriptRef;

class ScriptValue {
public:
    ScriptValue() = default;
    ScriptValue(std::nullptr_t) {}
    ScriptValue(bool v) : m_value(v) {}
    ScriptValue(int v) : m_value(static_cast<lua_Integer>(v)) {}
    ScriptValue(std::int64_t v) : m_value(static_cast<lua_Integer>(v)) {}
    ScriptValue(double v) : m_value(v) {}
    ScriptValue(float v) : m_value(static_cast<double>(v)) {}
    ScriptValue(const char* v) : m_value(std::string(v)) {}
    ScriptValue(std::string v) : m_value(std::move(v)) {}
    ScriptValue(ScriptRef v) : m_value(std::move(v)) {}

    static ScriptValue FromStack(lua_State* L, int index);
    void Push(lua_State* L) const;

    bool IsNil() const;
    bool AsBool() const;
    std::int64_t AsInteger() const;  // numbers are truncated; others 0
    double AsNumber() const;
    std::string AsString() const;  // numbers in Lua's text form; others empty
    const ScriptRef* AsRef() const { return std::get_if<ScriptRef>(&m_value); }

private:
    std::variant<std::monostate, bool, lua_Integer, double, std::string, ScriptRef> m_value;
};

using ScriptArgs = std::vector<ScriptValue>;

}  // namespace Script
