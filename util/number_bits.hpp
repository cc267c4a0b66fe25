#pragma once

// Doubles by their bits: for keeping and finding again values computed before.

#include <cstdint>
#include <cstring>

namespace tallorn {

// Whether two doubles are the same bits: unlike ==, a NaN matches itself and 0 and -0 differ,
// as they do in print.
inline bool sameBits(double a, double b) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, &a, sizeof a);
    std::memcpy(&y, &b, sizeof b);
    return x == y;
}

} // namespace tallorn
