#include "analysis/yield/yield.hpp"
#include "analysis/yield/yield_messages.hpp"
#include "analysis/yield/yield_tables.hpp"

#include "io/records/flow_record.hpp"
#include "util/error.hpp"
#include "util/number_text.hpp"

#include "tests/util/refusal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace tallorn {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t day = 86400;

FlowRecord recordOf(const std::string& text) {
    std::istringstream in(text);
    return readFlowRecord(in, "flows.csv", {});
}

// A daily record of `count` days from `first`, with the discharge of each day.
std::string dailyText(const std::string& first, const std::vector<std::string>& discharges) {
    std::istringstream in("Date,Q_cms\n" + first + ",1\n");
    const std::int64_t start = readFlowRecord(in, "first", {}).steps.front().start;
    std::string text = "Date,Q_cms\n";
    for (std::size_t i = 0; i < discharges.size(); ++i) {
        text += formatDate(start + static_cast<std::int64_t>(i) * day) + "," + discharges[i] + "\n";
    }
    return text;
}

FormulaCapacities formula(const std::string& slug, std::vector<double> bare,
                          std::vector<double> armour) {
    FormulaCapacities capacities;
    capacities.slug = slug;
    capacities.bare = std::move(bare);
    capacities.armour = std::move(armour);
    return capacities;
}

// The field of a CSV table in data row `row` (0 for the first after the header) and `column`.
std::string cellOf(const std::string& table, std::size_t row, const std::string& column) {
    std::istringstream in(table);
    std::string line;
    std::getline(in, line);
    std::vector<std::string> names;
    std::istringstream header(line);
    for (std::string name; std::getline(header, name, ',');) {
        names.push_back(name);
    }
    const auto at = std::find(names.begin(), names.end(), column);
    if (at == names.end()) {
        ADD_FAILURE() << "no column " << column << " in " << table;
        return {};
    }
    for (std::size_t r = 0; r <= row; ++r) {
        if (!std::getline(in, line)) {
            ADD_FAILURE() << "no row " << row << " in " << table;
            return {};
        }
    }
    std::vector<std::string> fields;
    std::size_t begin = 0;
    for (std::size_t end; (end = line.find(',', begin)) != std::string::npos; begin = end + 1) {
        fields.push_back(line.substr(begin, end - begin));
    }
    fields.push_back(line.substr(begin));
    return fields.at(static_cast<std::size_t>(at - names.begin()));
}

// The loads of `record` from capacities given step by step.
YieldResult yieldOf(const FlowRecord& record, std::vector<FormulaCapacities> formulas,
                    const YieldOptions& options) {
    return computeYield(
        record, RecordCapacities::stepByStep(record.steps.size(), std::move(formulas)), options);
}

std::string tableOf(const YieldResult& result, const std::string& name) {
    for (const YieldTable& table : yieldTables(result)) {
        if (table.name == name) {
            return table.text;
        }
    }
    ADD_FAILURE() << "no table " << name;
    return {};
}

TEST(YieldTest, LoadOfEachStepIsCapacityTimesDuration) {
    const FlowRecord record = recordOf("Date,Q_cms\n2013-01-01,1\n2013-01-02,2\n2013-01-03,3\n"
                                       "2013-01-04,Ice\n");
    const YieldResult result =
        yieldOf(record, {formula("mpm", {0.5, 1.0, 2.0, nan}, {0.25, 0.1, 0.0, nan})}, {});
    const auto loads = [&](std::size_t i) { return result.stepLoad(0, i); };
    // t = kg/s x 86400 s / 1000 kg/t
    EXPECT_DOUBLE_EQ(loads(0).bare, 43.2);   // 0.5 x 86.4
    EXPECT_DOUBLE_EQ(loads(1).bare, 86.4);   // 1.0 x 86.4
    EXPECT_DOUBLE_EQ(loads(2).bare, 172.8);  // 2.0 x 86.4
    EXPECT_DOUBLE_EQ(loads(0).armour, 21.6); // 0.25 x 86.4
    EXPECT_DOUBLE_EQ(loads(1).armour, 8.64); // 0.1 x 86.4
    EXPECT_EQ(loads(2).armour, 0.0);
    EXPECT_EQ(loads(3).bare, 0.0);                               // a gap carries no load
    EXPECT_DOUBLE_EQ(result.summaries.at(0).bare.record, 302.4); // 43.2 + 86.4 + 172.8

    const std::string steps = tableOf(result, "yield-steps.csv");
    EXPECT_EQ(steps.substr(0, steps.find('\n')),
              "date,discharge_m3s,mpm_bare_kg_s,mpm_armour_kg_s,mpm_bare_t,mpm_armour_t");
    EXPECT_NE(steps.find("\n2013-01-01,1,0.5,0.25,43.2,21.6\n"), std::string::npos) << steps;
    EXPECT_NE(steps.find("\n2013-01-04,,,,,\n"), std::string::npos) << steps;
}

// A formula of the surface has one bed, named "surface" in every table, and a formula of size
// fractions adds the record's load of each class: three days at 86.4 s x 1000 = 86.4 t per kg/s,
// classes 2-8 and 8-32 mm carrying 0.2 + 0.3 and 0.8 + 0.7 kg/s on the first two days (a gap on
// the third).
TEST(YieldTest, SurfaceFormulasAndTheirSizeClasses) {
    const FlowRecord record = recordOf("Date,Q_cms\n2013-01-01,1\n2013-01-02,2\n2013-01-03,Ice\n");
    FormulaCapacities wc = formula("wc2003", {1.0, 1.0, nan}, {0, 0, nan});
    wc.surface = true;
    wc.classLowMm = {2, 8};
    wc.classHighMm = {8, 32};
    wc.perClass = {0.2, 0.8, 0.3, 0.7, nan, nan};
    FormulaCapacities recking = formula("recking2013", {0.5, 2.0, nan}, {0, 0, nan});
    recking.surface = true;
    const YieldResult result =
        yieldOf(record, {formula("mpm", {0, 1, nan}, {0, 0, nan}), wc, recking}, {});

    const std::string steps = tableOf(result, "yield-steps.csv");
    EXPECT_EQ(steps.substr(0, steps.find('\n')),
              "date,discharge_m3s,mpm_bare_kg_s,mpm_armour_kg_s,mpm_bare_t,mpm_armour_t,"
              "wc2003_surface_kg_s,wc2003_surface_t,recking2013_surface_kg_s,"
              "recking2013_surface_t");
    EXPECT_NE(steps.find("\n2013-01-02,2,1,0,86.4,0,1,86.4,2,172.8\n"), std::string::npos) << steps;
    const std::string years = tableOf(result, "yield-years.csv");
    for (const char* column : {"wc2003_surface_t", "wc2003_surface_m3",
                               "wc2003_surface_top1pct_share", "mpm_armour_t"}) {
        EXPECT_NE(years.find(column), std::string::npos) << column;
    }
    EXPECT_EQ(years.find("wc2003_armour"), std::string::npos);
    EXPECT_EQ(years.find("wc2003_bare"), std::string::npos);
    const std::string classes = tableOf(result, "yield-classes.csv");
    EXPECT_NE(classes.find(",wc2003_surface_t,recking2013_surface_t\n"), std::string::npos)
        << classes;
    const std::string summary = tableOf(result, "yield-summary.csv");
    EXPECT_EQ(cellOf(summary, 2, "formula"), "wc2003");
    EXPECT_EQ(cellOf(summary, 2, "bed"), "surface");
    EXPECT_EQ(std::stod(cellOf(summary, 2, "record_t")), 172.8);
    EXPECT_EQ(cellOf(summary, 3, "formula"), "recking2013");
    EXPECT_EQ(cellOf(summary, 3, "bed"), "surface");

    const std::string fractions = tableOf(result, "yield-fractions.csv");
    EXPECT_EQ(fractions.substr(0, fractions.find('\n')),
              "formula,class_low_mm,class_high_mm,record_t,share");
    EXPECT_EQ(std::count(fractions.begin(), fractions.end(), '\n'), 3);
    for (const auto& [row, low, high, tonnes, share] :
         {std::tuple{0, "2", "8", 43.2, 0.25}, std::tuple{1, "8", "32", 129.6, 0.75}}) {
        EXPECT_EQ(cellOf(fractions, row, "formula"), "wc2003");
        EXPECT_EQ(cellOf(fractions, row, "class_low_mm"), low);
        EXPECT_EQ(cellOf(fractions, row, "class_high_mm"), high);
        EXPECT_DOUBLE_EQ(std::stod(cellOf(fractions, row, "record_t")), tonnes);
        EXPECT_DOUBLE_EQ(std::stod(cellOf(fractions, row, "share")), share);
    }

    // Without a formula of size fractions there is no yield-fractions.csv.
    for (const YieldTable& table : yieldTables(yieldOf(record, {recking}, {}))) {
        EXPECT_NE(table.name, "yield-fractions.csv");
    }
}

// Twenty days of June 2013; bare-bed capacity by discharge (kg/s), armoured bed still.
TEST(YieldTest, ClassesEffectiveAndHalfLoadDischargeOfTwentyDays) {
    const std::vector<double> discharges = {8, 1.5, 4, 2.5, 6,   1.5, 9, 4, 2.5, 1,
                                            6, 1.5, 4, 2.5, 2.5, 1.5, 6, 4, 2.5, 1.5};
    const std::map<double, double> capacity = {{1, 0},    {1.5, 0}, {2.5, 0.01}, {4, 0.1},
                                               {6, 0.05}, {8, 0.2}, {9, 0.15}};
    std::vector<std::string> texts;
    std::vector<double> bare;
    for (const double q : discharges) {
        texts.push_back(std::to_string(q));
        bare.push_back(capacity.at(q));
    }
    const FlowRecord record = recordOf(dailyText("2013-06-01", texts));
    YieldOptions options;
    options.classes = 4;
    const YieldResult result = yieldOf(
        record, {formula("vaw", bare, std::vector<double>(discharges.size(), 0.0))}, options);

    // Q from 1 to 9 m3/s in 4 classes of 2 m3/s. Loads per day: 0.01 x 86.4 = 0.864 t,
    // 0.1 x 86.4 = 8.64 t, 0.05 x 86.4 = 4.32 t, 0.2 x 86.4 = 17.28 t, 0.15 x 86.4 = 12.96 t.
    const struct {
        double low, high, days, bare;
    } expected[] = {
        {1, 3, 11, 4.32}, // 1 + 5 days at 1 and 1.5 carry nothing; 5 x 0.864 at 2.5
        {3, 5, 4, 34.56}, // 4 x 8.64 at 4
        {5, 7, 3, 12.96}, // 3 x 4.32 at 6
        {7, 9, 2, 30.24}, // 17.28 at 8 + 12.96 at 9, the largest in the last class
    };
    ASSERT_EQ(result.classes.size(), 4U);
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_DOUBLE_EQ(result.classes[k].low, expected[k].low);
        EXPECT_DOUBLE_EQ(result.classes[k].high, expected[k].high);
        EXPECT_EQ(result.classes[k].seconds, static_cast<std::int64_t>(expected[k].days) * day);
        EXPECT_NEAR(result.classes[k].loads[0].bare, expected[k].bare, 1e-9);
        EXPECT_EQ(result.classes[k].loads[0].armour, 0.0);
    }
    const FormulaSummary& summary = result.summaries.at(0);
    EXPECT_NEAR(summary.bare.record, 82.08, 1e-9); // 4.32 + 34.56 + 12.96 + 30.24
    // The class of 3 to 5 m3/s carries the most (34.56 t): its middle is 4 m3/s.
    EXPECT_DOUBLE_EQ(summary.bare.effectiveDischarge, 4.0);
    // Half is 41.04 t; up to 4 m3/s the days carry 4.32 + 34.56 = 38.88 t, up to 6 m3/s 51.84 t.
    EXPECT_DOUBLE_EQ(summary.bare.halfLoadDischarge, 6.0);
    EXPECT_TRUE(std::isnan(summary.armour.effectiveDischarge));
    EXPECT_TRUE(std::isnan(summary.armour.halfLoadDischarge));
    // No complete year: 82.08 t x 365.2425 / 20 days = 29979.1044 / 20 = 1498.95522 t.
    EXPECT_EQ(result.meanAnnualBasis, MeanAnnualBasis::recordRate);
    EXPECT_NEAR(summary.bare.meanAnnual, 1498.95522, 1e-8);

    const std::string table = tableOf(result, "yield-summary.csv");
    EXPECT_EQ(cellOf(table, 0, "bed"), "bare");
    EXPECT_EQ(cellOf(table, 0, "effective_discharge_m3s"), "4");
    EXPECT_EQ(cellOf(table, 0, "half_load_discharge_m3s"), "6");
    EXPECT_EQ(cellOf(table, 0, "mean_annual_basis"), "record_rate");
    EXPECT_EQ(cellOf(table, 1, "bed"), "armour");
    EXPECT_EQ(cellOf(table, 1, "effective_discharge_m3s"), "");
    EXPECT_EQ(cellOf(table, 1, "half_load_discharge_m3s"), "");
    EXPECT_EQ(cellOf(tableOf(result, "yield-classes.csv"), 3, "class_high_m3s"), "9");

    // The same days with one value of the capacities per distinct discharge, as the capacities of
    // a gauge's record hold them: the same half-load and effective discharges.
    RecordCapacities byValue;
    std::map<double, std::uint32_t> valueOf;
    std::vector<double> bareOfValue;
    for (const double q : discharges) {
        const auto [entry, added] =
            valueOf.try_emplace(q, static_cast<std::uint32_t>(bareOfValue.size()));
        if (added) {
            bareOfValue.push_back(capacity.at(q));
        }
        byValue.valueOfStep.push_back(entry->second);
    }
    byValue.values = bareOfValue.size();
    byValue.formulas = {formula("vaw", bareOfValue, std::vector<double>(bareOfValue.size(), 0.0))};
    const YieldResult distinct = computeYield(record, byValue, options);
    EXPECT_DOUBLE_EQ(distinct.summaries.at(0).bare.halfLoadDischarge, 6.0);
    EXPECT_DOUBLE_EQ(distinct.summaries.at(0).bare.effectiveDischarge, 4.0);
    EXPECT_NEAR(distinct.summaries.at(0).bare.record, 82.08, 1e-9);
}

// Steps of one discharge with another duration (an irregular record) or another capacity each
// have their own numbers in the steps table.
TEST(YieldTest, StepsOfOneDischargeKeepTheirOwnDurationAndCapacity) {
    // Intervals of 6, 20 and 6 hours; the last value stands for the smallest, 6 hours.
    const FlowRecord record = recordOf("Date,Q_cms\n2013-01-01 00:00,1\n2013-01-01 06:00,1\n"
                                       "2013-01-02 02:00,1\n2013-01-02 08:00,1\n");
    ASSERT_FALSE(record.regular);
    // The capacities as a record's: one value for the steps of 1 kg/s, one for the third.
    RecordCapacities capacities;
    capacities.values = 2;
    capacities.formulas = {formula("vaw", {1, 0.5}, {0, 0})};
    capacities.valueOfStep = {0, 0, 1, 0};
    const YieldResult result = computeYield(record, capacities, {});
    const std::string steps = tableOf(result, "yield-steps.csv");
    // t = kg/s x s / 1000: 1 x 21600, 1 x 72000, 0.5 x 21600, 1 x 21600.
    EXPECT_EQ(steps, "date,discharge_m3s,vaw_bare_kg_s,vaw_armour_kg_s,vaw_bare_t,vaw_armour_t\n"
                     "2013-01-01,1,1,0,21.6,0\n"
                     "2013-01-01 06:00,1,1,0,72,0\n"
                     "2013-01-02 02:00,1,0.5,0,10.8,0\n"
                     "2013-01-02 08:00,1,1,0,21.6,0\n");
}

// The dates of the steps table across the ends of months, in a leap year and in another, and
// across a missing date.
TEST(YieldTest, StepDatesAcrossTheEndsOfMonths) {
    const FlowRecord record = recordOf(
        "Date,Q_cms\n2012-02-27,1\n2012-02-28,1\n2012-02-29,1\n2012-03-01,1\n2013-01-19,1\n"
        "2013-01-20,1\n2013-02-27,1\n2013-02-28,1\n2013-03-01,1\n");
    std::vector<double> bare(record.steps.size(), 1.0);
    const YieldResult result = yieldOf(record, {formula("mpm", bare, bare)}, {});
    const std::string steps = tableOf(result, "yield-steps.csv");
    std::vector<std::string> dates;
    std::istringstream lines(steps);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        dates.push_back(line.substr(0, line.find(',')));
    }
    // 2012-02-27 to 2013-03-01: 369 days, the missing ones gaps; 2013-01-19 is the 328th.
    ASSERT_EQ(dates.size(), 369U);
    const std::vector<std::string> around = {"2012-02-27", "2012-02-28", "2012-02-29", "2012-03-01",
                                             "2012-03-02"};
    EXPECT_EQ(std::vector<std::string>(dates.begin(), dates.begin() + 5), around);
    EXPECT_EQ(dates[327], "2013-01-19");
    EXPECT_EQ(dates[328], "2013-01-20");
    for (std::size_t i = 0; i < dates.size(); ++i) {
        EXPECT_EQ(dates[i], formatDate(record.steps[i].start)) << "step " << i;
    }
    EXPECT_EQ(dates.back(), "2013-03-01");
    EXPECT_EQ(dates[dates.size() - 2], "2013-02-28");
}

// The steps table of a long record: every step has its one row.
TEST(YieldTest, StepsTableOfALongRecord) {
    // kg/s x 86400 s / 1000 kg/t for the loads of a day.
    const std::size_t days = 5000;
    std::vector<std::string> texts;
    std::vector<double> bare;
    for (std::size_t i = 0; i < days; ++i) {
        texts.push_back(i % 7 == 3 ? "Ice" : std::to_string(1 + i % 11));
        bare.push_back(0.5 * static_cast<double>(i % 11));
    }
    const FlowRecord record = recordOf(dailyText("2000-01-01", texts));
    const YieldResult result = yieldOf(record, {formula("mpm", bare, bare)}, {});
    std::istringstream lines(tableOf(result, "yield-steps.csv"));
    std::string line;
    std::getline(lines, line);
    std::size_t row = 0;
    for (; std::getline(lines, line); ++row) {
        ASSERT_LT(row, days);
        const std::string expected =
            formatDate(record.steps[row].start) + "," +
            (row % 7 == 3
                 ? std::string(",,,,")
                 : std::to_string(1 + row % 11) + "," +
                       roundTripNumber(0.5 * static_cast<double>(row % 11)) + "," +
                       roundTripNumber(0.5 * static_cast<double>(row % 11)) + "," +
                       roundTripNumber(0.5 * static_cast<double>(row % 11) * 86400 / 1000) + "," +
                       roundTripNumber(0.5 * static_cast<double>(row % 11) * 86400 / 1000));
        ASSERT_EQ(line, expected) << "row " << row;
    }
    EXPECT_EQ(row, days);
}

TEST(YieldTest, EqualDischargesMakeOneClass) {
    const FlowRecord record = recordOf("Date,Q_cms\n2013-06-01,2\n2013-06-02,2\n");
    const YieldResult result = yieldOf(record, {formula("sj", {1, 1}, {0, 0})}, {});
    ASSERT_EQ(result.classes.size(), 1U);
    EXPECT_EQ(result.classes[0].seconds, 2 * day);
    EXPECT_DOUBLE_EQ(result.summaries.at(0).bare.effectiveDischarge, 2.0);
}

TEST(YieldTest, YearsSplitOnTheFirstOfOctober) {
    // 2013-10-01 to 2014-09-30 in full (365 days), 2014-10-01 with data, 2014-10-02 a gap; the
    // two days before start the year that ends on 2013-09-30.
    std::vector<std::string> texts(2 + 365 + 2, "1");
    texts.back() = "Ice";
    const FlowRecord record = recordOf(dailyText("2013-09-29", texts));
    std::vector<double> bare(texts.size(), 0.01);
    const YieldResult result =
        yieldOf(record, {formula("mpm", bare, std::vector<double>(texts.size(), 0.0))}, {});
    ASSERT_EQ(result.years.size(), 3U);
    const std::string years = tableOf(result, "yield-years.csv");
    const struct {
        const char *start, *end, *withData, *missing, *complete;
        double bare;
    } expected[] = {
        {"2012-10-01", "2013-09-30", "2", "363", "no", 1.728},   // 2 x 0.864 t; 365 - 2
        {"2013-10-01", "2014-09-30", "365", "0", "yes", 315.36}, // 365 x 0.864 t
        {"2014-10-01", "2015-09-30", "1", "364", "no", 0.864},   // the gap is missing too
    };
    for (std::size_t y = 0; y < 3; ++y) {
        SCOPED_TRACE(expected[y].start);
        EXPECT_EQ(cellOf(years, y, "year_start"), expected[y].start);
        EXPECT_EQ(cellOf(years, y, "year_end"), expected[y].end);
        EXPECT_EQ(cellOf(years, y, "days_with_data"), expected[y].withData);
        EXPECT_EQ(cellOf(years, y, "days_missing"), expected[y].missing);
        EXPECT_EQ(cellOf(years, y, "complete"), expected[y].complete);
        EXPECT_NEAR(result.years[y].loads[0].bare, expected[y].bare, 1e-9);
    }
    // The mean over the one complete year.
    EXPECT_EQ(result.meanAnnualBasis, MeanAnnualBasis::completeYears);
    EXPECT_EQ(result.completeYears, 1U);
    EXPECT_NEAR(result.summaries.at(0).bare.meanAnnual, 315.36, 1e-9);
    EXPECT_EQ(cellOf(tableOf(result, "yield-summary.csv"), 0, "mean_annual_basis"),
              "complete_years");
}

TEST(YieldTest, AStepAcrossTheStartOfAYearIsSplitProRata) {
    // Irregular: 18 h then 12 h. The second value, 2013-09-30 18:00 for 12 h, is 6 h in each year.
    const FlowRecord record =
        recordOf("Date,Q_cms\n2013-09-30 00:00,1\n2013-09-30 18:00,2\n2013-10-01 06:00,3\n");
    ASSERT_FALSE(record.regular);
    const YieldResult result = yieldOf(record, {formula("mpm", {2, 1, 4}, {0, 0, 0})}, {});
    ASSERT_EQ(result.years.size(), 2U);
    // 2 kg/s x 64800 s + 1 kg/s x 21600 s = 151200 kg; 1 x 21600 + 4 x 43200 (the last value
    // stands for the 12 h base step) = 194400 kg.
    EXPECT_NEAR(result.years[0].loads[0].bare, 151.2, 1e-9);
    EXPECT_NEAR(result.years[1].loads[0].bare, 194.4, 1e-9);
    EXPECT_EQ(result.years[0].dataSeconds, 86400); // 64800 + 21600
    EXPECT_EQ(result.years[1].dataSeconds, 64800); // 21600 + 43200
    EXPECT_EQ(cellOf(tableOf(result, "yield-years.csv"), 1, "days_missing"), "364.25");
}

TEST(YieldTest, BulkVolumeFromPorosity) {
    // One day at 1 kg/s: 86.4 t; 86400 kg / 2650 kg/m3 = 32.6037736 m3 of grains.
    const FlowRecord record = recordOf("Date,Q_cms\n2013-06-01,2\n");
    const struct {
        double porosity, bulk;
    } cases[] = {
        {0.0, 32.60377358490566}, // 32.6037736 / 1
        {0.2, 40.75471698113208}, // 32.6037736 / 0.8
        {0.5, 65.20754716981132}, // 32.6037736 / 0.5
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.porosity);
        YieldOptions options;
        options.porosity = c.porosity;
        const YieldResult result = yieldOf(record, {formula("mpm", {1}, {0.5})}, options);
        const std::string years = tableOf(result, "yield-years.csv");
        EXPECT_NEAR(std::stod(cellOf(years, 0, "mpm_bare_m3")), c.bulk, 1e-9);
        EXPECT_NEAR(std::stod(cellOf(years, 0, "mpm_armour_m3")), c.bulk / 2, 1e-9);
    }
    // A formula of another grain density: VAW's 2680 kg/m3, 86400 / 2680 = 32.2388060 m3.
    FormulaCapacities vaw = formula("vaw", {1}, {0.5});
    vaw.grainDensity = 2680;
    const YieldResult result = yieldOf(record, {vaw}, YieldOptions{});
    EXPECT_NEAR(std::stod(cellOf(tableOf(result, "yield-years.csv"), 0, "vaw_bare_m3")),
                32.23880597014925 / 0.7, 1e-9);
}

// The steps table of a long record is written in runs of steps on threads and joined: one header
// line, then every step once and in record order, each with its own capacity and load.
TEST(YieldTest, TheStepsTableOfALongRecordHoldsEveryStepInOrder) {
    const std::size_t days = 5000;
    std::vector<std::string> texts(days);
    std::vector<double> bare(days);
    for (std::size_t i = 0; i < days; ++i) {
        texts[i] = std::to_string(1 + i % 7);
        bare[i] = static_cast<double>(i);
    }
    const FlowRecord record = recordOf(dailyText("2000-01-01", texts));
    const YieldResult result =
        yieldOf(record, {formula("mpm", bare, std::vector<double>(days, 0.0))}, {});
    std::istringstream in(tableOf(result, "yield-steps.csv"));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "date,discharge_m3s,mpm_bare_kg_s,mpm_armour_kg_s,mpm_bare_t,mpm_armour_t");
    std::size_t row = 0;
    std::string first;
    std::string last;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) {
            fields.push_back(cell);
        }
        ASSERT_EQ(fields.size(), 6U) << line;
        EXPECT_LT(last, fields[0]) << "row " << row; // YYYY-MM-DD compare as text
        first = row == 0 ? fields[0] : first;
        last = fields[0];
        EXPECT_EQ(fields[1], texts[row]);
        EXPECT_EQ(std::stod(fields[2]), static_cast<double>(row));
        // i kg/s for a day: 86.4 i t
        EXPECT_NEAR(std::stod(fields[4]), 86.4 * static_cast<double>(row), 1e-9 * row);
        ++row;
    }
    EXPECT_EQ(row, days);
    EXPECT_EQ(first, "2000-01-01");
    EXPECT_EQ(last, "2013-09-08"); // 4999 days after the first
}

// Over a long record the formulas' summaries are shared out to threads: the same numbers, to the
// bit, as on one.
TEST(YieldTest, TheSummariesDoNotDependOnTheThreads) {
    const std::size_t days = 5000;
    std::vector<std::string> texts(days);
    std::vector<double> rising(days);
    std::vector<double> falling(days);
    for (std::size_t i = 0; i < days; ++i) {
        texts[i] = std::to_string(1 + i % 11);
        rising[i] = static_cast<double>(i);
        falling[i] = 0.1 * static_cast<double>(days - i);
    }
    const FlowRecord record = recordOf(dailyText("2000-01-01", texts));
    const std::vector<FormulaCapacities> formulas = {
        formula("mpm", rising, falling), formula("vaw", falling, rising),
        formula("sj", rising, rising), formula("rickenmann", falling, falling)};
    YieldOptions one;
    YieldOptions four;
    four.threads = 4;
    const YieldResult alone = yieldOf(record, formulas, one);
    const YieldResult shared = yieldOf(record, formulas, four);
    ASSERT_EQ(shared.summaries.size(), formulas.size());
    for (std::size_t f = 0; f < formulas.size(); ++f) {
        SCOPED_TRACE(formulas[f].slug);
        EXPECT_EQ(shared.summaries[f].slug, formulas[f].slug);
        for (const auto& [a, b] :
             {std::pair{&alone.summaries[f].bare, &shared.summaries[f].bare},
              std::pair{&alone.summaries[f].armour, &shared.summaries[f].armour}}) {
            EXPECT_EQ(a->record, b->record);
            EXPECT_EQ(a->meanAnnual, b->meanAnnual);
            EXPECT_EQ(a->halfLoadDischarge, b->halfLoadDischarge);
            EXPECT_EQ(a->effectiveDischarge, b->effectiveDischarge);
        }
    }
    // i kg/s on day i: 86.4 t times the sum of 0 to 4999, 12,497,500.
    EXPECT_NEAR(shared.summaries[0].bare.record, 86.4 * 12497500.0, 1e-9 * 86.4 * 12497500.0);
}

TEST(YieldTest, ShareOfTheLoadInTheLargestOnePercentOfTime) {
    const struct {
        const char* name;
        std::size_t days;
        double share;
    } cases[] = {
        // 1 % of 100 days is the day at 1 kg/s: 86.4 t of 86.4 + 99 x 0.864 = 171.936 t, 1/1.99.
        {"hundred_days", 100, 86.4 / 171.936},
        // 1 % of 50 days is half the day at 1 kg/s: 43.2 t of 86.4 + 49 x 0.864 = 128.736 t.
        {"fifty_days_pro_rata", 50, 43.2 / 128.736},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> texts(c.days, "3");
        std::vector<double> bare(c.days, 0.01);
        bare[c.days / 2] = 1.0;
        const FlowRecord record = recordOf(dailyText("2013-01-01", texts));
        const YieldResult result =
            yieldOf(record, {formula("rickenmann", bare, std::vector<double>(c.days, 0))}, {});
        ASSERT_EQ(result.years.size(), 1U);
        EXPECT_NEAR(result.years[0].bareTop1PercentShare[0], c.share, 1e-12);
    }
    // Hourly readings: 1 % of 2000 hours is 20 hours, more parts than the few first ranked. 25
    // hours at 1 kg/s (every 83rd from the first) and the others at 0.01 kg/s: the
    // top 20 hours carry 20 x 3.6 = 72 t of 25 x 3.6 + 1975 x 0.036 = 161.1 t.
    std::string hourly = "Date,Q_cms\n";
    std::vector<double> bare(2000, 0.01);
    for (std::size_t h = 0; h < bare.size(); ++h) {
        // Day h / 24 of 2013 (January of 31 days, February of 28, then March).
        const std::size_t day = h / 24;
        const std::size_t month = day < 31 ? 1 : day < 59 ? 2 : 3;
        const std::size_t ofMonth = day - (month == 1 ? 0 : month == 2 ? 31 : 59);
        char line[64];
        std::snprintf(line, sizeof line, "2013-%02zu-%02zu %02zu:00,3\n", month, ofMonth + 1,
                      h % 24);
        hourly += line;
        if (h % 83 == 0) {
            bare[h] = 1.0;
        }
    }
    const FlowRecord hours = recordOf(hourly);
    ASSERT_EQ(hours.steps.size(), 2000U);
    ASSERT_EQ(std::count(bare.begin(), bare.end(), 1.0), 25);
    const YieldResult many =
        yieldOf(hours, {formula("rickenmann", bare, std::vector<double>(bare.size(), 0))}, {});
    ASSERT_EQ(many.years.size(), 1U);
    EXPECT_NEAR(many.years[0].bareTop1PercentShare[0], 72.0 / 161.1, 1e-12);
    // A year without load has no share.
    const FlowRecord still = recordOf("Date,Q_cms\n2013-06-01,2\n");
    const YieldResult none = yieldOf(still, {formula("mpm", {0}, {0})}, {});
    EXPECT_EQ(cellOf(tableOf(none, "yield-years.csv"), 0, "mpm_bare_top1pct_share"), "");
}

TEST(YieldTest, RefusesOptionsAndCapacitiesThatDoNotFit) {
    const FlowRecord record = recordOf("Date,Q_cms\n2013-06-01,2\n2013-06-02,Ice\n");
    const auto options = [](unsigned month, std::size_t classes, double porosity) {
        YieldOptions o;
        o.yearStartMonth = month;
        o.classes = classes;
        o.porosity = porosity;
        return o;
    };
    const struct {
        const char* name;
        YieldOptions options;
        FormulaCapacities capacities;
        const char* phrase;
        const char* token;
    } cases[] = {
        {"month_zero", options(0, 25, 0.3), formula("mpm", {1, nan}, {1, nan}), "month", "0"},
        {"month_13", options(13, 25, 0.3), formula("mpm", {1, nan}, {1, nan}), "month", "13"},
        {"no_class", options(10, 0, 0.3), formula("mpm", {1, nan}, {1, nan}), "classes", "0"},
        {"porosity_one", options(10, 25, 1.0), formula("mpm", {1, nan}, {1, nan}), "porosity",
         "\"1\""},
        {"porosity_negative", options(10, 25, -0.1), formula("mpm", {1, nan}, {1, nan}), "porosity",
         "\"-0.1\""},
        {"porosity_nan", options(10, 25, nan), formula("mpm", {1, nan}, {1, nan}), "porosity",
         "\"nan\""},
        {"too_few_capacities", {}, formula("vaw", {1}, {1, nan}), "hold 1 values", "\"vaw\""},
        {"negative_capacity", {}, formula("sj", {1, nan}, {-2, nan}), "at least zero", "\"-2\""},
        {"capacity_missing_at_data",
         {},
         formula("sj", {nan, nan}, {1, nan}),
         "2013-06-01",
         "\"nan\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            yieldOf(record, {c.capacities}, c.options);
            ADD_FAILURE() << "no Failure thrown";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.kind(), FailureKind::rejectedInput);
            const std::string message = failure.what();
            EXPECT_NE(message.find(c.phrase), std::string::npos) << message;
            EXPECT_NE(message.find(c.token), std::string::npos) << message;
        }
    }
}

// Capacities kept once per distinct discharge: every step with data must name one of them.
TEST(YieldTest, RefusesStepsWithoutTheirCapacities) {
    const FlowRecord record = recordOf("Date,Q_cms\n2013-06-01,2\n2013-06-02,3\n2013-06-03,2\n");
    RecordCapacities shared;
    shared.values = 2;
    shared.formulas = {formula("mpm", {0.5, 1.5}, {0.25, 0.75})};
    shared.valueOfStep = {0, 1, 0};
    // Two values serve three steps: the first and the last share theirs.
    const YieldResult result = computeYield(record, shared, {});
    EXPECT_DOUBLE_EQ(result.summaries.at(0).bare.record, 216.0); // (0.5 + 1.5 + 0.5) x 86.4

    const struct {
        const char* name;
        std::vector<std::uint32_t> valueOfStep;
        const char* phrase;
    } cases[] = {
        {"an index for each of two steps", {0, 1}, "the values of 2 steps for a record of 3"},
        {"no value at a step with data",
         {0, RecordCapacities::noValue, 0},
         "the step at 2013-06-02 has no capacities"},
        {"a value beyond those held", {0, 2, 0}, "the step at 2013-06-02 has no capacities"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordCapacities capacities = shared;
        capacities.valueOfStep = c.valueOfStep;
        try {
            computeYield(record, capacities, {});
            ADD_FAILURE() << "no Failure thrown";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.kind(), FailureKind::rejectedInput);
            EXPECT_NE(std::string(failure.what()).find(c.phrase), std::string::npos)
                << failure.what();
        }
    }
}

// Four days at 1, 2, 3 and 4 m3/s with bare capacities 1, 2, 3 and 4 kg/s, the survey's top
// discharge at 2.5 m3/s: the last two days lie above it and carry (3 + 4) / (1 + 2 + 3 + 4) of
// the bare load; the armoured bed carries nothing, so its share is empty. Without a top the
// columns stay empty and nothing is said.
TEST(YieldTest, DaysAndLoadAboveTheSurveysTopDischarge) {
    const FlowRecord record =
        recordOf("Date,Q_cms\n2013-01-01,1\n2013-01-02,2\n2013-01-03,3\n2013-01-04,4\n");
    RecordCapacities capacities = RecordCapacities::stepByStep(
        record.steps.size(), {formula("sj", {1, 2, 3, 4}, {0, 0, 0, 0})});
    capacities.surveyTopDischarge = 2.5;
    const YieldResult result = computeYield(record, capacities, {});
    EXPECT_EQ(result.secondsBeyondSurvey, 2 * day);
    EXPECT_NEAR(result.summaries.at(0).bare.shareBeyondSurvey, 0.7, 1e-15);
    EXPECT_TRUE(std::isnan(result.summaries.at(0).armour.shareBeyondSurvey));
    const std::string summary = tableOf(result, "yield-summary.csv");
    EXPECT_EQ(cellOf(summary, 0, "days_beyond_survey"), "2");
    EXPECT_NEAR(std::stod(cellOf(summary, 0, "load_share_beyond_survey")), 0.7, 1e-15);
    EXPECT_EQ(cellOf(summary, 1, "load_share_beyond_survey"), "");
    EXPECT_EQ(cellOf(summary, 0, "survey_top_discharge_m3s"), "2.5");
    const std::string text = beyondSurveyText(result);
    for (const char* phrase : {"flows.csv: 2 days", "top discharge of 2.5 m3/s",
                               "the largest 4 m3/s", "70 % of the bare-bed load of sj"}) {
        EXPECT_NE(text.find(phrase), std::string::npos) << phrase << " in " << text;
    }

    const YieldResult unknown = yieldOf(record, {formula("sj", {1, 2, 3, 4}, {0, 0, 0, 0})}, {});
    EXPECT_EQ(unknown.secondsBeyondSurvey, 0);
    EXPECT_EQ(cellOf(tableOf(unknown, "yield-summary.csv"), 0, "survey_top_discharge_m3s"), "");
    EXPECT_EQ(beyondSurveyText(unknown), "");
}

} // namespace
// The same four days on a section extended over terrain: the survey's top at 1.5 m3/s, the
// whole section's at 3.5 m3/s. Days 2 and 3 rest on terrain, (2 + 3) / 10 of the bare load; day 4
// on the walls, 4 / 10; beyond the survey their sum, 9 / 10.
TEST(YieldTest, LoadOnTerrainAndOnTheWalls) {
    const FlowRecord record =
        recordOf("Date,Q_cms\n2013-01-01,1\n2013-01-02,2\n2013-01-03,3\n2013-01-04,4\n");
    RecordCapacities capacities = RecordCapacities::stepByStep(
        record.steps.size(), {formula("sj", {1, 2, 3, 4}, {0, 0, 0, 0})});
    capacities.surveyTopDischarge = 1.5;
    capacities.sectionTopDischarge = 3.5;
    const YieldResult result = computeYield(record, capacities, {});
    const BedSummary& bare = result.summaries.at(0).bare;
    EXPECT_NEAR(bare.shareBeyondSurvey, 0.9, 1e-15);
    EXPECT_NEAR(bare.shareOnTerrain, 0.5, 1e-15);
    EXPECT_NEAR(bare.shareOnWalls, 0.4, 1e-15);
    const std::string summary = tableOf(result, "yield-summary.csv");
    EXPECT_NEAR(std::stod(cellOf(summary, 0, "load_share_on_terrain")), 0.5, 1e-15);
    EXPECT_NEAR(std::stod(cellOf(summary, 0, "load_share_on_walls")), 0.4, 1e-15);
    EXPECT_EQ(cellOf(summary, 1, "load_share_on_walls"), "");
    const std::string text = beyondSurveyText(result);
    EXPECT_NE(text.find("90 % of the bare-bed load of sj (50 % on terrain, 40 % on the walls)"),
              std::string::npos)
        << text;
}

} // namespace tallorn

namespace tallorn {
namespace {

// Ten days of 1 kg/s on the bare bed, 86.4 t a day: three days provisional (P, P, P:e) carry
// 3/10 of the load, two estimated (P:e, e) 2/10.
TEST(YieldTest, TheSharesOfTheLoadOnProvisionalAndEstimatedReadings) {
    const char* const codes[] = {"A", "P", "P", "P:e", "e", "A", "A", "A", "A", "A"};
    std::string text = "Date,Q_cms,Code\n";
    for (int d = 0; d < 10; ++d) {
        text += "2013-01-" + std::string(d < 9 ? "0" : "") + std::to_string(d + 1) + ",1," +
                codes[d] + "\n";
    }
    const FlowRecord record = recordOf(text);
    const auto capacities = [] {
        return std::vector<FormulaCapacities>{
            formula("mpm", std::vector<double>(10, 1.0), std::vector<double>(10, 0.0))};
    };
    const struct {
        const char* name;
        DataCodePolicy policy;
        bool coded;
        std::vector<std::string> warnings;
    } cases[] = {
        {"warn",
         DataCodePolicy::warn,
         true,
         {"30 % of the bare-bed load of mpm over flows.csv rests on provisional readings (data "
          "code P)",
          "20 % of the bare-bed load of mpm over flows.csv rests on estimated readings (data code "
          "e)"}},
        {"ignore", DataCodePolicy::ignore, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        YieldOptions options;
        options.codes = c.policy;
        const YieldResult result = yieldOf(record, capacities(), options);
        EXPECT_EQ(result.coded, c.coded);
        EXPECT_EQ(result.warnings, c.warnings);
        const std::string steps = tableOf(result, "yield-steps.csv");
        const std::string summary = tableOf(result, "yield-summary.csv");
        if (!c.coded) {
            EXPECT_EQ(steps.substr(0, steps.find('\n')),
                      "date,discharge_m3s,mpm_bare_kg_s,mpm_armour_kg_s,mpm_bare_t,mpm_armour_t");
            EXPECT_EQ(summary.find("load_share_provisional"), std::string::npos);
            continue;
        }
        EXPECT_EQ(steps.substr(0, steps.find('\n')),
                  "date,discharge_m3s,mpm_bare_kg_s,mpm_armour_kg_s,mpm_bare_t,mpm_armour_t,code");
        EXPECT_NE(steps.find("\n2013-01-04,1,1,0,86.4,0,P:e\n"), std::string::npos) << steps;
        EXPECT_DOUBLE_EQ(result.summaries.at(0).bare.shareProvisional, 0.3);
        EXPECT_DOUBLE_EQ(result.summaries.at(0).bare.shareEstimated, 0.2);
        EXPECT_DOUBLE_EQ(std::stod(cellOf(summary, 0, "load_share_provisional")), 0.3);
        EXPECT_DOUBLE_EQ(std::stod(cellOf(summary, 0, "load_share_estimated")), 0.2);
        // The armoured bed carries nothing: no share.
        EXPECT_EQ(cellOf(summary, 1, "load_share_provisional"), "");
    }

    YieldOptions refuse;
    refuse.codes = DataCodePolicy::refuseProvisional;
    EXPECT_EQ(refusalOf([&] { yieldOf(record, capacities(), refuse); }),
              "flows.csv, line 3: the reading of 2013-01-02 is provisional (code \"P\"), as are 3 "
              "readings of the record in all; refused (--codes refuse-provisional)");
    // A record without a provisional reading is taken.
    const FlowRecord approved = recordOf("Date,Q_cms,Code\n2013-01-01,1,A\n2013-01-02,1,e\n");
    EXPECT_NO_THROW(yieldOf(approved, {formula("mpm", {1.0, 1.0}, {0.0, 0.0})}, refuse));
}

// One provisional day of twenty carries 5 % of the load: under the 10 % warned of.
TEST(YieldTest, ASmallShareOnProvisionalReadingsIsNotWarnedOf) {
    std::string text = "Date,Q_cms,Code\n";
    for (int d = 0; d < 20; ++d) {
        text += "2013-01-" + std::string(d < 9 ? "0" : "") + std::to_string(d + 1) + ",1," +
                (d == 7 ? "P" : "A") + "\n";
    }
    const YieldResult result =
        yieldOf(recordOf(text),
                {formula("mpm", std::vector<double>(20, 1.0), std::vector<double>(20, 0.0))}, {});
    EXPECT_DOUBLE_EQ(result.summaries.at(0).bare.shareProvisional, 0.05);
    EXPECT_TRUE(result.warnings.empty());
}

} // namespace
} // namespace tallorn
