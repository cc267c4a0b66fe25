#pragma once

// What a bootstrap of the loads draws and how it reads its draws: a generator of its own for
// each draw, seeded from the run's seed and the draw's number by a stated rule, indices drawn by
// a stated rule (so the same seed gives the same draws with any compiler, library and number of
// threads), and percentiles linear between order statistics.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tallorn::calibration {

// SplitMix64 (Steele, Lea and Flood 2014): state += 0x9E3779B97F4A7C15, then the output
// z = state; z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9; z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
// z ^ (z >> 31).
class DrawGenerator {
public:
    // The generator of draw `draw` (from 0) of a bootstrap seeded with `seed`: its state starts
    // at the first output of a SplitMix64 started at `seed`, plus `draw` times
    // 0xD1B54A32D192ED03 (an odd constant, so that draws of one seed start apart).
    DrawGenerator(std::uint64_t seed, std::uint64_t draw);

    std::uint64_t next();
    // An index from 0 to n - 1 (n >= 1): floor(x n / 2^64) of the next output x, the upper half
    // of the 128-bit product.
    std::size_t index(std::size_t n);

private:
    std::uint64_t state_ = 0;
};

// The upper 64 bits of the 128-bit product x n.
std::uint64_t highProduct(std::uint64_t x, std::uint64_t n);

// A standard normal deviate by the rule of Box and Muller (1958, Annals of Mathematical
// Statistics 29: 610-611) from the next two outputs: u1 = (1 + the upper 53 bits of the first)
// / 2^53 in (0, 1], u2 = the upper 53 bits of the second / 2^53 in [0, 1), z = sqrt(-2 ln u1)
// cos(2 pi u2).
double standardNormal(DrawGenerator& generator);

// `n` indices from 0 to n - 1 drawn with replacement, in order of drawing.
std::vector<std::size_t> drawWithReplacement(DrawGenerator& generator, std::size_t n);

// The p-quantile (0 <= p <= 1) of `values`, NaN among them left out: with x the values sorted
// and N of them, h = (N - 1) p, x[floor h] + (h - floor h) (x[floor h + 1] - x[floor h]).
// Nothing when no value is left.
std::optional<double> percentile(std::vector<double> values, double p);

} // namespace tallorn::calibration
