/*
 * Turns figures already held in a YieldResult into sentences for the user, computing no loads
 * itself. One function joins all formulas into a single sentence, the other returns a separate
 * text per formula and measured range. Both read only the `bare` summary, which also holds the
 * load of a one-bed formula. The measured-range warnings come out only if addMeasuredRanges has
 * filled in the shares beforehand.
 */
#include "analysis/yield/yield_messages.hpp"

#include "util/number_text.hpp"
#include "util/units.hpp"

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace tallorn {

std::string beyondSurveyText(const YieldResult& result) {
    if (result.secondsBeyondSurvey == 0) {
        return {};
    }
    // An unknown section top is NaN, which compares false, so the text then speaks of the walls
    // alone.
    std::string text =
        result.record.fileName + ": " +
        printedNumber(static_cast<double>(result.secondsBeyondSurvey) / secondsPerDay) +
        " days of the record lie above the survey's top discharge of " +
        printedNumber(result.surveyTopDischarge) + " m3/s (the largest " +
        printedNumber(result.largestDischarge) + " m3/s), where the water surface stands " +
        (result.sectionTopDischarge > result.surveyTopDischarge
             ? "beyond the survey, on ground from a terrain model up to the section's top "
               "discharge of " +
                   printedNumber(result.sectionTopDischarge) +
                   " m3/s and on the vertical walls that extend the section above it"
             : std::string("on the vertical walls that extend the section above its survey")) +
        "; they carry";
    // Picks the separator, and still true after the loop means that no formula had a share to
    // name.
    bool first = true;
    for (const FormulaSummary& s : result.summaries) {
        // NaN marks a formula without load on this bed; skipping it keeps "nan" out of the
        // sentence.
        if (std::isnan(s.bare.shareBeyondSurvey)) {
            continue;
        }
        text += (first ? " " : ", ") + printedNumber(100.0 * s.bare.shareBeyondSurvey) +
                (s.surface || s.sampled ? " % of the load of " : " % of the bare-bed load of ") +
                s.slug;
        // With ground from a terrain model beyond the survey: how much of it rests there.
        if (result.sectionTopDischarge > result.surveyTopDischarge) {
            // Both parts are percentages of the formula's whole load, not of its share beyond the
            // survey: 0.3 split into 0.2 and 0.1 reads 30 % (20 % on terrain, 10 % on the walls).
            text += " (" + printedNumber(100.0 * s.bare.shareOnTerrain) + " % on terrain, " +
                    printedNumber(100.0 * s.bare.shareOnWalls) + " % on the walls)";
        }
        first = false;
    }
    return first ? text + " no load" : text;
}

std::vector<std::string> measuredRangeWarnings(const YieldResult& result) {
    std::vector<std::string> warnings;
    for (const FormulaSummary& s : result.summaries) {
        // The braced list needs both tuples to have one type, so the texts stay plain literals in
        // each.
        for (const auto& [share, largest, what, rests] :
             {std::tuple{s.bare.shareAboveSampled, result.largestSampledDischarge, "sampled",
                         "the rate of the load"},
              std::tuple{s.bare.shareAboveGauged, result.largestGaugedDischarge, "gauged",
                         "the roughness"}}) {
            // A NaN share (range not given, or no load) fails this test, as does exactly one half.
            // Shares of 0.62 above the sampled and 0.4 above the gauged discharge give one
            // warning, for the sampled.
            if (share > 0.5) {
                warnings.push_back(
                    printedNumber(100.0 * share) + " % of the " +
                    (s.surface || s.sampled ? std::string() : std::string("bare-bed ")) +
                    "load of " + s.slug +
                    (s.calibration.empty() ? "" : " (" + s.calibration + ")") + " over " +
                    result.record.fileName + " moves above the largest " + what + " discharge, " +
                    printedNumber(largest) + " m3/s, where " + rests +
                    " is extrapolated beyond the measurements");
            }
        }
    }
    return warnings;
}

} // namespace tallorn
