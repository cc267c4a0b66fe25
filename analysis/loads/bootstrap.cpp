#include "analysis/loads/bootstrap.hpp"

#include "analysis/calibration/model_choice.hpp"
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
// The capacities at the samples kept for so many factors per rated section at most.
constexpr std::size_t maximumKeptFactors = 4096;

// The section under one roughness and what every draw of that roughness shares: the states of
// the samples' and of the record's distinct discharges (with the survey's top discharge), and
// the capacities at the samples at each factor asked so far. Made on one thread; afterwards only
// read, and `atFactor` grown under its lock (a value once in the map never changes).
struct RatedStates {
    std::unique_ptr<SectionStudy> study;
    calibration::SampleStates samples;
    RecordStates record; // the record's distinct discharges and the states there
    std::mutex mutex;
    // Of every sample, in the order of the set, per formula and factor.
    std::map<std::pair<const FormulaInfo*, double>, std::vector<double>> atFactor;
};

// What the draws remember, shared by the threads: the water surfaces at the gaugings and the
// rated section for each coefficient of the lattice asked so far (the options' own roughness
// under `ownRoughness`). Each is worked out outside the lock and kept by the first thread that
// finishes it; the same coefficient gives the same numbers on any thread, so no draw depends on
// which thread worked out what it reads.
class Memory {
public:
    static constexpr long long ownRoughness = std::numeric_limits<long long>::min();
    // The section under the variable-power law, which no gauging refits.
    static constexpr long long variablePower = std::numeric_limits<long long>::min() + 1;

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

// The row of a stack that the uniform u in [0, 1) draws: the first whose cumulative weight
// exceeds u (the last of a positive weight for a sum rounded below u).
std::size_t rowOfWeights(const std::vector<double>& weights, double u) {
    double cumulative = 0.0;
    std::size_t last = 0;
    for (std::size_t k = 0; k < weights.size(); ++k) {
        if (!(weights[k] > 0.0)) {
            continue;
        }
        last = k;
        cumulative = cumulative + weights[k];
        if (u < cumulative) {
            return k;
        }
    }
    return last;
}

// The complete hydrological years of a record, as the loads have them.
std::vector<std::size_t> completeYears(const std::vector<YieldYear>& years) {
    std::vector<std::size_t> complete;
    for (std::size_t y = 0; y < years.size(); ++y) {
        if (years[y].complete()) {
            complete.push_back(y);
        }
    }
    return complete;
}

// The mean of `loads` (t, per year) over the years `drawn` (indices into `complete`).
double meanOver(const std::vector<double>& loads, const std::vector<std::size_t>& complete,
                const std::vector<std::size_t>& drawn) {
    if (loads.empty() || drawn.empty()) {
        return nan;
    }
    double sum = 0.0;
    for (const std::size_t j : drawn) {
        sum = sum + loads[complete[j]];
    }
    return sum / static_cast<double>(drawn.size());
}

// What the draws share and each draw's work.
class Bootstrap {
public:
    Bootstrap(const RunInputs& inputs, const StudyOptions& options,
              const calibration::FieldData& field, const FlowRecord& record,
              const YieldOptions& yieldOptions, const std::vector<StackedRow>& rows, bool stacked,
              const BootstrapSettings& settings)
        : inputs_(inputs), options_(options), field_(field), record_(record),
          yieldOptions_(yieldOptions), rows_(rows), stacked_(stacked), settings_(settings),
          set_(calibration::sampleSet(field.samples)) {
        if (std::isnan(set_.floor)) {
            throw Failure(FailureKind::rejectedInput,
                          "a bootstrap needs samples of a positive load to calibrate");
        }
        largestSampled_ = *std::max_element(set_.discharge.begin(), set_.discharge.end());
        if (!field_.gaugings.empty()) {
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

    bool refits(const DrawnCalibration& drawn) const {
        return drawn.law == "constant" && !field_.gaugings.empty();
    }

    // The years of the record as the loads have them, and the complete ones.
    void setYears(const std::vector<YieldYear>& years) {
        complete_ = completeYears(years);
        longTerm_ = complete_.size() >= longTermYears;
    }
    bool longTerm() const { return longTerm_; }

    // The loads of every row of a positive weight fitted to all the samples, and the central
    // loads: the stack's weighted mean of them, or the one row's.
    void fitAll(Memory& memory) {
        full_.assign(rows_.size(), DrawQuantities{});
        fitted_.assign(rows_.size(), false);
        fullKey_.assign(rows_.size(), Memory::ownRoughness);
        fullFit_.assign(rows_.size(), Calibrated{});
        for (std::size_t k = 0; k < rows_.size(); ++k) {
            const StackedRow& row = rows_[k];
            if (row.added != nullptr) {
                if (row.weight > 0.0) {
                    summarise(row.added->means(record_), nullptr, full_[k]);
                    fitted_[k] = true;
                }
                continue;
            }
            if ((!(row.weight > 0.0) && !settings_.choicePerDraw) || !row.full.fitted() ||
                row.full.method == CalibrationMethod::stack) {
                continue;
            }
            long long key = keyOf(row.calibration);
            if (refits(row.calibration)) {
                key = std::llround(row.full.kMain / calibration::kResolution);
            }
            Calibrated c;
            c.method = row.calibration.method;
            c.factor = row.full.factor;
            c.scale = row.full.scale;
            c.a = row.full.a;
            c.b = row.full.b;
            c.smearing = row.full.smearing;
            c.stackSmearing = row.full.stackSmearing;
            loads(ratedFor(key, row.calibration, memory), row.calibration, c, nullptr, full_[k]);
            fitted_[k] = true;
            fullKey_[k] = key;
            fullFit_[k] = c;
        }
        central_ = DrawQuantities{};
        for (std::size_t k = 0; k < rows_.size(); ++k) {
            if (!fitted_[k] || !(rows_[k].weight > 0.0)) {
                continue;
            }
            const double w = stacked_ ? rows_[k].weight : 1.0;
            central_.meanAnnual = (std::isnan(central_.meanAnnual) ? 0.0 : central_.meanAnnual) +
                                  w * full_[k].meanAnnual;
            central_.yearLoads.resize(full_[k].yearLoads.size(), 0.0);
            for (std::size_t y = 0; y < full_[k].yearLoads.size(); ++y) {
                central_.yearLoads[y] = central_.yearLoads[y] + w * full_[k].yearLoads[y];
            }
        }
    }

    double centralMeanAnnual() const { return central_.meanAnnual; }

    DrawQuantities draw(std::uint64_t i, Memory& memory) const {
        calibration::DrawGenerator generator(settings_.seed, i);
        std::vector<std::size_t> sampleOf;
        const SampleSet drawnSet = calibration::resampledGroups(
            set_, calibration::drawWithReplacement(generator, set_.groups), sampleOf);
        DrawQuantities q;
        // The upper 53 bits of the next output, a uniform in [0, 1).
        const double u = stacked_ ? static_cast<double>(generator.next() >> 11U) * 0x1.0p-53 : 0.0;
        std::optional<long long> gaugedLattice;
        std::optional<Calibrated> chosenFit;
        if (stacked_ && settings_.choicePerDraw) {
            // The roughness first, which every row of the constant law stands on, then the stack
            // of the rows refitted to the draw's groups.
            if (!field_.gaugings.empty()) {
                const std::vector<std::size_t> gauged =
                    calibration::drawWithReplacement(generator, field_.gaugings.size());
                gaugedLattice = std::llround(refit(gauged, memory) / calibration::kResolution);
            }
            std::vector<Calibrated> folded = foldedRows(drawnSet, sampleOf, gaugedLattice, memory);
            std::vector<const std::vector<double>*> predicted;
            std::vector<const std::vector<double>*> scatter;
            for (const Calibrated& c : folded) {
                predicted.push_back(&c.outPredicted);
                scatter.push_back(&c.outScatter);
            }
            const std::vector<double> weights =
                calibration::stackWeightsOf(predicted, scatter, drawnSet);
            if (weights.empty()) {
                return q; // no row predicts a left-out group of the draw: no stack, no loads
            }
            q.row = rowOfWeights(weights, u);
            chosenFit = std::move(folded[q.row]);
        } else if (stacked_) {
            std::vector<double> weights;
            for (const StackedRow& row : rows_) {
                weights.push_back(row.weight);
            }
            q.row = rowOfWeights(weights, u);
        }
        if (rows_[q.row].added != nullptr) {
            return drawAdded(*rows_[q.row].added, drawnSet, generator, memory, q);
        }
        const DrawnCalibration& drawn = rows_[q.row].calibration;
        long long lattice = keyOf(drawn);
        if (refits(drawn)) {
            if (!gaugedLattice) {
                const std::vector<std::size_t> gauged =
                    calibration::drawWithReplacement(generator, field_.gaugings.size());
                gaugedLattice = std::llround(refit(gauged, memory) / calibration::kResolution);
            }
            lattice = *gaugedLattice;
        }
        const std::optional<FlowRecord> moved = movedRecord(generator);
        std::vector<std::size_t> years;
        if (longTerm_) {
            years = calibration::drawWithReplacement(generator, complete_.size());
        }
        RatedStates& rated = ratedFor(lattice, drawn, memory);
        if (drawn.law == "constant") {
            q.kMain = rated.study->profile().kMain;
        }
        const Calibrated fitted =
            chosenFit ? *chosenFit : calibrate(rated, drawn, drawnSet, sampleOf);
        if (!fitted.fitted()) {
            return q;
        }
        q.factor = fitted.factor;
        q.scale = fitted.scale;
        q.a = fitted.a;
        q.b = fitted.b;
        loads(rated, drawn, fitted, moved ? &*moved : nullptr, q);
        // The sampling alone is the refitted row over the record as moved by the line of all the
        // common days, so that it carries nothing of the transfer's resampling.
        double sampled = q.meanAnnual;
        if (moved && ownOf(q) != nullptr) {
            DrawQuantities onRecord;
            loads(rated, drawn, fitted, nullptr, onRecord);
            sampled = onRecord.meanAnnual;
        }
        oneSourceAtATime(years, sampled, moved ? &*moved : nullptr, generator, memory, q);
        return q;
    }

private:
    // The record moved by the line refitted to the common days resampled by year, with a
    // transfer by MOVE.1; none without.
    std::optional<FlowRecord> movedRecord(calibration::DrawGenerator& generator) const {
        if (gauge_.steps.empty()) {
            return std::nullopt;
        }
        const RecordTransfer& transfer = *settings_.transfer;
        const Move1Line line = fitMove1(
            transfer.common, calibration::drawWithReplacement(generator, transfer.common.years));
        return moveByLine(gauge_, transfer.section, line);
    }

    // A draw of an added row: the record moved and the years drawn as for any row, then the
    // row's capacities from the draw's samples (over the record as it stands, with the same
    // river's effect, for the sampling alone).
    DrawQuantities drawAdded(const AddedStackRow& added, const SampleSet& drawnSet,
                             calibration::DrawGenerator& generator, Memory& memory,
                             DrawQuantities q) const {
        const std::optional<FlowRecord> moved = movedRecord(generator);
        std::vector<std::size_t> years;
        if (longTerm_) {
            years = calibration::drawWithReplacement(generator, complete_.size());
        }
        calibration::DrawGenerator same = generator;
        summarise(added.drawn(moved ? *moved : record_, drawnSet, generator),
                  moved ? &*moved : nullptr, q);
        double sampled = q.meanAnnual;
        if (moved && ownOf(q) != nullptr) {
            DrawQuantities onRecord;
            summarise(added.drawn(record_, drawnSet, same), nullptr, onRecord);
            sampled = onRecord.meanAnnual;
        }
        oneSourceAtATime(years, sampled, moved ? &*moved : nullptr, generator, memory, q);
        return q;
    }

    // The loads of the draw's row fitted to all the samples, if it has them.
    const DrawQuantities* ownOf(const DrawQuantities& q) const {
        return q.row < full_.size() && fitted_[q.row] ? &full_[q.row] : nullptr;
    }

    // The loads of one source at a time, from the draw's loads, its row's mean annual load over
    // the record unmoved (`sampled`), the record it moved and its years.
    void oneSourceAtATime(const std::vector<std::size_t>& years, double sampled,
                          const FlowRecord* moved, calibration::DrawGenerator& generator,
                          Memory& memory, DrawQuantities& q) const {
        const DrawQuantities* own = ownOf(q);
        q.choiceAlone = own != nullptr ? own->meanAnnual : nan;
        if (moved != nullptr && own != nullptr) {
            q.transferAlone = centralOver(*moved, memory);
        }
        q.samplingAlone = own != nullptr && own->meanAnnual > 0.0
                              ? central_.meanAnnual * (sampled / own->meanAnnual)
                              : nan;
        if (longTerm_) {
            q.longTerm = meanOver(q.yearLoads, complete_, years);
            q.yearsAlone = meanOver(central_.yearLoads, complete_, years);
            q.choiceLongTerm = q.choiceAlone;
            q.samplingLongTerm = q.samplingAlone;
            q.transferLongTerm = q.transferAlone;
        }
        if (settings_.modelScatter > 0.0) {
            // The deviate of the model error, drawn last so that the other sources keep their
            // draws; its scatter is known once every draw is made (withModelError).
            q.modelDeviate = calibration::standardNormal(generator);
        }
    }

    // The central mean annual load (every row fitted to all the samples, weighted as the stack
    // weights them) over `moved`, the record moved by a draw's line: the transfer alone.
    double centralOver(const FlowRecord& moved, Memory& memory) const {
        double sum = nan;
        for (std::size_t k = 0; k < rows_.size(); ++k) {
            if (!fitted_[k]) {
                continue;
            }
            DrawQuantities over;
            if (rows_[k].added != nullptr) {
                summarise(rows_[k].added->means(moved), &moved, over);
            } else {
                loads(ratedFor(fullKey_[k], rows_[k].calibration, memory), rows_[k].calibration,
                      fullFit_[k], &moved, over);
            }
            const double w = stacked_ ? rows_[k].weight : 1.0;
            sum = (std::isnan(sum) ? 0.0 : sum) + w * over.meanAnnual;
        }
        return sum;
    }

    // The key of the rated section of a row without a refit: its own roughness or the
    // variable-power law.
    static long long keyOf(const DrawnCalibration& drawn) {
        return drawn.law == "vpe" ? Memory::variablePower : Memory::ownRoughness;
    }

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

    // The section rated for `key` (a lattice index of the constant coefficient, or the keys of
    // Memory), rated once a thread.
    RatedStates& ratedFor(long long key, const DrawnCalibration& drawn, Memory& memory) const {
        return memory.rated(key, [&] { return rate(key, drawn); });
    }

    std::unique_ptr<RatedStates> rate(long long key, const DrawnCalibration& drawn) const {
        auto rated = std::make_unique<RatedStates>();
        StudyOptions options = options_;
        // One formula first when the bootstrap is of one row; every formula of a stack.
        options.formula = stacked_ ? nullptr : drawn.formula;
        if (key == Memory::variablePower) {
            options.resistance = Resistance::vpe;
            options.kMain.reset();
        } else {
            options.resistance = Resistance::constant;
            if (key != Memory::ownRoughness) {
                options.kMain = static_cast<double>(key) * calibration::kResolution;
            }
        }
        rated->study = std::make_unique<SectionStudy>(inputs_, options);
        // The power law alone reads no state of the section.
        if (stacked_ || drawn.formula != nullptr) {
            rated->samples = calibration::sampleStates(*rated->study, set_.discharge);
            rated->record = recordStates(*rated->study, record_);
        } else {
            rated->record = recordStates(record_);
        }
        return rated;
    }

    static const StudyFormula& formulaOf(const RatedStates& rated, const DrawnCalibration& drawn) {
        for (const StudyFormula& f : rated.study->formulas()) {
            if (f.info == drawn.formula) {
                return f;
            }
        }
        throw Failure(FailureKind::rejectedInput,
                      std::string("the formula ") + drawn.formula->name +
                          " of the calibration is not computed for this section");
    }

    // Every row of the stack refitted to the drawn samples with its folds out of sample (the
    // factor searched and refined as the fit does, without the nested folds), each formula's
    // three methods from one search; a row that was not fitted to all the samples predicts no
    // sample. The constant law stands on the draw's refitted roughness `gauged`, or its own.
    std::vector<Calibrated> foldedRows(const SampleSet& drawnSet,
                                       const std::vector<std::size_t>& sampleOf,
                                       std::optional<long long> gauged, Memory& memory) const {
        std::vector<Calibrated> folded(rows_.size());
        const std::vector<double> none(drawnSet.load.size(), nan);
        std::map<std::pair<std::string, const FormulaInfo*>, std::vector<Calibrated>> byFormula;
        std::optional<Calibrated> power;
        for (std::size_t k = 0; k < rows_.size(); ++k) {
            const DrawnCalibration& drawn = rows_[k].calibration;
            folded[k].outPredicted = none;
            folded[k].outScatter = none;
            if (!fitted_[k]) {
                continue;
            }
            if (drawn.formula == nullptr) {
                if (!power) {
                    power = calibration::foldedPowerLaw(drawnSet);
                }
                folded[k] = *power;
                continue;
            }
            const auto key = std::make_pair(drawn.law, drawn.formula);
            auto at = byFormula.find(key);
            if (at == byFormula.end()) {
                const long long lattice =
                    drawn.law == "constant" && gauged ? *gauged : keyOf(drawn);
                RatedStates& rated = ratedFor(lattice, drawn, memory);
                at = byFormula
                         .emplace(key, calibration::foldedFormula(
                                           sampleCapacities(rated, drawn, sampleOf), drawnSet))
                         .first;
            }
            const std::size_t method = drawn.method == Method::none     ? 0
                                       : drawn.method == Method::factor ? 1
                                                                        : 2;
            folded[k] = at->second[method];
        }
        return folded;
    }

    // The bare-bed capacities of the formula of `drawn` at the drawn samples (`sampleOf`, into
    // the samples of the set) at any factor; those of every sample at a factor are worked out
    // once for each rated section.
    calibration::FactorCapacities sampleCapacities(RatedStates& rated,
                                                   const DrawnCalibration& drawn,
                                                   const std::vector<std::size_t>& sampleOf) const {
        const StudyFormula& formula = formulaOf(rated, drawn);
        return [&rated, &formula, &sampleOf,
                slug = drawn.formula](double factor, std::vector<double>& capacities) {
            const std::vector<double>* known = nullptr;
            const auto key = std::make_pair(slug, factor);
            {
                const std::lock_guard<std::mutex> lock(rated.mutex);
                if (const auto at = rated.atFactor.find(key); at != rated.atFactor.end()) {
                    known = &at->second;
                }
            }
            std::vector<double> made;
            if (known == nullptr) {
                calibration::factorCapacities(*rated.study, formula, rated.samples)(factor, made);
                const std::lock_guard<std::mutex> lock(rated.mutex);
                // The points of the golden sections differ from draw to draw: only so many are
                // kept, so that the memory stays bounded (a value kept or not is the same).
                if (rated.atFactor.size() < maximumKeptFactors) {
                    known = &rated.atFactor.try_emplace(key, std::move(made)).first->second;
                } else {
                    known = &made;
                }
            }
            capacities.resize(sampleOf.size());
            for (std::size_t j = 0; j < sampleOf.size(); ++j) {
                capacities[j] = (*known)[sampleOf[j]];
            }
        };
    }

    // The calibration refitted to the drawn samples; the capacities at every sample at a factor
    // are worked out once for each rated section.
    Calibrated calibrate(RatedStates& rated, const DrawnCalibration& drawn,
                         const SampleSet& drawnSet,
                         const std::vector<std::size_t>& sampleOf) const {
        if (drawn.formula == nullptr) {
            return calibration::fitCalibration(Method::power, {}, drawnSet);
        }
        const StudyFormula& formula = formulaOf(rated, drawn);
        const calibration::FactorCapacities all =
            calibration::factorCapacities(*rated.study, formula, rated.samples);
        const calibration::FactorCapacities drawnCapacities = [&](double factor,
                                                                  std::vector<double>& capacities) {
            const std::vector<double>* known = nullptr;
            const auto key = std::make_pair(drawn.formula, factor);
            {
                const std::lock_guard<std::mutex> lock(rated.mutex);
                if (const auto at = rated.atFactor.find(key); at != rated.atFactor.end()) {
                    known = &at->second;
                }
            }
            if (known == nullptr) {
                std::vector<double> made;
                all(factor, made);
                const std::lock_guard<std::mutex> lock(rated.mutex);
                known = &rated.atFactor.try_emplace(key, std::move(made)).first->second;
            }
            capacities.resize(sampleOf.size());
            for (std::size_t j = 0; j < sampleOf.size(); ++j) {
                capacities[j] = (*known)[sampleOf[j]];
            }
        };
        return calibration::fitCalibration(drawn.method, drawnCapacities, drawnSet);
    }

    // The loads over the record of the calibration `fitted`: the loads of its row (the factor on
    // the critical value, the scale and smearing on the rate; a Q^b times its smearing), without
    // the threshold search, which no band reads. In a stack, none and factor are means too: their
    // medians times their smearing factor. Over `moved`, the record as the draw moved it from the
    // gauge, when given: its discharges solved on a study of the draw's own, since a solver keeps
    // what it has worked out.
    void loads(const RatedStates& rated, const DrawnCalibration& drawn, const Calibrated& fitted,
               const FlowRecord* moved, DrawQuantities& q) const {
        CalibrationEntry row;
        row.law = drawn.formula != nullptr ? drawn.law : std::string();
        row.formula = drawn.formula != nullptr ? drawn.formula->slug : "";
        row.method = drawn.method;
        row.factor = fitted.factor;
        row.scale = fitted.scale;
        row.a = fitted.a;
        row.b = fitted.b;
        row.smearing = fitted.smearing;
        std::unique_ptr<const SectionStudy> own;
        RecordStates movedStates;
        if (moved != nullptr) {
            if (drawn.formula != nullptr) {
                own = std::make_unique<const SectionStudy>(inputs_, rated.study->options());
                movedStates = recordStates(*own, *moved);
            } else {
                movedStates = recordStates(*moved);
            }
        }
        RecordCapacities capacities =
            moved != nullptr ? calibratedCapacities(own.get(), movedStates, row, false)
                             : calibratedCapacities(rated.study.get(), rated.record, row, false);
        if (stacked_ && (drawn.method == Method::none || drawn.method == Method::factor)) {
            for (double& c : capacities.formulas.front().bare) {
                c = fitted.stackSmearing * c;
            }
            for (double& c : capacities.formulas.front().armour) {
                c = fitted.stackSmearing * c;
            }
        }
        summarise(std::move(capacities), moved, q);
    }

    // The loads of `capacities` over the record (or `moved`) into `q`.
    void summarise(RecordCapacities capacities, const FlowRecord* moved, DrawQuantities& q) const {
        // A calibration refitted to a draw's samples that is no capacity over the record (a power
        // law refitted to samples of nearly one discharge, a smearing factor of no positive
        // prediction) gives the draw no loads, as one that cannot be fitted: the bands say over
        // how many draws they stand.
        for (const FormulaCapacities& f : capacities.formulas) {
            for (const std::vector<double>* bed : {&f.bare, &f.armour}) {
                if (!std::all_of(bed->begin(), bed->end(),
                                 [](double c) { return std::isfinite(c) && c >= 0.0; })) {
                    return;
                }
            }
        }
        const YieldResult result =
            computeYield(moved != nullptr ? *moved : record_, std::move(capacities), yieldOptions_);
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
    const std::vector<StackedRow>& rows_;
    bool stacked_ = false;
    const BootstrapSettings& settings_;
    SampleSet set_;
    double largestSampled_ = nan;
    // The constant law that a draw with gaugings refits; only its prepared profile is read.
    std::unique_ptr<const SectionStudy> constantStudy_;
    // With a transfer by MOVE.1: the gauge's record before it was moved; empty otherwise.
    FlowRecord gauge_;
    std::vector<std::size_t> complete_;
    bool longTerm_ = false;
    std::vector<DrawQuantities> full_; // per row, fitted to all the samples
    std::vector<bool> fitted_;
    std::vector<long long> fullKey_; // per row, its rated section fitted to all the samples
    std::vector<Calibrated> fullFit_;
    DrawQuantities central_;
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

// The model error put on the draws: the scatter `predictive` (ln) of the samples predicted out
// of sample holds the error of the calibration's shape and the error of its fit to the samples at
// hand; the second is what the resampled groups already carry, so its variance, that of ln of
// the draws' loads of the sampling alone (of every source where there is no sampling alone), is
// taken off. Each draw's loads are multiplied by exp(sigma z), z its deviate. Returns sigma (ln),
// 0 when nothing is left.
double withModelError(std::vector<DrawQuantities>& draws, double predictive, double central) {
    if (!(predictive > 0.0)) {
        return 0.0;
    }
    const auto lnVariance = [&](double DrawQuantities::*member) {
        double sum = 0.0;
        double squares = 0.0;
        double n = 0.0;
        for (const DrawQuantities& d : draws) {
            const double v = d.*member;
            if (v > 0.0 && std::isfinite(v)) {
                const double ln = std::log(v);
                sum = sum + ln;
                squares = squares + ln * ln;
                n = n + 1.0;
            }
        }
        return n >= 2.0 ? (squares - sum * sum / n) / (n - 1.0) : nan;
    };
    double sampling = lnVariance(&DrawQuantities::samplingAlone);
    if (std::isnan(sampling)) {
        sampling = lnVariance(&DrawQuantities::meanAnnual);
    }
    const double left = predictive * predictive - (std::isnan(sampling) ? 0.0 : sampling);
    if (!(left > 0.0)) {
        return 0.0;
    }
    const double sigma = std::sqrt(left);
    for (DrawQuantities& q : draws) {
        if (std::isnan(q.modelDeviate)) {
            continue;
        }
        // One level for the whole record: the same calibration rates every day, so its error
        // does not average out over the days or the years.
        q.modelLevel = sigma * q.modelDeviate;
        const double level = std::exp(q.modelLevel);
        q.meanAnnual = q.meanAnnual * level;
        q.record = q.record * level;
        for (double& load : q.yearLoads) {
            load = load * level;
        }
        q.longTerm = q.longTerm * level;
        q.modelAlone = central * level;
        q.modelLongTerm = std::isnan(q.longTerm) ? nan : q.modelAlone;
    }
    return sigma;
}

} // namespace

BootstrapResult bootstrapLoads(const RunInputs& inputs, const StudyOptions& options,
                               const calibration::FieldData& field, const FlowRecord& record,
                               const YieldOptions& yieldOptions,
                               const std::vector<StackedRow>& rows, bool stacked,
                               const BootstrapSettings& settings) {
    if (rows.empty()) {
        throw Failure(FailureKind::rejectedInput, "a bootstrap needs a calibration to draw");
    }
    Bootstrap bootstrap(inputs, options, field, record, yieldOptions, rows, stacked, settings);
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
    const std::vector<YieldYear> years = computeYield(record, std::move(none), yieldOptions).years;
    bootstrap.setYears(years);
    Memory memory;
    bootstrap.fitAll(memory);
    BootstrapResult result;
    result.calibration = rows.front().calibration;
    result.rows = rows;
    result.stacked = stacked;
    if (!bootstrap.longTerm()) {
        result.longTermNote = "the record holds " + std::to_string(completeYears(years).size()) +
                              " complete hydrological years, fewer than " +
                              std::to_string(longTermYears) + " to resample";
    }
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
    result.modelScatter =
        withModelError(result.draws, settings.modelScatter, bootstrap.centralMeanAnnual());
    result.years = yearBands(result.draws, years);
    const bool hasFull = std::any_of(result.draws.begin(), result.draws.end(),
                                     [](const auto& d) { return !std::isnan(d.choiceAlone); });
    const bool hasModel = hasFull && result.modelScatter > 0.0;
    // The bands of a load: every source together, then one at a time.
    struct Source {
        const char* name;
        double DrawQuantities::*member;
        bool applies;
    };
    const auto addBands = [&](const char* quantity, const std::vector<Source>& sources) {
        for (const Source& source : sources) {
            if (!source.applies) {
                continue;
            }
            Band band = bandOf(quantity, result.draws, source.member);
            band.source = source.name;
            result.bands.push_back(std::move(band));
        }
    };
    const bool hasTransfer =
        hasFull && settings.transfer != nullptr && settings.transfer->line.has_value();
    addBands("mean_annual_t", {{"all", &DrawQuantities::meanAnnual, true},
                               {"sampling", &DrawQuantities::samplingAlone, hasFull},
                               {"choice", &DrawQuantities::choiceAlone, hasFull && stacked},
                               {"transfer", &DrawQuantities::transferAlone, hasTransfer},
                               {"model", &DrawQuantities::modelAlone, hasModel}});
    const bool longTerm = bootstrap.longTerm();
    addBands("long_term_mean_annual_t",
             {{"all", &DrawQuantities::longTerm, true},
              {"sampling", &DrawQuantities::samplingLongTerm, longTerm && hasFull},
              {"choice", &DrawQuantities::choiceLongTerm, longTerm && hasFull && stacked},
              {"years", &DrawQuantities::yearsAlone, longTerm && hasFull},
              {"transfer", &DrawQuantities::transferLongTerm, longTerm && hasTransfer},
              {"model", &DrawQuantities::modelLongTerm, longTerm && hasModel}});
    for (const auto& [quantity, member] :
         std::vector<std::pair<const char*, double DrawQuantities::*>>{
             {"record_t", &DrawQuantities::record},
             {"effective_discharge_m3s", &DrawQuantities::effective},
             {"half_load_discharge_m3s", &DrawQuantities::halfLoad},
             {"load_share_above_sampled", &DrawQuantities::shareAboveSampled},
             {"k_main", &DrawQuantities::kMain}}) {
        result.bands.push_back(bandOf(quantity, result.draws, member));
    }
    // The parameters of each row over the draws that drew it.
    for (std::size_t k = 0; k < rows.size(); ++k) {
        std::vector<DrawQuantities> drew;
        for (const DrawQuantities& d : result.draws) {
            if (d.row == k) {
                drew.push_back(d);
            }
        }
        if ((stacked && drew.empty()) || rows[k].added != nullptr) {
            continue;
        }
        for (const auto& [quantity, member] :
             std::vector<std::pair<const char*, double DrawQuantities::*>>{
                 {"factor", &DrawQuantities::factor},
                 {"scale", &DrawQuantities::scale},
                 {"a", &DrawQuantities::a},
                 {"b", &DrawQuantities::b}}) {
            Band band = bandOf(quantity, drew, member);
            band.row = k;
            result.bands.push_back(std::move(band));
        }
    }
    return result;
}

BootstrapResult bootstrapLoads(const RunInputs& inputs, const StudyOptions& options,
                               const calibration::FieldData& field, const FlowRecord& record,
                               const YieldOptions& yieldOptions,
                               const DrawnCalibration& calibration,
                               const BootstrapSettings& settings) {
    StackedRow row;
    row.calibration = calibration;
    row.full.method = CalibrationMethod::stack; // no fit to all the samples: no one-source bands
    return bootstrapLoads(inputs, options, field, record, yieldOptions, {row}, false, settings);
}

std::vector<std::pair<std::string, double>> sourceShares(const BootstrapResult& result,
                                                         const std::string& quantity) {
    std::vector<std::pair<std::string, double>> shares;
    double sum = 0.0;
    for (const Band& band : result.bands) {
        if (band.quantity != quantity || band.source == "all" || !(band.p05 > 0.0) ||
            !(band.p95 > 0.0)) {
            continue;
        }
        const double width = std::log10(band.p95 / band.p05);
        shares.emplace_back(band.source, width * width);
        sum = sum + width * width;
    }
    if (!(sum > 0.0)) {
        return {};
    }
    for (auto& share : shares) {
        share.second = share.second / sum;
    }
    return shares;
}

CsvTable bandsTable(const BootstrapResult& result) {
    CsvTable table({"law", "formula", "bed", "calibration", "quantity", "source", "draws", "p05",
                    "p50", "p95"});
    for (const Band& band : result.bands) {
        table.row();
        const bool ofRow = band.row < result.rows.size();
        const DrawnCalibration& c =
            ofRow ? result.rows[band.row].calibration : result.rows.front().calibration;
        if (result.stacked && !ofRow) {
            // A load of the stack: no law, no formula, one bed.
            table.emptyCell();
            table.emptyCell();
            table.cell(std::string("sampled"));
            table.cell(std::string("stack"));
        } else {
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
        }
        table.cell(band.quantity);
        table.cell(band.source);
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
