#include "analysis/yield/record_capacities.hpp"

#include "analysis/study/section_study.hpp"
#include "io/legacy/run_inputs.hpp"
#include "io/records/flow_record.hpp"
#include "util/error.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace tallorn {
namespace {

// A trapezoid 3 m deep with a flat bed of 4 m that MPM moves at a few m3/s.
RunInputs trapezoid() {
    return inputsFromTexts("trapezoid\nvalues 20 1 30 64 30 30 \"MPM\"\n",
                           "survey\nP1 0 3\nP2 3 0\nP3 7 0\nP4 10 3\n", "zones\nzones -1 11 3 7\n");
}

// Days of a record: each discharge a day, "Ice" a gap.
FlowRecord record(const std::vector<std::string>& discharges) {
    std::string text = "date,discharge_m3s\n";
    for (std::size_t i = 0; i < discharges.size(); ++i) {
        text += "2020-01-" + std::string(i + 1 < 10 ? "0" : "") + std::to_string(i + 1) + "," +
                discharges[i] + "\n";
    }
    std::istringstream in(text);
    return readFlowRecord(in, "flows.csv", {});
}

// The capacities of any number of threads are those of one, value for value, and each is the
// capacity of the study at that discharge.
TEST(RecordCapacitiesTest, ThreadsGiveTheNumbersOfOne) {
    SectionStudy study(trapezoid(), {});
    const FlowRecord flows = record({"2", "5", "Ice", "5", "9.5", "14", "2", "18", "0", "7.25",
                                     "11", "16.5", "3", "9.5", "12", "19"});
    const RecordCapacities one = capacitiesOverRecord(study, flows);
    ASSERT_EQ(one.values, 12u);
    std::vector<double> bare;
    std::vector<double> armour;
    for (std::size_t i = 0; i < flows.steps.size(); ++i) {
        if (flows.steps[i].gap()) {
            EXPECT_EQ(one.valueOfStep[i], RecordCapacities::noValue);
            continue;
        }
        study.capacitiesAt(flows.steps[i].discharge, bare, armour);
        EXPECT_EQ(one.formulas[0].bare[one.valueOfStep[i]], bare[0]) << "step " << i;
        EXPECT_EQ(one.formulas[0].armour[one.valueOfStep[i]], armour[0]) << "step " << i;
    }
    EXPECT_GT(one.formulas[0].bare[one.valueOfStep[15]], 0.0);
    for (const unsigned threads : {2u, 3u, 5u, 12u, 40u}) {
        SectionStudy again(trapezoid(), {});
        const RecordCapacities many = capacitiesOverRecord(again, flows, threads);
        EXPECT_EQ(many.valueOfStep, one.valueOfStep) << threads << " threads";
        ASSERT_EQ(many.formulas.size(), one.formulas.size());
        for (std::size_t f = 0; f < one.formulas.size(); ++f) {
            EXPECT_EQ(many.formulas[f].bare, one.formulas[f].bare) << threads << " threads";
            EXPECT_EQ(many.formulas[f].armour, one.formulas[f].armour) << threads << " threads";
            EXPECT_EQ(many.formulas[f].thresholdDischarge, one.formulas[f].thresholdDischarge);
        }
    }
}

// A record with discharges outside the rating curve names the first of them in the order of the
// record, whichever thread meets it.
TEST(RecordCapacitiesTest, TheFirstDischargeOutsideTheCurveIsNamed) {
    const FlowRecord flows = record({"2", "5", "9", "1e6", "4", "3", "2e6", "8"});
    for (const unsigned threads : {1u, 2u, 4u, 8u}) {
        SectionStudy study(trapezoid(), {});
        try {
            capacitiesOverRecord(study, flows, threads);
            ADD_FAILURE() << threads << " threads: not refused";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.kind(), FailureKind::outOfRatingCurve);
            EXPECT_NE(failure.message().find("the discharge 1e+06 m3/s of 2020-01-04"),
                      std::string::npos)
                << threads << " threads: " << failure.message();
        }
    }
}

} // namespace
} // namespace tallorn
