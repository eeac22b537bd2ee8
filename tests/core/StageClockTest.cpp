#include "core/StageClock.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/Runtime.h"
#include "support/EngineTest.h"

namespace {

using Core::StageClock;

class StageClockTest : public QovTest::EngineTest {};

TEST_F(StageClockTest, MarksKeepTheirOrderTimeAndFrame) {
    StageClock::Restart();
    StageClock::Mark("first");
    StepFrames(2);
    StageClock::Mark("second");
    StageClock::Mark("first");  // a repeated name: the first one is the one found
    const auto& marks = StageClock::Marks();
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_STREQ(marks[1].name, "second");
    EXPECT_LE(marks[0].at, marks[1].at);
    EXPECT_LE(marks[1].at, marks[2].at);
    EXPECT_EQ(marks[1].frame - marks[0].frame, 2);
    EXPECT_EQ(StageClock::OriginFrame(), marks[0].frame);
    // Found by content, not only by the same pointer.
    const std::string name = "first";
    EXPECT_EQ(StageClock::MarkTime(name.c_str()), marks[0].at);
    EXPECT_FALSE(StageClock::MarkTime("never").has_value());
}

TEST_F(StageClockTest, OnlyTheClosedPartOfAWaitInsideAnIntervalCounts) {
    StageClock::Restart();
    const int open = StageClock::BeginWait("open");  // never ends: counts nowhere
    const int wait = StageClock::BeginWait("wait");
    StepFrames(3);
    StageClock::EndWait(wait);
    const StageClock::Wait w = StageClock::Waits()[static_cast<std::size_t>(wait)];
    ASSERT_GE(w.end, w.begin);
    EXPECT_EQ(w.endFrame - w.beginFrame, 3);
    EXPECT_LT(StageClock::Waits()[static_cast<std::size_t>(open)].end, 0);
    const double length = w.end - w.begin;
    const double half = w.begin + length / 2;
    struct Case {
        double from, to, waited;
        int frames;
    };
    const Case cases[] = {
        {0, w.end + 1, length, 3},           // the whole wait inside
        {half, w.end + 1, w.end - half, 0},  // began before the interval: its tail, no frames
        {0, half, half - w.begin, 3},        // ends after the interval: its head
        {w.end + 1, w.end + 2, 0, 0},        // after the wait
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(StageClock::WaitedBetween(c.from, c.to), c.waited) << c.from << ".." << c.to;
        EXPECT_EQ(StageClock::FramesWaitedBetween(c.from, c.to), c.frames) << c.from << ".." << c.to;
    }
    // Ending it again, or a wait that does not exist, changes nothing.
    StageClock::EndWait(wait);
    StageClock::EndWait(-1);
    StageClock::EndWait(99);
    EXPECT_DOUBLE_EQ(StageClock::Waits()[static_cast<std::size_t>(wait)].end, w.end);
}

TEST_F(StageClockTest, TheRecordIsBoundedAndClearedByRestartAndReset) {
    for (std::size_t i = 0; i < StageClock::MAX_RECORDS + 5; ++i) {
        StageClock::Mark("again");
        StageClock::EndWait(StageClock::BeginWait("again"));
    }
    EXPECT_EQ(StageClock::Marks().size(), StageClock::MAX_RECORDS);
    EXPECT_EQ(StageClock::Waits().size(), StageClock::MAX_RECORDS);
    EXPECT_EQ(StageClock::BeginWait("full"), -1);
    StageClock::Restart();
    EXPECT_TRUE(StageClock::Marks().empty());
    EXPECT_TRUE(StageClock::Waits().empty());
    StageClock::Mark("kept");
    Engine::Runtime::ResetForTests();
    EXPECT_TRUE(StageClock::Marks().empty());
}

}  // namespace
