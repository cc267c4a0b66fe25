// Fuzzes the reader of a regional model (regional.csv) on the fuzzer's bytes as the file text.
// What it accepts must predict: a backbone of the reach formulas, finite coefficients, a
// symmetric covariance, scatters tau and sigma of 0 to 100 in log10 and ranges that run
// upwards; a prediction there at a reach of ordinary values is a number, and its band lies
// around its median. A refusal must be a refused input that names the file.
#include "analysis/regional/regional_model.hpp"
#include "util/error.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

constexpr const char* fileName = "regional.csv";

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "accepted regional model unfit to predict: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    try {
        const tallorn::RegionalModel m = tallorn::readRegionalModel(in, fileName);
        tallorn::backboneFormula(m);
        if (!m.beta.allFinite() || !m.covariance.allFinite()) {
            fail("a coefficient or covariance that is not finite");
        }
        if (m.covariance != m.covariance.transpose()) {
            fail("a covariance that is not symmetric");
        }
        if (!(m.tau >= 0.0 && m.tau <= 100.0 && m.sigma >= 0.0 && m.sigma <= 100.0)) {
            fail("a scatter out of its range");
        }
        for (const tallorn::DescriptorRange& r : m.ranges) {
            if (!(r.minimum <= r.maximum)) {
                fail("a range that runs downwards");
            }
        }
        const tallorn::Descriptors d = tallorn::descriptorsAt(0.5, 1.0, 0.01, 0.02, 0.05);
        const tallorn::RegionalPrediction p = tallorn::predictRegional(m, d, 10.0);
        if (std::isnan(p.log10Median) || std::isnan(p.log10Deviation)) {
            fail("a median or a deviation that is not a number");
        }
        if (std::isfinite(p.log10Median) && std::isfinite(p.log10Deviation) &&
            !(p.quantile(-1.0) <= p.quantile(0.0) && p.quantile(0.0) <= p.quantile(1.0))) {
            fail("a band that does not hold its median");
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
