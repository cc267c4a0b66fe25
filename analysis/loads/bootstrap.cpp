#include "analysis/loads/bootstrap.hpp"

#include "analysis/calibration/resampling.hpp"
#include "util/error.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace tallorn {

namespace {

using calibration::Calibrated;
using calibration::Method;
using calibration::SampleSet;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The distinct discharges of a record, each computed once, and the value of each step.
struct RecordValues {
    std::vector<double> discharges;
    std::vector<std::uint32_t> valueOfStep;
};

RecordValues recordValues(const FlowRecord& record) {
    RecordValues values;
    std::map<double, std::uint32_t> indexOf;
    values.valueOfStep.assign(record.steps.size(), RecordCapacities::noValue);
    for (std::size_t i = 0; i < record.steps.size(); ++i) {
        const FlowStep& step = record.steps[i];
        if (step.gap()) {
            continue;
        }
        const auto [entry, inserted] = indexOf.try_emplace(
            step.discharge, static_cast<std::uint32_t>(values.discharges.size()));
        if (inserted) {
            values.discharges.push_back(step.discharge);
        }
        values.valueOfStep[i] = entry->second;
    }
    return values;
}

// The section under one roughness and what every draw of that roughness shares: the states of
// the samples' and of the record's distinct discharges.
struct RatedStates {
    double kMain = nan; // the constant coefficient it was rated with; NaN: the options' own
    std::unique_ptr<SectionStudy> study;
    const StudyFormula* formula = nullptr; // the calibration's, of `study`; none for the power law
    calibration::SampleStates samples;
    std::vector<SectionState> record; // of each distinct discharge; a dry state at Q = 0
};

// What the draws share and each draw's work.
class Bootstrap {
public:
    Bootstrap(const RunInputs& inputs, const StudyOptions& options,
              const calibration::FieldData& field, const FlowRecord& record,
              const YieldOptions& yieldOptions, const DrawnCalibration& drawn,
              const BootstrapSettings& settings)
        : inputs_(inputs), options_(options), field_(field), record_(record),
          yieldOptions_(yieldOptions), drawn_(drawn), settings_(settings),
          set_(calibration::sampleSet(field.samples)), values_(recordValues(record)) {
        if (std::isnan(set_.floor)) {
            throw Failure(FailureKind::rejectedInput,
                          "a bootstrap needs samples of a positive load to calibrate");
        }
        largestSampled_ = *std::max_element(set_.discharge.begin(), set_.discharge.end());
        refits_ = drawn_.law == "constant" && !field_.gaugings.empty();
        if (refits_) {
            StudyOptions constant = options_;
            constant.resistance = Resistance::constant;
            constant.kMain.reset();
            constantStudy_ = std::make_unique<SectionStudy>(inputs_, constant);
        }
    }

    DrawQuantities draw(std::uint64_t i, std::unique_ptr<RatedStates>& cached) const {
        calibration::DrawGenerator generator(settings_.seed, i);
        std::vector<std::size_t> sampleOf;
        const SampleSet drawnSet = calibration::resampledGroups(
            set_, calibration::drawWithReplacement(generator, set_.groups), sampleOf);
        double k = nan;
        if (refits_) {
            std::vector<Gauging> gaugings;
            for (const std::size_t g :
                 calibration::drawWithReplacement(generator, field_.gaugings.size())) {
                gaugings.push_back(field_.gaugings[g]);
            }
            k = calibration::fitConstantCoefficient(*constantStudy_, gaugings);
        }
        const RatedStates& rated = ratedFor(k, cached);
        DrawQuantities q;
        if (drawn_.law == "constant") {
            q.kMain = rated.study->profile().kMain;
        }
        const Calibrated fitted = calibrate(rated, drawnSet, sampleOf);
        if (!fitted.fitted()) {
            return q;
        }
        q.factor = fitted.factor;
        q.scale = fitted.scale;
        q.a = fitted.a;
        q.b = fitted.b;
        loads(rated, fitted, q);
        return q;
    }

private:
    // The section rated for coefficient k (NaN: as the options rate it), from `cached` when it
    // was rated so for an earlier draw on this thread.
    const RatedStates& ratedFor(double k, std::unique_ptr<RatedStates>& cached) const {
        const bool same =
            cached && (std::isnan(k) ? std::isnan(cached->kMain) : cached->kMain == k);
        if (same) {
            return *cached;
        }
        auto rated = std::make_unique<RatedStates>();
        rated->kMain = k;
        StudyOptions options = options_;
        options.formula = drawn_.formula;
        if (drawn_.law == "vpe") {
            options.resistance = Resistance::vpe;
            options.kMain.reset();
        } else {
            options.resistance = Resistance::constant;
            if (!std::isnan(k)) {
                options.kMain = k;
            }
        }
        rated->study = std::make_unique<SectionStudy>(inputs_, options);
        const SectionStudy& study = *rated->study;
        if (drawn_.formula != nullptr) {
            for (const StudyFormula& f : study.formulas()) {
                if (f.info == drawn_.formula) {
                    rated->formula = &f;
                }
            }
            if (rated->formula == nullptr) {
                throw Failure(FailureKind::rejectedInput,
                              std::string("the formula ") + drawn_.formula->name +
                                  " of the calibration is not computed for this section");
            }
            rated->samples = calibration::sampleStates(study, set_.discharge);
        }
        rated->record.reserve(values_.discharges.size());
        for (const double Q : values_.discharges) {
            rated->record.push_back(Q > 0.0 ? study.stateAt(Q) : SectionState{});
        }
        cached = std::move(rated);
        return *cached;
    }

    Calibrated calibrate(const RatedStates& rated, const SampleSet& drawnSet,
                         const std::vector<std::size_t>& sampleOf) const {
        if (drawn_.formula == nullptr) {
            return calibration::fitCalibration(Method::power, {}, drawnSet);
        }
        const calibration::FactorCapacities all =
            calibration::factorCapacities(*rated.study, *rated.formula, rated.samples);
        std::vector<double> ofAll;
        const calibration::FactorCapacities drawnCapacities = [&](double factor,
                                                                  std::vector<double>& capacities) {
            all(factor, ofAll);
            capacities.resize(sampleOf.size());
            for (std::size_t j = 0; j < sampleOf.size(); ++j) {
                capacities[j] = ofAll[sampleOf[j]];
            }
        };
        return calibration::fitCalibration(drawn_.method, drawnCapacities, drawnSet);
    }

    // The loads over the record of the calibration `fitted`: its capacity at each distinct
    // discharge, times its scale and smearing factor (means, not medians), into the quantities.
    void loads(const RatedStates& rated, const Calibrated& fitted, DrawQuantities& q) const {
        const double multiplier = (std::isnan(fitted.scale) ? 1.0 : fitted.scale) *
                                  (std::isnan(fitted.smearing) ? 1.0 : fitted.smearing);
        FormulaCapacities capacities;
        capacities.slug = drawn_.formula != nullptr ? drawn_.formula->slug : "power";
        capacities.surface = drawn_.formula != nullptr && drawn_.formula->beds == Beds::surface;
        capacities.bare.reserve(values_.discharges.size());
        std::optional<StudyFormula> calibrated;
        if (drawn_.formula != nullptr) {
            calibrated =
                withCriticalFactor(*rated.formula, std::isnan(fitted.factor) ? 1.0 : fitted.factor);
        }
        for (std::size_t v = 0; v < values_.discharges.size(); ++v) {
            const double Q = values_.discharges[v];
            double rate = 0.0;
            if (Q > 0.0) {
                rate = calibrated ? rated.study->capacityIn(rated.record[v], *calibrated).bare
                                  : fitted.a * std::pow(Q, fitted.b);
            }
            capacities.bare.push_back(rate * multiplier);
        }
        capacities.armour.assign(values_.discharges.size(), 0.0);
        RecordCapacities record;
        record.valueOfStep = values_.valueOfStep;
        record.values = values_.discharges.size();
        record.formulas.push_back(std::move(capacities));
        record.surveyTopDischarge = rated.study->surveyTopDischarge();
        const YieldResult result = computeYield(record_, std::move(record), yieldOptions_);
        const BedSummary& bed = result.summaries.front().bare;
        q.meanAnnual = bed.meanAnnual;
        q.record = bed.record;
        q.effective = bed.effectiveDischarge;
        q.halfLoad = bed.halfLoadDischarge;
        double above = 0.0;
        for (std::size_t i = 0; i < result.record.steps.size(); ++i) {
            if (!result.record.steps[i].gap() &&
                result.record.steps[i].discharge > largestSampled_) {
                above += result.stepLoad(0, i).bare;
            }
        }
        q.shareAboveSampled = bed.record > 0.0 ? above / bed.record : nan;
    }

    const RunInputs& inputs_;
    const StudyOptions& options_;
    const calibration::FieldData& field_;
    const FlowRecord& record_;
    const YieldOptions& yieldOptions_;
    const DrawnCalibration& drawn_;
    const BootstrapSettings& settings_;
    SampleSet set_;
    RecordValues values_;
    double largestSampled_ = nan;
    bool refits_ = false;
    std::unique_ptr<SectionStudy> constantStudy_; // the constant law to refit on each draw
};

Band bandOf(const char* quantity, const std::vector<DrawQuantities>& draws,
            double DrawQuantities::*member) {
    std::vector<double> values;
    values.reserve(draws.size());
    for (const DrawQuantities& d : draws) {
        values.push_back(d.*member);
    }
    Band band;
    band.quantity = quantity;
    band.draws = static_cast<std::size_t>(
        std::count_if(values.begin(), values.end(), [](double v) { return !std::isnan(v); }));
    if (band.draws > 0) {
        band.p05 = *calibration::percentile(values, 0.05);
        band.p50 = *calibration::percentile(values, 0.50);
        band.p95 = *calibration::percentile(values, 0.95);
    }
    return band;
}

} // namespace

BootstrapResult bootstrapLoads(const RunInputs& inputs, const StudyOptions& options,
                               const calibration::FieldData& field, const FlowRecord& record,
                               const YieldOptions& yieldOptions,
                               const DrawnCalibration& calibration,
                               const BootstrapSettings& settings) {
    const Bootstrap bootstrap(inputs, options, field, record, yieldOptions, calibration, settings);
    BootstrapResult result;
    result.calibration = calibration;
    result.draws.resize(settings.draws);
    // The draws in as many consecutive blocks as threads; each draw's numbers are its own, so
    // the blocks may run in any order.
    const std::size_t parts =
        std::max<std::size_t>(1, std::min<std::size_t>(settings.threads, settings.draws));
    std::vector<std::exception_ptr> errors(parts);
    const auto work = [&](std::size_t p) {
        try {
            std::unique_ptr<RatedStates> cached;
            for (std::size_t i = settings.draws * p / parts; i < settings.draws * (p + 1) / parts;
                 ++i) {
                result.draws[i] = bootstrap.draw(i, cached);
            }
        } catch (...) {
            errors[p] = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    for (std::size_t p = 1; p < parts; ++p) {
        workers.emplace_back(work, p);
    }
    work(0);
    for (std::thread& worker : workers) {
        worker.join();
    }
    for (const std::exception_ptr& error : errors) {
        if (error) {
            std::rethrow_exception(error);
        }
    }
    result.bands = {
        bandOf("mean_annual_t", result.draws, &DrawQuantities::meanAnnual),
        bandOf("record_t", result.draws, &DrawQuantities::record),
        bandOf("effective_discharge_m3s", result.draws, &DrawQuantities::effective),
        bandOf("half_load_discharge_m3s", result.draws, &DrawQuantities::halfLoad),
        bandOf("load_share_above_sampled", result.draws, &DrawQuantities::shareAboveSampled),
        bandOf("k_main", result.draws, &DrawQuantities::kMain),
        bandOf("factor", result.draws, &DrawQuantities::factor),
        bandOf("scale", result.draws, &DrawQuantities::scale),
        bandOf("a", result.draws, &DrawQuantities::a),
        bandOf("b", result.draws, &DrawQuantities::b),
    };
    return result;
}

CsvTable bandsTable(const BootstrapResult& result) {
    CsvTable table(
        {"law", "formula", "bed", "calibration", "quantity", "draws", "p05", "p50", "p95"});
    const DrawnCalibration& c = result.calibration;
    for (const Band& band : result.bands) {
        table.row();
        if (c.formula != nullptr) {
            table.cell(c.law);
            table.cell(std::string(c.formula->slug));
            table.cell(std::string(c.formula->beds == Beds::surface ? "surface" : "bare"));
        } else {
            table.emptyCell();
            table.emptyCell();
            table.emptyCell();
        }
        table.cell(std::string(calibration::methodName(c.method)));
        table.cell(band.quantity);
        table.cell(static_cast<double>(band.draws));
        for (const double v : {band.p05, band.p50, band.p95}) {
            if (std::isnan(v)) {
                table.emptyCell();
            } else {
                table.cell(v);
            }
        }
    }
    return table;
}

} // namespace tallorn
