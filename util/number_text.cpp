/*
 * Numbers become text in two ways, a short one through a stream and an exact one through to_chars,
 * neither affected by the global locale.
 */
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

void appendRoundTripNumber(std::string& text, double value) {
    if (std::isnan(value)) {
        text += "nan"; // whatever its sign bit
        return;
    }
    // The shortest form of a double takes at most 24 characters, as in "-2.2250738585072014e-308",
    // so 32 suffice.
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    text.append(buffer.data(), result.ptr);
}

} // namespace tallorn
