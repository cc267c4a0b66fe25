/*
 * Checks the bias, root mean square and largest residual of computed against measured water
 * surfaces on hand-worked values. Accepted inputs pin the sign, the tie rule and the empty case;
 * refused ones must throw a Failure whose text names the mismatch or the gauging.
 */
#include "analysis/calibration/residuals.hpp"

#include "util/error.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tallorn {
namespace {

// Residuals 0.5, -0.75, 0.25, 0.5 m (all exact in binary):
// bias = 0.5 / 4 = 0.125; RMS = sqrt((0.25 + 0.5625 + 0.0625 + 0.25) / 4) = sqrt(9/32)
// = 0.5303300858899106; largest = -0.75, negative: the computed surface lies too low there.
TEST(WaterSurfaceResiduals, FourGaugingsWorkedByHand) {
    // Computed surfaces come first and measured ones are subtracted from them: 101.25 - 102.0 =
    // -0.75.
    const ResidualStatistics s =
        waterSurfaceResiduals({101.5, 101.25, 102.25, 103.5}, {101.0, 102.0, 102.0, 103.0});
    EXPECT_EQ(s.count, 4U);
    EXPECT_DOUBLE_EQ(s.bias, 0.125);
    EXPECT_DOUBLE_EQ(s.rms, 0.5303300858899106);
    EXPECT_EQ(s.largest, -0.75);
}

TEST(WaterSurfaceResiduals, TheFirstOfEqualMagnitudesKeepsItsSign) {
    // Residuals 0.5 and -0.5 tie in magnitude, so a later one must be strictly larger to replace
    // the first.
    EXPECT_EQ(waterSurfaceResiduals({1.5, 0.5}, {1.0, 1.0}).largest, 0.5);
    EXPECT_EQ(waterSurfaceResiduals({0.5, 1.5}, {1.0, 1.0}).largest, -0.5);
}

TEST(WaterSurfaceResiduals, NoGaugingGivesNaN) {
    const ResidualStatistics s = waterSurfaceResiduals({}, {});
    EXPECT_EQ(s.count, 0U);
    // NaN compares unequal even to itself, hence isnan.
    EXPECT_TRUE(std::isnan(s.bias));
    EXPECT_TRUE(std::isnan(s.rms));
    EXPECT_TRUE(std::isnan(s.largest));
}

TEST(WaterSurfaceResiduals, RefusesUnequalLengthsAndNonFiniteSurfaces) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        std::vector<double> computed, measured;
        const char* phrase;
    };
    // Messages count gaugings from 1: the infinity at index 1 is gauging 2.
    const Row rows[] = {
        {{1.0}, {1.0, 2.0}, "differ in number: 1 and 2"},
        {{1.0, inf}, {1.0, 2.0}, "residual of gauging 2 is not a finite number: computed inf"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.phrase);
        try {
            waterSurfaceResiduals(row.computed, row.measured);
            // Reached only when nothing was thrown; being non-fatal, it lets the next row run.
            ADD_FAILURE() << "accepted";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.kind(), FailureKind::rejectedInput);
            EXPECT_NE(std::string(failure.what()).find(row.phrase), std::string::npos)
                << failure.what();
        }
    }
}

} // namespace
} // namespace tallorn
