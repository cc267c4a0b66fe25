#include "report/svg.hpp"
#include "util/error.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tallorn::report {
namespace {

// Expected decade ticks are worked by hand: the bounds rounded out to whole decades,
// floor(log10 lo) and ceil(log10 hi); a tick every 1, 2, 5, 10 ... decades, the smallest step
// that spans the decades in at most 10 steps, the first on a multiple of the step. Values are
// compared exactly: 10^-k is one division of two exact doubles, the double nearest to 1e-k.
struct DecadeCase {
    const char* name;
    double lo, hi;
    double step;
    std::vector<double> values;
    std::vector<std::string> labels;
};

TEST(DecadeTicks, PowersOfTenRoundedOutToWholeDecades) {
    const DecadeCase cases[] = {
        // log10 0.003 = -2.52 -> -3, log10 0.7 = -0.15 -> 0
        {"[0.003, 0.7]", 0.003, 0.7, 1, {0.001, 0.01, 0.1, 1}, {"0.001", "0.01", "0.1", "1"}},
        // powers of ten are their own bounds
        {"[1e-4, 1]",
         1e-4,
         1.0,
         1,
         {1e-4, 0.001, 0.01, 0.1, 1},
         {"1e-4", "0.001", "0.01", "0.1", "1"}},
        // 5 lies between 10^0 and 10^1
        {"[5, 5]", 5.0, 5.0, 1, {1, 10}, {"1", "10"}},
        // one power of ten alone is widened by a decade either side
        {"[10, 10]", 10.0, 10.0, 1, {1, 10, 100}, {"1", "10", "100"}},
        // -7 to -1: six decades, the small ones written as powers
        {"[3e-7, 0.05]",
         3e-7,
         0.05,
         1,
         {1e-7, 1e-6, 1e-5, 1e-4, 0.001, 0.01, 0.1},
         {"1e-7", "1e-6", "1e-5", "1e-4", "0.001", "0.01", "0.1"}},
        // -6 to 6: twelve decades, more than 10, so every second
        {"[2e-6, 3e5]",
         2e-6,
         3e5,
         2,
         {1e-6, 1e-4, 0.01, 1, 100, 1e4, 1e6},
         {"1e-6", "1e-4", "0.01", "1", "100", "1e4", "1e6"}},
        // -7 to 6: thirteen decades at 2, the first rounded down to -8
        {"[2e-7, 3e5]",
         2e-7,
         3e5,
         2,
         {1e-8, 1e-6, 1e-4, 0.01, 1, 100, 1e4, 1e6},
         {"1e-8", "1e-6", "1e-4", "0.01", "1", "100", "1e4", "1e6"}},
        // -1 to 3, bounds given the other way round
        {"[1000, 0.5]", 1000.0, 0.5, 1, {0.1, 1, 10, 100, 1000}, {"0.1", "1", "10", "100", "1000"}},
    };
    for (const DecadeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Ticks t = decadeTicks(c.lo, c.hi);
        EXPECT_TRUE(t.logarithmic);
        EXPECT_EQ(t.step, c.step);
        ASSERT_EQ(t.values.size(), c.values.size());
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_EQ(t.values[i], c.values[i]) << "tick " << i;
            EXPECT_EQ(t.label(t.values[i]), c.labels[i]) << "tick " << i;
        }
        EXPECT_EQ(t.axisLo, c.values.front());
        EXPECT_EQ(t.axisHi, c.values.back());
    }
}

TEST(DecadeTicks, RefusesARangeThatTouchesZeroOrIsNotFinite) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double bounds[][2] = {{0.0, 1.0}, {-1.0, 1.0}, {nan, 1.0}, {1.0, inf}, {0.1, nan}};
    for (const auto& b : bounds) {
        EXPECT_THROW(decadeTicks(b[0], b[1]), Failure) << b[0] << " " << b[1];
    }
}

// The plot area of a figure runs from 44 px (top) over `plotHeight` px; on a logarithmic axis
// equal ratios take equal heights.
TEST(FigureLogAxis, EqualRatiosTakeEqualHeightsAndSetYIsLinearAgain) {
    Figure fig("log", 600, 200, "t");
    fig.setLogY(0.01, 100, "load");
    EXPECT_EQ(fig.yLo(), 0.01);
    EXPECT_EQ(fig.yHi(), 100.0);
    const struct {
        double value, pixel;
    } rows[] = {{0.01, 244.0}, {0.1, 194.0}, {1.0, 144.0}, {10.0, 94.0}, {100.0, 44.0}};
    for (const auto& r : rows) {
        EXPECT_NEAR(fig.y(r.value), r.pixel, 1e-9) << r.value;
    }
    EXPECT_NE(fig.svg().find(">0.01</text>"), std::string::npos);
    fig.setY(0.0, 1.0, "linear");
    EXPECT_NEAR(fig.y(0.5), 144.0, 1e-9);
}

// The plot area of a figure 600 px wide runs from 78 px to 576 px (margins of 78 and 24 px): four
// decades of 124.5 px each, and the square root of ten halfway through a decade.
TEST(FigureLogAxis, LogXMapsDecadesEvenlyAndPolygonsStandInDataCoordinates) {
    Figure fig("logx", 600, 200, "t");
    fig.setLogX(0.02, 70, "measured");
    fig.setLogY(0.01, 100, "predicted");
    EXPECT_EQ(fig.xLo(), 0.01);
    EXPECT_EQ(fig.xHi(), 100.0);
    const struct {
        double value, pixel;
    } rows[] = {
        {0.01, 78.0}, {0.1, 202.5}, {1.0, 327.0}, {std::sqrt(10.0), 389.25}, {100.0, 576.0}};
    for (const auto& r : rows) {
        EXPECT_NEAR(fig.x(r.value), r.pixel, 1e-9) << r.value;
    }
    // A triangle from (0.01, 0.01) over (100, 0.01) to (1, 100): x pixels from the rows above, y
    // pixels from the y axis of the test before.
    fig.polygon({{0.01, 0.01}, {100, 0.01}, {1, 100}}, "#999999", 0.25, " class=\"t\"");
    const std::string svg = fig.svg();
    EXPECT_NE(svg.find("<polygon points=\"78.00,244.00 576.00,244.00 327.00,44.00\" "
                       "fill=\"#999999\" fill-opacity=\"0.25\" stroke=\"none\" class=\"t\"/>"),
              std::string::npos)
        << svg;
    EXPECT_NE(svg.find(">0.01</text>"), std::string::npos);
    fig.setX(0.0, 1.0, "linear");
    EXPECT_NEAR(fig.x(0.5), 327.0, 1e-9);
}

} // namespace
} // namespace tallorn::report
