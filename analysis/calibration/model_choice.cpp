/*
 * Ranks calibrated rows by the RMS of their log10 ratios, blends them by stacking weights, and
 * scores both choices on groups held out of them. bestOf and stackWeightsOf read pointers to
 * per-sample vectors, so the same code serves the out-of-fold predictions and the inner
 * predictions made for one group. chooseModel runs them once on the former for the reported
 * choice, then once per group on the latter for the nested scores. chooseModelWith runs
 * chooseModel without and with an added row and merges the two results. A NaN marks a sample
 * without a prediction.
 */
#include "analysis/calibration/model_choice.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

namespace tallorn::calibration {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A vector shorter than the samples, even an empty one, counts as predicting nothing past its end.
// The load is read first and without a bound check, so i must be a sample of the set.
bool predicts(const std::vector<double>& predicted, const SampleSet& set, std::size_t i) {
    return set.load[i] > 0.0 && i < predicted.size() && !std::isnan(predicted[i]);
}

// The row of the lowest RMS of log10 ratio of `predicted` (the first of equals); rows.size()
// when none has a score.
std::size_t bestOf(const std::vector<const std::vector<double>*>& predicted, const SampleSet& set) {
    std::size_t best = predicted.size();
    double least = nan;
    for (std::size_t k = 0; k < predicted.size(); ++k) {
        const double rms = logScores(*predicted[k], set).rmsLog10Ratio;
        // The first scored row is let in by the test on best, since a comparison with the initial
        // NaN is false. The strict less-than keeps the first of equals: RMS values 0.30, 0.25,
        // 0.25 give row 1.
        if (!std::isnan(rms) && (best == predicted.size() || rms < least)) {
            best = k;
            least = rms;
        }
    }
    return best;
}

} // namespace

std::vector<double> stackWeightsOf(const std::vector<const std::vector<double>*>& predicted,
                                   const std::vector<const std::vector<double>*>& scatter,
                                   const SampleSet& set) {
    const std::size_t n = set.load.size();
    std::vector<std::size_t> count(predicted.size(), 0);
    for (std::size_t k = 0; k < predicted.size(); ++k) {
        for (std::size_t i = 0; i < n; ++i) {
            count[k] += predicts(*predicted[k], set, i) ? 1 : 0;
        }
    }
    // max_element returns the end iterator on an empty range, which must not be dereferenced,
    // hence the test for no rows.
    const std::size_t most = predicted.empty() ? 0 : *std::max_element(count.begin(), count.end());
    if (most == 0) {
        return {};
    }
    std::vector<std::size_t> candidates;
    for (std::size_t k = 0; k < predicted.size(); ++k) {
        if (count[k] == most) {
            candidates.push_back(k);
        }
    }
    std::vector<std::size_t> samples;
    for (std::size_t i = 0; i < n; ++i) {
        // Equal counts do not mean equal samples: of 10 samples, a row lacking sample 3 and
        // another lacking sample 7 both count 9 but share only 8.
        bool all = true;
        for (const std::size_t k : candidates) {
            all = all && predicts(*predicted[k], set, i);
        }
        if (all) {
            samples.push_back(i);
        }
    }
    std::vector<StackCandidate> stacked(candidates.size());
    std::vector<double> lnMeasured;
    lnMeasured.reserve(samples.size());
    for (const std::size_t i : samples) {
        lnMeasured.push_back(std::log(set.load[i]));
    }
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        for (const std::size_t i : samples) {
            // Raising the prediction to the floor keeps a predicted zero from becoming minus
            // infinity in the log, given a positive floor.
            stacked[c].lnPredicted.push_back(
                std::log(std::max((*predicted[candidates[c]])[i], set.floor)));
            stacked[c].scatter.push_back((*scatter[candidates[c]])[i]);
        }
    }
    const StackWeights found = stackingWeights(stacked, lnMeasured);
    // The weights found are per candidate; they go back to the rows' own positions, and the other
    // rows keep 0.
    std::vector<double> weights(predicted.size(), 0.0);
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        weights[candidates[c]] = found.weights[c];
    }
    return weights;
}

ModelChoice chooseModel(const std::vector<const Calibrated*>& rows, const SampleSet& set) {
    ModelChoice choice;
    const std::size_t n = set.load.size();
    std::vector<const std::vector<double>*> out;
    std::vector<const std::vector<double>*> outScatter;
    for (const Calibrated* row : rows) {
        out.push_back(&row->outPredicted);
        outScatter.push_back(&row->outScatter);
    }
    choice.best = bestOf(out, set);
    choice.weights = stackWeightsOf(out, outScatter, set);
    if (choice.weights.empty()) {
        choice.weights.assign(rows.size(), 0.0);
    }
    choice.stackNested.assign(n, nan);
    choice.bestNested.assign(n, nan);
    // Declared outside the loop because the pointer lists of each group may hold its address.
    const std::vector<double> none;
    for (std::size_t g = 0; g < set.groups; ++g) {
        std::vector<const std::vector<double>*> inner;
        std::vector<const std::vector<double>*> innerScatter;
        for (const Calibrated* row : rows) {
            // A row without a fold for this group gets the empty vector instead of being skipped,
            // so that best and weights still index rows and out.
            const bool has = g < row->innerPredicted.size();
            inner.push_back(has ? &row->innerPredicted[g] : &none);
            innerScatter.push_back(has ? &row->innerScatter[g] : &none);
        }
        const std::size_t best = bestOf(inner, set);
        const std::vector<double> weights = stackWeightsOf(inner, innerScatter, set);
        bool bestScored = false;
        bool stackScored = false;
        for (std::size_t i = 0; i < n; ++i) {
            if (set.group[i] != g || !(set.load[i] > 0.0)) {
                continue;
            }
            // best equals rows.size() when no row is scored, so this bound has to be tested before
            // out[best] is read.
            if (best < rows.size() && predicts(*out[best], set, i)) {
                choice.bestNested[i] = (*out[best])[i];
                bestScored = true;
            }
            // The stack chosen without the group, each row's distribution of the group as its
            // fold without the group predicts it; rows that cannot predict it are left out.
            std::vector<double> w;
            std::vector<double> lnMedian;
            std::vector<double> scatter;
            double sum = 0.0;
            for (std::size_t k = 0; k < weights.size(); ++k) {
                if (weights[k] > 0.0 && predicts(*out[k], set, i)) {
                    w.push_back(weights[k]);
                    lnMedian.push_back(std::log(std::max((*out[k])[i], set.floor)));
                    scatter.push_back((*outScatter[k])[i]);
                    sum = sum + weights[k];
                }
            }
            if (w.empty()) {
                continue;
            }
            // The weights of the rows left over are scaled to sum to 1 again: of 0.5, 0.3 and 0.2,
            // losing the second leaves a sum of 0.7 and gives about 0.714 and 0.286.
            for (double& v : w) {
                v = v / sum;
            }
            choice.stackNested[i] = mixtureMedian(w, lnMedian, scatter);
            stackScored = true;
        }
        // A group counts once, however many of its samples were scored.
        choice.bestGroupsScored += bestScored ? 1 : 0;
        choice.stackGroupsScored += stackScored ? 1 : 0;
    }
    choice.stackOut = logScores(choice.stackNested, set);
    choice.bestOut = logScores(choice.bestNested, set);
    return choice;
}

ModelChoice chooseModelWith(const std::vector<const Calibrated*>& rows, const Calibrated& added,
                            const SampleSet& set) {
    const ModelChoice own = chooseModel(rows, set);
    // The added row where some row predicts too: out of sample, and in each nested fold.
    Calibrated kept = added;
    // Blanks predictions only: the scatters can stay, as they are read only where a prediction
    // exists. If the rows all predict the same 8 of 10 samples, an added row with all 10 would be
    // the sole candidate of the stack; cut to those 8 it ties with them.
    const auto keep = [&](std::vector<double>& predicted,
                          const std::function<const std::vector<double>*(const Calibrated&)>& of) {
        for (std::size_t i = 0; i < predicted.size(); ++i) {
            bool any = false;
            for (const Calibrated* row : rows) {
                const std::vector<double>* p = of(*row);
                any = any || (p != nullptr && i < p->size() && !std::isnan((*p)[i]));
            }
            if (!any) {
                predicted[i] = nan;
            }
        }
    };
    keep(kept.outPredicted, [](const Calibrated& c) { return &c.outPredicted; });
    for (std::size_t g = 0; g < kept.innerPredicted.size(); ++g) {
        keep(kept.innerPredicted[g], [g](const Calibrated& c) {
            return g < c.innerPredicted.size() ? &c.innerPredicted[g] : nullptr;
        });
    }
    std::vector<const Calibrated*> all = rows;
    all.push_back(&kept);
    ModelChoice with = chooseModel(all, set);
    // These four fields describe one choice and are replaced together. best still refers to rows,
    // so rows.size() means that none is scored, although weights has an entry for the added row at
    // that index.
    with.best = own.best;
    with.bestOut = own.bestOut;
    with.bestGroupsScored = own.bestGroupsScored;
    with.bestNested = own.bestNested;
    return with;
}

} // namespace tallorn::calibration
