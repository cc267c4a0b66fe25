/*
 * Two things are tested: the text forms of a double, and how the token reader records a failure.
 * The token reader tests read a header line, a label and then numbers from a string, in that
 * order, as each read continues where the last one stopped.
 */
#include "util/number_text.hpp"
#include "util/token_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>

namespace tallorn {
namespace {

TEST(NumberText, SixDigitsForMessagesAndRoundTripForTables) {
    EXPECT_EQ(printedNumber(1133.7812), "1133.78");
    EXPECT_EQ(printedNumber(0.0000123456789), "1.23457e-05");
    EXPECT_EQ(printedNumber(100019.85), "100020");
    // The values are hard to print exactly: 0.1 + 0.2 needs 17 significant digits, and denorm_min
    // is the smallest positive double. The comparison after strtod is exact, with no tolerance.
    const double values[] = {0.1 + 0.2, 100019.85,     1e-300,
                             -2.5,      6.02214076e23, std::numeric_limits<double>::denorm_min()};
    for (const double value : values) {
        SCOPED_TRACE(printedNumber(value));
        EXPECT_EQ(std::strtod(roundTripNumber(value).c_str(), nullptr), value);
    }
    EXPECT_EQ(roundTripNumber(100019.85), "100019.85");
    // A NaN loses its sign in the text, while zero and infinity keep theirs.
    EXPECT_EQ(roundTripNumber(std::nan("")), "nan");
    EXPECT_EQ(roundTripNumber(-std::nan("")), "nan");
    EXPECT_EQ(roundTripNumber(0.0), "0");
    EXPECT_EQ(roundTripNumber(-0.0), "-0");
    EXPECT_EQ(roundTripNumber(-std::numeric_limits<double>::infinity()), "-inf");
}

// The reader remembers the first failure with its line and token; the values after it stay
// untouched.
TEST(TokenReader, RemembersTheFirstFailure) {
    struct Row {
        const char* name;
        const char* text;
        int position;
        std::uint64_t line;
        const char* found;
        bool endOfFile;
        bool decimalComma;
    };
    const Row rows[] = {
        {"a word", "h\nL 1 x 3\n", 2, 2, "x", false, false},
        {"an overflowing number is quoted whole", "h\nL 1\n\n1e999 3\n", 2, 4, "1e999", false,
         false},
        {"a decimal comma right after a number", "h\nL 1 2,5\n", 2, 2, ",5", false, true},
        {"a decimal comma in the last value", "h\nL 1 2 3,25", 3, 2, ",25", false, true},
        {"the end of the text", "h\nL 1 2\n", 3, 3, "", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::istringstream in(row.text);
        TokenReader reader(in);
        // Each read gets its own position: -1 for the header, 0 for the label and 1 to 3 for the
        // values. The recorded position thus tells which read failed first.
        reader.skipHeaderLine(-1, "header");
        std::string label;
        EXPECT_TRUE(reader.readWord(label, 0, "label"));
        double values[3] = {-1, -1, -1};
        // The loop deliberately reads on after a failure, to show that later calls neither replace
        // the record nor store a value.
        for (int i = 0; i < 3; ++i) {
            reader.readNumber(values[i], i + 1, "value");
        }
        ASSERT_TRUE(reader.failed());
        const TokenFailure& failure = reader.failure();
        EXPECT_EQ(failure.position, row.position);
        EXPECT_EQ(failure.line, row.line);
        EXPECT_EQ(failure.found, row.found);
        EXPECT_EQ(failure.endOfFile, row.endOfFile);
        EXPECT_EQ(failure.decimalComma, row.decimalComma);
        // Position 2 belongs to values[1], so the check starts at the value that failed. For "2,5"
        // this also proves that the 2 before the comma was not stored.
        for (int i = row.position - 1; i < 3; ++i) {
            EXPECT_EQ(values[i], -1) << "value " << i + 1;
        }
    }
}

// A comma not followed by a digit ends a number but is no decimal comma: "3, remark".
TEST(TokenReader, ACommaBeforeAWordIsNoDecimalComma) {
    std::istringstream in("h\nP 1 3,x\n");
    TokenReader reader(in);
    reader.skipHeaderLine(-1, "header");
    std::string label;
    double station = 0;
    double elevation = 0;
    reader.readWord(label, 0, "label");
    reader.readNumber(station, 1, "station");
    EXPECT_TRUE(reader.readNumber(elevation, 2, "elevation"));
    EXPECT_EQ(elevation, 3.0);
}

} // namespace
} // namespace tallorn
