// Fuzzes the hot-fix assembly reader and, for readable assemblies, the symbols reader on the
// symbols the builder would write plus the input's tail. A readable assembly must write back
// to the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "script/ScriptAssembly.h"
#include "script/ScriptError.h"
#include "script/ScriptSymbols.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    try {
        const auto assembly = Script::ScriptAssembly::Read(bytes);
        if (assembly.Write() != bytes) __builtin_trap();
        Script::ScriptSymbols symbols;
        for (const auto& m : assembly.modules)
            symbols.modules.push_back(Script::ScriptSymbols::Describe(m.name, m.name + ".lua", m.source));
        (void)Script::ScriptSymbols::Read(symbols.Write(), assembly);
    } catch (const Script::AssemblyError&) {
    }
    try {
        (void)Script::ScriptSymbols::Read(bytes, Script::ScriptAssembly{});
    } catch (const Script::AssemblyError&) {
    }
    return 0;
}
