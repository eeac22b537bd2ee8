// script_stubs: writes what the script binding table offers, from the table itself.
//   script_stubs --out <file.lua>   annotation stubs (---@class/---@field/---@param) for the
//                                   Lua language server
//   script_stubs --list             the bound members, one Markdown table row each
// Both are generated; never edit their output by hand.
#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "app/ScriptRuntimeHelper.h"
#include "content/front/ScriptBindings.h"
#include "script/BindingRegistry.h"
#include "script/ScriptDomain.h"

namespace {
const char* const kUsage =
    "usage: script_stubs (--out <file.lua> | --list)\n"
    "  --out <file>  write the Lua language-server annotation stubs of the binding table\n"
    "  --list        print the bound members as Markdown table rows\n"
    "  --help        this text\n";

std::string Signature(const Script::BindingEntry& e) {
    if (e.kind == Script::BindingKind::Property) {
        return e.signature.result + (e.signature.writable ? " (get/set)" : " (get)");
    }
    if (e.kind == Script::BindingKind::Event) {
        return "(" + (e.signature.params.empty() ? "" : e.signature.params[0]) + ")";
    }
    if (e.kind == Script::BindingKind::Enum || e.kind == Script::BindingKind::Constant) {
        return e.signature.result;
    }
    std::string text = "(";
    for (std::size_t i = 0; i < e.signature.params.size(); ++i) {
        text += (i ? ", " : "") + e.signature.params[i];
    }
    text += ")";
    if (!e.signature.result.empty()) {
        text += ": " + e.signature.result;
    }
    return text;
}
}  // namespace

int main(int argc, char** argv) {
    std::string out;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--list") {
            list = true;
        } else if (arg == "--out") {
            if (i + 1 >= argc || !*argv[i + 1]) {
                std::fprintf(stderr, "script_stubs: --out needs a file\n");
                return 2;
            }
            out = argv[++i];
        } else {
            std::fprintf(stderr, "script_stubs: unknown option %s (see --help)\n", arg.c_str());
            return 2;
        }
    }
    if (out.empty() == !list) {
        std::fprintf(stderr, "script_stubs: give exactly one of --out and --list (see --help)\n");
        return 2;
    }
    lua_State* L = Script::ScriptDomain::L();
    Script::ScriptDomain::RecordMainThread();
    Core::AddContentFrontScriptBindings();
    Core::ScriptRuntimeHelper::RegisterAll(L);
    if (list) {
        std::set<std::string> seen;
        for (const auto& e : Script::BindingRegistry::Entries()) {
            if (e.kind == Script::BindingKind::Class) {
                continue;
            }
            const std::string row = "| " + e.owner + " | " + e.member + " | " +
                                    Script::BindingRegistry::KindName(e.kind) + " | `" + Signature(e) + "` |";
            if (seen.insert(e.owner + "." + e.member).second) {
                std::printf("%s\n", row.c_str());
            }
        }
        return 0;
    }
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file << Script::BindingRegistry::WriteStubs();
    if (!file) {
        std::fprintf(stderr, "script_stubs: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
