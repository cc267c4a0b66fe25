/*
 * Flattens a FitResult into one ordered list of calibrations, then turns that list into CSV rows
 * or into the entries a reader of those rows would hold. calibrationRows sets the order; the
 * stacking weights and the index of the best choice in fit.choice count along it, so a change
 * there must be matched where SectionFit::fit gathers its rows for chooseModel. The rows point
 * into the FitResult, which must stay alive, unmoved and unchanged while they are in use.
 */
#include "analysis/calibration/calibration_table.hpp"

#include <cmath>

namespace tallorn::calibration {

namespace {

// NaN stands for "no value" and becomes an empty cell, which keeps the later columns in place.
// Zero is a value and is written.
void numberOrEmpty(CsvTable& table, double value) {
    if (std::isnan(value)) {
        table.emptyCell();
    } else {
        table.cell(value);
    }
}

// Writes four cells in column order. Each calibration row calls this twice, in sample and then out
// of sample.
void scoreCells(CsvTable& table, const LogScores& scores) {
    numberOrEmpty(table, scores.withinFactor2);
    numberOrEmpty(table, scores.withinFactor10);
    numberOrEmpty(table, scores.medianLog10Ratio);
    numberOrEmpty(table, scores.rmsLog10Ratio);
}

} // namespace

std::string CalibrationRow::name() const {
    const std::string method = methodName(calibrated->method);
    // law and formula are null together, on the power law's row alone, so testing law also guards
    // formula.
    return law == nullptr ? method : law->name + "/" + formula->slug + "/" + method;
}

std::vector<CalibrationRow> calibrationRows(const FitResult& fit) {
    std::vector<CalibrationRow> rows;
    if (!fit.calibrated) {
        return rows;
    }
    // A law that failed has no calibrations and so adds no rows. The index f serves both lists:
    // calibrations[f] must belong to fit.formulas[f].
    for (const LawFit& law : fit.laws) {
        for (std::size_t f = 0; f < law.calibrations.size(); ++f) {
            for (const Calibrated& c : law.calibrations[f]) {
                rows.push_back({&law, fit.formulas[f], &c});
            }
        }
    }
    rows.push_back({nullptr, nullptr, &fit.power});
    return rows;
}

std::optional<CalibrationRow> bestCalibration(const std::vector<CalibrationRow>& rows) {
    std::optional<CalibrationRow> best;
    for (const CalibrationRow& row : rows) {
        const double rms = row.calibrated->out.rmsLog10Ratio;
        // Without the NaN test an unscored first row would stay the best, since no number compares
        // less than NaN. For RMS values NaN, 0.30, 0.25, 0.25 the third row is returned.
        if (!std::isnan(rms) && (!best || rms < best->calibrated->out.rmsLog10Ratio)) {
            best = row;
        }
    }
    return best;
}

CalibrationEntry calibrationEntry(const CalibrationRow& row, const FitResult& fit,
                                  const std::string& grainSizesFile) {
    const Calibrated& c = *row.calibrated;
    CalibrationEntry entry;
    entry.method = c.method;
    // The power law leaves these fields at the defaults of CalibrationEntry.
    if (row.law != nullptr) {
        entry.law = row.law->name;
        entry.formula = row.formula->slug;
        entry.kMain = row.law->kMain;
        entry.d84Mm = row.law->d84 * 1000.0; // as the table writes it
        if (row.formula->beds == Beds::surface) {
            entry.grainSizesFile = grainSizesFile;
        }
    }
    entry.factor = c.factor;
    entry.scale = c.scale;
    entry.a = c.a;
    entry.b = c.b;
    entry.smearing = c.smearing;
    // The first discharge replaces the NaN, the others widen the range: 4, 9, 2 gives 2 to 9.
    for (const double q : fit.sampleSet.discharge) {
        entry.smallestSampledDischarge = std::isnan(entry.smallestSampledDischarge)
                                             ? q
                                             : std::fmin(entry.smallestSampledDischarge, q);
        entry.largestSampledDischarge = std::isnan(entry.largestSampledDischarge)
                                            ? q
                                            : std::fmax(entry.largestSampledDischarge, q);
    }
    entry.rmsLog10RatioOut = c.out.rmsLog10Ratio;
    entry.stackSmearing = c.stackSmearing;
    entry.samples = static_cast<double>(fit.sampleSet.load.size());
    entry.measuredZeros = static_cast<double>(fit.sampleSet.measuredZeros);
    const std::vector<CalibrationRow> rows = calibrationRows(fit);
    for (std::size_t k = 0; k < rows.size() && k < fit.choice.weights.size(); ++k) {
        // Matched by address, not by value, so `row` must come from calibrationRows on this same
        // `fit`; a row of a copied fit would get no weight.
        if (rows[k].calibrated == row.calibrated) {
            entry.weight = fit.choice.weights[k];
        }
    }
    return entry;
}

std::vector<CalibrationEntry> choiceEntries(const FitResult& fit) {
    const std::vector<CalibrationRow> rows = calibrationRows(fit);
    if (rows.empty()) {
        return {};
    }
    // Both stay NaN when there are no discharges, and NaN is then what the entries carry.
    double smallest = std::nan("");
    double largest = std::nan("");
    for (const double q : fit.sampleSet.discharge) {
        smallest = std::isnan(smallest) ? q : std::fmin(smallest, q);
        largest = std::isnan(largest) ? q : std::fmax(largest, q);
    }
    CalibrationEntry stack;
    stack.method = CalibrationMethod::stack;
    stack.weight = 1.0;
    stack.smallestSampledDischarge = smallest;
    stack.largestSampledDischarge = largest;
    stack.rmsLog10RatioOut = fit.choice.stackOut.rmsLog10Ratio;
    CalibrationEntry best;
    best.method = CalibrationMethod::best;
    best.smallestSampledDischarge = smallest;
    best.largestSampledDischarge = largest;
    best.rmsLog10RatioOut = fit.choice.bestOut.rmsLog10Ratio;
    // choice.best is an index into the calibration rows. One past the end names no row, and
    // `chooses` is left as it was.
    if (fit.choice.best < rows.size()) {
        best.chooses = rows[fit.choice.best].name();
    }
    return {stack, best};
}

CsvTable calibrationTable(const FitResult& fit, const std::string& grainSizesFile,
                          const std::string& fingerprint) {
    std::vector<std::string> columns = calibrationColumns();
    // The fingerprint is the last column, so it has to be the last cell of a row too.
    columns.emplace_back(sectionFingerprintColumn);
    CsvTable table(columns);
    const SampleSet& set = fit.sampleSet;
    double smallest = std::nan("");
    double largest = std::nan("");
    for (const double q : set.discharge) {
        smallest = std::isnan(smallest) ? q : std::fmin(smallest, q);
        largest = std::isnan(largest) ? q : std::fmax(largest, q);
    }
    for (const LawFit& law : fit.laws) {
        if (!law.computed()) {
            table.row();
            table.cell(law.name);
            table.cell("not computed: " + law.failure);
            // Starts at 2 because the law and the reason fill the first two columns. These rows
            // come before the calibrations and are written even when the fit has none.
            for (std::size_t c = 2; c < table.columns().size(); ++c) {
                table.emptyCell();
            }
        }
    }
    // Counts the rows in step with fit.choice.weights.
    std::size_t k = 0;
    for (const CalibrationRow& row : calibrationRows(fit)) {
        const Calibrated& c = *row.calibrated;
        table.row();
        if (row.law != nullptr) {
            table.cell(row.law->name);
            table.cell(std::string(row.formula->slug));
        } else {
            // Cells are placed by position, so each branch here must write as many as its
            // counterpart.
            table.emptyCell();
            table.emptyCell();
        }
        table.cell(std::string(methodName(c.method)));
        if (row.law != nullptr) {
            table.cell(row.law->kMain);
            numberOrEmpty(table, row.law->d84 * 1000.0);
        } else {
            table.emptyCell();
            table.emptyCell();
        }
        // The curve that a formula of the surface was computed over.
        if (row.law != nullptr && row.formula->beds == Beds::surface) {
            table.cell(grainSizesFile);
        } else {
            table.emptyCell();
        }
        numberOrEmpty(table, c.factor);
        numberOrEmpty(table, c.scale);
        numberOrEmpty(table, c.a);
        numberOrEmpty(table, c.b);
        // Only the fitted methods that search for a factor can end at a bound; other rows leave
        // the cell empty.
        if (c.fitted() && (c.method == Method::factor || c.method == Method::factorScale)) {
            table.cell(std::string(c.atBound ? "yes" : "no"));
        } else {
            table.emptyCell();
        }
        numberOrEmpty(table, c.smearing);
        table.cell(static_cast<double>(set.load.size()));
        table.cell(static_cast<double>(set.measuredZeros));
        table.cell(static_cast<double>(c.groupsScored));
        numberOrEmpty(table, smallest);
        numberOrEmpty(table, largest);
        scoreCells(table, c.in);
        scoreCells(table, c.out);
        numberOrEmpty(table, k < fit.choice.weights.size() ? fit.choice.weights[k] : std::nan(""));
        numberOrEmpty(table, c.stackSmearing);
        // The column of the chosen calibration's name, filled only in the row `best`.
        table.emptyCell();
        table.cell(fingerprint);
        ++k;
    }
    // The two choices among the rows, scored out of sample by nested leave-one-group-out: in
    // sample they have no score of their own.
    const ModelChoice& choice = fit.choice;
    const std::vector<CalibrationRow> rows = calibrationRows(fit);
    // Without calibrations the table ends here, holding at most the rows of laws that could not be
    // computed.
    if (rows.empty()) {
        return table;
    }
    for (const bool stack : {true, false}) {
        table.row();
        table.emptyCell();
        table.emptyCell();
        table.cell(std::string(stack ? "stack" : "best"));
        // The nine cells match those written above from kMain to smearing; a column added or
        // removed between them changes this count.
        for (int c = 0; c < 9; ++c) { // k_main to smearing_factor
            table.emptyCell();
        }
        table.cell(static_cast<double>(set.load.size()));
        table.cell(static_cast<double>(set.measuredZeros));
        table.cell(static_cast<double>(stack ? choice.stackGroupsScored : choice.bestGroupsScored));
        numberOrEmpty(table, smallest);
        numberOrEmpty(table, largest);
        scoreCells(table, LogScores{});
        scoreCells(table, stack ? choice.stackOut : choice.bestOut);
        // The stack carries the whole weight, 1, as in choiceEntries; the best has none of its
        // own.
        numberOrEmpty(table, stack ? 1.0 : std::nan(""));
        table.emptyCell();
        if (!stack && choice.best < rows.size()) {
            table.cell(rows[choice.best].name());
        } else {
            table.emptyCell();
        }
        table.cell(fingerprint);
    }
    return table;
}

} // namespace tallorn::calibration
