/*
 * Turns a folder of Lua source into two parallel module lists, code and symbols, and writes them
 * to disk. FromFolder collects and sorts the paths, then names, reads, checks and describes one
 * file after another; the first failure throws, so a caller gets a complete pair or none.
 * WriteContent serialises that pair, and each output file is written under a temporary name before
 * it takes its real one.
 */
#include "script/AssemblyBuilder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <lua.hpp>

#include "script/ScriptError.h"

namespace Script {

namespace {
namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw AssemblyError("cannot read " + path.string());
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    // The bytes go to a neighbour such as "HotUpdateScripts.dll.bytes.tmp" first, so a write that
    // fails here leaves the old target as it was. The inner scope closes the stream before the
    // rename.
    const fs::path temp = path.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            throw AssemblyError("cannot write " + temp.string());
        }
    }
    fs::rename(temp, path);
}
}  // namespace

BuiltAssembly AssemblyBuilder::FromFolder(const std::string& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        throw AssemblyError("not a folder: " + folder);
    }
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".lua") {
            files.push_back(entry.path());
        }
    }
    // Directory iteration has no defined order; sorting gives the same folder the same module
    // order on each build.
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        throw AssemblyError("no .lua files in " + folder);
    }
    std::unique_ptr<lua_State, void (*)(lua_State*)> checker(luaL_newstate(), lua_close);
    BuiltAssembly built;
    for (const auto& file : files) {
        const std::string relative = fs::relative(file, folder).generic_string();
        // "Hotfix/Global.lua" has 17 characters, so dropping 4 leaves "Hotfix/Global", which the
        // next line turns into "Hotfix.Global".
        std::string name = relative.substr(0, relative.size() - 4);
        std::replace(name.begin(), name.end(), '/', '.');
        if (!ScriptAssembly::IsValidModuleName(name)) {
            throw AssemblyError(relative +
                                ": the path does not make a module name (letters, digits, _ and /)");
        }
        std::string source = ReadAll(file);
        if (ScriptAssembly::IsBytecode(source)) {
            throw AssemblyError(relative + ": precompiled bytecode is not accepted; ship the source");
        }
        // The "@" tells Lua that the chunk name is a file name, so its messages start with the
        // relative path and the line.
        const std::string chunk = "@" + relative;
        if (luaL_loadbufferx(checker.get(), source.data(), source.size(), chunk.c_str(), "t") != LUA_OK) {
            std::string message = lua_tostring(checker.get(), -1);
            throw AssemblyError(message);
        }
        // The file is compiled but not run; this drops the compiled function before the next file.
        lua_settop(checker.get(), 0);
        // Describe has to read source before the next line moves it away.
        built.symbols.modules.push_back(ScriptSymbols::Describe(name, relative, source));
        built.assembly.modules.push_back({name, std::move(source)});
    }
    return built;
}

void AssemblyBuilder::WriteContent(const BuiltAssembly& built, const std::string& outDir,
                                   const std::string& name) {
    fs::create_directories(outDir);
    WriteAll(fs::path(outDir) / (name + ".dll.bytes"), built.assembly.Write());
    WriteAll(fs::path(outDir) / (name + ".pdb.bytes"), built.symbols.Write());
}

}  // namespace Script
