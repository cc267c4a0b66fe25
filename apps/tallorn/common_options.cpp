/*
 * Declares the options that the subcommands share and turns their values into the requests of the
 * analysis code. Each addTo binds the members of an options struct to a CLI11 command, and most
 * values are checked while parsing by the same readers that convert them later. After parsing, the
 * methods read the named files, build study, record, yield and bootstrap options, and pass them to
 * the fitting and load functions. Wrong command lines become CLI::ValidationError, whereas refused
 * input data becomes Failure. Some addTo calls look up options of another struct by name, so the
 * order in which a command adds them matters. Warnings go through printWarnings, which can drop
 * repeats through one shared set.
 */
#include "apps/tallorn/common_options.hpp"

#include "analysis/yield/calibrated_loads.hpp"
#include "analysis/yield/yield_messages.hpp"
#include "core/transport/registry.hpp"
#include "core/value_ranges.hpp"
#include "io/field/grain_sizes.hpp"
#include "io/field/measurements.hpp"
#include "io/legacy/run_inputs.hpp"
#include "util/discharge_list.hpp"
#include "util/error.hpp"
#include "util/line_reader.hpp"
#include "util/number_text.hpp"
#include "util/parallel.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <locale>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

namespace tallorn::cli {

namespace {

// The value the options layer reads, a refusal a wrong command line naming the option.
template <typename Read> auto readOrRefuse(Read read) {
    try {
        return read();
    } catch (const options::Refused& refused) {
        throw CLI::ValidationError(refused.name.flag, refused.what());
    }
}

} // namespace

// The formula lists in the help texts are built from the registry, so a formula added there shows
// up here without an edit. CalibrationArguments::addTo refers to five of these options by name, so
// this must run first on a command that has both.
void SectionOptions::addTo(CLI::App& command) {
    const auto any = [](const FormulaInfo&) { return true; };
    const auto readsMore = [](const FormulaInfo& f) { return !f.inputs.empty(); };
    command.add_option(
        "--formula", formula,
        "Formula to compute first: " + listForSentence(slugsWhere(twoBedFormulas(), any), ", ") +
            " (instead of the one in flowData.dat; " +
            listForSentence(slugsWhere(twoBedFormulas(), readsMore), " and ") +
            " need the extra values of their own flow-data file), or " +
            listForSentence(slugsWhere(surfaceFormulas(), any), ", ") + " (with --grain-sizes)");
    command
        .add_option("--k-main", kMain,
                    "Main-channel Strickler coefficient in m^(1/3)/s (1 to 200), instead of "
                    "21.1/d90^(1/6)")
        ->check(readBy([](std::string_view text) { options::kMainOf(text); }, "K"));
    command
        .add_option("--resistance", resistance,
                    "Main-channel flow resistance: constant (one Strickler coefficient) or vpe "
                    "(Ferguson 2007, the coefficient follows the stage)")
        ->check(readBy([](std::string_view text) { options::resistanceOf(text); }, "LAW"));
    command
        .add_option("--d84", d84Millimetres,
                    "D84 in mm for --resistance vpe (default: d90 of flowData.dat)")
        ->check(readBy([](std::string_view text) { options::d84Of(text); }, "MM"));
    command.add_option("--grain-sizes", grainSizes,
                       "A surface grain-size curve (size in mm, percent finer): the formulas of "
                       "mixtures " +
                           listForSentence(slugsWhere(surfaceFormulas(), any), " and ") +
                           " join the others; D84 for --resistance vpe unless --d84 gives it");
    command.add_flag("--accept-units", acceptUnits,
                     "Take values that contradict their unit as read: a grain size below "
                     "0.01 mm, a sample load above 1000 kg/s at a discharge below 100 m3/s");
}

// Builds the study's options from the typed values, with nothing set for what was not given. Sizes
// typed in millimetres leave here in metres. The order matters for D84: the grain-size curve sets
// it first and --d84 overwrites it, so a curve with a D84 of 64 mm gives 0.064, and adding --d84
// 80 makes it 0.08.
StudyOptions SectionOptions::studyOptions() const {
    StudyOptions options;
    if (!formula.empty()) {
        options.formula = readOrRefuse([&] {
            // Only the need for a grain-size curve is tested against the command line here. The
            // look-up is passed as solved because this struct does not know it; checkLookup
            // repeats the check with the real one. The pointer returned refers to the entry
            // formulaOf found, not to a copy.
            const FormulaInfo& named = options::formulaOf(formula);
            options::checkFormula(named, !grainSizes.empty(), Lookup::solved,
                                  options::Reader::command);
            return &named;
        });
    }
    if (!grainSizes.empty()) {
        options.grainSizes =
            std::make_shared<const GrainSizeCurve>(readGrainSizesFile(grainSizes, acceptUnits));
        // Only the variable-power law reads D84.
        options.d84 = options.grainSizes->statistics().d84Mm / 1000;
    }
    // Zero or less counts as not given, so options.kMain keeps its own default.
    if (kMain > 0.0) {
        options.kMain = kMain;
    }
    options.resistance = readOrRefuse([&] { return options::resistanceOf(resistance); });
    if (d84Millimetres > 0.0) {
        options.d84 = d84Millimetres / 1000;
    }
    return options;
}

// Takes the curve from the options, not from the file, so the file is not read again; the path
// only names the curve in the text. Without --grain-sizes there is nothing to compare and the list
// is empty.
std::vector<std::string> SectionOptions::curveWarnings(const StudyOptions& options,
                                                       const FlowData& flowData) const {
    if (!options.grainSizes) {
        return {};
    }
    return grainSizeWarnings(options.grainSizes->statistics(), flowData.dm, flowData.d90,
                             grainSizes);
}

std::vector<std::string> SectionOptions::warnings() const {
    // A D84 that contradicts its unit is refused by checkUnits, which knows the bed.
    return {};
}

// Compares --d84 with the bed's dm, which is known only once flowData.dat has been read, so this
// cannot be a check at parse time. A contradiction is thrown as rejected input unless
// --accept-units was given. A D84 taken from a curve is not tested here, since d84Millimetres
// holds only the typed value.
void SectionOptions::checkUnits(const FlowData& flowData) const {
    if (d84Millimetres > 0.0 && !acceptUnits) {
        if (const std::string fault = d84UnitFault(d84Millimetres, flowData.dm, "--d84");
            !fault.empty()) {
            throw Failure(FailureKind::rejectedInput, fault);
        }
    }
}

// With required false, the record is optional and the options that describe it are tied to
// --flows, so that typing one of them alone is refused instead of silently ignored.
void FlowRecordArguments::addTo(CLI::App& command, bool required) {
    CLI::Option* flowsOption = command.add_option(
        "--flows", flows,
        "Flow record of a gauge: a header line, then a date (and time) and the discharges on "
        "each line");
    if (required) {
        flowsOption->required();
    }
    command
        .add_option("--units", units,
                    "Unit of the discharge column (default: read from its header name)")
        ->check(readBy([](std::string_view text) { options::dischargeUnitOf(text); }, "UNIT"));
    command
        .add_option("--format", format,
                    "Format of the flow record: " + recordFormatNames() +
                        " (default: the one the file's first lines show)")
        ->check(readBy([](std::string_view text) { options::recordFormatOf(text); }, "NAME"));
    command.add_option("--column", column,
                       "Header name of the discharge column (default: the second column)");
    command
        .add_option("--max-step", maxStep,
                    "Longest time a value of the record stands for, in hours or days: 6h, 1d, "
                    "1.5d (default 1d); the rest of a longer interval to the next value is "
                    "missing time")
        ->check(readBy([](std::string_view text) { options::maxStepOf(text); }, "TIME"));
    command
        .add_option("--year-start", yearStart,
                    "Month (1 to 12) on whose 1st the hydrological year starts")
        ->check(readBy([](std::string_view text) { options::yearStartOf(text); }, "MONTH"));
    command
        .add_option("--codes", codes,
                    "The data codes of the record's readings (A approved, P provisional, e "
                    "estimated): ignore, warn (default: of a load more than 10 % on provisional "
                    "or estimated readings) or refuse-provisional")
        ->check(readBy([](std::string_view text) { options::dataCodesOf(text); }, "WHAT"));
    command.add_option("--classes", classes, "Discharge classes of equal width")
        ->check(readBy([](std::string_view text) { options::classesOf(text); }, "N"));
    command
        .add_option("--porosity", porosity,
                    "Porosity of the deposited bed, to turn the solid volume into bulk")
        ->check(readBy([](std::string_view text) { options::porosityOf(text); }, "0<=P<1"));
    command
        .add_option("--transfer", transfer,
                    "The record of --flows is a gauge's elsewhere on the river: move it to the "
                    "section by the ratio of drainage areas, area-ratio=R[,exponent=E] "
                    "(Q_section = R^E Q_gauge), or by MOVE.1 (Hirsch 1982) fitted on the days a "
                    "record at the section shares with it, move1=FILE (the section's own days "
                    "kept, the others moved)")
        ->check(readBy([](std::string_view text) { options::transferOf(text); }, "METHOD"));
    if (!required) {
        // get_option throws for a name that was never added, so each name in this list must match
        // an option declared above. An option added to this method later stays usable without
        // --flows until it is listed here.
        for (const char* name : {"--units", "--format", "--column", "--max-step", "--codes",
                                 "--year-start", "--classes", "--porosity", "--transfer"}) {
            command.get_option(name)->needs(flowsOption);
        }
    }
}

// The flag samplesAlone matters only when gaugings are optional: it lets --samples stand without
// --gaugings. The datum always needs gaugings, because it says how their second column is to be
// read.
void FieldDataArguments::addTo(CLI::App& command, bool required, bool samplesAlone) {
    CLI::Option* gaugingsOption = command.add_option(
        "--gaugings", gaugings,
        "Gaugings: a header line, then discharge (m3/s) and water-surface elevation (m) a line");
    if (required) {
        gaugingsOption->required();
    }
    CLI::Option* samplesOption = command.add_option(
        "--samples", samples,
        "Bedload samples: a header line, then discharge (m3/s) and measured load of the section "
        "(kg/s) a line, and on every line or on none the day of the sample (YYYY-MM-DD)");
    // The option is kept in a member because the number alone cannot show whether it was given: a
    // datum of 0 m is a legitimate value. read and checkApplies ask its count.
    stageDatumOption = command.add_option(
        "--stage-datum", stageDatum,
        "The gaugings give stages above this elevation (m) instead of water surfaces");
    if (!required) {
        if (!samplesAlone) {
            samplesOption->needs(gaugingsOption);
        }
        stageDatumOption->needs(gaugingsOption);
    }
}

// Remembers forRun in runOnly, which choose passes on when it picks the row, so that the help text
// and the choice agree on whether the power law may be taken.
void CalibrationArguments::addTo(CLI::App& command, bool forRun) {
    runOnly = forRun;
    CLI::Option* option = command.add_option(
        "--calibration", file,
        "A fit-calibration.csv of tallorn fit --samples: compute with the roughness and the "
        "calibrated formula of its best row (lowest rms_log10_ratio_out" +
            std::string(forRun ? ", the power law left out" : "") + ") or of --use");
    // A calibration row brings its own roughness and formula, so options that set them may not be
    // typed beside it. CLI11 looks each name up on the command and throws when it is absent, so
    // SectionOptions::addTo must have run on this command before.
    for (const char* excluded :
         {"--k-main", "--resistance", "--formula", "--d84", "--grain-sizes"}) {
        option->excludes(excluded);
    }
    command.add_option("--use", use,
                       "The row of --calibration to compute with, as LAW/FORMULA/CALIBRATION "
                       "(vpe/mpm/factor+scale)" +
                           std::string(forRun ? "" : " or power"));
}

// Reduces what was typed to a set of yes-or-no facts and leaves the rules on which options fit
// which subcommand to options::checkApplies. A null pointer means that the subcommand has no such
// group of options, and its facts keep their initial values. A new option that depends on the
// subcommand needs its fact filled in here, or the rules will not see it.
void checkApplies(options::Command command, const SectionOptions& section,
                  const std::string& lookup, const CalibrationArguments* calibration,
                  const FieldDataArguments* field, const FlowRecordArguments* record,
                  const BootstrapArguments* bootstrap) {
    options::Given given;
    given.formula = !section.formula.empty();
    given.kMain = section.kMain > 0.0;
    given.vpe = section.resistance == "vpe";
    given.d84 = section.d84Millimetres > 0.0;
    given.grainSizes = !section.grainSizes.empty();
    given.releaseLookup = lookup == "release";
    if (calibration != nullptr) {
        given.calibration = !calibration->file.empty();
        given.use = !calibration->use.empty();
    }
    if (field != nullptr) {
        given.samples = !field->samples.empty();
        given.gaugings = !field->gaugings.empty();
        // Asks for the option's occurrence, since a datum of 0 counts as given. The pointer is
        // tested first because it is set only by FieldDataArguments::addTo.
        given.stageDatum =
            field->stageDatumOption != nullptr && field->stageDatumOption->count() > 0;
    }
    if (record != nullptr) {
        given.flows = !record->flows.empty();
        given.transfer = !record->transfer.empty();
    }
    if (bootstrap != nullptr) {
        given.bootstrap = bootstrap->requested();
    }
    readOrRefuse([&] {
        options::checkApplies(command, given, options::Reader::command);
        return 0;
    });
}

// Returns a reference into rows, so the calibration file's rows must outlive the result. A row
// that is not there is reported as a wrong --use, because the file itself was readable.
const CalibrationEntry& CalibrationArguments::choose(const CalibrationFile& rows) const {
    try {
        return chooseCalibrationRow(rows, options::useOf(use), runOnly);
    } catch (const UnknownCalibrationRow& unknown) {
        throw CLI::ValidationError("--use", unknown.what());
    }
}

StudyOptions CalibrationArguments::baseOptions(const CalibrationEntry& row,
                                               const std::string& calibrationFile) const {
    return calibrationBaseOptions(row, calibrationFile);
}

// Gets the calibration in one of two ways. With --calibration it reads the rows, checks their
// units against this section's bed and picks one; field, threads and added then play no part.
// Without it, the section is fitted here on the field data, with the options of the section. Both
// ways report an unknown row as a wrong --use.
ChosenCalibration chooseCalibration(const std::string& directory, const SectionOptions& section,
                                    const FieldDataArguments& field,
                                    const CalibrationArguments& calibration, unsigned threads,
                                    const AddedStackRow* added) {
    try {
        if (!calibration.file.empty()) {
            const CalibrationFile rows = readCalibrationFile(calibration.file);
            checkCalibrationUnits(rows, readRunInputs(directory).flowData, section.acceptUnits);
            ChosenCalibration chosen = calibrationOfFile(rows, options::useOf(calibration.use));
            // Added whatever text comes back: printWarnings leaves out an empty one, so no test is
            // needed here. The fingerprint is taken from the folder of this run, to be compared
            // with the section the row was calibrated on.
            chosen.warnings.push_back(otherSectionWarning(
                chosen.row, calibration.file, sectionFingerprint(directory), directory));
            return chosen;
        }
        // Calibrated here, as tallorn fit calibrates, and taken without a file between.
        const StudyOptions base = section.studyOptions();
        const calibration::SectionFit study(directory, base);
        printWarnings(study.warnings());
        return calibrationOfFit(study, base, field.read(), section.grainSizes,
                                options::useOf(calibration.use), threads, added);
    } catch (const UnknownCalibrationRow& unknown) {
        throw CLI::ValidationError("--use", unknown.what());
    }
}

// Prints the section's warnings and those of the calibration before the loads are computed, so
// they are visible even if the computation throws. The qualified call at the end goes to the
// function of namespace tallorn that takes the study already read, not back to this one.
YieldResult chosenLoads(const std::string& directory, const ChosenCalibration& chosen,
                        const FlowRecord& record, const YieldOptions& options) {
    // The section is read and checked for every row; the power law does not stand on it.
    const SectionStudy study(directory, roughnessOptions(chosen.row, chosen.base));
    printWarnings(study.inputs().warnings);
    printWarnings(calibrationWarnings(study, chosen, record, options));
    return tallorn::chosenLoads(study, chosen, record, options);
}

// Reads the files anew on each call. Calibrating and then bootstrapping calls it twice, so the
// warnings on the samples come up twice; a WarningsOnce that is open over both keeps them to one
// print. A file that was not named leaves its list empty.
calibration::FieldData FieldDataArguments::read() const {
    const std::optional<double> datum = stageDatumOption != nullptr && stageDatumOption->count() > 0
                                            ? std::optional<double>(stageDatum)
                                            : std::nullopt;
    calibration::FieldData field;
    field.gaugingsFile = gaugings;
    field.samplesFile = samples;
    if (!gaugings.empty()) {
        field.gaugings = readGaugingsFile(gaugings, datum);
    }
    if (!samples.empty()) {
        SampleFile read = readSampleFileAt(samples, UnitChecks{acceptUnits});
        printWarnings(read.warnings);
        field.samples = std::move(read.samples);
    }
    return field;
}

FlowRecordOptions FlowRecordArguments::recordOptions() const {
    FlowRecordOptions options;
    options.unit = readOrRefuse([&] { return options::dischargeUnitOf(units); });
    options.column = column;
    options.format = format;
    options.maxStep = readOrRefuse([&] { return options::maxStepOf(maxStep); });
    return options;
}

// Reading is split in two steps: readRecord gives the record as the gauge has it, and
// read(FlowRecord) prints its warnings and moves it to the section. A caller that already holds a
// record can therefore go through the second step without opening the file again.
FlowRecordArguments::Read FlowRecordArguments::read() const {
    return read(readRecord());
}

FlowRecord FlowRecordArguments::readRecord() const {
    return readFlowRecordFile(flows, recordOptions());
}

// Takes the record by value and moves it through. Without --transfer the record comes back
// unchanged, and said and transfer keep their initial state.
FlowRecordArguments::Read FlowRecordArguments::read(FlowRecord record) const {
    Read read;
    read.record = std::move(record);
    printWarnings(read.record.warnings);
    if (transfer.empty()) {
        return read;
    }
    const TransferRequest request = readOrRefuse([&] { return options::transferOf(transfer); });
    std::optional<FlowRecord> section;
    // MOVE.1 needs a second record, the section's own. The options --units and --column describe
    // the gauge's file, so they are reset and the unit is read from the column name of the
    // section's file; --format and --max-step apply to both. For the area ratio no second record
    // exists and a null pointer is passed on.
    if (request.method == TransferMethod::move1) {
        FlowRecordOptions options = recordOptions();
        options.unit = DischargeUnit::fromColumnName;
        options.column.clear();
        section = readFlowRecordFile(request.sectionFile, options);
        printWarnings(section->warnings);
    }
    MovedRecord moved =
        transferRecord(read.record, request, section ? &*section : nullptr, yearStart);
    printWarnings(moved.transfer.warnings);
    // The line is composed before moved.transfer is moved away below; the other order would
    // describe an emptied transfer.
    read.said = transferLine(moved.transfer);
    read.record = std::move(moved.record);
    read.transfer = std::move(moved.transfer);
    return read;
}

// Numbers are copied as they are, having been checked during parsing. The data-code choice is kept
// as text and converted here.
YieldOptions FlowRecordArguments::yieldOptions() const {
    YieldOptions options;
    options.yearStartMonth = yearStart;
    options.classes = classes;
    options.porosity = porosity;
    options.codes = readOrRefuse([&] { return options::dataCodesOf(codes); });
    return options;
}

void addLookupOption(CLI::App& command, std::string& lookup) {
    command
        .add_option("--lookup", lookup,
                    "How the water surface of a discharge is found: solved (the lowest stage "
                    "that carries it, default) or release (the release programs' look-up in the "
                    "table ordered by discharge)")
        ->check(readBy([](std::string_view text) { options::lookupOf(text); }, "HOW"));
}

void addBeyondSurveyOption(CLI::App& command, std::string& beyond) {
    command
        .add_option("--beyond-survey", beyond,
                    "A flow record with discharges above the survey's top discharge, whose "
                    "water surface stands on the walls that extend the section: warn (default) "
                    "or refuse, before anything is written")
        ->check(readBy([](std::string_view text) { options::beyondSurveyOf(text); }, "WHAT"));
}

// Returns the text on discharges above the survey's top, or an empty string when there is nothing
// to say, so the caller can put it into its results as well. It must be called before any file is
// written: with refuse it throws, and the message states that nothing was written.
std::string sayBeyondSurvey(const YieldResult& result, const std::string& beyond) {
    std::string text = beyondSurveyText(result);
    if (!text.empty()) {
        if (readOrRefuse([&] { return options::beyondSurveyOf(beyond); }) ==
            options::BeyondSurvey::refuse) {
            throw Failure(FailureKind::rejectedInput,
                          text + "; refused (--beyond-survey refuse), nothing written");
        }
        printWarnings({text});
    }
    return text;
}

Lookup lookupOf(const std::string& lookup) {
    return readOrRefuse([&] { return options::lookupOf(lookup); });
}

// Completes the check begun in studyOptions. The grain-size condition is passed as met because it
// was tested there, leaving the look-up as the thing tested here. Without a typed formula there is
// nothing to check.
void checkLookup(const std::string& lookup, const StudyOptions& options) {
    if (options.formula != nullptr) {
        readOrRefuse([&] {
            options::checkFormula(*options.formula, true, lookupOf(lookup),
                                  options::Reader::command);
            return 0;
        });
    }
}

void addSectionFolder(CLI::App& command, std::string& directory) {
    command.add_option("DIR", directory,
                       "Folder with flowData.dat, crosssection1.dat and crosssection2.dat "
                       "(default: the working folder)");
}

// A text that starts with "@" names a file: "@flows.txt" opens flows.txt. Any other text, an empty
// one included, is parsed as a list. The two differ in how they fail: a bad list is a wrong
// command line under --discharges, whereas a bad file is refused input and stays a Failure.
std::vector<double> parseDischarges(const std::string& list) {
    if (list.empty() || list[0] != '@') {
        try {
            return parseDischargeList(list);
        } catch (const Failure& failure) {
            throw CLI::ValidationError("--discharges", failure.message());
        }
    }
    // A file of discharges is input: what cannot be opened or read is refused input, with the
    // file and the line.
    const std::string path = list.substr(1);
    std::ifstream in(path);
    if (!in) {
        throw Failure(FailureKind::cannotOpen, "Unable to open " + path + " (--discharges)");
    }
    return readDischargeLines(in, path);
}

std::string folderOf(const std::string& directory) {
    return directory.empty() ? std::string(".") : directory;
}

// Creates missing parent folders too. The error code of the creation is not looked at; the second
// is_directory test decides, so a path taken by a plain file ends in the Failure.
void makeFolder(const std::string& directory) {
    std::error_code error;
    if (std::filesystem::is_directory(directory, error)) {
        return;
    }
    // Another run into the same folder may create it in between: what counts is that it stands.
    std::filesystem::create_directories(directory, error);
    if (!std::filesystem::is_directory(directory, error)) {
        throw Failure(FailureKind::cannotCreate, "Unable to create the folder " + directory);
    }
}

void checkCalibrationUnits(const CalibrationFile& rows, const FlowData& flowData, bool accept) {
    if (accept) {
        return;
    }
    if (const std::string fault = calibrationUnitFault(rows, flowData.dm); !fault.empty()) {
        throw Failure(FailureKind::rejectedInput, fault);
    }
}

void printError(const std::string& message) {
    std::cerr << "tallorn: " << message << std::endl;
}

namespace {

// The warnings printed by the subcommand that runs, while a WarningsOnce is open.
std::set<std::string>* printedWarnings = nullptr;

} // namespace

// Opens a new, empty set of printed warnings and keeps the one that was in force. While an inner
// object is open, only its own set is consulted, so a warning printed under the outer one can
// appear again. The objects must close in reverse order of opening, as scoped locals do, because
// each destructor puts back the pointer it found.
WarningsOnce::WarningsOnce() : outer_(printedWarnings) {
    printedWarnings = &printed_;
}

WarningsOnce::~WarningsOnce() {
    printedWarnings = outer_;
}

// Drops empty texts, which lets callers pass on the result of a check without testing it. With a
// WarningsOnce open, insert reports whether the text is new, and a repeat is skipped; only
// identical texts count as repeats. With none open, each call prints its whole list.
void printWarnings(const std::vector<std::string>& warnings) {
    for (const std::string& warning : warnings) {
        if (warning.empty()) {
            continue;
        }
        if (printedWarnings != nullptr && !printedWarnings->insert(warning).second) {
            continue;
        }
        std::cerr << "warning: " << warning << '\n';
    }
    std::cerr.flush();
}

// The --samples option is looked up by name and get_option throws if it is absent, so
// FieldDataArguments::addTo must come first on the command. Seed, threads and choice per draw are
// refused without --bootstrap, since they only shape its draws.
void BootstrapArguments::addTo(CLI::App& command) {
    CLI::Option* option =
        command
            .add_option("--bootstrap", draws,
                        "Bands on the loads: N draws, each of as many sampling groups as there "
                        "are and of the gaugings one by one, with replacement, refitting the "
                        "roughness and the calibration (needs --samples; at most 100000)")
            ->check(readBy([](std::string_view text) { options::drawsOf(text); }, "N"));
    option->needs(command.get_option("--samples"));
    command
        .add_option("--seed", seed,
                    "Seed of the draws (default 1): the same seed gives the same bands on any "
                    "number of threads")
        ->check(readBy([](std::string_view text) { options::seedOf(text); }, "S"))
        ->needs(option);
    command
        .add_option("--threads", threads,
                    "Threads that share the draws (default: the CPUs this process may run on)")
        ->check(readBy([](std::string_view text) { options::threadsOf(text); }, "T"))
        ->needs(option);
    command
        .add_flag("--choice-per-draw", choicePerDraw,
                  "Each draw stacks the rows anew: every row refitted on the draw's groups, the "
                  "stacking weights of their predictions out of fold, a row drawn by them "
                  "(default: drawn by the weights on all the samples)")
        ->needs(option);
}

BootstrapSettings BootstrapArguments::settings() const {
    // The braces fill the first three fields by position, so reordering them in BootstrapSettings
    // would swap values without an error. A thread count of 0 means not given and becomes the
    // number of usable processors.
    BootstrapSettings settings{draws, seed, threads > 0 ? threads : usableProcessors()};
    settings.choicePerDraw = choicePerDraw;
    return settings;
}

// Reads the section's inputs and the field data again and refits from them in the draws. The
// transfer is handed on as a bare pointer, null when the record was not moved, and must stay valid
// until this call returns.
BootstrapResult BootstrapArguments::run(const std::string& directory,
                                        const ChosenCalibration& chosen,
                                        const FieldDataArguments& field, const FlowRecord& record,
                                        const YieldOptions& options,
                                        const RecordTransfer* transfer) const {
    BootstrapSettings drawn = settings();
    drawn.transfer = transfer;
    return bootstrapOfChosen(readRunInputs(directory), chosen, field.read(), record, options,
                             drawn);
}

// Composes the one-paragraph summary of the bootstrap. The settings must be those the draws ran
// with, as returned by settings(), so that the thread count is the resolved one; threadsByDefault
// adds where that count came from.
std::string bandsLine(const BootstrapResult& result, const BootstrapSettings& settings,
                      bool threadsByDefault) {
    std::string text = "Bootstrap of " + std::to_string(settings.draws) + " draws (seed " +
                       std::to_string(settings.seed) + ", " + std::to_string(settings.threads) +
                       (settings.threads == 1 ? " thread" : " threads") +
                       (threadsByDefault ? std::string(", ") + usableProcessorsSaid() : "") + "): ";
    // Describes one band: median, 5 to 95 % range and the number of draws behind it. With no draws
    // the percentiles are not printed at all. Shares are rounded to a tenth of a percent: 0.4567
    // becomes 457 after scaling and rounding, then 45.7 %.
    const auto said = [&](const Band& band, const char* what) {
        std::string line = band.draws == 0 ? std::string("no draw gives a ") + what
                                           : std::string(what) + " " + printedNumber(band.p50) +
                                                 " t/yr, 5 to 95 % " + printedNumber(band.p05) +
                                                 " to " + printedNumber(band.p95) + " t/yr, over " +
                                                 std::to_string(band.draws) + " draws";
        std::string shares;
        for (const auto& [source, share] : sourceShares(result, band.quantity)) {
            shares += (shares.empty() ? "" : ", ") + source + " " +
                      printedNumber(std::round(share * 1000) / 10) + " %";
        }
        if (!shares.empty()) {
            line += " (shares of the width: " + shares + ")";
        }
        return line;
    };
    for (const Band& band : result.bands) {
        // Bands of single sources are passed over, because their part shows up as the shares
        // within the line of the total.
        if (band.source != "all") {
            continue;
        }
        if (band.quantity == "mean_annual_t") {
            text += said(band, "mean annual load");
            if (result.modelScatter > 0.0) {
                text += ", with a model error of the calibration of " +
                        printedNumber(result.modelScatter) + " in ln";
            }
        }
        if (band.quantity == "long_term_mean_annual_t") {
            // The leading semicolon assumes that the mean annual band comes earlier in
            // result.bands. A note explaining why there is no long-term value replaces the band's
            // figures.
            text += "; " + (result.longTermNote.empty()
                                ? said(band, "long-term mean annual load")
                                : "no long-term mean annual load: " + result.longTermNote);
        }
    }
    return text;
}

std::vector<std::string> bandWarnings(const BootstrapResult& result) {
    std::vector<std::string> warnings;
    for (const Band& band : result.bands) {
        // The comparison is exact on purpose: a narrow band such as 12.0 to 12.1 t/yr is still a
        // band and gives no warning. Bands without draws are left out, since their percentiles
        // come from no result, and so are those of single sources.
        if (band.source == "all" && band.draws > 0 && band.p05 == band.p95 &&
            (band.quantity == "mean_annual_t" || band.quantity == "long_term_mean_annual_t")) {
            warnings.push_back("the 5 to 95 % band of " + band.quantity + " has zero width (" +
                               printedNumber(band.p05) +
                               " t/yr in every draw): it holds none of the uncertainty of the "
                               "calibration");
        }
    }
    return warnings;
}

} // namespace tallorn::cli
