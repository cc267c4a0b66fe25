#include "core/hydraulics/variable_power.hpp"

#include "core/hydraulics/resistance_law.hpp"

#include "util/error.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tallorn {
namespace {

// R = D84 = 1 m: U/u* = 6.5 * 2.5 / sqrt(6.5^2 + 2.5^2) = 16.25 / sqrt(48.5)
// = 16.25 / 6.96419413859206 = 2.333364015507649; k = sqrt(9.81) * 1^(-1/6) * U/u*
// = 3.132091952673165 * 2.333364015507649 = 7.30831065562865 m^(1/3)/s.
TEST(VariablePowerResistance, RelativeSubmergenceOneByHand) {
    EXPECT_NEAR(vpeVelocityRatio(1.0), 2.333364015507649, 1e-14);
    EXPECT_NEAR(vpeStrickler(1.0, 1.0), 7.30831065562865, 1e-13);
}

// The textbook form step by step at J = 0.0091: u* = (g R J)^(1/2), U = u* U/u*, and the
// Strickler coefficient k = U / (R^(2/3) J^(1/2)).
TEST(VariablePowerResistance, StricklerMatchesTheTextbookFormStepByStep) {
    struct Row {
        double radius, d84;
    };
    const Row rows[] = {{0.1, 0.2}, {0.5, 0.25}, {2.0, 0.1}}; // R/D84 = 0.5, 2, 20
    const double slope = 0.0091;
    for (const Row& row : rows) {
        SCOPED_TRACE("R/D84 = " + std::to_string(row.radius / row.d84));
        const double x = row.radius / row.d84;
        const double shearVelocity = std::sqrt(9.81 * row.radius * slope);
        const double velocity = shearVelocity * 6.5 * 2.5 * x /
                                std::sqrt(6.5 * 6.5 + 2.5 * 2.5 * std::pow(x, 5.0 / 3.0));
        const double k = velocity / (std::pow(row.radius, 2.0 / 3.0) * std::sqrt(slope));
        EXPECT_NEAR(vpeVelocity(row.radius, row.d84, slope), velocity, 1e-13 * velocity);
        EXPECT_NEAR(vpeStrickler(row.radius, row.d84), k, 1e-13 * k);
    }
}

// The two power laws it joins. U/u* / (a1 x^(1/6)) = (1 + a1^2 / (a2^2 x^(5/3)))^(-1/2): at
// x = 1e6, 6.76 / 1e10 = 6.76e-10 under the root, so 1 - 3.4e-10. U/u* / (a2 x)
// = (1 + a2^2 x^(5/3) / a1^2)^(-1/2): at x = 1e-4, 0.148 * 2.15e-7 = 3.2e-8, so 1 - 1.6e-8.
TEST(VariablePowerResistance, TendsToTheDeepAndTheShallowPowerLaws) {
    const double deep = 1e6;
    EXPECT_NEAR(vpeVelocityRatio(deep) / (6.5 * std::pow(deep, 1.0 / 6.0)), 1.0, 7e-10);
    EXPECT_LT(vpeVelocityRatio(deep), 6.5 * std::pow(deep, 1.0 / 6.0));
    const double shallow = 1e-4;
    EXPECT_NEAR(vpeVelocityRatio(shallow) / (2.5 * shallow), 1.0, 2e-8);
    EXPECT_LT(vpeVelocityRatio(shallow), 2.5 * shallow);
    // Midway the ratio lies well below both laws: at x = 1, 2.33 against 6.5 and 2.5.
    EXPECT_LT(vpeVelocityRatio(1.0), 2.4);
}

// k = U / (R^(2/3) J^(1/2)) from the velocity at any slope is the same coefficient.
TEST(VariablePowerResistance, TheStricklerCoefficientHoldsNoSlope) {
    const double radius = 0.8;
    const double d84 = 0.184;
    const double k = vpeStrickler(radius, d84);
    for (const double slope : {1e-5, 0.0091, 0.05, 0.3}) {
        SCOPED_TRACE(slope);
        const double velocity = vpeVelocity(radius, d84, slope);
        EXPECT_NEAR(velocity / (std::pow(radius, 2.0 / 3.0) * std::sqrt(slope)), k, 1e-12 * k);
    }
}

TEST(VariablePowerResistance, RefusesAnEmptyOrNonFiniteSection) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        double radius, d84;
        const char* phrase;
    };
    const Row rows[] = {{0.0, 0.1, "hydraulic radius in m"},
                        {-1.0, 0.1, "hydraulic radius in m"},
                        {1.0, nan, "grain size D84 in m"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.phrase);
        try {
            vpeStrickler(row.radius, row.d84);
            ADD_FAILURE() << "accepted";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.kind(), FailureKind::rejectedInput);
            EXPECT_NE(std::string(failure.what()).find(row.phrase), std::string::npos)
                << failure.what();
        }
    }
    EXPECT_THROW(vpeVelocity(1.0, 0.1, -0.01), Failure);
}

// As the main channel's law the equation follows the stage and gives, for the wetted main
// channel's radius, the coefficient of vpeStrickler; the constant law leaves the profile's
// coefficient in place.
TEST(VariablePowerResistance, AsTheMainChannelLaw) {
    const VariablePowerResistance vpe(0.184);
    const ResistanceLaw& law = vpe;
    EXPECT_STREQ(law.name(), "vpe");
    EXPECT_TRUE(law.followsStage());
    EXPECT_EQ(vpe.d84(), 0.184);
    for (const double radius : {0.05, 0.8, 3.0}) {
        SCOPED_TRACE(radius);
        EXPECT_EQ(law.strickler(radius), vpeStrickler(radius, 0.184));
    }
    const VariablePowerResistance unit(1.0);
    EXPECT_NEAR(unit.strickler(1.0), 7.30831065562865, 1e-13); // the worked case above

    const ConstantResistance constant;
    EXPECT_STREQ(constant.name(), "constant");
    EXPECT_FALSE(constant.followsStage());
}

} // namespace
} // namespace tallorn
