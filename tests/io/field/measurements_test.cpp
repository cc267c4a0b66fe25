/*
 * Checks the readers of field gaugings (discharge with a water surface or stage) and of bedload
 * samples (discharge with a load and, optionally, a date). Small helpers turn a text into a stream
 * and hand it to a reader under a fixed file name, so that a test can compare values, line numbers
 * and whole messages without touching the disk. Most tests walk a table of texts, with a trace
 * that names the row at fault. Refused input is expected as a thrown Failure, whose kind and
 * message are both part of what is checked; doubtful units in a sample file come back as warnings
 * beside the samples.
 */
#include "io/field/measurements.hpp"

#include "util/error.hpp"

#include "tests/util/refusal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tallorn {
namespace {

// Reads the text as a file named "gaugings.txt", the name that the expected messages below repeat.
// Without a datum the second column is taken as the water surface itself; with one it is a stage,
// to which the datum is added.
std::vector<Gauging> gaugings(const std::string& text,
                              std::optional<double> stageDatum = std::nullopt) {
    std::istringstream in(text);
    return readGaugings(in, "gaugings.txt", stageDatum);
}

// The counterpart for bedload samples. The name "samples.txt" is part of the expected messages, so
// changing it here breaks the refusal tests.
std::vector<BedloadSample> samples(const std::string& text) {
    std::istringstream in(text);
    return readSamples(in, "samples.txt");
}

TEST(GaugingReader, SkipsTheHeaderCommentsAndEmptyLinesAndTakesEverySeparator) {
    const auto read = gaugings("\n# site 4\nQ_m3s  WSE_m\n\n5.8\t101.25\n  # a note\n"
                               "12.5, 101.5\r\n20,101.75\n+1e1 \t 1.0125e2\n");
    // An assertion that ends the test, because the loop below runs to read.size() and would index
    // past the four expected values if more were read.
    ASSERT_EQ(read.size(), 4U);
    const double discharge[] = {5.8, 12.5, 20.0, 10.0};
    const double wse[] = {101.25, 101.5, 101.75, 101.25};
    const std::uint64_t line[] = {5, 7, 8, 9};
    for (std::size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i].discharge, discharge[i]);
        EXPECT_EQ(read[i].wse, wse[i]);
        // With no datum given, the value as measured and the water surface are the same number.
        EXPECT_EQ(read[i].measured, wse[i]);
        EXPECT_EQ(read[i].line, line[i]);
    }
}

// A file that names its columns in a comment, or none at all, starts with its data: the first
// line that is not a comment is a measurement when it starts like a number.
TEST(GaugingReader, AFirstLineThatStartsLikeANumberIsAMeasurement) {
    // The third text begins with a blank CR LF line and a number that starts with a point: .5e1 is
    // 5.0, so a leading digit is not required for a line to count as data.
    const char* texts[] = {"# discharge_m3s\tstage_m\n5.8\t0.37\n6\t0.38\n", "5.8 0.37\n6 0.38\n",
                           "\r\n.5e1,0.37\r\n6,0.38\r\n"};
    const double first[] = {5.8, 5.8, 5.0};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(texts[i]);
        const auto read = gaugings(texts[i]);
        // The count is what shows that the first data line was not dropped as a header: that
        // mistake would leave one gauging.
        ASSERT_EQ(read.size(), 2U);
        EXPECT_EQ(read[0].discharge, first[i]);
        EXPECT_EQ(read[1].discharge, 6.0);
    }
}

TEST(GaugingReader, AStageIsRaisedByTheDatum) {
    // The stages and the datum are exact in binary, as are their sums, so the comparisons below
    // can ask for equality without a tolerance. The negative datum shows that the sum is signed.
    const auto read = gaugings("Q stage\n5.8 0.5\n6 1.25\n", -0.25);
    ASSERT_EQ(read.size(), 2U);
    EXPECT_EQ(read[0].measured, 0.5);
    EXPECT_EQ(read[0].wse, 0.25); // 0.5 + (-0.25)
    EXPECT_EQ(read[1].measured, 1.25);
    EXPECT_EQ(read[1].wse, 1.0); // 1.25 + (-0.25)
}

// One refused text and the three parts its message must contain. The members point to string
// literals and own nothing, so a row can be copied freely.
struct Refusal {
    const char* text;
    const char* phrase;
    const char* found; // the offending text, quoted in the message
    const char* line;
};

// Runs the read and checks the Failure it must throw. The message is searched for parts rather
// than compared whole, so a row states only what matters to it. An exception of another type is
// not caught here and fails the test through the framework.
void expectRefusal(const Refusal& row, const std::function<void()>& read) {
    SCOPED_TRACE(row.text);
    try {
        read();
        // Reached only when the read returned without throwing, which is itself the failure to
        // report.
        ADD_FAILURE() << "accepted";
    } catch (const Failure& failure) {
        const std::string message = failure.what();
        EXPECT_EQ(failure.kind(), FailureKind::rejectedInput);
        EXPECT_NE(message.find(row.phrase), std::string::npos) << message;
        // The quotes belong to the search: a short text such as "0" would otherwise be found in
        // some other number of the message.
        EXPECT_NE(message.find(std::string("\"") + row.found + "\""), std::string::npos) << message;
        EXPECT_NE(message.find(row.line), std::string::npos) << message;
    }
}

TEST(GaugingReader, RefusesAndNamesTheLineAndTheText) {
    const Refusal rows[] = {
        {"Q H\n5 1\nabc 2\n", "cannot read the discharge in m3/s as a number", "abc",
         "gaugings.txt, line 3:"},
        {"Q H\n5 1x\n", "cannot read the water-surface elevation in m as a number", "1x",
         "gaugings.txt, line 2:"},
        {"Q H\n5,8 101,2\n", "decimal comma", "5,8", "gaugings.txt, line 2:"},
        {"Q H\n5.8\t101,25\n", "decimal comma", "101,25", "gaugings.txt, line 2:"},
        {"Q H\n-3 101\n", "discharge in m3/s must be positive", "-3", "gaugings.txt, line 2:"},
        {"Q H\n\n0 101\n", "discharge in m3/s must be positive", "0", "gaugings.txt, line 3:"},
        {"Q H\n5 nan\n", "not a finite number", "nan", "gaugings.txt, line 2:"},
        {"Q H\ninf 101\n", "not a finite number", "inf", "gaugings.txt, line 2:"},
        {"Q H\n1e400 101\n", "out of the range", "1e400", "gaugings.txt, line 2:"},
        {"Q H\n5.8\n", "expected two values", "5.8", "gaugings.txt, line 2:"},
        {"Q H\n5.8 101 7\n", "expected two values", "5.8 101 7", "gaugings.txt, line 2:"},
        {"Q H\n5.8,101,7\n", "expected two values", "5.8,101,7", "gaugings.txt, line 2:"},
        {"12 abc\n", "cannot read the water-surface elevation", "abc", "gaugings.txt, line 1:"},
        {"Q H\n+-5 101\n", "as a number", "+-5", "gaugings.txt, line 2:"},
        {"Q H\n0x10 101\n", "as a number", "0x10", "gaugings.txt, line 2:"},
        // A unit in a column name that these columns are not read in.
        {"Q_l_s wse_m\n5 1\n", "states the unit \"l_s\", not a unit of the discharge", "Q_l_s",
         "gaugings.txt, line 1:"},
        {"Q_m3s wse_yd\n5 1\n",
         "states the unit \"yd\", not a unit of the water-surface elevation: the water-surface "
         "elevation is read in m, cm, mm, um, µm or ft, and a column named without a unit in m",
         "wse_yd", "gaugings.txt, line 1:"},
        {"wse_m discharge_m3s\n1 5\n", "states the unit \"m\", not a unit of the discharge",
         "wse_m", "gaugings.txt, line 1:"},
        {"# site 4\nQ (gal/min)  H (m)\n5 1\n", "states the unit \"gal/min\"", "Q (gal/min)",
         "gaugings.txt, line 2:"},
        {"Q_m3s depth_in\n5 1\n", "states the unit \"in\"", "depth_in", "gaugings.txt, line 1:"},
    };
    for (const Refusal& row : rows) {
        // The result is dropped, since only the exception counts. Capturing the row by reference
        // is fine because the function is called before the loop moves on.
        expectRefusal(row, [&] { gaugings(row.text); });
    }
}

TEST(GaugingReader, AStageThatOverflowsWithTheDatumIsRefused) {
    // Stage and datum are each finite, but 1.7e308 + 1.7e308 = 3.4e308 lies beyond the largest
    // double, about 1.8e308. Checking the value as read is therefore not enough; the sum has to be
    // checked too.
    const Refusal row{"Q H\n5 1.7e308\n", "stage + datum, is not a finite number", "1.7e308",
                      "line 2:"};
    expectRefusal(row, [&] { gaugings(row.text, 1.7e308); });
}

TEST(GaugingReader, AFileWithoutAGaugingIsRefused) {
    // Four ways to hold no measurement: no bytes, blank lines, a comment alone, and a header
    // followed by a comment. No single line is at fault, so the message names the file without a
    // line number, and it is compared whole.
    for (const char* text : {"", "\n\n", "# only a comment\n", "Q_m3s WSE_m\n# none yet\n"}) {
        SCOPED_TRACE(text);
        try {
            gaugings(text);
            ADD_FAILURE() << "accepted";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.kind(), FailureKind::rejectedInput);
            EXPECT_STREQ(failure.what(), "gaugings.txt holds no gauging");
        }
    }
}

TEST(GaugingReader, AFileThatCannotBeOpenedIsNamed) {
    try {
        // The path variant opens the file itself, so this needs a path that does not exist. Its
        // kind, cannotOpen, lets a caller tell a file that was not opened from one whose content
        // was refused.
        readGaugingsFile("/nonexistent/gaugings.txt");
        ADD_FAILURE() << "opened";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.kind(), FailureKind::cannotOpen);
        EXPECT_STREQ(failure.what(), "Unable to open /nonexistent/gaugings.txt");
    }
}

// The rules of the line reader, each on a file read both as gaugings and as samples: the pairs
// read with their lines, or the whole refusal.
TEST(MeasurementReaders, TheLinesFollowTheRulesOfTheLineReader) {
    // The common form of a gauging and a sample, so that one table serves both readers. Exact
    // equality holds because the table's values are in m3/s and in m or kg/s already, so no
    // conversion rounds them.
    struct Pair {
        double discharge;
        double second;
        std::uint64_t line;
        bool operator==(const Pair& o) const {
            return discharge == o.discharge && second == o.second && line == o.line;
        }
    };
    // The refused rows must give the same message from both readers. They therefore fault the
    // discharge, which both name alike, or a decimal comma, whose message names no quantity; a bad
    // second value would be called an elevation by one and a bedload by the other. The semicolon
    // row carries a trailing 1 so that it still has two values and fails on the number, not on the
    // count.
    const struct {
        const char* rule;
        const char* text;
        std::vector<Pair> read;
        const char* refusal; // empty when read
    } rows[] = {
        {"a comment after blanks and tabs",
         "Q H\n \t# a note\n5.8 101.25\n",
         {{5.8, 101.25, 3}},
         ""},
        {"a comment after blanks before the header",
         "  # Q H\nQ H\n5.8 101.25\n",
         {{5.8, 101.25, 3}},
         ""},
        {"blank lines of blanks and tabs", "Q H\n \t \n\n5.8 101.25\n", {{5.8, 101.25, 4}}, ""},
        {"CR LF line ends, a blank line of CR",
         "Q H\r\n5.8\t101.25\r\n\r\n6, 101.5\r\n",
         {{5.8, 101.25, 2}, {6, 101.5, 4}},
         ""},
        {"a decimal comma is refused with its line",
         "Q H\n5.8 101.25\n6 101,5\n",
         {},
         "field.txt, line 3: decimal comma in \"101,5\": write numbers with a decimal point"},
        {"a semicolon separates nothing in these files",
         "Q H\n5.8;101.25 1\n",
         {},
         "field.txt, line 2: cannot read the discharge in m3/s as a number: found "
         "\"5.8;101.25\""},
        {"the message names the file and the line",
         "Q H\n\n# x\nx 101\n",
         {},
         "field.txt, line 4: cannot read the discharge in m3/s as a number: found \"x\""},
    };
    // Each entry reduces its reader's result to pairs: the second value is the water surface of a
    // gauging or the load of a sample. Both pass the name "field.txt", which the expected messages
    // contain.
    const std::function<std::vector<Pair>(std::istream&)> readers[] = {
        [](std::istream& in) {
            std::vector<Pair> pairs;
            for (const Gauging& g : readGaugings(in, "field.txt")) {
                pairs.push_back({g.discharge, g.wse, g.line});
            }
            return pairs;
        },
        [](std::istream& in) {
            std::vector<Pair> pairs;
            for (const BedloadSample& s : readSamples(in, "field.txt")) {
                pairs.push_back({s.discharge, s.load, s.line});
            }
            return pairs;
        },
    };
    for (const auto& row : rows) {
        for (const auto& read : readers) {
            SCOPED_TRACE(row.rule);
            // A new stream for each reader: the first one consumes it, and the second would find
            // it at its end.
            std::istringstream in(row.text);
            // An empty refusal marks a row that must be read; otherwise the whole message is
            // compared, not just a part of it.
            if (*row.refusal == '\0') {
                EXPECT_EQ(read(in), row.read);
            } else {
                EXPECT_EQ(refusalOf([&] { read(in); }), row.refusal);
            }
        }
    }
}

TEST(SampleReader, ReadsDischargeAndLoadAndTakesAZeroLoad) {
    const auto read = samples("Q_m3s\tload_kg_s\n6.03\t0.0018\n# gap\n30.9\t0\n12\t-0\n");
    ASSERT_EQ(read.size(), 3U);
    EXPECT_EQ(read[0].discharge, 6.03);
    EXPECT_EQ(read[0].load, 0.0018);
    EXPECT_EQ(read[0].line, 2U);
    EXPECT_EQ(read[1].load, 0.0);
    EXPECT_EQ(read[1].line, 4U);
    // Comparing with 0.0 would not show this, since -0.0 == 0.0 is true; only the sign bit tells
    // the two zeros apart.
    EXPECT_FALSE(std::signbit(read[2].load)); // "-0" is a zero load
}

// A unit in a column name, in brackets, after an '_' or with a '/', in the first column
// (discharge) or in the last (the second value): converted by the exact factors, 1 ft = 0.3048 m,
// 1 cfs = 0.3048^3 m3/s = 0.028316846592 m3/s, 1 t/d = 1000 kg / 86400 s. A name without a unit
// is in m3/s, m or kg/s.
TEST(MeasurementReaders, AUnitInAColumnNameIsConverted) {
    // Expected values follow from the factors: 100 cfs is 100 * 0.028316846592 = 2.8316846592
    // m3/s, and 86.4 t/d is 86400 kg / 86400 s = 1 kg/s. A datum is in metres and is added after
    // the conversion: a stage of 10 ft is 3.048 m, and with a datum of 100 the water surface is
    // 103.048 m. The measured value is converted too, but leaves out the datum. Sample rows set it
    // to 0.0 and do not check it.
    const struct {
        const char* text;
        bool samples;     // read as samples, else as gaugings
        double datum;     // the stage datum of gaugings, NaN for none
        double discharge; // m3/s
        double second;    // the water surface (m) or the load (kg/s)
        double measured;  // of a gauging, m
    } rows[] = {
        {"Q_cfs stage_ft\n100 2\n", false, NAN, 2.8316846592, 0.6096, 0.6096},
        {"discharge (cfs), water surface (ft)\n10, 1\n", false, NAN, 0.28316846592, 0.3048, 0.3048},
        {"Q (ft3/s)  gage height (ft)\n1 10\n", false, NAN, 0.028316846592, 3.048, 3.048},
        {"Q_CFS\tWSE_FT\n1\t1\n", false, NAN, 0.028316846592, 0.3048, 0.3048},
        {"Q_m3s stage_ft\n5 10\n", false, 100.0, 5.0, 103.048, 3.048},
        {"Q [m3/s]  WSE [m]\n5.8 101.25\n", false, NAN, 5.8, 101.25, 101.25},
        {"discharge_m3s water_surface_m\n5.8 0.295656\n", false, NAN, 5.8, 0.295656, 0.295656},
        {"Q_cms H\n5.8 1.5\n", false, NAN, 5.8, 1.5, 1.5},
        {"Q_m3s bedload_t_per_day\n5 86.4\n", true, NAN, 5.0, 1.0, 0.0},
        {"discharge (cfs), load (t/d)\n100, 8.64\n", true, NAN, 2.8316846592, 0.1, 0.0},
        {"Q t/day\n5 43.2\n", true, NAN, 5.0, 0.5, 0.0},
        {"Q load (g/s)\n5 250\n", true, NAN, 5.0, 0.25, 0.0},
        {"Q G_kg/min\n5 6\n", true, NAN, 5.0, 0.1, 0.0},
        {"Q_m3s load_kg_s\n5 0.3\n", true, NAN, 5.0, 0.3, 0.0},
        {"Q load\n5 0.3\n", true, NAN, 5.0, 0.3, 0.0},
        // Three names, the last not the date's: the last is the load's.
        {"Q measured load_g/s\n5 250\n", true, NAN, 5.0, 0.25, 0.0},
        {"Q (l/s)  wse_cm\n2500 10125\n", false, NAN, 2.5, 101.25, 101.25}, // / 1000, / 100
        {"Q_cumecs stage_mm\n5 1500\n", false, 100.0, 5.0, 101.5, 1.5},     // / 1000
        {"Q_cumecs wse (um)\n5 1500000\n", false, NAN, 5.0, 1.5, 1.5},      // / 1e6
        {"Q (ft³/s) load (lb/s)\n1 10\n", true, NAN, 0.028316846592, 4.5359237, 0.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        if (row.samples) {
            const auto read = samples(row.text);
            ASSERT_EQ(read.size(), 1U);
            // Conversion can round in the last digits, so these comparisons allow a few units in
            // the last place where the unconverted tests ask for equality.
            EXPECT_DOUBLE_EQ(read[0].discharge, row.discharge);
            EXPECT_DOUBLE_EQ(read[0].load, row.second);
        } else {
            // NaN is unequal even to itself, so the marker for "no datum" has to be tested with
            // isnan. It becomes an empty optional here, which is not the same as a datum of 0.
            const auto read = gaugings(
                row.text, std::isnan(row.datum) ? std::nullopt : std::optional<double>(row.datum));
            ASSERT_EQ(read.size(), 1U);
            EXPECT_DOUBLE_EQ(read[0].discharge, row.discharge);
            EXPECT_DOUBLE_EQ(read[0].wse, row.second);
            EXPECT_DOUBLE_EQ(read[0].measured, row.measured);
        }
    }
}

// A third column holds the day of each sample, kept as written; the header's date column states
// no unit, and the load's column is the one before it.
TEST(SampleReader, ReadsTheDateOfEachSample) {
    // The first text names its columns in a comment, so its load stays in kg/s as written. The
    // others convert to the same load: 8.64 t/d is 8640 kg / 86400 s, and 100 g/s is 100 / 1000,
    // both 0.1 kg/s. Each text ends with a leap day, 2000-02-29, which must be accepted.
    const struct {
        const char* text;
        double load;       // kg/s, of the first sample
        const char* first; // its date
    } rows[] = {
        {"# Q load date\n6.03\t0.0018\t2000-06-20\n7\t0\t2000-02-29\n", 0.0018, "2000-06-20"},
        {"Q_m3s load_t/d Date\n6.03 8.64 1999-05-26\n7 0 2000-02-29\n", 0.1, "1999-05-26"},
        {"Q_m3s, load (g/s), date_sampled\n6.03, 100, 1999-05-26\n7, 0, 2000-02-29\n", 0.1,
         "1999-05-26"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const auto read = samples(row.text);
        ASSERT_EQ(read.size(), 2U);
        EXPECT_DOUBLE_EQ(read[0].load, row.load);
        EXPECT_EQ(read[0].date, row.first);
        EXPECT_EQ(read[1].date, "2000-02-29");
    }
    // A file of two columns is valid, and its samples carry an empty date.
    EXPECT_EQ(samples("Q G\n6 0.1\n")[0].date, "");
}

TEST(SampleReader, RefusesAndNamesTheLineAndTheText) {
    // Dates are all or none: the first sample decides, and a later line that differs is refused
    // with its own line number and that of the first sample. A date must have both the written
    // form and a real day, hence the different phrases for 2000-6-20 and 2000-04-31. The load of
    // 5e-324 g/s is the smallest positive double; divided by 1000 it would round to zero, so it is
    // refused rather than turned into no transport.
    const Refusal rows[] = {
        {"Q G\n6 -0.1\n", "bedload in kg/s must not be negative", "-0.1", "samples.txt, line 2:"},
        {"Q G\n6 lots\n", "cannot read the bedload in kg/s as a number", "lots",
         "samples.txt, line 2:"},
        {"Q G\n-6 0.1\n", "discharge in m3/s must be positive", "-6", "samples.txt, line 2:"},
        {"Q G\n6 0,1\n", "decimal comma", "0,1", "samples.txt, line 2:"},
        // A third value is the date of the sample, a day of the calendar: 1900 is no leap year,
        // 2000 is one.
        {"Q G\n6 0.1 2\n", "the third value is the date of the sample", "2",
         "samples.txt, line 2:"},
        {"Q G\n6 0.1 2000-6-20\n", "written YYYY-MM-DD", "2000-6-20", "samples.txt, line 2:"},
        {"Q G\n6 0.1 2000-13-01\n", "a day of the calendar", "2000-13-01", "samples.txt, line 2:"},
        {"Q G\n6 0.1 2000-04-31\n", "a day of the calendar", "2000-04-31", "samples.txt, line 2:"},
        {"Q G\n6 0.1 1900-02-29\n", "a day of the calendar", "1900-02-29", "samples.txt, line 2:"},
        {"Q G\n6 0.1 2000-00-10\n", "a day of the calendar", "2000-00-10", "samples.txt, line 2:"},
        {"Q G\n6 0.1 20000620\n", "written YYYY-MM-DD", "20000620", "samples.txt, line 2:"},
        {"Q G\n6 0.1 2000-06-20 x\n",
         "expected two values (discharge in m3/s, bedload in kg/s) "
         "or three (and the date of the sample, YYYY-MM-DD), found 4",
         "6 0.1 2000-06-20 x", "samples.txt, line 2:"},
        {"Q G\n6\n", "or three", "6", "samples.txt, line 2:"},
        // Dated on some lines and not on others.
        {"Q G\n6 0.1 2000-06-20\n7 0.2\n", "no date in a file whose sample of line 2 has one",
         "7 0.2", "samples.txt, line 3:"},
        {"Q G\n6 0.1\n# x\n7 0.2 2000-06-20\n", "a date in a file whose sample of line 2 has none",
         "7 0.2 2000-06-20", "samples.txt, line 4:"},
        {"Q G\n6 -inf\n", "not a finite number", "-inf", "samples.txt, line 2:"},
        // A unit in a column name that these columns are not read in.
        {"Q_m3s bedload_lb_s\n5 1\n",
         "states the unit \"lb_s\", not a unit of the bedload: the bedload is read in kg/s, kg_s, "
         "g/s, t/d, t/day, t_per_day, kg/min or lb/s, and a column named without a unit in kg/s",
         "bedload_lb_s", "samples.txt, line 1:"},
        {"Q_m3s load (kg/h)\n5 1\n", "states the unit \"kg/h\"", "load (kg/h)",
         "samples.txt, line 1:"},
        {"discharge_m3s water_surface_m\n5 1\n", "states the unit \"m\", not a unit of the bedload",
         "water_surface_m", "samples.txt, line 1:"},
        {"Q_gpm G_kg_s\n5 1\n", "states the unit \"gpm\", not a unit of the discharge", "Q_gpm",
         "samples.txt, line 1:"},
        // A conversion out of the range of a double.
        {"Q load_g/s\n5 5e-324\n", "the bedload in g/s is out of the range of a double in kg/s",
         "5e-324", "samples.txt, line 2:"},
        {"Q load_t/d\n5 1e306\n", "the bedload in t/d is out of the range of a double in kg/s",
         "1e306", "samples.txt, line 2:"},
    };
    for (const Refusal& row : rows) {
        expectRefusal(row, [&] { samples(row.text); });
    }
    // A header without samples faults the file and no line or text in it, so expectRefusal, which
    // looks for both, does not fit here.
    try {
        samples("Q G\n");
        ADD_FAILURE() << "accepted";
    } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(), "samples.txt holds no bedload sample");
    }
}

} // namespace
} // namespace tallorn

namespace tallorn {
namespace {

// Reads through the entry point that also returns warnings. By default a load that contradicts its
// unit is refused; accept = true takes it as read.
SampleFile sampleFileOf(const std::string& text, bool accept = false) {
    std::istringstream in(text);
    return readSampleFile(in, "samples.txt", UnitChecks{accept});
}

// A load column that names no unit is read in kg/s and said to be; one that names it is not.
TEST(SampleReader, WarnsOfTheUnitAssumedForALoadColumnWithoutOne) {
    // The full list of warnings is compared, so an empty list means that none may be given.
    // Without a header there is no line to name, and the message gives the file alone. The load of
    // 500 stays below 1000 kg/s, so these rows warn without reaching the refusal tested below.
    const struct {
        const char* text;
        std::vector<std::string> warnings;
    } rows[] = {
        {"Q load date\n42.05 500 2001-05-01\n",
         {"samples.txt, line 1: the load column \"load\" names no unit; the loads are read in "
          "kg/s"}},
        {"42.05 500\n",
         {"samples.txt: no header line names the load's unit; the loads are read in "
          "kg/s"}},
        {"discharge\n42.05 500\n",
         {"samples.txt, line 1: the header names no load column; the loads are read in kg/s"}},
        {"Q load_t/d date\n42.05 500 2001-05-01\n", {}},
        {"Q_m3s load_kg_s\n42.05 500\n", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(sampleFileOf(row.text).warnings, row.warnings);
    }
    // 500 t/d is 500000 kg / 86400 s.
    EXPECT_DOUBLE_EQ(sampleFileOf("Q load_t/d date\n42.05 500 2001-05-01\n").samples.at(0).load,
                     500000.0 / 86400.0);
}

// A load above 1000 kg/s at a discharge below 100 m3/s is a load in another unit read as kg/s:
// refused with its line unless accepted.
TEST(SampleReader, RefusesALoadThatContradictsItsUnit) {
    const std::string text = "Q_m3s load_kg_s\n42.05 5\n42.64 1500\n";
    EXPECT_EQ(refusalOf([&] { sampleFileOf(text); }),
              "samples.txt, line 3: a load of 1500 kg/s at 42.64 m3/s, more than 1000 kg/s at a "
              "discharge below 100 m3/s, is no load in kg/s: name the unit of the loads in the "
              "header (load_t/d, load (g/s)), or give --accept-units to take them as read");
    // Accepting changes no value: the load comes back as 1500 kg/s, not converted to another unit.
    EXPECT_EQ(sampleFileOf(text, true).samples.at(1).load, 1500.0);
    // At 100 m3/s and above, or at 1000 kg/s, the load is taken.
    EXPECT_EQ(sampleFileOf("Q_m3s load_kg_s\n100 1500\n42 1000\n").samples.size(), 2u);
}

// A byte-order mark before a file without a header: its first line is a measurement.
TEST(MeasurementReaders, AByteOrderMarkBeforeTheFirstMeasurement) {
    // The literal is split after the mark because a hexadecimal escape takes every hex digit that
    // follows: written in one piece, \xBF would run on into the 5. If the mark were left on the
    // line, it would not start like a number and would pass for a header, leaving one gauging
    // instead of two.
    EXPECT_EQ(gaugings("\xEF\xBB\xBF"
                       "5.8 101.25\n6 101.3\n")
                  .size(),
              2u);
    EXPECT_EQ(samples("\xEF\xBB\xBF"
                      "5.8 0.25\n6 0.3\n")
                  .size(),
              2u);
    // The count alone would not show that the first number was read correctly, so its value is
    // checked as well.
    EXPECT_EQ(gaugings("\xEF\xBB\xBF"
                       "5.8 101.25\n")
                  .at(0)
                  .discharge,
              5.8);
}

// A spreadsheet's quoted numbers read as the numbers.
TEST(MeasurementReaders, QuotedNumbersReadAsNumbers) {
    // The names in the header are quoted too, so their units must be recognised with the quotes
    // around them, and the comma between two quoted fields still separates.
    const std::vector<Gauging> read = gaugings("\"Q_m3s\",\"wse_m\"\n\"5.8\",\"101.25\"\n");
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].discharge, 5.8);
    EXPECT_EQ(read[0].wse, 101.25);
}

} // namespace
} // namespace tallorn
