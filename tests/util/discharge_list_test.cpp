#include "util/discharge_list.hpp"
#include "util/error.hpp"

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
    EXPECT_EQ(readDischargeLines(file), (std::vector<double>{2.5, 100}));
}

TEST(DischargeList, RefusesWhatIsNoDischarge) {
    struct Row {
        const char* text;
        bool lines; // read as the lines of a file
        const char* phrase;
    };
    const Row rows[] = {
        {"2,abc", false, "entry 2: \"abc\" is not a discharge"},
        {"2,,5", false, "entry 2: \"\" is not a discharge"},
        {"2,-3", false, "entry 2: a discharge must be greater than 0 m3/s; found -3"},
        {"0", false, "entry 1: a discharge must be greater than 0"},
        {"1e999", false, "entry 1: \"1e999\""},
        {"3,5 m3/s", false, "entry 2: \"5 m3/s\""},
        {"", false, "holds no discharge"},
        {"# only a remark\n\n", true, "holds no discharge"},
        {"4\n5,5\n", true, "line 2: \"5,5\" is not a discharge"},
        {"4\nnan\n", true, "line 2: \"nan\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        try {
            std::istringstream in(row.text);
            (void)(row.lines ? readDischargeLines(in) : parseDischargeList(row.text));
            ADD_FAILURE() << "accepted";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.kind(), FailureKind::rejectedInput);
            EXPECT_NE(failure.message().find(row.phrase), std::string::npos) << failure.message();
        }
    }
}

} // namespace
} // namespace tallorn
