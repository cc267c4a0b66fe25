#include "analysis/yield/yield_tables.hpp"

#include "core/physical_constants.hpp"
#include "io/records/flow_record.hpp"
#include "io/tables/csv_table.hpp"
#include "util/number_text.hpp"
#include "util/parallel.hpp"
#include "util/units.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tallorn {

namespace {

void numberOrEmpty(CsvTable& table, double value) {
    if (std::isnan(value)) {
        table.emptyCell();
    } else {
        table.cell(value);
    }
}

double days(std::int64_t seconds) {
    return static_cast<double>(seconds) / secondsPerDay;
}

// The column names with one column per formula and suffix after them. A formula of one bed (the
// surface, the samples') has its "_bare" columns named after that bed and no "_armour" ones.
std::vector<std::string> withFormulas(const std::vector<FormulaCapacities>& formulas,
                                      std::vector<std::string> columns,
                                      std::initializer_list<const char*> suffixes) {
    for (const FormulaCapacities& formula : formulas) {
        for (const std::string suffix : suffixes) {
            if (oneBed(formula) == nullptr) {
                columns.push_back(formula.slug + suffix);
            } else if (suffix.rfind("_bare", 0) == 0) {
                columns.push_back(formula.slug + "_" + oneBed(formula) + suffix.substr(5));
            }
        }
    }
    return columns;
}

// The cells of step `i`, a step with data, that follow its discharge: per formula the two
// capacities and the two loads (the surface's one and one), joined by commas.
std::string capacityCells(const YieldResult& result, std::size_t i) {
    std::string text;
    const auto add = [&text](double number) {
        text += text.empty() ? "" : ",";
        appendRoundTripNumber(text, number);
    };
    for (std::size_t f = 0; f < result.capacities.size(); ++f) {
        const BedLoads load = result.stepLoad(f, i);
        if (oneBed(result.capacities[f]) != nullptr) {
            add(result.bareCapacity(f, i));
            add(load.bare);
            continue;
        }
        for (const double number :
             {result.bareCapacity(f, i), result.armourCapacity(f, i), load.bare, load.armour}) {
            add(number);
        }
    }
    return text;
}

// The table of the steps [from, to): each step's date as the record writes it, its discharge
// (for a record moved from another gauge, also the gauge's) and per formula the two capacities and
// the two loads; a gap has only its date. Its text has room for `roomRows` rows (at least the
// rows of its steps), for the rows of other runs to be added to it.
CsvTable stepsTable(const YieldResult& result, std::size_t from, std::size_t to,
                    std::size_t roomRows) {
    const std::vector<double>& gauge = result.record.gaugeDischarge;
    const bool moved = !gauge.empty();
    std::vector<std::string> leading = {"date", "discharge_m3s"};
    if (moved) {
        leading.emplace_back("gauge_discharge_m3s");
    }
    std::vector<std::string> columns = withFormulas(
        result.capacities, leading, {"_bare_kg_s", "_armour_kg_s", "_bare_t", "_armour_t"});
    const std::size_t capacityColumns = columns.size() - leading.size();
    if (result.coded) {
        columns.emplace_back("code"); // the reading's data code as the record writes it
    }
    const std::size_t rowColumns = columns.size();
    CsvTable table(std::move(columns));
    // A gap has its date and every other cell but its code empty: the commas between them, made
    // once.
    const std::size_t emptyColumns = leading.size() + capacityColumns - 1;
    const std::string gapCells(emptyColumns, ',');
    // The capacities and loads of a step follow from its value of the capacities and its
    // duration alone. A gauge repeats its daily means, so the text of a value's cells is made for
    // the first step of it and made anew only for a step of another duration. The discharge's
    // own text is kept beside them: the steps of one value hold the same discharge, but for the
    // sign of a zero, which is written as it stands.
    std::vector<std::string> cellsOfValue(result.values);
    std::vector<std::int64_t> durationOfValue(result.values, 0); // 0: no text made yet
    std::vector<std::string> dischargeOfValue(result.values);
    std::vector<char> dischargeSignOfValue(result.values, 0);
    // Each code's cell, written once: a comma before it, quoted where it must be.
    std::vector<std::string> codeCells;
    if (result.coded) {
        for (const std::string& code : result.record.codes) {
            codeCells.emplace_back(1, ',');
            appendField(codeCells.back(), code);
        }
    }
    // Each row is put together in one string, which serves every row, and added to the table in
    // one piece. The dates a record writes with their offset are cells of text as written, the
    // others written from the step's start (formatDate's text, which needs no quotes).
    const bool writtenDates = !result.record.dateTexts.empty();
    std::string row;
    for (std::size_t i = from; i < to; ++i) {
        const FlowStep& step = result.record.steps[i];
        table.row();
        row.clear();
        if (writtenDates) {
            appendField(row, result.record.dateTexts[i]);
        } else {
            appendDate(row, step.start);
        }
        if (step.gap()) {
            row += gapCells;
        } else {
            const std::uint32_t k = result.valueOfStep[i];
            std::string& discharge = dischargeOfValue[k];
            const char sign = std::signbit(step.discharge) ? '-' : '+';
            if (discharge.empty() || dischargeSignOfValue[k] != sign) {
                discharge.assign(1, ',');
                appendRoundTripNumber(discharge, step.discharge);
                dischargeSignOfValue[k] = sign;
            }
            row += discharge;
            if (moved) {
                row += ',';
                if (!std::isnan(gauge[i])) {
                    appendRoundTripNumber(row, gauge[i]);
                }
            }
            if (durationOfValue[k] != step.duration) {
                cellsOfValue[k].assign(1, ',');
                cellsOfValue[k] += capacityCells(result, i);
                durationOfValue[k] = step.duration;
            }
            row += cellsOfValue[k];
        }
        if (result.coded) {
            row += codeCells[step.code];
        }
        table.formattedCells(row, rowColumns);
        if (i == from) {
            // Room for the rest at twice the length of the first row: the rows of a record differ
            // by a few digits, and a gap's row is shorter.
            table.reserve(row.size() + 1 + std::max(roomRows, to - from) * 2 * (row.size() + 1) +
                          4096);
        }
    }
    return table;
}

CsvTable yearsTable(const YieldResult& result) {
    const std::vector<FormulaCapacities>& formulas = result.capacities;
    // Bulk volume of a deposit of `t` tonnes of grains of density `density`: solid volume over
    // the share of solids.
    const auto bulkVolume = [&](double t, double density) {
        return t * kilogramsPerTonne / density / (1.0 - result.options.porosity);
    };
    CsvTable years(withFormulas(
        formulas, {"year_start", "year_end", "days_with_data", "days_missing", "complete"},
        {"_bare_t", "_bare_m3", "_armour_t", "_armour_m3", "_bare_top1pct_share"}));
    for (const YieldYear& year : result.years) {
        years.row();
        years.cell(formatDate(year.start));
        years.cell(formatDate(year.end - secondsPerDay));
        years.cell(days(year.dataSeconds));
        years.cell(days(year.end - year.start - year.dataSeconds));
        years.cell(std::string(year.complete() ? "yes" : "no"));
        for (std::size_t f = 0; f < formulas.size(); ++f) {
            years.cell(year.loads[f].bare);
            years.cell(bulkVolume(year.loads[f].bare, formulas[f].grainDensity));
            if (oneBed(formulas[f]) == nullptr) {
                years.cell(year.loads[f].armour);
                years.cell(bulkVolume(year.loads[f].armour, formulas[f].grainDensity));
            }
            numberOrEmpty(years, year.bareTop1PercentShare[f]);
        }
    }

    return years;
}

CsvTable classesTable(const YieldResult& result) {
    const std::vector<FormulaCapacities>& formulas = result.capacities;
    CsvTable classes(withFormulas(formulas, {"class_low_m3s", "class_high_m3s", "days"},
                                  {"_bare_t", "_armour_t"}));
    for (const DischargeClass& entry : result.classes) {
        classes.row();
        classes.cell(entry.low);
        classes.cell(entry.high);
        classes.cell(days(entry.seconds));
        for (std::size_t f = 0; f < formulas.size(); ++f) {
            classes.cell(entry.loads[f].bare);
            if (oneBed(formulas[f]) == nullptr) {
                classes.cell(entry.loads[f].armour);
            }
        }
    }

    return classes;
}

CsvTable summaryTable(const YieldResult& result) {
    std::vector<std::string> columns = {"formula",
                                        "bed",
                                        "mean_annual_t",
                                        "record_t",
                                        "effective_discharge_m3s",
                                        "half_load_discharge_m3s",
                                        "threshold_discharge_m3s",
                                        "porosity",
                                        "mean_annual_basis",
                                        "complete_years",
                                        "days_beyond_survey",
                                        "load_share_beyond_survey",
                                        "survey_top_discharge_m3s",
                                        "load_share_on_terrain",
                                        "load_share_on_walls"};
    // The columns of a calibration and of the measured ranges, only where they apply: a table of
    // the formulas as published keeps its columns.
    const bool calibrated =
        std::any_of(result.summaries.begin(), result.summaries.end(),
                    [](const FormulaSummary& s) { return !s.calibration.empty(); });
    const bool sampled = !std::isnan(result.largestSampledDischarge);
    const bool gauged = !std::isnan(result.largestGaugedDischarge);
    if (calibrated) {
        columns.emplace_back("calibration");
    }
    if (sampled) {
        columns.emplace_back("load_share_above_sampled");
        columns.emplace_back("largest_sampled_discharge_m3s");
    }
    if (gauged) {
        columns.emplace_back("load_share_above_gauged");
        columns.emplace_back("largest_gauged_discharge_m3s");
    }
    if (result.coded) {
        columns.emplace_back("load_share_provisional");
        columns.emplace_back("load_share_estimated");
    }
    CsvTable summary(std::move(columns));
    const std::string basis =
        result.meanAnnualBasis == MeanAnnualBasis::completeYears ? "complete_years" : "record_rate";
    for (const FormulaSummary& formula : result.summaries) {
        std::vector<std::pair<const char*, const BedSummary*>> beds = {{"bare", &formula.bare},
                                                                       {"armour", &formula.armour}};
        if (formula.surface || formula.sampled) {
            beds = {{formula.surface ? "surface" : "sampled", &formula.bare}};
        }
        for (const auto& [bed, values] : beds) {
            summary.row();
            summary.cell(formula.slug);
            summary.cell(std::string(bed));
            summary.cell(values->meanAnnual);
            summary.cell(values->record);
            numberOrEmpty(summary, values->effectiveDischarge);
            numberOrEmpty(summary, values->halfLoadDischarge);
            numberOrEmpty(summary, formula.thresholdDischarge);
            summary.cell(result.options.porosity);
            summary.cell(basis);
            summary.cell(static_cast<double>(result.completeYears));
            summary.cell(static_cast<double>(result.secondsBeyondSurvey) / secondsPerDay);
            numberOrEmpty(summary, values->shareBeyondSurvey);
            numberOrEmpty(summary, result.surveyTopDischarge);
            numberOrEmpty(summary, values->shareOnTerrain);
            numberOrEmpty(summary, values->shareOnWalls);
            if (calibrated) {
                summary.cell(formula.calibration);
            }
            if (sampled) {
                numberOrEmpty(summary, values->shareAboveSampled);
                summary.cell(result.largestSampledDischarge);
            }
            if (gauged) {
                numberOrEmpty(summary, values->shareAboveGauged);
                summary.cell(result.largestGaugedDischarge);
            }
            if (result.coded) {
                numberOrEmpty(summary, values->shareProvisional);
                numberOrEmpty(summary, values->shareEstimated);
            }
        }
    }

    return summary;
}

// The record's load of each size class of the formulas of size fractions, t, and its share of
// the formula's; the steps summed in record order.
CsvTable fractionsTable(const YieldResult& result) {
    CsvTable table({"formula", "class_low_mm", "class_high_mm", "record_t", "share"});
    for (std::size_t f = 0; f < result.capacities.size(); ++f) {
        const FormulaCapacities& formula = result.capacities[f];
        const std::size_t classes = formula.classLowMm.size();
        std::vector<double> loads(classes, 0.0);
        for (std::size_t i = 0; i < result.record.steps.size(); ++i) {
            const FlowStep& step = result.record.steps[i];
            if (step.gap()) {
                continue;
            }
            const std::size_t k = result.valueOfStep[i];
            for (std::size_t c = 0; c < classes; ++c) {
                loads[c] += loadInTonnes(formula.perClass[k * classes + c], step.duration);
            }
        }
        double total = 0.0;
        for (const double load : loads) {
            total += load;
        }
        for (std::size_t c = 0; c < classes; ++c) {
            table.row();
            table.cell(formula.slug);
            table.cell(formula.classLowMm[c]);
            table.cell(formula.classHighMm[c]);
            table.cell(loads[c]);
            if (total > 0.0) {
                table.cell(loads[c] / total);
            } else {
                table.emptyCell();
            }
        }
    }
    return table;
}

} // namespace

std::vector<YieldTable> yieldTables(const YieldResult& result) {
    // The steps table, a megabyte for a long daily record, is written in consecutive runs of
    // steps, each on a thread of its own (one for every leastRows steps at most, on the CPUs this
    // process may run on), and the other tables on one more; the runs are joined in record order,
    // so the text does not depend on the threads.
    constexpr std::size_t leastRows = 2048;
    const std::size_t steps = result.record.steps.size();
    const std::size_t runs = std::max<std::size_t>(
        1, std::min<std::size_t>(usableProcessors(), (steps + leastRows - 1) / leastRows));
    std::vector<std::string> stepsText(runs);
    std::vector<YieldTable> others;
    runInParts(runs + 1, [&](std::size_t p) {
        if (p < runs) {
            // The first run has room for every row: the others are added to its text.
            stepsText[p] =
                stepsTable(result, steps * p / runs, steps * (p + 1) / runs, p == 0 ? steps : 0)
                    .text();
            return;
        }
        others.push_back({"yield-years.csv", yearsTable(result).text()});
        others.push_back({"yield-classes.csv", classesTable(result).text()});
        others.push_back({"yield-summary.csv", summaryTable(result).text()});
        for (const FormulaCapacities& formula : result.capacities) {
            if (!formula.classLowMm.empty()) {
                others.push_back({"yield-fractions.csv", fractionsTable(result).text()});
                break;
            }
        }
    });
    // Each run after the first without the header line its table begins with, added to the
    // first: into the room it was given, made for all of them at once, so that the text is
    // written to fresh pages once.
    std::string text = std::move(stepsText.front());
    std::size_t bytes = text.size();
    for (std::size_t p = 1; p < runs; ++p) {
        bytes += stepsText[p].size();
    }
    if (bytes > text.capacity()) {
        text.reserve(bytes); // (a reserve below the capacity would shrink the text to a copy)
    }
    for (std::size_t p = 1; p < runs; ++p) {
        const std::size_t header = stepsText[p].find('\n') + 1;
        text.append(stepsText[p], header, std::string::npos);
        std::string().swap(stepsText[p]);
    }
    // Each text moved into its place: a list of initialisers would copy the steps table.
    std::vector<YieldTable> tables;
    tables.push_back({"yield-steps.csv", std::move(text)});
    for (YieldTable& table : others) {
        tables.push_back(std::move(table));
    }
    return tables;
}

} // namespace tallorn
