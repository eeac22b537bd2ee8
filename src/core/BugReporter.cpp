/*
 * Feeds error texts from the engine's log event into a shared, locked set and joins them into one
 * report on request. Start attaches the listener and OnDestroy detaches it.
 */
#include "core/BugReporter.h"

namespace Core {

void BugReporter::OrderedTextSet::Add(const std::string& text) {
    std::lock_guard guard(lock);
    // Only a first insertion reaches the list: A, B, A leaves A, B.
    if (members.insert(text).second) order.push_back(text);
}

void BugReporter::Start() {
    // Zero means not listening, so a second Start adds no second listener.
    if (m_listener) return;
    m_listener = Engine::LogEvents::AddThreadedListener(
        [logs = threadedLogs](const std::string& condition, const std::string&, Engine::LogType type) {
            if (type == Engine::LogType::Error) logs->Add(condition);
        });
}

void BugReporter::OnDestroy() {
    if (m_listener) Engine::LogEvents::RemoveThreadedListener(m_listener);
    m_listener = 0;
}

void BugReporter::CaptureLogThread(const std::string& condition, const std::string& /*stacktrace*/,
                                   Engine::LogType type) {
    if (type == Engine::LogType::Error) threadedLogs->Add(condition);
}

std::string BugReporter::GetBugStacktrace() {
    std::lock_guard guard(threadedLogs->lock);
    std::string text;
    for (const std::string& entry : threadedLogs->order)
        text.append(entry).append("\n");
    return text;
}

void BugReporter::ClearLogs() {
    std::lock_guard guard(threadedLogs->lock);
    // Both containers go together; a text left in members would never be listed again.
    threadedLogs->order.clear();
    threadedLogs->members.clear();
}

}  // namespace Core
