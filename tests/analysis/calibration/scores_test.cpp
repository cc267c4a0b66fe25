#include "analysis/calibration/scores.hpp"

#include "util/error.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tallorn {
namespace {

// Five samples worked by hand: predicted / measured = 3/2 = 1.5, 2/5 = 0.4, 6/0.5 = 12, 3/3 = 1,
// and a zero prediction.
TEST(FormulaScores, FiveSamplesWorkedByHand) {
    const std::vector<double> predicted = {3.0, 2.0, 6.0, 3.0, 0.0};
    const std::vector<double> measured = {2.0, 5.0, 0.5, 3.0, 4.0};
    const FormulaScores scores = scoreFormula(predicted, measured);
    EXPECT_EQ(scores.samples, 5U);
    EXPECT_EQ(scores.zeroPredictions, 1U);
    EXPECT_EQ(scores.measuredZeros, 0U);
    EXPECT_DOUBLE_EQ(scores.withinFactor2, 0.4);  // 1.5 and 1: 2/5
    EXPECT_DOUBLE_EQ(scores.withinFactor10, 0.6); // 1.5, 0.4 and 1: 3/5
    // (1.5 * 0.4 * 12 * 1)^(1/4) = 7.2^(1/4) = 1.63807251762544; the zero stays out.
    EXPECT_NEAR(scores.geometricMeanRatio, 1.63807251762544, 1e-13);
}

// The bounds of a factor belong to it: measured / F <= predicted <= F * measured.
TEST(FormulaScores, TheBoundsOfAFactorAreWithinIt) {
    struct Row {
        double predicted, measured, within2, within10;
    };
    const Row rows[] = {
        {2.0, 4.0, 1.0, 1.0},   // ratio 1/2
        {8.0, 4.0, 1.0, 1.0},   // ratio 2
        {1.99, 4.0, 0.0, 1.0},  // ratio just under 1/2
        {8.01, 4.0, 0.0, 1.0},  // ratio just over 2
        {0.5, 5.0, 0.0, 1.0},   // ratio 1/10
        {50.0, 5.0, 0.0, 1.0},  // ratio 10
        {50.01, 5.0, 0.0, 0.0}, // ratio just over 10
        {0.499, 5.0, 0.0, 0.0}, // ratio just under 1/10
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.predicted) + " against " + std::to_string(row.measured));
        const FormulaScores scores = scoreFormula({row.predicted}, {row.measured});
        EXPECT_EQ(scores.withinFactor2, row.within2);
        EXPECT_EQ(scores.withinFactor10, row.within10);
        const double ratio = row.predicted / row.measured;
        EXPECT_NEAR(scores.geometricMeanRatio, ratio, 1e-14 * ratio);
    }
}

// A zero measurement has no finite ratio: within no factor, even against a zero prediction, and
// out of the geometric mean, which is NaN when no pair of positive values is left.
TEST(FormulaScores, AZeroMeasurementIsWithinNoFactor) {
    const FormulaScores scores = scoreFormula({0.0, 1.0}, {0.0, 0.0});
    EXPECT_EQ(scores.samples, 2U);
    EXPECT_EQ(scores.zeroPredictions, 1U);
    EXPECT_EQ(scores.measuredZeros, 2U);
    EXPECT_EQ(scores.withinFactor2, 0.0);
    EXPECT_EQ(scores.withinFactor10, 0.0);
    EXPECT_TRUE(std::isnan(scores.geometricMeanRatio));

    // Beside a positive pair of ratio 4, the zeros leave the mean at 4 and the shares at 1/3.
    const FormulaScores mixed = scoreFormula({0.0, 1.0, 8.0}, {0.0, 0.0, 2.0});
    EXPECT_DOUBLE_EQ(mixed.withinFactor10, 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(mixed.geometricMeanRatio, 4.0);
    EXPECT_EQ(mixed.measuredZeros, 2U);
}

TEST(FormulaScores, NoSampleGivesNaNShares) {
    const FormulaScores scores = scoreFormula({}, {});
    EXPECT_EQ(scores.samples, 0U);
    EXPECT_EQ(scores.zeroPredictions, 0U);
    EXPECT_EQ(scores.measuredZeros, 0U);
    EXPECT_TRUE(std::isnan(scores.withinFactor2));
    EXPECT_TRUE(std::isnan(scores.withinFactor10));
    EXPECT_TRUE(std::isnan(scores.geometricMeanRatio));
}

// Ratios of extreme rates: 1e300 / 1e-300 overflows as a ratio but not as logarithms.
// (1e300/1e-300 * 1e-300/1e300)^(1/2) = 1.
TEST(FormulaScores, ExtremeRatesDoNotOverflowTheMean) {
    const FormulaScores scores = scoreFormula({1e300, 1e-300}, {1e-300, 1e300});
    EXPECT_NEAR(scores.geometricMeanRatio, 1.0, 1e-12);
}

TEST(FormulaScores, RefusesUnequalLengthsAndNegativeOrNonFiniteRates) {
    struct Row {
        std::vector<double> predicted, measured;
        const char* phrase;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Row rows[] = {
        {{1.0, 2.0}, {1.0}, "differ in number of samples: 2 and 1"},
        {{1.0, -0.5}, {1.0, 1.0}, "predicted bedload of sample 2 is not a finite non-negative"},
        {{1.0}, {nan}, "measured bedload of sample 1 is not a finite non-negative"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.phrase);
        try {
            scoreFormula(row.predicted, row.measured);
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
