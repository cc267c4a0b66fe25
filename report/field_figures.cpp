/*
 * Turns the result of a fit, with the gaugings and bedload samples behind it, into a section of
 * the HTML report. fieldDataSection drives the rest: it writes the introduction and the warnings,
 * then places the rating figure, the transport figure and the scores table. The hydraulics are not
 * solved again; curves, loads and scores are read from the fit. They are matched by position:
 * laws.at(0) is the constant coefficient and laws.at(1) the variable-power equation, loads and
 * scores run parallel to fit.formulas, and the loads of a formula run parallel to field.samples.
 */
#include "report/field_figures.hpp"

#include "report/figures.hpp"
#include "report/svg.hpp"
#include "util/number_text.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace tallorn::report {

namespace {

using calibration::CurvePoint;
using calibration::FieldData;
using calibration::FitResult;
using calibration::LawFit;

constexpr double transportPlotHeight = 380.0; // px
constexpr double zeroBarHeight = 12.0;        // px, the bar of a zero on the bottom edge
constexpr double zeroBarSpacing = 3.0;        // px between the bars of two series at one sample
// Leaves 898 px. It turns pixels into discharge for the spacing of the zero bars, so it must
// follow the figure's width and side margins.
constexpr double plotWidth = 1000.0 - 78.0 - 24.0; // px, the figure less its side margins

std::string lawTitle(const std::string& name) {
    return name == "vpe" ? "variable-power equation" : "constant coefficient, fitted";
}

// `value` rounded to `decimals` decimals, as text for the page.
std::string rounded(double value, int decimals) {
    // Scaling by a power of ten lets std::round work on the wanted decimal, with halves going away
    // from zero: 12.3456 at 2 decimals becomes 1234.56, then 1235, then 12.35.
    const double scale = std::pow(10.0, decimals);
    return numberText(std::round(value * scale) / scale);
}

// Takes a fraction, not a percentage: 0.6667 becomes "66.7 %". A share that is not finite is shown
// as a dash.
std::string share(double s) {
    return std::isfinite(s) ? rounded(s * 100.0, 1) + " %" : "-";
}

// The curve up to and including its first stage above `qHi`.
std::vector<Point> curveUpTo(const std::vector<CurvePoint>& curve, double qHi, double& zHi) {
    // zHi is raised by the points kept, not by the rest of the curve. With qHi = 12 and discharges
    // 5, 11, 14 and 20, the points at 5, 11 and 14 are returned; the one at 14 carries the line
    // past the limit instead of ending it short.
    std::vector<Point> points;
    for (const CurvePoint& c : curve) {
        points.emplace_back(c.discharge, c.elevation);
        zHi = std::max(zHi, c.elevation);
        if (c.discharge > qHi) {
            break;
        }
    }
    return points;
}

// The text is plain, not markup, so the callers pass it through escapeXml before it enters the
// page.
std::string notComputed(const LawFit& law) {
    return "not computed: " + law.failure;
}

// The RMS residual of a law for a caption, after `label`, or that it was not computed.
std::string rmsCaption(const LawFit& law, const char* label) {
    return law.computed() ? label + rounded(law.residuals.rms, 4) + " m"
                          : std::string("not computed");
}

// std::all_of is true on an empty range, so emptiness is tested first: a formula without
// predictions must not be reported as predicting no motion.
bool allZero(const std::vector<double>& loads) {
    return !loads.empty() &&
           std::all_of(loads.begin(), loads.end(), [](double g) { return g == 0.0; });
}

} // namespace

std::string fieldRatingFigure(const FitResult& fit, const FieldData& field) {
    Figure fig("field-rating", 1000, 380, "Gaugings and the rating curves of the two laws");
    double qHi = 0.0;
    double zLo = 0.0;
    double zHi = 0.0;
    bool first = true;
    // The first gauging sets both elevation limits, because starting from the zeros above would
    // stretch the axis down to 0 m. Gaugings at 412.3 and 413.1 m give just that range.
    for (const Gauging& g : field.gaugings) {
        qHi = std::max(qHi, g.discharge);
        zLo = first ? g.wse : std::min(zLo, g.wse);
        zHi = first ? g.wse : std::max(zHi, g.wse);
        first = false;
    }
    // The curves are drawn a fifth beyond the largest gauging.
    const double shownQ = qHi * 1.2;
    const LawFit& constant = fit.laws.at(0);
    const LawFit& vpe = fit.laws.at(1);
    // curveUpTo raises zHi as a side effect, so these calls have to come before setY.
    const std::vector<Point> fitted = curveUpTo(constant.curve, shownQ, zHi);
    const std::vector<Point> variable = curveUpTo(vpe.curve, shownQ, zHi);
    const std::vector<Point> fromD90 = curveUpTo(fit.d90Curve, shownQ, zHi);
    // Comparing the first point alone finds a curve's lowest elevation as long as curves are
    // stored from the lowest stage up. Without gaugings, first is still true here and the first
    // curve that is not empty sets the limit.
    for (const std::vector<CurvePoint>* curve : {&constant.curve, &vpe.curve, &fit.d90Curve}) {
        if (!curve->empty()) {
            zLo = first ? curve->front().elevation : std::min(zLo, curve->front().elevation);
            first = false;
        }
    }
    fig.setX(0.0, shownQ > 0.0 ? shownQ : 1.0, "Discharge (m3/s)");
    fig.setY(zLo, zHi, "Water-surface elevation (m)");

    const Stroke fittedStroke{palette::blue, 2.2, ""};
    const Stroke vpeStroke{palette::vermillion, 2.0, "8 4"};
    const Stroke d90Stroke{palette::grey, 1.6, "3 3"};
    fig.polyline(fromD90, d90Stroke, " class=\"rating-d90\"");
    if (vpe.computed()) {
        fig.polyline(variable, vpeStroke, " class=\"rating-vpe\"");
    }
    if (constant.computed()) {
        fig.polyline(fitted, fittedStroke,
                     " class=\"rating-constant\"" + numberAttribute("data-k-main", constant.kMain));
    }
    for (const Gauging& g : field.gaugings) {
        fig.marker({g.discharge, g.wse}, palette::black, 3.5,
                   " class=\"gauging\"" + numberAttribute("data-discharge", g.discharge) +
                       numberAttribute("data-wse", g.wse));
    }
    // The two flags after the stroke choose the sample shown in the legend: the first a line, the
    // second a marker.
    fig.legend({"gauging", Stroke{palette::black, 1.0, ""}, false, true, ""});
    fig.legend({"constant coefficient, fitted: " +
                    (constant.computed() ? "k = " + printedNumber(constant.kMain) + " m^(1/3)/s"
                                         : std::string("not computed")),
                fittedStroke, true, false, ""});
    fig.legend({"variable-power equation " +
                    (vpe.computed() ? "(k = " + printedNumber(std::round(vpe.kMain * 100) / 100) +
                                          " m^(1/3)/s at the largest gauging)"
                                    : std::string("(not computed)")),
                vpeStroke, true, false, ""});
    fig.legend({"constant coefficient 21.1/d90^(1/6)", d90Stroke, true, false, ""});
    return fig.svg();
}

// Draws the predictions formula by formula and law by law, then the measured loads. note is
// overwritten, not appended to, with HTML sentences about the formulas that predict zero at all
// the samples under a law; it ends up empty when there are none.
std::string fieldTransportFigure(const FitResult& fit, const FieldData& field, std::string& note) {
    Figure fig("field-transport", 1000, transportPlotHeight,
               "Bedload samples and the bare-bed capacity of the formulas");
    double qHi = 0.0;
    double gLo = 0.0;
    double gHi = 0.0;
    // gLo = 0 stands for no positive load seen yet. Zeros are left out because a logarithmic axis
    // cannot begin at one: loads of 0, 0.5, 0.02 and 3 give the limits 0.02 and 3.
    const auto widen = [&](double g) {
        if (g > 0.0) {
            gLo = gLo > 0.0 ? std::min(gLo, g) : g;
            gHi = std::max(gHi, g);
        }
    };
    for (const BedloadSample& s : field.samples) {
        qHi = std::max(qHi, s.discharge);
        widen(s.load);
    }
    for (const LawFit& law : fit.laws) {
        for (const std::vector<double>& loads : law.loads) {
            for (const double g : loads) {
                widen(g);
            }
        }
    }
    fig.setX(0.0, qHi > 0.0 ? qHi : 1.0, "Discharge (m3/s)");
    if (gHi > 0.0) {
        fig.setLogY(gLo, gHi, "Bedload (kg/s), logarithmic");
    } else {
        fig.setLogY(0.001, 1.0, "Bedload (kg/s), logarithmic");
    }
    // A zero has no logarithm: it stands as a short bar rising from the bottom edge.
    const double bottom = fig.yLo();
    // Equal heights on a logarithmic axis are equal ratios, so the top is the bottom times a power
    // of the axis ratio. On an axis from 0.001 to 1, the exponent 12/380 gives a factor of 1.24
    // and a bar from 0.001 to about 0.00124.
    const double barTop =
        bottom * std::pow(fig.yHi() / bottom, zeroBarHeight / transportPlotHeight);
    // The bars of the series at one sample stand side by side, the measured one at the sample
    // discharge and each law and formula a few pixels to its right, so that none hides another.
    const double barStep = zeroBarSpacing * (fig.xHi() - fig.xLo()) / plotWidth;
    // Numbers the computed pairs of formula and law; 0 is kept for the measured loads. On an axis
    // 89.8 m3/s long a step is 3 * 89.8 / 898 = 0.3 m3/s, so the fourth series draws its zero for
    // a sample at 10 m3/s at 11.2.
    std::size_t series = 0;
    // series is captured by reference, so the shift follows the counter at the time of the call.
    // The data attribute keeps the true discharge, not the shifted position.
    const auto zeroBar = [&](double q, const std::string& colour, const std::string& tag) {
        const double at = q + static_cast<double>(series) * barStep;
        fig.line({at, bottom}, {at, barTop}, Stroke{colour, 2.0, ""},
                 " class=\"zero\"" + tag + numberAttribute("data-discharge", q));
    };

    // The samples in order of discharge, for the lines through the predictions.
    std::vector<std::size_t> order(field.samples.size());
    for (std::size_t j = 0; j < order.size(); ++j) {
        order[j] = j;
    }
    // Indices are sorted rather than samples, because a load is found by the sample's original
    // position. The stable sort keeps samples of equal discharge in their given order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return field.samples[a].discharge < field.samples[b].discharge;
    });

    bool anyZero = false;
    std::ostringstream text;
    for (std::size_t i = 0; i < fit.formulas.size(); ++i) {
        const FormulaInfo& formula = *fit.formulas[i];
        const char* colour = formula.colour;
        std::vector<std::string> zeroLaws;
        for (const LawFit& law : fit.laws) {
            // A law that was not computed takes no series number, so it leaves no gap in the row
            // of bars.
            if (!law.computed()) {
                continue;
            }
            ++series;
            const std::vector<double>& loads = law.loads.at(i);
            const bool isVpe = law.name == "vpe";
            const Stroke stroke{colour, isVpe ? 1.4 : 1.8, isVpe ? "6 3" : ""};
            const std::string tag = " data-formula=\"" + escapeXml(formula.name) +
                                    "\" data-law=\"" + escapeXml(law.name) + "\"";
            // A line through the positive predictions, broken where the formula gives zero.
            std::vector<Point> run;
            // A single point makes no line and is shown by its marker alone. Loads of 0.2, 0.5, 0
            // and 0.1 in order of discharge give a line through the first two, a bar at the third
            // and a lone marker at the fourth.
            const auto flush = [&] {
                if (run.size() > 1) {
                    fig.polyline(run, stroke, tag);
                }
                run.clear();
            };
            for (const std::size_t j : order) {
                const double q = field.samples[j].discharge;
                if (loads[j] > 0.0) {
                    run.emplace_back(q, loads[j]);
                    fig.marker({q, loads[j]}, colour, isVpe ? 2.0 : 2.8,
                               tag + numberAttribute("data-discharge", q) +
                                   numberAttribute("data-load", loads[j]));
                } else {
                    flush();
                    zeroBar(q, colour, tag);
                    anyZero = true;
                }
            }
            // Draws the run that reaches the last sample, which no zero has ended.
            flush();
            fig.legend(
                {std::string(formula.name) + ", " + lawTitle(law.name), stroke, true, !isVpe, ""});
            // Collected per formula, so that one without motion under both laws gets a single
            // sentence naming both.
            if (allZero(loads)) {
                zeroLaws.emplace_back(law.name == "vpe" ? "the variable-power equation"
                                                        : "the fitted constant coefficient");
            }
        }
        if (!zeroLaws.empty()) {
            // What is measured, not why: the samples carried a load the formula does not move.
            text << escapeXml(formula.name) << " predicts no motion of the bed at any of the "
                 << field.samples.size() << " samples under " << zeroLaws.front();
            for (std::size_t k = 1; k < zeroLaws.size(); ++k) {
                text << " and under " << zeroLaws[k];
            }
            text << ". ";
        }
    }
    // Puts the measured zeros at the sample's own discharge; the loop above has left the counter
    // at its last series.
    series = 0;
    for (const BedloadSample& s : field.samples) {
        if (s.load > 0.0) {
            fig.marker({s.discharge, s.load}, palette::black, 3.5,
                       " class=\"sample\"" + numberAttribute("data-discharge", s.discharge) +
                           numberAttribute("data-load", s.load));
        } else {
            zeroBar(s.discharge, palette::black, " data-measured=\"yes\"");
            anyZero = true;
        }
    }
    fig.legend({"measured load", Stroke{palette::black, 1.0, ""}, false, true, ""});
    if (anyZero) {
        fig.legend({"zero (no place on a logarithmic axis): a bar on the bottom edge, in the "
                    "colour of its series",
                    Stroke{palette::grey, 2.5, ""}, true, false, ""});
    }
    // Formula names were escaped as they were written, so the caller puts the note into the page
    // as it stands.
    note = text.str();
    return fig.svg();
}

// Rows have to fill the 12 columns of the heading. A law that was not computed does so with its
// name and one cell spanning the other 11.
std::string fieldScoresTable(const FitResult& fit, const FieldData& field) {
    std::string t =
        "<table id=\"field-scores\" class=\"numbers\">\n<thead><tr><th>Law</th><th>Formula</th>"
        "<th>k_main</th><th>Bias</th><th>RMS</th><th>Largest residual</th><th>Samples</th>"
        "<th>Within factor 2</th><th>Within factor 10</th><th>Geometric mean ratio</th>"
        "<th>Zero predictions</th><th>Measured zeros</th></tr>\n<tr class=\"units\"><th></th>"
        "<th></th><th>m<sup>1/3</sup>/s</th><th>m</th><th>m</th><th>m</th><th></th><th></th>"
        "<th></th><th>predicted/measured</th><th></th><th></th></tr></thead>\n<tbody>\n";
    for (const LawFit& law : fit.laws) {
        if (!law.computed()) {
            t += "<tr><td>" + escapeXml(law.name) + "</td><td colspan=\"11\">" +
                 escapeXml(notComputed(law)) + "</td></tr>\n";
            continue;
        }
        for (std::size_t i = 0; i < fit.formulas.size(); ++i) {
            // The coefficient and the residuals belong to the law, so they repeat in the row of
            // each formula; the scores differ.
            t += "<tr><td>" + escapeXml(law.name) + "</td><td>" + escapeXml(fit.formulas[i]->name) +
                 "</td><td>" + rounded(law.kMain, 2) + "</td><td>" +
                 rounded(law.residuals.bias, 4) + "</td><td>" + rounded(law.residuals.rms, 4) +
                 "</td><td>" + rounded(law.residuals.largest, 4) + "</td><td>" +
                 std::to_string(field.samples.size()) + "</td>";
            // Five dashes fill the five score columns when the law has no scores. Otherwise scores
            // is indexed like fit.formulas.
            if (law.scores.empty()) {
                t += "<td>-</td><td>-</td><td>-</td><td>-</td><td>-</td>";
            } else {
                const FormulaScores& s = law.scores[i];
                t += "<td>" + share(s.withinFactor2) + "</td><td>" + share(s.withinFactor10) +
                     "</td><td>" +
                     (std::isfinite(s.geometricMeanRatio) ? rounded(s.geometricMeanRatio, 3)
                                                          : std::string("-")) +
                     "</td><td>" + std::to_string(s.zeroPredictions) + "</td><td>" +
                     std::to_string(s.measuredZeros) + "</td>";
            }
            t += "</tr>\n";
        }
    }
    return t + "</tbody>\n</table>\n";
}

// Both laws are read with at(), which throws if the fit holds fewer than two, so a law that failed
// must still have its entry. File names, warnings and reasons are escaped here, while the figures
// and the table are already markup.
PageSection fieldDataSection(const FitResult& fit, const FieldData& field) {
    PageSection section;
    section.id = "field-data";
    section.title = "Field data";
    const LawFit& constant = fit.laws.at(0);
    const LawFit& vpe = fit.laws.at(1);
    std::ostringstream html;
    html << "<p>" << field.gaugings.size() << " gaugings from <code>"
         << escapeXml(field.gaugingsFile) << "</code>";
    if (!field.samples.empty()) {
        html << " and " << field.samples.size() << " bedload samples from <code>"
             << escapeXml(field.samplesFile) << "</code>";
    }
    html << ". The main-channel Strickler coefficient fitted to the gauged water surfaces is ";
    if (constant.computed()) {
        html << numberText(constant.kMain) << " m<sup>1/3</sup>/s";
    } else {
        html << escapeXml(notComputed(constant));
    }
    html << " (searched from " << numberText(calibration::kLowest) << " to "
         << numberText(calibration::kHighest) << " to " << numberText(calibration::kResolution)
         << "; the section was prepared with " << rounded(fit.kBefore, 4) << ", RMS residual "
         << rounded(fit.before.rms, 4)
         << " m); under the variable-power equation of Ferguson (2007) "
         << "the coefficient follows the stage, ";
    if (vpe.computed()) {
        html << rounded(vpe.kMain, 2) << " m<sup>1/3</sup>/s at the largest gauging";
    } else {
        html << escapeXml(notComputed(vpe));
    }
    html << ".</p>\n";
    if (!fit.warnings.empty()) {
        html << "<div class=\"warnings\" id=\"field-warnings\"><b>Warnings of the fit</b>\n<ul>\n";
        for (const std::string& warning : fit.warnings) {
            html << "<li>" << escapeXml(warning) << "</li>\n";
        }
        html << "</ul></div>\n";
    }
    html << "<figure>\n"
         << fieldRatingFigure(fit, field)
         << "<figcaption>Gauged water surfaces against the rating curves of the fitted constant "
            "coefficient ("
         << rmsCaption(constant, "RMS residual ") << "), of the variable-power equation ("
         << rmsCaption(vpe, "RMS ")
         << ") and of the coefficient 21.1/d90<sup>1/6</sup>.</figcaption>\n</figure>\n";
    // Without samples the figure, the count of zeros and the note are left out, but the scores
    // table is still written, with a sample count of 0.
    if (!field.samples.empty()) {
        std::string note;
        // Called before the markup is written because it also fills note, which is placed below
        // the figure.
        const std::string figure = fieldTransportFigure(fit, field, note);
        html << "<figure>\n"
             << figure
             << "<figcaption>Measured bedload of the whole section against the bare-bed "
                "capacity of each formula at the sampled discharges, under the fitted constant "
                "coefficient (solid) and the variable-power equation "
                "(dashed).</figcaption>\n</figure>\n";
        if (fit.measuredZeros > 0) {
            html << "<p class=\"measured-zeros\">" << fit.measuredZeros
                 << (fit.measuredZeros == 1 ? " sample" : " samples")
                 << " measured zero load, left out of the ratios: a zero has no ratio of "
                    "predicted to measured load, so it stays out of the geometric mean ratio and "
                    "is within no factor.</p>\n";
        }
        if (!note.empty()) {
            html << "<p class=\"armour-note\">" << note << "</p>\n";
        }
    }
    html << fieldScoresTable(fit, field);
    // The figure and the table are built from fit.formulas, so the formulas listed in fit.missing
    // are accounted for here.
    for (const MissingFormula& m : fit.missing) {
        html << "<p>" << escapeXml(m.info->name) << " is not computed: " << escapeXml(m.reason)
             << ".</p>\n";
    }
    section.html = html.str();
    return section;
}

} // namespace tallorn::report
