#pragma once

// The choice among the calibrated rows of a fit (every formula's calibrations and the power law):
// the best row out of sample and the stack of their predictive distributions (stacking.hpp),
// and the honest score of each choice by nested leave-one-group-out: for each group left out,
// the whole choice made again on the other groups from their own folds (Calibrated's inner
// predictions), and the group then predicted by what that choice takes.
//
// The stack of a set of predictions takes as candidates the rows that predict the most samples
// of a positive load, and the samples that every one of them predicts: a row that lost a fold
// would otherwise be judged on fewer samples than the others. Its prediction of a sample is the
// median of the mixture of the candidates' log-normal distributions, so that its score compares
// with the rows', which are scored by their medians.

#include "analysis/calibration/bedload_calibration.hpp"

#include <cstddef>
#include <vector>

namespace tallorn::calibration {

struct ModelChoice {
    // Per row, the stacking weights of the rows on every sample's out-of-fold prediction; every
    // weight 0 where no row is scored out of sample.
    std::vector<double> weights;
    // The row of the lowest RMS of log10 ratio out of sample (the first of equals); the number
    // of rows when none is scored.
    std::size_t best = 0;
    // The nested scores: each group predicted by the stack, and by the best row, chosen without it.
    LogScores stackOut;
    LogScores bestOut;
    std::size_t stackGroupsScored = 0;
    std::size_t bestGroupsScored = 0;
    std::vector<double> stackNested; // kg/s, of each sample; NaN where not scored
    std::vector<double> bestNested;
};

// The stacking weights of predictions `predicted` with scatters `scatter` (per row, per sample of
// `set`, NaN where a row does not predict a sample): zero for the rows that are not candidates;
// empty when no row predicts a sample of a positive load.
std::vector<double> stackWeightsOf(const std::vector<const std::vector<double>*>& predicted,
                                   const std::vector<const std::vector<double>*>& scatter,
                                   const SampleSet& set);

// The choice among `rows` (fitted or not, each with its folds and nested folds on `set`).
ModelChoice chooseModel(const std::vector<const Calibrated*>& rows, const SampleSet& set);

// The choice among `rows` with one more row `added` that is no calibration of the section (the
// regional model of many rivers): its out-of-fold and nested predictions are kept only at the
// samples that some row of `rows` predicts, so that it never leaves the others out of the stack
// by predicting more samples; the stack's weights (those of `rows`, then the added row's last)
// and nested scores are over all of them, the best row stays the best of `rows`.
ModelChoice chooseModelWith(const std::vector<const Calibrated*>& rows, const Calibrated& added,
                            const SampleSet& set);

} // namespace tallorn::calibration
