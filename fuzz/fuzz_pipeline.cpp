// Fuzzes a whole run in process, in the driver's order: flow data, formula, geometry, section
// preparation, rating curve, then for each discharge its hydraulic state and transport. The
// input is flowData.dat, crosssection1.dat and crosssection2.dat joined with the file separator.
// A rejected input or a discharge outside the rating tables comes back as a Failure, which
// ends this input, so every input stays in process and its coverage guides the
// fuzzer. No result file is written; fuzz_run covers the files and the fatal ends.
//
// What a sound run must hold is checked on the way: the edge points of every stage lie in the
// profile and have their inner neighbour, and every state and total is a finite number, the
// totals not negative.
#include "analysis/release_run/release_run.hpp"
#include "core/flow_data.hpp"
#include "core/geometry/cross_section.hpp"
#include "fuzz/fuzz_input.hpp"
#include "util/error.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {

constexpr std::size_t maxInput = 4096; // bytes of the three files together

[[noreturn]] void fail(const char* what, double Q) {
    std::fprintf(stderr, "unsound run: %s (discharge %.17g)\n", what, Q);
    std::abort();
}

// Whether the rating tables can give a value for Q, as the discharge lookup takes it: an entry
// at or above Q, within 0.01 of Q or with an entry below it to interpolate from.
bool inRatingTables(const std::map<double, double>& table, double Q) {
    const auto hi = table.lower_bound(Q);
    if (hi == table.end()) {
        return false;
    }
    return std::fabs(hi->first - Q) <= 0.01 || hi != table.begin();
}

void checkEdgeTables(const tallorn::CrossSection& s) {
    const std::size_t n = s.points.size();
    const std::size_t stages = s.wseByQ.size();
    if (s.velocityByQ.size() != stages || s.areaByQ.size() != stages ||
        s.leftPointByQ.size() != stages || s.rightPointByQ.size() != stages) {
        fail("the rating tables differ in size", 0.0);
    }
    auto right = s.rightPointByQ.begin();
    for (const auto& [Q, left] : s.leftPointByQ) {
        if (left + 1 >= n) {
            fail("a left edge point without a point after it", Q);
        }
        if (right->second == 0 || right->second >= n) {
            fail("a right edge point without a point before it", Q);
        }
        if (left > right->second) {
            fail("the left edge point lies right of the right edge point", Q);
        }
        ++right;
    }
}

bool isFinite(double v) {
    return std::isfinite(v);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > maxInput) {
        return 0;
    }
    const auto texts = tallorn::fuzz::splitFiles<3>(data, size);

    tallorn::RunInputs inputs;
    try {
        inputs = tallorn::inputsFromTexts(texts[0], texts[1], texts[2]);
    } catch (const tallorn::Failure& failure) {
        if (failure.kind() != tallorn::FailureKind::rejectedInput) {
            fail("reading texts failed other than by a rejected input", 0.0);
        }
        return 0;
    }
    const tallorn::CrossSection& section = *inputs.section;
    if (!tallorn::fuzz::withinFuzzBudget(section)) {
        return 0;
    }
    tallorn::prepareAndRate(inputs);
    checkEdgeTables(section);

    for (const double& Q : section.discharges) {
        const bool inTables = inRatingTables(section.wseByQ, Q);
        try {
            tallorn::computeDischarge(inputs, Q);
        } catch (const tallorn::Failure& failure) {
            if (inTables || failure.kind() != tallorn::FailureKind::outOfRatingCurve) {
                fail("a discharge inside the rating tables was refused", Q);
            }
            break; // the run ends here with the rating-curve error
        }
        if (!inTables) {
            fail("a discharge outside the rating tables was computed", Q);
        }
        if (!isFinite(section.wse) || !isFinite(section.flowArea) || !isFinite(section.leftEdge) ||
            !isFinite(section.rightEdge) || !isFinite(section.topWidth) ||
            !isFinite(section.meanVelocity)) {
            fail("a hydraulic state that is not a finite number", Q);
        }
        if (!isFinite(section.totalQG0) || !isFinite(section.totalQGD)) {
            fail("a transport total that is not a finite number", Q);
        }
        if (section.totalQG0 < 0 || section.totalQGD < 0) {
            fail("a negative transport total", Q);
        }
    }
    return 0;
}
