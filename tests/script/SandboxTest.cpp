/*
 * Runs script snippets that try to leave the Lua sandbox or use up its budget, and checks that
 * each ends in a known error while the domain goes on working. It also checks that ordinary
 * library calls keep their meaning, that finalisers obey the budget and that the memory cap can be
 * moved. The script domain is shared by the program, so each test calls FreshDomain, which closes
 * the old state, binds a few kinds of object and sets the instruction limit. Script text then runs
 * through Run or Error, or through Callback when native code should be the caller.
 */
#include <gtest/gtest.h>

#include "ScriptTestSupport.h"
#include "script/Binding.h"
#include "script/EngineBindings.h"
#include "script/ScriptClass.h"
#include "script/ScriptDelegate.h"

namespace {

using QovTest::ScriptTest;

// Handed out as a shared_ptr, so scripts hold an owned object whose metatable has a finaliser,
// unlike the handles of engine objects.
struct Record {
    int value = 3;
};

// The number in this text must match the limit set in FreshDomain; changing one without the other
// fails the guard cases.
constexpr const char* kGuard =
    "script ran past the instruction limit of 2000000 instructions and was aborted";
// For bound objects getmetatable returns a marker string instead of the table, so rawget stops at
// its first argument.
constexpr const char* kNotTable = "bad argument #1 to 'rawget' (table expected, got string)";

// A way out of the sandbox, what the script gets instead, and whether that is raised to the
// caller or logged by the native callback it ran in.
struct Escape {
    const char* name;
    const char* code;
    // A part of the error or log text, not the whole of it.
    const char* expected;
    bool logged = false;
};

// Some snippets raise an error themselves to report what they found: "only string" means that
// traceback was the one debug function left, and "after: false" that pcall caught the failure and
// the script went on. The guard rows wrap endless loops in pcall, coroutines, finalisers and
// handlers, none of which may swallow the abort. The concat row joins 4096 pieces of 1 MiB, 4 GiB
// in all. The last row is the one marked as logged, because its error surfaces inside a native
// callback.
const Escape kEscapes[] = {
    // Bytecode.
    {"the original load through debug.getupvalue",
     "local _, original = debug.getupvalue(load, 1) return original(string.dump(function() end), 'x', 'b')",
     "attempt to call a nil value (field 'getupvalue')"},
    {"load asked for binary mode", "assert(load(string.dump(function() return 1 end), 'x', 'b'))",
     "attempt to load a binary chunk (mode is 't')"},
    {"load with a reader function",
     "local s, done = string.dump(function() end) "
     "assert(load(function() if done then return nil end done = true return s end))",
     "attempt to load a binary chunk (mode is 't')"},
    // The debug library.
    {"debug.setmetatable of a vector with an object's metatable",
     "debug.setmetatable(Engine.Vector3(1, 2, 3), getmetatable(Engine.GameObject.new('x')))",
     "attempt to call a nil value (field 'setmetatable')"},
    {"debug.setupvalue on a bound function", "debug.setupvalue(Test.Echo, 2, 'x')",
     "attempt to call a nil value (field 'setupvalue')"},
    {"the debug library through require", "return require('debug').getregistry()",
     "attempt to call a nil value (field 'getregistry')"},
    {"any debug function but traceback",
     "for name in pairs(debug) do if name ~= 'traceback' then error('reachable: debug.' .. name) end end "
     "error('only ' .. type(debug.traceback()))",
     "only string"},
    // Metatables of every bound kind: a marker for getmetatable, refused by setmetatable.
    {"__gc of an engine object", "local go = Engine.GameObject.new('x') rawget(getmetatable(go), '__gc')(go)",
     kNotTable},
    {"__gc of an owned object",
     "local r = Test.MakeRecord() rawget(getmetatable(r), '__gc')(r) return r.value", kNotTable},
    {"__index of a value type", "local v = Engine.Vector3.one rawget(getmetatable(v), '__index')(1, 'x')",
     kNotTable},
    {"__gc of an error object", "local _, e = pcall(Test.Throw) rawget(getmetatable(e), '__gc')", kNotTable},
    {"an error object's metatable replaced", "local _, e = pcall(Test.Throw) setmetatable(e, {})",
     "cannot change a protected metatable"},
    {"__gc of an event", "rawget(getmetatable(Test.Changed), '__gc')(Test.Changed)", kNotTable},
    {"a class table's metatable", "rawget(getmetatable(Engine.Vector3), '__call')", kNotTable},
    {"a forged vector", "setmetatable({}, getmetatable(Engine.Vector3.zero))",
     "bad argument #2 to 'setmetatable' (nil or table expected, got string)"},
    {"the marker", "error('marker: ' .. getmetatable(Engine.GameObject.new('x')))", "marker: protected"},
    // The runaway guard.
    {"an endless loop", "while true do end", kGuard},
    {"pcall around the guard", "while true do pcall(function() while true do end end) end", kGuard},
    {"xpcall around the guard",
     "while true do xpcall(function() while true do end end, function(m) return m end) end", kGuard},
    {"an endless message handler", "xpcall(error, function() while true do end end) while true do end",
     kGuard},
    {"an endless finaliser", "setmetatable({}, {__gc = function() while true do end end}) collectgarbage()",
     kGuard},
    {"a finaliser replaced after setmetatable",
     "local mt = {__gc = function() end} setmetatable({}, mt) mt.__gc = function() while true do end end "
     "collectgarbage()",
     kGuard},
    {"a finaliser replaced, collected by allocation",
     "local mt = {__gc = function() end} setmetatable({}, mt) mt.__gc = function() while true do end end "
     "for i = 1, 100000 do local t = {i} end",
     kGuard},
    {"an endless __close handler",
     "do local x <close> = setmetatable({}, {__close = function() while true do end end}) end", kGuard},
    {"coroutine.resume around the guard",
     "while true do coroutine.resume(coroutine.create(function() while true do end end)) end", kGuard},
    {"coroutine.wrap inside pcall",
     "while true do pcall(coroutine.wrap(function() while true do end end)) end", kGuard},
    {"a coroutine yielding for ever",
     "local co = coroutine.wrap(function() while true do coroutine.yield() end end) while true do co() end",
     kGuard},
    {"a nested callback that runs out", "Test.Call(function(v) while true do end end, 1) return 1", kGuard},
    // Memory and recursion.
    {"a 4 GiB string.rep", "return #string.rep('x', 4 * 1024 * 1024 * 1024)", "resulting string too large"},
    {"a 1 GiB string.rep", "return #string.rep('x', 1024 * 1024 * 1024)", "not enough memory"},
    {"a huge table.concat",
     "local s, t = string.rep('x', 1 << 20), {} for i = 1, 4096 do t[i] = s end return #table.concat(t)",
     "not enough memory"},
    {"a memory error caught by pcall", "error('after: ' .. tostring(pcall(string.rep, 'x', 1 << 32)))",
     "after: false"},
    {"deep recursion", "local function f() return 1 + f() end return f()", "stack overflow"},
    {"recursion through a metamethod",
     "local t = setmetatable({}, {__index = function(t, k) return t[k] end}) return t.x", "stack overflow"},
    {"recursion through native callbacks",
     "local function f(v) return Test.Call(f, v + 1) end return Test.Call(f, 1)", "stack overflow", true},
};

class SandboxTest : public ScriptTest {
protected:
    // A domain as the host prepares it, with a few bound kinds and the guard on.
    void FreshDomain() {
        Script::ScriptDomain::Close();
        // The old pointer belongs to the state just closed, so L is fetched again before anything
        // is bound.
        L = Script::ScriptDomain::L();
        Script::ScriptDomain::RecordMainThread();
        Script::ValueTypes::Register(L);
        Script::EngineBindings::Register(L);
        Script::ScriptDelegate::Register<int(int)>();
        Script::Bind::Class<Record>(L, "Test.Record").Field("value", &Record::value);
        Script::Bind::Static(L, "Test")
            .Function("Echo", [](int v) { return v; })
            .Function("MakeRecord", [] { return std::make_shared<Record>(); })
            .Function("Throw", [] { throw std::runtime_error("native trouble"); })
            .Function("Call", [](const std::function<int(int)>& f, int v) { return f(v); })
            .Event<std::function<void()>>(
                "Changed", [](std::function<void()>) -> std::int64_t { return 1; }, [](std::int64_t) {});
        Script::ScriptDomain::SetInstructionLimit(2000000);
    }
    // Turns the source of a function into a native callable: the chunk returns the function, a
    // reference taken from the stack is wrapped as a delegate, and the pop leaves the stack as it
    // was.
    std::function<int(int)> Callback(const std::string& code) {
        Script::ScriptDomain::LoadText(L, "return " + code, "=callback");
        Script::ScriptDomain::Call(L, 0, 1);
        auto fn = Script::ScriptDelegate::Make<int(int)>(Script::ScriptRef::FromStack(L, -1));
        lua_pop(L, 1);
        return fn;
    }
};

TEST_F(SandboxTest, EveryEscapeEndsInAClearScriptErrorAndTheDomainGoesOn) {
    for (const auto& escape : kEscapes) {
        SCOPED_TRACE(escape.name);
        // A new domain for each row keeps leftovers, such as an object with an endless finaliser,
        // from reaching the next one.
        FreshDomain();
        // Cleared after the rebuild, since closing the previous domain can run finalisers that
        // write to the log.
        Log().Clear();
        const auto error = Error(escape.code);
        if (escape.logged) {
            // The error stayed with the native callback, so the calling script finishes without
            // one.
            EXPECT_EQ(error, "");
            EXPECT_TRUE(Log().Contains(escape.expected));
        } else {
            EXPECT_NE(error.find(escape.expected), std::string::npos) << error;
        }
        // The frame and the next callbacks go on, with a fresh budget.
        StepFrames(1);
        // The loop counts to 1000 and adds the argument 1. It stays far under the limit, so it
        // fails only if the budget spent by the snippet above were still charged.
        EXPECT_EQ(Callback("function(v) local n = 0 for i = 1, 1000 do n = n + 1 end return v + n end")(1),
                  1001);
        EXPECT_EQ(Run("return Test.Echo(7)").AsInteger(), 7);
    }
}

// The wrapped coroutine is the densest case: co(1) yields 1 + 1 = 2 from inside pcall, co(10)
// resumes it with 10 and returns 20, and the sum is 22.
TEST_F(SandboxTest, LibraryFormsStillWorkForOrdinaryScripts) {
    FreshDomain();
    EXPECT_TRUE(Run("local ok, a, b = pcall(function(x) return x, 2 end, 1) return ok and a == 1 and b == 2")
                    .AsBool());
    EXPECT_TRUE(Run("local ok, m = xpcall(error, function(m) return 'handled ' .. m end, 'x') "
                    "return not ok and m == 'handled x'")
                    .AsBool());
    // Yields pass through pcall; wrap and resume hand values both ways.
    EXPECT_EQ(Run("local co = coroutine.wrap(function(a) local ok, b = pcall(coroutine.yield, a + 1) return "
                  "b * 2 end) "
                  "return co(1) + co(10)")
                  .AsInteger(),
              22);
    EXPECT_TRUE(Run("local co = coroutine.create(function() coroutine.yield(1) end) "
                    "local ok, v = coroutine.resume(co) return ok and v == 1")
                    .AsBool());
    // load with an environment, script finalisers and isnull keep their meaning.
    EXPECT_EQ(Run("return load('return x', 'chunk', 't', {x = 5})()").AsInteger(), 5);
    // The table is unreachable as soon as setmetatable returns, so the full collection runs its
    // finaliser, and exactly once.
    EXPECT_EQ(Run("local n = 0 setmetatable({}, {__gc = function() n = n + 1 end}) collectgarbage() return n")
                  .AsInteger(),
              1);
    // A class with a finaliser: its objects still answer their class, natively too.
    Run("Kept = class('Test.Kept') Kept.__gc = function() end kept = Kept.new()");
    // A class written in script shows its real table, not the marker that bound objects give.
    EXPECT_TRUE(Run("return getmetatable(kept) == Kept").AsBool());
    lua_getglobal(L, "kept");
    EXPECT_EQ(Script::ScriptClass::FullName(L, -1), "Test.Kept");
    ASSERT_TRUE(Script::ScriptClass::PushClassOf(L, -1));
    lua_getglobal(L, "Kept");
    // The class found by native code must be the same table as the global, not a copy of it.
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    // Removes the object, the class that was pushed for it and the global Kept.
    lua_pop(L, 3);
    // A table counts as null only when its metatable says so through __isnull; a plain empty table
    // does not.
    EXPECT_TRUE(Run("local marked = setmetatable({}, {__isnull = function() return true end}) "
                    "return not isnull(Engine.GameObject.new('x')) and isnull(nil) and not isnull({}) and "
                    "isnull(marked)")
                    .AsBool());
}

TEST_F(SandboxTest, FinalisersRunUnderTheBudgetWhenNativeCodeCollectsOrCloses) {
    FreshDomain();
    Run("looping = setmetatable({}, {__gc = function() while true do end end})");
    // Dropping the last reference makes the table garbage, so the collection below is what runs
    // its finaliser.
    Run("looping = nil");
    lua_gc(L, LUA_GCCOLLECT);  // as the host does at quit, outside any script call
    EXPECT_TRUE(Log().Contains(std::string("script finaliser: ") + kGuard));
    // Without this, the message from the first part would satisfy the check after Close.
    Log().Clear();
    // This one stays referenced by a global, so closing the state is what finalises it.
    Run("another = setmetatable({}, {__gc = function() while true do end end})");
    Script::ScriptDomain::Close();
    EXPECT_TRUE(Log().Contains(kGuard));
}

TEST_F(SandboxTest, NativeFinalisersIgnoreWrongAndFinalisedValues) {
    FreshDomain();
    Run("record, vector = Test.MakeRecord(), Engine.Vector3.one");
    lua_getglobal(L, "record");
    // Scripts see just the marker, but the C API reaches the real metatable and with it the
    // finaliser.
    lua_getmetatable(L, -1);
    lua_getfield(L, -1, "__gc");
    // An absolute index, because the pushes below would shift a negative one.
    const int gc = lua_gettop(L);
    // The first call finalises the record, the second meets it already finalised, and the third
    // passes a userdata of another type. None may raise an error, since lua_call here has no
    // protection around it.
    for (const char* value : {"record", "record", "vector"}) {
        lua_pushvalue(L, gc);
        lua_getglobal(L, value);
        lua_call(L, 1, 0);
    }
    // A value that is not a userdata at all must be ignored too.
    lua_pushvalue(L, gc);
    lua_pushinteger(L, 1);
    lua_call(L, 1, 0);
    lua_settop(L, 0);
    // Once finalised, the record no longer answers to its fields and gives a plain script error.
    EXPECT_NE(Error("return record.value").find("attempt to index a userdata value"), std::string::npos);
    // The finaliser left the vector alone, so its x is still 1.
    EXPECT_EQ(Run("return vector.x").AsNumber(), 1.0);
}

TEST_F(SandboxTest, TheMemoryCapIsConfigurable) {
    FreshDomain();
    EXPECT_EQ(Script::ScriptDomain::MemoryLimit(), Script::ScriptDomain::DEFAULT_MEMORY_LIMIT);
    EXPECT_GT(Script::ScriptDomain::MemoryUsed(), 0u);
    // The cap is set relative to what the domain already uses: 4 MiB of room cannot hold the
    // string of 8 MiB, whatever the bindings took.
    Script::ScriptDomain::SetMemoryLimit(Script::ScriptDomain::MemoryUsed() + (4 << 20));
    EXPECT_NE(Error("return #string.rep('x', 8 << 20)").find("not enough memory"), std::string::npos);
    // With a limit of 0 the same request goes through, so 0 lifts the cap and does not forbid
    // allocation.
    Script::ScriptDomain::SetMemoryLimit(0);
    EXPECT_EQ(Run("return #string.rep('x', 8 << 20)").AsInteger(), 8 << 20);
}

}  // namespace
