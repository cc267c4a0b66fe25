// The laws of the excess Shields parameter, q* = a (theta - theta_cr)^(3/2): the strip rates of
// both beds against the textbook form rho_s (g (s - 1) dm^3)^(1/2) q*, with the armour layer's
// critical value theta_cr (d90/dm)^(2/3).
#include "core/transport/excess_shear.hpp"
#include "core/transport/registry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tallorn {
namespace {

// Checks the excess Shields rates against the law worked out independently here, for two formula
// rows, three grains and five depths. One rate function is made per formula and grain, then asked
// about each depth, and its bare and armour results are compared with the hand-built values. The
// second test pins the armour factor and the critical heads that such rates rest on.
TEST(ExcessShields, StripRatesFollowTheDimensionlessLawOnBothBeds) {
    struct Law {
        const FormulaInfo* row;
        double a, share, thetaCr;
    };
    const Law laws[] = {
        {&mpmFormula, 8, 0.85, 0.047},
        {findFormulaBySlug("wp2006"), 3.97, 1.0, 0.0495},
    };
    struct Grain {
        double dm, d90, J;
    };
    const Grain grains[] = {{0.03, 0.07, 0.005}, {0.05, 0.05, 0.01}, {0.012, 0.04, 0.002}};
    for (const Law& law : laws) {
        // The slug look-up may yield null, so this stops the test before the row is dereferenced.
        ASSERT_NE(law.row, nullptr);
        for (const Grain& g : grains) {
            Bed bed;
            bed.dm = g.dm;
            bed.d90 = g.d90;
            const StripRate rate = law.row->rate(bed, g.J, law.thetaCr);
            const double armourCr = law.thetaCr * std::pow(g.d90 / g.dm, 2.0 / 3.0);
            const double scale = 2650 * std::sqrt(9.81 * 1.65 * g.dm * g.dm * g.dm) * law.a;
            for (const double h : {0.1, 0.5, 1.0, 2.0, 4.0}) {
                SCOPED_TRACE(std::string(law.row->slug) + " dm " + std::to_string(g.dm) + " h " +
                             std::to_string(h));
                // For the first row and grain at h = 1, theta is 0.85 * 0.005 / (1.65 * 0.03) =
                // 0.0859, just above the armour value 0.0827, so both beds move; at h = 0.5
                // neither does.
                const double theta = law.share * h * g.J / (1.65 * g.dm);
                const double bare =
                    theta > law.thetaCr ? scale * std::pow(theta - law.thetaCr, 1.5) : 0.0;
                const double armour =
                    theta > armourCr ? scale * std::pow(theta - armourCr, 1.5) : 0.0;
                const StripRates r = rate(StripFlow{h, 0, 0, 0});
                // The tolerance is relative, so below the threshold it shrinks to 0 and the rate
                // must be exactly 0.
                EXPECT_NEAR(r.bare, bare, 1e-11 * bare);
                EXPECT_NEAR(r.armour, armour, 1e-11 * armour);
                if (g.d90 == g.dm) {
                    EXPECT_EQ(r.armour, r.bare);
                }
                // The scale above already holds the coefficient a, so the prefactor is written out
                // again without it.
                const ExcessShieldsLaw pure{law.a, law.share};
                EXPECT_NEAR(2650 * std::sqrt(9.81 * 1.65 * g.dm * g.dm * g.dm) *
                                pure.dimensionlessRate(theta, law.thetaCr),
                            bare, 1e-11 * bare);
            }
        }
    }
}

// The armour layer raises the critical value by (d90/dm)^(2/3): 70 mm over 30 mm gives 1.75921.
TEST(ExcessShields, ArmourCriticalValue) {
    Bed bed;
    bed.dm = 0.03;
    bed.d90 = 0.07;
    // A critical value of 1 makes the result the bare factor (7/3)^(2/3).
    EXPECT_NEAR(armourCritical(bed, 1.0), 1.75921, 1e-5);
    bed.d90 = 0.03;
    // Equal grain sizes give a factor of exactly 1, hence the exact comparison.
    EXPECT_EQ(armourCritical(bed, 0.047), 0.047);
    const CriticalHeads heads = criticalHeads(bed, 0.047, 1.65);
    EXPECT_NEAR(heads.bare, 0.047 * 1.65 * 0.03, 1e-17);
    EXPECT_EQ(heads.armour, heads.bare);
}

} // namespace
} // namespace tallorn
