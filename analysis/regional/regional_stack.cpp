/*
 * Scores the regional model on a site's samples by leaving groups out, then carries it over flow
 * records as one row of capacities. Residuals are worked out once per sample; a fold only chooses
 * which of them feed groupEffect, so the fixed part is never fitted again. The constructor of
 * RegionalStackRow prepares the folds, the site's effect and the covariance root; means and drawn
 * start from these and both finish in over. The fixed parts, kept by discharge, are the only state
 * that changes afterwards, and fixedAt alone touches them, under the lock.
 */
#include "analysis/regional/regional_stack.hpp"

#include "analysis/yield/record_capacities.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>

namespace tallorn {

namespace {

using calibration::SampleSet;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The site's effect (log10) from the samples of `set` outside the groups `left` (a flag per
// group), their residuals `residual` (NaN where a sample has none).
GroupEffect effectWithout(const SampleSet& set, const std::vector<double>& residual,
                          const std::vector<char>& left, double tau, double sigma) {
    std::vector<double> kept;
    for (std::size_t i = 0; i < residual.size(); ++i) {
        if (left[set.group[i]] == 0 && !std::isnan(residual[i])) {
            kept.push_back(residual[i]);
        }
    }
    return groupEffect(tau, sigma, kept);
}

// The predictions fixed 10^effect of every sample.
std::vector<double> shifted(const std::vector<double>& fixedMedian, double effect) {
    std::vector<double> predicted(fixedMedian.size());
    const double factor = std::pow(10.0, effect);
    for (std::size_t i = 0; i < fixedMedian.size(); ++i) {
        predicted[i] = fixedMedian[i] * factor;
    }
    return predicted;
}

// The RMS of ln max(P, floor) - ln M over the samples of a positive load outside the groups
// `left`, at least minimumScatter; NaN without such a sample.
double scatterWithout(const SampleSet& set, const std::vector<double>& predicted,
                      const std::vector<char>& left) {
    double sum = 0.0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < predicted.size(); ++i) {
        if (left[set.group[i]] == 0 && set.load[i] > 0.0) {
            // A positive floor keeps the logarithm finite where the prediction is zero, so a
            // sample whose fixed median is zero still counts here although it has no residual.
            const double r = std::log(std::max(predicted[i], set.floor)) - std::log(set.load[i]);
            sum = sum + r * r;
            ++n;
        }
    }
    return n == 0 ? nan
                  : std::max(calibration::minimumScatter, std::sqrt(sum / static_cast<double>(n)));
}

// Each group but those of `outside` left out in turn (with them) and predicted from the rest:
// the predictions and scatters of its samples, NaN elsewhere; the count of the groups scored.
std::size_t leaveGroupsOut(const std::vector<double>& fixedMedian, const SampleSet& set,
                           const std::vector<double>& residual, const std::vector<char>& outside,
                           double tau, double sigma, std::vector<double>& out,
                           std::vector<double>& scatter) {
    out.assign(set.load.size(), nan);
    scatter.assign(set.load.size(), nan);
    std::size_t scored = 0;
    for (std::size_t g = 0; g < set.groups; ++g) {
        if (outside[g] != 0) {
            continue;
        }
        bool positive = false;
        for (std::size_t i = 0; i < set.load.size(); ++i) {
            positive = positive || (set.group[i] == g && set.load[i] > 0.0);
        }
        // Starting from a copy of `outside` leaves out both groups of a nested fold: with three
        // groups, outside {0, 1, 0} and g = 0 give {1, 1, 0}, and group 2 alone sets the effect.
        std::vector<char> left = outside;
        left[g] = 1;
        if (!positive) {
            continue;
        }
        const GroupEffect e = effectWithout(set, residual, left, tau, sigma);
        const std::vector<double> predicted = shifted(fixedMedian, e.effect);
        const double s = scatterWithout(set, predicted, left);
        // No kept sample has a positive load, as when the site has a single group; the samples of
        // g stay NaN and the fold is not counted.
        if (std::isnan(s)) {
            continue;
        }
        for (std::size_t i = 0; i < set.load.size(); ++i) {
            if (set.group[i] == g) {
                out[i] = predicted[i];
                scatter[i] = s;
            }
        }
        ++scored;
    }
    return scored;
}

} // namespace

calibration::Calibrated regionalOutOfFold(const std::vector<double>& fixedMedian,
                                          const SampleSet& set, double tau, double sigma) {
    calibration::Calibrated row;
    row.method = calibration::Method::none;
    std::vector<double> residual(set.load.size(), nan);
    for (std::size_t i = 0; i < set.load.size(); ++i) {
        // Both must be positive for the ratio to have a logarithm; otherwise NaN holds the place,
        // so that residuals keep the samples' indices.
        if (set.load[i] > 0.0 && fixedMedian[i] > 0.0) {
            residual[i] = std::log10(set.load[i] / fixedMedian[i]);
        }
    }
    const std::vector<char> none(set.groups, 0);
    const GroupEffect all = effectWithout(set, residual, none, tau, sigma);
    const std::vector<double> predicted = shifted(fixedMedian, all.effect);
    row.in = calibration::logScores(predicted, set);
    row.inScatter = scatterWithout(set, predicted, none);
    row.groupsScored = leaveGroupsOut(fixedMedian, set, residual, none, tau, sigma,
                                      row.outPredicted, row.outScatter);
    row.out = calibration::logScores(row.outPredicted, set);
    row.innerPredicted.resize(set.groups);
    row.innerScatter.resize(set.groups);
    // The remaining groups are predicted again without g, so innerPredicted[g] is NaN at the
    // samples of g itself. With three groups, g = 0 predicts group 1 from 2 and group 2 from 1.
    for (std::size_t g = 0; g < set.groups; ++g) {
        std::vector<char> without = none;
        without[g] = 1;
        leaveGroupsOut(fixedMedian, set, residual, without, tau, sigma, row.innerPredicted[g],
                       row.innerScatter[g]);
    }
    return row;
}

RegionalStackRow::RegionalStackRow(const SectionRegional& section, const SampleSet& set)
    : section_(&section) {
    std::vector<double> fixedMedian;
    fixedMedian.reserve(set.discharge.size());
    for (const double q : set.discharge) {
        fixedMedian.push_back(fixedAt(q).median);
    }
    const RegionalModel& m = section.model();
    outOfFold_ = regionalOutOfFold(fixedMedian, set, m.tau, m.sigma);
    site_ = groupEffect(m.tau, m.sigma, residuals(set));
    // The coefficients' draws through V diag(sqrt(max(lambda, 0))) of the eigen-decomposition of
    // their covariance, which is positive semidefinite.
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(m.covariance);
    // Rounding can leave an eigenvalue slightly below zero, and its square root would turn the
    // draws into NaN, hence the clamp. For standard normal z, root_ * z then has the model's
    // covariance.
    root_ = eigen.eigenvectors() * eigen.eigenvalues().cwiseMax(0.0).cwiseSqrt().asDiagonal();
}

// The lock is held through the section's own calculation, so two threads asking for the same Q do
// not both solve it. The returned reference outlives the lock because map entries keep their
// address and none is erased. A throw from the section stores nothing.
const RegionalCapacity& RegionalStackRow::fixedAt(double Q) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (const auto at = fixed_.find(Q); at != fixed_.end()) {
        return at->second;
    }
    return fixed_.emplace(Q, section_->fixedAt(Q)).first->second;
}

std::vector<double> RegionalStackRow::residuals(const SampleSet& set) const {
    std::vector<double> r;
    for (std::size_t i = 0; i < set.load.size(); ++i) {
        if (!(set.load[i] > 0.0)) {
            continue;
        }
        const double median = fixedAt(set.discharge[i]).median;
        if (median > 0.0) {
            r.push_back(std::log10(set.load[i] / median));
        }
    }
    return r;
}

RecordCapacities RegionalStackRow::over(const FlowRecord& record, double effect,
                                        const Eigen::VectorXd& db) const {
    const RecordDischarges d = recordDischarges(record);
    RecordCapacities result;
    result.valueOfStep = d.valueOfStep;
    result.values = d.discharges.size();
    FormulaCapacities c;
    c.slug = "regional";
    c.calibration = "regional";
    c.sampled = true;
    c.bare.assign(result.values, 0.0);
    c.armour.assign(result.values, 0.0);
    const double sigma = section_->model().sigma * std::log(10.0);
    // The mean of a lognormal is its median times exp(s^2 / 2) with s in natural logarithms: sigma
    // 0.3 gives s = 0.69 and a factor of about 1.27.
    const double dayMean = std::exp(0.5 * sigma * sigma);
    for (std::size_t k = 0; k < d.discharges.size(); ++k) {
        const RegionalCapacity& f = fixedAt(d.discharges[k]);
        // An empty `db` stands for the fitted coefficients; otherwise it needs one entry per
        // column of the terms, and its shift adds to the effect in log10.
        const double shift = db.size() == 0 ? effect : effect + f.terms.dot(db);
        c.bare[k] = f.median * std::pow(10.0, shift) * dayMean;
    }
    result.formulas.push_back(std::move(c));
    return result;
}

RecordCapacities RegionalStackRow::means(const FlowRecord& record) const {
    return over(record, site_.effect, Eigen::VectorXd());
}

RecordCapacities RegionalStackRow::drawn(const FlowRecord& record, const SampleSet& drawnSet,
                                         calibration::DrawGenerator& generator) const {
    const RegionalModel& m = section_->model();
    const GroupEffect e = groupEffect(m.tau, m.sigma, residuals(drawnSet));
    // One output of the shared generator seeds a private engine, so a call advances it by a single
    // step however many deviates it draws.
    std::mt19937_64 random(generator.next());
    std::normal_distribution<double> normal(0.0, 1.0);
    const double u = e.effect + std::sqrt(e.variance) * normal(random);
    Eigen::VectorXd z(root_.cols());
    for (Eigen::Index j = 0; j < z.size(); ++j) {
        z(j) = normal(random);
    }
    return over(record, u, root_ * z);
}

// Members are built in declaration order, each resting on the one before: the section points to
// the study and the row to the section. The row's mutex forbids copying and moving, which would
// leave that pointer at the old section.
RegionalStackSite::RegionalStackSite(std::shared_ptr<const SectionStudy> study_,
                                     RegionalModel model, const std::vector<BedloadSample>& samples)
    : study(std::move(study_)), section(*study, std::move(model)),
      row(section, calibration::sampleSet(samples)) {
    // The row has already read the section, but only its fixed part and model, neither of which
    // this call changes.
    section.estimateSite(samples);
}

} // namespace tallorn
