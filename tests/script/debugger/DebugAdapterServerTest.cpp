// The debugger end to end: Lua runs on the test's main thread with the hook installed the way
// the script domain installs it, and a DAP client drives the server from another thread over
// loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include <lua.hpp>

#include "DapTestClient.h"
#include "script/debugger/DebugAdapterServer.h"
#include "script/debugger/LuaInspector.h"
#include "support/EngineTest.h"

namespace {

using nlohmann::json;
using QovTest::DapTestClient;
using Script::DebugAdapterServer;
using Script::LuaInspector;

// Lua knows the script by this relative path, while the editor sends the absolute one below.
// Joining the sourceRoot "/home/dev/project" to this path gives exactly EDITOR_PATH, which the
// stack trace tests expect to get back.
constexpr const char* CHUNK_PATH = "game/scripts/Battle.lua";
constexpr const char* EDITOR_PATH = "/home/dev/project/game/scripts/Battle.lua";
// Line numbers matter: the tests set breakpoints and expect steps on them.
constexpr const char* BATTLE = R"(local M = {}
function M.add(a, b)
  local sum = a + b
  return sum
end
local function run()
  local count = 41
  local info = { name = "hero", level = 3, 10, 20 }
  count = M.add(count, 1)
  return count + info.level
end
result = run()
)";

// False for a request that timed out as well as for a response whose success field is false or
// absent.
bool Ok(const std::optional<json>& response) {
    return response && response->value("success", false);
}

// Waits (bounded) until the condition holds; the network thread applies changes asynchronously.
template <class Condition>
bool Eventually(Condition condition) {
    // The condition is tested before the clock, so one that already holds returns at once;
    // otherwise it is polled every 2 ms until the deadline.
    const auto deadline = std::chrono::steady_clock::now() + DapTestClient::WAIT;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Gives each test a fresh Lua state and, once StartServer is called, a server bound to it. Lua
// runs only on the test's main thread; a client on a driver thread talks to the server over the
// socket. The two statics exist because a Lua hook is a plain function and cannot reach the
// fixture object.
class DebugAdapterServerTest : public QovTest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        L = luaL_newstate();
        luaL_openlibs(L);
    }

    void TearDown() override {
        // The server was built with L, so it goes before the state is closed. The static pointer
        // outlives the fixture and is cleared so that a later test without a server does not reach
        // a destroyed one.
        server.reset();
        s_server = nullptr;
        lua_close(L);
        EngineTest::TearDown();
    }

    void StartServer() {
        // Port 0 lets the operating system pick a free port, so runs do not collide; tests read
        // the real number from Port().
        server = std::make_unique<DebugAdapterServer>(L, DebugAdapterServer::Options{"127.0.0.1", 0});
        s_server = server.get();
        // The callback only raises a flag. The hook itself is re-installed by Hook on the thread
        // that runs Lua, so no other thread calls into the Lua state.
        server->SetHookMaskChanged([] { s_maskChanged = true; });
        std::string error;
        ASSERT_TRUE(server->Start(error)) << error;
        ASSERT_NE(server->Port(), 0);
    }

    // As the script domain does: one hook, the debugger's mask combined with an instruction
    // count, re-installed when the debugger reports a change.
    static void InstallHook(lua_State* state) {
        // The flag is cleared before the mask is read. A change that lands between the two raises
        // it again and the next hook call picks it up; in the reverse order that change would be
        // lost.
        s_maskChanged = false;
        // The count event fires every 1000 VM instructions even when the debugger's mask is 0.
        // Without it, a mask of 0 would switch the hook off and a running script could not notice
        // a breakpoint or pause that arrives later.
        lua_sethook(state, Hook, (s_server != nullptr ? s_server->HookMask() : 0) | LUA_MASKCOUNT, 1000);
    }
    static void Hook(lua_State* state, lua_Debug* ar) {
        // A pending mask change is applied before the event is handed on. The debugger then sees
        // the current event, and line events start or stop from here.
        if (s_maskChanged.load()) {
            InstallHook(state);
        }
        if (s_server != nullptr) {
            s_server->OnHook(state, ar);
        }
    }

    // Loads source as the chunk "@path" (text only) and runs it; returns the error text.
    std::string Run(const char* source, const char* path = CHUNK_PATH) {
        // Installing at the start of each run picks up breakpoints set beforehand, so the chunk
        // stops on them from its first line without waiting for a count event.
        InstallHook(L);
        // The "@" tells Lua that the chunk name is a file name; without it Lua would treat the
        // name as source text.
        const std::string name = std::string("@") + path;
        // The call runs only if loading succeeded. Either failure leaves one error value on the
        // stack, which is popped below so that the state can be used again.
        if (luaL_loadbufferx(L, source, std::strlen(source), name.c_str(), "t") != LUA_OK ||
            lua_pcall(L, 0, 0, 0) != LUA_OK) {
            std::string error = lua_tostring(L, -1);
            lua_pop(L, 1);
            return error;
        }
        return {};
    }

    // A missing or non-numeric global reads as 0, so an expected 45 also shows that the chunk got
    // as far as its last assignment.
    lua_Integer GlobalInteger(const char* name) {
        lua_getglobal(L, name);
        const lua_Integer value = lua_tointeger(L, -1);
        lua_pop(L, 1);
        return value;
    }

    // Runs the client's part of a test on its own thread while Lua runs here. The client is
    // closed when the part ends, so a failed expectation there releases a stopped main thread.
    template <class Part>
    std::string RunWhileDriving(DapTestClient& client, Part part, const char* source = BATTLE,
                                const char* path = CHUNK_PATH) {
        // A failed ASSERT inside the part returns from the part only, so Close still runs. The
        // client is used by the test thread before this thread starts and after it is joined,
        // which keeps to one thread at a time.
        std::thread driver([&] {
            part(client);
            client.Close();
        });
        // Lua stays on the calling thread. The join comes before the return because the driver
        // holds references to this function's parameters and to the test's locals.
        std::string error = Run(source, path);
        driver.join();
        return error;
    }

    // The first entry with the name wins; an absent name gives a null json instead of an object.
    static json Find(const json& variables, const std::string& name) {
        for (const json& variable : variables) {
            if (variable.value("name", "") == name) {
                return variable;
            }
        }
        return json{};
    }

    // Touched only by the test's main thread, the hook included.
    lua_State* L = nullptr;
    std::unique_ptr<DebugAdapterServer> server;
    static inline DebugAdapterServer* s_server = nullptr;
    // Atomic because the server's callback may set it from another thread while the hook reads it.
    static inline std::atomic<bool> s_maskChanged{false};
};

TEST_F(DebugAdapterServerTest, BreakpointStopsAndShowsStackLocalsAndTables) {
    StartServer();
    DapTestClient client;
    ASSERT_TRUE(client.Connect(server->Port()));
    // The handshake is written out step by step here, so that the capabilities can be checked and
    // attach can carry a sourceRoot.
    const int seq = client.Send("initialize", {{"adapterID", "test"}});
    const auto capabilities = client.WaitResponse(seq);
    ASSERT_TRUE(Ok(capabilities));
    EXPECT_TRUE((*capabilities)["body"].value("supportsConfigurationDoneRequest", false));
    // The event may come in while another message is awaited; the client keeps such messages, so
    // waiting for it afterwards still finds it.
    ASSERT_TRUE(client.WaitEvent("initialized"));
    ASSERT_TRUE(Ok(client.Request("attach", {{"sourceRoot", "/home/dev/project"}})));
    const auto set = client.Request("setBreakpoints", {{"source", {{"path", EDITOR_PATH}}},
                                                       {"breakpoints", {{{"line", 9}}, {{"line", 0}}}}});
    ASSERT_TRUE(Ok(set));
    // The fallback values are the opposite of what is expected, so a missing field fails both
    // checks.
    EXPECT_TRUE((*set)["body"]["breakpoints"][0].value("verified", false));
    EXPECT_FALSE((*set)["body"]["breakpoints"][1].value("verified", true));
    ASSERT_TRUE(Ok(client.Request("configurationDone")));
    // Read without polling, so the mask must be up to date by the time the response to
    // configurationDone has arrived.
    EXPECT_EQ(server->HookMask(), LUA_MASKLINE);

    const std::string error = RunWhileDriving(client, [&](DapTestClient& c) {
        const auto stopped = c.WaitEvent("stopped");
        ASSERT_TRUE(stopped);
        EXPECT_EQ((*stopped)["body"].value("reason", ""), "breakpoint");
        const auto threads = c.Request("threads");
        ASSERT_TRUE(Ok(threads));
        EXPECT_EQ((*threads)["body"]["threads"][0].value("name", ""), "main");

        const auto trace = c.Request("stackTrace", {{"threadId", 1}});
        ASSERT_TRUE(Ok(trace));
        // Refers into trace, which has to stay alive as long as frames is used.
        const json& frames = (*trace)["body"]["stackFrames"];
        ASSERT_GE(frames.size(), 2u);
        EXPECT_EQ(frames[0].value("line", 0), 9);
        EXPECT_EQ(frames[0]["source"].value("path", ""), EDITOR_PATH);
        EXPECT_EQ(frames[0]["source"].value("name", ""), "Battle.lua");
        EXPECT_EQ(frames[1].value("line", 0), 12);

        const auto scopes = c.Request("scopes", {{"frameId", frames[0]["id"]}});
        ASSERT_TRUE(Ok(scopes));
        const json& locals = (*scopes)["body"]["scopes"][0];
        EXPECT_EQ(locals.value("name", ""), "Locals");
        const auto variables = c.Request("variables", {{"variablesReference", locals["variablesReference"]}});
        ASSERT_TRUE(Ok(variables));
        EXPECT_EQ(Find((*variables)["body"]["variables"], "count").value("value", ""), "41");
        const json info = Find((*variables)["body"]["variables"], "info");
        // A nonzero reference marks a value that can be expanded with a further variables request.
        ASSERT_GT(info.value("variablesReference", 0), 0);

        const auto children = c.Request("variables", {{"variablesReference", info["variablesReference"]}});
        ASSERT_TRUE(Ok(children));
        const json& entries = (*children)["body"]["variables"];
        // Two positional entries, 10 and 20, plus the keys name and level. Lua gives string keys
        // no fixed order, so those two are looked up by name and not by position.
        ASSERT_EQ(entries.size(), 4u);
        EXPECT_EQ(entries[0].value("name", ""), "[1]");  // integer keys first, in order
        EXPECT_EQ(entries[0].value("value", ""), "10");
        EXPECT_EQ(entries[1].value("name", ""), "[2]");
        EXPECT_EQ(Find(entries, "name").value("value", ""), "\"hero\"");
        EXPECT_EQ(Find(entries, "level").value("type", ""), "number");

        // The second scope holds the upvalues. M is declared outside run but used in it, so it
        // shows up here and not among the locals.
        const auto upvalues = c.Request(
            "variables", {{"variablesReference", (*scopes)["body"]["scopes"][1]["variablesReference"]}});
        ASSERT_TRUE(Ok(upvalues));
        EXPECT_EQ(Find((*upvalues)["body"]["variables"], "M").value("type", ""), "table");

        // Dotted names and integer indexes are followed from the frame's locals: info.name gives
        // the quoted string, info[2] the second positional entry, 20.
        const auto evaluated =
            c.Request("evaluate", {{"expression", "info.name"}, {"frameId", frames[0]["id"]}});
        ASSERT_TRUE(Ok(evaluated));
        EXPECT_EQ((*evaluated)["body"].value("result", ""), "\"hero\"");
        const auto indexed = c.Request("evaluate", {{"expression", "info[2]"}, {"frameId", frames[0]["id"]}});
        ASSERT_TRUE(Ok(indexed));
        EXPECT_EQ((*indexed)["body"].value("result", ""), "20");
        // If this call were executed it would end the test process, so the refusal is visible even
        // before the response is checked.
        const auto code = c.Request("evaluate", {{"expression", "os.exit()"}, {"frameId", frames[0]["id"]}});
        ASSERT_TRUE(code);
        EXPECT_FALSE(code->value("success", true)) << "evaluation never runs code";
        // An unknown frame id gets a failure response, and the session stays usable for the
        // requests that follow.
        const auto badFrame = c.Request("scopes", {{"frameId", 999}});
        ASSERT_TRUE(badFrame);
        EXPECT_FALSE(badFrame->value("success", true));

        ASSERT_TRUE(Ok(c.Request("continue", {{"threadId", 1}})));
        // Once running, the stopped-only requests are refused, and references are gone.
        const auto late = c.Request("variables", {{"variablesReference", info["variablesReference"]}});
        ASSERT_TRUE(late);
        EXPECT_FALSE(late->value("success", true));
    });
    EXPECT_EQ(error, "");
    // 41 + 1 from M.add is 42, plus info.level 3 makes 45; inspecting the values changed nothing.
    EXPECT_EQ(GlobalInteger("result"), 45);
}

TEST_F(DebugAdapterServerTest, ValuesAreReadRawAndBounded) {
    StartServer();
    DapTestClient client;
    ASSERT_TRUE(client.Connect(server->Port()));
    ASSERT_TRUE(client.Handshake("/src/game/Values.lua", {7}));
    // In a raw string the backslashes reach Lua, which turns them into the bytes 255 and 254, not
    // valid UTF-8. The __index function raises an error, so a read that went through the metatable
    // would show.
    const char* values = R"(local big = {}
for i = 1, 1500 do big[i] = i end
local long = string.rep("x", 5000)
local bytes = "\255\254"
local hero = setmetatable({}, { __name = "Hero", __index = function() error("must not run") end })
ran = true
ran = false
)";
    const std::string error = RunWhileDriving(
        client,
        [&](DapTestClient& c) {
            ASSERT_TRUE(c.WaitEvent("stopped"));
            const auto scopes = c.Request("scopes", {{"frameId", 1}});
            ASSERT_TRUE(Ok(scopes));
            const auto locals = c.Request(
                "variables", {{"variablesReference", (*scopes)["body"]["scopes"][0]["variablesReference"]}});
            ASSERT_TRUE(Ok(locals)) << "bytes that are not UTF-8 still make valid JSON";
            const json& variables = (*locals)["body"]["variables"];
            // The 5000 characters are cut at MAX_STRING; the five extra bytes are what is put
            // around the text, two of them the quotes. If the limit grows to 5000 or more, this
            // test needs a longer string.
            EXPECT_EQ(Find(variables, "long").value("value", "").size(), LuaInspector::MAX_STRING + 5);
            // A starts-with check: the type name comes from __name in the metatable, and what
            // follows it can differ from run to run.
            EXPECT_EQ(Find(variables, "hero").value("value", "").rfind("Hero: ", 0), 0u);

            const auto big = c.Request(
                "variables", {{"variablesReference", Find(variables, "big")["variablesReference"]}});
            ASSERT_TRUE(Ok(big));
            const json& entries = (*big)["body"]["variables"];
            // The extra entry is the summary line. With 1500 elements and 500 reported as left
            // out, MAX_CHILDREN has to be 1000 for the text below to match.
            ASSERT_EQ(entries.size(), static_cast<std::size_t>(LuaInspector::MAX_CHILDREN) + 1);
            EXPECT_EQ(entries.back().value("value", ""), "500 more entries not shown");

            const auto missing = c.Request("evaluate", {{"expression", "hero.anything"}, {"frameId", 1}});
            ASSERT_TRUE(Ok(missing));
            EXPECT_EQ((*missing)["body"].value("result", ""), "nil") << "__index is not called";
            // The table itself is empty, yet its metatable is offered as a child entry, so it can
            // be inspected too.
            const auto hero = c.Request(
                "variables", {{"variablesReference", Find(variables, "hero")["variablesReference"]}});
            ASSERT_TRUE(Ok(hero));
            EXPECT_EQ(Find((*hero)["body"]["variables"], "(metatable)").value("type", ""), "table");
            ASSERT_TRUE(Ok(c.Request("continue", {{"threadId", 1}})));
        },
        values, "game/Values.lua");
    EXPECT_EQ(error, "");
}

TEST_F(DebugAdapterServerTest, StepInOverAndOutFollowTheCallDepth) {
    StartServer();
    DapTestClient client;
    ASSERT_TRUE(client.Connect(server->Port()));
    ASSERT_TRUE(client.Handshake(EDITOR_PATH, {9}));

    const std::string error = RunWhileDriving(client, [&](DapTestClient& c) {
        // Returns -1 on failure because ASSERT macros cannot be used in a lambda that returns a
        // value; no real line matches it.
        const auto topLine = [&]() -> int {
            const auto trace = c.Request("stackTrace", {{"threadId", 1}});
            if (!Ok(trace) || (*trace)["body"]["stackFrames"].empty()) {
                return -1;
            }
            return (*trace)["body"]["stackFrames"][0].value("line", -1);
        };
        // Sends one step command and waits for the stop it causes. The texts "refused" and "no
        // stop" tell a rejected command from a missing event in the failure output.
        const auto step = [&](const char* command) -> std::string {
            if (!Ok(c.Request(command, {{"threadId", 1}}))) {
                return "refused";
            }
            const auto stopped = c.WaitEvent("stopped");
            return stopped ? (*stopped)["body"].value("reason", "") : "no stop";
        };
        ASSERT_TRUE(c.WaitEvent("stopped"));
        ASSERT_EQ(topLine(), 9);
        ASSERT_EQ(step("stepIn"), "step");
        EXPECT_EQ(topLine(), 3);  // inside M.add
        ASSERT_EQ(step("next"), "step");
        EXPECT_EQ(topLine(), 4);
        ASSERT_EQ(step("stepOut"), "step");
        EXPECT_EQ(topLine(), 10);  // back in run, past the call's line
        const auto trace = c.Request("stackTrace", {{"threadId", 1}});
        ASSERT_TRUE(Ok(trace));
        const auto scopes = c.Request("scopes", {{"frameId", (*trace)["body"]["stackFrames"][0]["id"]}});
        ASSERT_TRUE(Ok(scopes));
        const auto locals = c.Request(
            "variables", {{"variablesReference", (*scopes)["body"]["scopes"][0]["variablesReference"]}});
        ASSERT_TRUE(Ok(locals));
        EXPECT_EQ(Find((*locals)["body"]["variables"], "count").value("value", ""), "42");
        ASSERT_TRUE(Ok(c.Request("continue", {{"threadId", 1}})));
    });
    EXPECT_EQ(error, "");
    EXPECT_EQ(GlobalInteger("result"), 45);
}

TEST_F(DebugAdapterServerTest, StepOverDoesNotStopInsideTheCall) {
    StartServer();
    DapTestClient client;
    ASSERT_TRUE(client.Connect(server->Port()));
    ASSERT_TRUE(client.Handshake(EDITOR_PATH, {9}));
    const std::string error = RunWhileDriving(client, [&](DapTestClient& c) {
        ASSERT_TRUE(c.WaitEvent("stopped"));
        ASSERT_TRUE(Ok(c.Request("next", {{"threadId", 1}})));
        ASSERT_TRUE(c.WaitEvent("stopped"));
        const auto trace = c.Request("stackTrace", {{"threadId", 1}});
        ASSERT_TRUE(Ok(trace));
        EXPECT_EQ((*trace)["body"]["stackFrames"][0].value("line", 0), 10);
        // Without a sourceRoot, files are named as the editor named them in setBreakpoints.
        EXPECT_EQ((*trace)["body"]["stackFrames"][0]["source"].value("path", ""), EDITOR_PATH);
        ASSERT_TRUE(Ok(c.Request("continue", {{"threadId", 1}})));
    });
    EXPECT_EQ(error, "");
}

TEST_F(DebugAdapterServerTest, DeepStacksArePagedAndSteppedOutOf) {
    StartServer();
    DapTestClient client;
    ASSERT_TRUE(client.Connect(server->Port()));
    ASSERT_TRUE(client.Handshake("/src/game/Deep.lua", {6}));
    const char* deep = R"(local function down(n)
  if n > 0 then
    local below = down(n - 1)
    return below + 1
  end
  return 0
end
depth = down(300)
)";
    const std::string error = RunWhileDriving(
        client,
        [&](DapTestClient& c) {
            // Returns the number of frames in the reply and sets total to whether totalFrames was
            // sent. A failed request gives 0 and leaves total as it was.
            const auto frameCount = [&](const json& arguments, bool& total) -> std::size_t {
                const auto trace = c.Request("stackTrace", arguments);
                if (!Ok(trace)) {
                    return 0;
                }
                total = (*trace)["body"].contains("totalFrames");
                return (*trace)["body"]["stackFrames"].size();
            };
            ASSERT_TRUE(c.WaitEvent("stopped"));
            // Starts as true, so the EXPECT_FALSE below shows that the reply really set it.
            bool total = true;
            EXPECT_EQ(frameCount({{"threadId", 1}}, total), 200u) << "one page at most";
            EXPECT_FALSE(total);
            // 301 frames of down and the main chunk.
            EXPECT_EQ(frameCount({{"threadId", 1}, {"startFrame", 200}, {"levels", 200}}, total), 102u);
            // 302 frames less the 200 skipped leaves 102. This page reaches the end of the stack,
            // so the total is now known and sent.
            EXPECT_TRUE(total);
            // A start past the end gives an empty page. The two numbers added together exceed a
            // 32-bit int, so the range must not be worked out by plain int addition.
            EXPECT_EQ(frameCount({{"threadId", 1}, {"startFrame", 1000000}, {"levels", 2147483647}}, total),
                      0u);
            // An empty list replaces the file's breakpoints with none. Only the step request is
            // then left to keep line events on.
            ASSERT_TRUE(Ok(c.Request(
                "setBreakpoints", {{"source", {{"path", "/src/game/Deep.lua"}}}, {"lines", json::array()}})));
            ASSERT_TRUE(Ok(c.Request("stepOut", {{"threadId", 1}})));
            ASSERT_TRUE(c.WaitEvent("stopped"));
            // The innermost down has returned, leaving 300 of them and the main chunk: 301 less
            // 200 is 101.
            EXPECT_EQ(frameCount({{"threadId", 1}, {"startFrame", 200}, {"levels", 200}}, total), 101u)
                << "one level up";
            ASSERT_TRUE(Ok(c.Request("continue", {{"threadId", 1}})));
        },
        deep, "game/Deep.lua");
    EXPECT_EQ(error, "");
    EXPECT_EQ(GlobalInteger("depth"), 300);
}

TEST_F(DebugAdapterServerTest, DisconnectResumesAndClearsBreakpoints) {
    StartServer();
    EXPECT_EQ(server->HookMask(), 0) << "no client: the game pays nothing";
    DapTestClient client;
    ASSERT_TRUE(client.Connect(server->Port()));
    ASSERT_TRUE(client.Handshake());
    EXPECT_EQ(server->HookMask(), 0) << "a client without breakpoints needs no line events";
    // Uses the plain "lines" list instead of "breakpoints", and comes after configurationDone;
    // both have to work.
    ASSERT_TRUE(Ok(client.Request("setBreakpoints", {{"source", {{"path", EDITOR_PATH}}}, {"lines", {3}}})));
    EXPECT_EQ(server->HookMask(), LUA_MASKLINE);

    const std::string error = RunWhileDriving(client, [&](DapTestClient& c) {
        ASSERT_TRUE(c.WaitEvent("stopped"));
        ASSERT_TRUE(Ok(c.Request("disconnect")));
        EXPECT_TRUE(c.WaitClosed());
    });
    EXPECT_EQ(error, "");
    EXPECT_EQ(GlobalInteger("result"), 45);
    // Polled because the network thread clears the session in its own time after the connection
    // closes.
    EXPECT_TRUE(Eventually([&] { return server->HookMask() == 0; }));

    // A new client starts without the old breakpoints: the chunk runs through.
    DapTestClient next;
    ASSERT_TRUE(next.Connect(server->Port()));
    ASSERT_TRUE(next.Handshake());
    EXPECT_EQ(Run(BATTLE), "");
    EXPECT_EQ(GlobalInteger("result"), 45);
}

TEST_F(DebugAdapterServerTest, ClientThatDropsWhileStoppedReleasesTheGame) {
    StartServer();
    DapTestClient client;
    ASSERT_TRUE(client.Connect(server->Port()));
    ASSERT_TRUE(client.Handshake(EDITOR_PATH, {4}));
    // The driver closes the socket without a disconnect request.
    const std::string error =
        RunWhileDriving(client, [&](DapTestClient& c) { ASSERT_TRUE(c.WaitEvent("stopped")); });
    EXPECT_EQ(error, "");
    EXPECT_EQ(GlobalInteger("result"), 45);
}

// Shared between the Lua thread, which counts in Released, and the driver thread, which watches
// the count and sets the release. They are globals because Released is a plain C function for Lua.
std::atomic<int> s_ticks{0};
std::atomic<bool> s_release{false};

// The pause test's loop condition: true once the test releases it, or after a bound so that
// a failing test still ends.
int Released(lua_State* state) {
    static auto start = std::chrono::steady_clock::now();
    // The first call of each run restarts the clock. The static alone would keep the time of an
    // earlier run in the same process, and the ten-second bound would already be used up.
    if (++s_ticks == 1) {
        start = std::chrono::steady_clock::now();
    }
    lua_pushboolean(state,
                    s_release.load() || std::chrono::steady_clock::now() - start > std::chrono::seconds(10));
    return 1;
}

TEST_F(DebugAdapterServerTest, PauseStopsARunningLoop) {
    StartServer();
    s_ticks = 0;
    s_release = false;
    // Registered before the driver thread starts, while nothing else is running on the state.
    lua_register(L, "released", Released);
    DapTestClient client;
    ASSERT_TRUE(client.Connect(server->Port()));
    ASSERT_TRUE(client.Handshake());
    const char* loop = "local turns = 0\nwhile not released() do\n  turns = turns + 1\nend\nresult = turns\n";
    const std::string error = RunWhileDriving(
        client,
        [&](DapTestClient& c) {
            // Waits for the loop to call released once, so the pause request meets a script that
            // is really running.
            ASSERT_TRUE(Eventually([] { return s_ticks > 0; }));
            // With no breakpoints the debugger's mask is 0 at this point, so the request reaches
            // the loop through the hook's count event.
            ASSERT_TRUE(Ok(c.Request("pause", {{"threadId", 1}})));
            const auto stopped = c.WaitEvent("stopped");
            ASSERT_TRUE(stopped);
            EXPECT_EQ((*stopped)["body"].value("reason", ""), "pause");
            const auto trace = c.Request("stackTrace", {{"threadId", 1}});
            ASSERT_TRUE(Ok(trace));
            const int line = (*trace)["body"]["stackFrames"][0].value("line", 0);
            // Where the loop is when the pause lands is a matter of timing, so each of its lines
            // is accepted.
            EXPECT_TRUE(line >= 2 && line <= 4) << line;
            // Set while Lua is stopped, so after continue the loop ends at its next condition
            // check and not at the time bound.
            s_release = true;
            ASSERT_TRUE(Ok(c.Request("continue", {{"threadId", 1}})));
            EXPECT_TRUE(Eventually([&] { return server->HookMask() == 0; })) << "pause is one-shot";
        },
        loop);
    EXPECT_EQ(error, "");
    EXPECT_GT(GlobalInteger("result"), 0);
}

TEST_F(DebugAdapterServerTest, BadRequestsAreAnsweredAndTheClientStays) {
    StartServer();
    DapTestClient client;
    ASSERT_TRUE(client.Connect(server->Port()));
    ASSERT_TRUE(client.Handshake());
    struct Case {
        const char* command;
        json arguments;
        const char* message;
    };
    // Covers an unknown command, missing or wrongly typed arguments, requests that need a stopped
    // game, and an unsupported feature. Messages are compared as substrings, so the server may add
    // detail around them.
    const Case cases[] = {
        {"frobnicate", json::object(), "unsupported command: frobnicate"},
        {"setBreakpoints", json::object(), "invalid arguments for setBreakpoints"},
        {"setBreakpoints", {{"source", {{"path", 7}}}}, "invalid arguments for setBreakpoints"},
        {"setBreakpoints",
         {{"source", {{"path", "/a.lua"}}}, {"breakpoints", {{{"line", "x"}}}}},
         "invalid arguments"},
        {"stackTrace", {{"threadId", 1}}, "not stopped"},
        {"variables", {{"variablesReference", 1}}, "not stopped"},
        {"next", {{"threadId", 1}}, "not stopped"},
        {"setExceptionBreakpoints", {{"filters", {"uncaught"}}}, "not supported"},
    };
    for (const Case& c : cases) {
        const auto response = client.Request(c.command, c.arguments);
        // A timeout ends the test here, while a wrong answer below is only recorded and the
        // remaining cases still run.
        ASSERT_TRUE(response) << c.command;
        EXPECT_FALSE(response->value("success", true)) << c.command;
        EXPECT_NE(response->value("message", "").find(c.message), std::string::npos) << response->dump();
    }
    EXPECT_TRUE(Ok(client.Request("threads")));
    EXPECT_TRUE(Ok(client.Request("continue", {{"threadId", 1}}))) << "continue while running is harmless";
}

TEST_F(DebugAdapterServerTest, MalformedInputClosesOnlyThatClient) {
    StartServer();
    // The stated lengths match the bodies where a body is meant to be read: "not json" is 8 bytes
    // and "[1,2]" is 5, so the content itself is rejected. The last input never ends its header,
    // so only a limit on header size can close that connection.
    const std::string cases[] = {
        "Content-Length: abc\r\n\r\n",
        "Content-Length: 99999999\r\n\r\n",
        "Content-Type: application/json\r\n\r\n{}",
        "Content-Length: 8\r\n\r\nnot json",
        "Content-Length: 5\r\n\r\n[1,2]",
        "Content-Length: 26\r\n\r\n{\"seq\":1,\"type\":\"request\"}",
        "X: " + std::string(4000, 'x'),
    };
    for (const std::string& input : cases) {
        // Cleared for each input, so every case has to produce its own log line and cannot pass on
        // an earlier one.
        Log().Clear();
        DapTestClient client;
        ASSERT_TRUE(client.Connect(server->Port()));
        client.SendRaw(input);
        EXPECT_TRUE(client.WaitClosed()) << input.substr(0, 40);
        // Polled because the line is logged on the server's side, and the client may see the close
        // first.
        EXPECT_TRUE(Eventually([&] { return Log().Contains("script debugger: closing the client"); }))
            << input.substr(0, 40);
    }
    DapTestClient healthy;
    ASSERT_TRUE(healthy.Connect(server->Port()));
    EXPECT_TRUE(healthy.Handshake());
}

TEST_F(DebugAdapterServerTest, SecondClientIsRefused) {
    StartServer();
    DapTestClient first;
    ASSERT_TRUE(first.Connect(server->Port()));
    ASSERT_TRUE(first.Handshake());
    DapTestClient second;
    // Connecting succeeds even for a refused client; the refusal shows as the server closing the
    // connection right after.
    ASSERT_TRUE(second.Connect(server->Port()));
    EXPECT_TRUE(second.WaitClosed());
    EXPECT_TRUE(Eventually([&] { return Log().Contains("refused a second client"); }));
    EXPECT_TRUE(Ok(first.Request("threads")));
}

TEST_F(DebugAdapterServerTest, OnlyLoopbackAddressesAreServed) {
    struct Case {
        const char* address;
        const char* error;
    };
    const Case refused[] = {
        {"0.0.0.0", "only a loopback address"}, {"192.168.1.20", "only a loopback address"},
        {"::", "only a loopback address"},      {"localhost", "is not an IP address"},
        {"", "is not an IP address"},
    };
    for (const Case& c : refused) {
        DebugAdapterServer refusedServer(L, {c.address, 0});
        std::string error;
        EXPECT_FALSE(refusedServer.Start(error)) << c.address;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // A failed start leaves no port behind, so 0 still means not listening.
        EXPECT_EQ(refusedServer.Port(), 0);
    }
    DebugAdapterServer loopback(L, {"127.0.0.1", 0});
    std::string error;
    EXPECT_TRUE(loopback.Start(error)) << error;
    EXPECT_FALSE(loopback.Start(error)) << "already running";
}

TEST_F(DebugAdapterServerTest, StopTellsTheClientAndReleasesAStoppedGame) {
    StartServer();
    DapTestClient client;
    ASSERT_TRUE(client.Connect(server->Port()));
    ASSERT_TRUE(client.Handshake(EDITOR_PATH, {9}));
    // The main thread is held inside the hook during the stop, so both the wait and the Stop call
    // need a second thread. The client goes back to the main thread only after the join.
    std::thread stopper([&] {
        // Stop from another thread while the main thread is stopped at the breakpoint.
        if (client.WaitEvent("stopped")) {
            server->Stop();
        }
    });
    EXPECT_EQ(Run(BATTLE), "");
    stopper.join();
    EXPECT_EQ(GlobalInteger("result"), 45);
    // These messages were sent before the connection closed and can still be read after Stop has
    // returned.
    EXPECT_TRUE(client.WaitEvent("terminated"));
    const auto exited = client.WaitEvent("exited");
    ASSERT_TRUE(exited);
    EXPECT_EQ((*exited)["body"].value("exitCode", -1), 0);
    EXPECT_TRUE(client.WaitClosed());
    EXPECT_EQ(server->Port(), 0);
    EXPECT_EQ(server->HookMask(), 0);

    std::string error;
    // The same object can start again after Stop. The configured port is 0, so the client asks for
    // the port anew.
    ASSERT_TRUE(server->Start(error)) << "the server starts again: " << error;
    DapTestClient again;
    ASSERT_TRUE(again.Connect(server->Port()));
    EXPECT_TRUE(again.Handshake());
}

}  // namespace
