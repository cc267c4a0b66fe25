// Tallorn-V2 against Tallorn-V3 on every end-to-end fixture and every example: the releases
// differ only in the transport of the Rickenmann formula, which release 2 leaves at zero.

#include "tests/apps/e2e/harness.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace tallorn::e2e {
namespace {

// The formula keyword of an input set: the eighth token after the header line of its
// flowData.dat (label, six numbers, keyword).
std::string formulaKeyword(const std::string& inputSet) {
    const Found file = look(inputSet + "/flowData.dat");
    std::istringstream in(file.content);
    std::string token;
    std::getline(in, token);
    for (int i = 0; i < 8 && in >> token; ++i) {
    }
    return token;
}

std::vector<std::string> everyInputSet() {
    std::vector<std::string> sets = inputSets(fixturesDir);
    const std::vector<std::string> examples = inputSets(examplesDir);
    sets.insert(sets.end(), examples.begin(), examples.end());
    return sets;
}

class Release2 : public ::testing::TestWithParam<std::string> {};

TEST_P(Release2, WritesWhatRelease3Writes) {
    const std::string& inputSet = GetParam();
    const std::string keyword = formulaKeyword(inputSet);
    const Outcome v3 = runInputSet(inputSet, programV3);
    const Outcome v2 = runInputSet(inputSet, programV2);
    SCOPED_TRACE(::testing::Message() << inputSet << " with " << keyword << "\nV3: " << v3.result
                                      << "\nV2: " << v2.result);
    ASSERT_TRUE(v3.result.exited);
    ASSERT_TRUE(v2.result.exited);
    EXPECT_EQ(v2.result.exitStatus, v3.result.exitStatus);
    EXPECT_EQ(v2.result.out, v3.result.out);
    // Warnings and the discharge outside the rating curve: the same lines from both.
    EXPECT_EQ(v2.result.err, v3.result.err);
    for (std::size_t i = 0; i < resultNames.size(); ++i) {
        EXPECT_EQ(v2.files[i].kind, v3.files[i].kind) << resultNames[i];
    }
    EXPECT_EQ(v2.files[0].content, v3.files[0].content) << "ratingCurve.cvs";
    EXPECT_EQ(v2.files[1].content, v3.files[1].content) << "hydVar.txt";
    if (keyword != "\"Rickenmann\"") {
        EXPECT_EQ(v2.files[2].content, v3.files[2].content) << "Bedload-Output.txt";
        return;
    }
    // Release 2 computes no Rickenmann transport: same discharges, four zero columns.
    const std::vector<std::string> rows3 = splitLines(v3.files[2].content);
    const std::vector<std::string> rows2 = splitLines(v2.files[2].content);
    ASSERT_EQ(rows2.size(), rows3.size());
    ASSERT_FALSE(rows2.empty());
    EXPECT_EQ(rows2[0] + "\n", bedloadHeader);
    for (std::size_t i = 1; i < rows2.size(); ++i) {
        const std::vector<std::string> f2 = splitFields(rows2[i]);
        const std::vector<std::string> f3 = splitFields(rows3[i]);
        ASSERT_EQ(f2.size(), 5u) << rows2[i];
        ASSERT_EQ(f3.size(), 5u) << rows3[i];
        EXPECT_EQ(f2[0], f3[0]) << "row " << i;
        for (std::size_t column = 1; column < 5; ++column) {
            EXPECT_EQ(f2[column], "0") << "row " << i << ", column " << column;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryInputSet, Release2, ::testing::ValuesIn(everyInputSet()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             const std::filesystem::path path(info.param);
                             std::string name = path.parent_path().filename().string() + "_" +
                                                path.filename().string();
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

} // namespace
} // namespace tallorn::e2e
