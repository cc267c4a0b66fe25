#pragma once

// Doubles by their bits: for keeping and finding again values computed before.

#include <cstddef>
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

// A hash of a double for the discharges of a flow record, which repeat: the bits mixed by a
// multiplication, cheaper than the library's hash of the bytes. 0 and -0 hash alike, as they
// compare equal; a NaN is never a key.
struct DischargeHash {
    std::size_t operator()(double value) const {
        const double normal = value + 0.0; // -0 + 0 is +0
        std::uint64_t bits = 0;
        std::memcpy(&bits, &normal, sizeof normal);
        bits *= 0x9E3779B97F4A7C15ULL; // 2^64 over the golden ratio
        return static_cast<std::size_t>(bits ^ (bits >> 32));
    }
};

} // namespace tallorn
