/*
 * Splits the line a LineReader stands at into its fields in one pass over the characters, taking
 * the quotes off quoted fields and refusing a line whose quoting is broken.
 */
#include "io/tables/csv_fields.hpp"

#include <cstddef>
#include <string_view>

namespace tallorn {

std::vector<std::string> csvFields(const LineReader& lines) {
    std::string_view text = lines.line();
    if (!text.empty() && text.back() == '\r') {
        text.remove_suffix(1);
    }
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ',') {
            fields.emplace_back();
            continue;
        }
        // A quote opens a quoted field only as the field's first character; after other text, even
        // a blank, it is kept, so 5"x stays 5"x.
        if (c != '"' || !fields.back().empty()) {
            fields.back() += c;
            continue;
        }
        // A quoted field, up to its closing quote.
        std::string quoted;
        bool closed = false;
        for (++i; i < text.size(); ++i) {
            if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                quoted += '"';
                ++i;
            } else if (text[i] == '"') {
                closed = true;
                break;
            } else {
                quoted += text[i];
            }
        }
        if (!closed) {
            throw lines.refusal("a field opens a quote that does not close on its line");
        }
        // i is on the closing quote here, so the outer loop's step lands on the comma, which
        // starts the next field.
        if (i + 1 < text.size() && text[i + 1] != ',') {
            throw lines.refusal("text follows the closing quote of the field " + inQuotes(quoted));
        }
        fields.back() = quoted;
    }
    return fields;
}

} // namespace tallorn
