#include "util/discharge_list.hpp"

#include "util/error.hpp"
#include "util/line_reader.hpp"
#include "util/units.hpp"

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

// A discharge unit a list's header may state, and the factors that make a value in it one in
// m3/s: value * multiplier / divisor.
struct ListUnit {
    const char* name;
    double multiplier;
    double divisor;
};
constexpr ListUnit listUnits[] = {
    {"m3/s", 1.0, 1.0},
    {"m^3/s", 1.0, 1.0},
    {"cms", 1.0, 1.0},
    {"cumecs", 1.0, 1.0},
    {"m3s", 1.0, 1.0},
    {"l/s", 1.0, 1000.0},
    {"cfs", cubicMetresPerCubicFoot, 1.0},
    {"ft3/s", cubicMetresPerCubicFoot, 1.0},
    {"ft^3/s", cubicMetresPerCubicFoot, 1.0},
};

bool startsLikeNumber(const std::string& text) {
    std::size_t i = text.find_first_of("+-") == 0 ? 1 : 0;
    i += i < text.size() && text[i] == '.' ? 1 : 0;
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

// The unit the header `name` states: in brackets ("Q (cfs)"), else after its last '_'
// ("discharge_l/s", "Q_cumecs"); m3/s when it states none. Another unit is refused.
const ListUnit& headerUnit(const LineReader& lines, const std::string& name) {
    std::string stated;
    const auto open = name.find_first_of("([");
    if (open != std::string::npos) {
        const auto close = name.find_first_of(")]", open + 1);
        stated = name.substr(open + 1,
                             close == std::string::npos ? std::string::npos : close - open - 1);
    } else if (const auto underscore = name.rfind('_'); underscore != std::string::npos) {
        stated = name.substr(underscore + 1);
    } else if (name.find('/') != std::string::npos) {
        stated = name;
    }
    stated = std::string(trimBlanks(stated));
    if (stated.empty()) {
        return listUnits[0];
    }
    std::string lower = stated;
    for (char& c : lower) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    for (const ListUnit& unit : listUnits) {
        if (lower == unit.name) {
            return unit;
        }
    }
    std::string names;
    for (const ListUnit& unit : listUnits) {
        names += (names.empty() ? "" : ", ") + std::string(unit.name);
    }
    throw lines.refusal("the header " + inQuotes(name) + " states the unit " + inQuotes(stated) +
                        ", not a unit of discharge: a list of discharges is read in " + names +
                        ", and a header without a unit in m3/s");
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
    const ListUnit* unit = &listUnits[0];
    bool first = true;
    while (lines.next()) {
        const std::string text(trimBlanks(lines.line()));
        if (first && !startsLikeNumber(text)) {
            // A first line that does not start like a number names the column, and its unit.
            first = false;
            unit = &headerUnit(lines, text);
            continue;
        }
        first = false;
        if (holdsDecimalMark(text, ',')) {
            throw lines.refusal(decimalCommaRefused(text));
        }
        double Q = 0.0;
        if (const std::string fault = faultOf(text, Q); !fault.empty()) {
            throw lines.refusal(fault);
        }
        const double converted = Q * unit->multiplier / unit->divisor;
        if (!std::isfinite(converted) || !(converted > 0.0)) {
            throw lines.refusal(inQuotes(text) + " " + unit->name +
                                " is out of the range of a discharge in m3/s");
        }
        discharges.push_back(converted);
    }
    atLeastOne(discharges, fileName + " ");
    return discharges;
}

} // namespace tallorn
