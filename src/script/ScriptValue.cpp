#include "script/ScriptValue.h"

#include "script/ScriptDomain.h"

namespace Script {

// The box keeps the domain's core (a small record, not the state): once the domain closes,
// core->L is null and the reference reads as empty without touching the freed state.
struct ScriptRef::Box {
    std::shared_ptr<DomainCore> core;
    int ref = LUA_NOREF;
    Box(std::shared_ptr<DomainCore> c, int r) : core(std::move(c)), ref(r) {}
    // A copied box would release the same registry slot twice; copies of a ScriptRef share one box
    // instead.
    Box(const Box&) = delete;
    ~Box() {
        // With the domain closed there is no state left to release the slot in.
        if (core->L) {
            luaL_unref(core->L, LUA_REGISTRYINDEX, ref);
        }
    }
    lua_State* Live() const { return core->L; }
};

ScriptRef ScriptRef::FromStack(lua_State* L, int index) {
    ScriptRef r;
    if (lua_isnoneornil(L, index)) {
        return r;
    }
    lua_pushvalue(L, index);
    r.m_box = std::make_shared<Box>(ScriptDomain::Core(), luaL_ref(L, LUA_REGISTRYINDEX));
    r.m_ref = r.m_box->ref;
    r.m_core = r.m_box->core.get();
    return r;
}

// Pushes exactly one value in both cases, so callers can count on the stack height.
void ScriptRef::Push(lua_State* L) const {
    if (m_box && m_box->Live()) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_box->ref);
    } else {
        lua_pushnil(L);
    }
}

lua_State* ScriptRef::State() const {
    return m_box ? m_box->Live() : nullptr;
}

bool ScriptRef::IsValid() const {
    return m_box && m_box->Live();
}

// The value has to be pushed to learn its type; the pop restores the stack.
int ScriptRef::Type() const {
    lua_State* L = m_box ? m_box->Live() : nullptr;
    if (!L) {
        return LUA_TNIL;
    }
    const int type = lua_rawgeti(L, LUA_REGISTRYINDEX, m_box->ref);
    lua_pop(L, 1);
    return type;
}

bool ScriptRef::operator==(const ScriptRef& other) const {
    // Copies of one reference share a box, and two empty references both have a null one.
    if (m_box == other.m_box) {
        return true;
    }
    lua_State* L = m_box ? m_box->Live() : nullptr;
    if (!L || !other.IsValid()) {
        // If either side is empty or its domain is closed, they are equal just when both are.
        return !IsValid() && !other.IsValid();
    }
    Push(L);
    other.Push(L);
    // Raw equality compares identity for tables and userdata and does not run a script's __eq.
    const bool same = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    return same;
}

ScriptValue ScriptValue::FromStack(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TNONE:
        case LUA_TNIL:
            return {};
        case LUA_TBOOLEAN:
            return ScriptValue(static_cast<bool>(lua_toboolean(L, index)));
        case LUA_TNUMBER:
            // Lua's integer subtype is kept, so large integers do not lose digits by passing
            // through double.
            if (lua_isinteger(L, index)) {
                return ScriptValue(static_cast<std::int64_t>(lua_tointeger(L, index)));
            }
            return ScriptValue(static_cast<double>(lua_tonumber(L, index)));
        case LUA_TSTRING: {
            size_t n = 0;
            const char* s = lua_tolstring(L, index, &n);
            return ScriptValue(std::string(s, n));
        }
        default:
            // Tables, functions, userdata and threads stay in Lua and are held by reference.
            return ScriptValue(ScriptRef::FromStack(L, index));
    }
}

void ScriptValue::Push(lua_State* L) const {
    std::visit(
        [L](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) {
                lua_pushnil(L);
            } else if constexpr (std::is_same_v<V, bool>) {
                lua_pushboolean(L, v);
            } else if constexpr (std::is_same_v<V, lua_Integer>) {
                lua_pushinteger(L, v);
            } else if constexpr (std::is_same_v<V, double>) {
                lua_pushnumber(L, v);
            } else if constexpr (std::is_same_v<V, std::string>) {
                lua_pushlstring(L, v.data(), v.size());
            } else {
                // The remaining alternative is ScriptRef, which pushes nil itself once its domain
                // has closed.
                v.Push(L);
            }
        },
        m_value);
}

// A reference turns nil when its domain closes, so the answer can change over the value's life.
bool ScriptValue::IsNil() const {
    if (std::holds_alternative<std::monostate>(m_value)) {
        return true;
    }
    if (const auto* r = AsRef()) {
        return !r->IsValid();
    }
    return false;
}

// Follows Lua's truth rule: just false and nil are false, so 0 and empty text give true.
bool ScriptValue::AsBool() const {
    if (const auto* b = std::get_if<bool>(&m_value)) {
        return *b;
    }
    return !IsNil();
}

std::int64_t ScriptValue::AsInteger() const {
    if (const auto* i = std::get_if<lua_Integer>(&m_value)) {
        return *i;
    }
    if (const auto* d = std::get_if<double>(&m_value)) {
        // The cast drops the fraction towards zero: 2.7 gives 2 and -2.7 gives -2. Text is not
        // parsed and falls through to 0.
        return static_cast<std::int64_t>(*d);
    }
    return 0;
}

double ScriptValue::AsNumber() const {
    if (const auto* i = std::get_if<lua_Integer>(&m_value)) {
        return static_cast<double>(*i);
    }
    if (const auto* d = std::get_if<double>(&m_value)) {
        return *d;
    }
    return 0;
}

std::string ScriptValue::AsString() const {
    if (const auto* s = std::get_if<std::string>(&m_value)) {
        return *s;
    }
    if (const auto* i = std::get_if<lua_Integer>(&m_value)) {
        return std::to_string(*i);
    }
    if (const auto* d = std::get_if<double>(&m_value)) {
        char buffer[64];
        snprintf(buffer, sizeof buffer, LUA_NUMBER_FMT, *d);
        return buffer;
    }
    // Nil, booleans and references have no text here and give an empty string.
    return {};
}

}  // namespace Script
