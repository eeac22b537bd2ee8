// The launch's stages from the stage clock's marks, with the fixed waits taken out.
#include "launch/LaunchTrace.h"

#include <gtest/gtest.h>

#include <string>

#include "core/StageClock.h"
#include "support/EngineTest.h"

namespace {

using Core::StageClock;
using Startup::LaunchTrace;
namespace Mark = Core::LaunchMark;

// Turns hand-placed marks and waits into launch stages and compares their names, times and frame
// counts. StageClock keeps its record in static state, so each test calls Restart before anything
// else. Marks are then set in launch order with frames stepped between them, and LaunchTrace reads
// the record back.
class LaunchTraceTest : public QovTest::EngineTest {};

TEST_F(LaunchTraceTest, StagesRunBetweenMarksWithoutTheirWaitsAndMissingOnesMergeForward) {
    StageClock::Restart();
    StageClock::Mark(Mark::STARTUP_SCENE_DONE);
    StageClock::Mark(Mark::APP_INIT);  // inside a stage: no stage of its own
    StageClock::Mark(Mark::CONTENT_BEGINS);
    // No remote JSON mark: its time falls to the patch flow, which holds two waits.
    const int first = StageClock::BeginWait("patch wait");
    StepFrames(2);
    StageClock::EndWait(first);
    const int second = StageClock::BeginWait("patch wait");
    StepFrames(3);
    StageClock::EndWait(second);
    StepFrames(1);
    StageClock::Mark(Mark::CONTENT_CURRENT);
    // Three marks are still to come; after the last of them, ENTRY_RETURNED, the trace is
    // complete.
    EXPECT_FALSE(LaunchTrace::Complete());
    StageClock::Mark(Mark::ASSEMBLY_LOADED);
    StageClock::Mark(Mark::SDK_STARTED);
    StageClock::Mark(Mark::ENTRY_RETURNED);
    EXPECT_TRUE(LaunchTrace::Complete());

    const auto stages = LaunchTrace::Stages();
    std::vector<std::string> names;
    names.reserve(stages.size());
    for (const auto& stage : stages)
        names.emplace_back(stage.name);
    // Seven marks give six stages: APP_INIT adds none, and the time up to CONTENT_CURRENT is a
    // single stage.
    EXPECT_EQ(names, (std::vector<std::string>{"startup scene", "main scene, App.Init, settings",
                                               "patch flow", "assembly load", "SDK start-up", "entry call"}));
    const auto& waits = StageClock::Waits();
    // Both waits lie between the marks of the patch flow, so their sum is what that stage leaves
    // out.
    const double waited = (waits[0].end - waits[0].begin) + (waits[1].end - waits[1].begin);
    const double patchFrom = *StageClock::MarkTime(Mark::CONTENT_BEGINS);
    const double patchTo = *StageClock::MarkTime(Mark::CONTENT_CURRENT);
    const auto& patch = stages[2];
    EXPECT_DOUBLE_EQ(patch.waited, waited);
    EXPECT_NEAR(patch.seconds, patchTo - patchFrom - waited, 1e-12);
    // 2 + 3 + 1 frames were stepped, and the 2 and 3 fell inside waits.
    EXPECT_EQ(patch.frames, 1) << "six frames, five of them in the waits";
    EXPECT_EQ(stages[0].waited, 0);
    EXPECT_EQ(stages[0].frames, 0);

    const std::string line = LaunchTrace::Describe();
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(line.rfind("launch stages (ms, fixed waits excluded): startup scene ", 0), 0u) << line;
    EXPECT_NE(line.find("; entry call "), std::string::npos) << line;
    EXPECT_NE(line.find("; total "), std::string::npos) << line;
    EXPECT_EQ(line.find("remote JSON"), std::string::npos) << line;
}

TEST_F(LaunchTraceTest, NothingReachedGivesNoStages) {
    StageClock::Restart();
    EXPECT_TRUE(LaunchTrace::Stages().empty());
    EXPECT_FALSE(LaunchTrace::Complete());
    // With no marks the description still prints its totals, as zeros.
    EXPECT_NE(LaunchTrace::Describe().find("total 0.0; waits 0.0"), std::string::npos);
}

}  // namespace
