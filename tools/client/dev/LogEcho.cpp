/*
 * Bridges the engine's log events to stderr. The constructor registers a listener that hands each
 * record to Format, which picks the severity word by level, keeps the first line of the message
 * and adds a script location; a record without a severity prints nothing.
 */
#include "dev/LogEcho.h"

#include <cstdio>

#include "script/ScriptLocation.h"

namespace Client {

LogEcho::LogEcho(Level level) {
    if (level == Level::Off) return;
    // The lambda copies the level and does not capture the object, so a record arriving on another
    // thread touches no LogEcho state.
    m_listener = Engine::LogEvents::AddThreadedListener(
        [level](const std::string& condition, const std::string& stackTrace, Engine::LogType type) {
            if (const auto line = Format(level, type, condition, stackTrace)) {
                std::fprintf(stderr, "%s\n", line->c_str());
                std::fflush(stderr);
            }
        });
}

LogEcho::~LogEcho() {
    // Zero means that nothing was registered, as with Level::Off.
    if (m_listener) Engine::LogEvents::RemoveThreadedListener(m_listener);
}

std::optional<std::string> LogEcho::Format(Level level, Engine::LogType type, const std::string& condition,
                                           const std::string& stackTrace) {
    const char* severity = nullptr;
    switch (type) {
        case Engine::LogType::Error:
        case Engine::LogType::Assert:
        case Engine::LogType::Exception:
            severity = level == Level::Off ? nullptr : "error";
            break;
        case Engine::LogType::Warning:
            severity = level == Level::Warnings ? "warning" : nullptr;
            break;
        case Engine::LogType::Log:
            break;
    }
    if (!severity) return std::nullopt;
    const std::string first = condition.substr(0, condition.find('\n'));
    std::string line = std::string("qov_client: ") + severity + ": " + first;
    // For "load failed\nHotfix/Lobby.lua:12: bad" the first line has no location, so the result
    // ends in "load failed (at Hotfix/Lobby.lua:12)". The stack trace is searched only when the
    // whole message has none.
    if (Script::FindScriptLocation(first).empty()) {
        std::string where = Script::FindScriptLocation(condition);
        if (where.empty()) where = Script::FindScriptLocation(stackTrace);
        if (!where.empty()) line += " (at " + where + ")";
    }
    return line;
}

}  // namespace Client
