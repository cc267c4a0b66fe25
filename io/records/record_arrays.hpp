#pragma once

#include "io/records/flow_record.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tallorn {

// A gauge's record given as arrays in memory rather than as a file: a pandas Series of the
// Python module, its index and its values.
struct RecordArrays {
    // Seconds since 1970-01-01 00:00 of each reading's civil time (the clock time where it was
    // read, midnight for a daily mean).
    const std::int64_t* times = nullptr;
    // Seconds east of UTC of each reading's civil time, where the times name their zone;
    // nullptr where they name none (civil times of the record's own clock).
    const std::int64_t* offsets = nullptr;
    // m3/s; NaN a gap.
    const double* discharges = nullptr;
    std::size_t size = 0;
};

// The record of the readings, by the rules of every record (readFlowRecord): each stands for
// the time to the next at most `options.maxStep`, the rest of a longer interval missing time,
// the last for the most common step; times that repeat or go back refused; where they name
// their offsets, compared in UTC and counted in the local standard time of the first. The
// steps, their durations and discharges, the gaps and the warnings are those of the lines
// "date,discharge_m3s" that write the same readings (a date alone where every time is a
// midnight and names no offset, else with hh:mm:ss, and +hh:mm where they name offsets; the
// shortest digits of each discharge) read by readFlowRecord, to the bit; only the steps' line
// numbers (here each reading's position counted from 1) and the format ("arrays") differ.
// The record's column is discharge_m3s; no reading has a data code; options.unit, column and
// format do not apply (the discharges are m3/s). A refusal names `name` and the reading by its
// position counted from 0, as pandas' iloc, and its date: "flows: reading 17 (2011-03-02):
// the date ... repeats ...". Throws Failure (rejectedInput).
FlowRecord recordOfArrays(const RecordArrays& readings, const std::string& name,
                          const FlowRecordOptions& options);

} // namespace tallorn
