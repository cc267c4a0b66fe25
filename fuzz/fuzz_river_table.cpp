// Fuzzes the reader of a table of samples of many rivers on the fuzzer's bytes as the file text.
// What it accepts must be samples the regional model can compute: a named river, a width, slope,
// discharge and four grain sizes that are finite and above zero (the slope below 1, the sizes at
// most 10 m), a rate that is finite and not negative where given, and as many fields as the
// header names. A refusal must be a refused input that names the file.
#include "core/grains/grain_size_curve.hpp"
#include "io/tables/river_samples.hpp"
#include "util/error.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

constexpr const char* fileName = "rivers.csv";

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "accepted table of rivers unfit for the regional model: %s\n", what);
    std::abort();
}

bool positive(double v) {
    return std::isfinite(v) && v > 0.0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    try {
        const tallorn::RiverTable table = tallorn::readRiverTable(in, fileName);
        if (table.samples.empty()) {
            fail("no sample");
        }
        for (const tallorn::RiverSample& s : table.samples) {
            if (s.river.empty()) {
                fail("a river without a name");
            }
            if (!positive(s.widthM) || !positive(s.slope) || s.slope >= 1.0 ||
                !positive(s.dischargeM3s)) {
                fail("a width, slope or discharge that is not a positive number");
            }
            for (const double d : {s.d16Mm, s.d50Mm, s.d84Mm, s.d90Mm}) {
                if (!positive(d) || d > tallorn::largestGrainMm) {
                    fail("a grain size out of its range");
                }
            }
            if (s.rateGsm && !(std::isfinite(*s.rateGsm) && *s.rateGsm >= 0.0)) {
                fail("a negative or endless rate");
            }
            if (s.fields.size() != table.columns.size()) {
                fail("a line of another count of fields than the header");
            }
        }
    } catch (const tallorn::Failure& failure) {
        if (failure.kind() != tallorn::FailureKind::rejectedInput) {
            fail("a failure other than a refused input");
        }
        if (failure.message().rfind(fileName, 0) != 0) {
            fail("a refusal that does not name the file");
        }
    }
    return 0;
}
