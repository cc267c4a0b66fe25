/*
 * Checks the two ways discharges are read: one comma-separated text through parseDischargeList,
 * and a stream of lines through readDischargeLines. A successful reading is compared value by
 * value in the order written, while a refused one is checked by its message, whole or in part. The
 * name "list.txt" only labels the messages, since the text itself comes from string streams. Each
 * table row builds its own stream, so no row depends on what another has read.
 */
#include "util/discharge_list.hpp"
#include "util/error.hpp"

#include "tests/util/refusal.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace tallorn {
namespace {

TEST(DischargeList, ReadsAListAndTheLinesOfAFile) {
    EXPECT_EQ(parseDischargeList("2.5,10,40"), (std::vector<double>{2.5, 10, 40}));
    EXPECT_EQ(parseDischargeList(" 7 "), (std::vector<double>{7}));
    std::istringstream file("# flushing flows, m3/s\n2.5\n\n  # an idea\n1e2\r\n");
    EXPECT_EQ(readDischargeLines(file, "list.txt"), (std::vector<double>{2.5, 100}));
}

// The rules of the line reader, each on a file of discharges: what is read, or the whole refusal.
TEST(DischargeList, TheLinesOfAFileFollowTheRulesOfTheLineReader) {
    const struct {
        const char* rule;
        const char* text;
        std::vector<double> discharges;
        const char* refusal; // empty when read
    } rows[] = {
        {"a comment after blanks and tabs", " \t# flushing flows\n2.5\n", {2.5}, ""},
        {"blank lines of blanks and tabs", "2.5\n \t\n\n10\n", {2.5, 10}, ""},
        {"CR LF line ends, a blank line of CR", "2.5\r\n\r\n \r\n10\r\n", {2.5, 10}, ""},
        {"blanks around a discharge", "\t 2.5 \n", {2.5}, ""},
        {"a decimal comma is refused with its line",
         "2.5\n41,5\n",
         {},
         "list.txt, line 2: decimal comma in \"41,5\": write numbers with a decimal point"},
        {"a semicolon separates nothing in a list",
         "2.5;10\n",
         {},
         "list.txt, line 1: \"2.5;10\" is not a discharge in m3/s"},
        {"the message names the file and the line",
         "# m3/s\n2.5\n\nabc\n",
         {},
         "list.txt, line 4: \"abc\" is not a discharge in m3/s"},
        {"a file of comments holds no discharge",
         "  # none yet\n",
         {},
         "list.txt holds no discharge"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rule);
        std::istringstream in(row.text);
        // An empty refusal marks a row that must be read. In the other rows the discharges are
        // left empty and not compared.
        if (*row.refusal == '\0') {
            EXPECT_EQ(readDischargeLines(in, "list.txt"), row.discharges);
        } else {
            EXPECT_EQ(refusalOf([&] { readDischargeLines(in, "list.txt"); }), row.refusal);
        }
    }
}

TEST(DischargeList, RefusesWhatIsNoDischarge) {
    struct Row {
        const char* text;
        bool lines; // read as the lines of a file
        // A part of the message that must appear in it, not the whole text.
        const char* phrase;
    };
    // Entries are counted from 1, and an empty one counts: in "2,,5" entry 2 is the gap. A list is
    // split at its commas first, so "3,5 m3/s" fails on its second entry, "5 m3/s", whereas in a
    // file the same kind of comma in "5,5" is refused as a decimal comma. "1e999" has the form of
    // a number but is too large for a double.
    const Row rows[] = {
        {"2,abc", false, "entry 2: \"abc\" is not a discharge"},
        {"2,,5", false, "entry 2: \"\" is not a discharge"},
        {"2,-3", false, "entry 2: a discharge must be greater than 0 m3/s; found -3"},
        {"0", false, "entry 1: a discharge must be greater than 0"},
        {"1e999", false, "entry 1: \"1e999\""},
        {"3,5 m3/s", false, "entry 2: \"5 m3/s\""},
        {"", false, "holds no discharge"},
        {"# only a remark\n\n", true, "holds no discharge"},
        {"4\n5,5\n", true, "list.txt, line 2: decimal comma in \"5,5\""},
        {"4\nnan\n", true, "line 2: \"nan\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        try {
            std::istringstream in(row.text);
            (void)(row.lines ? readDischargeLines(in, "list.txt") : parseDischargeList(row.text));
            // Reached only when nothing was thrown. It records the failure without leaving the
            // loop, so the remaining rows still run.
            ADD_FAILURE() << "accepted";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.kind(), FailureKind::rejectedInput);
            EXPECT_NE(failure.message().find(row.phrase), std::string::npos) << failure.message();
        }
    }
}

} // namespace
} // namespace tallorn

namespace tallorn {
namespace {

// A header line may state the unit of the discharges, which are converted to m3/s.
TEST(DischargeList, TheHeaderOfAFileStatesTheUnit) {
    const struct {
        const char* text;
        std::vector<double> discharges; // m3/s
        const char* refusal;
    } rows[] = {
        {"Q (cfs)\n100\n", {2.8316846592}, ""}, // 100 x 0.3048^3
        {"discharge_l/s\n2500\n41500\n", {2.5, 41.5}, ""},
        {"Q_cumecs\n7.25\n", {7.25}, ""},
        {"discharge\n7.25\n", {7.25}, ""},
        {"\xEF\xBB\xBF"
         "2.5\n10\n",
         {2.5, 10},
         ""},
        {"# flushing flows\nQ [gal/min]\n100\n",
         {},
         "list.txt, line 2: the header \"Q [gal/min]\" states the unit \"gal/min\", not a unit of "
         "discharge: a list of discharges is read in m3/s, m^3/s, cms, cumecs, m3s, l/s, cfs, "
         "ft3/s, ft^3/s, and a header without a unit in m3/s"},
        {"Q (cfs)\nabc\n", {}, "list.txt, line 2: \"abc\" is not a discharge in m3/s"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        std::istringstream in(row.text);
        if (*row.refusal == '\0') {
            const std::vector<double> read = readDischargeLines(in, "list.txt");
            // Must stop the test on a mismatch, because the loop below indexes both vectors with
            // the same i.
            ASSERT_EQ(read.size(), row.discharges.size());
            for (std::size_t i = 0; i < read.size(); ++i) {
                // The tolerance is relative, as converting a unit may round: for 2.83 it is about
                // 2.8e-15, some six steps between neighbouring doubles.
                EXPECT_NEAR(read[i], row.discharges[i], 1e-15 * row.discharges[i]);
            }
        } else {
            EXPECT_EQ(refusalOf([&] { readDischargeLines(in, "list.txt"); }), row.refusal);
        }
    }
}

} // namespace
} // namespace tallorn
