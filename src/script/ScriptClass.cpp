/*
 * Defines the Lua class() function and gives native code the means to look up, inspect, call and
 * instantiate the classes made with it. A class is a table that also serves as the metatable of
 * its objects, so an object leads to its class and a class to its parent through __base. Both
 * sides share one registry table, which class() fills and Push reads. Invoke chains Push,
 * FindMethod and a protected call, while Instantiate goes through the class's own new. Most
 * helpers report success by leaving a value on the Lua stack, and leave nothing when they return
 * false.
 */
#include "script/ScriptClass.h"

#include <cstring>
#include <stdexcept>

#include "script/ScriptDomain.h"
#include "script/ScriptSandbox.h"

namespace Script {

namespace {
// Registry key of the table that maps a full class name to its class table.
const char* const kClasses = "Script.Classes";

// The class model; the registry table of classes arrives as the chunk's argument.
const char* const kPrelude = R"lua(
local classes = ...
local rawget, rawset, setmetatable, type, error = rawget, rawset, setmetatable, type, error

local function namespaceOf(fullName)
  local t = _G
  local last
  for part in fullName:gmatch("[^%.]+") do
    if last then
      local next = rawget(t, last)
      if next == nil then next = {}; rawset(t, last, next) end
      t = next
    end
    last = part
  end
  return t, last
end

function class(fullName, base, ...)
  if type(fullName) ~= "string" or not fullName:match("^[%a_][%w_]*[%.%w_]*$") then
    error("bad class name " .. tostring(fullName), 2)
  end
  if classes[fullName] then error("class '" .. fullName .. "' is defined twice", 2) end
  if base ~= nil and type(base) ~= "table" then error("bad base class of '" .. fullName .. "'", 2) end
  local cls = {__name = fullName, __isclass = true, __base = base, __interfaces = {...}}
  cls.__index = cls
  local meta = {__call = function(c, ...) return c.new(...) end}
  if base and rawget(base, "__isclass") then meta.__index = base end
  setmetatable(cls, meta)
  function cls.new(...)
    local o = setmetatable({}, cls)
    local ctor = cls.ctor
    if ctor then ctor(o, ...) end
    return o
  end
  classes[fullName] = cls
  local t, last = namespaceOf(fullName)
  rawset(t, last, cls)
  return cls
end
)lua";

// Reads the signature from the function's debug data. Only a Lua function whose first parameter is
// named self counts as an instance method, and self is left out of the count: function(self, a, b)
// gives paramCount 2. A C function does not reveal its parameters, so it is treated as taking any
// number.
MethodInfo DescribeFunction(lua_State* L, int index) {
    MethodInfo info;
    lua_Debug ar;
    // lua_getinfo with ">" pops the function, so it works on a copy.
    lua_pushvalue(L, index);
    lua_getinfo(L, ">u", &ar);
    info.paramCount = ar.nparams;
    info.isVararg = ar.isvararg;
    if (lua_iscfunction(L, index)) {
        info.isVararg = true;
        return info;
    }
    // With a null activation record lua_getlocal reads parameter names from the function on top of
    // the stack and leaves it there, hence the pop afterwards.
    lua_pushvalue(L, index);
    const char* first = ar.nparams > 0 ? lua_getlocal(L, nullptr, 1) : nullptr;
    lua_pop(L, 1);
    if (first && std::strcmp(first, "self") == 0) {
        info.isStatic = false;
        info.paramCount -= 1;
    }
    return info;
}

[[noreturn]] void Missing(const std::string& what) {
    throw std::runtime_error(what);
}
}  // namespace

// The table must be in the registry before the prelude runs, because the chunk captures it as its
// argument. Afterwards class("A.B") stores the class under "A.B" there and also as field B of the
// global table A, which is created if absent.
void ScriptClass::Install(lua_State* L) {
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, kClasses);
    ScriptDomain::LoadText(L, kPrelude, "=[class model]");
    lua_getfield(L, LUA_REGISTRYINDEX, kClasses);
    lua_call(L, 1, 0);
}

void ScriptClass::Forget(lua_State* L) {
    // Emptied in place: the class model's closures keep referring to this table.
    lua_getfield(L, LUA_REGISTRYINDEX, kClasses);
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        lua_pop(L, 1);
        // The key is copied because lua_rawset consumes one and the next lua_next needs the other.
        // Setting an existing field to nil is allowed during a traversal, adding a new one is not.
        lua_pushvalue(L, -1);
        lua_pushnil(L);
        lua_rawset(L, -4);
    }
    lua_pop(L, 1);
}

void ScriptClass::PushClassTable(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, kClasses);
}

// Leaves the class on the stack when it returns true.
bool ScriptClass::Push(lua_State* L, const std::string& fullName) {
    lua_getfield(L, LUA_REGISTRYINDEX, kClasses);
    lua_getfield(L, -1, fullName.c_str());
    lua_remove(L, -2);
    if (lua_istable(L, -1)) {
        return true;
    }
    lua_pop(L, 1);
    return false;
}

bool ScriptClass::IsClass(lua_State* L, int index) {
    // A relative index such as -1 would point at a different value after the first push below.
    index = lua_absindex(L, index);
    if (!lua_istable(L, index)) {
        return false;
    }
    lua_getfield(L, index, "__isclass");
    const bool is = lua_toboolean(L, -1);
    lua_pop(L, 1);
    // A script object finds __isclass through its class: only a class holds it itself.
    if (!is) {
        return false;
    }
    lua_pushliteral(L, "__isclass");
    lua_rawget(L, index);
    const bool own = lua_toboolean(L, -1);
    lua_pop(L, 1);
    return own;
}

// Leaves the class of a script object on the stack when it returns true. A class itself is
// refused, since its metatable only handles calls and inheritance.
bool ScriptClass::PushClassOf(lua_State* L, int index) {
    index = lua_absindex(L, index);
    if (!lua_istable(L, index) || IsClass(L, index) || !Sandbox::GetScriptMetatable(L, index)) {
        return false;
    }
    if (IsClass(L, -1)) {
        return true;
    }
    lua_pop(L, 1);
    return false;
}

// Takes a class or an object of one, and gives an empty string for anything else.
std::string ScriptClass::FullName(lua_State* L, int index) {
    index = lua_absindex(L, index);
    bool pushed = false;
    if (!IsClass(L, index)) {
        if (!PushClassOf(L, index)) {
            return {};
        }
        index = lua_gettop(L);
        pushed = true;
    }
    lua_getfield(L, index, "__name");
    std::string name = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    // For an object the class pushed above has to go as well as the name.
    lua_pop(L, pushed ? 2 : 1);
    return name;
}

std::string ScriptClass::FirstNativeBase(lua_State* L, int classIndex) {
    classIndex = lua_absindex(L, classIndex);
    std::string firstInterface;
    lua_pushvalue(L, classIndex);
    while (lua_istable(L, -1)) {
        // Raw reads keep to what this table holds itself; a normal read could return a parent's
        // value through __index.
        lua_pushliteral(L, "__native");
        lua_rawget(L, -2);
        if (lua_isstring(L, -1)) {
            std::string name = lua_tostring(L, -1);
            lua_pushliteral(L, "__interface");
            lua_rawget(L, -3);
            const bool isInterface = lua_toboolean(L, -1);
            lua_pop(L, 2);
            if (!isInterface) {
                lua_pop(L, 1);
                return name;
            }
            if (firstInterface.empty()) {
                firstInterface = name;
            }
        } else {
            lua_pop(L, 1);
        }
        lua_pushliteral(L, "__interfaces");
        lua_rawget(L, -2);
        if (lua_istable(L, -1) && firstInterface.empty()) {
            const auto n = lua_rawlen(L, -1);
            for (lua_Integer i = 1; i <= static_cast<lua_Integer>(n) && firstInterface.empty(); ++i) {
                lua_rawgeti(L, -1, i);
                if (lua_istable(L, -1)) {
                    lua_getfield(L, -1, "__native");
                    if (lua_isstring(L, -1)) {
                        firstInterface = lua_tostring(L, -1);
                    }
                    lua_pop(L, 1);
                }
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
        // Replaces the class on the stack with its base; a missing base leaves nil, which ends the
        // loop and is popped after it.
        lua_pushliteral(L, "__base");
        lua_rawget(L, -2);
        lua_remove(L, -2);
    }
    lua_pop(L, 1);
    return firstInterface;
}

// A class counts as derived from itself. Tables are compared by identity, so an equal name is not
// enough.
bool ScriptClass::DerivesFrom(lua_State* L, int classIndex, int baseIndex) {
    classIndex = lua_absindex(L, classIndex);
    baseIndex = lua_absindex(L, baseIndex);
    lua_pushvalue(L, classIndex);
    while (lua_istable(L, -1)) {
        if (lua_rawequal(L, -1, baseIndex)) {
            lua_pop(L, 1);
            return true;
        }
        lua_pushliteral(L, "__base");
        lua_rawget(L, -2);
        lua_remove(L, -2);
    }
    lua_pop(L, 1);
    return false;
}

MethodInfo ScriptClass::Describe(lua_State* L, int index) {
    return DescribeFunction(L, lua_absindex(L, index));
}

// Searches the class and then its bases, leaving the function on the stack on success. A negative
// paramCount accepts any signature. A method with the wrong count does not hide a base method that
// fits: looking for Update with 0 parameters passes over Update(self, dt) and goes on upwards. A
// vararg method accepts its named count or more.
std::optional<MethodInfo> ScriptClass::FindMethod(lua_State* L, int classIndex, const std::string& name,
                                                  int paramCount) {
    lua_pushvalue(L, classIndex);
    while (lua_istable(L, -1)) {
        lua_pushlstring(L, name.data(), name.size());
        lua_rawget(L, -2);
        if (lua_isfunction(L, -1)) {
            const MethodInfo info = DescribeFunction(L, lua_gettop(L));
            const bool fits = paramCount < 0 || info.paramCount == paramCount ||
                              (info.isVararg && paramCount >= info.paramCount);
            if (fits) {
                lua_remove(L, -2);
                return info;
            }
        }
        lua_pop(L, 1);
        // Checked after the lookup, so a native base still offers its own functions but the walk
        // does not go beyond it.
        lua_pushliteral(L, "__isclass");
        lua_rawget(L, -2);
        const bool isScript = lua_toboolean(L, -1);
        lua_pop(L, 1);
        if (!isScript) {
            break;
        }
        lua_pushliteral(L, "__base");
        lua_rawget(L, -2);
        lua_remove(L, -2);
    }
    lua_pop(L, 1);
    return std::nullopt;
}

// Does not run ctor, unlike the class's new.
void ScriptClass::PushNewObject(lua_State* L, int classIndex) {
    classIndex = lua_absindex(L, classIndex);
    lua_newtable(L);
    lua_pushvalue(L, classIndex);
    lua_setmetatable(L, -2);
}

// The argument count selects the method and excludes the instance, which is pushed as self only
// for an instance method: two arguments then make three on the stack. For a static method the
// instance is ignored.
ScriptValue ScriptClass::Invoke(const std::string& type, const std::string& method,
                                const ScriptValue& instance, const ScriptArgs& args) {
    lua_State* L = ScriptDomain::L();
    const int top = lua_gettop(L);
    if (!Push(L, type)) {
        Missing("script class '" + type + "' not found");
    }
    const auto info = FindMethod(L, -1, method, static_cast<int>(args.size()));
    if (!info) {
        lua_settop(L, top);
        Missing("script method '" + type + "." + method + "' with " + std::to_string(args.size()) +
                " parameters not found");
    }
    // Drops the class from under the function, which must be directly below its arguments.
    lua_remove(L, -2);
    int nargs = static_cast<int>(args.size());
    if (!info->isStatic) {
        instance.Push(L);
        ++nargs;
    }
    for (const auto& a : args) {
        a.Push(L);
    }
    try {
        ScriptDomain::Call(L, nargs, 1);
    } catch (...) {
        // Restores the caller's stack height before the error travels on.
        lua_settop(L, top);
        throw;
    }
    // Converted while the result is still on the stack, as the next line discards it.
    ScriptValue result = ScriptValue::FromStack(L, -1);
    lua_settop(L, top);
    return result;
}

// Calls new without checking the argument count. The arguments reach ctor, which may be inherited
// from a script base, and are dropped when there is none.
ScriptValue ScriptClass::Instantiate(const std::string& typeName, const ScriptArgs& args) {
    lua_State* L = ScriptDomain::L();
    const int top = lua_gettop(L);
    if (!Push(L, typeName)) {
        Missing("script class '" + typeName + "' not found");
    }
    lua_getfield(L, -1, "new");
    for (const auto& a : args) {
        a.Push(L);
    }
    try {
        ScriptDomain::Call(L, static_cast<int>(args.size()), 1);
    } catch (...) {
        lua_settop(L, top);
        throw;
    }
    ScriptValue result = ScriptValue::FromStack(L, -1);
    lua_settop(L, top);
    return result;
}

}  // namespace Script
