// Fuzzes the readers of gaugings and of bedload samples on the fuzzer's bytes as the file text,
// read both as gaugings (elevations, then stages above a datum) and as samples. What a reader
// accepts must be fit for a comparison: finite values, a positive discharge, a non-negative
// load, and the lines of the measurements in increasing order. A refusal must be a refused input.
#include "io/field/measurements.hpp"
#include "util/error.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

namespace {

// Ends the process with abort, not an exception, so the catch blocks below cannot take a broken
// promise for a refusal. A line of 0 stands for a failure that belongs to no single measurement.
[[noreturn]] void fail(const char* what, std::uint64_t line) {
    std::fprintf(stderr, "accepted measurement unfit for a comparison: %s (line %llu)\n", what,
                 static_cast<unsigned long long>(line));
    std::abort();
}

void checkLine(std::uint64_t line, std::uint64_t& previous) {
    if (line <= previous) {
        fail("the line numbers do not increase", line);
    }
    previous = line;
}

void checkGaugings(const std::string& text, std::optional<double> stageDatum) {
    std::istringstream in(text);
    try {
        std::uint64_t previous = 0;
        for (const tallorn::Gauging& g : tallorn::readGaugings(in, "gaugings.txt", stageDatum)) {
            checkLine(g.line, previous);
            if (!std::isfinite(g.discharge) || !(g.discharge > 0.0)) {
                fail("the discharge is not finite and positive", g.line);
            }
            if (!std::isfinite(g.wse) || !std::isfinite(g.measured)) {
                fail("the water surface is not finite", g.line);
            }
            // Without a datum the two values must match exactly, with no tolerance. NaN cannot
            // reach this comparison, since the check above has already stopped it.
            if (!stageDatum && g.wse != g.measured) {
                fail("the water surface is not the elevation as written", g.line);
            }
        }
    } catch (const tallorn::Failure& failure) {
        if (failure.kind() != tallorn::FailureKind::rejectedInput) {
            fail("a failure other than a refused input", 0);
        }
    }
}

void checkSamples(const std::string& text, bool acceptUnits) {
    std::istringstream in(text);
    try {
        std::uint64_t previous = 0;
        const tallorn::SampleFile file =
            tallorn::readSampleFile(in, "samples.txt", tallorn::UnitChecks{acceptUnits});
        for (const std::string& warning : file.warnings) {
            // A search from the end limited to position 0 matches only at the start, so this tests
            // for a prefix.
            if (warning.rfind("samples.txt", 0) != 0) {
                fail("a warning that does not name the file", 0);
            }
        }
        for (const tallorn::BedloadSample& s : file.samples) {
            // Both comparisons are strict, so a load or discharge equal to its limit passes. A NaN
            // makes them false and is left to the finite checks below.
            if (!acceptUnits && s.load > tallorn::maxLoadAtSmallDischarge &&
                s.discharge < tallorn::smallDischarge) {
                fail("a load that contradicts its unit was taken", s.line);
            }
            checkLine(s.line, previous);
            if (!std::isfinite(s.discharge) || !(s.discharge > 0.0)) {
                fail("the discharge is not finite and positive", s.line);
            }
            // The sign bit also catches -0.0, which a comparison with zero would let through.
            if (!std::isfinite(s.load) || std::signbit(s.load)) {
                fail("the load is not finite and non-negative", s.line);
            }
            // An empty date is allowed. The length is tested first, so that indexes 4 and 7 exist;
            // only the length and the dashes are checked, not the digits.
            if (!s.date.empty() && (s.date.size() != 10 || s.date[4] != '-' || s.date[7] != '-')) {
                fail("the date is not written YYYY-MM-DD", s.line);
            }
        }
    } catch (const tallorn::Failure& failure) {
        if (failure.kind() != tallorn::FailureKind::rejectedInput) {
            fail("a failure other than a refused input", 0);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Each call opens its own stream on the text, so every reading starts at the first byte,
    // whether or not the one before it was refused.
    checkGaugings(text, std::nullopt);
    checkGaugings(text, -0.0792);
    checkSamples(text, false);
    checkSamples(text, true);
    return 0;
}
