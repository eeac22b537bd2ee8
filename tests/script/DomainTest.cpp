/*
 * Tests the script domain from its restricted standard library to the packaging of hot-fix code.
 * Modules and their symbols are built in memory or from a folder, written to bytes and read back,
 * and malformed input has to be refused at the reading or building step. Other tests load an
 * assembly, run its modules and call into them, checking that errors name the original Lua file
 * and line. The rest cover the instruction budget and the main-thread rule, both of which the
 * domain enforces itself.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "ScriptTestSupport.h"
#include "script/AssemblyBuilder.h"
#include "script/ScriptAssembly.h"
#include "script/ScriptClass.h"
#include "script/ScriptSymbols.h"

namespace {

using QovTest::ScriptTest;
using Script::AssemblyError;
using Script::ScriptAssembly;
using Script::ScriptSymbols;

// Keeps the given order and checks nothing, so tests can build assemblies with bad or repeated
// names and leave the refusal to Read.
ScriptAssembly MakeAssembly(std::vector<std::pair<std::string, std::string>> modules) {
    ScriptAssembly a;
    for (auto& [name, source] : modules)
        a.modules.push_back({name, source});
    return a;
}

// Derives the file path from the module name, so "Hotfix.Global" becomes "Hotfix/Global.lua". The
// source goes in as well, because symbols are later compared with their assembly line by line.
ScriptSymbols SymbolsFor(const ScriptAssembly& a) {
    ScriptSymbols s;
    for (const auto& m : a.modules) {
        std::string path = m.name;
        std::replace(path.begin(), path.end(), '.', '/');
        s.modules.push_back(ScriptSymbols::Describe(m.name, path + ".lua", m.source));
    }
    return s;
}

TEST_F(ScriptTest, StandardLibrariesLeaveOutFilesProcessesAndNativeCode) {
    for (const char* name :
         {"io", "dofile", "loadfile", "os.execute", "os.exit", "os.remove", "os.rename", "os.getenv",
          "os.tmpname", "package.loadlib", "package.searchpath", "debug.sethook"}) {
        // An expression such as os.execute == nil also needs the os table to exist: indexing a
        // missing table would raise an error and make Run throw.
        EXPECT_TRUE(Run(std::string("return ") + name + " == nil").AsBool()) << name;
    }
    EXPECT_TRUE(Run("return type(os.time()) == 'number' and type(string.format) == 'function'").AsBool());
    // The chain reaches its last operand only if no library is nil, and the final true gives
    // AsBool a real boolean.
    EXPECT_TRUE(Run("return coroutine and table and math and utf8 and true").AsBool());
    // require finds nothing outside the assembly: no file-system or C-library searchers.
    const auto error = Error("require('os')  require('nonexistent_module')");
    EXPECT_NE(error.find("no module 'nonexistent_module' in the hot-fix assembly"), std::string::npos)
        << error;
    // Stock Lua installs four searchers, including those for Lua files and C libraries.
    EXPECT_EQ(Run("return #package.searchers").AsInteger(), 2);
}

TEST_F(ScriptTest, BytecodeIsRefusedByLoadAndByTheAssemblyReader) {
    // load() always compiles text: a dumped function is refused, whatever mode is asked for.
    const auto error =
        Error("local f = load(string.dump(function() return 1 end), 'x', 'b') assert(f, 'refused') ");
    EXPECT_NE(error.find("refused"), std::string::npos) << error;
    EXPECT_TRUE(
        Run("local f, e = load(string.dump(function() end)) return f == nil and e:find('binary') ~= nil")
            .AsBool());

    // ESC followed by "Lua" is the signature that opens a precompiled chunk. Write lets it
    // through, so the refusal comes from Read.
    auto a = MakeAssembly({{"Hotfix.Global", "\x1bLua\x54"}});
    EXPECT_THROW(ScriptAssembly::Read(a.Write()), AssemblyError);
}

TEST_F(ScriptTest, AssemblyRoundTripsAndEveryMalformedFileIsRefused) {
    auto a = MakeAssembly({{"Hotfix.Global", "return 1"}, {"Hotfix.Util", "local x = 1\nreturn x\n"}});
    const auto bytes = a.Write();
    const auto back = ScriptAssembly::Read(bytes);
    ASSERT_EQ(back.modules.size(), 2u);
    EXPECT_EQ(back.modules[1].source, a.modules[1].source);

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    auto withVersion = bytes;
    // Only the byte at offset 8 changes; the magic at the start stays valid, so the refusal has to
    // come from the version.
    withVersion[8] = 2;
    auto truncated = bytes;
    // Together with the extra byte below, this checks both directions: a file may end neither
    // before nor after its content.
    truncated.resize(bytes.size() - 3);
    auto trailing = bytes;
    trailing.push_back(0);
    std::vector<Case> cases = {
        {"empty", {}},
        {"bad magic", std::vector<std::uint8_t>(bytes.begin(), bytes.end())},
        {"version 2", withVersion},
        {"truncated", truncated},
        {"trailing", trailing},
        {"bad name", MakeAssembly({{"../evil", "return 1"}}).Write()},
        {"repeated", MakeAssembly({{"A", "return 1"}, {"A", "return 2"}}).Write()},
    };
    // The index is tied to the order of the list above: a case inserted before "bad magic" would
    // have its own bytes overwritten instead.
    cases[1].bytes[0] = 'X';
    for (const auto& c : cases)
        EXPECT_THROW(ScriptAssembly::Read(c.bytes), AssemblyError) << c.what;

    // Symbols must match their assembly module for module and line for line.
    auto symbols = SymbolsFor(a);
    EXPECT_NO_THROW(ScriptSymbols::Read(symbols.Write(), a));
    auto other = a;
    // Module names and count stay equal, so only the changed source lines can cause the mismatch.
    other.modules[1].source += "\nreturn 2";
    EXPECT_THROW(ScriptSymbols::Read(symbols.Write(), other), AssemblyError);
    EXPECT_THROW(ScriptSymbols::Read({'{', '}'}, a), AssemblyError);
    auto badPath = symbols;
    badPath.modules[0].path = "../x.lua";
    EXPECT_THROW(ScriptSymbols::Read(badPath.Write(), a), AssemblyError);
}

TEST_F(ScriptTest, ModulesRunFromTheAssemblyAndTracebacksNameTheSourceFileAndLine) {
    auto a = MakeAssembly({{"Hotfix.Global",
                            "local G = class('Hotfix.Global')\n"
                            "function G.Fail()\n"
                            "  local x = nil\n"
                            "  return x.field\n"
                            "end\n"}});
    Script::ScriptDomain::LoadAssembly(a, SymbolsFor(a));
    // The class is created by the module's body, so the modules have to run before Invoke can find
    // Hotfix.Global.
    Script::ScriptDomain::RunModules();
    try {
        Script::ScriptClass::Invoke("Hotfix.Global", "Fail", {}, {});
        FAIL() << "no error";
    } catch (const Script::ScriptException& e) {
        EXPECT_NE(e.Message().find("Hotfix/Global.lua:4:"), std::string::npos) << e.Message();
        EXPECT_NE(e.StackTrace().find("Hotfix/Global.lua:4: in"), std::string::npos) << e.StackTrace();
    }
}

TEST_F(ScriptTest, AFailedLoadLeavesNothingLoaded) {
    // The good module comes first on purpose: if modules were registered one at a time, Hotfix.A
    // would already be in package.preload when Hotfix.B fails to compile.
    auto a = MakeAssembly({{"Hotfix.A", "return 1"}, {"Hotfix.B", "this is not lua"}});
    EXPECT_THROW(Script::ScriptDomain::LoadAssembly(a, SymbolsFor(a)), Script::ScriptException);
    EXPECT_FALSE(Script::ScriptDomain::IsAssemblyLoaded());
    EXPECT_TRUE(Run("return package.preload['Hotfix.A'] == nil").AsBool());
}

TEST_F(ScriptTest, RunawayScriptIsAbortedWithAClearErrorAndTheDomainStaysUsable) {
    Script::ScriptDomain::SetInstructionLimit(200000);
    const auto error = Error("while true do end");
    EXPECT_NE(error.find("instruction limit"), std::string::npos) << error;
    // The budget is per entry: the next call gets a fresh one; coroutines are covered too.
    EXPECT_EQ(Run("local n = 0 for i = 1, 1000 do n = n + i end return n").AsInteger(), 500500);
    const auto inCoroutine = Error("local co = coroutine.wrap(function() while true do end end) co()");
    EXPECT_NE(inCoroutine.find("instruction limit"), std::string::npos) << inCoroutine;
    // Zero lifts the limit. The next loop makes 300000 passes of at least one instruction each,
    // which the former limit would have cut off.
    Script::ScriptDomain::SetInstructionLimit(0);
    EXPECT_EQ(Run("local n = 0 for i = 1, 300000 do n = n + 1 end return n").AsInteger(), 300000);
}

TEST_F(ScriptTest, ScriptCodeOffTheMainThreadIsRefused) {
    std::string error;
    // The fixture recorded the test's own thread as the main one, so any other thread must be
    // refused. The exception is caught inside the lambda because one that leaves a std::thread
    // function terminates the process.
    std::thread([&] {
        try {
            Script::ScriptDomain::CheckThread();
        } catch (const std::exception& e) {
            error = e.what();
        }
    }).join();
    EXPECT_NE(error.find("main thread"), std::string::npos);
}

TEST_F(ScriptTest, BuilderMakesModulesFromAFolderAndRefusesBadSources) {
    const auto dir = QovTest::MakeTempDir("hotfix-src");
    std::filesystem::create_directories(dir / "Hotfix");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the builder reads it.
    std::ofstream(dir / "Hotfix/Global.lua") << "local G = class('Hotfix.Global')\nreturn G\n";
    std::ofstream(dir / "notes.txt") << "ignored";
    auto built = Script::AssemblyBuilder::FromFolder(dir.string());
    ASSERT_EQ(built.assembly.modules.size(), 1u);
    // The folder becomes the first part of the module name, and notes.txt yields no module.
    EXPECT_EQ(built.assembly.modules[0].name, "Hotfix.Global");
    EXPECT_EQ(built.symbols.modules[0].path, "Hotfix/Global.lua");
    Script::AssemblyBuilder::WriteContent(built, (dir / "out").string());
    std::ifstream dll(dir / "out/HotUpdateScripts.dll.bytes", std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(dll)), {});
    EXPECT_EQ(ScriptAssembly::Read(bytes).modules.size(), 1u);

    std::ofstream(dir / "Hotfix/Broken.lua") << "function (";
    EXPECT_THROW(Script::AssemblyBuilder::FromFolder(dir.string()), AssemblyError);
    // Without this removal the next refusal could still come from Broken.lua and would prove
    // nothing about the dumped file.
    std::filesystem::remove(dir / "Hotfix/Broken.lua");
    // The letter T is byte 0x54, so the file holds the same five bytes as the module refused by
    // Read in the bytecode test.
    std::ofstream(dir / "Hotfix/Dumped.lua", std::ios::binary) << "\x1bLuaT";
    EXPECT_THROW(Script::AssemblyBuilder::FromFolder(dir.string()), AssemblyError);
}

}  // namespace
