#pragma once
// BugReporter: collects the distinct error messages logged on any thread, for bug reports.
//
//   Core::BugReporter::Ins();                        // creates it; collects from the next frame
//   std::string text = Core::BugReporter::Ins()->GetBugStacktrace();
//   Core::BugReporter::Ins()->ClearLogs();
//
// From its Start (before its first frame) it listens to the engine's any-thread log event and
// keeps each engine error text (LogType::Error only) once, in the order first seen; stack
// traces are not kept. Every access to the set holds its lock, so errors from worker threads
// are collected safely. It stops listening when destroyed.
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/Log.h"
#include "util/BehaviourSingleton.h"

namespace Core {

class BugReporter : public BehaviourSingleton<BugReporter> {
public:
    // Every collected text followed by "\n", oldest first; "" when nothing was collected.
    std::string GetBugStacktrace();
    void ClearLogs();

    void CaptureLogThread(const std::string& condition, const std::string& stacktrace, Engine::LogType type);

    void Start() override;
    void OnDestroy() override;

private:
    // An insertion-ordered set of texts with its lock. Shared with the log listener, so a
    // worker thread still inside the listener when the behaviour goes away touches live data.
    struct OrderedTextSet {
        std::mutex lock;
        std::vector<std::string> order;
        std::unordered_set<std::string> members;
        void Add(const std::string& text);
    };
    std::shared_ptr<OrderedTextSet> threadedLogs = std::make_shared<OrderedTextSet>();
    int m_listener = 0;
};

}  // namespace Core
