/*
 * Follows hot-fix scripts from loading to running. An injected loader serves an assembly and its
 * symbols from memory, LoadDll prepares the script domain from them, and the tests then run Lua in
 * that domain or call into it from C++. Most tests build their assembly from small Lua sources and
 * keep to the order serve, load, run. A finished load is not yet a successful one: bytes that are
 * no assembly end the task normally with IsLoaded false, while a missing asset faults the task.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "../support/EngineTest.h"
#include "app/Adapt_IMessage.h"
#include "app/AppConfig.h"
#include "app/ScriptRuntimeManager.h"
#include "async/Await.h"
#include "core/Observable.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "script/AssemblyBuilder.h"
#include "script/BindingRegistry.h"
#include "script/ScriptDelegate.h"
#include "script/ScriptDomain.h"
#include "script/ScriptError.h"

namespace {

using Core::ScriptRuntimeManager;

std::vector<std::uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

class ScriptHostTest : public QovTest::EngineTest {
protected:
    // Serves the two text assets from memory (as the package system would).
    void Serve(std::vector<std::uint8_t> dll, std::vector<std::uint8_t> pdb) {
        // The keys are the very paths the manager asks for, so the loader can look them up
        // directly.
        m_assets = {{ScriptRuntimeManager::DLL_PATH, std::move(dll)},
                    {ScriptRuntimeManager::PDB_PATH, std::move(pdb)}};
        // The loader keeps a pointer to the fixture and looks into the map at load time, so a test
        // can still remove an entry after Serve.
        ScriptRuntimeManager::SetAssetLoader(
            [this](const std::string& location) -> Async::Task<std::vector<std::uint8_t>> {
                // Makes each load end in a later frame than it began, so callers really are
                // suspended. The location is a reference that is read after this wait, so the
                // caller's string has to live until then.
                co_await Async::NextFrame();
                auto it = m_assets.find(location);
                if (it == m_assets.end()) throw std::runtime_error("cannot load the text asset " + location);
                co_return it->second;
            });
    }
    // Builds an assembly from sources {relative path -> text} and serves it.
    void ServeSources(const std::map<std::string, std::string>& files) {
        const auto dir = QovTest::MakeTempDir("hotfix");
        for (const auto& [path, text] : files) {
            // Keys such as "Hotfix/Global.lua" contain a folder, which must exist before the
            // stream can create the file.
            std::filesystem::create_directories((dir / path).parent_path());
            // The temporary stream is closed at the end of this statement, so the file is complete
            // before the builder reads the folder.
            std::ofstream(dir / path) << text;
        }
        auto built = Script::AssemblyBuilder::FromFolder(dir.string());
        Serve(built.assembly.Write(), built.symbols.Write());
    }
    // True means that the task ended without a fault, not that scripts are available; tests that
    // need them also check IsLoaded or go on to use the domain.
    bool Load(bool development = false) {
        auto config = std::make_shared<Startup::AppConfig>();
        config->isDevelopment = development;
        auto task = ScriptRuntimeManager::LoadDll(config);
        EXPECT_TRUE(Async::RunUntilComplete(task, 100));
        return task.IsCompleted() && !task.IsFaulted();
    }
    // Runs a chunk and returns its first result, or nil if it returns nothing. The value is taken
    // before the pop, so the stack ends as it was. A script error leaves as a ScriptException.
    // Globals set by one call are there for the next, which the tests use to build up state. Needs
    // a loaded domain.
    Script::ScriptValue Run(const std::string& code) {
        lua_State* L = ScriptRuntimeManager::appdomain();
        Script::ScriptDomain::LoadText(L, code, "=test");
        Script::ScriptDomain::Call(L, 0, 1);
        auto v = Script::ScriptValue::FromStack(L, -1);
        lua_pop(L, 1);
        return v;
    }
    std::map<std::string, std::vector<std::uint8_t>> m_assets;
};

const char* const kGlobal = R"(
local Global = class("Hotfix.Global")
Global.started = 0
function Global.Startup() Global.started = Global.started + 1 end
function Global.OnAppQuit() Global.quitOrder = (Global.quitOrder or "") .. "script" end
)";

TEST_F(ScriptHostTest, BytesThatAreNotAnAssemblyLogTheFailureRegisterNothingAndTheSequenceGoesOn) {
    Serve(Bytes("Placeholder for the hot-fix script assembly; replaced by the script build.\n"),
          Bytes("Placeholder for the symbols."));
    EXPECT_TRUE(Load());  // finishes normally
    const auto errors = Log().Entries();
    int failures = 0;
    // The failure has to be logged exactly once, with the fixed text and as an error.
    for (const auto& e : errors)
        if (e.type == Engine::LogType::Error && e.condition == ScriptRuntimeManager::LOAD_FAILED) ++failures;
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(ScriptRuntimeManager::IsLoaded());
    // Both registries stay empty, so registration must not happen before the bytes have been
    // accepted as an assembly.
    EXPECT_TRUE(Script::ScriptDelegate::RegisteredShapes().empty());
    EXPECT_TRUE(Script::BindingRegistry::Entries().empty());
    // The start-up sequence still calls the entry and the quit hook; neither throws.
    EXPECT_NO_THROW(ScriptRuntimeManager::HotfixStartup());
    EXPECT_NO_THROW(Common::Observable::OnAppQuit.Raise());
}

TEST_F(ScriptHostTest, AMissingTextAssetFailsTheTask) {
    // Either asset missing fails the task with that asset's error; both missing, the assembly's.
    const std::vector<std::vector<const char*>> cases = {
        {ScriptRuntimeManager::PDB_PATH},
        {ScriptRuntimeManager::DLL_PATH},
        {ScriptRuntimeManager::DLL_PATH, ScriptRuntimeManager::PDB_PATH}};
    for (const auto& missing : cases) {
        // Each round serves both assets afresh, because the round before erased from the map.
        Serve(Bytes("x"), Bytes("y"));
        for (const char* location : missing)
            m_assets.erase(location);
        auto task = ScriptRuntimeManager::LoadDll(nullptr);
        Async::RunUntilComplete(task, 100);
        ASSERT_TRUE(task.IsFaulted()) << missing.front();
        try {
            std::rethrow_exception(task.Exception());
        } catch (const std::exception& e) {
            // The loader puts the location into its message, which shows whose error came through.
            // With both missing, front() is the assembly, so its error has to win.
            EXPECT_NE(std::string(e.what()).find(missing.front()), std::string::npos) << e.what();
        }
    }
    // With both assets missing, two loads fail but only one error reaches the caller. The other
    // must still be observed, or it would be logged as unobserved.
    EXPECT_FALSE(Log().Contains("Unobserved task failure"));
}

TEST_F(ScriptHostTest, TheAssemblyAndItsSymbolsLoadInTheSameFrame) {
    ServeSources({{"Hotfix/Global.lua", kGlobal}});
    std::vector<int> requested;
    // Replaces the loader set by ServeSources but still reads the assets it stored.
    ScriptRuntimeManager::SetAssetLoader(
        [this, &requested](const std::string& location) -> Async::Task<std::vector<std::uint8_t>> {
            // The frame is noted before the wait, so it is the frame of the request. If the second
            // load began only after the first had ended, the two numbers would differ.
            requested.push_back(Engine::Time::frameCount());
            co_await Async::NextFrame();
            co_return m_assets.at(location);
        });
    auto task = ScriptRuntimeManager::LoadDll(nullptr);
    ASSERT_TRUE(Async::RunUntilComplete(task, 100));
    EXPECT_FALSE(task.IsFaulted());
    ASSERT_EQ(requested.size(), 2u);
    EXPECT_EQ(requested[0], requested[1]) << "the symbols waited for the assembly";
    EXPECT_TRUE(ScriptRuntimeManager::IsLoaded());
}

TEST_F(ScriptHostTest, StartupRunsOnceAndOnAppQuitRunsAfterTheEarlierQuitHooks) {
    std::string order;
    // Added before the load, so it stands ahead of the hook that loading adds to the same event.
    Common::Observable::OnAppQuit.Add([&order] { order += "flush,"; });
    ServeSources({{"Hotfix/Global.lua", kGlobal}});
    ASSERT_TRUE(Load());
    ASSERT_TRUE(ScriptRuntimeManager::IsLoaded());
    ScriptRuntimeManager::HotfixStartup();
    // Counts calls from loading and from HotfixStartup together; if both ran the entry, this would
    // be 2.
    EXPECT_EQ(Run("return Hotfix.Global.started").AsInteger(), 1);
    Common::Observable::OnAppQuit.Add([&order] { order += "later"; });
    Common::Observable::OnAppQuit.Raise();
    EXPECT_EQ(Run("return Hotfix.Global.quitOrder").AsString(), "script");
    EXPECT_EQ(order, "flush,later");
    // Registrations: 49 shapes without a result and 10 with one, in order, then the extra
    // shapes of the converters and bound members; 10 converters.
    const auto shapes = Script::ScriptDelegate::RegisteredShapes();
    // 49 + 10 = 59. Indices 0 to 48 are the shapes without a result and 49 to 58 those with one,
    // so 48 and 58 check the end of each group. The count may be larger, as the extra shapes come
    // after them.
    ASSERT_GE(shapes.size(), 59u);
    EXPECT_EQ(shapes[0], "(string, string, integer)");
    EXPECT_EQ(shapes[48], "(integer, Vector3)");
    EXPECT_EQ(shapes[58], "(integer, any) -> number");
    EXPECT_EQ(Script::ScriptDelegate::RegisteredConverters().size(), 10u);
    EXPECT_EQ(Script::ScriptDomain::InstructionLimit(), 0u);  // release settings
}

// Spin never returns by itself, so only the instruction limit can bring control back to the test.
// The development limit is checked first, before a smaller one replaces it.
TEST_F(ScriptHostTest, DevelopmentSettingsTurnOnTheRunawayGuard) {
    ServeSources(
        {{"Hotfix/Global.lua", kGlobal + std::string("function Global.Spin() while true do end end\n")}});
    ASSERT_TRUE(Load(true));
    EXPECT_EQ(Script::ScriptDomain::InstructionLimit(), ScriptRuntimeManager::DEVELOPMENT_INSTRUCTION_LIMIT);
    Script::ScriptDomain::SetInstructionLimit(100000);  // keep the test quick
    try {
        ScriptRuntimeManager::Invoke("Hotfix.Global", "Spin", {}, {});
        FAIL() << "the endless loop was not stopped";
    } catch (const Script::ScriptException& e) {
        EXPECT_NE(e.Message().find("instruction limit"), std::string::npos);
    }
}

TEST_F(ScriptHostTest, ScriptBehavioursAreAddedThroughTheComponentRedirection) {
    ServeSources({{"Hotfix/Global.lua", kGlobal},
                  {"Hotfix/Base.lua", "class('Hotfix.Base')\n"},
                  {"Hotfix/Spinner.lua", R"(
local Spinner = class("Hotfix.Spinner", Hotfix.Base)
function Spinner:Awake() self.log = (self.log or "") .. "A" end
function Spinner:Start() self.log = self.log .. "S" end
function Spinner:Update() self.log = self.log .. "U" end
)"}});
    ASSERT_TRUE(Load());
    // go and s are globals so that later chunks can reach them. The log is copied in the same
    // chunk that adds the component, which shows that Awake runs inside AddComponent while Start
    // does not.
    Run("go = Engine.GameObject.new('spinner') s = go:AddComponent(Hotfix.Spinner) logAtReturn = s.log");
    EXPECT_EQ(Run("return logAtReturn").AsString(), "A");
    StepFrames(3);
    // Three frames add one Start and three Updates, so Start and the first Update fall in the same
    // frame.
    EXPECT_EQ(Run("return s.log").AsString(), "ASUUU");
    // The script instance comes back as the very same table, since rawequal ignores any equality
    // metamethod. Asking for the base class finds nothing: the lookup goes by the exact class, not
    // by inheritance.
    EXPECT_TRUE(
        Run("return rawequal(go:GetComponent(Hotfix.Spinner), s) and go:GetComponent(Hotfix.Base) == nil "
            "and s.gameObject == go")
            .AsBool());
    try {
        // The dot call passes nil as the object itself, which has to end in the null-reference
        // message rather than a crash.
        Run("local missing = nil Engine.GameObject.AddComponent(missing, Hotfix.Spinner)");
        FAIL();
    } catch (const Script::ScriptException& e) {
        EXPECT_NE(e.Message().find("Object reference not set to an instance of an object"),
                  std::string::npos);
    }
    // Native components through the same calls.
    EXPECT_TRUE(Run("local t = go:AddComponent(Engine.UI.Text) t.text = 'hi' return "
                    "go:GetComponent(Engine.UI.Text).text == 'hi'")
                    .AsBool());
}

TEST_F(ScriptHostTest, ScriptLogCallsCarryTheScriptCallStack) {
    ServeSources(
        {{"Hotfix/Global.lua",
          kGlobal + std::string("function Global.Warn()\n  Engine.Debug.LogWarning('low hp')\nend\n")}});
    ASSERT_TRUE(Load());
    ScriptRuntimeManager::Invoke("Hotfix.Global", "Warn", {}, {});
    bool found = false;
    for (const auto& e : Log().Entries()) {
        // rfind with position 0 tests for a prefix: the logged text is the message, a line break
        // and then the call stack.
        if (e.type != Engine::LogType::Warning || e.condition.rfind("low hp\n", 0) != 0) continue;
        found = true;
        EXPECT_NE(e.condition.find("stack traceback:"), std::string::npos);
        EXPECT_NE(e.condition.find("Hotfix/Global.lua:7:"), std::string::npos) << e.condition;
    }
    EXPECT_TRUE(found);
}

TEST_F(ScriptHostTest, AdaptorMethodsAreResolvedAtFirstUseWithTheDocumentedError) {
    ServeSources({{"Hotfix/Global.lua", kGlobal}, {"Hotfix/Msg.lua", R"(
local Msg = class("Hotfix.Msg", nil, Google.Protobuf.IMessage)
function Msg:ctor() self.id = 0 self.name = "" end
function Msg:CalculateSize()
  local out = Google.Protobuf.CodedOutputStream
  return out.ComputeTagSize(1) + out.ComputeInt32Size(self.id) + out.ComputeTagSize(2) + out.ComputeStringSize(self.name)
end
function Msg:WriteTo(output)
  output:WriteTag(8) output:WriteInt32(self.id) output:WriteTag(18) output:WriteString(self.name)
end
function Msg:MergeFrom(input)
  while true do
    local tag = input:ReadTag()
    if tag == 0 then break
    elseif tag == 8 then self.id = input:ReadInt32()
    elseif tag == 18 then self.name = input:ReadString()
    else input:SkipField(tag) end
  end
end
local Half = class("Hotfix.Half", nil, Google.Protobuf.IMessage)
function Half:CalculateSize() return 0 end
)"}});
    ASSERT_TRUE(Load());
    const auto msg = ScriptRuntimeManager::Instantiate("Hotfix.Msg", {});
    Run("");
    lua_State* L = ScriptRuntimeManager::appdomain();
    msg.Push(L);
    lua_pushinteger(L, -7);
    // The value just pushed is on top, so the message table is at -2. setfield pops the value,
    // which leaves the table on top again for the next field.
    lua_setfield(L, -2, "id");
    lua_pushstring(L, "骑士");
    lua_setfield(L, -2, "name");
    lua_pop(L, 1);
    Core::Adapt_IMessage adaptor(*msg.AsRef());
    const std::string wire = adaptor.Serialize();
    // CalculateSize has to match the bytes written. A negative int32 takes ten bytes as a varint,
    // and the two characters take three bytes each in UTF-8. That makes 1 + 10 for the id and 1 +
    // 1 + 6 for the name, 19 in all.
    EXPECT_EQ(static_cast<int>(wire.size()), adaptor.CalculateSize());
    const auto copy = ScriptRuntimeManager::Instantiate("Hotfix.Msg", {});
    EXPECT_TRUE(Core::Adapt_IMessage(*copy.AsRef()).Parse(wire));
    copy.Push(L);
    lua_getfield(L, -1, "id");
    EXPECT_EQ(lua_tointeger(L, -1), -7);
    lua_getfield(L, -2, "name");
    EXPECT_STREQ(lua_tostring(L, -1), "骑士");
    // Removes the message and the two fields read from it.
    lua_pop(L, 3);
    // The single byte is the tag of field 1 with no value after it. The read error raised in the
    // script comes back as false, not as an exception.
    EXPECT_FALSE(Core::Adapt_IMessage(*copy.AsRef()).Parse("\x08"));  // truncated varint

    // WriteTo is missing: found only when first used, with the documented text.
    Core::Adapt_IMessage half(*ScriptRuntimeManager::Instantiate("Hotfix.Half", {}).AsRef());
    // The class loads and this call works although WriteTo is missing, because each method is
    // looked up separately.
    EXPECT_EQ(half.CalculateSize(), 0);
    try {
        half.Serialize();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "can't find the method: Hotfix.Half.WriteTo:Google.Protobuf.IMessage, paramCount=1");
    }
}

TEST_F(ScriptHostTest, RoutinesAndAsyncFunctionsRunOnTheEngine) {
    ServeSources({{"Hotfix/Global.lua", kGlobal}});
    ASSERT_TRUE(Load());
    Run(R"(
        host = Engine.GameObject.new('host'):AddComponent(Engine.UI.Image)
        steps = {}
        host:StartCoroutine(function()
          steps[#steps + 1] = 'a'
          coroutine.yield(Engine.WaitForSeconds(0.5))
          steps[#steps + 1] = 'b'
          coroutine.yield(nil)
          error('routine broke')
        end)
        done = nil
        Async.Run(function()
          Async.Await(Async.Delay(0.25))
          local ok, e = pcall(Async.Await, Async.Run(function() error('inner failure') end))
          done = (ok and 'no' or e.Message)
        end)
    )");
    // StartCoroutine runs the routine up to its first yield at once, so "a" is there before any
    // frame.
    EXPECT_EQ(Run("return table.concat(steps)").AsString(), "a");
    // Twenty frames of 0.05 seconds make one second, enough for the wait of 0.5 and the delay of
    // 0.25.
    StepFrames(20, 0.05f);
    EXPECT_EQ(Run("return table.concat(steps)").AsString(), "ab");
    // The error raised after "b" ends the routine and goes to the log; it doesn't leave
    // StepFrames.
    EXPECT_TRUE(Log().Contains("routine broke"));
    // The failure of the inner function passes through Await into pcall, as an object whose
    // Message holds the text.
    EXPECT_NE(Run("return done").AsString().find("inner failure"), std::string::npos);
}

// The three accepted forms are pushed here: an object with MoveNext, a coroutine and a plain
// function. They share the Battle type, and each has to finish before the next one starts.
TEST_F(ScriptHostTest, BattleActionsTakeSteppedRoutinesAndEnumeratorsAreDisposed) {
    ServeSources({{"Hotfix/Global.lua", kGlobal}});
    ASSERT_TRUE(Load());
    Run(R"(
        order, disposed = {}, 0
        local Steps = class('Test.Steps')
        function Steps:ctor(n) self.n = n end
        function Steps:MoveNext() self.n = self.n - 1 order[#order + 1] = 'e' .. self.n return self.n > 0 end
        function Steps:Dispose() disposed = disposed + 1 end
        cm = Engine.GameObject.new('cm'):AddComponent(Core.CoroutineManager)
        local Battle = Core.CoroutineManager.eCoroutineType.Battle
        cm:PushCoroutine(Test.Steps.new(3), Battle)
        cm:PushCoroutine(coroutine.create(function()
          order[#order + 1] = 'c1' coroutine.yield() order[#order + 1] = 'c2'
        end), Battle)
        cm:PushCoroutine(function() order[#order + 1] = 'f' end, Battle)
    )");
    StepFrames(30);
    // Steps starts at 3 and is counted down before it is recorded, giving e2, e1 and e0; the last
    // call returns false and ends it. The coroutine and the function follow in the order they were
    // pushed.
    EXPECT_EQ(Run("return table.concat(order, ' ')").AsString(), "e2 e1 e0 c1 c2 f");
    EXPECT_EQ(Run("return disposed").AsInteger(), 1);
    // Gives an empty text if the code raises nothing, so the search in the check below then fails
    // instead of passing by accident.
    const auto error = [&](const std::string& code) {
        try {
            Run(code);
        } catch (const Script::ScriptException& e) {
            return e.Message();
        }
        return std::string();
    };
    EXPECT_NE(error("cm:PushCoroutine(42, 0)").find("function or enumerator"), std::string::npos);
}

}  // namespace

#if QOV_SCRIPT_DEBUGGER
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The build setting starts the debugger at domain preparation, on 127.0.0.1:56000, speaking
// the Debug Adapter Protocol.
TEST_F(ScriptHostTest, TheDebuggerBuildSettingStartsTheDebugAdapterOnLoopback) {
    // Nothing here starts the debugger explicitly; loading prepares the domain, and that opens the
    // port.
    ServeSources({{"Hotfix/Global.lua", kGlobal}});
    ASSERT_TRUE(Load());
    EXPECT_TRUE(Log().Contains("script debugger listening on 127.0.0.1:56000"));
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(56000);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string body =
        R"({"seq":1,"type":"request","command":"initialize","arguments":{"adapterID":"test"}})";
    // A message is a header with the length of the body in bytes, an empty line and then the body.
    const std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    ASSERT_EQ(write(fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    // Limits each read to five seconds, so a silent adapter makes the test fail instead of
    // hanging.
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string received;
    char buffer[4096];
    // A stream socket may deliver a reply in pieces or several messages at once, so the data is
    // collected until the reply to initialize appears. A closed connection or a timeout ends the
    // loop, and the check after it prints what did arrive.
    while (received.find("\"command\":\"initialize\"") == std::string::npos) {
        const auto n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        received.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    EXPECT_NE(received.find("\"command\":\"initialize\""), std::string::npos) << received;
}
}  // namespace
#endif
