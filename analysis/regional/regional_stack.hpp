#pragma once

// The regional model as one more row of the stack of a site's calibrations. The samples of the
// site are grouped as the calibrations group them; a group left out is predicted by the regional
// model with the site's effect shrunk from the other groups only (the best linear unbiased
// predictor of the river's intercept, n tau^2 / (n tau^2 + sigma^2) times the mean log10
// residual of their samples), and the fold's scatter is, as for a calibrated row, the RMS of
// ln max(P, floor) - ln M over the samples the fold kept. The row then competes for a stacking
// weight with the section's calibrations on the same out-of-fold footing.

#include "analysis/calibration/bedload_calibration.hpp"
#include "analysis/calibration/resampling.hpp"
#include "analysis/regional/section_regional.hpp"

#include <Eigen/Dense>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace tallorn {

// The row's predictions of the samples of `set` from the fixed part of the regional model at
// each sample, `fixedMedian` (kg/s, of a river of effect zero; 0 where the backbone moves
// nothing), with the model's tau and sigma (log10): in sample (the site's effect from every
// group), out of sample (each group from the others) and the nested folds (each group h from the
// groups but h and g, for every g). A fold is scored as a calibrated row's is: its group holds a
// positive load and it keeps one.
calibration::Calibrated regionalOutOfFold(const std::vector<double>& fixedMedian,
                                          const calibration::SampleSet& set, double tau,
                                          double sigma);

// The regional row of the stack at a section: its out-of-fold predictions of the samples, its
// mean capacities over a record and those of a bootstrap draw. The section (and its study) must
// outlive it.
class RegionalStackRow {
public:
    RegionalStackRow(const SectionRegional& section, const calibration::SampleSet& set);

    const calibration::Calibrated& outOfFold() const { return outOfFold_; }
    // The site's effect from all the samples.
    const GroupEffect& site() const { return site_; }

    // The mean capacities over `record` (one bed, `sampled`, named regional): at each distinct
    // discharge the fixed median times 10^effect times exp((sigma ln 10)^2 / 2), the mean over the
    // days of a river whose effect is the site's.
    RecordCapacities means(const FlowRecord& record) const;

    // A bootstrap draw's capacities over `record`: the site's effect estimated again from the
    // draw's samples `drawnSet` (its groups), the river's effect u drawn from its predictive
    // distribution about it (variance tau^2 sigma^2 / (n tau^2 + sigma^2)), and the coefficients
    // from their covariance; each capacity the fixed median times 10^(u + x' db) times the mean
    // over the days. The normal deviates come from a Mersenne twister seeded by the next output
    // of `generator`. Safe on several threads.
    RecordCapacities drawn(const FlowRecord& record, const calibration::SampleSet& drawnSet,
                           calibration::DrawGenerator& generator) const;

private:
    // The fixed part at Q, worked out once (under the lock: the study's solver keeps what it has
    // worked out).
    const RegionalCapacity& fixedAt(double Q) const;
    // The residuals log10(M / fixed median) of the samples of `set` with a positive load and a
    // positive median.
    std::vector<double> residuals(const calibration::SampleSet& set) const;
    RecordCapacities over(const FlowRecord& record, double effect, const Eigen::VectorXd& db) const;

    const SectionRegional* section_;
    calibration::Calibrated outOfFold_;
    GroupEffect site_;
    Eigen::MatrixXd root_; // a square root of the coefficients' covariance
    mutable std::mutex mutex_;
    mutable std::map<double, RegionalCapacity> fixed_;
};

// The regional row of the stack at a section with the site's samples, owning what the row rests
// on: the study, the model at its section (the site's effect from all the samples, as the
// summary names it) and the row itself.
struct RegionalStackSite {
    RegionalStackSite(std::shared_ptr<const SectionStudy> study, RegionalModel model,
                      const std::vector<BedloadSample>& samples);

    std::shared_ptr<const SectionStudy> study;
    SectionRegional section;
    RegionalStackRow row;
};

} // namespace tallorn
