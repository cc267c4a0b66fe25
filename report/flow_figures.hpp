#pragma once

// The page section of the loads over a gauge's flow record: the hydrograph and the capacity of
// the run's formula on one time axis, the cumulative load of every formula, the load per
// discharge class with the effective discharge, the annual loads, and the mean annual loads.

#include "analysis/yield/yield.hpp"
#include "io/records/flow_record.hpp"
#include "report/record.hpp"

namespace tallorn::report {

// The section "flow-record" of the page, from the record as read and the loads computed over it
// (the run's formula first among the capacities). The time axes count days from the start of
// the record; the steps without a discharge are shaded.
PageSection flowRecordSection(const YieldResult& result);

} // namespace tallorn::report
