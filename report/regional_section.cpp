/*
 * Builds the section's HTML as one string: the summary paragraph, a banner on extrapolation when
 * it applies, the capacity table and a closing note on the band. The capacities are walked twice,
 * because the banner stands above the table and needs its count before the first row is written.
 */
#include "report/regional_section.hpp"

#include "report/svg.hpp"
#include "util/number_text.hpp"

#include <sstream>

namespace tallorn::report {

PageSection regionalSection(const std::vector<RegionalCapacity>& capacities, const SiteEffect& site,
                            const std::string& said) {
    std::ostringstream html;
    // The full stop is added here, so `said` comes without one; escaping keeps a < or & in it from
    // breaking the markup.
    html << "<p>" << escapeXml(said) << ".</p>\n";
    std::size_t outside = 0;
    for (const RegionalCapacity& c : capacities) {
        outside += c.outsideRange ? 1 : 0;
    }
    // Two flagged of five print "2 of 5 discharges"; an empty list gives no banner and a table
    // without rows.
    if (outside > 0) {
        html << "<p class=\"banner\">" << outside << " of " << capacities.size()
             << " discharges lie outside the ranges of the model's descriptors: their capacities "
                "are extrapolated (marked below).</p>\n";
    }
    html << "<table id=\"regional-capacities\" class=\"numbers\">\n<thead><tr><th>Q (m3/s)</th>"
            "<th>p05 (kg/s)</th><th>p50 (kg/s)</th><th>p95 (kg/s)</th><th>mean (kg/s)</th>"
            "<th>within the model's ranges</th></tr></thead>\n<tbody>\n";
    for (const RegionalCapacity& c : capacities) {
        html << "<tr><td>" << printedNumber(c.discharge) << "</td><td>" << printedNumber(c.p05)
             << "</td><td>" << printedNumber(c.median) << "</td><td>" << printedNumber(c.p95)
             << "</td><td>" << printedNumber(c.mean) << "</td><td>"
             << (c.outsideRange ? "no: extrapolated" : "yes") << "</td></tr>\n";
    }
    html << "</tbody>\n</table>\n";
    html << "<p>The band is the 90 % predictive interval of one sample's rate at a river not in "
            "the model";
    // With no samples the sentence runs from "the model" straight to the colon below, so each
    // piece brings its own leading punctuation.
    if (site.samples > 0) {
        html << ", with the site's effect from its " << site.samples << " samples (weight "
             << printedNumber(site.weight) << ")";
    }
    html << ": the coefficients' uncertainty, the scatter between rivers and within one.</p>\n";
    return {"regional", "Regional model of many rivers", html.str()};
}

} // namespace tallorn::report
