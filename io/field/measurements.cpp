#include "io/field/measurements.hpp"

#include "util/error.hpp"
#include "util/line_reader.hpp"
#include "util/number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <functional>
#include <string_view>
#include <system_error>

namespace tallorn {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A value that starts like a number: an optional sign, an optional point, then a digit.
bool startsLikeNumber(std::string_view value) {
    std::size_t i = 0;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
        ++i;
    }
    if (i < value.size() && value[i] == '.') {
        ++i;
    }
    return i < value.size() && isDigit(value[i]);
}

// One line that holds values, split at its separators.
struct ValueLine {
    const LineReader& lines; // at the line
    std::string_view text;   // without the line end and the blanks around it
    std::vector<std::string_view> values;

    std::uint64_t number() const { return lines.number(); }
    Failure refusal(const std::string& what) const { return lines.refusal(what); }
};

// Reads the lines of `lines` that hold measurements, after the header rule of the header file,
// and hands each to `take`. On a line whose values are separated by blanks or tabs, a comma
// between two digits is a decimal comma and is refused.
void forEachMeasurementLine(LineReader& lines, const std::function<void(const ValueLine&)>& take) {
    bool headerDecided = false;
    while (lines.next()) {
        const std::string_view text = trimBlanks(lines.line());
        if (!headerDecided) {
            headerDecided = true;
            if (!startsLikeNumber(text.substr(0, text.find_first_of(" \t,")))) {
                continue; // the column header
            }
        }
        ValueLine line{lines, text, {}};
        if (text.find_first_of(" \t") != std::string_view::npos) {
            splitFields(text, FieldSeparator::blanks, line.values);
            for (const std::string_view token : line.values) {
                if (holdsDecimalMark(token, ',')) {
                    throw lines.refusal(decimalCommaRefused(token));
                }
            }
        }
        splitFields(text, FieldSeparator::blanksOrCommas, line.values);
        take(line);
    }
}

// The two values of a measurement line, or a refusal naming both.
void expectTwoValues(const ValueLine& line, const char* columns) {
    if (line.values.size() != 2) {
        throw line.refusal(std::string("expected two values (") + columns + "), found " +
                           std::to_string(line.values.size()) + ": " + inQuotes(line.text));
    }
}

// Reads value `i` of `line` as a finite double: the whole text, a decimal point, an optional
// exponent.
double readNumber(const ValueLine& line, std::size_t i, const char* quantity) {
    const std::string_view value = line.values[i];
    const char* begin = value.data();
    const char* end = value.data() + value.size();
    if (begin != end && *begin == '+' && begin + 1 != end && begin[1] != '-') {
        ++begin; // from_chars takes no plus sign
    }
    double number = 0.0;
    const std::from_chars_result result = std::from_chars(begin, end, number);
    if (result.ec == std::errc::result_out_of_range && result.ptr == end) {
        throw line.refusal(std::string("the ") + quantity +
                           " is out of the range of a double: found " + inQuotes(value));
    }
    if (result.ec != std::errc() || result.ptr != end) {
        throw line.refusal(std::string("cannot read the ") + quantity + " as a number: found " +
                           inQuotes(value));
    }
    if (!std::isfinite(number)) {
        throw line.refusal(std::string("the ") + quantity + " is not a finite number: found " +
                           inQuotes(value));
    }
    return number;
}

constexpr const char* dischargeName = "discharge in m3/s";

double readDischarge(const ValueLine& line) {
    const double discharge = readNumber(line, 0, dischargeName);
    if (discharge <= 0.0) {
        throw line.refusal(std::string("the ") + dischargeName + " must be positive: found " +
                           inQuotes(line.values[0]));
    }
    return discharge;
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
    const char* secondName = stageDatum ? "stage in m" : "water-surface elevation in m";
    const std::string columns = std::string(dischargeName) + ", " + secondName;
    std::vector<Gauging> gaugings;
    LineReader lines(in, fileName);
    forEachMeasurementLine(lines, [&](const ValueLine& line) {
        expectTwoValues(line, columns.c_str());
        const double discharge = readDischarge(line);
        const double measured = readNumber(line, 1, secondName);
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
    constexpr const char* loadName = "bedload in kg/s";
    const std::string columns = std::string(dischargeName) + ", " + loadName;
    std::vector<BedloadSample> samples;
    LineReader lines(in, fileName);
    forEachMeasurementLine(lines, [&](const ValueLine& line) {
        expectTwoValues(line, columns.c_str());
        const double discharge = readDischarge(line);
        const double load = readNumber(line, 1, loadName);
        if (load < 0.0) {
            throw line.refusal(std::string("the ") + loadName + " must not be negative: found " +
                               inQuotes(line.values[1]));
        }
        // A load written "-0" is a zero load.
        samples.push_back(BedloadSample{discharge, load == 0.0 ? 0.0 : load, line.number()});
    });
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
