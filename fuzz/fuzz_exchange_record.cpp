// Fuzzes the reader of exchange text, forced whatever the bytes: any text either is refused with
// a Failure or reads into steps that follow each other in time, each standing for a positive
// time, each reading for at most the longest a value stands for, each discharge a gap or a finite
// flow of at least zero, and header fields each of a key in capitals.
#include "io/records/flow_record.hpp"

#include "util/error.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// A year of minute readings is half a million steps; more only spends time on gaps.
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
    options.format = "exchange";
    try {
        const tallorn::FlowRecord record = tallorn::readFlowRecord(in, "fuzz.txt", options);
        check(record.format == "exchange");
        check(!record.steps.empty() && record.steps.size() <= maxFuzzSteps);
        check(record.baseStep > 0);
        std::size_t gaps = 0;
        for (std::size_t i = 0; i < record.steps.size(); ++i) {
            const tallorn::FlowStep& step = record.steps[i];
            check(step.duration > 0);
            if (i > 0) {
                check(step.start == record.steps[i - 1].start + record.steps[i - 1].duration);
            }
            if (step.gap()) {
                gaps += step.line != 0 ? 1 : 0;
            } else {
                // A reading stands for at most the longest time; the rest is missing time.
                check(step.duration <= options.maxStep);
                check(std::isfinite(step.discharge) && step.discharge >= 0.0);
            }
            check(step.code < record.codes.size());
        }
        check(gaps == record.gapValues);
        for (const auto& [key, value] : record.headerFields) {
            check(!key.empty());
            for (const char c : key) {
                check(c >= 'A' && c <= 'Z');
            }
        }
    } catch (const tallorn::Failure& failure) {
        check(failure.kind() == tallorn::FailureKind::rejectedInput);
        check(failure.message().rfind("fuzz.txt", 0) == 0);
    }
    return 0;
}
