#include "analysis/calibration/fit_search.hpp"

#include "util/error.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tallorn {
namespace {

// (x - 0.37)^2 on 0, 0.1, ..., 1: 0.4 lies 0.03 from the minimum, 0.3 lies 0.07 from it.
// (x - 23.4)^2 on 20, 22, ..., 30: 24 lies 0.6 from it, 22 lies 1.4.
TEST(GridSearch, TakesTheGridValueNearestAParabolasMinimumBetweenGridPoints) {
    EXPECT_EQ(searchGrid(0.0, 1.0, 0.1, [](double x) { return (x - 0.37) * (x - 0.37); }),
              0.0 + 4 * 0.1);
    EXPECT_EQ(searchGrid(20.0, 30.0, 2.0, [](double x) { return (x - 23.4) * (x - 23.4); }), 24.0);
}

// (x - 1.5)^2 is 0.25 at 1 and at 2, exactly: the smaller value wins.
TEST(GridSearch, EqualObjectivesGoToTheSmallerValue) {
    EXPECT_EQ(searchGrid(0.0, 4.0, 1.0, [](double x) { return (x - 1.5) * (x - 1.5); }), 1.0);
}

TEST(GridSearch, TheEndsOfTheRangeAreCandidates) {
    struct Row {
        double low, high, step, expected;
        bool increasing; // an increasing objective has its minimum at low, a decreasing at high
    };
    const Row rows[] = {
        {0.5, 2.5, 0.5, 0.5, true},
        {0.5, 2.5, 0.5, 2.5, false},
        {0.0, 1.0, 0.3, 1.0, false}, // 0, 0.3, 0.6, 0.9, then the shorter last step to 1
        {3.0, 3.0, 0.1, 3.0, false}, // a range of one value
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.low) + " to " + std::to_string(row.high) + " by " +
                     std::to_string(row.step));
        const bool increasing = row.increasing;
        EXPECT_EQ(searchGrid(row.low, row.high, row.step,
                             [increasing](double x) { return increasing ? x : -x; }),
                  row.expected);
    }
}

// 0.1 + 9 * 0.1 is 1 exactly, nine additions of 0.1 to 0.1 give 0.9999999999999999: the grid
// takes the product, and a minimum at 1 is met exactly.
TEST(GridSearch, GridValuesAreTheStartPlusAMultipleOfTheStep) {
    std::vector<double> visited;
    const double found = searchGrid(0.1, 1.1, 0.1, [&visited](double x) {
        visited.push_back(x);
        return std::fabs(x - 1.0);
    });
    EXPECT_EQ(found, 1.0);
    ASSERT_EQ(visited.size(), 11U);
    for (std::size_t i = 0; i + 1 < visited.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(visited[i], 0.1 + static_cast<double>(i) * 0.1);
    }
    EXPECT_EQ(visited.back(), 1.1);
}

TEST(GridSearch, PassesOverANaNObjective) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(searchGrid(0.0, 3.0, 1.0, [nan](double x) { return x < 1.5 ? nan : x; }), 2.0);
}

TEST(GridSearch, RefusesAGridThatCannotBeSearched) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        double low, high, step;
        const char* phrase;
    };
    const Row rows[] = {
        {0.0, 1.0, 0.0, "needs a positive step"}, {0.0, 1.0, -0.1, "needs a positive step"},
        {1.0, 0.0, 0.1, "ends below its start"},  {0.0, nan, 0.1, "not a finite number"},
        {0.0, 1.0, 1e-9, "has more than"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.phrase);
        try {
            searchGrid(row.low, row.high, row.step, [](double x) { return x; });
            ADD_FAILURE() << "accepted";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.kind(), FailureKind::rejectedInput);
            EXPECT_NE(std::string(failure.what()).find(row.phrase), std::string::npos)
                << failure.what();
        }
    }
    EXPECT_THROW(searchGrid(0.0, 1.0, 0.5, [nan](double) { return nan; }), Failure);
}

// The golden section finds the minimum of a parabola to its tolerance, at a bound when the
// minimum lies beyond it, and passes over NaN as a large misfit (a coefficient whose rating
// curve does not reach a gauging).
TEST(GoldenSection, FindsTheMinimumToItsTolerance) {
    int evaluations = 0;
    const double found = goldenSection(5, 100, 1e-3, [&](double k) {
        ++evaluations;
        return (k - 27.345) * (k - 27.345);
    });
    EXPECT_NEAR(found, 27.345, 1e-3);
    EXPECT_LT(evaluations, 40); // log(95 / 0.001) / log(1.618) + 2
    EXPECT_NEAR(goldenSection(5, 10, 1e-6, [](double k) { return -k; }), 10, 1e-6);
    EXPECT_NEAR(goldenSection(0, 10, 1e-6,
                              [](double k) { return k < 2 ? std::nan("") : (k - 3) * (k - 3); }),
                3, 1e-6);
    EXPECT_THROW(goldenSection(10, 5, 1e-3, [](double k) { return k; }), Failure);
    EXPECT_THROW(goldenSection(5, 10, 0, [](double k) { return k; }), Failure);
}

} // namespace
} // namespace tallorn
