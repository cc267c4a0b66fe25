/*
 * Feeds short texts through readFlowDataFrom and compares the FlowData that comes back, then hands
 * it to checkFlowData and flowDataWarnings. A complete text holds a header line, a label and
 * values counted from 1: discharge, slope in percent, dm and d90 in mm, a coefficient for the left
 * and the right zone, the formula keyword, and two extras (8 and 9) for some keywords. The reader
 * returns even after a value it cannot read; checkFlowData turns that state into a message, which
 * is empty when the data are accepted. Warnings are asked for after the check has passed, since
 * they concern values that a run takes.
 */
#include "io/legacy/flow_data_file.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace tallorn {
namespace {

// Reads from a string stream, so a case needs no file on disk and its line breaks and blanks are
// exactly those of the literal.
FlowData read(const std::string& text) {
    std::istringstream in(text);
    return readFlowDataFrom(in);
}

// The reader's conversions: percent to fraction, mm to m, degrees to radians with the decimal
// 3.1415926535897; each reference is the same arithmetic written out here.
TEST(ReadFlowData, ConvertsToInternalUnits) {
    const FlowData f = read("design values\nQ 50 0.5 45 120 25 30 \"MPM\"\n");
    EXPECT_EQ(f.designQ, 50.0);
    // Exact equality works because both sides perform the same division. The next line compares
    // with the literal 0.005, which may round differently from the quotient, and so allows a few
    // units in the last place.
    EXPECT_EQ(f.slope, 0.5 / 100);
    EXPECT_DOUBLE_EQ(f.slope, 0.005);
    EXPECT_EQ(f.dm, 45.0 / 1000);
    EXPECT_EQ(f.d90, 120.0 / 1000);
    EXPECT_EQ(f.kLeft, 25.0);
    EXPECT_EQ(f.kRight, 30.0);
    // The quotation marks belong to the key. They tell a keyword read from the text apart from the
    // default MPM, which has none.
    EXPECT_EQ(f.formulaKey, "\"MPM\"");
    // No value in the text supplies 0.05; reading has to leave it in place.
    EXPECT_EQ(f.minDepth, 0.05);
    // MPM reads no extra number: d30 and the angle stay 0, dStarGrain holds dm as written.
    EXPECT_EQ(f.d30, 0.0);
    EXPECT_EQ(f.reposeAngle, 0.0);
    EXPECT_EQ(f.dStarGrain, 45.0);
    EXPECT_EQ(checkFlowData(f), "");
}

TEST(ReadFlowData, SmartJaeggiReadsD30AndTheAngleOfRepose) {
    const FlowData f = read("h\nQ 50 0.5 45 120 25 30 \"S&J\" 30 35 99\n");
    EXPECT_EQ(f.d30, 0.03);
    // Multiplying before dividing matters: another grouping may round differently in the last bit,
    // and the comparison below is exact.
    const double angle = 35 * 3.1415926535897 / 180;
    EXPECT_EQ(f.reposeAngle, angle);
    // The two constants differ by about 3e-14 relative to their size, far more than the rounding
    // of a double, so a reader using the longer pi would fail here.
    EXPECT_LT(f.reposeAngle, 35 * 3.14159265358979323846 / 180); // the short pi is smaller
    EXPECT_EQ(f.dStarGrain, 45.0);
}

TEST(ReadFlowData, RickenmannReadsD30AndItsGrainSizeUnconverted) {
    const FlowData f = read("h\nQ 50 0.5 45 120 25 30 \"Rickenmann\" 30 0.045\n");
    EXPECT_EQ(f.d30, 0.03);
    // The extra replaces the copy of dm, which would be 45, and is not divided by 1000 as d30 is
    // (30 becomes 0.03).
    EXPECT_EQ(f.dStarGrain, 0.045);
    EXPECT_EQ(f.reposeAngle, 0.0);
}

TEST(ReadFlowData, ValuesMaySpreadOverLinesAndTheHeaderIsNeverRead) {
    // The header is made to look like data on purpose: were it read, 12 would pass for the label
    // and 13 for the discharge.
    const FlowData f = read("12 13 \"VAW\" 14\nlabel\n 50\t0.5\n\n45 120\n25 30 \"VAW\"");
    EXPECT_EQ(f.designQ, 50.0);
    EXPECT_EQ(f.kRight, 30.0);
    EXPECT_EQ(f.formulaKey, "\"VAW\"");
    EXPECT_EQ(checkFlowData(f), "");
}

TEST(ReadFlowData, ExtraTokensAfterTheKeywordAreNotRead) {
    const FlowData f = read("h\nQ 50 0.5 45 120 25 30 \"VAW\" 30 35 garbage\n");
    EXPECT_EQ(f.d30, 0.0);
    EXPECT_EQ(f.reposeAngle, 0.0);
    // The word garbage cannot be read as a number, so an attempt to read past the keyword's own
    // values would set the failure.
    EXPECT_FALSE(f.readFailure.failed);
}

// A failed read leaves that member and every later one at the value before reading, the
// default of the flow data.
TEST(ReadFlowData, MissingLabelShiftsEveryValue) {
    const FlowData f = read("h\n50 0.5 45 120 25 30 \"MPM\"\n");
    // The 50 is taken as the label, so 0.5 becomes the discharge, 45 the slope (0.45 as a
    // fraction), 120 dm, 25 d90 and 30 the left coefficient.
    EXPECT_EQ(f.designQ, 0.5);
    EXPECT_EQ(f.slope, 45.0 / 100);
    EXPECT_EQ(f.dm, 120.0 / 1000);
    EXPECT_EQ(f.d90, 25.0 / 1000);
    EXPECT_EQ(f.kLeft, 30.0);
    EXPECT_EQ(f.kRight, 0.0); // the keyword falls here and cannot be read
    // This is the default, not the keyword of the text, which would have kept its quotation marks.
    EXPECT_EQ(f.formulaKey, "MPM");
    const std::string message = checkFlowData(f);
    EXPECT_NE(message.find("flowData.dat"), std::string::npos) << message;
    EXPECT_NE(message.find("value 6 after the label"), std::string::npos) << message;
    // The message puts the offending text in quotation marks, and the text brings its own, hence
    // the doubled marks.
    EXPECT_NE(message.find("\"\"MPM\"\""), std::string::npos) << message;
}

TEST(ReadFlowData, DecimalCommaEndsTheReadingAtTheComma) {
    const FlowData f = read("h\nQ 50 0,5 45 120 25 30 \"MPM\"\n");
    EXPECT_EQ(f.designQ, 50.0);
    EXPECT_EQ(f.slope, 0.0); // "0" is read, the comma stops it
    // The reading of dm is the one that fails, as it starts at the comma. Value 3 is where reading
    // stops, but the message has to name value 2.
    EXPECT_EQ(f.dm, 0.0);
    EXPECT_EQ(f.d90, 0.0);
    EXPECT_EQ(f.kRight, 0.0);
    EXPECT_EQ(f.formulaKey, "MPM");
    const std::string message = checkFlowData(f);
    // The comma stands after the slope, which is the value at fault.
    EXPECT_NE(message.find("bed slope in percent (value 2 after the label) is written with a "
                           "decimal comma"),
              std::string::npos)
        << message;
    // The text shown is what is left where reading stopped, without the 0 already taken as the
    // slope.
    EXPECT_NE(message.find("\",5\""), std::string::npos) << message;
    EXPECT_NE(message.find("decimal point"), std::string::npos) << message;
}

TEST(ReadFlowData, EarlyEndLeavesTheUnquotedDefaultKeyword) {
    const FlowData f = read("h\nQ 50 0.5 45 120 25 30\n");
    EXPECT_EQ(f.kRight, 30.0);
    EXPECT_EQ(f.formulaKey, "MPM");
    // The copy of dm as written does not depend on a keyword having been read.
    EXPECT_EQ(f.dStarGrain, 45.0);
    const std::string message = checkFlowData(f);
    EXPECT_NE(message.find("formula keyword (value 7 after the label) is missing"),
              std::string::npos)
        << message;
}

TEST(ReadFlowData, MissingExtraKeepsItsValueBeforeReading) {
    const FlowData f = read("h\nQ 50 0.5 45 120 25 30 \"Rickenmann\" 30 abc\n");
    EXPECT_EQ(f.d30, 0.03);
    EXPECT_EQ(f.dStarGrain, 45.0); // the copy of dm as written stays
    const std::string message = checkFlowData(f);
    // The keyword is value 7 and d30 value 8, so abc stands at 9.
    EXPECT_NE(message.find("value 9 after the label"), std::string::npos) << message;
    EXPECT_NE(message.find("\"abc\""), std::string::npos) << message;
}

// One input text and what its check must say. An empty token is found in any string, so rows about
// missing values test the phrase alone.
struct CheckCase {
    const char* name;
    const char* text;
    const char* phrase; // a key phrase of the message; empty when the data are accepted
    const char* token;  // the offending text the message must show
};

TEST(CheckFlowData, RejectsWhatNoRunCanUse) {
    // Each faulty row changes one thing in an otherwise good text, so the message can be tied to
    // that value. Keywords end at a blank: "S&J " with a blank before the closing mark is read as
    // "S&J without it. Numbers appear with six significant digits, so 5e-324, held as the smallest
    // subnormal double, is shown as 4.94066e-324.
    const CheckCase cases[] = {
        {"good MPM", "h\nQ 50 0.5 45 120 25 30 \"MPM\"", "", ""},
        {"good S&J", "h\nQ 50 0.5 45 120 25 30 \"S&J\" 30 35", "", ""},
        {"good Rickenmann", "h\nQ 50 0.5 45 120 25 30 \"Rickenmann\" 30 0.045", "", ""},
        {"empty file", "", "the file is empty", ""},
        {"header only", "header\n", "label before the values is missing", ""},
        {"ends after label", "h\nQ",
         "design discharge in m3/s (value 1 after the label) is missing", ""},
        {"unreadable slope", "h\nQ 50 steep 45 120 25 30 \"MPM\"", "cannot read the bed slope",
         "\"steep\""},
        {"unquoted MPM", "h\nQ 50 0.5 45 120 25 30 MPM", "names no formula", "is MPM,"},
        {"lower case", "h\nQ 50 0.5 45 120 25 30 \"mpm\"", "names no formula", "\"mpm\""},
        {"unknown", "h\nQ 50 0.5 45 120 25 30 \"Einstein\"", "names no formula", "\"Einstein\""},
        // The formulas the study computes beyond the release keywords are no keywords.
        {"a formula of mixtures", "h\nQ 50 0.5 45 120 25 30 \"wc2003\"", "names no formula",
         "\"wc2003\""},
        {"a study formula", "h\nQ 50 0.5 45 120 25 30 \"WP2006\"", "names no formula",
         "\"WP2006\""},
        {"S&J split by a blank", "h\nQ 50 0.5 45 120 25 30 \"S&J \" 30 35", "names no formula",
         "is \"S&J,"},
        {"valid choices named", "h\nQ 50 0.5 45 120 25 30 \"MPM",
         "\"MPM\", \"VAW\", \"S&J\" or "
         "\"Rickenmann\"",
         ""},
        {"zero discharge", "h\nQ 0 0.5 45 120 25 30 \"MPM\"", "design discharge in m3/s",
         "found 0"},
        {"negative discharge", "h\nQ -5 0.5 45 120 25 30 \"MPM\"", "must be greater than 0",
         "found -5"},
        {"huge discharge", "h\nQ 1e308 0.5 45 120 25 30 \"MPM\"", "at most 1e+07", "1e+308"},
        {"subnormal discharge", "h\nQ 5e-324 0.5 45 120 25 30 \"MPM\"", "at least 1e-06",
         "is 4.94066e-324"},
        {"overflowing number", "h\nQ 1e999 0.5 45 120 25 30 \"MPM\"", "cannot read the design",
         "\"1e999\""},
        {"not a number", "h\nQ nan 0.5 45 120 25 30 \"MPM\"", "cannot read the design", "\"nan\""},
        {"infinite", "h\nQ inf 0.5 45 120 25 30 \"MPM\"", "cannot read the design", "\"inf\""},
        {"zero slope", "h\nQ 50 0 45 120 25 30 \"MPM\"", "bed slope in percent", "found 0"},
        {"negative dm", "h\nQ 50 0.5 -45 120 25 30 \"MPM\"", "mean grain diameter dm in mm",
         "found -45"},
        {"zero d90", "h\nQ 50 0.5 45 0 25 30 \"VAW\"", "grain diameter d90 in mm", "found 0"},
        {"zero kLeft", "h\nQ 50 0.5 45 120 0 30 \"MPM\"", "left zone", "found 0"},
        {"negative kRight", "h\nQ 50 0.5 45 120 25 -1 \"MPM\"", "right zone", "found -1"},
        {"S&J without d30", "h\nQ 50 0.5 45 120 25 30 \"S&J\" 0 35", "d30 in mm", "found 0"},
        {"S&J angle 0", "h\nQ 50 0.5 45 120 25 30 \"S&J\" 30 0", "strictly between 0 and 90",
         "found 0"},
        {"S&J angle 90", "h\nQ 50 0.5 45 120 25 30 \"S&J\" 30 90", "strictly between 0 and 90",
         "found 90"},
        {"S&J missing angle", "h\nQ 50 0.5 45 120 25 30 \"S&J\" 30",
         "angle of repose in degrees (value 9 after the label) is missing", ""},
        {"Rickenmann zero grain", "h\nQ 50 0.5 45 120 25 30 \"Rickenmann\" 30 0",
         "dimensionless grain size", "found 0"},
        {"Rickenmann negative d30", "h\nQ 50 0.5 45 120 25 30 \"Rickenmann\" -3 0.04", "d30",
         "found -3"},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FlowData f = read(c.text);
        const std::string message = checkFlowData(f);
        // An accepted row must give an empty message, so the prefix and phrase checks below do not
        // apply to it.
        if (*c.phrase == '\0') {
            EXPECT_EQ(message, "");
            continue;
        }
        // Searching backwards from position 0 can match at the start alone, which makes this a
        // test of the prefix.
        EXPECT_EQ(message.rfind("flowData.dat: ", 0), 0u) << message;
        EXPECT_NE(message.find(c.phrase), std::string::npos) << message;
        EXPECT_NE(message.find(c.token), std::string::npos) << message;
    }
}

} // namespace
} // namespace tallorn

namespace tallorn {
namespace {

// Values a run takes that look entered in another unit: each row gives the texts the warnings
// must hold, one list a warning in file order; no list when nothing looks wrong.
TEST(FlowDataWarnings, NameTheLineTheValueAndItsUnit) {
    struct Row {
        const char* name;
        const char* text;
        std::vector<std::vector<std::string>> warnings;
    };
    const Row rows[] = {
        {"plausible values", "h\nQ 50 0.5 45 120 25 30 \"MPM\"", {}},
        {"the bounds themselves", "h\nQ 50 0.01 0.06 4000 5 100 \"MPM\"", {}},
        {"slope as a fraction",
         "h\nQ 50 0.006 45 120 25 30 \"MPM\"",
         {{"flowData.dat, line 2: ", "bed slope is 0.006 %", "entered in percent",
           "(0.6 for 0.6 %)"}}},
        {"slope above 30 %",
         "h\nQ 50 45 45 120 25 30 \"MPM\"",
         {{"flowData.dat, line 2: ", "bed slope is 45 %", "above 30 %"}}},
        {"grain sizes in metres, on the lines they stand on",
         "h\nQ 50 0.5\n0.045\n0.05 25 30 \"MPM\"",
         {{"flowData.dat, line 3: ", "dm is 0.045 mm", "below 0.06 mm", "millimetres"},
          {"flowData.dat, line 4: ", "d90 is 0.05 mm", "below 0.06 mm", "millimetres"}}},
        {"d90 in micrometres",
         "h\nQ 50 0.5 45 120000 25 30 \"MPM\"",
         {{"line 2: ", "d90 is 120000 mm", "above 4,000 mm", "millimetres"}}},
        {"d90 below dm",
         "h\nQ 50 0.5 120 45 25 30 \"MPM\"",
         {{"line 2: ", "d90 (45 mm) is below dm (120 mm)"}}},
        {"Manning's n for the left zone",
         "h\nQ 50 0.5 45 120 0.04 30 \"MPM\"",
         {{"line 2: ", "left zone is 0.04 m^(1/3)/s", "outside 5 to 100", "Strickler", "k = 25"}}},
        {"right zone above 100",
         "h\nQ 50 0.5 45 120 25 120 \"MPM\"",
         {{"line 2: ", "right zone is 120 m^(1/3)/s", "outside 5 to 100"}}},
        {"d30 of S&J in metres",
         "h\nQ 50 0.5 45 120 25 30 \"S&J\" 0.03 35",
         {{"line 2: ", "d30 is 0.03 mm", "below 0.06 mm"}}},
        {"in file order",
         "h\nQ 50 0.001 45 120 25 2 \"MPM\"",
         {{"bed slope is 0.001 %"}, {"right zone is 2 m^(1/3)/s"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const FlowData f = read(row.text);
        // Makes sure the row holds data a run accepts; a rejected text ends the test here instead
        // of giving misleading warning failures.
        ASSERT_EQ(checkFlowData(f), "");
        const std::vector<std::string> warnings = flowDataWarnings(f);
        // The sizes must agree before the loop, which uses one index for both lists and would
        // otherwise run past the end of the shorter expected list.
        ASSERT_EQ(warnings.size(), row.warnings.size());
        for (std::size_t i = 0; i < warnings.size(); ++i) {
            // Warning i is compared with list i alone, so the right warnings in the wrong order
            // fail: in the last row the slope has to come before the right zone.
            for (const std::string& phrase : row.warnings[i]) {
                EXPECT_NE(warnings[i].find(phrase), std::string::npos)
                    << warnings[i] << "\nmissing: " << phrase;
            }
        }
    }
}

} // namespace
} // namespace tallorn
