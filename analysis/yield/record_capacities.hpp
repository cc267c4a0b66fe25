#pragma once

// The transport capacity of every formula of a section study over a gauge's flow record, the
// input of the loads over the record.

#include "analysis/study/section_study.hpp"
#include "analysis/yield/yield.hpp"
#include "io/records/flow_record.hpp"
#include "util/error.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tallorn {

// The distinct discharges of a flow record, each once, and the index of each step's: a gauge
// repeats its daily means, so a capacity is computed once per distinct discharge.
struct RecordDischarges {
    std::vector<double> discharges;         // in the order of their first step
    std::vector<std::size_t> firstStep;     // the first step of each
    std::vector<std::uint32_t> valueOfStep; // per step; RecordCapacities::noValue at a gap
};
RecordDischarges recordDischarges(const FlowRecord& record);

// The refusal (outOfRatingCurve) of the discharge of step `step` of `record`, outside the rating
// curve of `study`: the file, the discharge, its date and the largest discharge of the curve.
Failure outsideRatingCurve(const FlowRecord& record, std::size_t step, const SectionStudy& study);

// The bare-bed and armoured-bed capacities of every formula of `study` (in its order) over
// `record`, with the threshold discharge of each formula. A gauge repeats its daily means, so
// each distinct discharge is computed once and each step names its own. Throws Failure
// (outOfRatingCurve) naming the file, the discharge and its date for the first discharge outside
// the rating curve; other failures of the study pass unchanged. With `threads` above 1 the
// distinct discharges are shared out among that many threads (one for every 32 of them at
// most), each but the calling one on a
// study of its own made from the inputs and options of `study`; the numbers are the same.
RecordCapacities capacitiesOverRecord(SectionStudy& study, const FlowRecord& record,
                                      unsigned threads = 1);
// The same, the threads after the calling one taking the studies of `made` in turn (made from the
// inputs and options of `study` beforehand, as while the record was read) and making their own
// only where `made` has none left.
RecordCapacities capacitiesOverRecord(SectionStudy& study, const FlowRecord& record,
                                      unsigned threads,
                                      const std::vector<std::unique_ptr<SectionStudy>>& made);

} // namespace tallorn
