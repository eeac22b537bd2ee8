#pragma once
// ScriptReload: puts changed hot-fix modules into the running domain without a restart.
//
//   auto result = Script::ScriptReload::Apply(built.assembly, built.symbols);  // a new build
//   Script::ScriptReload::SetSourceFolder("sample/hotfix");   // what ReloadSources builds from
//   auto result = Script::ScriptReload::ReloadSources();      // build the folder, then Apply
//   if (!result.ok) print(result.error);                      // "Hotfix/Lobby.lua:12: ..."
//
// Apply compares each module of the new assembly with the loaded one and re-runs only the
// modules whose source changed (and the new ones), in assembly order:
//   - every changed module is compiled first; a syntax error changes nothing;
//   - while they run, class(name, ...) of a class that already exists gives back the existing
//     class table with its base and interfaces re-pointed, so the module's method definitions
//     replace the old ones in place and live objects (whose metatable is that table) keep
//     their fields and run the new code from their next call;
//   - a module that fails while running (a load error) rolls back: the classes it and the
//     other changed modules touched get their old fields back, classes they created are
//     dropped, and the old modules stay loaded;
//   - after a successful run the behaviour adaptors of live scene objects look their Awake,
//     Start and Update up again (their script objects stay), the domain's assembly and
//     symbols become the new ones, and "Hotfix.Global"."OnReload"(names) is called when the
//     game defines it (a failure there is logged; the reload stands).
// A failed reload is logged as an error ("script reload failed, the old code keeps running:
// Hotfix/Lobby.lua:3: ...") and returned. What does not change: closures made by the old code (callbacks
// handed to native code, event listeners, upvalues of functions stored elsewhere) keep running the old code;
// coroutines and async functions in flight finish in the old code; a module's top-level
// assignments run again (static fields written at the top are reset unless the module keeps
// them, e.g. `Cls.state = Cls.state or {}`); functions deleted from a source stay defined
// until the next start; modules removed from the folder stay loaded. Main thread only.
#include <string>
#include <vector>

#include "script/ScriptAssembly.h"
#include "script/ScriptSymbols.h"

namespace Script {

struct ReloadResult {
    bool ok = false;
    std::vector<std::string> changed;  // the modules re-run (empty: nothing differed)
    std::string error;                 // the first failure, with the file and line
};

class ScriptReload {
public:
    // Runs the changed modules of assembly into the domain (see above). Needs a loaded assembly.
    static ReloadResult Apply(ScriptAssembly assembly, ScriptSymbols symbols);

    // The folder of .lua sources that ReloadSources builds (AssemblyBuilder::FromFolder).
    static void SetSourceFolder(const std::string& folder);
    static const std::string& SourceFolder();
    // Builds the source folder and applies the result; a build error is returned as is.
    static ReloadResult ReloadSources();
    // The result of the last Apply, and how many reloads succeeded this run.
    static const ReloadResult& LastResult();
    static int ReloadCount();
};

}  // namespace Script
