#include "util/number_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <locale>
#include <sstream>

namespace tallorn {

std::string printedNumber(double value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

std::string roundTripNumber(double value) {
    std::string text;
    appendRoundTripNumber(text, value);
    return text;
}

void appendRoundTripNumber(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "nan";
    } else if (std::isinf(value)) {
        out += value > 0 ? "inf" : "-inf";
    } else if (value == 0.0) {
        out += std::signbit(value) ? "-0" : "0"; // the commonest value of a transport table
    } else {
        std::array<char, 32> buffer{};
        const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
        out.append(buffer.data(), result.ptr);
    }
}

} // namespace tallorn
