#pragma once

// Bedload formulas calibrated to measured samples in log space, and scored in sample and out of
// sample, leaving out one group of samples at a time and predicting it from the others.
//
// Every prediction counts as max(P, floor), after any scale, where the floor is one tenth of the
// smallest positive measured load of all the samples (fixed once, whatever samples a fit sees):
// a formula that predicts no motion is then a prediction far below the samples, not a ratio of
// zero. Measured zeros have no logarithm: they stay out of every objective and every score, and
// are counted. The objective of a calibration is the sum, over the samples it sees that have a
// positive load M, of (ln max(P, floor) - ln M)^2, which a fit in log space minimises: its
// predictions are medians, and the smearing factor of Duan (1983, Journal of the American
// Statistical Association 78: 605-610), the mean of exp of the residuals ln M - ln max(P, floor)
// of the fitted samples, turns them into means for a load.
//
// - `none`: the formula as published.
// - `factor`: one factor c on the formula's critical (or reference) value, searched from 0.05 to
//   20 on a grid of ratio 10^(1/20) and refined by golden section in ln c to 1e-4 relative.
// - `factor+scale`: the factor and a multiplier s on the rate together; for each factor the
//   scale that minimises the objective is found in closed form (below), so that the search is
//   over the factor alone.
// - `power`: the sediment rating Q_b = a Q^b, least squares of ln Q_b on ln Q.

#include "analysis/calibration/stacking.hpp"
#include "io/field/measurements.hpp"
#include "io/tables/calibration_file.hpp"

#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace tallorn::calibration {

// The range of the factor on a formula's critical value and the search's resolution.
inline constexpr double factorLowest = 0.05;
inline constexpr double factorHighest = 20.0;
inline constexpr double factorsPerDecade = 20.0; // the grid's ratio is 10^(1/20)
inline constexpr double factorTolerance = 1e-4;  // relative width of the last bracket

// The methods, as fit-calibration.csv names them and its reader reads them back.
using Method = CalibrationMethod;
inline const char* methodName(Method method) {
    return calibrationMethodName(method);
}

// The samples as the calibration takes them: their values, their groups and the floor.
struct SampleSet {
    std::vector<double> discharge;  // m3/s, of each sample in the order of the file
    std::vector<double> load;       // kg/s
    std::vector<std::size_t> group; // of each sample, numbered in the order of their first sample
    std::size_t groups = 0;
    // The groups are the sampling days (the file dates every sample); otherwise the samples that
    // share a discharge, equal as read.
    bool byDate = false;
    // One tenth of the smallest positive measured load, kg/s; NaN when no load is positive.
    double floor = std::numeric_limits<double>::quiet_NaN();
    std::size_t measuredZeros = 0;
};
SampleSet sampleSet(const std::vector<BedloadSample>& samples);

// How predictions, each counted as max(P, floor), compare with the samples of a positive load:
// the shares within a factor 2 and 10 (measured / F <= P <= F * measured), and the median and the
// root mean square of log10(P / measured). Every value is NaN when no sample is scored.
struct LogScores {
    std::size_t samples = 0; // the samples scored
    double withinFactor2 = std::numeric_limits<double>::quiet_NaN();
    double withinFactor10 = std::numeric_limits<double>::quiet_NaN();
    double medianLog10Ratio = std::numeric_limits<double>::quiet_NaN();
    double rmsLog10Ratio = std::numeric_limits<double>::quiet_NaN();
};
// The scores of `predicted` (kg/s, one per sample of `set`) over the samples with a positive load
// whose prediction is not NaN (NaN: a sample of a fold that is not scored).
LogScores logScores(const std::vector<double>& predicted, const SampleSet& set);

// The scatter of the measurement itself: of the pairs of samples of one group, both of a positive
// load, the share whose loads lie within a factor 2 of each other. NaN without such a pair.
struct Scatter {
    std::size_t pairs = 0;
    std::size_t withinFactor2 = 0;
    double share = std::numeric_limits<double>::quiet_NaN();
};
Scatter measurementScatter(const SampleSet& set);

// The bare-bed capacity of one formula at every sample of a set (kg/s, in the order of the
// samples, into `capacities`, resized), with the formula's critical value multiplied by `factor`.
using FactorCapacities = std::function<void(double factor, std::vector<double>& capacities)>;

// One calibration of a formula (or the power law), fitted to every sample and scored.
struct Calibrated {
    Method method = Method::none;
    // Why the calibration cannot be fitted to the samples (a flat objective: every prediction at
    // the floor at every factor; too few discharges for the power law); empty when it was. Then
    // its parameters and its scores in sample are NaN.
    std::string failure;
    double factor = std::numeric_limits<double>::quiet_NaN(); // factor, factor+scale
    double scale = std::numeric_limits<double>::quiet_NaN();  // factor+scale
    double a = std::numeric_limits<double>::quiet_NaN();      // power: kg/s at 1 m3/s
    double b = std::numeric_limits<double>::quiet_NaN();      // power: the exponent
    // Duan's smearing factor of factor+scale and power, dimensionless (>= 1 in log space).
    double smearing = std::numeric_limits<double>::quiet_NaN();
    // The factor's minimum lies at a bound of its search, 0.05 or 20, to the tolerance.
    bool atBound = false;
    LogScores in;  // predicted from all the samples
    LogScores out; // each group predicted from the others, over the groups scored
    // The groups left out and scored: a fold is not scored when the samples it keeps hold fewer
    // than two distinct discharges or no positive load, when the group it leaves out has no
    // positive load (nothing to score), or when its calibration cannot be fitted.
    std::size_t groupsScored = 0;
    // Of each sample of the set, out of sample (NaN where its fold is not scored): the
    // prediction (kg/s, before the floor) and the scatter in ln of the fold that made it, the RMS
    // of ln max(P, floor) - ln M over the samples of a positive load the fold kept (at least
    // minimumScatter): what stacking reads as the row's predictive distribution of the sample.
    std::vector<double> outPredicted;
    std::vector<double> outScatter;
    // The scatter in ln of the fit to every sample, as the folds' (NaN when not fitted).
    double inScatter = std::numeric_limits<double>::quiet_NaN();
    // Duan's smearing factor of the fit to every sample for every method, none and factor too:
    // what the stack multiplies the row's median predictions by (their own loads stay medians).
    double stackSmearing = std::numeric_limits<double>::quiet_NaN();
    // The nested folds: for each group g left out, the predictions and scatters of every other
    // group left out in turn from the samples without g, as outPredicted and outScatter are of
    // all the samples; the factor searched on its grid only. Per group, per sample; empty
    // without the nested folds.
    std::vector<std::vector<double>> innerPredicted;
    std::vector<std::vector<double>> innerScatter;

    bool fitted() const { return failure.empty(); }
};

// The calibrations none, factor and factor+scale of the formula whose capacities `capacities`
// gives, in this order, with their nested folds. `set` must hold a positive load; the capacities
// are asked at factor 1 and at each factor of the grid once, and anew at each point of the golden
// sections.
std::vector<Calibrated> calibrateFormula(const FactorCapacities& capacities, const SampleSet& set);

// The power law Q_b = a Q^b fitted to `set` by least squares of ln Q_b on ln Q over the samples
// of a positive load, with its nested folds.
Calibrated calibratePowerLaw(const SampleSet& set);

// The same as calibrateFormula and calibratePowerLaw with the folds out of sample but without
// the nested folds: what a draw that chooses its own stack refits (innerPredicted empty).
std::vector<Calibrated> foldedFormula(const FactorCapacities& capacities, const SampleSet& set);
Calibrated foldedPowerLaw(const SampleSet& set);

// Calibration `method` of one formula (capacities `capacities`; unused for the power law) fitted
// to every sample of `set` and scored in sample only, without the folds out of sample: what a
// draw of a bootstrap refits.
Calibrated fitCalibration(Method method, const FactorCapacities& capacities, const SampleSet& set);

// The samples of the groups `drawn` of `set` (group numbers, repeats allowed), each drawn group's
// samples once for each time it is drawn, in the order drawn; each copy of a group is a group of
// its own. The floor of `set` is kept: it is fixed once from all the samples. `sampleOf` receives
// for each sample of the result the sample of `set` it copies.
SampleSet resampledGroups(const SampleSet& set, const std::vector<std::size_t>& drawn,
                          std::vector<std::size_t>& sampleOf);

} // namespace tallorn::calibration
