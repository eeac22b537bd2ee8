#pragma once
// AssemblyBuilder: makes a hot-fix assembly and its symbols from a folder of .lua files.
//
// Every "*.lua" file below the folder becomes one module, in path order: "Hotfix/Global.lua"
// is the module "Hotfix.Global" with the symbols path "Hotfix/Global.lua". Each file must be
// Lua source that compiles (checked in text mode); a precompiled file, a name that is not a
// dotted identifier path, or a syntax error fails the build with the file named. Used by the
// hotfix_builder tool, the client and tests; any thread (own Lua state).
#include <string>
#include <vector>

#include "script/ScriptAssembly.h"
#include "script/ScriptSymbols.h"

namespace Script {

struct BuiltAssembly {
    ScriptAssembly assembly;
    ScriptSymbols symbols;
};

class AssemblyBuilder {
public:
    // Throws AssemblyError with the reason.
    static BuiltAssembly FromFolder(const std::string& folder);
    // Writes "<name>.dll.bytes" and "<name>.pdb.bytes" into outDir (created when missing), so
    // that the content packer takes them in as the text assets "<dir>/<name>.dll" and ".pdb".
    static void WriteContent(const BuiltAssembly& built, const std::string& outDir,
                             const std::string& name = "HotUpdateScripts");
};

}  // namespace Script
