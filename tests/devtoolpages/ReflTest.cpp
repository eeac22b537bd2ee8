// "refl" requests from the browser call static methods of the loaded script assembly.
#include <filesystem>
#include <fstream>

#include "FrameworkFixture.h"
#include "app/AppConfig.h"
#include "app/ScriptRuntimeManager.h"
#include "async/Await.h"
#include "script/AssemblyBuilder.h"

namespace {

using Core::ScriptRuntimeManager;
using FrameworkTest::ErrorCode;
using FrameworkTest::Json;

// Sends requests that name a script class, a method and an object of arguments, and checks the
// JSON result or the error code that comes back. LoadAssembly writes this script to a temporary
// folder, builds it and loads it through ScriptRuntimeManager, so a test has to call it before
// expecting a result; the first test leaves it out on purpose. Dev.calls counts the runs of Add
// inside the Lua state, which lets a test compare the answers with what really ran there.
const char* const kDev = R"(
local Dev = class("Hotfix.Dev")
Dev.calls = 0
function Dev.Add(a, b) Dev.calls = Dev.calls + 1 return a + b end
function Dev.Describe(name, tags, extra) return {name = name, count = #tags, extra = extra} end
function Dev.Nothing() end
function Dev:Greet() return "hi" end
function Dev.Boom() error("boom from script") end
function Dev.Func() return function() end end
)";

class ReflTest : public FrameworkTest::FrameworkFixture {
protected:
    // Serves the built assembly and symbols from memory under the two paths LoadDll asks for; at()
    // throws for any other location. The map is captured by value because the loader stays
    // registered after this function returns. A failed ASSERT leaves only this function, and the
    // calling test goes on.
    void LoadAssembly() {
        const auto dir = QovTest::MakeTempDir("refl");
        std::filesystem::create_directories(dir / "Hotfix");
        std::ofstream(dir / "Hotfix" / "Dev.lua") << kDev;
        auto built = Script::AssemblyBuilder::FromFolder(dir.string());
        std::map<std::string, std::vector<std::uint8_t>> assets = {
            {ScriptRuntimeManager::DLL_PATH, built.assembly.Write()},
            {ScriptRuntimeManager::PDB_PATH, built.symbols.Write()}};
        ScriptRuntimeManager::SetAssetLoader(
            [assets](const std::string& location) -> Async::Task<std::vector<std::uint8_t>> {
                co_return assets.at(location);
            });
        auto task = ScriptRuntimeManager::LoadDll(std::make_shared<Startup::AppConfig>());
        ASSERT_TRUE(Async::RunUntilComplete(task, 100));
        ASSERT_TRUE(ScriptRuntimeManager::IsLoaded());
    }
};

TEST_F(ReflTest, BeforeTheAssemblyLoadsARequestIsAnsweredNotInited) {
    const Json answer = Evaluate("refl", {{"type", "Hotfix.Dev"}, {"method", "Add"}, {"param", {{"a", 1}}}});
    EXPECT_EQ(ErrorCode(answer), -10005) << answer.dump();
}

TEST_F(ReflTest, NamedArgumentsReachTheStaticMethodAndTheResultComesBackAsJson) {
    LoadAssembly();
    struct Case {
        const char* method;
        const char* param;
        const char* data;
    };
    // Arguments are matched by name, not by position: {"b": 0.5, "a": 1} still adds 1 + 0.5. An
    // argument left out arrives as nil, and a Lua table does not keep a nil field, so the first
    // Describe result has no "extra". A method that returns nothing gives null.
    for (const Case c : {Case{"Add", R"({"a": 2, "b": 3})", "5"}, Case{"Add", R"({"b": 0.5, "a": 1})", "1.5"},
                         Case{"Describe", R"({"tags": [1, 2, 3], "name": "x"})", R"({"count":3,"name":"x"})"},
                         Case{"Describe", R"({"name": "y", "tags": [], "extra": {"k": [true]}})",
                              R"({"count":0,"extra":{"k":[true]},"name":"y"})"},
                         Case{"Nothing", "{}", "null"}}) {
        SCOPED_TRACE(std::string(c.method) + " " + c.param);
        const Json answer =
            Evaluate("refl", {{"type", "Hotfix.Dev"}, {"method", c.method}, {"param", Json::parse(c.param)}});
        ASSERT_EQ(ErrorCode(answer), 0) << answer.dump();
        EXPECT_EQ(answer["data"], Json::parse(c.data));
        EXPECT_TRUE(answer["error"].is_null());
    }
    // The calls ran in the game's domain.
    const Json calls =
        Evaluate("refl", {{"type", "Hotfix.Dev"}, {"method", "Add"}, {"param", {{"a", 0}, {"b", 0}}}});
    EXPECT_EQ(calls["data"], 0);
    lua_State* L = ScriptRuntimeManager::appdomain();
    // Each of the three reads pushes one value, so the counter is on top and the pop takes 3. The
    // counter is 3 as well: two Add cases in the loop and the call with zeros.
    lua_getglobal(L, "Hotfix");
    lua_getfield(L, -1, "Dev");
    lua_getfield(L, -1, "calls");
    EXPECT_EQ(lua_tointeger(L, -1), 3);
    lua_pop(L, 3);
}

TEST_F(ReflTest, BadRequestsAreAnsweredWithErrorResults) {
    LoadAssembly();
    struct Case {
        const char* type;
        const char* method;
        const char* param;
        std::int64_t code;
        const char* message;
    };
    // The codes separate the stages: -10003 when the class or method is not found, -10008 when the
    // arguments or the kind of method do not fit, -10006 when the script fails while running or
    // its result has no JSON form. Greet is declared with a colon and so takes a hidden self,
    // which makes it not static.
    for (const Case c :
         {Case{"Hotfix.Nobody", "Add", "{}", -10003, "script class 'Hotfix.Nobody' not found"},
          Case{"Hotfix.Dev", "Subtract", "{}", -10003, "script method 'Hotfix.Dev.Subtract' not found"},
          Case{"Hotfix.Dev", "Add", R"({"a": 1, "c": 2})", -10008, "has no parameter 'c'"},
          Case{"Hotfix.Dev", "Greet", "{}", -10008, "is not a static method"},
          Case{"Hotfix.Dev", "Boom", "{}", -10006, "boom from script"},
          Case{"Hotfix.Dev", "Add", R"({"a": "x", "b": {}})", -10006, "attempt to add"},
          Case{"Hotfix.Dev", "Func", "{}", -10006, "cannot become JSON"}}) {
        SCOPED_TRACE(std::string(c.type) + "." + c.method + " " + c.param);
        const Json answer =
            Evaluate("refl", {{"type", c.type}, {"method", c.method}, {"param", Json::parse(c.param)}});
        EXPECT_EQ(ErrorCode(answer), c.code) << answer.dump();
        EXPECT_NE(answer["error"].value("message", "").find(c.message), std::string::npos) << answer.dump();
        EXPECT_EQ(answer["error"]["rawcode"], 0);
    }
    // The domain is still usable after the failures.
    EXPECT_EQ(Evaluate("refl",
                       {{"type", "Hotfix.Dev"}, {"method", "Add"}, {"param", {{"a", 1}, {"b", 1}}}})["data"],
              2);
}

}  // namespace
