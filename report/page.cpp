/*
 * Turns a finished RunRecord into one XHTML string and saves it. Small builders each return a
 * piece of markup, a table or a list, and renderReport joins them with the figures in page order;
 * writeReport then puts the string on disk. Plain text from the record passes through escapeXml,
 * whereas figures and section bodies go in as they stand and so must already be well-formed. The
 * builders share no state, but they lean on the order of the record's formulas: the list is not
 * empty, the run's formula comes first, and the computed formulas come before the ones that lack
 * input.
 */
#include "report/page.hpp"

#include "core/transport/mixture_formulas.hpp"
#include "io/legacy/result_files.hpp"
#include "report/figures.hpp"
#include "report/svg.hpp"
#include "util/error.hpp"
#include "util/files.hpp"

#include <fstream>
#include <sstream>

namespace tallorn::report {

namespace {

// Already markup, so it has to reach the page through the unit argument of parameterRow, which
// does not escape; escaping it would show the tags as text.
const std::string kUnitHtml = "m<sup>1/3</sup>/s";

// Escapes only the label. The member name and the unit are inserted raw, so callers pass a plain
// identifier and a unit that is already valid XHTML, with any ampersand in it escaped beforehand.
std::string parameterRow(const std::string& what, const std::string& member, double value,
                         const std::string& unitHtml) {
    return "<tr><td>" + escapeXml(what) + "</td><td><code>" + member + "</code></td><td>" +
           numberText(value) + "</td><td>" + unitHtml + "</td></tr>\n";
}

// The formulas that read `value`, for a sentence: "only S&amp;J reads it".
std::string onlyReaders(Input value) {
    // The names are escaped here because the finished sentence lands in the unit cell, where
    // parameterRow inserts it unchanged. A raw ampersand in a formula name would make the page
    // ill-formed.
    std::vector<std::string> names;
    for (const FormulaInfo* f : allFormulas()) {
        if (reads(*f, value)) {
            names.push_back(escapeXml(f->name));
        }
    }
    // The verb follows the number of names: one reader gives "only A reads it", two give "only A
    // and B read it".
    return "only " + listForSentence(names, " and ") +
           (names.size() == 1 ? " reads it" : " read it");
}

// Prints the same rows for every run. A value that the flow-data file of this formula keyword does
// not carry still gets its row with the number the program holds, and the unit cell says that it
// did not come from the file.
std::string parameterTable(const RunRecord& run) {
    const bool d30 = flowDataCarries(run.formulaKey, Input::d30);
    const bool repose = flowDataCarries(run.formulaKey, Input::reposeAngle);
    const bool dStarGrain = flowDataCarries(run.formulaKey, Input::dStarGrain);
    std::string t = "<table class=\"params\">\n<thead><tr><th>Parameter</th><th>Member</th>"
                    "<th>Value</th><th>Unit</th></tr></thead>\n<tbody>\n";
    t += "<tr><td>Formula keyword</td><td><code>formulaKey</code></td><td>" +
         escapeXml(run.formulaKey) + "</td><td></td></tr>\n";
    t += parameterRow("Design discharge", "designQ", run.designQ, "m<sup>3</sup>/s");
    t += parameterRow("Bed slope", "slope", run.slope, "fraction (m/m)");
    t += parameterRow("Mean grain diameter", "dm", run.dm, "m");
    t += parameterRow("Grain diameter d90", "d90", run.d90, "m");
    t += parameterRow("Grain diameter d30", "d30", run.d30,
                      d30 ? "m" : "m (not in the file: none of its formulas reads it)");
    t += parameterRow("Angle of repose", "reposeAngle", run.reposeAngle,
                      repose ? "rad"
                             : "rad (not in the file: " + onlyReaders(Input::reposeAngle) + ")");
    // The unit changes with the origin of the value. When the file has no entry for it, the number
    // is the mean diameter as written, in millimetres, so a diameter written as 25 shows as 25
    // here and as 0.025 m in the row for dm.
    t +=
        parameterRow("Grain size of the dimensionless grain diameter", "dStarGrain", run.dStarGrain,
                     dStarGrain ? "m, as written"
                                : "dm as written, mm (" + onlyReaders(Input::dStarGrain) + ")");
    t += parameterRow("Strickler coefficient, left zone", "kLeft", run.kLeft, kUnitHtml);
    t += parameterRow("Strickler coefficient, right zone", "kRight", run.kRight, kUnitHtml);
    // The label carries the relation behind the coefficient, with d90 in metres: a d90 of 0.064 m
    // has a sixth root of about 0.632, which gives about 33.4.
    t += parameterRow("Strickler coefficient, main channel (21.1/d90^(1/6))", "kMain", run.kMain,
                      kUnitHtml);
    t += parameterRow("Minimum water depth for transport", "minDepth", run.minDepth, "m");
    t += parameterRow("Channel zone, left limit", "leftLimitStation", run.leftLimitStation, "m");
    t += parameterRow("Channel zone, right limit", "rightLimitStation", run.rightLimitStation, "m");
    t += parameterRow("Main channel, left bank", "mainLeftStation", run.mainLeftStation, "m");
    t += parameterRow("Main channel, right bank", "mainRightStation", run.mainRightStation, "m");
    t += "</tbody>\n</table>\n";
    return t;
}

// Shows the run's formula alone, which is the first entry of the formulas; front() needs that list
// to be non-empty.
std::string resultTable(const RunRecord& run) {
    const FormulaSeries& s = run.formulas.front();
    std::string t = "<table id=\"results\" class=\"numbers\">\n<thead><tr><th>Q_cms</th>"
                    "<th>QG0_kg_s</th><th>QG0_l_s</th><th>QGD_kg_s</th><th>QGD_l_s</th></tr>\n"
                    "<tr class=\"units\"><th>m<sup>3</sup>/s</th><th>kg/s</th><th>l/s</th>"
                    "<th>kg/s</th><th>l/s</th></tr></thead>\n<tbody>\n";
    // The second bound matters when the first formula has no capacities because its input was
    // missing: the table then has a header and no rows instead of reading past the end. The armour
    // list needs no bound of its own, since computeRun appends to both lists together.
    for (std::size_t i = 0; i < run.surfaces.size() && i < s.bareCapacity.size(); ++i) {
        // Capacities are held in kg/s. Dividing by a density in kg per litre gives the l/s
        // columns, so both units come from one stored number and cannot drift apart.
        t += "<tr><td>" + numberText(run.surfaces[i].discharge) + "</td><td>" +
             numberText(s.bareCapacity[i]) + "</td><td>" +
             numberText(s.bareCapacity[i] / sedimentDensityKgPerLitre) + "</td><td>" +
             numberText(s.armourCapacity[i]) + "</td><td>" +
             numberText(s.armourCapacity[i] / sedimentDensityKgPerLitre) + "</td></tr>\n";
    }
    t += "</tbody>\n</table>\n";
    return t;
}

std::string surfaceTable(const RunRecord& run) {
    std::string t = "<table id=\"surfaces\" class=\"numbers\">\n<thead><tr><th>Q (m<sup>3</sup>/s)"
                    "</th><th>Water surface (m)</th><th>Left edge (m)</th><th>Right edge (m)</th>"
                    "<th>Top width (m)</th></tr></thead>\n<tbody>\n";
    // The top width is not stored in a WaterSurface but taken from the edge stations: edges at
    // 12.5 m and 40 m give 27.5 m. After an early stop the table ends at the last computed
    // discharge.
    for (const WaterSurface& w : run.surfaces) {
        t += "<tr><td>" + numberText(w.discharge) + "</td><td>" + numberText(w.wse) + "</td><td>" +
             numberText(w.leftEdge) + "</td><td>" + numberText(w.rightEdge) + "</td><td>" +
             numberText(w.rightEdge - w.leftEdge) + "</td></tr>\n";
    }
    t += "</tbody>\n</table>\n";
    return t;
}

// The columns depend on the formulas, so the header, the unit row and the body must branch on the
// same conditions. Nine fixed columns come first; then a formula with a bare and an armour bed
// adds two, a surface formula adds one, and size classes add one more. One two-bed formula without
// classes and one surface formula with classes make 9 + 2 + 2 = 13 columns.
std::string hydraulicsTable(const RunRecord& run) {
    std::string t = "<table id=\"hydraulics\" class=\"numbers\">\n<thead><tr><th>Q</th>"
                    "<th>WSE</th><th>Max depth</th><th>Area</th><th>Top width</th>"
                    "<th>Velocity</th><th>Shear stress</th><th>Shields</th><th>Froude</th>";
    // Built alongside the header in the same loop and appended after it, so that each heading
    // keeps its unit below it. A new column needs an entry in both strings and in the body.
    std::string units = "<tr class=\"units\"><th>m<sup>3</sup>/s</th><th>m</th><th>m</th>"
                        "<th>m<sup>2</sup></th><th>m</th><th>m/s</th><th>Pa</th><th>-</th>"
                        "<th>-</th>";
    for (const FormulaSeries& f : run.formulas) {
        // Formulas without results get no column, which matches the body, where the results hold
        // entries for the computed formulas only.
        if (!f.computed) {
            continue;
        }
        if (f.formula->beds == Beds::surface) {
            t += "<th>" + escapeXml(f.name) + " surface</th>";
            units += "<th>kg/s</th>";
        } else {
            t += "<th>" + escapeXml(f.name) + " bare</th><th>" + escapeXml(f.name) + " armour</th>";
            units += "<th>kg/s</th><th>kg/s</th>";
        }
        if (!f.classes.empty()) {
            t += "<th>" + escapeXml(f.name) + " D50 of the load</th>";
            units += "<th>mm</th>";
        }
    }
    t += "</tr>\n" + units + "</tr></thead>\n<tbody>\n";
    for (const DischargeResult& r : run.hydraulics) {
        t += "<tr>";
        // The order of this list must match the nine fixed headings and units above; nothing else
        // ties a number to its column.
        for (const double v : {r.discharge, r.wse, r.maxDepth, r.area, r.topWidth, r.velocity,
                               r.shearStress, r.shields, r.froude}) {
            t += "<td>" + numberText(v) + "</td>";
        }
        // The results have one entry per computed formula, and computeRun puts those at the front
        // of the formulas, so one index serves both lists and no check of the computed flag is
        // needed. Reordering the formulas of a record would put numbers under the wrong names.
        for (std::size_t i = 0; i < r.bare.size(); ++i) {
            const FormulaSeries& f = run.formulas[i];
            t += "<td>" + numberText(r.bare[i]) + "</td>";
            if (f.formula->beds != Beds::surface) {
                t += "<td>" + numberText(r.armour[i]) + "</td>";
            }
            if (!f.classes.empty()) {
                // A discharge for which there is no median size gets a dash, so the row keeps its
                // full number of cells.
                const std::optional<double> d50 = loadMedianSizeMm(f.classes, r.perClass[i]);
                t += "<td>" + (d50 ? numberText(*d50) : std::string("-")) + "</td>";
            }
        }
        t += "</tr>\n";
    }
    return t + "</tbody>\n</table>\n";
}

std::string thresholdList(const RunRecord& run) {
    std::string t = "<p>Threshold discharge, the smallest discharge at which the bare bed "
                    "moves (to 0.1 %):</p>\n<ul id=\"thresholds\">\n";
    for (const FormulaSeries& f : run.formulas) {
        if (!f.computed) {
            continue;
        }
        // A formula that has no threshold by nature is kept apart from one whose threshold was not
        // found: the first is settled by the kind of formula, the second by an empty optional,
        // which means that no discharge up to the end of the rating curve moves the bed.
        if (f.formula->threshold == Threshold::none) {
            t += "<li>" + escapeXml(f.name) +
                 ": none, the formula moves grains at any shear "
                 "stress</li>\n";
            continue;
        }
        // The conditionals stand in parentheses because + binds more tightly than ?:, and without
        // them the text before would become part of the condition. The last one adds the reference
        // value W* only for formulas whose threshold is defined by a reference transport.
        t += "<li>" + escapeXml(f.name) + ": " +
             (f.threshold ? numberText(*f.threshold) + " m<sup>3</sup>/s"
                          : "none within the rating curve (up to " +
                                numberText(run.largestDischarge) + " m<sup>3</sup>/s)") +
             (f.formula->threshold == Threshold::referenceTransport
                  ? ", the reference discharge of the surface (W* = " +
                        numberText(f.formula->referenceTransport) + ")"
                  : std::string()) +
             "</li>\n";
    }
    return t + "</ul>\n";
}

// Goes into the style element without escaping. The page is XHTML, so the text must stay free of
// less-than signs and ampersands, which an XML parser would read as markup. It also styles tables
// and panels that the added sections bring along.
const char* const styleSheet = R"(
body { font-family: sans-serif; color: #111; max-width: 1000px; margin: 1.5em auto; padding: 0 1em; line-height: 1.4; }
h1 { font-size: 1.5em; margin-bottom: 0.2em; }
h2 { font-size: 1.15em; margin-top: 1.6em; border-bottom: 1px solid #bbb; }
p.meta { color: #333; margin-top: 0; }
figure { margin: 0.8em 0; break-inside: avoid; page-break-inside: avoid; }
figure svg { max-width: 100%; height: auto; display: block; }
figcaption { font-size: 0.9em; color: #222; margin-top: 0.3em; }
table { border-collapse: collapse; margin: 0.5em 0; font-size: 0.92em; break-inside: avoid; }
th, td { border: 1px solid #bbb; padding: 0.2em 0.6em; text-align: left; }
table.numbers td { text-align: right; font-variant-numeric: tabular-nums; }
tr.units th { font-weight: normal; color: #444; }
div.wide { overflow-x: auto; max-width: 100%; }
div.side-by-side { display: flex; flex-wrap: wrap; gap: 0.5em; }
div.side-by-side figure { flex: 1 1 300px; }
div.side-by-side div.panel { flex: 0 1 322px; }
tr.best td { font-weight: bold; background: #fff7d6; }
table.numbers td.text, table.numbers td.note { text-align: left; }
table#calibration-scores td { white-space: nowrap; }
table#calibration-scores th, table#calibration-scores td { padding: 0.15em 0.3em; }
table#calibration-scores td.note { white-space: normal; }
div.wide table { font-size: 0.8em; }
p.banner { border: 2px solid #D55E00; padding: 0.5em 0.8em; background: #fff4ec; font-size: 1.1em; }
p.stopped, div.warnings { border-left: 4px solid #D55E00; padding: 0.3em 0.8em; background: #fff4ec; }
svg .vlabel { paint-order: stroke; stroke: #ffffff; stroke-width: 3px; font-size: 11px; }
svg .caption { font-size: 11px; fill: #333; }
@media print { body { max-width: none; margin: 0; } h2 { break-after: avoid; } }
@page { size: A4; margin: 15mm; }
)";

} // namespace

// Works from the record alone and reads no file. The order of the blocks is the order on the page:
// banners, stop reason and warnings come before any figure, so that a reader meets the
// reservations before the numbers.
std::string renderReport(const RunRecord& run) {
    std::string ratingNote;
    std::string transportNote;
    // The figures are made before any text is written because the calls for the rating curve and
    // the transport also receive the notes that their captions print further down. Drawing them
    // later would leave those captions without their notes.
    const std::string figure1 = sectionFigure(run);
    const std::string figure2 = ratingFigure(run, ratingNote);
    const std::string figure3 = transportFigure(run, transportNote);
    const FormulaSeries& runSeries = run.formulas.front();

    std::ostringstream page;
    page << "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n<head>\n"
         << "<meta charset=\"utf-8\"/>\n<title>Bedload run report: "
         << escapeXml(run.flowDataHeader) << "</title>\n<style>" << styleSheet
         << "</style>\n</head>\n<body>\n";
    page << "<h1>Bedload transport capacity: run report</h1>\n";
    for (const std::string& banner : run.banners) {
        page << "<p class=\"banner\"><b>Read this first:</b> " << escapeXml(banner) << "</p>\n";
    }
    // An empty reason means that every discharge was computed. The text continues with a full stop
    // right after the reason, so the reason itself is expected to come without one.
    if (!run.stopReason.empty()) {
        page << "<p class=\"stopped\" id=\"stop-reason\"><b>The run stopped:</b> "
             << escapeXml(run.stopReason)
             << ". The section and the rating curve are shown; the results end at the last "
                "discharge inside the table.</p>\n";
    }
    if (!run.warnings.empty()) {
        page << "<div class=\"warnings\" id=\"warnings\"><b>Warnings of the run</b>\n<ul>\n";
        for (const std::string& warning : run.warnings) {
            page << "<li>" << escapeXml(warning) << "</li>\n";
        }
        page << "</ul></div>\n";
    }
    page << "<p class=\"meta\">Flow data: <i>" << escapeXml(run.flowDataHeader)
         << "</i><br/>Section: <i>" << escapeXml(run.sectionHeader) << "</i><br/>Formula "
         << escapeXml(runSeries.name) << ", design discharge " << numberText(run.designQ)
         << " m<sup>3</sup>/s, " << run.points.size() << " points in the prepared profile, "
         << run.surfaces.size() << " discharges.</p>\n";

    // The last surface belongs to the largest discharge computed, since they are stored in
    // ascending order. The list is empty when the very first discharge lies outside the rating
    // curve, and back() must not be called then; the caption shows a dash for the elevation.
    page << "<h2>Cross-section</h2>\n<figure>\n"
         << figure1
         << "<figcaption>Prepared profile with the surveyed points marked (interpolated points "
            "unmarked), the shaded roughness zones with their Strickler coefficients in "
            "m<sup>1/3</sup>/s, the channel-zone limits and the main-channel banks. The thick line "
            "is the water surface at the design discharge of "
         << numberText(run.designQ) << " m<sup>3</sup>/s, at elevation "
         << (run.surfaces.empty() ? std::string("-") : numberText(run.surfaces.back().wse))
         << " m from edge to edge; thin lines are the other discharges.</figcaption>\n</figure>\n";

    page << "<h2>Rating curve</h2>\n<figure>\n"
         << figure2 << "<figcaption>Stage-discharge table "
         << "in order of stage, with the discharges of the run at their interpolated water "
            "surfaces. "
         << ratingNote << "</figcaption>\n</figure>\n";

    page << "<h2>Bedload transport capacity</h2>\n<figure>\n"
         << figure3
         << "<figcaption>Totals over the wetted main channel, bare bed (solid) and armour layer "
            "(dashed), for the run's formula and every other formula the input allows. "
         << transportNote << "</figcaption>\n</figure>\n";

    // The curve is a shared pointer, and a null one means that the run has no surface grain sizes,
    // so the heading is left out together with its section.
    if (run.grainSizes) {
        page << "<h2 id=\"grain-sizes\">Surface grain sizes and the sizes of the load</h2>\n"
             << grainSizeSection(run);
    }
    // The id and the title are plain text and are escaped, while the body is inserted as markup.
    // An unclosed tag in one added section would therefore break the whole page, not just that
    // section.
    for (const PageSection& extra : run.extraSections) {
        page << "<h2 id=\"" << escapeXml(extra.id) << "\">" << escapeXml(extra.title) << "</h2>\n"
             << extra.html;
    }
    page << "<h2>Hydraulics and transport at each discharge</h2>\n<p>The columns of "
            "hydraulics.csv that <code>tallorn run</code> writes: shear stress and Shields number "
            "of the wetted main channel, Froude number of the section.</p>\n"
         << "<div class=\"wide\">" << hydraulicsTable(run) << "</div>\n"
         << thresholdList(run);
    page << "<h2>Input parameters</h2>\n<p>As the program holds them, after conversion from the "
            "units of the file.</p>\n"
         << parameterTable(run);
    page << "<h2>Results: " << escapeXml(runSeries.name) << "</h2>\n<p>The rows of "
         << "Bedload-Output.txt, with the same formatting.</p>\n"
         << resultTable(run);
    page << "<h2>Water surfaces</h2>\n" << surfaceTable(run);
    page << "</body>\n</html>\n";
    return page.str();
}

// Returns the full path for the caller to print, while the failure messages name only the file.
std::string writeReport(const std::string& directory, const RunRecord& run) {
    const std::string name = "report.html";
    std::string path = pathIn(directory, name);
    // Binary mode keeps the line ends as written, so the page has the same bytes on every
    // platform. Opening comes before rendering: a directory that cannot be written fails at once,
    // and an existing report is emptied at this point.
    std::ofstream out(path, std::ios::binary);
    if (!out) {
        throw Failure(FailureKind::cannotCreate, "Unable to create " + name);
    }
    out << renderReport(run);
    // Closing flushes what is still buffered, so a full disk may show only here. The stream keeps
    // its error state, and the one check after the close covers the writing as well.
    out.close();
    if (!out) {
        throw Failure(FailureKind::cannotWrite, "Unable to write " + name);
    }
    return path;
}

} // namespace tallorn::report
