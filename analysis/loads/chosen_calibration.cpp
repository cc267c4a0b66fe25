#include "analysis/loads/chosen_calibration.hpp"

#include "analysis/calibration/calibration_table.hpp"
#include "analysis/yield/calibrated_loads.hpp"
#include "core/value_ranges.hpp"
#include "io/field/grain_sizes.hpp"
#include "util/error.hpp"
#include "util/number_text.hpp"

#include <cmath>
#include <filesystem>
#include <memory>

namespace tallorn {

const CalibrationEntry& chooseCalibrationRow(const CalibrationFile& rows, const std::string& use,
                                             bool forRun) {
    if (!use.empty()) {
        const CalibrationEntry* named = rows.named(use);
        if (named == nullptr || (forRun && named->method == CalibrationMethod::power)) {
            std::string choices;
            for (const CalibrationEntry& row : rows.rows) {
                if (!(forRun && row.method == CalibrationMethod::power)) {
                    choices += (choices.empty() ? "" : ", ") + row.name();
                }
            }
            throw UnknownCalibrationRow(
                named != nullptr
                    ? "the power law of the samples has no formula to run on a section: it is "
                      "for yield and report; use one of " +
                          choices
                    : "\"" + use + "\" names no row of " + rows.fileName + "; use one of " +
                          choices);
        }
        if (!named->fitted()) {
            throw Failure(FailureKind::rejectedInput,
                          rows.fileName + ", line " + std::to_string(named->line) +
                              ": the calibration " + use + " was not fitted to the samples");
        }
        return *named;
    }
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

StudyOptions calibrationBaseOptions(const CalibrationEntry& row,
                                    const std::string& calibrationFile) {
    StudyOptions options;
    if (row.grainSizesFile.empty()) {
        return options;
    }
    std::string path = row.grainSizesFile;
    const std::filesystem::path beside =
        std::filesystem::path(calibrationFile).parent_path() / row.grainSizesFile;
    std::error_code error;
    if (std::filesystem::path(path).is_relative() && !std::filesystem::exists(path, error) &&
        std::filesystem::exists(beside, error)) {
        path = beside.string();
    }
    options.grainSizes = std::make_shared<const GrainSizeCurve>(readGrainSizesFile(path));
    return options;
}

ChosenCalibration calibrationOfFile(const CalibrationFile& rows, const std::string& use) {
    ChosenCalibration chosen;
    chosen.row = chooseCalibrationRow(rows, use, false);
    chosen.source = rows.fileName;
    chosen.base = calibrationBaseOptions(chosen.row, rows.fileName);
    return chosen;
}

ChosenCalibration calibrationOfFit(const calibration::SectionFit& study, const StudyOptions& base,
                                   const calibration::FieldData& measured,
                                   const std::string& grainSizesFile, const std::string& use,
                                   unsigned threads) {
    ChosenCalibration chosen;
    chosen.base = base;
    const calibration::FitResult fit = study.fit(measured, threads);
    chosen.warnings = fit.warnings;
    CalibrationFile rows;
    rows.fileName = measured.samplesFile;
    for (const calibration::CalibrationRow& row : calibration::calibrationRows(fit)) {
        rows.rows.push_back(calibration::calibrationEntry(row, fit, grainSizesFile));
    }
    if (rows.rows.empty()) {
        throw Failure(FailureKind::rejectedInput,
                      measured.samplesFile +
                          ": no sample has a positive load, so nothing is calibrated");
    }
    chosen.row = chooseCalibrationRow(rows, use, false);
    chosen.source = measured.samplesFile;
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

YieldResult chosenLoads(const SectionStudy& study, const ChosenCalibration& chosen,
                        const FlowRecord& record, const YieldOptions& options) {
    const bool power = chosen.row.method == CalibrationMethod::power;
    checkPowerLawSpan(chosen.row, chosen.source, record);
    checkCalibratedRate(study, chosen.row, chosen.source);
    const RecordStates states = power ? recordStates(record) : recordStates(study, record);
    YieldResult result;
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

void checkPowerLawSpan(const CalibrationEntry& row, const std::string& source,
                       const FlowRecord& record) {
    const double low = row.smallestSampledDischarge;
    const double high = row.largestSampledDischarge;
    if (row.method != CalibrationMethod::power || !(low > 0.0) || !(high >= low) ||
        high / low >= narrowestPowerLawSpan) {
        return;
    }
    for (const FlowStep& step : record.steps) {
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

void checkCalibratedRate(const SectionStudy& study, const CalibrationEntry& row,
                         const std::string& source) {
    const double top = study.surveyTopDischarge();
    if (!(top > 0.0) || !row.fitted()) {
        return;
    }
    double rate = 0.0;
    std::string what;
    if (row.method == CalibrationMethod::power) {
        rate = row.a * std::pow(top, row.b) * row.smearing;
        what = "a, b and the smearing factor";
    } else {
        const StudyFormula* formula = nullptr;
        StudyFormula calibrated;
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

DrawnCalibration drawnCalibration(const CalibrationEntry& row) {
    DrawnCalibration drawn;
    drawn.law = row.law;
    drawn.formula = row.formula.empty() ? nullptr : findFormulaBySlug(row.formula);
    drawn.method = row.method;
    return drawn;
}

} // namespace tallorn
