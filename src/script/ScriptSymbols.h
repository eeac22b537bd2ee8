#pragma once
// ScriptSymbols: the debug symbols of a hot-fix assembly.
//
// A compact JSON document (format "qov-script-symbols", formatVersion 1):
//   {"format":"qov-script-symbols","formatVersion":1,
//    "modules":[{"name":"Hotfix.Global","path":"Hotfix/Global.lua","lines":[0,14,30]}]}
// "path" is the module's original file path (relative, forward slashes) and names the chunk
// ("@" + path) so tracebacks and the debugger show file and line; "lines" is the line table:
// the byte offset at which each source line starts (the source is stored unchanged, so line
// n of the chunk is line n of the file). Read() validates the document against its assembly
// (same modules, same line tables) and throws AssemblyError. Pure data, any thread.
#include <cstdint>
#include <string>
#include <vector>

#include "script/ScriptAssembly.h"

namespace Script {

struct ModuleSymbols {
    std::string name;
    std::string path;
    std::vector<std::uint32_t> lineOffsets;
};

class ScriptSymbols {
public:
    static constexpr int FORMAT_VERSION = 1;
    std::vector<ModuleSymbols> modules;

    static ScriptSymbols Read(const std::vector<std::uint8_t>& bytes, const ScriptAssembly& assembly);
    std::vector<std::uint8_t> Write() const;
    // Symbols of a module built from path with the given source.
    static ModuleSymbols Describe(const std::string& name, const std::string& path,
                                  const std::string& source);
    const ModuleSymbols* Find(const std::string& name) const;
    static bool IsValidPath(const std::string& path);
};

}  // namespace Script
