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
    // Keeps a reference to `study`, which outlives the table.
    explicit HydraulicsTable(const SectionStudy& study);
    // One row: the discharge's hydraulics, then each formula's capacities: bare and armoured bed,
    // or the surface and, for a formula of size fractions, the median size of its load (empty
    // where the load is zero), and the name of the calibration of the study's first formula
    // where it has one. `result` comes from the study the table was made for.
    void addRow(const DischargeResult& result);
    const CsvTable& table() const { return table_; }

private:
    const SectionStudy& study_;
    CsvTable table_;
};

// The table of bedload-fractions.csv: for each discharge and formula of size fractions, one row
// per class of the formula (`discharge_m3s`, `formula`, `class_low_mm`, `class_high_mm`,
// `rate_kg_s`, `share`, the share empty where the load is zero).
class FractionsTable {
public:
    // Keeps a reference to `study`, which outlives the table.
    explicit FractionsTable(const SectionStudy& study);
    void addRows(const DischargeResult& result);
    const CsvTable& table() const { return table_; }

private:
    const SectionStudy& study_;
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
