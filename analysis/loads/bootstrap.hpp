#pragma once

// The uncertainty of the loads over a flow record: a bootstrap of the calibration. Each draw
// takes as many sampling groups as there are, with replacement, and the gaugings one by one with
// replacement; refits the main-channel roughness to its gaugings (the constant law; without
// gaugings, or under the variable-power law, which has no coefficient to fit, the roughness
// stays), refits the calibration to its samples, and computes the loads over the record. The
// bands are the 5, 50 and 95 % points of each quantity over the draws.
//
// Draw i uses a generator of its own, seeded from the seed and i (DrawGenerator), and draws the
// groups first, then the gaugings; draws run on any number of threads, each with studies of its
// own, and each draw's numbers depend on the seed and i alone.

#include "analysis/calibration/bedload_calibration.hpp"
#include "analysis/calibration/fit.hpp"
#include "analysis/study/section_study.hpp"
#include "analysis/yield/record_transfer.hpp"
#include "analysis/yield/yield.hpp"
#include "io/records/flow_record.hpp"
#include "io/tables/csv_table.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tallorn {

// The calibration a bootstrap draws: its law, its formula (none for the power law) and its
// method.
struct DrawnCalibration {
    std::string law = "constant"; // "constant" or "vpe"
    const FormulaInfo* formula = nullptr;
    calibration::Method method = calibration::Method::power;
};

struct BootstrapSettings {
    std::size_t draws = 0;
    std::uint64_t seed = 1;
    unsigned threads = 1;
    // The record was moved to the section from another gauge by MOVE.1 (record_transfer.hpp):
    // each draw, after the groups and the gaugings, draws as many hydrological years of the
    // common days as there are, with replacement, refits the line to their days and moves the
    // gauge's record by it. None: the record is the section's, or moved without uncertainty.
    const RecordTransfer* transfer = nullptr;
};

// What one draw gives: NaN for what it has none of (an effective discharge without a load, the
// factor of the power law, a calibration its samples cannot fit).
struct DrawQuantities {
    double meanAnnual = std::numeric_limits<double>::quiet_NaN();        // t
    double record = std::numeric_limits<double>::quiet_NaN();            // t
    double effective = std::numeric_limits<double>::quiet_NaN();         // m3/s
    double halfLoad = std::numeric_limits<double>::quiet_NaN();          // m3/s
    double shareAboveSampled = std::numeric_limits<double>::quiet_NaN(); // of the record's load
    double kMain = std::numeric_limits<double>::quiet_NaN();             // m^(1/3)/s
    double factor = std::numeric_limits<double>::quiet_NaN();
    double scale = std::numeric_limits<double>::quiet_NaN();
    double a = std::numeric_limits<double>::quiet_NaN(); // kg/s at 1 m3/s
    double b = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> yearLoads; // t, of each hydrological year of the record; empty: no loads
};

// A quantity's band over the draws that give it a value.
struct Band {
    std::string quantity; // as yield-bands.csv names it: mean_annual_t, ..., b
    std::size_t draws = 0;
    double p05 = std::numeric_limits<double>::quiet_NaN();
    double p50 = std::numeric_limits<double>::quiet_NaN();
    double p95 = std::numeric_limits<double>::quiet_NaN();
};

struct BootstrapResult {
    DrawnCalibration calibration;
    std::vector<DrawQuantities> draws; // in the order of the draws
    std::vector<Band> bands;
    // The load of each hydrological year of the record, t, in the order of the years, named by
    // the date of its first day.
    std::vector<Band> years;
};

// The bootstrap of `calibration` on the section `inputs` under `options` (the roughness of the
// flow data or of options.kMain when no gauging refits it), with the gaugings and samples of
// `field` (samples with a positive load needed) and the loads over `record`. The largest
// discharge of all the samples bounds `shareAboveSampled`. Throws Failure (rejectedInput) for a
// calibration the study has no formula for; a discharge of the record outside the rating curve
// throws as capacitiesOverRecord does.
BootstrapResult bootstrapLoads(const RunInputs& inputs, const StudyOptions& options,
                               const calibration::FieldData& field, const FlowRecord& record,
                               const YieldOptions& yieldOptions,
                               const DrawnCalibration& calibration,
                               const BootstrapSettings& settings);

// yield-bands.csv: `law`, `formula`, `bed`, `calibration`, `quantity`, `draws`, `p05`, `p50`,
// `p95`, a row per quantity.
CsvTable bandsTable(const BootstrapResult& result);

} // namespace tallorn
