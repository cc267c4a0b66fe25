/*
 * Converts between the written dates, clock times and durations of a record and whole seconds.
 * Parsing works on fixed character positions: parseMoment takes the day from calendarDay and the
 * rest from parseClock, which splits it between timeOfDay and utcOffset, and a refusal by one of
 * them makes the whole result empty. An offset is returned beside the civil time and is not
 * subtracted from it. In the other direction appendDate writes the digits, and formatDate and
 * dateWithZone build on it. The functions share no state.
 */
#include "io/records/record_dates.hpp"

#include "io/records/record_numbers.hpp"
#include "util/units.hpp"

#include <date/date.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <system_error>
#include <utility>

namespace tallorn {

namespace {

// The value of `count` digits at `text[at]`, or nothing when one of them is not a digit.
std::optional<int> digitsAt(std::string_view text, std::size_t at, std::size_t count) {
    // A text too short for the digits gives nothing, so callers need not check its length first.
    if (at + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!isDigit(text[i])) {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

} // namespace

std::optional<std::int64_t> calendarDay(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    const auto year = digitsAt(text, 0, 4);
    const auto month = digitsAt(text, 5, 2);
    const auto day = digitsAt(text, 8, 2);
    if (!year || !month || !day) {
        return std::nullopt;
    }
    const date::year_month_day ymd{date::year{*year}, date::month{static_cast<unsigned>(*month)},
                                   date::day{static_cast<unsigned>(*day)}};
    // Digits in the right places can still name no day: 2015-02-29 is refused here, 2016-02-29
    // passes.
    if (!ymd.ok()) {
        return std::nullopt;
    }
    // Widened before the multiplication, because the seconds of a distant year do not fit in 32
    // bits.
    return static_cast<std::int64_t>(date::sys_days{ymd}.time_since_epoch().count()) *
           secondsPerDay;
}

// Seconds since midnight of "hh:mm" or "hh:mm:ss".
std::optional<std::int64_t> timeOfDay(std::string_view text) {
    if ((text.size() != 5 && text.size() != 8) || text[2] != ':') {
        return std::nullopt;
    }
    const auto hours = digitsAt(text, 0, 2);
    const auto minutes = digitsAt(text, 3, 2);
    // Stays zero for "hh:mm"; the longer form replaces it, or empties it when its second colon is
    // missing.
    std::optional<int> seconds = 0;
    if (text.size() == 8) {
        seconds = text[5] == ':' ? digitsAt(text, 6, 2) : std::nullopt;
    }
    // 24:00 and a leap second written as 60 are refused.
    if (!hours || !minutes || !seconds || *hours > 23 || *minutes > 59 || *seconds > 59) {
        return std::nullopt;
    }
    return *hours * 3600 + *minutes * 60 + *seconds;
}

// Seconds east of UTC of "Z", "+hh:mm" or "-hh:mm", hours to 14.
std::optional<std::int64_t> utcOffset(std::string_view text) {
    if (text == "Z") {
        return 0;
    }
    if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':') {
        return std::nullopt;
    }
    const auto hours = digitsAt(text, 1, 2);
    const auto minutes = digitsAt(text, 4, 2);
    // Minutes are not tied to the hours, so the largest offset accepted is 14:59 either way.
    if (!hours || !minutes || *hours > 14 || *minutes > 59) {
        return std::nullopt;
    }
    const std::int64_t seconds = *hours * 3600 + *minutes * 60;
    return text[0] == '-' ? -seconds : seconds;
}

std::optional<Clock> parseClock(std::string_view text) {
    // A colon at position 5 means that seconds follow: "01:30:15Z" splits after 8 characters,
    // "01:30-06:00" after 5. Whatever is left must be an offset, so "01:30:1" fails on ":1".
    const std::size_t length = text.size() >= 8 && text[5] == ':' ? 8 : 5;
    const auto time = timeOfDay(text.substr(0, length));
    if (!time) {
        return std::nullopt;
    }
    if (text.size() == length) {
        return Clock{*time, std::nullopt, {}};
    }
    const auto offset = utcOffset(text.substr(length));
    if (!offset) {
        return std::nullopt;
    }
    // The offset's text is a view into the caller's text and is valid only as long as that is.
    return Clock{*time, offset, text.substr(length)};
}

std::optional<Moment> parseMoment(std::string_view text) {
    // A text shorter than ten characters is refused by calendarDay, so position 10 is read below
    // only when it exists.
    const auto day = calendarDay(text.substr(0, 10));
    if (!day) {
        return std::nullopt;
    }
    if (text.size() == 10) {
        return Moment{*day, false, std::nullopt, {}};
    }
    if (text[10] != ' ' && text[10] != 'T') {
        return std::nullopt;
    }
    const auto clock = parseClock(text.substr(11));
    if (!clock) {
        return std::nullopt;
    }
    // "2014-11-02T01:30-06:00" gives the seconds of 01:30 as written, with -21600 beside them.
    return Moment{*day + clock->seconds, true, clock->offset, clock->offsetText};
}

// A time of the record's local standard time with its offset or zone, as a gap of missing time
// is dated in a record whose dates name it: "2014-11-03T00:00-06:00", "2014-11-03 00:00 MST".
std::string dateWithZone(std::int64_t seconds, char separator, const std::string& zone) {
    std::string text = formatDate(seconds);
    // formatDate leaves out the time at midnight, so a text without a blank gets its 00:00 back.
    const auto blank = text.find(' ');
    if (blank == std::string::npos) {
        text += "T00:00";
    } else {
        text[blank] = 'T';
    }
    if (separator == ' ') {
        // The zone is not appended yet, so the only T in the text is the separator, even when the
        // zone is "MST".
        text[text.find('T')] = ' ';
        text += ' ';
    }
    return text + zone;
}

std::optional<Moment> parseCompactMoment(std::string_view text) {
    if (text.size() != 14) {
        return std::nullopt;
    }
    // The dashes are put in so that calendarDay can check the date: "20141103063000" becomes
    // "2014-11-03", and 23400 s are added for 06:30:00.
    const std::string written = std::string(text.substr(0, 4)) + "-" +
                                std::string(text.substr(4, 2)) + "-" +
                                std::string(text.substr(6, 2));
    const auto day = calendarDay(written);
    const auto hours = digitsAt(text, 8, 2);
    const auto minutes = digitsAt(text, 10, 2);
    const auto seconds = digitsAt(text, 12, 2);
    if (!day || !hours || !minutes || !seconds || *hours > 23 || *minutes > 59 || *seconds > 59) {
        return std::nullopt;
    }
    const std::int64_t clock = std::int64_t{*hours} * 3600 + std::int64_t{*minutes} * 60 + *seconds;
    return Moment{*day + clock, true, std::nullopt, {}};
}

std::string durationText(std::int64_t seconds) {
    std::string text;
    const std::pair<std::int64_t, const char*> units[] = {
        {secondsPerDay, "d"}, {3600, "h"}, {60, "min"}, {1, "s"}};
    // The units go from largest to smallest, each taking what the one before left: 5054400 s is 58
    // days and 43200 s, so "58 d 12 h". Units that would count zero are skipped, and zero seconds
    // give an empty text.
    for (const auto& [length, name] : units) {
        if (seconds >= length) {
            text += (text.empty() ? "" : " ") + std::to_string(seconds / length) + " " + name;
            seconds %= length;
        }
    }
    return text;
}

std::optional<std::int64_t> parseHoursOrDays(std::string_view text) {
    if (text.size() < 2 || (text.back() != 'h' && text.back() != 'd')) {
        return std::nullopt;
    }
    const double unit = text.back() == 'h' ? 3600.0 : secondsPerDayReal;
    const std::string_view number = text.substr(0, text.size() - 1);
    // Digits with at most one decimal point: no sign, no exponent.
    if (!isDigit(number.front()) || number.find_first_not_of("0123456789.") != std::string::npos ||
        !isDecimalNumber(number, '.')) {
        return std::nullopt;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size()) {
        return std::nullopt;
    }
    const double seconds = std::round(value * unit);
    // Checked after rounding and before the conversion to an integer: "1.5d" is 129600 s, while
    // "0.0001h" is 0.36 s, rounds to zero and is refused.
    if (!(seconds >= 1.0 && seconds <= 36525.0 * secondsPerDayReal)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(seconds);
}

std::string formatDate(std::int64_t seconds) {
    std::string out;
    appendDate(out, seconds);
    return out;
}

void appendDate(std::string& text, std::int64_t seconds) {
    const date::sys_seconds moment{std::chrono::seconds{seconds}};
    // Rounds down rather than towards zero, so a time before 1970 falls on its own day and the
    // time of day is not negative.
    const date::sys_days day = date::floor<date::days>(moment);
    const date::year_month_day ymd{day};
    const date::hh_mm_ss<std::chrono::seconds> time{moment - day};
    // The calendar is the date library's, the digits are written here: date::format takes about
    // 0.6 us a date through the locale of a stream, 12 ms for the steps table of a 50-year daily
    // record, where these take 0.7 ms. They go to a buffer on the stack and are added to the
    // text in one piece.
    char digits[48];
    std::size_t n = 0;
    // Writes only the last two digits of the value, which lets the year go out in two halves: 2014
    // as 20 and then 14.
    const auto twoDigits = [&digits, &n](long value) {
        digits[n++] = static_cast<char>('0' + value / 10 % 10);
        digits[n++] = static_cast<char>('0' + value % 10);
    };
    int year = static_cast<int>(ymd.year());
    if (year < 0) {
        digits[n++] = '-';
        year = -year;
    }
    // The digits above the last four go first: 12345 writes 1 here, then 23 and 45.
    if (year >= 10000) {
        const auto end = std::to_chars(digits + n, digits + 16, year / 10000).ptr;
        n = static_cast<std::size_t>(end - digits);
    }
    twoDigits(year / 100);
    twoDigits(year);
    digits[n++] = '-';
    twoDigits(static_cast<unsigned>(ymd.month()));
    digits[n++] = '-';
    twoDigits(static_cast<unsigned>(ymd.day()));
    // Midnight is written as the date alone, and seconds only when they are not zero; dateWithZone
    // relies on the blank being absent at midnight.
    if (moment != day) {
        digits[n++] = ' ';
        twoDigits(time.hours().count());
        digits[n++] = ':';
        twoDigits(time.minutes().count());
        if (time.seconds().count() != 0) {
            digits[n++] = ':';
            twoDigits(time.seconds().count());
        }
    }
    text.append(digits, n);
}

} // namespace tallorn
