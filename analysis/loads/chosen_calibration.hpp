#pragma once

// The calibration that the loads of `tallorn yield` and `report` and of the Python module rest
// on: a row of a fit-calibration.csv read back, or of the calibration fitted to bedload samples
// (and gaugings) on the section; the best row (lowest rms_log10_ratio_out) or the one named. And
// the loads of that row over a flow record, with the shares above the largest sampled and gauged
// discharges where they are known. Values in and out: the callers read the files and print or
// raise what is refused.

#include "analysis/calibration/fit.hpp"
#include "analysis/loads/bootstrap.hpp"
#include "analysis/study/section_study.hpp"
#include "analysis/yield/yield.hpp"
#include "io/records/flow_record.hpp"
#include "io/tables/calibration_file.hpp"

#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tallorn {

// A name of a row that is no row the caller may compute with: a wrong argument (the command's
// --use, the module's use=) rather than refused input. what(): the reason and the choices.
class UnknownCalibrationRow : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Which calibration the loads rest on, as --use (use=) names it, read by the options layer
// (options::useOf): none named (the stack where the file has one, else the best), the stack of
// the rows by their stacking weights, the row the best row chooses, or one row by its name.
struct CalibrationUse {
    enum class Choice { unnamed, stack, best, row };
    Choice choice = Choice::unnamed;
    std::string row; // of Choice::row: "vpe/mpm/factor+scale", "power"

    // The name as given: empty, "stack", "best" or the row's.
    std::string text() const;
};

// The row of `rows` named `use`: best the row the file's best row chooses (in a file of an
// earlier fit, without one, the lowest rms_log10_ratio_out). With an empty `use` the stack row
// where the file has one, else the lowest rms_log10_ratio_out; for `forRun` always the lowest
// that is not the power law, which has no formula to run on a section. Throws
// UnknownCalibrationRow for a `use` that names no row (or the power law or the stack for
// `forRun`); Failure (rejectedInput) for a named row that was not fitted and when no row is
// scored out of sample and none is named.
const CalibrationEntry& chooseCalibrationRow(const CalibrationFile& rows, const CalibrationUse& use,
                                             bool forRun);
// The study options of `row`'s section: its grain-size curve read (as written, or beside
// `calibrationFile` when it is relative and not found as written); none without one.
StudyOptions calibrationBaseOptions(const CalibrationEntry& row,
                                    const std::string& calibrationFile);

// The chosen calibration: its row, where it comes from, and what its loads need.
struct ChosenCalibration {
    CalibrationEntry row; // the row, or the stack row
    // "best" when the row is the one the best row chooses (--use best); empty otherwise.
    std::string chosenAs;
    // The stack's rows of a positive weight, when `row` is the stack; empty otherwise.
    std::vector<CalibrationEntry> stack;
    // Every fitted row of the fit when `row` is the stack (the candidates a draw that stacks the
    // rows anew refits); empty otherwise.
    std::vector<CalibrationEntry> candidates;
    std::string source; // the calibration file, or the samples fitted
    StudyOptions base;  // the options of the section the row's roughness goes onto
    // m3/s, of the samples and the gaugings fitted; NaN without them (a calibration file).
    double largestSampled = std::numeric_limits<double>::quiet_NaN();
    double largestGauged = std::numeric_limits<double>::quiet_NaN();
    std::vector<std::string> warnings; // of the fit, without "warning: "
    // A row of the stack that is no calibration of the section (the regional model), with its
    // weight, when `row` is the stack and one was added to it.
    std::optional<AddedStackRow> added;

    // The loads are the stack's (of `stack` and `added`), not one row's.
    bool stacked() const { return row.method == CalibrationMethod::stack; }
};
// The row `use` (or the best) of a calibration file read back.
ChosenCalibration calibrationOfFile(const CalibrationFile& rows, const CalibrationUse& use);
// The row `use` (or the best) of the calibration fitted by `study` (the section under `base`)
// to `measured`, as tallorn fit calibrates, with no file between; `grainSizesFile` the name of
// the curve of `base`, as the calibration names it; the formulas calibrated on `threads`
// threads. With `added` (its out-of-fold predictions of the samples as sampleSet(measured.samples)
// groups them), the row joins the stack's candidates (chooseModelWith) and, in the stack, the
// loads. Throws Failure (rejectedInput) when no sample has a positive load.
ChosenCalibration calibrationOfFit(const calibration::SectionFit& study, const StudyOptions& base,
                                   const calibration::FieldData& measured,
                                   const std::string& grainSizesFile, const CalibrationUse& use,
                                   unsigned threads = 1, const AddedStackRow* added = nullptr);

// The capacities over `record` of the stack of `stack` (rows of a positive weight): at each
// discharge the weighted mean of the rows' means, each row's median prediction times its
// smearing factor, under the roughness of each row on `inputs` with the options `base`; one bed,
// `sampled`, named stack.
RecordCapacities stackCapacities(const RunInputs& inputs, const StudyOptions& base,
                                 const std::vector<CalibrationEntry>& stack,
                                 const FlowRecord& record);

// Adds to the capacities of a stack (stackCapacities over `record`) the added row's means times
// its weight.
void addToStack(RecordCapacities& stack, const AddedStackRow& added, const FlowRecord& record);

// The loads of `chosen` over `record` (calibratedLoads) on `study`, the section under the row's
// roughness (roughnessOptions(chosen.row, chosen.base)), which the power law does not read (for
// the stack, stackCapacities on the inputs of `study`); with the shares above the largest
// sampled and gauged discharges where they are known.
YieldResult chosenLoads(const SectionStudy& study, const ChosenCalibration& chosen,
                        const FlowRecord& record, const YieldOptions& options);

// Refuses (Failure, rejectedInput) the power law of samples that span less than
// narrowestPowerLawSpan of discharge (largest over smallest) for a record with a discharge
// beyond them: the message names `source` and the row's line when it has one, the span, and the
// first such discharge with its date.
void checkPowerLawSpan(const CalibrationEntry& row, const std::string& source,
                       const FlowRecord& record);

// Refuses (Failure, rejectedInput) a calibration whose rate at the survey's top discharge of
// `study` is not below largestCalibratedRate (1e6 kg/s): a Q^b times the smearing factor for the
// power law; for a formula, the larger of its bare-bed and armoured capacities there with the
// factor, the scale and the smearing factor of the row (the study's formula first when the study
// is calibrated already, else the row's formula of the study calibrated). The message names
// `source` and the row's line when it has one, the rate, the discharge and the limit.
void checkCalibratedRate(const SectionStudy& study, const CalibrationEntry& row,
                         const std::string& source);

// The warning of a row of `source` fitted on another section than the one whose three input files
// have `fingerprint` (sectionFingerprint of `sectionName`): both fingerprints and the row's line.
// Empty when the row or the section records none, or when they are the same.
std::string otherSectionWarning(const CalibrationEntry& row, const std::string& source,
                                const std::string& fingerprint, const std::string& sectionName);
// What the rows the loads of `chosen` rest on deserve to be warned of (texts without
// "warning: "), each naming the row and the number: a factor at a bound of its search; a
// factor+scale whose scale lies below 0.1 or above 10 (it keeps only its formula's shape); fewer
// than five samples of a positive load per fitted parameter; a constant main-channel coefficient
// at a bound of its fit; and for a stack (its rows of a weight of 0.01 or more) rows whose mean
// annual loads over `record` on the section of `study`'s inputs lie more than a factor 3 apart.
std::vector<std::string> calibrationWarnings(const SectionStudy& study,
                                             const ChosenCalibration& chosen,
                                             const FlowRecord& record, const YieldOptions& options);

// The line of a summary that names the calibration a run used: its row, its file, its values and
// its score out of sample; `tallorn` prints it and the page of a report shows it.
std::string calibrationLine(const CalibrationEntry& row, const std::string& file);
// The same of a chosen calibration: a row, the row the best row chooses, or the stack with the
// weights of its rows.
std::string calibrationLine(const ChosenCalibration& chosen);

// The calibration of `row` as a bootstrap draws it.
DrawnCalibration drawnCalibration(const CalibrationEntry& row);

// The scatter in ln of the samples predicted out of sample by `row` (ln 10 times its
// rms_log10_ratio_out; for the stack its nested score): the model error of its loads. 0 without
// a score.
double modelScatterOf(const CalibrationEntry& row);

// The bootstrap of the loads of `chosen` (bootstrapLoads): of its one row, or of its stack, each
// draw drawing a row by the stacking weights, and each its level of the model error
// (modelScatterOf the row or the stack); the samples and gaugings `field` are those the rows
// were fitted to.
BootstrapResult bootstrapOfChosen(const RunInputs& inputs, const ChosenCalibration& chosen,
                                  const calibration::FieldData& field, const FlowRecord& record,
                                  const YieldOptions& options, const BootstrapSettings& settings);

} // namespace tallorn
