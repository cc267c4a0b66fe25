/*
 * Settles which calibration a computation of bedload rests on and turns it into loads, checks,
 * warnings and a printed line. A choice comes either from a calibration file or from a fit made in
 * memory. Both pass through the same selection, which copies the chosen row and, for a stack, its
 * weighted rows and its fitted candidates into a ChosenCalibration. The later functions branch on
 * whether that choice is stacked: a single row is computed directly, while a stack sums its rows'
 * mean rates, then the added row's, before the yield is taken. A largest sampled discharge of NaN
 * marks a choice read from a file, and the loads use that mark to decide on their checks and
 * measured ranges.
 */
#include "analysis/loads/chosen_calibration.hpp"

#include "analysis/calibration/calibration_table.hpp"
#include "analysis/yield/calibrated_loads.hpp"
#include "core/value_ranges.hpp"
#include "io/field/grain_sizes.hpp"
#include "util/error.hpp"
#include "util/number_text.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

namespace tallorn {

namespace {

// True for the rows that point at or combine other rows instead of holding a fit of their own.
// They are passed over wherever components are gathered, or a stack would count itself as one of
// its rows.
bool isChoice(const CalibrationEntry& row) {
    return row.method == CalibrationMethod::stack || row.method == CalibrationMethod::best;
}

// The rows a name may choose, as a message lists them.
std::string choicesOf(const CalibrationFile& rows, bool forRun) {
    std::string choices;
    for (const CalibrationEntry& row : rows.rows) {
        // For a run the power law and the stack are left out, the same two methods
        // chooseCalibrationRow refuses, so the message does not offer a name that would be refused
        // again.
        if (!(forRun &&
              (row.method == CalibrationMethod::power || row.method == CalibrationMethod::stack))) {
            choices += (choices.empty() ? "" : ", ") + row.name();
        }
    }
    return choices;
}

// The lowest rms_log10_ratio_out among the rows (for `forRun` not the power law).
const CalibrationEntry& lowestOutOfSample(const CalibrationFile& rows, bool forRun) {
    // The filter runs per row. A null result means that no accepted row has a score, which is
    // reported as bad input because there is nothing to rank.
    const CalibrationEntry* best = rows.best([forRun](const CalibrationEntry& row) {
        return !(forRun && row.method == CalibrationMethod::power);
    });
    if (best == nullptr) {
        throw Failure(FailureKind::rejectedInput,
                      rows.fileName +
                          ": no calibration is scored out of sample (rms_log10_ratio_out), so "
                          "none is the best: name one with --use LAW/FORMULA/CALIBRATION");
    }
    return *best;
}

} // namespace

// The name the chosen row is looked up by. An unnamed use gives an empty text, so
// chooseCalibrationRow settles that case before it asks for a name.
std::string CalibrationUse::text() const {
    switch (choice) {
    case Choice::unnamed:
        return {};
    case Choice::stack:
        return calibrationMethodName(CalibrationMethod::stack);
    case Choice::best:
        return calibrationMethodName(CalibrationMethod::best);
    case Choice::row:
        return row;
    }
    return {};
}

// Resolves a use to one row, or throws. An unnamed use takes the file's stack or the lowest score
// and returns early; a named one is looked up, then tested for its fitness for a run and for
// having been fitted. The result is a reference, so a caller that outlives `rows` must copy it, as
// take() does.
const CalibrationEntry& chooseCalibrationRow(const CalibrationFile& rows, const CalibrationUse& use,
                                             bool forRun) {
    const CalibrationEntry* stack = rows.named(calibrationMethodName(CalibrationMethod::stack));
    if (use.choice == CalibrationUse::Choice::unnamed) {
        // The stack of every row by its weight, where the file has one (a file of an earlier
        // fit has none); `run` computes one formula on the section, the best that is not the
        // power law.
        if (!forRun && stack != nullptr) {
            return *stack;
        }
        return lowestOutOfSample(rows, forRun);
    }
    const std::string name = use.text();
    const CalibrationEntry* named = rows.named(name);
    // "best" is an indirection: its row holds the name of another row, found by a second lookup.
    // If that name is not in the file, `named` turns null and the message below quotes "best". The
    // lookup does not look at `forRun`, so a best that is the power law is refused for a run and
    // not replaced by the next one.
    if (use.choice == CalibrationUse::Choice::best) {
        // The row the best row of the file chooses; in a file without one, the lowest score.
        named = named != nullptr ? rows.named(named->chooses) : &lowestOutOfSample(rows, false);
    }
    const bool notForRun =
        named != nullptr && forRun &&
        (named->method == CalibrationMethod::power || named->method == CalibrationMethod::stack);
    if (named == nullptr || notForRun) {
        const std::string choices = choicesOf(rows, forRun);
        // The null case has to be tested first, since the other two messages read the method
        // through the pointer.
        throw UnknownCalibrationRow(
            named == nullptr
                ? "\"" + name + "\" names no row of " + rows.fileName + "; use one of " + choices
            : named->method == CalibrationMethod::stack
                ? "the stack weighs rows of several formulas and the power law of the samples: "
                  "it has no one formula to run on a section, it is for yield and report; use "
                  "one of " +
                      choices
                : "the power law of the samples has no formula to run on a section: it is "
                  "for yield and report; use one of " +
                      choices);
    }
    // A row can stand in the file without a successful fit. It is refused here with its line,
    // before any load is computed from it.
    if (!named->fitted()) {
        throw Failure(FailureKind::rejectedInput,
                      rows.fileName + ", line " + std::to_string(named->line) +
                          ": the calibration " + name + " was not fitted to the samples");
    }
    return *named;
}

// Builds the options a row's fit depends on, here its grain-size curve. A relative path is first
// tried from the working directory, then beside the calibration file: for "runs/cal.csv" and
// "sizes.csv", "runs/sizes.csv" is read only if "sizes.csv" is not found and the other is. If
// neither exists the path stays as the row wrote it, so that is the name the reader is given. A
// row without a file gets default options.
StudyOptions calibrationBaseOptions(const CalibrationEntry& row,
                                    const std::string& calibrationFile) {
    StudyOptions options;
    if (row.grainSizesFile.empty()) {
        return options;
    }
    std::string path = row.grainSizesFile;
    const std::filesystem::path beside =
        std::filesystem::path(calibrationFile).parent_path() / row.grainSizesFile;
    // With an error code, exists() answers false on a path it cannot examine instead of throwing.
    std::error_code error;
    if (std::filesystem::path(path).is_relative() && !std::filesystem::exists(path, error) &&
        std::filesystem::exists(beside, error)) {
        path = beside.string();
    }
    options.grainSizes = std::make_shared<const GrainSizeCurve>(readGrainSizesFile(path));
    return options;
}

namespace {

// The stack's rows of `rows`: those of a positive weight, in the order of the file. Refused when
// a row of a positive weight lacks what its mean needs.
std::vector<CalibrationEntry> stackRows(const CalibrationFile& rows, bool added) {
    std::vector<CalibrationEntry> components;
    for (const CalibrationEntry& row : rows.rows) {
        // Written as a negation so that a NaN weight is skipped like a zero or negative one.
        if (isChoice(row) || !(row.weight > 0.0)) {
            continue;
        }
        // stackCapacities turns a median rate into a mean with this factor. A NaN there would
        // spread through the weighted sum to every discharge, so the row is refused here.
        if (!row.fitted() || std::isnan(row.stackSmearing)) {
            throw Failure(FailureKind::rejectedInput,
                          rows.fileName + ", line " + std::to_string(row.line) + ": the row " +
                              row.name() + " has the weight " + printedNumber(row.weight) +
                              " in the stack but " +
                              (row.fitted() ? "no stack_smearing_factor" : "was not fitted"));
        }
        components.push_back(row);
    }
    // With an added row of positive weight the file's own rows may all have weight zero: the added
    // row then carries the stack.
    if (components.empty() && !added) {
        throw Failure(FailureKind::rejectedInput,
                      rows.fileName + ": the stack has no row of a positive weight");
    }
    return components;
}

// The row `use` of `rows`; a stack with `added`, a row of a positive weight beside the file's.
void take(ChosenCalibration& chosen, const CalibrationFile& rows, const CalibrationUse& use,
          bool added = false) {
    // The choice is made as for yields, not for a run, so the power law and the stack are both
    // allowed.
    chosen.row = chooseCalibrationRow(rows, use, false);
    // Kept only for a choice by "best", so that calibrationLine can say how the row was reached.
    chosen.chosenAs = use.choice == CalibrationUse::Choice::best ? use.text() : "";
    if (chosen.row.method == CalibrationMethod::stack) {
        chosen.stack = stackRows(rows, added);
        // The candidates are all the fitted rows, whatever their weight. bootstrapOfChosen needs
        // them when each draw weighs the rows anew, since a row of weight zero on all the samples
        // may gain weight in a draw.
        for (const CalibrationEntry& row : rows.rows) {
            if (!isChoice(row) && row.fitted()) {
                chosen.candidates.push_back(row);
            }
        }
    }
}

} // namespace

// Leaves the largest sampled discharge unset, which chosenLoads reads as "from a file": the rates
// are then checked and no measured ranges are added.
ChosenCalibration calibrationOfFile(const CalibrationFile& rows, const CalibrationUse& use) {
    ChosenCalibration chosen;
    take(chosen, rows, use);
    chosen.source = rows.fileName;
    // The stack's rows share one grain-size curve, that of the fit.
    for (const CalibrationEntry& row : chosen.stack) {
        if (!row.grainSizesFile.empty()) {
            chosen.base = calibrationBaseOptions(row, rows.fileName);
        }
    }
    // Without stack rows the curve is that of the chosen row itself.
    if (chosen.stack.empty()) {
        chosen.base = calibrationBaseOptions(chosen.row, rows.fileName);
    }
    return chosen;
}

// Fits the section to its samples, then writes the outcome as the rows of a CalibrationFile in
// memory, so that take() applies the same rules as for a file. The order matters: the added row
// must change fit.choice before the entries are built from it, or the stack's weights and scores
// would be those without the added row.
ChosenCalibration calibrationOfFit(const calibration::SectionFit& study, const StudyOptions& base,
                                   const calibration::FieldData& measured,
                                   const std::string& grainSizesFile, const CalibrationUse& use,
                                   unsigned threads, const AddedStackRow* added) {
    ChosenCalibration chosen;
    chosen.base = base;
    calibration::FitResult fit = study.fit(measured, threads);
    double addedWeight = 0.0;
    if (added != nullptr && fit.calibrated) {
        // The added row among the candidates of the stack: the rows' weights and the stack's
        // nested scores with it, its weight the last.
        std::vector<const calibration::Calibrated*> calibrated;
        for (const calibration::CalibrationRow& row : calibration::calibrationRows(fit)) {
            calibrated.push_back(row.calibrated);
        }
        // The added row goes last, so its weight is the last one. With three calibrated rows, four
        // weights mean that the fourth is the added row's; only three mean that it received none,
        // and it counts as 0.
        fit.choice = calibration::chooseModelWith(calibrated, added->outOfFold, fit.sampleSet);
        addedWeight =
            fit.choice.weights.size() > calibrated.size() ? fit.choice.weights.back() : 0.0;
    }
    chosen.warnings = fit.warnings;
    CalibrationFile rows;
    // The samples file stands in for the calibration file's name, so the messages of the selection
    // point at something the user supplied.
    rows.fileName = measured.samplesFile;
    for (const calibration::CalibrationRow& row : calibration::calibrationRows(fit)) {
        rows.rows.push_back(calibration::calibrationEntry(row, fit, grainSizesFile));
    }
    // Tested before the choice entries are appended, while the list still holds only rows that
    // were fitted.
    if (rows.rows.empty()) {
        throw Failure(FailureKind::rejectedInput,
                      measured.samplesFile +
                          ": no sample has a positive load, so nothing is calibrated");
    }
    for (CalibrationEntry& entry : calibration::choiceEntries(fit)) {
        rows.rows.push_back(std::move(entry));
    }
    if (added != nullptr && fit.calibrated) {
        chosen.added = *added;
        chosen.added->weight = addedWeight;
    }
    // The flag lets stackRows accept a stack in which only the added row has weight.
    take(chosen, rows, use, addedWeight > 0.0);
    // A stack of the section's rows alone keeps the added row with its weight 0, to be named.
    if (!chosen.stacked()) {
        chosen.added.reset();
    }
    chosen.source = measured.samplesFile;
    // The maximum starts as NaN, so the first discharge replaces it and the later ones are
    // compared: 12, 30, 18 gives 12, 30, 30. A value set here also tells chosenLoads that the row
    // was fitted to samples. Without gaugings the second maximum stays NaN.
    for (const BedloadSample& s : measured.samples) {
        chosen.largestSampled = std::isnan(chosen.largestSampled)
                                    ? s.discharge
                                    : std::fmax(chosen.largestSampled, s.discharge);
    }
    for (const Gauging& g : measured.gaugings) {
        chosen.largestGauged = std::isnan(chosen.largestGauged)
                                   ? g.discharge
                                   : std::fmax(chosen.largestGauged, g.discharge);
    }
    return chosen;
}

// Sums the rows' mean rates, each times its weight, for every distinct discharge of the record.
// The weights are used as given and not normalised, which calibrationWarnings relies on when it
// passes one row of weight 1.
RecordCapacities stackCapacities(const RunInputs& inputs, const StudyOptions& base,
                                 const std::vector<CalibrationEntry>& stack,
                                 const FlowRecord& record) {
    // One study and one solution of the record's discharges for each roughness of the stack's
    // rows (the constant coefficient, the variable-power law); none for the power law.
    std::vector<std::unique_ptr<SectionStudy>> studies;
    // `studies`, `states` and `keys` are parallel: one index k serves all three. A pointer into
    // `states` lasts only until the next push_back, so `at` is taken afresh for each row after any
    // insertion.
    std::vector<RecordStates> states;
    std::vector<std::string> keys;
    // The states without a section serve the power-law rows and also give the result its map from
    // steps to discharges. The sum needs the section's states to number the discharges in the same
    // order.
    const RecordStates plain = recordStates(record);
    RecordCapacities result;
    result.valueOfStep = plain.discharges.valueOfStep;
    result.values = plain.discharges.discharges.size();
    FormulaCapacities mixed;
    mixed.slug = "stack";
    mixed.calibration = "stack";
    mixed.sampled = true;
    // Only the bare rates are summed below; the armour rates of the mixture stay at zero.
    mixed.bare.assign(result.values, 0.0);
    mixed.armour.assign(result.values, 0.0);
    for (const CalibrationEntry& row : stack) {
        const bool power = row.method == CalibrationMethod::power;
        const RecordStates* at = &plain;
        const SectionStudy* study = nullptr;
        if (!power) {
            // Rows of equal key share one study. Whatever roughnessOptions takes from a row has to
            // be part of the key, or a second row would be computed with the first row's
            // roughness.
            const std::string key = row.law + " " + roundTripNumber(row.kMain) + " " +
                                    roundTripNumber(row.d84Mm) + " " + row.grainSizesFile;
            // An index equal to the size means not found. With two keys stored a new one gives k =
            // 2, and after the three insertions index 2 is its own entry.
            std::size_t k = std::find(keys.begin(), keys.end(), key) - keys.begin();
            if (k == keys.size()) {
                keys.push_back(key);
                studies.push_back(
                    std::make_unique<SectionStudy>(inputs, roughnessOptions(row, base)));
                states.push_back(recordStates(*studies.back(), record));
            }
            study = studies[k].get();
            at = &states[k];
            result.surveyTopDischarge = at->surveyTopDischarge;
        }
        const RecordCapacities own = calibratedCapacities(study, *at, row, false);
        // A row's mean: factor+scale and the power law carry their smearing factor already;
        // none and factor are medians, times the smearing factor of their fit.
        const bool median =
            row.method == CalibrationMethod::none || row.method == CalibrationMethod::factor;
        const double toMean = median ? row.stackSmearing : 1.0;
        const std::vector<double>& bare = own.formulas.front().bare;
        // Two rows of weight 0.6 and 0.4 with bare rates 2 and 5 kg/s give 1.2 + 2.0 = 3.2. If the
        // first is a median with a smearing factor of 1.5, its part becomes 0.6 * 3 = 1.8 and the
        // sum 3.8.
        for (std::size_t k = 0; k < bare.size(); ++k) {
            mixed.bare[k] = mixed.bare[k] + row.weight * (toMean * bare[k]);
        }
    }
    result.formulas.push_back(std::move(mixed));
    return result;
}

// Adds the row from outside the section's fit to a stack already summed. Its rates are means, so
// they take the weight but no smearing factor: 3.2 kg/s with a weight of 0.25 and a mean of 4
// becomes 4.2. It has to run before computeYield takes the capacities over.
void addToStack(RecordCapacities& stack, const AddedStackRow& added, const FlowRecord& record) {
    const RecordCapacities own = added.means(record);
    std::vector<double>& bare = stack.formulas.front().bare;
    const std::vector<double>& mean = own.formulas.front().bare;
    // The sum goes by index, so both sides must hold the same discharges in the same order. A
    // mismatch is a programming error, not bad input, hence the logic_error.
    if (own.valueOfStep != stack.valueOfStep || mean.size() != bare.size()) {
        throw std::logic_error("the added row of the stack holds other discharges");
    }
    for (std::size_t k = 0; k < bare.size(); ++k) {
        bare[k] = bare[k] + added.weight * mean[k];
    }
}

// Computes the yield of a choice by one of two routes. A stack is summed into one set of
// capacities and handed to computeYield; a single row goes to calibratedLoads. The span of a power
// law is checked for both sources, the rate at the survey's top only for a file.
YieldResult chosenLoads(const SectionStudy& study, const ChosenCalibration& chosen,
                        const FlowRecord& record, const YieldOptions& options) {
    // The rate at the survey's top discharge guards the values of a calibration file (a = 1e300);
    // a row fitted here to the samples is what the samples ask for, and a stack's rows of a
    // narrow span are weighed by how they predicted the samples left out.
    const bool readFromFile = std::isnan(chosen.largestSampled);
    if (chosen.stacked()) {
        for (const CalibrationEntry& row : chosen.stack) {
            if (readFromFile) {
                checkCalibratedRate(study, row, chosen.source);
            }
        }
        RecordCapacities capacities =
            stackCapacities(study.inputs(), chosen.base, chosen.stack, record);
        if (chosen.added) {
            addToStack(capacities, *chosen.added, record);
        }
        // The capacities are moved from here and must not be read afterwards.
        YieldResult result = computeYield(record, std::move(capacities), options);
        if (!std::isnan(chosen.largestSampled)) {
            addMeasuredRanges(result, chosen.largestSampled, chosen.largestGauged);
        }
        return result;
    }
    const bool power = chosen.row.method == CalibrationMethod::power;
    checkPowerLawSpan(chosen.row, chosen.source, record);
    if (readFromFile) {
        checkCalibratedRate(study, chosen.row, chosen.source);
    }
    // The power law needs only the discharges, so it takes states without hydraulics and, below, a
    // null study.
    const RecordStates states = power ? recordStates(record) : recordStates(study, record);
    YieldResult result;
    // Only a rejected input whose message begins with "the calibration " is given a place in the
    // file; rfind from position 0 can match only at the start, so it serves as a prefix test.
    // Other failures pass on unchanged.
    try {
        result = calibratedLoads(power ? nullptr : &study, states, record, chosen.row, options);
    } catch (const Failure& failure) {
        // A refusal of the row itself ("the calibration ... was not fitted") names where the row
        // stands.
        if (failure.kind() != FailureKind::rejectedInput ||
            failure.message().rfind("the calibration ", 0) != 0) {
            throw;
        }
        throw Failure(failure.kind(),
                      chosen.source +
                          (chosen.row.line > 0 ? ", line " + std::to_string(chosen.row.line) : "") +
                          ": " + failure.message());
    }
    if (!std::isnan(chosen.largestSampled)) {
        addMeasuredRanges(result, chosen.largestSampled, chosen.largestGauged);
    }
    return result;
}

// Refuses a power law fitted over a narrow range of discharge once the record leaves that range. A
// law of 10 to 12 m3/s has a ratio of 1.2; if that is below the limit, a step of 11 passes and one
// of 15 is refused. Inside the samples even a narrow law may be used.
void checkPowerLawSpan(const CalibrationEntry& row, const std::string& source,
                       const FlowRecord& record) {
    const double low = row.smallestSampledDischarge;
    const double high = row.largestSampledDischarge;
    // The negated comparisons also catch NaN, so a row that does not tell its span is not judged,
    // and the division is reached only with a positive `low`.
    if (row.method != CalibrationMethod::power || !(low > 0.0) || !(high >= low) ||
        high / low >= narrowestPowerLawSpan) {
        return;
    }
    for (const FlowStep& step : record.steps) {
        // Gaps are passed over, and both ends of the sampled range count as inside. The first step
        // beyond it, in the order of the record, is the one named.
        if (step.gap() || (step.discharge >= low && step.discharge <= high)) {
            continue;
        }
        throw Failure(FailureKind::rejectedInput,
                      source + (row.line > 0 ? ", line " + std::to_string(row.line) : "") +
                          ": the power law was fitted to samples spanning only " +
                          printedNumber(low) + " to " + printedNumber(high) +
                          " m3/s, a factor of " + printedNumber(high / low) + " (less than " +
                          printedNumber(narrowestPowerLawSpan) +
                          "): too narrow a range of discharge to fit its exponent, so its load "
                          "at " +
                          printedNumber(step.discharge) + " m3/s on " + formatDate(step.start) +
                          " (" + record.fileName + ", line " + std::to_string(step.line) +
                          "), beyond the samples, is refused");
    }
}

// Evaluates the row at the survey's top discharge and refuses it if the rate reaches the limit.
// Without a positive top discharge or a fit there is nothing to evaluate, and it returns quietly.
void checkCalibratedRate(const SectionStudy& study, const CalibrationEntry& row,
                         const std::string& source) {
    const double top = study.surveyTopDischarge();
    if (!(top > 0.0) || !row.fitted()) {
        return;
    }
    double rate = 0.0;
    std::string what;
    if (row.method == CalibrationMethod::power) {
        // For example a = 0.01, b = 2 and a smearing factor of 1.2 at 50 m3/s give 0.01 * 2500 *
        // 1.2 = 30 kg/s.
        rate = row.a * std::pow(top, row.b) * row.smearing;
        what = "a, b and the smearing factor";
    } else {
        const StudyFormula* formula = nullptr;
        // Declared outside the loop because `formula` may point at it when the capacity is
        // computed below.
        StudyFormula calibrated;
        // A study built with a calibration is evaluated with its first formula as it stands.
        // Otherwise the row's formula is found by its slug and a copy is calibrated, which leaves
        // the study untouched.
        if (study.options().calibration) {
            formula = &study.formulas().front();
        } else {
            for (const StudyFormula& f : study.formulas()) {
                if (f.info->slug == row.formula) {
                    calibrated = calibratedFormula(f, formulaCalibration(row));
                    formula = &calibrated;
                }
            }
        }
        if (formula == nullptr) {
            return; // refused where its loads are computed
        }
        const Capacity c = study.capacityIn(study.stateAt(top), *formula);
        rate = std::fmax(c.bare, c.armour);
        what = row.method == CalibrationMethod::factorScale ? "the scale and the smearing factor"
                                                            : "the factor on the critical value";
    }
    // Asking for "below the limit" and not "above it" refuses a NaN or infinite rate too, such as
    // one from an overflowing power.
    if (rate < largestCalibratedRate) {
        return;
    }
    throw Failure(FailureKind::rejectedInput,
                  source + (row.line > 0 ? ", line " + std::to_string(row.line) : "") +
                      ": the calibration " + row.name() + " gives " + printedNumber(rate) +
                      " kg/s at the survey's top discharge " + printedNumber(top) +
                      " m3/s, not below " + printedNumber(largestCalibratedRate) +
                      " kg/s, more than a river carries as bedload: " + what +
                      " of the row are out of range");
}

std::string otherSectionWarning(const CalibrationEntry& row, const std::string& source,
                                const std::string& fingerprint, const std::string& sectionName) {
    // The comparison needs both fingerprints; where either is empty nothing can be said, and the
    // empty text means no warning.
    if (row.sectionFingerprint.empty() || fingerprint.empty() ||
        row.sectionFingerprint == fingerprint) {
        return {};
    }
    return source + (row.line > 0 ? ", line " + std::to_string(row.line) : "") +
           ": the calibration " + row.name() +
           " was fitted on another section (its three input files had the fingerprint " +
           row.sectionFingerprint + "; those of " + sectionName + " have " + fingerprint +
           "): its roughness and its calibration are those of that section";
}

namespace {

// The warnings of one row used for loads.
void rowWarnings(const CalibrationEntry& row, std::vector<std::string>& warnings) {
    const std::string name = "the calibration " + row.name() + " the loads rest on";
    const bool factored =
        row.method == CalibrationMethod::factor || row.method == CalibrationMethod::factorScale;
    // A search seldom ends exactly on its bound, so a factor within the tolerance counts as being
    // there. With a highest factor of 10 and a tolerance of 0.01, for instance, 9.91 would warn,
    // since 10 / 1.01 is about 9.90.
    if (factored &&
        (row.factor <= calibration::factorLowest * (1.0 + calibration::factorTolerance) ||
         row.factor >= calibration::factorHighest / (1.0 + calibration::factorTolerance))) {
        warnings.push_back(name + " has its factor " + printedNumber(row.factor) +
                           " on the critical value at a bound of its search (" +
                           printedNumber(calibration::factorLowest) + " to " +
                           printedNumber(calibration::factorHighest) +
                           "): the samples ask for more than the factor can give");
    }
    if (row.method == CalibrationMethod::factorScale && (row.scale < 0.1 || row.scale > 10.0)) {
        warnings.push_back(name + " multiplies its rate by the scale " + printedNumber(row.scale) +
                           ", outside 0.1 to 10: it keeps only its formula's shape, and the "
                           "level of its rate is the samples'");
    }
    // The power law falls in the last case with its a and b, as factor+scale does with its factor
    // and scale.
    const int parameters = row.method == CalibrationMethod::none     ? 0
                           : row.method == CalibrationMethod::factor ? 1
                                                                     : 2;
    // Samples of zero load do not count. A factor+scale row with 12 samples, 3 of them zero, has 9
    // where 2 parameters ask for 10, and is warned about; a factor row with the same 9 is not.
    const double positive = row.samples - row.measuredZeros;
    if (parameters > 0 && positive < 5.0 * parameters) {
        warnings.push_back(name + " fits " + std::to_string(parameters) +
                           (parameters == 1 ? " parameter" : " parameters") + " to " +
                           printedNumber(positive) +
                           " samples of a positive load, fewer than five per parameter");
    }
    // Half a step of the resolution absorbs rounding at the bound without catching a coefficient
    // one full step away from it.
    if (row.law == "constant" &&
        (row.kMain <= calibration::kLowest + 0.5 * calibration::kResolution ||
         row.kMain >= calibration::kHighest - 0.5 * calibration::kResolution)) {
        warnings.push_back(name + " carries the main-channel coefficient " +
                           printedNumber(row.kMain) + " m^(1/3)/s, a bound of its fit (" +
                           printedNumber(calibration::kLowest) + " to " +
                           printedNumber(calibration::kHighest) + " m^(1/3)/s)");
    }
}

} // namespace

// A single row gets its own warnings. For a stack, the rows of at least 0.01 are warned about one
// by one and then compared by the yearly load each would give alone; the added row takes no part
// in that comparison.
std::vector<std::string> calibrationWarnings(const SectionStudy& study,
                                             const ChosenCalibration& chosen,
                                             const FlowRecord& record,
                                             const YieldOptions& options) {
    std::vector<std::string> warnings;
    if (!chosen.stacked()) {
        rowWarnings(chosen.row, warnings);
        return warnings;
    }
    const CalibrationEntry* lowest = nullptr;
    const CalibrationEntry* highest = nullptr;
    double low = 0.0;
    double high = 0.0;
    for (const CalibrationEntry& row : chosen.stack) {
        if (!(row.weight >= 0.01)) {
            continue;
        }
        rowWarnings(row, warnings);
        // The weight is set to 1 on a copy to get the row's full load and not its share: a row of
        // weight 0.2 that gives 50 t/yr would otherwise show as 10. The pointers kept below refer
        // to the row in the stack, since this copy ends with the pass.
        CalibrationEntry alone = row;
        alone.weight = 1.0;
        const double load =
            computeYield(record, stackCapacities(study.inputs(), chosen.base, {alone}, record),
                         options)
                .summaries.front()
                .bare.meanAnnual;
        if (lowest == nullptr || load < low) {
            lowest = &row;
            low = load;
        }
        if (highest == nullptr || load > high) {
            highest = &row;
            high = load;
        }
    }
    // Multiplying avoids a division by a load of zero. With 4 and 13 t/yr, 13 exceeds 12 and
    // warns; a lowest load of 0 warns as soon as another row gives a positive load.
    if (lowest != nullptr && high > 3.0 * low) {
        warnings.push_back("the rows of the stack disagree by more than a factor 3 on the mean "
                           "annual load: " +
                           highest->name() + " gives " + printedNumber(high) + " t/yr, " +
                           lowest->name() + " " + printedNumber(low) + " t/yr");
    }
    return warnings;
}

DrawnCalibration drawnCalibration(const CalibrationEntry& row) {
    DrawnCalibration drawn;
    drawn.law = row.law;
    // A row without a formula gets a null pointer, and no lookup is made with an empty slug.
    drawn.formula = row.formula.empty() ? nullptr : findFormulaBySlug(row.formula);
    drawn.method = row.method;
    return drawn;
}

// Converts a scatter in log10 to one in natural logarithms: an RMS of 0.3 becomes 2.3026 * 0.3,
// about 0.69. A row without a finite positive score gives 0, so no model scatter is set for it.
double modelScatterOf(const CalibrationEntry& row) {
    const double rms = row.rmsLog10RatioOut;
    return std::isfinite(rms) && rms > 0.0 ? std::log(10.0) * rms : 0.0;
}

// Translates the choice into the weighted rows the bootstrap draws from: the single row, the
// stack's rows, or all the candidates where each draw makes its own choice.
BootstrapResult bootstrapOfChosen(const RunInputs& inputs, const ChosenCalibration& chosen,
                                  const calibration::FieldData& field, const FlowRecord& record,
                                  const YieldOptions& options, const BootstrapSettings& settings) {
    std::vector<StackedRow> rows;
    // A draw that stacks the rows anew may draw any row of the fit, of a weight on all the
    // samples or none.
    const bool everyRow = settings.choicePerDraw && chosen.stacked();
    if (everyRow && chosen.added) {
        throw Failure(FailureKind::rejectedInput,
                      "the choice per draw stacks the section's calibrations anew in each draw; "
                      "the " +
                          chosen.added->name + " row cannot be stacked with them there");
    }
    for (const CalibrationEntry& row : !chosen.stacked() ? std::vector<CalibrationEntry>{chosen.row}
                                       : everyRow        ? chosen.candidates
                                                         : chosen.stack) {
        // A candidate may have no positive weight, or NaN, and then enters with 0. A single row
        // gets 1 in the next statement, whatever weight its file gives it.
        const double weight = row.weight > 0.0 ? row.weight : 0.0;
        rows.push_back({drawnCalibration(row), row, !chosen.stacked() ? 1.0 : weight});
    }
    if (chosen.added) {
        // The added row, drawn by its weight; a draw asks it for its loads.
        StackedRow added;
        added.full.method = CalibrationMethod::stack; // no fit of the section's to refit
        added.weight = chosen.added->weight;
        // This points into the caller's `chosen`, which has to stay in place until bootstrapLoads
        // returns.
        added.added = &*chosen.added;
        rows.push_back(std::move(added));
    }
    // The model error: the scatter in ln of the samples predicted out of sample by what the
    // loads rest on (the stack's nested leave-one-group-out, or the row's own folds).
    BootstrapSettings withModel = settings;
    // Replaces any model scatter the caller set, in a copy of the settings. For a stack,
    // chosen.row is the stack's own row, so the score is the stack's and not that of a component.
    withModel.modelScatter = modelScatterOf(chosen.row);
    return bootstrapLoads(inputs, chosen.base, field, record, options, rows, chosen.stacked(),
                          withModel);
}

std::string calibrationLine(const ChosenCalibration& chosen) {
    if (!chosen.stacked()) {
        std::string text = calibrationLine(chosen.row, chosen.source);
        // The insertion counts on the row's line starting with "Calibration ", which the other
        // overload writes; the result reads "Calibration best, NAME of FILE: ...". A change to
        // that opening has to be made in both places.
        if (chosen.chosenAs == "best") {
            text.insert(std::string("Calibration ").size(), "best, ");
        }
        return text;
    }
    std::string text =
        "Calibration stack of " + chosen.source + ": the weighted mean of its rows' means, weights";
    std::size_t small = 0;
    // Rows under 0.01 are only counted, by the same threshold at which calibrationWarnings passes
    // over them.
    for (const CalibrationEntry& row : chosen.stack) {
        if (row.weight >= 0.01) {
            text += " " + row.name() + " " + printedNumber(row.weight) + ",";
        } else {
            ++small;
        }
    }
    if (chosen.added) {
        // The regional model's row is named whatever its weight.
        text += " " + chosen.added->name + " " + printedNumber(chosen.added->weight) + ",";
    }
    if (small > 0) {
        text += " and " + std::to_string(small) + (small == 1 ? " row" : " rows") + " below 0.01,";
    }
    // Each piece above ends in a comma, and this removes the last one. It relies on at least one
    // piece having been written, which holds because a stack without a weighted row is accepted
    // only together with an added row.
    text.pop_back();
    text += std::isnan(chosen.row.rmsLog10RatioOut)
                ? "; not scored out of sample"
                : "; RMS of log10 ratio out of sample (nested) " +
                      printedNumber(chosen.row.rmsLog10RatioOut);
    return text;
}

std::string calibrationLine(const CalibrationEntry& row, const std::string& file) {
    std::string text = "Calibration " + row.name() + " of " + file + ": ";
    if (row.method == CalibrationMethod::power) {
        text += "Q_b = " + printedNumber(row.a) + " Q^" + printedNumber(row.b) + " kg/s";
    } else {
        // A law other than "vpe" is described by its main-channel coefficient.
        text += row.law == "vpe" ? "variable-power law, D84 " + printedNumber(row.d84Mm) + " mm"
                                 : "k_main " + printedNumber(row.kMain) + " m^(1/3)/s";
        // NaN marks a parameter the row does not have, so the factor, scale and smearing factor
        // are printed only where they were set.
        if (!std::isnan(row.factor)) {
            text += ", factor " + printedNumber(row.factor) + " on the critical value";
        }
        if (!std::isnan(row.scale)) {
            text += ", scale " + printedNumber(row.scale);
        }
    }
    if (!std::isnan(row.smearing)) {
        text += ", times the smearing factor " + printedNumber(row.smearing);
    }
    text += std::isnan(row.rmsLog10RatioOut)
                ? "; not scored out of sample"
                : "; RMS of log10 ratio out of sample " + printedNumber(row.rmsLog10RatioOut);
    return text;
}

} // namespace tallorn
