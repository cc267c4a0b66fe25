// The Python module of Tallorn (tallorn._tallorn): sections read from their folder or given as
// data, and the tables of the command (hydraulics.csv, the fit files, the yield files) as columns
// that the package tallorn turns into DataFrames. Every table is the one the command writes, taken
// apart here: each cell that is a number reads back as the double the program computed. The GIL
// is released while Tallorn computes; refusals become tallorn.RefusedInput, warnings are returned
// as texts for the package to warn of.

#include "analysis/calibration/calibration_table.hpp"
#include "analysis/calibration/fit.hpp"
#include "analysis/calibration/fit_tables.hpp"
#include "analysis/loads/bootstrap.hpp"
#include "analysis/loads/chosen_calibration.hpp"
#include "analysis/options/options.hpp"
#include "analysis/regional/regional_model.hpp"
#include "analysis/regional/regional_stack.hpp"
#include "analysis/regional/section_regional.hpp"
#include "analysis/study/hydraulics_table.hpp"
#include "analysis/study/section_study.hpp"
#include "analysis/yield/calibrated_loads.hpp"
#include "analysis/yield/record_capacities.hpp"
#include "analysis/yield/record_transfer.hpp"
#include "analysis/yield/yield.hpp"
#include "analysis/yield/yield_messages.hpp"
#include "analysis/yield/yield_tables.hpp"
#include "core/geometry/profile.hpp"
#include "io/field/grain_sizes.hpp"
#include "io/field/measurements.hpp"
#include "io/legacy/flow_data_file.hpp"
#include "io/legacy/geometry_warnings.hpp"
#include "io/legacy/run_inputs.hpp"
#include "io/records/flow_record.hpp"
#include "io/records/record_arrays.hpp"
#include "io/tables/calibration_file.hpp"
#include "io/tables/river_samples.hpp"
#include "report/calibration_figures.hpp"
#include "report/field_figures.hpp"
#include "report/flow_figures.hpp"
#include "report/page.hpp"
#include "report/record.hpp"
#include "report/regional_section.hpp"
#include "util/error.hpp"
#include "util/number_text.hpp"

#include <algorithm>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace tallorn {
namespace {

// ---- Tables as columns --------------------------------------------------------------------

// A table of the program taken apart: a column whose every cell is a number or empty holds
// doubles (NaN for the empty ones), any other column its texts (nothing for an empty cell).
// Taken apart without the GIL; only the Python objects are made with it (toPython).
struct Columns {
    std::vector<std::string> names;
    std::size_t rows = 0;
    std::vector<std::vector<double>> numbers;    // per column its doubles; empty for a text column
    std::vector<std::vector<std::string>> texts; // per column its cells as written; empty for a
                                                 // numeric column
    bool numeric(std::size_t c) const { return numbers[c].size() == rows && texts[c].empty(); }
};

// The fields of one line of a CsvTable from `at` into `fields` (separated by commas, a quoted
// field with its quotes doubled), as views into `text`; a quoted field with a doubled quote is
// written without it into `unquoted`, whose strings keep their place.
void csvFields(const std::string& text, std::size_t& at, std::vector<std::string_view>& fields,
               std::deque<std::string>& unquoted) {
    fields.clear();
    std::size_t start = at;
    bool quoted = false;
    bool doubled = false;
    const auto field = [&](std::size_t end) {
        std::string_view view(text.data() + start, end - start);
        if (!view.empty() && view.front() == '"') {
            // A quoted field: its text between the quotes, a doubled quote written once.
            const std::size_t close = view.rfind('"');
            const std::string_view inside = view.substr(1, close > 0 ? close - 1 : 0);
            if (doubled) {
                std::string& written = unquoted.emplace_back();
                for (std::size_t i = 0; i < inside.size(); ++i) {
                    written += inside[i];
                    i += inside[i] == '"' && i + 1 < inside.size() && inside[i + 1] == '"' ? 1 : 0;
                }
                view = written;
            } else {
                view = inside;
            }
        }
        fields.push_back(view);
        doubled = false;
    };
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (quoted) {
            if (c == '"' && at + 1 < text.size() && text[at + 1] == '"') {
                doubled = true;
                ++at;
            } else if (c == '"') {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            field(at);
            start = at + 1;
        } else if (c == '\n') {
            field(at);
            ++at;
            return;
        }
    }
    field(at);
}

// The double a cell writes, or nothing when the whole cell is no number.
std::optional<double> numberOf(std::string_view cell) {
    double value = 0.0;
    const char* end = cell.data() + cell.size();
    const auto [stop, error] = std::from_chars(cell.data(), end, value);
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

Columns columnsOf(const std::string& text) {
    Columns table;
    std::size_t at = 0;
    std::vector<std::string_view> fields;
    std::deque<std::string> unquoted;
    csvFields(text, at, fields, unquoted);
    table.names.assign(fields.begin(), fields.end());
    const std::size_t width = table.names.size();
    std::vector<std::vector<std::string_view>> cells(width);
    while (at < text.size()) {
        csvFields(text, at, fields, unquoted);
        for (std::size_t c = 0; c < width && c < fields.size(); ++c) {
            cells[c].push_back(fields[c]);
        }
    }
    table.rows = cells.empty() ? 0 : cells.front().size();
    table.numbers.resize(width);
    table.texts.resize(width);
    for (std::size_t c = 0; c < width; ++c) {
        std::vector<double>& numbers = table.numbers[c];
        numbers.reserve(table.rows);
        for (const std::string_view cell : cells[c]) {
            if (cell.empty()) {
                numbers.push_back(std::numeric_limits<double>::quiet_NaN());
            } else if (const std::optional<double> v = numberOf(cell)) {
                numbers.push_back(*v);
            } else {
                break;
            }
        }
        if (numbers.size() != table.rows || cells[c].size() != table.rows) {
            numbers.clear();
            table.texts[c].assign(cells[c].begin(), cells[c].end());
        }
    }
    return table;
}

// The columns as Python values: (names, values), the values one 2-D array of float64 (rows by
// columns) when every column is numeric, else a list with an array or a list of str (None for an
// empty cell) per column. Needs the GIL.
py::tuple toPython(const Columns& table) {
    const std::size_t rows = table.rows;
    bool allNumeric = true;
    for (std::size_t c = 0; c < table.names.size(); ++c) {
        allNumeric = allNumeric && table.numeric(c);
    }
    py::list names;
    for (const std::string& name : table.names) {
        names.append(name);
    }
    if (allNumeric) {
        py::array_t<double> values({rows, table.names.size()});
        auto view = values.mutable_unchecked<2>();
        for (std::size_t c = 0; c < table.numbers.size(); ++c) {
            for (std::size_t r = 0; r < rows; ++r) {
                view(static_cast<py::ssize_t>(r), static_cast<py::ssize_t>(c)) =
                    table.numbers[c][r];
            }
        }
        return py::make_tuple(names, values);
    }
    py::list values;
    for (std::size_t c = 0; c < table.names.size(); ++c) {
        if (table.numeric(c)) {
            values.append(
                py::array_t<double>(static_cast<py::ssize_t>(rows), table.numbers[c].data()));
            continue;
        }
        py::list texts;
        for (const std::string& cell : table.texts[c]) {
            texts.append(cell.empty() ? py::object(py::none()) : py::object(py::str(cell)));
        }
        values.append(texts);
    }
    return py::make_tuple(names, values);
}

// The table of `text` as Python values (toPython), taken apart without the GIL.
py::tuple tableOf(const std::string& text) {
    Columns columns;
    {
        py::gil_scoped_release release;
        columns = columnsOf(text);
    }
    return toPython(columns);
}

// A table as the command writes it, taken apart only when the caller reads it: the text is one
// string, freed at once (under the GIL, where a Python object dies), where its columns are
// thousands.
struct TableText {
    std::string text;
};

// ---- Failures ------------------------------------------------------------------------------

// Runs `work` without the GIL; a Failure comes back with `where` before its message, as the
// command names the section folder in each of its messages.
template <class Work> auto released(const std::string& where, Work&& work) {
    py::gil_scoped_release release;
    try {
        return work();
    } catch (const Failure& failure) {
        // A section given as data names itself in the messages of its values already.
        const std::string& message = failure.message();
        if (message.rfind(where + ":", 0) == 0 || message.rfind(where + ",", 0) == 0) {
            throw;
        }
        throw Failure(failure.kind(), where + ": " + message);
    }
}

// ---- Sections ------------------------------------------------------------------------------

// What a function of a section is computed with, as the arguments give it.
struct Choices {
    std::optional<std::string> formula; // slug or name; nothing: the flow data's
    std::optional<double> kMain;        // m^(1/3)/s
    std::string resistance = "constant";
    std::optional<double> d84Mm; // mm
    std::string lookup = "solved";
    // Values that contradict their unit taken as read, as --accept-units takes them.
    bool acceptUnits = false;
};

const FormulaInfo& formulaNamed(const std::string& text) {
    return options::formulaOf(text);
}

// The options as given, for the checks of the options layer.
options::Given givenOf(const Choices& choices, bool curve) {
    options::Given given;
    given.formula = choices.formula.has_value();
    given.kMain = choices.kMain.has_value();
    given.vpe = choices.resistance == "vpe";
    given.d84 = choices.d84Mm.has_value();
    given.grainSizes = curve;
    given.releaseLookup = choices.lookup == "release";
    return given;
}

// The study options of `choices`, each read by the options layer, which refuses (ValueError
// naming the argument) a value it does not take.
StudyOptions optionsOf(const Choices& choices) {
    StudyOptions options;
    if (choices.formula) {
        options.formula = &options::formulaOf(*choices.formula);
    }
    options.resistance = options::resistanceOf(choices.resistance);
    options.lookup = options::lookupOf(choices.lookup);
    if (choices.kMain) {
        options.kMain = options::kMainOf(*choices.kMain);
    }
    if (choices.d84Mm) {
        options.d84 = options::d84Of(*choices.d84Mm) / 1000;
    }
    return options;
}

bool isDefault(const StudyOptions& o) {
    return o.formula == nullptr && !o.kMain && o.resistance == Resistance::constant && !o.d84 &&
           o.lookup == Lookup::solved && !o.grainSizes;
}

// A section: its inputs, the study of the command's defaults, and the name its messages start
// with (the folder, or "Section" for one given as data). A study keeps caches of the solver, so
// the work on one section is done one call at a time; sections apart run in parallel.
class Section {
public:
    // `first`: the formula computed first when a call names none, for a formula that no
    // flow-data file names (nullptr: the flow data's).
    Section(RunInputs inputs, std::string name, const FormulaInfo* first = nullptr,
            std::string fingerprint = "")
        : name_(std::move(name)), first_(first), fingerprint_(std::move(fingerprint)),
          plain_(std::make_shared<SectionStudy>(std::move(inputs), StudyOptions{})) {}

    const FormulaInfo* first() const { return first_; }

    const std::string& name() const { return name_; }
    // Of the three input files read (sectionFingerprint); empty for a section given as data.
    const std::string& fingerprint() const { return fingerprint_; }
    const SectionStudy& plain() const { return *plain_; }
    // The plain study for work that goes through its caches, with the mutex held.
    SectionStudy& plainForWork() const { return *plain_; }
    const std::vector<std::string>& warnings() const { return plain_->inputs().warnings; }
    std::mutex& mutex() const { return mutex_; }

    // The study under `options`: the plain one, or one made for them (GIL released, the mutex
    // held).
    std::shared_ptr<const SectionStudy> study(StudyOptions options) const {
        options = withFirst(std::move(options));
        if (isDefault(options)) {
            return plain_;
        }
        return std::make_shared<SectionStudy>(plain_->inputs(), options);
    }
    // The options a call computes with: the section's first formula where it names none.
    // A first formula of the surface needs the curve of the call, as formula= does.
    StudyOptions withFirst(StudyOptions options) const {
        if (options.formula == nullptr && first_ != nullptr) {
            options::checkFormula(*first_, options.grainSizes != nullptr, options.lookup,
                                  options::Reader::module);
            options.formula = first_;
        }
        return options;
    }

private:
    std::string name_;
    const FormulaInfo* first_ = nullptr;
    std::string fingerprint_;
    std::shared_ptr<SectionStudy> plain_;
    mutable std::mutex mutex_;
};

std::unique_ptr<Section> readSection(const std::string& folder) {
    return released(folder, [&] {
        // Each of the three files read once, for the inputs and for the fingerprint.
        FingerprintedInputs read = readFingerprintedInputs(folder);
        return std::make_unique<Section>(std::move(read.inputs), folder, nullptr,
                                         std::move(read.fingerprint));
    });
}

// A section from its survey (stations and elevations, m, in survey order), the four zone
// stations (channel-zone limits, then main-channel banks, m) and the flow data in the units of
// flowData.dat.
std::unique_ptr<Section> sectionOfData(std::vector<double> stations, std::vector<double> elevations,
                                       std::vector<double> zones, double designQ,
                                       double slopePercent, double dmMm, double d90Mm, double kLeft,
                                       double kRight, const std::string& formula,
                                       std::optional<double> d30Mm,
                                       std::optional<double> reposeAngleDeg,
                                       std::optional<double> dStarGrainM, const std::string& name) {
    if (stations.size() != elevations.size()) {
        throw py::value_error("survey: station_m and elevation_m differ in length");
    }
    if (zones.size() != 4) {
        throw py::value_error("zones: four stations are needed (the left and right limits of "
                              "the channel zone, the left and right banks of the main channel), "
                              "not " +
                              std::to_string(zones.size()));
    }
    const FormulaInfo& info = formulaNamed(formula);
    FlowData flowData;
    flowData.fileName = name;
    flowData.designQ = designQ;
    flowData.slope = slopePercent;
    flowData.dm = dmMm;
    flowData.d90 = d90Mm;
    flowData.kLeft = kLeft;
    flowData.kRight = kRight;
    // A formula that no flow-data file names is the section's first formula over flow data of
    // Meyer-Peter and Mueller, which read no value of their own.
    const char* keyword = releaseKeywordOf(info);
    const FormulaInfo* first = keyword != nullptr ? nullptr : &info;
    flowData.formulaKey = keyword != nullptr ? keyword : releaseKeywordOf(formulaNamed("mpm"));
    flowData.dStarGrain = dmMm;
    // The values the formula reads beyond the common ones, each from its argument.
    std::vector<std::string> arguments;
    bool allGiven = true;
    for (const FormulaInput& input : info.inputs) {
        const std::optional<double>* given = input.value == Input::d30           ? &d30Mm
                                             : input.value == Input::reposeAngle ? &reposeAngleDeg
                                             : input.value == Input::dStarGrain  ? &dStarGrainM
                                                                                 : nullptr;
        if (given == nullptr) {
            continue;
        }
        arguments.emplace_back(input.argument);
        allGiven = allGiven && given->has_value();
    }
    if (!allGiven) {
        throw py::value_error(std::string("formula=\"") + info.slug + "\" reads " +
                              listForSentence(arguments, " and ") +
                              (arguments.size() == 2 ? "; give both" : "; give them all"));
    }
    for (const FormulaInput& input : info.inputs) {
        if (input.value == Input::d30) {
            flowData.d30 = *d30Mm;
        } else if (input.value == Input::reposeAngle) {
            flowData.reposeAngle = *reposeAngleDeg;
        } else if (input.value == Input::dStarGrain) {
            flowData.dStarGrain = *dStarGrainM;
        }
    }
    Survey survey;
    survey.table = true;
    survey.surveyFile = "survey";
    survey.zonesFile = "zones";
    survey.zones = {zones[0], zones[1], zones[2], zones[3]};
    for (std::size_t i = 0; i < stations.size(); ++i) {
        survey.points.push_back({stations[i], elevations[i]});
        survey.lines.push_back(i);
        survey.labels.push_back(std::to_string(i));
    }
    return released(name, [&] {
        RunInputs inputs =
            inputsFromValues(flowDataFromArguments(std::move(flowData)), std::move(survey));
        return std::make_unique<Section>(std::move(inputs), name, first);
    });
}

// A surface grain-size curve and the name its warnings give it.
struct Curve {
    std::shared_ptr<const GrainSizeCurve> curve;
    std::string name;
};

// The grains given beside a section checked as the command checks them: a D84 in metres read as
// mm refused; where a curve's Dg or D90 stand far from the flow data's dm or d90, the warnings
// added to `warnings`.
void checkGrains(const FlowData& flow, const Choices& choices, const std::optional<Curve>& curve,
                 std::vector<std::string>& warnings) {
    if (choices.d84Mm && !choices.acceptUnits) {
        if (const std::string fault = d84UnitFault(*choices.d84Mm, flow.dm, "d84_mm");
            !fault.empty()) {
            throw Failure(FailureKind::rejectedInput, fault);
        }
    }
    if (curve) {
        for (std::string& w :
             grainSizeWarnings(curve->curve->statistics(), flow.dm, flow.d90, curve->name)) {
            warnings.push_back(std::move(w));
        }
    }
}

Curve readCurve(const std::string& path, bool acceptUnits) {
    return released(path, [&] {
        return Curve{std::make_shared<GrainSizeCurve>(readGrainSizesFile(path, acceptUnits)), path};
    });
}

// A curve given as data; a size below minGrainSizeMm (most likely in metres) is refused with its
// row, counted from 0, unless `acceptUnits`, as the reader refuses the line of a file.
Curve curveOfData(const std::vector<double>& sizes, const std::vector<double>& percents,
                  bool acceptUnits) {
    if (sizes.size() != percents.size()) {
        throw py::value_error("grain_sizes: size_mm and percent_finer differ in length");
    }
    std::vector<GrainSizePoint> points;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (!acceptUnits && sizes[i] > 0.0 && sizes[i] < minGrainSizeMm) {
            throw Failure(FailureKind::rejectedInput,
                          "grain_sizes, row " + std::to_string(i) + ": a grain size of " +
                              printedNumber(sizes[i]) + " mm is finer than " +
                              printedNumber(minGrainSizeMm) +
                              " mm: if the sizes are in m, give them in mm (size_mm); or give "
                              "accept_units=True to take them as read");
        }
        points.push_back({sizes[i], percents[i]});
    }
    return released("grain_sizes", [&] {
        return Curve{std::make_shared<GrainSizeCurve>(std::move(points)), "grain_sizes"};
    });
}

// The table of a study and what to warn of.
// The options of `choices` with the surface curve `curve`, whose D84 the variable-power law
// reads unless d84_mm gives it, as --grain-sizes does.
StudyOptions optionsOf(const Choices& choices, const std::optional<Curve>& curve) {
    StudyOptions options = optionsOf(choices);
    if (options.formula != nullptr) {
        options::checkFormula(*options.formula, curve.has_value(), options.lookup,
                              options::Reader::module);
    }
    if (curve) {
        options.grainSizes = curve->curve;
        if (!choices.d84Mm) {
            options.d84 = curve->curve->statistics().d84Mm / 1000;
        }
    }
    return options;
}

py::tuple tableAndWarnings(const std::string& text, const std::vector<std::string>& warnings) {
    py::list texts;
    for (const std::string& w : warnings) {
        if (!w.empty()) {
            texts.append(w);
        }
    }
    return py::make_tuple(tableOf(text), texts);
}

py::tuple ratingCurve(const Section& section) {
    const Columns table = released(section.name(), [&] {
        const std::lock_guard<std::mutex> lock(section.mutex());
        return columnsOf(ratingCurveTable(section.plain()).text());
    });
    return toPython(table);
}

py::tuple thresholds(const Section& section, const Choices& choices,
                     const std::optional<Curve>& curve) {
    options::checkApplies(options::Command::run, givenOf(choices, curve.has_value()),
                          options::Reader::module);
    const StudyOptions options = optionsOf(choices, curve);
    const Columns table = released(section.name(), [&] {
        const std::lock_guard<std::mutex> lock(section.mutex());
        return columnsOf(thresholdTable(*section.study(options)).text());
    });
    return toPython(table);
}

// Measurements: a file, or the text of a table given as data (its name then stands for the
// file in the messages).
// A record given as arrays (a Series' index and values), copied out of the caller's arrays.
struct SeriesRecord {
    std::vector<std::int64_t> times;   // seconds since 1970 of each reading's civil time
    std::vector<std::int64_t> offsets; // seconds east of UTC of each; empty: the index names none
    std::vector<double> discharges;    // m3/s, NaN a gap
    RecordArrays arrays() const {
        return {times.data(), offsets.empty() ? nullptr : offsets.data(), discharges.data(),
                times.size()};
    }
};

struct Measurements {
    std::string name;
    std::optional<std::string> text;            // nothing: read the file `name`
    std::shared_ptr<const SeriesRecord> series; // a flow record given as arrays
};

// The flow record of `flows` (a file, the text of one, or arrays) under `options`.
FlowRecord flowRecordOf(const Measurements& flows, const FlowRecordOptions& options) {
    if (flows.series) {
        return recordOfArrays(flows.series->arrays(), flows.name, options);
    }
    if (flows.text) {
        std::istringstream in(*flows.text);
        return readFlowRecord(in, flows.name, options);
    }
    return readFlowRecordFile(flows.name, options);
}

// fit-calibration.csv read back: the file `rows.name`, or the text given; a row whose d84_mm
// contradicts its unit on the bed of `flow` refused unless `acceptUnits`, as the command refuses
// it.
CalibrationFile calibrationFileOf(const Measurements& rows, const FlowData& flow,
                                  bool acceptUnits) {
    CalibrationFile file;
    if (rows.text) {
        std::istringstream in(*rows.text);
        file = readCalibration(in, rows.name);
    } else {
        file = readCalibrationFile(rows.name);
    }
    if (!acceptUnits) {
        if (const std::string fault = calibrationUnitFault(file, flow.dm); !fault.empty()) {
            throw Failure(FailureKind::rejectedInput, fault);
        }
    }
    return file;
}

// The gaugings and samples named (none where a name is empty), read from their files or from
// the texts given. Throws Failure with the name and line of a refused measurement.
calibration::FieldData fieldOf(const Measurements& gaugings, const Measurements& samples,
                               std::optional<double> stageDatum, bool acceptUnits,
                               std::vector<std::string>* warnings = nullptr) {
    calibration::FieldData field;
    field.gaugingsFile = gaugings.name;
    field.samplesFile = samples.name;
    if (gaugings.text) {
        std::istringstream in(*gaugings.text);
        field.gaugings = readGaugings(in, gaugings.name, stageDatum);
    } else if (!gaugings.name.empty()) {
        field.gaugings = readGaugingsFile(gaugings.name, stageDatum);
    }
    SampleFile read;
    if (samples.text) {
        std::istringstream in(*samples.text);
        read = readSampleFile(in, samples.name, UnitChecks{acceptUnits});
    } else if (!samples.name.empty()) {
        read = readSampleFileAt(samples.name, UnitChecks{acceptUnits});
    }
    field.samples = std::move(read.samples);
    if (warnings != nullptr) {
        warnings->insert(warnings->end(), read.warnings.begin(), read.warnings.end());
    }
    return field;
}

// regional.csv of tallorn regional fit: the file `rows.name`, or the text given.
RegionalModel regionalModelOf(const Measurements& rows) {
    if (rows.text) {
        std::istringstream in(*rows.text);
        return readRegionalModel(in, rows.name);
    }
    return readRegionalModelFile(rows.name);
}

// The regional model of `rows` at `study`, the site's effect estimated from `samples` when they
// are given, as --regional with --samples sets it.
SectionRegional regionalAt(const SectionStudy& study, const Measurements& rows,
                           const Measurements& samples, bool acceptUnits) {
    SectionRegional atSection(study, regionalModelOf(rows));
    if (!samples.name.empty()) {
        atSection.estimateSite(fieldOf(Measurements{}, samples, std::nullopt, acceptUnits).samples);
    }
    return atSection;
}

// The regional model of `regionalRows`, if given, as a row of the stack of the calibrations to
// `samples` at the section of `inputs` under `options`, as tallorn yield --regional adds it.
std::optional<AddedStackRow> regionalRowOf(const std::optional<Measurements>& regionalRows,
                                           const RunInputs& inputs, const StudyOptions& options,
                                           const std::vector<BedloadSample>& samples) {
    if (!regionalRows) {
        return std::nullopt;
    }
    const auto site = std::make_shared<const RegionalStackSite>(
        std::make_shared<const SectionStudy>(inputs, options), regionalModelOf(*regionalRows),
        samples);
    return addedStackRow("regional", std::shared_ptr<const RegionalStackRow>(site, &site->row));
}

// hydraulics.csv and bedload-fractions.csv at `discharges` (the ten of the release run when
// empty), as `tallorn run` writes them; with `drop`, a discharge outside the rating curve is left
// out with a warning, else it is refused. The two tables and the warnings.
py::tuple runTables(const Section& section, std::vector<double> discharges, const Choices& choices,
                    const std::optional<Curve>& curve, bool drop,
                    const std::optional<Measurements>& calibrationRows, const std::string& use,
                    const std::optional<Measurements>& regionalRows,
                    const Measurements& regionalSamples) {
    options::Given given = givenOf(choices, curve.has_value());
    given.calibration = calibrationRows.has_value();
    given.use = !use.empty();
    options::checkApplies(options::Command::run, given, options::Reader::module);
    StudyOptions options = optionsOf(choices, curve);
    std::optional<CalibrationEntry> chosenRow;
    std::string chosenSource;
    if (calibrationRows) {
        // As tallorn run --calibration: the row's roughness and its formula first, calibrated.
        options = released(section.name(), [&] {
            const CalibrationFile rows = calibrationFileOf(
                *calibrationRows, section.plain().flowData(), choices.acceptUnits);
            const CalibrationEntry& row = chooseCalibrationRow(rows, options::useOf(use), true);
            chosenRow = row;
            chosenSource = rows.fileName;
            return calibratedOptions(row, calibrationBaseOptions(row, rows.fileName));
        });
    }
    std::vector<std::string> warnings;
    if (chosenRow) {
        warnings.push_back(
            otherSectionWarning(*chosenRow, chosenSource, section.fingerprint(), section.name()));
    }
    checkGrains(section.plain().flowData(), choices, curve, warnings);
    std::string fractionsText;
    std::string regionalText;
    std::string text = released(section.name(), [&] {
        const std::lock_guard<std::mutex> lock(section.mutex());
        const std::shared_ptr<const SectionStudy> study = section.study(options);
        if (chosenRow) {
            checkCalibratedRate(*study, *chosenRow, chosenSource);
        }
        if (discharges.empty()) {
            discharges = releaseDischarges(study->flowData().designQ);
        }
        HydraulicsTable table(*study);
        FractionsTable fractions(*study);
        std::vector<DischargeResult> results;
        for (const double Q : discharges) {
            DischargeResult r;
            try {
                r = study->compute(Q);
            } catch (const Failure& failure) {
                if (failure.kind() != FailureKind::outOfRatingCurve || !drop) {
                    throw;
                }
                warnings.push_back(failure.message() + "; left out (outside=\"drop\")");
                continue;
            }
            warnings.push_back(
                waterAboveSurveyWarning(study->profile(), Q, r.wse, aboveSurveyTolerance));
            table.addRow(r);
            fractions.addRows(r);
            results.push_back(std::move(r));
        }
        if (options.lookup == Lookup::solved) {
            warnings.push_back(foldWarning(study->solver()));
            warnings.push_back(jumpWarning(results));
            warnings.push_back(twoSurfacesWarning(results));
        }
        fractionsText = fractions.table().text();
        if (regionalRows) {
            // The regional model's band at the discharges computed, as tallorn run --regional
            // writes regional-capacities.csv; the site's effect from the samples given.
            const SectionRegional atSection =
                regionalAt(*study, *regionalRows, regionalSamples, choices.acceptUnits);
            const std::vector<RegionalCapacity> capacities = regionalCapacities(atSection, results);
            warnings.push_back(
                regionalRangeWarning(capacities, "outside_range = yes in regional-capacities.csv"));
            regionalText = regionalCapacityTable(capacities, atSection.site()).text();
        }
        return table.table().text();
    });
    py::tuple both = tableAndWarnings(text, warnings);
    return py::make_tuple(both[0], tableOf(fractionsText), both[1],
                          regionalRows ? py::object(tableOf(regionalText))
                                       : py::object(py::none()));
}

py::tuple grainSizes(const Section& section, const Curve& curve) {
    const GrainSizeStatistics& statistics = curve.curve->statistics();
    const std::vector<std::string> warnings = grainSizeWarnings(
        statistics, section.plain().flowData().dm, section.plain().flowData().d90, curve.name);
    return tableAndWarnings(grainSizeTable(statistics), warnings);
}

// The fit files of `section` at the gaugings and samples (none when `samples` has no name), as
// `tallorn fit` writes them: (gaugings, samples, summary) and the warnings.
py::tuple fit(const Section& section, const Measurements& gaugings, const Measurements& samples,
              std::optional<double> stageDatum, const Choices& choices,
              const std::optional<Curve>& curve) {
    options::Given given = givenOf(choices, curve.has_value());
    given.samples = !samples.name.empty();
    given.gaugings = true;
    given.stageDatum = stageDatum.has_value();
    options::checkApplies(options::Command::fit, given, options::Reader::module);
    // The fit runs both laws, as tallorn fit does: D84 is the variable-power law's.
    const StudyOptions options = section.withFirst(optionsOf(choices, curve));
    std::vector<std::string> warnings;
    checkGrains(section.plain().flowData(), choices, curve, warnings);
    const std::vector<Columns> columns = released(section.name(), [&] {
        const calibration::FieldData field =
            fieldOf(gaugings, samples, stageDatum, choices.acceptUnits, &warnings);
        const calibration::SectionFit study(section.plain().inputs(), options);
        const calibration::FitResult result = study.fit(field);
        for (const std::string& w : result.warnings) {
            warnings.push_back(w);
        }
        const calibration::FitTables t = calibration::fitTables(result, field);
        const std::string curveFile = curve ? curve->name : std::string();
        return std::vector<Columns>{
            columnsOf(t.gaugings.text()), columnsOf(t.samples.text()), columnsOf(t.summary.text()),
            columnsOf(
                field.samples.empty()
                    ? CsvTable(calibration::calibrationTable(result, curveFile).columns()).text()
                    : calibration::calibrationTable(result, curveFile, section.fingerprint())
                          .text())};
    });
    py::list texts;
    for (const std::string& w : warnings) {
        if (!w.empty()) {
            texts.append(w);
        }
    }
    return py::make_tuple(toPython(columns[0]), toPython(columns[1]), toPython(columns[2]),
                          toPython(columns[3]), texts);
}

// The yield files of `section` over a flow record (the file `flows.name`, or the text given),
// as `tallorn yield` writes them: a dict of table name to columns, and the warnings. With
// `refuseBeyond`, a record above the survey's top discharge is refused. The distinct discharges
// are computed on `threads` threads.
//
// With `samples` (and `gaugings`) named, or `calibration`, the loads of one calibration as
// `tallorn yield --samples`/`--calibration` computes them: the row `use`, or the best; and with
// `draws` > 0 the bootstrap of its loads (yield-bands.csv) seeded with `seed` on `threads`
// threads. Without a bootstrap yield-bands.csv has its columns and no row.
py::tuple loads(const Section& section, const Measurements& flows, const std::string& units,
                const std::string& column, std::int64_t yearStart, std::int64_t classes,
                double porosity, const std::string& maxStep, const std::string& beyond,
                std::int64_t threadCount, const Measurements& samples, const Measurements& gaugings,
                const std::optional<Measurements>& calibrationRows, const std::string& use,
                const std::string& draws, const std::string& seedText, const std::string& transfer,
                const Choices& choices, const std::optional<Curve>& curve,
                std::optional<double> stageDatum, const std::string& format,
                const std::string& codes, const std::optional<Measurements>& regionalRows,
                const std::string& regionalDrawsText, const std::string& regionalSeedText,
                bool choicePerDraw) {
    // Each argument read by the options layer, and refused where it does not apply, as tallorn
    // yield refuses its options.
    options::Given given = givenOf(choices, curve.has_value());
    given.flows = true;
    given.calibration = calibrationRows.has_value();
    given.use = !use.empty();
    given.samples = !samples.name.empty();
    given.gaugings = !gaugings.name.empty();
    given.stageDatum = stageDatum.has_value();
    given.bootstrap = !draws.empty();
    given.transfer = !transfer.empty();
    given.choicePerDraw = choicePerDraw;
    options::checkApplies(options::Command::yield, given, options::Reader::module);
    // With samples the regional model is one more row of the calibrations' stack, as tallorn
    // yield --regional takes them; it is no row of a calibration file.
    if (regionalRows && calibrationRows) {
        throw py::value_error("regional: the regional model gives its own band; give regional or "
                              "calibration");
    }
    const std::size_t regionalDraws = options::regionalDrawsOf(regionalDrawsText);
    const std::uint64_t regionalSeed = options::seedOf(regionalSeedText, options::regionalSeedName);
    const StudyOptions sectionOptions = section.withFirst(optionsOf(choices, curve));
    std::optional<TransferRequest> request;
    if (!transfer.empty()) {
        request = options::transferOf(transfer);
    }
    FlowRecordOptions recordOptions;
    recordOptions.unit = options::dischargeUnitOf(units);
    recordOptions.column = column;
    recordOptions.maxStep = options::maxStepOf(maxStep);
    recordOptions.format = options::recordFormatOf(format);
    YieldOptions yieldOptions;
    yieldOptions.yearStartMonth = options::yearStartOf(yearStart);
    yieldOptions.classes = options::classesOf(classes);
    yieldOptions.porosity = options::porosityOf(porosity);
    yieldOptions.codes = options::dataCodesOf(codes);
    const bool refuseBeyond = options::beyondSurveyOf(beyond) == options::BeyondSurvey::refuse;
    const unsigned threads = options::threadsOf(threadCount);
    const std::size_t drawCount = draws.empty() ? 0 : options::drawsOf(draws);
    const std::uint64_t seed = options::seedOf(seedText);
    std::string transferSaid;
    std::optional<RecordTransfer> recordTransfer; // of a record moved, for the bootstrap to redo
    std::vector<std::string> warnings;
    checkGrains(section.plain().flowData(), choices, curve, warnings);
    // A `use` that names no row is a wrong argument, as --use is a wrong option of the command.
    std::vector<std::pair<std::string, TableText>> tables;
    try {
        tables = released(section.name(), [&] {
            const auto readRecord = [&] { return flowRecordOf(flows, recordOptions); };
            // The record moved to the section from the gauge of `flows`, as --transfer moves it,
            // its warnings and those of the record at the section kept.
            const auto readMoved = [&] {
                FlowRecord gauge = readRecord();
                std::vector<std::string> said = gauge.warnings;
                if (!request) {
                    return std::pair{std::move(gauge), said};
                }
                std::optional<FlowRecord> atSection;
                if (request->method == TransferMethod::move1) {
                    FlowRecordOptions options = recordOptions;
                    options.unit = DischargeUnit::fromColumnName;
                    options.column.clear();
                    atSection = readFlowRecordFile(request->sectionFile, options);
                    said.insert(said.end(), atSection->warnings.begin(), atSection->warnings.end());
                }
                MovedRecord moved =
                    transferRecord(gauge, *request, atSection ? &*atSection : nullptr,
                                   yieldOptions.yearStartMonth);
                said.insert(said.end(), moved.transfer.warnings.begin(),
                            moved.transfer.warnings.end());
                transferSaid = transferLine(moved.transfer);
                recordTransfer = std::move(moved.transfer);
                return std::pair{std::move(moved.record), said};
            };
            FlowRecord record;
            const std::lock_guard<std::mutex> lock(section.mutex());
            YieldResult result;
            BootstrapResult bands;
            std::optional<std::string> regionalBandsText;
            if (calibrationRows || !samples.name.empty()) {
                // As tallorn yield: the calibration chosen (read, or fitted first under the
                // section options and the curve given), then the record.
                ChosenCalibration chosen;
                calibration::FieldData field;
                if (calibrationRows) {
                    chosen = calibrationOfFile(calibrationFileOf(*calibrationRows,
                                                                 section.plain().flowData(),
                                                                 choices.acceptUnits),
                                               options::useOf(use));
                    chosen.warnings.push_back(otherSectionWarning(
                        chosen.row, chosen.source, section.fingerprint(), section.name()));
                } else {
                    const calibration::SectionFit fitted(section.plain().inputs(), sectionOptions);
                    field = fieldOf(gaugings, samples, stageDatum, choices.acceptUnits, &warnings);
                    const std::optional<AddedStackRow> added = regionalRowOf(
                        regionalRows, section.plain().inputs(), sectionOptions, field.samples);
                    chosen = calibrationOfFit(
                        fitted, sectionOptions, field, curve ? curve->name : std::string(),
                        options::useOf(use), threads, added ? &*added : nullptr);
                }
                warnings.insert(warnings.end(), chosen.warnings.begin(), chosen.warnings.end());
                auto [moved, said] = readMoved();
                record = std::move(moved);
                warnings.insert(warnings.end(), said.begin(), said.end());
                const SectionStudy study(section.plain().inputs(),
                                         roughnessOptions(chosen.row, chosen.base));
                for (std::string& w : calibrationWarnings(study, chosen, record, yieldOptions)) {
                    warnings.push_back(std::move(w));
                }
                result = chosenLoads(study, chosen, record, yieldOptions);
                for (std::string& w : measuredRangeWarnings(result)) {
                    warnings.push_back(std::move(w));
                }
                if (drawCount > 0) {
                    BootstrapSettings settings{drawCount, seed, threads,
                                               recordTransfer ? &*recordTransfer : nullptr};
                    settings.choicePerDraw = choicePerDraw;
                    bands = bootstrapOfChosen(section.plain().inputs(), chosen, field, record,
                                              yieldOptions, settings);
                }
            } else {
                auto [moved, said] = readMoved();
                record = std::move(moved);
                warnings.insert(warnings.end(), said.begin(), said.end());
                // The plain study keeps its caches between calls; another is made for the call.
                std::shared_ptr<SectionStudy> own;
                SectionStudy* study = &section.plainForWork();
                if (!isDefault(sectionOptions)) {
                    own = std::make_shared<SectionStudy>(section.plain().inputs(), sectionOptions);
                    study = own.get();
                }
                RecordCapacities capacities = capacitiesOverRecord(*study, record, threads);
                if (regionalRows) {
                    // The regional model joins the formulas, its band drawn over the record.
                    const SectionRegional atSection =
                        regionalAt(*study, *regionalRows, samples, choices.acceptUnits);
                    const RegionalRecord over = regionalOverRecord(
                        atSection, record, capacities.valueOfStep, capacities.values);
                    capacities.formulas.push_back(over.capacities);
                    const std::size_t index = capacities.formulas.size() - 1;
                    result = computeYield(std::move(record), std::move(capacities), yieldOptions);
                    const RegionalBands found =
                        regionalBands(atSection, result, index, over, regionalDraws, regionalSeed);
                    regionalBandsText = regionalBandsTable(found, study->resistanceLaw().name(),
                                                           atSection.model().backbone)
                                            .text();
                } else {
                    result = computeYield(std::move(record), std::move(capacities), yieldOptions);
                }
            }
            warnings.insert(warnings.end(), result.warnings.begin(), result.warnings.end());
            if (const std::string beyondText = beyondSurveyText(result); !beyondText.empty()) {
                if (refuseBeyond) {
                    throw Failure(FailureKind::rejectedInput,
                                  beyondText + "; refused (beyond_survey=\"refuse\")");
                }
                warnings.push_back(beyondText);
            }
            std::vector<std::pair<std::string, TableText>> out;
            for (const YieldTable& table : yieldTables(result)) {
                out.emplace_back(table.name, TableText{table.text});
            }
            out.emplace_back(
                "yield-bands.csv",
                TableText{regionalBandsText ? *regionalBandsText : bandsTable(bands).text()});
            return out;
        });
    } catch (const UnknownCalibrationRow& unknown) {
        throw py::value_error(std::string("use: ") + unknown.what());
    }
    // The tables stay C++ columns until the caller asks for one: turning a table into Python
    // objects needs the GIL, and a caller of many reaches on threads often reads one table.
    py::dict result;
    for (auto& [name, table] : tables) {
        result[py::str(name)] = py::cast(std::move(table));
    }
    py::list texts;
    for (const std::string& w : warnings) {
        if (!w.empty()) {
            texts.append(w);
        }
    }
    return py::make_tuple(result, texts,
                          transferSaid.empty() ? py::object(py::none()) : py::str(transferSaid));
}

// A record given as arrays (a Series' index and values): the times as seconds since 1970 of
// their civil time, each time's UTC offset in seconds when the index names its zone (else none)
// and the discharges in m3/s, NaN a gap; copied for the step builder, which builds the steps by
// the rules of every record without the GIL (recordOfArrays).
Measurements
seriesRecordOf(const py::array_t<std::int64_t, py::array::c_style>& times,
               const std::optional<py::array_t<std::int64_t, py::array::c_style>>& offsets,
               const py::array_t<double, py::array::c_style>& values) {
    if (times.ndim() != 1 || values.ndim() != 1 || times.shape(0) != values.shape(0) ||
        (offsets && (offsets->ndim() != 1 || offsets->shape(0) != times.shape(0)))) {
        throw py::value_error("flows: the index and the values differ in length");
    }
    const auto n = static_cast<std::size_t>(times.shape(0));
    auto series = std::make_shared<SeriesRecord>();
    series->times.assign(times.data(), times.data() + n);
    if (offsets) {
        series->offsets.assign(offsets->data(), offsets->data() + n);
    }
    series->discharges.assign(values.data(), values.data() + n);
    return Measurements{"flows", std::nullopt, std::move(series)};
}

// The inputs of a section as plain values, for pickling: its name, its first formula, the flow
// data and the survey as checked (internal units), its warnings. A section made again from them
// holds the same doubles.
py::tuple sectionState(const Section& section) {
    const RunInputs& inputs = section.plain().inputs();
    const FlowData& f = inputs.flowData;
    const Survey& v = inputs.survey;
    std::vector<double> stations;
    std::vector<double> elevations;
    for (const SectionPoint& p : v.points) {
        stations.push_back(p.station);
        elevations.push_back(p.elevation);
    }
    const py::tuple flowData = py::make_tuple(
        f.fileName, f.designQ, f.slope, f.dm, f.dStarGrain, f.d90, f.d30, f.reposeAngle,
        f.formulaKey, f.minDepth, f.kLeft, f.kRight,
        std::vector<std::uint64_t>(f.valueLines.begin(), f.valueLines.end()), f.arguments);
    const py::tuple survey =
        py::make_tuple(stations, elevations,
                       std::vector<double>{v.zones.leftLimit, v.zones.rightLimit, v.zones.mainLeft,
                                           v.zones.mainRight},
                       v.surveyFile, v.zonesFile, v.lines, v.labels, v.table);
    return py::make_tuple(section.name(),
                          section.first() != nullptr ? py::object(py::str(section.first()->slug))
                                                     : py::object(py::none()),
                          flowData, survey, inputs.warnings, section.fingerprint());
}

std::unique_ptr<Section> sectionOfState(const py::tuple& state) {
    if (state.size() != 6) {
        throw py::value_error("a Section's state holds six values");
    }
    RunInputs inputs;
    const auto f = state[2].cast<py::tuple>();
    FlowData& flow = inputs.flowData;
    flow.fileName = f[0].cast<std::string>();
    flow.designQ = f[1].cast<double>();
    flow.slope = f[2].cast<double>();
    flow.dm = f[3].cast<double>();
    flow.dStarGrain = f[4].cast<double>();
    flow.d90 = f[5].cast<double>();
    flow.d30 = f[6].cast<double>();
    flow.reposeAngle = f[7].cast<double>();
    flow.formulaKey = f[8].cast<std::string>();
    flow.minDepth = f[9].cast<double>();
    flow.kLeft = f[10].cast<double>();
    flow.kRight = f[11].cast<double>();
    const auto lines = f[12].cast<std::vector<std::uint64_t>>();
    for (std::size_t i = 0; i < lines.size() && i < flow.valueLines.size(); ++i) {
        flow.valueLines[i] = lines[i];
    }
    flow.arguments = f[13].cast<bool>();
    const auto v = state[3].cast<py::tuple>();
    Survey& survey = inputs.survey;
    const auto stations = v[0].cast<std::vector<double>>();
    const auto elevations = v[1].cast<std::vector<double>>();
    const auto zones = v[2].cast<std::vector<double>>();
    if (stations.size() != elevations.size() || zones.size() != 4) {
        throw py::value_error("a Section's state holds a survey of stations and elevations of one "
                              "length and four zone stations");
    }
    for (std::size_t i = 0; i < stations.size(); ++i) {
        survey.points.push_back({stations[i], elevations[i]});
    }
    survey.zones = {zones[0], zones[1], zones[2], zones[3]};
    survey.surveyFile = v[3].cast<std::string>();
    survey.zonesFile = v[4].cast<std::string>();
    survey.lines = v[5].cast<std::vector<std::uint64_t>>();
    survey.labels = v[6].cast<std::vector<std::string>>();
    survey.table = v[7].cast<bool>();
    inputs.warnings = state[4].cast<std::vector<std::string>>();
    const FormulaInfo* first =
        state[1].is_none() ? nullptr : &formulaNamed(state[1].cast<std::string>());
    const auto name = state[0].cast<std::string>();
    const auto fingerprint = state[5].cast<std::string>();
    return released(name, [&] {
        return std::make_unique<Section>(std::move(inputs), name, first, fingerprint);
    });
}

// The flow data in the units of flowData.dat, by the module's argument names; the values a
// formula reads beyond the common ones are None where the first formula reads none of them.
py::dict flowDataOf(const Section& section) {
    const FlowData& f = section.plain().flowData();
    const FormulaInfo& first =
        section.first() != nullptr ? *section.first() : *section.plain().formulas().front().info;
    py::dict d;
    d["design_discharge_m3s"] = f.designQ;
    d["slope_percent"] = f.slope * 100;
    d["dm_mm"] = f.dm * 1000;
    d["d90_mm"] = f.d90 * 1000;
    d["k_left"] = f.kLeft;
    d["k_right"] = f.kRight;
    d["formula"] = first.slug;
    d["d30_mm"] = py::none();
    d["repose_angle_deg"] = py::none();
    d["dstar_grain_m"] = py::none();
    for (const FormulaInput& input : first.inputs) {
        if (input.value == Input::d30) {
            d["d30_mm"] = f.d30 * 1000;
        } else if (input.value == Input::reposeAngle) {
            d["repose_angle_deg"] = f.reposeAngle * 180 / 3.1415926535897;
        } else if (input.value == Input::dStarGrain) {
            d["dstar_grain_m"] = f.dStarGrain;
        }
    }
    return d;
}

// ---- The regional model of many rivers -----------------------------------------------------

py::list textsOf(const std::vector<std::string>& warnings) {
    py::list texts;
    for (const std::string& w : warnings) {
        if (!w.empty()) {
            texts.append(w);
        }
    }
    return texts;
}

// regional.csv and regional-scores.csv of the table `text` (a CSV table named `name` in the
// messages), as tallorn regional fit writes them, and the warnings.
py::tuple regionalFit(const std::string& text, const std::string& name) {
    std::string model;
    std::string scores;
    std::vector<std::string> warnings;
    {
        py::gil_scoped_release release;
        std::istringstream in(text);
        const RegionalFit fit = fitRegional(readRiverTable(in, name));
        model = regionalModelTable(fit.model).text();
        scores = regionalScoresTable(fit.scores).text();
        warnings = fit.warnings;
    }
    return py::make_tuple(tableOf(model), tableOf(scores), textsOf(warnings));
}

// regional-predictions.csv of the table `text` by the model `modelText` (regional.csv).
py::tuple regionalPredict(const std::string& modelText, const std::string& modelName,
                          const std::string& text, const std::string& name) {
    std::string table;
    std::vector<std::string> warnings;
    {
        py::gil_scoped_release release;
        std::istringstream modelIn(modelText);
        const RegionalModel model = readRegionalModel(modelIn, modelName);
        std::istringstream in(text);
        RegionalPredictions predictions = predictTable(model, readRiverTable(in, name));
        table = std::move(predictions.table).text();
        warnings = predictions.warnings;
    }
    return py::make_tuple(tableOf(table), textsOf(warnings));
}

// The page of `tallorn report` written to `path`, in the command's order, with each of its
// options: the run of the section under the options given (or under the row of `calibrationRows`
// that `use` names); with `flows` the loads over the record, of the calibration chosen (read, or
// fitted to `samples` and `gaugings`) with `draws` > 0 the bands of its bootstrap, or else of
// every formula; the field data and the calibration of the formulas to the samples (with
// gaugings). The warnings; a run that stops at a discharge outside the rating curve writes its
// page and is refused.
py::list reportPage(const Section& section, const std::string& path, const Choices& choices,
                    const std::optional<Curve>& curve, const Measurements& flows,
                    const std::string& units, const std::string& column, std::int64_t yearStart,
                    std::int64_t classes, double porosity, const std::string& maxStep,
                    const std::string& beyond, const Measurements& gaugings,
                    const Measurements& samples, std::optional<double> stageDatum,
                    const std::optional<Measurements>& calibrationRows, const std::string& use,
                    const std::string& draws, const std::string& seedText, std::int64_t threadCount,
                    const std::string& transfer, const std::string& format,
                    const std::string& codes, const std::optional<Measurements>& regionalRows,
                    const std::string& regionalDrawsText, const std::string& regionalSeedText,
                    bool choicePerDraw) {
    options::Given given = givenOf(choices, curve.has_value());
    given.flows = !flows.name.empty();
    given.gaugings = !gaugings.name.empty();
    given.samples = !samples.name.empty();
    given.stageDatum = stageDatum.has_value();
    given.calibration = calibrationRows.has_value();
    given.use = !use.empty();
    given.bootstrap = !draws.empty();
    given.transfer = !transfer.empty();
    given.choicePerDraw = choicePerDraw;
    options::checkApplies(options::Command::report, given, options::Reader::module);
    if (given.bootstrap && !(given.flows && given.samples)) {
        throw py::value_error("bootstrap: the bands are of the loads over flows of the "
                              "calibration to the samples: give flows and samples");
    }
    if (given.samples && given.calibration) {
        throw py::value_error("samples: the calibration gives the loads; give samples or "
                              "calibration");
    }
    // Read as the command reads --regional-draws and --regional-seed; the page draws no band of
    // the regional model's loads.
    options::regionalDrawsOf(regionalDrawsText);
    options::seedOf(regionalSeedText, options::regionalSeedName);
    if (regionalRows && given.calibration) {
        throw py::value_error("regional: the regional model gives its own band; give regional or "
                              "calibration");
    }
    // The options of the section as the command's report gives them to the fits, on the solved
    // water surface; the run of the page on the look-up chosen.
    StudyOptions published =
        calibrationRows ? StudyOptions{} : section.withFirst(optionsOf(choices, curve));
    published.lookup = Lookup::solved;
    std::optional<TransferRequest> request;
    if (!transfer.empty()) {
        request = options::transferOf(transfer);
    }
    FlowRecordOptions recordOptions;
    recordOptions.unit = options::dischargeUnitOf(units);
    recordOptions.column = column;
    recordOptions.maxStep = options::maxStepOf(maxStep);
    recordOptions.format = options::recordFormatOf(format);
    YieldOptions yieldOptions;
    yieldOptions.yearStartMonth = options::yearStartOf(yearStart);
    yieldOptions.classes = options::classesOf(classes);
    yieldOptions.porosity = options::porosityOf(porosity);
    yieldOptions.codes = options::dataCodesOf(codes);
    const bool refuseBeyond = options::beyondSurveyOf(beyond) == options::BeyondSurvey::refuse;
    const unsigned threads = options::threadsOf(threadCount);
    const std::size_t drawCount = draws.empty() ? 0 : options::drawsOf(draws);
    const std::uint64_t seed = options::seedOf(seedText);
    const CalibrationUse chosenUse = options::useOf(use);
    std::vector<std::string> warnings;
    std::string stopReason;
    try {
        released(section.name(), [&] {
            const std::string& in = section.name();
            const RunInputs& inputs = section.plain().inputs();
            StudyOptions runOptions = published;
            runOptions.lookup = options::lookupOf(choices.lookup);
            // The calibration of the loads: read, or fitted to the samples with the flows.
            std::optional<ChosenCalibration> chosen;
            calibration::FieldData field;
            bool fieldRead = false;
            // With a regional model and samples, the model is one more row of the calibrations'
            // stack.
            if (calibrationRows || (!samples.name.empty() && !flows.name.empty())) {
                if (calibrationRows) {
                    chosen = calibrationOfFile(calibrationFileOf(*calibrationRows,
                                                                 section.plain().flowData(),
                                                                 choices.acceptUnits),
                                               chosenUse);
                    chosen->warnings.push_back(otherSectionWarning(
                        chosen->row, chosen->source, section.fingerprint(), section.name()));
                } else {
                    const calibration::SectionFit fitted(inputs, published);
                    warnings.insert(warnings.end(), fitted.warnings().begin(),
                                    fitted.warnings().end());
                    field = fieldOf(gaugings, samples, stageDatum, choices.acceptUnits, &warnings);
                    fieldRead = true;
                    const std::optional<AddedStackRow> added =
                        regionalRowOf(regionalRows, inputs, published, field.samples);
                    chosen = calibrationOfFit(fitted, published, field,
                                              curve ? curve->name : std::string(), chosenUse,
                                              threads, added ? &*added : nullptr);
                }
                warnings.insert(warnings.end(), chosen->warnings.begin(), chosen->warnings.end());
                // A row read from a file runs on the page as well, but for the power law, which
                // has no formula on the section.
                if (calibrationRows && chosen->row.method != CalibrationMethod::power &&
                    chosen->stack.empty()) {
                    const Lookup lookup = runOptions.lookup;
                    runOptions = calibratedOptions(chosen->row, chosen->base);
                    runOptions.lookup = lookup;
                }
            }
            SectionStudy study(inputs, runOptions);
            report::RunRecord run = report::computeRun(study, in);
            if (chosen) {
                // The page names the calibration its loads (and its run, from a file) rest on.
                run.banners.push_back(calibrationLine(*chosen) + ".");
            }
            // The regional model at the run's discharges, and over the record below.
            std::optional<SectionRegional> atSection;
            if (regionalRows) {
                atSection.emplace(regionalAt(study, *regionalRows, samples, choices.acceptUnits));
                const std::vector<RegionalCapacity> capacities =
                    regionalCapacities(*atSection, run.hydraulics);
                warnings.push_back(regionalRangeWarning(capacities, "marked on the page"));
                run.extraSections.push_back(report::regionalSection(
                    capacities, atSection->site(), regionalLine(*atSection, regionalRows->name)));
            }
            warnings.insert(warnings.end(), run.warnings.begin(), run.warnings.end());
            if (!calibrationRows) {
                checkGrains(study.flowData(), choices, curve, warnings);
            }
            if (!flows.name.empty()) {
                FlowRecord record = flowRecordOf(flows, recordOptions);
                warnings.insert(warnings.end(), record.warnings.begin(), record.warnings.end());
                std::optional<RecordTransfer> recordTransfer;
                if (request) {
                    std::optional<FlowRecord> atSection;
                    if (request->method == TransferMethod::move1) {
                        FlowRecordOptions options = recordOptions;
                        options.unit = DischargeUnit::fromColumnName;
                        options.column.clear();
                        atSection = readFlowRecordFile(request->sectionFile, options);
                        warnings.insert(warnings.end(), atSection->warnings.begin(),
                                        atSection->warnings.end());
                    }
                    MovedRecord moved =
                        transferRecord(record, *request, atSection ? &*atSection : nullptr,
                                       yieldOptions.yearStartMonth);
                    warnings.insert(warnings.end(), moved.transfer.warnings.begin(),
                                    moved.transfer.warnings.end());
                    // The loads rest on a record moved from another gauge: said on the page.
                    run.banners.push_back(transferLine(moved.transfer) + ".");
                    record = std::move(moved.record);
                    recordTransfer = std::move(moved.transfer);
                }
                YieldResult loads;
                std::optional<BootstrapResult> bands;
                if (chosen) {
                    const SectionStudy rows(inputs, roughnessOptions(chosen->row, chosen->base));
                    const std::vector<std::string> said =
                        calibrationWarnings(rows, *chosen, record, yieldOptions);
                    warnings.insert(warnings.end(), said.begin(), said.end());
                    loads = chosenLoads(rows, *chosen, record, yieldOptions);
                    for (std::string& w : measuredRangeWarnings(loads)) {
                        warnings.push_back(std::move(w));
                    }
                    // What the rows the loads rest on deserve stands on the page beside the
                    // calibration it names.
                    for (const std::string& w : said) {
                        if (!w.empty()) {
                            run.banners.push_back("Warning: " + w + ".");
                        }
                    }
                    if (drawCount > 0) {
                        if (!fieldRead) {
                            field = fieldOf(gaugings, samples, stageDatum, choices.acceptUnits,
                                            &warnings);
                        }
                        BootstrapSettings settings{drawCount, seed, threads,
                                                   recordTransfer ? &*recordTransfer : nullptr};
                        settings.choicePerDraw = choicePerDraw;
                        bands = bootstrapOfChosen(inputs, *chosen, field, record, yieldOptions,
                                                  settings);
                    }
                } else {
                    // The loads over a record always rest on the solved water surface.
                    StudyOptions solved = runOptions;
                    solved.lookup = Lookup::solved;
                    const std::unique_ptr<SectionStudy> solvedStudy =
                        runOptions.lookup == Lookup::solved
                            ? nullptr
                            : std::make_unique<SectionStudy>(inputs, solved);
                    RecordCapacities capacities =
                        capacitiesOverRecord(solvedStudy ? *solvedStudy : study, record);
                    if (atSection) {
                        capacities.formulas.push_back(regionalOverRecord(*atSection, record,
                                                                         capacities.valueOfStep,
                                                                         capacities.values)
                                                          .capacities);
                    }
                    loads = computeYield(std::move(record), std::move(capacities), yieldOptions);
                }
                warnings.insert(warnings.end(), loads.warnings.begin(), loads.warnings.end());
                const std::string text = beyondSurveyText(loads);
                if (!text.empty()) {
                    if (refuseBeyond) {
                        throw Failure(FailureKind::rejectedInput,
                                      text +
                                          "; refused (beyond_survey=\"refuse\"), nothing written");
                    }
                    warnings.push_back(text);
                }
                report::addFlowRecord(run, loads, text, study, bands ? &*bands : nullptr);
            }
            if (!gaugings.name.empty()) {
                const calibration::SectionFit fitted(inputs, published);
                const calibration::FieldData measured =
                    fieldOf(gaugings, samples, stageDatum, choices.acceptUnits, &warnings);
                const calibration::FitResult fit = fitted.fit(measured);
                warnings.insert(warnings.end(), fit.warnings.begin(), fit.warnings.end());
                run.extraSections.push_back(report::fieldDataSection(fit, measured));
                const std::string law =
                    published.resistance == Resistance::vpe ? "vpe" : "constant";
                if (const calibration::LawFit* drawn = report::drawnLaw(fit, law)) {
                    const SectionStudy lawStudy(inputs, report::lawOptions(published, *drawn));
                    report::CalibrationView view = report::calibrationView(fit, *drawn, lawStudy);
                    if (drawn->name != law) {
                        view.lawNote =
                            " (the law of this run, " + law + ", could not be evaluated)";
                    }
                    run.extraSections.push_back(report::calibrationSection(fit, view));
                }
            }
            writeTextFile(path, report::renderReport(run));
            stopReason = run.stopReason;
            return 0;
        });
    } catch (const UnknownCalibrationRow& unknown) {
        throw py::value_error(std::string("use: ") + unknown.what());
    }
    if (!stopReason.empty()) {
        throw Failure(FailureKind::rejectedInput, section.name() + ": " + stopReason);
    }
    // The section's own warnings were given when it was read or made, as the other calls take
    // them.
    const std::vector<std::string>& warnedAtRead = section.warnings();
    py::list texts;
    for (const std::string& w : warnings) {
        if (!w.empty() &&
            std::find(warnedAtRead.begin(), warnedAtRead.end(), w) == warnedAtRead.end()) {
            texts.append(w);
        }
    }
    return texts;
}

} // namespace
} // namespace tallorn

PYBIND11_MODULE(_tallorn, m) {
    using namespace tallorn;
    m.doc() = "The core of Tallorn; use the package tallorn.";

    static py::exception<Failure> refused(m, "RefusedInput", PyExc_ValueError);
    static auto outside = py::reinterpret_steal<py::object>(
        PyErr_NewException("tallorn._tallorn.OutsideRatingCurve", refused.ptr(), nullptr));
    m.attr("OutsideRatingCurve") = outside;
    // pybind11 hands the exception over by value.
    py::register_exception_translator(
        [](std::exception_ptr p) { // NOLINT(performance-unnecessary-value-param)
            try {
                if (p) {
                    std::rethrow_exception(p);
                }
            } catch (const Failure& failure) {
                PyErr_SetString(failure.kind() == FailureKind::outOfRatingCurve ? outside.ptr()
                                                                                : refused.ptr(),
                                failure.message().c_str());
            } catch (const options::Refused& wrong) {
                // A value the options layer refuses: a wrong argument, named.
                PyErr_SetString(PyExc_ValueError,
                                (std::string(wrong.name.argument) + ": " + wrong.what()).c_str());
            }
        });

    py::class_<Choices>(m, "Choices")
        .def(py::init([](std::optional<std::string> formula, std::optional<double> kMain,
                         std::string resistance, std::optional<double> d84Mm, std::string lookup,
                         bool acceptUnits) {
                 return Choices{std::move(formula), kMain,      std::move(resistance), d84Mm,
                                std::move(lookup),  acceptUnits};
             }),
             py::arg("formula"), py::arg("k_main"), py::arg("resistance"), py::arg("d84_mm"),
             py::arg("lookup"), py::arg("accept_units") = false);

    py::class_<Section>(m, "Section")
        .def_property_readonly("name", &Section::name)
        .def_property_readonly("warnings", &Section::warnings)
        .def_property_readonly("design_discharge_m3s",
                               [](const Section& s) { return s.plain().flowData().designQ; })
        .def_property_readonly("survey_top_discharge_m3s",
                               [](const Section& s) {
                                   const std::lock_guard<std::mutex> lock(s.mutex());
                                   return s.plain().surveyTopDischarge();
                               })
        .def_property_readonly("flow_data", &flowDataOf)
        .def_property_readonly("survey_points",
                               [](const Section& s) {
                                   std::vector<double> stations;
                                   std::vector<double> elevations;
                                   for (const SectionPoint& p : s.plain().inputs().survey.points) {
                                       stations.push_back(p.station);
                                       elevations.push_back(p.elevation);
                                   }
                                   return py::make_tuple(stations, elevations);
                               })
        .def_property_readonly("zones", [](const Section& s) {
            const ZoneStations& z = s.plain().inputs().survey.zones;
            return std::vector<double>{z.leftLimit, z.rightLimit, z.mainLeft, z.mainRight};
        });

    py::class_<TableText>(m, "TableText").def("table", [](const TableText& t) {
        return tableOf(t.text);
    });

    py::class_<Curve>(m, "Curve").def_readonly("name", &Curve::name);

    py::class_<Measurements>(m, "Measurements")
        .def(py::init([](std::string name, std::optional<std::string> text) {
                 return Measurements{std::move(name), std::move(text), nullptr};
             }),
             py::arg("name"), py::arg("text") = py::none());

    m.def("read_section", &readSection, py::arg("folder"));
    m.def("section_of_data", &sectionOfData);
    m.def("read_curve", &readCurve, py::arg("path"), py::arg("accept_units") = false);
    m.def("curve_of_data", &curveOfData, py::arg("sizes"), py::arg("percents"),
          py::arg("accept_units") = false);
    m.def("rating_curve", &ratingCurve);
    m.def("thresholds", &thresholds);
    m.def("run_tables", &runTables);
    m.def("grain_sizes", &grainSizes);
    m.def("fit", &fit);
    m.def("loads", &loads);
    m.def("record_of_arrays", &seriesRecordOf);
    m.def("report", &reportPage);
    m.def("section_state", &sectionState);
    m.def("section_of_state", &sectionOfState);
    m.def("regional_fit", &regionalFit);
    m.def("regional_predict", &regionalPredict);
}
