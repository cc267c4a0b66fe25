// The readers of a record's formats: which one reads a file, exchange text, data codes, and the
// faults of a delimited table that once read as a number without a word.
#include "io/records/flow_record.hpp"
#include "io/records/record_reader.hpp"

#include "util/error.hpp"

#include "tests/util/refusal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace tallorn {
namespace {

// Passes texts held in memory through readFlowRecord and checks either the FlowRecord that comes
// back or the message of the refusal. recordOf serves the first path and refusalOfText the second,
// which runs recordOf and keeps only the message. Without options the reader is chosen from the
// text itself; format() names one instead. Messages are mostly compared whole, with the file name
// and line they start with, so a change of wording in a reader has to be made here too.
FlowRecord recordOf(const std::string& text, const FlowRecordOptions& options = {}) {
    std::istringstream in(text);
    return readFlowRecord(in, "flows.txt", options);
}

// The options are handed on unchanged, so a text is refused under the same settings it would be
// read with.
std::string refusalOfText(const std::string& text, const FlowRecordOptions& options = {}) {
    return refusalOf([&] { recordOf(text, options); });
}

// Sets the format alone; every other option keeps its default.
FlowRecordOptions format(const char* name) {
    FlowRecordOptions options;
    options.format = name;
    return options;
}

const char* const exchangeHeader = "#REXCHANGE2411100.Q|*|SANR2411100|*|SNAMEBrugg|*|\n"
                                   "#CNAMEQ|*|CUNITm3/s|*|RINVAL-777|*|\n"
                                   "#LAYOUT(timestamp,value)|*|RTIMELVLhigh-resolution|*|\n";

// `count` readings of `value` every 15 minutes from 2014-01-01 00:00.
std::string quarterHours(std::size_t count, const std::string& value) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        // Reading 95 lies 1425 minutes in, which gives day 1, 23:45; reading 96 lies 1440 minutes
        // in and starts day 2 at 00:00.
        const std::size_t minutes = i * 15;
        const std::size_t day = 1 + minutes / 1440;
        const std::size_t hour = minutes % 1440 / 60;
        const std::size_t minute = minutes % 60;
        char stamp[32];
        // Year and month are fixed text, so the stamps are dates of the calendar only up to 31
        // days of 96 readings, 2976 in all.
        std::snprintf(stamp, sizeof stamp, "201401%02zu%02zu%02zu00", day, hour, minute);
        text += std::string(stamp) + " " + value + "\n";
    }
    return text;
}

TEST(RecordReaders, EachFormatIsReadByTheReaderThatRecognisesIt) {
    const struct {
        const char* name;
        std::string text;
        const char* format;
    } cases[] = {
        {"a comma-separated table", "Date,Q_cms\n2013-01-01,1\n", "delimited"},
        {"a table separated by semicolons", "Date;Q_cms\n2013-01-01;1\n", "delimited"},
        {"an rdb file told by its header",
         "# comments\nagency_cd\tsite_no\tdatetime\t01_00060_00003\nUSGS\t1\t2013-01-01\t35\n",
         "rdb"},
        {"an rdb file told by its type line",
         "datetime\t01_00060_00003\n20d\t14n\n2013-01-01\t35\n", "rdb"},
        {"exchange text", std::string(exchangeHeader) + quarterHours(2, "41.5"), "exchange"},
        {"exchange text after a byte-order mark",
         "\xEF\xBB\xBF" + std::string(exchangeHeader) + quarterHours(2, "41.5"), "exchange"},
    };
    // The file name is the same for every case and no format is given, so only the content can
    // decide the reader. The byte-order mark must not hide the "#" that opens exchange text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recordOf(c.text).format, c.format);
    }
    // The same list, in the same order, is quoted by the refusal of an unknown format.
    EXPECT_EQ(recordFormatNames(), "exchange, rdb, delimited");
}

TEST(RecordReaders, AFormatNamedIsTheOneRead) {
    const std::string exchange = std::string(exchangeHeader) + quarterHours(2, "41.5");
    EXPECT_EQ(recordOf(exchange, format("exchange")).format, "exchange");
    // Read as a delimited table, exchange text has no header line of column names.
    EXPECT_NE(refusalOfText(exchange, format("delimited")).find("flows.txt, line 4:"),
              std::string::npos);
    EXPECT_EQ(refusalOfText(exchange, format("csv")),
              "flows.txt: no reader of the format \"csv\"; the formats are exchange, rdb, "
              "delimited");
}

// A day of 96 equal readings is a day of that discharge: 96 steps of 900 s that sum to a day.
TEST(RecordReaders, ExchangeTextOfADayOfQuarterHours) {
    const FlowRecord record = recordOf(std::string(exchangeHeader) + quarterHours(96, "41.5"));
    EXPECT_EQ(record.column, "Q");
    EXPECT_EQ(record.unit, DischargeUnit::cubicMetresPerSecond);
    EXPECT_EQ(record.baseStep, 900);
    EXPECT_FALSE(record.datesOnly);
    ASSERT_EQ(record.steps.size(), 96u);
    std::int64_t seconds = 0;
    for (const FlowStep& step : record.steps) {
        EXPECT_EQ(step.discharge, 41.5);
        seconds += step.duration;
    }
    // The 96 readings have only 95 intervals between them, 85500 s. The sum reaches a full day
    // only if the last reading, which has no successor, also stands for the base step of 900 s.
    EXPECT_EQ(seconds, 86400);
    // A reading at midnight is shown by its date alone even though the record holds times of day;
    // other times are shown to the minute.
    EXPECT_EQ(record.dateText(0), "2014-01-01");
    EXPECT_EQ(record.dateText(95), "2014-01-01 23:45");
    EXPECT_EQ(record.steps[95].line, 3u + 96u);
    // The keys not read are kept as read.
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"REXCHANGE", "2411100.Q"},
        {"SANR", "2411100"},
        {"SNAME", "Brugg"},
        {"CNAME", "Q"},
        {"CUNIT", "m3/s"},
        {"RINVAL", "-777"},
        {"LAYOUT", "(timestamp,value)"},
        {"RTIMELVL", "high-resolution"}};
    // Pairs are compared in the order they appear in the file, across all three header lines, and
    // their values stay text: RINVAL is kept as "-777" although it is also used as a number.
    EXPECT_EQ(record.headerFields, fields);
}

// RINVAL marks a missing reading, compared as a number: -777 and -777.0 alike.
TEST(RecordReaders, ExchangeReadingsMarkedMissingAreGaps) {
    // The second and third readings spell the missing mark differently; comparing them as text
    // would let -777.0 through as a discharge.
    const FlowRecord record =
        recordOf(std::string(exchangeHeader) + "20140101000000 4\n20140101001500 -777\n"
                                               "20140101003000 -777.0\n20140101004500 5\n");
    ASSERT_EQ(record.steps.size(), 4u);
    EXPECT_EQ(record.steps[0].discharge, 4.0);
    EXPECT_TRUE(record.steps[1].gap());
    EXPECT_TRUE(record.steps[2].gap());
    EXPECT_EQ(record.steps[3].discharge, 5.0);
    // Only readings marked missing are counted here.
    EXPECT_EQ(record.gapValues, 2u);
    // A gap keeps its quarter of an hour, so the readings after it stay at their own times.
    EXPECT_EQ(record.steps[1].duration, 900);
}

TEST(RecordReaders, ExchangeTextTakesItsUnitFromCunitAndItsZoneFromTz) {
    const struct {
        const char* unit;
        const char* value;
        // The same discharge in m3/s, whatever the unit of the text; 100 cfs is 100 x
        // 0.028316846592 = 2.8316846592.
        double cubicMetres;
    } cases[] = {
        {"m3/s", "41.5", 41.5},         {"l/s", "41500", 41.5}, // 41500 / 1000
        {"cfs", "100", 2.8316846592},                           // 100 x 0.3048^3
        {"ft3/s", "1", 0.028316846592},                         // 0.3048^3
        {"cumecs", "7.25", 7.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        // The header has one line and no RINVAL, so a record can be read without a missing mark.
        const FlowRecord record = recordOf("#REXCHANGE1|*|CUNIT" + std::string(c.unit) +
                                           "|*|TZUTC+1|*|\n" + quarterHours(2, c.value));
        ASSERT_EQ(record.steps.size(), 2u);
        // The tolerance is relative, a few units in the last place of a double, which leaves room
        // for the rounding of a conversion factor but not for a less precise factor.
        EXPECT_NEAR(record.steps[0].discharge, c.cubicMetres, 1e-15 * c.cubicMetres);
        // Offsets are in seconds and positive to the east: UTC+1 is 3600.
        EXPECT_EQ(record.standardOffset, 3600);
    }
    // The sign covers the minutes as well as the hours: -05:30 is -19800 s, not -16200 s.
    EXPECT_EQ(recordOf("#REXCHANGE1|*|CUNITm3/s|*|TZUTC-05:30|*|\n" + quarterHours(2, "1"))
                  .standardOffset,
              -(5 * 3600 + 30 * 60));
}

TEST(RecordReaders, RefusesExchangeTextItCannotRead) {
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"no unit", "#REXCHANGE1|*|\n20140101000000 1\n",
         "flows.txt, line 2: the discharge column \"value\" does not name its unit; give --units "
         "m3/s or --units cfs"},
        {"a unit of no discharge", "#REXCHANGE1|*|CUNITgal/min|*|\n20140101000000 1\n",
         "flows.txt, line 1: the discharge column \"value\" states the unit \"gal/min\", not a "
         "unit of discharge: a record's discharge is read in m3/s (m^3/s, m3s, cms, cumecs), "
         "l/s, cfs (ft3/s, ft^3/s)"},
        {"another layout",
         "#REXCHANGE1|*|CUNITm3/s|*|\n#LAYOUT(timestamp,value,status)|*|\n20140101000000 1\n",
         "flows.txt, line 2: the layout \"(timestamp,value,status)\" is not read: a file of "
         "exchange text is read in the layout (timestamp,value)"},
        {"a zone that is no offset", "#REXCHANGE1|*|TZCET|*|\n",
         "flows.txt, line 1: the time zone TZ \"CET\" is not a UTC offset such as UTC+1 or "
         "UTC-05:30"},
        {"a missing mark that is no number", "#REXCHANGE1|*|RINVALnone|*|\n",
         "flows.txt, line 1: the value that marks a missing reading, RINVAL \"none\", is not a "
         "number"},
        {"a timestamp of the wrong length", "#REXCHANGE1|*|CUNITm3/s|*|\n201401010000 1\n",
         "flows.txt, line 2: the timestamp \"201401010000\" is not a time of the calendar "
         "written YYYYMMDDhhmmss"},
        {"the 30th of February", "#REXCHANGE1|*|CUNITm3/s|*|\n20140230000000 1\n",
         "flows.txt, line 2: the timestamp \"20140230000000\" is not a time of the calendar "
         "written YYYYMMDDhhmmss"},
        {"three fields", "#REXCHANGE1|*|CUNITm3/s|*|\n20140101000000 1 A\n",
         "flows.txt, line 2: expected a timestamp and a value (YYYYMMDDhhmmss value), found 3 "
         "fields: \"20140101000000 1 A\""},
        {"a second series", "#REXCHANGE1|*|CUNITm3/s|*|\n20140101000000 1\n#REXCHANGE2|*|\n",
         "flows.txt, line 3: a header line after the readings: a file of exchange text holds "
         "one series"},
        {"no reading", "#REXCHANGE1|*|CUNITm3/s|*|\n",
         "flows.txt: holds no reading after its header lines"},
        {"a reading going back", "#REXCHANGE1|*|CUNITm3/s|*|\n20140101001500 1\n20140101000000 1\n",
         "flows.txt, line 3: the date \"20140101000000\" goes back before \"20140101001500\" of "
         "line 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole message is compared, so the line number and the quoted text count as much as
        // the reason.
        EXPECT_EQ(refusalOfText(c.text), c.message);
    }
}

// The code column of a table and the qualifier column of an rdb file, flags split at ':'.
TEST(RecordReaders, ReadsTheDataCodeOfEachReading) {
    // Three layouts of the same five readings, so one set of expected codes serves them all. The
    // rdb text also has a tz_cd column after the qualifiers; taking it for the code column would
    // give "UTC" instead.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"a column named Code",
         "Date,Q_cms,Code\n2013-01-01,1,A\n2013-01-02,2,P:e\n2013-01-03,3,P\n2013-01-04,4,e\n"
         "2013-01-05,5,\n"},
        {"a column named _cd",
         "Date,Q_cms,Q_cms_cd\n2013-01-01,1,A\n2013-01-02,2,P:e\n2013-01-03,3,P\n"
         "2013-01-04,4,e\n2013-01-05,5,\n"},
        {"the qualifier column of an rdb file",
         "agency_cd\tsite_no\tdatetime\t01_00060_00003\t01_00060_00003_cd\ttz_cd\n"
         "5s\t15s\t20d\t14n\t10s\t6s\n"
         "USGS\t1\t2013-01-01\t35.3146667\tA\tUTC\nUSGS\t1\t2013-01-02\t1\tP:e\tUTC\n"
         "USGS\t1\t2013-01-03\t1\tP\tUTC\nUSGS\t1\t2013-01-04\t1\te\tUTC\n"
         "USGS\t1\t2013-01-05\t1\t\tUTC\n"},
    };
    // The three arrays run in parallel with the readings. P marks a provisional value and e an
    // estimated one; "P:e" sets both flags, while A and an empty code set neither.
    const char* const codes[] = {"A", "P:e", "P", "e", ""};
    const bool provisional[] = {false, true, true, false, false};
    const bool estimated[] = {false, true, false, true, false};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FlowRecord record = recordOf(c.text);
        ASSERT_EQ(record.steps.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i) {
            // The code is given back as written, not split: "P:e" stays one text although it sets
            // two flags.
            EXPECT_EQ(record.codeText(i), codes[i]) << i;
            EXPECT_EQ(record.provisional(i), provisional[i]) << i;
            EXPECT_EQ(record.estimated(i), estimated[i]) << i;
        }
    }
    // Without a code column every reading has none.
    const FlowRecord plain = recordOf("Date,Q_cms\n2013-01-01,1\n");
    // The accessors must also work on a record that has no codes, giving an empty text and no
    // flag.
    EXPECT_EQ(plain.codeText(0), "");
    EXPECT_FALSE(plain.provisional(0));
}

// Faults that once read as a number without a word: each is now a number read right or a
// refusal with its line.
TEST(RecordReaders, FormatsOfADelimitedTable) {
    // Each case is either read or refused. An empty message means the text must be read and its
    // first discharge match; otherwise the message is expected and the discharge is not looked at.
    const struct {
        const char* name;
        std::string text;
        FlowRecordOptions options;
        double discharge; // m3/s of the first step, when read
        const char* message;
    } cases[] = {
        {"a decimal comma in a comma-separated line",
         "Date,Q_cms\n2013-01-01,3,14\n",
         {},
         0,
         "flows.txt, line 2: decimal comma in \"3,14\": write numbers with a decimal point (a "
         "comma separates the values of this file)"},
        {"a quoted decimal comma",
         "Date,Q_cms\n2013-01-01,\"3,14\"\n",
         {},
         0,
         "flows.txt, line 2: decimal comma in \"3,14\": write numbers with a decimal point"},
        {"a quoted number", "\"Date\",\"Q_cms\"\n\"2013-01-01\",\"3.14\"\n", {}, 3.14, ""},
        {"a byte-order mark before the header",
         "\xEF\xBB\xBF"
         "Date,Q_cms\n2013-01-01,2\n",
         {},
         2,
         ""},
        {"a discharge in l/s", "Date,Q (l/s)\n2013-01-01,2500\n", {}, 2.5, ""},
        {"a unit of no discharge",
         "Date,Q (gal/min)\n2013-01-01,1\n",
         {},
         0,
         "flows.txt, line 1: the discharge column \"Q (gal/min)\" states the unit \"gal/min\", "
         "not a unit of discharge: a record's discharge is read in m3/s (m^3/s, m3s, cms, "
         "cumecs), l/s, cfs (ft3/s, ft^3/s)"},
        {"swapped columns",
         "Disch_cfs,Date\n35,2013-01-01\n",
         {},
         0,
         "flows.txt, line 1: the column \"Date\" (column 2) looks like the date column and "
         "\"Disch_cfs\" (column 1) like the discharge: a record holds its dates in the first "
         "column"},
        {"swapped columns, the discharge named", "Disch_cfs,Date\n35,2013-01-01\n",
         [] {
             // Built in a lambda called on the spot, so that one option can be set inside the
             // table. Naming the discharge column does not lift the rule that dates come first; it
             // only changes the message.
             FlowRecordOptions o;
             o.column = "Disch_cfs";
             return o;
         }(),
         0,
         "flows.txt, line 1: the discharge column \"Disch_cfs\" is the first column, where a "
         "record holds its dates; the column \"Date\" (column 2) looks like the date column: "
         "put the dates first"},
        {"swapped columns under names that say nothing", "Q,When\n35,2013-01-01\n",
         [] {
             FlowRecordOptions o;
             o.unit = DischargeUnit::cubicFeetPerSecond;
             return o;
         }(),
         0,
         "flows.txt, line 2: the date \"35\" is not a date (YYYY-MM-DD, optionally followed by "
         "hh:mm or hh:mm:ss); the first column must hold the dates, and the column \"When\" "
         "(column 2) looks like one: \"2013-01-01\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Accepted values are compared exactly, which suits the numbers chosen: 2500 l/s is 2.5
        // m3/s, a value a double holds without rounding.
        if (*c.message == '\0') {
            EXPECT_EQ(recordOf(c.text, c.options).steps.at(0).discharge, c.discharge);
        } else {
            EXPECT_EQ(refusalOfText(c.text, c.options), c.message);
        }
    }
}

// A value quoted in a message is cut to 80 characters, with its length; a line over 1 MiB is
// refused with its number before it is held whole.
TEST(RecordReaders, MessagesStayShortWhateverTheFileHolds) {
    // More than twice the limit for a quoted value: 80 characters must remain, then the dots and
    // the full length of 200.
    const std::string longDate(200, '7');
    EXPECT_EQ(refusalOfText("Date,Q_cms\n" + longDate + ",1\n"),
              "flows.txt, line 2: the date \"" + std::string(80, '7') +
                  "...\" (200 characters) is not a date (YYYY-MM-DD, optionally followed by "
                  "hh:mm or hh:mm:ss); the first column must hold the dates");
    // The digits alone are one byte over the limit, and the date and comma before them add 11
    // more.
    const std::string longLine(LineReader::maxLineBytes + 1, '1');
    const std::string message =
        refusalOfText("Date,Q_cms\n2013-01-01,1\n2013-01-02," + longLine + "\n");
    // The lines before it are sound, so the number shows that counting goes on up to the refused
    // line. None of that line's content is quoted.
    EXPECT_EQ(message, "flows.txt, line 3: the line is longer than 1048576 bytes (1 MiB): not a "
                       "file of values a line");
}

} // namespace
} // namespace tallorn
