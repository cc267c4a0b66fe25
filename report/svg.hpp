#pragma once

// A small drawing module for the run report: linear scales, axes with ticks at round numbers,
// polylines and markers, and text escaped for XML. It writes SVG as well-formed XML that can
// stand inline in an XHTML page; it knows nothing about hydraulics.

#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallorn::report {

// Replaces the five characters that XML reserves (& < > " ') by their entities, and every byte
// that is not part of well-formed UTF-8 (or is a control character XML does not allow) by the
// replacement character U+FFFD, so that text from any file keeps the page well-formed.
std::string escapeXml(std::string_view text);

// Ticks at round numbers: multiples of a step of 1, 2 or 5 times a power of ten, chosen so that
// the range holds at most `maxIntervals` steps. A zero-width range [v, v] is widened to
// v -/+ 10^floor(log10|v|) (-/+ 1 for v = 0) first.
struct Ticks {
    double lo = 0.0; // the range the ticks cover (after widening)
    double hi = 0.0;
    double step = 0.0;                     // 1, 2 or 5 times 10^exponent
    int decimals = 0;                      // decimals that print every tick exactly
    std::vector<double> values;            // the multiples of step from axisLo to axisHi, ascending
    double axisLo = 0.0;                   // lo rounded down to a multiple of step
    double axisHi = 0.0;                   // hi rounded up to a multiple of step
    std::string label(double value) const; // a tick value with `decimals` decimals
    // Decade ticks of a logarithmic axis (decadeTicks): `step` counts decades, and a label is
    // written in full from 0.001 to 1000 and as 1e-4, 1e5 beyond.
    bool logarithmic = false;
    // Thousands separated by commas in the labels (12,500), for loads in tonnes.
    bool thousands = false;
    // Labels of their own, one per value (dates, named categories); empty: the numbers.
    std::vector<std::string> names;
};
Ticks roundTicks(double lo, double hi, int maxIntervals = 6);

// Ticks of a logarithmic axis at powers of ten: the range rounded out to whole decades, a tick
// every `step` decades (1, 2, 5, 10, ... so that at most `maxIntervals` steps span it), the
// first on a multiple of the step. A range within one power of ten, [10^k, 10^k], is widened to
// [10^(k-1), 10^(k+1)]. Both bounds must be finite and above zero, otherwise
// Failure(rejectedInput): values at or below zero have no place on the axis, and the caller
// draws them at its bottom edge.
Ticks decadeTicks(double lo, double hi, int maxIntervals = 10);

// Maps [d0, d1] onto [r0, r1] linearly; a zero-width domain maps everything to the middle.
class LinearScale {
public:
    LinearScale() = default;
    LinearScale(double d0, double d1, double r0, double r1) : d0_(d0), d1_(d1), r0_(r0), r1_(r1) {}
    double operator()(double v) const;

private:
    double d0_ = 0.0, d1_ = 1.0, r0_ = 0.0, r1_ = 1.0;
};

// The colour-blind-safe palette of Okabe and Ito (2008).
namespace palette {
inline constexpr const char* black = "#000000";
inline constexpr const char* orange = "#E69F00";
inline constexpr const char* skyBlue = "#56B4E9";
inline constexpr const char* bluishGreen = "#009E73";
inline constexpr const char* yellow = "#F0E442";
inline constexpr const char* blue = "#0072B2";
inline constexpr const char* vermillion = "#D55E00";
inline constexpr const char* reddishPurple = "#CC79A7";
inline constexpr const char* grey = "#999999";
} // namespace palette

// How a line is drawn.
struct Stroke {
    std::string colour = palette::black;
    double width = 1.5;
    std::string dash; // SVG stroke-dasharray, empty for a solid line
};

// One entry of a legend: a line sample, a marker, a filled swatch, or any mix of them.
struct LegendEntry {
    std::string label;
    Stroke stroke;
    bool line = true;
    bool marker = false;
    std::string fill; // swatch colour; empty for none
};

using Point = std::pair<double, double>; // data coordinates (x, y)

// One chart: a plot area with an x and a y axis at round-number ticks, drawn content in data
// coordinates, and a legend below the axis titles. Attributes passed in `extra` are written
// as they are (the caller escapes their values).
class Figure {
public:
    // `id` names the figure within the page (its clip path); width and plot height in px.
    Figure(std::string id, double width, double plotHeight, std::string title);

    // The data range of each axis; the axis spans it rounded out to whole ticks.
    void setX(double lo, double hi, std::string title);
    void setY(double lo, double hi, std::string title);
    // A logarithmic y axis over [lo, hi] (both above zero) with ticks at the decades; y(v) then
    // takes v > 0 only.
    void setLogY(double lo, double hi, std::string title);
    // A logarithmic x axis over [lo, hi] (both above zero) with ticks at the decades; x(v) then
    // takes v > 0 only.
    void setLogX(double lo, double hi, std::string title);
    // An x axis over exactly [lo, hi] with ticks of its own, each a position and its label
    // (dates of a time axis, named categories).
    void setXLabelled(double lo, double hi,
                      const std::vector<std::pair<double, std::string>>& ticks, std::string title);
    // Thousands separated in the labels of the y axis; after setY.
    void separateThousandsOnY() { yTicks_.thousands = true; }
    double x(double v) const { return xLog_ ? xScale_(std::log10(v)) : xScale_(v); }
    double y(double v) const { return yLog_ ? yScale_(std::log10(v)) : yScale_(v); }
    double xLo() const { return xTicks_.axisLo; }
    double xHi() const { return xTicks_.axisHi; }
    double yLo() const { return yTicks_.axisLo; }
    double yHi() const { return yTicks_.axisHi; }

    void polyline(const std::vector<Point>& points, const Stroke& stroke,
                  const std::string& extra = "");
    void line(Point from, Point to, const Stroke& stroke, const std::string& extra = "");
    // A closed area through `points` in data coordinates, filled with `fill` at `opacity` and
    // without an outline, clipped to the plot area below the lines and markers drawn after it.
    void polygon(const std::vector<Point>& points, const std::string& fill, double opacity,
                 const std::string& extra = "");
    void marker(Point at, const std::string& colour, double radius = 3.0,
                const std::string& extra = "");
    // A light band (the colour at 22 % opacity) over the whole plot height between two x values,
    // with an optional caption in
    // the strip above the plot area.
    void band(double x0, double x1, const std::string& fill, const std::string& caption);
    // A label beside a vertical line at x, written upwards and ending near the top of the plot.
    void verticalLabel(double xValue, const std::string& text, const std::string& colour);
    void legend(const LegendEntry& entry) { legend_.push_back(entry); }

    // The finished <svg> element.
    std::string svg() const;

private:
    // The points in pixels, "x,y x,y ...", for the points attribute of a polyline or polygon.
    std::string pointList(const std::vector<Point>& points) const;

    std::string id_;
    double width_;
    double plotHeight_;
    std::string title_;
    double left_ = 78.0, right_ = 24.0, top_ = 44.0; // margins around the plot area, px
    Ticks xTicks_, yTicks_;
    // Each scale maps log10 of the value on a logarithmic axis.
    LinearScale xScale_, yScale_;
    bool xLog_ = false;
    bool yLog_ = false;
    std::string xTitle_, yTitle_;
    std::string back_;  // drawn below the grid (bands)
    std::string body_;  // drawn above the grid, clipped to the plot area
    std::string front_; // labels, not clipped
    std::vector<LegendEntry> legend_;
};

} // namespace tallorn::report
