// The stepped-routine adaptor as a native caller sees it: advancing, the wait of each step,
// Reset forwarded to the script (or a function routine started again), Dispose once.
#include "script/ScriptRoutine.h"

#include <gtest/gtest.h>

#include <variant>

#include "ScriptTestSupport.h"

namespace {

class ScriptEnumeratorTest : public QovTest::ScriptTest {
protected:
    // The adaptor for the value the chunk returns.
    std::shared_ptr<Script::ScriptEnumerator> Make(const std::string& code) {
        Script::ScriptDomain::LoadText(L, code, "=test");
        Script::ScriptDomain::Call(L, 0, 1);
        auto enumerator = Script::ScriptEnumerator::FromStack(L, -1, "test");
        lua_pop(L, 1);
        return enumerator;
    }
    // Steps until the routine ends (at most 10); the number of steps that went on.
    static int Steps(Script::ScriptEnumerator& e) {
        int steps = 0;
        while (steps < 10 && e.MoveNext())
            ++steps;
        return steps;
    }
};

// An enumerator object with the plain or the interface-qualified Reset: after running to its
// end, Reset rewinds it through the script and it runs again; Dispose runs once.
TEST_F(ScriptEnumeratorTest, ResetIsForwardedToTheEnumeratorsReset) {
    for (const char* reset : {"Reset", "IEnumerator.Reset"}) {
        auto e = Make(std::string(R"(
            resets, disposed = 0, 0
            local e = {n = 0}
            function e:MoveNext() self.n = self.n + 1 return self.n <= 2 end
            e.Current = 0.5
            e[")") + reset +
                      R"("] = function(self) self.n = 0 resets = resets + 1 end
            function e:Dispose() disposed = disposed + 1 end
            return e)");
        ASSERT_TRUE(e->MoveNext()) << reset;
        const auto* wait = std::get_if<Engine::WaitForSeconds>(&e->Current());
        ASSERT_NE(wait, nullptr) << reset;
        EXPECT_FLOAT_EQ(wait->seconds, 0.5f);
        EXPECT_EQ(Steps(*e), 1) << reset;
        EXPECT_TRUE(e->Reset()) << reset;
        EXPECT_EQ(Run("return resets").AsInteger(), 1) << reset;
        EXPECT_EQ(Steps(*e), 2) << reset << ": it runs again from the start";
        e->Dispose();
        e.reset();
        EXPECT_EQ(Run("return disposed").AsInteger(), 1) << reset << ": once, not again at the end";
    }
}

// A routine made from a function starts again from the top; one made from a coroutine cannot,
// nor can an enumerator without Reset: both answer false with a logged error, and the
// enumerator keeps its place.
TEST_F(ScriptEnumeratorTest, AFunctionRoutineStartsAgainAndWhatCannotResetSaysSo) {
    auto fn = Make(R"(
        runs = 0
        return function() runs = runs + 1 coroutine.yield(nil) coroutine.yield(nil) end)");
    EXPECT_EQ(Steps(*fn), 2);
    EXPECT_TRUE(fn->Reset());
    EXPECT_EQ(Steps(*fn), 2);
    EXPECT_EQ(Run("return runs").AsInteger(), 2);

    auto co = Make("return coroutine.create(function() coroutine.yield(nil) end)");
    EXPECT_FALSE(co->Reset());
    EXPECT_TRUE(Log().Contains("cannot start again"));

    auto plain = Make(R"(
        local e = {n = 0}
        function e:MoveNext() self.n = self.n + 1 return self.n <= 3 end
        return e)");
    EXPECT_TRUE(plain->MoveNext());
    EXPECT_FALSE(plain->Reset());
    EXPECT_TRUE(Log().Contains("the enumerator has no Reset method"));
    EXPECT_EQ(Steps(*plain), 2) << "the two steps left";
}

}  // namespace
