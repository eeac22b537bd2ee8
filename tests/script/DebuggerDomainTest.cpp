// The debugger attached to the script domain: its events come through the domain's one hook,
// and breakpoints name the original file through the symbols' chunk names.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ScriptTestSupport.h"
#include "async/Await.h"
#include "debugger/DapTestClient.h"
#include "script/ScriptClass.h"

namespace {

using nlohmann::json;

// Drives a real debugging session over a loopback socket: a Lua module is loaded with its symbols,
// the debugger is started, and a second thread plays the editor. The main thread steps frames and
// then calls the script, which stays stopped at the breakpoint until the driver thread sends
// continue. The threads hand over through the ready flag, and what the driver saw is checked after
// the join.
const char* const kSource =
    "local G = class('Hotfix.Global')\n"
    "function G.Sum(n)\n"
    "  local total = 0\n"
    "  for i = 1, n do\n"
    "    total = total + i\n"
    "  end\n"
    "  return total\n"
    "end\n";

// Gives an empty object when no variable has that name, so a chained value() call falls back to
// its default instead of throwing.
json Find(const json& variables, const std::string& name) {
    for (const json& v : variables)
        if (v.value("name", "") == name) return v;
    return json::object();
}

class DebuggerDomainTest : public QovTest::ScriptTest {};

TEST_F(DebuggerDomainTest, ABreakpointInAnAssemblyModuleStopsShowsALocalAndContinues) {
    Script::ScriptAssembly assembly;
    assembly.modules.push_back({"Hotfix.Global", kSource});
    Script::ScriptSymbols symbols;
    symbols.modules.push_back(Script::ScriptSymbols::Describe("Hotfix.Global", "Hotfix/Global.lua", kSource));
    Script::ScriptDomain::LoadAssembly(assembly, symbols);
    Script::ScriptDomain::RunModules();

    std::uint16_t port = 0;
    std::string error;
    ASSERT_TRUE(Script::ScriptDomain::StartDebugger("127.0.0.1", port, error)) << error;
    ASSERT_NE(port, 0);
    std::uint16_t other = 0;
    EXPECT_FALSE(Script::ScriptDomain::StartDebugger("0.0.0.0", other, error));  // loopback only
    // The assignment yields port itself, so the call gets a reference to the variable just reset
    // to 0, and the client connects to whatever port is written back.
    ASSERT_TRUE(Script::ScriptDomain::StartDebugger("127.0.0.1", port = 0, error)) << error;

    QovTest::DapTestClient client;
    std::atomic<bool> ready{false};
    std::string seenSource, seenTotal;
    int seenLine = 0;
    std::thread driver([&] {
        if (client.Connect(port) && client.Handshake("Hotfix/Global.lua", {5})) {
            ready = true;
            if (const auto stopped = client.WaitEvent("stopped")) {
                const auto stack = client.Request("stackTrace", {{"threadId", 1}});
                if (stack && !(*stack)["body"]["stackFrames"].empty()) {
                    const json& top = (*stack)["body"]["stackFrames"][0];
                    seenSource = top["source"].value("path", "");
                    seenLine = top.value("line", 0);
                    const auto scopes = client.Request("scopes", {{"frameId", top["id"]}});
                    if (scopes && !(*scopes)["body"]["scopes"].empty()) {
                        const auto locals = client.Request(
                            "variables",
                            {{"variablesReference", (*scopes)["body"]["scopes"][0]["variablesReference"]}});
                        if (locals)
                            seenTotal = Find((*locals)["body"]["variables"], "total").value("value", "");
                    }
                }
                client.Request("setBreakpoints",
                               {{"source", {{"path", "Hotfix/Global.lua"}}}, {"breakpoints", json::array()}});
                client.Request("continue", {{"threadId", 1}});
            }
        } else {
            // Also set when connecting or the handshake fails, which ends the main thread's wait
            // early.
            ready = true;
        }
    });
    // The hook the debugger asks for is installed on this thread, in a later frame.
    const bool attached = Async::StepUntilRealtime([&] { return ready.load(); }, 10);
    EXPECT_TRUE(attached);
    Script::ScriptValue sum;
    if (attached) {
        StepFrames(2);
        EXPECT_NE(lua_gethookmask(L) & LUA_MASKLINE, 0);
        sum = Script::ScriptClass::Invoke("Hotfix.Global", "Sum", {}, {3});
    }
    // The seen values are plain variables written by the driver, so they may be read only after
    // this join.
    driver.join();
    client.Close();
    EXPECT_EQ(sum.AsInteger(), 6);
    EXPECT_NE(seenSource.find("Hotfix/Global.lua"), std::string::npos) << seenSource;
    EXPECT_EQ(seenLine, 5);
    // A line breakpoint stops before its line runs: on the first pass nothing has been added to
    // total yet.
    EXPECT_EQ(seenTotal, "0");
}

}  // namespace
