#pragma once

// The tables of the loads over a record, as the yield files lay them out.

#include "analysis/yield/yield.hpp"

#include <string>
#include <vector>

namespace tallorn {

// One table of a result: its file name and its text.
struct YieldTable {
    std::string name;
    std::string text;
};

// The tables of a result: yield-steps.csv, yield-years.csv, yield-classes.csv and
// yield-summary.csv, and yield-fractions.csv (the record's load of each size class of the
// formulas of size fractions) when a formula has classes, for the caller to write once all of
// the result is computed.
std::vector<YieldTable> yieldTables(const YieldResult& result);

} // namespace tallorn
