#pragma once

// The transport capacity of every formula of a section study over a gauge's flow record, the
// input of the loads over the record.

#include "analysis/study/section_study.hpp"
#include "analysis/yield/yield.hpp"
#include "io/records/flow_record.hpp"

#include <cstddef>
#include <vector>

namespace tallorn {

// The bare-bed and armoured-bed capacities of every formula of `study` (in its order) over
// `record`, with the threshold discharge of each formula. A gauge repeats its daily means, so
// each distinct discharge is computed once and each step names its own. Throws Failure
// (outOfRatingCurve) naming the file, the discharge and its date for the first discharge outside
// the rating curve; other failures of the study pass unchanged. With `threads` above 1 the
// distinct discharges are shared out among that many threads, each but the calling one on a
// study of its own made from the inputs and options of `study`; the numbers are the same.
RecordCapacities capacitiesOverRecord(SectionStudy& study, const FlowRecord& record,
                                      unsigned threads = 1);

} // namespace tallorn
