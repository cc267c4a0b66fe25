// The formulas of mixtures as rows of the registry, integrated over the strips of a section: on
// a flat bed every strip has the same depth, so the section's capacity is its width times the
// unit rate rho_s q_b at tau = rho g h J.
#include "core/geometry/section_state.hpp"
#include "core/transport/integrate.hpp"
#include "core/transport/mixture_formulas.hpp"
#include "core/transport/registry.hpp"

#include "tests/support/hand_section.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace tallorn {
namespace {

// Repeated here instead of being read from the library, so that a wrong constant there shows up as
// a mismatch. s1 is (2650 - 1000) / 1000 and has to follow rho and rhoS if either changes.
constexpr double g = 9.81;
constexpr double rho = 1000;
constexpr double rhoS = 2650;
constexpr double s1 = 1.65;

// A flat bed 10 m wide in two strips (4 m and 6 m), all main channel, under water at `depth`.
struct FlatBed {
    // The limits -100 and 100 lie well outside the 0 to 10 m of the bed, which keeps both strips
    // in the main channel.
    Profile profile = stripProfile({{0, 0.0}, {4, 0.0}, {10, 0.0}}, -100, 100);
    SectionState state;
    explicit FlatBed(double depth) {
        // The bed is at level 0, so the water level equals the depth. Points 0 to 2 put both
        // strips under water.
        state.wse = depth;
        state.firstPoint = 0;
        state.lastPoint = 2;
    }
};

// The 2 mm bound is itself a point of the curve, so sand and gravel split cleanly: four classes,
// three of them gravel.
std::shared_ptr<const GrainSizeCurve> gravelCurve() {
    // Sand 1-2 mm (10 %), gravel 2-8, 8-32 and 32-128 mm.
    return std::make_shared<const GrainSizeCurve>(
        std::vector<GrainSizePoint>{{1, 0}, {2, 10}, {8, 40}, {32, 75}, {128, 100}});
}

// The factor multiplies the critical value that the row itself gives for this bed and slope. This
// matches the second argument of the WilcockCrowe and Parker1990 constructors, so both sides of a
// comparison are scaled alike.
FormulaRun runOf(const FormulaInfo& formula, const std::shared_ptr<const GrainSizeCurve>& curve,
                 double J, double factor) {
    Bed bed;
    bed.surface = curve;
    return {&formula, bed, J, factor * formula.critical(formula, bed, J), 0.05};
}

// Recking (2013) worked from its equations.
double reckingHand(const GrainSizeCurve& curve, double tau, double J, double factor) {
    // Statistics are in mm and the equations need metres.
    const double d84 = curve.statistics().d84Mm / 1000;
    const double d50 = curve.statistics().d50Mm / 1000;
    const double shields84 = tau / (s1 * rho * g * d84);
    // At J = 0.004 the bracket is 5 x 0.004 + 0.06 = 0.08 and the exponent is 4.4 x 0.0632 - 1.5 =
    // -1.22, so a D84 coarser than D50 lowers the mobility.
    const double mobility = factor * (5 * J + 0.06) * std::pow(d84 / d50, 4.4 * std::sqrt(J) - 1.5);
    return 14 * std::pow(shields84, 2.5) / (1 + std::pow(mobility / shields84, 4)) *
           std::sqrt(s1 * g * d84 * d84 * d84);
}

TEST(MixtureRows, AFlatBedCarriesItsWidthTimesTheUnitRate) {
    const std::shared_ptr<const GrainSizeCurve> curve = gravelCurve();
    const double J = 0.004;
    for (const double depth : {0.3, 0.8, 2.0}) {
        for (const double factor : {1.0, 1.5}) {
            SCOPED_TRACE("depth " + std::to_string(depth) + ", factor " + std::to_string(factor));
            const FlatBed bed(depth);
            const double tau = rho * g * depth * J;
            const double unit[] = {WilcockCrowe(*curve, factor).load(tau).total,
                                   Parker1990(*curve, factor).load(tau).total,
                                   reckingHand(*curve, tau, J, factor)};
            for (std::size_t f = 0; f < surfaceFormulas().size(); ++f) {
                const FormulaInfo& formula = *surfaceFormulas()[f];
                SCOPED_TRACE(formula.name);
                const FormulaRun run = runOf(formula, curve, J, factor);
                const Capacity c = integrateStrips(bed.profile, bed.state, run, release3Policy);
                EXPECT_NEAR(c.bare, 10 * rhoS * unit[f], 1e-12 * 10 * rhoS * unit[f]);
                EXPECT_EQ(c.armour, 0.0);
            }
        }
    }
}

TEST(MixtureRows, TheClassesSumToTheTotalOfTheStrips) {
    const std::shared_ptr<const GrainSizeCurve> curve = gravelCurve();
    const double J = 0.004;
    const double depth = 1.1;
    const double tau = rho * g * depth * J;
    const FlatBed bed(depth);
    const MixtureLoad wc = WilcockCrowe(*curve).load(tau);
    const MixtureLoad parker = Parker1990(*curve).load(tau);
    // Each row is paired with the load its own class computes directly, which serves as the
    // expected value.
    for (const auto& [formula, load] :
         {std::pair{&wilcockCroweFormula, wc}, std::pair{&parkerFormula, parker}}) {
        SCOPED_TRACE(formula->name);
        const FormulaRun run = runOf(*formula, curve, J, 1.0);
        ASSERT_NE(formula->fractions, nullptr);
        // The critical value comes from the run, so the fraction rate and the strip rate below
        // start from the same reference.
        const FractionRate fractions = formula->fractions(run.bed, run.slope, run.critical);
        std::vector<double> perClass;
        const double total = integrateClasses(bed.profile, bed.state, run, fractions, perClass);
        // The same total as the strip rate, to the bit: hydraulics.csv and the loads agree.
        EXPECT_EQ(total, integrateStrips(bed.profile, bed.state, run, release3Policy).bare);
        ASSERT_EQ(perClass.size(), load.perClass.size());
        for (std::size_t i = 0; i < perClass.size(); ++i) {
            // The tolerance is scaled by the total, not by the class, so that a class carrying
            // very little is not held to a precision finer than the rounding of the sum.
            EXPECT_NEAR(perClass[i], 10 * rhoS * load.perClass[i], 1e-12 * total);
        }
    }
    // Five curve points bound four classes, and this relation keeps the sand.
    EXPECT_EQ(wilcockCroweFormula.fractions(runOf(wilcockCroweFormula, curve, J, 1).bed, J, 0.03)
                  .classes.size(),
              4U);
    EXPECT_EQ(
        parkerFormula.fractions(runOf(parkerFormula, curve, J, 1).bed, J, 0.0386).classes.size(),
        3U)
        << "Parker's relation drops the sand";
    // Callers must test this pointer before asking a row for its classes.
    EXPECT_EQ(reckingFormula.fractions, nullptr) << "Recking's has no size fractions";
}

// A V of four strips under 1.2 m of water: the classes of each formula of fractions summed over
// the section are, to the bit, its strips' rates rho_s q_bi at tau = rho g h J (h the mean depth of
// a strip) times their bed lengths, added left to right; whether the strips call the formula
// directly or through the rate of one strip.
TEST(MixtureRows, TheClassesOfASectionAreItsStripsAddedLeftToRight) {
    const std::shared_ptr<const GrainSizeCurve> curve = gravelCurve();
    const double J = 0.004;
    const double wse = 1.2;
    const std::vector<std::pair<double, double>> points = {
        {0, 1.0}, {2, 0.5}, {4, 0.0}, {6, 0.5}, {8, 1.0}};
    Profile profile = stripProfile(points, -100, 100);
    SectionState state;
    state.wse = wse;
    state.firstPoint = 0;
    state.lastPoint = 4;
    const auto handSums = [&](const auto& formula, std::vector<double>& perClass) {
        double total = 0.0;
        for (std::size_t k = 0; k + 1 < points.size(); ++k) {
            const auto [x1, z1] = points[k];
            const auto [x2, z2] = points[k + 1];
            const double depth = ((wse - z1) + (wse - z2)) * 0.5;
            const double length = std::sqrt((x2 - x1) * (x2 - x1) + (z2 - z1) * (z2 - z1));
            const MixtureLoad load = formula.load(rho * g * depth * J);
            total = total + rhoS * load.total * length;
            perClass.resize(load.perClass.size(), 0.0);
            for (std::size_t i = 0; i < perClass.size(); ++i) {
                perClass[i] = perClass[i] + rhoS * load.perClass[i] * length;
            }
        }
        return total;
    };
    std::vector<double> wcHand;
    std::vector<double> parkerHand;
    const double wcTotal = handSums(WilcockCrowe(*curve), wcHand);
    const double parkerTotal = handSums(Parker1990(*curve), parkerHand);
    for (const auto& [formula, total, perClassHand] :
         {std::tuple{&wilcockCroweFormula, wcTotal, wcHand},
          std::tuple{&parkerFormula, parkerTotal, parkerHand}}) {
        SCOPED_TRACE(formula->name);
        const FormulaRun run = runOf(*formula, curve, J, 1.0);
        FractionRate fractions = formula->fractions(run.bed, run.slope, run.critical);
        ASSERT_TRUE(fractions.integrate) << "the strips call the formula directly";
        ASSERT_GT(total, 0.0);
        for (const bool direct : {true, false}) {
            SCOPED_TRACE(direct ? "direct" : "through the strip rate");
            if (!direct) {
                fractions.integrate = nullptr;
            }
            std::vector<double> perClass;
            EXPECT_EQ(integrateClasses(profile, state, run, fractions, perClass), total);
            EXPECT_EQ(perClass, perClassHand);
        }
    }
}

TEST(MixtureRows, RefuseABedWithoutACurveAndParkerACurveWithoutGravel) {
    Bed none;
    Bed sand;
    sand.surface = std::make_shared<const GrainSizeCurve>(
        std::vector<GrainSizePoint>{{0.1, 0}, {0.5, 50}, {2, 100}});
    for (const FormulaInfo* formula : surfaceFormulas()) {
        SCOPED_TRACE(formula->name);
        ASSERT_NE(formula->refusal, nullptr);
        EXPECT_EQ(std::string(formula->refusal(none)), "needs a surface grain-size curve");
        Bed gravel;
        gravel.surface = gravelCurve();
        EXPECT_EQ(formula->refusal(gravel), nullptr);
    }
    EXPECT_EQ(std::string(parkerFormula.refusal(sand)), "the curve has no gravel");
    EXPECT_EQ(wilcockCroweFormula.refusal(sand), nullptr);
}

} // namespace
} // namespace tallorn
