#include "analysis/loads/bootstrap.hpp"

#include "analysis/calibration/resampling.hpp"
#include "analysis/calibration/residuals.hpp"
#include "analysis/yield/calibrated_loads.hpp"
#include "util/error.hpp"
#include "util/parallel.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tallorn {

namespace {

using calibration::Calibrated;
using calibration::Method;
using calibration::SampleSet;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The section under one roughness and what every draw of that roughness shares: the states of
// the samples' and of the record's distinct discharges (with the survey's top discharge), and
// the capacities at the samples at each factor asked so far. Made on one thread; afterwards only
// read, and `atFactor` grown under its lock (a value once in the map never changes).
struct RatedStates {
    std::unique_ptr<SectionStudy> study;
    const StudyFormula* formula = nullptr; // the calibration's, of `study`; none for the power law
    calibration::SampleStates samples;
    RecordStates record; // the record's distinct discharges and the states there
    std::mutex mutex;
    std::map<double, std::vector<double>> atFactor; // of every sample, in the order of the set
};

// What the draws remember, shared by the threads: the water surfaces at the gaugings and the
// rated section for each coefficient of the lattice asked so far (the options' own roughness
// under `ownRoughness`). Each is worked out outside the lock and kept by the first thread that
// finishes it; the same coefficient gives the same numbers on any thread, so no draw depends on
// which thread worked out what it reads.
class Memory {
public:
    static constexpr long long ownRoughness = std::numeric_limits<long long>::min();

    template <typename Make>
    const std::optional<std::vector<double>>& gaugedWse(long long n, Make make) {
        return remembered(gaugedWse_, n, make);
    }
    template <typename Make> RatedStates& rated(long long n, Make make) {
        return *remembered(rated_, n, make);
    }

private:
    template <typename Map, typename Make>
    typename Map::mapped_type& remembered(Map& map, long long n, Make make) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (const auto at = map.find(n); at != map.end()) {
                return at->second;
            }
        }
        typename Map::mapped_type made = make();
        const std::lock_guard<std::mutex> lock(mutex_);
        return map.try_emplace(n, std::move(made)).first->second;
    }

    std::mutex mutex_;
    std::map<long long, std::optional<std::vector<double>>> gaugedWse_;
    std::map<long long, std::unique_ptr<RatedStates>> rated_;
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
          set_(calibration::sampleSet(field.samples)) {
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
            constantStudy_ = std::make_unique<const SectionStudy>(inputs_, constant);
        }
        if (settings_.transfer != nullptr && settings_.transfer->line) {
            // The gauge's own record, which each draw moves by its own line.
            gauge_ = record_;
            for (std::size_t i = 0; i < gauge_.steps.size(); ++i) {
                gauge_.steps[i].discharge = record_.gaugeDischarge.at(i);
            }
            gauge_.gaugeDischarge.clear();
        }
    }

    DrawQuantities draw(std::uint64_t i, Memory& memory) const {
        calibration::DrawGenerator generator(settings_.seed, i);
        std::vector<std::size_t> sampleOf;
        const SampleSet drawnSet = calibration::resampledGroups(
            set_, calibration::drawWithReplacement(generator, set_.groups), sampleOf);
        long long lattice = Memory::ownRoughness;
        if (refits_) {
            const std::vector<std::size_t> gauged =
                calibration::drawWithReplacement(generator, field_.gaugings.size());
            lattice = std::llround(refit(gauged, memory) / calibration::kResolution);
        }
        std::optional<FlowRecord> moved;
        if (!gauge_.steps.empty()) {
            const RecordTransfer& transfer = *settings_.transfer;
            const Move1Line line =
                fitMove1(transfer.common,
                         calibration::drawWithReplacement(generator, transfer.common.years));
            moved = moveByLine(gauge_, transfer.section, line);
        }
        RatedStates& rated = ratedFor(lattice, memory);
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
        loads(rated, fitted, moved ? &*moved : nullptr, q);
        return q;
    }

private:
    // The constant coefficient fitted to the gaugings `gauged` (indices, with repeats): the
    // least RMS residual on the lattice of the fit's resolution, each coefficient's surfaces at
    // the gaugings worked out once a thread.
    double refit(const std::vector<std::size_t>& gauged, Memory& memory) const {
        std::vector<double> computed(gauged.size());
        std::vector<double> measured(gauged.size());
        for (std::size_t j = 0; j < gauged.size(); ++j) {
            measured[j] = field_.gaugings[gauged[j]].wse;
        }
        return calibration::searchConstantCoefficient([&](long long n) {
            const std::optional<std::vector<double>>& wse = memory.gaugedWse(n, [&] {
                // Read only: the surfaces are solved on a section rated anew from its profile.
                return calibration::gaugedSurfaces(
                    *constantStudy_, static_cast<double>(n) * calibration::kResolution,
                    field_.gaugings);
            });
            if (!wse) {
                return nan;
            }
            for (std::size_t j = 0; j < gauged.size(); ++j) {
                computed[j] = (*wse)[gauged[j]];
            }
            return waterSurfaceResiduals(computed, measured).rms;
        });
    }

    // The section rated for the coefficient of lattice index `lattice` (ownRoughness: as the
    // options rate it), rated once a thread.
    RatedStates& ratedFor(long long lattice, Memory& memory) const {
        return memory.rated(lattice, [&] { return rate(lattice); });
    }

    std::unique_ptr<RatedStates> rate(long long lattice) const {
        auto rated = std::make_unique<RatedStates>();
        StudyOptions options = options_;
        options.formula = drawn_.formula;
        if (drawn_.law == "vpe") {
            options.resistance = Resistance::vpe;
            options.kMain.reset();
        } else {
            options.resistance = Resistance::constant;
            if (lattice != Memory::ownRoughness) {
                options.kMain = static_cast<double>(lattice) * calibration::kResolution;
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
        rated->record =
            drawn_.formula != nullptr ? recordStates(study, record_) : recordStates(record_);
        return rated;
    }

    // The calibration refitted to the drawn samples; the capacities at every sample at a factor
    // are worked out once for each rated section.
    Calibrated calibrate(RatedStates& rated, const SampleSet& drawnSet,
                         const std::vector<std::size_t>& sampleOf) const {
        if (drawn_.formula == nullptr) {
            return calibration::fitCalibration(Method::power, {}, drawnSet);
        }
        const calibration::FactorCapacities all =
            calibration::factorCapacities(*rated.study, *rated.formula, rated.samples);
        const calibration::FactorCapacities drawnCapacities = [&](double factor,
                                                                  std::vector<double>& capacities) {
            const std::vector<double>* known = nullptr;
            {
                const std::lock_guard<std::mutex> lock(rated.mutex);
                if (const auto at = rated.atFactor.find(factor); at != rated.atFactor.end()) {
                    known = &at->second;
                }
            }
            if (known == nullptr) {
                std::vector<double> made;
                all(factor, made);
                const std::lock_guard<std::mutex> lock(rated.mutex);
                known = &rated.atFactor.try_emplace(factor, std::move(made)).first->second;
            }
            capacities.resize(sampleOf.size());
            for (std::size_t j = 0; j < sampleOf.size(); ++j) {
                capacities[j] = (*known)[sampleOf[j]];
            }
        };
        return calibration::fitCalibration(drawn_.method, drawnCapacities, drawnSet);
    }

    // The loads over the record of the calibration `fitted`: the loads of its row (the factor on
    // the critical value, the scale and smearing on the rate; a Q^b times its smearing), without
    // the threshold search, which no band reads. Over `moved`, the record as the draw moved it
    // from the gauge, when given: its discharges solved on a study of the draw's own, since a
    // solver keeps what it has worked out.
    void loads(const RatedStates& rated, const Calibrated& fitted, const FlowRecord* moved,
               DrawQuantities& q) const {
        CalibrationEntry row;
        row.law = drawn_.formula != nullptr ? drawn_.law : std::string();
        row.formula = drawn_.formula != nullptr ? drawn_.formula->slug : "";
        row.method = drawn_.method;
        row.factor = fitted.factor;
        row.scale = fitted.scale;
        row.a = fitted.a;
        row.b = fitted.b;
        row.smearing = fitted.smearing;
        std::unique_ptr<const SectionStudy> own;
        RecordStates movedStates;
        if (moved != nullptr) {
            if (drawn_.formula != nullptr) {
                own = std::make_unique<const SectionStudy>(inputs_, rated.study->options());
                movedStates = recordStates(*own, *moved);
            } else {
                movedStates = recordStates(*moved);
            }
        }
        const YieldResult result =
            moved != nullptr
                ? computeYield(*moved, calibratedCapacities(own.get(), movedStates, row, false),
                               yieldOptions_)
                : computeYield(record_,
                               calibratedCapacities(rated.study.get(), rated.record, row, false),
                               yieldOptions_);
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
        for (const YieldYear& year : result.years) {
            q.yearLoads.push_back(year.loads.front().bare);
        }
    }

    const RunInputs& inputs_;
    const StudyOptions& options_;
    const calibration::FieldData& field_;
    const FlowRecord& record_;
    const YieldOptions& yieldOptions_;
    const DrawnCalibration& drawn_;
    const BootstrapSettings& settings_;
    SampleSet set_;
    double largestSampled_ = nan;
    bool refits_ = false;
    // The constant law that a draw with gaugings refits; only its prepared profile is read.
    std::unique_ptr<const SectionStudy> constantStudy_;
    // With a transfer by MOVE.1: the gauge's record before it was moved; empty otherwise.
    FlowRecord gauge_;
};

Band bandOfValues(std::string quantity, const std::vector<double>& values) {
    Band band;
    band.quantity = std::move(quantity);
    band.draws = static_cast<std::size_t>(
        std::count_if(values.begin(), values.end(), [](double v) { return !std::isnan(v); }));
    if (band.draws > 0) {
        band.p05 = *calibration::percentile(values, 0.05);
        band.p50 = *calibration::percentile(values, 0.50);
        band.p95 = *calibration::percentile(values, 0.95);
    }
    return band;
}

Band bandOf(const char* quantity, const std::vector<DrawQuantities>& draws,
            double DrawQuantities::*member) {
    std::vector<double> values;
    values.reserve(draws.size());
    for (const DrawQuantities& d : draws) {
        values.push_back(d.*member);
    }
    return bandOfValues(quantity, values);
}

// The bands of the load of each hydrological year of `years` over the draws that give loads.
std::vector<Band> yearBands(const std::vector<DrawQuantities>& draws,
                            const std::vector<YieldYear>& years) {
    std::vector<Band> bands;
    bands.reserve(years.size());
    for (std::size_t y = 0; y < years.size(); ++y) {
        std::vector<double> values;
        values.reserve(draws.size());
        for (const DrawQuantities& d : draws) {
            values.push_back(y < d.yearLoads.size() ? d.yearLoads[y] : nan);
        }
        bands.push_back(bandOfValues(formatDate(years[y].start), values));
    }
    return bands;
}

} // namespace

BootstrapResult bootstrapLoads(const RunInputs& inputs, const StudyOptions& options,
                               const calibration::FieldData& field, const FlowRecord& record,
                               const YieldOptions& yieldOptions,
                               const DrawnCalibration& calibration,
                               const BootstrapSettings& settings) {
    const Bootstrap bootstrap(inputs, options, field, record, yieldOptions, calibration, settings);
    Memory memory;
    BootstrapResult result;
    result.calibration = calibration;
    result.draws.resize(settings.draws);
    // The draws in as many consecutive blocks as threads; each draw's numbers are its own, so
    // the blocks may run in any order.
    const std::size_t parts =
        std::max<std::size_t>(1, std::min<std::size_t>(settings.threads, settings.draws));
    runInParts(parts, [&](std::size_t p) {
        for (std::size_t i = settings.draws * p / parts; i < settings.draws * (p + 1) / parts;
             ++i) {
            result.draws[i] = bootstrap.draw(i, memory);
        }
    });
    // The hydrological years of the record, as the loads of every draw have them.
    const RecordDischarges discharges = recordDischarges(record);
    RecordCapacities none;
    none.valueOfStep = discharges.valueOfStep;
    none.values = discharges.discharges.size();
    FormulaCapacities zero;
    zero.slug = "none";
    zero.bare.assign(none.values, 0.0);
    zero.armour.assign(none.values, 0.0);
    none.formulas.push_back(std::move(zero));
    result.years =
        yearBands(result.draws, computeYield(record, std::move(none), yieldOptions).years);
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
