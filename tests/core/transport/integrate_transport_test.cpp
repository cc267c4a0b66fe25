#include "core/flow_data.hpp"
#include "core/geometry/cross_section.hpp"
#include "core/transport/bedload.hpp"
#include "core/transport/formula_table.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tallorn {
namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAreArray;
using ::testing::Matcher;

// A formula that records what each strip hands it and answers 1 for the bare bed and 2 for the
// armour layer, so the totals are the summed strip lengths (once and twice).
class RecordingFormula final : public Bedload {
public:
    struct Call {
        const FlowData* flowData;
        double depth, discharge, topWidth, flowArea;
    };
    void compute(const FlowData& flowData, const double& depth, const double& discharge,
                 const double& topWidth, const double& flowArea) override {
        calls.push_back({&flowData, depth, discharge, topWidth, flowArea});
        QG0 = 1;
        QGD = 2;
    }
    std::vector<Call> calls;
};

std::vector<Matcher<double>> near(const std::vector<double>& values, double tolerance) {
    std::vector<Matcher<double>> matchers;
    for (double v : values) {
        matchers.push_back(DoubleNear(v, tolerance));
    }
    return matchers;
}

class IntegrateTransport : public ::testing::Test {
protected:
    void SetUp() override {
        section.formula = &formula;
        flow.formulaKey = formulaInfo(FormulaId::mpm).key;
    }

    // Points in station order; the range covers them all: the first point bounds the water on
    // the left at Q = 10, the last on the right at Q = 20.
    void setSection(const std::vector<std::pair<double, double>>& stationElevation, double xL,
                    double xR, double wse) {
        section.points.clear();
        for (const auto& [x, z] : stationElevation) {
            SectionPoint p;
            p.station = x;
            p.elevation = z;
            section.points.push_back(p);
        }
        section.leftPointByQ = {{10.0, 0}};
        section.rightPointByQ = {{20.0, section.points.size() - 1}};
        section.mainLeftStation = xL;
        section.mainRightStation = xR;
        section.wse = wse;
    }

    std::vector<double> depths() const {
        std::vector<double> out;
        for (const auto& c : formula.calls) {
            out.push_back(c.depth);
        }
        return out;
    }

    FlowData flow{noFile};
    CrossSection section{noFile};
    RecordingFormula formula;
};

// Strip geometry: which strips count, the depth each is given and its counted length. Expected
// depths and lengths are worked by hand from the strip ends (comments); the tolerance 1e-12 covers
// the rounding of a few operations on numbers of order 1.
TEST_F(IntegrateTransport, StripGeometry) {
    struct Row {
        const char* name;
        std::vector<std::pair<double, double>> points;
        double xL, xR, wse;
        std::vector<double> depths;
        double length; // summed counted length, m
    };
    const double big = 100;
    const Row rows[] = {
        // hA = -0.1, hB = 0.5, mean 0.2: wet part of the bed, 0.5/0.6 of it.
        {"worked strip, left end dry",
         {{0, 0.6}, {1, 0.0}},
         -big,
         big,
         0.5,
         {0.25},
         0.5 / 0.6 * std::sqrt(1.36)},
        {"worked strip mirrored, right end dry",
         {{0, 0.0}, {1, 0.6}},
         -big,
         big,
         0.5,
         {0.25},
         0.5 / 0.6 * std::sqrt(1.36)},
        // Cut at x = 1, z = 0.75: depths 0.45 and 1.2, length sqrt(3^2 + 0.75^2).
        {"worked cut at the left boundary",
         {{0, 1.0}, {4, 0.0}},
         1,
         big,
         1.2,
         {0.825},
         std::sqrt(9 + 0.5625)},
        {"cut at the right boundary",
         {{0, 0.0}, {4, 1.0}},
         -big,
         3,
         1.2,
         {0.825},
         std::sqrt(9 + 0.5625)},
        // Cut at x = 2 (z = 0.8) only, not at 5: depths 1.2 and 2, length sqrt(8^2 + 0.8^2).
        {"over both boundaries, cut at the left only",
         {{0, 1.0}, {10, 0.0}},
         2,
         5,
         2,
         {1.6},
         std::sqrt(64 + 0.64)},
        // Strips [0,1], [1,2] lie left of xL = 2, [3,4], [4,5] right of xR = 3, all deep; [1,2]
        // and [3,4] touch a boundary with one end. Only [2,3], which starts exactly at xL and
        // ends exactly at xR, counts, whole: z 0.3 to 0.2.
        {"outside strips, touching strips, inside strip on both boundaries",
         {{0, 0.5}, {1, 0.4}, {2, 0.3}, {3, 0.2}, {4, 0.1}, {5, 0.0}},
         2,
         3,
         1,
         {0.75},
         std::sqrt(1 + 0.01)},
        // V channel: the worked strip and its mirror image side by side.
        {"both water edges alike",
         {{0, 0.6}, {1, 0.0}, {2, 0.6}},
         -big,
         big,
         0.5,
         {0.25, 0.25},
         2 * (0.5 / 0.6 * std::sqrt(1.36))},
        // hA = 0.14, hB = -0.06, mean 0.04.
        {"mean depth below minDepth skipped though one end is deeper",
         {{0, 0.0}, {1, 0.2}},
         -big,
         big,
         0.14,
         {},
         0},
        // hA = 0.1, hB = 0, mean exactly 0.05; wedge length 0.1/0.1 of the bed.
        {"mean depth equal to minDepth passes",
         {{0, 0.0}, {1, 0.1}},
         -big,
         big,
         0.1,
         {0.05},
         std::sqrt(1 + 0.01)},
        {"flat strip shallower than minDepth skipped",
         {{0, 0.0}, {2, 0.0}},
         -big,
         big,
         0.04,
         {},
         0},
        {"flat strip exactly minDepth deep gets depth 0",
         {{0, 0.0}, {2, 0.0}},
         -big,
         big,
         0.05,
         {0.0},
         2},
        {"flat deep strip used whole", {{0, 0.0}, {2, 0.0}}, -big, big, 0.3, {0.3}, 2},
        // hA = 0.1, hB = 0.04 (under water, within minDepth): a wedge of depth 0.05 whose
        // length 0.1/0.06 of the bed is capped at the bed length sqrt(1 + 0.06^2).
        {"capped wedge, shallow end at the right",
         {{0, 0.0}, {1, 0.06}},
         -big,
         big,
         0.1,
         {0.05},
         std::sqrt(1 + 0.0036)},
        {"capped wedge, shallow end at the left",
         {{0, 0.06}, {1, 0.0}},
         -big,
         big,
         0.1,
         {0.05},
         std::sqrt(1 + 0.0036)},
    };
    // The rows "equal to minDepth" sit on the depth test's boundary exactly in floating point.
    ASSERT_EQ(0.1 - (0.0 + 0.1) * 0.5, flow.minDepth);
    ASSERT_EQ(0.05 - (0.0 + 0.0) * 0.5, flow.minDepth);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        formula.calls.clear();
        setSection(row.points, row.xL, row.xR, row.wse);
        section.integrateTransport(flow, 10.0);
        EXPECT_THAT(depths(), ElementsAreArray(near(row.depths, 1e-12)));
        EXPECT_NEAR(section.totalQG0, row.length, 1e-12);
        EXPECT_NEAR(section.totalQGD, 2 * row.length, 2e-12);
    }
}

// A strip ending exactly at the right boundary is used as surveyed. Had it been cut there, the
// interpolated end 0.03 + 3/3 (0.42 - 0.03) would round to 0.42000000000000004 and the depth to
// 0.7749999999999999 instead of 1 - (0.03 + 0.42) / 2 = 0.775. (At the left boundary a cut at x1
// reproduces z1 exactly, so there the two readings cannot be told apart.)
TEST_F(IntegrateTransport, StripEndingAtTheRightBoundaryIsNotCut) {
    const double z1 = 0.03, z2 = 0.42;
    ASSERT_NE(z1 + (3.0 - 0.0) / (3.0 - 0.0) * (z2 - z1), z2);
    setSection({{0, z1}, {3, z2}}, -100, 3, 1.0);
    section.integrateTransport(flow, 10.0);
    EXPECT_THAT(depths(), ElementsAreArray({0.775}));
}

TEST_F(IntegrateTransport, FirstEqualsLastGivesZeroTotals) {
    setSection({{0, 0.0}, {1, 0.0}, {2, 0.0}}, -100, 100, 1.0);
    section.leftPointByQ = {{10.0, 1}};
    section.rightPointByQ = {{20.0, 1}};
    section.totalQG0 = 99;
    section.totalQGD = 99;
    section.integrateTransport(flow, 10.0);
    EXPECT_TRUE(formula.calls.empty());
    EXPECT_EQ(section.totalQG0, 0.0);
    EXPECT_EQ(section.totalQGD, 0.0);
}

TEST_F(IntegrateTransport, TotalsStartFromZeroAtEveryCall) {
    setSection({{0, 0.0}, {2, 0.0}}, -100, 100, 1.0);
    section.integrateTransport(flow, 10.0);
    section.integrateTransport(flow, 10.0);
    EXPECT_EQ(section.totalQG0, 2.0);
    EXPECT_EQ(section.totalQGD, 4.0);
}

// The range runs from the left point of the first stage at or above Q (lower bound) to the right
// point of the first stage strictly above Q (upper bound), or of the last stage when none is.
// Bed z = -i at station i under wse = 2: strip i has depth 2.5 + i exactly, which names it.
TEST_F(IntegrateTransport, PointRangeFromTheEdgeTables) {
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < 8; ++i) {
        points.emplace_back(i, -i);
    }
    setSection(points, -100, 100, 2.0);
    section.leftPointByQ = {{5.0, 0}, {10.0, 1}, {15.0, 2}};
    section.rightPointByQ = {{5.0, 4}, {10.0, 5}, {15.0, 6}};
    struct Row {
        double Q;
        int first, last; // strips first .. last - 1
    };
    const Row rows[] = {
        {5, 0, 5},  // left key 5, right key 10
        {7, 1, 5},  // left key 10, right key 10
        {10, 1, 6}, // left key 10, right key 15
        {15, 2, 6}, // left key 15, no right key above: the last entry, 15
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("Q = " + std::to_string(row.Q));
        formula.calls.clear();
        section.integrateTransport(flow, row.Q);
        std::vector<double> expected;
        for (int i = row.first; i < row.last; ++i) {
            expected.push_back(2.5 + i);
        }
        EXPECT_EQ(depths(), expected);
        EXPECT_NEAR(section.totalQG0, (row.last - row.first) * std::sqrt(2.0), 1e-12);
    }
}

// The Smart and Jaeggi rates lack the velocity: only that keyword scales the totals by the mean
// velocity.
TEST_F(IntegrateTransport, MeanVelocityFactorOnlyForSmartJaeggi) {
    const std::map<std::string, double> factorByKey = {
        {"\"MPM\"", 1.0}, {"\"VAW\"", 1.0}, {"\"Rickenmann\"", 1.0}, {"\"S&J\"", 1.5}};
    const double length = std::sqrt(9 + 0.5625); // the worked cut
    for (const auto& [key, factor] : factorByKey) {
        SCOPED_TRACE(key);
        setSection({{0, 1.0}, {4, 0.0}}, 1, 100, 1.2);
        section.meanVelocity = 1.5;
        flow.formulaKey = key;
        section.integrateTransport(flow, 10.0);
        EXPECT_NEAR(section.totalQG0, length * factor, 1e-12);
        EXPECT_NEAR(section.totalQGD, 2 * length * factor, 2e-12);
    }
}

// Distinct values for each argument show that compute gets the flow data, the strip depth, the
// discharge, the top width and the flow area, in this order.
TEST_F(IntegrateTransport, ComputeReceivesTheSectionState) {
    setSection({{0, 0.0}, {2, 0.0}}, -100, 100, 0.7);
    section.topWidth = 17.5;
    section.flowArea = 42.25;
    const double Q = 7.5; // below the first left key, 10
    section.integrateTransport(flow, Q);
    ASSERT_EQ(formula.calls.size(), 1u);
    const auto& call = formula.calls.front();
    EXPECT_EQ(call.flowData, &flow);
    EXPECT_NEAR(call.depth, 0.7, 1e-15);
    EXPECT_EQ(call.discharge, Q);
    EXPECT_EQ(call.topWidth, 17.5);
    EXPECT_EQ(call.flowArea, 42.25);
}

} // namespace
} // namespace tallorn
