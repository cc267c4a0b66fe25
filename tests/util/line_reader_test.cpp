/*
 * The tests feed small in-memory texts to the line reader and its helpers and compare the outcome
 * with tables of expected values. They cover which lines come back and under what numbers, how
 * refusals are worded, how a line is cut into fields and when a mark counts as a decimal mark. No
 * file is opened: "values.txt" is just the name that messages carry.
 */
#include "util/line_reader.hpp"

#include "util/error.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallorn {
namespace {

using Lines = std::vector<std::pair<std::uint64_t, std::string>>;

Lines linesOf(const std::string& text) {
    std::istringstream in(text);
    LineReader reader(in, "values.txt");
    Lines lines;
    while (reader.next()) {
        // line() is a view into the buffer that the following next() overwrites, so the text is
        // copied before the loop goes on.
        lines.emplace_back(reader.number(), std::string(reader.line()));
    }
    return lines;
}

TEST(LineReader, SkipsCommentsAndBlankLinesAndTakesBothLineEnds) {
    const struct {
        const char* rule;
        const char* text;
        Lines lines;
    } rows[] = {
        {"a comment at the start of its line", "#Q\n1\n", {{2, "1"}}},
        {"a comment after blanks and tabs", "  \t# Q\n1\n", {{2, "1"}}},
        {"a # after a value is part of the line", "1 # m3/s\n", {{1, "1 # m3/s"}}},
        {"blank lines of blanks, tabs and CR", "\n \t\n\r\n \r\r\n1\n", {{5, "1"}}},
        {"CR LF line ends", "1\r\n2 \r\n", {{1, "1"}, {2, "2 "}}},
        {"a last line without its line end", "1\n2", {{1, "1"}, {2, "2"}}},
        {"blanks around a line are kept", " 1\t\n", {{1, " 1\t"}}},
        {"nothing but comments", "# a\n  # b\n", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rule);
        EXPECT_EQ(linesOf(row.text), row.lines);
    }
}

TEST(LineReader, ARefusalNamesTheFileAndTheLine) {
    std::istringstream in("# header\n\n5 x\n");
    LineReader reader(in, "values.txt");
    ASSERT_TRUE(reader.next());
    const Failure failure = reader.refusal("cannot read \"x\"");
    EXPECT_EQ(failure.kind(), FailureKind::rejectedInput);
    EXPECT_EQ(failure.message(), "values.txt, line 3: cannot read \"x\"");
    EXPECT_EQ(reader.refusalAt(1, "the first").message(), "values.txt, line 1: the first");
}

TEST(LineReader, SplitsTheFieldsOfALine) {
    using Fields = std::vector<std::string_view>;
    // With a single mark, empty values are kept: "2013-01-01, 4 ,," has three commas and so four
    // values, the last two empty. With runs, separators at the ends add nothing.
    const struct {
        const char* name;
        const char* line;
        FieldSeparator separator;
        Fields fields;
    } rows[] = {
        {"runs of blanks and tabs", " 5.8 \t 101.25 ", FieldSeparator::blanks, {"5.8", "101.25"}},
        {"blanks keep the commas", "5,8 1", FieldSeparator::blanks, {"5,8", "1"}},
        {"runs of blanks, tabs and commas",
         ",5.8, ,101.25,",
         FieldSeparator::blanksOrCommas,
         {"5.8", "101.25"}},
        {"only separators", " , ", FieldSeparator::blanksOrCommas, {}},
        {"each comma, the blanks around a value dropped", "2013-01-01, 4 ,,", FieldSeparator::comma,
         Fields{"2013-01-01", "4", "", ""}},
        {"each tab", "2013-01-01\t4 5\t", FieldSeparator::tab, {"2013-01-01", "4 5", ""}},
        {"each semicolon",
         "2013-01-01 ; 41,5;A",
         FieldSeparator::semicolon,
         {"2013-01-01", "41,5", "A"}},
        {"a line without its mark is one value", "Date Q", FieldSeparator::semicolon, {"Date Q"}},
    };
    // One vector serves all rows and starts with a stale field, so a splitFields that did not
    // clear it would fail on the first row. The views it receives point into string literals,
    // which outlive the loop.
    Fields fields{"a field of the line before"};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        splitFields(row.line, row.separator, fields);
        EXPECT_EQ(fields, row.fields);
    }
}

TEST(LineReader, ADecimalMarkStandsBetweenTwoDigits) {
    // A mark at either end of the text, as in "5.8," and ",5", lacks one neighbour, and "5, 8" has
    // a blank on one side, so none of them holds a decimal mark.
    const struct {
        const char* text;
        char mark;
        bool held;
    } rows[] = {
        {"41,5", ',', true},  {"-0,25e3", ',', true}, {"5.8,", ',', false}, {",5", ',', false},
        {"5, 8", ',', false}, {"41.5", '.', true},    {"41.5", ',', false}, {"n.a.", '.', false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(holdsDecimalMark(row.text, row.mark), row.held);
    }
    EXPECT_EQ(decimalCommaRefused("41,5"), "decimal comma in \"41,5\": write numbers with a "
                                           "decimal point");
    EXPECT_EQ(trimBlanks(" \t5 8\t "), "5 8");
    EXPECT_EQ(trimBlanks(" \t "), "");
}

} // namespace
} // namespace tallorn
