/*
 * Binds a small C++ component and a handful of static functions into Lua, then drives them with
 * script text to check argument errors, conversions, object lifetime, exceptions, allocations and
 * events. SetUp registers the value types, the engine and the test bindings on the fixture's state
 * L; after that, Run executes a chunk and hands back its result, while Error hands back the
 * message of a chunk that fails. Script globals last from one Run to the next within a test, and
 * several tests build on that. Tests that need further functions or events bind them on top in
 * their own body.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <new>

#include "ScriptTestSupport.h"
#include "engine/Behaviour.h"
#include "engine/GameObject.h"
#include "engine/text/TextProviderImpl.h"
#include "engine/ui/Text.h"
#include "script/Binding.h"
#include "script/EngineBindings.h"

#include "support/AllocationCounter.h"

namespace {

using QovTest::ScriptTest;

// Offers one member for each way of binding: a writable field, a value exposed through a getter, a
// method that changes state, a const method with mixed parameters and a method that throws.
class Probe final : public Engine::Behaviour {
public:
    int hits = 0;
    float speed = 1;
    // Returns the running total rather than n, so calls of 2 and 3 on one probe end at 5.
    int Hit(int n) {
        hits += n;
        return hits;
    }
    std::string Describe(const std::string& prefix, bool loud) const { return prefix + (loud ? "!" : "."); }
    void Fail() { throw std::runtime_error("probe failed"); }
};

int Add(int a, int b) {
    return a + b;
}

class BindingTest : public ScriptTest {
protected:
    // The base class runs first because the registrations need its L. The engine bindings come
    // before Probe, which names Engine::Behaviour as its base and inherits members such as
    // gameObject from it.
    void SetUp() override {
        ScriptTest::SetUp();
        Script::ValueTypes::Register(L);
        Script::EngineBindings::Register(L);
        // Field makes speed readable and writable. Property is given a getter alone, so hits can
        // be read, but assigning to it is a script error.
        Script::Bind::Class<Probe>(L, "Test.Probe")
            .Base<Engine::Behaviour>()
            .Component()
            .Method("Hit", &Probe::Hit)
            .Method("Describe", &Probe::Describe)
            .Method("Fail", &Probe::Fail)
            .Field("speed", &Probe::speed)
            .Property("hits", [](Probe& p) { return p.hits; });
        // An overload is picked by the number and types of the arguments: Pick(1) gives int,
        // Pick('s') gives string, Pick(1, 2) gives two, and Pick(true) matches none and is an
        // error.
        Script::Bind::Static(L, "Test")
            .Function("Add", &Add)
            .Overloads(
                "Pick", [](int) { return std::string("int"); },
                [](const std::string&) { return std::string("string"); },
                [](int, int) { return std::string("two"); })
            .Function("Throw", [] { throw std::invalid_argument("native trouble"); })
            .Function("Call", [](const std::function<int(int)>& f, int v) { return f(v); })
            .Function("MakeProbe", [] {
                // A component needs a game object to live on. The script gets a handle and not
                // ownership, so destroying the object turns the handle null.
                auto* go = Engine::GameObject::Create("probe");
                return go->AddComponent<Probe>();
            });
        // Test.Call takes a std::function<int(int)>, and this registration covers turning a Lua
        // function into that signature.
        Script::ScriptDelegate::Register<int(int)>();
    }
};

TEST_F(BindingTest, ArgumentChecksNameFunctionPositionAndTypes) {
    struct Case {
        const char* code;
        const char* message;
    };
    // Positions count the object itself: in p:Describe('a', 1) the probe is #1 and the wrong flag
    // #3, while p.Hit(5), written with a dot, puts 5 in the object's place. A failed field
    // assignment reports #3 because object, key and value are the three arguments. An explicit nil
    // counts as an argument, so Add(1, 2, nil) has three.
    const Case cases[] = {
        {"Test.Add(1, 'x')", "bad argument #2 to 'Test.Add' (integer expected, got string)"},
        {"Test.Add(1)", "bad argument #2 to 'Test.Add' (integer expected, got no value)"},
        {"Test.Add(1, 2, nil)", "too many arguments to 'Test.Add' (expected 2, got 3)"},
        {"Test.Add(1.5, 2)", "bad argument #1 to 'Test.Add' (number has no integer representation)"},
        {"local p = Test.MakeProbe() p.Hit(5)",
         "bad argument #1 to 'Test.Probe.Hit' (Probe expected, got number)"},
        {"local p = Test.MakeProbe() p:Describe('a', 1)",
         "bad argument #3 to 'Test.Probe.Describe' (boolean expected, got number)"},
        {"local go = Engine.GameObject.new('x') Test.Probe.Hit(go.transform, 1)",
         "bad argument #1 to 'Test.Probe.Hit' (Probe expected, got Transform)"},
        {"Test.Pick(true)", "no overload of 'Test.Pick' takes (boolean)"},
        {"local p = Test.MakeProbe() p.speed = 'fast'",
         "bad argument #3 to 'Test.Probe.speed' (number expected, got string)"},
        {"local p = Test.MakeProbe() p.hits = 3", "cannot assign 'hits' of Probe"},
        {"local p = Test.MakeProbe() return p.nothing", "Probe has no member 'nothing'"},
    };
    for (const auto& c : cases) {
        const auto error = Error(c.code);
        // Only part of the text is compared, which leaves room for the script position in front of
        // the message.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.code << " -> " << error;
    }
}

TEST_F(BindingTest, FunctionsMethodsPropertiesAndOverloadsWork) {
    EXPECT_EQ(Run("return Test.Add(2, 3)").AsInteger(), 5);
    // Joining the three answers shows in one string that each overload was reached.
    EXPECT_EQ(Run("return Test.Pick(1) .. Test.Pick('s') .. Test.Pick(1, 2)").AsString(), "intstringtwo");
    EXPECT_EQ(Run("local p = Test.MakeProbe() p:Hit(2) p:Hit(3) return p.hits").AsInteger(), 5);
    EXPECT_EQ(Run("local p = Test.MakeProbe() return p:Describe('hi', true)").AsString(), "hi!");
    EXPECT_EQ(Run("local p = Test.MakeProbe() p.speed = 2.5 return p.speed").AsNumber(), 2.5);
    // Inherited members resolve through the bound bases.
    EXPECT_EQ(Run("local p = Test.MakeProbe() return p.gameObject.name").AsString(), "probe");
    EXPECT_EQ(Run("local go = Engine.GameObject.new('a') go.name = 'b' go:SetActive(false) "
                  "return go.name .. tostring(go.activeSelf)")
                  .AsString(),
              "bfalse");
    // The Lua function crosses into C++ as a std::function, is called there with 21, and its
    // result returns to the script as 42.
    EXPECT_EQ(Run("return Test.Call(function(v) return v * 2 end, 21)").AsInteger(), 42);
}

// The layout fields of Text set from scripts reach the drawn layout; a wrong type or an enum
// number out of range is a script error that leaves the label as it was.
TEST_F(BindingTest, TextLayoutFieldsSetFromScriptsChangeTheLayout) {
    // The bound function below captures this pointer by reference, so each call of
    // TextTest.Label() makes a new label and points look() at it.
    Engine::Text* label = nullptr;
    Script::Bind::Static(L, "TextTest").Function("Label", [&label] {
        label = Engine::GameObject::CreateUI("label")->AddComponent<Engine::Text>();
        // 25 characters are drawn, one of them bold. In a box 200 wide at size 20 a line holds ten
        // normal characters, hence lines of 9, 10 and 6. The tags themselves are not drawn while
        // rich text is on.
        label->text = "<b>粗</b>一二三四五六七八九十一二三四五六七八九十一二三四";  // three lines
        label->fontSize = 20;
        return label;
    });
    // What the cases compare: the number of quads, the width of the first one as a measure of the
    // font size, and the outer edges. The edges start far outside any real value so that the first
    // quad replaces them; an empty layout leaves them so.
    struct Look {
        std::size_t glyphs = 0;
        float firstWidth = 0, minY = 1e9f, maxY = -1e9f, maxX = -1e9f;
    };
    // Lays the current label out in a box of 200 by 70, always the same, so differences between
    // two looks come from the label's fields.
    auto look = [&] {
        Look l;
        const auto& quads = Engine::TextRender::MakeProvider().layout(*label, 200, 70);
        l.glyphs = quads.size();
        if (!quads.empty()) l.firstWidth = quads[0].x1 - quads[0].x0;
        for (const auto& q : quads) {
            l.minY = std::min(l.minY, q.y0);
            l.maxY = std::max(l.maxY, q.y1);
            l.maxX = std::max(l.maxX, q.x1);
        }
        return l;
    };
    Run("label = TextTest.Label()");
    const Look before = look();
    ASSERT_EQ(before.glyphs, 19u);  // lines of 9 (the bold one is wider), 10 and 6: two fit
    // Each row changes the label and says what must differ. With bold throughout, two lines of 9
    // give 18 glyphs; at half line spacing the third line fits too, giving all 25. Without
    // wrapping, 25 glyphs of about 20 each are about 500 wide, far beyond the box. Best fit with a
    // maximum of 8 shrinks size 20 to 0.4 of its width or less, below the half that is tested, and
    // a minimum of 30 enlarges it 1.5 times. An unknown font keeps the glyph count.
    struct Case {
        const char* code;
        std::function<bool(const Look&)> changed;
    } cases[] = {
        {"label.fontStyle = 3", [&](const Look& l) { return l.glyphs == 18; }},  // all bold: 9 a line
        {"label.fontSize = 30", [&](const Look& l) { return l.firstWidth > before.firstWidth * 1.3f; }},
        {"label.lineSpacing = 0.5", [&](const Look& l) { return l.glyphs == 25; }},
        {"label.verticalOverflow = 1", [&](const Look& l) { return l.glyphs == 25 && l.minY < 0; }},
        {"label.horizontalOverflow = 1", [&](const Look& l) { return l.maxX > 400; }},
        {"label.alignment = 7", [&](const Look& l) { return l.maxY < before.maxY - 5; }},
        {"label.supportRichText = false", [&](const Look& l) { return l.glyphs > before.glyphs; }},
        {"label.resizeTextForBestFit = true label.resizeTextMinSize = 4 label.resizeTextMaxSize = 8",
         [&](const Look& l) { return l.glyphs == 25 && l.firstWidth < before.firstWidth / 2; }},
        {"label.resizeTextForBestFit = true label.resizeTextMinSize = 30",
         [&](const Look& l) { return l.firstWidth > before.firstWidth * 1.3f; }},
        {"label.font = 'NoSuchFont'", [&](const Look& l) { return l.glyphs == before.glyphs; }},
    };
    for (const Case& c : cases) {
        // A new label for each case keeps the settings of one from adding to the next.
        Run(std::string("label = TextTest.Label() ") + c.code);
        const Look after = look();
        EXPECT_TRUE(c.changed(after))
            << c.code << ": " << after.glyphs << " glyphs, first " << after.firstWidth << " wide, y "
            << after.minY << ".." << after.maxY << ", x to " << after.maxX;
    }
    // Reads both fields back as integers in one number: 3 * 10 + 1 = 31.
    EXPECT_EQ(Run("label = TextTest.Label() label.fontStyle = 3 label.horizontalOverflow = 1 "
                  "return label.fontStyle * 10 + label.horizontalOverflow")
                  .AsInteger(),
              31);

    // Covers wrong types and numbers just outside the ranges, such as 4 for 0..3 and -1 for 0..8.
    // The text '2' is refused as a number, although Lua's own arithmetic would convert it.
    const std::pair<const char*, const char*> errors[] = {
        {"label.fontStyle = 'bold'", "integer expected, got string"},
        {"label.fontStyle = 4", "Text.fontStyle: 4 is not one of 0..3"},
        {"label.alignment = -1", "Text.alignment: -1 is not one of 0..8"},
        {"label.horizontalOverflow = 2", "Text.horizontalOverflow: 2 is not one of 0..1"},
        {"label.verticalOverflow = true", "integer expected, got boolean"},
        {"label.lineSpacing = '2'", "number expected, got string"},
        {"label.supportRichText = 1", "boolean expected, got number"},
        {"label.resizeTextForBestFit = nil", "boolean expected, got nil"},
        {"label.resizeTextMinSize = 1.5", "number has no integer representation"},
        {"label.resizeTextMaxSize = {}", "integer expected, got table"},
        {"label.font = false", "string expected, got boolean"},
    };
    // All the failing assignments hit this one label, so a value that slipped through in any of
    // them would still be there for the comparison at the end.
    Run("label = TextTest.Label()");
    for (const auto& [code, message] : errors) {
        const auto error = Error(code);
        EXPECT_NE(error.find(message), std::string::npos) << code << " -> " << error;
    }
    const Look after = look();
    EXPECT_EQ(after.glyphs, before.glyphs);
    EXPECT_FLOAT_EQ(after.firstWidth, before.firstWidth);
    EXPECT_EQ(label->fontStyle, Engine::FontStyle::Normal);
}

TEST_F(BindingTest, EngineObjectsAreWeakHandlesThatReadNullOnceDestroyed) {
    // The == operator may go through a metamethod, but rawequal does not, so the second check
    // requires that reading gameObject twice yields the very same Lua value.
    Run("probe = Test.MakeProbe() go = probe.gameObject same = (go == probe.gameObject) "
        "same2 = rawequal(go, probe.gameObject)");
    EXPECT_TRUE(Run("return same and same2 and not isnull(go)").AsBool());
    Run("Engine.Object.Destroy(go)");
    // The frame lets the destruction take effect before the handles are read. The probe goes along
    // with the game object that carries it.
    StepFrames(1);
    EXPECT_TRUE(
        Run("return isnull(go) and isnull(probe) and isnull(nil) and tostring(go) == 'null'").AsBool());
    // Reads, method calls and a function taken from the class table with the object as a plain
    // argument must all notice the dead object and name it in the error.
    for (const char* code : {"return go.name", "go:SetActive(true)", "probe:Hit(1)", "return probe.speed",
                             "Engine.GameObject.SetActive(go, true)"}) {
        const auto error = Error(code);
        EXPECT_NE(error.find("attempt to use a destroyed"), std::string::npos) << code << " -> " << error;
    }
}

TEST_F(BindingTest, ExceptionsAreConvertedBothWays) {
    // C++ -> Lua: an error object with the exception's message and type; pcall sees it.
    EXPECT_TRUE(Run("local ok, e = pcall(Test.Throw) "
                    "return not ok and e.Message == 'native trouble' and tostring(e) == 'native trouble' "
                    "and e.Source == 'native'")
                    .AsBool());
    // ... and back to C++: a ScriptException whose inner error is the original exception.
    try {
        Run("local p = Test.MakeProbe() p:Fail()");
        // Reached only if the script returned normally, which would mean that the exception was
        // lost on the way.
        FAIL() << "no exception";
    } catch (const Script::ScriptException& e) {
        EXPECT_EQ(e.Message(), "probe failed");
        EXPECT_NE(e.StackTrace().find("stack traceback"), std::string::npos);
        // An ASSERT, because rethrowing a null exception pointer on the next line would be
        // undefined behaviour.
        ASSERT_TRUE(e.InnerException());
        // Rethrowing shows that the original C++ type survived the trip through Lua, not just its
        // message.
        EXPECT_THROW(std::rethrow_exception(e.InnerException()), std::runtime_error);
    }
    // The members an exception carries, for native errors and for a script's own exception class.
    EXPECT_TRUE(
        Run("local _, e = pcall(Test.Throw) local _, outer = pcall(Test.Throw) outer.InnerException = e "
            "return type(e.Data) == 'table' and e.HelpLink == '' and e.TargetSite == 'Test.Throw' and "
            "outer:GetBaseException() == e and e:GetBaseException() == e and "
            "e:ToString():find(e.Type .. ': native trouble', 1, true) == 1")
            .AsBool())
        << Error("local _, e = pcall(Test.Throw) error(e:ToString())");
    try {
        // The class is written in the script and sets Message in its constructor; the C++ side
        // reads that member as the exception's message.
        Run("local GameError = class('Test.GameError') function GameError:ctor(m) self.Message = m end "
            "error(GameError.new('out of cards'))");
        FAIL() << "no exception";
    } catch (const Script::ScriptException& e) {
        EXPECT_EQ(e.Message(), "out of cards");
        EXPECT_NE(e.StackTrace().find("stack traceback"), std::string::npos);
    }
    // A plain Lua error keeps its message and gets a traceback.
    try {
        Run("error('plain')");
        FAIL();
    } catch (const Script::ScriptException& e) {
        // Lua puts the chunk and line in front of the text, so the message is searched rather than
        // compared.
        EXPECT_NE(e.Message().find("plain"), std::string::npos);
        // The error began in Lua, so there is no C++ exception to carry.
        EXPECT_FALSE(e.InnerException());
    }
}

TEST_F(BindingTest, ValueTypesHaveOperatorsAndAllocateNothingOnTheHeap) {
    // Traced: (1,2,3) + (1,1,1) is (2,3,4), doubled (4,6,8), less (1,1,1) gives (3,5,7).
    EXPECT_TRUE(Run("local a = Engine.Vector3(1, 2, 3) local b = Engine.Vector3(1, 1, 1) "
                    "local c = (a + b) * 2 - b return c == Engine.Vector3(3, 5, 7) and tostring(-c) == "
                    "'(-3.00, -5.00, -7.00)'")
                    .AsBool());
    // A quarter turn about z takes the x axis to the y axis; the tolerance of 1e-5 absorbs float
    // rounding.
    EXPECT_TRUE(Run("local q = Engine.Quaternion.Euler(0, 0, 90) local v = q * Engine.Vector3(1, 0, 0) "
                    "return math.abs(v.x) < 1e-5 and math.abs(v.y - 1) < 1e-5")
                    .AsBool());
    // Reading zero must hand out a fresh copy, or writing to z would change the constant for all
    // later readers.
    EXPECT_TRUE(Run("local z = Engine.Vector3.zero z.x = 5 return Engine.Vector3.zero.x == 0").AsBool());
    Run("v2 = Engine.Vector2(1, 2)");
    lua_getglobal(L, "v2");
    // The C function reads the real metatable, whatever getmetatable would show a script.
    ASSERT_TRUE(lua_getmetatable(L, -1));
    EXPECT_EQ(lua_getfield(L, -1, "__gc"), LUA_TNIL);
    // Removes the vector, its metatable and the nil that the field lookup pushed.
    lua_pop(L, 3);
    // Errors name the documented owner of the member.
    for (const auto& [code, expected] : std::vector<std::pair<const char*, const char*>>{
             {"Engine.Vector3.Dot(Engine.Vector3.one, 2)",
              "bad argument #2 to 'Engine.Vector3.Dot' (Vector3 expected, got number)"},
             {"Engine.Vector3('x')", "bad argument #1 to 'Engine.Vector3' (number expected, got string)"},
             {"Engine.Quaternion.Euler(0, 0)", "bad argument #3 to 'Engine.Quaternion.Euler'"}}) {
        EXPECT_NE(Error(code).find(expected), std::string::npos) << Error(code);
    }
    EXPECT_NE(Error("return Engine.Vector2(1, 2) + Engine.Vector3(1, 2, 3)").find("attempt to add"),
              std::string::npos);

    // Count every block Lua allocates and every C++ heap allocation during 1000 additions.
    struct Counter {
        lua_Alloc original;
        void* ud;
        long blocks = 0;
    } counter;
    // Keeps the state's own allocator and its user data, which the counting function forwards to
    // and which are put back afterwards.
    counter.original = lua_getallocf(L, &counter.ud);
    lua_setallocf(
        L,
        [](void* ud, void* p, size_t os, size_t ns) -> void* {
            auto* c = static_cast<Counter*>(ud);
            // Under Lua's allocator contract a null p with a size above zero is a new block.
            // Resizing and freeing pass through uncounted.
            if (ns > 0 && !p) ++c->blocks;
            return c->original(c->ud, p, os, ns);
        },
        &counter);
    // Besides the addition, the loop reads and writes fields, so a field access that allocated
    // would push the count past the limit.
    Run("a = Engine.Vector3(1, 2, 3) b = Engine.Vector3(3, 2, 1) f = function(n) local c for i = 1, n do c = "
        "a + b "
        "c.x = c.x + a.y end return c end");
    Run("f(10)");  // warm-up: the call frames exist
    // Defining the function and warming it up allocated as well, so the count restarts here.
    counter.blocks = 0;
    QovTest::AllocCounter::Start();
    // The call is made through the C API rather than Run, so that compiling script text is not
    // part of the measurement.
    lua_getglobal(L, "f");
    lua_pushinteger(L, 1000);
    Script::ScriptDomain::Call(L, 1, 0);
    const long cppAllocations = QovTest::AllocCounter::Stop();
    // The counter lives on this function's stack, so the original allocator must be back before
    // the test ends; later allocations would otherwise go through a dead object.
    lua_setallocf(L, counter.original, counter.ud);
    EXPECT_EQ(cppAllocations, 0);
    EXPECT_LE(counter.blocks, 1000 + 8);  // one userdata block per result, nothing per field access
}

TEST_F(BindingTest, EventsAddAndRemoveScriptHandlers) {
    // Static so that the two lambdas below can use it without capturing. It therefore outlives the
    // test body and is cleared at the start.
    static std::vector<std::function<void(int)>> handlers;
    handlers.clear();
    Script::ScriptDelegate::Register<void(int)>();
    Script::Bind::Static(L, "Test").Event<std::function<void(int)>>(
        "Changed",
        [](std::function<void(int)> h) -> std::int64_t {
            // The slot's index is the id that comes back on removal, 0 for the first handler.
            // Removal empties the slot instead of erasing it, so the other ids stay valid.
            handlers.push_back(std::move(h));
            return static_cast<std::int64_t>(handlers.size() - 1);
        },
        [](std::int64_t id) { handlers[static_cast<size_t>(id)] = nullptr; });
    Run("seen = 0 handler = function(v) seen = seen + v end Test.Changed:Add(handler)");
    for (auto& h : handlers)
        if (h) h(5);
    // Passes the same function value as Add, which the binding has to match to the id it was given
    // then.
    Run("Test.Changed:Remove(handler)");
    // Had the handler stayed, seen would be 105 instead of 5.
    for (auto& h : handlers)
        if (h) h(100);
    EXPECT_EQ(Run("return seen").AsInteger(), 5);
    EXPECT_NE(Error("Test.Changed:Add(1)").find("function expected, got number"), std::string::npos);
}

}  // namespace
