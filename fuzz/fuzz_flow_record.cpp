// Fuzzes the reader of a gauge's flow record: any text either is refused with a Failure or reads
// into steps that follow each other in time, each standing for a positive time, each discharge a
// gap or a finite flow of at least zero.
#include "io/records/flow_record.hpp"

#include "util/error.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// A record of minute values over a year is half a million steps; a fuzzer input asking for more
// only spends time filling missing time with gaps.
constexpr std::size_t maxFuzzSteps = 100'000;

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    tallorn::FlowRecordOptions options;
    options.maxSteps = maxFuzzSteps;
    // The first byte picks how the unit is found, so that files without a unit in the name read
    // too.
    if (size > 0 && data[0] % 3 == 1) {
        options.unit = tallorn::DischargeUnit::cubicFeetPerSecond;
    } else if (size > 0 && data[0] % 3 == 2) {
        options.unit = tallorn::DischargeUnit::cubicMetresPerSecond;
    }
    try {
        const tallorn::FlowRecord record = tallorn::readFlowRecord(in, "fuzz.csv", options);
        check(!record.steps.empty() && record.steps.size() <= maxFuzzSteps);
        check(record.baseStep > 0);
        bool anyDischarge = false;
        std::size_t gaps = 0;
        std::size_t missing = 0;
        for (std::size_t i = 0; i < record.steps.size(); ++i) {
            const tallorn::FlowStep& step = record.steps[i];
            check(step.duration > 0);
            if (i > 0) {
                check(step.start > record.steps[i - 1].start);
                check(step.start == record.steps[i - 1].start + record.steps[i - 1].duration);
            }
            if (step.gap()) {
                ++(step.line == 0 ? missing : gaps);
            } else {
                check(std::isfinite(step.discharge) && step.discharge >= 0.0);
                check(step.duration <= options.maxStep);
                anyDischarge = true;
            }
            check(!tallorn::formatDate(step.start).empty());
        }
        check(anyDischarge);
        check(record.dateTexts.empty() || record.dateTexts.size() == record.steps.size());
        check(gaps == record.gapValues && missing == record.missingDates);
        for (const std::string& warning : record.warnings) {
            check(warning.rfind("fuzz.csv, line ", 0) == 0);
        }
    } catch (const tallorn::Failure& failure) {
        check(failure.kind() == tallorn::FailureKind::rejectedInput);
    }
    return 0;
}
