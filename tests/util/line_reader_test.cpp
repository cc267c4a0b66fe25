/*
 * Checks LineReader, which hands out the lines of a stream one at a time, and the functions that
 * take a line apart or word a message about it. Each call of next() moves the reader to the next
 * line it does not skip; number() and line() then describe that line, and refusal() puts the file
 * name and that number before a message. Skipped lines still count, so the tests compare line
 * numbers along with the texts.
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

// Reads a whole text with the reader's default of skipping comments. Each line is copied into the
// result before next() moves on, so the pairs do not depend on what the reader holds later.
Lines linesOf(const std::string& text) {
    std::istringstream in(text);
    LineReader reader(in, "values.txt");
    Lines lines;
    while (reader.next()) {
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
    // refusalAt() takes the number from the caller, so a message can point back to a line already
    // passed.
    EXPECT_EQ(reader.refusalAt(1, "the first").message(), "values.txt, line 1: the first");
}

TEST(LineReader, SplitsTheFieldsOfALine) {
    using Fields = std::vector<std::string_view>;
    // With blanks or blanksOrCommas a run of separators counts as one and no field is empty. With
    // comma, tab or semicolon each mark ends a field, so "2013-01-01, 4 ,," with its three commas
    // gives four fields, the last two empty.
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
        {"an empty line is one empty value", "", FieldSeparator::comma, {""}},
        {"a tab is a mark before it is a blank, and a quoted tab is the value's",
         "\t \"a\t\" \t x",
         FieldSeparator::tab,
         {"", "a\t", "x"}},
    };
    // One vector serves all rows and starts with a foreign field, so the test fails if splitFields
    // appends to what it is given instead of replacing it.
    Fields fields{"a field of the line before"};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        splitFields(row.line, row.separator, fields);
        EXPECT_EQ(fields, row.fields);
    }
}

TEST(LineReader, ADecimalMarkStandsBetweenTwoDigits) {
    // A digit is needed on both sides of the mark, so the trailing comma of "5.8," and the comma
    // before a blank in "5, 8" are not decimal marks. The answer also depends on the mark asked
    // about: "41.5" holds '.' but not ','.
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
    // Only the ends are trimmed, so the blank inside "5 8" stays; a text of blanks alone becomes
    // empty.
    EXPECT_EQ(trimBlanks(" \t5 8\t "), "5 8");
    EXPECT_EQ(trimBlanks(" \t "), "");
}

} // namespace
} // namespace tallorn

namespace tallorn {
namespace {

TEST(LineReader, DropsAByteOrderMarkAndCanHandBackComments) {
    const struct {
        const char* rule;
        // Where a digit follows the byte-order mark the literal is split in two, because a hex
        // escape takes in every hex digit after it: "\xBF5" would be read as one escape.
        std::string text;
        bool comments;
        Lines lines;
    } rows[] = {
        {"a byte-order mark before a line of values",
         "\xEF\xBB\xBF"
         "5.8 101\n6 102\n",
         false,
         {{1, "5.8 101"}, {2, "6 102"}}},
        {"a byte-order mark alone", "\xEF\xBB\xBF", false, {}},
        {"a byte-order mark before a comment", "\xEF\xBB\xBF#Q\n1\n", false, {{2, "1"}}},
        {"the mark only at the start",
         "1\n\xEF\xBB\xBF"
         "2\n",
         false,
         {{1, "1"},
          {2, "\xEF\xBB\xBF"
              "2"}}},
        {"comments handed back", "#A|*|\n  #B\n\n1\n", true, {{1, "#A|*|"}, {2, "  #B"}, {4, "1"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rule);
        std::istringstream in(row.text);
        LineReader reader(in, "values.txt");
        if (row.comments) {
            reader.keepComments();
        }
        Lines lines;
        while (reader.next()) {
            lines.emplace_back(reader.number(), std::string(reader.line()));
            // Works because no line of values in these rows contains a '#'. A row such as "1 #
            // m3/s" would need another way to tell a comment.
            EXPECT_EQ(reader.comment(), lines.back().second.find('#') != std::string::npos);
        }
        EXPECT_EQ(lines, row.lines);
    }
}

// The first bytes are those after the mark, and looking at them moves nothing.
TEST(LineReader, ShowsItsFirstBytesWithoutMoving) {
    std::istringstream in("\xEF\xBB\xBF#REXCHANGE1|*|\n20140101000000 1\n");
    LineReader reader(in, "values.txt");
    EXPECT_EQ(reader.firstBytes(10), "#REXCHANGE");
    // Asking for more bytes than there are gives the whole text, line ends and comment included.
    EXPECT_EQ(reader.firstBytes(1000), "#REXCHANGE1|*|\n20140101000000 1\n");
    ASSERT_TRUE(reader.next());
    // The comment is still skipped and counted after the two looks ahead, which shows that they
    // took nothing from the stream.
    EXPECT_EQ(reader.number(), 2u);
    EXPECT_EQ(reader.line(), "20140101000000 1");
}

// A line longer than 1 MiB is refused with its number, a line of 1 MiB read.
TEST(LineReader, RefusesALineLongerThanAMebibyte) {
    const std::string longest(LineReader::maxLineBytes, 'x');
    std::istringstream in("1\n" + longest + "\r\n" + longest + "x\n");
    LineReader reader(in, "values.txt");
    ASSERT_TRUE(reader.next());
    ASSERT_TRUE(reader.next());
    EXPECT_EQ(reader.line().size(), LineReader::maxLineBytes);
    try {
        reader.next();
        ADD_FAILURE() << "accepted";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message(), "values.txt, line 3: the line is longer than 1048576 bytes "
                                     "(1 MiB): not a file of values a line");
    }
}

TEST(LineReader, QuotesAndUnquotesValues) {
    using Fields = std::vector<std::string_view>;
    // A separator between quotes belongs to the value, and the quotes themselves are dropped. A
    // quote that is not closed is ordinary text: "open,1 stays one field with its quote.
    const struct {
        const char* line;
        FieldSeparator separator;
        Fields fields;
    } rows[] = {
        {"\"2013-01-01\",\"3.14\"", FieldSeparator::comma, {"2013-01-01", "3.14"}},
        {"2013-01-01, \"3,14\" ,A", FieldSeparator::comma, {"2013-01-01", "3,14", "A"}},
        {"\"a;b\";\"\"", FieldSeparator::semicolon, {"a;b", ""}},
        {"\"open,1", FieldSeparator::comma, {"\"open,1"}},
    };
    Fields fields;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        splitFields(row.line, row.separator, fields);
        EXPECT_EQ(fields, row.fields);
    }
    // Up to 80 characters are shown whole. From 81 on, the first 80 are followed by dots and the
    // full length, which keeps messages short.
    EXPECT_EQ(inQuotes(std::string(80, 'a')), "\"" + std::string(80, 'a') + "\"");
    EXPECT_EQ(inQuotes(std::string(81, 'a')),
              "\"" + std::string(80, 'a') + "...\" (81 characters)");
    EXPECT_EQ(unquoted("\"3.14\""), "3.14");
    // A single quote character is no pair, so it is left as it is.
    EXPECT_EQ(unquoted("\""), "\"");
}

} // namespace
} // namespace tallorn
