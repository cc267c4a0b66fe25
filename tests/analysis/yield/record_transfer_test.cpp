/*
 * Checks how a gauge's daily discharges are moved to a section, by a power of an area ratio or by
 * a MOVE.1 line fitted to the log10 discharges of common days. Records are built as CSV text and
 * read back through the record reader, so gaps and zero flows take the route of real input. The
 * first tests fit lines to plain vectors, the next refit them on drawn hydrological years. The
 * later ones run whole transfers, follow a moved record into the yield tables, and check the
 * refusals and the parsing of the request text.
 */
#include "analysis/yield/record_transfer.hpp"

#include "analysis/yield/yield.hpp"
#include "analysis/yield/yield_tables.hpp"
#include "io/records/flow_record.hpp"
#include "util/error.hpp"
#include "util/number_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace tallorn {
namespace {

constexpr std::int64_t day = 86400;

// A daily record in m3/s from `first`, one discharge text a day ("" a day without a value).
FlowRecord daily(const std::string& name, const std::string& first,
                 const std::vector<std::string>& discharges) {
    // The record reader serves as the date parser here: a record of one day is read for the start
    // time of its only step, in seconds. The later days follow by adding 86400 s each, and
    // formatDate turns them back into text, so month ends need no handling.
    std::istringstream one("Date,Q_cms\n" + first + ",1\n");
    const std::int64_t start = readFlowRecord(one, "first", {}).steps.front().start;
    std::string text = "Date,Q_cms\n";
    for (std::size_t i = 0; i < discharges.size(); ++i) {
        // A day without a value is written as "Ice", which the reader keeps as a step with a NaN
        // discharge. Leaving the row out instead would lose a gap at the end of the record.
        text += formatDate(start + static_cast<std::int64_t>(i) * day) + "," +
                (discharges[i].empty() ? "Ice" : discharges[i]) + "\n";
    }
    std::istringstream in(text);
    return readFlowRecord(in, name, {});
}

// Discharges go into the record text with enough digits to read back as the same double. A shorter
// form such as std::to_string, with six decimals, would put rounding errors into fits that are
// checked to 1e-9.
std::vector<std::string> texts(const std::vector<double>& values) {
    std::vector<std::string> out;
    for (const double v : values) {
        out.push_back(roundTripNumber(v));
    }
    return out;
}

TEST(Move1, FourDaysWorkedByHand) {
    // log10 gauge 0, 1, 2, 3 and log10 section 1, 1, 3, 3: means 1.5 and 2, sums of squares 5
    // and 4, of products 4; r = 4 / sqrt(20), b = sqrt(4 / 5), log10 a = 2 - 1.5 b.
    const Move1Line line = fitMove1({1, 10, 100, 1000}, {10, 10, 1000, 1000});
    EXPECT_EQ(line.days, 4u);
    EXPECT_NEAR(line.meanGauge, 1.5, 1e-15);
    EXPECT_NEAR(line.meanSection, 2.0, 1e-15);
    EXPECT_NEAR(line.correlation, 2.0 / std::sqrt(5.0), 1e-15);
    // The slope is the ratio of the two standard deviations, sqrt(4 / 5) = 0.894. A least-squares
    // regression would give 4 / 5 = 0.8, so this check tells the two apart, although the
    // correlation happens to equal the slope here.
    EXPECT_NEAR(line.slope, 2.0 / std::sqrt(5.0), 1e-15);
    EXPECT_NEAR(std::log10(line.coefficient), 2.0 - 3.0 / std::sqrt(5.0), 1e-14);
    // The deviation divides by n - 1: a sum of squares of 4 over 3, not over the 4 days.
    EXPECT_NEAR(line.deviationSection, std::sqrt(4.0 / 3.0), 1e-15);
    EXPECT_EQ(line.lowGauge, 1.0);
    EXPECT_EQ(line.highGauge, 1000.0);
    // The line passes through the two means; zero flow moves as zero.
    EXPECT_NEAR(line.at(std::pow(10.0, 1.5)), 100.0, 1e-12);
    // Zero has no logarithm, so it cannot be a fitted day, yet a dry day at the gauge must still
    // move to a finite number.
    EXPECT_EQ(line.at(0.0), 0.0);
}

TEST(Move1, RecoversTheLineOfASyntheticPair) {
    // Q_section = a Q_gauge^b on 60 days of flows spread over two orders of magnitude.
    struct Case {
        double a;
        double b;
    };
    for (const Case c : {Case{0.62, 1.0}, Case{1.8, 0.85}, Case{0.05, 1.3}}) {
        std::vector<double> gauge;
        std::vector<double> section;
        for (int i = 0; i < 60; ++i) {
            // The squared sine stays between 0 and 1, so q runs from 0.7 (at i = 0) towards 70
            // m3/s. The pairs lie on the line without scatter, which is why the correlation must
            // come out as 1.
            const double q = 0.7 * std::pow(10.0, 2.0 * std::sin(0.37 * i) * std::sin(0.37 * i));
            gauge.push_back(q);
            section.push_back(c.a * std::pow(q, c.b));
        }
        const Move1Line line = fitMove1(gauge, section);
        EXPECT_NEAR(line.slope, c.b, 1e-9) << c.a;
        EXPECT_NEAR(line.coefficient, c.a, 1e-9 * c.a) << c.a;
        EXPECT_NEAR(line.correlation, 1.0, 1e-9) << c.a;
        EXPECT_NEAR(line.at(12.5), c.a * std::pow(12.5, c.b), 1e-9 * c.a * std::pow(12.5, c.b));
    }
}

TEST(Move1, KeepsTheVarianceOfTheSectionsLogs) {
    // Scattered pairs: the moved common days have the section's standard deviation of log10,
    // where a regression would shrink it by the correlation.
    std::vector<double> gauge;
    std::vector<double> section;
    for (int i = 0; i < 50; ++i) {
        const double x = 0.05 * i;
        gauge.push_back(std::pow(10.0, x));
        // The alternating 0.2 in log10 keeps the correlation below 1. Without scatter a regression
        // would keep the variance too, and the test could not tell it from MOVE.1; the last check
        // guards that condition.
        section.push_back(std::pow(10.0, 0.3 + 0.9 * x + (i % 2 == 0 ? 0.2 : -0.2)));
    }
    const Move1Line line = fitMove1(gauge, section);
    double mean = 0.0;
    for (const double q : gauge) {
        mean += std::log10(line.at(q));
    }
    mean /= 50.0;
    double squares = 0.0;
    for (const double q : gauge) {
        squares += (std::log10(line.at(q)) - mean) * (std::log10(line.at(q)) - mean);
    }
    // The divisor is 49, one less than the 50 days, to match the n - 1 of deviationSection. The
    // equality then follows from the slope being the ratio of the deviations.
    EXPECT_NEAR(std::sqrt(squares / 49.0), line.deviationSection, 1e-12);
    EXPECT_LT(line.correlation, 0.99);
}

TEST(Move1, RefusesWhatDeterminesNoLine) {
    // One pair fixes a point but no slope.
    EXPECT_THROW(fitMove1({5.0}, {2.0}), Failure);
    // Equal gauge discharges have zero deviation, so the ratio that gives the slope would divide
    // by zero.
    EXPECT_THROW(fitMove1({5.0, 5.0, 5.0}, {2.0, 3.0, 4.0}), Failure);
}

TEST(Move1, RefitOnDrawnYearsTakesTheirDays) {
    // Two hydrological years (from October): three days of 2000-2001, two of 2001-2002.
    const FlowRecord gauge = daily("gauge.csv", "2001-09-28", {"1", "2", "4", "8", "16"});
    // The five days run from 28 September to 2 October, so the year that begins in month 10 starts
    // at the fourth of them.
    const FlowRecord section = daily("section.csv", "2001-09-28", {"3", "5", "9", "10", "40"});
    const CommonDays days = commonDays(gauge, section, 10);
    ASSERT_EQ(days.years, 2u);
    EXPECT_EQ(days.year, (std::vector<std::size_t>{0, 0, 0, 1, 1}));
    const Move1Line all = fitMove1(days, {0, 1});
    const Move1Line direct = fitMove1({1, 2, 4, 8, 16}, {3, 5, 9, 10, 40});
    // Compared to the bit: drawing years 0 and 1 once each, in order, must hand the fit the same
    // days in the same order as the plain vectors.
    EXPECT_EQ(all.slope, direct.slope);
    EXPECT_EQ(all.coefficient, direct.coefficient);
    // The second year drawn twice: its two days twice, whose line is that of the two days.
    const Move1Line second = fitMove1(days, {1, 1});
    EXPECT_EQ(second.days, 4u);
    // The second year holds the pairs (8, 10) and (16, 40): the section grows fourfold while the
    // gauge doubles, a slope of 2. Repeating the days changes neither the means nor the ratio of
    // the deviations, only the count of days.
    EXPECT_NEAR(second.slope, std::log10(4.0) / std::log10(2.0), 1e-12);
    EXPECT_NEAR(second.at(8.0), 10.0, 1e-12);
}

TEST(RecordTransfer, AreaRatioMovesEveryDayExactly) {
    struct Case {
        double ratio;
        double exponent;
        double factor; // R^E by hand
    };
    // Four of the five days have a value. The zero counts as a moved day; the gap stays a gap and
    // is not counted.
    const FlowRecord gauge = daily("gauge.csv", "2010-05-01", {"3.7", "0", "", "41.25", "0.013"});
    for (const Case c :
         {Case{0.5, 1.0, 0.5}, Case{4.0, 0.5, 2.0}, Case{0.5, 2.0, 0.25}, Case{1.6, 0.0, 1.0}}) {
        TransferRequest request;
        request.ratio = c.ratio;
        request.exponent = c.exponent;
        // The area ratio needs no record at the section, so none is passed.
        const MovedRecord moved = transferRecord(gauge, request, nullptr, 10);
        ASSERT_EQ(moved.record.steps.size(), gauge.steps.size());
        EXPECT_EQ(moved.transfer.movedDays, 4u);
        for (std::size_t i = 0; i < gauge.steps.size(); ++i) {
            const double q = gauge.steps[i].discharge;
            if (std::isnan(q)) {
                EXPECT_TRUE(moved.record.steps[i].gap());
                EXPECT_TRUE(std::isnan(moved.record.gaugeDischarge[i]));
                continue;
            }
            // Exact equality is possible because the factors are 0.5, 2, 0.25 and 1, which doubles
            // hold exactly. For a ratio of 4 and an exponent of 0.5, a gauge day of 41.25 m3/s
            // becomes 82.5.
            EXPECT_EQ(moved.record.steps[i].discharge, c.factor * q) << c.ratio << " " << i;
            EXPECT_EQ(moved.record.gaugeDischarge[i], q);
        }
    }
}

// A gauge of 50 days and a record at the section of its days 10 to 49, on which the section
// carries 0.6 Q_gauge^1.1 (Q_gauge = 10 + 0.5 i on day i) but for a day of zero flow at both and a
// day missing at the gauge.
struct ExtensionCase {
    FlowRecord gauge;
    FlowRecord section;
    ExtensionCase() {
        std::vector<std::string> g;
        std::vector<std::string> s;
        for (int i = 0; i < 50; ++i) {
            const double q = 10.0 + 0.5 * i;
            // Days 3 and 7 come before the section's record, so they test moving a zero and a
            // discharge far above the fitted range. Days 20 and 30 lie within it and must drop out
            // of the fit, the one for zero flow and the other for the gauge's gap.
            g.push_back(i == 3    ? "0"
                        : i == 20 ? "0"
                        : i == 30 ? ""
                        : i == 7  ? "200"
                                  : texts({q})[0]);
            if (i >= 10) {
                // On day 30 the section has 17.5 m3/s while the gauge has nothing. The value is
                // off the power law, so it can be recognised later as the section's own.
                s.push_back(i == 20 ? "0" : i == 30 ? "17.5" : texts({0.6 * std::pow(q, 1.1)})[0]);
            }
        }
        gauge = daily("gauge.csv", "2012-03-01", g);
        section = daily("section.csv", "2012-03-11", s);
    }
};

TEST(RecordTransfer, Move1KeepsTheSectionsDaysAndMovesTheOthers) {
    const ExtensionCase c;
    TransferRequest request;
    request.method = TransferMethod::move1;
    request.sectionFile = "section.csv";
    const MovedRecord moved = transferRecord(c.gauge, request, &c.section, 10);
    const RecordTransfer& t = moved.transfer;
    ASSERT_TRUE(t.line);
    // 40 common days: one of zero flow, one missing at the gauge; 38 fitted.
    EXPECT_EQ(t.line->days, 38u);
    EXPECT_EQ(t.common.zeroDays, 1u);
    EXPECT_NEAR(t.line->slope, 1.1, 1e-9);
    EXPECT_NEAR(t.line->coefficient, 0.6, 1e-9);
    // The kept days are those with a value at the section, including days 20 and 30 that the fit
    // leaves out: 40 kept against 38 fitted. The moved days are 0 to 9, the zero of day 3 among
    // them.
    EXPECT_EQ(t.keptDays, 40u);
    EXPECT_EQ(t.movedDays, 10u);
    // Day 7 (200 m3/s) lies above twice the largest gauge discharge fitted (34.5 m3/s).
    EXPECT_EQ(t.outsideRange, 1u);
    ASSERT_EQ(t.warnings.size(), 1u);
    EXPECT_NE(t.warnings[0].find("1 of the 10 days"), std::string::npos) << t.warnings[0];
    for (std::size_t i = 0; i < 50; ++i) {
        const FlowStep& step = moved.record.steps[i];
        if (i >= 10) {
            // Exact, since a day the section measured must be copied and not replaced by the
            // line's estimate, which would differ in the last digits.
            EXPECT_EQ(step.discharge, c.section.steps[i - 10].discharge) << i;
        } else if (i == 3) {
            EXPECT_EQ(step.discharge, 0.0);
        } else {
            const double q = c.gauge.steps[i].discharge;
            EXPECT_NEAR(step.discharge, 0.6 * std::pow(q, 1.1), 1e-9 * step.discharge) << i;
        }
    }
    // The day the gauge misses keeps the section's value and has no gauge discharge.
    EXPECT_EQ(moved.record.steps[30].discharge, 17.5);
    EXPECT_TRUE(std::isnan(moved.record.gaugeDischarge[30]));
    EXPECT_EQ(moved.record.gaugeDischarge[7], 200.0);

    const std::string line = transferLine(t);
    for (const char* said :
         {"MOVE.1", "38 common days", "1 of zero flow", "correlation of the log10 discharges 1",
          "Q_section = 0.6 Q_gauge^1.1", "40 days kept", "10 moved"}) {
        EXPECT_NE(line.find(said), std::string::npos) << said << " in " << line;
    }
}

TEST(RecordTransfer, StepsTableCarriesBothDischarges) {
    const ExtensionCase c;
    TransferRequest request;
    request.method = TransferMethod::move1;
    request.sectionFile = "section.csv";
    MovedRecord moved = transferRecord(c.gauge, request, &c.section, 10);
    // The capacities are constant placeholders, one per step of the 50 days: this test looks at
    // the discharge columns and not at the loads.
    FormulaCapacities f;
    f.slug = "mpm";
    f.bare.assign(50, 1.0);
    f.armour.assign(50, 0.5);
    const YieldResult result =
        computeYield(std::move(moved.record), RecordCapacities::stepByStep(50, {f}), {});
    const std::string steps = yieldTables(result).front().text;
    std::istringstream in(steps);
    std::string header;
    std::string first;
    std::getline(in, header);
    std::getline(in, first);
    EXPECT_EQ(header.rfind("date,discharge_m3s,gauge_discharge_m3s,mpm_bare_kg_s", 0), 0u)
        << header;
    // Day 0: gauge 10 m3/s, moved 0.6 10^1.1.
    EXPECT_EQ(first.rfind("2012-03-01,", 0), 0u);
    // A date takes 10 characters and its comma one, so the moved discharge begins at position 11
    // and ends at the next comma. The gauge's own discharge comes straight after it.
    const std::size_t comma = first.find(',', 11);
    EXPECT_NEAR(std::stod(first.substr(11, comma - 11)), 0.6 * std::pow(10.0, 1.1), 1e-9);
    EXPECT_EQ(first.substr(comma + 1, 3), "10,");
}

TEST(RecordTransfer, FewerThanThirtyCommonDaysRefusedWithTheCount) {
    struct Case {
        std::size_t sectionDays; // the section's record: the gauge's last days
        std::size_t zeroDays;    // of them, days of zero flow at the section
        const char* said;        // empty: accepted
    };
    // The limit counts days with flow at both, not overlapping days: 35 days less 6 of zero flow
    // are 29 and refused, 36 less 6 are 30 and accepted.
    for (const Case c :
         {Case{29, 0, "29 common days with flow"}, Case{35, 6, "29 common days with flow"},
          Case{30, 0, ""}, Case{36, 6, ""}}) {
        std::vector<std::string> g;
        std::vector<std::string> s;
        for (std::size_t i = 0; i < 40; ++i) {
            g.push_back(texts({1.0 + static_cast<double>(i)})[0]);
        }
        // The section starts sectionDays before the gauge's end, with its zero days first. For 35
        // and 6 it covers days 5 to 39, of which 5 to 10 are zero.
        for (std::size_t i = 40 - c.sectionDays; i < 40; ++i) {
            s.push_back(i < 40 - c.sectionDays + c.zeroDays
                            ? "0"
                            : texts({2.0 + static_cast<double>(i)})[0]);
        }
        const FlowRecord gauge = daily("gauge.csv", "2012-03-01", g);
        const FlowRecord section =
            daily("section.csv", formatDate(gauge.steps[40 - c.sectionDays].start), s);
        TransferRequest request;
        request.method = TransferMethod::move1;
        request.sectionFile = "section.csv";
        if (std::string(c.said).empty()) {
            EXPECT_NO_THROW(transferRecord(gauge, request, &section, 10)) << c.sectionDays;
            continue;
        }
        try {
            transferRecord(gauge, request, &section, 10);
            ADD_FAILURE() << "accepted " << c.sectionDays;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.kind(), FailureKind::rejectedInput);
            EXPECT_NE(failure.message().find(c.said), std::string::npos) << failure.message();
            EXPECT_NE(failure.message().find("at least 30"), std::string::npos);
            // The message must open with the section's file name, the record that has too few days
            // to offer.
            EXPECT_EQ(failure.message().rfind("section.csv: ", 0), 0u);
        }
    }
}

TEST(RecordTransfer, ParsesTheTransferTexts) {
    struct Case {
        const char* text;
        bool valid;
        TransferMethod method;
        double ratio;
        double exponent;
        const char* file;
    };
    // The exponent defaults to 1 when left out. After "move1=" the whole rest is the file name,
    // commas and equals signs included, while after an area ratio a comma must introduce
    // "exponent=", so the decimal comma of "0,62" is refused. Ratios of zero or below and an
    // infinite exponent are refused too.
    for (const Case c : {
             Case{"area-ratio=0.62", true, TransferMethod::areaRatio, 0.62, 1.0, ""},
             Case{"area-ratio=0.62,exponent=0.8", true, TransferMethod::areaRatio, 0.62, 0.8, ""},
             Case{"move1=a,b=c.csv", true, TransferMethod::move1, 1.0, 1.0, "a,b=c.csv"},
             Case{"area-ratio=0", false, TransferMethod::areaRatio, 0, 0, ""},
             Case{"area-ratio=-2", false, TransferMethod::areaRatio, 0, 0, ""},
             Case{"area-ratio=0,62", false, TransferMethod::areaRatio, 0, 0, ""},
             Case{"area-ratio=0.6,exponent=", false, TransferMethod::areaRatio, 0, 0, ""},
             Case{"area-ratio=0.6,exponent=inf", false, TransferMethod::areaRatio, 0, 0, ""},
             Case{"area-ratio=", false, TransferMethod::areaRatio, 0, 0, ""},
             Case{"move1=", false, TransferMethod::move1, 0, 0, ""},
             Case{"ratio=0.6", false, TransferMethod::areaRatio, 0, 0, ""},
         }) {
        // For a refused text the remaining fields of the case are fillers and are not compared.
        if (!c.valid) {
            EXPECT_THROW(parseTransfer(c.text), TransferArgumentError) << c.text;
            continue;
        }
        const TransferRequest r = parseTransfer(c.text);
        EXPECT_EQ(r.method, c.method) << c.text;
        EXPECT_EQ(r.ratio, c.ratio) << c.text;
        EXPECT_EQ(r.exponent, c.exponent) << c.text;
        EXPECT_EQ(r.sectionFile, c.file) << c.text;
    }
}

} // namespace
} // namespace tallorn
