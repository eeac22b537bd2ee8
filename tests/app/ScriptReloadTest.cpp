// Reloading edited hot-fix modules into the running domain: live objects and script behaviours
// keep their state and run the new code; a broken edit keeps the old code.
#include "script/ScriptReload.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "../support/EngineTest.h"
#include "app/AppConfig.h"
#include "app/ScriptRuntimeManager.h"
#include "async/Await.h"
#include "engine/GameObject.h"
#include "engine/ui/Text.h"
#include "script/AssemblyBuilder.h"
#include "script/ScriptDomain.h"

namespace {

using Core::ScriptRuntimeManager;
using Script::ScriptReload;

// A small game: a lobby screen whose text a script behaviour sets every frame from the lobby
// module, a class with a method and a field, and the optional reload hook.
const char* const kGlobal = R"(
local Global = class("Hotfix.Global")
Global.reloads = Global.reloads or {}
function Global.Startup() end
function Global.OnReload(names) Global.reloads[#Global.reloads + 1] = table.concat(names, ",") end
)";
// Update fetches Title through Hotfix.Lobby on each frame, so new code shows on the next frame
// without any call to the behaviour. Only Awake sets frames to 0, so the count tells whether Awake
// has run again.
const char* const kLobby = R"(
local Lobby = class("Hotfix.Lobby")
function Lobby.Title() return "Welcome" end
function Lobby:Awake() self.frames = 0; self.text = self.gameObject:AddComponent(Engine.UI.Text) end
function Lobby:Update() self.frames = self.frames + 1; self.text.text = Hotfix.Lobby.Title() end
)";
const char* const kDog = R"(
local Dog = class("Hotfix.Dog")
function Dog:ctor(name) self.name = name end
function Dog:Speak() return "woof " .. self.name end
)";

// The folder of Lua sources serves twice: it is built into the first assembly, then it becomes the
// folder ReloadSources reads, so rewriting one file there is how a test makes an edit.
class ScriptReloadTest : public QovTest::EngineTest {
protected:
    // The order matters: the files must exist before FromFolder reads them, and m_assets must be
    // filled before LoadDll runs the loader, which finds its bytes there.
    void SetUp() override {
        EngineTest::SetUp();
        m_dir = QovTest::MakeTempDir("reload");
        Write("Hotfix/Global.lua", kGlobal);
        Write("Hotfix/Lobby.lua", kLobby);
        Write("Hotfix/Dog.lua", kDog);
        auto built = Script::AssemblyBuilder::FromFolder(m_dir.string());
        m_assets = {{ScriptRuntimeManager::DLL_PATH, built.assembly.Write()},
                    {ScriptRuntimeManager::PDB_PATH, built.symbols.Write()}};
        // The loader suspends for one frame, then uses this and the location reference, so both
        // must stay alive until the load task ends. A location other than the two stored ones
        // makes at() throw.
        ScriptRuntimeManager::SetAssetLoader(
            [this](const std::string& location) -> Async::Task<std::vector<std::uint8_t>> {
                co_await Async::NextFrame();
                co_return m_assets.at(location);
            });
        auto task = ScriptRuntimeManager::LoadDll(std::make_shared<Startup::AppConfig>());
        ASSERT_TRUE(Async::RunUntilComplete(task, 100));
        ASSERT_TRUE(ScriptRuntimeManager::IsLoaded());
        ScriptReload::SetSourceFolder(m_dir.string());
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
        EngineTest::TearDown();
    }
    // Replaces the whole file. The temporary stream closes at the end of its statement, so the
    // text is written out before the next reload reads it.
    void Write(const std::string& path, const std::string& text) {
        std::filesystem::create_directories((m_dir / path).parent_path());
        std::ofstream(m_dir / path, std::ios::trunc) << text;
    }
    // Runs a chunk in the loaded domain and returns its one result, nil when it returns nothing.
    // The value is read before the pop, which leaves the stack as it was. Names assigned without
    // local, such as rex, stay global for later calls.
    Script::ScriptValue Run(const std::string& code) {
        lua_State* L = ScriptRuntimeManager::appdomain();
        Script::ScriptDomain::LoadText(L, code, "=test");
        Script::ScriptDomain::Call(L, 0, 1);
        auto v = Script::ScriptValue::FromStack(L, -1);
        lua_pop(L, 1);
        return v;
    }
    std::filesystem::path m_dir;
    std::map<std::string, std::vector<std::uint8_t>> m_assets;
};

TEST_F(ScriptReloadTest, TheLobbyTextChangesWhileItsBehaviourKeepsItsState) {
    Run("lobby = Engine.GameObject.new('Lobby'):AddComponent(Hotfix.Lobby)");
    StepFrames(3);
    auto* text = Engine::GameObject::Find("Lobby")->GetComponent<Engine::Text>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, "Welcome");

    Write("Hotfix/Lobby.lua",
          std::string(kLobby).replace(std::string(kLobby).find("Welcome"), 7, "Hello again"));
    const auto result = ScriptReload::ReloadSources();
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.changed, std::vector<std::string>{"Hotfix.Lobby"});
    StepFrames(2);
    EXPECT_EQ(text->text, "Hello again");
    // 3 frames before the reload and 2 after it make 5; a second Awake would have reset the count
    // and left 2.
    EXPECT_EQ(Run("return lobby.frames").AsInteger(), 5);  // the same object, still counting
    EXPECT_EQ(Run("return table.concat(Hotfix.Global.reloads, ';')").AsString(), "Hotfix.Lobby");
    EXPECT_EQ(ScriptReload::ReloadCount(), 1);
}

TEST_F(ScriptReloadTest, AChangedMethodRunsUnderALiveInstanceThatKeepsItsFields) {
    Run("rex = Hotfix.Dog.new('rex')");
    EXPECT_EQ(Run("return rex:Speak()").AsString(), "woof rex");
    Write("Hotfix/Dog.lua", R"(
local Dog = class("Hotfix.Dog")
function Dog:ctor(name) self.name = name end
function Dog:Speak() return "grr " .. self.name end
function Dog:Sit() return self.name .. " sits" end
)");
    ASSERT_TRUE(ScriptReload::ReloadSources().ok);
    EXPECT_EQ(Run("return rex:Speak() .. ', ' .. rex:Sit()").AsString(), "grr rex, rex sits");
    // The class table must be changed in place: rex holds it as its metatable, so a new table
    // under the same name would leave rex on the old Speak.
    EXPECT_TRUE(Run("return rawequal(getmetatable(rex), Hotfix.Dog)").AsBool());
    // Nothing changed: nothing re-runs.
    const auto again = ScriptReload::ReloadSources();
    EXPECT_TRUE(again.ok);
    EXPECT_TRUE(again.changed.empty());
}

TEST_F(ScriptReloadTest, ABrokenEditKeepsTheOldCodeAndNamesTheFileAndLine) {
    struct Case {
        const char* what;
        const char* source;
        const char* error;  // the start of the error
    };
    const Case cases[] = {
        {"syntax error", "local Dog = class('Hotfix.Dog')\nfunction Dog:Speak() return 'x' .. end\n",
         "Hotfix/Dog.lua:2:"},
        {"error while the module runs",
         "local Dog = class('Hotfix.Dog')\nfunction Dog:Speak() return 'broken' end\nclass('Hotfix.Cat')\n"
         "error('cannot start')\n",
         "Hotfix/Dog.lua:4: cannot start"},
        {"missing file", nullptr, "no .lua files"},
    };
    Run("rex = Hotfix.Dog.new('rex')");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.source) {
            Write("Hotfix/Dog.lua", c.source);
        } else {
            ScriptReload::SetSourceFolder((m_dir / "nowhere").string());
            std::filesystem::create_directories(m_dir / "nowhere");
        }
        const auto result = ScriptReload::ReloadSources();
        EXPECT_FALSE(result.ok);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(result.error.rfind(c.error, 0), 0u) << result.error;
        EXPECT_EQ(Run("return rex:Speak()").AsString(), "woof rex");
        EXPECT_TRUE(Run("return Hotfix.Cat == nil").AsBool());
        EXPECT_EQ(Run("return #Hotfix.Global.reloads").AsInteger(), 0);
    }
    // A fixed edit goes in after the failures.
    ScriptReload::SetSourceFolder(m_dir.string());
    // The new word differs from the original and from the broken edits, so the answer below can
    // come only from this reload.
    Write("Hotfix/Dog.lua", std::string(kDog).replace(std::string(kDog).find("woof"), 4, "arf"));
    ASSERT_TRUE(ScriptReload::ReloadSources().ok);
    EXPECT_EQ(Run("return rex:Speak()").AsString(), "arf rex");
}

}  // namespace
