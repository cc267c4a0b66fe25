#pragma once

// The grain sizes of a bed surface as a cumulative curve, its classes and its statistics: what
// the formulas of mixtures (Wilcock and Crowe, Parker, Recking) take of the bed.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tallorn {

// The boundary between sand and gravel, mm.
inline constexpr double sandGravelBoundaryMm = 2.0;
// The largest size a curve takes, mm: a boulder of 10 m. A larger one is a typing error (metres
// for millimetres the other way round, a digit too many), and the formulas' powers of such sizes
// leave the range of a double.
inline constexpr double largestGrainMm = 10000.0;

// A point of a cumulative grain-size curve: a size and the percent of the surface finer than it.
struct GrainSizePoint {
    double sizeMm = 0.0;
    double percentFiner = 0.0;
};

// A class of the curve: the sizes between two consecutive sizes of the curve.
struct GrainClass {
    double lowerMm = 0.0;
    double upperMm = 0.0;
    double sizeMm = 0.0;   // the size that represents it: the geometric mean of its bounds
    double fraction = 0.0; // F_i, its share of the surface; the fractions of a curve sum to one

    // All sand: no size of it is 2 mm or more.
    bool isSand() const { return upperMm <= sandGravelBoundaryMm; }
};

// The statistics of a curve. The percentiles are read on the curve itself, linear in log2 of the
// size against the percent finer; the mean and the deviation are taken over the classes, on the
// psi scale (psi = log2 of the size in mm).
struct GrainSizeStatistics {
    double d16Mm = 0.0;
    double d50Mm = 0.0;
    double d65Mm = 0.0;
    double d84Mm = 0.0;
    double d90Mm = 0.0;
    double geometricMeanMm = 0.0; // Dg = 2^(sum F_i log2 D_i)
    double psiDeviation = 0.0;    // sigma = sqrt(sum F_i (psi_i - psi_mean)^2)
    double sandFraction = 0.0;    // Fs, the share of the classes below 2 mm
};

// Why a list of points is not a grain-size curve: the point at fault (counted from 0) and what is
// wrong with it, in a sentence that names the values.
struct GrainSizeFault {
    std::size_t point = 0;
    std::string what;
};

// The fault of point `i` of `points` on its own and against the point before it, or nothing: a
// reader checks each point as it reads it, in the order of the file.
std::optional<std::string> grainSizePointFault(const std::vector<GrainSizePoint>& points,
                                               std::size_t i);

// The fault of `points` as a curve, or nothing when they are one: every size a positive number of
// at most largestGrainMm,
// the sizes rising, the percent finer a number that does not fall, 0 % at the finest size (it is
// the lower bound of the finest class), 99.5 to 100.5 % at the coarsest (the percents of a
// pebble count rounded to the class), at least three sizes (two classes).
std::optional<GrainSizeFault> grainSizeFault(const std::vector<GrainSizePoint>& points);

// The size at which the cumulative curve `points` reaches `percentFiner`, linear in log2 of the
// size between the two points around it; the finest size at which it is reached, so that a class
// that holds nothing moves no percentile. `points` rise in size, do not fall in percent finer and
// start at 0 %; `percentFiner` lies between 0 and the last point's percent.
double sizeAtPercentFiner(const std::vector<GrainSizePoint>& points, double percentFiner);

// A surface grain-size curve. Never changed once made.
class GrainSizeCurve {
public:
    // The curve of `points`, sizes ascending. A point at 2 mm is added, interpolated linearly in
    // log2 of the size, when 2 mm lies strictly inside the curve and is not one of its sizes: each
    // class is then all sand or all gravel. The fractions are the rises of the percent finer over
    // the last point's percent, which rescales a curve that ends a little off 100 % to sum to
    // one. Throws Failure (rejectedInput) "grain-size curve, size N: ..." with N counted from 1
    // when the points are no curve (grainSizeFault).
    explicit GrainSizeCurve(std::vector<GrainSizePoint> points);

    // The points, with the one at 2 mm where it was added; percent finer as given.
    const std::vector<GrainSizePoint>& points() const { return points_; }
    // The classes, finest first.
    const std::vector<GrainClass>& classes() const { return classes_; }
    const GrainSizeStatistics& statistics() const { return statistics_; }

    // The size of which `percent` of the surface is finer, 0 to 100, on the curve rescaled to
    // end at 100 %.
    double sizeFinerThan(double percent) const;

private:
    std::vector<GrainSizePoint> points_;
    std::vector<GrainClass> classes_;
    GrainSizeStatistics statistics_;
};

// The mean and the deviation of `classes` on the psi scale, with their fractions as weights:
// Dg = 2^(sum F_i log2 D_i) in mm and sigma = sqrt(sum F_i (psi_i - psi_mean)^2).
struct PsiMoments {
    double geometricMeanMm = 0.0;
    double deviation = 0.0;
};
PsiMoments psiMoments(const std::vector<GrainClass>& classes);

} // namespace tallorn
