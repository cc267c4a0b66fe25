#include "analysis/calibration/bedload_calibration.hpp"

#include "analysis/calibration/fit_search.hpp"
#include "util/number_text.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace tallorn::calibration {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The samples a fit sees: mask[i] for sample i.
using Mask = std::vector<char>;

// What a calibration fitted to some of the samples gives: its parameters, or why it has none.
struct Fit {
    std::string failure;
    double factor = 1.0;
    double scale = 1.0;
    double lnA = nan;
    double b = nan;
    bool atBound = false;

    bool fitted() const { return failure.empty(); }
};

// The logarithms of the measured loads and the floor, and the objective of a calibration on the
// samples of a mask.
class Objective {
public:
    explicit Objective(const SampleSet& set) : set_(set), lnFloor_(std::log(set.floor)) {
        lnLoad_.reserve(set.load.size());
        for (const double m : set.load) {
            lnLoad_.push_back(m > 0.0 ? std::log(m) : nan);
        }
    }

    const SampleSet& set() const { return set_; }
    double floor() const { return set_.floor; }
    // Whether sample i counts in an objective of `mask`: seen by it, with a positive load.
    bool counts(const Mask& mask, std::size_t i) const {
        return mask[i] != 0 && set_.load[i] > 0.0;
    }

    // The sum of (ln max(s P, floor) - ln M)^2 over the samples of `mask` with a positive load.
    double misfit(const std::vector<double>& predicted, double scale, const Mask& mask) const {
        double sum = 0.0;
        for (std::size_t i = 0; i < predicted.size(); ++i) {
            if (counts(mask, i)) {
                const double r = std::log(std::max(scale * predicted[i], set_.floor)) - lnLoad_[i];
                sum = sum + r * r;
            }
        }
        return sum;
    }

    // The scale s > 0 that minimises the misfit of `predicted` on `mask`, in closed form, or
    // NaN when no counted prediction is positive (every scale gives the same misfit).
    //
    // In u = ln s, a sample with P > 0 lies above the floor for u > t = ln floor - ln P, where
    // its term is (u - d)^2 with d = ln M - ln P, and is the constant (ln floor - ln M)^2 below
    // (d > t since the floor lies below every positive load). With the samples ordered by t,
    // between two consecutive t the samples above the floor are a fixed set and the misfit a
    // parabola whose least value is at the mean of their d, held inside the interval: the least
    // of these candidates over every interval is the minimum.
    double bestScale(const std::vector<double>& predicted, const Mask& mask) const {
        struct Term {
            double t;
            double d;
            double below; // the term while below the floor
        };
        std::vector<Term> terms;
        double atFloor = 0.0;
        for (std::size_t i = 0; i < predicted.size(); ++i) {
            if (!counts(mask, i)) {
                continue;
            }
            const double below = (lnFloor_ - lnLoad_[i]) * (lnFloor_ - lnLoad_[i]);
            if (predicted[i] > 0.0) {
                const double lnP = std::log(predicted[i]);
                terms.push_back({lnFloor_ - lnP, lnLoad_[i] - lnP, below});
            } else {
                atFloor = atFloor + below;
            }
        }
        if (terms.empty()) {
            return nan;
        }
        std::stable_sort(terms.begin(), terms.end(),
                         [](const Term& x, const Term& y) { return x.t < y.t; });
        double inactive = 0.0;
        for (const Term& term : terms) {
            inactive = inactive + term.below;
        }
        double sumD = 0.0;
        double sumD2 = 0.0;
        double bestU = 0.0;
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t k = 0; k < terms.size(); ++k) {
            inactive = inactive - terms[k].below;
            sumD = sumD + terms[k].d;
            sumD2 = sumD2 + terms[k].d * terms[k].d;
            const auto n = static_cast<double>(k + 1);
            const double high =
                k + 1 < terms.size() ? terms[k + 1].t : std::numeric_limits<double>::infinity();
            const double u = std::min(std::max(sumD / n, terms[k].t), high);
            const double value = n * u * u - 2.0 * u * sumD + sumD2 + inactive + atFloor;
            if (value < best) {
                best = value;
                bestU = u;
            }
        }
        return std::exp(bestU);
    }

    // The logarithms of predictions `predicted` (-inf for none above zero), and the samples
    // with P > 0 in the order of t = ln floor - ln P (stable), as bestScale orders its terms:
    // what the nested folds, which search the grid only, read at each factor of the grid.
    struct Logs {
        std::vector<double> lnP;
        std::vector<std::size_t> byT;
    };
    Logs logsOf(const std::vector<double>& predicted) const {
        Logs logs;
        for (std::size_t i = 0; i < predicted.size(); ++i) {
            logs.lnP.push_back(predicted[i] > 0.0 ? std::log(predicted[i])
                                                  : -std::numeric_limits<double>::infinity());
            if (predicted[i] > 0.0) {
                logs.byT.push_back(i);
            }
        }
        std::stable_sort(logs.byT.begin(), logs.byT.end(), [&](std::size_t a, std::size_t b) {
            return lnFloor_ - logs.lnP[a] < lnFloor_ - logs.lnP[b];
        });
        return logs;
    }
    // The misfit of the predictions of `logs` times e^lnScale: each term (max(ln s + ln P,
    // ln floor) - ln M)^2.
    double misfit(const Logs& logs, double lnScale, const Mask& mask) const {
        double sum = 0.0;
        for (std::size_t i = 0; i < logs.lnP.size(); ++i) {
            if (counts(mask, i)) {
                const double r = std::max(lnScale + logs.lnP[i], lnFloor_) - lnLoad_[i];
                sum = sum + r * r;
            }
        }
        return sum;
    }
    // bestScale of the predictions of `logs`, its terms taken in their order; ln of the scale.
    double bestLnScale(const Logs& logs, const Mask& mask) const {
        double atFloor = 0.0;
        double inactive = 0.0;
        std::size_t terms = 0;
        for (std::size_t i = 0; i < logs.lnP.size(); ++i) {
            if (!counts(mask, i)) {
                continue;
            }
            const double below = (lnFloor_ - lnLoad_[i]) * (lnFloor_ - lnLoad_[i]);
            if (std::isinf(logs.lnP[i])) {
                atFloor = atFloor + below;
            } else {
                inactive = inactive + below;
                ++terms;
            }
        }
        if (terms == 0) {
            return nan;
        }
        std::vector<std::size_t> counted;
        counted.reserve(terms);
        for (const std::size_t i : logs.byT) {
            if (counts(mask, i)) {
                counted.push_back(i);
            }
        }
        double sumD = 0.0;
        double sumD2 = 0.0;
        double bestU = 0.0;
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t k = 0; k < counted.size(); ++k) {
            const std::size_t i = counted[k];
            const double t = lnFloor_ - logs.lnP[i];
            const double d = lnLoad_[i] - logs.lnP[i];
            inactive = inactive - (lnFloor_ - lnLoad_[i]) * (lnFloor_ - lnLoad_[i]);
            sumD = sumD + d;
            sumD2 = sumD2 + d * d;
            const double high = k + 1 < counted.size() ? lnFloor_ - logs.lnP[counted[k + 1]]
                                                       : std::numeric_limits<double>::infinity();
            const auto n = static_cast<double>(k + 1);
            const double u = std::min(std::max(sumD / n, t), high);
            const double value = n * u * u - 2.0 * u * sumD + sumD2 + inactive + atFloor;
            if (value < best) {
                best = value;
                bestU = u;
            }
        }
        return bestU;
    }

    // The smearing factor of predictions `predicted` times `scale`: the mean of exp(ln M -
    // ln max(s P, floor)) over the samples of `mask` with a positive load.
    double smearing(const std::vector<double>& predicted, double scale, const Mask& mask) const {
        double sum = 0.0;
        std::size_t n = 0;
        for (std::size_t i = 0; i < predicted.size(); ++i) {
            if (counts(mask, i)) {
                sum = sum +
                      std::exp(lnLoad_[i] - std::log(std::max(scale * predicted[i], set_.floor)));
                ++n;
            }
        }
        return n > 0 ? sum / static_cast<double>(n) : nan;
    }

private:
    const SampleSet& set_;
    double lnFloor_;
    std::vector<double> lnLoad_;
};

// Why the samples of `mask` cannot be fitted at all: fewer than two distinct discharges, or no
// positive load; empty when they can.
std::string unfittable(const SampleSet& set, const Mask& mask) {
    std::vector<double> discharges;
    bool positive = false;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        if (mask[i] != 0) {
            discharges.push_back(set.discharge[i]);
            positive = positive || set.load[i] > 0.0;
        }
    }
    std::sort(discharges.begin(), discharges.end());
    if (std::unique(discharges.begin(), discharges.end()) - discharges.begin() < 2) {
        return "fewer than two distinct discharges";
    }
    return positive ? std::string() : std::string("no positive load");
}

// The factors of the grid: 0.05 times 10^(i/20) below 20, then 20.
std::vector<double> factorGrid() {
    std::vector<double> grid;
    for (int i = 0;; ++i) {
        const double c = factorLowest * std::pow(10.0, i / factorsPerDecade);
        if (!(c < factorHighest * (1.0 - factorTolerance))) {
            break;
        }
        grid.push_back(c);
    }
    grid.push_back(factorHighest);
    return grid;
}

// The calibrations of one formula: its capacities at the factors of the grid worked out once,
// and the fits of factor and factor+scale on any mask.
class FormulaCalibration {
public:
    FormulaCalibration(const FactorCapacities& capacities, const Objective& objective)
        : capacities_(capacities), objective_(objective), grid_(factorGrid()) {
        for (const double c : grid_) {
            gridCapacities_.push_back(&at(c));
            gridLogs_.push_back(objective_.logsOf(*gridCapacities_.back()));
        }
        published_ = &at(1.0);
    }

    const std::vector<double>& published() const { return *published_; }

    // The capacities at factor c, worked out once for each factor: the golden sections of folds
    // that start from the same bracket share their first points.
    const std::vector<double>& at(double c) {
        const auto [entry, added] = known_.try_emplace(c);
        if (added) {
            capacities_(c, entry->second);
        }
        return entry->second;
    }

    // The factor (and with `withScale` the scale) fitted to the samples of `mask`; with
    // `gridOnly` the grid's best factor, whose capacities are known already.
    Fit fit(const Mask& mask, bool withScale, bool gridOnly = false) {
        // The misfit at capacities P: with the scale, at the best scale for them.
        const auto misfitOf = [&](const std::vector<double>& P) {
            if (!withScale) {
                return objective_.misfit(P, 1.0, mask);
            }
            const double s = objective_.bestScale(P, mask);
            return std::isnan(s) ? nan : objective_.misfit(P, s, mask);
        };
        // On the grid alone, the logarithms of its capacities, taken once.
        const auto gridMisfitOf = [&](std::size_t i) {
            if (!gridOnly) {
                return misfitOf(*gridCapacities_[i]);
            }
            if (!withScale) {
                return objective_.misfit(gridLogs_[i], 0.0, mask);
            }
            const double u = objective_.bestLnScale(gridLogs_[i], mask);
            return std::isnan(u) ? nan : objective_.misfit(gridLogs_[i], u, mask);
        };
        std::vector<double> gridMisfit(grid_.size());
        std::size_t best = 0;
        bool varies = false;
        bool allAtFloor = true;
        for (std::size_t i = 0; i < grid_.size(); ++i) {
            const std::vector<double>& capacities = *gridCapacities_[i];
            gridMisfit[i] = gridMisfitOf(i);
            for (std::size_t j = 0; j < capacities.size() && allAtFloor; ++j) {
                allAtFloor = !(mask[j] != 0 && capacities[j] > objective_.floor());
            }
            if (!std::isnan(gridMisfit[i]) &&
                (std::isnan(gridMisfit[best]) || gridMisfit[i] < gridMisfit[best])) {
                best = i;
            }
            varies = varies || !(gridMisfit[i] == gridMisfit[0]);
        }
        Fit fit;
        if (withScale ? std::isnan(gridMisfit[best]) : !varies) {
            const std::string range = " at every factor from " + printedNumber(factorLowest) +
                                      " to " + printedNumber(factorHighest);
            fit.failure = withScale    ? "the formula predicts no motion at any sample" + range
                          : allAtFloor ? "every prediction stands at the floor (" +
                                             printedNumber(objective_.floor()) + " kg/s)" + range
                                       : "the misfit does not change with the factor" + range;
            return fit;
        }
        if (gridOnly) {
            fit.factor = grid_[best];
            fit.scale = withScale ? objective_.bestScale(*gridCapacities_[best], mask) : 1.0;
            fit.atBound = best == 0 || best + 1 == grid_.size();
            return fit;
        }
        // The golden section between the neighbours of the grid's least misfit, in ln c.
        const std::size_t low = best > 0 ? best - 1 : 0;
        const std::size_t high = best + 1 < grid_.size() ? best + 1 : best;
        // The factor taken is the least misfit the search evaluated, which lies inside its last
        // bracket, or the grid's when that is less: its capacities are known already.
        double bestX = nan;
        double bestMisfit = std::numeric_limits<double>::infinity();
        goldenSection(std::log(grid_[low]), std::log(grid_[high]), std::log1p(factorTolerance),
                      [&](double x) {
                          const double misfit = misfitOf(at(std::exp(x)));
                          if (misfit < bestMisfit) {
                              bestMisfit = misfit;
                              bestX = x;
                          }
                          return misfit;
                      });
        double c = grid_[best];
        const std::vector<double>* capacities = gridCapacities_[best];
        if (!std::isnan(bestX) && !(gridMisfit[best] < bestMisfit)) {
            c = std::exp(bestX);
            capacities = &at(c);
        }
        const double scale = withScale ? objective_.bestScale(*capacities, mask) : 1.0;
        fit.factor = c;
        fit.scale = scale;
        fit.atBound = (best == 0 && c <= factorLowest * (1.0 + factorTolerance)) ||
                      (best + 1 == grid_.size() && c >= factorHighest / (1.0 + factorTolerance));
        return fit;
    }

private:
    const FactorCapacities& capacities_;
    const Objective& objective_;
    std::vector<double> grid_;
    // The capacities at each factor asked so far; the grid's and the published formula's are
    // among them (a map does not move its values).
    std::map<double, std::vector<double>> known_;
    std::vector<const std::vector<double>*> gridCapacities_;
    std::vector<Objective::Logs> gridLogs_;
    const std::vector<double>* published_ = nullptr;
};

// The power law fitted to the samples of `mask` with a positive load.
Fit powerFit(const SampleSet& set, const Mask& mask) {
    std::vector<double> x;
    std::vector<double> y;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        if (mask[i] != 0 && set.load[i] > 0.0) {
            x.push_back(std::log(set.discharge[i]));
            y.push_back(std::log(set.load[i]));
        }
    }
    Fit fit;
    fit.failure = "fewer than two distinct discharges with a positive load";
    if (x.size() < 2) {
        return fit;
    }
    double meanX = 0.0;
    double meanY = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        meanX = meanX + x[i];
        meanY = meanY + y[i];
    }
    meanX = meanX / static_cast<double>(x.size());
    meanY = meanY / static_cast<double>(y.size());
    double sxx = 0.0;
    double sxy = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sxx = sxx + (x[i] - meanX) * (x[i] - meanX);
        sxy = sxy + (x[i] - meanX) * (y[i] - meanY);
    }
    if (!(sxx > 0.0)) {
        return fit;
    }
    fit.failure.clear();
    fit.b = sxy / sxx;
    fit.lnA = meanY - fit.b * meanX;
    return fit;
}

double powerPrediction(const Fit& fit, double discharge) {
    return std::exp(fit.lnA + fit.b * std::log(discharge));
}

// The fit of a mask, with the factor searched on its grid only (`gridOnly`) or refined.
using FitOn = std::function<Fit(const Mask&, bool gridOnly)>;
using Predict = std::function<std::vector<double>(const Fit&)>;

// The scatter in ln of `predicted` over the samples of `mask` with a positive load: the RMS of
// ln max(P, floor) - ln M, at least minimumScatter.
double foldScatter(const Objective& objective, const std::vector<double>& predicted,
                   const Mask& mask) {
    const SampleSet& set = objective.set();
    double sum = 0.0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < predicted.size(); ++i) {
        if (objective.counts(mask, i)) {
            const double r = std::log(std::max(predicted[i], set.floor)) - std::log(set.load[i]);
            sum = sum + r * r;
            ++n;
        }
    }
    return n == 0 ? nan : std::max(minimumScatter, std::sqrt(sum / static_cast<double>(n)));
}

// Each group of `within` but `outside` left out in turn and predicted from the other samples of
// `within`: the predictions and scatters of the samples left out (NaN elsewhere) and the count
// of the groups scored.
std::size_t leaveOneGroupOut(const Objective& objective, const Mask& within, std::size_t outside,
                             const FitOn& fitOn, const Predict& predict, bool gridOnly,
                             std::vector<double>& out, std::vector<double>& scatter) {
    const SampleSet& set = objective.set();
    out.assign(set.load.size(), nan);
    scatter.assign(set.load.size(), nan);
    std::size_t scored = 0;
    for (std::size_t g = 0; g < set.groups; ++g) {
        if (g == outside) {
            continue;
        }
        Mask kept = within;
        bool leftPositive = false;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            if (set.group[i] == g) {
                kept[i] = 0;
                leftPositive = leftPositive || set.load[i] > 0.0;
            }
        }
        if (!leftPositive || !unfittable(set, kept).empty()) {
            continue;
        }
        const Fit fold = fitOn(kept, gridOnly);
        if (!fold.fitted()) {
            continue;
        }
        const std::vector<double> predicted = predict(fold);
        const double s = foldScatter(objective, predicted, kept);
        for (std::size_t i = 0; i < kept.size(); ++i) {
            if (set.group[i] == g) {
                out[i] = predicted[i];
                scatter[i] = s;
            }
        }
        ++scored;
    }
    return scored;
}

// A calibration fitted on all samples and on each fold: `fitOn` fits a mask, `predict` gives
// the predictions of every sample from a fit. With `outOfSample` the folds and the nested folds.
Calibrated calibrated(Method method, const Objective& objective, const FitOn& fitOn,
                      const Predict& predict, bool outOfSample = true, bool nested = true) {
    const SampleSet& set = objective.set();
    Calibrated result;
    result.method = method;
    const Mask all(set.load.size(), 1);
    const Fit whole = fitOn(all, false);
    if (!whole.fitted()) {
        result.failure = whole.failure;
    } else {
        const std::vector<double> predicted = predict(whole);
        result.in = logScores(predicted, set);
        if (method == Method::factor || method == Method::factorScale) {
            result.factor = whole.factor;
            result.atBound = whole.atBound;
        }
        if (method == Method::factorScale) {
            result.scale = whole.scale;
        }
        if (method == Method::power) {
            result.a = std::exp(whole.lnA);
            result.b = whole.b;
        }
        // The predictions already carry the scale.
        result.stackSmearing = objective.smearing(predicted, 1.0, all);
        result.inScatter = foldScatter(objective, predicted, all);
        if (method == Method::factorScale || method == Method::power) {
            result.smearing = result.stackSmearing;
        }
    }
    if (!outOfSample) {
        return result;
    }
    // Each group left out in turn and predicted from the others.
    result.groupsScored = leaveOneGroupOut(objective, all, set.groups, fitOn, predict, false,
                                           result.outPredicted, result.outScatter);
    result.out = logScores(result.outPredicted, set);
    if (!nested) {
        return result;
    }
    // And within each fold, each of the other groups left out in turn.
    result.innerPredicted.resize(set.groups);
    result.innerScatter.resize(set.groups);
    for (std::size_t g = 0; g < set.groups; ++g) {
        Mask kept(set.load.size(), 1);
        for (std::size_t i = 0; i < kept.size(); ++i) {
            kept[i] = set.group[i] == g ? 0 : 1;
        }
        leaveOneGroupOut(objective, kept, g, fitOn, predict, true, result.innerPredicted[g],
                         result.innerScatter[g]);
    }
    return result;
}

// The median of `values` (sorted here): the middle value, or the mean of the two middle ones.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

bool withinFactor(double a, double b, double factor) {
    return b / factor <= a && a <= factor * b;
}

} // namespace

SampleSet sampleSet(const std::vector<BedloadSample>& samples) {
    SampleSet set;
    set.byDate = !samples.empty() && !samples.front().date.empty();
    std::map<std::string, std::size_t> days;
    std::map<double, std::size_t> discharges;
    double smallest = std::numeric_limits<double>::infinity();
    for (const BedloadSample& s : samples) {
        set.discharge.push_back(s.discharge);
        set.load.push_back(s.load);
        const std::size_t next = set.groups;
        const std::size_t group = set.byDate ? days.emplace(s.date, next).first->second
                                             : discharges.emplace(s.discharge, next).first->second;
        set.groups += group == next ? 1 : 0;
        set.group.push_back(group);
        if (s.load > 0.0) {
            smallest = std::min(smallest, s.load);
        } else {
            ++set.measuredZeros;
        }
    }
    if (std::isfinite(smallest)) {
        set.floor = smallest / 10.0;
    }
    return set;
}

LogScores logScores(const std::vector<double>& predicted, const SampleSet& set) {
    LogScores scores;
    std::vector<double> ratios;
    std::size_t within2 = 0;
    std::size_t within10 = 0;
    double sumOfSquares = 0.0;
    for (std::size_t i = 0; i < predicted.size(); ++i) {
        const double m = set.load[i];
        if (!(m > 0.0) || std::isnan(predicted[i])) {
            continue;
        }
        const double p = std::max(predicted[i], set.floor);
        within2 += withinFactor(p, m, 2.0) ? 1 : 0;
        within10 += withinFactor(p, m, 10.0) ? 1 : 0;
        // The difference of the logarithms: the ratio of two extreme rates could overflow.
        const double r = std::log10(p) - std::log10(m);
        ratios.push_back(r);
        sumOfSquares = sumOfSquares + r * r;
    }
    scores.samples = ratios.size();
    if (ratios.empty()) {
        return scores;
    }
    const auto n = static_cast<double>(ratios.size());
    scores.withinFactor2 = static_cast<double>(within2) / n;
    scores.withinFactor10 = static_cast<double>(within10) / n;
    scores.rmsLog10Ratio = std::sqrt(sumOfSquares / n);
    scores.medianLog10Ratio = median(std::move(ratios));
    return scores;
}

Scatter measurementScatter(const SampleSet& set) {
    Scatter scatter;
    for (std::size_t i = 0; i < set.load.size(); ++i) {
        for (std::size_t j = i + 1; j < set.load.size(); ++j) {
            if (set.group[i] != set.group[j] || !(set.load[i] > 0.0) || !(set.load[j] > 0.0)) {
                continue;
            }
            ++scatter.pairs;
            scatter.withinFactor2 += withinFactor(set.load[i], set.load[j], 2.0) ? 1 : 0;
        }
    }
    if (scatter.pairs > 0) {
        scatter.share =
            static_cast<double>(scatter.withinFactor2) / static_cast<double>(scatter.pairs);
    }
    return scatter;
}

namespace {

// Calibration `method` of a formula, with or without its folds out of sample.
Calibrated formulaCalibration(Method method, const Objective& objective,
                              FormulaCalibration& formula, bool outOfSample, bool nested = true) {
    if (method == Method::none) {
        return calibrated(
            Method::none, objective, [](const Mask&, bool) { return Fit{}; },
            [&](const Fit&) { return formula.published(); }, outOfSample, nested);
    }
    const bool withScale = method == Method::factorScale;
    return calibrated(
        method, objective,
        [&](const Mask& mask, bool gridOnly) { return formula.fit(mask, withScale, gridOnly); },
        [&](const Fit& fit) {
            std::vector<double> predicted = formula.at(fit.factor);
            for (double& p : predicted) {
                p = fit.scale * p;
            }
            return predicted;
        },
        outOfSample, nested);
}

Calibrated powerCalibration(const Objective& objective, bool outOfSample, bool nested = true) {
    const SampleSet& set = objective.set();
    return calibrated(
        Method::power, objective, [&](const Mask& mask, bool) { return powerFit(set, mask); },
        [&](const Fit& fit) {
            std::vector<double> predicted;
            predicted.reserve(set.discharge.size());
            for (const double q : set.discharge) {
                predicted.push_back(powerPrediction(fit, q));
            }
            return predicted;
        },
        outOfSample, nested);
}

} // namespace

std::vector<Calibrated> calibrateFormula(const FactorCapacities& capacities, const SampleSet& set) {
    const Objective objective(set);
    FormulaCalibration formula(capacities, objective);
    std::vector<Calibrated> rows;
    for (const Method method : {Method::none, Method::factor, Method::factorScale}) {
        rows.push_back(formulaCalibration(method, objective, formula, true));
    }
    return rows;
}

Calibrated calibratePowerLaw(const SampleSet& set) {
    return powerCalibration(Objective(set), true);
}

std::vector<Calibrated> foldedFormula(const FactorCapacities& capacities, const SampleSet& set) {
    const Objective objective(set);
    FormulaCalibration formula(capacities, objective);
    std::vector<Calibrated> rows;
    for (const Method method : {Method::none, Method::factor, Method::factorScale}) {
        rows.push_back(formulaCalibration(method, objective, formula, true, false));
    }
    return rows;
}

Calibrated foldedPowerLaw(const SampleSet& set) {
    return powerCalibration(Objective(set), true, false);
}

Calibrated fitCalibration(Method method, const FactorCapacities& capacities, const SampleSet& set) {
    const Objective objective(set);
    if (method == Method::power) {
        return powerCalibration(objective, false);
    }
    FormulaCalibration formula(capacities, objective);
    return formulaCalibration(method, objective, formula, false);
}

SampleSet resampledGroups(const SampleSet& set, const std::vector<std::size_t>& drawn,
                          std::vector<std::size_t>& sampleOf) {
    SampleSet result;
    result.byDate = set.byDate;
    result.floor = set.floor;
    sampleOf.clear();
    for (const std::size_t g : drawn) {
        for (std::size_t i = 0; i < set.group.size(); ++i) {
            if (set.group[i] != g) {
                continue;
            }
            sampleOf.push_back(i);
            result.discharge.push_back(set.discharge[i]);
            result.load.push_back(set.load[i]);
            result.group.push_back(result.groups);
            result.measuredZeros += set.load[i] > 0.0 ? 0 : 1;
        }
        ++result.groups;
    }
    return result;
}

} // namespace tallorn::calibration
