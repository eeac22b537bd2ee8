/*
 * Converts between wall-clock times, calendar dates and second counts, and formats durations. A
 * DateTime is a number of wall-clock seconds with a kind, and calendar fields are computed from it
 * on demand. The current time comes from UnixNow, gets the zone offset in LocalNow and leaves
 * either through ToLong, as seconds since START_TIME, or through ToUnixTimestamp, as true Unix
 * seconds. The clock, the offset source and the cached START_TIME share one state object, so
 * replacing the offset source must also drop the cached value.
 */
#include "util/TimeHelper.h"

#include <charconv>
#include <chrono>
#include <ctime>

#include "engine/Log.h"
#include "engine/ServiceState.h"
#include "util/StringHelper.h"

namespace Core {
namespace {

constexpr std::int64_t kDay = 86400;

// An empty clock or utcOffset means that the system's own is used. startTime stays empty until
// START_TIME is first called.
struct TimeHelperState {
    std::function<std::int64_t()> clock;
    std::function<std::int64_t(std::int64_t)> utcOffset;
    std::optional<DateTime> startTime;
};
Engine::ServiceState<TimeHelperState> s_state;

std::int64_t SystemUnixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Seconds to add to UTC to get local time at that instant, daylight saving included: 28800 for
// UTC+8. localtime_r fills the caller's buffer, not a shared one. If the conversion fails, the
// time is treated as UTC.
std::int64_t SystemUtcOffset(std::int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (!localtime_r(&t, &local)) return 0;
    return local.tm_gmtoff;
}

std::int64_t UnixNow() {
    auto& state = s_state.Get();
    return state.clock ? state.clock() : SystemUnixNow();
}

// Days from 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so that the leap day comes last; January and February belong
    // to the year before.
    y -= m <= 2;
    // The calendar repeats every 400 years. The adjustment makes the division round down for
    // negative years too.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day within the March-based year, 0 for 1 March. The -3 wraps in unsigned arithmetic and
    // still gives 0 for m = 3.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 years, and 719468 the days from 0000-03-01 to
    // 1970-01-01. For 1970-01-01: era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080 -
    // 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month, day;
};

// The reverse of DaysFromCivil: z = 0 gives era 4, doe 135080, yoe 369, doy 306 and mp 10, hence 1
// January, and the year 1969 goes up to 1970.
Civil CivilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far, so that dividing by 365 gives the right year even on
    // the last day of a leap year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February were counted with the year before, so they get one year back.
    return {y + (m <= 2), m, d};
}

// Rounds towards minus infinity, where plain division rounds towards zero: -1 second belongs to
// day -1 (1969-12-31), not day 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Reads at most maxDigits digits and leaves pos behind them; a further digit is left for the
// caller, whose separator or end test then rejects it. Without any digit, out keeps its value.
bool ParseNumber(std::string_view text, std::size_t& pos, int maxDigits, int& out) {
    const std::size_t start = pos;
    int value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' &&
           static_cast<int>(pos - start) < maxDigits) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    if (pos == start) return false;
    out = value;
    return true;
}

// The formats use as many of the four values as they need; ToFormat ignores the rest.
std::string Fill(std::string_view format, std::int64_t a, std::int64_t b = 0, std::int64_t c = 0,
                 std::int64_t d = 0) {
    return StringHelper::ToFormat(format, a, b, c, d);
}

}  // namespace

// Checks no ranges: the month must be 1 to 12, as Parse makes sure before calling. Hours, minutes
// and seconds are simply added, so hour 24 is midnight of the next day.
DateTime DateTime::FromCivil(int year, int month, int day, int hour, int minute, int second,
                             DateTimeKind kind) {
    const std::int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    return {days * kDay + std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second, kind};
}

int DateTime::Year() const {
    return static_cast<int>(CivilFromDays(FloorDiv(wallSeconds, kDay)).year);
}
int DateTime::Month() const {
    return static_cast<int>(CivilFromDays(FloorDiv(wallSeconds, kDay)).month);
}
int DateTime::Day() const {
    return static_cast<int>(CivilFromDays(FloorDiv(wallSeconds, kDay)).day);
}
// Taking off the whole days, rounded down, leaves 0 to 86399 even before 1970: -1 leaves 86399,
// which is 23:59:59.
int DateTime::Hour() const {
    return static_cast<int>((wallSeconds - FloorDiv(wallSeconds, kDay) * kDay) / 3600);
}
int DateTime::Minute() const {
    return static_cast<int>((wallSeconds - FloorDiv(wallSeconds, kDay) * kDay) % 3600 / 60);
}
int DateTime::Second() const {
    return static_cast<int>((wallSeconds - FloorDiv(wallSeconds, kDay) * kDay) % 60);
}

// Accepts year, month and day, optionally followed by a blank or 'T' and hours and minutes, with
// seconds optional again. Month, day and time parts may have one digit, so "2024-1-5 8:30" is
// valid.
std::optional<DateTime> DateTime::Parse(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    std::size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The year must have exactly four digits.
    if (!ParseNumber(text, pos, 4, year) || pos != 4) return std::nullopt;
    if (pos >= text.size() || (text[pos] != '-' && text[pos] != '/')) return std::nullopt;
    const char separator = text[pos++];
    if (!ParseNumber(text, pos, 2, month)) return std::nullopt;
    // The second separator must equal the first, so "2024-01/02" is refused.
    if (pos >= text.size() || text[pos++] != separator) return std::nullopt;
    if (!ParseNumber(text, pos, 2, day)) return std::nullopt;
    // A date alone means midnight, as the time parts start at 0.
    if (pos < text.size()) {
        if (text[pos] != ' ' && text[pos] != 'T') return std::nullopt;
        ++pos;
        if (!ParseNumber(text, pos, 2, hour)) return std::nullopt;
        if (pos >= text.size() || text[pos++] != ':') return std::nullopt;
        if (!ParseNumber(text, pos, 2, minute)) return std::nullopt;
        if (pos < text.size()) {
            if (text[pos++] != ':') return std::nullopt;
            if (!ParseNumber(text, pos, 2, second)) return std::nullopt;
        }
        if (pos != text.size()) return std::nullopt;
    }
    if (year < 1 || month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 is a leap year, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int daysInMonth = kMonthDays[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day < 1 || day > daysInMonth) return std::nullopt;
    // The text names no zone. ToUnixTimestamp treats every kind but Utc as local time.
    return FromCivil(year, month, day, hour, minute, second, DateTimeKind::Unspecified);
}

std::int64_t TimeHelper::UtcOffsetAt(std::int64_t unixSeconds) {
    auto& state = s_state.Get();
    return state.utcOffset ? state.utcOffset(unixSeconds) : SystemUtcOffset(unixSeconds);
}

// Local wall time at Unix second 0, so 08:00 on 1970-01-01 in UTC+8. It is computed once and kept
// until the offset source is replaced.
DateTime TimeHelper::START_TIME() {
    auto& state = s_state.Get();
    if (!state.startTime) state.startTime = DateTime{UtcOffsetAt(0), DateTimeKind::Local};
    return *state.startTime;
}

DateTime TimeHelper::TimestampZero() {
    return DateTime{0, DateTimeKind::Utc};
}

DateTime TimeHelper::LocalNow() {
    // Read once, so the offset is the one in force at the very second it is added to.
    const std::int64_t unix = UnixNow();
    return DateTime{unix + UtcOffsetAt(unix), DateTimeKind::Local};
}

DateTime TimeHelper::UtcWallNow() {
    return DateTime{UnixNow(), DateTimeKind::Utc};
}

std::int64_t TimeHelper::Now() {
    return ToLong(LocalNow());
}
std::int64_t TimeHelper::UtcNow() {
    return ToLong(UtcWallNow());
}
std::int64_t TimeHelper::CurrentTimestamp() {
    return ToUnixTimestamp(LocalNow());
}

// A plain difference of wall clocks, using the zone's offset of 1970. It differs from
// ToUnixTimestamp wherever the zone had another offset at the given date.
std::int64_t TimeHelper::ToLong(const DateTime& time) {
    return time.wallSeconds - START_TIME().wallSeconds;
}

std::int64_t TimeHelper::ToUnixTimestamp(const DateTime& date) {
    std::int64_t unix = date.wallSeconds;
    if (date.kind != DateTimeKind::Utc) {
        // The offset in force at that local time: first guess from the wall value, then refine.
        const std::int64_t guess = date.wallSeconds - UtcOffsetAt(date.wallSeconds);
        // The wall value is not a Unix time, so near a change of offset the first look-up can hit
        // the wrong side. guess is close to the real instant, and the offset there is the one
        // applied.
        unix = date.wallSeconds - UtcOffsetAt(guess);
    }
    const std::int64_t seconds = unix - TimestampZero().wallSeconds;
    // Times before 1970 give 0.
    return seconds < 0 ? 0 : seconds;
}

// Undoes ToLong by adding START_TIME back; the result is of kind Local.
DateTime TimeHelper::ToDateTime(std::int64_t timeStamp) {
    const DateTime start = START_TIME();
    return DateTime{start.wallSeconds + timeStamp, start.kind};
}

// The distance is absolute, so past and future times give the same value. time must be on the
// scale of ToLong.
std::int64_t TimeHelper::DisNow(std::int64_t time) {
    const std::int64_t d = Now() - time;
    return d < 0 ? -d : d;
}

std::int64_t TimeHelper::DisNow(const DateTime& dt) {
    return DisNow(ToLong(dt));
}

bool TimeHelper::IsMiddleByCurrTime(std::string_view startTime, std::string_view endTime) {
    const auto start = DateTime::Parse(startTime);
    const auto end = DateTime::Parse(endTime);
    if (!start || !end) {
        // Names the text that failed; if both did, only startTime is logged.
        Engine::Debug::LogWarning("IsMiddleByCurrTime: not a date: " +
                                  std::string(start ? endTime : startTime));
        return false;
    }
    const std::int64_t now = Now();
    // Both bounds are exclusive: a time equal to the start or the end is outside.
    return ToLong(*start) < now && now < ToLong(*end);
}

std::string TimeHelper::Time2String2(std::string_view timeStr) {
    const auto date = DateTime::Parse(timeStr);
    if (!date) {
        Engine::Debug::LogWarning("Time2String2: not a date: " + std::string(timeStr));
        return {};
    }
    // "2024-03-05 14:30" gives 3月5日14点; the minutes are dropped.
    return Fill("{0}月{1}日{2}点", date->Month(), date->Day(), date->Hour());
}

// Parts are not padded and hours do not wrap at 24: 3661 gives "1:1:1" and 90000 gives "25:0:0".
std::string TimeHelper::FormatTime(std::int64_t s) {
    return Fill("{0}:{1}:{2}", s / 3600, s % 3600 / 60, s % 60);
}

std::string TimeHelper::FormatTime2(std::int64_t s) {
    return Fill("{0}时:{1}分:{2}秒", s / 3600, s % 3600 / 60, s % 60);
}

// Minutes are not limited to 59: 3725 gives "62:5".
std::string TimeHelper::FormatTwoTime(std::int64_t s) {
    return Fill("{0}:{1}", s / 60, s % 60);
}

std::string TimeHelper::FormatDayTime(std::int64_t s) {
    const std::int64_t days = s / kDay;
    // The hours of whole days are taken off the total: 90061 has 25 hours and 1 day, which gives
    // "1:1:1:1".
    return Fill("{0}:{1}:{2}:{3}", days, s / 3600 - days * 24, s % 3600 / 60, s % 60);
}

// Shows the largest unit that fits, rounded down: 90000 gives 1天 and 119 gives 1分钟. Zero and
// negative durations give the empty text.
std::string TimeHelper::FormatDayTime2(std::int64_t s) {
    if (s >= kDay) return Fill("{0}天", s / kDay);
    if (s / 3600 >= 1) return Fill("{0}时", s / 3600);
    if (s >= 60) return Fill("{0}分钟", s / 60);
    if (s >= 1) return Fill("{0}秒", s);
    return {};
}

std::string TimeHelper::FormatDayTime3(std::int64_t s) {
    if (s >= kDay) return Fill("{0}天", s / kDay);
    if (s / 3600 >= 1) return Fill("{0}小时", s / 3600);
    // Anything below one hour, zero and negative values included, shows as one hour.
    return "1小时";
}

// Time left until a Unix timestamp, empty once it has been reached.
std::string TimeHelper::Format4(std::int64_t timestamp) {
    return FormatDayTime2(timestamp - CurrentTimestamp());
}
std::string TimeHelper::Format4(std::int32_t timestamp) {
    return Format4(static_cast<std::int64_t>(timestamp));
}
std::string TimeHelper::Format2(std::int64_t timestamp) {
    return FormatTime2(timestamp - CurrentTimestamp());
}

// An empty function brings the system clock back.
void TimeHelper::SetClockForTests(std::function<std::int64_t()> unixNow) {
    s_state.Get().clock = std::move(unixNow);
}

void TimeHelper::SetUtcOffsetForTests(std::function<std::int64_t(std::int64_t)> offset) {
    auto& state = s_state.Get();
    state.utcOffset = std::move(offset);
    state.startTime.reset();  // START_TIME depends on the zone
}

}  // namespace Core
