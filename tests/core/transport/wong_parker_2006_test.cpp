// Wong and Parker (2006): q* = 3.97 (theta - 0.0495)^(3/2) of the whole bed shear, on the bare bed
// and on the armour layer, against figures worked by hand and against Meyer-Peter and Mueller's
// algebra.
#include "core/transport/registry.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tallorn {
namespace {

// Rosebud Creek's bed: dm 30 mm, d90 70 mm, at an energy slope of 0.5 %.
Bed rosebudBed() {
    Bed bed;
    bed.dm = 0.03;
    bed.d90 = 0.07;
    return bed;
}
constexpr double J = 0.005;

const FormulaInfo& wongParker() {
    const FormulaInfo* row = findFormulaBySlug("wp2006");
    EXPECT_NE(row, nullptr);
    return *row;
}

TEST(WongParker, RowOfTheRegistry) {
    const FormulaInfo& wp = wongParker();
    EXPECT_STREQ(wp.name, "Wong-Parker 2006");
    EXPECT_EQ(wp.criticalShields, 0.0495);
    EXPECT_EQ(wp.critical(wp, rosebudBed(), J), 0.0495);
    EXPECT_EQ(wp.beds, Beds::bareAndArmour);
    EXPECT_TRUE(wp.inputs.empty());
    EXPECT_FALSE(wp.ratesLackVelocity);
    EXPECT_FALSE(wp.needsSection);
    // Not a keyword of flowData.dat: the release programs do not know it.
    EXPECT_EQ(releaseKeywordOf(wp), nullptr);
    EXPECT_EQ(findFormula("\"WP2006\""), nullptr);
}

// By hand, for a strip of depth h: theta = h J / (1.65 dm); the armour layer's critical value
// 0.0495 (70/30)^(2/3) = 0.087081; the rate 2650 x 3.97 x (9.81 x 1.65 x 0.03^3)^(1/2) = 219.935
// kg/(s m) times the excess to the 3/2. The bare bed starts to move at h = 0.0495 x 1.65 x 0.03 /
// 0.005 = 0.49005 m, the armour layer at 0.087081 x 1.65 x 0.03 / 0.005 = 0.8621012 m.
TEST(WongParker, StripRatesOfBothBedsByHand) {
    struct Case {
        double depth;  // m
        double bare;   // kg/(s m)
        double armour; // kg/(s m)
    };
    const Case cases[] = {
        {0.49005 * 0.999, 0.0, 0.0},                 // just below the bare bed's threshold
        {0.49005 * 1.001, 7.65954e-05, 0.0},         // just above it: theta - 0.0495 = 4.95e-5
        {0.8621012016 * 0.999, 1.59674, 0.0},        // just below the armour layer's
        {0.8621012016 * 1.001, 1.60788, 1.78723e-4}, // and just above it
        {1.0, 2.57119, 0.361562},                    // theta = 0.10101
        {2.0, 13.1004, 8.57033},                     // theta = 0.20202
    };
    const FormulaInfo& wp = wongParker();
    const StripRate rate = wp.rate(rosebudBed(), J, wp.critical(wp, rosebudBed(), J));
    for (const Case& c : cases) {
        SCOPED_TRACE("h = " + std::to_string(c.depth));
        const StripRates r = rate(StripFlow{c.depth, 0, 0, 0});
        if (c.bare == 0.0) {
            EXPECT_EQ(r.bare, 0.0);
        } else {
            EXPECT_NEAR(r.bare, c.bare, 2e-5 * c.bare);
        }
        if (c.armour == 0.0) {
            EXPECT_EQ(r.armour, 0.0);
        } else {
            EXPECT_NEAR(r.armour, c.armour, 2e-5 * c.armour);
        }
    }
}

// Through Meyer-Peter and Mueller's algebra: 3.97 (J h / (1.65 dm) - 0.0495)^1.5 is
// 3.97 / 8 x 0.85^-1.5 = 0.63325 times 8 (0.85 J h / (1.65 dm) - 0.85 x 0.0495)^1.5, MPM's rate
// with 0.042075 = 0.8952 times its 0.047 as critical value, on both beds.
TEST(WongParker, IsMpmWithTheWholeShearAndALowerCriticalValue) {
    const FormulaInfo& wp = wongParker();
    const double factor = 3.97 / 8 / std::pow(0.85, 1.5);
    EXPECT_NEAR(factor, 0.63325, 1e-5);
    EXPECT_NEAR(0.85 * 0.0495 / 0.047, 0.8952, 1e-4);
    for (const Bed& bed : {rosebudBed(), Bed{0.05, 0.05, 0, 0, 0, nullptr}}) {
        const StripRate wpRate = wp.rate(bed, J, 0.0495);
        const StripRate mpmRate = mpmFormula.rate(bed, J, 0.85 * 0.0495);
        for (const double h : {0.5, 0.9, 1.3, 2.0, 4.0}) {
            SCOPED_TRACE("h = " + std::to_string(h) + ", d90 = " + std::to_string(bed.d90));
            const StripRates w = wpRate(StripFlow{h, 0, 0, 0});
            const StripRates m = mpmRate(StripFlow{h, 0, 0, 0});
            EXPECT_NEAR(w.bare, factor * m.bare, 1e-10 * w.bare);
            EXPECT_NEAR(w.armour, factor * m.armour, 1e-10 * w.armour);
        }
    }
}

} // namespace
} // namespace tallorn
