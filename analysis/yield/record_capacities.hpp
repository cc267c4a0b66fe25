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
// the rating curve; other failures of the study pass unchanged.
RecordCapacities capacitiesOverRecord(SectionStudy& study, const FlowRecord& record);

} // namespace tallorn
