#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallorn {

// The dates and times of a gauge's record as its readers write and read them. Times are whole
// seconds since 1970-01-01 00:00 of the proleptic Gregorian calendar.

// Seconds since 1970-01-01 of "YYYY-MM-DD" alone, when it is a calendar date.
std::optional<std::int64_t> calendarDay(std::string_view text);

// Seconds since midnight of "hh:mm" or "hh:mm:ss".
std::optional<std::int64_t> timeOfDay(std::string_view text);

// Seconds east of UTC of "Z", "+hh:mm" or "-hh:mm", hours to 14.
std::optional<std::int64_t> utcOffset(std::string_view text);

struct Clock {
    std::int64_t seconds = 0;           // since midnight
    std::optional<std::int64_t> offset; // seconds east of UTC, when named
    std::string_view offsetText;        // as written: "Z", "-06:00"
};

// "hh:mm" or "hh:mm:ss", alone or followed by a UTC offset: "01:30-06:00", "06:00Z".
std::optional<Clock> parseClock(std::string_view text);

struct Moment {
    std::int64_t seconds = 0; // civil time as written
    bool hasTime = false;
    std::optional<std::int64_t> offset; // seconds east of UTC, when named
    std::string_view offsetText;
};

// "YYYY-MM-DD", "YYYY-MM-DD hh:mm[:ss]" or "YYYY-MM-DDThh:mm[:ss]", the time followed by a UTC
// offset or not: "2014-11-02T01:30-06:00", "2014-11-02T07:30Z".
std::optional<Moment> parseMoment(std::string_view text);

// "YYYYMMDDhhmmss", fourteen digits, as a civil time: the timestamps of exchange text.
std::optional<Moment> parseCompactMoment(std::string_view text);

// A time of the record's local standard time with its offset or zone, as a gap of missing time
// is dated in a record whose dates name it: "2014-11-03T00:00-06:00", "2014-11-03 00:00 MST".
std::string dateWithZone(std::int64_t seconds, char separator, const std::string& zone);

// A time in days, hours, minutes and seconds: "1 d", "6 h", "58 d 12 h", "1 h 30 min".
std::string durationText(std::int64_t seconds);

// The seconds of a time written as a positive number of hours or days, "6h", "1d", "1.5d",
// rounded to the second: the longest time a value stands for as a user gives it. Nothing for
// another text, for less than a second and for more than 100 years (36525 days).
std::optional<std::int64_t> parseHoursOrDays(std::string_view text);

// "YYYY-MM-DD", or "YYYY-MM-DD hh:mm" / "YYYY-MM-DD hh:mm:ss" when not midnight. For years 0 to
// 9999, the dates a record can hold.
std::string formatDate(std::int64_t seconds);
// The same text added to the end of `text`, without a string of its own: for the date of every
// step of a table.
void appendDate(std::string& text, std::int64_t seconds);

} // namespace tallorn
