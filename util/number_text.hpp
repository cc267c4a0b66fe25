#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace tallorn {

// A number for a message, as the result files print it: six significant digits, general
// notation, a decimal point whatever the locale.
std::string printedNumber(double value);

// A number for a table meant to be read back by a program: the shortest text that reads back
// as the same double, a decimal point whatever the locale; "nan", "inf" or "-inf" otherwise.
std::string roundTripNumber(double value);
// The same text appended to `out`, without a string of its own: for tables of many numbers.
void appendRoundTripNumber(std::string& out, double value);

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
