#pragma once
// ScriptClass: the class model of script code and the calls C++ makes into it.
//
// Script modules define classes with the global class(fullName [, base [, interface...]]):
//
//   local Global = class("Hotfix.Global")          -- also reachable as Hotfix.Global
//   function Global.Startup() end                    -- static method (no self)
//   function Global:ctor(a, b) self.a = a end        -- constructor, run by new/Instantiate
//   local Dog = class("Hotfix.Dog", Hotfix.Animal)   -- single inheritance (script class)
//   local Msg = class("Hotfix.Msg", nil, IMessage)   -- implements a bound native interface
//
// A base may also be a bound native class; the first native base class (else the first
// native interface) gives the native name in method-lookup errors. A method is static when
// its first parameter is not named self; its parameter count excludes self. Lookup by name
// and parameter count walks the script base classes; a vararg method matches any count at or
// above its fixed parameters. Main thread only.
#include <optional>
#include <string>

#include <lua.hpp>

#include "script/ScriptValue.h"

namespace Script {

struct MethodInfo {
    bool isStatic = true;
    int paramCount = 0;  // without self
    bool isVararg = false;
};

class ScriptClass {
public:
    static void Install(lua_State* L);  // the class model (called when the domain opens)
    static void Forget(lua_State* L);   // drops every defined class (failed assembly load)
    // Pushes the table of defined classes (full name -> class); the script reload reads it.
    static void PushClassTable(lua_State* L);

    // Pushes the class named fullName; false (nothing pushed) when there is none.
    static bool Push(lua_State* L, const std::string& fullName);
    static bool IsClass(lua_State* L, int index);
    // Full name of the class at index, or of the class of the script object at index ("").
    static std::string FullName(lua_State* L, int index);
    // Pushes the class of the script object at index; false when it is not one.
    static bool PushClassOf(lua_State* L, int index);
    // Full name of the first native base class, else of the first native interface, else "".
    static std::string FirstNativeBase(lua_State* L, int classIndex);
    // True when the class at classIndex is the class at baseIndex or derives from it.
    static bool DerivesFrom(lua_State* L, int classIndex, int baseIndex);

    // Pushes the method named name taking paramCount parameters (-1: any) from the class
    // at classIndex or its script bases; nullopt (nothing pushed) when there is none.
    static std::optional<MethodInfo> FindMethod(lua_State* L, int classIndex, const std::string& name,
                                                int paramCount);
    // Describes the function at index.
    static MethodInfo Describe(lua_State* L, int index);

    // Invokes type.method on instance (nil for static) with args; throws ScriptException
    // (or std::runtime_error for a missing class or method). Returns the first result.
    static ScriptValue Invoke(const std::string& type, const std::string& method, const ScriptValue& instance,
                              const ScriptArgs& args);
    // Creates a script object of typeName with the constructor arguments args.
    static ScriptValue Instantiate(const std::string& typeName, const ScriptArgs& args);
    // Creates a script object of the class at classIndex without running a constructor and
    // pushes it.
    static void PushNewObject(lua_State* L, int classIndex);
};

}  // namespace Script
