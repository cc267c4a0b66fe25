// Fuzzes the record of readings given as arrays (a Series of the Python module): any times,
// offsets and discharges either are refused with a Failure or make steps that follow each other
// in time, each standing for a positive time, each discharge a gap or a finite flow of at least
// zero, each reading's step numbered by its position.
#include "io/records/record_arrays.hpp"

#include "io/records/record_dates.hpp"
#include "util/error.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Readings over a year of minutes are half a million steps; more only spends time on gaps.
constexpr std::size_t maxFuzzSteps = 100'000;

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

template <class T> T take(const std::uint8_t*& data, std::size_t& size) {
    T value{};
    const std::size_t n = size < sizeof value ? size : sizeof value;
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte: whether the times name their offsets, and the longest step (an hour to
    // four days). Then per reading: the time from the one before (seconds, may go back), the
    // offset in minutes, the discharge's bits.
    const auto flags = take<std::uint8_t>(data, size);
    const bool zoned = (flags & 1) != 0;
    tallorn::FlowRecordOptions options;
    options.maxSteps = maxFuzzSteps;
    options.maxStep = std::int64_t{3600} << (flags >> 1 & 7);
    std::vector<std::int64_t> times;
    std::vector<std::int64_t> offsets;
    std::vector<double> discharges;
    std::int64_t t = 1'300'000'000;
    while (size > 0) {
        t += take<std::int32_t>(data, size);
        times.push_back(t);
        offsets.push_back(std::int64_t{take<std::int16_t>(data, size)} * 60);
        discharges.push_back(take<double>(data, size));
    }
    const tallorn::RecordArrays readings{times.data(), zoned ? offsets.data() : nullptr,
                                         discharges.data(), times.size()};
    try {
        const tallorn::FlowRecord record = tallorn::recordOfArrays(readings, "fuzz", options);
        check(!record.steps.empty() && record.steps.size() <= maxFuzzSteps);
        check(record.baseStep > 0);
        bool anyDischarge = false;
        std::size_t gaps = 0;
        std::size_t missing = 0;
        for (std::size_t i = 0; i < record.steps.size(); ++i) {
            const tallorn::FlowStep& step = record.steps[i];
            check(step.duration > 0);
            check(step.line <= times.size());
            if (i > 0) {
                check(step.start > record.steps[i - 1].start);
                check(step.start == record.steps[i - 1].start + record.steps[i - 1].duration);
            }
            if (step.gap()) {
                ++(step.line == 0 ? missing : gaps);
            } else {
                check(std::isfinite(step.discharge) && step.discharge >= 0.0);
                check(step.duration <= options.maxStep);
                check(step.discharge == discharges[step.line - 1] + 0.0);
                anyDischarge = true;
            }
            check(!tallorn::formatDate(step.start).empty());
        }
        check(anyDischarge);
        check(record.dateTexts.empty() || record.dateTexts.size() == record.steps.size());
        check(gaps == record.gapValues && missing == record.missingDates);
        for (const std::string& warning : record.warnings) {
            check(warning.rfind("fuzz: reading ", 0) == 0);
        }
    } catch (const tallorn::Failure& failure) {
        check(failure.kind() == tallorn::FailureKind::rejectedInput);
        check(failure.message().rfind("fuzz: ", 0) == 0);
    }
    return 0;
}
