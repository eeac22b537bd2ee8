/*
 * Checks how Lua functions become typed C++ callables: a signature has to be registered before
 * Make accepts it, and a call that fails in Lua is logged and gives a default value instead of
 * throwing. The delegate tests compile a small function through the fixture's helper, wrap it and
 * call it from C++. A converter builds a further callable type on top of a registered shape. The
 * last test turns to classes: construction, inherited lookup, parameter counts and native bases.
 */
#include <gtest/gtest.h>

#include "ScriptTestSupport.h"
#include "script/ScriptClass.h"
#include "script/ScriptDelegate.h"

namespace {

using QovTest::ScriptTest;
using Script::ScriptDelegate;
using Script::ScriptRef;

class DelegateTest : public ScriptTest {
protected:
    // The added "return" makes the chunk evaluate to the function itself. The ref is taken while
    // that result is still on top of the stack, and the pop then leaves the stack as it was found.
    ScriptRef Function(const std::string& code) {
        ScriptRef ref;
        Script::ScriptDomain::LoadText(L, "return " + code, "=fn");
        Script::ScriptDomain::Call(L, 0, 1);
        ref = ScriptRef::FromStack(L, -1);
        lua_pop(L, 1);
        return ref;
    }
};

TEST_F(DelegateTest, OnlyRegisteredShapesCanBeMade) {
    auto fn = Function("function(a, b) return a + b end");
    try {
        ScriptDelegate::Make<int(int, int)>(fn);
        FAIL() << "made an unregistered shape";
    } catch (const std::invalid_argument& e) {
        // The message spells the shape in Lua's type names, so both C++ int parameters appear as
        // integer.
        EXPECT_NE(std::string(e.what()).find("(integer, integer) -> integer"), std::string::npos) << e.what();
    }
    ScriptDelegate::Register<int(int, int)>();
    EXPECT_EQ(ScriptDelegate::Make<int(int, int)>(fn)(2, 3), 5);
}

TEST_F(DelegateTest, AFailingCallbackIsLoggedWithItsTracebackAndReturnsTheDefault) {
    ScriptDelegate::Register<bool(int)>();
    ScriptDelegate::Register<void(std::string)>();
    auto check = ScriptDelegate::Make<bool(int)>(
        Function("function(v) if v > 1 then error('too big') end return true end"));
    EXPECT_TRUE(check(1));
    EXPECT_FALSE(check(5));  // the shape's default
    EXPECT_TRUE(Log().Contains("too big"));
    EXPECT_TRUE(Log().Contains("stack traceback"));
    // The passing check(1) logs nothing; the single error belongs to check(5).
    EXPECT_EQ(Log().CountType(Engine::LogType::Error), 1);
    // A result of the wrong type is reported, not trusted.
    auto wrong = ScriptDelegate::Make<bool(int)>(Function("function(v) return 'yes' end"));
    // The string 'yes' is truthy in Lua, yet a bool shape accepts only a real boolean, so the
    // caller gets the default false.
    EXPECT_FALSE(wrong(1));
    EXPECT_TRUE(Log().Contains("returned string, expected boolean"));
    // A void callback that fails does not stop the caller's loop.
    int calls = 0;
    auto say = ScriptDelegate::Make<void(std::string)>(Function("function(s) error(s) end"));
    for (int i = 0; i < 3; ++i, ++calls)
        say("again");
    EXPECT_EQ(calls, 3);
    // Identical failures are not merged: three calls leave three entries.
    EXPECT_EQ(Log().Count("again"), 3);
}

TEST_F(DelegateTest, CallbacksGoInertOnceTheDomainIsClosed) {
    ScriptDelegate::Register<int(int)>();
    auto twice = ScriptDelegate::Make<int(int)>(Function("function(v) return v * 2 end"));
    EXPECT_EQ(twice(4), 8);
    Script::ScriptDomain::Close();
    // The delegate outlives its Lua state. The same call that gave 8 before Close now gives the
    // default 0 and a log line, and does not throw.
    EXPECT_EQ(twice(4), 0);
    EXPECT_TRUE(Log().Contains("after the script domain was closed"));
}

TEST_F(DelegateTest, ConvertersWrapTheGenericShape) {
    using Action = std::function<void()>;
    ScriptDelegate::Register<void()>();
    // A registered void() shape is not enough for Convert, which also needs a converter for the
    // target type.
    EXPECT_THROW(ScriptDelegate::Convert<Action>(Function("function() end")), std::invalid_argument);
    ScriptDelegate::RegisterConverter<Action, void()>("action");
    // The counter is a Lua global so that Run can read it back. It starts as nil, which "hit or 0"
    // turns into 0, and two calls bring it to 2.
    auto action = ScriptDelegate::Convert<Action>(Function("function() hit = (hit or 0) + 1 end"));
    action();
    action();
    EXPECT_EQ(Run("return hit").AsInteger(), 2);
}

TEST_F(ScriptTest, ClassesInvokeInstantiateAndLookUpByNameAndParameterCount) {
    Run(R"(
        local Animal = class('Test.Animal')
        function Animal:ctor(name) self.name = name end
        function Animal:Speak() return self.name .. ' makes a sound' end
        function Animal:Speak2(times) return self.name .. ' x' .. times end
        function Animal.Kind() return 'animal' end
        local Dog = class('Test.Dog', Test.Animal)
        function Dog:Speak() return self.name .. ' barks' end
        local Impl = class('Test.Impl', nil, {__native = 'Google.Protobuf.IMessage', __interface = true})
    )");
    auto dog = Script::ScriptClass::Instantiate("Test.Dog", {std::string("Rex")});
    EXPECT_EQ(Script::ScriptClass::Invoke("Test.Dog", "Speak", dog, {}).AsString(), "Rex barks");
    // Test.Dog has no Speak2 of its own; the lookup climbs to Test.Animal and passes dog as self.
    EXPECT_EQ(Script::ScriptClass::Invoke("Test.Dog", "Speak2", dog, {3}).AsString(), "Rex x3");
    EXPECT_EQ(Script::ScriptClass::Invoke("Test.Dog", "Kind", {}, {}).AsString(), "animal");
    // The name exists but takes one argument and none is given, so the lookup by parameter count
    // fails. The next call fails earlier, on an unknown class.
    EXPECT_THROW(Script::ScriptClass::Invoke("Test.Dog", "Speak2", dog, {}), std::runtime_error);
    EXPECT_THROW(Script::ScriptClass::Invoke("Test.Cat", "Speak", dog, {}), std::runtime_error);
    EXPECT_TRUE(Run("return Test.Dog.new('a').name == 'a' and Test.Dog('b').name == 'b'").AsBool());
    EXPECT_NE(Error("class('Test.Dog')").find("defined twice"), std::string::npos);

    ASSERT_TRUE(Script::ScriptClass::Push(L, "Test.Impl"));
    EXPECT_EQ(Script::ScriptClass::FirstNativeBase(L, -1), "Google.Protobuf.IMessage");
    lua_pop(L, 1);
    ASSERT_TRUE(Script::ScriptClass::Push(L, "Test.Dog"));
    // Neither Test.Dog nor its base Test.Animal declares __native, and that is reported as an
    // empty string.
    EXPECT_EQ(Script::ScriptClass::FirstNativeBase(L, -1), "");
    EXPECT_EQ(Script::ScriptClass::FullName(L, -1), "Test.Dog");
    lua_pop(L, 1);
}

}  // namespace
