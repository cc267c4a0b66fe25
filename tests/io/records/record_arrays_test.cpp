#include "io/records/record_arrays.hpp"

#include "io/records/flow_record.hpp"
#include "util/error.hpp"

#include "tests/util/refusal.hpp"

#include <date/date.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace tallorn {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t hour = 3600;
constexpr std::int64_t day = 86400;

// Seconds since 1970 of a civil time, by the date library.
std::int64_t at(int y, unsigned m, unsigned d, std::int64_t seconds = 0) {
    const date::sys_days days{date::year{y} / m / d};
    return static_cast<std::int64_t>(days.time_since_epoch().count()) * day + seconds;
}

struct Readings {
    std::vector<std::int64_t> times;
    std::vector<std::int64_t> offsets; // empty: the times name no zone
    std::vector<double> discharges;

    RecordArrays arrays() const {
        return {times.data(), offsets.empty() ? nullptr : offsets.data(), discharges.data(),
                times.size()};
    }
};

// The readings written as the lines of a CSV record, as a Series would be written to a file: a
// date alone where every time is a midnight without an offset, else the time of day in seconds,
// and the offset in hours and minutes where there are offsets; each discharge in the shortest
// digits that read back as it, a gap empty.
std::string csvOf(const Readings& r) {
    bool midnights = r.offsets.empty();
    for (const std::int64_t t : r.times) {
        midnights = midnights && t % day == 0;
    }
    std::ostringstream text;
    text << "date,discharge_m3s\n";
    for (std::size_t i = 0; i < r.times.size(); ++i) {
        const date::sys_seconds moment{std::chrono::seconds{r.times[i]}};
        text << date::format(midnights ? "%F" : (r.offsets.empty() ? "%F %T" : "%FT%T"), moment);
        if (!r.offsets.empty()) {
            const std::int64_t east = r.offsets[i];
            const std::int64_t minutes = (east < 0 ? -east : east) / 60;
            char zone[48];
            std::snprintf(zone, sizeof zone, "%c%02lld:%02lld", east < 0 ? '-' : '+',
                          static_cast<long long>(minutes / 60),
                          static_cast<long long>(minutes % 60));
            text << zone;
        }
        text << ',';
        if (!std::isnan(r.discharges[i])) {
            char digits[40];
            std::snprintf(digits, sizeof digits, "%.17g", r.discharges[i]);
            text << digits;
        }
        text << '\n';
    }
    return text.str();
}

std::uint64_t bitsOf(double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// The warning without the place it starts with: "flows, line 7: " or "flows: reading 5 (...): ".
std::string afterPlace(const std::string& warning, const std::string& place) {
    EXPECT_EQ(warning.rfind(place, 0), 0U) << warning;
    return warning.substr(place.size());
}

struct SameCase {
    const char* name;
    Readings readings;
    std::int64_t maxStep;
};

// A daily record with gaps (NaN), missing days, a zero of either sign and a discharge smaller
// than the smallest normal double; the hourly readings of a day without offsets, with a gap and
// an interval of five hours; hourly readings with offsets over the change to summer time
// (+01:00 to +02:00, Zurich's) and a missing stretch; readings before 1970, to the second.
std::vector<SameCase> sameCases() {
    std::vector<SameCase> cases;
    {
        Readings daily;
        for (int i = 0; i < 60; ++i) {
            if (i == 20 || i == 21 || i == 40) {
                continue; // days missing
            }
            daily.times.push_back(at(2011, 3, 1) + i * day);
            daily.discharges.push_back(i % 9 == 4 ? nan : 3.1 + 0.37 * i);
        }
        daily.discharges[2] = -0.0;
        daily.discharges[3] = 0.0;
        daily.discharges[5] = 1e-310;
        cases.push_back({"daily", daily, day});
    }
    {
        Readings hourly;
        for (int i = 0; i < 30; ++i) {
            hourly.times.push_back(at(2012, 7, 14, 0) + (i < 20 ? i : i + 4) * hour + 30);
            hourly.discharges.push_back(i == 7 ? nan : 12.0 / (i + 1));
        }
        cases.push_back({"hourly", hourly, 2 * hour});
    }
    {
        Readings zoned;
        // Zurich: 2012-03-25 02:00 +01:00 becomes 03:00 +02:00.
        for (int i = 0; i < 48; ++i) {
            if (i > 30 && i < 36) {
                continue;
            }
            const std::int64_t utc = at(2012, 3, 24, 0) - hour + i * hour; // from 00:00 +01:00
            const std::int64_t east = utc < at(2012, 3, 25, hour) ? hour : 2 * hour;
            zoned.times.push_back(utc + east);
            zoned.offsets.push_back(east);
            zoned.discharges.push_back(i % 11 == 3 ? nan : 4.0 + i * 0.11);
        }
        cases.push_back({"zoned", zoned, 2 * hour});
    }
    {
        Readings early;
        for (int i = 0; i < 12; ++i) {
            early.times.push_back(at(1952, 12, 31, 23 * hour + 17) + i * 6 * hour + (i > 8) * 7 +
                                  (i > 10) * day);
            early.discharges.push_back(i == 0 ? nan : 100.0 - i);
        }
        cases.push_back({"before-1970", early, day});
    }
    return cases;
}

TEST(RecordOfArrays, IsTheRecordOfTheLinesOfTheSameReadings) {
    for (const SameCase& c : sameCases()) {
        SCOPED_TRACE(c.name);
        FlowRecordOptions options;
        options.maxStep = c.maxStep;
        std::istringstream text(csvOf(c.readings));
        const FlowRecord lines = readFlowRecord(text, "flows", options);
        const FlowRecord values = recordOfArrays(c.readings.arrays(), "flows", options);

        EXPECT_EQ(values.format, "arrays");
        EXPECT_EQ(values.fileName, lines.fileName);
        EXPECT_EQ(values.column, lines.column);
        EXPECT_EQ(values.unit, lines.unit);
        EXPECT_EQ(values.datesOnly, lines.datesOnly);
        EXPECT_EQ(values.regular, lines.regular);
        EXPECT_EQ(values.baseStep, lines.baseStep);
        EXPECT_EQ(values.gapValues, lines.gapValues);
        EXPECT_EQ(values.missingDates, lines.missingDates);
        EXPECT_EQ(values.standardOffset, lines.standardOffset);
        EXPECT_EQ(values.dateTexts, lines.dateTexts);
        EXPECT_EQ(values.codes, lines.codes);
        EXPECT_EQ(values.codeFlags, lines.codeFlags);
        EXPECT_TRUE(values.gaugeDischarge.empty());
        EXPECT_TRUE(values.headerFields.empty());
        ASSERT_EQ(values.steps.size(), lines.steps.size());
        EXPECT_GT(values.missingDates, 0U); // every case holds missing time
        for (std::size_t i = 0; i < lines.steps.size(); ++i) {
            const FlowStep& a = lines.steps[i];
            const FlowStep& b = values.steps[i];
            EXPECT_EQ(b.start, a.start) << i;
            EXPECT_EQ(b.duration, a.duration) << i;
            EXPECT_EQ(bitsOf(b.discharge), bitsOf(a.discharge)) << i;
            EXPECT_EQ(b.code, a.code) << i;
            // A line of the file follows the header line; a reading is counted from 1; a gap of
            // missing time is 0 in both.
            EXPECT_EQ(b.line, a.line == 0 ? 0 : a.line - 1) << i;
        }
        ASSERT_EQ(values.warnings.size(), lines.warnings.size());
        ASSERT_EQ(values.warnings.size(), 1U);
        const std::size_t longest = lines.warnings[0].find(": ");
        const std::string linePlace = lines.warnings[0].substr(0, longest + 2);
        const std::string valuePlace =
            values.warnings[0].substr(0, values.warnings[0].find("): ") + 3);
        EXPECT_EQ(afterPlace(values.warnings[0], valuePlace),
                  afterPlace(lines.warnings[0], linePlace));
    }
}

TEST(RecordOfArrays, NamesTheReadingOfALongIntervalByItsPositionAndDate) {
    // Five days, then a jump of five days: the warning names the reading after it.
    Readings r;
    for (const int d : {1, 2, 3, 4, 5, 10, 11}) {
        r.times.push_back(at(2011, 3, d));
        r.discharges.push_back(2.5);
    }
    const FlowRecord record = recordOfArrays(r.arrays(), "flows", FlowRecordOptions{});
    ASSERT_EQ(record.warnings.size(), 1U);
    EXPECT_EQ(record.warnings[0],
              "flows: reading 5 (2011-03-10): 1 interval between two values is longer than twice "
              "the record's most common step of 1 d; the longest, 5 d, ends at \"2011-03-10\". A "
              "value stands for at most 1 d: the rest of a longer interval is missing time");
    // Each value a day, the four days after the fifth missing time.
    ASSERT_EQ(record.steps.size(), 11U);
    EXPECT_EQ(record.missingDates, 4U);
    EXPECT_TRUE(std::isnan(record.steps[5].discharge));
    EXPECT_EQ(record.steps[9].start, at(2011, 3, 10));
    EXPECT_EQ(record.steps[9].line, 6U);
}

struct RefusedCase {
    const char* name;
    Readings readings;
    const char* message;
};

TEST(RecordOfArrays, RefusesWhatARecordRefusesNamingTheReading) {
    const std::vector<RefusedCase> cases = {
        {"repeated time",
         {{at(2011, 3, 1), at(2011, 3, 2), at(2011, 3, 2)}, {}, {1.0, 2.0, 3.0}},
         "flows: reading 2 (2011-03-02): the date \"2011-03-02\" repeats \"2011-03-02\" of "
         "reading 1"},
        {"backward time",
         {{at(2011, 3, 1), at(2011, 3, 3), at(2011, 3, 2)}, {}, {1.0, 2.0, 3.0}},
         "flows: reading 2 (2011-03-02): the date \"2011-03-02\" goes back before "
         "\"2011-03-03\" of reading 1"},
        {"backward in UTC, the clocks put back",
         {{at(2014, 11, 2, hour + 1800), at(2014, 11, 2, 900)}, {-6 * hour, -7 * hour}, {1.0, 2.0}},
         "flows: reading 1 (2014-11-02T00:15:00-07:00): the date \"2014-11-02T00:15:00-07:00\" "
         "goes back before \"2014-11-02T01:30:00-06:00\" of reading 0"},
        {"all gaps",
         {{at(2011, 3, 1), at(2011, 3, 2), at(2011, 3, 3)}, {}, {nan, nan, nan}},
         "flows: holds no discharge, only gaps (3 readings)"},
        {"negative discharge",
         {{at(2011, 3, 1), at(2011, 3, 2)}, {}, {1.0, -1.5}},
         "flows: reading 1 (2011-03-02): the discharge \"-1.5\" is negative"},
        {"infinite discharge",
         {{at(2011, 3, 1, 6 * hour), at(2011, 3, 1, 7 * hour)},
          {},
          {std::numeric_limits<double>::infinity(), 1.0}},
         "flows: reading 0 (2011-03-01 06:00:00): the discharge \"inf\" is not a finite number"},
        {"one reading at a time of day",
         {{at(2011, 3, 1, 6 * hour)}, {}, {1.0}},
         "flows: reading 0 (2011-03-01 06:00:00): a record of one value at a time of day gives "
         "no time step"},
        {"no reading", {{}, {}, {}}, "flows: holds no record: no reading"},
        {"an offset that is no offset",
         {{at(2011, 3, 1)}, {std::numeric_limits<std::int64_t>::min()}, {1.0}},
         "flows: reading 0 (2011-03-01T00:00:00-2562047788015215:30): the UTC offset of "
         "-9223372036854775808 s lies beyond 14:59 hours"},
        {"an offset beyond 14:59",
         {{at(2011, 3, 1)}, {15 * hour}, {1.0}},
         "flows: reading 0 (2011-03-01T00:00:00+15:00): the UTC offset of 54000 s lies beyond "
         "14:59 hours"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            refusalOf([&] { recordOfArrays(c.readings.arrays(), "flows", FlowRecordOptions{}); }),
            c.message);
    }
}

TEST(RecordOfArrays, RefusesMoreReadingsThanTheStepsARecordMayTake) {
    Readings r;
    for (int i = 0; i < 4; ++i) {
        r.times.push_back(at(2011, 3, 1) + i * day);
        r.discharges.push_back(1.0);
    }
    FlowRecordOptions options;
    options.maxSteps = 3;
    EXPECT_EQ(refusalOf([&] { recordOfArrays(r.arrays(), "flows", options); }),
              "flows: reading 3 (2011-03-04): the record holds more than 3 values");
}

} // namespace
} // namespace tallorn
