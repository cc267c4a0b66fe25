/*
 * Turns a grain-size curve, given as points of size and percent finer, into size classes and
 * summary statistics. The constructor first rejects a faulty curve with a Failure, then adds a
 * point at the sand-gravel boundary, cuts the curve into one class between each pair of
 * neighbouring points, and reads the statistics from both. Interpolation between points is linear
 * in percent against the base-2 logarithm of the size. The later steps divide by the last percent
 * and by differences of percents, and rely on the checks having passed.
 */
#include "core/grains/grain_size_curve.hpp"

#include "util/error.hpp"
#include "util/number_text.hpp"

#include <cmath>
#include <utility>

namespace tallorn {

namespace {

// The range of the last percent finer: a pebble count whose class percents are rounded sums to
// 100 within it.
constexpr double lowestTotalPercent = 99.5;
constexpr double highestTotalPercent = 100.5;

std::string percentText(double percent) {
    return printedNumber(percent) + " %";
}

std::string sizeText(double sizeMm) {
    return printedNumber(sizeMm) + " mm";
}

} // namespace

// Judges point i by itself and against the point before it only, so a curve is sound point by
// point only when each index from 0 up has been passed through here. Returns no value for a sound
// point.
std::optional<std::string> grainSizePointFault(const std::vector<GrainSizePoint>& points,
                                               std::size_t i) {
    const GrainSizePoint& p = points[i];
    if (!std::isfinite(p.sizeMm) || !(p.sizeMm > 0.0)) {
        return "the size must be a positive number of mm: found " + printedNumber(p.sizeMm);
    }
    if (p.sizeMm > largestGrainMm) {
        return "a size of " + printedNumber(p.sizeMm) +
               " mm is above 10,000 mm (10 m), larger than any grain of a bed: write sizes in mm";
    }
    if (!std::isfinite(p.percentFiner)) {
        return "the percent finer is not a finite number: found " + printedNumber(p.percentFiner);
    }
    // Starting at exactly 0 makes the class fractions, taken as differences over the last percent,
    // add up to 1.
    if (i == 0) {
        if (p.percentFiner != 0.0) {
            return "the curve must start at 0 % finer, its finest size being the lower bound of "
                   "its finest class: found " +
                   percentText(p.percentFiner);
        }
        return std::nullopt;
    }
    const GrainSizePoint& before = points[i - 1];
    if (!(p.sizeMm > before.sizeMm)) {
        return "the sizes must rise: " + sizeText(p.sizeMm) + " after " + sizeText(before.sizeMm);
    }
    // An equal percent passes: it gives a class with fraction 0.
    if (p.percentFiner < before.percentFiner) {
        return "the percent finer falls: " + percentText(p.percentFiner) + " after " +
               percentText(before.percentFiner);
    }
    return std::nullopt;
}

namespace {

// The points with one at 2 mm where 2 mm lies strictly between two of them.
std::vector<GrainSizePoint> withSandGravelPoint(std::vector<GrainSizePoint> points) {
    for (std::size_t i = 1; i < points.size(); ++i) {
        const GrainSizePoint& lower = points[i - 1];
        const GrainSizePoint& upper = points[i];
        if (lower.sizeMm < sandGravelBoundaryMm && sandGravelBoundaryMm < upper.sizeMm) {
            // With 1 mm at 20 % and 8 mm at 50 %, the logarithms are 0 and 3, so 2 mm lies a third
            // of the way and gets 30 %.
            const double psiLower = std::log2(lower.sizeMm);
            const double share =
                (std::log2(sandGravelBoundaryMm) - psiLower) / (std::log2(upper.sizeMm) - psiLower);
            const double percent =
                lower.percentFiner + share * (upper.percentFiner - lower.percentFiner);
            // The insertion invalidates `lower` and `upper`, so the percent is worked out before
            // it and the loop ends right after.
            points.insert(points.begin() + static_cast<std::ptrdiff_t>(i),
                          GrainSizePoint{sandGravelBoundaryMm, percent});
            break;
        }
    }
    return points;
}

std::vector<GrainClass> classesOf(const std::vector<GrainSizePoint>& points) {
    // Dividing by the last percent rather than by 100 absorbs rounded sums: on a curve ending at
    // 99.5 %, a class from 40 to 59.9 % gets 19.9 / 99.5 = 0.2.
    const double total = points.back().percentFiner;
    std::vector<GrainClass> classes;
    classes.reserve(points.size() - 1);
    for (std::size_t i = 1; i < points.size(); ++i) {
        const GrainSizePoint& lower = points[i - 1];
        const GrainSizePoint& upper = points[i];
        // The geometric mean as a product of roots, which no size of a double overflows.
        classes.push_back(GrainClass{lower.sizeMm, upper.sizeMm,
                                     std::sqrt(lower.sizeMm) * std::sqrt(upper.sizeMm),
                                     (upper.percentFiner - lower.percentFiner) / total});
    }
    return classes;
}

} // namespace

std::optional<GrainSizeFault> grainSizeFault(const std::vector<GrainSizePoint>& points) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (std::optional<std::string> fault = grainSizePointFault(points, i)) {
            return GrainSizeFault{i, std::move(*fault)};
        }
    }
    // Tested after the points, so a faulty point is reported ahead of a short list. An empty list
    // reports index 0.
    if (points.size() < 3) {
        return GrainSizeFault{points.empty() ? 0 : points.size() - 1,
                              "a curve needs at least three sizes, two classes: found " +
                                  std::to_string(points.size())};
    }
    const double last = points.back().percentFiner;
    if (!(last >= lowestTotalPercent && last <= highestTotalPercent)) {
        return GrainSizeFault{points.size() - 1,
                              "the curve must end at 100 % finer (99.5 to 100.5 %): found " +
                                  percentText(last)};
    }
    return std::nullopt;
}

// Needs at least one point. A percent at or below the first point's gives the first size, one
// beyond the last gives the last size. Between 4 mm at 40 % and 16 mm at 60 %, 50 % gives 2^3 = 8
// mm.
double sizeAtPercentFiner(const std::vector<GrainSizePoint>& points, double percentFiner) {
    std::size_t k = 0;
    // Stopping at the first point that reaches the percent keeps the one before strictly below it,
    // so level stretches never lead to a division by zero.
    while (k + 1 < points.size() && points[k].percentFiner < percentFiner) {
        ++k;
    }
    if (k == 0 || !(points[k].percentFiner >= percentFiner)) {
        return points[k].sizeMm;
    }
    // points[k - 1] lies below the percent and points[k] reaches it.
    const GrainSizePoint& lower = points[k - 1];
    const GrainSizePoint& upper = points[k];
    const double psiLower = std::log2(lower.sizeMm);
    const double share =
        (percentFiner - lower.percentFiner) / (upper.percentFiner - lower.percentFiner);
    return std::exp2(psiLower + share * (std::log2(upper.sizeMm) - psiLower));
}

// The fractions must sum to 1, since nothing here divides by their sum. Half at 2 mm and half at 8
// mm give a mean of 2^2 = 4 mm and a deviation of 1, which stays in log2 units.
PsiMoments psiMoments(const std::vector<GrainClass>& classes) {
    double psiMean = 0.0;
    for (const GrainClass& c : classes) {
        psiMean += c.fraction * std::log2(c.sizeMm);
    }
    double variance = 0.0;
    for (const GrainClass& c : classes) {
        const double departure = std::log2(c.sizeMm) - psiMean;
        variance += c.fraction * departure * departure;
    }
    return PsiMoments{std::exp2(psiMean), std::sqrt(variance)};
}

GrainSizeCurve::GrainSizeCurve(std::vector<GrainSizePoint> points) {
    if (const std::optional<GrainSizeFault> fault = grainSizeFault(points)) {
        throw Failure(FailureKind::rejectedInput, "grain-size curve, size " +
                                                      std::to_string(fault->point + 1) + ": " +
                                                      fault->what);
    }
    // The order matters: the classes are cut from the completed points, and sizeFinerThan reads
    // points_.
    points_ = withSandGravelPoint(std::move(points));
    classes_ = classesOf(points_);
    statistics_.d16Mm = sizeFinerThan(16);
    statistics_.d50Mm = sizeFinerThan(50);
    statistics_.d65Mm = sizeFinerThan(65);
    statistics_.d84Mm = sizeFinerThan(84);
    statistics_.d90Mm = sizeFinerThan(90);
    const PsiMoments moments = psiMoments(classes_);
    statistics_.geometricMeanMm = moments.geometricMeanMm;
    statistics_.psiDeviation = moments.deviation;
    for (const GrainClass& c : classes_) {
        if (c.isSand()) {
            statistics_.sandFraction += c.fraction;
        }
    }
}

// Scales the percent to the curve's own end, matching the class fractions: on a curve ending at
// 99.5 %, the median is read at 49.75 %.
double GrainSizeCurve::sizeFinerThan(double percent) const {
    return sizeAtPercentFiner(points_, percent * points_.back().percentFiner / 100);
}

} // namespace tallorn
