#include "core/transport/formula.hpp"
#include "core/transport/registry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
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

// Critical Shields parameters of the formulas.
constexpr double thetaCrMPM = 0.047;
constexpr double thetaCrVAW = 0.04917;
constexpr double thetaCrSJ = 0.05;

// A bed and an energy slope, as a run hands them to a formula.
struct Grain {
    Bed bed;
    double J = 0.0;
};

// The reference grain and slope: J = 1 %, dm = 30 mm, d90 = 60 mm, d30 = 15 mm, angle of
// repose 35 degrees, dStarGrain 0.03 (as entered).
Grain reference() {
    Grain r;
    r.J = 0.01;
    r.bed.dm = 0.03;
    r.bed.d90 = 0.06;
    r.bed.d30 = 0.015;
    r.bed.reposeAngle = 35 * shortPi / 180;
    r.bed.dStarGrain = 0.03;
    return r;
}

// The rate of formula `f` over the grain at its own critical value for that bed.
StripRate rateOf(const FormulaInfo& f, const Grain& grain) {
    return f.rate(grain.bed, grain.J, f.critical(f, grain.bed, grain.J));
}

// The rates of one strip of depth h in a section with discharge Q, top width B and area A.
StripRates ratesAt(const FormulaInfo& f, const Grain& grain, double h, double Q = 50, double B = 20,
                   double A = 25) {
    return rateOf(f, grain)(StripFlow{h, Q, B, A});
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

// The critical value that a Meyer-Peter and Mueller rate q > 0 implies: the Shields form solved
// for theta_cr.
double mpmImpliedCritical(double q, double h, double J, double dm) {
    const double excessPower = q / (8 * rhoS * std::sqrt(s1 * g * dm * dm * dm));
    return 0.85 * h * J / (s1 * dm) - std::cbrt(excessPower * excessPower);
}

// VAW: 2.5 v_grain J^0.6 (hJ - theta_cr (s - 1) dm) rho_s, v_grain the Strickler velocity of the
// grain roughness k = 21.1 / dm^(1/6), with rho_s = 2680 kg/m3.
constexpr double vawS = 2680.0 / 1000 - 1;
double vawGrainVelocity(double h, double J, double dm) {
    const double k = 21.1 / std::sqrt(std::cbrt(dm));
    return k * std::cbrt(h * h) * std::sqrt(J);
}
double vawTextbook(double h, double J, double dm, double thetaCr) {
    const double excess = h * J - thetaCr * vawS * dm;
    return excess > 0 ? 2.5 * vawGrainVelocity(h, J, dm) * std::pow(J, 0.6) * excess * 2680 : 0;
}
// The VAW form solved for theta_cr, for a rate q > 0.
double vawImpliedCritical(double q, double h, double J, double dm) {
    const double excess = q / (2.5 * vawGrainVelocity(h, J, dm) * std::pow(J, 0.6) * 2680);
    return (h * J - excess) / (vawS * dm);
}

// Slope-corrected critical value of Smart and Jaeggi: cos(atan J) = 1 / sqrt(1 + J^2).
double sjCritical(double J, double phi, double thetaCr) {
    return (1 - J / std::tan(phi)) * thetaCr / std::sqrt(1 + J * J);
}

// The Smart and Jaeggi factor per unit excess head and per m/s of velocity.
double sjFactor(double J, double d90, double d30) {
    return 4 * rhoS * std::pow(d90 / d30, 0.2) * std::pow(J, 0.6) / s1;
}

// Smart and Jaeggi rate times the velocity v, kg/(s m).
double sjTextbookTimesV(double h, double J, double dm, double d90, double d30, double phi,
                        double v) {
    const double excess = h * J - s1 * sjCritical(J, phi, thetaCrSJ) * dm;
    return excess > 0 ? sjFactor(J, d90, d30) * v * excess : 0;
}

// The Smart and Jaeggi form solved for its (slope-corrected) critical value, for a rate per
// m/s of velocity qPerV > 0.
double sjImpliedCritical(double qPerV, double h, double J, const Bed& bed) {
    return (h * J - qPerV / sjFactor(J, bed.d90, bed.d30)) / (s1 * bed.dm);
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

Grain grainOf(const Case& c) {
    Grain r = reference();
    r.J = c.J;
    r.bed.dm = c.dm;
    r.bed.d90 = c.d90;
    r.bed.d30 = c.d30;
    return r;
}

std::string rowName(const Case& c) {
    return "J=" + std::to_string(c.J) + " dm=" + std::to_string(c.dm) +
           " d90=" + std::to_string(c.d90) + " h=" + std::to_string(c.h);
}

// Reference values are the published three-figure results of the reference case; the tolerance
// is half a unit of the last figure shown. The armour layer's critical value is the one its rate
// implies.
TEST(MPMFormula, ReferenceCase) {
    const Grain r = reference();
    EXPECT_EQ(mpmFormula.critical(mpmFormula, r.bed, r.J), thetaCrMPM);
    const StripRates q = ratesAt(mpmFormula, r, 1.0);
    EXPECT_NEAR(mpmImpliedCritical(q.armour, 1.0, r.J, r.bed.dm), 0.0746, 5e-5);
    EXPECT_NEAR(q.bare, 19.5, 0.05);
    EXPECT_NEAR(q.armour, 13.4, 0.05);
}

TEST(MPMFormula, MatchesShieldsForm) {
    for (const Case& c : textbookCases) {
        SCOPED_TRACE(rowName(c));
        const StripRates q = ratesAt(mpmFormula, grainOf(c), c.h);
        const double thetaCrD = armourCritical(thetaCrMPM, c.d90, c.dm);
        expectRel(q.bare, mpmTextbook(c.h, c.J, c.dm, thetaCrMPM));
        expectRel(q.armour, mpmTextbook(c.h, c.J, c.dm, thetaCrD));
        EXPECT_GT(q.armour, 0.0);
    }
}

TEST(VAWFormula, ReferenceCase) {
    const Grain r = reference();
    EXPECT_EQ(vawFormula.critical(vawFormula, r.bed, r.J), thetaCrVAW);
    const StripRates q = ratesAt(vawFormula, r, 1.0);
    EXPECT_NEAR(vawImpliedCritical(q.armour, 1.0, r.J, r.bed.dm), 0.0781, 5e-5);
    EXPECT_NEAR(q.bare, 12.0, 0.05);
    EXPECT_NEAR(q.armour, 9.71, 0.005);
}

TEST(VAWFormula, MatchesGrainVelocityForm) {
    for (const Case& c : textbookCases) {
        SCOPED_TRACE(rowName(c));
        const StripRates q = ratesAt(vawFormula, grainOf(c), c.h);
        const double thetaCrD = armourCritical(thetaCrVAW, c.d90, c.dm);
        expectRel(q.bare, vawTextbook(c.h, c.J, c.dm, thetaCrVAW));
        expectRel(q.armour, vawTextbook(c.h, c.J, c.dm, thetaCrD));
        EXPECT_GT(q.armour, 0.0);
    }
}

TEST(SmartJaeggiFormula, ReferenceCase) {
    const Grain r = reference();
    // The slope correction lies in the rate: the formula starts from its tabulated value.
    EXPECT_EQ(sjFormula.critical(sjFormula, r.bed, r.J), thetaCrSJ);
    const StripRate rate = rateOf(sjFormula, r);
    const StripRates q = rate(StripFlow{1.0, 50, 20, 25});
    EXPECT_NEAR(sjImpliedCritical(q.bare, 1.0, r.J, r.bed), 0.0493, 5e-5);
    EXPECT_NEAR(q.bare, 4.04, 0.005);
    EXPECT_EQ(q.armour, q.bare);
    // Repeated strips see the same corrected value: the rate is the same to the bit.
    const StripRates again = rate(StripFlow{1.0, 50, 20, 25});
    EXPECT_EQ(again.bare, q.bare);
    EXPECT_EQ(again.armour, q.bare);
}

// The rate lacks the velocity; times any velocity v it is the full Smart and Jaeggi rate.
TEST(SmartJaeggiFormula, TimesVelocityMatchesTextbookRate) {
    const double v = 1.7; // any velocity, m/s
    for (const Case& c : textbookCases) {
        SCOPED_TRACE(rowName(c));
        const Grain grain = grainOf(c);
        const double phi = grain.bed.reposeAngle;
        const StripRates q = ratesAt(sjFormula, grain, c.h);
        expectRel(sjImpliedCritical(q.bare, c.h, c.J, grain.bed), sjCritical(c.J, phi, thetaCrSJ));
        expectRel(q.bare * v, sjTextbookTimesV(c.h, c.J, c.dm, c.d90, c.d30, phi, v));
        EXPECT_EQ(q.armour, q.bare);
    }
}

TEST(SmartJaeggiFormula, NoSlopeNoTransport) {
    Grain r = reference();
    r.J = 0;
    const StripRate rate = rateOf(sjFormula, r);
    for (double h : {0.5, 10.0}) {
        SCOPED_TRACE(h);
        const StripRates q = rate(StripFlow{h, 50, 20, 25});
        EXPECT_EQ(q.bare, 0.0);
        EXPECT_EQ(q.armour, 0.0);
    }
}

// At J = tan(phi) the corrected critical value vanishes and any wetted bed moves; steeper, it
// turns negative.
TEST(SmartJaeggiFormula, SlopeAtTheAngleOfReposeMovesAnyDepth) {
    Grain r = reference();
    r.J = std::tan(r.bed.reposeAngle);
    for (double h : {1e-9, 1e-3, 1.0}) {
        SCOPED_TRACE(h);
        const StripRates q = ratesAt(sjFormula, r, h);
        EXPECT_GT(q.bare, 0.0);
        EXPECT_NEAR(sjImpliedCritical(q.bare, h, r.J, r.bed), 0.0, 1e-13);
        EXPECT_EQ(q.armour, q.bare);
    }
    r.J = 1.1 * std::tan(r.bed.reposeAngle);
    const StripRates q = ratesAt(sjFormula, r, 1e-9);
    EXPECT_GT(q.bare, 0.0);
    EXPECT_LT(sjImpliedCritical(q.bare, 1e-9, r.J, r.bed), 0.0);
}

TEST(RickenmannFormula, ReferenceCase) {
    const Grain r = reference();
    // The hand figures of the reference case: D* = cbrt(1.4715e11) 0.03, theta = hJ/(1.65 dm),
    // Fr = V / sqrt(g A/B).
    EXPECT_NEAR(std::cbrt(1.4715e11) * 0.03, 158, 0.5);
    EXPECT_NEAR(1.0 * 0.01 / (s1 * 0.03), 0.202, 5e-4);
    EXPECT_NEAR(froude(50, 20, 25), 0.571, 5e-4);
    EXPECT_EQ(rickenmannFormula.critical(rickenmannFormula, r.bed, r.J), 0.055); // D* above 150
    const StripRates q = ratesAt(rickenmannFormula, r, 1.0, 50, 20, 25);
    EXPECT_NEAR(q.bare, 6.30, 0.005);
    EXPECT_EQ(q.armour, q.bare);
}

TEST(RickenmannFormula, MatchesDimensionlessForm) {
    const double Q = 50, B = 20, A = 25;
    for (const Case& c : textbookCases) {
        SCOPED_TRACE(rowName(c));
        const StripRates q = ratesAt(rickenmannFormula, grainOf(c), c.h, Q, B, A);
        expectRel(q.bare, rickenmannTextbook(c.h, c.J, c.dm, c.d90, c.d30, 0.055, froude(Q, B, A)));
        EXPECT_GT(q.bare, 0.0);
        EXPECT_EQ(q.armour, q.bare);
    }
}

// A section without width or without area has no Froude number: the factor is 1.
TEST(RickenmannFormula, NonPositiveWidthOrAreaUsesFroudeOne) {
    struct Row {
        double B, A;
    };
    const Row rows[] = {{20, 0}, {20, -25}, {0, 25}, {-20, 25}, {0, 0}};
    const double expected = rickenmannTextbook(1.0, 0.01, 0.03, 0.06, 0.015, 0.055, 1.0);
    for (const Row& row : rows) {
        SCOPED_TRACE("B=" + std::to_string(row.B) + " A=" + std::to_string(row.A));
        const StripRates q = ratesAt(rickenmannFormula, reference(), 1.0, 50, row.B, row.A);
        expectRel(q.bare, expected);
        EXPECT_EQ(q.armour, q.bare);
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
        Bed bed = reference().bed;
        bed.dStarGrain = row.dStarGrain;
        EXPECT_NEAR(rickenmannFormula.critical(rickenmannFormula, bed, 0.01), row.thetaCr, 1e-12);
    }
}

// The depth at which the driving term equals its critical value. Just below it there is no
// transport, just above there is; 1e-9 relative is far beyond the rounding of the threshold.
TEST(ThresholdDepth, MPMAndVAW) {
    struct Row {
        const FormulaInfo* formula;
        double threshold;
    };
    const double dm = 0.03, J = 0.01;
    const Row rows[] = {
        {&mpmFormula, 1.65 * thetaCrMPM * dm / (0.85 * J)},
        {&vawFormula, 1.6800000000000002 * thetaCrVAW * dm / J},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.formula->name);
        const StripRate rate = rateOf(*row.formula, reference());
        const StripRates below = rate(StripFlow{row.threshold * (1 - 1e-9), 50, 20, 25});
        EXPECT_EQ(below.bare, 0.0);
        EXPECT_EQ(below.armour, 0.0);
        const StripRates above = rate(StripFlow{row.threshold * (1 + 1e-9), 50, 20, 25});
        EXPECT_GT(above.bare, 0.0);
        EXPECT_EQ(above.armour, 0.0); // the armour layer needs more depth
    }
}

// Depths at which the excess is exactly 0 in floating point (found by stepping one ulp at a time
// around the threshold; the excess is recomputed here, in the formula's order, to show it). The
// next double up gives a positive excess and transport: the test is strictly greater than 0.
TEST(ExactlyZeroExcess, GivesNoTransport) {
    struct Row {
        const FormulaInfo* formula;
        double J, dm, h;
        double (*excess)(double J, double dm, double h, double phi);
    };
    const Row rows[] = {
        {&mpmFormula, 0.01, 0.03, 0.27370588235294113,
         [](double J, double dm, double h, double) {
             return J * h * 0.85 - thetaCrMPM * 1.65 * dm;
         }},
        {&vawFormula, 0.01, 0.03, 0.24781679999999998,
         [](double J, double dm, double h, double) {
             return h * J - thetaCrVAW * 1.6800000000000002 * dm;
         }},
        {&sjFormula, 0.01, 0.03, 0.24395313633142274,
         [](double J, double dm, double h, double phi) {
             const double crit = std::cos(std::atan(J)) * (1 - J / std::tan(phi)) * thetaCrSJ;
             return h * J - crit * 1.65 * dm;
         }},
        {&rickenmannFormula, 0.01, 0.04, 0.363,
         [](double J, double dm, double h, double) { return J * h / 1.65 / dm - 0.055; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.formula->name);
        Grain grain = reference();
        grain.J = row.J;
        grain.bed.dm = row.dm;
        grain.bed.d90 = row.dm; // armour layer equal to the bare bed: both excesses are 0
        const double phi = grain.bed.reposeAngle;
        const double up = std::nextafter(row.h, 1e9);
        ASSERT_EQ(row.excess(row.J, row.dm, row.h, phi), 0.0);
        ASSERT_GT(row.excess(row.J, row.dm, up, phi), 0.0);
        const StripRate rate = rateOf(*row.formula, grain);
        EXPECT_GT(rate(StripFlow{up, 50, 20, 25}).bare, 0.0);
        const StripRates atZero = rate(StripFlow{row.h, 50, 20, 25});
        EXPECT_EQ(atZero.bare, 0.0);
        EXPECT_EQ(atZero.armour, 0.0);
    }
}

// Excesses that are not a number leave the result at 0, not NaN.
TEST(NotANumberExcess, GivesZero) {
    struct Row {
        const char* name;
        const FormulaInfo* formula;
        void (*setup)(Grain&);
        double depth;
        bool bareBedToo; // the bare-bed excess is NaN as well
    };
    const Row rows[] = {
        // d90 / 0 = inf: inf * 1.65 * 0 makes the armour excess NaN.
        {"MPM dm = 0", &mpmFormula, [](Grain& r) { r.bed.dm = 0; }, 1.0, false},
        {"VAW dm = 0", &vawFormula, [](Grain& r) { r.bed.dm = 0; }, 1.0, false},
        // 0 / tan(0) = 0 / 0 in the slope correction.
        {"S&J J = 0 and phi = 0", &sjFormula,
         [](Grain& r) {
             r.J = 0;
             r.bed.reposeAngle = 0;
         },
         1.0, true},
        // theta = 0 * J / 1.65 / 0.
        {"Rickenmann dm = 0, dry", &rickenmannFormula, [](Grain& r) { r.bed.dm = 0; }, 0.0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Grain grain = reference();
        row.setup(grain);
        const StripRates q = ratesAt(*row.formula, grain, row.depth);
        EXPECT_EQ(q.armour, 0.0);
        if (row.bareBedToo) {
            EXPECT_EQ(q.bare, 0.0);
        }
    }
}

// The armour layer of MPM and VAW: with d90 = dm it is the bare bed bit for bit; with a coarser
// d90 its critical value is higher, so it carries less wherever the bare bed moves, and never
// more.
TEST(ArmourLayer, MPMAndVAW) {
    for (const FormulaInfo* formula : {&mpmFormula, &vawFormula}) {
        SCOPED_TRACE(formula->name);
        Grain grain = reference();
        grain.bed.d90 = grain.bed.dm;
        const StripRates even = ratesAt(*formula, grain, 1.0);
        EXPECT_GT(even.bare, 0.0);
        EXPECT_EQ(even.armour, even.bare);
        grain.bed.d90 = 0.06;
        const StripRate rate = rateOf(*formula, grain);
        for (int i = 0; i <= 100; ++i) {
            const double h = 0.05 * i;
            SCOPED_TRACE(h);
            const StripRates q = rate(StripFlow{h, 50, 20, 25});
            EXPECT_LE(q.armour, q.bare);
            if (q.bare > 0) {
                EXPECT_LT(q.armour, q.bare);
            }
        }
    }
}

// Properties shared by the formulas of two beds, at the reference grain and slope.
struct FormulaParam {
    const FormulaInfo* formula;
};

void PrintTo(const FormulaParam& param, std::ostream* os) {
    *os << param.formula->name;
}

class EveryFormula : public ::testing::TestWithParam<FormulaParam> {
protected:
    const FormulaInfo& formula() const { return *GetParam().formula; }
    StripRates at(double h) const { return ratesAt(formula(), reference(), h); }
};

TEST_P(EveryFormula, NoTransportAtZeroDepth) {
    const StripRates q = at(0.0);
    EXPECT_EQ(q.bare, 0.0);
    EXPECT_EQ(q.armour, 0.0);
}

TEST_P(EveryFormula, NotANumberDepthGivesZero) {
    const StripRates q = at(nan);
    EXPECT_EQ(q.bare, 0.0);
    EXPECT_EQ(q.armour, 0.0);
}

// The rates describe the strip asked about only: one rate function asked about a shallow strip
// after a deep one gives 0.
TEST_P(EveryFormula, ResultsResetAtEveryCall) {
    const StripRate rate = rateOf(formula(), reference());
    const StripRates deep = rate(StripFlow{1.0, 50, 20, 25});
    ASSERT_GT(deep.bare, 0.0);
    ASSERT_GT(deep.armour, 0.0);
    const StripRates shallow = rate(StripFlow{0.01, 50, 20, 25});
    EXPECT_EQ(shallow.bare, 0.0);
    EXPECT_EQ(shallow.armour, 0.0);
}

TEST_P(EveryFormula, RateDoesNotFallAsDepthRises) {
    const StripRate rate = rateOf(formula(), reference());
    double previousBare = 0, previousArmour = 0;
    for (int i = 0; i <= 200; ++i) {
        const double h = 0.025 * i;
        SCOPED_TRACE(h);
        const StripRates q = rate(StripFlow{h, 50, 20, 25});
        EXPECT_GE(q.bare, previousBare);
        EXPECT_GE(q.armour, previousArmour);
        previousBare = q.bare;
        previousArmour = q.armour;
    }
    EXPECT_GT(previousArmour, 0.0);
}

// A study changes one bed in place between runs and makes a rate for each. Every rate keeps the
// grain and slope terms of the bed it was made for (a changed d30, angle of repose or dStarGrain
// too), whatever the bed becomes afterwards, and gives what a rate made from a copy of that bed
// gives, bit for bit.
TEST_P(EveryFormula, FollowsChangedBedBitForBit) {
    std::vector<std::function<void(Grain&)>> changes;
    for (const Case& c : textbookCases) {
        changes.emplace_back([c](Grain& r) { r = grainOf(c); });
    }
    changes.emplace_back([](Grain& r) {
        r = reference();
        r.bed.reposeAngle = 30 * shortPi / 180;
        r.bed.dStarGrain = 0.001;
    });
    changes.emplace_back([](Grain& r) {
        r = reference();
        r.bed.d30 = 0.02;
    });
    changes.push_back(changes.front()); // back to the first after the others

    struct Made {
        Grain copy;
        StripRate rate;
    };
    std::vector<Made> made;
    Grain grain; // the one bed and slope that every change edits in place
    for (const auto& change : changes) {
        change(grain);
        made.push_back({grain, rateOf(formula(), grain)});
    }
    for (const Made& m : made) {
        const Grain& c = m.copy;
        const StripRate fresh = rateOf(formula(), c);
        for (const double h : {0.3, 1.0, 3.0}) {
            SCOPED_TRACE("J=" + std::to_string(c.J) + " dm=" + std::to_string(c.bed.dm) +
                         " d30=" + std::to_string(c.bed.d30) +
                         " phi=" + std::to_string(c.bed.reposeAngle) + " h=" + std::to_string(h));
            const StripRates kept = m.rate(StripFlow{h, 50, 20, 25});
            const StripRates expected = fresh(StripFlow{h, 50, 20, 25});
            EXPECT_EQ(kept.bare, expected.bare);
            EXPECT_EQ(kept.armour, expected.armour);
        }
    }
    // The changes do reach the rates: the reference bed and the steep, coarse one differ.
    EXPECT_NE(made[0].rate(StripFlow{1.0, 50, 20, 25}).bare,
              made[2].rate(StripFlow{1.0, 50, 20, 25}).bare);
}

// Every formula of the bare bed and the armour layer that the registry holds.
std::vector<FormulaParam> twoBedParams() {
    std::vector<FormulaParam> params;
    for (const FormulaInfo* f : twoBedFormulas()) {
        params.push_back({f});
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Formulas, EveryFormula, ::testing::ValuesIn(twoBedParams()),
                         [](const ::testing::TestParamInfo<FormulaParam>& info) {
                             return std::string(info.param.formula->slug);
                         });

} // namespace
} // namespace tallorn
