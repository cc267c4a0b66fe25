#include "analysis/calibration/bedload_calibration.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace tallorn::calibration {
namespace {

// Samples at discharges `q` with loads `load` (kg/s), dated `dates` when given.
SampleSet samplesOf(const std::vector<double>& q, const std::vector<double>& load,
                    const std::vector<std::string>& dates = {}) {
    std::vector<BedloadSample> samples;
    for (std::size_t i = 0; i < q.size(); ++i) {
        samples.push_back({q[i], load[i], static_cast<std::uint64_t>(i + 2),
                           dates.empty() ? std::string() : dates[i]});
    }
    return sampleSet(samples);
}

// A rate that is a power of the excess of the shear stress over the factor times the critical
// one, at six shear stresses: P_i(c) = A (tau_i - c tau_cr)^1.5, zero at or below c tau_cr. The
// samples are what it gives at the factor c* (and times a scale s*): exact, so the misfit is zero
// at c* (and s*) and above zero elsewhere, and the search must end within its tolerance, 1e-4
// relative, of c*. A factor beyond the search range ends on the nearer bound, at_bound.
constexpr double prefactor = 2.0;                                        // kg/s
constexpr double criticalShields = 0.001;                                // dimensionless
const std::vector<double> shields = {0.03, 0.04, 0.05, 0.06, 0.08, 0.1}; // all above 20 tau_cr

FactorCapacities excessPower() {
    return [](double c, std::vector<double>& capacities) {
        capacities.clear();
        for (const double tau : shields) {
            const double excess = tau - c * criticalShields;
            capacities.push_back(excess > 0.0 ? prefactor * std::pow(excess, 1.5) : 0.0);
        }
    };
}

SampleSet exactSamples(double c, double scale) {
    std::vector<double> load;
    excessPower()(c, load);
    for (double& m : load) {
        m = scale * m;
    }
    // One sampling discharge per shear stress, each its own group.
    return samplesOf({1, 2, 3, 4, 5, 6}, load);
}

TEST(FactorSearch, RecoversTheFactorOfExactSamples) {
    const struct {
        double trueFactor;
        double found; // the factor the search must end on
        bool atBound;
    } rows[] = {
        {1.7, 1.7, false},  // between two factors of the grid (1.5887 and 1.7825)
        {0.3, 0.3, false},  // below 1
        {7.0, 7.0, false},  // where the load falls fast with the factor
        {0.01, 0.05, true}, // below the range: the lower bound
        {40.0, 20.0, true}, // above it (the loads still positive): the upper bound
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.trueFactor);
        const std::vector<Calibrated> fits =
            calibrateFormula(excessPower(), exactSamples(row.trueFactor, 1.0));
        ASSERT_EQ(fits.size(), 3U);
        const Calibrated& factor = fits[1];
        EXPECT_EQ(factor.method, Method::factor);
        ASSERT_TRUE(factor.fitted()) << factor.failure;
        EXPECT_NEAR(factor.factor / row.found, 1.0, 1e-4);
        EXPECT_EQ(factor.atBound, row.atBound);
        EXPECT_TRUE(std::isnan(factor.scale));
        EXPECT_TRUE(std::isnan(factor.smearing));
        if (!row.atBound) {
            // Every prediction within 1e-4 of the factor of its sample: all within a factor 2.
            EXPECT_EQ(factor.in.withinFactor2, 1.0);
            EXPECT_LT(factor.in.rmsLog10Ratio, 1e-3);
        }
    }
}

// The factor and a scale fitted together on samples that are s* = 0.01 times the rate at c* = 1.7:
// both recovered, and the smearing factor of residuals that vanish is 1.
TEST(FactorSearch, RecoversTheFactorAndTheScaleTogether) {
    const Calibrated fit = calibrateFormula(excessPower(), exactSamples(1.7, 0.01))[2];
    EXPECT_EQ(fit.method, Method::factorScale);
    ASSERT_TRUE(fit.fitted()) << fit.failure;
    EXPECT_NEAR(fit.factor / 1.7, 1.0, 2e-4);
    EXPECT_NEAR(fit.scale / 0.01, 1.0, 1e-3);
    EXPECT_FALSE(fit.atBound);
    EXPECT_NEAR(fit.smearing, 1.0, 1e-5);
}

// A formula that predicts nothing at any factor: the misfit is flat, and neither calibration is
// fitted. Uncalibrated, every prediction counts as the floor, 0.1 kg/s for loads of 1 kg/s:
// log10(0.1 / 1) = -1 at every sample.
TEST(FactorSearch, AFlatMisfitLeavesTheFactorEmptyWithItsReason) {
    const FactorCapacities nothing = [](double, std::vector<double>& capacities) {
        capacities.assign(3, 0.0);
    };
    const std::vector<Calibrated> fits = calibrateFormula(nothing, samplesOf({1, 2, 3}, {1, 1, 1}));
    EXPECT_TRUE(fits[0].fitted());
    EXPECT_EQ(fits[0].in.withinFactor2, 0.0);
    EXPECT_EQ(fits[0].in.withinFactor10, 1.0); // 0.1 = 1 / 10: the bound belongs to the factor
    EXPECT_DOUBLE_EQ(fits[0].in.medianLog10Ratio, -1.0);
    EXPECT_DOUBLE_EQ(fits[0].in.rmsLog10Ratio, 1.0);
    EXPECT_NE(fits[1].failure.find("every prediction stands at the floor (0.1 kg/s) at every "
                                   "factor from 0.05 to 20"),
              std::string::npos)
        << fits[1].failure;
    EXPECT_TRUE(std::isnan(fits[1].factor));
    EXPECT_TRUE(std::isnan(fits[1].in.rmsLog10Ratio));
    EXPECT_NE(fits[2].failure.find("predicts no motion"), std::string::npos) << fits[2].failure;
    EXPECT_EQ(fits[1].groupsScored, 0U);
}

// The floor applies after the scale. Predictions 1e-9, 1 and 1 kg/s of three loads of 1 kg/s
// (floor 0.1): the first stands at the floor unless s > 1e8, which would put the others 1e8 too
// high; below, the misfit is (ln 0.1)^2 + 2 (ln s)^2, least at s = 1. Then the first sample counts
// as 0.1: log10 ratios -1, 0, 0, within a factor 2 two of three, RMS (1/3)^(1/2).
TEST(FactorSearch, TheScaleIsFittedWithTheFloorAfterIt) {
    const FactorCapacities fixed = [](double, std::vector<double>& capacities) {
        capacities = {1e-9, 1.0, 1.0};
    };
    const Calibrated fit = calibrateFormula(fixed, samplesOf({1, 2, 3}, {1, 1, 1}))[2];
    ASSERT_TRUE(fit.fitted()) << fit.failure;
    EXPECT_EQ(fit.scale, 1.0);
    EXPECT_DOUBLE_EQ(fit.in.withinFactor2, 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(fit.in.rmsLog10Ratio, std::sqrt(1.0 / 3.0));
    EXPECT_DOUBLE_EQ(fit.in.medianLog10Ratio, 0.0);
    // Duan: the mean of exp(ln 1 - ln 0.1) = 10 and twice exp(0) = 1: 12 / 3.
    EXPECT_DOUBLE_EQ(fit.smearing, 4.0);
}

// Q_b = a Q^b with a = 3.2e-5 kg/s and b = 2.7, exact at five discharges, and a measured zero
// that stays out of the fit and is counted.
TEST(PowerLaw, RecoversAAndBFromExactSamples) {
    const double a = 3.2e-5;
    const double b = 2.7;
    std::vector<double> q = {5.0, 7.5, 10.0, 20.0, 30.0};
    std::vector<double> load;
    for (const double x : q) {
        load.push_back(a * std::pow(x, b));
    }
    q.push_back(12.0);
    load.push_back(0.0);
    const SampleSet set = samplesOf(q, load);
    EXPECT_EQ(set.measuredZeros, 1U);
    const Calibrated fit = calibratePowerLaw(set);
    ASSERT_TRUE(fit.fitted()) << fit.failure;
    EXPECT_NEAR(fit.a / a, 1.0, 1e-9);
    EXPECT_NEAR(fit.b / b, 1.0, 1e-9);
    EXPECT_NEAR(fit.smearing, 1.0, 1e-9);
    EXPECT_EQ(fit.in.samples, 5U);
    EXPECT_EQ(fit.in.withinFactor2, 1.0);
}

TEST(PowerLaw, NeedsTwoDischargesWithAPositiveLoad) {
    const Calibrated fit = calibratePowerLaw(samplesOf({5, 5, 8}, {1, 2, 0}));
    EXPECT_FALSE(fit.fitted());
    EXPECT_NE(fit.failure.find("fewer than two distinct discharges"), std::string::npos);
    EXPECT_TRUE(std::isnan(fit.a));
}

// Six samples of three days at log10 of discharge k = 0, 0, 1, 2, 2, 0 and of load
// m = 0, 1, 1, 2, 3, 1 (plus `shift`): days 1, 1, 2, 2, 2, 3.
SampleSet sixSamplesOfThreeDays(double shift) {
    const std::vector<double> k = {0, 0, 1, 2, 2, 0};
    const std::vector<double> m = {0, 1, 1, 2, 3, 1};
    std::vector<double> q;
    std::vector<double> load;
    for (std::size_t i = 0; i < k.size(); ++i) {
        q.push_back(std::pow(10.0, k[i]));
        load.push_back(std::pow(10.0, m[i] + shift));
    }
    return samplesOf(
        q, load,
        {"2000-06-01", "2000-06-01", "2000-06-02", "2000-06-02", "2000-06-02", "2000-06-03"});
}

// Six samples on three days, at Q = 10^k and loads 10^m, so that the least squares of ln Q_b on
// ln Q are those of m on k (b the same, log10 a their intercept):
//   day 1: (k, m) = (0, 0), (0, 1);  day 2: (1, 1), (2, 2), (2, 3);  day 3: (0, 1).
// - Day 1 left out: (1, 1), (2, 2), (2, 3), (0, 1): mean k 5/4, mean m 7/4, Skk = 11/4,
//   Skm = 9/4, b = 9/11, log10 a = 7/4 - (9/11)(5/4) = 8/11; at k = 0 the ratios are
//   log10 P - m = 8/11 and -3/11.
// - Day 2 left out: days 1 and 3 sampled one discharge only: not scored.
// - Day 3 left out: (0, 0), (0, 1), (1, 1), (2, 2), (2, 3): mean k 1, mean m 7/5, Skk = 4,
//   Skm = 4, b = 1, log10 a = 2/5; at k = 0, m = 1 the ratio is -3/5.
// Out of sample: ratios 8/11, -3/11, -3/5 over 2 groups; within a factor 2 (|r| <= log10 2) only
// -3/11; all within 10; median -3/11; RMS ((64 + 9) / 121 + 9 / 25)^(1/2) / 3^(1/2).
TEST(LeaveOneGroupOut, SixSamplesWorkedByHand) {
    const SampleSet set = sixSamplesOfThreeDays(0);
    EXPECT_TRUE(set.byDate);
    EXPECT_EQ(set.groups, 3U);
    const Calibrated fit = calibratePowerLaw(set);
    EXPECT_EQ(fit.groupsScored, 2U);
    EXPECT_EQ(fit.out.samples, 3U);
    EXPECT_DOUBLE_EQ(fit.out.withinFactor2, 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(fit.out.withinFactor10, 1.0);
    EXPECT_NEAR(fit.out.medianLog10Ratio, -3.0 / 11.0, 1e-12);
    EXPECT_NEAR(fit.out.rmsLog10Ratio, std::sqrt((73.0 / 121.0 + 9.0 / 25.0) / 3.0), 1e-12);
}

// A draw of a bootstrap over the six samples of the three days above (log10 of discharge k and
// of load m + 2; days numbered 0, 1, 2 as they first appear). Days 2, 0, 2 drawn: samples 5; 0, 1;
// 5, all at k = 0: one discharge, no power law. Days 1, 0, 2: samples 2, 3, 4, 0, 1, 5, k = 1, 2,
// 2, 0, 0, 0 and m = 1, 2, 3, 0, 1, 1: Sk = 5, Sm = 8, Skk = 9, Skm = 11, n = 6, so
// b = (6 Skm - Sk Sm) / (6 Skk - Sk^2) = 26 / 29 and log10 a + 2 = (Sm - b Sk) / 6 = 102 / 174.
// The floor stays the one of all six samples; a draw scores no fold.
TEST(Resampling, ADrawOfDaysRefitsThePowerLawOnItsSamples) {
    const SampleSet set = sixSamplesOfThreeDays(-2);
    std::vector<std::size_t> sampleOf;
    const SampleSet one = resampledGroups(set, {2, 0, 2}, sampleOf);
    EXPECT_EQ(sampleOf, (std::vector<std::size_t>{5, 0, 1, 5}));
    EXPECT_EQ(one.groups, 3U);
    EXPECT_EQ(one.floor, set.floor);
    EXPECT_FALSE(fitCalibration(Method::power, {}, one).fitted());

    const SampleSet drawn = resampledGroups(set, {1, 0, 2}, sampleOf);
    EXPECT_EQ(sampleOf, (std::vector<std::size_t>{2, 3, 4, 0, 1, 5}));
    const Calibrated fit = fitCalibration(Method::power, {}, drawn);
    ASSERT_TRUE(fit.fitted()) << fit.failure;
    EXPECT_NEAR(fit.b, 26.0 / 29.0, 1e-12);
    EXPECT_NEAR(std::log10(fit.a), 102.0 / 174.0 - 2, 1e-12);
    EXPECT_EQ(fit.groupsScored, 0U);
    EXPECT_EQ(fit.out.samples, 0U);
    EXPECT_EQ(fit.in.samples, 6U);
}

// Without dates the groups are the samples that share a discharge; a group whose loads are all
// zero has nothing to score when left out.
TEST(LeaveOneGroupOut, WithoutDatesTheSamplesOfOneDischargeAreAGroup) {
    const SampleSet set = samplesOf({10, 20, 10, 30, 40}, {1, 4, 2, 9, 0});
    EXPECT_FALSE(set.byDate);
    EXPECT_EQ(set.groups, 4U);
    EXPECT_EQ(set.group, (std::vector<std::size_t>{0, 1, 0, 2, 3}));
    EXPECT_DOUBLE_EQ(set.floor, 0.1);
    EXPECT_EQ(calibratePowerLaw(set).groupsScored, 3U);
}

// The scatter of the measurement: loads 1, 1.5, 3 and a zero on one day, 2 and 2 on another, 5
// alone on a third. Pairs of one day with positive loads: (1, 1.5) within a factor 2, (1, 3)
// not, (1.5, 3) within (a factor of 2 exactly), (2, 2) within: 3 of 4.
TEST(MeasurementScatter, SharesOfPairsOfOneGroupWithinAFactor2) {
    const SampleSet set = samplesOf({1, 2, 3, 4, 5, 6, 7}, {1, 1.5, 3, 0, 2, 2, 5},
                                    {"1999-05-26", "1999-05-26", "1999-05-26", "1999-05-26",
                                     "1999-05-27", "1999-05-27", "1999-05-28"});
    const Scatter scatter = measurementScatter(set);
    EXPECT_EQ(scatter.pairs, 4U);
    EXPECT_EQ(scatter.withinFactor2, 3U);
    EXPECT_DOUBLE_EQ(scatter.share, 0.75);
}

} // namespace
} // namespace tallorn::calibration
