/*
 * Registers a main-thread log listener that keeps the first matching failure line after the
 * hand-over; the destructor removes it, since it captures this.
 */
#include "GameFailureWatch.h"

#include <array>
#include <string_view>

#include "engine/Log.h"
#include "launch/StartupSequence.h"
#include "terminal/Console.h"

namespace Client {

namespace {
constexpr std::array<std::string_view, 4> FAILURE_PREFIXES = {
    "Hotfix.Global.Startup: ", "script async function failed: ", "script callback ",
    "game: stopped by an error: "};
}  // namespace

bool GameFailureWatch::IsGameFailure(const std::string& line) {
    for (const std::string_view prefix : FAILURE_PREFIXES)
        if (line.rfind(prefix, 0) == 0) return true;
    return false;
}

GameFailureWatch::GameFailureWatch() {
    m_listener = Engine::LogEvents::AddMainThreadListener(
        [this](const std::string& condition, const std::string&, Engine::LogType) {
            // A failure already kept is never replaced by a later one.
            if (!m_failure.empty()) return;
            if (!Startup::StartupSequence::HandedOver()) return;
            // Markup goes first, since a leading tag would defeat the prefix match at position 0.
            const std::string plain = Console::StripMarkup(condition);
            if (!IsGameFailure(plain)) return;
            // Without a line break, npos keeps the whole text.
            m_failure = plain.substr(0, plain.find_first_of("\r\n"));
        });
}

GameFailureWatch::~GameFailureWatch() {
    Engine::LogEvents::RemoveMainThreadListener(m_listener);
}

}  // namespace Client
