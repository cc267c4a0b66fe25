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
#include "fuzz/fuzz_input.hpp"
#include "util/error.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

namespace {

constexpr std::size_t maxInput = 4096; // bytes of the three files together

[[noreturn]] void fail(const char* what, double Q) {
    std::fprintf(stderr, "unsound run: %s (discharge %.17g)\n", what, Q);
    std::abort();
}

// Whether the table can give a value for Q, as the discharge look-up takes it: an entry at or
// above Q, within 0.01 of Q or with an entry below it to interpolate from.
bool inRatingTables(const std::vector<tallorn::Stage>& table, double Q) {
    const auto hi = std::find_if(table.begin(), table.end(),
                                 [Q](const tallorn::Stage& s) { return !(s.discharge < Q); });
    if (hi == table.end()) {
        return false;
    }
    return std::fabs(hi->discharge - Q) <= 0.01 || hi != table.begin();
}

void checkEdgeTables(const tallorn::Profile& profile, const tallorn::RatingTable& table,
                     const tallorn::ReleaseLookup& lookup) {
    const std::size_t n = profile.points.size();
    if (lookup.byDischarge().size() > table.stages.size()) {
        fail("the look-up holds more entries than the table has stages", 0.0);
    }
    for (std::size_t i = 0; i < lookup.byDischarge().size(); ++i) {
        const tallorn::Stage& s = lookup.byDischarge()[i];
        if (i > 0 && !(lookup.byDischarge()[i - 1].discharge < s.discharge)) {
            fail("the look-up is not in ascending discharge", s.discharge);
        }
        if (s.leftPoint + 1 >= n) {
            fail("a left edge point without a point after it", s.discharge);
        }
        if (s.rightPoint == 0 || s.rightPoint >= n) {
            fail("a right edge point without a point before it", s.discharge);
        }
        if (s.leftPoint > s.rightPoint) {
            fail("the left edge point lies right of the right edge point", s.discharge);
        }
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
    if (!tallorn::fuzz::withinFuzzBudget(inputs.survey)) {
        return 0;
    }
    const tallorn::ReleaseSection section = tallorn::prepareAndRate(inputs);
    checkEdgeTables(section.rated.profile, section.rated.table, section.rated.lookup);

    for (const double& Q : tallorn::releaseDischarges(inputs.flowData.designQ)) {
        const bool inTables = inRatingTables(section.rated.lookup.byDischarge(), Q);
        tallorn::DischargeOutcome outcome;
        try {
            outcome = tallorn::computeDischarge(section, Q, tallorn::release3Policy);
        } catch (const tallorn::Failure& failure) {
            if (inTables || failure.kind() != tallorn::FailureKind::outOfRatingCurve) {
                fail("a discharge inside the rating tables was refused", Q);
            }
            break; // the run ends here with the rating-curve error
        }
        if (!inTables) {
            fail("a discharge outside the rating tables was computed", Q);
        }
        const tallorn::SectionState& s = outcome.state;
        if (!isFinite(s.wse) || !isFinite(s.area) || !isFinite(s.leftEdge) ||
            !isFinite(s.rightEdge) || !isFinite(s.topWidth) || !isFinite(s.velocity)) {
            fail("a hydraulic state that is not a finite number", Q);
        }
        const tallorn::Capacity& c = outcome.capacity;
        if (!isFinite(c.bare) || !isFinite(c.armour)) {
            fail("a transport total that is not a finite number", Q);
        }
        if (c.bare < 0 || c.armour < 0) {
            fail("a negative transport total", Q);
        }
    }
    return 0;
}
