// The ranges that tallorn takes beyond the release programs' checks, each refused with the range
// and where the value stands: the Strickler coefficients of the flow data, of --k-main and of a
// calibration file, a calibration's factor and exponent, the rate a calibration gives at the
// survey's top discharge, the draws and the seed of a bootstrap. On the trapezoid of the
// command's tests (tests/support/trapezoid.hpp), whose survey ends at 1.5 m on both sides.
#include "apps/tallorn/subcommands.hpp"
#include "io/legacy/run_inputs.hpp"
#include "io/tables/calibration_file.hpp"
#include "tests/support/trapezoid.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A fit-calibration.csv of the given rows, each a map of column to cell (the others empty).
std::string calibrationFile(const std::vector<std::map<std::string, std::string>>& rows) {
    std::string text;
    for (const std::string& c : tallorn::calibrationColumns()) {
        text += (text.empty() ? "" : ",") + c;
    }
    text += '\n';
    for (const auto& row : rows) {
        std::string line;
        bool first = true;
        for (const std::string& c : tallorn::calibrationColumns()) {
            const auto cell = row.find(c);
            line += (first ? "" : ",") + (cell == row.end() ? std::string() : cell->second);
            first = false;
        }
        text += line + '\n';
    }
    return text;
}

// MPM with factor and scale under the constant law of k = 30, and the power law.
std::map<std::string, std::string> mpmRow(const std::string& column, const std::string& value) {
    std::map<std::string, std::string> row = {{"law", "constant"},
                                              {"formula", "mpm"},
                                              {"calibration", "factor+scale"},
                                              {"k_main", "30"},
                                              {"factor", "1"},
                                              {"scale", "1"},
                                              {"smearing_factor", "1"},
                                              {"rms_log10_ratio_out", "0.2"}};
    row[column] = value;
    return row;
}
std::map<std::string, std::string> powerRow(const std::string& column, const std::string& value) {
    std::map<std::string, std::string> row = {{"calibration", "power"},
                                              {"a", "0.001"},
                                              {"b", "2"},
                                              {"smearing_factor", "1"},
                                              {"rms_log10_ratio_out", "0.3"}};
    row[column] = value;
    return row;
}

class Ranges : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("tallorn-ranges-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        flowData("30", "30");
        write(dir / "crosssection1.dat", "h\nP1 0 1.5\nP2 3 0\nP3 7 0\nP4 10 1.5\n");
        write(dir / "crosssection2.dat", "h\nzones -1 11 -1 11\n");
        write(dir / "flows.csv", "date,Q\n2020-06-01,2\n2020-06-02,5\n2020-06-03,8\n");
        write(dir / "samples.txt", "discharge_m3s load_kg_s\n1.5 0.0045\n2 0.008\n3 0.018\n"
                                   "4 0.032\n5 0.05\n6 0.072\n");
    }
    void TearDown() override { fs::remove_all(dir); }

    void flowData(const std::string& kLeft, const std::string& kRight) {
        write(dir / "flowData.dat", "h\nvalues 9.5 1 30 64 " + kLeft + " " + kRight + " \"MPM\"\n");
    }

    // `tallorn` with `words` after it, parsed as the program parses them: the exit status, and
    // standard error in `errors`.
    int command(const std::vector<std::string>& words) {
        std::vector<std::string> all = {"tallorn"};
        all.insert(all.end(), words.begin(), words.end());
        std::vector<char*> argv;
        for (std::string& w : all) {
            argv.push_back(w.data());
        }
        CLI::App app;
        int status = 0;
        tallorn::cli::Subcommands subcommands;
        subcommands.addTo(app, status);
        std::ostringstream err;
        std::ostringstream out;
        std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
        std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
        try {
            app.parse(static_cast<int>(argv.size()), argv.data());
        } catch (const CLI::ParseError& e) {
            err << e.what();
            status = 2;
        }
        std::cerr.rdbuf(oldErr);
        std::cout.rdbuf(oldOut);
        errors = err.str();
        return status;
    }

    std::string path(const char* name) const { return (dir / name).string(); }

    fs::path dir;
    std::string errors;
};

// Values on the command line: exit status 2 and the range, or accepted at the ends of it.
TEST_F(Ranges, OptionsOutsideTheirRangeAreRefusedWithIt) {
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string message; // on standard error; empty: none
    };
    const std::string k = "--k-main: the main-channel Strickler coefficient must lie from 1 to "
                          "200 m^(1/3)/s, not ";
    const std::string seed =
        "--seed: the seed must be a whole number from 0 to 18446744073709551615 (64 bits), not ";
    const std::vector<std::string> yield = {
        "yield",     dir.string(),        "--flows", path("flows.csv"), "--units", "m3/s",
        "--samples", path("samples.txt"), "--out",   path("out"),       "--quiet"};
    const auto with = [&](std::vector<std::string> words) {
        std::vector<std::string> all = yield;
        all.insert(all.end(), words.begin(), words.end());
        return all;
    };
    const std::vector<Case> cases = {
        {{"run", dir.string(), "--k-main", "0.035", "--quiet", "--out", path("out")},
         2,
         k + "\"0.035\" (a Manning's n is k = 1/n)"},
        {{"run", dir.string(), "--k-main", "1e300", "--quiet", "--out", path("out")},
         2,
         k + "\"1e300\" (a Manning's n is k = 1/n)"},
        {{"run", dir.string(), "--k-main", "200.5", "--quiet", "--out", path("out")},
         2,
         k + "\"200.5\" (a Manning's n is k = 1/n)"},
        {{"run", dir.string(), "--k-main", "200", "--quiet", "--out", path("out")}, 0, ""},
        {{"run", dir.string(), "--k-main", "1", "--quiet", "--out", path("out")}, 0, ""},
        {with({"--bootstrap", "1000000000"}), 2,
         "--bootstrap: the draws of a bootstrap must be a whole number from 1 to 100000, not "
         "\"1000000000\""},
        {with({"--bootstrap", "100001"}), 2,
         "--bootstrap: the draws of a bootstrap must be a whole number from 1 to 100000, not "
         "\"100001\""},
        {with({"--bootstrap", "2", "--seed", "1180591620717411303424"}), 2,
         seed + "\"1180591620717411303424\""},
        {with({"--bootstrap", "2", "--seed", "-1"}), 2, seed + "\"-1\""},
        {with({"--bootstrap", "2", "--seed", "18446744073709551615"}), 0, ""},
    };
    for (const Case& c : cases) {
        std::string said;
        for (const std::string& w : c.words) {
            said += w + " ";
        }
        SCOPED_TRACE(said);
        EXPECT_EQ(command(c.words), c.status) << errors;
        if (c.message.empty()) {
            EXPECT_EQ(errors.find("tallorn: "), std::string::npos) << errors;
        } else {
            EXPECT_EQ(errors.substr(0, errors.find('\n')), c.message);
        }
    }
}

// A floodplain coefficient of the flow data outside the range: refused with the file and line.
TEST_F(Ranges, FloodplainCoefficientsOfTheFlowDataAreRefusedWithTheirLine) {
    struct Case {
        const char* kLeft;
        const char* kRight;
        std::string message;
    };
    const std::string place = "flowData.dat, line 2: the Strickler coefficient of the ";
    const std::vector<Case> cases = {
        {"0.035", "30",
         place + "left zone 0.035 m^(1/3)/s lies outside the range, from 1 to 200 m^(1/3)/s"},
        {"30", "1e300",
         place + "right zone 1e+300 m^(1/3)/s lies outside the range, from 1 to 200 m^(1/3)/s"},
        {"200", "1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kLeft) + " " + c.kRight);
        flowData(c.kLeft, c.kRight);
        const int status = command({"run", dir.string(), "--quiet", "--out", path("out")});
        if (c.message.empty()) {
            EXPECT_EQ(status, 0) << errors;
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_NE(errors.find("tallorn: " + dir.string() + ": " + c.message + "\n"),
                      std::string::npos)
                << errors;
        }
    }
}

// The rows of a calibration file outside their ranges: refused with the file, the line, the
// column and the range when the file is read, by run and by yield alike.
TEST_F(Ranges, CalibrationRowsOutsideTheirRangesAreRefusedWithTheRow) {
    struct Case {
        std::map<std::string, std::string> row;
        std::string message; // after "FILE, line 2: "
    };
    const std::vector<Case> cases = {
        {mpmRow("k_main", "1e300"),
         "the k_main \"1e300\" lies outside the range, from 1 to 200 m^(1/3)/s"},
        {mpmRow("k_main", "0.035"),
         "the k_main \"0.035\" lies outside the range, from 1 to 200 m^(1/3)/s"},
        {mpmRow("factor", "50"), "the factor \"50\" lies outside the range, from 0.05 to 20"},
        {mpmRow("factor", "0.01"), "the factor \"0.01\" lies outside the range, from 0.05 to 20"},
        {powerRow("b", "25"), "the b \"25\" lies outside the range, from 0 to 20"},
        {powerRow("b", "-1"), "the b \"-1\" lies outside the range, from 0 to 20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        write(dir / "cal.csv", calibrationFile({c.row}));
        const std::string expected =
            "tallorn: " + dir.string() + ": " + path("cal.csv") + ", line 2: " + c.message + "\n";
        EXPECT_EQ(command({"yield", dir.string(), "--flows", path("flows.csv"), "--units", "m3/s",
                           "--calibration", path("cal.csv"), "--out", path("out"), "--quiet"}),
                  1);
        EXPECT_EQ(errors, expected);
        if (c.row.at("calibration") != "power") {
            EXPECT_EQ(command({"run", dir.string(), "--calibration", path("cal.csv"), "--out",
                               path("out"), "--quiet"}),
                      1);
            EXPECT_EQ(errors, expected);
        }
    }
}

// The number after `before` in `text`; NaN when it is not there.
double numberAfter(const std::string& text, const std::string& before) {
    const std::size_t at = text.find(before);
    return at == std::string::npos ? std::nan("") : std::stod(text.substr(at + before.size()));
}

// A calibration whose rate at the survey's top discharge reaches 1e6 kg/s: refused with the
// file, the row, the rate and the discharge, which is uniform flow in the trapezoid 1.5 m deep
// (the end of the survey) under the row's roughness: k = 30 for MPM's row, and 21.1 / d90^(1/6)
// of the flow data's d90 of 64 mm for the power law. A row below it computes.
TEST_F(Ranges, CalibrationsThatRunAwayAtTheSurveysTopAreRefused) {
    const double kOfD90 = 21.1 / std::pow(0.064, 1.0 / 6.0);
    struct Case {
        std::vector<std::map<std::string, std::string>> rows;
        std::string use;
        double k;     // of the survey's top discharge; 0: the row computes
        double power; // the power law's rate at the top, as a function of Q
    };
    const double a = 1e300;
    const std::vector<Case> cases = {
        {{mpmRow("scale", "1e12"), powerRow("a", "1e300")}, "power", kOfD90, a},
        {{mpmRow("scale", "1e12"), powerRow("a", "1e300")}, "constant/mpm/factor+scale", 30, 0},
        {{mpmRow("smearing_factor", "1e12"), powerRow("a", "1000")},
         "constant/mpm/factor+scale",
         30,
         0},
        {{mpmRow("scale", "1"), powerRow("a", "1000")}, "power", kOfD90, 1000},
        {{mpmRow("scale", "1"), powerRow("a", "0.001")}, "power", 0, 0},
        {{mpmRow("scale", "1"), powerRow("a", "0.001")}, "constant/mpm/factor+scale", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.use + " k " + std::to_string(c.k));
        write(dir / "cal.csv", calibrationFile(c.rows));
        const int status = command({"yield", dir.string(), "--flows", path("flows.csv"), "--units",
                                    "m3/s", "--calibration", path("cal.csv"), "--use", c.use,
                                    "--out", path("out"), "--quiet"});
        if (c.k == 0) {
            EXPECT_EQ(status, 0) << errors;
            continue;
        }
        EXPECT_EQ(status, 1);
        const std::string line = c.use == "power" ? "3" : "2";
        const std::string start = "tallorn: " + dir.string() + ": " + path("cal.csv") + ", line " +
                                  line + ": the calibration " + c.use + " gives ";
        ASSERT_NE(errors.find(start), std::string::npos) << errors;
        // The numbers as messages print them, to six significant digits.
        const double top = tallorn::trapezoidDischarge(c.k, 1.5);
        EXPECT_NEAR(numberAfter(errors, "at the survey's top discharge "), top, 5e-6 * top);
        if (c.power > 0) {
            // a Q^2 with the smearing factor 1.
            EXPECT_NEAR(numberAfter(errors, start), c.power * top * top,
                        5e-6 * c.power * top * top);
        } else {
            EXPECT_GE(numberAfter(errors, start), 1e6);
        }
        EXPECT_NE(errors.find("m3/s, not below 1e+06 kg/s"), std::string::npos) << errors;
        if (c.use != "power") {
            // run --calibration refuses the same row with the same message.
            const std::string yielded = errors.substr(errors.find(start));
            EXPECT_EQ(command({"run", dir.string(), "--calibration", path("cal.csv"), "--use",
                               c.use, "--out", path("out"), "--quiet"}),
                      1);
            EXPECT_NE(errors.find(yielded), std::string::npos) << errors;
        }
    }
}

} // namespace

namespace {

// fit records the fingerprint of the section's three input files in fit-calibration.csv; yield
// with that file warns, naming both fingerprints and the row, when the section is another (one
// point of the survey moved by 1 cm), and not on the section it was fitted on, nor with a file
// written before the fingerprint was recorded.
TEST_F(Ranges, ACalibrationOfAnotherSectionIsWarnedOf) {
    std::ostringstream gaugings;
    gaugings.precision(17);
    gaugings << "discharge_m3s wse_m\n";
    for (const double h : {0.3, 0.5, 0.8, 1.0}) {
        gaugings << tallorn::trapezoidDischarge(27.3, h) << ' ' << h << '\n';
    }
    write(dir / "gaugings.txt", gaugings.str());
    ASSERT_EQ(command({"fit", dir.string(), "--gaugings", path("gaugings.txt"), "--samples",
                       path("samples.txt"), "--out", path("fit")}),
              0)
        << errors;
    const std::string cal = (dir / "fit" / "fit-calibration.csv").string();
    const tallorn::CalibrationFile rows = tallorn::readCalibrationFile(cal);
    const std::string own = tallorn::sectionFingerprint(dir.string());
    ASSERT_EQ(own.size(), 24U);
    for (const tallorn::CalibrationEntry& row : rows.rows) {
        EXPECT_EQ(row.sectionFingerprint, own) << row.name();
    }
    const fs::path other = dir / "other";
    fs::create_directories(other);
    for (const char* name : {"flowData.dat", "crosssection2.dat"}) {
        fs::copy_file(dir / name, other / name);
    }
    write(other / "crosssection1.dat", "h\nP1 0 1.5\nP2 3 0.01\nP3 7 0\nP4 10 1.5\n");
    const std::string theirs = tallorn::sectionFingerprint(other.string());
    ASSERT_NE(theirs, own);
    // The same file without its last column, as written before the fingerprint was recorded.
    std::ifstream in(cal);
    std::string older;
    for (std::string line; std::getline(in, line);) {
        older += line.substr(0, line.rfind(',')) + '\n';
    }
    write(dir / "older.csv", older);
    const std::string power = std::to_string(rows.named("power")->line);
    struct Case {
        std::string section;
        std::string file;
        std::string warning; // empty: none of another section
    };
    const std::vector<Case> cases = {
        {dir.string(), cal, ""},
        {other.string(), cal,
         "warning: " + cal + ", line " + power +
             ": the calibration power was fitted on another section (its three input files had "
             "the fingerprint " +
             own + "; those of " + other.string() + " have " + theirs +
             "): its roughness and its calibration are those of that section\n"},
        {other.string(), path("older.csv"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section + " " + c.file);
        ASSERT_EQ(
            command({"yield", c.section, "--flows", path("flows.csv"), "--units", "m3/s",
                     "--calibration", c.file, "--use", "power", "--out", path("out"), "--quiet"}),
            0)
            << errors;
        if (c.warning.empty()) {
            EXPECT_EQ(errors.find("another section"), std::string::npos) << errors;
        } else {
            EXPECT_NE(errors.find(c.warning), std::string::npos) << errors;
        }
    }
}

} // namespace

namespace {

// Samples spanning 3 to 3.3 m3/s, a factor of 1.1: fit warns that the power law's exponent
// cannot be fitted on so narrow a range; yield refuses its loads at a discharge beyond the
// samples, naming the span and the first such discharge with its date and line, whether the power
// law is fitted there or read from the file the fit wrote; a record within the samples computes.
TEST_F(Ranges, APowerLawOfANarrowSampledRangeIsRefusedBeyondIt) {
    write(dir / "samples.txt", "discharge_m3s load_kg_s\n3 0.02\n3.1 0.01\n3.2 0.03\n3.3 0.02\n");
    std::ostringstream gaugings;
    gaugings.precision(17);
    gaugings << "discharge_m3s wse_m\n";
    for (const double h : {0.3, 0.5, 0.8, 1.0}) {
        gaugings << tallorn::trapezoidDischarge(27.3, h) << ' ' << h << '\n';
    }
    write(dir / "gaugings.txt", gaugings.str());
    const std::string span = "the samples span only 3 to 3.3 m3/s, a factor of 1.1 (less than "
                             "1.5): too narrow a range of discharge to fit the exponent of the "
                             "power law, whose loads beyond the samples yield and report refuse";
    ASSERT_EQ(command({"fit", dir.string(), "--gaugings", path("gaugings.txt"), "--samples",
                       path("samples.txt"), "--out", path("fit")}),
              0)
        << errors;
    EXPECT_NE(errors.find("warning: " + path("samples.txt") + ": " + span + "\n"),
              std::string::npos)
        << errors;
    const std::string cal = (dir / "fit" / "fit-calibration.csv").string();
    const std::string line = std::to_string(tallorn::readCalibrationFile(cal).named("power")->line);
    const std::string refused = ": the power law was fitted to samples spanning only 3 to 3.3 "
                                "m3/s, a factor of 1.1 (less than 1.5): too narrow a range of "
                                "discharge to fit its exponent, so its load at 2 m3/s on "
                                "2020-06-01 (" +
                                path("flows.csv") + ", line 2), beyond the samples, is refused\n";
    write(dir / "within.csv", "date,Q\n2020-06-01,3.05\n2020-06-02,3.25\n");
    struct Case {
        std::vector<std::string> source; // the options that give the calibration
        const char* flows;
        std::string message; // empty: computed
    };
    const std::vector<Case> cases = {
        {{"--samples", path("samples.txt")}, "flows.csv", path("samples.txt") + refused},
        {{"--calibration", cal}, "flows.csv", cal + ", line " + line + refused},
        {{"--samples", path("samples.txt")}, "within.csv", ""},
        {{"--calibration", cal}, "within.csv", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.front() + " " + c.flows);
        std::vector<std::string> words = {"yield",   dir.string(), "--flows", path(c.flows),
                                          "--units", "m3/s",       "--use",   "power",
                                          "--out",   path("out"),  "--quiet"};
        words.insert(words.end(), c.source.begin(), c.source.end());
        const int status = command(words);
        if (c.message.empty()) {
            EXPECT_EQ(status, 0) << errors;
            continue;
        }
        EXPECT_EQ(status, 1);
        EXPECT_NE(errors.find("tallorn: " + dir.string() + ": " + c.message), std::string::npos)
            << errors;
    }
    // Samples over a factor of 4 (1.5 to 6 m3/s): no word of the span.
    write(dir / "samples.txt", "discharge_m3s load_kg_s\n1.5 0.0045\n3 0.018\n6 0.072\n");
    ASSERT_EQ(command({"fit", dir.string(), "--gaugings", path("gaugings.txt"), "--samples",
                       path("samples.txt"), "--out", path("fit")}),
              0)
        << errors;
    EXPECT_EQ(errors.find("the samples span only"), std::string::npos) << errors;
}

} // namespace

namespace {

// A row the section cannot compute (Smart and Jaeggi's formula needs a d30 the flow data do not
// give): yield's refusal names the calibration file and the row.
TEST_F(Ranges, ARowTheSectionCannotComputeIsRefusedWithItsFileAndRow) {
    write(dir / "cal.csv", calibrationFile({powerRow("a", "0.001"), mpmRow("formula", "sj")}));
    EXPECT_EQ(command({"yield", dir.string(), "--flows", path("flows.csv"), "--units", "m3/s",
                       "--calibration", path("cal.csv"), "--use", "constant/sj/factor+scale",
                       "--out", path("out"), "--quiet"}),
              1);
    EXPECT_NE(errors.find("tallorn: " + dir.string() + ": " + path("cal.csv") +
                          ", line 3: the calibration constant/sj/factor+scale names a formula "
                          "that the section's study does not compute\n"),
              std::string::npos)
        << errors;
}

} // namespace
