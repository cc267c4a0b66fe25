#include "core/grains/grain_size_curve.hpp"

#include "util/error.hpp"

#include "tests/util/refusal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tallorn {
namespace {

void expectRel(double actual, double expected, double rel = 1e-13) {
    EXPECT_NEAR(actual, expected, rel * std::fabs(expected)) << "expected " << expected;
}

// 1, 4, 16 and 64 mm at 0, 25, 75 and 100 % finer. On the psi scale the sizes stand at 0, 2, 4
// and 6; the point at 2 mm (psi 1) lies halfway between the first two, at 12.5 %. Its classes:
//   1-2 mm:   F 0.125, psi 0.5     2-4 mm: F 0.125, psi 1.5
//   4-16 mm:  F 0.5,   psi 3       16-64 mm: F 0.25, psi 5
// psi mean 0.0625 + 0.1875 + 1.5 + 1.25 = 3, so Dg = 8 mm; the variance
// 0.125 * 2.5^2 + 0.125 * 1.5^2 + 0 + 0.25 * 2^2 = 2.0625; Fs = 0.125.
// Percentiles: D16 at psi 1 + 3.5/12.5 = 1.28, D50 at 2 + 25/50 * 2 = 3, D65 at 2 + 40/50 * 2
// = 3.6, D84 at 4 + 9/25 * 2 = 4.72, D90 at 4 + 15/25 * 2 = 5.2.
std::vector<GrainSizePoint> handCurve(double total = 100) {
    const double scale = total / 100;
    return {{1, 0}, {4, 25 * scale}, {16, 75 * scale}, {64, 100 * scale}};
}

TEST(GrainSizeCurve, StatisticsOfAHandMadeCurve) {
    const GrainSizeStatistics s = GrainSizeCurve(handCurve()).statistics();
    expectRel(s.d16Mm, std::exp2(1.28));
    expectRel(s.d50Mm, 8);
    expectRel(s.d65Mm, std::exp2(3.6));
    expectRel(s.d84Mm, std::exp2(4.72));
    expectRel(s.d90Mm, std::exp2(5.2));
    expectRel(s.geometricMeanMm, 8);
    expectRel(s.psiDeviation, std::sqrt(2.0625));
    expectRel(s.sandFraction, 0.125);
}

TEST(GrainSizeCurve, AddsThePointAtTwoMillimetresAndSplitsSandFromGravel) {
    const GrainSizeCurve curve(handCurve());
    ASSERT_EQ(curve.points().size(), 5U);
    EXPECT_EQ(curve.points()[1].sizeMm, 2.0);
    expectRel(curve.points()[1].percentFiner, 12.5);
    const double lower[] = {1, 2, 4, 16};
    const double upper[] = {2, 4, 16, 64};
    const double fraction[] = {0.125, 0.125, 0.5, 0.25};
    ASSERT_EQ(curve.classes().size(), 4U);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const GrainClass& c = curve.classes()[i];
        EXPECT_EQ(c.lowerMm, lower[i]);
        EXPECT_EQ(c.upperMm, upper[i]);
        expectRel(c.sizeMm, std::sqrt(lower[i] * upper[i]));
        expectRel(c.fraction, fraction[i]);
        EXPECT_EQ(c.isSand(), i == 0);
    }
}

TEST(GrainSizeCurve, AddsNoPointWhereTwoMillimetresIsASizeOrOutside) {
    const std::vector<std::vector<GrainSizePoint>> curves = {
        {{1, 0}, {2, 30}, {8, 100}},      // a size of the curve
        {{2, 0}, {4, 30}, {8, 100}},      // its finest size
        {{4, 0}, {8, 30}, {16, 100}},     // all gravel
        {{0.25, 0}, {0.5, 30}, {1, 100}}, // all sand
    };
    for (const auto& points : curves) {
        SCOPED_TRACE(points.front().sizeMm);
        const GrainSizeCurve curve(points);
        EXPECT_EQ(curve.points().size(), 3U);
    }
    EXPECT_EQ(GrainSizeCurve(curves[2]).statistics().sandFraction, 0.0);
    expectRel(GrainSizeCurve(curves[3]).statistics().sandFraction, 1.0);
}

TEST(GrainSizeCurve, RescalesACurveThatEndsOffHundredPercent) {
    // The hand-made curve with every percent 0.4 % higher: the same classes and statistics.
    const GrainSizeCurve curve(handCurve(100.4));
    const double fraction[] = {0.125, 0.125, 0.5, 0.25};
    for (std::size_t i = 0; i < 4; ++i) {
        expectRel(curve.classes()[i].fraction, fraction[i]);
    }
    expectRel(curve.statistics().d50Mm, 8);
    expectRel(curve.statistics().d84Mm, std::exp2(4.72));
    expectRel(curve.statistics().geometricMeanMm, 8);
}

TEST(GrainSizeCurve, APercentileOfAnEmptyClassIsItsLowerBound) {
    // 2 to 4 mm holds nothing: the median is reached at 2 mm and stays there to 4 mm.
    const GrainSizeCurve curve({{1, 0}, {2, 50}, {4, 50}, {8, 100}});
    EXPECT_EQ(curve.sizeFinerThan(50), 2.0);
    EXPECT_EQ(curve.sizeFinerThan(0), 1.0);
    EXPECT_EQ(curve.sizeFinerThan(100), 8.0);
    expectRel(curve.sizeFinerThan(75), std::exp2(2.5));
}

TEST(GrainSizeCurve, RefusesPointsThatAreNoCurve) {
    struct Case {
        std::vector<GrainSizePoint> points;
        std::string message;
    };
    const Case cases[] = {
        {{{1, 0}, {4, 50}, {4, 100}}, "size 3: the sizes must rise: 4 mm after 4 mm"},
        {{{1, 0}, {4, 60}, {8, 50}, {16, 100}}, "size 3: the percent finer falls: 50 % after 60 %"},
        {{{1, 5}, {4, 50}, {8, 100}},
         "size 1: the curve must start at 0 % finer, its finest size being the lower bound of its "
         "finest class: found 5 %"},
        {{{1, 0}, {4, 50}, {8, 99.4}},
         "size 3: the curve must end at 100 % finer (99.5 to 100.5 %): found 99.4 %"},
        {{{1, 0}, {4, 50}, {8, 100.6}},
         "size 3: the curve must end at 100 % finer (99.5 to 100.5 %): found 100.6 %"},
        {{{1, 0}, {4, 100}}, "size 2: a curve needs at least three sizes, two classes: found 2"},
        {{}, "size 1: a curve needs at least three sizes, two classes: found 0"},
        {{{0, 0}, {4, 50}, {8, 100}}, "size 1: the size must be a positive number of mm: found 0"},
        {{{1, 0}, {-4, 50}, {8, 100}},
         "size 2: the size must be a positive number of mm: found -4"},
        {{{1, 0}, {4, std::numeric_limits<double>::quiet_NaN()}, {8, 100}},
         "size 2: the percent finer is not a finite number: found nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(refusalOf([&] { GrainSizeCurve curve(c.points); }),
                  "grain-size curve, " + c.message);
    }
}

} // namespace
} // namespace tallorn
