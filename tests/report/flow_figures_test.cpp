// The page section of the loads over a flow record, drawn from loads computed here over a
// hand-made record of daily means whose class loads, effective discharge and years are worked
// by hand.
#include "report/flow_figures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tallorn::report {
namespace {

constexpr std::int64_t day = 86400;
constexpr std::int64_t day2019_10_01 = 18170; // days since 1970-01-01
constexpr double gap = std::numeric_limits<double>::quiet_NaN();

// Daily means from `firstDay` (days since 1970), NaN for a day without a value.
FlowRecord dailyRecord(std::int64_t firstDay, const std::vector<double>& discharges) {
    FlowRecord record;
    record.fileName = "hand-made.csv";
    record.column = "Q";
    record.baseStep = day;
    for (std::size_t i = 0; i < discharges.size(); ++i) {
        FlowStep step;
        step.start = (firstDay + static_cast<std::int64_t>(i)) * day;
        step.duration = day;
        step.discharge = discharges[i];
        step.line = i + 2;
        record.gapValues += step.gap() ? 1 : 0;
        record.steps.push_back(step);
    }
    return record;
}

// Capacities in kg/s: S&J bare = Q - 2 and armour half of it, VAW 1 on both beds.
std::vector<FormulaCapacities> handCapacities(const FlowRecord& record) {
    FormulaCapacities sj;
    sj.slug = "sj";
    FormulaCapacities vaw;
    vaw.slug = "vaw";
    for (const FlowStep& step : record.steps) {
        sj.bare.push_back(step.discharge - 2.0);
        sj.armour.push_back((step.discharge - 2.0) / 2.0);
        vaw.bare.push_back(step.gap() ? gap : 1.0);
        vaw.armour.push_back(step.gap() ? gap : 1.0);
    }
    return {sj, vaw};
}

// The start tags of the elements whose tag holds `marker`.
std::vector<std::string> tagsWith(const std::string& html, const std::string& marker) {
    std::vector<std::string> tags;
    for (std::size_t at = html.find(marker); at != std::string::npos;
         at = html.find(marker, at + 1)) {
        const std::size_t open = html.rfind('<', at);
        tags.push_back(html.substr(open, html.find('>', at) - open + 1));
    }
    return tags;
}

std::string attribute(const std::string& tag, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const std::size_t at = tag.find(key);
    if (at == std::string::npos) {
        return "";
    }
    const std::size_t from = at + key.size();
    return tag.substr(from, tag.find('"', from) - from);
}

double number(const std::string& tag, const std::string& name) {
    const std::string text = attribute(tag, name);
    return text.empty() ? gap : std::stod(text);
}

std::size_t count(const std::string& html, const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = html.find(text); at != std::string::npos; at = html.find(text, at + 1)) {
        ++n;
    }
    return n;
}

// 2020-09-28 to 2020-10-03 across the start of the hydrological year on 1 October, a gap on
// 30 September. Four classes 2 m3/s wide from 2 to 10; a day's load is 86.4 t per kg/s.
TEST(FlowRecordSection, ClassesEffectiveDischargeAndIncompleteYears) {
    const std::int64_t first = day2019_10_01 + 363; // 2020-09-28, 2020 being a leap year
    const FlowRecord record = dailyRecord(first, {2, 4, gap, 6, 10, 9});
    ASSERT_EQ(formatDate(record.steps.front().start), "2020-09-28");
    YieldOptions options;
    options.classes = 4;
    const YieldResult result = computeYield(
        record, RecordCapacities::stepByStep(record.steps.size(), handCapacities(record)), options);
    const PageSection section = flowRecordSection(result);
    EXPECT_EQ(section.id, "flow-record");
    EXPECT_EQ(section.title, "Loads over the flow record");

    const struct {
        double low, high, sjBare, sjArmour, vawBare, days;
    } classes[] = {
        {2, 4, 0.0, 0.0, 86.4, 1},                   // Q 2: no S&J capacity
        {4, 6, 172.8, 86.4, 86.4, 1},                // Q 4: 2 kg/s
        {6, 8, 345.6, 172.8, 86.4, 1},               // Q 6: 4 kg/s
        {8, 10, 86.4 * 15, 86.4 * 7.5, 86.4 * 2, 2}, // Q 10 and 9: 8 and 7 kg/s
    };
    const std::vector<std::string> bars = tagsWith(section.html, "class=\"class-bar\"");
    ASSERT_EQ(bars.size(), std::size(classes));
    for (std::size_t k = 0; k < bars.size(); ++k) {
        SCOPED_TRACE(k);
        const auto& c = classes[k];
        EXPECT_DOUBLE_EQ(number(bars[k], "data-low"), c.low);
        EXPECT_DOUBLE_EQ(number(bars[k], "data-high"), c.high);
        EXPECT_NEAR(number(bars[k], "data-load"), c.sjBare, 1e-9);
        EXPECT_NEAR(number(bars[k], "data-sj-bare"), c.sjBare, 1e-9);
        EXPECT_NEAR(number(bars[k], "data-sj-armour"), c.sjArmour, 1e-9);
        EXPECT_NEAR(number(bars[k], "data-vaw-bare"), c.vawBare, 1e-9);
        EXPECT_DOUBLE_EQ(number(bars[k], "data-days"), c.days);
    }

    // The class of the largest load is 8 to 10: its middle, 9 m3/s.
    const std::vector<std::string> effective = tagsWith(section.html, "id=\"effective-discharge\"");
    ASSERT_EQ(effective.size(), 1u);
    EXPECT_DOUBLE_EQ(number(effective[0], "data-discharge"), 9.0);
    EXPECT_NE(section.html.find(">effective discharge 9 m3/s<"), std::string::npos);

    // Both hydrological years are incomplete: one bar per formula in each, marked.
    const std::vector<std::string> incomplete = tagsWith(section.html, "year-bar incomplete");
    ASSERT_EQ(incomplete.size(), 4u);
    EXPECT_EQ(attribute(incomplete[0], "data-start"), "2019-10-01");
    EXPECT_EQ(attribute(incomplete[2], "data-start"), "2020-10-01");
    EXPECT_NEAR(number(incomplete[0], "data-load"), 172.8, 1e-9); // S&J, 28 and 29 September
    EXPECT_NE(section.html.find(">incomplete year<"), std::string::npos);

    // The gap is shaded on the three time axes; the year starts on 1 October 2020 is marked.
    EXPECT_EQ(count(section.html, "fill=\"#999999\" fill-opacity=\"0.22\""), 3u);
    EXPECT_EQ(tagsWith(section.html, "data-date=\"2020-10-01\"").size(), 3u);
    EXPECT_NE(section.html.find("runs from 2020-09-28 to 2020-10-03 in 6 steps, 5 days"),
              std::string::npos);
}

// Loads of one whole hydrological year and of a few days within one, by the year marks.
TEST(FlowRecordSection, MarksOnlyTheYearsTheRecordDoesNotCover) {
    const struct {
        const char* name;
        std::size_t days;
        std::size_t completeBars;
        std::size_t incompleteBars;
    } cases[] = {
        {"1 October 2019 to 30 September 2020", 366, 2, 0},
        {"the first ten days of it", 10, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FlowRecord record = dailyRecord(day2019_10_01, std::vector<double>(c.days, 5.0));
        const YieldResult result = computeYield(
            record, RecordCapacities::stepByStep(record.steps.size(), handCapacities(record)),
            YieldOptions{});
        const std::string html = flowRecordSection(result).html;
        EXPECT_EQ(tagsWith(html, "class=\"year-bar\"").size(), c.completeBars);
        EXPECT_EQ(tagsWith(html, "year-bar incomplete").size(), c.incompleteBars);
        EXPECT_EQ(html.find(">incomplete year<") != std::string::npos, c.incompleteBars > 0);
        // No gap: nothing shaded.
        EXPECT_EQ(count(html, "fill-opacity=\"0.22\""), 0u);
    }
}

// Ten days at 5 m3/s, then two at 9 m3/s above the survey's top discharge of 7 m3/s: the
// hydrograph draws the top as a line at 7, the two days are shaded on both time figures, and the
// legend of the discharge says what a value stands for (daily means, or readings when the record
// holds times of day).
TEST(FlowRecordSection, TheSurveysTopDischargeAndTheDaysAboveIt) {
    std::vector<double> discharges(10, 5.0);
    discharges.push_back(9.0);
    discharges.push_back(9.0);
    for (const bool datesOnly : {true, false}) {
        SCOPED_TRACE(datesOnly);
        FlowRecord record = dailyRecord(day2019_10_01, discharges);
        record.datesOnly = datesOnly;
        RecordCapacities capacities =
            RecordCapacities::stepByStep(record.steps.size(), handCapacities(record));
        capacities.surveyTopDischarge = 7.0;
        const YieldResult result = computeYield(record, capacities, YieldOptions{});
        const std::string html = flowRecordSection(result).html;
        const std::vector<std::string> top = tagsWith(html, "class=\"survey-top\"");
        ASSERT_EQ(top.size(), 1u);
        EXPECT_EQ(number(top.front(), "data-discharge"), 7.0);
        // One band of the two days on each of the hydrograph and the capacity figure.
        EXPECT_EQ(count(html, "fill-opacity=\"0.22\""), 2u);
        EXPECT_NE(html.find("above the survey&apos;s top discharge"), std::string::npos);
        EXPECT_EQ(html.find("daily mean discharge") != std::string::npos, datesOnly);
    }
}

// With the largest sampled discharge of 6 m3/s and the largest gauged of 8, among days of 5 and
// 9 m3/s: a dotted line at each on the hydrograph, the classes above 6 m3/s shaded on the figure
// of the classes with the gauged line across it, and captions that say so; without them none.
TEST(FlowRecordSection, TheLargestSampledAndGaugedDischarges) {
    std::vector<double> discharges(10, 5.0);
    discharges.push_back(9.0);
    const FlowRecord record = dailyRecord(day2019_10_01, discharges);
    RecordCapacities capacities =
        RecordCapacities::stepByStep(record.steps.size(), handCapacities(record));
    YieldResult result = computeYield(record, capacities, YieldOptions{});
    const std::string without = flowRecordSection(result).html;
    EXPECT_EQ(without.find("sampled-top"), std::string::npos);
    EXPECT_EQ(without.find("largest sampled"), std::string::npos);
    addMeasuredRanges(result, 6.0, 8.0);
    const std::string html = flowRecordSection(result).html;
    const std::vector<std::string> sampled = tagsWith(html, "class=\"sampled-top\"");
    ASSERT_EQ(sampled.size(), 1u);
    EXPECT_EQ(number(sampled.front(), "data-discharge"), 6.0);
    const std::vector<std::string> gauged = tagsWith(html, "class=\"gauged-top\"");
    ASSERT_EQ(gauged.size(), 2u) << "on the hydrograph and across the classes";
    EXPECT_EQ(number(gauged.front(), "data-discharge"), 8.0);
    EXPECT_NE(html.find("above the largest sampled discharge, 6 m3/s"), std::string::npos);
    EXPECT_NE(html.find("the load is extrapolated"), std::string::npos);
}

// With the bands of a bootstrap: a whisker from the 5 to the 95 % point across each year's bar,
// and the band of the mean annual load said below the table; a year no draw gives a load has
// none.
TEST(FlowRecordSection, TheBandsOfABootstrapOnTheYearsAndTheMeanAnnualLoad) {
    const FlowRecord record = dailyRecord(day2019_10_01, std::vector<double>(400, 5.0));
    // The loads of one calibrated formula.
    RecordCapacities capacities =
        RecordCapacities::stepByStep(record.steps.size(), {handCapacities(record).front()});
    const YieldResult result = computeYield(record, capacities, YieldOptions{});
    ASSERT_EQ(result.years.size(), 2u);
    BootstrapResult bands;
    bands.draws.resize(50);
    bands.bands = {Band{"mean_annual_t", 50, 10, 12, 15}};
    bands.years = {Band{"2019-10-01", 50, 20, 25, 31}, Band{"2020-10-01", 0}};
    const std::string html = flowRecordSection(result, &bands).html;
    const std::vector<std::string> whiskers = tagsWith(html, "class=\"year-band\"");
    ASSERT_EQ(whiskers.size(), 1u);
    EXPECT_EQ(number(whiskers.front(), "data-p05"), 20.0);
    EXPECT_EQ(number(whiskers.front(), "data-p95"), 31.0);
    const std::vector<std::string> said = tagsWith(html, "id=\"flow-record-band\"");
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(number(said.front(), "data-p50"), 12.0);
    EXPECT_NE(html.find("5 to 95 % 10 to 15 t/yr over 50 draws"), std::string::npos);
    EXPECT_EQ(flowRecordSection(result).html.find("year-band"), std::string::npos);
}

} // namespace
} // namespace tallorn::report
