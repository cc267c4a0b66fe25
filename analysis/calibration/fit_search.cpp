/*
 * Minimises a function of one variable, either by trying evenly spaced values or by narrowing a
 * bracket. The grid makes no assumption about shape and so can find the right valley; the golden
 * section then refines inside it and expects a single minimum there. Both refuse unusable bounds
 * with a Failure and keep NaN from winning.
 */
#include "analysis/calibration/fit_search.hpp"

#include "util/error.hpp"
#include "util/number_text.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace tallorn {
namespace {

Failure refusedGrid(const std::string& why, double low, double high, double step) {
    return {FailureKind::rejectedInput, "the search grid from " + printedNumber(low) + " to " +
                                            printedNumber(high) + " by " + printedNumber(step) +
                                            " " + why};
}

} // namespace

double searchGrid(double low, double high, double step,
                  const std::function<double(double)>& objective) {
    if (!std::isfinite(low) || !std::isfinite(high) || !std::isfinite(step)) {
        throw refusedGrid("has a bound or a step that is not a finite number", low, high, step);
    }
    if (step <= 0.0) {
        throw refusedGrid("needs a positive step", low, high, step);
    }
    if (high < low) {
        throw refusedGrid("ends below its start", low, high, step);
    }
    // Whole steps before high; a last step within 1e-9 of a full one ends on high.
    const double intervals = std::ceil((high - low) / step - 1e-9);
    // Tested before the conversion to an integer, and negated so that a NaN or infinite count is
    // refused too.
    if (!(intervals + 1.0 <= maxGridValues)) {
        throw refusedGrid("has more than " + printedNumber(maxGridValues) + " values", low, high,
                          step);
    }
    const auto steps = static_cast<std::uint64_t>(intervals);
    bool found = false;
    double best = low;
    double bestObjective = 0.0;
    for (std::uint64_t i = 0; i <= steps; ++i) {
        // The last value is `high` itself, free of rounding: 0 to 1 by 0.3 tries 0, 0.3, 0.6, 0.9
        // and 1. Equal bounds give one value.
        const double value = i < steps ? low + static_cast<double>(i) * step : high;
        const double misfit = objective(value);
        // The strict comparison keeps the lowest of equal values.
        if (!std::isnan(misfit) && (!found || misfit < bestObjective)) {
            found = true;
            best = value;
            bestObjective = misfit;
        }
    }
    if (!found) {
        throw refusedGrid("meets an objective that is not a number at every value", low, high,
                          step);
    }
    return best;
}

double goldenSection(double low, double high, double tolerance,
                     const std::function<double(double)>& objective) {
    if (!std::isfinite(low) || !std::isfinite(high) || !(tolerance > 0.0) || high < low) {
        throw Failure(FailureKind::rejectedInput,
                      "the golden-section search from " + printedNumber(low) + " to " +
                          printedNumber(high) +
                          " needs finite bounds in order and a positive "
                          "tolerance (" +
                          printedNumber(tolerance) + ")");
    }
    const auto value = [&](double x) {
        const double f = objective(x);
        // Infinity keeps the comparisons below meaningful, which NaN would not.
        return std::isnan(f) ? std::numeric_limits<double>::infinity() : f;
    };
    // 1 / golden ratio, (5^(1/2) - 1) / 2.
    const double ratio = 0.6180339887498949;
    double a = low;
    double b = high;
    double c = b - ratio * (b - a);
    double d = a + ratio * (b - a);
    double fc = value(c);
    double fd = value(d);
    while (b - a > tolerance) {
        // The ratio makes one inner point of the narrowed bracket coincide with an old one, so
        // each pass costs one evaluation. A tie keeps the lower part.
        if (fc <= fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - ratio * (b - a);
            fc = value(c);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + ratio * (b - a);
            fd = value(d);
        }
    }
    // The midpoint itself has not been evaluated; it lies within half the tolerance of any point
    // left in the bracket.
    return 0.5 * (a + b);
}

} // namespace tallorn
