/*
 * Both functions turn text into a list of discharges through one shared check of a single value,
 * faultOf, which returns an empty string when the value is good. They differ in how they split the
 * text and how they locate a fault, by entry or by file and line. The first fault throws, so a
 * caller never gets a partial list.
 */
#include "util/discharge_list.hpp"

#include "util/error.hpp"
#include "util/line_reader.hpp"

#include <cmath>
#include <locale>
#include <sstream>

namespace tallorn {

namespace {

// A whole text as a number in the classic locale, or false.
bool wholeNumber(const std::string& text, double& value) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    in >> value;
    // Blanks around the number are accepted, other text is not: "5 x" yields 5, but the reading
    // then stops at the x, short of the end.
    return !in.fail() && (in >> std::ws).eof();
}

// What keeps `text` from being a discharge, or nothing when it is one, then held in `Q`.
std::string faultOf(const std::string& text, double& Q) {
    if (!wholeNumber(text, Q) || !std::isfinite(Q)) {
        return inQuotes(text) + " is not a discharge in m3/s";
    }
    if (!(Q > 0.0)) {
        return "a discharge must be greater than 0 m3/s; found " + text;
    }
    return {};
}

// `where` is put directly before "holds", so it must be empty or end in a blank.
void atLeastOne(const std::vector<double>& discharges, const std::string& where) {
    if (discharges.empty()) {
        throw Failure(FailureKind::rejectedInput, where + "holds no discharge");
    }
}

} // namespace

std::vector<double> parseDischargeList(const std::string& list) {
    std::vector<double> discharges;
    std::istringstream in(list);
    std::size_t entry = 0;
    // An empty entry between two commas is still counted and refused: "2.5,,10" fails at entry 2.
    for (std::string text; std::getline(in, text, ',');) {
        ++entry;
        double Q = 0.0;
        if (const std::string fault = faultOf(text, Q); !fault.empty()) {
            throw Failure(FailureKind::rejectedInput,
                          "entry " + std::to_string(entry) + ": " + fault);
        }
        discharges.push_back(Q);
    }
    atLeastOne(discharges, "");
    return discharges;
}

std::vector<double> readDischargeLines(std::istream& in, const std::string& fileName) {
    std::vector<double> discharges;
    LineReader lines(in, fileName);
    while (lines.next()) {
        const std::string text(trimBlanks(lines.line()));
        // This test must precede faultOf, which would also refuse "41,5" but without the hint
        // about the decimal point.
        if (holdsDecimalMark(text, ',')) {
            throw lines.refusal(decimalCommaRefused(text));
        }
        double Q = 0.0;
        if (const std::string fault = faultOf(text, Q); !fault.empty()) {
            throw lines.refusal(fault);
        }
        discharges.push_back(Q);
    }
    atLeastOne(discharges, fileName + " ");
    return discharges;
}

} // namespace tallorn
