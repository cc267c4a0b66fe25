// tallorn yield on a flat-bed trapezoid: the load of a short record against the capacities of
// each day computed on their own, and the records it refuses before writing anything.
#include "analysis/regional/regional_model.hpp"
#include "apps/tallorn/yield_command.hpp"
#include "util/number_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using tallorn::cli::YieldCommand;

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A trapezoid 10 m wide at the top, 4 m flat bed, 1.5 m deep, on a slope of 1 %.
struct TrapezoidFolder {
    fs::path root;
    explicit TrapezoidFolder(const std::string& name)
        : root(fs::temp_directory_path() /
               ("tallorn-yield-" + std::to_string(::getpid()) + "-" + name)) {
        fs::remove_all(root);
        fs::create_directories(root / "section");
        writeFile(root / "section" / "flowData.dat", "h\nvalues 9.5 1 30 64 30 30 \"MPM\"\n");
        writeFile(root / "section" / "crosssection1.dat",
                  "h\nP1 0 1.5\nP2 3 0\nP3 7 0\nP4 10 1.5\n");
        writeFile(root / "section" / "crosssection2.dat", "h\nzones -1 11 3 7\n");
    }
    ~TrapezoidFolder() { fs::remove_all(root); }

    std::string section() const { return (root / "section").string(); }
    std::string out() const { return (root / "out").string(); }
};

struct Outcome;
Outcome runYield(const TrapezoidFolder& folder, const std::string& record, const std::string& units,
                 const std::string& transfer = "");

struct Outcome {
    int status = -1;
    std::string errors;
    std::string summary;
};

Outcome runYield(const TrapezoidFolder& folder, const std::string& record, const std::string& units,
                 const std::string& transfer) {
    const fs::path flows = folder.root / "flows.csv";
    writeFile(flows, record);
    YieldCommand command;
    command.directory = folder.section();
    command.record.flows = flows.string();
    command.record.units = units;
    command.record.transfer = transfer;
    command.out = folder.out();
    std::ostringstream errors;
    std::ostringstream summary;
    std::streambuf* const oldErr = std::cerr.rdbuf(errors.rdbuf());
    std::streambuf* const oldOut = std::cout.rdbuf(summary.rdbuf());
    Outcome run;
    run.status = command.execute();
    std::cerr.rdbuf(oldErr);
    std::cout.rdbuf(oldOut);
    run.errors = errors.str();
    run.summary = summary.str();
    return run;
}

// The field `column` of the summary row of formula `slug` on `bed`.
std::string summaryField(const std::string& table, const std::string& slug, const std::string& bed,
                         std::size_t column) {
    std::istringstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ',')) {
            fields.push_back(cell);
        }
        if (fields.size() > column && fields[0] == slug && fields[1] == bed) {
            return fields[column];
        }
    }
    return "";
}

// With --samples and --regional the regional model is one more row of the stack: the summary
// names it with its weight (between 0 and 1) and the site's effect, and a bootstrap of the stack
// runs over it, its bands the same on 1 and 4 threads; the stack's load is written as the one
// formula "stack".
TEST(YieldCommand, TheRegionalModelIsARowOfTheStack) {
    const TrapezoidFolder folder("regional-stack");
    tallorn::RegionalModel m;
    m.backbone = "recking2013";
    m.terms = tallorn::correctionTerms();
    m.beta = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(m.terms.size()));
    m.covariance = Eigen::MatrixXd::Zero(m.beta.size(), m.beta.size());
    m.tau = 0.3;
    m.sigma = 0.4;
    for (tallorn::DescriptorRange& r : m.ranges) {
        r = {1e-12, 1e12};
    }
    m.rows = 100;
    m.rivers = 10;
    writeFile(folder.root / "regional.csv", tallorn::regionalModelTable(m).text());
    writeFile(folder.root / "grains.txt",
              "size_mm percent_finer\n2 0\n8 16\n20 50\n45 84\n55 90\n120 100\n");
    writeFile(folder.root / "samples.txt", "discharge_m3s bedload_kg_s\n2 0.01\n3 0.02\n4 "
                                           "0.05\n5 0.06\n6 0.12\n7 0.1\n8 0.3\n");
    const fs::path flows = folder.root / "flows.csv";
    writeFile(flows, "date,Q_cms\n2020-02-01,3\n2020-02-02,5\n2020-02-03,7\n");
    YieldCommand command;
    command.directory = folder.section();
    command.record.flows = flows.string();
    command.record.units = "m3/s";
    command.out = folder.out();
    command.section.grainSizes = (folder.root / "grains.txt").string();
    command.field.samples = (folder.root / "samples.txt").string();
    command.regional.model = (folder.root / "regional.csv").string();
    command.bootstrap.draws = 20;
    std::ostringstream errors;
    std::ostringstream summary;
    std::streambuf* const oldErr = std::cerr.rdbuf(errors.rdbuf());
    std::streambuf* const oldOut = std::cout.rdbuf(summary.rdbuf());
    const int status = command.execute();
    std::cerr.rdbuf(oldErr);
    std::cout.rdbuf(oldOut);
    ASSERT_EQ(status, 0) << errors.str();
    const std::string said = summary.str();
    const std::size_t at = said.find(" regional ");
    ASSERT_NE(at, std::string::npos) << said;
    EXPECT_LT(said.rfind("Calibration stack of", at), at);
    const double weight = std::stod(said.substr(at + 10));
    EXPECT_GE(weight, 0.0);
    EXPECT_LE(weight, 1.0);
    EXPECT_NE(said.find("the site's 7 samples weigh"), std::string::npos) << said;
    EXPECT_NE(said.find("Bootstrap of 20 draws"), std::string::npos) << said;
    const std::string table = readFile(fs::path(folder.out()) / "yield-summary.csv");
    EXPECT_FALSE(summaryField(table, "stack", "sampled", 2).empty()) << table;
    // The draws of the regional row, as every draw, depend on the seed and the draw alone.
    const std::string bands = readFile(fs::path(folder.out()) / "yield-bands.csv");
    EXPECT_NE(bands.find(",stack,mean_annual_t,all,20,"), std::string::npos) << bands;
    for (const unsigned threads : {1U, 4U}) {
        command.bootstrap.threads = threads;
        std::cout.rdbuf(summary.rdbuf());
        std::cerr.rdbuf(errors.rdbuf());
        const int again = command.execute();
        std::cerr.rdbuf(oldErr);
        std::cout.rdbuf(oldOut);
        ASSERT_EQ(again, 0);
        EXPECT_EQ(readFile(fs::path(folder.out()) / "yield-bands.csv"), bands) << threads;
    }
}

// The data codes of a record: a load on provisional readings is warned of on stderr and the
// code carried to yield-steps.csv; --codes refuse-provisional refuses the record, writing nothing.
TEST(YieldCommand, TheDataCodesOfTheRecord) {
    const TrapezoidFolder folder("codes");
    const std::string record = "date,Q,Code\n2020-01-01,7,A\n2020-01-02,7,P\n2020-01-03,7,P:e\n";
    const Outcome warned = runYield(folder, record, "m3/s");
    ASSERT_EQ(warned.status, 0) << warned.errors;
    // Two of three equal days: 66.6667 % of every load.
    EXPECT_NE(warned.errors.find("warning: 66.6667 % of the bare-bed load of mpm over " +
                                 (folder.root / "flows.csv").string() +
                                 " rests on provisional readings (data code P)\n"),
              std::string::npos)
        << warned.errors;
    EXPECT_NE(warned.errors.find("warning: 33.3333 % of the bare-bed load of mpm over "),
              std::string::npos)
        << warned.errors;
    const std::string steps = readFile(fs::path(folder.out()) / "yield-steps.csv");
    const std::string header = steps.substr(0, steps.find('\n'));
    ASSERT_GE(header.size(), 5u);
    EXPECT_EQ(header.substr(header.size() - 5), ",code") << header;
    EXPECT_NE(steps.find(",P:e\n"), std::string::npos) << steps;
    fs::remove_all(folder.out());

    const fs::path flows = folder.root / "flows.csv";
    YieldCommand command;
    command.directory = folder.section();
    command.record.flows = flows.string();
    command.record.units = "m3/s";
    command.record.codes = "refuse-provisional";
    command.out = folder.out();
    std::ostringstream errors;
    std::streambuf* const oldErr = std::cerr.rdbuf(errors.rdbuf());
    const int status = command.execute();
    std::cerr.rdbuf(oldErr);
    EXPECT_EQ(status, 1);
    EXPECT_NE(errors.str().find(flows.string() +
                                ", line 3: the reading of 2020-01-02 is provisional (code \"P\"), "
                                "as are 2 readings of the record in all; refused (--codes "
                                "refuse-provisional)"),
              std::string::npos)
        << errors.str();
    EXPECT_FALSE(fs::exists(fs::path(folder.out()) / "yield-steps.csv"));
}

TEST(YieldCommand, LoadOfAShortRecordIsTheSumOfItsDays) {
    const TrapezoidFolder folder("sum");
    const Outcome run =
        runYield(folder, "date,Q\n2020-01-01,4\n2020-01-02,7\n2020-01-03,9\n", "m3/s");
    ASSERT_EQ(run.status, 0) << run.errors;

    // Each day computed on a study of its own: capacity kg/s times a day, in tonnes.
    double bare = 0.0;
    double armour = 0.0;
    for (const double Q : {4.0, 7.0, 9.0}) {
        tallorn::SectionStudy study(folder.section(), tallorn::StudyOptions{});
        const tallorn::DischargeResult r = study.compute(Q);
        bare += r.bare[0] * 86400 / 1000;
        armour += r.armour[0] * 86400 / 1000;
    }
    ASSERT_GT(bare, 0.0);
    const std::string summary = readFile(fs::path(folder.out()) / "yield-summary.csv");
    const std::size_t recordColumn = 3; // formula, bed, mean_annual_t, record_t
    for (const auto& [bed, expected] : {std::pair{"bare", bare}, std::pair{"armour", armour}}) {
        const std::string field = summaryField(summary, "mpm", bed, recordColumn);
        ASSERT_FALSE(field.empty()) << bed << "\n" << summary;
        EXPECT_EQ(tallorn::printedNumber(std::stod(field)), tallorn::printedNumber(expected))
            << bed;
    }
}

// A gauge's record moved by the ratio of drainage areas: 4^0.5 times 2, 3.5 and 4.5 m3/s are
// the days of 4, 7 and 9 m3/s, each computed on a study of its own.
TEST(YieldCommand, ARecordMovedByTheAreaRatioCarriesTheLoadOfTheMovedDays) {
    const TrapezoidFolder folder("area-ratio");
    const Outcome run = runYield(folder, "date,Q\n2020-01-01,2\n2020-01-02,3.5\n2020-01-03,4.5\n",
                                 "m3/s", "area-ratio=4,exponent=0.5");
    ASSERT_EQ(run.status, 0) << run.errors;
    double bare = 0.0;
    for (const double Q : {4.0, 7.0, 9.0}) {
        tallorn::SectionStudy study(folder.section(), tallorn::StudyOptions{});
        bare += study.compute(Q).bare[0] * 86400 / 1000;
    }
    const std::string summary = readFile(fs::path(folder.out()) / "yield-summary.csv");
    EXPECT_EQ(tallorn::printedNumber(std::stod(summaryField(summary, "mpm", "bare", 3))),
              tallorn::printedNumber(bare));
    const std::string steps = readFile(fs::path(folder.out()) / "yield-steps.csv");
    EXPECT_EQ(steps.rfind("date,discharge_m3s,gauge_discharge_m3s,", 0), 0u) << steps;
    EXPECT_NE(steps.find("\n2020-01-02,7,3.5,"), std::string::npos) << steps;
    EXPECT_NE(run.summary.find("by the ratio of drainage areas: Q_section = R^E Q_gauge = 2 "
                               "Q_gauge (R 4, E 0.5), 3 days moved"),
              std::string::npos)
        << run.summary;
}

// MOVE.1 on a record at the section that shares too few days with the gauge: refused with the
// count, nothing written.
TEST(YieldCommand, TooFewCommonDaysAreRefusedWithTheirCount) {
    const TrapezoidFolder folder("move1-short");
    std::string gauge = "date,Q\n";
    std::string section = "date,Q_cms\n";
    for (int d = 1; d <= 28; ++d) {
        const std::string date = "2020-02-" + std::string(d < 10 ? "0" : "") + std::to_string(d);
        gauge += date + "," + std::to_string(d) + "\n";
        if (d > 6) {
            section += date + "," + std::to_string(2 * d) + "\n";
        }
    }
    const fs::path sectionFile = folder.root / "at-section.csv";
    writeFile(sectionFile, section);
    const Outcome run = runYield(folder, gauge, "m3/s", "move1=" + sectionFile.string());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("at-section.csv: 22 common days with flow at the section and at "
                              "the gauge"),
              std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("at least 30"), std::string::npos) << run.errors;
    EXPECT_FALSE(fs::exists(fs::path(folder.out()) / "yield-steps.csv"));
}

// With a surface curve: each formula of mixtures has one summary row on the surface, whose
// record load is the sum of its days computed on a study of their own, and the record's loads
// of its size classes in yield-fractions.csv add up to it.
TEST(YieldCommand, TheSurfaceAndItsSizeClasses) {
    const TrapezoidFolder folder("surface");
    const fs::path curve = folder.root / "curve.txt";
    writeFile(curve, "size_mm percent_finer\n1 0\n2 10\n8 40\n32 75\n128 100\n");
    const fs::path flows = folder.root / "flows.csv";
    writeFile(flows, "date,Q\n2020-01-01,4\n2020-01-02,7\n");
    YieldCommand command;
    command.directory = folder.section();
    command.record.flows = flows.string();
    command.record.units = "m3/s";
    command.section.grainSizes = curve.string();
    command.out = folder.out();
    std::ostringstream errors;
    std::ostringstream summaryText;
    std::streambuf* const oldErr = std::cerr.rdbuf(errors.rdbuf());
    std::streambuf* const oldOut = std::cout.rdbuf(summaryText.rdbuf());
    const int status = command.execute();
    std::cerr.rdbuf(oldErr);
    std::cout.rdbuf(oldOut);
    ASSERT_EQ(status, 0) << errors.str();

    tallorn::StudyOptions options;
    options.grainSizes = std::make_shared<const tallorn::GrainSizeCurve>(
        std::vector<tallorn::GrainSizePoint>{{1, 0}, {2, 10}, {8, 40}, {32, 75}, {128, 100}});
    const tallorn::SectionStudy study(folder.section(), options);
    const std::string summary = readFile(fs::path(folder.out()) / "yield-summary.csv");
    const std::string fractions = readFile(fs::path(folder.out()) / "yield-fractions.csv");
    for (std::size_t f = 0; f < study.formulas().size(); ++f) {
        const tallorn::FormulaInfo& info = *study.formulas()[f].info;
        if (info.beds != tallorn::Beds::surface) {
            continue;
        }
        SCOPED_TRACE(info.slug);
        double expected = 0.0;
        for (const double Q : {4.0, 7.0}) {
            expected += study.compute(Q).bare[f] * 86400 / 1000;
        }
        ASSERT_GT(expected, 0.0);
        EXPECT_TRUE(summaryField(summary, info.slug, "bare", 3).empty());
        const std::string field = summaryField(summary, info.slug, "surface", 3);
        ASSERT_FALSE(field.empty()) << summary;
        EXPECT_NEAR(std::stod(field), expected, 1e-12 * expected);
        if (!study.formulas()[f].fractions) {
            EXPECT_EQ(fractions.find(std::string("\n") + info.slug + ","), std::string::npos);
            continue;
        }
        double classes = 0.0;
        std::istringstream lines(fractions);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(std::string(info.slug) + ",", 0) == 0) {
                // formula, class_low_mm, class_high_mm, record_t, share
                std::istringstream cells(line);
                std::string cell;
                for (int c = 0; c < 4; ++c) {
                    std::getline(cells, cell, ',');
                }
                classes += std::stod(cell);
            }
        }
        EXPECT_NEAR(classes, expected, 1e-12 * expected);
    }
}

// A day without flow carries nothing: the record is read and that day's load is zero, so the
// record's load is that of its other day alone.
TEST(YieldCommand, ADayAtZeroDischargeCarriesNothing) {
    const TrapezoidFolder folder("zero");
    const Outcome run = runYield(folder, "date,Q\n2020-01-01,0\n2020-01-02,7\n", "m3/s");
    ASSERT_EQ(run.status, 0) << run.errors;
    tallorn::SectionStudy study(folder.section(), tallorn::StudyOptions{});
    const double expected = study.compute(7.0).bare[0] * 86400 / 1000;
    ASSERT_GT(expected, 0.0);
    const std::string summary = readFile(fs::path(folder.out()) / "yield-summary.csv");
    EXPECT_EQ(tallorn::printedNumber(std::stod(summaryField(summary, "mpm", "bare", 3))),
              tallorn::printedNumber(expected));
}

// The survey of the trapezoid ends at 1.5 m on both sides, where Manning-Strickler with the
// composite coefficient of the bed (21.1 / 0.064^(1/6), 4 m) and the banks (30, 2 x 1.5 5^(1/2) m)
// gives the survey's top discharge. A day above it is counted, its share of the load said in a
// warning, and with --beyond-survey refuse the record is refused before anything is written.
TEST(YieldCommand, DaysAboveTheSurveyAreCountedWarnedOrRefused) {
    const double h = 1.5;
    const double bank = 2 * h * std::sqrt(5.0);
    const double P = 4 + bank;
    const double kBed = 21.1 / std::pow(0.064, 1.0 / 6.0);
    const double k =
        std::pow(P / (4 / std::pow(kBed, 1.5) + bank / std::pow(30.0, 1.5)), 2.0 / 3.0);
    const double A = (4 + 2 * h) * h;
    const double top = k * A * std::pow(A / P, 2.0 / 3.0) * std::sqrt(0.01);
    const std::string record =
        "date,Q\n2020-01-01,4\n2020-01-02,7\n2020-01-03," + tallorn::printedNumber(2 * top) + "\n";

    const TrapezoidFolder folder("beyond");
    const Outcome warned = runYield(folder, record, "m3/s");
    ASSERT_EQ(warned.status, 0) << warned.errors;
    EXPECT_NE(warned.errors.find("warning: "), std::string::npos) << warned.errors;
    EXPECT_NE(warned.errors.find("1 days of the record lie above the survey's top discharge"),
              std::string::npos)
        << warned.errors;
    const std::string summary = readFile(fs::path(folder.out()) / "yield-summary.csv");
    const std::size_t days = 10, share = 11, topColumn = 12;
    EXPECT_EQ(summaryField(summary, "mpm", "bare", days), "1") << summary;
    EXPECT_NEAR(std::stod(summaryField(summary, "mpm", "bare", topColumn)), top, 1e-9 * top);
    EXPECT_GT(std::stod(summaryField(summary, "mpm", "bare", share)), 0.5) << summary;

    const TrapezoidFolder refusedFolder("beyond-refused");
    const fs::path flows = refusedFolder.root / "flows.csv";
    writeFile(flows, record);
    YieldCommand command;
    command.directory = refusedFolder.section();
    command.record.flows = flows.string();
    command.record.units = "m3/s";
    command.out = refusedFolder.out();
    command.beyondSurvey = "refuse";
    std::ostringstream errors;
    std::streambuf* const oldErr = std::cerr.rdbuf(errors.rdbuf());
    const int status = command.execute();
    std::cerr.rdbuf(oldErr);
    EXPECT_EQ(status, 1);
    EXPECT_NE(errors.str().find("refused (--beyond-survey refuse), nothing written"),
              std::string::npos)
        << errors.str();
    EXPECT_FALSE(fs::exists(refusedFolder.out()));
}

struct BadRecord {
    const char* name;
    const char* text;
    const char* units;
    const char* phrase;
};

void PrintTo(const BadRecord& bad, std::ostream* out) {
    *out << bad.name;
}

class RefusedRecord : public testing::TestWithParam<BadRecord> {};

TEST_P(RefusedRecord, IsRefusedAndNothingIsWritten) {
    const BadRecord& bad = GetParam();
    const TrapezoidFolder folder(bad.name);
    const Outcome run = runYield(folder, bad.text, bad.units);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find(bad.phrase), std::string::npos) << run.errors;
    if (fs::exists(folder.out())) {
        for (const auto& entry : fs::directory_iterator(folder.out())) {
            EXPECT_NE(entry.path().filename().string().rfind("yield-", 0), 0u) << entry.path();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    YieldCommand, RefusedRecord,
    testing::Values(
        BadRecord{"nodatecolumn", "Q,code\n5,A\n7,A\n", "m3/s",
                  "line 2: the date \"5\" is not a date"},
        BadRecord{"notadate", "date,Q\n2020-01-01,5\n2020-13-45,5\n", "m3/s", "is not a date"},
        BadRecord{"negative", "date,Q\n2020-01-01,5\n2020-01-02,-3\n", "m3/s", "is negative"},
        BadRecord{"backwards", "date,Q\n2020-01-03,5\n2020-01-02,5\n", "m3/s", "goes back before"},
        BadRecord{"nounit", "date,Q\n2020-01-01,5\n", "", "does not name its unit"},
        BadRecord{"empty", "", "m3/s", "holds no header line and no record"},
        BadRecord{"onlygaps", "date,Q\n2020-01-01,Ice\n2020-01-02,\n", "m3/s", "only gaps"},
        // The trapezoid brims at a few tens of m3/s; the message names the day and the
        // largest discharge of the table.
        BadRecord{"beyond", "date,Q\n2020-01-01,5\n2020-01-02,1e5\n", "m3/s",
                  "of 2020-01-02 lies outside the rating curve, which holds discharges up to "}),
    [](const testing::TestParamInfo<BadRecord>& info) { return std::string(info.param.name); });

} // namespace
