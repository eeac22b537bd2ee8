#pragma once
// Fixture of the script tests: a fresh domain per test and helpers to run Lua snippets.
#include <string>

#include "../support/EngineTest.h"
#include "script/ScriptDomain.h"
#include "script/ScriptError.h"
#include "script/ScriptValue.h"

namespace QovTest {

class ScriptTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        L = Script::ScriptDomain::L();
        Script::ScriptDomain::RecordMainThread();
    }
    // Runs code as a chunk and returns its first result; script errors throw ScriptException.
    Script::ScriptValue Run(const std::string& code) {
        const int top = lua_gettop(L);
        Script::ScriptDomain::LoadText(L, code, "=test");
        Script::ScriptDomain::Call(L, 0, 1);
        auto v = Script::ScriptValue::FromStack(L, -1);
        lua_settop(L, top);
        return v;
    }
    // Runs code that must fail; returns the error message ("" when it did not fail).
    std::string Error(const std::string& code) {
        try {
            Run(code);
        } catch (const Script::ScriptException& e) {
            return e.Message();
        }
        return "";
    }
    lua_State* L = nullptr;
};

}  // namespace QovTest
