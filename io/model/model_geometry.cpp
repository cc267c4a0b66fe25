/*
 * Reads a river model's geometry text into a list of cross-sections, then turns one of them into a
 * section in metres with one Manning's n for each overbank and for the channel. The reading goes
 * line by line: a node line opens a section, and the blocks after it fill that section until the
 * next node or reach. The import finds the node by its station, settles the units, checks points,
 * banks and roughness in the file's own units, and converts the lengths last, so its messages
 * quote the numbers as the file has them.
 */
#include "io/model/model_geometry.hpp"

#include "util/error.hpp"
#include "util/line_reader.hpp"
#include "util/number_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tallorn {

namespace {

// A geometry holds at most this many values in one block: no section is larger.
constexpr std::size_t maxBlockValues = 2000000;
constexpr double feet = 0.3048; // m per international foot

std::string trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// The whole text must be one finite number: "12.5x", "inf" and an empty text are refused. `value`
// may already have been written when the result is false, so use it only on true.
bool numberOf(const std::string& text, double& value) {
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // std::from_chars does not accept a leading plus sign, so it is stepped over here.
    if (begin != end && *begin == '+') {
        ++begin;
    }
    if (begin == end) {
        return false;
    }
    const auto [stop, error] = std::from_chars(begin, end, value);
    return error == std::errc() && stop == end && std::isfinite(value);
}

// A line source that counts as it reads, so that a refusal can name the current line. It keeps a
// reference to the stream, which must outlive it.
class Lines {
public:
    Lines(std::istream& in, std::string name) : in_(in), name_(std::move(name)) {}
    // At the end of the input the number stays at the last line read, and that is the line a
    // refusal then names.
    bool next() {
        if (!std::getline(in_, text_)) {
            return false;
        }
        ++number_;
        // std::getline leaves the carriage return of a Windows line end in the text; left there,
        // it would take up a column in the fixed-width blocks.
        if (!text_.empty() && text_.back() == '\r') {
            text_.pop_back();
        }
        return true;
    }
    // The reference is to a buffer that the next call of next() overwrites.
    const std::string& text() const { return text_; }
    std::uint64_t number() const { return number_; }
    Failure refusal(const std::string& what) const {
        return {FailureKind::rejectedInput,
                name_ + ", line " + std::to_string(number_) + ": " + what};
    }

private:
    std::istream& in_;
    std::string name_;
    std::string text_;
    std::uint64_t number_ = 0;
};

// What follows "KEY=" on a line starting with KEY, or nothing.
bool valueAfter(const std::string& line, const char* key, std::string& value) {
    const std::string k(key);
    // The key must start in the first column. A line shorter than the key compares unequal, so the
    // substr below stays within the line; `value` is left alone when there is no match.
    if (line.compare(0, k.size(), k) != 0) {
        return false;
    }
    value = line.substr(k.size());
    return true;
}

// The count N of "#Sta/Elev= N" or "#Mann= N , ...".
std::size_t countOf(const Lines& lines, const std::string& rest, const char* key) {
    const std::string first = trimmed(rest.substr(0, rest.find(',')));
    double n = 0.0;
    // The upper limit also keeps the conversion to an integer in range. "3.0" passes as a whole
    // number, "2.5" does not.
    if (!numberOf(first, n) || n < 0.0 || n != std::floor(n) || n > 1e6) {
        throw lines.refusal(std::string("the count after ") + key +
                            " must be a whole number; "
                            "found " +
                            inQuotes(first));
    }
    return static_cast<std::size_t>(n);
}

// `count` values in fields of 8 characters on the lines after the current one.
std::vector<double> fixedFields(Lines& lines, std::size_t count, const char* block) {
    // Fields are cut by column, not at blanks, because neighbours may touch: "  105.251234.567"
    // holds 105.25 and 1234.567. On return the last line of the block is the current one, so the
    // caller goes on with the line after it.
    std::vector<double> values;
    // Checked before the reserve, so a huge announced count is refused before memory is asked for.
    // With two values a point a count of 1000000 just fits; with three values a Manning break the
    // largest is 666666.
    if (count > maxBlockValues) {
        throw lines.refusal(std::string("the ") + block + " block announces too many values");
    }
    values.reserve(count);
    while (values.size() < count) {
        if (!lines.next()) {
            throw lines.refusal(std::string("the file ends inside the ") + block +
                                " block: " + std::to_string(values.size()) + " of " +
                                std::to_string(count) + " values read");
        }
        std::string text = lines.text();
        // Trailing blanks go first, otherwise padding at the end of a line would be read as empty
        // fields and refused. On a line of blanks alone the search gives npos, which plus one is
        // 0, and the whole text is erased.
        text.erase(text.find_last_not_of(" \t") + 1);
        if (text.empty()) {
            throw lines.refusal(std::string("a blank line inside the ") + block + " block (" +
                                std::to_string(values.size()) + " of " + std::to_string(count) +
                                " values read)");
        }
        // A line may carry any number of fields, and the last may be shorter than 8 characters.
        // Once the count is reached, the rest of the line is ignored.
        for (std::size_t at = 0; at < text.size() && values.size() < count; at += 8) {
            const std::string field = trimmed(text.substr(at, 8));
            double value = 0.0;
            if (!numberOf(field, value)) {
                throw lines.refusal(std::string("cannot read the ") + block + " field at columns " +
                                    std::to_string(at + 1) + "-" + std::to_string(at + 8) +
                                    " as a number: found " + inQuotes(text.substr(at, 8)));
            }
            values.push_back(value);
        }
    }
    return values;
}

} // namespace

// The river and reach last seen are copied into each new section, and `current` is the section
// being filled, or null where blocks belong to no cross-section. Lines with no known key are
// passed over.
ModelGeometry readModelGeometry(std::istream& in, const std::string& fileName) {
    ModelGeometry geometry;
    geometry.fileName = fileName;
    Lines lines(in, fileName);
    std::string river;
    std::string reach;
    ModelSection* current = nullptr;
    std::string rest;
    while (lines.next()) {
        // This refers to the reader's buffer, so after fixedFields has read on it shows the last
        // line of the block. The block branches therefore work from `rest`, which is a copy.
        const std::string& line = lines.text();
        const std::string bare = trimmed(line);
        if (bare == "English Units") {
            geometry.units = "ft";
        } else if (bare == "SI Units") {
            geometry.units = "m";
        } else if (valueAfter(line, "River Reach=", rest)) {
            const std::size_t comma = rest.find(',');
            river = trimmed(rest.substr(0, comma));
            reach = comma == std::string::npos ? std::string() : trimmed(rest.substr(comma + 1));
            // A new reach closes the section before it, so a block ahead of the next node line is
            // not added to the wrong one.
            current = nullptr;
        } else if (valueAfter(line, "Type RM Length L Ch R", rest)) {
            // For " = 1 ,1250 ,100,100,100" the type is "1" and the station "1250". The comma must
            // come after the equals sign, or the length given to substr below would wrap round.
            const std::size_t equals = rest.find('=');
            const std::size_t comma = rest.find(',');
            if (equals == std::string::npos || comma == std::string::npos || comma < equals) {
                throw lines.refusal("a node line reads \"Type RM Length L Ch R = TYPE ,STATION,"
                                    "...\"; found " +
                                    inQuotes(line));
            }
            const std::string type = trimmed(rest.substr(equals + 1, comma - equals - 1));
            // With no second comma `next` is npos; the length is then very large and substr stops
            // at the end of the line.
            const std::size_t next = rest.find(',', comma + 1);
            const std::string station = trimmed(rest.substr(comma + 1, next - comma - 1));
            if (type != "1") {
                current = nullptr; // a bridge, culvert, structure: not a cross-section
                continue;
            }
            geometry.sections.emplace_back();
            // Set anew after each emplace_back, since growing the list may move the sections and
            // leave an older pointer dangling.
            current = &geometry.sections.back();
            current->river = river;
            current->reach = reach;
            current->station = station;
            current->line = lines.number();
        } else if (valueAfter(line, "#Sta/Elev=", rest)) {
            const std::size_t n = countOf(lines, rest, "#Sta/Elev=");
            // The values are read even when no section is open, so that their lines are consumed
            // and not taken for keyed lines; a bad field is refused there too.
            const std::vector<double> values = fixedFields(lines, 2 * n, "#Sta/Elev");
            // Only the first filled block of a section counts; a later one is read and dropped.
            // Stations and elevations are added in pairs, so the two lists keep the same length.
            if (current != nullptr && current->stations.empty()) {
                for (std::size_t i = 0; i < n; ++i) {
                    current->stations.push_back(values[2 * i]);
                    current->elevations.push_back(values[2 * i + 1]);
                }
            }
        } else if (valueAfter(line, "#Mann=", rest)) {
            const std::size_t n = countOf(lines, rest, "#Mann=");
            const std::vector<double> values = fixedFields(lines, 3 * n, "#Mann");
            if (current != nullptr && current->manning.empty()) {
                for (std::size_t i = 0; i < n; ++i) {
                    // Each break takes three fields in the file, of which the first two are kept
                    // and the third is dropped.
                    current->manning.push_back({values[3 * i], values[3 * i + 1]});
                }
            }
        } else if (valueAfter(line, "Bank Sta=", rest)) {
            const std::size_t comma = rest.find(',');
            double left = 0.0;
            double right = 0.0;
            const std::string l = trimmed(rest.substr(0, comma));
            const std::string r =
                comma == std::string::npos ? std::string() : trimmed(rest.substr(comma + 1));
            if (!numberOf(l, left) || !numberOf(r, right)) {
                throw lines.refusal("the bank stations read \"Bank Sta=LEFT,RIGHT\"; found " +
                                    inQuotes(line));
            }
            // A later bank line replaces an earlier one, unlike the blocks above, where the first
            // stays.
            if (current != nullptr) {
                current->bankLeft = left;
                current->bankRight = right;
            }
        }
    }
    return geometry;
}

namespace {

// The distinct n of the Manning breaks over the stretch from `from` to `to`, and the stations
// where each starts.
std::string manningOf(const std::vector<ManningBreak>& breaks, double first, double from, double to,
                      std::vector<double>& values) {
    std::string stations;
    for (std::size_t i = 0; i < breaks.size(); ++i) {
        // A break holds from its station to that of the next in the list, so the breaks must stand
        // in rising order. The first is stretched back to the start of the section and the last
        // has no end, so no part of the section is left without an n.
        const double start = i == 0 ? std::min(first, breaks[i].station) : breaks[i].station;
        const double end = i + 1 < breaks.size() ? breaks[i + 1].station : INFINITY;
        // Touching at an edge is not overlap. With breaks at 0, 20 and 60 and a zone from 20 to
        // 60, the first ends at 20 and the third starts at 60, so only the second counts.
        if (end <= from || start >= to) {
            continue;
        }
        // Two breaks with the same n add one value, so a zone split by them still has a single
        // coefficient, while the station text lists both.
        if (std::find(values.begin(), values.end(), breaks[i].n) == values.end()) {
            values.push_back(breaks[i].n);
        }
        stations += (stations.empty() ? "" : ", ") + roundTripNumber(breaks[i].station) + " (n " +
                    roundTripNumber(breaks[i].n) + ")";
    }
    return stations;
}

} // namespace

// The result keeps a pointer to the chosen section inside `geometry`, so the geometry must outlive
// it and its list of sections must not change meanwhile.
ImportedSection importModelSection(const ModelGeometry& geometry, const std::string& station,
                                   const std::string& unitsOption) {
    const std::string wanted = trimmed(station);
    const std::string& name = geometry.fileName;
    const ModelSection* node = nullptr;
    for (const ModelSection& s : geometry.sections) {
        // Stations are compared as text: "1250" does not find "1250.0". Where several reaches hold
        // the same station, the first in the file is taken.
        if (s.station == wanted) {
            node = &s;
            break;
        }
    }
    if (node == nullptr) {
        std::string held;
        for (const ModelSection& s : geometry.sections) {
            held += (held.empty() ? "" : ", ") + s.station;
        }
        throw Failure(FailureKind::rejectedInput, name + ": no cross-section at river station " +
                                                      inQuotes(wanted) + "; the file holds " +
                                                      (held.empty() ? "none" : held));
    }
    ImportedSection out;
    out.node = node;
    const std::string where = name + ", line " + std::to_string(node->line) +
                              ": the section at river station " + node->station;
    // A unit line in the file outranks the option, and a conflict gives a warning, not a refusal.
    // The option is used only where the file names no units.
    if (!geometry.units.empty()) {
        out.units = geometry.units;
        if (!unitsOption.empty() && unitsOption != geometry.units) {
            out.warnings.push_back(name + " says its units are " + geometry.units + "; --units " +
                                   unitsOption + " is not used");
        }
    } else if (!unitsOption.empty()) {
        out.units = unitsOption;
    } else {
        out.units = "m";
        out.warnings.push_back(name + " has no unit line (\"SI Units\" or \"English Units\"): "
                                      "its stations and elevations are taken as metres; give "
                                      "--units ft for feet");
    }
    if (node->stations.size() < 3) {
        throw Failure(FailureKind::rejectedInput, where + " has " +
                                                      std::to_string(node->stations.size()) +
                                                      " points; a section needs at least three");
    }
    // Both banks must be known to be set before the comparisons below dereference them.
    if (!node->bankLeft || !node->bankRight) {
        throw Failure(FailureKind::rejectedInput, where + " has no \"Bank Sta=\" line");
    }
    if (node->manning.empty()) {
        throw Failure(FailureKind::rejectedInput, where + " has no Manning's n (\"#Mann=\")");
    }
    // The extremes are searched for, so the points need not be in station order; the count check
    // above ensures there is something to find.
    const double first = *std::min_element(node->stations.begin(), node->stations.end());
    const double last = *std::max_element(node->stations.begin(), node->stations.end());
    // A bank may lie exactly on an end of the section, which leaves that overbank without width,
    // but the two banks must differ, so the main channel always has a width.
    if (!(first <= *node->bankLeft && *node->bankLeft < *node->bankRight &&
          *node->bankRight <= last)) {
        throw Failure(FailureKind::rejectedInput,
                      where + ": the banks " + roundTripNumber(*node->bankLeft) + " and " +
                          roundTripNumber(*node->bankRight) +
                          " must lie in the section, left before right (" + roundTripNumber(first) +
                          " to " + roundTripNumber(last) + ")");
    }
    // Each zone carries a pointer to the field of the result that receives its coefficient, so one
    // loop serves all three.
    struct Zone {
        const char* name;
        double from;
        double to;
        double* n;
    };
    const Zone zones[] = {
        {"left overbank", first, *node->bankLeft, &out.nLeft},
        {"main channel", *node->bankLeft, *node->bankRight, &out.nChannel},
        {"right overbank", *node->bankRight, last, &out.nRight},
    };
    for (const Zone& zone : zones) {
        std::vector<double> values;
        const std::string stations = manningOf(node->manning, first, zone.from, zone.to, values);
        if (values.size() > 1) {
            throw Failure(FailureKind::rejectedInput, where + ": the " + zone.name +
                                                          " has more than one Manning's n, from "
                                                          "the stations " +
                                                          stations +
                                                          "; a zone takes one coefficient");
        }
        // A zone of no width (a bank at the section's end) takes the n at its station.
        double n = values.empty() ? node->manning.front().n : values.front();
        // This happens where a zone of no width sits on a break: with breaks at 20 and 60 and a
        // right bank at 60, the section's end, one break stops at 60 and the other starts there,
        // so neither overlaps.
        if (values.empty()) {
            for (const ManningBreak& b : node->manning) {
                // No early exit: the last break at or before the zone wins, here the one at 60. If
                // none qualifies, the first break's n stands.
                if (b.station <= zone.from) {
                    n = b.n;
                }
            }
        }
        if (!(n > 0.0)) {
            throw Failure(FailureKind::rejectedInput, where + ": the " + zone.name +
                                                          "'s Manning's n " + roundTripNumber(n) +
                                                          " must be positive");
        }
        *zone.n = n;
    }
    // Only lengths are scaled, 100 ft becoming 30.48 m; Manning's n has the same value in both
    // unit systems. `units` goes on naming the source's unit although the stations returned are in
    // metres.
    const double factor = out.units == "ft" ? feet : 1.0;
    for (std::size_t i = 0; i < node->stations.size(); ++i) {
        out.stations.push_back(node->stations[i] * factor);
        out.elevations.push_back(node->elevations[i] * factor);
    }
    out.bankLeft = *node->bankLeft * factor;
    out.bankRight = *node->bankRight * factor;
    return out;
}

} // namespace tallorn
