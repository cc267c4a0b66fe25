/*
 * Runs the bedload computation for one input directory and turns the result into a single XHTML
 * page with inline styles and SVG figures. computeRun reads and checks the inputs, prepares the
 * section, builds the rating table and then integrates the transport at each discharge, collecting
 * everything in a RunRecord. renderReport works from that record alone: it draws the three
 * figures, two of which also hand back a note for their caption, and joins them with the tables.
 * writeReport renders the page and stores it in the directory. Two rules tie the parts together:
 * the run's own formula stands first in `formulas`, and entry i of a computed series belongs to
 * entry i of `surfaces`.
 */
#include "report/report.hpp"

#include "app/fatal.hpp"
#include "util/files.hpp"
#include "app/run.hpp"
#include "flowdata/flow_data.hpp"
#include "output/result_files.hpp"
#include "report/svg.hpp"
#include "section/cross_section.hpp"

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

namespace tallorn::report {

namespace {

// Ties a formula's keyword to the name and the colour the page gives it. The keyword is what
// FlowData::formulaKey is compared with; the name is for display only.
struct FormulaInfo {
    const char* name;
    const char* key;
    const char* colour;
};
// The order matters twice: computeRun appends the formulas other than the run's in this order, and
// infoOf falls back on the first entry.
const FormulaInfo formulaInfo[] = {
    {"MPM", keyMPM, palette::blue},
    {"VAW", keyVAW, palette::orange},
    {"S&J", keySJ, palette::bluishGreen},
    {"Rickenmann", keyRickenmann, palette::reddishPurple},
};

// Compares the text of the keywords, one entry after the other. An unknown keyword yields the
// first entry instead of an error, so the returned reference is valid for any key.
const FormulaInfo& infoOf(const std::string& key) {
    for (const FormulaInfo& f : formulaInfo) {
        if (key == f.key) {
            return f;
        }
    }
    return formulaInfo[0];
}

// Gives an empty text when the file cannot be opened or is empty. A carriage return left by
// Windows line endings is cut off, so that it does not end up in the title or the heading of the
// page.
std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

// Why the input of this run does not allow `key`, or an empty text when it does. MPM and VAW
// read only dm, d90 and the slope, which every accepted flow-data file holds; the angle of
// repose comes only with an "S&J" file, the grain size for D* only with a "Rickenmann" file.
std::string missingInput(const std::string& key, const FlowData& run) {
    // The texts start with a verb because transportFigure puts "it " before them. Both tests
    // compare with the run's own keyword, so a formula never lacks input in its own run. A d30
    // above zero counts as given and changes only the wording: the formula stays excluded either
    // way.
    if (key == keySJ && run.formulaKey != keySJ) {
        return run.d30 > 0.0 ? "needs an angle of repose, which only an \"S&J\" flow-data file "
                               "carries"
                             : "needs d30 and an angle of repose, which only an \"S&J\" "
                               "flow-data file carries";
    }
    if (key == keyRickenmann && run.formulaKey != keyRickenmann) {
        return run.d30 > 0.0 ? "needs the grain size of its dimensionless grain diameter, which "
                               "only a \"Rickenmann\" flow-data file carries"
                             : "needs d30 and the grain size of its dimensionless grain diameter, "
                               "which only a \"Rickenmann\" flow-data file carries";
    }
    return {};
}

// formulaKey is not copied: the caller sets it to the formula that will read the copy. A number
// that a formula comes to read from FlowData has to be added here too, or the other formulas would
// work with whatever the target was constructed with.
void copyNumbers(const FlowData& from, FlowData& to) {
    to.designQ = from.designQ;
    to.slope = from.slope;
    to.dm = from.dm;
    to.dStarGrain = from.dStarGrain;
    to.d90 = from.d90;
    to.d30 = from.d30;
    to.reposeAngle = from.reposeAngle;
    to.minDepth = from.minDepth;
    to.kLeft = from.kLeft;
    to.kRight = from.kRight;
}

} // namespace

// The steps build on each other: the flow data are checked before the section is read, the section
// is prepared with d90 and the design discharge, and the rating table must exist before a
// discharge can be located. The transport is integrated last, by one formula after the other on
// the same section object.
RunRecord computeRun(const std::string& directory) {
    // The formula objects live until the process ends, as in the release program.
    static std::vector<std::unique_ptr<Bedload>> formulas;

    FlowData flowData(directory);
    flowData.readFlowData();
    // An empty text means that the flow data passed the check; any other text is the message the
    // run ends with.
    if (const std::string problem = checkFlowData(flowData); !problem.empty()) {
        endRun(problem);
    }
    CrossSection section(directory);
    formulas.push_back(createFormula(flowData.formulaKey));
    // The plain pointer stays valid when `formulas` grows further down: the vector then moves its
    // unique_ptrs, not the objects they own.
    Bedload* runFormula = formulas.back().get();
    attachAndReadSection(flowData, section, runFormula);
    section.prepareSection(flowData.d90, flowData.designQ);
    // The grain roughness of the main channel: buildRatingCurve reuses kMain for the composite
    // coefficient of each stage.
    const double grainKMain = section.kMain;
    section.buildRatingCurve(flowData.slope);

    RunRecord run;
    run.flowDataHeader = firstLine(pathIn(directory, "flowData.dat"));
    run.sectionHeader = firstLine(pathIn(directory, "crosssection1.dat"));
    run.designQ = flowData.designQ;
    run.slope = flowData.slope;
    run.dm = flowData.dm;
    run.dStarGrain = flowData.dStarGrain;
    run.d90 = flowData.d90;
    run.d30 = flowData.d30;
    run.reposeAngle = flowData.reposeAngle;
    run.minDepth = flowData.minDepth;
    // The side coefficients come from the section and not from the flow data, so the record shows
    // what the section holds after its preparation.
    run.kLeft = section.kLeft;
    run.kRight = section.kRight;
    // The value saved before buildRatingCurve; section.kMain itself may by now hold the composite
    // coefficient of some stage.
    run.kMain = grainKMain;
    run.formulaKey = flowData.formulaKey;
    run.points = section.points;
    run.segmentK = section.segmentK;
    run.leftLimitStation = section.leftLimitStation;
    run.rightLimitStation = section.rightLimitStation;
    run.mainLeftStation = section.mainLeftStation;
    run.mainRightStation = section.mainRightStation;
    run.lowestElevation = section.lowestElevation;
    run.topLevel = section.topLevel;
    // The pairs come with the discharge first while Stage starts with the elevation, hence the
    // swap inside the braces.
    for (const auto& [discharge, elevation] : section.wseByQ) {
        run.stages.push_back({elevation, discharge});
    }
    // Sorting by elevation is what makes a falling discharge visible as a step down between
    // neighbours, which fallingStretches looks for. Being stable, the sort leaves stages of equal
    // elevation in the order in which the table gave them.
    std::stable_sort(run.stages.begin(), run.stages.end(),
                     [](const Stage& a, const Stage& b) { return a.elevation < b.elevation; });

    // The run's formula reads the run's own flow data; every other formula that the input
    // allows reads a copy of its numbers under its own keyword, so that the integration treats
    // its rates as that formula's (the S&J rates lack the velocity).
    struct Computation {
        // Neither pointer owns its object. The formula belongs to the static list above; the flow
        // data are the local `flowData` or an entry of `otherFlowData`, and both outlive the loop
        // over the discharges.
        Bedload* formula;
        const FlowData* flowData;
    };
    // Holds one entry per computed series, in the order of run.formulas but without gaps for the
    // series that are not computed. A "VAW" run, for example, has the series VAW, MPM, S&J and
    // Rickenmann, but only two computations, VAW and MPM.
    std::vector<Computation> computations;
    // Held through unique_ptr so that the addresses stored in `computations` stay the same while
    // this vector grows.
    std::vector<std::unique_ptr<FlowData>> otherFlowData;
    FormulaSeries runSeries;
    runSeries.name = infoOf(flowData.formulaKey).name;
    runSeries.key = flowData.formulaKey;
    runSeries.computed = true;
    // Must be the first series added: resultTable and renderReport take the front entry as the
    // run's formula.
    run.formulas.push_back(runSeries);
    computations.push_back({runFormula, &flowData});
    for (const FormulaInfo& f : formulaInfo) {
        // The run's formula is in the list already; without this test it would be computed and
        // drawn twice.
        if (flowData.formulaKey == f.key) {
            continue;
        }
        FormulaSeries series;
        series.name = f.name;
        series.key = f.key;
        series.reason = missingInput(f.key, flowData);
        // A series without a reason is computable. The others are kept with their reason and empty
        // totals, so that the caption of the transport figure can say why they are absent.
        series.computed = series.reason.empty();
        if (series.computed) {
            otherFlowData.push_back(std::make_unique<FlowData>(noFile));
            copyNumbers(flowData, *otherFlowData.back());
            otherFlowData.back()->formulaKey = f.key;
            formulas.push_back(createFormula(f.key));
            computations.push_back({formulas.back().get(), otherFlowData.back().get()});
        }
        run.formulas.push_back(series);
    }

    // Locating a discharge sets the water surface and its edges in the section, and these are
    // copied before anything else. The formulas then take turns on that same hydraulic state, so
    // their totals differ by formula and not by water level.
    for (const double& Q : section.discharges) {
        section.locateDischarge(Q);
        run.surfaces.push_back({Q, section.wse, section.leftEdge, section.rightEdge});
        // Counts computed series only and so runs through `computations`, while the inner loop
        // runs through all series. It may advance only where a series was integrated, or a
        // formula's totals would land under another formula's name.
        std::size_t c = 0;
        for (FormulaSeries& series : run.formulas) {
            if (!series.computed) {
                continue;
            }
            // The formula and the flow data must be switched together, since the integration reads
            // the keyword of the flow data to know how to treat the rates. The totals are members
            // of the section that serve every formula, so they are copied before the next
            // integration.
            section.formula = computations[c].formula;
            section.integrateTransport(*computations[c].flowData, Q);
            series.totalQG0.push_back(section.totalQG0);
            series.totalQGD.push_back(section.totalQGD);
            ++c;
        }
        // Puts the run's formula back, so that the next discharge is located with the same formula
        // attached as the first one.
        section.formula = runFormula;
    }
    return run;
}

// Compares each stage with the next and lengthens the last stretch when the new fall begins where
// that one ended. Discharges 10, 12, 11, 9, 13, 12 give (1, 3) and (4, 5): the falls 1-2 and 2-3
// join, the rise from 9 to 13 separates them from 4-5. Equal neighbours also end a stretch,
// because the comparison is strict.
std::vector<std::pair<std::size_t, std::size_t>>
fallingStretches(const std::vector<Stage>& stages) {
    std::vector<std::pair<std::size_t, std::size_t>> stretches;
    // Written as i + 1 < size() because size() - 1 would wrap around for an empty table. A table
    // of fewer than two stages gives no stretch.
    for (std::size_t i = 0; i + 1 < stages.size(); ++i) {
        if (stages[i + 1].discharge < stages[i].discharge) {
            if (!stretches.empty() && stretches.back().second == i) {
                stretches.back().second = i + 1;
            } else {
                stretches.emplace_back(i, i + 1);
            }
        }
    }
    return stretches;
}

namespace {

// The plain form goes into legend labels, the marked-up form into table cells, where parameterRow
// writes the unit as it is.
const std::string kUnit = "m^(1/3)/s";
const std::string kUnitHtml = "m<sup>1/3</sup>/s";

// For numbers that a reader sees, in text and table cells. Numbers meant for reading by a program
// go through attr, which uses fullPrecision instead.
std::string num(double v) {
    return escapeXml(defaultFormat(v));
}

// Starts with a space so that several attributes can simply be joined with + and placed behind an
// element's name.
std::string attr(const char* name, double v) {
    return std::string(" ") + name + "=\"" + fullPrecision(v) + "\"";
}

// Figure 1: the prepared profile with its zones and the water surfaces of the run.
std::string sectionFigure(const RunRecord& run) {
    Figure fig("section", 1000, 420, "Figure 1. Cross-section, roughness zones and water surfaces");
    // Needs at least one point in the profile. The first and last stations are taken as the
    // horizontal ends, which relies on the points standing in order of station; only the
    // elevations are searched for their extremes.
    double xLo = run.points.front().station;
    double xHi = run.points.back().station;
    double zLo = run.points.front().elevation;
    double zHi = zLo;
    for (const SectionPoint& p : run.points) {
        zLo = std::min(zLo, p.elevation);
        zHi = std::max(zHi, p.elevation);
    }
    // The limits and banks are stations of their own and may lie beyond the profile; the axis is
    // widened so that their lines and labels still fall inside the figure.
    for (const double s :
         {run.leftLimitStation, run.rightLimitStation, run.mainLeftStation, run.mainRightStation}) {
        xLo = std::min(xLo, s);
        xHi = std::max(xHi, s);
    }
    for (const WaterSurface& w : run.surfaces) {
        zHi = std::max(zHi, w.wse);
    }
    fig.setX(xLo, xHi, "Station (m)");
    fig.setY(zLo, zHi, "Elevation (m)");

    // Roughness zones: runs of segments with the same Strickler coefficient.
    struct Zone {
        double from, to, k;
    };
    std::vector<Zone> zones;
    // Segment j lies between points j and j + 1, so n points bound n - 1 segments. The second
    // condition keeps points[j + 1] in range if there are more coefficients than that.
    for (std::size_t j = 0; j < run.segmentK.size() && j + 1 < run.points.size(); ++j) {
        const double a = run.points[j].station;
        const double b = run.points[j + 1].station;
        // Joins neighbouring segments only if their coefficients are exactly equal. Stations 0, 5,
        // 8, 12 with coefficients 30, 30, 40 give two zones: 0 to 8 with 30 and 8 to 12 with 40.
        if (!zones.empty() && zones.back().k == run.segmentK[j]) {
            zones.back().to = b;
        } else {
            zones.push_back({a, b, run.segmentK[j]});
        }
    }
    bool seen[3] = {false, false, false};
    const char* zoneColour[3] = {palette::orange, palette::skyBlue, palette::bluishGreen};
    const char* zoneName[3] = {"left zone", "main channel", "right zone"};
    for (const Zone& z : zones) {
        // The middle decides the side because neighbouring zones share their end station, which
        // alone would be ambiguous. With banks at 10 and 30, the zone 0-10 has its middle at 5 and
        // is left, 10-30 at 20 is main channel, 30-45 at 37.5 is right.
        const double middle = (z.from + z.to) * 0.5;
        const int which =
            middle < run.mainLeftStation ? 0 : (middle <= run.mainRightStation ? 1 : 2);
        fig.band(z.from, z.to, zoneColour[which], "k = " + defaultFormat(z.k));
        // One legend entry per kind of zone, with the coefficient of its first band. Further bands
        // of that kind, possibly with another coefficient, are told apart by the text passed to
        // fig.band.
        if (!seen[which]) {
            seen[which] = true;
            LegendEntry e;
            e.label = std::string(zoneName[which]) + ", k = " + defaultFormat(z.k) + " " + kUnit +
                      (which == 1 ? " (21.1/d90^(1/6))" : "");
            e.line = false;
            e.fill = zoneColour[which];
            fig.legend(e);
        }
    }

    // Asked from the figure, and only after setY, so that the vertical lines span its elevation
    // axis from end to end.
    const double yBottom = fig.yLo();
    const double yTop = fig.yHi();
    const Stroke limit{palette::reddishPurple, 1.4, "7 4"};
    const Stroke bank{palette::vermillion, 1.4, "2 3"};
    fig.line({run.leftLimitStation, yBottom}, {run.leftLimitStation, yTop}, limit,
             attr("data-left-limit", run.leftLimitStation));
    fig.line({run.rightLimitStation, yBottom}, {run.rightLimitStation, yTop}, limit,
             attr("data-right-limit", run.rightLimitStation));
    fig.line({run.mainLeftStation, yBottom}, {run.mainLeftStation, yTop}, bank,
             attr("data-main-left", run.mainLeftStation));
    fig.line({run.mainRightStation, yBottom}, {run.mainRightStation, yTop}, bank,
             attr("data-main-right", run.mainRightStation));
    fig.verticalLabel(run.leftLimitStation,
                      "left limit " + defaultFormat(run.leftLimitStation) + " m",
                      palette::reddishPurple);
    fig.verticalLabel(run.rightLimitStation,
                      "right limit " + defaultFormat(run.rightLimitStation) + " m",
                      palette::reddishPurple);
    fig.verticalLabel(run.mainLeftStation, "left bank " + defaultFormat(run.mainLeftStation) + " m",
                      palette::vermillion);
    fig.verticalLabel(run.mainRightStation,
                      "right bank " + defaultFormat(run.mainRightStation) + " m",
                      palette::vermillion);

    // The water surfaces below the design discharge, thin, then the design one.
    const Stroke thinWater{palette::skyBlue, 1.0, ""};
    // Leaves out the last surface, which is the design one because the discharges ascend; it is
    // drawn after the bed and the points. With one surface or none the loop does nothing.
    for (std::size_t i = 0; i + 1 < run.surfaces.size(); ++i) {
        const WaterSurface& w = run.surfaces[i];
        fig.line({w.leftEdge, w.wse}, {w.rightEdge, w.wse}, thinWater,
                 attr("data-discharge", w.discharge) + attr("data-wse", w.wse) +
                     attr("data-left", w.leftEdge) + attr("data-right", w.rightEdge));
    }
    std::vector<Point> bed;
    for (const SectionPoint& p : run.points) {
        bed.emplace_back(p.station, p.elevation);
    }
    fig.polyline(bed, Stroke{palette::black, 1.8, ""}, " class=\"bed\"");
    for (const SectionPoint& p : run.points) {
        // The bed line runs through every point of the prepared profile, but only points tagged as
        // original get a marker; this is how the figure tells surveyed points from interpolated
        // ones.
        if (p.tag == "original") {
            fig.marker({p.station, p.elevation}, palette::black, 3.0,
                       attr("data-station", p.station) + attr("data-elevation", p.elevation));
        }
    }
    if (!run.surfaces.empty()) {
        const WaterSurface& d = run.surfaces.back();
        fig.line({d.leftEdge, d.wse}, {d.rightEdge, d.wse}, Stroke{palette::blue, 2.6, ""},
                 " id=\"design-water-surface\"" + attr("data-discharge", d.discharge) +
                     attr("data-wse", d.wse) + attr("data-left", d.leftEdge) +
                     attr("data-right", d.rightEdge));
    }

    // In these lists the first flag is set for what is drawn as a line and the second for what is
    // drawn as a marker. The strokes repeat those used above, so a changed line style has to be
    // changed here too.
    fig.legend({"bed (prepared profile)", Stroke{palette::black, 1.8, ""}, true, false, ""});
    fig.legend({"surveyed point", Stroke{palette::black, 1.0, ""}, false, true, ""});
    fig.legend({"channel-zone limit", limit, true, false, ""});
    fig.legend({"main-channel bank", bank, true, false, ""});
    fig.legend(
        {"water surface, design discharge", Stroke{palette::blue, 2.6, ""}, true, false, ""});
    fig.legend({"water surfaces, the other discharges", thinWater, true, false, ""});
    return fig.svg();
}

// Figure 2: the stage-discharge table in stage order.
std::string ratingFigure(const RunRecord& run, std::string& note) {
    Figure fig("rating", 1000, 380, "Figure 2. Rating curve");
    // The table runs far above the banks (to the highest surveyed point + 5 m); the figure
    // shows it up to the first stage that carries twice the design discharge.
    std::size_t shown = run.stages.size();
    // `shown` is a count of stages, not a position. With a design discharge of 100 and stages
    // carrying 50, 150, 210 and 260, the third is the first above 200, so `shown` becomes 3 and
    // the curve ends at 210. If no stage carries that much, the whole table is shown.
    for (std::size_t i = 0; i < run.stages.size(); ++i) {
        if (run.stages[i].discharge > 2.0 * run.designQ) {
            shown = i + 1;
            break;
        }
    }
    double qHi = 0.0;
    double zLo = run.stages.empty() ? 0.0 : run.stages.front().elevation;
    double zHi = zLo;
    std::vector<Point> curve;
    for (std::size_t i = 0; i < shown; ++i) {
        curve.emplace_back(run.stages[i].discharge, run.stages[i].elevation);
        qHi = std::max(qHi, run.stages[i].discharge);
        zHi = std::max(zHi, run.stages[i].elevation);
    }
    // The run's discharges are interpolated between stages, so they widen the axes as well;
    // otherwise a marker could fall outside the range of the drawn curve.
    for (const WaterSurface& w : run.surfaces) {
        qHi = std::max(qHi, w.discharge);
        zHi = std::max(zHi, w.wse);
        zLo = std::min(zLo, w.wse);
    }
    fig.setX(0.0, qHi, "Discharge (m3/s)");
    fig.setY(zLo, zHi, "Water-surface elevation (m)");
    fig.polyline(curve, Stroke{palette::blue, 1.8, ""}, " class=\"rating\"");

    // Searched in the whole table and not only in the part shown, because the note also lists the
    // stretches above the figure.
    const auto stretches = fallingStretches(run.stages);
    const Stroke falling{palette::vermillion, 4.0, ""};
    for (const auto& [first, last] : stretches) {
        std::vector<Point> part;
        // `last` is the position of the lowest discharge of the stretch, not one past it, so it is
        // included.
        for (std::size_t i = first; i <= last; ++i) {
            part.emplace_back(run.stages[i].discharge, run.stages[i].elevation);
        }
        fig.polyline(part, falling,
                     " class=\"falling\"" +
                         attr("data-from-elevation", run.stages[first].elevation) +
                         attr("data-to-elevation", run.stages[last].elevation));
    }
    for (const WaterSurface& w : run.surfaces) {
        fig.marker({w.discharge, w.wse}, palette::orange, 4.0,
                   attr("data-discharge", w.discharge) + attr("data-wse", w.wse));
    }
    fig.legend({"stage-discharge table (stages 0.05 m apart)", Stroke{palette::blue, 1.8, ""}, true,
                false, ""});
    fig.legend({"discharges of the run", Stroke{palette::orange, 1.0, ""}, false, true, ""});
    if (!stretches.empty()) {
        fig.legend({"discharge falls as the stage rises", falling, true, false, ""});
    }

    std::ostringstream text;
    // An empty table must be skipped: `shown` would be 0 and shown - 1 would wrap around. With at
    // least one stage, `shown` is at least 1.
    if (!run.stages.empty()) {
        text << "Shown up to elevation " << num(run.stages[shown - 1].elevation)
             << " m; the table of " << run.stages.size() << " stages goes on to elevation "
             << num(run.stages.back().elevation) << " m, where it carries "
             << num(run.stages.back().discharge) << " m<sup>3</sup>/s. ";
    }
    if (stretches.empty()) {
        text << "The discharge rises with every stage of the table.";
    } else {
        text
            << "The table's discharge falls as the stage rises in " << stretches.size()
            << (stretches.size() == 1 ? " stretch" : " stretches")
            << " (marked): where the water spills onto a rough floodplain, the composite Strickler "
               "coefficient of the wetted section drops. ";
        std::size_t listed = 0;
        for (const auto& [first, last] : stretches) {
            // Six stretches are written out; the seventh is replaced by "and more." and ends the
            // list. The number given in the sentence before still counts all of them.
            if (listed++ == 6) {
                text << "and more. ";
                break;
            }
            // Positions below `shown` are in the drawn curve. With `shown` at 3, a stretch (1, 2)
            // is listed plainly, while (2, 4) ends past the last drawn stage and is marked as
            // above the figure.
            text << "From " << num(run.stages[first].elevation) << " m to "
                 << num(run.stages[last].elevation) << " m it falls from "
                 << num(run.stages[first].discharge) << " to " << num(run.stages[last].discharge)
                 << " m<sup>3</sup>/s" << (last < shown ? "" : " (above the figure)") << ". ";
        }
        text << "A discharge in such a stretch has more than one stage; the interpolation takes "
                "the table's entries in the order of discharge.";
    }
    // The note already contains markup such as <sup>, so renderReport inserts it without escaping;
    // any text added to it must be escaped here.
    note = text.str();
    return fig.svg();
}

// Figure 3: the transport totals of every formula the input allows.
std::string transportFigure(const RunRecord& run, std::string& note) {
    Figure fig("transport", 1000, 380, "Figure 3. Bedload transport capacity of the main channel");
    double qHi = 0.0;
    for (const WaterSurface& w : run.surfaces) {
        qHi = std::max(qHi, w.discharge);
    }
    double gHi = 0.0;
    for (const FormulaSeries& s : run.formulas) {
        for (std::size_t i = 0; i < s.totalQG0.size(); ++i) {
            // One index serves both layers because computeRun appends to the two vectors together.
            // Series that were not computed are empty and leave the maximum alone.
            gHi = std::max({gHi, s.totalQG0[i], s.totalQGD[i]});
        }
    }
    fig.setX(0.0, qHi, "Discharge (m3/s)");
    // If nothing moves at any discharge the largest total is 0, and the axis would have no height;
    // it then runs from 0 to 1 kg/s.
    fig.setY(0.0, gHi > 0.0 ? gHi : 1.0, "Transport capacity (kg/s)");

    std::ostringstream text;
    for (const FormulaSeries& s : run.formulas) {
        // The colour follows the keyword and not the position in the list, so a formula looks the
        // same whichever one the run uses. The run's own formula stands out by thicker lines and
        // larger markers.
        const char* colour = infoOf(s.key).colour;
        if (!s.computed) {
            text << escapeXml(s.name) << " is not computed: it " << escapeXml(s.reason) << ". ";
            continue;
        }
        const bool isRun = s.key == run.formulaKey;
        std::vector<Point> bare;
        std::vector<Point> armour;
        for (std::size_t i = 0; i < s.totalQG0.size() && i < run.surfaces.size(); ++i) {
            bare.emplace_back(run.surfaces[i].discharge, s.totalQG0[i]);
            armour.emplace_back(run.surfaces[i].discharge, s.totalQGD[i]);
        }
        const Stroke bareStroke{colour, isRun ? 2.6 : 1.6, ""};
        const Stroke armourStroke{colour, isRun ? 2.6 : 1.6, "8 4"};
        // The name is escaped because "S&J" holds an ampersand, which may not stand bare in an
        // XHTML attribute.
        const std::string tag = " data-formula=\"" + escapeXml(s.name) + "\"";
        fig.polyline(bare, bareStroke, tag + " data-layer=\"bare\"");
        fig.polyline(armour, armourStroke, tag + " data-layer=\"armour\"");
        // Only the bare bed gets markers, which is why its legend entry sets both flags and that
        // of the armour layer only the one for the line.
        for (auto& i : bare) {
            fig.marker(i, colour, isRun ? 3.5 : 2.5,
                       tag + attr("data-discharge", i.first) + attr("data-qg0", i.second));
        }
        const std::string suffix = isRun ? " (the run's formula)" : "";
        fig.legend({s.name + " bare bed" + suffix, bareStroke, true, true, ""});
        fig.legend({s.name + " armour layer" + suffix, armourStroke, true, false, ""});
        // Looks at the bare bed alone and for exact zeros: a single total other than 0, however
        // small, suppresses the sentence.
        const bool none =
            std::all_of(s.totalQG0.begin(), s.totalQG0.end(), [](double g) { return g == 0.0; });
        if (none) {
            text << escapeXml(s.name)
                 << " gives no transport at any discharge: the bed shear stays below its "
                    "threshold of motion. ";
        }
    }
    note = text.str();
    return fig.svg();
}

// Escapes only `what`. `member` and `unitHtml` are written as they are, so callers may pass markup
// and must write an ampersand as an entity, as the row for the angle of repose does.
std::string parameterRow(const std::string& what, const std::string& member, double value,
                         const std::string& unitHtml) {
    return "<tr><td>" + escapeXml(what) + "</td><td><code>" + member + "</code></td><td>" +
           num(value) + "</td><td>" + unitHtml + "</td></tr>\n";
}

std::string parameterTable(const RunRecord& run) {
    // These two flags decide what the unit column says about values that only some flow-data files
    // carry. For the other formulas the row stays in the table, and its unit cell says that the
    // value is not in the file or what the field holds instead.
    const bool sj = run.formulaKey == keySJ;
    const bool rk = run.formulaKey == keyRickenmann;
    std::string t = "<table class=\"params\">\n<thead><tr><th>Parameter</th><th>Member</th>"
                    "<th>Value</th><th>Unit</th></tr></thead>\n<tbody>\n";
    t += "<tr><td>Formula keyword</td><td><code>formulaKey</code></td><td>" +
         escapeXml(run.formulaKey) + "</td><td></td></tr>\n";
    t += parameterRow("Design discharge", "designQ", run.designQ, "m<sup>3</sup>/s");
    t += parameterRow("Bed slope", "slope", run.slope, "fraction (m/m)");
    t += parameterRow("Mean grain diameter", "dm", run.dm, "m");
    t += parameterRow("Grain diameter d90", "d90", run.d90, "m");
    t += parameterRow("Grain diameter d30", "d30", run.d30,
                      sj || rk ? "m" : "m (not in the file: none of its formulas reads it)");
    t += parameterRow("Angle of repose", "reposeAngle", run.reposeAngle,
                      sj ? "rad" : "rad (not in the file: only S&amp;J reads it)");
    t +=
        parameterRow("Grain size of the dimensionless grain diameter", "dStarGrain", run.dStarGrain,
                     rk ? "m, as written" : "dm as written, mm (only Rickenmann reads it)");
    t += parameterRow("Strickler coefficient, left zone", "kLeft", run.kLeft, kUnitHtml);
    t += parameterRow("Strickler coefficient, right zone", "kRight", run.kRight, kUnitHtml);
    // By the formula in the label, a d90 of 0.064 m has the sixth root 0.632 and gives a
    // coefficient of about 33.4. The figure's legend shows the same formula next to the
    // main-channel zone.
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

// Shows the run's formula only and needs at least one series in the record. The litre columns
// divide kg/s by the density in kg per litre: if that were 2.5, a load of 5 kg/s would make 2 l/s.
std::string resultTable(const RunRecord& run) {
    const FormulaSeries& s = run.formulas.front();
    std::string t = "<table id=\"results\" class=\"numbers\">\n<thead><tr><th>Q_cms</th>"
                    "<th>QG0_kg_s</th><th>QG0_l_s</th><th>QGD_kg_s</th><th>QGD_l_s</th></tr>\n"
                    "<tr class=\"units\"><th>m<sup>3</sup>/s</th><th>kg/s</th><th>l/s</th>"
                    "<th>kg/s</th><th>l/s</th></tr></thead>\n<tbody>\n";
    for (std::size_t i = 0; i < run.surfaces.size() && i < s.totalQG0.size(); ++i) {
        t += "<tr><td>" + num(run.surfaces[i].discharge) + "</td><td>" + num(s.totalQG0[i]) +
             "</td><td>" + num(s.totalQG0[i] / sedimentDensityKgPerLitre) + "</td><td>" +
             num(s.totalQGD[i]) + "</td><td>" + num(s.totalQGD[i] / sedimentDensityKgPerLitre) +
             "</td></tr>\n";
    }
    t += "</tbody>\n</table>\n";
    return t;
}

// The top width is the distance between the outer water edges; ground that rises above the water
// between them is not subtracted.
std::string surfaceTable(const RunRecord& run) {
    std::string t = "<table id=\"surfaces\" class=\"numbers\">\n<thead><tr><th>Q (m<sup>3</sup>/s)"
                    "</th><th>Water surface (m)</th><th>Left edge (m)</th><th>Right edge (m)</th>"
                    "<th>Top width (m)</th></tr></thead>\n<tbody>\n";
    for (const WaterSurface& w : run.surfaces) {
        t += "<tr><td>" + num(w.discharge) + "</td><td>" + num(w.wse) + "</td><td>" +
             num(w.leftEdge) + "</td><td>" + num(w.rightEdge) + "</td><td>" +
             num(w.rightEdge - w.leftEdge) + "</td></tr>\n";
    }
    t += "</tbody>\n</table>\n";
    return t;
}

// Goes unescaped into the style element of an XHTML page, so it must stay free of "<" and "&". The
// break rules keep a figure or table on one printed page, and the white stroke painted beneath the
// .vlabel text keeps it legible where it crosses lines.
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
svg .vlabel { paint-order: stroke; stroke: #ffffff; stroke-width: 3px; font-size: 11px; }
svg .caption { font-size: 11px; fill: #333; }
@media print { body { max-width: none; margin: 0; } h2 { break-after: avoid; } }
@page { size: A4; margin: 15mm; }
)";

} // namespace

// Needs a record with at least one point and one formula, since the figures and tables use the
// front entries. Surfaces and stages may be empty.
std::string renderReport(const RunRecord& run) {
    std::string ratingNote;
    std::string transportNote;
    // The figures are built before the page because ratingFigure and transportFigure fill the
    // notes that the captions below insert.
    const std::string figure1 = sectionFigure(run);
    const std::string figure2 = ratingFigure(run, ratingNote);
    const std::string figure3 = transportFigure(run, transportNote);
    const FormulaSeries& runSeries = run.formulas.front();

    std::ostringstream page;
    // The header lines come straight from the input files, so they are escaped wherever they
    // appear. Empty elements are closed as in <br/>, which the XHTML namespace requires.
    page << "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n<head>\n"
         << "<meta charset=\"utf-8\"/>\n<title>Bedload run report: "
         << escapeXml(run.flowDataHeader) << "</title>\n<style>" << styleSheet
         << "</style>\n</head>\n<body>\n";
    page << "<h1>Bedload transport capacity: run report</h1>\n";
    page << "<p class=\"meta\">Flow data: <i>" << escapeXml(run.flowDataHeader)
         << "</i><br/>Section: <i>" << escapeXml(run.sectionHeader) << "</i><br/>Formula "
         << escapeXml(runSeries.name) << ", design discharge " << num(run.designQ)
         << " m<sup>3</sup>/s, " << run.points.size() << " points in the prepared profile, "
         << run.surfaces.size() << " discharges.</p>\n";

    // The SVG text is inserted as it is. A dash replaces the elevation when no discharge was
    // computed, because there is then no last surface to read it from.
    page << "<h2>Cross-section</h2>\n<figure>\n"
         << figure1
         << "<figcaption>Prepared profile with the surveyed points marked (interpolated points "
            "unmarked), the shaded roughness zones with their Strickler coefficients in "
            "m<sup>1/3</sup>/s, the channel-zone limits and the main-channel banks. The thick line "
            "is the water surface at the design discharge of "
         << num(run.designQ) << " m<sup>3</sup>/s, at elevation "
         << (run.surfaces.empty() ? std::string("-") : num(run.surfaces.back().wse))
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

// Replaces a report that is already there and returns the path of the written file. Binary mode
// keeps the line ends as "\n" on every platform.
std::string writeReport(const std::string& directory, const RunRecord& run) {
    const std::string name = "report.html";
    std::string path = pathIn(directory, name);
    std::ofstream out(path, std::ios::binary);
    if (!out) {
        endRun("Unable to create " + name);
    }
    out << renderReport(run);
    // Closing first writes out what is still buffered, so the test that follows also catches an
    // error that shows only then, such as a full disk.
    out.close();
    if (!out) {
        endRun("Unable to write " + name);
    }
    return path;
}

} // namespace tallorn::report
