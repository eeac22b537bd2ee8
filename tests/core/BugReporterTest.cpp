/*
 * Checks that the reporter gathers error texts logged on the main thread and on workers, keeps
 * each distinct text once, one to a line, and leaves out warnings, assertions and plain lines.
 * Collecting begins with Start, so a frame must be stepped after Ins before an error is kept. The
 * second test covers how Ins finds or creates the single instance.
 */
#include "core/BugReporter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "support/EngineTest.h"

namespace {

using Core::BugReporter;

class BugReporterTest : public QovTest::EngineTest {};

TEST_F(BugReporterTest, CollectsDistinctErrorsFromEveryThreadAfterItsFirstFrame) {
    BugReporter* reporter = BugReporter::Ins();
    EXPECT_EQ(reporter->gameObject()->name(), "BugReporter");
    Engine::Debug::LogError("before start");  // not listening until Start
    StepFrames(1);
    EXPECT_EQ(reporter->GetBugStacktrace(), "");

    Engine::Debug::LogError("first");
    Engine::Debug::LogWarning("a warning");
    Engine::Debug::LogAssertion("an assert");
    Engine::Debug::Log("a line");
    Engine::Debug::LogError("first");
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([t] {
            for (int i = 0; i < 100; ++i)
                Engine::Debug::LogError("worker " + std::to_string(t));
        });
    }
    // Reads while the workers are still logging, so that reading and adding overlap.
    for (int i = 0; i < 100; ++i)
        (void)reporter->GetBugStacktrace();
    for (auto& w : workers)
        w.join();

    const std::string text = reporter->GetBugStacktrace();
    // Logged before the threads started, so it must come first; the order of the workers is open
    // and they are searched for instead.
    EXPECT_EQ(text.rfind("first\n", 0), 0u) << text;
    for (int t = 0; t < 4; ++t) {
        const std::string entry = "worker " + std::to_string(t) + "\n";
        const auto at = text.find(entry);
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.find(entry, at + 1), std::string::npos) << "duplicated: " << entry;
    }
    // 6 + 4 * 9 = 42 characters, which leaves no room for a warning, an assertion or a repeated
    // text.
    EXPECT_EQ(text.size(), std::string("first\n").size() + 4 * std::string("worker 0\n").size());

    reporter->ClearLogs();
    EXPECT_EQ(reporter->GetBugStacktrace(), "");
    Engine::Debug::LogError("again");
    EXPECT_EQ(reporter->GetBugStacktrace(), "again\n");
}

TEST_F(BugReporterTest, SingletonIsCreatedOnceAndFoundInTheScene) {
    BugReporter* first = BugReporter::Ins();
    EXPECT_EQ(BugReporter::Ins(), first);
    int named = 0;
    for (auto* reporter : Engine::Object::FindObjectsOfType<BugReporter>())
        named += reporter ? 1 : 0;
    EXPECT_EQ(named, 1);

    Engine::Object::Destroy(first->gameObject());
    // The old reporter has to be gone before the lookup below, or Ins could still return it.
    StepFrames(1);
    auto* placed = Engine::GameObject::Create("Placed")->AddComponent<BugReporter>();
    EXPECT_EQ(BugReporter::Ins(), placed);  // an existing one is found, none created
}

}  // namespace
