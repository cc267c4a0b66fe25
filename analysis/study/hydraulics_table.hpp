#pragma once

// The table of hydraulics.csv: one row per computed discharge, its hydraulic quantities and the
// capacity of every formula of the study, every column with its unit. The command writes it;
// other front ends read the same table.

#include "analysis/study/section_study.hpp"
#include "io/tables/csv_table.hpp"

#include <string>
#include <vector>

namespace tallorn {

// The columns of hydraulics.csv, formula columns for the formulas of `study`.
std::vector<std::string> hydraulicsColumns(const SectionStudy& study);

// The table with the columns of `study`, rows added by `addRow`.
class HydraulicsTable {
public:
    explicit HydraulicsTable(const SectionStudy& study);
    // One row: the discharge's hydraulics, then each formula's capacities.
    void addRow(const DischargeResult& result);
    const CsvTable& table() const { return table_; }

private:
    CsvTable table_;
};

} // namespace tallorn
