#include "util/discharge_list.hpp"

#include "util/error.hpp"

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
    return !in.fail() && (in >> std::ws).eof();
}

double discharge(const std::string& text, const std::string& place) {
    double Q = 0.0;
    if (!wholeNumber(text, Q) || !std::isfinite(Q)) {
        throw Failure(FailureKind::rejectedInput,
                      place + ": \"" + text + "\" is not a discharge in m3/s");
    }
    if (!(Q > 0.0)) {
        throw Failure(FailureKind::rejectedInput,
                      place + ": a discharge must be greater than 0 m3/s; found " + text);
    }
    return Q;
}

void atLeastOne(const std::vector<double>& discharges) {
    if (discharges.empty()) {
        throw Failure(FailureKind::rejectedInput, "holds no discharge");
    }
}

} // namespace

std::vector<double> parseDischargeList(const std::string& list) {
    std::vector<double> discharges;
    std::istringstream in(list);
    std::size_t entry = 0;
    for (std::string text; std::getline(in, text, ',');) {
        discharges.push_back(discharge(text, "entry " + std::to_string(++entry)));
    }
    atLeastOne(discharges);
    return discharges;
}

std::vector<double> readDischargeLines(std::istream& in) {
    std::vector<double> discharges;
    std::uint64_t line = 0;
    for (std::string text; std::getline(in, text);) {
        ++line;
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
        const auto first = text.find_first_not_of(" \t");
        if (first == std::string::npos || text[first] == '#') {
            continue;
        }
        discharges.push_back(discharge(text, "line " + std::to_string(line)));
    }
    atLeastOne(discharges);
    return discharges;
}

} // namespace tallorn
