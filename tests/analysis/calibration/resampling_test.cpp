#include "analysis/calibration/resampling.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

namespace tallorn::calibration {
namespace {

// SplitMix64 written out from its published steps, for the outputs of a state.
std::uint64_t splitMixStep(std::uint64_t& state) {
    state += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// The first output of SplitMix64 from state 0 is 0xE220A8397B1DCDAF, as published with the
// generator's reference code; draw 0 of seed 0 starts at that output.
TEST(DrawGenerator, FollowsTheStatedRule) {
    std::uint64_t zero = 0;
    EXPECT_EQ(splitMixStep(zero), 0xE220A8397B1DCDAFULL);
    for (const std::uint64_t seed : {0ULL, 1ULL, 12345ULL}) {
        for (const std::uint64_t draw : {0ULL, 1ULL, 999ULL}) {
            std::uint64_t s = seed;
            std::uint64_t state = splitMixStep(s) + draw * 0xD1B54A32D192ED03ULL;
            DrawGenerator generator(seed, draw);
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(generator.next(), splitMixStep(state));
            }
        }
    }
}

// The normal deviate follows the rule of Box and Muller from the next two outputs, and over
// 20,000 deviates its mean lies within 4 standard errors of 0 (4 / sqrt(20000) = 0.028), its
// variance within 0.05 of 1, and 2.5 % lie beyond 1.95996 on each side (within 0.8 points).
TEST(DrawGenerator, NormalDeviatesFollowTheBoxMullerRule) {
    DrawGenerator reference(3, 5);
    DrawGenerator generator(3, 5);
    for (int k = 0; k < 3; ++k) {
        const double u1 = (static_cast<double>(reference.next() >> 11U) + 1.0) / 9007199254740992.0;
        const double u2 = static_cast<double>(reference.next() >> 11U) / 9007199254740992.0;
        EXPECT_EQ(standardNormal(generator),
                  std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * 3.141592653589793 * u2));
    }
    double sum = 0.0;
    double squares = 0.0;
    int low = 0;
    int high = 0;
    const int n = 20000;
    for (int d = 0; d < n; ++d) {
        DrawGenerator g(1, static_cast<std::uint64_t>(d));
        const double z = standardNormal(g);
        sum += z;
        squares += z * z;
        low += z < -1.959964 ? 1 : 0;
        high += z > 1.959964 ? 1 : 0;
    }
    const double mean = sum / n;
    EXPECT_NEAR(mean, 0.0, 0.028);
    EXPECT_NEAR(squares / n - mean * mean, 1.0, 0.05);
    EXPECT_NEAR(static_cast<double>(low) / n, 0.025, 0.008);
    EXPECT_NEAR(static_cast<double>(high) / n, 0.025, 0.008);
}

// The upper half of x n, worked by hand: (2^64 - 1) n = n 2^64 - n, whose upper half is n - 1;
// 2^63 n has n / 2; 2^32 2^32 = 2^64 has 1.
TEST(DrawGenerator, IndicesAreTheUpperHalfOfTheOutputTimesN) {
    const std::uint64_t all = ~0ULL;
    EXPECT_EQ(highProduct(all, 40), 39U);
    EXPECT_EQ(highProduct(all, all), all - 1);
    EXPECT_EQ(highProduct(1ULL << 63U, 1000), 500U);
    EXPECT_EQ(highProduct(1ULL << 32U, 1ULL << 32U), 1U);
    EXPECT_EQ(highProduct(12345, 40), 0U);
    DrawGenerator reference(7, 3);
    DrawGenerator generator(7, 3);
    for (const std::size_t n : {1U, 2U, 40U, 1000U}) {
        const std::uint64_t x = reference.next();
        const std::size_t i = generator.index(n);
        EXPECT_EQ(i, highProduct(x, n));
        EXPECT_LT(i, n);
    }
    // Drawn with replacement, 40 of 40 take about 1 - 1/e of the groups (25.3), never all of
    // them in 200 draws, and every group at least once over them.
    std::set<std::size_t> ever;
    for (std::uint64_t d = 0; d < 200; ++d) {
        DrawGenerator g(1, d);
        const std::vector<std::size_t> drawn = drawWithReplacement(g, 40);
        ASSERT_EQ(drawn.size(), 40U);
        const std::set<std::size_t> distinct(drawn.begin(), drawn.end());
        EXPECT_LT(distinct.size(), 40U);
        EXPECT_GT(distinct.size(), 15U);
        ever.insert(distinct.begin(), distinct.end());
    }
    EXPECT_EQ(ever.size(), 40U);
}

TEST(Percentile, LinearBetweenOrderStatistics) {
    struct Case {
        std::vector<double> values;
        double p;
        double expected;
    };
    const double nan = std::nan("");
    // Sorted 1, 2, 4, 8: h = 3 p.
    const std::vector<Case> cases = {
        {{4, 1, 8, 2}, 0.0, 1},
        {{4, 1, 8, 2}, 1.0, 8},
        {{4, 1, 8, 2}, 0.5, 3},     // h = 1.5: 2 + 0.5 (4 - 2)
        {{4, 1, 8, 2}, 0.05, 1.15}, // h = 0.15: 1 + 0.15 (2 - 1)
        {{4, 1, 8, 2}, 0.95, 7.4},  // h = 2.85: 4 + 0.85 (8 - 4)
        {{nan, 5, nan, 3}, 0.5, 4}, // NaN left out: 3, 5
        {{6}, 0.95, 6},
    };
    for (const Case& c : cases) {
        const std::optional<double> q = percentile(c.values, c.p);
        ASSERT_TRUE(q.has_value());
        EXPECT_NEAR(*q, c.expected, 1e-12) << c.p;
    }
    EXPECT_FALSE(percentile({nan, nan}, 0.5).has_value());
    EXPECT_FALSE(percentile({}, 0.5).has_value());
}

} // namespace
} // namespace tallorn::calibration
