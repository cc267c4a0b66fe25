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
#include "analysis/regional/regional_model.hpp"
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
#include "io/tables/calibration_file.hpp"
#include "io/tables/river_samples.hpp"
#include "util/error.hpp"

#include <algorithm>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cctype>
#include <charconv>
#include <cstdint>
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
struct Columns {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> cells; // per column, the cells as written
};

// The fields of one line of a CsvTable: separated by commas, a quoted field with its quotes
// doubled.
std::vector<std::string> csvFields(const std::string& text, std::size_t& at) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (quoted) {
            if (c == '"' && at + 1 < text.size() && text[at + 1] == '"') {
                fields.back() += '"';
                ++at;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c == '\n') {
            ++at;
            break;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

Columns columnsOf(const std::string& text) {
    Columns table;
    std::size_t at = 0;
    table.names = csvFields(text, at);
    table.cells.resize(table.names.size());
    while (at < text.size()) {
        std::vector<std::string> fields = csvFields(text, at);
        for (std::size_t c = 0; c < table.cells.size() && c < fields.size(); ++c) {
            table.cells[c].push_back(std::move(fields[c]));
        }
    }
    return table;
}

// The double a cell writes, or nothing when the whole cell is no number.
std::optional<double> numberOf(const std::string& cell) {
    double value = 0.0;
    const char* end = cell.data() + cell.size();
    const auto [stop, error] = std::from_chars(cell.data(), end, value);
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// The columns as Python values: (names, values), the values one 2-D array of float64 (rows by
// columns) when every column is numeric, else a list with an array or a list of str (None for an
// empty cell) per column. Needs the GIL.
py::tuple toPython(const Columns& table) {
    const std::size_t rows = table.cells.empty() ? 0 : table.cells.front().size();
    std::vector<std::vector<double>> numbers(table.cells.size());
    bool allNumeric = true;
    for (std::size_t c = 0; c < table.cells.size(); ++c) {
        numbers[c].reserve(rows);
        for (const std::string& cell : table.cells[c]) {
            if (cell.empty()) {
                numbers[c].push_back(std::numeric_limits<double>::quiet_NaN());
            } else if (const std::optional<double> v = numberOf(cell)) {
                numbers[c].push_back(*v);
            } else {
                numbers[c].clear();
                allNumeric = false;
                break;
            }
        }
        if (numbers[c].size() != rows) {
            numbers[c].clear();
            allNumeric = false;
        }
    }
    py::list names;
    for (const std::string& name : table.names) {
        names.append(name);
    }
    if (allNumeric) {
        py::array_t<double> values({rows, table.cells.size()});
        auto view = values.mutable_unchecked<2>();
        for (std::size_t c = 0; c < numbers.size(); ++c) {
            for (std::size_t r = 0; r < rows; ++r) {
                view(static_cast<py::ssize_t>(r), static_cast<py::ssize_t>(c)) = numbers[c][r];
            }
        }
        return py::make_tuple(names, values);
    }
    py::list values;
    for (std::size_t c = 0; c < table.cells.size(); ++c) {
        if (numbers[c].size() == rows) {
            values.append(py::array_t<double>(static_cast<py::ssize_t>(rows), numbers[c].data()));
            continue;
        }
        py::list texts;
        for (const std::string& cell : table.cells[c]) {
            texts.append(cell.empty() ? py::object(py::none()) : py::object(py::str(cell)));
        }
        values.append(texts);
    }
    return py::make_tuple(names, values);
}

// ---- Failures ------------------------------------------------------------------------------

// Runs `work` without the GIL; a Failure comes back with `where` before its message, as the
// command names the section folder in each of its messages.
template <class Work> auto released(const std::string& where, Work&& work) {
    py::gil_scoped_release release;
    try {
        return work();
    } catch (const Failure& failure) {
        throw Failure(failure.kind(), where + ": " + failure.message());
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
};

const FormulaInfo& formulaNamed(const std::string& text) {
    if (const FormulaInfo* f = findFormulaByName(text)) {
        return *f;
    }
    throw py::value_error("formula=\"" + text + "\" names no formula; use " + slugChoices());
}

StudyOptions optionsOf(const Choices& choices) {
    StudyOptions options;
    if (choices.formula) {
        options.formula = &formulaNamed(*choices.formula);
    }
    if (choices.resistance != "constant" && choices.resistance != "vpe") {
        throw py::value_error("resistance=\"" + choices.resistance +
                              "\" is no law of resistance; use \"constant\" or \"vpe\"");
    }
    if (choices.lookup != "solved" && choices.lookup != "release") {
        throw py::value_error("lookup=\"" + choices.lookup +
                              "\" is no look-up; use \"solved\" or \"release\"");
    }
    options.resistance = choices.resistance == "vpe" ? Resistance::vpe : Resistance::constant;
    options.lookup = choices.lookup == "release" ? Lookup::release : Lookup::solved;
    if (choices.kMain) {
        if (!(*choices.kMain > 0.0)) {
            throw py::value_error("k_main must be a positive Strickler coefficient in m^(1/3)/s");
        }
        if (options.resistance == Resistance::vpe) {
            throw py::value_error("k_main cannot be given with resistance=\"vpe\", whose "
                                  "coefficient follows the stage");
        }
        options.kMain = choices.kMain;
    }
    if (choices.d84Mm) {
        if (!(*choices.d84Mm > 0.0)) {
            throw py::value_error("d84_mm must be a positive grain diameter in mm");
        }
        if (options.resistance != Resistance::vpe) {
            throw py::value_error("d84_mm is read only by resistance=\"vpe\"");
        }
        options.d84 = *choices.d84Mm / 1000;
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
    Section(RunInputs inputs, std::string name, std::string fingerprint = "")
        : name_(std::move(name)), fingerprint_(std::move(fingerprint)),
          plain_(std::make_shared<SectionStudy>(std::move(inputs), StudyOptions{})) {}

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
    std::shared_ptr<const SectionStudy> study(const StudyOptions& options) const {
        if (isDefault(options)) {
            return plain_;
        }
        return std::make_shared<SectionStudy>(plain_->inputs(), options);
    }

private:
    std::string name_;
    std::string fingerprint_;
    std::shared_ptr<SectionStudy> plain_;
    mutable std::mutex mutex_;
};

std::unique_ptr<Section> readSection(const std::string& folder) {
    return released(folder, [&] {
        RunInputs inputs = readRunInputs(folder);
        return std::make_unique<Section>(std::move(inputs), folder, sectionFingerprint(folder));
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
                                       std::optional<double> dStarGrainM) {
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
    flowData.fileName = "Section";
    flowData.designQ = designQ;
    flowData.slope = slopePercent;
    flowData.dm = dmMm;
    flowData.d90 = d90Mm;
    flowData.kLeft = kLeft;
    flowData.kRight = kRight;
    // A formula that no flow-data file names keeps its slug, which the flow data's check refuses
    // with the keywords it takes.
    const char* keyword = releaseKeywordOf(info);
    flowData.formulaKey = keyword != nullptr ? keyword : info.slug;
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
    return released("Section", [&] {
        RunInputs inputs =
            inputsFromValues(flowDataFromArguments(std::move(flowData)), std::move(survey));
        return std::make_unique<Section>(std::move(inputs), "Section");
    });
}

// A surface grain-size curve and the name its warnings give it.
struct Curve {
    std::shared_ptr<const GrainSizeCurve> curve;
    std::string name;
};

Curve readCurve(const std::string& path) {
    return released(path, [&] {
        return Curve{std::make_shared<GrainSizeCurve>(readGrainSizesFile(path)), path};
    });
}

Curve curveOfData(const std::vector<double>& sizes, const std::vector<double>& percents) {
    if (sizes.size() != percents.size()) {
        throw py::value_error("grain_sizes: size_mm and percent_finer differ in length");
    }
    std::vector<GrainSizePoint> points;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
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
    return py::make_tuple(toPython(columnsOf(text)), texts);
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
    const StudyOptions options = optionsOf(choices, curve);
    const Columns table = released(section.name(), [&] {
        const std::lock_guard<std::mutex> lock(section.mutex());
        return columnsOf(thresholdTable(*section.study(options)).text());
    });
    return toPython(table);
}

// Measurements: a file, or the text of a table given as data (its name then stands for the
// file in the messages).
struct Measurements {
    std::string name;
    std::optional<std::string> text; // nothing: read the file `name`
};

// fit-calibration.csv read back: the file `rows.name`, or the text given.
CalibrationFile calibrationFileOf(const Measurements& rows) {
    if (rows.text) {
        std::istringstream in(*rows.text);
        return readCalibration(in, rows.name);
    }
    return readCalibrationFile(rows.name);
}

// hydraulics.csv and bedload-fractions.csv at `discharges` (the ten of the release run when
// empty), as `tallorn run` writes them; with `drop`, a discharge outside the rating curve is left
// out with a warning, else it is refused. The two tables and the warnings.
py::tuple runTables(const Section& section, std::vector<double> discharges, const Choices& choices,
                    const std::optional<Curve>& curve, bool drop,
                    const std::optional<Measurements>& calibrationRows, const std::string& use) {
    StudyOptions options = optionsOf(choices, curve);
    std::optional<CalibrationEntry> chosenRow;
    std::string chosenSource;
    if (calibrationRows) {
        // As tallorn run --calibration: the row's roughness and its formula first, calibrated.
        if (choices.formula || choices.kMain || choices.resistance != "constant" || choices.d84Mm ||
            curve || choices.lookup != "solved") {
            throw py::value_error("calibration gives the roughness and the formula: formula, "
                                  "k_main, resistance, d84_mm, grain_sizes and lookup=\"release\" "
                                  "cannot be given with it");
        }
        options = released(section.name(), [&] {
            const CalibrationFile rows = calibrationFileOf(*calibrationRows);
            const CalibrationEntry& row = chooseCalibrationRow(rows, use, true);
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
    if (choices.d84Mm) {
        if (const std::string fault =
                d84UnitFault(*choices.d84Mm, section.plain().flowData().dm, "d84_mm");
            !fault.empty()) {
            throw Failure(FailureKind::rejectedInput, fault);
        }
    }
    std::string fractionsText;
    std::string text = released(section.name(), [&] {
        const std::lock_guard<std::mutex> lock(section.mutex());
        const std::shared_ptr<const SectionStudy> study = section.study(options);
        if (chosenRow) {
            checkCalibratedRate(*study, *chosenRow, chosenSource);
        }
        if (curve) {
            for (std::string& w :
                 grainSizeWarnings(curve->curve->statistics(), study->flowData().dm,
                                   study->flowData().d90, curve->name)) {
                warnings.push_back(std::move(w));
            }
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
        return table.table().text();
    });
    py::tuple both = tableAndWarnings(text, warnings);
    return py::make_tuple(both[0], toPython(columnsOf(fractionsText)), both[1]);
}

py::tuple grainSizes(const Section& section, const Curve& curve) {
    const GrainSizeStatistics& statistics = curve.curve->statistics();
    const std::vector<std::string> warnings = grainSizeWarnings(
        statistics, section.plain().flowData().dm, section.plain().flowData().d90, curve.name);
    return tableAndWarnings(grainSizeTable(statistics), warnings);
}

// The gaugings and samples named (none where a name is empty), read from their files or from
// the texts given. Throws Failure with the name and line of a refused measurement.
calibration::FieldData fieldOf(const Measurements& gaugings, const Measurements& samples,
                               std::optional<double> stageDatum,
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
        read = readSampleFile(in, samples.name);
    } else if (!samples.name.empty()) {
        read = readSampleFileAt(samples.name);
    }
    field.samples = std::move(read.samples);
    if (warnings != nullptr) {
        warnings->insert(warnings->end(), read.warnings.begin(), read.warnings.end());
    }
    return field;
}

// The fit files of `section` at the gaugings and samples (none when `samples` has no name), as
// `tallorn fit` writes them: (gaugings, samples, summary) and the warnings.
py::tuple fit(const Section& section, const Measurements& gaugings, const Measurements& samples,
              std::optional<double> stageDatum, std::optional<double> d84Mm,
              const std::optional<Curve>& curve) {
    Choices choices;
    if (d84Mm) {
        // The fit runs both laws; D84 is the variable-power law's.
        choices.resistance = "vpe";
        choices.d84Mm = d84Mm;
    }
    StudyOptions options = optionsOf(choices, curve);
    options.resistance = Resistance::constant;
    std::vector<std::string> warnings;
    if (d84Mm) {
        if (const std::string fault = d84UnitFault(*d84Mm, section.plain().flowData().dm, "d84_mm");
            !fault.empty()) {
            throw Failure(FailureKind::rejectedInput, fault);
        }
    }
    if (curve) {
        for (std::string& w :
             grainSizeWarnings(curve->curve->statistics(), section.plain().flowData().dm,
                               section.plain().flowData().d90, curve->name)) {
            warnings.push_back(std::move(w));
        }
    }
    const std::vector<Columns> columns = released(section.name(), [&] {
        const calibration::FieldData field = fieldOf(gaugings, samples, stageDatum, &warnings);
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
                const std::string& column, unsigned yearStart, std::size_t classes, double porosity,
                const std::string& maxStep, bool refuseBeyond, unsigned threads,
                const Measurements& samples, const Measurements& gaugings,
                const std::optional<Measurements>& calibrationRows, const std::string& use,
                std::size_t draws, std::uint64_t seed, const std::string& transfer,
                const std::string& format, const std::string& codes) {
    std::optional<TransferRequest> request;
    if (!transfer.empty()) {
        try {
            request = parseTransfer(transfer);
        } catch (const TransferArgumentError& wrong) {
            throw py::value_error(std::string("transfer: ") + wrong.what());
        }
    }
    std::string transferSaid;
    std::optional<RecordTransfer> recordTransfer; // of a record moved, for the bootstrap to redo
    FlowRecordOptions recordOptions;
    if (units.empty()) {
        recordOptions.unit = DischargeUnit::fromColumnName;
    } else if (units == "m3/s") {
        recordOptions.unit = DischargeUnit::cubicMetresPerSecond;
    } else if (units == "cfs") {
        recordOptions.unit = DischargeUnit::cubicFeetPerSecond;
    } else if (units == "l/s") {
        recordOptions.unit = DischargeUnit::litresPerSecond;
    } else {
        throw py::value_error("units=\"" + units +
                              "\" is no unit of discharge; use \"m3/s\", \"cfs\" or "
                              "\"l/s\"");
    }
    const std::vector<std::string> formats = recordFormatNameList();
    if (!format.empty() && std::find(formats.begin(), formats.end(), format) == formats.end()) {
        throw py::value_error("format=\"" + format +
                              "\" is no format of a flow record; use one of " +
                              recordFormatNames());
    }
    recordOptions.format = format;
    recordOptions.column = column;
    const std::optional<std::int64_t> longest = parseHoursOrDays(maxStep);
    if (!longest) {
        throw py::value_error("max_step must be a positive number of hours or days with h or d "
                              "(\"6h\", \"1d\", \"1.5d\"), not \"" +
                              maxStep + "\"");
    }
    recordOptions.maxStep = *longest;
    if (yearStart < 1 || yearStart > 12) {
        throw py::value_error("year_start must be a month, 1 to 12");
    }
    if (classes < 1) {
        throw py::value_error("classes must be at least 1");
    }
    if (!(porosity >= 0.0 && porosity < 1.0)) {
        throw py::value_error("porosity must be at least 0 and less than 1");
    }
    YieldOptions yieldOptions;
    yieldOptions.yearStartMonth = yearStart;
    yieldOptions.classes = classes;
    yieldOptions.porosity = porosity;
    if (codes == "ignore") {
        yieldOptions.codes = DataCodePolicy::ignore;
    } else if (codes == "refuse-provisional") {
        yieldOptions.codes = DataCodePolicy::refuseProvisional;
    } else if (codes != "warn") {
        throw py::value_error("codes=\"" + codes +
                              "\" is no way of taking data codes; use \"ignore\", \"warn\" or "
                              "\"refuse-provisional\"");
    }
    std::vector<std::string> warnings;
    // A `use` that names no row is a wrong argument, as --use is a wrong option of the command.
    std::vector<std::pair<std::string, Columns>> tables;
    try {
        tables = released(section.name(), [&] {
            const auto readRecord = [&] {
                if (flows.text) {
                    std::istringstream in(*flows.text);
                    return readFlowRecord(in, flows.name, recordOptions);
                }
                return readFlowRecordFile(flows.name, recordOptions);
            };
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
                    transferRecord(gauge, *request, atSection ? &*atSection : nullptr, yearStart);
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
            if (calibrationRows || !samples.name.empty()) {
                // As tallorn yield: the calibration chosen (read, or fitted first), then the
                // record.
                ChosenCalibration chosen;
                calibration::FieldData field;
                if (calibrationRows) {
                    chosen = calibrationOfFile(calibrationFileOf(*calibrationRows), use);
                    chosen.warnings.push_back(otherSectionWarning(
                        chosen.row, chosen.source, section.fingerprint(), section.name()));
                } else {
                    const calibration::SectionFit fitted(section.plain().inputs(), StudyOptions{});
                    field = fieldOf(gaugings, samples, std::nullopt, &warnings);
                    chosen = calibrationOfFit(fitted, StudyOptions{}, field, "", use, threads);
                }
                warnings = chosen.warnings;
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
                if (draws > 0) {
                    bands = bootstrapOfChosen(
                        section.plain().inputs(), chosen, field, record, yieldOptions,
                        BootstrapSettings{draws, seed, threads,
                                          recordTransfer ? &*recordTransfer : nullptr});
                }
            } else {
                auto [moved, said] = readMoved();
                record = std::move(moved);
                warnings = said;
                SectionStudy& study = section.plainForWork();
                RecordCapacities capacities = capacitiesOverRecord(study, record, threads);
                result = computeYield(std::move(record), std::move(capacities), yieldOptions);
            }
            warnings.insert(warnings.end(), result.warnings.begin(), result.warnings.end());
            if (const std::string beyond = beyondSurveyText(result); !beyond.empty()) {
                if (refuseBeyond) {
                    throw Failure(FailureKind::rejectedInput,
                                  beyond + "; refused (beyond_survey=\"refuse\")");
                }
                warnings.push_back(beyond);
            }
            std::vector<std::pair<std::string, Columns>> out;
            for (const YieldTable& table : yieldTables(result)) {
                out.emplace_back(table.name, columnsOf(table.text));
            }
            out.emplace_back("yield-bands.csv", columnsOf(bandsTable(bands).text()));
            return out;
        });
    } catch (const UnknownCalibrationRow& unknown) {
        throw py::value_error(std::string("use: ") + unknown.what());
    }
    py::dict result;
    for (const auto& [name, table] : tables) {
        result[py::str(name)] = toPython(table);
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
    return py::make_tuple(toPython(columnsOf(model)), toPython(columnsOf(scores)),
                          textsOf(warnings));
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
    return py::make_tuple(toPython(columnsOf(table)), textsOf(warnings));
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
            }
        });

    py::class_<Choices>(m, "Choices")
        .def(py::init([](std::optional<std::string> formula, std::optional<double> kMain,
                         std::string resistance, std::optional<double> d84Mm, std::string lookup) {
                 return Choices{std::move(formula), kMain, std::move(resistance), d84Mm,
                                std::move(lookup)};
             }),
             py::arg("formula"), py::arg("k_main"), py::arg("resistance"), py::arg("d84_mm"),
             py::arg("lookup"));

    py::class_<Section>(m, "Section")
        .def_property_readonly("name", &Section::name)
        .def_property_readonly("warnings", &Section::warnings)
        .def_property_readonly("design_discharge_m3s",
                               [](const Section& s) { return s.plain().flowData().designQ; })
        .def_property_readonly("survey_top_discharge_m3s", [](const Section& s) {
            const std::lock_guard<std::mutex> lock(s.mutex());
            return s.plain().surveyTopDischarge();
        });

    py::class_<Curve>(m, "Curve").def_readonly("name", &Curve::name);

    py::class_<Measurements>(m, "Measurements")
        .def(py::init([](std::string name, std::optional<std::string> text) {
                 return Measurements{std::move(name), std::move(text)};
             }),
             py::arg("name"), py::arg("text") = py::none());

    m.def("read_section", &readSection, py::arg("folder"));
    m.def("section_of_data", &sectionOfData);
    m.def("read_curve", &readCurve, py::arg("path"));
    m.def("curve_of_data", &curveOfData);
    m.def("rating_curve", &ratingCurve);
    m.def("thresholds", &thresholds);
    m.def("run_tables", &runTables);
    m.def("grain_sizes", &grainSizes);
    m.def("fit", &fit);
    m.def("loads", &loads);
    m.def("regional_fit", &regionalFit);
    m.def("regional_predict", &regionalPredict);
}
