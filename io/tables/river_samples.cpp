/*
 * Reads a CSV table of river samples into memory and stops at the first value that breaks a rule.
 * The header is matched first and gives the position of each needed column. Each later line is
 * then split by csvFields, its numbers are parsed by numberOf and checked against their ranges,
 * and the sample is stored only once it has passed. Refusals of a line are made by the LineReader,
 * so a line has to be checked before the reader moves on.
 */
#include "io/tables/river_samples.hpp"

#include "core/grains/grain_size_curve.hpp"
#include "io/tables/csv_fields.hpp"
#include "util/error.hpp"
#include "util/line_reader.hpp"

#include <charconv>
#include <cmath>
#include <fstream>
#include <string_view>

namespace tallorn {

namespace {

// The values index both riverTableColumns() and the position array, so this list and that one must
// keep the same order. The four grain sizes must also stay next to each other, as the reader
// counts up from d16.
enum Column : std::size_t { river, width, slope, discharge, d16, d50, d84, d90, columnCount };

// The number of a field: the whole text, a decimal point, an optional sign and exponent.
double numberOf(const LineReader& lines, const std::string& text, const std::string& column) {
    std::string_view value = trimBlanks(text);
    const char* begin = value.data();
    const char* end = value.data() + value.size();
    // A plus that stands alone or before a minus is left in place for from_chars to refuse: +5 is
    // read as 5, but +-5 is not read as -5.
    if (begin != end && *begin == '+' && begin + 1 != end && begin[1] != '-') {
        ++begin; // from_chars takes no plus sign
    }
    double number = 0.0;
    const std::from_chars_result result = std::from_chars(begin, end, number);
    // from_chars stops at the first character it cannot use, so 12abc gives 12 with ptr short of
    // end. It also takes inf and nan, which isfinite turns away; an empty field fails with an
    // error code.
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(number)) {
        if (holdsDecimalMark(value, ',')) {
            throw lines.refusal("column " + column + ": " + decimalCommaRefused(value));
        }
        throw lines.refusal("column " + column + ": cannot read a finite number: found " +
                            inQuotes(text));
    }
    return number;
}

} // namespace

const std::vector<std::string>& riverTableColumns() {
    static const std::vector<std::string> columns = {"river",  "width_m", "slope",  "discharge_m3s",
                                                     "d16_mm", "d50_mm",  "d84_mm", "d90_mm"};
    return columns;
}

RiverTable readRiverTable(std::istream& in, const std::string& fileName) {
    RiverTable table;
    table.fileName = fileName;
    LineReader lines(in, fileName);
    if (!lines.next()) {
        throw Failure(FailureKind::rejectedInput, fileName + " holds no header and no sample");
    }
    table.columns = csvFields(lines);
    // Only the header's names are trimmed in place; the fields of a sample are stored as read and
    // trimmed where they are used.
    for (std::string& name : table.columns) {
        name = std::string(trimBlanks(name));
    }
    const std::vector<std::string>& needed = riverTableColumns();
    std::size_t position[columnCount] = {};
    std::optional<std::size_t> ratePosition;
    for (std::size_t c = 0; c < columnCount; ++c) {
        std::optional<std::size_t> found;
        // The scan goes on after a match so that a second column of the same name is caught.
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            if (table.columns[i] == needed[c]) {
                if (found) {
                    throw lines.refusal("the header names the column " + inQuotes(needed[c]) +
                                        " twice");
                }
                found = i;
            }
        }
        if (!found) {
            throw lines.refusal("the header has no column " + inQuotes(needed[c]));
        }
        position[c] = *found;
    }
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        if (table.columns[i] == riverRateColumn) {
            ratePosition = i;
        }
    }
    table.hasRate = ratePosition.has_value();

    while (lines.next()) {
        RiverSample s;
        s.line = lines.number();
        s.fields = csvFields(lines);
        // Each stored position is below the header's size, so equal counts keep the lookups that
        // follow inside s.fields.
        if (s.fields.size() != table.columns.size()) {
            throw lines.refusal("the line holds " + std::to_string(s.fields.size()) +
                                " fields, the header " + std::to_string(table.columns.size()));
        }
        s.river = std::string(trimBlanks(s.fields[position[river]]));
        if (s.river.empty()) {
            throw lines.refusal("column river: the river has no name");
        }
        const auto positive = [&](Column c) {
            const double v = numberOf(lines, s.fields[position[c]], needed[c]);
            if (!(v > 0.0)) {
                throw lines.refusal("column " + needed[c] + ": must be above zero: found " +
                                    inQuotes(s.fields[position[c]]));
            }
            return v;
        };
        s.widthM = positive(width);
        s.slope = positive(slope);
        if (s.slope >= 1.0) {
            throw lines.refusal("column slope: a slope in m/m must be below 1: found " +
                                inQuotes(s.fields[position[slope]]));
        }
        s.dischargeM3s = positive(discharge);
        // The pointers follow the order of the enum from d16 on: k = 2 pairs d84 with s.d84Mm.
        double* sizes[] = {&s.d16Mm, &s.d50Mm, &s.d84Mm, &s.d90Mm};
        for (std::size_t k = 0; k < 4; ++k) {
            const auto c = static_cast<Column>(d16 + k);
            *sizes[k] = positive(c);
            if (*sizes[k] > largestGrainMm) {
                throw lines.refusal("column " + needed[c] + ": a grain size above 10 m: found " +
                                    inQuotes(s.fields[position[c]]));
            }
        }
        // An empty field leaves rateGsm unset, which keeps a rate that was not measured apart from
        // a measured rate of 0.
        if (ratePosition && !trimBlanks(s.fields[*ratePosition]).empty()) {
            const double rate = numberOf(lines, s.fields[*ratePosition], riverRateColumn);
            if (rate < 0.0) {
                throw lines.refusal(std::string("column ") + riverRateColumn +
                                    ": a rate cannot be negative: found " +
                                    inQuotes(s.fields[*ratePosition]));
            }
            s.rateGsm = rate;
        }
        table.samples.push_back(std::move(s));
    }
    if (table.samples.empty()) {
        throw Failure(FailureKind::rejectedInput, fileName + " holds no sample");
    }
    return table;
}

RiverTable readRiverTableFile(const std::string& path) {
    // Binary mode passes line ends through unchanged; csvFields drops a CR left at the end of a
    // line.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Failure(FailureKind::cannotOpen, "Unable to open " + path);
    }
    return readRiverTable(in, path);
}

} // namespace tallorn
