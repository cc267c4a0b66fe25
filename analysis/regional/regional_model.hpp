#pragma once

// The regional model of bed load learnt from samples of many rivers, for a reach without samples
// of its own:
//
//     log10 q_b = log10 q_backbone + b0 + b1 log10 t + b2 log10 q* + b3 log10 (D84/D50)
//                 + b4 log10 S + b5 f1(log10 t) + b6 f2(log10 t) + u_river + e,
//
// with t = theta84 / tau*_m the transport stage of Recking (2013) and f1, f2 the terms of a
// restricted cubic spline: a published formula (the backbone) times a correction that is a smooth
// function of the stage and linear in the logarithms of the other descriptors, at the shear
// stress of the reach's hydraulic radius, with a random intercept per river (scatter tau between
// rivers, sigma within one), fitted by REML. In logarithms theta50 = theta84 (D84/D50) and h/D84 =
// theta84 (s - 1) / S, so the Shields stress of D50 and the relative submergence are carried as
// descriptors (their ranges) but add no column of their own to the correction.

#include "analysis/regional/mixed_model.hpp"
#include "analysis/regional/reach.hpp"
#include "io/tables/csv_table.hpp"
#include "io/tables/river_samples.hpp"

#include <array>
#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace tallorn {

// The one-sided 95 % point of the standard normal distribution: the 90 % interval is the
// median times 10^(-+1.6449 s) on the log10 scale.
inline constexpr double normal95 = 1.6448536269514722;

// A sample of the table, computed: its reach's flow, descriptors, and the rate per unit width of
// every formula of `reachFormulas()` (g/(s m), 0 where a formula moves nothing).
struct RegionalRow {
    std::size_t river = 0; // index into RegionalData::rivers
    ReachFlow flow;
    Descriptors descriptors;
    std::vector<double> formulaRates;
    std::optional<double> measured; // g/(s m)
};

struct RegionalData {
    std::vector<std::string> rivers; // in order of first appearance
    std::vector<RegionalRow> rows;
    std::vector<std::string> warnings;
};

// Computes every sample of `table`. Warns (as a value) of samples whose D16 or D90 do not lie
// outside D50 and D84, whose curve leaves them out.
RegionalData regionalData(const RiverTable& table);

// The names of the correction's columns, the intercept first.
const std::vector<std::string>& correctionTerms();
// The correction's columns of a row: 1; log10 of the transport stage t = theta84 / tau*_m, the
// Shields stress of D84 over Recking's (2013) stress of full mobility (5 S + 0.06)
// (D84/D50)^(4.4 S^(1/2) - 1.5); log10 q*, log10 D84/D50 and log10 S; and the two terms of a
// restricted cubic spline of log10 t (Harrell 2015, Regression Modeling Strategies, 2nd ed.,
// section 2.4.5), so that the correction is a smooth function of the stage, linear in log10 t
// beyond the outer knots (a stage outside the table is carried on by a straight line, not a
// cubic).
Eigen::VectorXd correctionRow(const Descriptors& d);

// The spline's knots in log10 t, fixed before any fit: stages 0.1, 0.32, 1 and 3.2 of full
// mobility, from the start of motion to well-developed transport.
inline constexpr std::array<double, 4> stageKnots = {-1.0, -0.5, 0.0, 0.5};
inline constexpr std::size_t stageSplineTerms = 2;
// theta84 / tau*_m at descriptors `d`.
double transportStage(const Descriptors& d);
// The spline's terms at log10 t.
std::array<double, stageSplineTerms> stageSpline(double log10Stage);

struct DescriptorRange {
    double minimum = 0.0;
    double maximum = 0.0;
};

struct RegionalModel {
    std::string backbone; // the formula's slug
    std::vector<std::string> terms;
    Eigen::VectorXd beta;
    Eigen::MatrixXd covariance;
    double tau = 0.0;
    double sigma = 0.0;
    double tauStandardError = 0.0;
    double sigmaStandardError = 0.0;
    std::array<DescriptorRange, descriptorCount> ranges{};
    std::size_t rows = 0;
    std::size_t rivers = 0;
    std::string table; // the file it was fitted on
};

// The predictive distribution of log10 of the rate at a reach of a river not in the model: the
// median m (log10 g/(s m)) and the deviation s of the fixed part's parameter uncertainty, tau
// and sigma together.
struct RegionalPrediction {
    double log10Median = 0.0;
    double log10Deviation = 0.0;
    double fixedVariance = 0.0; // x' Cov(beta) x
    bool outsideRange = false;
    bool backboneZero = false; // the backbone moves nothing there: every rate is 0

    double quantile(double z) const; // 10^(m + z s), g/(s m)
    double mean() const;             // 10^m exp((s ln 10)^2 / 2), g/(s m)
};

const FormulaInfo& backboneFormula(const RegionalModel& model);

// Fits the model with backbone `formula` (one of reachFormulas()) on the rivers of `data` for
// which `use` is true (all when empty). Throws Failure (rejectedInput) for a sample without a
// positive measured rate, naming its line, and when the backbone moves nothing at a sample.
RegionalModel fitRegionalModel(const RegionalData& data, const FormulaInfo& formula,
                               const std::vector<char>& useRiver = {});

// The prediction at descriptors `d` where the backbone gives `backboneRate` (g/(s m)).
RegionalPrediction predictRegional(const RegionalModel& model, const Descriptors& d,
                                   double backboneRate);

// The prediction at a sample of the table.
RegionalPrediction predictRow(const RegionalModel& model, const RegionalRow& row);

// The scores of predictions against measured rates: the shares within a factor 2 and 10, the
// median and the root mean square of log10 (predicted / measured) over the samples predicted
// above zero, the share of samples inside the 90 % predictive interval (when there is one), the
// count of samples predicted zero, and the share of rivers whose median log10 ratio lies
// within a factor 2.
struct RegionalScore {
    std::string model;
    std::size_t samples = 0;
    std::size_t zero = 0;
    double withinTwo = 0.0;
    double withinTen = 0.0;
    double medianLog10Ratio = 0.0;
    double rmsLog10Ratio = 0.0;
    std::optional<double> coverage90;
    double riversWithinTwo = 0.0;
    // The share within a factor 2 were each river's effect known (tau = 0): the log10 ratios less
    // their river's mean, the scatter within the rivers alone, which caps the share within a
    // factor 2 of any fixed part; a river with a sample predicted zero counts none.
    double withinTwoRiverKnown = 0.0;
    // The shares within a factor 2 and 10 and inside the interval with every river weighing
    // alike: the mean over the rivers of each river's own share (a river of 300 samples and one
    // of 5 count the same).
    double withinTwoByRiver = 0.0;
    double withinTenByRiver = 0.0;
    std::optional<double> coverage90ByRiver;
};

// One prediction of a sample held out: median (g/(s m)) and, for a model with a band, its 90 %
// interval.
struct HeldOutPrediction {
    double median = 0.0;
    std::optional<double> p05;
    std::optional<double> p95;
};

RegionalScore scorePredictions(const std::string& name, const RegionalData& data,
                               const std::vector<HeldOutPrediction>& predictions);

// Leave one river out: each river predicted by the model fitted on the others.
std::vector<HeldOutPrediction> leaveOneRiverOut(const RegionalData& data,
                                                const FormulaInfo& formula);
// The same of the backbone alone: the formula times one factor with the scatter between and
// within rivers (the model with the intercept only).
std::vector<HeldOutPrediction> leaveOneRiverOutBackboneAlone(const RegionalData& data,
                                                             const FormulaInfo& formula);
// The same of an ordinary least-squares regression of log10 q_b on the correction's columns,
// with its prediction interval.
std::vector<HeldOutPrediction> leaveOneRiverOutLogLinear(const RegionalData& data);

// The fit of `regional fit`: the backbone chosen among the formulas that move grains at every
// sample by the share within a factor 2 left one river out, the model fitted on every river,
// and the scores of every candidate side by side.
struct RegionalFit {
    RegionalModel model;
    std::vector<RegionalScore> scores;
    std::vector<std::string> warnings;
};
RegionalFit fitRegional(const RiverTable& table);

// regional.csv: item, value, standard_error, minimum, maximum, text.
CsvTable regionalModelTable(const RegionalModel& model);
// regional-scores.csv.
CsvTable regionalScoresTable(const std::vector<RegionalScore>& scores);
// Reads regional.csv back. Throws Failure (rejectedInput) "FILE, line N: ..." for what it cannot
// read, and when an item is missing.
RegionalModel readRegionalModel(std::istream& in, const std::string& fileName);
RegionalModel readRegionalModelFile(const std::string& path);

// regional-predictions.csv: the input columns, then the reach's depth, velocity and
// descriptors, the backbone's rate, p05, p50, p95 and the mean, outside_range. Warnings: the
// count of rows outside the model's ranges.
struct RegionalPredictions {
    CsvTable table;
    std::vector<std::string> warnings;
};
RegionalPredictions predictTable(const RegionalModel& model, const RiverTable& table);

} // namespace tallorn
