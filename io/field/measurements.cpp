#include "io/field/measurements.hpp"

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

// A unit that a column name may state, and how a value written in it becomes one in the unit
// the readers give (the first of its list): value * multiplier / divisor.
struct ColumnUnit {
    std::string_view name;  // as a column name states it, in lower case (any case is taken)
    std::string_view shown; // as messages write it
    double multiplier;
    double divisor;
};

constexpr std::array<ColumnUnit, 9> dischargeUnits = {{
    {"m3/s", "m3/s", 1.0, 1.0},
    {"m^3/s", "m3/s", 1.0, 1.0},
    {"m3s", "m3/s", 1.0, 1.0},
    {"m3_s", "m3/s", 1.0, 1.0},
    {"cms", "m3/s", 1.0, 1.0},
    {"cfs", "cfs", cubicMetresPerCubicFoot, 1.0},
    {"ft3/s", "cfs", cubicMetresPerCubicFoot, 1.0},
    {"ft^3/s", "cfs", cubicMetresPerCubicFoot, 1.0},
    {"ft3_s", "cfs", cubicMetresPerCubicFoot, 1.0},
}};
constexpr std::array<ColumnUnit, 2> lengthUnits = {{
    {"m", "m", 1.0, 1.0},
    {"ft", "ft", metresPerFoot, 1.0},
}};
constexpr std::array<ColumnUnit, 7> loadUnits = {{
    {"kg/s", "kg/s", 1.0, 1.0},
    {"kg_s", "kg/s", 1.0, 1.0},
    {"g/s", "g/s", 1.0, 1000.0},
    {"t/d", "t/d", kilogramsPerTonne, secondsPerDayReal},
    {"t/day", "t/d", kilogramsPerTonne, secondsPerDayReal},
    {"t_per_day", "t/d", kilogramsPerTonne, secondsPerDayReal},
    {"kg/min", "kg/min", 1.0, 60.0},
}};

// What one column holds, and the units its name may state.
struct ColumnKind {
    const char* quantity; // "discharge", as messages name it
    const ColumnUnit* units;
    std::size_t count;

    template <std::size_t N>
    ColumnKind(const char* q, const std::array<ColumnUnit, N>& u)
        : quantity(q), units(u.data()), count(N) {}
    const ColumnUnit* begin() const { return units; }
    const ColumnUnit* end() const { return units + count; }
};

// Whether `written` is the unit `unit`, in any case of its letters: "CFS" is "cfs".
bool isSpellingOf(std::string_view written, const ColumnUnit& unit) {
    if (written.size() != unit.name.size()) {
        return false;
    }
    for (std::size_t i = 0; i < written.size(); ++i) {
        const char c = written[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != unit.name[i]) {
            return false;
        }
    }
    return true;
}

bool isUnitOfAnyColumn(std::string_view text) {
    for (const ColumnKind& kind :
         {ColumnKind("discharge", dischargeUnits), ColumnKind("length", lengthUnits),
          ColumnKind("bedload", loadUnits)}) {
        for (const ColumnUnit& unit : kind) {
            if (isSpellingOf(text, unit)) {
                return true;
            }
        }
    }
    return false;
}

// The unit that a column name states, as written, or nothing:
// - the text in brackets: "q (m3/s)", "load[t/d]";
// - else, in a name with a '/', the word that holds it: "load_kg/s" states "kg/s";
// - else, in a name with an '_', the longest ending after an '_' that is a unit of some column
//   ("water_surface_m" states "m", "bedload_t_per_day" "t_per_day"), and when none is, all
//   after the first '_' ("q_l_s" states "l_s").
std::optional<std::string> statedUnit(const std::string& name) {
    const std::size_t open = name.find_first_of("([");
    if (open != std::string::npos) {
        const std::size_t close = name.find(name[open] == '(' ? ')' : ']', open + 1);
        const std::string_view inside = trimBlanks(std::string_view(name).substr(
            open + 1, close == std::string::npos ? std::string::npos : close - open - 1));
        return inside.empty() ? std::nullopt : std::optional<std::string>(inside);
    }
    const std::size_t slash = name.find('/');
    if (slash != std::string::npos) {
        const std::size_t start = name.find_last_of("_ ", slash);
        return name.substr(start == std::string::npos ? 0 : start + 1);
    }
    const std::size_t first = name.find('_');
    if (first == std::string::npos || first + 1 == name.size()) {
        return std::nullopt;
    }
    for (std::size_t at = first; at != std::string::npos; at = name.find('_', at + 1)) {
        if (isUnitOfAnyColumn(std::string_view(name).substr(at + 1))) {
            return name.substr(at + 1);
        }
    }
    return name.substr(first + 1);
}

// The names of the columns of a header line: where it holds a comma or a tab, the texts between
// them; otherwise the texts between blanks, a text that starts with a bracket joining the name
// before it ("Q (m3/s)").
std::vector<std::string> columnNames(std::string_view header) {
    std::vector<std::string> names;
    if (header.find_first_of(",\t") != std::string_view::npos) {
        std::size_t begin = 0;
        while (begin <= header.size()) {
            std::size_t end = header.find_first_of(",\t", begin);
            if (end == std::string_view::npos) {
                end = header.size();
            }
            const std::string_view name = trimBlanks(header.substr(begin, end - begin));
            if (!name.empty()) {
                names.emplace_back(name);
            }
            begin = end + 1;
        }
        return names;
    }
    std::vector<std::string_view> words;
    splitFields(header, FieldSeparator::blanks, words);
    for (const std::string_view word : words) {
        if (!names.empty() && (word.front() == '(' || word.front() == '[')) {
            names.back() += ' ';
            names.back() += word;
        } else {
            names.emplace_back(word);
        }
    }
    return names;
}

// The unit of the column `name` (as written) of kind `kind`: the first of its units when the
// name states none. A unit the kind does not take is refused, naming the file, the line at which
// `lines` stands and the column.
const ColumnUnit& columnUnit(const LineReader& lines, const std::string& name,
                             const ColumnKind& kind) {
    const std::optional<std::string> stated = statedUnit(name);
    if (!stated) {
        return *kind.begin();
    }
    for (const ColumnUnit& unit : kind) {
        if (isSpellingOf(*stated, unit)) {
            return unit;
        }
    }
    std::string taken;
    for (const ColumnUnit& unit : kind) {
        taken += (taken.empty()             ? ""
                  : &unit == kind.end() - 1 ? " or "
                                            : ", ") +
                 std::string(unit.name);
    }
    throw lines.refusal("the column " + inQuotes(name) + " states the unit " + inQuotes(*stated) +
                        ", not a unit of the " + kind.quantity + ": the " + kind.quantity +
                        " is read in " + taken + ", and a column named without a unit in " +
                        std::string(kind.begin()->shown));
}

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
            second_ = &columnUnit(lines, names[names.size() - (dateLast ? 2 : 1)], secondKind_);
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
    Columns columns(ColumnKind("discharge", dischargeUnits),
                    ColumnKind(stageDatum ? "stage" : "water-surface elevation", lengthUnits));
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

std::vector<BedloadSample> readSamples(std::istream& in, const std::string& fileName) {
    Columns columns(ColumnKind("discharge", dischargeUnits), ColumnKind("bedload", loadUnits),
                    true);
    std::vector<BedloadSample> samples;
    LineReader lines(in, fileName);
    forEachValueLine(
        lines, [&](std::string_view header) { columns.readHeader(lines, header); },
        [&](const ValueLine& line) { samples.push_back(readSample(line, columns, samples)); });
    if (samples.empty()) {
        throw Failure(FailureKind::rejectedInput, fileName + " holds no bedload sample");
    }
    return samples;
}

std::vector<BedloadSample> readSamplesFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Failure(FailureKind::cannotOpen, "Unable to open " + path);
    }
    return readSamples(in, path);
}

} // namespace tallorn
