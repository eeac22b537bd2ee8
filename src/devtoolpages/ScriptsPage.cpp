/*
 * Draws two cards: the loaded modules with the reload button, and the recent script errors.
 * Modules, symbols and the source folder are read anew at each draw, so the redraw requested after
 * a reload shows its outcome. The errors come from ScriptErrorLog as a copy.
 */
#include "devtoolpages/ScriptsPage.h"

#include <cstdio>
#include <filesystem>

#include "devtoolpages/ScriptErrorLog.h"
#include "script/ScriptDomain.h"
#include "script/ScriptReload.h"

namespace QOV::DevTool::Framework {

namespace {
std::string Join(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

std::string Describe(const Script::ReloadResult& result) {
    // The error is tested first; an empty list of changes means "nothing changed" only for a
    // reload that succeeded.
    if (!result.ok) return "reload failed, the old code keeps running: " + result.error;
    return result.changed.empty() ? "nothing changed" : "reloaded: " + Join(result.changed);
}
}  // namespace

void ScriptsPage::Draw() {
    CardBegin("Loaded modules");
    const Script::ScriptAssembly* assembly = Script::ScriptDomain::Assembly();
    const Script::ScriptSymbols* symbols = Script::ScriptDomain::Symbols();
    const std::string folder = Script::ScriptReload::SourceFolder();
    if (!assembly || !Script::ScriptDomain::IsAssemblyLoaded()) {
        Text("no hot-fix assembly loaded").xid("scripts-none");
    } else {
        std::size_t row = 0;
        for (const auto& module : assembly->modules) {
            // Both the symbols as a whole and the entry for one module may be absent; the row then
            // says so instead of giving a path.
            const Script::ModuleSymbols* ms = symbols ? symbols->Find(module.name) : nullptr;
            std::string file = ms ? ms->path : "(no symbols)";
            // With a source folder the path is shown below it: "/src" and "Hotfix/Lobby.lua" give
            // "/src/Hotfix/Lobby.lua".
            if (ms && !folder.empty()) file = (std::filesystem::path(folder) / ms->path).string();
            Text(module.name + "  " + file, "div").xid("scripts-module-" + std::to_string(row++));
        }
    }
    if (folder.empty()) {
        Text("no script source folder for this run (the client names it with --dev)", "small")
            .xid("scripts-no-folder");
    } else {
        Button("Reload scripts", UIButtonTheme::primary, [this] {
            Script::ScriptReload::ReloadSources();
            IsDirty = true;
        }).xid("scripts-reload");
    }
    // Either condition is enough, so a failed reload is shown even while the count is still 0.
    if (Script::ScriptReload::ReloadCount() > 0 || !Script::ScriptReload::LastResult().error.empty())
        Text(Describe(Script::ScriptReload::LastResult()), "small").xid("scripts-last-reload");
    CardEnd();

    CardBegin("Last script errors");
    const auto errors = ScriptErrorLog::Last();
    if (errors.empty()) Text("none", "small").xid("scripts-errors-none");
    std::size_t row = 0;
    // The log is oldest first, so it is walked backwards; row 0 is the newest error, and a row's
    // id moves to another error when a new one arrives.
    for (auto it = errors.rbegin(); it != errors.rend(); ++it) {
        char at[32];
        std::snprintf(at, sizeof at, "%.2f s  ", it->time);
        Text(at + it->location + "  " + it->message, "div").xid("scripts-error-" + std::to_string(row++));
    }
    CardEnd();
}

}  // namespace QOV::DevTool::Framework
