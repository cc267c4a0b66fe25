#include "analysis/regional/regional_model.hpp"

#include "core/hydraulics/variable_power.hpp"
#include "core/physical_constants.hpp"
#include "core/transport/registry.hpp"
#include "io/tables/river_samples.hpp"
#include "tests/util/refusal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace tallorn {
namespace {

// The solved depth of the rectangle carries its discharge: Q = W h (g R S)^(1/2) U/u*(R/D84)
// with R = W h / (W + 2 h), the variable-power equation written out here.
TEST(RegionalReach, RectangleCarriesItsDischarge) {
    struct Case {
        double width, slope, discharge, d84;
    };
    const Case cases[] = {{6.68, 0.0026, 1.649, 0.021},
                          {107.0, 0.00096, 323.0, 0.100},
                          {0.3, 0.136, 0.01, 0.3},
                          {20.0, 0.01, 400.0, 0.05}};
    for (const Case& c : cases) {
        const ReachFlow flow = rectangleFlow(c.width, c.slope, c.discharge, c.d84);
        const double h = flow.depth;
        const double r = c.width * h / (c.width + 2.0 * h);
        const double x = r / c.d84;
        const double ratio =
            6.5 * 2.5 * x / std::sqrt(6.5 * 6.5 + 2.5 * 2.5 * std::pow(x, 5.0 / 3.0));
        const double q = c.width * h * std::sqrt(9.81 * r * c.slope) * ratio;
        EXPECT_NEAR(q, c.discharge, 1e-9 * c.discharge) << c.width;
        EXPECT_NEAR(flow.hydraulicRadius, r, 1e-12 * r);
        EXPECT_NEAR(flow.velocity, c.discharge / (c.width * h), 1e-9 * flow.velocity);
    }
}

// At h = 0.5 m, q = 1 m2/s, S = 0.01, D50 = 20 mm, D84 = 50 mm: theta50 = 0.005 / (1.65 0.02),
// theta84 = 0.005 / (1.65 0.05), q* = 1 / (9.81 0.01 0.05^3)^(1/2) = 285.568625, h/D84 = 10.
TEST(RegionalReach, DescriptorsWorkedByHand) {
    const Descriptors d = descriptorsAt(0.5, 1.0, 0.01, 0.02, 0.05);
    EXPECT_NEAR(d.shields50, 0.15151515151515152, 1e-15);
    EXPECT_NEAR(d.shields84, 0.060606060606060608, 1e-15);
    EXPECT_NEAR(d.unitDischarge, 285.568625, 1e-6);
    EXPECT_NEAR(d.relativeSubmergence, 10.0, 1e-13);
    EXPECT_NEAR(d.sorting, 2.5, 1e-15);
    EXPECT_EQ(d.slope, 0.01);
}

// The correction's columns at theta84 = 0.05, D84/D50 = 2, S = 0.01: the transport stage
// t = 0.05 / ((5 0.01 + 0.06) 2^(4.4 0.1 - 1.5)), and the spline of log10 t with the knots -1,
// -0.5, 0, 0.5 worked by hand at log10 t = 0.25: ((1.25^3 - 0.25^3 1.5 / 0.5) / 1.5^2,
// (0.75^3 - 0.25^3 1 / 0.5) / 1.5^2). The spline is 0 below the first knot and a straight line
// beyond the last (equal second differences vanish), so that a stage outside the table is
// carried on linearly.
TEST(RegionalReach, TransportStageAndItsSpline) {
    Descriptors d;
    d.shields84 = 0.05;
    d.sorting = 2.0;
    d.slope = 0.01;
    d.unitDischarge = 100.0;
    const double stage = 0.05 / (0.11 * std::pow(2.0, 0.44 - 1.5));
    EXPECT_NEAR(transportStage(d), stage, 1e-14 * stage);
    const Eigen::VectorXd x = correctionRow(d);
    ASSERT_EQ(x.size(), 7);
    EXPECT_EQ(x(0), 1.0);
    EXPECT_NEAR(x(1), std::log10(stage), 1e-14);
    EXPECT_NEAR(x(2), 2.0, 1e-15);
    EXPECT_NEAR(x(3), std::log10(2.0), 1e-15);
    EXPECT_NEAR(x(4), -2.0, 1e-15);
    const std::array<double, stageSplineTerms> f = stageSpline(0.25);
    EXPECT_NEAR(f[0], (1.953125 - 0.015625 * 3.0) / 2.25, 1e-15);
    EXPECT_NEAR(f[1], (0.421875 - 0.015625 * 2.0) / 2.25, 1e-15);
    for (const double t : {-3.0, -1.0}) {
        EXPECT_EQ(stageSpline(t)[0], 0.0);
        EXPECT_EQ(stageSpline(t)[1], 0.0);
    }
    for (std::size_t j = 0; j < stageSplineTerms; ++j) {
        const double second = stageSpline(1.0)[j] - 2.0 * stageSpline(2.0)[j] + stageSpline(3.0)[j];
        EXPECT_NEAR(second, 0.0, 1e-12) << j;
    }
}

// A sample of the table is computed at the hydraulic radius of its rectangle, R = W h / (W +
// 2 h): its Shields stress R S / ((s - 1) D84) and Recking's rate at that stress.
TEST(RegionalReach, TableRowsAtTheHydraulicRadius) {
    std::istringstream text("river,width_m,slope,discharge_m3s,d16_mm,d50_mm,d84_mm,d90_mm,"
                            "bedload_g_s_m\nA,3,0.02,4,8,20,60,80,5\n");
    const RegionalData data = regionalData(readRiverTable(text, "t.csv"));
    ASSERT_EQ(data.rows.size(), 1U);
    const RegionalRow& row = data.rows.front();
    const double r = 3.0 * row.flow.depth / (3.0 + 2.0 * row.flow.depth);
    EXPECT_LT(r, 0.9 * row.flow.depth);
    EXPECT_NEAR(row.descriptors.shields84, r * 0.02 / (1.65 * 0.06), 1e-12);
    ReachFlow atRadius = row.flow;
    atRadius.depth = r;
    const std::size_t recking = static_cast<std::size_t>(
        std::find(reachFormulas().begin(), reachFormulas().end(), &reckingFormula) -
        reachFormulas().begin());
    const double rate =
        rectangleRate(reckingFormula, reachBed(8, 20, 60, 80), 0.02, 4.0, 3.0, atRadius);
    EXPECT_NEAR(row.formulaRates[recking], rate, 1e-12 * rate);
}

// The curve of four sizes reads D50 and D84 back, and its ends carry the D50-D84 spread on:
// with D16 = 4, D50 = 10, D84 = 25 and D90 = 32 mm, 0 % at 4 / 2.5^(16/34) and 100 % at
// 32 2.5^(10/34). A D90 not above D84 is left out.
TEST(RegionalReach, FourSizeCurve) {
    const auto curve = fourSizeCurve(4.0, 10.0, 25.0, 32.0);
    EXPECT_NEAR(curve->statistics().d50Mm, 10.0, 1e-12);
    EXPECT_NEAR(curve->statistics().d84Mm, 25.0, 1e-12);
    EXPECT_NEAR(curve->points().front().sizeMm, 4.0 / std::pow(2.5, 16.0 / 34.0), 1e-12);
    EXPECT_NEAR(curve->points().back().sizeMm, 32.0 * std::pow(2.5, 10.0 / 34.0), 1e-12);
    const auto unsorted = fourSizeCurve(6.17, 41.0, 140.0, 81.9);
    EXPECT_NEAR(unsorted->statistics().d84Mm, 140.0, 1e-12);
    EXPECT_NEAR(unsorted->points().back().sizeMm, 140.0 * std::pow(140.0 / 41.0, 16.0 / 34.0),
                1e-9);
}

// Three rivers of two samples, the backbone's rate 1 g/(s m) at each, log10 of the measured
// rates A {0, 0.2}, B {1.0, 1.4}, C {2.0, 2.2}. Left out, each river is predicted by the balanced
// analysis of variance of the other two (REML there): the grand mean, and the variance
// MSB / 4 + (MSB - MSW) / 2 + MSW of a new river:
//   A out: mean 1.65, MSW 0.05, MSB 0.81  -> 0.2025 + 0.38 + 0.05 = 0.6325
//   B out: mean 1.10, MSW 0.02, MSB 4.00  -> 1.0 + 1.99 + 0.02    = 3.01
//   C out: mean 0.65, MSW 0.05, MSB 1.21  -> 0.3025 + 0.58 + 0.05 = 0.9325
TEST(RegionalScores, LeaveOneRiverOutWorkedByHand) {
    RegionalData data;
    data.rivers = {"A", "B", "C"};
    const double logs[] = {0.0, 0.2, 1.0, 1.4, 2.0, 2.2};
    for (std::size_t k = 0; k < 6; ++k) {
        RegionalRow row;
        row.river = k / 2;
        row.formulaRates.assign(reachFormulas().size(), 1.0);
        row.measured = std::pow(10.0, logs[k]);
        data.rows.push_back(row);
    }
    const std::vector<HeldOutPrediction> p = leaveOneRiverOutBackboneAlone(data, reckingFormula);
    const double mean[] = {1.65, 1.10, 0.65};
    const double variance[] = {0.6325, 3.01, 0.9325};
    for (std::size_t k = 0; k < 6; ++k) {
        const std::size_t r = k / 2;
        const double s = std::sqrt(variance[r]);
        EXPECT_NEAR(std::log10(p[k].median), mean[r], 1e-7) << k;
        EXPECT_NEAR(std::log10(*p[k].p05), mean[r] - 1.6448536269514722 * s, 1e-6) << k;
        EXPECT_NEAR(std::log10(*p[k].p95), mean[r] + 1.6448536269514722 * s, 1e-6) << k;
    }
    // log10 ratios 1.65, 1.45 | 0.1, -0.3 | -1.35, -1.55: two within a factor 2 and 10, median
    // -0.1, RMS (9.15 / 6)^(1/2); inside the interval (half-widths 1.308, 2.854, 1.588): B's two
    // and C's two; one river of three with its median within a factor 2.
    const RegionalScore s = scorePredictions("hand", data, p);
    EXPECT_DOUBLE_EQ(s.withinTwo, 2.0 / 6.0);
    EXPECT_DOUBLE_EQ(s.withinTen, 2.0 / 6.0);
    EXPECT_NEAR(s.medianLog10Ratio, -0.1, 1e-7);
    EXPECT_NEAR(s.rmsLog10Ratio, std::sqrt(9.15 / 6.0), 1e-7);
    ASSERT_TRUE(s.coverage90.has_value());
    EXPECT_DOUBLE_EQ(*s.coverage90, 4.0 / 6.0);
    EXPECT_DOUBLE_EQ(s.riversWithinTwo, 1.0 / 3.0);
}

// The share within a factor 2 with each river's effect known: the log10 ratios less their
// river's mean. River A {0.5, 0.6, 1.0} (mean 0.7, deviations -0.2, -0.1, 0.3) has all three
// within log10 2 = 0.30103; river B {-1.0, -1.7} (mean -1.35, deviations 0.35) none: 3 of 5.
TEST(RegionalScores, WithinTwoWithTheRiverKnown) {
    RegionalData data;
    data.rivers = {"A", "B"};
    std::vector<HeldOutPrediction> predictions;
    const std::pair<std::size_t, double> cases[] = {
        {0, 0.5}, {0, 0.6}, {0, 1.0}, {1, -1.0}, {1, -1.7}};
    for (const auto& [river, ratio] : cases) {
        RegionalRow row;
        row.river = river;
        row.measured = 2.0;
        data.rows.push_back(row);
        predictions.push_back({2.0 * std::pow(10.0, ratio), std::nullopt, std::nullopt});
    }
    const RegionalScore s = scorePredictions("hand", data, predictions);
    EXPECT_NEAR(s.withinTwoRiverKnown, 0.6, 1e-15);
    EXPECT_NEAR(s.withinTwo, 0.0, 1e-15);
}

// The shares with every river weighing alike. River A, 3 samples of log10 ratios 0.1, 0.2 and
// 1.5 (two within a factor 2 and 10), the band 10^(-+0.75) about each median holding the first
// two; river B, 1 sample of ratio 0.7 (within 10, not 2), its band holding it. Over samples:
// x2 2/4, x10 3/4, inside 3/4; by river: x2 (2/3 + 0) / 2 = 1/3, x10 (2/3 + 1) / 2 = 5/6,
// inside (2/3 + 1) / 2 = 5/6.
TEST(RegionalScores, SharesWithEveryRiverAlike) {
    RegionalData data;
    data.rivers = {"A", "B"};
    std::vector<HeldOutPrediction> predictions;
    const std::pair<std::size_t, double> cases[] = {{0, 0.1}, {0, 0.2}, {0, 1.5}, {1, 0.7}};
    for (const auto& [river, ratio] : cases) {
        RegionalRow row;
        row.river = river;
        row.measured = 2.0;
        data.rows.push_back(row);
        const double median = 2.0 * std::pow(10.0, ratio);
        predictions.push_back(
            {median, median * std::pow(10.0, -0.75), median * std::pow(10.0, 0.75)});
    }
    const RegionalScore s = scorePredictions("hand", data, predictions);
    EXPECT_DOUBLE_EQ(s.withinTwo, 0.5);
    EXPECT_DOUBLE_EQ(s.withinTen, 0.75);
    ASSERT_TRUE(s.coverage90.has_value());
    EXPECT_DOUBLE_EQ(*s.coverage90, 0.75);
    EXPECT_NEAR(s.withinTwoByRiver, 1.0 / 3.0, 1e-15);
    EXPECT_NEAR(s.withinTenByRiver, 5.0 / 6.0, 1e-15);
    ASSERT_TRUE(s.coverage90ByRiver.has_value());
    EXPECT_NEAR(*s.coverage90ByRiver, 5.0 / 6.0, 1e-15);
}

// A table made with known values: 120 rivers of 15 samples, descriptors drawn around those of
// gravel-bed rivers, the backbone's rate drawn at random, and the measured rate the backbone times
// 10^(x' b + u + e) with b = (0.3, 0.8, -0.5, -1.0, 0.4), tau = 0.5 and sigma = 0.3. The fit
// recovers b, tau and sigma within 2.5 of their standard errors, and the descriptors' ranges are
// those of the table.
TEST(RegionalScores, FitRecoversAKnownCorrection) {
    std::mt19937_64 random(31);
    std::normal_distribution<double> normal(0.0, 1.0);
    const double b[] = {0.3, 0.8, -0.5, -1.0, 0.4};
    RegionalData data;
    double smallestSlope = 1.0;
    for (std::size_t river = 0; river < 120; ++river) {
        data.rivers.push_back("river " + std::to_string(river));
        const double u = 0.5 * normal(random);
        const double slope = std::pow(10.0, -2.5 + 0.4 * normal(random));
        const double sorting = std::pow(10.0, 0.4 + 0.1 * normal(random));
        smallestSlope = std::min(smallestSlope, slope);
        for (std::size_t k = 0; k < 15; ++k) {
            RegionalRow row;
            row.river = river;
            row.descriptors.shields84 = std::pow(10.0, -1.3 + 0.3 * normal(random));
            row.descriptors.unitDischarge = std::pow(10.0, 2.0 + 0.5 * normal(random));
            row.descriptors.sorting = sorting;
            row.descriptors.slope = slope;
            row.descriptors.shields50 = row.descriptors.shields84 * sorting;
            row.descriptors.relativeSubmergence = row.descriptors.shields84 * 1.65 / slope;
            const Eigen::VectorXd x = correctionRow(row.descriptors);
            double fixed = 0.0;
            for (Eigen::Index j = 0; j < 5; ++j) {
                fixed += b[j] * x(j);
            }
            const double backbone = std::pow(10.0, normal(random));
            row.formulaRates.assign(reachFormulas().size(), backbone);
            row.measured = backbone * std::pow(10.0, fixed + u + 0.3 * normal(random));
            data.rows.push_back(row);
        }
    }
    const RegionalModel m = fitRegionalModel(data, reckingFormula);
    EXPECT_EQ(m.rows, 1800U);
    EXPECT_EQ(m.rivers, 120U);
    EXPECT_EQ(m.backbone, "recking2013");
    for (Eigen::Index j = 0; j < 5; ++j) {
        EXPECT_LT(std::abs(m.beta(j) - b[j]), 2.5 * std::sqrt(m.covariance(j, j))) << j;
    }
    EXPECT_LT(std::abs(m.tau - 0.5), 2.5 * m.tauStandardError);
    EXPECT_LT(std::abs(m.sigma - 0.3), 2.5 * m.sigmaStandardError);
    EXPECT_EQ(m.ranges[5].minimum, smallestSlope);
}

RegionalModel handModel() {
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
    m.ranges[5] = {0.001, 0.01}; // slope
    m.rows = 10;
    m.rivers = 2;
    return m;
}

std::vector<std::string> csvLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::vector<std::string>> csvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream cellsIn(line);
        std::string cell;
        while (std::getline(cellsIn, cell, ',')) {
            cells.push_back(cell);
        }
        rows.push_back(cells);
    }
    return rows;
}

// With no correction, p50 is the backbone's rate, the band 10^(-+1.6449 (tau^2 + sigma^2)^(1/2))
// = 10^(-+0.82243) about it and the mean p50 exp((0.5 ln 10)^2 / 2); the row of slope 0.05,
// beyond the model's 0.001 to 0.01, is predicted and flagged.
TEST(RegionalPredict, BandAndFlagOutsideTheRanges) {
    std::istringstream text("river,width_m,slope,discharge_m3s,d16_mm,d50_mm,d84_mm,d90_mm,"
                            "bedload_g_s_m\n"
                            "Inside,10,0.005,8,4,12,40,50,3\n"
                            "Steep,10,0.05,8,4,12,40,50,\n");
    const RiverTable table = readRiverTable(text, "two.csv");
    const RegionalPredictions out = predictTable(handModel(), table);
    ASSERT_EQ(out.warnings.size(), 1U);
    EXPECT_NE(out.warnings[0].find("1 row lies outside"), std::string::npos);
    const auto rows = csvRows(out.table.text());
    ASSERT_EQ(rows.size(), 3U);
    const std::vector<std::string>& header = rows[0];
    const auto column = [&](const char* name) {
        return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) -
                                        header.begin());
    };
    const char* expectedFlag[] = {"no", "yes"};
    for (std::size_t r = 1; r < 3; ++r) {
        EXPECT_EQ(rows[r][0], r == 1 ? "Inside" : "Steep");
        const double backbone = std::stod(rows[r][column("backbone_g_s_m")]);
        const double p50 = std::stod(rows[r][column("p50_g_s_m")]);
        EXPECT_GT(backbone, 0.0);
        EXPECT_NEAR(p50, backbone, 1e-12 * backbone);
        EXPECT_NEAR(std::stod(rows[r][column("p05_g_s_m")]),
                    p50 * std::pow(10.0, -0.8224268134757361), 1e-12 * p50);
        EXPECT_NEAR(std::stod(rows[r][column("p95_g_s_m")]),
                    p50 * std::pow(10.0, 0.8224268134757361), 1e-11 * p50);
        const double s = 0.5 * std::log(10.0);
        EXPECT_NEAR(std::stod(rows[r][column("mean_g_s_m")]), p50 * std::exp(0.5 * s * s),
                    1e-12 * p50);
        EXPECT_EQ(rows[r][column("outside_range")], expectedFlag[r - 1]);
    }
}

// The model's file reads back as written, to the bit; a covariance that gives a combination of
// the coefficients a negative variance is refused.
TEST(RegionalPredict, ModelFileReadsBack) {
    RegionalModel m = handModel();
    m.beta << 0.1, -0.25, 1.0 / 3.0, 2.0, -7e-3, 0.6, -1.5;
    m.covariance(1, 1) = m.covariance(2, 2) = 0.1;
    m.covariance(1, 2) = m.covariance(2, 1) = 0.0123;
    m.covariance(0, 0) = 0.5;
    m.tauStandardError = 0.05;
    m.sigmaStandardError = 0.01;
    std::istringstream in(regionalModelTable(m).text());
    const RegionalModel back = readRegionalModel(in, "regional.csv");
    EXPECT_EQ(back.backbone, m.backbone);
    EXPECT_EQ(back.beta, m.beta);
    EXPECT_EQ(back.covariance, m.covariance);
    EXPECT_EQ(back.tau, m.tau);
    EXPECT_EQ(back.sigma, m.sigma);
    EXPECT_EQ(back.ranges[5].minimum, 0.001);
    EXPECT_EQ(back.ranges[5].maximum, 0.01);
    EXPECT_EQ(back.rows, 10U);
    EXPECT_EQ(back.rivers, 2U);

    // A file of a correction without the spline's second term (the earlier fits of a square of
    // the stage) is refused naming the term it lacks.
    std::string older;
    for (const std::string& line : csvLines(regionalModelTable(m).text())) {
        if (line.find("spline2_transport_stage") == std::string::npos) {
            older += line + "\n";
        }
    }
    std::istringstream olderIn(older);
    EXPECT_NE(refusalOf([&] { readRegionalModel(olderIn, "regional.csv"); })
                  .find("regional.csv: the regional model has no coefficient of the term "
                        "\"spline2_transport_stage\""),
              std::string::npos);

    m.covariance(1, 2) = m.covariance(2, 1) = 0.5; // 0.1 0.1 - 0.5^2 < 0
    std::istringstream bad(regionalModelTable(m).text());
    EXPECT_NE(refusalOf([&] { readRegionalModel(bad, "regional.csv"); })
                  .find("regional.csv: the regional model has no covariance that is positive "
                        "semidefinite"),
              std::string::npos);
}

} // namespace
} // namespace tallorn
