/*
 * Filters the engine's error messages down to those that name a script location and keeps a short
 * queue of them. Start registers a log listener that passes errors to Record, and Last returns a
 * copy of the queue. Listener id and queue share one service state, so they are dropped together.
 */
#include "devtoolpages/ScriptErrorLog.h"

#include <deque>

#include "engine/Log.h"
#include "engine/ServiceState.h"
#include "engine/Time.h"
#include "script/ScriptLocation.h"

namespace QOV::DevTool::Framework {

namespace {
struct ErrorLogState {
    // 0 means not listening; Start relies on it to register only once.
    int listener = 0;
    std::deque<ScriptErrorEntry> entries;
    ~ErrorLogState() {
        if (listener) Engine::LogEvents::RemoveMainThreadListener(listener);
    }
};
Engine::ServiceState<ErrorLogState> s_state;
}  // namespace

void ScriptErrorLog::Start() {
    auto& s = s_state.Get();
    if (s.listener) return;
    s.listener = Engine::LogEvents::AddMainThreadListener(
        [](const std::string& condition, const std::string& stackTrace, Engine::LogType type) {
            if (type == Engine::LogType::Error || type == Engine::LogType::Assert ||
                type == Engine::LogType::Exception)
                Record(condition, stackTrace);
        });
}

void ScriptErrorLog::Record(const std::string& condition, const std::string& stackTrace) {
    std::string location = Script::FindScriptLocation(condition);
    // The message is searched first; the stack trace counts only when the message names no
    // location.
    if (location.empty()) location = Script::FindScriptLocation(stackTrace);
    if (location.empty()) return;
    auto& entries = s_state.Get().entries;
    // "a\nb" is kept as "a"; without a line break the whole message is kept.
    entries.push_back({std::move(location), condition.substr(0, condition.find('\n')),
                       Engine::Time::realtimeSinceStartup()});
    while (entries.size() > KEPT)
        entries.pop_front();
}

std::vector<ScriptErrorEntry> ScriptErrorLog::Last() {
    const auto& entries = s_state.Get().entries;
    return {entries.begin(), entries.end()};
}

}  // namespace QOV::DevTool::Framework
