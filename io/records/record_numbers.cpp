/*
 * Folds case for the ASCII letters A to Z alone, whatever the locale, so the bytes of a UTF-8
 * character such as ³ pass through unchanged.
 */
#include "io/records/record_numbers.hpp"

namespace tallorn {

// The result keeps the length of `text`: unitOfName finds offsets in it and cuts the original name
// at them.
std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

bool equalsIgnoringCase(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c =
            text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != word[i]) {
            return false;
        }
    }
    return true;
}

bool namesInfinity(std::string_view text) {
    // One sign at most is dropped, so "-inf" matches and "+-inf" does not.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        text.remove_prefix(1);
    }
    return equalsIgnoringCase(text, "inf") || equalsIgnoringCase(text, "infinity");
}

} // namespace tallorn
