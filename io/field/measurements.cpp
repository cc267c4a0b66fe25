#include "io/field/measurements.hpp"

#include "io/field/column_units.hpp"
#include "io/field/value_lines.hpp"

#include "util/error.hpp"
#include "util/line_reader.hpp"
#include "util/number_text.hpp"
#include "util/units.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>

namespace tallorn {
namespace {

// Whether the column `name` holds the date of the measurements: it starts with "date", in any
// case ("Date", "date_sampled", "DATE (YYYY-MM-DD)").
bool namesTheDate(std::string_view name) {
    constexpr std::string_view date = "date";
    if (name.size() < date.size()) {
        return false;
    }
    for (std::size_t i = 0; i < date.size(); ++i) {
        const char c = name[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != date[i]) {
            return false;
        }
    }
    return true;
}

// Whether `text` is a day of the calendar written YYYY-MM-DD: four digits of the year, two of
// the month (01 to 12) and two of the day (01 to the last of that month, 29 February in a leap
// year of the Gregorian calendar).
bool isCalendarDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return false;
    }
    int digits[8] = {};
    std::size_t d = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 4 || i == 7) {
            continue;
        }
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        digits[d++] = text[i] - '0';
    }
    const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
    const int month = digits[4] * 10 + digits[5];
    const int day = digits[6] * 10 + digits[7];
    if (month < 1 || month > 12 || day < 1) {
        return false;
    }
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    constexpr int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return day <= monthDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// The two columns of a file: what each holds and in which unit it is written.
class Columns {
public:
    // `dated`: a third column may hold the date of each measurement.
    Columns(ColumnKind firstKind, ColumnKind secondKind, bool dated = false)
        : firstKind_(firstKind), secondKind_(secondKind), first_(firstKind.begin()),
          second_(secondKind.begin()), dated_(dated) {
        name();
    }

    // The units that a header line states: the first name is the discharge's column, the last
    // (of two or more) the second value's, or, in a dated file whose last name (of three or
    // more) names the date, the one before it.
    void readHeader(const LineReader& lines, std::string_view header) {
        const std::vector<std::string> names = columnNames(header);
        if (!names.empty()) {
            first_ = &columnUnit(lines, names.front(), firstKind_);
        }
        if (names.size() >= 2) {
            const bool dateLast = dated_ && names.size() >= 3 && namesTheDate(names.back());
            secondColumnName_ = names[names.size() - (dateLast ? 2 : 1)];
            second_ = &columnUnit(lines, secondColumnName_, secondKind_);
        }
        name();
    }

    const ColumnKind& firstKind() const { return firstKind_; }
    const ColumnKind& secondKind() const { return secondKind_; }
    const ColumnUnit& first() const { return *first_; }
    const ColumnUnit& second() const { return *second_; }
    // The values as messages name them, "discharge in m3/s", and both for a line of too few or
    // too many.
    const std::string& firstName() const { return firstName_; }
    const std::string& secondName() const { return secondName_; }
    const std::string& bothNames() const { return bothNames_; }
    // The header's name of the second value's column; empty without one.
    const std::string& secondColumnName() const { return secondColumnName_; }

private:
    void name() {
        firstName_ = std::string(firstKind_.quantity) + " in " + std::string(first_->shown);
        secondName_ = std::string(secondKind_.quantity) + " in " + std::string(second_->shown);
        bothNames_ = firstName_ + ", " + secondName_;
    }

    ColumnKind firstKind_;
    ColumnKind secondKind_;
    const ColumnUnit* first_;
    const ColumnUnit* second_;
    bool dated_;
    std::string firstName_;
    std::string secondName_;
    std::string bothNames_;
    std::string secondColumnName_;
};

// `value`, value i of `line` written in `unit`, in the first unit of its kind. Refused when the
// conversion leaves the range of a double, or rounds a value that is not zero to zero.
double converted(const ValueLine& line, std::size_t i, double value, const ColumnUnit& unit,
                 const ColumnKind& kind) {
    const double result = value * unit.multiplier / unit.divisor;
    if (!std::isfinite(result) || (result == 0.0 && value != 0.0)) {
        throw line.refusal(std::string("the ") + kind.quantity + " in " + std::string(unit.shown) +
                           " is out of the range of a double in " +
                           std::string(kind.begin()->shown) + ": found " +
                           inQuotes(line.values[i]));
    }
    return result;
}

// The discharge of `line` in m3/s, written in the file's unit and positive.
double readDischarge(const ValueLine& line, const Columns& columns) {
    const std::string& name = columns.firstName();
    const double discharge = readNumber(line, 0, name);
    if (discharge <= 0.0) {
        throw line.refusal("the " + name + " must be positive: found " + inQuotes(line.values[0]));
    }
    return converted(line, 0, discharge, columns.first(), columns.firstKind());
}

// The measurements of `lines`, each as `take` reads it, after the header that gives the units of
// `columns`.
void forEachMeasurement(LineReader& lines, Columns& columns,
                        const std::function<void(const ValueLine&)>& take) {
    forEachValueLine(
        lines, [&](std::string_view header) { columns.readHeader(lines, header); },
        [&](const ValueLine& line) {
            expectTwoValues(line, columns.bothNames().c_str());
            take(line);
        });
}

// The sample of `line`: discharge, load and, in a dated file, the day. `earlier` are the samples
// of the lines before, which a line must match in holding a date or not.
BedloadSample readSample(const ValueLine& line, const Columns& columns,
                         const std::vector<BedloadSample>& earlier) {
    if (line.values.size() != 2 && line.values.size() != 3) {
        throw line.refusal("expected two values (" + columns.bothNames() +
                           ") or three (and the date of the sample, YYYY-MM-DD), found " +
                           std::to_string(line.values.size()) + ": " + inQuotes(line.text));
    }
    const bool dated = line.values.size() == 3;
    if (dated && !isCalendarDate(line.values[2])) {
        throw line.refusal("the third value is the date of the sample, a day of the calendar "
                           "written YYYY-MM-DD: found " +
                           inQuotes(line.values[2]));
    }
    if (!earlier.empty() && earlier.front().date.empty() == dated) {
        throw line.refusal(
            std::string(dated ? "a date" : "no date") + " in a file whose sample of line " +
            std::to_string(earlier.front().line) + (dated ? " has none" : " has one") +
            ": the samples of a file are dated on every line or on none: found " +
            inQuotes(line.text));
    }
    const double discharge = readDischarge(line, columns);
    const std::string& loadName = columns.secondName();
    const double written = readNumber(line, 1, loadName);
    if (written < 0.0) {
        throw line.refusal("the " + loadName + " must not be negative: found " +
                           inQuotes(line.values[1]));
    }
    const double load = converted(line, 1, written, columns.second(), columns.secondKind());
    // A load written "-0" is a zero load.
    return BedloadSample{discharge, load == 0.0 ? 0.0 : load, line.number(),
                         dated ? std::string(line.values[2]) : std::string()};
}

} // namespace

std::vector<Gauging> readGaugings(std::istream& in, const std::string& fileName,
                                  std::optional<double> stageDatum) {
    if (stageDatum && !std::isfinite(*stageDatum)) {
        throw Failure(FailureKind::rejectedInput, fileName +
                                                      ": the stage datum is not a finite "
                                                      "number: " +
                                                      printedNumber(*stageDatum));
    }
    Columns columns(dischargeColumn(),
                    lengthColumn(stageDatum ? "stage" : "water-surface elevation"));
    std::vector<Gauging> gaugings;
    LineReader lines(in, fileName);
    forEachMeasurement(lines, columns, [&](const ValueLine& line) {
        const double discharge = readDischarge(line, columns);
        const double measured = converted(line, 1, readNumber(line, 1, columns.secondName()),
                                          columns.second(), columns.secondKind());
        const double wse = stageDatum ? measured + *stageDatum : measured;
        if (!std::isfinite(wse)) {
            throw line.refusal(
                "the water-surface elevation, stage + datum, is not a finite number: found " +
                inQuotes(line.values[1]));
        }
        gaugings.push_back(Gauging{discharge, wse, measured, line.number()});
    });
    if (gaugings.empty()) {
        throw Failure(FailureKind::rejectedInput, fileName + " holds no gauging");
    }
    return gaugings;
}

std::vector<Gauging> readGaugingsFile(const std::string& path, std::optional<double> stageDatum) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Failure(FailureKind::cannotOpen, "Unable to open " + path);
    }
    return readGaugings(in, path, stageDatum);
}

SampleFile readSampleFile(std::istream& in, const std::string& fileName, const UnitChecks& checks) {
    Columns columns(dischargeColumn(), loadColumn(), true);
    SampleFile file;
    std::vector<BedloadSample>& samples = file.samples;
    LineReader lines(in, fileName);
    std::optional<std::string> loadName; // the load column's name, when the header names one
    std::uint64_t headerLine = 0;
    forEachValueLine(
        lines,
        [&](std::string_view header) {
            columns.readHeader(lines, header);
            if (!columns.secondColumnName().empty()) {
                loadName = columns.secondColumnName();
            }
            headerLine = lines.number();
        },
        [&](const ValueLine& line) {
            samples.push_back(readSample(line, columns, samples));
            const BedloadSample& sample = samples.back();
            if (!checks.accept && sample.load > maxLoadAtSmallDischarge &&
                sample.discharge < smallDischarge) {
                throw line.refusal(
                    "a load of " + printedNumber(sample.load) + " kg/s at " +
                    printedNumber(sample.discharge) + " m3/s, more than " +
                    printedNumber(maxLoadAtSmallDischarge) + " kg/s at a discharge below " +
                    printedNumber(smallDischarge) +
                    " m3/s, is no load in kg/s: name the unit of the loads in the header "
                    "(load_t/d, load (g/s)), or give --accept-units to take them as read");
            }
        });
    if (samples.empty()) {
        throw Failure(FailureKind::rejectedInput, fileName + " holds no bedload sample");
    }
    if (!loadName || !statedUnit(*loadName)) {
        file.warnings.push_back(
            (loadName ? fileName + ", line " + std::to_string(headerLine) + ": the load column " +
                            inQuotes(*loadName) + " names no unit"
             : headerLine != 0 ? fileName + ", line " + std::to_string(headerLine) +
                                     ": the header names no load column"
                               : fileName + ": no header line names the load's unit") +
            "; the loads are read in kg/s");
    }
    return file;
}

SampleFile readSampleFileAt(const std::string& path, const UnitChecks& checks) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Failure(FailureKind::cannotOpen, "Unable to open " + path);
    }
    return readSampleFile(in, path, checks);
}

std::vector<BedloadSample> readSamples(std::istream& in, const std::string& fileName) {
    return readSampleFile(in, fileName, UnitChecks{true}).samples;
}

std::vector<BedloadSample> readSamplesFile(const std::string& path) {
    return readSampleFileAt(path, UnitChecks{true}).samples;
}

} // namespace tallorn
