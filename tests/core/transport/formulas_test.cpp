#include "core/flow_data.hpp"
#include "core/transport/formulas.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tallorn {
namespace {

// Textbook constants, written out here rather than taken from the code.
constexpr double g = 9.81;                  // gravity, m/s2
constexpr double rhoS = 2650;               // sediment density, kg/m3
constexpr double s1 = 1.65;                 // rho_s / rho - 1 for 2650 kg/m3
constexpr double shortPi = 3.1415926535897; // the reader's degrees-to-radians constant
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Critical Shields parameters that each formula is created with.
constexpr double thetaCrMPM = 0.047;
constexpr double thetaCrVAW = 0.04917;
constexpr double thetaCrSJ = 0.05;
constexpr double thetaCrRickenmann = 0.05;

// The reference grain and slope: J = 1 %, dm = 30 mm, d90 = 60 mm, d30 = 15 mm, angle of
// repose 35 degrees, dStarGrain 0.03 (as entered).
void setReference(FlowData& f) {
    f.slope = 0.01;
    f.dm = 0.03;
    f.d90 = 0.06;
    f.d30 = 0.015;
    f.reposeAngle = 35 * shortPi / 180;
    f.dStarGrain = 0.03;
}

void run(Bedload& formula, const FlowData& f, double depth, double Q = 50, double B = 20,
         double A = 25) {
    formula.compute(f, depth, Q, B, A);
}

// Relative comparison for algebraically equal forms evaluated in another order: a few ulps of
// rounding per operation, amplified at most a few times by the subtraction in the excess.
void expectRel(double actual, double expected, double rel = 1e-12) {
    EXPECT_NEAR(actual, expected, rel * std::fabs(expected)) << "expected " << expected;
}

// The armour-layer critical value of MPM and VAW, with the 2/3 power as a cube root.
double armourCritical(double thetaCr, double d90, double dm) {
    return thetaCr * std::cbrt((d90 / dm) * (d90 / dm));
}

// Meyer-Peter and Mueller in Shields form: q = 8 (theta' - theta_cr)^1.5 rho_s sqrt(s1 g d^3).
double mpmTextbook(double h, double J, double dm, double thetaCr) {
    const double thetaPrime = 0.85 * h * J / (s1 * dm);
    const double excess = thetaPrime - thetaCr;
    return excess > 0 ? 8 * std::pow(excess, 1.5) * rhoS * std::sqrt(s1 * g * dm * dm * dm) : 0;
}

// VAW: 2.5 v_grain J^0.6 (hJ - theta_cr (s - 1) dm) rho_s, v_grain the Strickler velocity of the
// grain roughness k = 21.1 / dm^(1/6), with rho_s = 2680 kg/m3.
double vawTextbook(double h, double J, double dm, double thetaCr) {
    const double s = 2680.0 / 1000 - 1;
    const double k = 21.1 / std::sqrt(std::cbrt(dm));
    const double vGrain = k * std::cbrt(h * h) * std::sqrt(J);
    const double excess = h * J - thetaCr * s * dm;
    return excess > 0 ? 2.5 * vGrain * std::pow(J, 0.6) * excess * 2680 : 0;
}

// Slope-corrected critical value of Smart and Jaeggi: cos(atan J) = 1 / sqrt(1 + J^2).
double sjCritical(double J, double phi, double thetaCr) {
    return (1 - J / std::tan(phi)) * thetaCr / std::sqrt(1 + J * J);
}

// Smart and Jaeggi rate times the velocity v, kg/(s m).
double sjTextbookTimesV(double h, double J, double dm, double d90, double d30, double phi,
                        double v) {
    const double excess = h * J - s1 * sjCritical(J, phi, thetaCrSJ) * dm;
    return excess > 0 ? 4 * rhoS * std::pow(d90 / d30, 0.2) * std::pow(J, 0.6) * v * excess / s1
                      : 0;
}

// Rickenmann: Phi = 3.1 / sqrt(s1) (d90/d30)^0.2 sqrt(theta) (theta - theta_cr) Fr^1.1 and
// q = rho_s Phi sqrt(s1 g dm^3); Fr = V / sqrt(g A / B) with V = Q / A.
double rickenmannTextbook(double h, double J, double dm, double d90, double d30, double thetaCr,
                          double Fr) {
    const double theta = h * J / (s1 * dm);
    if (!(theta - thetaCr > 0)) {
        return 0;
    }
    const double phi = 3.1 / std::sqrt(s1) * std::pow(d90 / d30, 0.2) * std::sqrt(theta) *
                       (theta - thetaCr) * std::pow(Fr, 1.1);
    return rhoS * phi * std::sqrt(s1 * g * dm * dm * dm);
}

double froude(double Q, double B, double A) {
    return (Q / A) / std::sqrt(g * A / B);
}

// Rows of slope, grain and depth for the textbook comparisons; the excess stays well above 0 so
// the relative tolerance is not spent on cancellation.
struct Case {
    double J, dm, d90, d30, h;
};
const Case textbookCases[] = {
    {0.01, 0.03, 0.06, 0.015, 1.0},   // the reference case
    {0.01, 0.03, 0.06, 0.015, 2.5},   // deeper
    {0.03, 0.05, 0.12, 0.02, 0.6},    // steep, coarse
    {0.002, 0.012, 0.03, 0.008, 4.0}, // flat, fine
};

void setCase(FlowData& f, const Case& c) {
    setReference(f);
    f.slope = c.J;
    f.dm = c.dm;
    f.d90 = c.d90;
    f.d30 = c.d30;
}

std::string rowName(const Case& c) {
    return "J=" + std::to_string(c.J) + " dm=" + std::to_string(c.dm) +
           " d90=" + std::to_string(c.d90) + " h=" + std::to_string(c.h);
}

// Reference values are the published three-figure results of the reference case; the tolerance
// is half a unit of the last figure shown.
TEST(MPMFormula, ReferenceCase) {
    FlowData f(noFile);
    setReference(f);
    MPM mpm(thetaCrMPM);
    run(mpm, f, 1.0);
    EXPECT_NEAR(mpm.thetaCrD, 0.0746, 5e-5);
    EXPECT_NEAR(mpm.QG0, 19.5, 0.05);
    EXPECT_NEAR(mpm.QGD, 13.4, 0.05);
    EXPECT_EQ(mpm.thetaCr, thetaCrMPM);
}

TEST(MPMFormula, MatchesShieldsForm) {
    for (const Case& c : textbookCases) {
        SCOPED_TRACE(rowName(c));
        FlowData f(noFile);
        setCase(f, c);
        MPM mpm(thetaCrMPM);
        run(mpm, f, c.h);
        const double thetaCrD = armourCritical(thetaCrMPM, c.d90, c.dm);
        expectRel(mpm.thetaCrD, thetaCrD);
        expectRel(mpm.QG0, mpmTextbook(c.h, c.J, c.dm, thetaCrMPM));
        expectRel(mpm.QGD, mpmTextbook(c.h, c.J, c.dm, thetaCrD));
        EXPECT_GT(mpm.QGD, 0.0);
    }
}

TEST(VAWFormula, ReferenceCase) {
    FlowData f(noFile);
    setReference(f);
    VAW vaw(thetaCrVAW);
    run(vaw, f, 1.0);
    EXPECT_NEAR(vaw.thetaCrD, 0.0781, 5e-5);
    EXPECT_NEAR(vaw.QG0, 12.0, 0.05);
    EXPECT_NEAR(vaw.QGD, 9.71, 0.005);
    EXPECT_EQ(vaw.thetaCr, thetaCrVAW);
}

TEST(VAWFormula, MatchesGrainVelocityForm) {
    for (const Case& c : textbookCases) {
        SCOPED_TRACE(rowName(c));
        FlowData f(noFile);
        setCase(f, c);
        VAW vaw(thetaCrVAW);
        run(vaw, f, c.h);
        const double thetaCrD = armourCritical(thetaCrVAW, c.d90, c.dm);
        expectRel(vaw.thetaCrD, thetaCrD);
        expectRel(vaw.QG0, vawTextbook(c.h, c.J, c.dm, thetaCrVAW));
        expectRel(vaw.QGD, vawTextbook(c.h, c.J, c.dm, thetaCrD));
        EXPECT_GT(vaw.QGD, 0.0);
    }
}

TEST(SmartJaeggiFormula, ReferenceCase) {
    FlowData f(noFile);
    setReference(f);
    S_J sj(thetaCrSJ);
    run(sj, f, 1.0);
    EXPECT_NEAR(sj.thetaCrD, 0.0493, 5e-5);
    EXPECT_NEAR(sj.QG0, 4.04, 0.005);
    EXPECT_EQ(sj.QGD, sj.QG0);
    // The slope correction goes to thetaCrD only; repeated calls see the creation value.
    EXPECT_EQ(sj.thetaCr, thetaCrSJ);
    const double first = sj.QG0;
    run(sj, f, 1.0);
    EXPECT_EQ(sj.QG0, first);
    EXPECT_EQ(sj.QGD, first);
}

// The rate lacks the velocity; times any velocity v it is the full Smart and Jaeggi rate.
TEST(SmartJaeggiFormula, TimesVelocityMatchesTextbookRate) {
    const double v = 1.7; // any velocity, m/s
    for (const Case& c : textbookCases) {
        SCOPED_TRACE(rowName(c));
        FlowData f(noFile);
        setCase(f, c);
        S_J sj(thetaCrSJ);
        run(sj, f, c.h);
        expectRel(sj.thetaCrD, sjCritical(c.J, f.reposeAngle, thetaCrSJ));
        expectRel(sj.QG0 * v, sjTextbookTimesV(c.h, c.J, c.dm, c.d90, c.d30, f.reposeAngle, v));
        EXPECT_EQ(sj.QGD, sj.QG0);
    }
}

TEST(SmartJaeggiFormula, NoSlopeNoTransport) {
    FlowData f(noFile);
    setReference(f);
    f.slope = 0;
    S_J sj(thetaCrSJ);
    for (double h : {0.5, 10.0}) {
        SCOPED_TRACE(h);
        run(sj, f, h);
        EXPECT_EQ(sj.QG0, 0.0);
        EXPECT_EQ(sj.QGD, 0.0);
    }
}

// At J = tan(phi) the corrected critical value vanishes and any wetted bed moves; steeper, it
// turns negative.
TEST(SmartJaeggiFormula, SlopeAtTheAngleOfReposeMovesAnyDepth) {
    FlowData f(noFile);
    setReference(f);
    f.slope = std::tan(f.reposeAngle);
    S_J sj(thetaCrSJ);
    for (double h : {1e-9, 1e-3, 1.0}) {
        SCOPED_TRACE(h);
        run(sj, f, h);
        EXPECT_NEAR(sj.thetaCrD, 0.0, 1e-15);
        EXPECT_GT(sj.QG0, 0.0);
        EXPECT_EQ(sj.QGD, sj.QG0);
    }
    f.slope = 1.1 * std::tan(f.reposeAngle);
    run(sj, f, 1e-9);
    EXPECT_LT(sj.thetaCrD, 0.0);
    EXPECT_GT(sj.QG0, 0.0);
}

TEST(RickenmannFormula, ReferenceCase) {
    FlowData f(noFile);
    setReference(f);
    // The hand figures of the reference case: D* = cbrt(1.4715e11) 0.03, theta = hJ/(1.65 dm),
    // Fr = V / sqrt(g A/B).
    EXPECT_NEAR(std::cbrt(1.4715e11) * 0.03, 158, 0.5);
    EXPECT_NEAR(1.0 * 0.01 / (s1 * 0.03), 0.202, 5e-4);
    EXPECT_NEAR(froude(50, 20, 25), 0.571, 5e-4);
    Rickenmann r(thetaCrRickenmann);
    run(r, f, 1.0, 50, 20, 25);
    EXPECT_EQ(r.thetaCr, 0.055); // D* above 150
    EXPECT_NEAR(r.QG0, 6.30, 0.005);
    EXPECT_EQ(r.QGD, r.QG0);
}

TEST(RickenmannFormula, MatchesDimensionlessForm) {
    const double Q = 50, B = 20, A = 25;
    for (const Case& c : textbookCases) {
        SCOPED_TRACE(rowName(c));
        FlowData f(noFile);
        setCase(f, c);
        Rickenmann r(thetaCrRickenmann);
        run(r, f, c.h, Q, B, A);
        expectRel(r.QG0, rickenmannTextbook(c.h, c.J, c.dm, c.d90, c.d30, 0.055, froude(Q, B, A)));
        EXPECT_GT(r.QG0, 0.0);
        EXPECT_EQ(r.QGD, r.QG0);
    }
}

// A section without width or without area has no Froude number: the factor is 1.
TEST(RickenmannFormula, NonPositiveWidthOrAreaUsesFroudeOne) {
    struct Row {
        double B, A;
    };
    const Row rows[] = {{20, 0}, {20, -25}, {0, 25}, {-20, 25}, {0, 0}};
    FlowData f(noFile);
    setReference(f);
    const double expected = rickenmannTextbook(1.0, 0.01, 0.03, 0.06, 0.015, 0.055, 1.0);
    for (const Row& row : rows) {
        SCOPED_TRACE("B=" + std::to_string(row.B) + " A=" + std::to_string(row.A));
        Rickenmann r(thetaCrRickenmann);
        run(r, f, 1.0, 50, row.B, row.A);
        expectRel(r.QG0, expected);
        EXPECT_EQ(r.QGD, r.QG0);
    }
}

// Van Rijn's fit of the Shields curve by ranges of D*, each upper bound inside its own range.
// The grain sizes were chosen so that D* = (1.4715e11)^(1/3) dStarGrain is exactly the bound
// (checked first); "above" rows are the next double. Expected values are the fit evaluated at
// the nominal D*; neighbouring ranges differ by more than 1e-4 there.
TEST(RickenmannFormula, CriticalShieldsByGrainSizeRange) {
    struct Row {
        const char* name;
        double dStarGrain;
        double dStar; // the nominal D* of the row
        bool exact;   // D* equals the nominal value exactly, else lies just above it
        double thetaCr;
    };
    const double above4 = std::nextafter(0.0007576580394365195, 1.0);
    const double above10 = std::nextafter(0.0018941450985912988, 1.0);
    const double above20 = std::nextafter(0.0037882901971825977, 1.0);
    const double above150 = std::nextafter(0.02841217647886948, 1.0);
    const Row rows[] = {
        {"D* = 2", 0.0007576580394365195 / 2, 2, true, 0.24 / 2},
        {"D* = 4", 0.0007576580394365195, 4, true, 0.06},
        {"D* just above 4", above4, 4, false, 0.14 / std::pow(4.0, 0.64)},
        {"D* = 10", 0.0018941450985912988, 10, true, 0.14 / std::pow(10.0, 0.64)},
        {"D* just above 10", above10, 10, false, 0.04 / std::pow(10.0, 0.1)},
        {"D* = 20", 0.0037882901971825977, 20, true, 0.04 / std::pow(20.0, 0.1)},
        {"D* just above 20", above20, 20, false, 0.013 * std::pow(20.0, 0.29)},
        {"D* = 150", 0.02841217647886948, 150, true, 0.013 * std::pow(150.0, 0.29)},
        {"D* just above 150", above150, 150, false, 0.055},
        {"D* = 5279 (grain entered in mm)", 1.0, 5279, false, 0.055},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const double dStar = std::pow(1.4715e11, 0.3333333333333333) * row.dStarGrain;
        if (row.exact) {
            ASSERT_EQ(dStar, row.dStar);
        } else {
            ASSERT_GT(dStar, row.dStar);
        }
        FlowData f(noFile);
        setReference(f);
        f.dStarGrain = row.dStarGrain;
        Rickenmann r(thetaCrRickenmann);
        run(r, f, 1.0);
        EXPECT_NEAR(r.thetaCr, row.thetaCr, 1e-12);
    }
}

// The depth at which the driving term equals its critical value. Just below it there is no
// transport, just above there is; 1e-9 relative is far beyond the rounding of the threshold.
TEST(ThresholdDepth, MPMAndVAW) {
    struct Row {
        const char* name;
        std::unique_ptr<Bedload> formula;
        double threshold;
    };
    const double dm = 0.03, J = 0.01;
    Row rows[] = {
        {"MPM", std::make_unique<MPM>(thetaCrMPM), 1.65 * thetaCrMPM * dm / (0.85 * J)},
        {"VAW", std::make_unique<VAW>(thetaCrVAW), 1.6800000000000002 * thetaCrVAW * dm / J},
    };
    FlowData f(noFile);
    setReference(f);
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        run(*row.formula, f, row.threshold * (1 - 1e-9));
        EXPECT_EQ(row.formula->QG0, 0.0);
        EXPECT_EQ(row.formula->QGD, 0.0);
        run(*row.formula, f, row.threshold * (1 + 1e-9));
        EXPECT_GT(row.formula->QG0, 0.0);
        EXPECT_EQ(row.formula->QGD, 0.0); // the armour layer needs more depth
    }
}

// Depths at which the excess is exactly 0 in floating point (found by stepping one ulp at a time
// around the threshold; the excess is recomputed here, in the formula's order, to show it). The
// next double up gives a positive excess and transport: the test is strictly greater than 0.
TEST(ExactlyZeroExcess, GivesNoTransport) {
    struct Row {
        const char* name;
        std::unique_ptr<Bedload> formula;
        double J, dm, h;
        double (*excess)(double J, double dm, double h, double phi);
    };
    Row rows[] = {
        {"MPM", std::make_unique<MPM>(thetaCrMPM), 0.01, 0.03, 0.27370588235294113,
         [](double J, double dm, double h, double) {
             return J * h * 0.85 - thetaCrMPM * 1.65 * dm;
         }},
        {"VAW", std::make_unique<VAW>(thetaCrVAW), 0.01, 0.03, 0.24781679999999998,
         [](double J, double dm, double h, double) {
             return h * J - thetaCrVAW * 1.6800000000000002 * dm;
         }},
        {"S_J", std::make_unique<S_J>(thetaCrSJ), 0.01, 0.03, 0.24395313633142274,
         [](double J, double dm, double h, double phi) {
             const double crit = std::cos(std::atan(J)) * (1 - J / std::tan(phi)) * thetaCrSJ;
             return h * J - crit * 1.65 * dm;
         }},
        {"Rickenmann", std::make_unique<Rickenmann>(thetaCrRickenmann), 0.01, 0.04, 0.363,
         [](double J, double dm, double h, double) { return J * h / 1.65 / dm - 0.055; }},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        FlowData f(noFile);
        setReference(f);
        f.slope = row.J;
        f.dm = row.dm;
        f.d90 = row.dm; // armour layer equal to the bare bed: both excesses are 0
        const double up = std::nextafter(row.h, 1e9);
        ASSERT_EQ(row.excess(row.J, row.dm, row.h, f.reposeAngle), 0.0);
        ASSERT_GT(row.excess(row.J, row.dm, up, f.reposeAngle), 0.0);
        run(*row.formula, f, up);
        EXPECT_GT(row.formula->QG0, 0.0);
        run(*row.formula, f, row.h);
        EXPECT_EQ(row.formula->QG0, 0.0);
        EXPECT_EQ(row.formula->QGD, 0.0);
    }
}

// Excesses that are not a number leave the result at 0, not NaN.
TEST(NotANumberExcess, GivesZero) {
    struct Row {
        const char* name;
        std::unique_ptr<Bedload> formula;
        void (*setup)(FlowData&);
        double depth;
        bool bareBedToo; // the bare-bed excess is NaN as well
    };
    Row rows[] = {
        // d90 / 0 = inf: inf * 1.65 * 0 makes the armour excess NaN.
        {"MPM dm = 0", std::make_unique<MPM>(thetaCrMPM), [](FlowData& f) { f.dm = 0; }, 1.0,
         false},
        {"VAW dm = 0", std::make_unique<VAW>(thetaCrVAW), [](FlowData& f) { f.dm = 0; }, 1.0,
         false},
        // 0 / tan(0) = 0 / 0 in the slope correction.
        {"S_J J = 0 and phi = 0", std::make_unique<S_J>(thetaCrSJ),
         [](FlowData& f) {
             f.slope = 0;
             f.reposeAngle = 0;
         },
         1.0, true},
        // theta = 0 * J / 1.65 / 0.
        {"Rickenmann dm = 0, dry", std::make_unique<Rickenmann>(thetaCrRickenmann),
         [](FlowData& f) { f.dm = 0; }, 0.0, true},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        FlowData f(noFile);
        setReference(f);
        row.setup(f);
        run(*row.formula, f, row.depth);
        EXPECT_EQ(row.formula->QGD, 0.0);
        if (row.bareBedToo) {
            EXPECT_EQ(row.formula->QG0, 0.0);
        }
    }
}

// The armour layer of MPM and VAW: with d90 = dm it is the bare bed bit for bit; with a coarser
// d90 it never carries more.
TEST(ArmourLayer, MPMAndVAW) {
    struct Row {
        const char* name;
        std::unique_ptr<Bedload> formula;
    };
    Row rows[] = {{"MPM", std::make_unique<MPM>(thetaCrMPM)},
                  {"VAW", std::make_unique<VAW>(thetaCrVAW)}};
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        FlowData f(noFile);
        setReference(f);
        f.d90 = f.dm;
        run(*row.formula, f, 1.0);
        EXPECT_EQ(row.formula->thetaCrD, row.formula->thetaCr);
        EXPECT_GT(row.formula->QG0, 0.0);
        EXPECT_EQ(row.formula->QGD, row.formula->QG0);
        f.d90 = 0.06;
        for (int i = 0; i <= 100; ++i) {
            const double h = 0.05 * i;
            SCOPED_TRACE(h);
            run(*row.formula, f, h);
            EXPECT_GT(row.formula->thetaCrD, row.formula->thetaCr);
            EXPECT_LE(row.formula->QGD, row.formula->QG0);
        }
    }
}

// Properties shared by the four formulas, at the reference grain and slope.
struct FormulaParam {
    const char* name;
    std::unique_ptr<Bedload> (*make)();
};

void PrintTo(const FormulaParam& param, std::ostream* os) {
    *os << param.name;
}

class EveryFormula : public ::testing::TestWithParam<FormulaParam> {
protected:
    void SetUp() override {
        setReference(flow);
        formula = GetParam().make();
    }
    FlowData flow{noFile};
    std::unique_ptr<Bedload> formula;
};

TEST_P(EveryFormula, NoTransportAtZeroDepth) {
    run(*formula, flow, 0.0);
    EXPECT_EQ(formula->QG0, 0.0);
    EXPECT_EQ(formula->QGD, 0.0);
}

TEST_P(EveryFormula, NotANumberDepthGivesZero) {
    run(*formula, flow, nan);
    EXPECT_EQ(formula->QG0, 0.0);
    EXPECT_EQ(formula->QGD, 0.0);
}

// Results describe the last call only: a shallow call after a deep one gives 0.
TEST_P(EveryFormula, ResultsResetAtEveryCall) {
    run(*formula, flow, 1.0);
    ASSERT_GT(formula->QG0, 0.0);
    ASSERT_GT(formula->QGD, 0.0);
    run(*formula, flow, 0.01);
    EXPECT_EQ(formula->QG0, 0.0);
    EXPECT_EQ(formula->QGD, 0.0);
}

TEST_P(EveryFormula, RateDoesNotFallAsDepthRises) {
    double previous0 = 0, previousD = 0;
    for (int i = 0; i <= 200; ++i) {
        const double h = 0.025 * i;
        SCOPED_TRACE(h);
        run(*formula, flow, h);
        EXPECT_GE(formula->QG0, previous0);
        EXPECT_GE(formula->QGD, previousD);
        previous0 = formula->QG0;
        previousD = formula->QGD;
    }
    EXPECT_GT(previousD, 0.0);
}

// One formula object serves many strips and, in a study, flow data that change between calls:
// the grain and slope terms it keeps between calls must follow every value it reads (a changed
// d30, angle of repose or dStarGrain too) and give what a fresh object gives, bit for bit.
TEST_P(EveryFormula, FollowsChangedFlowDataBitForBit) {
    // Each row changes the one flow data object in place, as a study does between formulas.
    std::vector<std::function<void(FlowData&)>> changes;
    for (const Case& c : textbookCases) {
        changes.emplace_back([c](FlowData& f) { setCase(f, c); });
    }
    changes.emplace_back([](FlowData& f) {
        setReference(f);
        f.reposeAngle = 30 * shortPi / 180;
        f.dStarGrain = 0.001;
    });
    changes.emplace_back([](FlowData& f) {
        setReference(f);
        f.d30 = 0.02;
    });
    changes.push_back(changes.front()); // back to the first after the others
    FlowData f(noFile);
    for (const auto& change : changes) {
        change(f);
        for (const double h : {0.3, 1.0, 3.0}) {
            SCOPED_TRACE("J=" + std::to_string(f.slope) + " dm=" + std::to_string(f.dm) +
                         " d30=" + std::to_string(f.d30) + " phi=" + std::to_string(f.reposeAngle) +
                         " h=" + std::to_string(h));
            const std::unique_ptr<Bedload> fresh = GetParam().make();
            run(*fresh, f, h);
            run(*formula, f, h);
            EXPECT_EQ(formula->QG0, fresh->QG0);
            EXPECT_EQ(formula->QGD, fresh->QGD);
            EXPECT_EQ(formula->thetaCrD, fresh->thetaCrD);
            EXPECT_EQ(formula->thetaCr, fresh->thetaCr);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formulas, EveryFormula,
    ::testing::Values(
        FormulaParam{"MPM", [] { return std::unique_ptr<Bedload>(new MPM(thetaCrMPM)); }},
        FormulaParam{"VAW", [] { return std::unique_ptr<Bedload>(new VAW(thetaCrVAW)); }},
        FormulaParam{"S_J", [] { return std::unique_ptr<Bedload>(new S_J(thetaCrSJ)); }},
        FormulaParam{"Rickenmann",
                     [] { return std::unique_ptr<Bedload>(new Rickenmann(thetaCrRickenmann)); }}),
    [](const ::testing::TestParamInfo<FormulaParam>& info) {
        return std::string(info.param.name);
    });

} // namespace
} // namespace tallorn
