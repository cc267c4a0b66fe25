#include "analysis/yield/record_capacities.hpp"

#include "analysis/study/section_study.hpp"
#include "io/legacy/run_inputs.hpp"
#include "io/records/flow_record.hpp"
#include "util/error.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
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

// The distinct discharges in the order of their first step, each step naming its own: a value
// met again after others, 0 and -0 as one discharge (the first one's sign kept), a gap named by
// none.
TEST(RecordCapacitiesTest, DistinctDischargesInTheOrderOfTheirFirstStep) {
    const FlowRecord flows =
        record({"5", "5", "2.5", "Ice", "5", "0", "-0", "2.5", "7", "-0", "0", "12.75", "7"});
    const RecordDischarges distinct = recordDischarges(flows);
    const std::uint32_t none = RecordCapacities::noValue;
    EXPECT_EQ(distinct.valueOfStep,
              (std::vector<std::uint32_t>{0, 0, 1, none, 0, 2, 2, 1, 3, 2, 2, 4, 3}));
    EXPECT_EQ(distinct.discharges, (std::vector<double>{5.0, 2.5, 0.0, 7.0, 12.75}));
    EXPECT_FALSE(std::signbit(distinct.discharges[2]));
    EXPECT_EQ(distinct.firstStep, (std::vector<std::size_t>{0, 2, 5, 8, 11}));
    // Steps made here, since a zero's sign is the reader's to keep: -0 first, then 3 and 0.
    FlowRecord signed_;
    for (const double q : {-0.0, 3.0, 0.0}) {
        FlowStep step;
        step.discharge = q;
        signed_.steps.push_back(step);
    }
    const RecordDischarges negativeFirst = recordDischarges(signed_);
    EXPECT_EQ(negativeFirst.valueOfStep, (std::vector<std::uint32_t>{0, 1, 0}));
    ASSERT_EQ(negativeFirst.discharges.size(), 2u);
    EXPECT_TRUE(std::signbit(negativeFirst.discharges[0]));
}

// Studies made beforehand for the threads (one of them missing, which its thread makes for
// itself, and fewer than the threads) give the capacities of one thread, value for value.
TEST(RecordCapacitiesTest, StudiesMadeBeforehandGiveTheNumbersOfOne) {
    // 200 days of distinct discharges, 0.05 to 10 m3/s: shares of 32 for up to 6 threads.
    std::vector<std::string> days;
    for (int k = 1; k <= 200; ++k) {
        days.push_back(std::to_string(0.05 * k));
    }
    std::string text = "date,discharge_m3s\n";
    for (std::size_t i = 0; i < days.size(); ++i) {
        const int day = static_cast<int>(i);
        text += "2020-" + std::string(day / 28 + 1 < 10 ? "0" : "") + std::to_string(day / 28 + 1) +
                "-" + std::string(day % 28 + 1 < 10 ? "0" : "") + std::to_string(day % 28 + 1) +
                "," + days[i] + "\n";
    }
    std::istringstream in(text);
    const FlowRecord flows = readFlowRecord(in, "flows.csv", {});
    SectionStudy study(trapezoid(), {});
    const RecordCapacities one = capacitiesOverRecord(study, flows);
    ASSERT_EQ(one.values, 200u);
    for (const unsigned threads : {2u, 4u, 6u}) {
        SectionStudy again(trapezoid(), {});
        std::vector<std::unique_ptr<SectionStudy>> made(3);
        made[0] = std::make_unique<SectionStudy>(again.inputs(), again.options());
        made[2] = std::make_unique<SectionStudy>(again.inputs(), again.options());
        const RecordCapacities many = capacitiesOverRecord(again, flows, threads, made);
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
