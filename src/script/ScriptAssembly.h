#pragma once
// ScriptAssembly: the hot-fix assembly, a bundle of Lua source modules.
//
// File layout (little-endian), see docs/SCRIPT.md:
//   8-byte magic "QOVLUA\r\n", u32 format version (1), u32 module count, then per module
//   u16 name length, name (dotted Lua module name), u32 source length, source text.
// Read() validates everything and throws AssemblyError with a clear reason: wrong magic or
// version, truncated or trailing bytes, bad or repeated names, and precompiled Lua bytecode
// (a source starting with the bytecode signature), which is never loaded. Write() is used by
// the build tool. Pure data, any thread.
#include <cstdint>
#include <string>
#include <vector>

namespace Script {

struct ScriptModule {
    std::string name;    // "Hotfix.Global"
    std::string source;  // Lua source text, unchanged from the .lua file
};

class ScriptAssembly {
public:
    static constexpr char MAGIC[9] = "QOVLUA\r\n";
    static constexpr std::uint32_t FORMAT_VERSION = 1;
    static constexpr std::size_t MAX_MODULES = 4096;
    static constexpr std::size_t MAX_SOURCE = 16u << 20;

    std::vector<ScriptModule> modules;

    static ScriptAssembly Read(const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t> Write() const;
    const ScriptModule* Find(const std::string& name) const;

    // A dotted name of identifiers ("Hotfix.Global"), at most 255 bytes.
    static bool IsValidModuleName(const std::string& name);
    // The source is a precompiled chunk (starts with ESC 'L' 'u' 'a').
    static bool IsBytecode(const std::string& source);
};

}  // namespace Script
