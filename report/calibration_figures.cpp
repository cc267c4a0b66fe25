/*
 * Turns the result of calibrating bedload formulas into one page section: a figure of log-log
 * panels, a table of scores and the text around them. drawnLaw picks the law to draw, lawOptions
 * turns a law into study options, and calibrationView recomputes that law's calibrated predictions
 * from a section study. calibrationSection then reads the fit and the view together, first to find
 * one axis range and then to draw the panels. Formulas are addressed by their index in the fit,
 * and a negative index stands for the power law. The view holds a pointer to its law, so the law
 * must outlive it.
 */
#include "report/calibration_figures.hpp"

#include "analysis/calibration/calibration_table.hpp"
#include "report/figures.hpp"
#include "report/svg.hpp"
#include "util/error.hpp"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace tallorn::report {

namespace {

using calibration::Calibrated;
using calibration::CalibrationRow;
using calibration::FitResult;
using calibration::LawFit;
using calibration::Method;

// A panel: the square plot area and the margins of Figure around it, px.
constexpr double panelPlot = 220.0;
// 322 px in all. Figure gets this full width but the bare plot height, so the two margins must
// match its own or the plot is no longer square.
constexpr double panelWidth = 78.0 + panelPlot + 24.0;
// The bands around the 1:1 line, widest first so that the narrow one lies on top.
constexpr double bandFactors[] = {10.0, 2.0};
// Paired by index with bandFactors: 0.14 goes to the factor 10 band, 0.28 to the factor 2 band.
// calibrationPanel loops to a literal 2, so a third band needs both arrays and that bound changed.
constexpr double bandOpacity[] = {0.14, 0.28};

// `value` with `digits` significant digits, for the page.
std::string significant(double value, int digits = 3) {
    // NaN marks a value that does not exist, such as a score that could not be computed.
    if (std::isnan(value)) {
        return "-";
    }
    std::ostringstream out;
    // The classic locale keeps the decimal point and leaves out digit grouping, whatever the
    // global locale is.
    out.imbue(std::locale::classic());
    out << std::setprecision(digits) << value;
    return out.str();
}

// Takes a fraction and rounds it to a tenth of a percent before printing: 0.4567 becomes 456.7,
// then 457, then "45.7 %". Four significant digits are enough for every share from 0 to 1.
std::string percent(double share) {
    return std::isnan(share) ? "-" : significant(std::round(share * 1000.0) / 10.0, 4) + " %";
}

// Any name other than "vpe" is read as the constant law. The text holds markup, so it goes into
// the page unescaped.
std::string lawTitle(const LawFit& law) {
    return law.name == "vpe" ? "the variable-power equation of Ferguson (2007)"
                             : "the constant coefficient fitted to the gaugings, k = " +
                                   significant(law.kMain, 4) + " m<sup>1/3</sup>/s";
}

// The calibration of `method` among a formula's rows, or nullptr.
const Calibrated* ofMethod(const std::vector<Calibrated>& rows, Method method) {
    // The first match wins. The pointer leads into `rows` and is good only while that vector stays
    // unchanged.
    for (const Calibrated& c : rows) {
        if (c.method == method) {
            return &c;
        }
    }
    return nullptr;
}

// The power law's prediction at discharge q, kg/s.
double powerLoad(const Calibrated& power, double q) {
    return power.a * std::pow(q, power.b);
}

// The series of one panel: the predictions of one calibration at every sample.
struct Series {
    std::string calibration; // as fit-calibration.csv names it
    // In the order of the samples, or empty when nothing was fitted: the panel then has no markers
    // for this series but still its legend entry.
    std::vector<double> predicted;
    std::string colour;
    double radius = 2.8;
    std::string label;
};

// A negative `formula` gives the power law alone; any other gives two series, the published one
// first so that the calibrated markers are drawn over the grey ones.
std::vector<Series> panelSeries(const FitResult& fit, const CalibrationView& view, int formula) {
    std::vector<Series> series;
    if (formula < 0) {
        std::vector<double> p;
        if (fit.power.fitted()) {
            for (const double q : fit.sampleSet.discharge) {
                p.push_back(powerLoad(fit.power, q));
            }
        }
        series.push_back({"power", p, palette::black, 2.8,
                          fit.power.fitted() ? "a " + significant(fit.power.a) + " kg/s, b " +
                                                   significant(fit.power.b)
                                             : "not fitted: " + fit.power.failure});
        return series;
    }
    // Converted only after the negative case has returned, since -1 would turn into a huge index.
    const auto f = static_cast<std::size_t>(formula);
    const std::string colour = fit.formulas[f]->colour;
    series.push_back({"none", view.law->loads.at(f), palette::grey, 2.4, "as published"});
    const Calibrated* c = ofMethod(view.law->calibrations.at(f), Method::factorScale);
    std::string label = "factor+scale: ";
    // Fitted values are shown only when there are predictions to go with them. calibrationView
    // leaves the vector empty also when the study lacks the formula, even if its calibration is
    // fitted.
    if (c != nullptr && c->fitted() && !view.calibrated.at(f).empty()) {
        label += "c " + significant(c->factor) + (c->atBound ? " (bound)" : "") + ", s " +
                 significant(c->scale);
    } else {
        label += "not fitted";
    }
    series.push_back({"factor+scale", view.calibrated.at(f), colour, 2.8, label});
    return series;
}

// Every value a panel draws: the positive measured loads and the predictions at the floor.
void widen(double value, double& lo, double& hi) {
    // Zero, negative, infinite and NaN values are passed over, as a logarithmic axis cannot hold
    // them. A `lo` of 0 means no value yet: starting from 0 and 0, the value 0.3 sets both ends to
    // 0.3, and 0.02 then lowers `lo` alone.
    if (value > 0.0 && std::isfinite(value)) {
        lo = lo > 0.0 ? std::min(lo, value) : value;
        hi = std::max(hi, value);
    }
}

} // namespace

// Works on its own copy of the options, so the caller's stay as they were.
StudyOptions lawOptions(StudyOptions options, const LawFit& law) {
    if (law.name == "vpe") {
        options.resistance = Resistance::vpe;
        // Drops a coefficient that the incoming options may carry for the constant law.
        options.kMain.reset();
    } else {
        options.resistance = Resistance::constant;
        options.kMain = law.kMain;
    }
    return options;
}

// Gives view.calibrated one entry for each formula of the fit, in the same order, because
// panelSeries looks predictions up by that index.
CalibrationView calibrationView(const FitResult& fit, const LawFit& law,
                                const SectionStudy& study) {
    CalibrationView view;
    view.law = &law;
    // The states depend on the study and the discharges but not on the formula, so they are
    // computed once and shared by the loop.
    const calibration::SampleStates states =
        calibration::sampleStates(study, fit.sampleSet.discharge);
    for (std::size_t f = 0; f < fit.formulas.size(); ++f) {
        std::vector<double> predicted;
        // A law may hold fewer calibrations than the fit has formulas; those beyond its end count
        // as not calibrated.
        const Calibrated* c = f < law.calibrations.size()
                                  ? ofMethod(law.calibrations[f], Method::factorScale)
                                  : nullptr;
        // Matched by the identity of the formula's info, not by position, so the study may hold
        // its formulas in another order or only some of them.
        const auto formula =
            std::find_if(study.formulas().begin(), study.formulas().end(),
                         [&](const StudyFormula& s) { return s.info == fit.formulas[f]; });
        if (c != nullptr && c->fitted() && formula != study.formulas().end()) {
            // The factor acts inside the formula, on its critical or reference Shields stress, so
            // the capacities are computed anew with it. The scale only multiplies the result: a
            // capacity of 0.5 with s 0.0061 gives 0.00305.
            calibration::factorCapacities(study, *formula, states)(c->factor, predicted);
            for (double& p : predicted) {
                p = c->scale * p;
            }
        }
        // Added even when empty, or the entries after it would shift to the wrong formula.
        view.calibrated.push_back(std::move(predicted));
    }
    return view;
}

// Returns the preferred law if it was computed and has calibrations, else another such law, else
// nullptr. The pointer leads into fit.laws, so the fit must outlive its use.
const LawFit* drawnLaw(const FitResult& fit, const std::string& preferred) {
    if (!fit.calibrated) {
        return nullptr;
    }
    const LawFit* other = nullptr;
    for (const LawFit& law : fit.laws) {
        if (!law.computed() || law.calibrations.empty()) {
            continue;
        }
        if (law.name == preferred) {
            return &law;
        }
        // Overwritten on each pass, so the last usable law is the fallback: with A and B usable
        // and C preferred, B is returned.
        other = &law;
    }
    return other;
}

// `lo` and `hi` must be positive, since both axes are logarithmic. For the power law `info` is
// null, and each use of it is guarded by `power`.
std::string calibrationPanel(const FitResult& fit, const CalibrationView& view, int formula,
                             double lo, double hi) {
    const bool power = formula < 0;
    const FormulaInfo* info = power ? nullptr : fit.formulas.at(static_cast<std::size_t>(formula));
    Figure fig(power ? "calibration-power" : "calibration-" + std::string(info->slug), panelWidth,
               panelPlot, power ? "Power law Q_b = a Q^b" : std::string(info->name));
    fig.setLogX(lo, hi, "Measured bedload (kg/s)");
    fig.setLogY(lo, hi, "Predicted bedload (kg/s)");
    // Both axes span the same decades: the 1:1 line is the diagonal of the square plot.
    const double a = fig.xLo();
    const double b = fig.xHi();
    for (std::size_t k = 0; k < 2; ++k) {
        // A constant factor is a constant distance on a logarithmic axis, so each band is a strip
        // parallel to the diagonal. With a = 0.001 and f = 10 its left edge runs from 0.0001 to
        // 0.01, partly beyond the axis range.
        const double f = bandFactors[k];
        fig.polygon({{a, a / f}, {b, b / f}, {b, b * f}, {a, a * f}}, palette::grey, bandOpacity[k],
                    numberAttribute("data-factor", f) + " class=\"band\"");
    }
    fig.line({a, a}, {b, b}, Stroke{palette::black, 1.0, ""}, " class=\"one-to-one\"");

    const calibration::SampleSet& set = fit.sampleSet;
    const std::string law = power ? "" : escapeXml(view.law->name);
    const std::string slug = power ? "" : escapeXml(info->slug);
    for (const Series& s : panelSeries(fit, view, formula)) {
        for (std::size_t i = 0; i < s.predicted.size() && i < set.load.size(); ++i) {
            const double m = set.load[i];
            const double p = s.predicted[i];
            // Written as a negation so that a NaN load is skipped as well.
            if (!(m > 0.0) || std::isnan(p)) {
                continue; // a measured zero has no place on a logarithmic axis
            }
            // NaN is already excluded, so this means p below the floor; a prediction equal to the
            // floor does not count. With a floor of 0.002 and p = 0.0004 the marker sits at 0.002,
            // while data-predicted keeps 0.0004.
            const bool atFloor = !(p >= set.floor);
            fig.marker({m, atFloor ? set.floor : p}, s.colour, s.radius,
                       " class=\"prediction\" data-law=\"" + law + "\" data-formula=\"" + slug +
                           "\" data-calibration=\"" + s.calibration + "\"" +
                           numberAttribute("data-measured", m) +
                           numberAttribute("data-predicted", p) +
                           (atFloor ? " data-at-floor=\"yes\"" : ""));
        }
        fig.legend({s.label, Stroke{s.colour, 1.0, ""}, false, true, ""});
    }
    return fig.svg();
}

// The fitted values of a calibration, "c 0.41, s 0.0061" or "a 4.86e-06 kg/s, b 3.54"; "-" for
// none.
std::string parameters(const Calibrated& c) {
    std::string text;
    if (!std::isnan(c.factor)) {
        text = "c " + significant(c.factor);
    }
    if (!std::isnan(c.scale)) {
        text += ", s " + significant(c.scale);
    }
    // A power law's pair replaces the text built so far instead of adding to it.
    if (!std::isnan(c.a)) {
        text = "a " + significant(c.a) + " kg/s, b " + significant(c.b);
    }
    return text.empty() ? "-" : text;
}

// Computed rows come from calibrationRows, and the two choices among them follow as rows of their
// own. The reasons for failed fits are gathered on the way and listed below the table.
std::string calibrationScoresTable(const FitResult& fit) {
    const std::vector<CalibrationRow> rows = calibration::calibrationRows(fit);
    const std::optional<CalibrationRow> best = calibration::bestCalibration(rows);
    std::string t =
        "<table id=\"calibration-scores\" class=\"numbers\">\n<thead><tr><th rowspan=\"2\">Law</th>"
        "<th rowspan=\"2\">Formula</th><th rowspan=\"2\">Calibration</th><th "
        "rowspan=\"2\">Fitted values</th><th rowspan=\"2\">Groups</th><th "
        "colspan=\"4\">In sample</th><th colspan=\"4\">Out of sample</th></tr>\n<tr>";
    for (int k = 0; k < 2; ++k) {
        t += "<th>within 2</th><th>within 10</th><th>median</th><th>RMS</th>";
    }
    t += "</tr></thead>\n<tbody>\n";
    for (const LawFit& law : fit.laws) {
        if (!law.computed()) {
            // The 12 columns spanned are the four remaining descriptive ones and the eight scores;
            // a new column changes this number too.
            t += "<tr><td>" + escapeXml(law.name) +
                 "</td><td class=\"note\" colspan=\"12\">not computed: " + escapeXml(law.failure) +
                 "</td></tr>\n";
        }
    }
    // The four cells must keep the order of the header cells written above.
    const auto scores = [](const calibration::LogScores& s) {
        return "<td>" + percent(s.withinFactor2) + "</td><td>" + percent(s.withinFactor10) +
               "</td><td>" + significant(s.medianLog10Ratio) + "</td><td>" +
               significant(s.rmsLog10Ratio) + "</td>";
    };
    std::string unfitted;
    for (const CalibrationRow& row : rows) {
        const Calibrated& c = *row.calibrated;
        // Compares addresses, not scores, so another row with equal values is not marked as well.
        const bool isBest = best && best->calibrated == row.calibrated;
        std::string fitted = c.fitted() ? parameters(c) : "not fitted";
        if (c.fitted() && c.atBound) {
            fitted += " (bound)";
        }
        if (!c.fitted()) {
            unfitted += "<li>" + escapeXml(row.name()) + ": " + escapeXml(c.failure) + "</li>\n";
        }
        t += std::string("<tr") + (isBest ? " class=\"best\"" : "") + " data-row=\"" +
             escapeXml(row.name()) + "\"><td class=\"text\">" +
             (row.law != nullptr ? escapeXml(row.law->name) : "") + "</td><td class=\"text\">" +
             (row.formula != nullptr ? escapeXml(row.formula->name) : "") +
             "</td><td class=\"text\">" + calibration::methodName(c.method) +
             (isBest ? " (best)" : "") + "</td><td>" + fitted + "</td><td>" +
             std::to_string(c.groupsScored) + "</td>" + scores(c.in) + scores(c.out) + "</tr>\n";
    }
    // The two choices among the rows, scored by nested leave-one-group-out.
    if (!rows.empty()) {
        // The weights and choice.best refer to rows by index, so they hold only for the order that
        // calibrationRows gives.
        const calibration::ModelChoice& choice = fit.choice;
        std::string weights;
        for (std::size_t k = 0; k < rows.size() && k < choice.weights.size(); ++k) {
            // Small weights are left out of the text only: of 0.62, 0.375 and 0.005 the first two
            // are listed.
            if (choice.weights[k] >= 0.01) {
                weights += (weights.empty() ? "" : ", ") + escapeXml(rows[k].name()) + " " +
                           significant(choice.weights[k]);
            }
        }
        // An index at or past the end of the rows means that none was chosen.
        const std::string chooses =
            choice.best < rows.size() ? "chooses " + escapeXml(rows[choice.best].name()) : "-";
        // Fills the in-sample cells, since the two choices are scored only out of sample.
        const calibration::LogScores none;
        t += "<tr data-row=\"stack\"><td class=\"text\"></td><td class=\"text\"></td><td "
             "class=\"text\">stack</td><td class=\"note\">" +
             (weights.empty() ? std::string("-") : weights) + "</td><td>" +
             std::to_string(choice.stackGroupsScored) + "</td>" + scores(none) +
             scores(choice.stackOut) + "</tr>\n";
        t += "<tr data-row=\"best\"><td class=\"text\"></td><td class=\"text\"></td><td "
             "class=\"text\">best</td><td class=\"note\">" +
             chooses + "</td><td>" + std::to_string(choice.bestGroupsScored) + "</td>" +
             scores(none) + scores(choice.bestOut) + "</tr>\n";
    }
    t += "</tbody>\n</table>\n";
    if (!unfitted.empty()) {
        t += "<p>Not fitted:</p>\n<ul class=\"unfitted\">\n" + unfitted + "</ul>\n";
    }
    return t;
}

// Needs view.law set, and throws Failure when there is no positive load to span the axes.
PageSection calibrationSection(const FitResult& fit, const CalibrationView& view) {
    PageSection section;
    section.id = "calibration";
    section.title = "Calibration to the bedload samples";
    const calibration::SampleSet& set = fit.sampleSet;
    const std::size_t positive = set.load.size() - set.measuredZeros;

    // One range for every panel, so that they compare at a glance.
    double lo = 0.0;
    double hi = 0.0;
    std::size_t atFloor = 0;
    std::size_t drawn = 0;
    for (const double m : set.load) {
        widen(m, lo, hi);
    }
    std::vector<int> panels;
    for (std::size_t f = 0; f < fit.formulas.size(); ++f) {
        panels.push_back(static_cast<int>(f));
    }
    // The power law comes last, as the baseline after the formulas.
    panels.push_back(-1);
    for (const int f : panels) {
        // Goes through the same series as the panels before any is drawn, because the shared range
        // and the marker counts in the caption depend on all of them.
        for (const Series& s : panelSeries(fit, view, f)) {
            for (std::size_t i = 0; i < s.predicted.size(); ++i) {
                // Must stay the same test as in calibrationPanel, or the caption's counts no
                // longer match the markers.
                if (set.load[i] > 0.0 && !std::isnan(s.predicted[i])) {
                    ++drawn;
                    atFloor += s.predicted[i] >= set.floor ? 0 : 1;
                    // The range follows the drawn position, not the raw prediction: with a floor
                    // of 0.002, a prediction of 0.0001 lowers `lo` to 0.002 at most, so one tiny
                    // value cannot stretch every panel.
                    widen(std::max(s.predicted[i], set.floor), lo, hi);
                }
            }
        }
    }
    if (!(hi > 0.0)) {
        throw Failure(FailureKind::rejectedInput,
                      "the calibration has no positive load to draw"); // fit.calibrated says so
    }

    std::ostringstream html;
    html << "<p>Every formula calibrated to the " << set.load.size() << " bedload samples ("
         << positive << " with a positive load";
    if (set.measuredZeros > 0) {
        html << "; " << set.measuredZeros
             << " measured zero, left out of every objective, every score and the figure";
    }
    html << ") in " << set.groups << (set.byDate ? " sampling days" : " groups of one discharge")
         << ", the groups that the scores out of sample leave out one at a time and predict from "
            "the others. Every prediction counts as max(P, floor), the floor one tenth of the "
            "smallest positive measured load: "
         << significant(set.floor, 4) << " kg/s.</p>\n";
    // Without two samples in one group there is no pair to compare, and the paragraph is left out.
    if (fit.scatter.pairs > 0) {
        html << "<p id=\"measurement-scatter\"" << numberAttribute("data-share", fit.scatter.share)
             << ">The scatter of the measurement itself: " << percent(fit.scatter.share)
             << " of the " << fit.scatter.pairs << " pairs of samples of one "
             << (set.byDate ? "day" : "discharge")
             << " lie within a factor 2 of each other, a bound on what any prediction from the "
                "discharge alone can reach.</p>\n";
    }

    html << "<figure id=\"calibration-figure\">\n<div class=\"side-by-side\">\n";
    for (const int f : panels) {
        html << "<div class=\"panel\">" << calibrationPanel(fit, view, f, lo, hi) << "</div>\n";
    }
    html << "</div>\n<figcaption>Predicted against measured bedload at each sample with a "
            "positive load, under "
         << lawTitle(*view.law) << view.lawNote
         << ": each formula as published (grey) and calibrated by factor+scale (in its colour), a "
            "factor c on its critical or reference Shields stress and a scale s on its rate, "
            "fitted in log space to all the samples (medians, before Duan's smearing factor); "
            "and the power law Q<sub>b</sub> = a Q<sup>b</sup> fitted to the same samples as the "
            "empirical baseline. The black line is 1:1, the dark band holds the predictions "
            "within a factor 2 of the measured load and the light one those within a factor 10. "
            "A prediction below the floor of "
         << significant(set.floor, 4) << " kg/s is drawn at the floor: " << atFloor << " of the "
         << drawn << " markers.</figcaption>\n</figure>\n";

    // Chosen in the same way as in calibrationScoresTable, so the paragraph names the row that the
    // table marks as best.
    const std::optional<CalibrationRow> best =
        calibration::bestCalibration(calibration::calibrationRows(fit));
    if (best) {
        const Calibrated& c = *best->calibrated;
        html << "<p id=\"calibration-best\" data-row=\"" << escapeXml(best->name())
             << "\">The best calibration out of sample, the lowest RMS of log10(predicted / "
                "measured) when each group is predicted from the others: <b>"
             << escapeXml(best->name()) << "</b>, RMS " << significant(c.out.rmsLog10Ratio) << ", "
             << percent(c.out.withinFactor2) << " within a factor 2 out of sample ("
             << percent(c.in.withinFactor2) << " in sample).</p>\n";
    } else {
        html << "<p id=\"calibration-best\">No calibration has a score out of sample: no group "
                "could be left out and predicted from the others.</p>\n";
    }
    html << "<p>The scores of every calibration under both laws, as fit-calibration.csv holds "
            "them: the shares of the samples within a factor 2 and 10 of their measured load, "
            "and the median and the root mean square of log10(predicted / measured); in sample "
            "each calibration is fitted to all the samples, out of sample each group is "
            "predicted from a calibration fitted to the others.</p>\n"
         << "<div class=\"wide\">\n"
         << calibrationScoresTable(fit) << "</div>\n";
    section.html = html.str();
    return section;
}

} // namespace tallorn::report
