#pragma once

// The main-channel roughness of a surveyed section against gauged water surfaces, under a
// constant Strickler coefficient (fitted on a grid) and under the variable-power equation, and
// the bare-bed capacity of every formula the input allows against measured bedload samples
// under both laws: scored as published, and calibrated to the samples (bedload_calibration.hpp)
// beside the samples' own power law.

#include "analysis/calibration/bedload_calibration.hpp"
#include "analysis/calibration/model_choice.hpp"
#include "analysis/calibration/residuals.hpp"
#include "analysis/calibration/scores.hpp"
#include "analysis/study/section_study.hpp"
#include "core/transport/registry.hpp"
#include "io/field/measurements.hpp"

#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tallorn::calibration {

// The range and resolution of the fitted main-channel coefficient, m^(1/3)/s.
inline constexpr double kLowest = 5.0;
inline constexpr double kHighest = 100.0;
inline constexpr double kResolution = 0.01;

// An RMS of the water-surface residuals of the fitted constant coefficient above this (m) says
// that the gaugings and the section do not agree, whatever the roughness.
inline constexpr double doubtfulRms = 0.3;

// One entry of a rating curve.
struct CurvePoint {
    double elevation = 0.0; // water surface, m
    double discharge = 0.0; // m3/s
};

// What one resistance law gives at the gaugings and at the samples, or why it gives nothing.
struct LawFit {
    std::string name; // "constant" or "vpe"
    // Why the law cannot be evaluated at these measurements (its study threw, the main channel
    // is dry at the largest gauging); empty when it was. A law with a failure has no results:
    // wse, loads, scores and curve are empty.
    std::string failure;
    double kMain = 0.0;      // the fitted coefficient, or the vpe one at the largest gauging
    std::vector<double> wse; // computed at each gauging, m
    ResidualStatistics residuals{};
    std::vector<std::vector<double>> loads; // per formula, bare-bed capacity at each sample, kg/s
    std::vector<FormulaScores> scores;      // per formula; empty without samples
    std::vector<CurvePoint> curve;          // the rating curve of the law in stage order
    // The D84 of the variable-power law, m; NaN for the constant law, which reads none.
    double d84 = std::numeric_limits<double>::quiet_NaN();
    // Per formula, its calibrations to the samples: none, factor and factor+scale. Empty without
    // a sample of a positive load.
    std::vector<std::vector<Calibrated>> calibrations;

    bool computed() const { return failure.empty(); }
};

// The measurements and the files they came from, which the refusals name.
struct FieldData {
    std::vector<Gauging> gaugings;
    std::string gaugingsFile;
    std::vector<BedloadSample> samples; // may be empty
    std::string samplesFile;
};

struct FitResult {
    double kBefore = 0.0;                     // the coefficient the section was prepared with
    ResidualStatistics before{};              // its residuals at the gaugings
    std::vector<CurvePoint> d90Curve;         // constant coefficient 21.1 / d90^(1/6), stage order
    std::size_t ratings = 0;                  // ratings of the section the search took
    std::vector<const FormulaInfo*> formulas; // the formulas of `loads` and `scores`, in order
    std::vector<MissingFormula> missing;      // formulas the input does not allow
    // The samples whose measured load is zero: they have no ratio of predicted to measured, so
    // they stay out of every geometric mean (and are within no factor).
    std::size_t measuredZeros = 0;
    std::vector<LawFit> laws; // the constant law, then the vpe
    // The samples as the calibrations take them (groups, floor), the power law fitted to them and
    // the scatter of the measurement within the groups. `calibrated` is false without a sample of
    // a positive load, and then the laws have no calibrations and `power` none either.
    SampleSet sampleSet;
    bool calibrated = false;
    Calibrated power;
    Scatter scatter;
    // The choice among the calibrations, per row in the order of calibrationRows (every law's
    // formulas' none, factor and factor+scale, then the power law): the stacking weights, the
    // best row, and the nested scores of both choices.
    ModelChoice choice;
    // What makes the fit doubtful: the constant coefficient at a bound of its search, or an RMS
    // of its residuals above doubtfulRms, with the likely causes. Texts without "warning: ".
    std::vector<std::string> warnings;
};

// The fit of one section in two steps, so that the warnings of the inputs are known before the
// measurements are read.
class SectionFit {
public:
    // Reads and prepares the section of `directory` under a constant coefficient (the resistance
    // law of `options` is overridden: both laws are computed). Throws what SectionStudy throws.
    SectionFit(const std::string& directory, const StudyOptions& options);
    // The same on inputs read or given elsewhere.
    SectionFit(RunInputs inputs, const StudyOptions& options);

    const std::vector<std::string>& warnings() const { return constant_.inputs().warnings; }
    const FlowData& flowData() const { return constant_.flowData(); }

    // Checks every measurement against the section and fits both laws. Without gaugings the
    // constant law keeps the section's own coefficient (21.1 / d90^(1/6), or the one given) and
    // the samples are calibrated under it and under the variable-power law. A law that cannot be
    // evaluated keeps its reason in LawFit::failure, and the other law its results. Throws
    // Failure(rejectedInput) naming the file and line of a gauging below the survey or of a
    // measured discharge outside the rating curve of the section as prepared, and when neither
    // law can be evaluated.
    // The formulas are calibrated on up to `threads` threads; the numbers do not depend on them.
    FitResult fit(const FieldData& field, unsigned threads = 1) const;

private:
    StudyOptions options_;
    SectionStudy constant_;
};

// SectionFit(directory, options).fit(field).
FitResult fitSection(const std::string& directory, const StudyOptions& options,
                     const FieldData& field);

// The states of the section of a study at the distinct discharges of some samples, and the
// state of each sample.
struct SampleStates {
    std::vector<SectionState> states;
    std::vector<std::size_t> of; // of sample i, an index into `states`
};
SampleStates sampleStates(const SectionStudy& study, const std::vector<double>& discharges);

// The bare-bed capacities of `formula` at the samples of `states` for any factor on its critical
// value: each state is solved once, and each factor re-integrates the strips of every state with
// the rate made for it (withCriticalFactor). The references must outlive the function.
FactorCapacities factorCapacities(const SectionStudy& study, const StudyFormula& formula,
                                  const SampleStates& states);

// The constant main-channel coefficient (m^(1/3)/s, to kResolution within kLowest to kHighest)
// whose water surfaces at `gaugings` have the least RMS residual, on the prepared profile of
// `constant` (a study under the constant law); `ratings`, when given, counts the ratings of the
// section it took.
double fitConstantCoefficient(const SectionStudy& constant, const std::vector<Gauging>& gaugings,
                              std::size_t* ratings = nullptr);

// The same search over the lattice of kResolution alone, for a misfit of the coefficient's
// lattice index n (k = n kResolution) that a caller may remember between searches: the grid of
// 5, then a golden section on the indices within 5 of its best, then the neighbours of the least.
// On a smooth misfit it ends where fitConstantCoefficient ends.
double searchConstantCoefficient(const std::function<double(long long index)>& misfit);

// The water surfaces at `gaugings` of the section of `constant` rated with the constant
// coefficient k on its prepared profile; nothing when a gauging lies outside its rating curve.
std::optional<std::vector<double>> gaugedSurfaces(const SectionStudy& constant, double k,
                                                  const std::vector<Gauging>& gaugings);

// The rating curve of `table` in stage order (entries of equal elevation in discharge order).
std::vector<CurvePoint> stageOrderedCurve(const ReleaseLookup& table);

} // namespace tallorn::calibration
