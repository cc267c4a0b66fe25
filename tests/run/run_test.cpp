// The run sequence as a library: every failure comes back to the caller as a Failure with its
// message, the caller goes on, and no state survives from one run to the next in one process.
#include "run/run.hpp"

#include "flowdata/flow_data.hpp"
#include "section/cross_section.hpp"
#include "tests/e2e/harness.hpp"
#include "transport/bedload.hpp"
#include "util/error.hpp"

#include <gtest/gtest.h>

#include <string>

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

    RunInputs inputs = inputsFromTexts(flatbedFlow, trapezoidSurvey, trapezoidZones);
    prepareAndRate(inputs);
    const double largest = inputs.section->wseByQ.rbegin()->first;
    const Failure outside = failureOf([&] { computeDischarge(inputs, largest * 2); });
    EXPECT_EQ(outside.kind(), FailureKind::outOfRatingCurve);
    EXPECT_NE(outside.message().find("lies outside the rating curve"), std::string::npos);

    // The same inputs go on to a discharge inside the table.
    computeDischarge(inputs, 9.5);
    EXPECT_GT(inputs.section->wse, 0.0);
    EXPECT_GT(inputs.section->totalQG0, 0.0);
}

// Two different sections, one after the other in this process, write what the release program
// writes for each in a process of its own.
TEST(RunSequence, TwoRunsInOneProcessMatchFreshProcesses) {
    const std::string sets[] = {e2e::fixturesDir + "/trapezoid-sj",
                                e2e::examplesDir + "/rosebud-creek",
                                e2e::fixturesDir + "/flatbed-mpm"};
    for (const std::string& set : sets) {
        SCOPED_TRACE(set);
        TempDir inProcess;
        e2e::copyInputSet(set, inProcess.path());
        runRelease(inProcess.path());
        const e2e::Outcome fresh = e2e::runInputSet(set, e2e::programV3);
        ASSERT_EQ(fresh.result.exitStatus, 0);
        const auto files = e2e::readResults(inProcess.path());
        for (std::size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE(e2e::resultNames[i]);
            EXPECT_EQ(files[i].kind, e2e::Found::file);
            EXPECT_EQ(files[i].content, fresh.files[i].content);
        }
    }
}

} // namespace
} // namespace tallorn
