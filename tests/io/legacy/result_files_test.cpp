#include "io/legacy/result_files.hpp"

#include "core/geometry/rating_table.hpp"
#include "core/geometry/release_lookup.hpp"
#include "util/error.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>

namespace tallorn {
namespace {

namespace fs = std::filesystem;

// A rating table of the given stages, each an elevation (m) and a discharge (m3/s), in stage
// order.
RatingTable tableOf(std::initializer_list<std::pair<double, double>> stages) {
    RatingTable table;
    for (const auto& [wse, discharge] : stages) {
        Stage stage;
        stage.wse = wse;
        stage.discharge = discharge;
        table.stages.push_back(stage);
    }
    return table;
}

class ResultFilesTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tallorn-output-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string contents(const char* name) const {
        std::ifstream in(dir / name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path dir;
};

TEST_F(ResultFilesTest, CreatesTheFilesWithTheirHeaders) {
    { ResultFiles files(dir.string()); }
    EXPECT_EQ(contents("ratingCurve.cvs"), "");
    EXPECT_EQ(contents("hydVar.txt"), "WSE_Cal\tXT\n");
    EXPECT_EQ(contents("Bedload-Output.txt"), "Q_cms\tQG0_kg_s\tQG0_l_s\tQGD_kg_s\tQGD_l_s\n");
}

// Six significant digits, general notation: exponent form below 1e-4 and from 1e6 on. The
// entries are written in ascending discharge, whatever the order of the stages.
TEST_F(ResultFilesTest, RatingCurveIsElevationThenDischargeInDefaultNotation) {
    const ReleaseLookup lookup(
        tableOf({{12.5, 0.0}, {1000001.0, 0.0001}, {1.5e6, 12.5}, {-0.25, 1e-5}}));
    {
        ResultFiles files(dir.string());
        files.writeRatingCurve(lookup);
    }
    EXPECT_EQ(contents("ratingCurve.cvs"), "12.5\t0\n"
                                           "-0.25\t1e-05\n"
                                           "1e+06\t0.0001\n"
                                           "1.5e+06\t12.5\n");
}

TEST_F(ResultFilesTest, ResultRowsAndTheWaterLineAtTheDesignDischarge) {
    SectionState state;
    state.wse = 101.25;
    state.leftEdge = 3.5;
    state.rightEdge = 17.75;
    const Capacity none;
    {
        ResultFiles files(dir.string());
        // a tenth below the design discharge
        files.writeResultRow(0.9, state, Capacity{5.3, 2.65}, 1.0);
        files.writeResultRow(0.99995, state, none, 1.0); // within 1e-4: counts as the design
        files.writeResultRow(1.00005, state, none, 1.0); // within 1e-4 above as well
        files.writeResultRow(1.00011, state, none, 1.0); // just beyond
    }
    // 5.3 / 2.65 = 2 and 2.65 / 2.65 = 1, both exact to six digits.
    EXPECT_EQ(contents("Bedload-Output.txt"), "Q_cms\tQG0_kg_s\tQG0_l_s\tQGD_kg_s\tQGD_l_s\n"
                                              "0.9\t5.3\t2\t2.65\t1\n"
                                              "0.99995\t0\t0\t0\t0\n"
                                              "1.00005\t0\t0\t0\t0\n"
                                              "1.00011\t0\t0\t0\t0\n");
    EXPECT_EQ(contents("hydVar.txt"), "WSE_Cal\tXT\n"
                                      "101.25\t3.5\n"
                                      "101.25\t17.75\n"
                                      "101.25\t3.5\n"
                                      "101.25\t17.75\n");
}

// The water line is written where the discharge lies within 1e-4 of the design discharge, the
// bound included: at a design discharge of 0 the discharge 1e-4 differs by exactly 1e-4, the
// next double above it by more.
TEST_F(ResultFilesTest, TheDesignToleranceIncludesItsBound) {
    const SectionState state;
    const Capacity none;
    {
        ResultFiles files(dir.string());
        files.writeResultRow(1e-4, state, none, 0.0);
        files.writeResultRow(std::nextafter(1e-4, 1.0), state, none, 0.0);
        files.writeResultRow(-1e-4, state, none, 0.0);
    }
    EXPECT_EQ(contents("hydVar.txt"), "WSE_Cal\tXT\n"
                                      "0\t0\n"
                                      "0\t0\n"
                                      "0\t0\n"
                                      "0\t0\n");
}

TEST_F(ResultFilesTest, ASecondRunReplacesTheFiles) {
    const ReleaseLookup lookup(tableOf({{2.0, 1.0}}));
    {
        ResultFiles files(dir.string());
        files.writeRatingCurve(lookup);
        files.writeResultRow(1.0, SectionState(), Capacity(), 1.0);
    }
    { ResultFiles files(dir.string()); }
    EXPECT_EQ(contents("ratingCurve.cvs"), "");
    EXPECT_EQ(contents("hydVar.txt"), "WSE_Cal\tXT\n");
    EXPECT_EQ(contents("Bedload-Output.txt"), "Q_cms\tQG0_kg_s\tQG0_l_s\tQGD_kg_s\tQGD_l_s\n");
}

TEST_F(ResultFilesTest, AFileThatCannotBeCreatedIsAFailure) {
    fs::create_directory(dir / "hydVar.txt");
    try {
        ResultFiles files(dir.string());
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.kind(), FailureKind::cannotCreate);
        EXPECT_STREQ(failure.what(), "Unable to create hydVar.txt");
    }
}

} // namespace
} // namespace tallorn
