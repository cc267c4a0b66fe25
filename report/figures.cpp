/*
 * Draws the cross-section, rating and transport figures of a run as SVG text and builds the
 * grain-size part of the report as HTML. Everything is read from one RunRecord, which is never
 * changed. Each figure first scans its data for the axis ranges, sets the axes, then adds shapes
 * and legend entries, and finally asks the Figure for its text. The rating and transport figures
 * also hand back a note with sentences that depend on the numbers. Several vectors of the record
 * are matched by index alone: discharges with surfaces and capacities, formulas with the loads of
 * each discharge, so their orders must stay in step.
 */
#include "report/figures.hpp"

#include "report/svg.hpp"
#include "util/number_text.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace tallorn::report {

namespace {

const std::string kUnit = "m^(1/3)/s";

} // namespace

// Text for a reader, in the short printed form and escaped, so it can go straight into HTML or a
// figure title.
std::string numberText(double value) {
    return escapeXml(printedNumber(value));
}

// Builds one attribute with a leading space, so that calls can be joined with + and passed as the
// extra attributes of a shape. It takes the value through roundTripNumber and not the printed
// form, so a data attribute does not depend on how labels are rounded. The name is written
// unescaped and must be a plain attribute name.
std::string numberAttribute(const char* name, double value) {
    return std::string(" ") + name + "=\"" + roundTripNumber(value) + "\"";
}

// Figure 1: the prepared profile with its zones and the water surfaces of the run.
std::string sectionFigure(const RunRecord& run) {
    Figure fig("section", 1000, 420, "Figure 1. Cross-section, roughness zones and water surfaces");
    // The ranges start from the first point and not from zero, since a section may lie far from
    // station 0 or elevation 0. The profile must therefore hold at least one point.
    double xLo = run.points.front().station;
    double xHi = run.points.back().station;
    double zLo = run.points.front().elevation;
    double zHi = zLo;
    for (const SectionPoint& p : run.points) {
        zLo = std::min(zLo, p.elevation);
        zHi = std::max(zHi, p.elevation);
    }
    // Limits and banks widen the station axis if they fall outside the profile, so that their
    // vertical lines stay inside the plot.
    for (const double s :
         {run.leftLimitStation, run.rightLimitStation, run.mainLeftStation, run.mainRightStation}) {
        xLo = std::min(xLo, s);
        xHi = std::max(xHi, s);
    }
    for (const WaterSurface& w : run.surfaces) {
        zHi = std::max(zHi, w.wse);
    }
    // The record's largest discharge is optional. Its surface can stand above those of the run, so
    // it must count in the range before the axes are set.
    if (run.recordLargest) {
        zHi = std::max(zHi, run.recordLargest->wse);
    }
    fig.setX(xLo, xHi, "Station (m)");
    fig.setY(zLo, zHi, "Elevation (m)");

    // Roughness zones: runs of segments with the same Strickler coefficient.
    struct Zone {
        // A stretch of stations, from left to right, that shares the coefficient k.
        double from, to, k;
    };
    std::vector<Zone> zones;
    // Segment j lies between points j and j + 1. Stations 0, 4, 10, 30 with coefficients 20, 20,
    // 35 give two zones, 0 to 10 with 20 and 10 to 30 with 35. The second bound stops the loop if
    // there are more coefficients than segments.
    for (std::size_t j = 0; j < run.segmentK.size() && j + 1 < run.points.size(); ++j) {
        const double a = run.points[j].station;
        const double b = run.points[j + 1].station;
        // The comparison is exact on purpose of grouping: only neighbours holding the identical
        // value are joined, and a nearly equal one starts a new zone.
        if (!zones.empty() && zones.back().k == run.segmentK[j]) {
            zones.back().to = b;
        } else {
            zones.push_back({a, b, run.segmentK[j]});
        }
    }
    // These three arrays share the index computed below: 0 left of the main channel, 1 in it, 2
    // right of it.
    bool seen[3] = {false, false, false};
    const char* zoneColour[3] = {palette::orange, palette::skyBlue, palette::bluishGreen};
    const char* zoneName[3] = {"left zone", "main channel", "right zone"};
    for (const Zone& z : zones) {
        // The middle of the zone decides its part, which avoids comparing zone ends that coincide
        // with a bank. With banks at 10 and 30, the zone from 10 to 30 has its middle at 20 and is
        // the main channel.
        const double middle = (z.from + z.to) * 0.5;
        const int which =
            middle < run.mainLeftStation ? 0 : (middle <= run.mainRightStation ? 1 : 2);
        fig.band(z.from, z.to, zoneColour[which], "k = " + printedNumber(z.k));
        // One legend entry per part of the section, made from the first zone met there; the label
        // on each band gives that band's own coefficient.
        if (!seen[which]) {
            seen[which] = true;
            LegendEntry e;
            e.label = std::string(zoneName[which]) + ", k = " + printedNumber(z.k) + " " + kUnit +
                      (which == 1 ? " (21.1/d90^(1/6))" : "");
            e.line = false;
            e.fill = zoneColour[which];
            fig.legend(e);
        }
    }

    // Read back from the figure so that the vertical lines span the whole axis; this has to come
    // after setY.
    const double yBottom = fig.yLo();
    const double yTop = fig.yHi();
    const Stroke limit{palette::reddishPurple, 1.4, "7 4"};
    const Stroke bank{palette::vermillion, 1.4, "2 3"};
    fig.line({run.leftLimitStation, yBottom}, {run.leftLimitStation, yTop}, limit,
             numberAttribute("data-left-limit", run.leftLimitStation));
    fig.line({run.rightLimitStation, yBottom}, {run.rightLimitStation, yTop}, limit,
             numberAttribute("data-right-limit", run.rightLimitStation));
    fig.line({run.mainLeftStation, yBottom}, {run.mainLeftStation, yTop}, bank,
             numberAttribute("data-main-left", run.mainLeftStation));
    fig.line({run.mainRightStation, yBottom}, {run.mainRightStation, yTop}, bank,
             numberAttribute("data-main-right", run.mainRightStation));
    fig.verticalLabel(run.leftLimitStation,
                      "left limit " + printedNumber(run.leftLimitStation) + " m",
                      palette::reddishPurple);
    fig.verticalLabel(run.rightLimitStation,
                      "right limit " + printedNumber(run.rightLimitStation) + " m",
                      palette::reddishPurple);
    fig.verticalLabel(run.mainLeftStation, "left bank " + printedNumber(run.mainLeftStation) + " m",
                      palette::vermillion);
    fig.verticalLabel(run.mainRightStation,
                      "right bank " + printedNumber(run.mainRightStation) + " m",
                      palette::vermillion);

    // The water surfaces below the design discharge, thin, then the design one.
    const Stroke thinWater{palette::skyBlue, 1.0, ""};
    // The last surface is the design one and gets its own heavier line further down. Writing the
    // test as i + 1 < size also keeps an empty list from wrapping the unsigned subtraction round.
    for (std::size_t i = 0; i + 1 < run.surfaces.size(); ++i) {
        const WaterSurface& w = run.surfaces[i];
        fig.line({w.leftEdge, w.wse}, {w.rightEdge, w.wse}, thinWater,
                 numberAttribute("data-discharge", w.discharge) +
                     numberAttribute("data-wse", w.wse) + numberAttribute("data-left", w.leftEdge) +
                     numberAttribute("data-right", w.rightEdge));
    }
    // The bed goes in after the bands and the thin water lines, and before the terrain stretches
    // and survey markers that have to lie on top of it.
    std::vector<Point> bed;
    for (const SectionPoint& p : run.points) {
        bed.emplace_back(p.station, p.elevation);
    }
    fig.polyline(bed, Stroke{palette::black, 1.8, ""}, " class=\"bed\"");
    // Ground from a terrain model beyond the surveyed ends, drawn over the bed in its colour.
    const Stroke terrainStroke{palette::bluishGreen, 2.4, ""};
    // A NaN in surveyedLeft means that the profile has no ground from a terrain model. Both survey
    // ends are then left unused.
    const bool terrain = !std::isnan(run.surveyedLeft);
    if (terrain) {
        std::vector<Point> left;
        std::vector<Point> right;
        for (const SectionPoint& p : run.points) {
            // Both comparisons include the end of the survey itself, so the terrain line starts at
            // the last surveyed point and leaves no gap.
            if (p.station <= run.surveyedLeft) {
                left.emplace_back(p.station, p.elevation);
            }
            if (p.station >= run.surveyedRight) {
                right.emplace_back(p.station, p.elevation);
            }
        }
        for (const std::vector<Point>* side : {&left, &right}) {
            // A side without terrain holds at most the survey's end point, and one point makes no
            // line.
            if (side->size() > 1) {
                fig.polyline(*side, terrainStroke, " class=\"terrain\"");
            }
        }
    }
    for (const SectionPoint& p : run.points) {
        // Only measured points get a marker; the others in the prepared profile appear just as
        // part of the bed line.
        if (p.surveyed) {
            fig.marker({p.station, p.elevation}, palette::black, 3.0,
                       numberAttribute("data-station", p.station) +
                           numberAttribute("data-elevation", p.elevation));
        }
    }
    // The design discharge must be the last entry of the surfaces. Its line carries a fixed id, so
    // it may occur only once in the figure.
    if (!run.surfaces.empty()) {
        const WaterSurface& d = run.surfaces.back();
        fig.line({d.leftEdge, d.wse}, {d.rightEdge, d.wse}, Stroke{palette::blue, 2.6, ""},
                 " id=\"design-water-surface\"" + numberAttribute("data-discharge", d.discharge) +
                     numberAttribute("data-wse", d.wse) + numberAttribute("data-left", d.leftEdge) +
                     numberAttribute("data-right", d.rightEdge));
    }

    const Stroke recordStroke{palette::blue, 1.6, "8 3"};
    if (run.recordLargest) {
        const WaterSurface& r = *run.recordLargest;
        fig.line({r.leftEdge, r.wse}, {r.rightEdge, r.wse}, recordStroke,
                 " id=\"record-largest-water-surface\"" +
                     numberAttribute("data-discharge", r.discharge) +
                     numberAttribute("data-wse", r.wse) + numberAttribute("data-left", r.leftEdge) +
                     numberAttribute("data-right", r.rightEdge));
    }

    // Entries shown by a line pass true, false after the stroke, and those shown by a marker pass
    // false, true.
    fig.legend({"bed (prepared profile)", Stroke{palette::black, 1.8, ""}, true, false, ""});
    if (terrain) {
        fig.legend(
            {"ground from the terrain model, beyond the survey", terrainStroke, true, false, ""});
    }
    if (run.recordLargest) {
        fig.legend({"water surface, the flow record's largest discharge (" +
                        printedNumber(run.recordLargest->discharge) + " m3/s)",
                    recordStroke, true, false, ""});
    }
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
    // Finds how many stages to draw, including the first one above the limit. With a design
    // discharge of 50 and stages carrying 40, 90, 110 and 150, the limit is 100, the third stage
    // passes it and shown is 3. If no stage passes it, the whole table is drawn.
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
    // The run's own discharges and surfaces widen the ranges too, so their markers fit even where
    // they lie outside the drawn part of the table.
    for (const WaterSurface& w : run.surfaces) {
        qHi = std::max(qHi, w.discharge);
        zHi = std::max(zHi, w.wse);
        zLo = std::min(zLo, w.wse);
    }
    fig.setX(0.0, qHi, "Discharge (m3/s)");
    fig.setY(zLo, zHi, "Water-surface elevation (m)");
    fig.polyline(curve, Stroke{palette::blue, 1.8, ""}, " class=\"rating\"");

    // Each stretch is a pair of indices into the stage table, both inclusive, which is why the
    // loop below runs to last itself.
    const auto stretches = fallingStretches(run.stages);
    const Stroke falling{palette::vermillion, 4.0, ""};
    for (const auto& [first, last] : stretches) {
        std::vector<Point> part;
        for (std::size_t i = first; i <= last; ++i) {
            part.emplace_back(run.stages[i].discharge, run.stages[i].elevation);
        }
        fig.polyline(part, falling,
                     " class=\"falling\"" +
                         numberAttribute("data-from-elevation", run.stages[first].elevation) +
                         numberAttribute("data-to-elevation", run.stages[last].elevation));
    }
    for (const WaterSurface& w : run.surfaces) {
        fig.marker({w.discharge, w.wse}, palette::orange, 4.0,
                   numberAttribute("data-discharge", w.discharge) +
                       numberAttribute("data-wse", w.wse));
    }
    fig.legend({"stage-discharge table (stages 0.05 m apart)", Stroke{palette::blue, 1.8, ""}, true,
                false, ""});
    fig.legend({"discharges of the run", Stroke{palette::orange, 1.0, ""}, false, true, ""});
    if (!stretches.empty()) {
        fig.legend({"discharge falls as the stage rises", falling, true, false, ""});
    }

    std::ostringstream text;
    // With a non-empty table shown is at least 1, so shown - 1 is a valid index. The note is HTML,
    // hence the sup tags and the escaped numbers.
    if (!run.stages.empty()) {
        text << "Shown up to elevation " << numberText(run.stages[shown - 1].elevation)
             << " m; the table of " << run.stages.size() << " stages goes on to elevation "
             << numberText(run.stages.back().elevation) << " m, where it carries "
             << numberText(run.stages.back().discharge) << " m<sup>3</sup>/s. ";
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
            // At most six stretches are written out. The seventh, if there is one, is replaced by
            // the closing words and ends the list; exactly six are listed without them.
            if (listed++ == 6) {
                text << "and more. ";
                break;
            }
            text << "From " << numberText(run.stages[first].elevation) << " m to "
                 << numberText(run.stages[last].elevation) << " m it falls from "
                 << numberText(run.stages[first].discharge) << " to "
                 << numberText(run.stages[last].discharge) << " m<sup>3</sup>/s"
                 << (last < shown ? "" : " (above the figure)") << ". ";
        }
        text << "A discharge in such a stretch has more than one stage; the interpolation takes "
                "the table's entries in the order of discharge.";
    }
    // The caller's string is replaced, not extended.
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
    // One scale serves all formulas, so their curves can be compared by height. Each armour series
    // must be at least as long as its bare series, since the index comes from the latter.
    for (const FormulaSeries& s : run.formulas) {
        for (std::size_t i = 0; i < s.bareCapacity.size(); ++i) {
            gHi = std::max({gHi, s.bareCapacity[i], s.armourCapacity[i]});
        }
    }
    fig.setX(0.0, qHi, "Discharge (m3/s)");
    // When nothing moves at any discharge the maximum is zero; an upper end of 1 keeps the axis
    // from collapsing to no height.
    fig.setY(0.0, gHi > 0.0 ? gHi : 1.0, "Transport capacity (kg/s)");

    std::ostringstream text;
    for (const FormulaSeries& s : run.formulas) {
        const char* colour = s.formula->colour;
        // A formula that the input does not allow gets its reason in the note and no curve or
        // legend entry. Name and reason are escaped because the note is HTML.
        if (!s.computed) {
            text << escapeXml(s.name) << " is not computed: " << escapeXml(s.reason) << ". ";
            continue;
        }
        // The formula chosen for the run is drawn with thicker lines and larger markers, and named
        // as such in the legend.
        const bool isRun = s.key == run.formulaKey;
        std::vector<Point> bare;
        std::vector<Point> armour;
        // Capacity i belongs to surface i. The second bound guards the lookup of the discharge if
        // the series is longer than the list of surfaces.
        for (std::size_t i = 0; i < s.bareCapacity.size() && i < run.surfaces.size(); ++i) {
            bare.emplace_back(run.surfaces[i].discharge, s.bareCapacity[i]);
            armour.emplace_back(run.surfaces[i].discharge, s.armourCapacity[i]);
        }
        const Stroke bareStroke{colour, isRun ? 2.6 : 1.6, ""};
        const Stroke armourStroke{colour, isRun ? 2.6 : 1.6, "8 4"};
        const std::string tag = " data-formula=\"" + escapeXml(s.name) + "\"";
        // A formula for the surface bed has a single curve, drawn solid and tagged as such. The
        // others have two, solid for the bare bed and dashed for the armour layer.
        const bool surface = s.formula->beds == Beds::surface;
        fig.polyline(bare, bareStroke,
                     tag + (surface ? " data-layer=\"surface\"" : " data-layer=\"bare\""));
        if (!surface) {
            fig.polyline(armour, armourStroke, tag + " data-layer=\"armour\"");
        }
        for (auto& i : bare) {
            fig.marker(i, colour, isRun ? 3.5 : 2.5,
                       tag + numberAttribute("data-discharge", i.first) +
                           numberAttribute("data-qg0", i.second));
        }
        const std::string suffix = isRun ? " (the run's formula)" : "";
        if (surface) {
            fig.legend({s.name + " surface" + suffix, bareStroke, true, true, ""});
        } else {
            fig.legend({s.name + " bare bed" + suffix, bareStroke, true, true, ""});
            fig.legend({s.name + " armour layer" + suffix, armourStroke, true, false, ""});
        }
        // The test for exactly zero picks out formulas below their threshold at all discharges. An
        // empty series passes it as well, since all_of is true for an empty range.
        const bool none = std::all_of(s.bareCapacity.begin(), s.bareCapacity.end(),
                                      [](double g) { return g == 0.0; });
        if (none) {
            text << escapeXml(s.name)
                 << " gives no transport at any discharge: the bed shear stays below its "
                    "threshold of motion. ";
        }
    }
    note = text.str();
    return fig.svg();
}

namespace {

// The cumulative curve of a load spread over `classes` (kg/s each), percent finer at the upper
// bound of each class, starting at 0 % at the lower bound of the finest.
std::vector<Point> loadCurve(const std::vector<GrainClass>& classes,
                             const std::vector<double>& perClass) {
    // The total must be above zero, because each share is divided by it; grainSizeFigure skips
    // formulas without a load before calling. There must be one load per class, and at least one
    // class.
    double total = 0.0;
    for (const double q : perClass) {
        total += q;
    }
    // The classes must run from fine to coarse. Loads of 1 and 3 kg/s in the classes 2 to 4 mm and
    // 4 to 8 mm give the points (1, 0), (2, 25) and (3, 100), with log2 of the size first.
    std::vector<Point> points = {{std::log2(classes.front().lowerMm), 0.0}};
    double finer = 0.0;
    for (std::size_t i = 0; i < classes.size(); ++i) {
        finer += perClass[i];
        points.emplace_back(std::log2(classes[i].upperMm), 100 * (finer / total));
    }
    return points;
}

// The discharges of the run, by index, at which some formula of size fractions carries a load:
// the smallest, the median and the largest (fewer when fewer carry one).
std::vector<std::size_t> shownDischarges(const RunRecord& run) {
    std::vector<std::size_t> loaded;
    for (std::size_t i = 0; i < run.hydraulics.size(); ++i) {
        for (std::size_t f = 0; f < run.formulas.size(); ++f) {
            // Only formulas of size fractions have classes. The index f must mean the same formula
            // in run.formulas and in the loads of each discharge.
            if (!run.formulas[f].classes.empty() && run.hydraulics[i].bare[f] > 0.0) {
                loaded.push_back(i);
                // One loaded formula is enough; going on would enter the same discharge again.
                break;
            }
        }
    }
    // Three or fewer are returned as they are, which avoids repeats and keeps front and back from
    // being called on an empty list.
    if (loaded.size() <= 3) {
        return loaded;
    }
    // For an even count this takes the lower of the two middle ones: of four entries, index 1.
    // Smallest and largest hold only if the run lists its discharges in rising order.
    return {loaded.front(), loaded[(loaded.size() - 1) / 2], loaded.back()};
}

// Plots the bed surface and the loads at one discharge over a shared axis of log2 of the size in
// mm. The record must have a grain-size curve with at least one point, ordered from fine to
// coarse.
std::string grainSizeFigure(const RunRecord& run, std::size_t index, const std::string& id) {
    const DischargeResult& r = run.hydraulics[index];
    const std::vector<GrainSizePoint>& curve = run.grainSizes->points();
    const double lo = std::log2(curve.front().sizeMm);
    const double hi = std::log2(curve.back().sizeMm);
    // A tick at every second power of two (0.25, 1, 4, 16, 64, 256 mm).
    std::vector<std::pair<double, std::string>> ticks;
    // The axis is widened to whole powers of two. A curve from 0.3 to 200 mm has log2 values of
    // about -1.74 and 7.64, so the axis runs from -2 to 8, with ticks at 0.25, 1, 4, 16, 64 and
    // 256 mm.
    const auto first = static_cast<long long>(std::floor(lo));
    const auto last = static_cast<long long>(std::ceil(hi));
    for (long long psi = first; psi <= last; ++psi) {
        // This also holds for negative exponents: -2 % 2 is 0 and -3 % 2 is -1, so sizes below 1
        // mm get their ticks too.
        if (psi % 2 == 0) {
            const auto value = static_cast<double>(psi);
            ticks.emplace_back(value, numberText(std::exp2(value)));
        }
    }
    Figure fig(id, 480, 260, "Grain sizes at " + numberText(r.discharge) + " m3/s");
    fig.setXLabelled(std::floor(lo), std::ceil(hi), ticks, "Grain size (mm, log scale)");
    fig.setY(0.0, 100.0, "Percent finer");
    std::vector<Point> surface;
    surface.reserve(curve.size());
    for (const GrainSizePoint& p : curve) {
        // Scaled by the last percentage so that the surface curve ends at 100 % like the load
        // curves. If the curve stops at 95 %, its point at 47.5 % is drawn at 50 %.
        surface.emplace_back(std::log2(p.sizeMm),
                             100 * (p.percentFiner / curve.back().percentFiner));
    }
    const Stroke surfaceStroke{palette::black, 2.2, ""};
    fig.polyline(surface, surfaceStroke, " data-curve=\"surface\"");
    fig.legend({"bed surface", surfaceStroke, true, false, ""});
    for (std::size_t f = 0; f < run.formulas.size(); ++f) {
        const FormulaSeries& s = run.formulas[f];
        // Passes over formulas without size classes and those with no load at this discharge, for
        // which loadCurve would divide by zero. Written as a negated test, it rejects NaN as well.
        if (s.classes.empty() || !(r.bare[f] > 0.0)) {
            continue;
        }
        const Stroke stroke{s.formula->colour, 1.8, "6 3"};
        fig.polyline(loadCurve(s.classes, r.perClass[f]), stroke,
                     " data-curve=\"load\" data-formula=\"" + escapeXml(s.name) + "\"" +
                         numberAttribute("data-discharge", r.discharge));
        fig.legend({"load of " + s.name, stroke, true, false, ""});
    }
    return fig.svg();
}

} // namespace

// Writes the table of statistics and then up to three figures side by side. It may only be called
// for a run with a grain-size curve, as run.grainSizes is used without a check.
std::string grainSizeSection(const RunRecord& run) {
    const GrainSizeStatistics& st = run.grainSizes->statistics();
    std::ostringstream html;
    html << "<table id=\"grain-size-statistics\" class=\"numbers\">\n<thead><tr><th>D16</th>"
            "<th>D50</th><th>D65</th><th>D84</th><th>D90</th><th>Dg</th><th>sigma</th>"
            "<th>sand fraction</th></tr>\n<tr class=\"units\"><th>mm</th><th>mm</th><th>mm</th>"
            "<th>mm</th><th>mm</th><th>mm</th><th>psi</th><th>-</th></tr></thead>\n<tbody><tr>";
    // The order must match the header cells above, since nothing else ties a value to its column.
    for (const double v : {st.d16Mm, st.d50Mm, st.d65Mm, st.d84Mm, st.d90Mm, st.geometricMeanMm,
                           st.psiDeviation, st.sandFraction}) {
        html << "<td>" << numberText(v) << "</td>";
    }
    html << "</tr></tbody>\n</table>\n";
    const std::vector<std::size_t> shown = shownDischarges(run);
    // The table stands on its own here; returning early leaves out the figures and the text that
    // explains their curves.
    if (shown.empty()) {
        html
            << "<p>No formula of size fractions carries a load at the discharges of the run.</p>\n";
        return html.str();
    }
    html << "<div class=\"side-by-side\">\n";
    // The ids count the figures from 1, not the discharges of the run, so they stay consecutive
    // whichever discharges were picked.
    for (std::size_t k = 0; k < shown.size(); ++k) {
        html << "<figure>\n"
             << grainSizeFigure(run, shown[k], "grain-sizes-" + std::to_string(k + 1))
             << "</figure>\n";
    }
    html << "</div>\n<p>The cumulative curve of the bed surface (solid) and of the load of each "
            "formula of size fractions (dashed), at the smallest, the median and the largest "
            "discharge of the run at which they carry a load. A load curve to the left of the "
            "surface's is finer than the bed: the small grains move first, the large ones "
            "hide them and stay.</p>\n";
    return html.str();
}

} // namespace tallorn::report
