// The stages of tallorn yield in one process, on the Big Wood section and the 46-year daily
// record of the command benchmark, to show where the time of the command goes: setting up the
// section, reading the record, the capacities at its distinct discharges, the aggregation into
// years and classes, and the four tables as text; and on the Ketchum record itself, the loads of
// one calibration, the function a bootstrap calls once per draw.
#include "analysis/study/section_study.hpp"
#include "analysis/yield/calibrated_loads.hpp"
#include "analysis/yield/record_capacities.hpp"
#include "analysis/yield/yield.hpp"
#include "analysis/yield/yield_tables.hpp"
#include "bench/repeated_record.hpp"
#include "io/records/flow_record.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

namespace fs = std::filesystem;

const fs::path bigWood = fs::path(TALLORN_EXAMPLES) / "big-wood-river";

const std::string& longRecord() {
    static const std::string file = [] {
        const fs::path path =
            fs::temp_directory_path() / ("tallorn-46-years-" + std::to_string(::getpid()) + ".csv");
        tallorn::bench::writeRepeatedRecord(TALLORN_FLOW_RECORD, path.string(), 46);
        return path.string();
    }();
    return file;
}

void BM_SectionStudy(benchmark::State& state) {
    for (auto _ : state) {
        tallorn::SectionStudy study(bigWood.string(), {});
        benchmark::DoNotOptimize(study.largestDischarge());
    }
}

void BM_ReadRecord(benchmark::State& state) {
    for (auto _ : state) {
        const tallorn::FlowRecord record = tallorn::readFlowRecordFile(longRecord(), {});
        benchmark::DoNotOptimize(record.steps.data());
    }
}

void BM_Capacities(benchmark::State& state) {
    const tallorn::FlowRecord record = tallorn::readFlowRecordFile(longRecord(), {});
    for (auto _ : state) {
        state.PauseTiming();
        tallorn::SectionStudy study(bigWood.string(), {});
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            tallorn::capacitiesOverRecord(study, record, static_cast<unsigned>(state.range(0))));
    }
}

void BM_Aggregation(benchmark::State& state) {
    const tallorn::FlowRecord record = tallorn::readFlowRecordFile(longRecord(), {});
    tallorn::SectionStudy study(bigWood.string(), {});
    const auto capacities = tallorn::capacitiesOverRecord(study, record);
    for (auto _ : state) {
        // The command moves the record and the capacities in; the copies are not timed.
        state.PauseTiming();
        tallorn::FlowRecord recordCopy = record;
        auto capacitiesCopy = capacities;
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            tallorn::computeYield(std::move(recordCopy), std::move(capacitiesCopy), {}));
    }
}

void BM_Tables(benchmark::State& state) {
    const tallorn::FlowRecord record = tallorn::readFlowRecordFile(longRecord(), {});
    tallorn::SectionStudy study(bigWood.string(), {});
    const auto result =
        tallorn::computeYield(record, tallorn::capacitiesOverRecord(study, record), {});
    for (auto _ : state) {
        // The text of the tables, not the time of a disk.
        benchmark::DoNotOptimize(tallorn::yieldTables(result));
    }
}

// A calibration of MPM under a constant coefficient, as fit-calibration.csv gives one.
tallorn::CalibrationEntry calibratedMpm() {
    tallorn::CalibrationEntry row;
    row.law = "constant";
    row.formula = "mpm";
    row.method = tallorn::CalibrationMethod::factorScale;
    row.kMain = 24.2;
    row.factor = 0.351;
    row.scale = 0.0025;
    row.smearing = 1.5;
    return row;
}

// What a draw of a bootstrap pays when its roughness is refitted: the study of the draw's
// coefficient and the record's distinct discharges solved on it, on the Ketchum record.
void BM_CalibratedStates(benchmark::State& state) {
    const tallorn::FlowRecord record = tallorn::readFlowRecordFile(TALLORN_FLOW_RECORD, {});
    const tallorn::CalibrationEntry row = calibratedMpm();
    for (auto _ : state) {
        const tallorn::SectionStudy study(bigWood.string(), tallorn::roughnessOptions(row, {}));
        benchmark::DoNotOptimize(tallorn::recordStates(study, record));
    }
}

// What every draw pays: the loads of one calibration over the Ketchum record, on states solved
// once (the formula's capacities at the 377 distinct discharges, its threshold, the loads).
void BM_CalibratedLoads(benchmark::State& state) {
    const tallorn::FlowRecord record = tallorn::readFlowRecordFile(TALLORN_FLOW_RECORD, {});
    const tallorn::CalibrationEntry row = calibratedMpm();
    const tallorn::SectionStudy study(bigWood.string(), tallorn::roughnessOptions(row, {}));
    const tallorn::RecordStates states = tallorn::recordStates(study, record);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tallorn::calibratedLoads(&study, states, record, row, {}));
    }
}

// The same of the power law, which reads the discharges alone.
void BM_PowerLawLoads(benchmark::State& state) {
    const tallorn::FlowRecord record = tallorn::readFlowRecordFile(TALLORN_FLOW_RECORD, {});
    tallorn::CalibrationEntry row;
    row.method = tallorn::CalibrationMethod::power;
    row.a = 4.86e-6;
    row.b = 3.54;
    row.smearing = 1.3;
    const tallorn::RecordStates states = tallorn::recordStates(record);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tallorn::calibratedLoads(nullptr, states, record, row, {}));
    }
}

} // namespace

BENCHMARK(BM_SectionStudy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalibratedStates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalibratedLoads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PowerLawLoads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRecord)->Unit(benchmark::kMillisecond);
// On one thread and on four, as the command shares them out.
BENCHMARK(BM_Capacities)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Aggregation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tables)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove(longRecord(), ignored); // the record written for the benchmarks
    return 0;
}
