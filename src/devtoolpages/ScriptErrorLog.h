#pragma once
// ScriptErrorLog: the last error records of the engine log that name a script file and line,
// for the developer tool's "Scripts" page.
//
//   ScriptErrorLog::Start();                 // Framework::Install does it, at start-up
//   for (auto& e : ScriptErrorLog::Last()) ...   // oldest first, at most KEPT
//
// Errors, asserts and exceptions logged on the main thread whose message or stack trace holds
// a "<path>.lua:<line>" (script errors, failed callbacks, failed reloads) are kept with that
// location, the first line of the message and the real time. Main thread; the engine's test
// reset empties it and a later Start listens again.
#include <cstddef>
#include <string>
#include <vector>

namespace QOV::DevTool::Framework {

struct ScriptErrorEntry {
    std::string location;  // "Hotfix/Lobby.lua:12"
    std::string message;   // the first line of the record
    double time = 0;       // Engine::Time::realtimeSinceStartup() when logged
};

class ScriptErrorLog {
public:
    static constexpr std::size_t KEPT = 20;

    static void Start();  // idempotent
    static std::vector<ScriptErrorEntry> Last();
    // Keeps the record when it names a script location (what the log listener calls).
    static void Record(const std::string& condition, const std::string& stackTrace);
};

}  // namespace QOV::DevTool::Framework
