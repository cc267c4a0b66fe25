/*
 * Feeds discharge records to the reader, mostly as text in string streams, and compares the steps
 * it makes of them with values worked out by hand. A step has a start, a duration, a discharge or
 * a gap, and the line it came from. Tables hold the readable records and the faulty ones; a faulty
 * record ends in a Failure whose message is checked, or is read with one warning. formatDate
 * serves both to write long inputs and to check starts, so a fault in it shows in many tests
 * besides its own. The durations given as options are parsed in a test of their own.
 */
#include "io/records/flow_record.hpp"

#include "util/error.hpp"

#include "tests/util/refusal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tallorn {
namespace {

// Stands for a gap in the expected values. NaN is unequal to everything, itself included, so the
// tests ask std::isnan and step.gap() and do not compare the two numbers.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// In seconds, like the other times and durations here. The type has to be 64 bits wide: the dates
// at the end of the file reach 253402300800 s, far beyond a 32-bit integer.
constexpr std::int64_t day = 86400;

struct ExpectedStep {
    std::size_t index;
    const char* date;
    std::int64_t duration;
    double discharge; // m3/s; NaN for a gap
    std::uint64_t line;
};

// A readable record and what must come of it. Two kinds of gap are counted apart: gapValues are
// lines without a usable number, missingDates are steps put in for uncovered time. Both are part
// of steps: 5 values and 59 missing days make 64.
struct GoodCase {
    const char* name;
    const char* text;
    FlowRecordOptions options;
    const char* column;
    DischargeUnit unit;
    // False as soon as one line writes a time of day, as the single noon reading among daily means
    // shows.
    bool datesOnly;
    // True in the rows whose dates lie at equal intervals. It looks at the dates and not at the
    // gaps put in, so daily means cut to 6 h each stay regular although their steps differ in
    // length.
    bool regular;
    // The most common interval between dates in seconds, the shorter one on a tie: 6 h and 10 h,
    // once each, give 21600. A lone date has no interval and gives a day.
    std::int64_t baseStep;
    std::size_t steps;
    std::size_t gapValues;
    std::size_t missingDates;
    std::size_t warnings;
    // Need not cover every step, but each index has to be below steps.
    std::vector<ExpectedStep> expected;
};

// Options that choose the discharge column by its header name and leave the rest at the defaults.
// The rows use it to pick one of several columns, and with a name the header lacks to reach the
// refusal.
FlowRecordOptions column(const char* name) {
    FlowRecordOptions options;
    options.column = name;
    return options;
}

// Options that state the unit. A column such as Flow cannot be read without it, while a name that
// states another unit is refused: m3/s given for Disch_cfs is an error and does not override the
// name.
FlowRecordOptions unit(DischargeUnit u) {
    FlowRecordOptions options;
    options.unit = u;
    return options;
}

// Options that limit how long one value may stand for, in seconds. The time from the end of that
// limit to the next value becomes missing time. A limit of 0 is passed on as it is, which lets a
// faulty row reach the refusal of it.
FlowRecordOptions maxStep(std::int64_t seconds) {
    FlowRecordOptions options;
    options.maxStep = seconds;
    return options;
}

// The table is built on the first call and handed out by reference afterwards. One rule gives the
// durations in its rows: a value stands until the next date, but no longer than the limit, and
// what remains is filled with gaps of the base step, the last one cut to fit. From 08:00 to 12:30
// with a base step of 1 h that makes four gaps of 3600 s and one of 1800 s. The last value has no
// next date and takes the base step, again within the limit.
const std::vector<GoodCase>& goodCases() {
    static const std::vector<GoodCase> cases = {
        // The first lines are those of 2014-12-03 to 12-05 of the USGS daily means of the Big
        // Wood River near Ketchum, Idaho (gauge 13135500), with the header of that file.
        {"daily_comma_with_ice_and_blank",
         "# USGS 13135500\n\nDate,Disch_cfs,Code\n2014-12-03,Ice,P\n2014-12-04,,\n"
         "2014-12-05,54,P\n2014-12-06,100,A:e\n",
         {},
         "Disch_cfs",
         DischargeUnit::cubicFeetPerSecond,
         true,
         true,
         day,
         4,
         2,
         0,
         0,
         {{0, "2014-12-03", day, nan, 4},
          {1, "2014-12-04", day, nan, 5},
          // 54 ft3/s x 0.028316846592 m3/ft3 = 1.529109715968 m3/s
          {2, "2014-12-05", day, 1.529109715968, 6},
          // 100 ft3/s x 0.028316846592 m3/ft3 = 2.8316846592 m3/s
          {3, "2014-12-06", day, 2.8316846592, 7}}},
        {"tab_separated_crlf",
         "date\tQ_m3/s\tqual\r\n2013-05-01\t1.5\tA\r\n2013-05-02\t2.25\r\n",
         {},
         "Q_m3/s",
         DischargeUnit::cubicMetresPerSecond,
         true,
         true,
         day,
         2,
         0,
         0,
         0,
         {{0, "2013-05-01", day, 1.5, 2}, {1, "2013-05-02", day, 2.25, 3}}},
        {"blank_separated_with_times",
         "Date Time Q(cms)\n2013-05-01 00:00   1.0\n2013-05-01  00:15 2.0\n"
         "2013-05-01 00:30:00 3.0\n",
         {},
         "Q(cms)",
         DischargeUnit::cubicMetresPerSecond,
         false,
         true,
         900, // 15 min x 60 s
         3,
         0,
         0,
         0,
         {{0, "2013-05-01", 900, 1.0, 2},
          {1, "2013-05-01 00:15", 900, 2.0, 3},
          {2, "2013-05-01 00:30", 900, 3.0, 4}}},
        {"chosen_column_and_T_separator",
         "Date,Stage_m,Flow_cms,Code\n2013-01-01T06:00,0.5,3.0,A\n2013-01-02T06:00,0.6,4.0,A\n",
         column("Flow_cms"),
         "Flow_cms",
         DischargeUnit::cubicMetresPerSecond,
         false,
         true,
         day,
         2,
         0,
         0,
         0,
         {{0, "2013-01-01 06:00", day, 3.0, 2}, {1, "2013-01-02 06:00", day, 4.0, 3}}},
        {"unit_from_option_one_line",
         "Date,Flow\n2013-01-01,10\n",
         unit(DischargeUnit::cubicFeetPerSecond),
         "Flow",
         DischargeUnit::cubicFeetPerSecond,
         true,
         true,
         day,
         1,
         0,
         0,
         0,
         // 10 ft3/s x 0.028316846592 m3/ft3 = 0.28316846592 m3/s
         {{0, "2013-01-01", day, 0.28316846592, 2}}},
        {"unit_in_brackets_of_the_name",
         "Date,Discharge [ft^3/s]\n2013-01-01,1000\n",
         {},
         "Discharge [ft^3/s]",
         DischargeUnit::cubicFeetPerSecond,
         true,
         true,
         day,
         1,
         0,
         0,
         0,
         // 1000 ft3/s x 0.028316846592 m3/ft3 = 28.316846592 m3/s
         {{0, "2013-01-01", day, 28.316846592, 2}}},
        {"missing_dates_become_gaps_across_a_leap_day",
         "Date,Q_cms\n2012-02-27,1\n2012-02-28,2\n2012-03-02,5\n",
         {},
         "Q_cms",
         DischargeUnit::cubicMetresPerSecond,
         true,
         false,
         day,
         5, // 27, 28, 29 Feb, 1, 2 Mar
         0,
         2,
         1,
         {{2, "2012-02-29", day, nan, 0},
          {3, "2012-03-01", day, nan, 0},
          {4, "2012-03-02", day, 5.0, 4}}},
        {"irregular_record",
         "Date,Q_cms\n2013-01-01 00:00,1\n2013-01-01 06:00,2\n2013-01-01 16:00,3\n",
         {},
         "Q_cms",
         DischargeUnit::cubicMetresPerSecond,
         false,
         false,
         21600, // 6 h and 10 h once each: the shorter
         3,
         0,
         0,
         0,
         {{0, "2013-01-01", 21600, 1.0, 2},
          {1, "2013-01-01 06:00", 36000, 2.0, 3},   // 10 h x 3600 s
          {2, "2013-01-01 16:00", 21600, 3.0, 4}}}, // the last stands for the base step
        // Across the autumn change of clocks in the Mountain zone: 01:30 MDT (07:30 UTC) is
        // followed by 01:15 MST (08:15 UTC) 45 min later. The steps keep the local standard time
        // of the first offset, -06:00.
        {"offsets_across_the_autumn_change_of_clocks",
         "Date,Q_cms\n2014-11-02T00:30-06:00,1\n2014-11-02T01:00-06:00,2\n"
         "2014-11-02T01:30-06:00,3\n2014-11-02T01:15-07:00,4\n2014-11-02T01:45-07:00,5\n",
         {},
         "Q_cms",
         DischargeUnit::cubicMetresPerSecond,
         false,
         false,
         1800, // 30 min three times, 45 min once
         5,
         0,
         0,
         0,
         {{0, "2014-11-02 00:30", 1800, 1.0, 2},
          {2, "2014-11-02 01:30", 2700, 3.0, 4},
          {3, "2014-11-02 02:15", 1800, 4.0, 5},
          {4, "2014-11-02 02:45", 1800, 5.0, 6}}},
        // The spring change in Central Europe, 23:00 to 02:00 UTC hour by hour, and UTC itself.
        {"offsets_across_the_spring_change_of_clocks",
         "Date\tQ_cms\n2013-03-31 00:00+01:00\t1\n2013-03-31 01:00+01:00\t2\n"
         "2013-03-31 03:00+02:00\t3\n2013-03-31 04:00+02:00\t4\n",
         {},
         "Q_cms",
         DischargeUnit::cubicMetresPerSecond,
         false,
         true,
         3600,
         4,
         0,
         0,
         0,
         {{1, "2013-03-31 01:00", 3600, 2.0, 3}, {2, "2013-03-31 02:00", 3600, 3.0, 4}}},
        {"utc_in_a_blank_separated_record",
         "Date Time Q_cms\n2013-01-01 06:00Z 1\n2013-01-01 12:00Z 2\n",
         {},
         "Q_cms",
         DischargeUnit::cubicMetresPerSecond,
         false,
         true,
         21600,
         2,
         0,
         0,
         0,
         {{0, "2013-01-01 06:00", 21600, 1.0, 2}, {1, "2013-01-01 12:00", 21600, 2.0, 3}}},
        // A record of the Geological Survey told by its type line alone, across the spring change
        // of clocks in the Eastern zone: 01:00 EST (06:00 UTC), then 03:00 EDT (07:00 UTC).
        {"nwis_record_told_by_its_type_line",
         "datetime\ttz_cd\t01_00060\t01_00060_cd\n20d\t6s\t14n\t10s\n2014-03-09 01:00\tEST\t10\tA\n"
         "2014-03-09 03:00\tEDT\t20\tA\n",
         {},
         "01_00060",
         DischargeUnit::cubicFeetPerSecond,
         false,
         true,
         3600,
         2,
         0,
         0,
         0,
         // 10 and 20 ft3/s x 0.028316846592 m3/ft3
         {{0, "2014-03-09 01:00", 3600, 0.28316846592, 3},
          {1, "2014-03-09 02:00", 3600, 0.56633693184, 4}}},
        // Of the daily maximum (00001) and mean (00003), the mean.
        {"nwis_daily_mean_among_the_statistics",
         "agency_cd\tsite_no\tdatetime\t1_00060_00001\t1_00060_00001_cd\t1_00060_00003\t"
         "1_00060_00003_cd\n5s\t15s\t20d\t14n\t10s\t14n\t10s\n"
         "USGS\t13135500\t2014-01-01\t100\tA\t50\tA\n",
         {},
         "1_00060_00003",
         DischargeUnit::cubicFeetPerSecond,
         true,
         true,
         day,
         1,
         0,
         0,
         0,
         // 50 ft3/s x 0.028316846592 m3/ft3 = 1.4158423296 m3/s
         {{0, "2014-01-01", day, 1.4158423296, 3}}},
        {"nwis_column_chosen",
         "agency_cd\tsite_no\tdatetime\t1_00060_00001\t1_00060_00003\n"
         "5s\t15s\t20d\t14n\t14n\nUSGS\t13135500\t2014-01-01\t100\t50\n",
         column("1_00060_00001"),
         "1_00060_00001",
         DischargeUnit::cubicFeetPerSecond,
         true,
         true,
         day,
         1,
         0,
         0,
         0,
         // 100 ft3/s x 0.028316846592 m3/ft3 = 2.8316846592 m3/s
         {{0, "2014-01-01", day, 2.8316846592, 3}}},
        // Daily means that stand for at most 6 h: the 18 h after the first are missing, one gap
        // shorter than the day of the base step; the record ends 6 h after its last value.
        {"daily_means_of_at_most_six_hours",
         "Date,Q_cms\n2013-01-01,1\n2013-01-02,2\n",
         maxStep(21600),
         "Q_cms",
         DischargeUnit::cubicMetresPerSecond,
         true,
         true,
         day,
         3,
         0,
         1,
         0,
         {{0, "2013-01-01", 21600, 1.0, 2},
          {1, "2013-01-01 06:00", 64800, nan, 0},
          {2, "2013-01-02", 21600, 2.0, 3}}},
        // A reading at noon among daily means: the day before it stands for 12 h, the reading
        // for the 12 h to the next day; no gap.
        {"a_reading_at_noon_in_a_daily_record",
         "Date,Q_cms\n2013-01-01,1\n2013-01-02,2\n2013-01-03,3\n2013-01-03 12:00,4\n"
         "2013-01-04,5\n2013-01-05,6\n",
         {},
         "Q_cms",
         DischargeUnit::cubicMetresPerSecond,
         false,
         false,
         day, // three intervals of a day, two of 12 h
         6,
         0,
         0,
         0,
         {{1, "2013-01-02", day, 2.0, 3},
          {2, "2013-01-03", 43200, 3.0, 4},
          {3, "2013-01-03 12:00", 43200, 4.0, 5},
          {4, "2013-01-04", day, 5.0, 6},
          {5, "2013-01-05", day, 6.0, 7}}},
        // The daily mean of 2014-01-05 stands for that day; the 59 days to 2014-03-06 (26 of
        // January, 28 of February, 5 of March) are missing time.
        {"an_outage_of_two_months_is_missing_time",
         "Date,Q_cms\n2014-01-03,1\n2014-01-04,2\n2014-01-05,3\n2014-03-06,4\n2014-03-07,5\n",
         {},
         "Q_cms",
         DischargeUnit::cubicMetresPerSecond,
         true,
         false,
         day,
         64, // 5 values and 59 gaps
         0,
         59,
         1,
         {{2, "2014-01-05", day, 3.0, 4},
          {3, "2014-01-06", day, nan, 0},
          {61, "2014-03-05", day, nan, 0},
          {62, "2014-03-06", day, 4.0, 5},
          {63, "2014-03-07", day, 5.0, 6}}},
        // With at most 6 h a value: the 10 h 30 min after 02:00 are 6 h of its value and 4 h
        // 30 min missing, gaps of the 1 h base step and a last one of 30 min.
        {"at_most_six_hours_a_value",
         "Date,Q_cms\n2013-01-01 00:00,1\n2013-01-01 01:00,2\n2013-01-01 02:00,3\n"
         "2013-01-01 12:30,4\n2013-01-01 13:30,5\n",
         maxStep(21600),
         "Q_cms",
         DischargeUnit::cubicMetresPerSecond,
         false,
         false,
         3600,
         10, // 5 values and 5 gaps
         0,
         5,
         1,
         {{2, "2013-01-01 02:00", 21600, 3.0, 4},
          {3, "2013-01-01 08:00", 3600, nan, 0},
          {6, "2013-01-01 11:00", 3600, nan, 0},
          {7, "2013-01-01 12:00", 1800, nan, 0},
          {8, "2013-01-01 12:30", 3600, 4.0, 5},
          {9, "2013-01-01 13:30", 3600, 5.0, 6}}},
        {"words_and_half_numbers_are_gaps_never_zero",
         "Date,Q_cms\n2013-01-01,147_Ice\n2013-01-02,Eqp\n2013-01-03,--\n2013-01-04,nan\n"
         "2013-01-05,0\n",
         {},
         "Q_cms",
         DischargeUnit::cubicMetresPerSecond,
         true,
         true,
         day,
         5,
         4,
         0,
         0,
         {{0, "2013-01-01", day, nan, 2},
          {3, "2013-01-04", day, nan, 5},
          {4, "2013-01-05", day, 0.0, 6}}},
    };
    return cases;
}

TEST(FlowRecordTest, ReadsGoodRecords) {
    for (const GoodCase& c : goodCases()) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.text);
        // The second argument is the name that messages begin with; the lines come from the
        // stream, so no file of that name has to exist.
        const FlowRecord record = readFlowRecord(in, "flows.csv", c.options);
        EXPECT_EQ(record.column, c.column);
        EXPECT_EQ(record.unit, c.unit);
        EXPECT_EQ(record.datesOnly, c.datesOnly);
        EXPECT_EQ(record.regular, c.regular);
        EXPECT_EQ(record.baseStep, c.baseStep);
        EXPECT_EQ(record.gapValues, c.gapValues);
        EXPECT_EQ(record.missingDates, c.missingDates);
        EXPECT_EQ(record.warnings.size(), c.warnings);
        // The steps are looked up by index below, and at() throws when one lies past the end.
        // Checking the count first turns a record of the wrong length into a plain message.
        ASSERT_EQ(record.steps.size(), c.steps);
        for (const ExpectedStep& e : c.expected) {
            SCOPED_TRACE(e.date);
            const FlowStep& step = record.steps.at(e.index);
            // Comparing texts makes a failure print dates and not counts of seconds. Where the
            // dates carry offsets, the start is the local time at the first offset: 01:15-07:00 is
            // 08:15 UTC, which at -06:00 reads 02:15.
            EXPECT_EQ(formatDate(step.start), e.date);
            EXPECT_EQ(step.duration, e.duration);
            EXPECT_EQ(step.line, e.line);
            if (std::isnan(e.discharge)) {
                EXPECT_TRUE(step.gap());
            } else {
                // A gap where a value is expected ends the test here, so the comparison below
                // works on a real number.
                ASSERT_FALSE(step.gap());
                // The tolerance is absolute near zero and relative for large discharges: 1e-12 for
                // 0 m3/s, about 2.9e-11 for the 28.3 m3/s of the 1000 ft3/s row. Exact equality
                // would hang on how the converted product rounds against a decimal written by
                // hand.
                EXPECT_NEAR(step.discharge, e.discharge, 1e-12 * (1.0 + e.discharge));
            }
        }
        // Checked for every record and every step, including those no row lists: each step starts
        // where the one before it ends. A volume summed over the steps therefore neither skips
        // time nor counts it twice. In the irregular record 06:00 plus 36000 s is 16:00, the start
        // of the third step.
        for (std::size_t i = 1; i < record.steps.size(); ++i) {
            EXPECT_EQ(record.steps[i].start,
                      record.steps[i - 1].start + record.steps[i - 1].duration);
        }
    }
}

// Dates that name their offset: written as the file writes them, a gap of missing time in the
// local standard time with the first offset; the days are those of that time.
TEST(FlowRecordTest, KeepsTheDatesAsWritten) {
    const struct {
        const char* name;
        const char* text;
        // Seconds east of UTC, taken from the first date and applied to all starts: +01:00 gives
        // 3600, -06:00 gives -21600. It is 0 when the dates name no offset.
        std::int64_t standardOffset;
        std::vector<const char*> dates; // the step's date as written, then its start
    } cases[] = {
        // Daily means of Central European Time: 2013-10-01 00:00+01:00 is 2013-09-30 23:00 UTC,
        // but the day of 2013-10-01; 2013-10-03 is missing.
        {"days_of_local_standard_time",
         "Date,Q_cms\n2013-10-01T00:00+01:00,1\n2013-10-02T00:00+01:00,2\n"
         "2013-10-04T00:00+01:00,4\n",
         3600,
         {"2013-10-01T00:00+01:00", "2013-10-01", "2013-10-02T00:00+01:00", "2013-10-02",
          "2013-10-03T00:00+01:00", "2013-10-03", "2013-10-04T00:00+01:00", "2013-10-04"}},
        {"the_autumn_change_of_clocks",
         "Date,Q_cms\n2014-11-02T01:00-06:00,1\n2014-11-02T01:30-06:00,2\n"
         "2014-11-02T01:15-07:00,3\n",
         -21600,
         {"2014-11-02T01:00-06:00", "2014-11-02 01:00", "2014-11-02T01:30-06:00",
          "2014-11-02 01:30", "2014-11-02T01:15-07:00", "2014-11-02 02:15"}},
        {"no_offset",
         "Date,Q_cms\n2013-10-01T06:00,1\n2013-10-02 06:00,2\n",
         0,
         {"2013-10-01 06:00", "2013-10-01 06:00", "2013-10-02 06:00", "2013-10-02 06:00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.text);
        const FlowRecord record = readFlowRecord(in, "flows.csv", {});
        EXPECT_EQ(record.standardOffset, c.standardOffset);
        // There are two texts for each step, so the three values and the missing day of the first
        // case need eight. The check also keeps the index 2 * i + 1 within the list.
        ASSERT_EQ(2 * record.steps.size(), c.dates.size());
        for (std::size_t i = 0; i < record.steps.size(); ++i) {
            // A missing day has no text in the file, so its date is composed in the form of its
            // neighbours: 2013-10-03T00:00+01:00. Dates without an offset come back in one form
            // whatever their separator, so 2013-10-01T06:00 is given as 2013-10-01 06:00.
            EXPECT_EQ(record.dateText(i), c.dates[2 * i]) << i;
            // The start differs from the written time once the offset changes. 01:15-07:00 follows
            // 01:30-06:00 by 45 min, although its clock time is earlier, and starts at 02:15.
            EXPECT_EQ(formatDate(record.steps[i].start), c.dates[2 * i + 1]) << i;
        }
    }
}

// A hydrological year of daily means, 2012-10-01 to 2013-09-30, then 30 days of hourly values:
// each day stands for its 86400 s, each hour for its 3600 s, and the daily year holds the volume
// of its days.
TEST(FlowRecordTest, ADailyYearFollowedByHourlyValues) {
    const std::int64_t yearStart = 1349049600; // 2012-10-01: 15614 days after 1970-01-01
    // The leap day of 2012 falls before October, so this hydrological year has 365 days and not
    // 366.
    const std::size_t days = 365;
    // 720 values have 719 intervals between them, more than the 365 daily ones, so the hour
    // becomes the base step although the days cover far more time. With fewer than 366 hourly
    // values the day would win or tie, and the expectations below would change.
    const std::size_t hours = 30 * 24;
    std::string text = "Date,Q_cms\n";
    for (std::size_t i = 0; i < days; ++i) {
        // The discharges are the whole numbers 1 to 365, different for each day, so a value that
        // lands on the wrong day or is lost changes the volume or a later check.
        text += formatDate(yearStart + static_cast<std::int64_t>(i) * day) + "," +
                std::to_string(i + 1) + "\n";
    }
    for (std::size_t i = 0; i < hours; ++i) {
        // formatDate leaves out the time at midnight, so every 24th of these lines has a bare date
        // and the others a date with a time. The reader has to accept both in one column.
        text += formatDate(yearStart + static_cast<std::int64_t>(days) * day +
                           static_cast<std::int64_t>(i) * 3600) +
                ",0.5\n";
    }
    std::istringstream in(text);
    const FlowRecord record = readFlowRecord(in, "flows.csv", {});
    // Confirms the constant worked out by hand, on which both the text above and the border
    // between days and hours below depend.
    ASSERT_EQ(formatDate(yearStart), "2012-10-01");
    EXPECT_EQ(record.baseStep, 3600); // 719 intervals of an hour, 365 of a day
    EXPECT_EQ(record.missingDates, 0U);
    ASSERT_EQ(record.steps.size(), days + hours);
    double yearVolume = 0.0; // m3 of the daily year
    for (std::size_t i = 0; i < record.steps.size(); ++i) {
        const FlowStep& step = record.steps[i];
        ASSERT_FALSE(step.gap()) << i;
        // The last day ends where the first hour begins and so still has its 86400 s. The last
        // hour has no successor and gets its 3600 s from the base step.
        ASSERT_EQ(step.duration, i < days ? day : 3600) << i;
        // This is the same border as i < days, but drawn by the start of the step, so the volume
        // depends on right starts as well as on right durations.
        if (step.start < yearStart + static_cast<std::int64_t>(days) * day) {
            // Each product is a whole number, and the sum of 5771088000 is far below 2^53, so no
            // addition rounds and the total can be compared exactly.
            yearVolume += step.discharge * static_cast<double>(step.duration);
        }
    }
    // 1 + 2 + ... + 365 = 365 x 366 / 2 = 66795 m3/s-days, x 86400 s.
    EXPECT_EQ(yearVolume, 66795.0 * 86400.0);
    // Every daily interval is longer than twice the hourly base step.
    ASSERT_EQ(record.warnings.size(), 1U);
    // All 365 long intervals share one warning that gives their number and the longest. They leave
    // no missing time, because each value still stands for its whole day.
    EXPECT_NE(record.warnings[0].find("365 intervals between values are longer than twice the "
                                      "record's most common step of 1 h; the longest, 1 d"),
              std::string::npos)
        << record.warnings[0];
}

// What the reader does with a record at fault: refuses it, or reads it with one warning.
enum class Outcome { refused, warned };

// The message is checked in three pieces: it has to begin with where, while phrase and token may
// stand anywhere in it. The token is mostly the offending text with its quotation marks, which
// shows that the message quotes the file and not a converted value.
struct BadCase {
    const char* name;
    const char* text;
    FlowRecordOptions options;
    const char* where; // "flows.csv, line N:" or "flows.csv:" for the whole file
    const char* phrase;
    const char* token;
    // Last and with a default, so a row names it only when it expects a warning.
    Outcome outcome = Outcome::refused;
};

TEST(FlowRecordTest, RefusesOrWarnsOfBadRecords) {
    const BadCase cases[] = {
        {"no_date_column",
         "Site,Q_cms\n13135500,4\n",
         {},
         "flows.csv, line 2:",
         "is not a date",
         "\"13135500\""},
        {"february_30",
         "Date,Q_cms\n2013-01-01,1\n2013-02-30,2\n",
         {},
         "flows.csv, line 3:",
         "is not a date",
         "\"2013-02-30\""},
        {"month_13",
         "Date,Q_cms\n2013-13-01,1\n",
         {},
         "flows.csv, line 2:",
         "is not a date",
         "\"2013-13-01\""},
        {"date_without_dashes",
         "Date,Q_cms\n20130201,1\n",
         {},
         "flows.csv, line 2:",
         "is not a date",
         "\"20130201\""},
        {"bad_time",
         "Date,Q_cms\n2013-02-01 24:00,1\n",
         {},
         "flows.csv, line 2:",
         "is not a date",
         "\"2013-02-01 24:00\""},
        {"dates_go_back",
         "Date,Q_cms\n2013-01-02,1\n\n2013-01-01,2\n",
         {},
         "flows.csv, line 4:",
         "goes back before \"2013-01-02\" of line 2",
         "\"2013-01-01\""},
        {"repeated_date",
         "Date,Q_cms\n2013-01-01,1\n2013-01-01,2\n",
         {},
         "flows.csv, line 3:",
         "repeats \"2013-01-01\" of line 2",
         "\"2013-01-01\""},
        {"negative_discharge",
         "Date,Q_cms\n2013-01-01,1\n2013-01-02,-0.5\n",
         {},
         "flows.csv, line 3:",
         "is negative",
         "\"-0.5\""},
        {"overflowing_discharge",
         "Date,Q_cms\n2013-01-01,1e999\n",
         {},
         "flows.csv, line 2:",
         "is not a finite number",
         "\"1e999\""},
        {"infinite_discharge",
         "Date,Q_cms\n2013-01-01,-inf\n",
         {},
         "flows.csv, line 2:",
         "is not a finite number",
         "\"-inf\""},
        {"unknown_unit",
         "# gauge\nDate,Flow\n2013-01-01,1\n",
         {},
         "flows.csv, line 2:",
         "--units m3/s or --units cfs",
         "\"Flow\""},
        {"units_given_against_the_name_in_feet", "Date,Disch_cfs\n2013-01-01,1\n",
         unit(DischargeUnit::cubicMetresPerSecond),
         "flows.csv, line 1:", "names its unit as cfs, but --units gives m3/s", "\"Disch_cfs\""},
        {"units_given_against_the_name_in_metres", "# gauge\nDate,Q (m3/s)\n2013-01-01,1\n",
         unit(DischargeUnit::cubicFeetPerSecond),
         "flows.csv, line 2:", "names its unit as m3/s, but --units gives cfs", "\"Q (m3/s)\""},
        {"two_units_in_the_name",
         "Date,Q_cfs_cms\n2013-01-01,1\n",
         {},
         "flows.csv, line 1:",
         "does not name its unit",
         "\"Q_cfs_cms\""},
        {"empty_record",
         "Date,Q_cms\n# nothing yet\n\n",
         {},
         "flows.csv:",
         "holds no record",
         "flows.csv"},
        {"empty_file", "", {}, "flows.csv:", "holds no header line", "flows.csv"},
        {"only_gaps",
         "Date,Q_cms\n2013-01-01,Ice\n2013-01-02,\n",
         {},
         "flows.csv:",
         "holds no discharge, only gaps",
         "(2 lines)"},
        {"named_column_missing", "Date,Q_cms,Code\n2013-01-01,1,A\n", column("Flow"),
         "flows.csv, line 1:", "the header names \"Date\", \"Q_cms\", \"Code\"", "\"Flow\""},
        {"no_header_line",
         "2013-01-01,1\n",
         {},
         "flows.csv, line 1:",
         "header line",
         "\"2013-01-01\""},
        {"line_without_the_discharge_field",
         "Date Q_cms\n2013-01-01 1\n2013-01-02\n",
         {},
         "flows.csv, line 3:",
         "no field for the discharge column",
         "\"2013-01-02\""},
        {"offset_after_a_date_without_one",
         "Date,Q_cms\n2014-11-02 00:30,1\n2014-11-02T01:00-06:00,2\n",
         {},
         "flows.csv, line 3:",
         "names a UTC offset, unlike \"2014-11-02 00:30\" of line 2",
         "\"2014-11-02T01:00-06:00\""},
        {"date_without_an_offset_after_one",
         "Date,Q_cms\n2014-11-02T00:30-06:00,1\n2014-11-03,2\n",
         {},
         "flows.csv, line 3:",
         "names no UTC offset, unlike \"2014-11-02T00:30-06:00\" of line 2",
         "\"2014-11-03\""},
        // 00:15 MST is 07:15 UTC, before 01:30 MDT, 07:30 UTC.
        {"goes_back_in_utc",
         "Date,Q_cms\n2014-11-02T01:30-06:00,1\n2014-11-02T00:15-07:00,2\n",
         {},
         "flows.csv, line 3:",
         "goes back before \"2014-11-02T01:30-06:00\" of line 2",
         "\"2014-11-02T00:15-07:00\""},
        {"repeats_in_utc",
         "Date,Q_cms\n2014-11-02T01:30-06:00,1\n2014-11-02T00:30-07:00,2\n",
         {},
         "flows.csv, line 3:",
         "repeats \"2014-11-02T01:30-06:00\" of line 2",
         "\"2014-11-02T00:30-07:00\""},
        {"offset_of_more_than_14_hours",
         "Date,Q_cms\n2014-11-02T01:30+15:00,1\n",
         {},
         "flows.csv, line 2:",
         "is not a date",
         "\"2014-11-02T01:30+15:00\""},
        {"offset_without_a_time",
         "Date,Q_cms\n2014-11-02-06:00,1\n",
         {},
         "flows.csv, line 2:",
         "is not a date",
         "\"2014-11-02-06:00\""},
        {"offset_without_a_colon",
         "Date,Q_cms\n2014-11-02T01:30-0600,1\n",
         {},
         "flows.csv, line 2:",
         "is not a date",
         "\"2014-11-02T01:30-0600\""},
        {"nwis_zone_unknown",
         "agency_cd\tsite_no\tdatetime\ttz_cd\t1_00060\n5s\t15s\t20d\t6s\t14n\n"
         "USGS\t1\t2014-11-02 01:30\tCEST\t5\n",
         {},
         "flows.csv, line 3:",
         "in the column tz_cd is none of EST, EDT, CST, CDT, MST, MDT, PST, PDT, AKST, AKDT, HST, "
         "UTC",
         "\"CEST\""},
        {"nwis_zone_missing",
         "agency_cd\tsite_no\tdatetime\ttz_cd\t1_00060\n5s\t15s\t20d\t6s\t14n\n"
         "USGS\t1\t2014-11-02 01:30\t\t5\n",
         {},
         "flows.csv, line 3:",
         "the time zone \"\" of \"2014-11-02 01:30\" in the column tz_cd is none of",
         "\"\""},
        {"nwis_offset_and_zone",
         "agency_cd\tsite_no\tdatetime\ttz_cd\t1_00060\n5s\t15s\t20d\t6s\t14n\n"
         "USGS\t1\t2014-11-02 01:30-06:00\tMDT\t5\n",
         {},
         "flows.csv, line 3:",
         "names its UTC offset where the column tz_cd names its zone",
         "\"2014-11-02 01:30-06:00\""},
        {"nwis_without_a_discharge",
         "agency_cd\tsite_no\tdatetime\t1_00065\n5s\t15s\t20d\t14n\nUSGS\t1\t2014-11-02\t5\n",
         {},
         "flows.csv, line 1:",
         "holds the discharge (parameter code 00060)",
         "\"1_00065\""},
        {"nwis_without_datetime",
         "agency_cd\tsite_no\tdate\t1_00060\n5s\t15s\t20d\t14n\nUSGS\t1\t2014-11-02\t5\n",
         {},
         "flows.csv, line 1:",
         "without the column \"datetime\"",
         "\"date\""},
        {"nwis_two_discharges_without_a_mean",
         "agency_cd\tsite_no\tdatetime\t1_00060_00001\t1_00060_00002\n5s\t15s\t20d\t14n\t14n\n"
         "USGS\t1\t2014-11-02\t5\t4\n",
         {},
         "flows.csv, line 1:",
         "2 columns hold the discharge (parameter code 00060); name one with --column",
         "\"1_00060_00002\""},
        {"nwis_units_given_against_the_parameter_code",
         "agency_cd\tsite_no\tdatetime\t1_00060\n5s\t15s\t20d\t14n\nUSGS\t1\t2014-11-02\t5\n",
         unit(DischargeUnit::cubicMetresPerSecond),
         "flows.csv, line 1:", "names its unit as cfs, but --units gives m3/s", "\"1_00060\""},
        {"nwis_line_without_its_date",
         "agency_cd\tsite_no\tdatetime\t1_00060\n5s\t15s\t20d\t14n\nUSGS\t1\n",
         {},
         "flows.csv, line 3:",
         "no field for the date column \"datetime\"",
         "\"USGS\t1\""},
        {"no_time_for_a_value", "Date,Q_cms\n2013-01-01,1\n", maxStep(0),
         "flows.csv:", "the longest time a value stands for must be positive", "not 0 s"},
        {"an_interval_longer_than_twice_the_step",
         "Date,Q_cms\n2013-01-01,1\n2013-01-02,1\n"
         "2013-01-03,1\n2013-01-06,1\n",
         {},
         "flows.csv, line 5:",
         "1 interval between two values is longer than twice the record's most common step of "
         "1 d; the longest, 3 d, ends at \"2013-01-06\". A value stands for at most 1 d",
         "\"2013-01-06\"",
         Outcome::warned},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.text);
        // A warned row has to be read to its end. A Failure thrown here is caught by no handler of
        // this test and reaches GoogleTest, which reports it as a failure.
        if (c.outcome == Outcome::warned) {
            const FlowRecord record = readFlowRecord(in, "flows.csv", c.options);
            // Exactly one warning is asked for, which also makes front() below valid.
            ASSERT_EQ(record.warnings.size(), 1U);
            const std::string& warning = record.warnings.front();
            // rfind with position 0 can match only at the very start, so a result of 0 means that
            // the message begins with this text. The same text further on would give npos, where
            // find would accept it.
            EXPECT_EQ(warning.rfind(c.where, 0), 0U) << warning;
            EXPECT_NE(warning.find(c.phrase), std::string::npos) << warning;
            EXPECT_NE(warning.find(c.token), std::string::npos) << warning;
            continue;
        }
        try {
            // The returned record is dropped, since the row is about the throw.
            readFlowRecord(in, "flows.csv", c.options);
            // Reached only when nothing was thrown. ADD_FAILURE notes the fault and carries on, so
            // the remaining rows still run.
            ADD_FAILURE() << "no Failure thrown";
        } catch (const Failure& failure) {
            // Copied into a string because what() gives a plain character pointer, which has
            // neither rfind nor find.
            const std::string message = failure.what();
            // Every refusal in the table is of this one kind, whether it concerns the header, a
            // line or an option; a file that cannot be opened has another.
            EXPECT_EQ(failure.kind(), FailureKind::rejectedInput);
            EXPECT_EQ(message.rfind(c.where, 0), 0U) << message;
            EXPECT_NE(message.find(c.phrase), std::string::npos) << message;
            EXPECT_NE(message.find(c.token), std::string::npos) << message;
        }
    }
}

// Three lines are enough to pass the default step limit, because missing time is cut into steps as
// short as the base step. The number of lines in a file thus says little about the number of steps
// it takes.
TEST(FlowRecordTest, RefusesARecordThatWouldExpandBeyondTheStepLimit) {
    // One second apart, then a year later: the base step is 1 s (two intervals, once each: the
    // shorter), the second value stands for a day and the other 364 days are 364 x 86400 =
    // 31 449 600 gaps of 1 s, so 3 + 31 449 600 = 31 449 603 steps.
    std::istringstream in("Date,Q_cms\n2013-01-01 00:00:00,1\n2013-01-01 00:00:01,1\n"
                          "2014-01-01 00:00:01,1\n");
    try {
        readFlowRecord(in, "flows.csv", {});
        ADD_FAILURE() << "no Failure thrown";
    } catch (const Failure& failure) {
        // Looking for the full count shows that the values and the gaps were added up; a message
        // that gave only the limit would not pass.
        EXPECT_NE(std::string(failure.what()).find("31449603 steps"), std::string::npos)
            << failure.what();
    }
}

TEST(FlowRecordTest, RefusesMoreValuesThanTheStepLimit) {
    FlowRecordOptions options;
    // A limit small enough to reach by hand. It applies to values and put-in gaps alike.
    options.maxSteps = 3;
    // The limit can be passed in two ways. With four values the fourth is one too many, and the
    // message names its line, 5. Three values fit, but the missing 2013-01-03 makes four steps; no
    // single line is to blame, so the message names the file and the span of dates.
    const struct {
        const char* name;
        const char* text;
        const char* message;
    } cases[] = {
        {"four values", "Date,Q_cms\n2013-01-01,1\n2013-01-02,1\n2013-01-03,1\n2013-01-04,1\n",
         "flows.csv, line 5: the record holds more than 3 values"},
        {"three values and a missing date",
         "Date,Q_cms\n2013-01-01,1\n2013-01-02,1\n2013-01-04,1\n",
         "flows.csv: the record from \"2013-01-01\" to \"2013-01-04\" in steps of 86400 s would "
         "take 4 steps, more than 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.text);
        try {
            readFlowRecord(in, "flows.csv", options);
            ADD_FAILURE() << "no Failure thrown";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.kind(), FailureKind::rejectedInput);
            // The whole message is compared here, so the limit, the count and the step in seconds
            // are fixed along with the wording.
            EXPECT_EQ(std::string(failure.what()), c.message);
        }
    }
    // The limit itself is allowed: three values with a limit of 3 are read. Without this check, a
    // reader that stopped one value early would pass the refusals above.
    std::istringstream three("Date,Q_cms\n2013-01-01,1\n2013-01-02,1\n2013-01-03,1\n");
    EXPECT_EQ(readFlowRecord(three, "flows.csv", options).steps.size(), 3U);
}

// A long record with Windows line ends and no line end after the last line: every line read.
TEST(FlowRecordTest, ALongRecordWithWindowsLineEnds) {
    std::string text = "Date,Q_cms,Code\r\n";
    const std::size_t days = 20000;
    for (std::size_t i = 0; i < days; ++i) {
        // The last field has i % 13 letters, from none to 12, so the lines differ in length and
        // the line ends fall at shifting places in a text of nearly half a million characters. The
        // last line goes without a line end, so it is lost if only complete lines are read.
        text += formatDate(static_cast<std::int64_t>(i) * day) + "," + std::to_string(i) + "," +
                std::string(i % 13, 'A') + (i + 1 == days ? "" : "\r\n");
    }
    std::istringstream in(text);
    const FlowRecord record = readFlowRecord(in, "flows.csv", {});
    ASSERT_EQ(record.steps.size(), days);
    // ASSERT is used in this loop because one line dropped early would shift all later steps and
    // bring thousands of failures.
    for (std::size_t i = 0; i < days; ++i) {
        const FlowStep& step = record.steps[i];
        // The values are whole numbers already in m3/s, so they are exact doubles and no factor is
        // applied to them.
        ASSERT_EQ(step.discharge, static_cast<double>(i)) << "step " << i;
        ASSERT_EQ(step.line, i + 2) << "step " << i;
        // The dates begin with 1970-01-01, which is second 0, so the start of step i is simply i
        // days.
        ASSERT_EQ(step.start, static_cast<std::int64_t>(i) * day) << "step " << i;
        ASSERT_EQ(step.duration, day) << "step " << i;
    }
}

// The rules of the line reader, and the decimal mark of each kind of record: the discharges read
// with their lines (NaN for a gap), or the whole refusal.
TEST(FlowRecordTest, TheLinesFollowTheRulesOfTheLineReader) {
    struct Value {
        double discharge;
        std::uint64_t line;
    };
    const struct {
        const char* rule;
        const char* text;
        std::vector<Value> read;
        const char* refusal; // empty when read
    } rows[] = {
        {"a comment after blanks and tabs",
         "# gauge\nDate,Q_cms\n \t# moved\n2013-01-01,1.5\n",
         {{1.5, 4}},
         ""},
        {"an indented comment between the header and the type line of an rdb file",
         "  # USGS 13135500\nagency_cd\tsite_no\tdatetime\t1_00060\n \t# types\n5s\t15s\t20d\t14n\n"
         "USGS\t13135500\t2014-11-02\t100\n",
         {{100 * (0.3048 * 0.3048 * 0.3048), 5}}, // 100 ft3/s
         ""},
        {"blank lines of blanks and tabs", "Date,Q_cms\n \t\n\n2013-01-01,1.5\n", {{1.5, 4}}, ""},
        {"CR LF line ends, a blank line of CR",
         "Date\tQ_cms\r\n2013-01-01\t1.5\r\n \r\n"
         "2013-01-02\t2\r\n",
         {{1.5, 2}, {2, 4}},
         ""},
        {"a decimal comma in a record separated by tabs",
         "Date\tQ_cms\n2013-01-01\t41,5\n",
         {},
         "flows.csv, line 2: decimal comma in \"41,5\": write numbers with a decimal point"},
        {"a decimal comma in a record separated by blanks",
         "Date Q_cms\n2013-01-01 1\n"
         "2013-01-02 0,25\n",
         {},
         "flows.csv, line 3: decimal comma in \"0,25\": write numbers with a decimal point"},
        // 41.5, 0.25 and 1000 m3/s; "Eis" (ice) and an empty field are gaps.
        {"decimal commas in a record separated by semicolons",
         "Datum;Abfluss_m3/s;Code\r\n2013-01-01;41,5;A\r\n2013-01-02 ; 0,25 ;A\r\n"
         "2013-01-03;Eis;\r\n2013-01-04;;\r\n2013-01-05;1e3;A\r\n",
         {{41.5, 2}, {0.25, 3}, {nan, 4}, {nan, 5}, {1000, 6}},
         ""},
        {"a decimal point in a record separated by semicolons",
         "Date;Q_cms\n2013-01-01;41.5\n",
         {},
         "flows.csv, line 2: decimal point in \"41.5\": a record separated by semicolons writes "
         "numbers with a decimal comma"},
        {"the message names the file and the line",
         "Date,Q_cms\n2013-01-01,1\n\n# x\n2013-01-01,2\n",
         {},
         "flows.csv, line 5: the date \"2013-01-01\" repeats \"2013-01-01\" of line 2"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rule);
        std::istringstream in(row.text);
        // Looks at the first character, as comparing the pointer with an empty literal would
        // compare addresses and not texts.
        if (*row.refusal != '\0') {
            // The reading is handed over as a lambda so that the throw happens inside refusalOf.
            // The full message is compared, including the file name and the line.
            EXPECT_EQ(refusalOf([&] { readFlowRecord(in, "flows.csv", {}); }), row.refusal);
            continue;
        }
        const FlowRecord record = readFlowRecord(in, "flows.csv", {});
        // The dates of the rows that are read follow day by day, so no gap is put in and step i is
        // the i-th value of the row.
        ASSERT_EQ(record.steps.size(), row.read.size());
        for (std::size_t i = 0; i < row.read.size(); ++i) {
            EXPECT_EQ(record.steps[i].line, row.read[i].line);
            if (std::isnan(row.read[i].discharge)) {
                EXPECT_TRUE(record.steps[i].gap()) << i;
            } else {
                // Equality is exact: 41,5 has to give the same double as 41.5. The row in ft3/s
                // works out its expectation from 0.3048 cubed, so a conversion factor cut to fewer
                // digits in the reader would fail here.
                EXPECT_EQ(record.steps[i].discharge, row.read[i].discharge) << i;
            }
        }
    }
}

// The records of the Geological Survey in its rdb files read as the same values in the form of
// a comma-separated record: the same steps, discharges and durations; the times of the rdb file
// in the standard time of its first zone (MST), those of the CSV in its first offset (-06:00).
TEST(FlowRecordTest, AnRdbFileReadsAsTheSameRecordInCsv) {
    // The macro has to be a string literal defined when this file is compiled. Each case names two
    // files in that folder that differ only in their ending.
    const std::string folder = TALLORN_FLOW_RECORDS_DIR;
    const struct {
        const char* name;
        std::size_t steps;
        std::int64_t shift; // s, the CSV's start less the rdb file's
    } cases[] = {
        {"nwis-daily", 15, 0},           // 14 days and the missing 2014-12-07
        {"nwis-instantaneous", 9, 3600}, // -06:00 less -07:00
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are read without options, so the column and the unit have to come from their
        // headers.
        const FlowRecord rdb = readFlowRecordFile(folder + "/" + c.name + ".rdb", {});
        const FlowRecord csv = readFlowRecordFile(folder + "/" + c.name + ".csv", {});
        // The unit is checked on one side only; the equal discharges in the loop tie the other
        // file to it.
        EXPECT_EQ(rdb.unit, DischargeUnit::cubicFeetPerSecond);
        // Both records are held to a fixed number. Comparing them only with each other would let a
        // loss of the same step in both go unnoticed.
        ASSERT_EQ(rdb.steps.size(), c.steps);
        ASSERT_EQ(csv.steps.size(), c.steps);
        EXPECT_EQ(rdb.gapValues, csv.gapValues);
        EXPECT_EQ(rdb.missingDates, csv.missingDates);
        EXPECT_EQ(rdb.warnings.size(), csv.warnings.size());
        for (std::size_t i = 0; i < c.steps; ++i) {
            const FlowStep& a = rdb.steps[i];
            const FlowStep& b = csv.steps[i];
            EXPECT_EQ(a.duration, b.duration) << i;
            // The same instant is written on two clocks. 00:30 MDT is 23:30 in MST, the time kept
            // for the rdb file, and 00:30 at -06:00, the time kept for the CSV: 3600 s apart.
            EXPECT_EQ(a.start + c.shift, b.start) << i;
            EXPECT_EQ(a.gap(), b.gap()) << i;
            // Two gaps hold NaN, which would fail an equality test although the records agree.
            // That both are gaps was settled just above.
            if (!a.gap()) {
                EXPECT_EQ(a.discharge, b.discharge) << i;
            }
        }
    }
}

// The values of nwis-instantaneous.rdb by hand: each stands for the 15 min to the next, 01:30 MDT
// for the 45 min to 01:15 MST, the last for 15 min; the dates as written, the starts in MST.
TEST(FlowRecordTest, AnRdbFileOfValuesAcrossTheAutumnChangeOfClocks) {
    const FlowRecord record =
        readFlowRecordFile(std::string(TALLORN_FLOW_RECORDS_DIR) + "/nwis-instantaneous.rdb", {});
    // The column keeps its full header name. The part after the underscore, 00060, is the
    // parameter code for discharge, by which it is found without an option.
    EXPECT_EQ(record.column, "69928_00060");
    // The first line is in MDT, yet the starts are kept in MST: a named zone leads to its standard
    // time. A numeric offset is taken as it stands, which is why the same values with -06:00 would
    // give -21600.
    EXPECT_EQ(record.standardOffset, -25200); // MST, -7 h
    // The nine values have eight intervals, seven of 15 min and one of 45 min.
    EXPECT_EQ(record.baseStep, 900);
    EXPECT_EQ(record.gapValues, 1U); // Eqp
    // 01:15 and 01:30 each occur twice, once in either zone. Only the zone name keeps them apart,
    // and without it the second 01:15 would seem to go back in time.
    const struct {
        const char* written;
        const char* start; // MST
        std::int64_t duration;
        double cfs; // NaN for the gap
    } expected[] = {
        {"2014-11-02 00:30 MDT", "2014-11-01 23:30", 900, 61},
        {"2014-11-02 00:45 MDT", "2014-11-01 23:45", 900, 61},
        {"2014-11-02 01:00 MDT", "2014-11-02", 900, 60},
        {"2014-11-02 01:15 MDT", "2014-11-02 00:15", 900, 60},
        {"2014-11-02 01:30 MDT", "2014-11-02 00:30", 2700, 60},
        {"2014-11-02 01:15 MST", "2014-11-02 01:15", 900, 59},
        {"2014-11-02 01:30 MST", "2014-11-02 01:30", 900, 59},
        {"2014-11-02 01:45 MST", "2014-11-02 01:45", 900, nan},
        {"2014-11-02 02:00 MST", "2014-11-02 02:00", 900, 58},
    };
    ASSERT_EQ(record.steps.size(), std::size(expected));
    for (std::size_t i = 0; i < record.steps.size(); ++i) {
        SCOPED_TRACE(expected[i].written);
        const FlowStep& step = record.steps[i];
        // The written date keeps the zone of its own line, MDT or MST, while the start below is in
        // MST throughout; the two texts differ by an hour in the first five steps.
        EXPECT_EQ(record.dateText(i), expected[i].written);
        EXPECT_EQ(formatDate(step.start), expected[i].start);
        EXPECT_EQ(step.duration, expected[i].duration);
        EXPECT_EQ(step.line, 14 + i); // 11 comment lines, the header and the type line
        if (std::isnan(expected[i].cfs)) {
            EXPECT_TRUE(step.gap());
        } else {
            // The expected value is formed from 0.3048 cubed and compared exactly, so no tolerance
            // can hide a slightly different factor.
            EXPECT_EQ(step.discharge, expected[i].cfs * (0.3048 * 0.3048 * 0.3048));
        }
    }
    // 45 min is more than twice the 15 min step.
    ASSERT_EQ(record.warnings.size(), 1U);
    EXPECT_NE(record.warnings[0].find("line 19: 1 interval between two values is longer than "
                                      "twice the record's most common step of 15 min; the "
                                      "longest, 45 min, ends at \"2014-11-02 01:15 MST\""),
              std::string::npos)
        << record.warnings[0];
}

// A file that cannot be opened has a kind of its own, which sets it apart from a file that was
// read and refused. The message gives the whole path and no line, since nothing was read.
TEST(FlowRecordTest, AFileThatCannotBeOpened) {
    try {
        readFlowRecordFile("/nonexistent/flows.csv", {});
        ADD_FAILURE() << "no Failure thrown";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.kind(), FailureKind::cannotOpen);
        EXPECT_STREQ(failure.what(), "Unable to open /nonexistent/flows.csv");
    }
}

// The unit a discharge column's name states, read when --units is not given.
TEST(FlowRecordTest, ReadsTheUnitFromTheColumnName) {
    // The unit has to be a word part by itself, set off by an underscore, a blank or a bracket, or
    // be the whole name: Q_m3s is read, Qm3s is not. Two different units are refused, as neither
    // can be preferred. The rows with a superscript three need this source kept in UTF-8, where
    // that character takes two bytes.
    const struct {
        const char* name;
        bool known;
        DischargeUnit unit;
    } cases[] = {
        {"Disch_cfs", true, DischargeUnit::cubicFeetPerSecond},
        {"Q [ft3/s]", true, DischargeUnit::cubicFeetPerSecond},
        {"Q (ft³/s)", true, DischargeUnit::cubicFeetPerSecond},
        {"Q (m3/s)", true, DischargeUnit::cubicMetresPerSecond},
        {"discharge_m3s", true, DischargeUnit::cubicMetresPerSecond},
        {"Q_m3s", true, DischargeUnit::cubicMetresPerSecond},
        {"Q (m³/s)", true, DischargeUnit::cubicMetresPerSecond},
        {"m³/s", true, DischargeUnit::cubicMetresPerSecond},
        {"Q [m^3/s]", true, DischargeUnit::cubicMetresPerSecond},
        {"Flow_cumecs", true, DischargeUnit::cubicMetresPerSecond},
        {"Q[cms]", true, DischargeUnit::cubicMetresPerSecond},
        {"Qm3s", false, {}},      // no word part of its own
        {"Q_m3", false, {}},      // a volume
        {"cfs_m3s", false, {}},   // both
        {"discharge", false, {}}, // none
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The name under test becomes the header's second field, and one valid line follows.
        // Without that line, the refusal of an empty record could take the place of the one about
        // the unit.
        std::istringstream in(std::string("Date,") + c.name + "\n2013-01-01,1\n");
        if (!c.known) {
            // The refusal is matched by its wording, so a record refused for some other reason
            // does not pass as an unknown unit.
            EXPECT_NE(refusalOf([&] {
                          readFlowRecord(in, "flows.csv", {});
                      }).find("does not name its unit"),
                      std::string::npos);
            continue;
        }
        EXPECT_EQ(readFlowRecord(in, "flows.csv", {}).unit, c.unit);
    }
}

TEST(FlowRecordTest, ReadsTheLongestTimeOfAValue) {
    // Accepted are digits with an optional decimal point between them, followed directly by h or
    // d. A sign, an exponent, a decimal comma, a blank, a capital letter or a missing unit is
    // refused. The longest time is 36525 days, 100 x 365.25, and that bound is itself accepted.
    const struct {
        const char* text;
        std::int64_t seconds; // 0: refused
    } cases[] = {
        {"6h", 21600}, // 6 x 3600
        {"1d", 86400},
        {"1.5d", 129600}, // 1.5 x 86400
        {"0.25h", 900},   // 0.25 x 3600
        {"36525d", 36525 * day},
        {"36526d", 0}, // more than 100 years
        {"0h", 0},
        {"0.0001h", 0}, // 0.36 s
        {"-1d", 0},
        {"+1d", 0},
        {"1e2h", 0},
        {".5d", 0},
        {"1,5d", 0},
        {"6", 0},
        {"6 h", 0},
        {"6H", 0},
        {"6min", 0},
        {"h", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A text that cannot be read gives an empty optional and no exception. The table can use 0
        // for it because a time of zero is refused too.
        const std::optional<std::int64_t> seconds = parseHoursOrDays(c.text);
        if (c.seconds == 0) {
            EXPECT_FALSE(seconds.has_value());
        } else {
            // Has to come before the dereference below, as reading an empty optional is undefined.
            ASSERT_TRUE(seconds.has_value());
            EXPECT_EQ(*seconds, c.seconds);
        }
    }
}

TEST(FlowRecordTest, FormatsDates) {
    // Counts before 1970 have to be split into days by rounding down. Integer division in C++
    // rounds towards zero, so -1 / 86400 is 0 and would give 1970-01-01 in place of the last
    // second of 1969. The far rows fix how years are written: four digits with leading zeros, a
    // minus sign before year 0000, and a fifth digit from 10000 on.
    const struct {
        std::int64_t seconds;
        const char* text;
    } cases[] = {
        {0, "1970-01-01"},
        {-1, "1969-12-31 23:59:59"},
        // 365 days of 1970, then 6 h 30 min: 31536000 + 23400
        {31559400, "1971-01-01 06:30"},
        // 1970-1999: 30 x 365 + 7 leap days = 10957 days; + 31 + 28 = 11016 days x 86400 s
        {951782400, "2000-02-29"},
        // 0000-01-01 is 719528 days before 1970: 4 x 146097 days of 400 years to 1600, then
        // 36525 + 36524 + 36524 + 25567 days to 1970. x 86400 s = 62167219200 s.
        {-62167219200, "0000-01-01"},
        // 92 days before it (October 31, November 30, December 31) a hydrological year starts.
        {-62175168000, "-0001-10-01"},
        // 25 x 146097 = 3652425 days from 0000 to 10000, less 719528: 2932897 days x 86400 s.
        {253402300800, "10000-01-01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The text is compared whole, so it also shows which parts are left out: no time at
        // midnight, and no seconds when they are zero, as in 1971-01-01 06:30.
        EXPECT_EQ(formatDate(c.seconds), c.text);
    }
}

} // namespace
} // namespace tallorn
