/*
 * Turns the loads computed over a flow record into a page section of text, a table and SVG
 * figures, and attaches it to a run record. One time axis is derived from the steps and handed to
 * the hydrograph, capacity and cumulative figures; the class and year figures set x axes of their
 * own. In each figure the axes are set before anything is drawn, because the marks read the axis
 * limits and bar widths come from the x scale. The first capacity and the first summary are taken
 * as the run's formula, and loads are matched to capacities by position. The section builder
 * returns early on an empty result, since the helpers behind it call front() unchecked.
 */
#include "report/flow_figures.hpp"

#include "core/transport/registry.hpp"
#include "report/figures.hpp"
#include "report/svg.hpp"
#include "util/number_text.hpp"
#include "util/units.hpp"

#include <date/date.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace tallorn::report {

namespace {

// Shared by the figures below. The hydrograph and the capacity curve stand in one block and can be
// read against each other only if their time axes have the same width.
constexpr double figureWidth = 1000.0;

const Stroke yearStroke{palette::grey, 1.0, "3 3"};
// Incomplete hydrological years: lighter bars striped across.
const Stroke incompleteStroke{palette::grey, 12.0, "3 2"};
// Written as an attribute of its own on the bars of incomplete years. From incompleteStroke those
// bars take only the dash: their colour is that of the formula and bar() sets their width. The
// legend entry uses the whole stroke.
const char* const incompleteOpacity = "0.45";

// Indexed by the month number minus one, so the month must lie in 1 to 12; yearFigure clamps it
// first.
const char* const monthNames[12] = {"January",   "February", "March",    "April",
                                    "May",       "June",     "July",     "August",
                                    "September", "October",  "November", "December"};

// A slug that the registry does not know is still drawn, in black, and formulaName then shows the
// slug itself.
const char* slugColour(const std::string& slug) {
    const FormulaInfo* info = findFormulaBySlug(slug);
    return info == nullptr ? palette::black : info->colour;
}

std::string formulaName(const std::string& slug) {
    const FormulaInfo* info = findFormulaBySlug(slug);
    return info == nullptr ? slug : std::string(info->name);
}

// The leading space lets callers chain attributes by plain concatenation. The value is escaped but
// the name is not, so the name must already be valid in XML.
std::string textAttribute(const char* name, const std::string& value) {
    return std::string(" ") + name + "=\"" + escapeXml(value) + "\"";
}

// NaN means that there is no such discharge and prints as a word. The result holds markup, so it
// goes into HTML as it is and must not be escaped again.
std::string dischargeHtml(double Q) {
    return std::isnan(Q) ? std::string("none") : numberText(Q) + " m<sup>3</sup>/s";
}

// The time axis of a record: days since the start of its first step.
struct TimeAxis {
    std::int64_t origin = 0;
    double days = 0.0; // to the end of the last step
    // The subtraction is done in whole seconds before the conversion, so the size of the time
    // stamps costs no precision. A time 129600 s after the origin lies at 1.5; one before the
    // origin gives a negative value.
    double at(std::int64_t seconds) const {
        return static_cast<double>(seconds - origin) / secondsPerDayReal;
    }
};

// Relies on steps in order of time, as only the first and the last are read. The origin has to be
// set before at() is used for the length. Three daily steps give 3.0 days, not 2.0, because the
// last step's duration counts. No steps give an axis of zero length.
TimeAxis timeAxisOf(const std::vector<FlowStep>& steps) {
    TimeAxis axis;
    if (!steps.empty()) {
        axis.origin = steps.front().start;
        axis.days = axis.at(steps.back().start + steps.back().duration);
    }
    return axis;
}

// Runs of consecutive steps without a discharge: (first, last) positions.
std::vector<std::pair<std::size_t, std::size_t>> gapRuns(const std::vector<FlowStep>& steps) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (!steps[i].gap()) {
            continue;
        }
        // A gap that directly follows the last run extends it, any other opens a new one. Gaps at
        // positions 2, 3 and 7 give (2, 3) and (7, 7), both ends included.
        if (!runs.empty() && runs.back().second + 1 == i) {
            runs.back().second = i;
        } else {
            runs.emplace_back(i, i);
        }
    }
    return runs;
}

// The shading of the gaps and the marks of the start of each hydrological year, with their
// legend entries; called after both axes are set.
void markTime(Figure& fig, const TimeAxis& axis, const YieldResult& result) {
    // One band covers a whole run of gaps, from the start of its first step to the end of its
    // last. The legend entry is added once further down, however many bands there are.
    const auto gaps = gapRuns(result.record.steps);
    for (const auto& [first, last] : gaps) {
        fig.band(axis.at(result.record.steps[first].start),
                 axis.at(result.record.steps[last].start + result.record.steps[last].duration),
                 palette::grey, "");
    }
    for (const YieldYear& year : result.years) {
        const double x = axis.at(year.start);
        // A record that begins in the middle of a hydrological year has a first year whose start
        // lies before the axis, at a negative x. Such a start gets no line and no label; starts
        // exactly on either end of the axis do.
        if (x < 0.0 || x > axis.days) {
            continue;
        }
        fig.line({x, fig.yLo()}, {x, fig.yHi()}, yearStroke,
                 " class=\"year-start\"" + textAttribute("data-date", formatDate(year.start)));
        fig.verticalLabel(x, formatDate(year.start), palette::black);
    }
    if (!gaps.empty()) {
        fig.legend({"no discharge in the record", Stroke{palette::grey, 1.0, ""}, false, false,
                    palette::grey});
    }
    fig.legend({"start of a hydrological year", yearStroke, true, false, ""});
}

// The shading of the times whose discharge lies above the survey's top discharge, where the water
// surface stands on the walls that extend the section, with its legend entry.
void markBeyondSurvey(Figure& fig, const TimeAxis& axis, const YieldResult& result) {
    const std::vector<FlowStep>& steps = result.record.steps;
    bool any = false;
    // The loop header has no increment: the body either moves on by one step or jumps past the run
    // it has just shaded. With steps 4 to 6 beyond the survey, one band is drawn and the loop goes
    // on at 7.
    for (std::size_t i = 0; i < steps.size();) {
        if (!result.beyondSurvey(i)) {
            ++i;
            continue;
        }
        std::size_t last = i;
        while (last + 1 < steps.size() && result.beyondSurvey(last + 1)) {
            ++last;
        }
        fig.band(axis.at(steps[i].start), axis.at(steps[last].start + steps[last].duration),
                 palette::vermillion, "");
        any = true;
        i = last + 1;
    }
    if (any) {
        fig.legend({"above the survey's top discharge (water on walls beyond the survey)",
                    Stroke{palette::vermillion, 1.0, ""}, false, false, palette::vermillion});
    }
}

// A series over the time axis, broken where the record has no discharge.
void timeSeries(Figure& fig, const TimeAxis& axis, const std::vector<FlowStep>& steps,
                const std::vector<double>& values, const Stroke& stroke, const std::string& extra) {
    std::vector<Point> run;
    // Draws the stretch collected so far and empties it. Called with nothing collected it does
    // nothing, so a record that begins with a gap, or has several gap steps in a row, adds no
    // empty line.
    const auto flush = [&] {
        if (!run.empty()) {
            fig.polyline(run, stroke, extra);
            run.clear();
        }
    };
    for (std::size_t i = 0; i < steps.size() && i < values.size(); ++i) {
        // A step may have a discharge and still no value in this series, so NaN is tested as well
        // as the gap. Either one ends the current line, and the next value starts a new one
        // instead of being joined across the hole.
        if (steps[i].gap() || std::isnan(values[i])) {
            flush();
            continue;
        }
        // Each value stands for its whole step: drawn at the middle of it.
        run.emplace_back(axis.at(steps[i].start) + 0.5 * steps[i].duration / secondsPerDayReal,
                         values[i]);
    }
    // The last stretch has no gap behind it to end it, so without this call it would never be
    // drawn.
    flush();
}

// A time axis with its ticks at dates: the 1st of January of each year over a record of more
// than three years, else the 1st of every month, second, third or sixth month, at most twelve.
void setTimeAxis(Figure& fig, const TimeAxis& axis) {
    using namespace date;
    // Midnight at the start of the date, in seconds since 1970, the scale on which the steps'
    // start times are given. The day count is widened to 64 bits before the multiplication, so
    // that late dates do not overflow.
    const auto secondsOf = [](const year_month_day& d) {
        return static_cast<std::int64_t>(sys_days(d).time_since_epoch().count()) * secondsPerDay;
    };
    // floor rounds towards the past, which matters for records from before 1970: an origin of
    // -3600 s belongs to 31 December 1969, while plain truncation would give 1 January 1970.
    const year_month_day first{floor<days>(sys_seconds{std::chrono::seconds{axis.origin}})};
    std::vector<std::pair<double, std::string>> ticks;
    if (axis.days > 3 * 365.25) {
        // Begins with the January after the first step, since the one of the starting year lies at
        // or before the origin. A record from 15 March 2001 to 15 March 2006 gets ticks for 2002
        // to 2006.
        for (year y = first.year() + years{1}; axis.at(secondsOf(y / January / 1)) <= axis.days;
             y += years{1}) {
            ticks.emplace_back(axis.at(secondsOf(y / January / 1)),
                               std::to_string(static_cast<int>(y)));
        }
    } else {
        // 30.44 days is the mean length of a month. A record of 365 days spans 11.99 months and
        // gets a tick every month; one of 730 days spans 23.98 and gets one every second month.
        const double monthsSpanned = axis.days / 30.44;
        const int every = monthsSpanned <= 12   ? 1
                          : monthsSpanned <= 24 ? 2
                          : monthsSpanned <= 36 ? 3
                                                : 6;
        year_month month = first.year() / first.month() + months{1};
        for (; axis.at(secondsOf(month / 1)) <= axis.days; month += months{1}) {
            // Months are counted from January as zero, so the ticks keep to the same calendar
            // months wherever the record starts. With every third month they fall in January,
            // April, July and October.
            if ((static_cast<unsigned>(month.month()) - 1) % static_cast<unsigned>(every) != 0) {
                continue;
            }
            const std::string text = formatDate(secondsOf(month / 1));
            // Keeps the year and the month, as in 2004-05; the day would be the first in each
            // label.
            ticks.emplace_back(axis.at(secondsOf(month / 1)), text.substr(0, 7));
        }
    }
    fig.setXLabelled(0.0, axis.days, ticks,
                     "Date (the record from " + formatDate(axis.origin) + ")");
}

std::string hydrographFigure(const YieldResult& result, const TimeAxis& axis) {
    Figure fig("flow-hydrograph", figureWidth, 300, "Discharge of the flow record");
    std::vector<double> discharge;
    double qHi = 0.0;
    // Steps without a discharge keep their place in the vector, because timeSeries pairs values
    // with steps by position. They are left out of the maximum.
    for (const FlowStep& step : result.record.steps) {
        discharge.push_back(step.discharge);
        if (!step.gap()) {
            qHi = std::max(qHi, step.discharge);
        }
    }
    const double top = result.surveyTopDischarge;
    // The survey's top discharge is shown only below twice the record's peak, as a higher one
    // would press the hydrograph flat against the axis. With a peak of 40, a top of 70 is drawn
    // and the y axis reaches up to it, while a top of 90 is dropped. An infinite or NaN top is
    // dropped too.
    const bool showTop = std::isfinite(top) && top > 0.0 && top < 2.0 * qHi;
    setTimeAxis(fig, axis);
    fig.setY(0.0, std::max(qHi > 0.0 ? qHi : 1.0, showTop ? top : 0.0), "Discharge (m3/s)");
    const Stroke stroke{palette::blue, 1.2, ""};
    timeSeries(fig, axis, result.record.steps, discharge, stroke, " class=\"hydrograph\"");
    // A record of dates alone holds daily means; one with times of day, readings that each stand
    // for the time to the next.
    fig.legend({result.record.datesOnly ? "daily mean discharge"
                                        : "discharge of each reading, until the next",
                stroke, true, false, ""});
    if (showTop) {
        const Stroke topStroke{palette::vermillion, 1.4, "6 3"};
        fig.line({0.0, top}, {axis.days, top}, topStroke,
                 " class=\"survey-top\"" + numberAttribute("data-discharge", top));
        fig.legend({"the survey's top discharge, " + printedNumber(top) + " m3/s", topStroke, true,
                    false, ""});
    }
    // The largest sampled and gauged discharges: above them the loads and the roughness rest on
    // no measurement.
    for (const auto& [measured, what, cls] :
         {std::tuple{result.largestSampledDischarge, "the largest sampled discharge",
                     "sampled-top"},
          std::tuple{result.largestGaugedDischarge, "the largest gauged discharge",
                     "gauged-top"}}) {
        if (std::isfinite(measured) && measured > 0.0 && measured < 2.0 * qHi) {
            // One side is turned into a std::string so that the text is compared; == between two
            // character pointers would compare addresses.
            const Stroke stroke{cls == std::string("sampled-top") ? palette::bluishGreen
                                                                  : palette::reddishPurple,
                                1.4, "2 3"};
            fig.line({0.0, measured}, {axis.days, measured}, stroke,
                     " class=\"" + std::string(cls) + "\"" +
                         numberAttribute("data-discharge", measured));
            fig.legend({std::string(what) + ", " + printedNumber(measured) + " m3/s", stroke, true,
                        false, ""});
        }
    }
    markBeyondSurvey(fig, axis, result);
    markTime(fig, axis, result);
    return fig.svg();
}

std::string capacityFigure(const YieldResult& result, const TimeAxis& axis) {
    const FormulaCapacities& run = result.capacities.front();
    const std::string name = formulaName(run.slug);
    std::vector<double> bare; // at each step
    // One value for each step, gaps included, so that positions still match the steps in
    // timeSeries. Index 0 is the formula that capacities.front() names.
    for (std::size_t i = 0; i < result.record.steps.size(); ++i) {
        bare.push_back(result.bareCapacity(0, i));
    }
    Figure fig("flow-capacity", figureWidth, 240,
               "Bare-bed transport capacity of " + name + " over the flow record");
    double gHi = 0.0;
    for (const double g : bare) {
        if (!std::isnan(g)) {
            gHi = std::max(gHi, g);
        }
    }
    setTimeAxis(fig, axis);
    fig.setY(0.0, gHi > 0.0 ? gHi : 1.0, "Transport capacity (kg/s)");
    const Stroke stroke{slugColour(run.slug), 1.2, ""};
    timeSeries(fig, axis, result.record.steps, bare, stroke,
               " class=\"capacity\"" + textAttribute("data-formula", run.slug));
    fig.legend({name + " bare bed (the run's formula)", stroke, true, false, ""});
    markBeyondSurvey(fig, axis, result);
    markTime(fig, axis, result);
    return fig.svg();
}

std::string cumulativeFigure(const YieldResult& result, const TimeAxis& axis) {
    Figure fig("flow-cumulative", figureWidth, 300,
               "Cumulative bare-bed load over the flow record");
    std::vector<std::vector<double>> sums;
    double total = 0.0;
    for (std::size_t f = 0; f < result.capacities.size(); ++f) {
        std::vector<double> sum;
        double carried = 0.0;
        for (std::size_t i = 0; i < result.record.steps.size(); ++i) {
            // The running sum is stored after each step: step loads of 2, 0 and 3 t give 2, 2 and
            // 5. The last value then serves as the formula's total, and the largest total over the
            // formulas sets the y axis.
            carried += result.stepLoad(f, i).bare;
            sum.push_back(carried);
        }
        total = std::max(total, carried);
        sums.push_back(std::move(sum));
    }
    setTimeAxis(fig, axis);
    fig.setY(0.0, total > 0.0 ? total : 1.0, "Load since the start of the record (t)");
    fig.separateThousandsOnY();
    for (std::size_t f = 0; f < sums.size() && f < result.capacities.size(); ++f) {
        const std::string& slug = result.capacities[f].slug;
        const Stroke stroke{slugColour(slug), f == 0 ? 2.2 : 1.4, ""};
        // The load does not grow through a gap: the line is drawn across it.
        std::vector<Point> line;
        for (std::size_t i = 0; i < result.record.steps.size() && i < sums[f].size(); ++i) {
            // A sum is placed at the end of its step, because only then has the whole load of the
            // step passed. The point at zero is added in front afterwards, so daily loads of 2, 0
            // and 3 t run through (0, 0), (1, 2), (2, 2) and (3, 5).
            line.emplace_back(
                axis.at(result.record.steps[i].start + result.record.steps[i].duration),
                sums[f][i]);
        }
        if (!line.empty()) {
            line.insert(line.begin(), Point{0.0, 0.0});
        }
        fig.polyline(line, stroke,
                     " class=\"cumulative\"" + textAttribute("data-formula", slug) +
                         numberAttribute("data-total", sums[f].empty() ? 0.0 : sums[f].back()));
        fig.legend(
            {formulaName(slug) + (f == 0 ? " (the run's formula)" : ""), stroke, true, false, ""});
    }
    markTime(fig, axis, result);
    return fig.svg();
}

// A bar from 0 to `height` between x0 and x1 (data units): a vertical line as wide as the bar.
void bar(Figure& fig, double x0, double x1, double height, Stroke stroke,
         const std::string& extra) {
    // The width is measured through the figure's x scale, so the x axis must be set before a bar
    // is drawn. The lower limit of 1 keeps a bar of zero width visible. The stroke is a copy, so
    // the caller can use its own again for the next bar.
    stroke.width = std::max(1.0, std::fabs(fig.x(x1) - fig.x(x0)));
    const double middle = 0.5 * (x0 + x1);
    fig.line({middle, 0.0}, {middle, height}, stroke, extra);
}

std::string classFigure(const YieldResult& result) {
    const FormulaCapacities& run = result.capacities.front();
    const std::string name = formulaName(run.slug);
    Figure fig("flow-classes", figureWidth, 300,
               "Bare-bed load of " + name + " per discharge class");
    double qLo = 0.0;
    double qHi = 1.0;
    double loadHi = 0.0;
    if (!result.classes.empty()) {
        // Relies on classes in ascending order of discharge, as the axis runs from the low end of
        // the first to the high end of the last. Without classes it stays at 0 to 1, which still
        // has a width.
        qLo = result.classes.front().low;
        qHi = result.classes.back().high;
    }
    for (const DischargeClass& c : result.classes) {
        // Each class must hold at least one load, the first being that of the run's formula, the
        // only one drawn here.
        loadHi = std::max(loadHi, c.loads.front().bare);
    }
    fig.setX(qLo, qHi, "Discharge (m3/s)");
    fig.setY(0.0, loadHi > 0.0 ? loadHi : 1.0, "Load over the record (t)");
    fig.separateThousandsOnY();
    const Stroke barStroke{slugColour(run.slug), 1.0, ""};
    for (const DischargeClass& c : result.classes) {
        // A class of zero width (a record of one discharge) is drawn one pixel wide.
        std::string loads;
        for (std::size_t f = 0; f < c.loads.size() && f < result.capacities.size(); ++f) {
            const std::string& slug = result.capacities[f].slug;
            // The attributes carry the loads of the other formulas too, though no bar shows them.
            // The temporary string with the attribute name lives until the end of the statement,
            // so its c_str() stays valid during the call.
            loads += numberAttribute(("data-" + slug + "-bare").c_str(), c.loads[f].bare) +
                     numberAttribute(("data-" + slug + "-armour").c_str(), c.loads[f].armour);
        }
        // Five per cent of the class is left free on each side, so neighbouring bars do not touch:
        // a class from 10 to 20 is drawn from 10.5 to 19.5.
        bar(fig, c.low + 0.05 * (c.high - c.low), c.high - 0.05 * (c.high - c.low),
            c.loads.front().bare, barStroke,
            " class=\"class-bar\"" + numberAttribute("data-low", c.low) +
                numberAttribute("data-high", c.high) +
                numberAttribute("data-load", c.loads.front().bare) +
                numberAttribute("data-days", static_cast<double>(c.seconds) / secondsPerDayReal) +
                loads);
    }
    fig.legend(
        {name + " bare bed, load of the class", barStroke, false, false, slugColour(run.slug)});
    // The discharges above the largest sample: the load there is extrapolated.
    const double sampled = result.largestSampledDischarge;
    // Nothing is shaded when the samples reach the top of the axis. With classes from 5 to 50 and
    // a largest sample of 30 the band runs from 30 to 50; with a largest sample of 2 it starts at
    // 5, the lower end of the axis, and covers all of it.
    if (std::isfinite(sampled) && sampled < qHi) {
        fig.band(std::max(sampled, qLo), qHi, palette::bluishGreen,
                 "above the largest sampled discharge, " + printedNumber(sampled) + " m3/s");
    }
    const double gauged = result.largestGaugedDischarge;
    // A single line cannot be cut to the axis as the band above is, so it is drawn only when it
    // lies strictly inside.
    if (std::isfinite(gauged) && gauged > qLo && gauged < qHi) {
        const Stroke mark{palette::reddishPurple, 1.4, "2 3"};
        fig.line({gauged, fig.yLo()}, {gauged, fig.yHi()}, mark,
                 " class=\"gauged-top\"" + numberAttribute("data-discharge", gauged));
        fig.legend({"the largest gauged discharge, " + printedNumber(gauged) + " m3/s", mark, true,
                    false, ""});
    }
    // Read from the first summary, which must therefore belong to the same formula as the bars.
    // NaN leaves out the line, its label and the legend entry.
    const double effective = result.summaries.front().bare.effectiveDischarge;
    if (!std::isnan(effective)) {
        const Stroke mark{palette::vermillion, 2.0, "6 3"};
        fig.line({effective, fig.yLo()}, {effective, fig.yHi()}, mark,
                 " id=\"effective-discharge\"" + numberAttribute("data-discharge", effective));
        fig.verticalLabel(effective, "effective discharge " + printedNumber(effective) + " m3/s",
                          palette::vermillion);
        fig.legend({"effective discharge (the class of the largest load)", mark, true, false, ""});
    }
    return fig.svg();
}

// The hydrological year by the calendar year in which it ends.
int endYear(const YieldYear& year) {
    // One second is taken off so that a year ending at the midnight of a new year is not named
    // after it. A year from 1 January 2004 to 1 January 2005 gives 31 December 2004 and so 2004;
    // one ending on 1 October 2004 gives 30 September 2004, the same number.
    const std::string date = formatDate(year.end - 1);
    return std::stoi(date.substr(0, 4));
}

std::string yearFigure(const YieldResult& result, const BootstrapResult* bands) {
    Figure fig("flow-years", figureWidth, 300, "Bare-bed load per hydrological year");
    double loadHi = 0.0;
    for (const YieldYear& year : result.years) {
        for (const BedLoads& load : year.loads) {
            loadHi = std::max(loadHi, load.bare);
        }
    }
    // The upper ends of the bands can lie above the bars, so they count for the y axis as well. A
    // band whose p95 is NaN leaves the maximum as it was.
    if (bands != nullptr) {
        for (const Band& band : bands->years) {
            loadHi = std::isnan(band.p95) ? loadHi : std::max(loadHi, band.p95);
        }
    }
    const int first = result.years.empty() ? 0 : endYear(result.years.front());
    const int last = result.years.empty() ? 0 : endYear(result.years.back());
    // Kept in 1 to 12 because it indexes monthNames when the axis title is put together.
    const unsigned month = std::clamp(result.options.yearStartMonth, 1u, 12u);
    std::vector<std::pair<double, std::string>> years;
    for (int y = first; y <= last; ++y) {
        years.emplace_back(y, "WY " + std::to_string(y));
    }
    // Each year is centred on its number and has one unit of width, hence the half unit at both
    // ends. The bars take 0.8 of it and the rest separates the years.
    fig.setXLabelled(first - 0.5, last + 0.5, years,
                     std::string("Hydrological year (WY) from 1 ") + monthNames[month - 1] +
                         ", named by the year in which it ends");
    fig.setY(0.0, loadHi > 0.0 ? loadHi : 1.0, "Load of the year (t)");
    fig.separateThousandsOnY();
    const std::size_t formulas = result.capacities.size();
    const double groupWidth = 0.8;
    // The bars of a year share the group evenly. With two formulas each is 0.4 wide, and for 2004
    // they run from 2003.6 to 2004.0 and from 2004.0 to 2004.4. The test avoids a division by zero
    // when there are no formulas.
    const double width = formulas == 0 ? groupWidth : groupWidth / static_cast<double>(formulas);
    bool anyIncomplete = false;
    for (const YieldYear& year : result.years) {
        const double left = endYear(year) - 0.5 * groupWidth;
        const bool complete = year.complete();
        anyIncomplete = anyIncomplete || !complete;
        for (std::size_t f = 0; f < formulas && f < year.loads.size(); ++f) {
            const std::string& slug = result.capacities[f].slug;
            const Stroke stroke{slugColour(slug), 1.0, complete ? "" : incompleteStroke.dash};
            const double x0 = left + static_cast<double>(f) * width;
            bar(fig, x0, x0 + width, year.loads[f].bare, stroke,
                std::string(" class=\"") + (complete ? "year-bar" : "year-bar incomplete") + "\"" +
                    textAttribute("data-formula", slug) +
                    textAttribute("data-start", formatDate(year.start)) +
                    numberAttribute("data-load", year.loads[f].bare) +
                    numberAttribute("data-days",
                                    static_cast<double>(year.dataSeconds) / secondsPerDayReal) +
                    (complete ? std::string()
                              : std::string(" stroke-opacity=\"") + incompleteOpacity + "\""));
        }
    }
    // The band of each year's load over the draws of the bootstrap, across the bar of the one
    // calibrated formula.
    if (bands != nullptr && formulas == 1) {
        const Stroke whisker{palette::vermillion, 1.6, ""};
        // Bands belong to years by position, so both lists must be in the same order; the second
        // bound covers a shorter list of bands.
        for (std::size_t y = 0; y < result.years.size() && y < bands->years.size(); ++y) {
            const Band& band = bands->years[y];
            // A year for which no draw gave a load has no percentiles to place.
            if (band.draws == 0) {
                continue;
            }
            // With a single formula the bar spans 0.4 on either side of the year's number, so this
            // x is the middle of the bar.
            const auto x = static_cast<double>(endYear(result.years[y]));
            fig.line({x, band.p05}, {x, band.p95}, whisker,
                     " class=\"year-band\"" + numberAttribute("data-p05", band.p05) +
                         numberAttribute("data-p95", band.p95));
            for (const double end : {band.p05, band.p95}) {
                fig.line({x - 0.1, end}, {x + 0.1, end}, whisker);
            }
        }
        // Counts all draws of the bootstrap; a single band can rest on fewer, as its own count
        // tells.
        fig.legend({"5 to 95 % of " + std::to_string(bands->draws.size()) + " draws", whisker, true,
                    false, ""});
    }
    for (std::size_t f = 0; f < formulas; ++f) {
        const std::string& slug = result.capacities[f].slug;
        fig.legend(
            {formulaName(slug), Stroke{slugColour(slug), 1.0, ""}, false, false, slugColour(slug)});
    }
    if (anyIncomplete) {
        fig.legend({"incomplete year", incompleteStroke, true, false, ""});
    }
    return fig.svg();
}

std::string summaryText(const YieldResult& result, const BootstrapResult* bands) {
    const FlowRecord& record = result.record;
    std::ostringstream text;
    // first and last need a record with at least one step, which flowRecordSection makes sure of
    // before it calls this function.
    const FlowStep& first = result.record.steps.front();
    const FlowStep& last = result.record.steps.back();
    std::size_t gapSteps = 0;
    for (const FlowStep& step : result.record.steps) {
        gapSteps += step.gap() ? 1 : 0;
    }
    // The span names the day on which the last step starts, not its end: three daily steps from
    // 2004-05-01 read as 2004-05-01 to 2004-05-03, although the time axis is 3 days long.
    text << "<p id=\"flow-record-span\">The flow record <code>" << escapeXml(record.fileName)
         << "</code> (column <code>" << escapeXml(record.column) << "</code>) runs from "
         << formatDate(first.start) << " to " << formatDate(last.start) << " in "
         << result.record.steps.size() << " steps, "
         << numberText(static_cast<double>(result.dataSeconds) / secondsPerDayReal)
         << " days of them with a discharge. It has " << gapSteps << " steps without one ("
         << record.gapValues << " values that are not a number, " << record.missingDates
         << " missing dates), shaded in the figures; they carry no load. " << result.completeYears
         << " of its " << result.years.size() << " hydrological years are complete.</p>\n";

    text << "<p id=\"flow-record-basis\">";
    // The basis was chosen when the means were computed and is only put into words here, so these
    // sentences must change together with that computation.
    if (result.meanAnnualBasis == MeanAnnualBasis::completeYears) {
        text << "The mean annual load is the mean of the " << result.completeYears
             << " complete hydrological years";
    } else {
        text << "No hydrological year is complete: the mean annual load is the record's load "
                "scaled from its days with a discharge to "
             << numberText(daysPerMeanYear) << " days";
    }
    text << ". Loads are dry mass in tonnes; the effective discharge is the middle of the "
            "discharge class that carries the largest load, of "
         << result.classes.size() << " classes of equal width.</p>\n";

    text << "<table id=\"flow-record-loads\" class=\"numbers\">\n<thead><tr><th>Formula</th>"
            "<th>Mean annual load, bare bed</th><th>Mean annual load, armoured bed</th>"
            "<th>Effective discharge (bare bed)</th><th>Half the load at or below</th>"
            "<th>Threshold discharge</th></tr>\n<tr class=\"units\"><th></th><th>t/yr</th>"
            "<th>t/yr</th><th>m<sup>3</sup>/s</th><th>m<sup>3</sup>/s</th><th>m<sup>3</sup>/s"
            "</th></tr></thead>\n<tbody>\n";
    // The row's attribute holds the bare-bed mean in full precision for scripts, while the cells
    // show the printed form.
    for (const FormulaSummary& s : result.summaries) {
        text << "<tr" << textAttribute("data-formula", s.slug)
             << numberAttribute("data-mean-annual-bare", s.bare.meanAnnual) << "><td>"
             << escapeXml(formulaName(s.slug)) << "</td><td>" << numberText(s.bare.meanAnnual)
             << "</td><td>" << numberText(s.armour.meanAnnual) << "</td><td>"
             << dischargeHtml(s.bare.effectiveDischarge) << "</td><td>"
             << dischargeHtml(s.bare.halfLoadDischarge) << "</td><td>"
             << dischargeHtml(s.thresholdDischarge) << "</td></tr>\n";
    }
    text << "</tbody>\n</table>\n";
    if (bands != nullptr) {
        // Picks the mean annual load out of the bands by the name of its quantity, and writes
        // nothing when no draw gave one. The paragraph has a fixed id, so it relies on the list
        // holding that quantity once.
        for (const Band& band : bands->bands) {
            if (band.quantity != "mean_annual_t" || band.draws == 0) {
                continue;
            }
            // Two counts appear in this text: all draws of the bootstrap, and those among them
            // that gave a mean annual load, on which the percentiles rest.
            text << "<p id=\"flow-record-band\"" << numberAttribute("data-p05", band.p05)
                 << numberAttribute("data-p50", band.p50) << numberAttribute("data-p95", band.p95)
                 << ">The bootstrap of the calibration (" << bands->draws.size()
                 << " draws of the sampling groups and the gaugings, each refitted): mean annual "
                    "load "
                 << numberText(band.p50) << " t/yr, 5 to 95 % " << numberText(band.p05) << " to "
                 << numberText(band.p95) << " t/yr over " << band.draws
                 << " draws that give one; the bars of the years carry their bands.</p>\n";
        }
    }
    return text.str();
}

std::string figureBlock(const std::string& svg, const std::string& caption) {
    // Both parts are inserted as markup without escaping, so a caller must escape any name it puts
    // into the caption.
    return "<figure>\n" + svg + "<figcaption>" + caption + "</figcaption>\n</figure>\n";
}

} // namespace

// bands may be null, in which case the section is written without the bootstrap paragraph and the
// year bars without whiskers.
PageSection flowRecordSection(const YieldResult& result, const BootstrapResult* bands) {
    PageSection section;
    section.id = "flow-record";
    section.title = "Loads over the flow record";
    // The code below takes the first step, capacity and summary unchecked, so this test has to
    // come before it. The id and the title are already set, so that the page still gets a section
    // that says why it is empty.
    if (result.record.steps.empty() || result.capacities.empty() || result.summaries.empty()) {
        section.html = "<p>The flow record holds no step to carry a load.</p>\n";
        return section;
    }
    const TimeAxis axis = timeAxisOf(result.record.steps);
    // Escaped once here, because it goes into the captions as HTML; the figures and the table get
    // the slug and look up the name themselves.
    const std::string runName = escapeXml(formulaName(result.capacities.front().slug));
    std::string html = summaryText(result, bands);
    const bool measured = std::isfinite(result.largestSampledDischarge) ||
                          std::isfinite(result.largestGaugedDischarge);
    // Both figures go into one block, built on the same axis, so that a peak of discharge stands
    // above the capacity it causes.
    html += figureBlock(hydrographFigure(result, axis) + capacityFigure(result, axis),
                        "The discharge of each step and the bare-bed capacity of " + runName +
                            " at it, on one time axis; the dashed lines mark the start of each "
                            "hydrological year" +
                            (measured ? std::string("; the dotted lines the largest sampled and "
                                                    "gauged discharges, above which the loads "
                                                    "and the roughness rest on no measurement.")
                                      : std::string(".")));
    html += figureBlock(cumulativeFigure(result, axis),
                        "The bare-bed load carried since the start of the record by each formula; "
                        "it stays level through a gap.");
    html += figureBlock(classFigure(result),
                        "The bare-bed load of " + runName +
                            " in each discharge class over the whole record" +
                            (std::isfinite(result.largestSampledDischarge)
                                 ? std::string("; the shaded classes lie above the largest sampled "
                                               "discharge, where the load is extrapolated.")
                                 : std::string(".")));
    html += figureBlock(yearFigure(result, bands),
                        "The bare-bed load of each formula in each hydrological year; a year the "
                        "record does not cover whole is drawn lighter and striped.");
    section.html = std::move(html);
    return section;
}

void addFlowRecord(RunRecord& run, const YieldResult& loads, const std::string& beyondSurvey,
                   const SectionStudy& study, const BootstrapResult* bands) {
    // An empty text means that there is nothing to warn of. Otherwise it has to be a sentence
    // without its full stop, since the banner continues it with one.
    if (!beyondSurvey.empty()) {
        bool large = false;
        for (const FormulaSummary& s : loads.summaries) {
            // One formula is enough, on the bare or the armoured bed, if more than 1 % of its load
            // is carried above the survey. A share of 0.03 raises the banner, one of 0.008 does
            // not.
            large = large || s.bare.shareBeyondSurvey > 0.01 || s.armour.shareBeyondSurvey > 0.01;
        }
        if (large) {
            run.banners.push_back(beyondSurvey +
                                  ". These loads rest on a section drawn beyond its survey: "
                                  "extend the survey or read them as a bound.");
        }
    }
    // The water surface at the record's largest discharge is worked out from the section study and
    // kept in the run. A largest discharge of zero or NaN fails the test and leaves recordLargest
    // as it was.
    if (loads.largestDischarge > 0.0) {
        const SectionState largest = study.stateAt(loads.largestDischarge);
        run.recordLargest =
            WaterSurface{loads.largestDischarge, largest.wse, largest.leftEdge, largest.rightEdge};
    }
    // Appended to the sections already there, and done even for an empty record, whose section
    // then holds only a short notice.
    run.extraSections.push_back(flowRecordSection(loads, bands));
}

} // namespace tallorn::report
