#include "core/transport/mixture_formulas.hpp"

#include "core/grains/grain_size_curve.hpp"
#include "util/error.hpp"

#include "tests/util/refusal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace tallorn {
namespace {

// Textbook constants, written out here rather than taken from the code.
constexpr double g = 9.81;   // gravity, m/s2
constexpr double rho = 1000; // water density, kg/m3
constexpr double s1 = 1.65;  // s - 1 for 2650 kg/m3

void expectRel(double actual, double expected, double rel = 1e-12) {
    EXPECT_NEAR(actual, expected, rel * std::fabs(expected)) << "expected " << expected;
}

// u*^3 / ((s - 1) g) at bed shear stress tau.
double fractionScale(double tau) {
    return std::pow(tau / rho, 1.5) / (s1 * g);
}

// The size at which a load of two adjoining classes, bounds a < b < c in mm, is half finer:
// linear in log2 of the size within the class that holds the half.
double twoClassMedian(double a, double b, double c, double q1, double q2) {
    const double share = q1 / (q1 + q2);
    if (share >= 0.5) {
        return std::exp2(std::log2(a) + 0.5 / share * (std::log2(b) - std::log2(a)));
    }
    return std::exp2(std::log2(b) + (0.5 - share) / (1 - share) * (std::log2(c) - std::log2(b)));
}

// ---- Wilcock and Crowe ---------------------------------------------------------------------

// Two classes: 0.5-2 mm (sand, F 0.2, D 1 mm) and 2-8 mm (F 0.8, D 4 mm). Fs = 0.2 and
// Dsm = 2^(0.2 * 0 + 0.8 * 2) = 2^1.6 mm, so D1/Dsm = 2^-1.6 and D2/Dsm = 2^0.4.
GrainSizeCurve wcCurve() {
    return GrainSizeCurve({{0.5, 0}, {2, 20}, {8, 100}});
}

struct WcHand {
    double shields;     // tau*_rm
    double stress;      // tau_rm, Pa
    double b[2];        // hiding exponents
    double classTau[2]; // tau_ri, Pa
};

WcHand wcHand(double factor = 1) {
    WcHand h{};
    h.shields = factor * (0.021 + 0.015 * std::exp(-4.0));
    h.stress = h.shields * s1 * rho * g * std::exp2(1.6) / 1000;
    const double ratio[] = {std::exp2(-1.6), std::exp2(0.4)};
    for (int i = 0; i < 2; ++i) {
        h.b[i] = 0.67 / (1 + std::exp(1.5 - ratio[i]));
        h.classTau[i] = h.stress * std::pow(ratio[i], h.b[i]);
    }
    return h;
}

double wcW(double phi) {
    return phi < 1.35 ? 0.002 * std::pow(phi, 7.5) : 14 * std::pow(1 - 0.894 / std::sqrt(phi), 4.5);
}

TEST(WilcockCrowe, ReferenceStressesAndHidingOfATwoClassCurve) {
    const WilcockCrowe wc(wcCurve());
    const WcHand h = wcHand();
    expectRel(wc.referenceShields(), h.shields);
    expectRel(wc.referenceStress(), h.stress);
    ASSERT_EQ(wc.classes().size(), 2U);
    for (std::size_t i = 0; i < 2; ++i) {
        expectRel(wc.hidingExponent(i), h.b[i]);
        expectRel(wc.classReferenceStress(i), h.classTau[i]);
    }
}

TEST(WilcockCrowe, RatesAcrossBothBranchesOfW) {
    // phi of the gravel class; the sand class, with the lower reference stress, runs higher.
    const double phis[] = {0.5, 1.0, 1.34, 1.36, 2.0, 4.0};
    struct Run {
        double factor;
        const char* name;
    };
    for (const Run run : {Run{1, "published"}, Run{1.2, "reference x 1.2"}}) {
        const WilcockCrowe wc(wcCurve(), run.factor);
        const WcHand h = wcHand(run.factor);
        std::set<bool> branches;
        for (const double phi2 : phis) {
            SCOPED_TRACE(std::string(run.name) + ", phi " + std::to_string(phi2));
            const double tau = phi2 * h.classTau[1];
            const double fraction[] = {0.2, 0.8};
            double q[2];
            for (int i = 0; i < 2; ++i) {
                const double phi = tau / h.classTau[i];
                branches.insert(phi < 1.35);
                q[i] = wcW(phi) * fraction[i] * fractionScale(tau);
            }
            const MixtureLoad load = wc.load(tau);
            ASSERT_EQ(load.perClass.size(), 2U);
            expectRel(load.perClass[0], q[0]);
            expectRel(load.perClass[1], q[1]);
            expectRel(load.total, q[0] + q[1]);
            ASSERT_TRUE(load.medianSizeMm.has_value());
            expectRel(*load.medianSizeMm, twoClassMedian(0.5, 2, 8, q[0], q[1]));
        }
        EXPECT_EQ(branches.size(), 2U) << "both branches of W* are run";
    }
}

TEST(WilcockCrowe, NoShearNoLoad) {
    const MixtureLoad load = WilcockCrowe(wcCurve()).load(0);
    EXPECT_EQ(load.total, 0.0);
    EXPECT_EQ(load.perClass, std::vector<double>(2, 0.0));
    EXPECT_FALSE(load.medianSizeMm.has_value());
}

// ---- Parker ----------------------------------------------------------------------------------

// 1-2 mm of sand (20 %), then 2-8 mm (D 4 mm) and 8-32 mm (D 16 mm), 40 % each. Without the sand
// the two gravel classes hold half each: Dsg = 2^(0.5 * 2 + 0.5 * 4) = 8 mm, sigma = 1.
GrainSizeCurve parkerCurve() {
    return GrainSizeCurve({{1, 0}, {2, 20}, {8, 60}, {32, 100}});
}

// Rows of Parker's strain table (phi_sgo, omega_0, sigma_0), copied from the paper's table.
struct Row {
    double phi, omega0, sigma0;
};
constexpr Row firstRow{0.6684, 1.011, 0.8157};
constexpr Row rowAt1{1.0, 0.9997, 0.8439};
constexpr Row row1197{1.197, 0.9567, 0.9214};
constexpr Row row1302{1.302, 0.9273, 0.9723};
constexpr Row row2044{2.044, 0.7326, 1.25};
constexpr Row row2261{2.261, 0.6928, 1.287};
constexpr Row lastRow{2320, 0.4527, 1.5};

Row between(const Row& a, const Row& b, double phi) {
    const double t = (phi - a.phi) / (b.phi - a.phi);
    return {phi, a.omega0 + t * (b.omega0 - a.omega0), a.sigma0 + t * (b.sigma0 - a.sigma0)};
}

TEST(ParkerStrain, HeldAtTheEndsAndLinearBetweenRows) {
    const Row cases[] = {
        {0.1, firstRow.omega0, firstRow.sigma0}, {0.6684, firstRow.omega0, firstRow.sigma0},
        {1.0, rowAt1.omega0, rowAt1.sigma0},     between(row1197, row1302, 1.25),
        between(row2044, row2261, 2.1),          {2320, lastRow.omega0, lastRow.sigma0},
        {1e6, lastRow.omega0, lastRow.sigma0},
    };
    for (const Row& c : cases) {
        SCOPED_TRACE(c.phi);
        const ParkerStrain strain = parkerStrain(c.phi);
        expectRel(strain.omega0, c.omega0, 1e-14);
        expectRel(strain.sigma0, c.sigma0, 1e-14);
    }
}

double parkerG(double phi) {
    if (phi > 1.59) {
        return 5474 * std::pow(1 - 0.853 / phi, 4.5);
    }
    if (phi >= 1) {
        return std::exp(14.2 * (phi - 1) - 9.28 * (phi - 1) * (phi - 1));
    }
    return std::pow(phi, 14.2);
}

TEST(Parker1990, GravelClassesWithoutTheSand) {
    const Parker1990 parker(parkerCurve());
    ASSERT_EQ(parker.classes().size(), 2U);
    EXPECT_EQ(parker.classes()[0].lowerMm, 2.0);
    expectRel(parker.classes()[0].fraction, 0.5);
    expectRel(parker.classes()[1].fraction, 0.5);
    expectRel(parker.geometricMeanMm(), 8);
    expectRel(parker.psiDeviation(), 1);
    EXPECT_EQ(parker.referenceShields(), 0.0386);
}

TEST(Parker1990, RatesAcrossTheStrainTableAndTheBranchesOfG) {
    // phi_sgo below the table, at a row, between rows and beyond it.
    const Row strains[] = {
        {0.3, firstRow.omega0, firstRow.sigma0}, {1.0, rowAt1.omega0, rowAt1.sigma0},
        between(row1197, row1302, 1.25),         between(row2044, row2261, 2.1),
        {5000, lastRow.omega0, lastRow.sigma0},
    };
    struct Run {
        double factor;
        const char* name;
    };
    for (const Run run : {Run{1, "published"}, Run{1.5, "reference x 1.5"}}) {
        const Parker1990 parker(parkerCurve(), run.factor);
        std::set<int> branches;
        for (const Row& strain : strains) {
            SCOPED_TRACE(std::string(run.name) + ", phi_sgo " + std::to_string(strain.phi));
            const double tau = strain.phi * run.factor * 0.0386 * s1 * rho * g * 0.008;
            const double omega = 1 + (1 / strain.sigma0) * (strain.omega0 - 1);
            const double size[] = {4, 16};
            double q[2];
            for (int i = 0; i < 2; ++i) {
                const double phi = omega * strain.phi * std::pow(size[i] / 8, -0.0951);
                branches.insert(phi < 1 ? 0 : phi <= 1.59 ? 1 : 2);
                q[i] = 0.00218 * parkerG(phi) * 0.5 * fractionScale(tau);
            }
            const MixtureLoad load = parker.load(tau);
            ASSERT_EQ(load.perClass.size(), 2U);
            expectRel(load.perClass[0], q[0], 1e-11);
            expectRel(load.perClass[1], q[1], 1e-11);
            expectRel(load.total, q[0] + q[1], 1e-11);
            ASSERT_TRUE(load.medianSizeMm.has_value());
            expectRel(*load.medianSizeMm, twoClassMedian(2, 8, 32, q[0], q[1]), 1e-11);
        }
        EXPECT_EQ(branches.size(), 3U) << "the three branches of G are run";
    }
}

// A gravel curve far wider than Parker's data: 2-4 mm (D 2.83 mm) and 4 mm to 10 m (D 200 mm),
// half each, so Dsg = (2.83 x 200)^(1/2) = 23.8 mm and sigma = (psi 7.64 - psi 1.5) / 2 = 3.07.
// At 500 Pa, tau*_sg = 500 / (1.65 x 9810 x 0.0238) = 1.30 and phi_sgo = 33.6, where
// omega_0 = 0.466 and sigma_0 = 1.491: omega = 1 + 3.07 / 1.491 x (0.466 - 1) = -0.10. A negative
// phi moves nothing: zero transport, not the NaN of a negative number's power. At 5 Pa phi_sgo
// is 0.34, below the table, where omega = 1 + 3.07 / 0.8157 x 0.011 is above zero.
TEST(Parker1990, NoTransportWhereTheHidingCorrectionFallsBelowZero) {
    const GrainSizeCurve wide({{2, 0}, {4, 50}, {10000, 100}});
    const Parker1990 parker(wide);
    EXPECT_NEAR(parker.psiDeviation(), 3.07, 0.01);
    const MixtureLoad load = parker.load(500);
    EXPECT_EQ(load.total, 0.0);
    EXPECT_EQ(load.perClass, std::vector<double>(2, 0.0));
    EXPECT_GT(parker.load(5).total, 0.0) << "at low stress omega is above zero";
}

TEST(Parker1990, RefusesACurveWithoutGravel) {
    const GrainSizeCurve sand({{0.1, 0}, {0.5, 50}, {2, 100}});
    const GrainSizeCurve emptyGravel({{0.5, 0}, {2, 100}, {8, 100}});
    for (const GrainSizeCurve* curve : {&sand, &emptyGravel}) {
        EXPECT_FALSE(Parker1990::applies(*curve));
        EXPECT_EQ(refusalOf([&] { Parker1990 parker(*curve); }),
                  "not computed, the curve has no gravel");
    }
    EXPECT_TRUE(Parker1990::applies(GrainSizeCurve({{0.5, 0}, {2, 99}, {8, 100}})));
}

// ---- Recking -------------------------------------------------------------------------------

TEST(Recking2013, RatesOverAHandMadeCurve) {
    // 1, 4, 16, 64 mm at 0, 25, 75, 100 %: D50 = 8 mm, D84 = 2^4.72 mm (at psi 4 + 9/25 * 2).
    const GrainSizeCurve curve({{1, 0}, {4, 25}, {16, 75}, {64, 100}});
    const double J = 0.01;
    const double d84 = std::exp2(4.72) / 1000;
    for (const double factor : {1.0, 0.8}) {
        const Recking2013 recking(curve, J, factor);
        const double shieldsM =
            factor * (5 * J + 0.06) * std::pow(std::exp2(4.72) / 8, 4.4 * std::sqrt(J) - 1.5);
        expectRel(recking.referenceShields(), shieldsM);
        for (const double tau : {1.0, 10.0, 50.0, 200.0}) {
            SCOPED_TRACE(tau);
            const double shields84 = tau / (s1 * rho * g * d84);
            const double phi =
                14 * std::pow(shields84, 2.5) / (1 + std::pow(shieldsM / shields84, 4));
            expectRel(recking.load(tau), phi * std::sqrt(s1 * g * d84 * d84 * d84));
        }
        EXPECT_EQ(recking.load(0), 0.0);
    }
}

// ---- The median size of a load -------------------------------------------------------------

TEST(LoadMedianSize, OverTheBoundsOfTheClasses) {
    // Classes 1-2, 2-4, 4-16, 16-64 mm.
    const GrainSizeCurve curve({{1, 0}, {4, 25}, {16, 75}, {64, 100}});
    const std::vector<GrainClass>& classes = curve.classes();
    struct Case {
        std::vector<double> load;
        double median;
    };
    const Case cases[] = {
        {{0, 1, 1, 2}, 16},                         // half of it below 16 mm
        {{1, 0, 0, 0}, std::sqrt(2.0)},             // all in the finest class: its middle
        {{0, 0, 1, 3}, std::exp2(4 + 1.0 / 3 * 2)}, // a third of the 16-64 mm class
    };
    for (const Case& c : cases) {
        const std::optional<double> median = loadMedianSizeMm(classes, c.load);
        ASSERT_TRUE(median.has_value());
        expectRel(*median, c.median, 1e-14);
    }
    EXPECT_FALSE(loadMedianSizeMm(classes, {0, 0, 0, 0}).has_value());
}

} // namespace
} // namespace tallorn
