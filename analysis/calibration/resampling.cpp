/*
 * Turns a seed and a draw number into repeatable indices and normal deviates, and reads quantiles
 * from a set of values. index and standardNormal both consume outputs of next, which advances the
 * one state of a generator, so the order of calls on it decides the numbers. The integer steps
 * rely on unsigned arithmetic wrapping modulo 2^64.
 */
#include "analysis/calibration/resampling.hpp"

#include <algorithm>
#include <cmath>

namespace tallorn::calibration {

namespace {

std::uint64_t splitMix(std::uint64_t& state) {
    state += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31U);
}

} // namespace

DrawGenerator::DrawGenerator(std::uint64_t seed, std::uint64_t draw) {
    std::uint64_t start = seed;
    state_ = splitMix(start) + draw * 0xD1B54A32D192ED03ULL;
}

std::uint64_t DrawGenerator::next() {
    return splitMix(state_);
}

std::uint64_t highProduct(std::uint64_t x, std::uint64_t n) {
    // The upper 64 bits of the 128-bit product, from the four products of the 32-bit halves.
    const std::uint64_t mask = 0xFFFFFFFFULL;
    const std::uint64_t xLow = x & mask;
    const std::uint64_t xHigh = x >> 32U;
    const std::uint64_t nLow = n & mask;
    const std::uint64_t nHigh = n >> 32U;
    const std::uint64_t lowLow = xLow * nLow;
    const std::uint64_t lowHigh = xLow * nHigh;
    const std::uint64_t highLow = xHigh * nLow;
    const std::uint64_t highHigh = xHigh * nHigh;
    // Three terms below 2^32 cannot overflow 64 bits; the upper half of their sum is the carry
    // into the high word.
    const std::uint64_t middle = (lowLow >> 32U) + (lowHigh & mask) + (highLow & mask);
    return highHigh + (lowHigh >> 32U) + (highLow >> 32U) + (middle >> 32U);
}

std::size_t DrawGenerator::index(std::size_t n) {
    // An output of 2^63 with n = 10 gives 5, the middle of the range.
    return static_cast<std::size_t>(highProduct(next(), n));
}

double standardNormal(DrawGenerator& generator) {
    // Adding 1 keeps u1 above zero, where the logarithm would be infinite. The shift leaves 53
    // bits, which a double holds exactly.
    const double u1 = (static_cast<double>(generator.next() >> 11U) + 1.0) * 0x1.0p-53;
    const double u2 = static_cast<double>(generator.next() >> 11U) * 0x1.0p-53;
    constexpr double twoPi = 6.283185307179586;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(twoPi * u2);
}

std::vector<std::size_t> drawWithReplacement(DrawGenerator& generator, std::size_t n) {
    std::vector<std::size_t> drawn(n);
    for (std::size_t& i : drawn) {
        i = generator.index(n);
    }
    return drawn;
}

std::optional<double> percentile(std::vector<double> values, double p) {
    // NaN has to go before the sort, whose ordering it would break.
    values.erase(
        std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }),
        values.end());
    if (values.empty()) {
        return std::nullopt;
    }
    std::sort(values.begin(), values.end());
    // For 1, 2, 4, 8 and p = 0.5, h is 1.5 and the result 2 + 0.5 * (4 - 2) = 3.
    const double h = static_cast<double>(values.size() - 1) * p;
    const auto low = static_cast<std::size_t>(std::floor(h));
    // With p = 1 or a single value there is no next element to interpolate towards.
    if (low + 1 >= values.size()) {
        return values.back();
    }
    return values[low] + (h - static_cast<double>(low)) * (values[low + 1] - values[low]);
}

} // namespace tallorn::calibration
