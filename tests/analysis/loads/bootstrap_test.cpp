// The bootstrap of a calibration on a trapezoid 4 m wide at the bed (banks 1 on 2 up to 1.5 m,
// slope 1 %): the same seed gives the same draws and bands with 1 and with 4 threads; the bands
// are ordered; on samples drawn from a known sediment rating with seeded log-normal scatter the
// band of its exponent narrows as the samples grow and covers the true value; and a draw with
// gaugings refits the roughness.
#include "analysis/loads/bootstrap.hpp"

#include "analysis/calibration/resampling.hpp"

#include "analysis/yield/record_capacities.hpp"
#include "io/legacy/run_inputs.hpp"
#include "io/records/flow_record.hpp"
#include "util/number_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace tallorn {
namespace {

// The main channel over the whole section (banks 0 and 10), so that one Strickler coefficient
// holds on every segment.
RunInputs trapezoid() {
    return inputsFromTexts("h\nvalues 9.5 1 30 64 30 30 \"MPM\"\n",
                           "h\nP1 0 1.5\nP2 3 0\nP3 7 0\nP4 10 1.5\n", "h\nzones -1 11 0 10\n");
}

// 60 days from 2020-01-01 whose discharges cycle through 1 to 8 m3/s.
FlowRecord sixtyDays() {
    std::string text = "date,Q_cms\n";
    for (int d = 0; d < 60; ++d) {
        const int month = d < 31 ? 1 : 2;
        const int day = d < 31 ? d + 1 : d - 30;
        text += "2020-" + std::string(month < 10 ? "0" : "") + std::to_string(month) + "-" +
                (day < 10 ? "0" : "") + std::to_string(day) + "," + std::to_string(1 + d % 8) +
                "\n";
    }
    std::istringstream in(text);
    return readFlowRecord(in, "flows.csv", {});
}

// Standard normal numbers of a fixed sequence: Box-Muller on the outputs of the draws'
// generator, the same on every platform.
class Normal {
public:
    explicit Normal(std::uint64_t seed) : bits_(seed, 0) {}
    double next() {
        const double u1 = (static_cast<double>(bits_.next() >> 11U) + 0.5) / 9007199254740992.0;
        const double u2 = (static_cast<double>(bits_.next() >> 11U) + 0.5) / 9007199254740992.0;
        return std::sqrt(-2 * std::log(u1)) * std::cos(2 * 3.14159265358979323846 * u2);
    }

private:
    calibration::DrawGenerator bits_;
};

constexpr double trueA = 0.002; // kg/s at 1 m3/s
constexpr double trueB = 2.0;

// `n` samples of Q_b = a Q^b exp(0.5 e), e standard normal of the sequence `seed`, at discharges
// spread over 1 to 8 m3/s, each on a day of its own.
calibration::FieldData ratedSamples(std::size_t n, std::uint64_t seed = 42) {
    calibration::FieldData field;
    field.samplesFile = "samples.txt";
    Normal normal(seed);
    for (std::size_t i = 0; i < n; ++i) {
        const double Q = 1.0 + 7.0 * static_cast<double>(i) / static_cast<double>(n - 1);
        BedloadSample s{Q, trueA * std::pow(Q, trueB) * std::exp(0.5 * normal.next()), i + 2, ""};
        const int day = static_cast<int>(i % 28) + 1;
        const int month = static_cast<int>(i / 28) + 1;
        s.date = "2019-" + std::string(month < 10 ? "0" : "") + std::to_string(month) + "-" +
                 (day < 10 ? "0" : "") + std::to_string(day);
        field.samples.push_back(s);
    }
    return field;
}

BootstrapResult powerBootstrap(std::size_t samples, std::size_t draws, unsigned threads,
                               std::uint64_t scatterSeed = 42) {
    DrawnCalibration power;
    power.formula = nullptr;
    power.method = calibration::Method::power;
    return bootstrapLoads(trapezoid(), {}, ratedSamples(samples, scatterSeed), sixtyDays(), {},
                          power, {draws, 7, threads});
}

const Band& bandNamed(const BootstrapResult& result, const std::string& quantity) {
    for (const Band& band : result.bands) {
        if (band.quantity == quantity) {
            return band;
        }
    }
    ADD_FAILURE() << "no band " << quantity;
    return result.bands.front();
}

TEST(Bootstrap, TheSameSeedGivesTheSameDrawsWithAnyNumberOfThreads) {
    const BootstrapResult one = powerBootstrap(30, 40, 1);
    const BootstrapResult four = powerBootstrap(30, 40, 4);
    ASSERT_EQ(one.draws.size(), 40U);
    for (std::size_t i = 0; i < one.draws.size(); ++i) {
        EXPECT_EQ(one.draws[i].meanAnnual, four.draws[i].meanAnnual) << i;
        EXPECT_EQ(one.draws[i].b, four.draws[i].b) << i;
    }
    EXPECT_EQ(bandsTable(one).text(), bandsTable(four).text());
    // Another seed draws other samples.
    DrawnCalibration power;
    const BootstrapResult other =
        bootstrapLoads(trapezoid(), {}, ratedSamples(30), sixtyDays(), {}, power, {40, 8, 1});
    EXPECT_NE(other.draws[0].b, one.draws[0].b);
    for (const Band& band : one.bands) {
        if (band.draws > 0) {
            EXPECT_LE(band.p05, band.p50) << band.quantity;
            EXPECT_LE(band.p50, band.p95) << band.quantity;
        }
    }
    // The 60 days lie in one hydrological year (from 2019-10-01): its band is that of the
    // record's load.
    ASSERT_EQ(one.years.size(), 1U);
    EXPECT_EQ(one.years[0].quantity, "2019-10-01");
    EXPECT_EQ(one.years[0].draws, 40U);
    EXPECT_EQ(one.years[0].p05, bandNamed(one, "record_t").p05);
    EXPECT_EQ(one.years[0].p95, bandNamed(one, "record_t").p95);
    // The power law has no factor: its band counts no draw and leaves its points empty.
    EXPECT_EQ(bandNamed(one, "factor").draws, 0U);
    EXPECT_EQ(bandNamed(one, "b").draws, 40U);
}

// A 90 % band misses the true value in one sample set of ten on average: over ten sets of
// samples with scatter of their own, the band of the exponent covers 2 in at least seven (the
// chance of fewer is 1.3 % for a band that holds its 90 %), and the band of the mean annual load
// covers the true rating's; with ten times the samples the band of b is less than 0.6 times as
// wide (the standard error falls as 1/n^(1/2), to 0.32).
TEST(Bootstrap, TheBandNarrowsAsTheSamplesGrowAndCoversTheTrueValue) {
    // The mean annual load of the true rating over the 60 days, scaled to a year: the days of
    // each discharge 1 to 8 m3/s, a Q^b times the smearing of the log-normal scatter,
    // exp(0.5^2 / 2), over 86,400 s, in tonnes.
    double tonnes = 0.0;
    for (int d = 0; d < 60; ++d) {
        tonnes += trueA * std::pow(1.0 + d % 8, trueB) * std::exp(0.125) * 86400 / 1000;
    }
    const double meanAnnual = tonnes * 365.2425 / 60;
    int exponentCovered = 0;
    int loadCovered = 0;
    double fewWidth = 0.0;
    double manyWidth = 0.0;
    for (std::uint64_t set = 1; set <= 10; ++set) {
        const BootstrapResult few = powerBootstrap(12, 200, 2, set);
        const BootstrapResult many = powerBootstrap(120, 200, 2, set);
        const Band& b = bandNamed(many, "b");
        const Band& load = bandNamed(many, "mean_annual_t");
        exponentCovered += b.p05 <= trueB && trueB <= b.p95 ? 1 : 0;
        loadCovered += load.p05 <= meanAnnual && meanAnnual <= load.p95 ? 1 : 0;
        fewWidth += bandNamed(few, "b").p95 - bandNamed(few, "b").p05;
        manyWidth += b.p95 - b.p05;
    }
    EXPECT_GE(exponentCovered, 7);
    EXPECT_GE(loadCovered, 7);
    EXPECT_LT(manyWidth, 0.6 * fewWidth);
}

// With gaugings of uniform flow at k = 27.3 m^(1/3)/s, every draw refits the constant
// coefficient to them: 27.3 to the resolution of the fit, whatever gaugings it draws; and the
// draws of MPM calibrated with factor and scale are the same on two threads as on one.
TEST(Bootstrap, ADrawWithGaugingsRefitsTheRoughness) {
    calibration::FieldData field = ratedSamples(20);
    field.gaugingsFile = "gaugings.txt";
    for (const double h : {0.3, 0.5, 0.8, 1.1}) {
        const double area = (4 + 2 * h) * h;
        const double perimeter = 4 + 2 * h * std::sqrt(5.0);
        const double Q = 27.3 * area * std::pow(area / perimeter, 2.0 / 3.0) * std::sqrt(0.01);
        field.gaugings.push_back({Q, h, h, 2});
    }
    DrawnCalibration mpm;
    mpm.law = "constant";
    mpm.formula = findFormulaBySlug("mpm");
    mpm.method = calibration::Method::factorScale;
    StudyOptions options;
    options.formula = mpm.formula;
    const BootstrapResult result =
        bootstrapLoads(trapezoid(), options, field, sixtyDays(), {}, mpm, {6, 3, 2});
    // What the threads share (surfaces, rated sections, capacities) leaves each draw its own.
    const BootstrapResult alone =
        bootstrapLoads(trapezoid(), options, field, sixtyDays(), {}, mpm, {6, 3, 1});
    EXPECT_EQ(bandsTable(result).text(), bandsTable(alone).text());
    const Band k = bandNamed(result, "k_main");
    EXPECT_EQ(k.draws, 6U);
    EXPECT_NEAR(k.p05, 27.3, 0.011);
    EXPECT_NEAR(k.p95, 27.3, 0.011);
    EXPECT_EQ(bandNamed(result, "factor").draws, 6U);
    EXPECT_EQ(bandNamed(result, "scale").draws, 6U);
    EXPECT_GT(bandNamed(result, "mean_annual_t").p50, 0.0);
}

// A gauge's record of three hydrological years from 2017-10-01 whose discharges cycle through 1
// to 8 m3/s, and a record at the section on the first 40 days of each year, c_y Q_gauge in year
// y: moved by MOVE.1.
MovedRecord threeYearsMoved(double c0, double c1, double c2) {
    std::istringstream first("date,Q_cms\n2017-10-01,1\n");
    const std::int64_t start = readFlowRecord(first, "first", {}).steps.front().start;
    std::string gauge = "date,Q_cms\n";
    std::string section = "date,Q_cms\n";
    for (int d = 0; d < 3 * 365; ++d) {
        const std::string date = formatDate(start + static_cast<std::int64_t>(d) * 86400);
        const double q = 1.0 + d % 8;
        gauge += date + "," + std::to_string(1 + d % 8) + "\n";
        if (d % 365 < 40) {
            const double c = d < 365 ? c0 : d < 730 ? c1 : c2;
            section += date + "," + roundTripNumber(c * q) + "\n";
        }
    }
    std::istringstream g(gauge);
    std::istringstream s(section);
    const FlowRecord atSection = readFlowRecord(s, "section.csv", {});
    TransferRequest move1;
    move1.method = TransferMethod::move1;
    move1.sectionFile = "section.csv";
    return transferRecord(readFlowRecord(g, "gauge.csv", {}), move1, &atSection, 10);
}

// Each draw refits the line of MOVE.1 on the common days of the hydrological years it draws:
// where every year lies on one line, every draw moves the record as the fit did and the draws
// are those without the transfer's resampling; where the years lie on lines of their own
// (0.4, 0.5 and 0.7 times the gauge), the band of the mean annual load widens, and the draws are
// the same on one thread and on four.
TEST(Bootstrap, ARecordMovedByMove1IsMovedAnewInEachDraw) {
    DrawnCalibration power;
    const calibration::FieldData field = ratedSamples(30);
    const MovedRecord oneLine = threeYearsMoved(0.5, 0.5, 0.5);
    ASSERT_EQ(oneLine.transfer.common.years, 3U);
    for (const DrawnCalibration& drawn :
         {power, DrawnCalibration{"constant", findFormulaBySlug("mpm"),
                                  calibration::Method::factorScale}}) {
        StudyOptions options;
        options.formula = drawn.formula;
        const BootstrapResult redrawn = bootstrapLoads(trapezoid(), options, field, oneLine.record,
                                                       {}, drawn, {8, 7, 2, &oneLine.transfer});
        const BootstrapResult fixed = bootstrapLoads(trapezoid(), options, field, oneLine.record,
                                                     {}, drawn, {8, 7, 2, nullptr});
        for (std::size_t i = 0; i < 8; ++i) {
            ASSERT_GT(fixed.draws[i].meanAnnual, 0.0);
            EXPECT_NEAR(redrawn.draws[i].meanAnnual, fixed.draws[i].meanAnnual,
                        1e-9 * fixed.draws[i].meanAnnual)
                << i;
        }
    }
    const MovedRecord ownLines = threeYearsMoved(0.4, 0.5, 0.7);
    const BootstrapResult redrawn = bootstrapLoads(trapezoid(), {}, field, ownLines.record, {},
                                                   power, {200, 7, 4, &ownLines.transfer});
    const BootstrapResult alone = bootstrapLoads(trapezoid(), {}, field, ownLines.record, {}, power,
                                                 {200, 7, 1, &ownLines.transfer});
    const BootstrapResult fixed =
        bootstrapLoads(trapezoid(), {}, field, ownLines.record, {}, power, {200, 7, 4, nullptr});
    EXPECT_EQ(bandsTable(redrawn).text(), bandsTable(alone).text());
    const Band& wide = bandNamed(redrawn, "mean_annual_t");
    const Band& narrow = bandNamed(fixed, "mean_annual_t");
    EXPECT_GT(wide.p95 / wide.p05, 1.1 * (narrow.p95 / narrow.p05));
    // The exponent of the samples' rating is the samples' alone.
    EXPECT_EQ(bandNamed(redrawn, "b").p05, bandNamed(fixed, "b").p05);
}

// The one-source row of the transfer: each draw's central load (the power law fitted to all the
// samples) over the record moved by the draw's line. Where every year lies on one line it has no
// width (each draw refits the same line: the central load itself); where the years lie on lines of
// their own it widens, while the sampling row's draws are to the bit those of the same record with
// the line held fixed: the sampling alone carries nothing of the transfer's resampling. Without a
// transfer there is no transfer row.
TEST(Bootstrap, TheTransferAloneIsTheCentralLoadOverTheDrawsLine) {
    StackedRow row;
    row.calibration.formula = nullptr;
    row.calibration.method = calibration::Method::power;
    row.full.method = CalibrationMethod::power;
    row.full.a = trueA;
    row.full.b = trueB;
    row.full.smearing = 1.0;
    row.full.stackSmearing = 1.0;
    const calibration::FieldData field = ratedSamples(30);
    const auto transferBand = [](const BootstrapResult& result) {
        for (const Band& band : result.bands) {
            if (band.quantity == "mean_annual_t" && band.source == "transfer") {
                return band;
            }
        }
        return Band{};
    };
    const MovedRecord oneLine = threeYearsMoved(0.5, 0.5, 0.5);
    const BootstrapResult same = bootstrapLoads(trapezoid(), {}, field, oneLine.record, {}, {row},
                                                false, {40, 7, 2, &oneLine.transfer});
    const Band flat = transferBand(same);
    ASSERT_EQ(flat.draws, 40U);
    EXPECT_LT(flat.p95 / flat.p05 - 1.0, 1e-9);
    const MovedRecord ownLines = threeYearsMoved(0.4, 0.5, 0.7);
    const BootstrapResult redrawn = bootstrapLoads(trapezoid(), {}, field, ownLines.record, {},
                                                   {row}, false, {200, 7, 4, &ownLines.transfer});
    const BootstrapResult fixed = bootstrapLoads(trapezoid(), {}, field, ownLines.record, {}, {row},
                                                 false, {200, 7, 4, nullptr});
    const Band wide = transferBand(redrawn);
    ASSERT_EQ(wide.draws, 200U);
    EXPECT_GT(wide.p95 / wide.p05, 1.05);
    EXPECT_EQ(transferBand(fixed).draws, 0U);
    for (std::size_t i = 0; i < 200; ++i) {
        EXPECT_EQ(redrawn.draws[i].samplingAlone, fixed.draws[i].samplingAlone) << i;
    }
    // On one line, every draw's record is the one the fit moved: its transfer alone is the
    // central load, the row fitted to all the samples over the record as given.
    for (const DrawQuantities& d : same.draws) {
        EXPECT_NEAR(d.transferAlone, d.choiceAlone, 1e-9 * d.choiceAlone);
    }
    const Band& all = bandNamed(redrawn, "mean_annual_t");
    EXPECT_GT(all.p95 / all.p05, wide.p95 / wide.p05);
}

// An added row (the regional model's place) under a record moved by MOVE.1: a draw of it moves
// the record by the draw's own line as a draw of any row does, and its sampling alone is its load
// over the record as moved by the line of all the common days, draw for draw the same as without
// the transfer's resampling. Here the row's capacity is the mean load of the samples it is given
// times the discharge, so that the moved record changes its loads.
TEST(Bootstrap, ADrawOfAnAddedRowMovesTheRecordAsAnyRowDoes) {
    const calibration::FieldData field = ratedSamples(30);
    const calibration::SampleSet set = calibration::sampleSet(field.samples);
    const auto meanLoad = [](const calibration::SampleSet& s) {
        double sum = 0.0;
        for (const double m : s.load) {
            sum += m;
        }
        return sum / static_cast<double>(s.load.size());
    };
    const auto proportional = [](const FlowRecord& record, double scale) {
        const RecordDischarges d = recordDischarges(record);
        RecordCapacities c;
        c.valueOfStep = d.valueOfStep;
        c.values = d.discharges.size();
        FormulaCapacities f;
        f.slug = "added";
        f.sampled = true;
        for (const double q : d.discharges) {
            f.bare.push_back(scale * q);
        }
        f.armour.assign(c.values, 0.0);
        c.formulas.push_back(std::move(f));
        return c;
    };
    AddedStackRow added;
    added.name = "added";
    added.weight = 1.0;
    added.means = [&](const FlowRecord& record) { return proportional(record, meanLoad(set)); };
    added.drawn = [&](const FlowRecord& record, const calibration::SampleSet& drawn,
                      calibration::DrawGenerator&) {
        return proportional(record, meanLoad(drawn));
    };
    StackedRow row;
    row.full.method = CalibrationMethod::stack;
    row.weight = 1.0;
    row.added = &added;
    const MovedRecord ownLines = threeYearsMoved(0.4, 0.5, 0.7);
    const std::size_t draws = 100;
    const BootstrapResult redrawn = bootstrapLoads(trapezoid(), {}, field, ownLines.record, {},
                                                   {row}, true, {draws, 7, 2, &ownLines.transfer});
    const BootstrapResult fixed = bootstrapLoads(trapezoid(), {}, field, ownLines.record, {}, {row},
                                                 true, {draws, 7, 2, nullptr});
    std::size_t movedApart = 0;
    for (std::size_t i = 0; i < draws; ++i) {
        EXPECT_EQ(redrawn.draws[i].samplingAlone, fixed.draws[i].samplingAlone) << i;
        movedApart += redrawn.draws[i].meanAnnual != fixed.draws[i].meanAnnual ? 1 : 0;
    }
    EXPECT_GT(movedApart, draws / 2);
    for (const Band& band : redrawn.bands) {
        if (band.quantity == "mean_annual_t" && band.source == "transfer") {
            EXPECT_GT(band.p95 / band.p05, 1.05);
        }
    }
}

} // namespace
} // namespace tallorn

namespace tallorn {
namespace {

// Six hydrological years (October to September, 2014 to 2020) of a steady discharge each: 1 to
// 6 m3/s.
FlowRecord sixYears() {
    std::string text = "date,Q_cms\n";
    for (int y = 0; y < 6; ++y) {
        for (int m = 0; m < 12; ++m) {
            const int month = (m + 9) % 12 + 1;
            const int year = 2014 + y + (month < 10 ? 1 : 0);
            const bool leap = year % 4 == 0;
            const int days[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            for (int d = 1; d <= days[month - 1]; ++d) {
                text += std::to_string(year) + "-" + (month < 10 ? "0" : "") +
                        std::to_string(month) + "-" + (d < 10 ? "0" : "") + std::to_string(d) +
                        "," + std::to_string(y + 1) + "\n";
            }
        }
    }
    std::istringstream in(text);
    return readFlowRecord(in, "flows.csv", {});
}

// The long-term mean annual load resamples the complete years: with the power law fitted to all
// the samples given as a = 0.002 kg/s, b = 2 and no smearing, the year of Q m3/s carries
// 0.002 Q^2 86400 days / 1000 t, and each draw's `years` value is the mean of six of these
// drawn with replacement: between the least and the largest, and over 400 draws within four
// standard errors of their mean. Five complete years are needed: sixty days give none, and say
// why.
TEST(Bootstrap, TheLongTermMeanResamplesTheCompleteYears) {
    StackedRow row;
    row.calibration.formula = nullptr;
    row.calibration.method = calibration::Method::power;
    row.full.method = CalibrationMethod::power;
    row.full.a = trueA;
    row.full.b = trueB;
    row.full.smearing = 1.0;
    row.full.stackSmearing = 1.0;
    YieldOptions options;
    options.yearStartMonth = 10;
    const BootstrapResult result = bootstrapLoads(trapezoid(), {}, ratedSamples(30), sixYears(),
                                                  options, {row}, false, {400, 3, 2});
    EXPECT_TRUE(result.longTermNote.empty()) << result.longTermNote;
    std::vector<double> loads;
    for (int y = 0; y < 6; ++y) {
        const int year = 2015 + y; // the year of the hydrological year's September
        const bool leap = year % 4 == 0;
        const double days = leap ? 366.0 : 365.0;
        const double q = y + 1.0;
        loads.push_back(trueA * q * q * days * 86400.0 / 1000.0);
    }
    const double least = *std::min_element(loads.begin(), loads.end());
    const double largest = *std::max_element(loads.begin(), loads.end());
    double mean = 0.0;
    for (const double l : loads) {
        mean += l / 6.0;
    }
    double variance = 0.0;
    for (const double l : loads) {
        variance += (l - mean) * (l - mean) / 6.0;
    }
    double drawn = 0.0;
    for (const DrawQuantities& d : result.draws) {
        ASSERT_GE(d.yearsAlone, least * (1 - 1e-12));
        ASSERT_LE(d.yearsAlone, largest * (1 + 1e-12));
        EXPECT_FALSE(std::isnan(d.longTerm));
        drawn += d.yearsAlone / 400.0;
    }
    EXPECT_NEAR(drawn, mean, 4.0 * std::sqrt(variance / 6.0 / 400.0));
    bool years = false;
    for (const Band& band : result.bands) {
        years = years || (band.quantity == "long_term_mean_annual_t" && band.source == "years" &&
                          band.draws == 400 && band.p05 < band.p95);
    }
    EXPECT_TRUE(years);
    const BootstrapResult short60 = bootstrapLoads(trapezoid(), {}, ratedSamples(30), sixtyDays(),
                                                   options, {row}, false, {20, 3, 1});
    EXPECT_NE(short60.longTermNote.find("fewer than 5"), std::string::npos) << short60.longTermNote;
}

// Two days sampled at one discharge (3 to 3.0003 m3/s) and one over 1 to 8 m3/s: a draw of only
// the first two refits a power law whose exponent the samples do not fix (some thousands), whose
// capacity over the record is no finite number. Such a draw gives no loads, as one that cannot be
// fitted; the others do, and the bands say over how many draws they stand.
TEST(Bootstrap, ADrawWhoseRefitIsNoFiniteCapacityGivesNoLoads) {
    calibration::FieldData field;
    field.samplesFile = "samples.txt";
    const std::vector<BedloadSample> samples = {
        {3.0, 0.020, 2, "2019-01-01"},    {3.0001, 0.031, 3, "2019-01-01"},
        {3.0002, 0.012, 4, "2019-01-02"}, {3.0003, 0.027, 5, "2019-01-02"},
        {1.0, 0.002, 6, "2019-01-03"},    {4.0, 0.035, 7, "2019-01-03"},
        {8.0, 0.130, 8, "2019-01-03"}};
    field.samples = samples;
    DrawnCalibration power;
    power.formula = nullptr;
    power.method = calibration::Method::power;
    const std::size_t draws = 60;
    const BootstrapResult result =
        bootstrapLoads(trapezoid(), {}, field, sixtyDays(), {}, power, {draws, 3, 2});
    std::size_t without = 0;
    for (const DrawQuantities& q : result.draws) {
        if (std::isnan(q.meanAnnual)) {
            ++without;
            EXPECT_TRUE(std::isnan(q.b) || std::fabs(q.b) > 100.0) << q.b;
        } else {
            EXPECT_TRUE(std::isfinite(q.meanAnnual));
        }
    }
    // (2/3)^3 of the draws hold no sample of the third day.
    EXPECT_GT(without, 0U);
    EXPECT_LT(without, draws);
    EXPECT_EQ(bandNamed(result, "mean_annual_t").draws, draws - without);
}

// A stack of the power law and an added row (the regional model's place), each of weight 1/2:
// a draw that draws the added row asks it for capacities from the draw's own samples (the groups
// drawn first from the draw's generator), and its loads are those capacities' over the record.
// Here the added row's capacity is the mean load of the samples it is given, so that the draw's
// load over its row's load on all the samples is the mean of the drawn samples over the mean of
// all of them; the parameters' bands have no row for it.
TEST(Bootstrap, ADrawOfAnAddedRowAsksItForTheDrawsSamples) {
    const calibration::FieldData field = ratedSamples(12);
    const calibration::SampleSet set = calibration::sampleSet(field.samples);
    const auto meanLoad = [](const calibration::SampleSet& s) {
        double sum = 0.0;
        for (const double m : s.load) {
            sum += m;
        }
        return sum / static_cast<double>(s.load.size());
    };
    const auto constant = [](const FlowRecord& record, double capacity) {
        const RecordDischarges d = recordDischarges(record);
        RecordCapacities c;
        c.valueOfStep = d.valueOfStep;
        c.values = d.discharges.size();
        FormulaCapacities f;
        f.slug = "added";
        f.sampled = true;
        f.bare.assign(c.values, capacity);
        f.armour.assign(c.values, 0.0);
        c.formulas.push_back(std::move(f));
        return c;
    };
    AddedStackRow added;
    added.name = "added";
    added.weight = 0.5;
    added.means = [&](const FlowRecord& record) { return constant(record, meanLoad(set)); };
    added.drawn = [&](const FlowRecord& record, const calibration::SampleSet& drawn,
                      calibration::DrawGenerator&) { return constant(record, meanLoad(drawn)); };
    const calibration::Calibrated power = calibration::calibratePowerLaw(set);
    StackedRow powerRow;
    powerRow.calibration.formula = nullptr;
    powerRow.calibration.method = calibration::Method::power;
    powerRow.full.method = CalibrationMethod::power;
    powerRow.full.a = power.a;
    powerRow.full.b = power.b;
    powerRow.full.smearing = power.smearing;
    powerRow.full.stackSmearing = power.stackSmearing;
    powerRow.weight = 0.5;
    StackedRow addedRow;
    addedRow.full.method = CalibrationMethod::stack;
    addedRow.weight = 0.5;
    addedRow.added = &added;
    const std::size_t draws = 80;
    const BootstrapResult result = bootstrapLoads(trapezoid(), {}, field, sixtyDays(), {},
                                                  {powerRow, addedRow}, true, {draws, 5, 3});
    std::size_t drewAdded = 0;
    for (std::size_t i = 0; i < draws; ++i) {
        const DrawQuantities& q = result.draws[i];
        if (q.row != 1) {
            continue;
        }
        ++drewAdded;
        calibration::DrawGenerator generator(5, i);
        std::vector<std::size_t> sampleOf;
        const calibration::SampleSet drawn = calibration::resampledGroups(
            set, calibration::drawWithReplacement(generator, set.groups), sampleOf);
        ASSERT_GT(q.choiceAlone, 0.0);
        EXPECT_NEAR(q.meanAnnual / q.choiceAlone, meanLoad(drawn) / meanLoad(set), 1e-12) << i;
        EXPECT_TRUE(std::isnan(q.a));
    }
    EXPECT_GT(drewAdded, draws / 4);
    EXPECT_LT(drewAdded, 3 * draws / 4);
    for (const Band& band : result.bands) {
        EXPECT_NE(band.row, 1U) << band.quantity;
    }
}

// The model error is one level for the whole record, drawn after every other source: with a
// predictive scatter sigma of 0.8 in ln, each draw's loads are those of the same draw without it
// times exp(s z), s^2 = sigma^2 less the variance of ln of the draws' sampling-alone loads (which
// the resampled groups carry already, worked out here from the draws). The sampling row keeps
// its draws to the bit; the model row is the central load times exp(s z), whose 5 to 95 % band
// spans ln p95/p05 = 2 (1.644854) s of a normal within 8 % over 1000 draws; the band of every
// source is wider than either alone. A scatter below the sampling's (0.01) leaves no model
// error: no model row and the draws as without.
TEST(Bootstrap, TheModelErrorIsOneLevelLessTheSamplingTheDrawsCarry) {
    StackedRow row;
    row.calibration.formula = nullptr;
    row.calibration.method = calibration::Method::power;
    row.full.method = CalibrationMethod::power;
    row.full.a = trueA;
    row.full.b = trueB;
    row.full.smearing = 1.0;
    row.full.stackSmearing = 1.0;
    const calibration::FieldData field = ratedSamples(30);
    const auto run = [&](double scatter) {
        BootstrapSettings settings{1000, 3, 4};
        settings.modelScatter = scatter;
        return bootstrapLoads(trapezoid(), {}, field, sixtyDays(), {}, {row}, false, settings);
    };
    const BootstrapResult without = run(0.0);
    const BootstrapResult with = run(0.8);
    const BootstrapResult tiny = run(0.01);
    double sum = 0.0;
    double squares = 0.0;
    for (const DrawQuantities& d : without.draws) {
        ASSERT_GT(d.samplingAlone, 0.0);
        sum += std::log(d.samplingAlone);
        squares += std::log(d.samplingAlone) * std::log(d.samplingAlone);
    }
    const double n = 1000.0;
    const double sampling = (squares - sum * sum / n) / (n - 1.0);
    ASSERT_GT(sampling, 0.01 * 0.01);
    ASSERT_LT(sampling, 0.8 * 0.8);
    const double s = std::sqrt(0.8 * 0.8 - sampling);
    EXPECT_NEAR(with.modelScatter, s, 1e-12);
    double central = 0.0;
    for (std::size_t i = 0; i < without.draws.size(); ++i) {
        const DrawQuantities& a = without.draws[i];
        const DrawQuantities& b = with.draws[i];
        EXPECT_EQ(b.samplingAlone, a.samplingAlone) << i;
        EXPECT_EQ(b.choiceAlone, a.choiceAlone) << i;
        EXPECT_NEAR(std::log(b.meanAnnual / a.meanAnnual), s * b.modelDeviate, 1e-12) << i;
        EXPECT_NEAR(std::log(b.record / a.record), s * b.modelDeviate, 1e-12) << i;
        central = a.choiceAlone; // the row fitted to all the samples, the central load
        EXPECT_EQ(tiny.draws[i].meanAnnual, a.meanAnnual) << i;
    }
    const auto bandOf = [](const BootstrapResult& result, const std::string& source) {
        for (const Band& band : result.bands) {
            if (band.quantity == "mean_annual_t" && band.source == source) {
                return band;
            }
        }
        return Band{};
    };
    const Band model = bandOf(with, "model");
    ASSERT_EQ(model.draws, 1000U);
    EXPECT_NEAR(std::log(model.p95 / model.p05), 2 * 1.644854 * s, 0.08 * 2 * 1.644854 * s);
    EXPECT_NEAR(std::log(model.p50 / central), 0.0, 0.1 * s);
    const Band all = bandOf(with, "all");
    const Band alone = bandOf(with, "sampling");
    EXPECT_GT(all.p95 / all.p05, model.p95 / model.p05);
    EXPECT_GT(all.p95 / all.p05, alone.p95 / alone.p05);
    EXPECT_EQ(bandOf(without, "model").draws, 0U);
    EXPECT_EQ(bandOf(tiny, "model").draws, 0U);
    EXPECT_EQ(tiny.modelScatter, 0.0);
}

// With the choice per draw, a stack whose one candidate is the power law draws it in every draw:
// the draw's stack of its own folds gives it the whole weight, and its refit on the draw's groups
// is the one the draw makes without the option, so the loads are those of the weights on all
// the samples, to the bit, on one thread and on four.
TEST(Bootstrap, TheChoicePerDrawOfOneCandidateIsThatCandidate) {
    StackedRow row;
    row.calibration.formula = nullptr;
    row.calibration.method = calibration::Method::power;
    row.full.method = CalibrationMethod::power;
    row.full.a = trueA;
    row.full.b = trueB;
    row.full.smearing = 1.0;
    row.full.stackSmearing = 1.0;
    row.weight = 1.0;
    const calibration::FieldData field = ratedSamples(30);
    const auto run = [&](bool perDraw, unsigned threads) {
        BootstrapSettings settings{60, 9, threads};
        settings.choicePerDraw = perDraw;
        return bootstrapLoads(trapezoid(), {}, field, sixtyDays(), {}, {row}, true, settings);
    };
    const BootstrapResult fixed = run(false, 1);
    const BootstrapResult one = run(true, 1);
    const BootstrapResult four = run(true, 4);
    for (std::size_t i = 0; i < 60; ++i) {
        ASSERT_FALSE(std::isnan(fixed.draws[i].meanAnnual)) << i;
        EXPECT_EQ(one.draws[i].row, 0U);
        EXPECT_EQ(one.draws[i].meanAnnual, fixed.draws[i].meanAnnual) << i;
        EXPECT_EQ(one.draws[i].b, fixed.draws[i].b) << i;
    }
    EXPECT_EQ(bandsTable(one).text(), bandsTable(four).text());
    EXPECT_EQ(bandsTable(one).text(), bandsTable(fixed).text());
}

} // namespace
} // namespace tallorn
