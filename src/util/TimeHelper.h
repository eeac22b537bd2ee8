#pragma once
// TimeHelper: timestamps, count-down texts and date texts of the game's screens.
//
// Set-up: none. The clock and the device's UTC offset come from the system (the process time
// zone, TZ) unless tests install their own with SetClockForTests / SetUtcOffsetForTests.
// Reference instants: START_TIME is 1970-01-01 00:00:00 UTC as local wall-clock time (taken
// when the service is first used), TimestampZero is 1970-01-01 00:00:00 without a zone.
// Seconds are whole seconds; every conversion truncates toward zero.
// Errors: a date text that cannot be parsed is logged as a warning and gives a safe value
// (false, or the empty text). Main thread only; Runtime::ResetForTests() restores the system
// clock and zone and takes START_TIME afresh.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Core {

enum class DateTimeKind { Unspecified = 0, Utc = 1, Local = 2 };

// A calendar date and time of day as a wall-clock value, with the zone it is read in.
// `wallSeconds` counts seconds from 1970-01-01 00:00:00 of the same wall clock.
struct DateTime {
    std::int64_t wallSeconds = 0;
    DateTimeKind kind = DateTimeKind::Unspecified;

    static DateTime FromCivil(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                              DateTimeKind kind = DateTimeKind::Unspecified);
    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;
    // Parses "yyyy-M-d", "yyyy/M/d" or either followed by " H:m" or " H:m:s" (or "T" in place of
    // the space). The result has kind Unspecified.
    static std::optional<DateTime> Parse(std::string_view text);
    bool operator==(const DateTime&) const = default;
};

class TimeHelper {
public:
    static DateTime START_TIME();
    static DateTime TimestampZero();

    static std::int64_t Now();               // ToLong of the local time now: the Unix time
    static std::int64_t UtcNow();            // ToLong of the UTC wall clock now
    static std::int64_t CurrentTimestamp();  // ToUnixTimestamp of the local time now, never negative
    static DateTime LocalNow();
    static DateTime UtcWallNow();

    static std::int64_t ToLong(const DateTime& time);  // seconds from START_TIME, wall-clock values
    static std::int64_t ToUnixTimestamp(const DateTime& date);
    static DateTime ToDateTime(std::int64_t timeStamp);  // local time of a Unix timestamp
    static std::int64_t DisNow(std::int64_t time);
    static std::int64_t DisNow(const DateTime& dt);
    static bool IsMiddleByCurrTime(std::string_view startTime, std::string_view endTime);
    static std::string Time2String2(std::string_view timeStr);  // "{0}月{1}日{2}点"

    static std::string FormatTime(std::int64_t s);      // "h:m:s"
    static std::string FormatTime2(std::int64_t s);     // "h时:m分:s秒"
    static std::string FormatTwoTime(std::int64_t s);   // "m:s"
    static std::string FormatDayTime(std::int64_t s);   // "d:h:m:s"
    static std::string FormatDayTime2(std::int64_t s);  // largest non-zero unit only
    static std::string FormatDayTime3(std::int64_t s);  // days or hours, at least "1小时"
    static std::string Format4(std::int64_t timestamp);
    static std::string Format4(std::int32_t timestamp);
    static std::string Format2(std::int64_t timestamp);

    // Test seams: the Unix time now, and the UTC offset in seconds east at a Unix time.
    static void SetClockForTests(std::function<std::int64_t()> unixNow);
    static void SetUtcOffsetForTests(std::function<std::int64_t(std::int64_t unixSeconds)> offset);
    static std::int64_t UtcOffsetAt(std::int64_t unixSeconds);
};

}  // namespace Core
