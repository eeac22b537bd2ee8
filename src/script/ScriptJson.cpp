// JSON values and script values: the JSON reader/writer's view of script tables and objects.
#include <algorithm>
#include <cmath>

#include "script/LuaTraits.h"
#include "script/ScriptClass.h"

namespace Script {

namespace {
// Bounds C++ recursion in both directions. The outermost value has depth 0, so values at depths 0
// to 64 pass and one at depth 65 raises a Lua error, even a plain number.
constexpr int kMaxDepth = 64;

// Leaves exactly one value on the stack for v, whatever its type; the array and object cases rely
// on that when they address their table by a negative index.
void Push(lua_State* L, const Engine::Json& v, int depth) {
    if (depth > kMaxDepth) {
        luaL_error(L, "JSON value nested deeper than %d levels", kMaxDepth);
    }
    // Each nesting level keeps its table, and for objects a key too, on the Lua stack while it
    // recurses, so room is reserved again at each level.
    luaL_checkstack(L, 4, "JSON value");
    switch (v.type()) {
        case Engine::Json::value_t::null:
        case Engine::Json::value_t::discarded:
            // Lua tables cannot store nil, so a null inside a container disappears: [1,null,3]
            // becomes a table with entries 1 and 3 and a hole at 2, and an object member that is
            // null has no key.
            lua_pushnil(L);
            break;
        case Engine::Json::value_t::boolean:
            lua_pushboolean(L, v.get<bool>());
            break;
        case Engine::Json::value_t::number_integer:
            lua_pushinteger(L, v.get<std::int64_t>());
            break;
        case Engine::Json::value_t::number_unsigned:
            lua_pushinteger(L, static_cast<lua_Integer>(v.get<std::uint64_t>()));
            break;
        case Engine::Json::value_t::number_float:
            lua_pushnumber(L, v.get<double>());
            break;
        case Engine::Json::value_t::string: {
            const auto& s = v.get_ref<const std::string&>();
            // Pushed by length, so text with embedded zero bytes survives.
            lua_pushlstring(L, s.data(), s.size());
            break;
        }
        case Engine::Json::value_t::array: {
            lua_createtable(L, static_cast<int>(v.size()), 0);
            lua_Integer i = 1;
            for (const auto& item : v) {
                Push(L, item, depth + 1);
                // The item is on top and the table just below it; rawseti pops the item. Lua
                // sequences start at 1, hence i.
                lua_rawseti(L, -2, i++);
            }
            break;
        }
        case Engine::Json::value_t::object: {
            lua_createtable(L, 0, static_cast<int>(v.size()));
            for (auto it = v.begin(); it != v.end(); ++it) {
                lua_pushlstring(L, it.key().data(), it.key().size());
                Push(L, it.value(), depth + 1);
                lua_rawset(L, -3);
            }
            break;
        }
        case Engine::Json::value_t::binary:
            lua_pushnil(L);
            break;
    }
}

// Builds JSON from the value at index and leaves the stack as it found it on a normal return.
// Values without a JSON form (functions, threads, userdata and the like) raise a Lua error.
Engine::Json To(lua_State* L, int index, int depth) {
    // Made absolute because the pushes below would shift a relative index.
    index = lua_absindex(L, index);
    if (depth > kMaxDepth) {
        luaL_error(L, "table nested deeper than %d levels (a cycle?) cannot become JSON", kMaxDepth);
    }
    switch (lua_type(L, index)) {
        case LUA_TNIL:
        case LUA_TNONE:
            return nullptr;
        case LUA_TBOOLEAN:
            return static_cast<bool>(lua_toboolean(L, index));
        case LUA_TNUMBER:
            // The integer and float subtypes are kept apart, so 3 is stored as an integer and 3.0
            // as a floating-point number.
            if (lua_isinteger(L, index)) {
                return static_cast<std::int64_t>(lua_tointeger(L, index));
            }
            if (!std::isfinite(lua_tonumber(L, index))) {
                luaL_error(L, "JSON cannot hold inf or nan");
            }
            return lua_tonumber(L, index);
        case LUA_TSTRING: {
            size_t n = 0;
            const char* s = lua_tolstring(L, index, &n);
            return std::string(s, n);
        }
        case LUA_TTABLE:
            break;
        default:
            luaL_error(L, "a %s cannot become JSON", luaL_typename(L, index));
    }
    luaL_checkstack(L, 4, "JSON value");
    // A script object whose class lists __fields writes those fields in that order.
    if (ScriptClass::PushClassOf(L, index)) {
        lua_getfield(L, -1, "__fields");
        if (lua_istable(L, -1)) {
            Engine::Json out = Engine::Json::object();
            const auto n = static_cast<lua_Integer>(lua_rawlen(L, -1));
            for (lua_Integer i = 1; i <= n; ++i) {
                lua_rawgeti(L, -1, i);
                // An entry of __fields that is neither a string nor a number gives an empty key
                // and is skipped.
                const std::string key = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
                lua_pop(L, 1);
                if (key.empty()) {
                    continue;
                }
                // A plain getfield honours __index, so inherited values are found. A listed field
                // that is unset reads as nil and is written as null, not left out.
                lua_getfield(L, index, key.c_str());
                out[key] = To(L, -1, depth + 1);
                lua_pop(L, 1);
            }
            lua_pop(L, 2);
            return out;
        }
        lua_pop(L, 2);
    }
    // The plain-table path: one pass counts the entries and gathers the string keys, then the
    // counts decide between array and object.
    const auto length = static_cast<lua_Integer>(lua_rawlen(L, index));
    std::size_t count = 0;
    bool onlySequence = true;
    std::vector<std::string> keys;
    lua_pushnil(L);
    while (lua_next(L, index)) {
        ++count;
        if (lua_type(L, -2) == LUA_TSTRING) {
            onlySequence = false;
            // Functions under string keys are left out, so {a = 1, f = function() end} becomes
            // {"a":1}. In an array they reach the error for unsupported types instead.
            if (lua_type(L, -1) != LUA_TFUNCTION) {
                // The key is known to be a string here, so lua_tostring does not convert it in
                // place, which would confuse lua_next.
                keys.emplace_back(lua_tostring(L, -2));
            }
        } else if (!lua_isinteger(L, -2)) {
            lua_pop(L, 2);
            luaL_error(L, "a table with %s keys cannot become JSON", luaL_typename(L, -2));
        }
        // Drops the value and keeps the key, which lua_next needs to find the next entry.
        lua_pop(L, 1);
    }
    // {10, 20, 30} has length 3 and count 3 and becomes an array. An empty table has length 0 and
    // becomes the empty object {}.
    if (length > 0 && onlySequence && count == static_cast<std::size_t>(length)) {
        Engine::Json out = Engine::Json::array();
        for (lua_Integer i = 1; i <= length; ++i) {
            lua_rawgeti(L, index, i);
            out.push_back(To(L, -1, depth + 1));
            lua_pop(L, 1);
        }
        return out;
    }
    if (count != keys.size() && onlySequence == false && count > 0) {
        // mixed integer and string keys: the integer keys cannot be named in an object
        std::size_t functions = 0;
        lua_pushnil(L);
        while (lua_next(L, index)) {
            if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TFUNCTION) {
                ++functions;
            }
            lua_pop(L, 1);
        }
        // Skipped functions account for a harmless difference; whatever remains is integer keys.
        // For {5, a = 1} the count is 2, with one key and no functions, so 1 != 2 raises the
        // error.
        if (keys.size() + functions != count) {
            luaL_error(L, "a table with both array and named entries cannot become JSON");
        }
    }
    // lua_next promises no order, so sorting makes the members go in the same order for the same
    // table.
    std::sort(keys.begin(), keys.end());
    Engine::Json out = Engine::Json::object();
    for (const auto& key : keys) {
        lua_getfield(L, index, key.c_str());
        out[key] = To(L, -1, depth + 1);
        lua_pop(L, 1);
    }
    return out;
}
}  // namespace

void PushJson(lua_State* L, const Engine::Json& value) {
    Push(L, value, 0);
}

Engine::Json ToJson(lua_State* L, int index) {
    return To(L, index, 0);
}

}  // namespace Script
