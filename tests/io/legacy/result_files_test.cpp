#include "io/legacy/result_files.hpp"
#include "util/error.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tallorn {
namespace {

namespace fs = std::filesystem;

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

// Six significant digits, general notation: exponent form below 1e-4 and from 1e6 on.
TEST_F(ResultFilesTest, RatingCurveIsElevationThenDischargeInDefaultNotation) {
    CrossSection section(noFile);
    section.wseByQ = {{0.0, 12.5}, {0.0001, 1000001.0}, {12.5, 1.5e6}, {1e-5, -0.25}};
    {
        ResultFiles files(dir.string());
        files.writeRatingCurve(section);
    }
    EXPECT_EQ(contents("ratingCurve.cvs"), "12.5\t0\n"
                                           "-0.25\t1e-05\n"
                                           "1e+06\t0.0001\n"
                                           "1.5e+06\t12.5\n");
}

TEST_F(ResultFilesTest, ResultRowsAndTheWaterLineAtTheDesignDischarge) {
    CrossSection section(noFile);
    section.wse = 101.25;
    section.leftEdge = 3.5;
    section.rightEdge = 17.75;
    {
        ResultFiles files(dir.string());
        section.totalQG0 = 5.3;
        section.totalQGD = 2.65;
        files.writeResultRow(0.9, section, 1.0); // a tenth below the design discharge
        section.totalQG0 = 0.0;
        section.totalQGD = 0.0;
        files.writeResultRow(0.99995, section, 1.0); // within 1e-4: counts as the design
        files.writeResultRow(1.00005, section, 1.0); // within 1e-4 above as well
        files.writeResultRow(1.00011, section, 1.0); // just beyond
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
    CrossSection section(noFile);
    {
        ResultFiles files(dir.string());
        files.writeResultRow(1e-4, section, 0.0);
        files.writeResultRow(std::nextafter(1e-4, 1.0), section, 0.0);
        files.writeResultRow(-1e-4, section, 0.0);
    }
    EXPECT_EQ(contents("hydVar.txt"), "WSE_Cal\tXT\n"
                                      "0\t0\n"
                                      "0\t0\n"
                                      "0\t0\n"
                                      "0\t0\n");
}

TEST_F(ResultFilesTest, ASecondRunReplacesTheFiles) {
    CrossSection section(noFile);
    section.wseByQ = {{1.0, 2.0}};
    {
        ResultFiles files(dir.string());
        files.writeRatingCurve(section);
        files.writeResultRow(1.0, section, 1.0);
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
