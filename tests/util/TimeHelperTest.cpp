/*
 * Checks conversions between timestamps and calendar times, countdown texts, date parsing and
 * range tests. The main fixture replaces the clock and the zone offset, so the expected values
 * hold on any machine. The tests after it either parse dates without a clock or compare readings
 * of the real one.
 */
#include "util/TimeHelper.h"

#include <gtest/gtest.h>

namespace {
using Core::DateTime;
using Core::DateTimeKind;
using Core::TimeHelper;

// A device at UTC+8 whose clock reads 2024-03-01 12:00:00 local (04:00:00 UTC).
class TimeHelperTest : public ::testing::Test {
protected:
    static constexpr std::int64_t kOffset = 8 * 3600;
    static constexpr std::int64_t kUnixNow = 1709265600;  // 2024-03-01T04:00:00Z
    std::int64_t m_now = kUnixNow;

    void SetUp() override {
        // The clock reads the member on each call, so a test can move the time by assigning m_now.
        TimeHelper::SetClockForTests([this] { return m_now; });
        TimeHelper::SetUtcOffsetForTests([](std::int64_t) { return kOffset; });
    }
    void TearDown() override {
        // The installed clock holds a pointer to this fixture, so it must go before the fixture is
        // destroyed. This also brings back the real clock.
        TimeHelper::SetClockForTests(nullptr);
        TimeHelper::SetUtcOffsetForTests(nullptr);
    }
};

TEST_F(TimeHelperTest, ReferenceInstants) {
    // Both values name the Unix epoch: START_TIME as local time, 28800 seconds or 08:00, and
    // TimestampZero as UTC.
    EXPECT_EQ(TimeHelper::START_TIME(), (DateTime{kOffset, DateTimeKind::Local}));
    EXPECT_EQ(TimeHelper::START_TIME().Hour(), 8);
    EXPECT_EQ(TimeHelper::TimestampZero(), (DateTime{0, DateTimeKind::Utc}));
}

TEST_F(TimeHelperTest, NowAndTimestamps) {
    EXPECT_EQ(TimeHelper::Now(), kUnixNow);
    EXPECT_EQ(TimeHelper::CurrentTimestamp(), kUnixNow);
    // This value is not the Unix time but one offset below it: 1709265600 - 28800 = 1709236800.
    EXPECT_EQ(TimeHelper::UtcNow(), kUnixNow - kOffset);
    const DateTime local = TimeHelper::ToDateTime(kUnixNow);
    EXPECT_EQ(local.kind, DateTimeKind::Local);
    EXPECT_EQ(local, DateTime::FromCivil(2024, 3, 1, 12, 0, 0, DateTimeKind::Local));
    EXPECT_EQ(TimeHelper::ToLong(local), kUnixNow);
    // Both overloads give a positive result here, though the timestamp lies 30 seconds ahead and
    // the date below 60 seconds back.
    EXPECT_EQ(TimeHelper::DisNow(kUnixNow + 30), 30);
    EXPECT_EQ(TimeHelper::DisNow(DateTime::FromCivil(2024, 3, 1, 11, 59, 0, DateTimeKind::Local)), 60);
}

TEST_F(TimeHelperTest, ToUnixTimestampByKindAndNeverNegative) {
    EXPECT_EQ(TimeHelper::ToUnixTimestamp(DateTime::FromCivil(2024, 3, 1, 4, 0, 0, DateTimeKind::Utc)),
              kUnixNow);
    EXPECT_EQ(TimeHelper::ToUnixTimestamp(DateTime::FromCivil(2024, 3, 1, 12, 0, 0, DateTimeKind::Local)),
              kUnixNow);
    EXPECT_EQ(TimeHelper::ToUnixTimestamp(DateTime::FromCivil(2024, 3, 1, 12)), kUnixNow);  // no zone: local
    // 07:00 at UTC+8 is an hour before the epoch, so -3600 is raised to 0.
    EXPECT_EQ(TimeHelper::ToUnixTimestamp(DateTime::FromCivil(1970, 1, 1, 7)), 0);
    m_now = -100;
    EXPECT_EQ(TimeHelper::CurrentTimestamp(), 0);
}

TEST_F(TimeHelperTest, CountDownFormats) {
    // Fields are not padded. 90061 seconds is one day, hour, minute and second: FormatTime keeps
    // the hours running to 25, FormatTwoTime folds everything into 1501 minutes, and FormatDayTime
    // splits off the day. FormatDayTime2 shows only the largest unit and is empty from zero down;
    // FormatDayTime3 shows days or hours and never less than one hour. A negative count keeps its
    // sign in the seconds.
    struct Case {
        std::int64_t s;
        std::string time, time2, two, day, day2, day3;
    } cases[] = {
        {0, "0:0:0", "0时:0分:0秒", "0:0", "0:0:0:0", "", "1小时"},
        {59, "0:0:59", "0时:0分:59秒", "0:59", "0:0:0:59", "59秒", "1小时"},
        {60, "0:1:0", "0时:1分:0秒", "1:0", "0:0:1:0", "1分钟", "1小时"},
        {3599, "0:59:59", "0时:59分:59秒", "59:59", "0:0:59:59", "59分钟", "1小时"},
        {3600, "1:0:0", "1时:0分:0秒", "60:0", "0:1:0:0", "1时", "1小时"},
        {3725, "1:2:5", "1时:2分:5秒", "62:5", "0:1:2:5", "1时", "1小时"},
        {7200, "2:0:0", "2时:0分:0秒", "120:0", "0:2:0:0", "2时", "2小时"},
        {86400, "24:0:0", "24时:0分:0秒", "1440:0", "1:0:0:0", "1天", "1天"},
        {90061, "25:1:1", "25时:1分:1秒", "1501:1", "1:1:1:1", "1天", "1天"},
        {-5, "0:0:-5", "0时:0分:-5秒", "0:-5", "0:0:0:-5", "", "1小时"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TimeHelper::FormatTime(c.s), c.time) << c.s;
        EXPECT_EQ(TimeHelper::FormatTime2(c.s), c.time2) << c.s;
        EXPECT_EQ(TimeHelper::FormatTwoTime(c.s), c.two) << c.s;
        EXPECT_EQ(TimeHelper::FormatDayTime(c.s), c.day) << c.s;
        EXPECT_EQ(TimeHelper::FormatDayTime2(c.s), c.day2) << c.s;
        EXPECT_EQ(TimeHelper::FormatDayTime3(c.s), c.day3) << c.s;
    }
}

TEST_F(TimeHelperTest, TimeLeftUntilTimestamp) {
    EXPECT_EQ(TimeHelper::Format4(kUnixNow + 90), "1分钟");
    // The cast picks the 32-bit overload; the sum, 1709438400, still fits.
    EXPECT_EQ(TimeHelper::Format4(static_cast<std::int32_t>(kUnixNow + 2 * 86400)), "2天");
    EXPECT_EQ(TimeHelper::Format4(kUnixNow - 10), "");
    EXPECT_EQ(TimeHelper::Format2(kUnixNow + 3725), "1时:2分:5秒");
}

TEST_F(TimeHelperTest, DateTexts) {
    EXPECT_EQ(TimeHelper::Time2String2("2024-03-05 07:08:09"), "3月5日7点");
    EXPECT_EQ(TimeHelper::Time2String2("2024/12/25"), "12月25日0点");
    EXPECT_EQ(TimeHelper::Time2String2("not a date"), "");

    // The clock reads 12:00:00 local, so the second row starts and the third row ends exactly now.
    // Bounds that cannot be parsed count as outside.
    struct Case {
        const char* start;
        const char* end;
        bool inside;
    } cases[] = {
        {"2024-03-01 11:00:00", "2024-03-01 13:00:00", true},
        {"2024/3/1 12:00", "2024/3/1 13:00", false},  // both bounds strict
        {"2024-03-01 10:00:00", "2024-03-01 12:00:00", false},
        {"2024-03-02", "2024-03-03", false},
        {"2024-02-30", "2024-03-03", false},  // no such day
        {"garbage", "2024-03-03", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeHelper::IsMiddleByCurrTime(c.start, c.end), c.inside) << c.start;
}

TEST(DateTimeTest, ParseAndCivilFields) {
    const auto d = DateTime::Parse("1999-12-31T23:59:58");
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->Year(), 1999);
    EXPECT_EQ(d->Month(), 12);
    EXPECT_EQ(d->Day(), 31);
    EXPECT_EQ(d->Hour(), 23);
    EXPECT_EQ(d->Minute(), 59);
    EXPECT_EQ(d->Second(), 58);
    // An hour before the epoch is a negative count, so the fields need division that rounds down;
    // cutting towards zero would land on the first day of 1970.
    const DateTime before = DateTime::FromCivil(1969, 12, 31, 23, 0, 0);
    EXPECT_EQ(before.Year(), 1969);
    EXPECT_EQ(before.Hour(), 23);
    // These cover a missing day, month 13, hour 24, trailing text and a two-digit year.
    for (const char* bad :
         {"", "2024", "2024-1", "2024-13-01", "2024-01-01 24:00", "2024-01-01 1:2:3x", "24-01-01"})
        EXPECT_FALSE(DateTime::Parse(bad).has_value()) << bad;
    EXPECT_TRUE(DateTime::Parse("2024-02-29").has_value());
    EXPECT_FALSE(DateTime::Parse("2023-02-29").has_value());
}

TEST(TimeHelperSystemTest, NowAgreesWithTimestampOnTheRealClock) {
    // On the real clock and zone, Now and CurrentTimestamp agree when the offset is stable.
    const auto now = TimeHelper::Now();
    const auto ts = TimeHelper::CurrentTimestamp();
    EXPECT_GE(ts, 0);
    // Now uses the offset at the epoch while the local clock uses the present one, so a zone whose
    // offset has changed differs by exactly that amount. The remaining second allows for a tick
    // between the two readings.
    EXPECT_LE(std::abs(now - ts - (TimeHelper::UtcOffsetAt(ts) - TimeHelper::UtcOffsetAt(0))), 1);
}

}  // namespace
