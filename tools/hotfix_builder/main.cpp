// hotfix_builder: builds the hot-fix assembly and its symbols from a folder of Lua sources.
//   hotfix_builder --source <folder of .lua files> --output <folder> [--name HotUpdateScripts]
// Writes <name>.dll.bytes and <name>.pdb.bytes, which the content packer takes in as the text
// assets "TextAsset/DLL/<name>.dll" and ".pdb" when output is Assets/Bundles/TextAsset/DLL.
#include <cstdio>
#include <string>

#include "OptionParser.h"
#include "script/AssemblyBuilder.h"
#include "script/ScriptError.h"

int main(int argc, char** argv) {
    std::string source, output, name = "HotUpdateScripts";
    Tools::OptionParser options(
        "hotfix_builder",
        "Builds the hot-fix assembly (<name>.dll.bytes) and its symbols (<name>.pdb.bytes)\n"
        "from every .lua file below the source folder; Hotfix/Global.lua is module "
        "Hotfix.Global.");
    options.Text("--source", "FOLDER", "folder of Lua source files", source)
        .Text("--output", "FOLDER", "where the two files are written (created when missing)", output)
        .Text("--name", "NAME", "file name stem", name);
    if (auto exit = options.Parse(argc, argv)) return *exit;
    if (source.empty() || output.empty()) return options.Fail("--source and --output are required");
    if (name.find('/') != std::string::npos || name == "." || name == "..") {
        return options.Fail("bad --name " + name);
    }
    try {
        const auto built = Script::AssemblyBuilder::FromFolder(source);
        Script::AssemblyBuilder::WriteContent(built, output, name);
        std::printf("hotfix_builder: %zu modules -> %s/%s.dll.bytes\n", built.assembly.modules.size(),
                    output.c_str(), name.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hotfix_builder: %s\n", e.what());
        return 1;
    }
}
