#pragma once
// AdaptHelper and MyAdaptor: table-driven adaptors that forward native calls to script methods.
//
// A MyAdaptor subclass names the script methods it forwards to in GetAdaptMethods() (name and
// parameter count); Invoke(index, p) resolves entry index on first use through
// AdaptHelper::GetMethod (the script class and its bases; cached in the entry) and calls it on
// the script object. A method that is missing fails at that first use with "can't find the
// method: {class}.{name}:{native base}, paramCount={n}", not at registration. Main thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <lua.hpp>

#include "script/ScriptValue.h"

namespace Core {

class AdaptHelper {
public:
    struct AdaptMethod {
        std::string Name;
        std::int32_t ParamCount = 0;
        Script::ScriptRef Method;  // resolved script method, empty until first use
    };
    // type: the script class. Throws std::runtime_error with the text above.
    static const Script::ScriptRef& GetMethod(const Script::ScriptRef& type, AdaptMethod& m);
};

class MyAdaptor {
public:
    explicit MyAdaptor(Script::ScriptObject instance);
    virtual ~MyAdaptor() = default;
    MyAdaptor(const MyAdaptor&) = delete;
    MyAdaptor& operator=(const MyAdaptor&) = delete;

    const Script::ScriptObject& Instance() const { return _instance; }
    // Calls entry index with p; the first result is returned. Script errors throw
    // Script::ScriptException.
    Script::ScriptValue Invoke(int index, const Script::ScriptArgs& p);
    // The same with arguments pushed by pushArgs (returns how many it pushed).
    Script::ScriptValue Invoke(int index, const std::function<int(lua_State*)>& pushArgs);

protected:
    virtual std::vector<AdaptHelper::AdaptMethod> GetAdaptMethods() = 0;

    Script::ScriptObject _instance;
    lua_State* _appdomain = nullptr;
    std::vector<AdaptHelper::AdaptMethod> _methods;  // filled from GetAdaptMethods at first use

private:
    Script::ScriptRef _type;
};

}  // namespace Core
