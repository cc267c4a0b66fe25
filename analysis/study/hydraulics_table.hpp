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
    // where the load is zero). `result` comes from the study the table was made for.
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

} // namespace tallorn
