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

// The rating curve of `study` in stage order: wse_m, discharge_m3s, area_m2, velocity_m_s, a row
// per stage of the table.
CsvTable ratingCurveTable(const SectionStudy& study);

// The threshold discharge of each formula of `study` (the smallest whose bare bed moves, to
// 0.1 %): formula (slug), threshold_discharge_m3s (empty when none lies within the rating curve)
// and not_computed (why the input does not allow a formula, which then has no threshold; empty
// for the formulas of the study), the study's formulas first.
CsvTable thresholdTable(const SectionStudy& study);

} // namespace tallorn
