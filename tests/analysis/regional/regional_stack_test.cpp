// The regional model as a row of the stack of a site's calibrations: its prediction of a group of
// samples left out is the fixed part times 10^(w rbar), rbar the mean log10 residual of the other
// groups' samples and w = n tau^2 / (n tau^2 + sigma^2); its fold scatter the RMS of the ln
// residuals of the samples the fold kept; and a site whose samples are the model's own
// prediction gives the row nearly all the weight against rows a factor 10 off.
#include "analysis/regional/regional_stack.hpp"

#include "analysis/calibration/model_choice.hpp"
#include "io/legacy/run_inputs.hpp"
#include "io/records/flow_record.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace tallorn {
namespace {

using calibration::Calibrated;
using calibration::SampleSet;

// Samples at the discharges of `discharges`, grouped by discharge as an undated file groups them.
SampleSet setOf(const std::vector<double>& discharges, const std::vector<double>& loads) {
    std::vector<BedloadSample> samples;
    for (std::size_t i = 0; i < discharges.size(); ++i) {
        samples.push_back({discharges[i], loads[i], i + 1});
    }
    return calibration::sampleSet(samples);
}

// Three groups (Q = 1, 2, 3 m3/s) of 2, 1 and 3 samples, fixed medians F and loads F 10^r with
// the residuals r of the table; tau 0.5, sigma 0.4.
struct Case {
    std::vector<double> discharge{1.0, 1.0, 2.0, 3.0, 3.0, 3.0};
    std::vector<double> fixed{0.2, 0.2, 0.5, 1.5, 1.5, 1.5};
    std::vector<double> residual{0.3, -0.1, 0.2, 0.5, 0.4, 0.0};
    double tau = 0.5;
    double sigma = 0.4;

    std::vector<double> loads() const {
        std::vector<double> m;
        for (std::size_t i = 0; i < fixed.size(); ++i) {
            m.push_back(fixed[i] * std::pow(10.0, residual[i]));
        }
        return m;
    }
};

// The closed form of the prediction of the samples of `left` (a flag per sample) from the
// others: the median F 10^(w rbar) of a sample and the RMS of the ln residuals of the others.
struct Shrunk {
    double effect = 0.0;
    double scatter = 0.0;
};
Shrunk byHand(const Case& c, const std::vector<bool>& left) {
    double sum = 0.0;
    double n = 0.0;
    for (std::size_t i = 0; i < c.residual.size(); ++i) {
        if (!left[i]) {
            sum += c.residual[i];
            n += 1.0;
        }
    }
    const double w = n * c.tau * c.tau / (n * c.tau * c.tau + c.sigma * c.sigma);
    Shrunk s;
    s.effect = w * sum / n;
    double squares = 0.0;
    for (std::size_t i = 0; i < c.residual.size(); ++i) {
        if (!left[i]) {
            const double r = (s.effect - c.residual[i]) * std::log(10.0);
            squares += r * r;
        }
    }
    s.scatter = std::sqrt(squares / n);
    return s;
}

TEST(RegionalStack, LeftOutGroupIsTheShrinkageOfTheOthers) {
    const Case c;
    const SampleSet set = setOf(c.discharge, c.loads());
    ASSERT_EQ(set.groups, 3U);
    const Calibrated row = regionalOutOfFold(c.fixed, set, c.tau, c.sigma);
    EXPECT_EQ(row.groupsScored, 3U);
    ASSERT_EQ(row.outPredicted.size(), 6U);
    for (std::size_t i = 0; i < 6; ++i) {
        std::vector<bool> left(6);
        for (std::size_t j = 0; j < 6; ++j) {
            left[j] = set.group[j] == set.group[i];
        }
        const Shrunk s = byHand(c, left);
        EXPECT_NEAR(row.outPredicted[i], c.fixed[i] * std::pow(10.0, s.effect), 1e-13 * c.fixed[i])
            << i;
        EXPECT_NEAR(row.outScatter[i], s.scatter, 1e-13) << i;
    }
    // Group 1 (Q = 2) left out: rbar = (0.3 - 0.1 + 0.5 + 0.4 + 0) / 5 = 0.22, w = 1.25 / 1.41.
    EXPECT_NEAR(row.outPredicted[2], 0.5 * std::pow(10.0, 0.22 * 1.25 / 1.41), 1e-13);
    // The nested folds: without group 0, group 2 is predicted from group 1 alone.
    ASSERT_EQ(row.innerPredicted.size(), 3U);
    EXPECT_TRUE(std::isnan(row.innerPredicted[0][0]));
    const double w1 = 0.25 / (0.25 + 0.16);
    EXPECT_NEAR(row.innerPredicted[0][4], 1.5 * std::pow(10.0, w1 * 0.2), 1e-13);
    EXPECT_NEAR(row.innerScatter[0][4], 0.2 * (1.0 - w1) * std::log(10.0), 1e-13);
}

// A group of no positive load is not scored, and its samples give the others no residual.
TEST(RegionalStack, GroupWithoutLoadIsNotScored) {
    Case c;
    std::vector<double> m = c.loads();
    m[2] = 0.0;
    const SampleSet set = setOf(c.discharge, m);
    const Calibrated row = regionalOutOfFold(c.fixed, set, c.tau, c.sigma);
    EXPECT_EQ(row.groupsScored, 2U);
    EXPECT_TRUE(std::isnan(row.outPredicted[2]));
    std::vector<bool> left{true, true, true, false, false, false};
    EXPECT_NEAR(row.outPredicted[0], 0.2 * std::pow(10.0, byHand(c, left).effect), 1e-13);
}

// A calibrated row that predicts every sample `factor` times its load with the scatter `scatter`.
Calibrated offBy(const SampleSet& set, double factor, double scatter) {
    Calibrated row;
    row.outPredicted.assign(set.load.size(), 0.0);
    row.outScatter.assign(set.load.size(), scatter);
    for (std::size_t i = 0; i < set.load.size(); ++i) {
        row.outPredicted[i] = factor * set.load[i];
    }
    return row;
}

// Samples that are the regional prediction itself (every residual 0): the row predicts each left
// out exactly, with the least scatter, and takes nearly all the weight from rows a factor 10
// above or below; the best of the section's rows stays the best of them.
TEST(RegionalStack, ExactSiteTakesTheWeightFromRowsAFactorTenOff) {
    const std::vector<double> discharge{1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
    const std::vector<double> fixed{0.1, 0.3, 0.7, 1.2, 2.0, 3.1};
    const SampleSet set = setOf(discharge, fixed);
    const Calibrated regional = regionalOutOfFold(fixed, set, 0.7, 0.5);
    for (std::size_t i = 0; i < fixed.size(); ++i) {
        EXPECT_NEAR(regional.outPredicted[i], fixed[i], 1e-15 * fixed[i]);
        EXPECT_EQ(regional.outScatter[i], calibration::minimumScatter);
    }
    const Calibrated above = offBy(set, 10.0, 0.5);
    const Calibrated below = offBy(set, 0.1, 1.0);
    const calibration::ModelChoice choice =
        calibration::chooseModelWith({&above, &below}, regional, set);
    ASSERT_EQ(choice.weights.size(), 3U);
    EXPECT_GT(choice.weights[2], 0.999);
    EXPECT_NEAR(choice.weights[0] + choice.weights[1] + choice.weights[2], 1.0, 1e-12);
    EXPECT_LT(choice.best, 2U);
}

// The added row is kept only where a section's row predicts: where none does, it cannot leave
// the others out of the stack by predicting more samples.
TEST(RegionalStack, AddedRowKeptWhereTheRowsPredict) {
    const std::vector<double> discharge{1.0, 2.0, 3.0, 4.0};
    const std::vector<double> fixed{0.1, 0.3, 0.7, 1.2};
    const SampleSet set = setOf(discharge, fixed);
    const Calibrated regional = regionalOutOfFold(fixed, set, 0.7, 0.5);
    Calibrated partial = offBy(set, 2.0, 0.5);
    partial.outPredicted[3] = std::nan("");
    const calibration::ModelChoice choice = calibration::chooseModelWith({&partial}, regional, set);
    ASSERT_EQ(choice.weights.size(), 2U);
    EXPECT_GT(choice.weights[0], 0.0);
    EXPECT_GT(choice.weights[1], 0.0);
}

// At a section: the row's means are the fixed median times 10^effect times the mean over the
// days, and a bootstrap draw's log10 factor about the fixed part is normal about the effect
// re-estimated from the draw's samples, with the variance tau^2 sigma^2 / (n tau^2 + sigma^2)
// (the coefficients have no uncertainty in this model).
RegionalModel uncorrected() {
    RegionalModel m;
    m.backbone = "recking2013";
    m.terms = correctionTerms();
    m.beta = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(m.terms.size()));
    m.covariance = Eigen::MatrixXd::Zero(m.beta.size(), m.beta.size());
    m.tau = 0.3;
    m.sigma = 0.4;
    for (DescriptorRange& r : m.ranges) {
        r = {1e-12, 1e12};
    }
    m.rows = 100;
    m.rivers = 10;
    return m;
}

TEST(RegionalStack, MeansAndDrawsAtASection) {
    StudyOptions options;
    options.grainSizes = fourSizeCurve(8.0, 20.0, 45.0, 55.0);
    const SectionStudy study(inputsFromTexts("h\nvalues 9.5 1 30 64 30 30 \"MPM\"\n",
                                             "h\nP1 0 1.5\nP2 3 0\nP3 7 0\nP4 10 1.5\n",
                                             "h\nzones -1 11 0 10\n"),
                             options);
    const SectionRegional section(study, uncorrected());
    // Four samples 10^0.5 above the fixed part, each a group of its own.
    std::vector<BedloadSample> samples;
    for (const double q : {2.0, 4.0, 6.0, 8.0}) {
        samples.push_back({q, section.fixedAt(q).median * std::pow(10.0, 0.5), samples.size() + 1});
    }
    const SampleSet set = calibration::sampleSet(samples);
    const RegionalStackRow row(section, set);
    const double w = 4.0 * 0.09 / (4.0 * 0.09 + 0.16);
    EXPECT_NEAR(row.site().effect, 0.5 * w, 1e-12);
    std::istringstream in("date,Q_cms\n2020-02-01,3\n2020-02-02,5\n2020-02-03,3\n");
    const FlowRecord flows = readFlowRecord(in, "flows.csv", {});
    const RecordCapacities means = row.means(flows);
    ASSERT_EQ(means.values, 2U);
    const double dayMean = std::exp(0.5 * std::pow(0.4 * std::log(10.0), 2));
    EXPECT_NEAR(means.formulas.front().bare[1],
                section.fixedAt(5.0).median * std::pow(10.0, 0.5 * w) * dayMean,
                1e-12 * means.formulas.front().bare[1]);
    // The draws of a set of two of the samples, drawn twice each: n = 4 residuals of 0.5.
    std::vector<std::size_t> sampleOf;
    const SampleSet drawnSet = calibration::resampledGroups(set, {0, 0, 1, 1}, sampleOf);
    double sum = 0.0;
    double squares = 0.0;
    const int draws = 4000;
    for (int d = 0; d < draws; ++d) {
        calibration::DrawGenerator generator(3, static_cast<std::uint64_t>(d));
        const RecordCapacities c = row.drawn(flows, drawnSet, generator);
        const double u =
            std::log10(c.formulas.front().bare[0] / (section.fixedAt(3.0).median * dayMean));
        sum += u;
        squares += u * u;
    }
    const double mean = sum / draws;
    const double variance = squares / draws - mean * mean;
    const double expected = 0.09 * 0.16 / (4.0 * 0.09 + 0.16);
    // Within four standard errors of the mean and of the variance of 4000 normal draws.
    EXPECT_NEAR(mean, 0.5 * w, 4.0 * std::sqrt(expected / draws));
    EXPECT_NEAR(variance, expected, 4.0 * expected * std::sqrt(2.0 / draws));
}

} // namespace
} // namespace tallorn
