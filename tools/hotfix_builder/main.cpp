// hotfix_builder: builds the hot-fix assembly and its symbols from a folder of Lua sources.
//   hotfix_builder --source <folder of .lua files> --output <folder> [--name HotUpdateScripts]
// Writes <name>.dll.bytes and <name>.pdb.bytes, which the content packer takes in as the text
// assets "TextAsset/DLL/<name>.dll" and ".pdb" when output is Assets/Bundles/TextAsset/DLL.
#include <cstdio>
#include <string>

#include "script/AssemblyBuilder.h"
#include "script/ScriptError.h"

namespace {
const char* const kUsage =
    "usage: hotfix_builder --source <folder> --output <folder> [--name HotUpdateScripts]\n"
    "Builds the hot-fix assembly (<name>.dll.bytes) and its symbols (<name>.pdb.bytes)\n"
    "from every .lua file below the source folder; Hotfix/Global.lua is module Hotfix.Global.\n"
    "  --source <folder>  folder of Lua source files\n"
    "  --output <folder>  where the two files are written (created when missing)\n"
    "  --name <name>      file name stem (default HotUpdateScripts)\n"
    "  --help             this text\n";
}

int main(int argc, char** argv) {
    std::string source, output, name = "HotUpdateScripts";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg != "--source" && arg != "--output" && arg != "--name") {
            std::fprintf(stderr, "hotfix_builder: unknown option %s (see --help)\n", arg.c_str());
            return 2;
        }
        if (i + 1 >= argc || std::string(argv[i + 1]).empty()) {
            std::fprintf(stderr, "hotfix_builder: %s needs a value\n", arg.c_str());
            return 2;
        }
        const std::string value = argv[++i];
        if (arg == "--source") {
            source = value;
        } else if (arg == "--output") {
            output = value;
        } else {
            name = value;
        }
    }
    if (source.empty() || output.empty()) {
        std::fprintf(stderr, "hotfix_builder: --source and --output are required (see --help)\n");
        return 2;
    }
    if (name.find('/') != std::string::npos || name == "." || name == "..") {
        std::fprintf(stderr, "hotfix_builder: bad --name %s\n", name.c_str());
        return 2;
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
