// script_stubs: writes what the script binding table offers, from the table itself.
//   script_stubs --out <file.lua>   annotation stubs (---@class/---@field/---@param) for the
//                                   Lua language server
//   script_stubs --list             the bound members, one Markdown table row each
// Both are generated; never edit their output by hand.
#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "OptionParser.h"
#include "app/ScriptRuntimeHelper.h"
#include "patchhost/ScriptBindings.h"
#include "script/BindingRegistry.h"
#include "script/ScriptDomain.h"

namespace {
// Fills the script binding table, then either prints it as table rows or writes it out as
// annotation stubs. Registration has to come first, since both outputs read the registry as it
// stands at that moment. Signature serves only the printed rows, turning an entry into text
// according to its kind; the stub text comes whole from the registry.
std::string Signature(const Script::BindingEntry& e) {
    if (e.kind == Script::BindingKind::Property) {
        return e.signature.result + (e.signature.writable ? " (get/set)" : " (get)");
    }
    // An event shows at most its first parameter, and "()" when it has none.
    if (e.kind == Script::BindingKind::Event) {
        return "(" + (e.signature.params.empty() ? "" : e.signature.params[0]) + ")";
    }
    if (e.kind == Script::BindingKind::Enum || e.kind == Script::BindingKind::Constant) {
        return e.signature.result;
    }
    // Everything else is shown as a call: params {"a", "b"} with result "c" give "(a, b): c", and
    // an empty result drops the colon part.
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
    Tools::OptionParser options("script_stubs",
                                "Writes what the script binding table offers, from the table itself.");
    options.Text("--out", "FILE", "write the Lua language-server annotation stubs of the binding table", out)
        .Flag("--list", "print the bound members as Markdown table rows", list);
    if (auto exit = options.Parse(argc, argv)) return *exit;
    // The two sides are equal exactly when both options or neither were given: with both, false ==
    // false; with neither, true == true.
    if (out.empty() == !list) return options.Fail("give exactly one of --out and --list");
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
            // The key is owner and member without kind or signature, so when a name is registered
            // more than once only the first entry is printed, with that entry's signature.
            if (seen.insert(e.owner + "." + e.member).second) {
                std::printf("%s\n", row.c_str());
            }
        }
        return 0;
    }
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file << Script::BindingRegistry::WriteStubs();
    // One test covers a failed open too: the stream is then already in a failed state and the
    // insertion above writes nothing.
    if (!file) {
        std::fprintf(stderr, "script_stubs: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
