#include "io/field/measurements.hpp"

#include "util/error.hpp"
#include "util/number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <functional>
#include <system_error>

namespace tallorn {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isSeparator(char c) {
    return isBlank(c) || c == ',';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

Failure refused(const std::string& fileName, std::uint64_t line, const std::string& what) {
    return {FailureKind::rejectedInput, fileName + ", line " + std::to_string(line) + ": " + what};
}

// A value that starts like a number: an optional sign, an optional point, then a digit.
bool startsLikeNumber(const std::string& value) {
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
    std::uint64_t number;
    std::string text; // without the line end and the blanks around it
    std::vector<std::string> values;
};

// Splits `text` (not empty, no comment) into values. Refuses a decimal comma: on a line whose
// values are separated by blanks or tabs, a comma between two digits is read as one.
ValueLine splitLine(const std::string& fileName, std::uint64_t number, std::string text) {
    ValueLine line{number, std::move(text), {}};
    const std::string& t = line.text;
    bool blankSeparated = false;
    for (const char c : t) {
        blankSeparated = blankSeparated || isBlank(c);
    }
    std::size_t i = 0;
    while (i < t.size()) {
        const std::size_t start = i;
        while (i < t.size() && !isSeparator(t[i])) {
            ++i;
        }
        line.values.push_back(t.substr(start, i - start));
        if (blankSeparated && i + 1 < t.size() && t[i] == ',' && i > start && isDigit(t[i - 1]) &&
            isDigit(t[i + 1])) {
            std::size_t end = i;
            while (end < t.size() && !isBlank(t[end])) {
                ++end;
            }
            throw refused(fileName, number,
                          "decimal comma in \"" + t.substr(start, end - start) +
                              "\": the values take a decimal point");
        }
        while (i < t.size() && isSeparator(t[i])) {
            ++i;
        }
    }
    return line;
}

// Reads the lines of `in` that hold measurements, after the header rule of the header file, and
// hands each to `take`.
void forEachMeasurementLine(std::istream& in, const std::string& fileName,
                            const std::function<void(const ValueLine&)>& take) {
    std::string raw;
    std::uint64_t number = 0;
    bool headerDecided = false;
    while (std::getline(in, raw)) {
        ++number;
        if (!raw.empty() && raw.back() == '\r') {
            raw.pop_back();
        }
        std::size_t first = 0;
        while (first < raw.size() && isBlank(raw[first])) {
            ++first;
        }
        if (first == raw.size() || raw[first] == '#') {
            continue;
        }
        std::size_t last = raw.size();
        while (isBlank(raw[last - 1])) {
            --last;
        }
        std::string text = raw.substr(first, last - first);
        if (!headerDecided) {
            headerDecided = true;
            std::size_t end = 0;
            while (end < text.size() && !isSeparator(text[end])) {
                ++end;
            }
            if (!startsLikeNumber(text.substr(0, end))) {
                continue; // the column header
            }
        }
        take(splitLine(fileName, number, std::move(text)));
    }
}

// The two values of a measurement line, or a refusal naming both.
void expectTwoValues(const std::string& fileName, const ValueLine& line, const char* columns) {
    if (line.values.size() != 2) {
        throw refused(fileName, line.number,
                      std::string("expected two values (") + columns + "), found " +
                          std::to_string(line.values.size()) + ": \"" + line.text + "\"");
    }
}

// Reads one value as a finite double: the whole text, a decimal point, an optional exponent.
double readNumber(const std::string& fileName, std::uint64_t line, const std::string& value,
                  const char* quantity) {
    const char* begin = value.data();
    const char* end = value.data() + value.size();
    if (begin != end && *begin == '+' && begin + 1 != end && begin[1] != '-') {
        ++begin; // from_chars takes no plus sign
    }
    double number = 0.0;
    const std::from_chars_result result = std::from_chars(begin, end, number);
    if (result.ec == std::errc::result_out_of_range && result.ptr == end) {
        throw refused(fileName, line,
                      std::string("the ") + quantity +
                          " is out of the range of a double: found \"" + value + "\"");
    }
    if (result.ec != std::errc() || result.ptr != end) {
        throw refused(fileName, line,
                      std::string("cannot read the ") + quantity + " as a number: found \"" +
                          value + "\"");
    }
    if (!std::isfinite(number)) {
        throw refused(fileName, line,
                      std::string("the ") + quantity + " is not a finite number: found \"" + value +
                          "\"");
    }
    return number;
}

constexpr const char* dischargeName = "discharge in m3/s";

double readDischarge(const std::string& fileName, const ValueLine& line) {
    const double discharge = readNumber(fileName, line.number, line.values[0], dischargeName);
    if (discharge <= 0.0) {
        throw refused(fileName, line.number,
                      std::string("the ") + dischargeName + " must be positive: found \"" +
                          line.values[0] + "\"");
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
    forEachMeasurementLine(in, fileName, [&](const ValueLine& line) {
        expectTwoValues(fileName, line, columns.c_str());
        const double discharge = readDischarge(fileName, line);
        const double measured = readNumber(fileName, line.number, line.values[1], secondName);
        const double wse = stageDatum ? measured + *stageDatum : measured;
        if (!std::isfinite(wse)) {
            throw refused(fileName, line.number,
                          "the water-surface elevation, stage + datum, is not a finite number: "
                          "found \"" +
                              line.values[1] + "\"");
        }
        gaugings.push_back(Gauging{discharge, wse, measured, line.number});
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
    forEachMeasurementLine(in, fileName, [&](const ValueLine& line) {
        expectTwoValues(fileName, line, columns.c_str());
        const double discharge = readDischarge(fileName, line);
        const double load = readNumber(fileName, line.number, line.values[1], loadName);
        if (load < 0.0) {
            throw refused(fileName, line.number,
                          std::string("the ") + loadName + " must not be negative: found \"" +
                              line.values[1] + "\"");
        }
        // A load written "-0" is a zero load.
        samples.push_back(BedloadSample{discharge, load == 0.0 ? 0.0 : load, line.number});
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
