// Release 2, built from the same sources with TALLORN_RELEASE2: the formulas take the flow data
// and the depth only, Rickenmann computes nothing, and the top width is never recorded.
#include "core/geometry/cross_section.hpp"
#include "core/transport/formula_table.hpp"
#include "core/transport/formulas.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tallorn {
namespace {

void setGrains(FlowData& f) {
    f.slope = 0.01;
    f.dm = 0.03;
    f.d90 = 0.06;
    f.d30 = 0.015;
    f.dStarGrain = 0.03;
    f.reposeAngle = 35 * 3.1415926535897 / 180;
}

TEST(Release2, RickenmannWritesNothing) {
    FlowData f(noFile);
    setGrains(f);
    Rickenmann formula(0.05);
    formula.QG0 = 7.0; // whatever the results held stays
    formula.QGD = 8.0;
    formula.compute(f, 1.0);
    EXPECT_EQ(formula.thetaCr, 0.05);
    EXPECT_EQ(formula.QG0, 7.0);
    EXPECT_EQ(formula.QGD, 8.0);
}

// The other formulas compute as in release 3. Reference: Meyer-Peter and Mueller in Shields
// form, 8 (theta - 0.047)^1.5 * 2650 * sqrt(1.65 g dm^3) with theta = 0.85 h J / (1.65 dm);
// the same algebra in another order, so equal to about 1e-12.
TEST(Release2, MeyerPeterMuellerTakesFlowDataAndDepth) {
    FlowData f(noFile);
    setGrains(f);
    MPM formula(0.047);
    formula.compute(f, 1.0);
    const double theta = 0.85 * 1.0 * 0.01 / (1.65 * 0.03);
    const double expected =
        8 * std::pow(theta - 0.047, 1.5) * 2650 * std::sqrt(1.65 * 9.81 * std::pow(0.03, 3));
    EXPECT_NEAR(formula.QG0, expected, 1e-12 * expected);
}

// A three-point V at water level 0.5: the left edge is the recorded point (its entry matches),
// the right edge the crossing of the bank from (1, 0) to (2, 1) at station 1.5, as the right
// look-up takes the entry above the discharge. Release 3 would record a top width of 1.5.
TEST(Release2, LocateDischargeLeavesTheTopWidthAtZero) {
    CrossSection s(noFile);
    for (const auto& [x, z] : {std::pair{0.0, 1.0}, {1.0, 0.0}, {2.0, 1.0}}) {
        SectionPoint p;
        p.station = x;
        p.elevation = z;
        s.points.push_back(p);
    }
    s.wseByQ = {{1.0, 0.5}, {2.0, 0.8}};
    s.areaByQ = {{1.0, 0.25}, {2.0, 0.64}};
    s.velocityByQ = {{1.0, 4.0}, {2.0, 3.125}};
    s.leftPointByQ = {{1.0, 0}, {2.0, 0}};
    s.rightPointByQ = {{1.0, 2}, {2.0, 2}};
    s.locateDischarge(1.0);
    EXPECT_EQ(s.wse, 0.5);
    EXPECT_EQ(s.leftEdge, 0.0);
    EXPECT_EQ(s.rightEdge, 1.5);
    EXPECT_EQ(s.topWidth, 0.0);
    EXPECT_EQ(s.meanVelocity, 4.0);
}

TEST(Release2, ARickenmannRunCarriesZeroTransport) {
    CrossSection s(noFile);
    for (const auto& [x, z] : {std::pair{0.0, 2.0}, {1.0, 0.0}, {9.0, 0.0}, {10.0, 2.0}}) {
        SectionPoint p;
        p.station = x;
        p.elevation = z;
        s.points.push_back(p);
    }
    s.leftPointByQ = {{5.0, 0}};
    s.rightPointByQ = {{5.0, 3}};
    s.mainLeftStation = 0.0;
    s.mainRightStation = 10.0;
    s.wse = 1.5;
    FlowData f(noFile);
    setGrains(f);
    f.formulaKey = formulaInfo(FormulaId::rickenmann).key;
    const auto formula = createFormula(formulaInfo(FormulaId::rickenmann));
    s.formula = formula.get();
    s.integrateTransport(f, 5.0);
    EXPECT_EQ(s.totalQG0, 0.0);
    EXPECT_EQ(s.totalQGD, 0.0);
    // The same section with MPM carries transport, so the zero above is the formula's.
    const auto mpm = createFormula(formulaInfo(FormulaId::mpm));
    s.formula = mpm.get();
    f.formulaKey = formulaInfo(FormulaId::mpm).key;
    s.integrateTransport(f, 5.0);
    EXPECT_GT(s.totalQG0, 0.0);
}

} // namespace
} // namespace tallorn
