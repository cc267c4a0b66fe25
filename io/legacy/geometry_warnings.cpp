/*
 * Turns an accepted survey, or a solved water surface, into warning texts; nothing here refuses
 * input or changes it. The two survey checks walk the points in file order and gather one text for
 * each finding, while the water check looks only at the two ends of a prepared profile and returns
 * a single text or an empty one. They share the metre formatting, and the survey checks cut long
 * labels before quoting them.
 */
#include "io/legacy/geometry_warnings.hpp"

#include "core/geometry/profile.hpp"
#include "core/geometry/survey.hpp"
#include "io/legacy/geometry_file.hpp"
#include "util/number_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tallorn {

namespace {

// The longest part of a label a message quotes.
constexpr std::size_t quotedLabel = 40;

// A point's label for a message, cut after `quotedLabel` characters.
std::string quoted(const std::string& label) {
    return label.substr(0, quotedLabel);
}

std::string metres(double value) {
    return printedNumber(value) + " m";
}

} // namespace

// Lines and labels are read by the index of the point, so both must hold an entry for each point.
// The survey must hold at least one point, because its lowest and highest stations are
// dereferenced for the banks.
std::vector<std::string> geometryWarnings(const Survey& section) {
    std::vector<std::string> warnings;
    const std::vector<SectionPoint>& raw = section.points;
    const std::vector<std::uint64_t>& lines = section.lines;
    std::vector<std::string> labels;
    labels.reserve(section.labels.size());
    for (const std::string& label : section.labels) {
        labels.push_back(quoted(label));
    }
    const std::string& name1 = section.surveyFile;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Each point is compared with the one just before it, not with the largest station so far:
        // stations 0, 10, 4, 6 give one warning, for the step from 10 to 4. Equal stations, a
        // vertical step, give none.
        if (i > 0 && raw[i].station < raw[i - 1].station) {
            warnings.push_back(name1 + ", " + lineWord(section) + "s " +
                               std::to_string(lines[i - 1]) + " and " + std::to_string(lines[i]) +
                               ": the station goes backwards from " + metres(raw[i - 1].station) +
                               " (point " + labels[i - 1] + ") to " + metres(raw[i].station) +
                               " (point " + labels[i] +
                               "): the points are taken in order of station, not of the file");
        }
        if (!labels[i].empty() && labels[i][0] == '#') {
            warnings.push_back(name1 + ", " + lineWord(section) + " " + std::to_string(lines[i]) +
                               ": the label \"" + labels[i] +
                               "\" starts with '#': a remark line is read as a point, at station " +
                               metres(raw[i].station) + " and elevation " +
                               metres(raw[i].elevation) +
                               "; a remark may only follow the elevation of a point");
        }
    }

    // The banks against the channel-zone limits and the survey. A limit outside the survey is
    // the usual way to make the whole section the channel zone and is not remarked on.
    const auto [lowest, highest] = std::minmax_element(
        raw.begin(), raw.end(),
        [](const SectionPoint& l, const SectionPoint& r) { return l.station < r.station; });
    const struct {
        const char* what;
        int position;
        double station;
    } banks[] = {
        {"left bank of the main channel", 3, section.zones.mainLeft},
        {"right bank of the main channel", 4, section.zones.mainRight},
    };
    for (const auto& bank : banks) {
        const std::string where = section.zonesFile + ": the " + bank.what + " (" +
                                  zoneValue(section, bank.position) + ", " + metres(bank.station) +
                                  ")";
        // A bank exactly on a limit counts as inside. This test and the next are independent: with
        // zone limits 10 and 50 and a survey from 0 to 40, a bank at 60 gets both warnings.
        if (bank.station < section.zones.leftLimit || bank.station > section.zones.rightLimit) {
            warnings.push_back(where + " lies outside the channel zone, which runs from " +
                               metres(section.zones.leftLimit) + " to " +
                               metres(section.zones.rightLimit));
        }
        // The extremes come from a search, since the points may be out of station order and the
        // first and last in the file need not be the ends.
        if (bank.station < lowest->station || bank.station > highest->station) {
            warnings.push_back(where + " lies outside the survey, which runs from " +
                               metres(lowest->station) + " to " + metres(highest->station));
        }
    }
    return warnings;
}

std::vector<std::string> surveySpikeWarnings(const Survey& section) {
    std::vector<std::string> warnings;
    const std::vector<SectionPoint>& raw = section.points;
    // End points have only one neighbour and are not judged. The bound i + 1 < size also holds for
    // an empty survey, where size - 1 would wrap round.
    for (std::size_t i = 1; i + 1 < raw.size(); ++i) {
        const double z = raw[i].elevation;
        const double before = z - raw[i - 1].elevation;
        const double after = z - raw[i + 1].elevation;
        const double between = std::fabs(raw[i - 1].elevation - raw[i + 1].elevation);
        const double nearer = std::min(std::fabs(before), std::fabs(after));
        // Elevations -2.1, -23.4, -2.5 give differences of -21.3 and -20.9 with 0.4 between the
        // neighbours: 20.9 exceeds both 3 and 5 x 0.4 = 2, so the point is reported as below. For
        // 0, 10, 6 the nearer difference is 4, less than 5 x 6 = 30, so a peak on a steep slope
        // passes.
        if ((before > 0) == (after > 0) && nearer > 3.0 && nearer > 5.0 * between) {
            // Unlike geometryWarnings, this check accepts a survey without lines or labels: the
            // line becomes "?" and the label the point's number, counted from 1.
            const std::string line =
                i < section.lines.size() ? std::to_string(section.lines[i]) : std::string("?");
            const std::string label =
                i < section.labels.size() ? quoted(section.labels[i]) : std::to_string(i + 1);
            warnings.push_back(section.surveyFile + ", " + lineWord(section) + " " + line +
                               ": the point " + label + " at station " + metres(raw[i].station) +
                               " stands " + metres(nearer) + (before > 0 ? " above" : " below") +
                               " both its neighbours (elevation " + metres(z) + " between " +
                               metres(raw[i - 1].elevation) + " and " +
                               metres(raw[i + 1].elevation) + "): a mistyped elevation?");
        }
    }
    return warnings;
}

std::string waterAboveSurveyWarning(const Profile& section, double Q, double wse,
                                    double tolerance) {
    if (section.points.empty()) {
        return {};
    }
    const SectionPoint& left = section.points.front();
    const SectionPoint& right = section.points.back();
    const bool leftLower = left.elevation <= right.elevation;
    const double end = leftLower ? left.elevation : right.elevation;
    // With ends at 12.0 and 11.5 and water at 11.8, the right end is the lower one and the text
    // says 0.3 m above it. The negated test also returns an empty text when the surface is not a
    // number.
    if (!(wse > end + tolerance)) {
        return {};
    }
    return "the discharge " + printedNumber(Q) + " m3/s: the water surface at " + metres(wse) +
           " lies " + metres(wse - end) + " above the " + (leftLower ? "left" : "right") +
           " end of the survey (station " + metres(leftLower ? left.station : right.station) +
           ", elevation " + metres(end) +
           "); the section is extended upwards by vertical walls at its ends";
}

} // namespace tallorn
