// The run sequence as a library: every failure comes back to the caller as a Failure with its
// message, the caller goes on, and no state survives from one run to the next in one process.
#include "analysis/release_run/release_run.hpp"

#include "core/geometry/profile.hpp"
#include "core/release_policy.hpp"
#include "io/legacy/flow_data_file.hpp"
#include "io/legacy/run_inputs.hpp"
#include "tests/apps/e2e/harness.hpp"
#include "util/error.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tallorn {
namespace {

using e2e::TempDir;

const std::string flatbedFlow = "flat bed\nvalues 9.5 1 30 64 30 30 \"MPM\"\n";
const std::string trapezoidSurvey = "survey\nP1 0 1.5\nP2 3 0\nP3 7 0\nP4 10 1.5\n";
const std::string trapezoidZones = "zones\nzones -1 11 3 7\n";

// Runs `step` and returns the Failure it throws; fails the test when it throws none.
template <typename Step> Failure failureOf(Step step) {
    try {
        step();
    } catch (const Failure& failure) {
        return failure;
    }
    ADD_FAILURE() << "no failure";
    return Failure(FailureKind::rejectedInput, "");
}

TEST(RunSequence, FailuresComeBackToTheCallerWhoGoesOn) {
    const Failure rejected = failureOf([] {
        inputsFromTexts("flat bed\nvalues 9.5 abc 30 64 30 30 \"MPM\"\n", trapezoidSurvey,
                        trapezoidZones);
    });
    EXPECT_EQ(rejected.kind(), FailureKind::rejectedInput);
    EXPECT_NE(rejected.message().find("bed slope in percent"), std::string::npos);
    EXPECT_NE(rejected.message().find("found \"abc\""), std::string::npos);

    const Failure badSurvey = failureOf(
        [] { inputsFromTexts(flatbedFlow, "survey\nP1 0 1.5\nP2 3 x\n", trapezoidZones); });
    EXPECT_EQ(badSurvey.kind(), FailureKind::rejectedInput);
    EXPECT_NE(badSurvey.message().find("crosssection1.dat, line 3"), std::string::npos);

    TempDir empty;
    const Failure missing = failureOf([&] { readCheckedFlowData(empty.path()); });
    EXPECT_EQ(missing.kind(), FailureKind::cannotOpen);
    EXPECT_EQ(missing.message(), "Unable to open flowData.dat");

    const RunInputs inputs = inputsFromTexts(flatbedFlow, trapezoidSurvey, trapezoidZones);
    const ReleaseSection section = prepareAndRate(inputs);
    const double largest = section.rated.lookup.largestDischarge();
    const Failure outside =
        failureOf([&] { computeDischarge(section, largest * 2, release3Policy); });
    EXPECT_EQ(outside.kind(), FailureKind::outOfRatingCurve);
    EXPECT_NE(outside.message().find("lies outside the rating curve"), std::string::npos);

    // The same section goes on to a discharge inside the table.
    const DischargeOutcome outcome = computeDischarge(section, 9.5, release3Policy);
    EXPECT_GT(outcome.state.wse, 0.0);
    EXPECT_GT(outcome.capacity.bare, 0.0);
}

// Different sections, one after the other in this process, write what the release program of
// the same policy writes for each in a process of its own, byte for byte. The Rickenmann set
// tells the policies apart: its formula takes the Froude number from the section, which release
// 2 does not show it, so release 2 writes zero transport there.
TEST(RunSequence, TwoRunsInOneProcessMatchFreshProcesses) {
    const std::string sets[] = {
        e2e::fixturesDir + "/trapezoid-sj", e2e::examplesDir + "/rosebud-creek",
        e2e::fixturesDir + "/flatbed-mpm", e2e::fixturesDir + "/trapezoid-rickenmann"};
    const struct {
        const char* name;
        ReleasePolicy policy;
        const std::string& program;
    } releases[] = {{"release 3", release3Policy, e2e::programV3},
                    {"release 2", release2Policy, e2e::programV2}};
    for (const auto& release : releases) {
        SCOPED_TRACE(release.name);
        for (const std::string& set : sets) {
            SCOPED_TRACE(set);
            TempDir inProcess;
            e2e::copyInputSet(set, inProcess.path());
            runRelease(inProcess.path(), release.policy);
            const e2e::Outcome fresh = e2e::runInputSet(set, release.program);
            ASSERT_EQ(fresh.result.exitStatus, 0);
            const auto files = e2e::readResults(inProcess.path());
            for (std::size_t i = 0; i < files.size(); ++i) {
                SCOPED_TRACE(e2e::resultNames[i]);
                EXPECT_EQ(files[i].kind, e2e::Found::file);
                EXPECT_EQ(files[i].content, fresh.files[i].content);
            }
        }
    }
}

// A 1 m wide flume with vertical walls, surveyed top to bottom on the left and bottom to top on
// the right. Manning-Strickler for the rectangle: Q = k A R^(2/3) J^(1/2) with A = h, P = 1 + 2h,
// and k the composite coefficient of the wetted perimeter, k = (P / (1 / kb^1.5 + 2h / kw^1.5))
// ^(2/3) with kb = 21.1 / d90^(1/6) of the bed (d90 = 0.005 m) and kw = 51 of the two walls
// (kLeft and kRight: each wall lies outside the main channel between the banks at 0 and 1 m).
// Q = 0.5 m3/s at J = 0.01 gives h = 0.29942 m.
TEST(RunSequence, VerticalWallsOfAFlumeGiveTheClosedForm) {
    const double kb = 21.1 / std::pow(0.005, 1.0 / 6.0);
    const double kw = 51.0;
    const auto discharge = [&](double h) {
        const double P = 1 + 2 * h;
        const double k = std::pow(P / (1 / std::pow(kb, 1.5) + 2 * h / std::pow(kw, 1.5)), 2.0 / 3);
        return k * h * std::pow(h / P, 2.0 / 3) * std::sqrt(0.01);
    };
    double low = 0.01;
    double high = 1.0;
    for (int i = 0; i < 100; ++i) {
        const double mid = (low + high) / 2;
        (discharge(mid) < 0.5 ? low : high) = mid;
    }
    const double depth = (low + high) / 2;

    const ReleaseSection section = prepareAndRate(
        inputsFromTexts("flume\nvalues 0.5 1.0 4 5 51 51 \"MPM\"\n",
                        "flume\nA 0 0.5\nB 0 0\nC 1 0\nD 1 0.5\n", "zones\nzones -1 2 0 1\n"));
    const DischargeOutcome outcome = computeDischarge(section, 0.5, release3Policy);
    // The table holds stages 0.05 m apart and takes a stage whose discharge lies within
    // 0.01 m3/s of the one sought, else the straight line between two stages. Near 0.3 m a
    // stage adds 0.115 m3/s, so 0.01 m3/s is 0.0044 m of stage; the straight line departs from
    // the curve by 2e-5 m. 0.005 m covers both.
    EXPECT_NEAR(outcome.state.wse - section.rated.profile.lowestElevation, depth, 0.005);
}

// The Big Wood River section with its left bank point P2 moved to the station of P1, a vertical
// bank, against the same bank 0.1 mm off vertical: the water surfaces agree to the stage step.
TEST(RunSequence, AVerticalBankActsAsOneJustOffVertical) {
    const auto read = [](const std::string& name) {
        std::ifstream in(e2e::examplesDir + "/big-wood-river/" + name);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const std::string flow = read("flowData.dat");
    const std::string zonesText = read("crosssection2.dat");
    std::string survey = read("crosssection1.dat");
    const std::string p2 = "\nP2 0.33528 ";
    const std::size_t at = survey.find(p2);
    ASSERT_NE(at, std::string::npos);
    std::vector<double> surfaces[2];
    const char* const stations[] = {"\nP2 0 ", "\nP2 0.0001 "};
    for (int i = 0; i < 2; ++i) {
        std::string moved = survey;
        moved.replace(at, p2.size(), stations[i]);
        const RunInputs inputs = inputsFromTexts(flow, moved, zonesText);
        const ReleaseSection section = prepareAndRate(inputs);
        for (const double Q : releaseDischarges(inputs.flowData.designQ)) {
            surfaces[i].push_back(computeDischarge(section, Q, release3Policy).state.wse);
        }
    }
    ASSERT_EQ(surfaces[0].size(), 10u);
    ASSERT_EQ(surfaces[1].size(), 10u);
    for (std::size_t j = 0; j < surfaces[0].size(); ++j) {
        SCOPED_TRACE("discharge " + std::to_string(j + 1));
        EXPECT_NEAR(surfaces[0][j], surfaces[1][j], 0.05);
    }
}

// The warnings of the inputs come in the order of the checks: flow data, then survey, then zones.
TEST(RunSequence, WarningsOfTheInputsInFileOrder) {
    const RunInputs inputs = inputsFromTexts(
        "flat bed\nvalues 9.5 0.005 30 64 30 30 \"MPM\"\n",
        "survey\nP1 0 1.5\nP2 3 0\n# 2019 12.5 resurveyed after flood\nP3 7 0\nP4 10 1.5\n",
        "zones\nzones -1 2100 3 2500\n");
    ASSERT_EQ(inputs.warnings.size(), 5u);
    const char* const starts[] = {"flowData.dat, line 2: the bed slope is 0.005 %",
                                  "crosssection1.dat, line 4: the label \"#\"",
                                  "crosssection1.dat, lines 4 and 5: the station goes backwards",
                                  "crosssection2.dat: the right bank",
                                  "crosssection2.dat: the right bank"};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(inputs.warnings[i].rfind(starts[i], 0), 0u) << inputs.warnings[i];
    }
    EXPECT_NE(inputs.warnings[3].find("outside the channel zone"), std::string::npos);
    EXPECT_NE(inputs.warnings[4].find("outside the survey"), std::string::npos);
}

} // namespace
} // namespace tallorn
