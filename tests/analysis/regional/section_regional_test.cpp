// The regional model at a section: a trapezoid 4 m wide at the bed (banks 1 on 2 up to 1.5 m,
// slope 1 %), its main channel over the whole section, under a model with no correction
// (coefficients 0, tau 0.3, sigma 0.4 in log10), so that its median is the backbone's capacity.
#include "analysis/regional/section_regional.hpp"

#include "analysis/yield/record_capacities.hpp"
#include "core/transport/registry.hpp"
#include "io/legacy/run_inputs.hpp"
#include "io/records/flow_record.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace tallorn {
namespace {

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

StudyOptions withCurve() {
    StudyOptions options;
    // D16 = 8, D50 = 20, D84 = 45, D90 = 55 mm and the ends the model's curve of four sizes
    // gives them, so that the study's Recking 2013 reads the same bed as the model's backbone.
    options.grainSizes = fourSizeCurve(8.0, 20.0, 45.0, 55.0);
    return options;
}

RunInputs trapezoid() {
    return inputsFromTexts("h\nvalues 9.5 1 30 64 30 30 \"MPM\"\n",
                           "h\nP1 0 1.5\nP2 3 0\nP3 7 0\nP4 10 1.5\n", "h\nzones -1 11 0 10\n");
}

std::size_t reckingIndex(const SectionStudy& study) {
    for (std::size_t i = 0; i < study.formulas().size(); ++i) {
        if (study.formulas()[i].info == &reckingFormula) {
            return i;
        }
    }
    return study.formulas().size();
}

// Without samples: the median is the backbone's capacity over the strips (as the study
// integrates Recking 2013), the band 10^(-+1.6449 (tau^2 + sigma^2)^(1/2)) about it.
TEST(SectionRegional, WithoutSamplesTheRegionalPrediction) {
    const SectionStudy study(trapezoid(), withCurve());
    const SectionRegional regional(study, uncorrected());
    const std::size_t recking = reckingIndex(study);
    ASSERT_LT(recking, study.formulas().size());
    std::vector<double> bare;
    std::vector<double> armour;
    for (const double Q : {2.0, 5.0, 9.0}) {
        study.capacitiesAt(Q, bare, armour);
        const RegionalCapacity c = regional.at(Q);
        EXPECT_NEAR(c.median, bare[recking], 1e-12 * bare[recking]) << Q;
        EXPECT_NEAR(c.log10Deviation, 0.5, 1e-15);
        EXPECT_NEAR(c.p95 / c.median, std::pow(10.0, 1.6448536269514722 * 0.5), 1e-12);
        EXPECT_NEAR(c.p05 / c.median, std::pow(10.0, -1.6448536269514722 * 0.5), 1e-12);
        EXPECT_FALSE(c.outsideRange);
    }
    EXPECT_EQ(regional.site().samples, 0U);
    EXPECT_EQ(regional.site().weight, 0.0);
}

// Samples 10^0.5 times the regional median: the site's effect is 0.5 n tau^2 / (n tau^2 +
// sigma^2), so 3 samples move the prediction by 10^(0.5 0.27 / 0.43), a thousand nearly all the
// way to the samples' own mean; the variance left is tau^2 sigma^2 / (n tau^2 + sigma^2).
TEST(SectionRegional, SamplesShrunkTowardTheModel) {
    const SectionStudy study(trapezoid(), withCurve());
    const SectionRegional none(study, uncorrected());
    const double discharges[] = {2.0, 4.0, 6.0, 8.0};
    for (const std::size_t n : {std::size_t{3}, std::size_t{10}, std::size_t{1000}}) {
        std::vector<BedloadSample> samples;
        for (std::size_t k = 0; k < n; ++k) {
            const double Q = discharges[k % 4];
            samples.push_back({Q, none.at(Q).median * std::pow(10.0, 0.5), k + 1});
        }
        SectionRegional site(study, uncorrected());
        site.estimateSite(samples);
        const double nn = static_cast<double>(n);
        const double weight = nn * 0.09 / (nn * 0.09 + 0.16);
        EXPECT_EQ(site.site().samples, n);
        EXPECT_NEAR(site.site().weight, weight, 1e-15);
        EXPECT_NEAR(site.site().effect, 0.5 * weight, 1e-12);
        EXPECT_NEAR(site.site().variance, 0.09 * 0.16 / (nn * 0.09 + 0.16), 1e-15);
        EXPECT_NEAR(site.at(5.0).median / none.at(5.0).median, std::pow(10.0, 0.5 * weight), 1e-12);
    }
}

// Over a record, each draw takes the river's effect once: with no uncertainty of the
// coefficients the draws of the mean annual load are the regional load times 10^u, u ~ N(0,
// tau^2), whose 5 and 95 % points are 10^(-+1.6449 tau) of it (to the sampling error of 20000
// draws, about 0.01 in log10).
TEST(SectionRegional, BandOfTheLoadsDrawsTheRiverOncePerDraw) {
    SectionStudy study(trapezoid(), withCurve());
    const SectionRegional regional(study, uncorrected());
    std::string text = "date,Q_cms\n";
    for (int d = 1; d <= 28; ++d) {
        text += "2020-02-" + std::string(d < 10 ? "0" : "") + std::to_string(d) + "," +
                std::to_string(1 + d % 8) + "\n";
    }
    std::istringstream in(text);
    FlowRecord flows = readFlowRecord(in, "flows.csv", {});
    RecordCapacities capacities = capacitiesOverRecord(study, flows);
    const RegionalRecord over =
        regionalOverRecord(regional, flows, capacities.valueOfStep, capacities.values);
    capacities.formulas.push_back(over.capacities);
    const std::size_t index = capacities.formulas.size() - 1;
    const YieldResult result = computeYield(std::move(flows), std::move(capacities), {});
    // The capacities are the mean over the days: the median times exp((0.4 ln 10)^2 / 2).
    const double dayMean = std::exp(0.5 * std::pow(0.4 * std::log(10.0), 2));
    EXPECT_NEAR(result.capacities[index].bare[0] /
                    regional.at(result.record.steps[0].discharge).median,
                dayMean, 1e-12);
    const RegionalBands bands = regionalBands(regional, result, index, over, 20000, 7);
    const double central = result.summaries[index].bare.meanAnnual;
    ASSERT_GT(central, 0.0);
    const LoadBand& mean = bands.bands.front();
    EXPECT_EQ(mean.quantity, "mean_annual_t");
    EXPECT_NEAR(std::log10(mean.p50 / central), 0.0, 0.01);
    EXPECT_NEAR(std::log10(mean.p95 / central), 1.6448536269514722 * 0.3, 0.015);
    EXPECT_NEAR(std::log10(mean.p05 / central), -1.6448536269514722 * 0.3, 0.015);
    // The record's load moves with the same draws: its band is the mean's, scaled.
    const LoadBand& record = bands.bands[1];
    EXPECT_NEAR(record.p95 / mean.p95, result.summaries[index].bare.record / central, 1e-12);
}

} // namespace
} // namespace tallorn
