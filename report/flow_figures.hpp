#pragma once

// The page section of the loads over a gauge's flow record: the hydrograph and the capacity of
// the run's formula on one time axis, the cumulative load of every formula, the load per
// discharge class with the effective discharge, the annual loads, and the mean annual loads.

#include "analysis/loads/bootstrap.hpp"
#include "analysis/study/section_study.hpp"
#include "analysis/yield/yield.hpp"
#include "io/records/flow_record.hpp"
#include "report/record.hpp"

namespace tallorn::report {

// The section "flow-record" of the page, from the record as read and the loads computed over it
// (the run's formula first among the capacities). The time axes count days from the start of
// the record; the steps without a discharge are shaded.
// With `bands` (a bootstrap of the calibration the loads rest on), the 5 to 95 % band of each
// year's load on its bar and of the mean annual load in the table.
PageSection flowRecordSection(const YieldResult& result, const BootstrapResult* bands = nullptr);

// Puts the loads over a record on the page `run`: a banner where more than 1 % of a bed's load
// rests beyond the survey (`beyondSurvey`, the text of that warning, empty when there is none),
// the record's largest water surface on the section of `study`, and the section of the record
// (with `bands`, as flowRecordSection draws them).
void addFlowRecord(RunRecord& run, const YieldResult& loads, const std::string& beyondSurvey,
                   const SectionStudy& study, const BootstrapResult* bands = nullptr);

} // namespace tallorn::report
