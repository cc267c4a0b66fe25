#include "analysis/calibration/calibration_table.hpp"

#include <cmath>

namespace tallorn::calibration {

namespace {

void numberOrEmpty(CsvTable& table, double value) {
    if (std::isnan(value)) {
        table.emptyCell();
    } else {
        table.cell(value);
    }
}

void scoreCells(CsvTable& table, const LogScores& scores) {
    numberOrEmpty(table, scores.withinFactor2);
    numberOrEmpty(table, scores.withinFactor10);
    numberOrEmpty(table, scores.medianLog10Ratio);
    numberOrEmpty(table, scores.rmsLog10Ratio);
}

} // namespace

std::string CalibrationRow::name() const {
    const std::string method = methodName(calibrated->method);
    return law == nullptr ? method : law->name + "/" + formula->slug + "/" + method;
}

std::vector<CalibrationRow> calibrationRows(const FitResult& fit) {
    std::vector<CalibrationRow> rows;
    if (!fit.calibrated) {
        return rows;
    }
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
    for (const double q : fit.sampleSet.discharge) {
        entry.smallestSampledDischarge = std::isnan(entry.smallestSampledDischarge)
                                             ? q
                                             : std::fmin(entry.smallestSampledDischarge, q);
        entry.largestSampledDischarge = std::isnan(entry.largestSampledDischarge)
                                            ? q
                                            : std::fmax(entry.largestSampledDischarge, q);
    }
    entry.rmsLog10RatioOut = c.out.rmsLog10Ratio;
    return entry;
}

CsvTable calibrationTable(const FitResult& fit, const std::string& grainSizesFile,
                          const std::string& fingerprint) {
    std::vector<std::string> columns = calibrationColumns();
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
            for (std::size_t c = 2; c < table.columns().size(); ++c) {
                table.emptyCell();
            }
        }
    }
    for (const CalibrationRow& row : calibrationRows(fit)) {
        const Calibrated& c = *row.calibrated;
        table.row();
        if (row.law != nullptr) {
            table.cell(row.law->name);
            table.cell(std::string(row.formula->slug));
        } else {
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
        table.cell(fingerprint);
    }
    return table;
}

} // namespace tallorn::calibration
