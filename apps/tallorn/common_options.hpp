#pragma once

// What the subcommands of `tallorn` share: the section options (formula, main-channel
// roughness, resistance law), the discharge list, the folders, and how a failure becomes a
// message and an exit status.

#include "analysis/calibration/fit.hpp"
#include "analysis/loads/bootstrap.hpp"
#include "analysis/loads/chosen_calibration.hpp"
#include "analysis/options/options.hpp"
#include "analysis/study/section_study.hpp"
#include "analysis/yield/record_transfer.hpp"
#include "analysis/yield/yield.hpp"
#include "io/records/flow_record.hpp"
#include "io/tables/calibration_file.hpp"

#include <CLI/CLI.hpp>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tallorn::cli {

// A validator of CLI11 that reads the option's text as the options layer reads it: the reason
// of a refusal is the message, after the option's name.
template <typename Read> CLI::Validator readBy(Read read, const char* what) {
    return CLI::Validator(
        [read](std::string& text) {
            try {
                read(std::string_view(text));
            } catch (const options::Refused& refused) {
                return std::string(refused.what());
            }
            return std::string();
        },
        what);
}

// Exit statuses of the command.
inline constexpr int exitOk = 0;
inline constexpr int exitRefused = 1;     // refused input, a discharge outside the rating curve
inline constexpr int exitCommandLine = 2; // a wrong command line

// The options that choose how the section is computed, as given on the command line.
struct SectionOptions {
    std::string formula; // slug or name; empty: the formula of flowData.dat
    double kMain = 0.0;  // m^(1/3)/s; 0: from d90
    std::string resistance = "constant";
    double d84Millimetres = 0.0; // 0: d90
    std::string grainSizes;      // a surface grain-size curve; empty: none
    bool acceptUnits = false;    // values that contradict their unit taken as read

    void addTo(CLI::App& command);
    // The options for the core, the curve of --grain-sizes read; throws CLI::ValidationError for
    // a value the core cannot take (a formula of mixtures without --grain-sizes), Failure
    // naming the file and line of a curve it refuses.
    StudyOptions studyOptions() const;
    // Where the flow data's dm or d90 differ from the curve of `options` by more than 20 %.
    std::vector<std::string> curveWarnings(const StudyOptions& options,
                                           const FlowData& flowData) const;
    // What looks wrong in the options: a --d84 below 1 mm, most likely given in metres.
    std::vector<std::string> warnings() const;
    // Refuses (Failure, rejectedInput) a --d84 that contradicts its unit on the bed of
    // `flowData` (d84UnitFault), unless --accept-units.
    void checkUnits(const FlowData& flowData) const;
};

// A gauge's flow record as the command line names it, and the settings of the loads over it.
struct FlowRecordArguments {
    std::string flows;
    std::string units;  // "m3/s", "cfs"; empty: from the header name of the discharge column
    std::string column; // header name of the discharge column; empty: the second column
    std::string format; // the reader of the record's format; empty: the one that recognises it
    std::string maxStep = "1d"; // the longest time a value stands for: hours or days, "6h", "1.5d"
    unsigned yearStart = 10;
    std::size_t classes = 25;
    double porosity = 0.3;
    // "area-ratio=R[,exponent=E]" or "move1=FILE": the record of --flows is a gauge's elsewhere
    // on the river, moved to the section; empty: the record is the section's.
    std::string transfer;
    std::string codes = "warn"; // the data codes: ignore, warn, refuse-provisional

    // Adds --flows (required, or else the other options need it) and the options that read the
    // record and set the loads.
    void addTo(CLI::App& command, bool required);
    FlowRecordOptions recordOptions() const;
    YieldOptions yieldOptions() const;

    // The record of --flows, moved to the section when --transfer says so.
    struct Read {
        FlowRecord record;
        std::optional<RecordTransfer> transfer;
        std::string said; // the summary line of the transfer; empty without one
    };
    // Reads --flows (and the record at the section of --transfer move1=FILE, in the unit its
    // header names) and prints the warnings of both and of the transfer. Throws Failure naming
    // the file and line of a refused value, and for too few common days.
    Read read() const;
    // The same in two steps: the record of --flows read, printing nothing (a step that may run
    // beside other work), then what read does after it, from that record.
    FlowRecord readRecord() const;
    Read read(FlowRecord record) const;
};

// Gaugings and bedload samples as the command line names them.
struct FieldDataArguments {
    std::string gaugings;
    std::string samples;
    double stageDatum = 0.0;                 // m, when --stage-datum is given
    CLI::Option* stageDatumOption = nullptr; // given when counted
    bool acceptUnits = false;                // a command sets it from its SectionOptions

    // Adds --gaugings (required, or else the other two need it), --samples and --stage-datum.
    // With `samplesAlone`, --samples stands without --gaugings (the loads of yield and report:
    // the samples are calibrated under the roughness of the flow data).
    void addTo(CLI::App& command, bool required, bool samplesAlone = false);
    // Reads the files named (no gaugings where none is named). Throws Failure with the file and
    // line of a refused measurement.
    calibration::FieldData read() const;
};

// --calibration FILE [--use LAW/FORMULA/CALIBRATION]: a row of fit-calibration.csv whose
// roughness and calibrated formula a subcommand computes with.
struct CalibrationArguments {
    std::string file;
    std::string use;

    // Adds both options; --calibration excludes --k-main, --resistance, --formula, --d84 and
    // --grain-sizes (the row gives them), which `command` must hold already. `forRun`: the power
    // law, which has no formula to run on a section, is not a row `run` can use.
    void addTo(CLI::App& command, bool forRun);
    // The row --use names, or the one with the lowest rms_log10_ratio_out (for `run` the best
    // that is not the power law). Throws CLI::ValidationError (exit 2) for a --use that names no
    // row of `file`, or the power law for `run`; Failure (rejectedInput) when no row is scored
    // out of sample and none is named.
    const CalibrationEntry& choose(const CalibrationFile& rows) const;
    // The study options of `row`'s roughness, with the curve of its grain_sizes_file read (as
    // written, or beside the calibration file when it is relative and not found as written).
    StudyOptions baseOptions(const CalibrationEntry& row, const std::string& calibrationFile) const;

    bool runOnly = false; // set by addTo: the subcommand is run
};

// The calibration that `yield` and `report` compute their loads with: a row of --calibration
// FILE, or fitted to --samples FILE (and --gaugings FILE, else under the roughness of the flow
// data) on the section of `directory`, the best row or the one --use names
// (chosen_calibration.hpp); the fit's section warnings printed. With `added` (the regional
// model's row) among the candidates of the stack fitted to the samples.
ChosenCalibration chooseCalibration(const std::string& directory, const SectionOptions& section,
                                    const FieldDataArguments& field,
                                    const CalibrationArguments& calibration, unsigned threads = 1,
                                    const AddedStackRow* added = nullptr);
// The loads of `chosen` over `record` on the section of `directory` (calibratedLoads), with the
// shares above the largest sampled and gauged discharges where they are known; the section's
// warnings printed.
YieldResult chosenLoads(const std::string& directory, const ChosenCalibration& chosen,
                        const FlowRecord& record, const YieldOptions& options);

// --bootstrap N [--seed S] [--threads T]: bands on the loads of the chosen calibration.
struct BootstrapArguments {
    std::size_t draws = 0; // 0: no bands
    std::uint64_t seed = 1;
    unsigned threads = 0; // 0: the CPUs this process may run on (usableProcessors)
    bool choicePerDraw = false;

    // Adds the options; --bootstrap needs the command's --samples, the others --bootstrap.
    void addTo(CLI::App& command);
    bool requested() const { return draws > 0; }
    // Whether --threads was left to its default.
    bool threadsByDefault() const { return threads == 0; }
    BootstrapSettings settings() const;
    // The bootstrap of `chosen` (fitted to the samples and gaugings of `field`) over `record`.
    // With `transfer` (a record moved by MOVE.1), each draw also refits the transfer.
    BootstrapResult run(const std::string& directory, const ChosenCalibration& chosen,
                        const FieldDataArguments& field, const FlowRecord& record,
                        const YieldOptions& options,
                        const RecordTransfer* transfer = nullptr) const;
};
// The summary line of the bands: the draws, the seed, the threads (with `threadsByDefault`, said
// to be the CPUs this process may run on) and the band of the mean annual load, with each
// source's share of the width of the band, and the long-term band or why there is none.
std::string bandsLine(const BootstrapResult& result, const BootstrapSettings& settings,
                      bool threadsByDefault = false);
// A band of a load of zero width, warned of.
std::vector<std::string> bandWarnings(const BootstrapResult& result);

// Refuses with CLI::ValidationError (exit status 2) the first option of a command line given
// where it does not apply in `command` (options::checkApplies), with the reason: --k-main with
// --resistance vpe, --use without a calibration to choose from, --gaugings of yield without
// --samples, ... The arguments a command does not have are nullptr.
void checkApplies(options::Command command, const SectionOptions& section,
                  const std::string& lookup, const CalibrationArguments* calibration,
                  const FieldDataArguments* field, const FlowRecordArguments* record,
                  const BootstrapArguments* bootstrap);

// Refuses (Failure, rejectedInput) a calibration file with a row whose d84_mm contradicts its
// unit on the bed of `flowData` (calibrationUnitFault), unless `accept` (--accept-units).
void checkCalibrationUnits(const CalibrationFile& rows, const FlowData& flowData, bool accept);

// The positional DIR of a subcommand: the folder of the three input files.
void addSectionFolder(CLI::App& command, std::string& directory);

// --lookup solved|release: how the water surface of a discharge is found; `lookup` takes its
// value ("solved" unless given).
void addLookupOption(CLI::App& command, std::string& lookup);
Lookup lookupOf(const std::string& lookup);
// Refuses with CLI::ValidationError --lookup release with a formula of the surface, which the
// release look-up's two beds cannot hold.
void checkLookup(const std::string& lookup, const StudyOptions& options);

// --beyond-survey warn|refuse: what a flow record with discharges above the survey's top
// discharge gets; `beyond` takes the value ("warn" unless given).
void addBeyondSurveyOption(CLI::App& command, std::string& beyond);
// What `result` rests on beyond the survey (beyondSurveyText), warned of; with `beyond` =
// "refuse" a Failure (rejectedInput) instead. Empty when nothing lies beyond the survey.
std::string sayBeyondSurvey(const YieldResult& result, const std::string& beyond);

// A list of discharges: "2.5,10,40" or "@FILE" with one discharge a line (blank lines and lines
// starting with # skipped). Throws CLI::ValidationError naming the entry at fault of a list on
// the command line, and Failure (cannotOpen, rejectedInput with the file and line) for a file.
std::vector<double> parseDischarges(const std::string& list);

// DIR, or the working directory for ".".
std::string folderOf(const std::string& directory);
// Creates the output folder when it does not exist; throws Failure (cannotCreate).
void makeFolder(const std::string& directory);

// One line on standard error: "tallorn: " and the message.
void printError(const std::string& message);
// The warnings of the inputs, each "warning: " and its text, on standard error; while a
// WarningsOnce is open, a text printed before is left out.
void printWarnings(const std::vector<std::string>& warnings);

// Each warning once over the run of a subcommand, however many of its steps meet the same input:
// the samples read for the calibration and again for its bootstrap or for the page's field data,
// the section read for the fit and again for the loads. A subcommand's callback holds one while
// it runs.
class WarningsOnce {
public:
    WarningsOnce();
    ~WarningsOnce();
    WarningsOnce(const WarningsOnce&) = delete;
    WarningsOnce& operator=(const WarningsOnce&) = delete;

private:
    std::set<std::string> printed_;
    std::set<std::string>* outer_;
};

} // namespace tallorn::cli
