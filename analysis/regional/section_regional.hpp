#pragma once

// The regional model at a surveyed section: the capacity of the main channel strip by strip,
// each strip a wide reach of its own depth, with the site's effect estimated from its samples
// and shrunk toward the regional model, and the band of the loads over a flow record.

#include "analysis/regional/regional_model.hpp"
#include "analysis/study/section_study.hpp"
#include "analysis/yield/yield.hpp"
#include "io/field/measurements.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace tallorn {

// The site's effect on log10 of the rate (the random intercept of its river): from no sample the
// regional value 0 with variance tau^2; from n samples the best linear unbiased predictor, their
// mean residual log10(measured / regional median) times n tau^2 / (n tau^2 + sigma^2).
struct SiteEffect {
    std::size_t samples = 0;
    double weight = 0.0;
    double effect = 0.0;   // log10
    double variance = 0.0; // log10^2, left about `effect`
};

// The regional capacity of the section at one discharge, kg/s.
struct RegionalCapacity {
    double discharge = 0.0;
    // The median of the fixed part with the site's effect: the sum over the strips of bed length
    // times the backbone's rate times 10^(x' beta), times 10^effect.
    double median = 0.0;
    // The deviation (log10) of one sample's rate about it: x' Cov x + the site's variance +
    // sigma^2, at the strips' descriptors averaged in log10 with their loads as weights.
    double log10Deviation = 0.0;
    double p05 = 0.0;
    double p95 = 0.0;
    double mean = 0.0; // median exp((s ln 10)^2 / 2)
    // The correction's columns averaged over the strips with their loads as weights.
    Eigen::VectorXd terms;
    // Those averaged descriptors lie outside the model's ranges: the capacity is extrapolated.
    bool outsideRange = false;
};

class SectionRegional {
public:
    // Throws Failure (rejectedInput) when the study has no surface grain-size curve: the
    // descriptors and the backbone read its D16, D50, D84 and D90.
    SectionRegional(const SectionStudy& study, RegionalModel model);

    // At discharge Q > 0, with the site's effect; 0 kg/s at Q = 0. Throws like study.stateAt.
    RegionalCapacity at(double Q) const;

    // Estimates the site's effect from bedload samples of the whole section (kg/s at m3/s);
    // samples without load are left out (their logarithm does not exist).
    void estimateSite(const std::vector<BedloadSample>& samples);
    const SiteEffect& site() const { return site_; }
    const RegionalModel& model() const { return model_; }

    // At discharge Q, the fixed part alone (a river of effect zero): the median and the
    // correction's columns, without the deviations. Throws like study.stateAt.
    RegionalCapacity fixedAt(double Q) const;

private:
    const SectionStudy* study_;
    RegionalModel model_;
    Bed bed_;
    const FormulaInfo* backbone_;
    double d50M_ = 0.0;
    double d84M_ = 0.0;
    SiteEffect site_;
};

// The capacities of the regional model at `discharges`, in their order: what a calibration row
// of the section takes.
std::vector<RegionalCapacity> regionalCapacities(const SectionRegional& section,
                                                 const std::vector<double>& discharges);
// The same at the discharges of a run's results, in their order.
std::vector<RegionalCapacity> regionalCapacities(const SectionRegional& section,
                                                 const std::vector<DischargeResult>& results);

// regional-capacities.csv: discharge_m3s, p05_kg_s, p50_kg_s, p95_kg_s, mean_kg_s,
// outside_range, site_samples, site_weight.
CsvTable regionalCapacityTable(const std::vector<RegionalCapacity>& capacities,
                               const SiteEffect& site);

// The regional model's capacities at every value of a record's capacities (`valueOfStep` of the
// record's steps): the mean over the days of a river whose effect is the site's, median times
// exp((sigma ln 10)^2 / 2), as a formula of one bed named "regional" (calibration "regional",
// or "regional+samples" with the site's samples).
struct RegionalRecord {
    FormulaCapacities capacities;
    std::vector<Eigen::VectorXd> terms; // per value
    std::vector<char> outsideRange;     // per value
};
RegionalRecord regionalOverRecord(const SectionRegional& section, const FlowRecord& record,
                                  const std::vector<std::uint32_t>& valueOfStep,
                                  std::size_t values);

// The bands of the loads: `draws` draws, each of the river's effect (about the site's, with its
// variance) and of the coefficients (their covariance) once for the whole record; the day's own
// scatter within the river averages out over the record and stays in the capacities' mean. The
// record's loads are linear in the capacities, so a draw multiplies them by 10^(u + xbar' db),
// with xbar the correction's columns averaged over the record with the loads as weights.
struct LoadBand {
    std::string quantity; // as yield-bands.csv names it
    std::size_t draws = 0;
    double p05 = 0.0;
    double p50 = 0.0;
    double p95 = 0.0;
};
struct RegionalBands {
    std::size_t draws = 0;
    double shareOutsideRange = 0.0; // of the record's regional load
    std::vector<LoadBand> bands;    // mean_annual_t, record_t, and each year's load
};
RegionalBands regionalBands(const SectionRegional& section, const YieldResult& result,
                            std::size_t formula, const RegionalRecord& record, std::size_t draws,
                            std::uint64_t seed);
// yield-bands.csv of the regional model: the columns of the bootstrap's, the row's calibration
// "regional".
CsvTable regionalBandsTable(const RegionalBands& bands, const std::string& law,
                            const std::string& backbone);

// The summary line of the regional model at a section: the model, its backbone, and how far the
// site's samples move it; `tallorn` prints it and the page of a report shows it.
std::string regionalLine(const SectionRegional& section, const std::string& file);
// The warning of capacities that rest on extrapolation beyond the model's ranges, `where` naming
// where they are marked; empty when none does.
std::string regionalRangeWarning(const std::vector<RegionalCapacity>& capacities,
                                 const std::string& where);

} // namespace tallorn
