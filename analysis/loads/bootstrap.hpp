#pragma once

// The uncertainty of the loads over a flow record: a bootstrap of the calibration. Each draw
// takes as many sampling groups as there are, with replacement, and the gaugings one by one with
// replacement; for a stack of rows, draws one row by the stacking weights, so that a draw is a
// draw of the choice of formula as well as of the sampling; refits the main-channel roughness to
// its gaugings (the constant law; without gaugings, or under the variable-power law, which has no
// coefficient to fit, the roughness stays), refits the row's calibration to its samples, and
// computes the loads over the record (for a stack, each row's mean: its median times its
// smearing factor). With five complete hydrological years or more, a draw also resamples the
// complete years with replacement, as many as the record holds: the long-term mean annual load,
// a future mean over as many years. The bands are the 5, 50 and 95 % points of each quantity over
// the draws.
//
// The bands of one source at a time come from the same draws: `sampling` the draw's load
// relative to its row's load on all the samples, both over the record as given (moved by the line
// of all the common days), times the central load (the stack's, or the row's, on all the
// samples); `choice` the load of the drawn row fitted to all the samples; `transfer` (a record
// moved by MOVE.1) the central load over the record moved by the draw's line; `years` the
// central loads of the resampled years; `model` the central load times the draw's level of the
// model error. A source is one entry of the sources in bootstrapLoads.
//
// Draw i uses a generator of its own, seeded from the seed and i (DrawGenerator), and draws the
// groups first, then (a stack) the row, then the gaugings, then the years; draws run on any
// number of threads, each with studies of its own, and each draw's numbers depend on the seed
// and i alone.

#include "analysis/calibration/bedload_calibration.hpp"
#include "analysis/calibration/fit.hpp"
#include "analysis/calibration/resampling.hpp"
#include "analysis/study/section_study.hpp"
#include "analysis/yield/record_transfer.hpp"
#include "analysis/yield/yield.hpp"
#include "io/records/flow_record.hpp"
#include "io/tables/calibration_file.hpp"
#include "io/tables/csv_table.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tallorn {

// The calibration a bootstrap draws: its law, its formula (none for the power law) and its
// method.
struct DrawnCalibration {
    std::string law = "constant"; // "constant" or "vpe"
    const FormulaInfo* formula = nullptr;
    calibration::Method method = calibration::Method::power;
};

// A row of a stack that is no calibration of the section's formulas to its samples (the regional
// model of many rivers with the site's effect, analysis/regional/regional_stack.hpp): its
// predictions of the samples left out, as a calibrated row's, which give it its stacking weight;
// its mean capacities over a record (one bed, `sampled`); and those of a bootstrap draw from the
// draw's samples (safe on several threads).
struct AddedStackRow {
    std::string name;
    calibration::Calibrated outOfFold;
    double weight = 0.0;
    std::function<RecordCapacities(const FlowRecord&)> means;
    std::function<RecordCapacities(const FlowRecord&, const calibration::SampleSet&,
                                   calibration::DrawGenerator&)>
        drawn;
};

// An added row named `name` of `row`, which gives outOfFold(), means(record) and
// drawn(record, set, generator); the row, and whatever `row` shares ownership with, kept alive by
// the added row's functions.
template <class Row> AddedStackRow addedStackRow(std::string name, std::shared_ptr<const Row> row) {
    AddedStackRow added;
    added.name = std::move(name);
    added.outOfFold = row->outOfFold();
    added.means = [row](const FlowRecord& record) { return row->means(record); };
    added.drawn = [row](const FlowRecord& record, const calibration::SampleSet& drawn,
                        calibration::DrawGenerator& generator) {
        return row->drawn(record, drawn, generator);
    };
    return added;
}

// A row of a stack: its calibration, its fit to all the samples (the row of fit-calibration.csv)
// and its weight; or an added row (`added`, whose weight `weight` is), which a draw does not refit
// but asks for its loads from the draw's samples.
struct StackedRow {
    DrawnCalibration calibration;
    CalibrationEntry full;
    double weight = 1.0;
    const AddedStackRow* added = nullptr;
};

// The least number of complete hydrological years for a long-term mean annual load.
inline constexpr std::size_t longTermYears = 5;

struct BootstrapSettings {
    std::size_t draws = 0;
    std::uint64_t seed = 1;
    unsigned threads = 1;
    // The record was moved to the section from another gauge by MOVE.1 (record_transfer.hpp):
    // each draw, after the groups and the gaugings, draws as many hydrological years of the
    // common days as there are, with replacement, refits the line to their days and moves the
    // gauge's record by it. None: the record is the section's, or moved without uncertainty.
    const RecordTransfer* transfer = nullptr;
    // The scatter in ln of the samples predicted out of sample by what the loads rest on: each
    // draw, after everything else, draws a standard normal deviate z, and its loads are
    // multiplied by exp(sigma z), one level for the whole record, sigma^2 this scatter squared
    // less the variance of ln of the draws' loads of the sampling alone (which the resampled
    // groups carry already). 0: no model error.
    double modelScatter = 0.0;
    // For a stack: each draw recomputes the stacking weights from its own leave-one-group-out
    // predictions (every row of the stack refitted on the draw's groups, their predictions out
    // of fold, their stack) and draws its row by those weights; the rows are then every
    // candidate, of a weight on all the samples or none. Otherwise the row is drawn by the
    // weights on all the samples.
    bool choicePerDraw = false;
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
    std::size_t row = 0;           // the row drawn, of the stack
    double longTerm = std::numeric_limits<double>::quiet_NaN(); // t, over the resampled years
    // One source at a time (t): the draw's sampling alone, its choice alone, and the central
    // loads of its resampled years (the mean annual load of the record, and the long-term one).
    double samplingAlone = std::numeric_limits<double>::quiet_NaN();
    double choiceAlone = std::numeric_limits<double>::quiet_NaN();
    double choiceLongTerm = std::numeric_limits<double>::quiet_NaN();
    double samplingLongTerm = std::numeric_limits<double>::quiet_NaN();
    double yearsAlone = std::numeric_limits<double>::quiet_NaN();
    // With a record moved by MOVE.1: the central loads over the record moved by the draw's line
    // (the line refitted on the resampled common days, nothing else resampled).
    double transferAlone = std::numeric_limits<double>::quiet_NaN();
    double transferLongTerm = std::numeric_limits<double>::quiet_NaN();
    // The draw's deviate of the model error (NaN without one), its level in ln (sigma z; 0
    // without a model error) and the central loads times exp of it.
    double modelDeviate = std::numeric_limits<double>::quiet_NaN();
    double modelLevel = 0.0;
    double modelAlone = std::numeric_limits<double>::quiet_NaN();
    double modelLongTerm = std::numeric_limits<double>::quiet_NaN();
};

// A quantity's band over the draws that give it a value.
struct Band {
    std::string quantity; // as yield-bands.csv names it: mean_annual_t, ..., b
    std::size_t draws = 0;
    double p05 = std::numeric_limits<double>::quiet_NaN();
    double p50 = std::numeric_limits<double>::quiet_NaN();
    double p95 = std::numeric_limits<double>::quiet_NaN();
    std::string source = "all"; // all, or the one source the band holds
    // The row of the stack whose draws a parameter's band is over; none: all the draws.
    std::size_t row = std::numeric_limits<std::size_t>::max();
};

struct BootstrapResult {
    DrawnCalibration calibration; // the one row, or the first of a stack
    std::vector<StackedRow> rows; // of the stack; one row for a bootstrap of one row
    bool stacked = false;
    // Why there is no long-term mean annual load; empty when there is.
    std::string longTermNote;
    // The scatter in ln of the model error the draws carry (0: none).
    double modelScatter = 0.0;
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
// The same of one row with its fit to all the samples (`rows` of one), or of a stack of rows
// (`stacked`), each draw drawing its row by the weights.
BootstrapResult bootstrapLoads(const RunInputs& inputs, const StudyOptions& options,
                               const calibration::FieldData& field, const FlowRecord& record,
                               const YieldOptions& yieldOptions,
                               const std::vector<StackedRow>& rows, bool stacked,
                               const BootstrapSettings& settings);

// The share of each source in the width of the band of `quantity` of `result`: (log10 p95/p05
// of the source's band)^2 over the sum of these squares, in the order of the bands; empty when
// no band of a source has a width.
std::vector<std::pair<std::string, double>> sourceShares(const BootstrapResult& result,
                                                         const std::string& quantity);

// yield-bands.csv: `law`, `formula`, `bed`, `calibration`, `quantity`, `source`, `draws`, `p05`,
// `p50`, `p95`, a row per quantity and source (`all` first); the parameters of each row of a
// stack over the draws that drew it.
CsvTable bandsTable(const BootstrapResult& result);

} // namespace tallorn
