/*
 * Builds a chart as SVG text. An axis setter turns a data range into ticks and a linear pixel
 * scale; the drawing calls run data coordinates through the scales at once and append finished
 * markup to one of three strings, back_, body_ or front_. svg() then joins those strings with the
 * grid, frame, tick labels and legend. Because pixels are fixed when a drawing call is made, the
 * axes have to be set first: changing one later moves the ticks but not the content already drawn.
 * Numbers are formatted in the classic locale, and titles, captions and labels pass through
 * escapeXml.
 */
#include "report/svg.hpp"

#include "util/error.hpp"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace tallorn::report {

namespace {

// Average advance of one character of the 12 px sans-serif labels, px: enough to keep legend
// entries and captions apart without measuring the font.
constexpr double charWidth = 6.6;
constexpr double legendRowHeight = 20.0;
constexpr double xAxisBand = 52.0; // tick labels and the x-axis title below the plot, px

// A new stream takes the global locale, which may write a decimal comma or group digits. In SVG a
// comma separates coordinates, so numbers are formatted in the classic locale whatever the program
// has set.
std::ostringstream classicStream() {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    return out;
}

// A pixel coordinate: two decimals are finer than any screen or printer.
std::string px(double v) {
    std::ostringstream out = classicStream();
    out << std::fixed << std::setprecision(2) << v;
    return out.str();
}

// Starts with a space so that it can follow the closing quote of the attribute before it. Colour
// and dash are written as given and must already be valid attribute text.
std::string strokeAttributes(const Stroke& s) {
    std::string a = " stroke=\"" + s.colour + "\" stroke-width=\"" + px(s.width) + "\"";
    if (!s.dash.empty()) {
        a += " stroke-dasharray=\"" + s.dash + "\"";
    }
    return a;
}

// Multiplies up in whole powers, which a double holds exactly up to 10^22, and divides once for a
// negative exponent. power10(-3) is therefore 1/1000 with a single rounding, not three accumulated
// ones.
double power10(int exponent) {
    double p = 1.0;
    for (int i = 0; i < std::abs(exponent); ++i) {
        p *= 10.0;
    }
    return exponent < 0 ? 1.0 / p : p;
}

} // namespace

namespace {

// The length of the well-formed UTF-8 sequence at text[i] that XML 1.0 allows, or 0.
std::size_t validSequence(std::string_view text, std::size_t i) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and fail
    // the range comparisons below.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) {
        return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' ? 1 : 0;
    }
    std::size_t length = 0;
    unsigned int code = 0;
    // The lead byte gives the length and the top bits of the code point. 0x80 to 0xBF are
    // continuation bytes, 0xC0 and 0xC1 could only start overlong forms, and 0xF5 upwards would
    // pass U+10FFFF, so these fall through to 0.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        code = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        code = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        code = c & 0x07u;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is rejected before its missing bytes are read.
    if (i + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0u) != 0x80u) {
            return 0;
        }
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC, the
        // euro sign.
        code = (code << 6) | (byte(i + k) & 0x3Fu);
    }
    // A code point must use its shortest form: E0 80 80 has the right bit pattern but decodes to
    // 0, below 0x800, and is refused.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    const bool notCharacter = code == 0xFFFE || code == 0xFFFF || code > 0x10FFFF;
    return overlong || surrogate || notCharacter ? 0 : length;
}

} // namespace

std::string escapeXml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = validSequence(text, i);
        if (length == 0) {
            // Only one byte is skipped, so whatever follows is judged afresh. For E2 82 followed
            // by '<', the two stray bytes give one replacement character each and the '<' is still
            // escaped.
            out += "\xEF\xBF\xBD"; // U+FFFD, the replacement character
            ++i;
            continue;
        }
        if (length > 1) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        const char c = text[i++];
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string Ticks::label(double value) const {
    std::ostringstream out = classicStream();
    if (logarithmic) {
        // Rounded rather than truncated, since log10 of a power of ten may come out a hair below
        // the whole number. 0.01 gives exponent -2 and prints with two decimals as 0.01; 100000
        // gives 5 and prints as 1e5. The value must be above zero.
        const int exponent = static_cast<int>(std::lround(std::log10(value)));
        if (exponent >= -3 && exponent <= 3) {
            out << std::fixed << std::setprecision(std::max(0, -exponent)) << value;
        } else {
            out << "1e" << exponent;
        }
        return out.str();
    }
    out << std::fixed << std::setprecision(decimals) << value;
    std::string text = out.str();
    // Text made up of nothing but '-', '0' and '.' is a zero, perhaps a negative one: -0.04 at one
    // decimal prints as -0.0 and is rewritten as 0.0.
    if (text.find_first_not_of("-0.") == std::string::npos) {
        text = decimals > 0 ? "0." + std::string(static_cast<std::size_t>(decimals), '0') : "0";
    }
    if (thousands) {
        // A comma before every third digit of the whole part, counted from its end.
        const std::size_t digitsStart = text[0] == '-' ? 1 : 0;
        std::size_t end = text.find('.');
        if (end == std::string::npos) {
            end = text.size();
        }
        // Works from the right, so an insertion never shifts the positions still to be visited.
        // 1234567 becomes 1234,567 and then 1,234,567. The strict comparison prevents a comma in
        // front of the first digit: 500 and -500 stay as they are.
        for (std::size_t at = end; at > digitsStart + 3; at -= 3) {
            text.insert(at - 3, ",");
        }
    }
    return text;
}

// Finds the smallest step of 1, 2 or 5 times a power of ten that is no shorter than the range
// divided by maxIntervals, then rounds the range out to it. For 0 to 7 with 6 intervals the raw
// step is 1.17, the chosen step 2, and the ticks run 0, 2, 4, 6, 8.
Ticks roundTicks(double lo, double hi, int maxIntervals) {
    if (hi < lo) {
        std::swap(lo, hi);
    }
    // A zero-width range would make the raw step 0 and its logarithm infinite. 250 to 250 is
    // widened by 10^2 on both sides, to 150 to 350.
    if (hi == lo) {
        const double half =
            lo == 0.0 ? 1.0 : power10(static_cast<int>(std::floor(std::log10(std::fabs(lo)))));
        lo -= half;
        hi += half;
    }
    Ticks t;
    t.lo = lo;
    t.hi = hi;
    const double raw = (hi - lo) / std::max(1, maxIntervals);
    int exponent = static_cast<int>(std::floor(std::log10(raw)));
    int mantissa = 10;
    for (const int m : {1, 2, 5, 10}) {
        // The tolerance accepts a candidate that falls short of the raw step by rounding alone;
        // otherwise a range that divides evenly could jump to the next larger step.
        if (m * power10(exponent) >= raw * (1.0 - 1e-12)) {
            mantissa = m;
            break;
        }
    }
    // Ten times a power is one times the next. For a raw step of 0.7 the exponent moves from -1 to
    // 0, so the step is 1 and the labels get no needless decimal.
    if (mantissa == 10) {
        mantissa = 1;
        exponent += 1;
    }
    t.step = mantissa * power10(exponent);
    t.decimals = std::max(0, -exponent);
    // A tick is the integer k times the step, computed as k * mantissa scaled by the power of
    // ten in one division or multiplication, so that 3 x 0.1 prints and compares as 0.3.
    const auto tick = [&](long long k) {
        const auto units = static_cast<double>(k * mantissa);
        return exponent < 0 ? units / power10(-exponent) : units * power10(exponent);
    };
    // The axis spans the range rounded out to whole steps, with a tick at each step; a slack of
    // a millionth of a step lets a bound that is a tick up to rounding count as one.
    const auto first = static_cast<long long>(std::floor(lo / t.step + 1e-6));
    const auto last = static_cast<long long>(std::ceil(hi / t.step - 1e-6));
    for (long long k = first; k <= last; ++k) {
        t.values.push_back(tick(k));
    }
    // There is at least one tick: after the widening lo lies below hi, so first cannot exceed
    // last.
    t.axisLo = t.values.front();
    t.axisHi = t.values.back();
    return t;
}

Ticks decadeTicks(double lo, double hi, int maxIntervals) {
    if (hi < lo) {
        std::swap(lo, hi);
    }
    // The bounds are in order by now, so testing lo alone for being above zero covers both. It has
    // to come before the logarithms, which have no finite value at zero.
    if (!(std::isfinite(lo) && std::isfinite(hi) && lo > 0.0)) {
        throw Failure(FailureKind::rejectedInput,
                      "a logarithmic axis takes a finite range above zero");
    }
    Ticks t;
    t.logarithmic = true;
    t.lo = lo;
    t.hi = hi;
    // A slack of a millionth of a decade lets a bound that is a power of ten up to rounding
    // count as one.
    auto first = static_cast<long long>(std::floor(std::log10(lo) + 1e-6));
    auto last = static_cast<long long>(std::ceil(std::log10(hi) - 1e-6));
    // Both bounds round to the same power of ten, as with 100 to 100. One decade is added on each
    // side, giving 10 to 1000, so that the axis has a width.
    if (first == last) {
        --first;
        ++last;
    }
    const long long decades = last - first;
    const auto intervals = static_cast<long long>(std::max(1, maxIntervals));
    long long step = 1;
    // Tries 1, 2, 5, then 10, 20, 50 and so on until that many decades per step covers the range.
    // With 13 decades and 10 intervals, 1 is too short and 2 fits.
    for (long long scale = 1;; scale *= 10) {
        const long long mantissa = decades <= intervals * scale       ? 1
                                   : decades <= intervals * 2 * scale ? 2
                                   : decades <= intervals * 5 * scale ? 5
                                                                      : 0;
        if (mantissa > 0) {
            step = mantissa * scale;
            break;
        }
    }
    // Round out to multiples of the step, towards minus infinity for negative exponents too.
    const auto floorTo = [step](long long k) { return (k >= 0 ? k : k - step + 1) / step * step; };
    first = floorTo(first);
    // Rounding up is done as rounding down with the sign reversed. With a step of 2, a first of -3
    // becomes -4 and a last of 9 becomes 10, so both ends fall on ticks.
    last = -floorTo(-last);
    t.step = static_cast<double>(step);
    for (long long k = first; k <= last; k += step) {
        t.values.push_back(power10(static_cast<int>(k)));
    }
    t.axisLo = t.values.front();
    t.axisHi = t.values.back();
    return t;
}

// Values outside the domain are extrapolated, not clamped; body content that lands beyond the plot
// is cut by the clip path in svg(). The range may run backwards, which the y axis relies on.
double LinearScale::operator()(double v) const {
    if (d1_ == d0_) {
        return (r0_ + r1_) * 0.5;
    }
    return r0_ + (v - d0_) / (d1_ - d0_) * (r1_ - r0_);
}

Figure::Figure(std::string id, double width, double plotHeight, std::string title)
    : id_(std::move(id)), width_(width), plotHeight_(plotHeight), title_(std::move(title)) {
    // Gives both axes a usable 0 to 1 range, so that the scales and ticks are valid even if no
    // setter is called.
    setX(0.0, 1.0, "");
    setY(0.0, 1.0, "");
}

void Figure::setX(double lo, double hi, std::string title) {
    xTicks_ = roundTicks(lo, hi, 10);
    // The scale spans the rounded-out axis, not the range passed in, so the outer ticks sit
    // exactly on the frame. In a figure 600 px wide the axis runs from 78 to 576.
    xScale_ = LinearScale(xTicks_.axisLo, xTicks_.axisHi, left_, width_ - right_);
    xLog_ = false;
    xTitle_ = std::move(title);
}

void Figure::setLogX(double lo, double hi, std::string title) {
    xTicks_ = decadeTicks(lo, hi, 10);
    // The scale works on exponents, and x() takes the logarithm before calling it. xLog_ and the
    // scale must therefore change together, here and in setX.
    xScale_ =
        LinearScale(std::log10(xTicks_.axisLo), std::log10(xTicks_.axisHi), left_, width_ - right_);
    xLog_ = true;
    xTitle_ = std::move(title);
}

// Replaces yTicks_ as a whole, which also clears the thousands flag.
void Figure::setY(double lo, double hi, std::string title) {
    yTicks_ = roundTicks(lo, hi, 6);
    // The bottom pixel comes first because SVG y coordinates grow downwards; larger values thus
    // appear higher up.
    yScale_ = LinearScale(yTicks_.axisLo, yTicks_.axisHi, top_ + plotHeight_, top_);
    yLog_ = false;
    yTitle_ = std::move(title);
}

void Figure::setLogY(double lo, double hi, std::string title) {
    yTicks_ = decadeTicks(lo, hi, 10);
    yScale_ = LinearScale(std::log10(yTicks_.axisLo), std::log10(yTicks_.axisHi),
                          top_ + plotHeight_, top_);
    yLog_ = true;
    yTitle_ = std::move(title);
}

void Figure::setXLabelled(double lo, double hi,
                          const std::vector<std::pair<double, std::string>>& ticks,
                          std::string title) {
    // Starts from empty ticks so that no values or names of an earlier axis remain.
    xTicks_ = Ticks{};
    xTicks_.lo = lo;
    // An empty or reversed range becomes one unit wide, starting at lo.
    xTicks_.hi = hi > lo ? hi : lo + 1.0;
    xTicks_.axisLo = xTicks_.lo;
    xTicks_.axisHi = xTicks_.hi;
    for (const auto& [at, name] : ticks) {
        // A tick outside the axis is dropped along with its name: svg() pairs values and names by
        // index, so the two lists must stay the same length.
        if (at >= xTicks_.axisLo && at <= xTicks_.axisHi) {
            xTicks_.values.push_back(at);
            xTicks_.names.push_back(name);
        }
    }
    xScale_ = LinearScale(xTicks_.axisLo, xTicks_.axisHi, left_, width_ - right_);
    xLog_ = false;
    xTitle_ = std::move(title);
}

std::string Figure::pointList(const std::vector<Point>& points) const {
    std::string coordinates;
    for (const Point& p : points) {
        if (!coordinates.empty()) {
            coordinates += ' ';
        }
        coordinates += px(x(p.first)) + "," + px(y(p.second));
    }
    return coordinates;
}

// Content is painted in the order of the calls, later shapes over earlier ones. `extra` follows a
// closing quote directly, here and in the other drawing methods, so it has to bring its own
// leading space.
void Figure::polyline(const std::vector<Point>& points, const Stroke& stroke,
                      const std::string& extra) {
    body_ += "<polyline points=\"" + pointList(points) + "\" fill=\"none\"" +
             strokeAttributes(stroke) + " stroke-linejoin=\"round\"" + extra + "/>\n";
}

void Figure::line(Point from, Point to, const Stroke& stroke, const std::string& extra) {
    body_ += "<line x1=\"" + px(x(from.first)) + "\" y1=\"" + px(y(from.second)) + "\" x2=\"" +
             px(x(to.first)) + "\" y2=\"" + px(y(to.second)) + "\"" + strokeAttributes(stroke) +
             extra + "/>\n";
}

void Figure::polygon(const std::vector<Point>& points, const std::string& fill, double opacity,
                     const std::string& extra) {
    body_ += "<polygon points=\"" + pointList(points) + "\" fill=\"" + fill + "\" fill-opacity=\"" +
             px(opacity) + "\" stroke=\"none\"" + extra + "/>\n";
}

// The centre is in data coordinates but the radius is in pixels, so markers keep their size
// whatever the axis range.
void Figure::marker(Point at, const std::string& colour, double radius, const std::string& extra) {
    body_ += "<circle cx=\"" + px(x(at.first)) + "\" cy=\"" + px(y(at.second)) + "\" r=\"" +
             px(radius) + "\" fill=\"" + colour + "\" stroke=\"#ffffff\" stroke-width=\"0.8\"" +
             extra + "/>\n";
}

void Figure::band(double x0, double x1, const std::string& fill, const std::string& caption) {
    // The two x values may come in either order. The band is cut to the plot here because back_ is
    // written outside the clip group: pixels 40 to 120 shrink to 78 to 120.
    const double a = std::max(left_, std::min(x(x0), x(x1)));
    const double b = std::min(width_ - right_, std::max(x(x0), x(x1)));
    // Nothing of the band is visible, so its caption is dropped too.
    if (b <= a) {
        return;
    }
    back_ += "<rect x=\"" + px(a) + "\" y=\"" + px(top_) + "\" width=\"" + px(b - a) +
             "\" height=\"" + px(plotHeight_) + "\" fill=\"" + fill +
             "\" fill-opacity=\"0.22\"/>\n";
    if (!caption.empty()) {
        // Centred on the band, but kept inside the figure.
        const double half = caption.size() * charWidth * 0.5;
        const double centre = std::clamp((a + b) * 0.5, half + 2.0, width_ - half - 2.0);
        front_ += "<text x=\"" + px(centre) + "\" y=\"" + px(top_ - 6.0) +
                  "\" text-anchor=\"middle\" class=\"caption\">" + escapeXml(caption) + "</text>\n";
    }
}

// Rotated about its own anchor, the text reads upwards; the "end" anchor puts its last character 6
// px below the plot top and lets the rest hang down from there. The 4 px shift keeps it to the
// left of the line it describes.
void Figure::verticalLabel(double xValue, const std::string& text, const std::string& colour) {
    const double at = x(xValue) - 4.0;
    const double start = top_ + 6.0;
    front_ += "<text x=\"" + px(at) + "\" y=\"" + px(start) + "\" transform=\"rotate(-90 " +
              px(at) + " " + px(start) + ")\" text-anchor=\"end\" fill=\"" + colour +
              "\" class=\"vlabel\">" + escapeXml(text) + "</text>\n";
}

std::string Figure::svg() const {
    const double plotLeft = left_;
    const double plotRight = width_ - right_;
    const double plotTop = top_;
    const double plotBottom = top_ + plotHeight_;

    // Legend entries flow in rows below the x-axis title.
    struct Placed {
        const LegendEntry* entry;
        double x;
        double y;
    };
    // The legend is laid out before anything is written, because the number of rows decides the
    // height that the opening svg tag and the background need.
    std::vector<Placed> placed;
    double cursor = plotLeft;
    double row = plotBottom + xAxisBand + 8.0;
    for (const LegendEntry& e : legend_) {
        // 34 px for the sample and its gap, the estimated text width, and 18 px before the next
        // entry: a ten-character label takes 118 px. In a 600 px figure four of these fit,
        // starting at 78, and the fifth wraps.
        const double w = 34.0 + e.label.size() * charWidth + 18.0;
        // An entry already at the left edge is never wrapped, so a label too long for the figure
        // does not leave an empty row above it.
        if (cursor > plotLeft && cursor + w > width_) {
            cursor = plotLeft;
            row += legendRowHeight;
        }
        // The pointer stays valid because svg() is const and leaves legend_ untouched.
        placed.push_back({&e, cursor, row});
        cursor += w;
    }
    // `row` is the baseline of the last legend row. For a plot height of 200 the figure is 300 px
    // high without a legend and 328 px with one row.
    const double height = (legend_.empty() ? plotBottom + xAxisBand : row + legendRowHeight) + 4.0;

    std::ostringstream out = classicStream();
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << px(width_) << "\" height=\""
        << px(height) << "\" viewBox=\"0 0 " << px(width_) << " " << px(height)
        << "\" role=\"img\" font-family=\"sans-serif\" font-size=\"12\">\n";
    out << "<title>" << escapeXml(title_) << "</title>\n";
    // Ids are shared by the whole page when the SVG stands inline, so id_ must differ between
    // figures. The body group below refers to the clip path by the same escaped text.
    out << "<defs><clipPath id=\"clip-" << escapeXml(id_) << "\"><rect x=\"" << px(plotLeft)
        << "\" y=\"" << px(plotTop) << "\" width=\"" << px(plotRight - plotLeft) << "\" height=\""
        << px(plotHeight_) << "\"/></clipPath></defs>\n";
    out << "<rect x=\"0\" y=\"0\" width=\"" << px(width_) << "\" height=\"" << px(height)
        << "\" fill=\"#ffffff\"/>\n";
    out << "<text x=\"" << px(plotLeft) << "\" y=\"16\" class=\"ftitle\" font-weight=\"bold\">"
        << escapeXml(title_) << "</text>\n";
    out << back_;

    // Grid at the ticks.
    out << "<g stroke=\"#dddddd\" stroke-width=\"1\">\n";
    for (const double v : xTicks_.values) {
        out << "<line x1=\"" << px(x(v)) << "\" y1=\"" << px(plotTop) << "\" x2=\"" << px(x(v))
            << "\" y2=\"" << px(plotBottom) << "\"/>\n";
    }
    for (const double v : yTicks_.values) {
        out << "<line x1=\"" << px(plotLeft) << "\" y1=\"" << px(y(v)) << "\" x2=\""
            << px(plotRight) << "\" y2=\"" << px(y(v)) << "\"/>\n";
    }
    out << "</g>\n";

    // The clip keeps lines that run past the axis range out of the margins and labels.
    out << "<g clip-path=\"url(#clip-" << escapeXml(id_) << ")\">\n" << body_ << "</g>\n";

    // Frame, ticks and tick labels.
    out << "<rect x=\"" << px(plotLeft) << "\" y=\"" << px(plotTop) << "\" width=\""
        << px(plotRight - plotLeft) << "\" height=\"" << px(plotHeight_)
        << "\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>\n";
    out << "<g class=\"xticks\">\n";
    // Own names are free text and get escaped; numeric labels consist of digits, signs, points,
    // commas and 'e', and need no escaping.
    for (std::size_t i = 0; i < xTicks_.values.size(); ++i) {
        const double v = xTicks_.values[i];
        const std::string label =
            i < xTicks_.names.size() ? escapeXml(xTicks_.names[i]) : xTicks_.label(v);
        out << "<line x1=\"" << px(x(v)) << "\" y1=\"" << px(plotBottom) << "\" x2=\"" << px(x(v))
            << "\" y2=\"" << px(plotBottom + 5.0) << "\" stroke=\"#000000\"/>";
        out << "<text x=\"" << px(x(v)) << "\" y=\"" << px(plotBottom + 18.0)
            << "\" text-anchor=\"middle\">" << label << "</text>\n";
    }
    out << "</g>\n<g class=\"yticks\">\n";
    for (const double v : yTicks_.values) {
        out << "<line x1=\"" << px(plotLeft - 5.0) << "\" y1=\"" << px(y(v)) << "\" x2=\""
            << px(plotLeft) << "\" y2=\"" << px(y(v)) << "\" stroke=\"#000000\"/>";
        // The 4 px push the baseline down so that the 12 px digits sit about centred on the tick.
        out << "<text x=\"" << px(plotLeft - 8.0) << "\" y=\"" << px(y(v) + 4.0)
            << "\" text-anchor=\"end\">" << yTicks_.label(v) << "</text>\n";
    }
    out << "</g>\n";
    out << "<text x=\"" << px((plotLeft + plotRight) * 0.5) << "\" y=\"" << px(plotBottom + 40.0)
        << "\" text-anchor=\"middle\" class=\"atitle\">" << escapeXml(xTitle_) << "</text>\n";
    const double yTitleX = 18.0;
    const double yTitleY = (plotTop + plotBottom) * 0.5;
    out << "<text x=\"" << px(yTitleX) << "\" y=\"" << px(yTitleY) << "\" transform=\"rotate(-90 "
        << px(yTitleX) << " " << px(yTitleY) << ")\" text-anchor=\"middle\" class=\"atitle\">"
        << escapeXml(yTitle_) << "</text>\n";
    out << front_;

    out << "<g class=\"legend\">\n";
    for (const Placed& p : placed) {
        const LegendEntry& e = *p.entry;
        // p.y is the text baseline; the sample is centred 4 px above it, near the middle of the
        // letters.
        const double mid = p.y - 4.0;
        if (!e.fill.empty()) {
            out << "<rect x=\"" << px(p.x) << "\" y=\"" << px(mid - 7.0)
                << "\" width=\"28\" height=\"14\" fill=\"" << e.fill << "\"/>";
        }
        if (e.line) {
            out << "<line x1=\"" << px(p.x) << "\" y1=\"" << px(mid) << "\" x2=\"" << px(p.x + 28.0)
                << "\" y2=\"" << px(mid) << "\"" << strokeAttributes(e.stroke) << "/>";
        }
        // Drawn last so that it lies on top of swatch and line. It takes its colour from the
        // stroke even when the entry shows no line.
        if (e.marker) {
            out << "<circle cx=\"" << px(p.x + 14.0) << "\" cy=\"" << px(mid)
                << "\" r=\"3.5\" fill=\"" << e.stroke.colour << "\"/>";
        }
        out << "<text x=\"" << px(p.x + 34.0) << "\" y=\"" << px(p.y) << "\">" << escapeXml(e.label)
            << "</text>\n";
    }
    out << "</g>\n</svg>\n";
    return out.str();
}

} // namespace tallorn::report
