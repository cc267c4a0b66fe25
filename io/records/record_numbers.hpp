#pragma once

#include <string>
#include <string_view>

namespace tallorn {

// The text of a gauge's record: digits, words in any case, numbers with either decimal mark.

inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string lowerCase(std::string_view text);

// Whether `text` equals the lower-case `word` in any case.
bool equalsIgnoringCase(std::string_view text, std::string_view word);

// Whether `text` as a whole is a decimal number: sign, digits with at most one decimal mark
// (`point`, the point or the comma), exponent. Inline: it is asked of every value of a record.
inline bool isDecimalNumber(std::string_view text, char point) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == point) {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        std::size_t exponentDigits = 0;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0) {
            return false;
        }
    }
    return i == text.size();
}

// Whether `text` names an infinity, "inf" or "Infinity" with or without a sign.
bool namesInfinity(std::string_view text);

} // namespace tallorn
