#include "apps/tallorn/fit_command.hpp"
#include "tests/support/trapezoid.hpp"

#include <gtest/gtest.h>

#include <sched.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using tallorn::trapezoidDischarge;

void write(const fs::path& path, const std::string& text) {
    std::ofstream(path) << text;
}

class FitTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("tallorn-fit-" + std::to_string(::getpid()) + "-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        write(dir / "flowData.dat", "h\nvalues 9.5 1 30 64 30 30 \"MPM\"\n");
        write(dir / "crosssection1.dat", "h\nP1 0 1.5\nP2 3 0\nP3 7 0\nP4 10 1.5\n");
        write(dir / "crosssection2.dat", "h\nzones -1 11 -1 11\n");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs `tallorn fit` on the folder; the exit status, standard error kept in `errors` and
    // standard output in `output`.
    int fit(const std::vector<std::string>& extra) {
        std::vector<std::string> words = {"tallorn", "fit", dir.string()};
        words.insert(words.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& w : words) {
            argv.push_back(w.data());
        }
        CLI::App app;
        int status = 0;
        tallorn::cli::FitCommand command;
        command.addTo(app, status);
        std::ostringstream err;
        std::ostringstream outText;
        std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
        std::streambuf* oldOut = std::cout.rdbuf(outText.rdbuf());
        app.parse(static_cast<int>(argv.size()), argv.data());
        std::cerr.rdbuf(oldErr);
        std::cout.rdbuf(oldOut);
        errors = err.str();
        output = outText.str();
        return status;
    }

    std::string csvCell(const std::string& file, std::size_t row, const std::string& column) {
        std::ifstream in(dir / file);
        std::string line;
        std::getline(in, line);
        std::vector<std::string> header;
        std::stringstream h(line);
        for (std::string c; std::getline(h, c, ',');) {
            header.push_back(c);
        }
        for (std::size_t r = 0; r <= row; ++r) {
            std::getline(in, line);
        }
        std::stringstream cells(line);
        std::string cell;
        for (const std::string& c : header) {
            std::getline(cells, cell, ',');
            if (c == column) {
                return cell;
            }
        }
        return "no column " + column;
    }

    std::string text(const std::string& file) {
        std::ifstream in(dir / file);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir;
    std::string errors;
    std::string output; // standard output
};

// The summary says how many threads the fit ran on: the CPUs this process may run on, here
// narrowed to one by its affinity.
TEST_F(FitTest, SaysTheThreadsOfTheAffinity) {
    write(dir / "gaugings.txt",
          "discharge_m3s wse_m\n" + std::to_string(trapezoidDischarge(30, 0.5)) + " 0.5\n");
    cpu_set_t before;
    CPU_ZERO(&before);
    ASSERT_EQ(sched_getaffinity(0, sizeof(before), &before), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    const int status = fit({"--gaugings", (dir / "gaugings.txt").string()});
    sched_setaffinity(0, sizeof(before), &before);
    ASSERT_EQ(status, 0) << errors;
    EXPECT_NE(output.find("\nThreads: 1 (the CPUs this process may run on)\nWritten: "),
              std::string::npos)
        << output;
}

TEST_F(FitTest, RecoversTheCoefficientOfGaugingsOnTheStageGrid) {
    const double k = 27.3;
    std::ostringstream gaugings;
    gaugings << "discharge_m3s wse_m\n";
    gaugings.precision(17);
    for (const double h : {0.3, 0.5, 0.8, 1.0}) {
        gaugings << trapezoidDischarge(k, h) << ' ' << h << '\n';
    }
    write(dir / "gaugings.txt", gaugings.str());
    std::ostringstream samples;
    samples.precision(17);
    samples << trapezoidDischarge(k, 0.5) << " 0.2\n"
            << trapezoidDischarge(k, 1.0) << " 1.5\n"
            << trapezoidDischarge(k, 0.8) << " 0\n";
    write(dir / "samples.txt", samples.str());

    ASSERT_EQ(fit({"--gaugings", (dir / "gaugings.txt").string(), "--samples",
                   (dir / "samples.txt").string()}),
              0)
        << errors;
    EXPECT_EQ(errors.find("doubtful"), std::string::npos) << errors;
    // The look-up takes a tabulated stage whose discharge lies within 0.01 m3/s above the gauged
    // one as it is, so the misfit is nil from k to about k (1 + 0.01 / 13): one grid step.
    EXPECT_NEAR(std::stod(csvCell("fit-summary.csv", 0, "k_main")), k, 0.01 + 1e-9);
    EXPECT_EQ(csvCell("fit-summary.csv", 0, "law"), "constant");
    EXPECT_LT(std::fabs(std::stod(csvCell("fit-summary.csv", 0, "rms_m"))), 1e-6);
    EXPECT_EQ(csvCell("fit-summary.csv", 0, "samples"), "3");
    // The sampler that caught nothing is counted, in every row and in the printed summary.
    EXPECT_EQ(csvCell("fit-summary.csv", 0, "measured_zeros"), "1");
    EXPECT_EQ(csvCell("fit-summary.csv", 1, "measured_zeros"), "1");
    EXPECT_NE(output.find("\n  1 sample measured zero load, left out of the ratios\n"),
              std::string::npos)
        << output;
    for (std::size_t row = 0; row < 4; ++row) {
        EXPECT_NEAR(std::stod(csvCell("fit-gaugings.csv", row, "constant_residual_m")), 0.0, 1e-6);
    }
    EXPECT_EQ(csvCell("fit-samples.csv", 1, "measured_kg_s"), "1.5");
}

// The gaugings of RecoversTheCoefficientOfGaugingsOnTheStageGrid in cfs and ft, and samples in
// t/d: the same coefficient, the files written in m3/s, m and kg/s (86.4 t/d = 1 kg/s).
TEST_F(FitTest, ReadsGaugingsInCfsAndFeetAndSamplesInTonnesPerDay) {
    const double k = 27.3;
    const double cubicFoot = 0.3048 * 0.3048 * 0.3048;
    std::ostringstream gaugings;
    gaugings.precision(17);
    gaugings << "Discharge (cfs)  Stage (ft)\n";
    for (const double h : {0.3, 0.5, 0.8, 1.0}) {
        gaugings << trapezoidDischarge(k, h) / cubicFoot << ' ' << h / 0.3048 << '\n';
    }
    write(dir / "gaugings.txt", gaugings.str());
    std::ostringstream samples;
    samples.precision(17);
    samples << "Q_cfs,bedload_t_per_day\n" << trapezoidDischarge(k, 0.5) / cubicFoot << ",86.4\n";
    write(dir / "samples.txt", samples.str());
    ASSERT_EQ(fit({"--gaugings", (dir / "gaugings.txt").string(), "--samples",
                   (dir / "samples.txt").string()}),
              0)
        << errors;
    EXPECT_NEAR(std::stod(csvCell("fit-summary.csv", 0, "k_main")), k, 0.01 + 1e-9);
    EXPECT_NEAR(std::stod(csvCell("fit-gaugings.csv", 1, "discharge_m3s")),
                trapezoidDischarge(k, 0.5), 1e-12);
    EXPECT_NEAR(std::stod(csvCell("fit-gaugings.csv", 1, "measured_wse_m")), 0.5, 1e-12);
    EXPECT_NEAR(std::stod(csvCell("fit-samples.csv", 0, "measured_kg_s")), 1.0, 1e-12);
}

// Gaugings that the section cannot follow at any coefficient of the search: written all the
// same, with a warning on standard error and exit 0.
TEST_F(FitTest, WarnsOfADoubtfulFitAndStillWritesItsFiles) {
    std::ostringstream stages;
    std::ostringstream swapped;
    stages.precision(17);
    swapped.precision(17);
    stages << "discharge_m3s stage_m\n";
    swapped << "discharge_m3s wse_m\n"; // the header as it should be, the values not
    for (const double h : {0.3, 0.4, 0.5}) {
        // Stages of a gauge whose zero lies 2 m below the datum of the survey, given without
        // --stage-datum; and the columns of gaugings at k = 27.3 written the other way round.
        stages << trapezoidDischarge(27.3, h) << ' ' << h + 2.0 << '\n';
        swapped << h << ' ' << trapezoidDischarge(27.3, h) << '\n';
    }
    const struct {
        const char* name;
        std::string text;
        const char* phrase;
    } cases[] = {
        {"stages for elevations", stages.str(),
         "k = 5 m^(1/3)/s is the lower bound of the search (5 to 100 m^(1/3)/s), and the RMS of "
         "its water-surface residuals is "},
        {"swapped columns", swapped.str(), "k = 5 m^(1/3)/s is the lower bound"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(dir / "gaugings.txt", c.text);
        fs::remove(dir / "fit-summary.csv");
        ASSERT_EQ(fit({"--gaugings", (dir / "gaugings.txt").string()}), 0) << errors;
        const std::string start = "warning: the constant main-channel coefficient fitted to the "
                                  "gaugings of " +
                                  (dir / "gaugings.txt").string() + " is doubtful: ";
        // A line of its own, after the warnings of the section's banks.
        EXPECT_NE(("\n" + errors).find("\n" + start), std::string::npos) << errors;
        EXPECT_NE(errors.find(c.phrase), std::string::npos) << errors;
        EXPECT_NE(errors.find("--stage-datum"), std::string::npos) << errors;
        EXPECT_EQ(csvCell("fit-summary.csv", 0, "k_main"), "5");
    }
}

// The main channel on the right bank, from station 8 (0.5 m) to 9.5 (1.25 m), dry at every
// gauging: the variable-power equation is not computed, and says why in the summary and on
// standard output, while the constant law's results are written.
TEST_F(FitTest, ALawThatCannotBeEvaluatedIsNotComputedAndTheOtherIsWritten) {
    write(dir / "crosssection2.dat", "h\nzones -1 11 8 9.5\n");
    std::ostringstream gaugings;
    gaugings.precision(17);
    gaugings << "discharge_m3s wse_m\n";
    for (const double h : {0.2, 0.3, 0.4}) {
        gaugings << trapezoidDischarge(30.0, h) << ' ' << h << '\n';
    }
    write(dir / "gaugings.txt", gaugings.str());
    write(dir / "samples.txt", "q g\n2 0.01\n3 0.02\n");
    ASSERT_EQ(fit({"--gaugings", (dir / "gaugings.txt").string(), "--samples",
                   (dir / "samples.txt").string()}),
              0)
        << errors;
    const std::string reason = "not computed: the main channel is dry at the largest gauging, ";
    EXPECT_NE(output.find("Variable-power equation: " + reason), std::string::npos) << output;
    const std::string summary = text("fit-summary.csv");
    EXPECT_NE(summary.find("\nvpe,\"" + reason), std::string::npos) << summary;
    EXPECT_EQ(csvCell("fit-summary.csv", 0, "law"), "constant");
    EXPECT_EQ(csvCell("fit-gaugings.csv", 2, "vpe_wse_m"), "");
    // The banks' k = 30 carries the flow; the constant law's surfaces are the gauged ones.
    EXPECT_NEAR(std::stod(csvCell("fit-gaugings.csv", 2, "constant_wse_m")), 0.4, 1e-6);
    EXPECT_NE(csvCell("fit-samples.csv", 1, "constant_mpm_kg_s"), "");
    EXPECT_EQ(csvCell("fit-samples.csv", 1, "vpe_mpm_kg_s"), "");
    // The calibrations: the law not computed in one row with its reason, the other's rows after
    // it. Each of the two discharges left out leaves one: no fold is scored.
    EXPECT_NE(text("fit-calibration.csv").find("\nvpe,\"" + reason), std::string::npos);
    EXPECT_EQ(csvCell("fit-calibration.csv", 1, "law"), "constant");
    EXPECT_EQ(csvCell("fit-calibration.csv", 1, "calibration"), "none");
    EXPECT_EQ(csvCell("fit-calibration.csv", 1, "groups"), "0");
    EXPECT_EQ(csvCell("fit-calibration.csv", 1, "rms_log10_ratio_out"), "");
    EXPECT_NE(output.find("Best out of sample: none, no calibration is scored out of sample"),
              std::string::npos)
        << output;
}

TEST_F(FitTest, RefusesBadMeasurementsWithFileAndLineAndWritesNothing) {
    struct Case {
        const char* option;
        const char* text;
        const char* expected;
    };
    const std::string good = "q z\n2 0.5\n";
    const Case cases[] = {
        {"--gaugings", "q z\n2 0.5\nabc 0.6\n", ", line 3"},
        {"--gaugings", "q z\n-2 0.5\n", ", line 2"},
        {"--gaugings", "q z\n2 0.5\n0 0.4\n", ", line 3"},
        {"--gaugings", "q z\n2\n", ", line 2"},
        {"--gaugings", "q z\n2 0.5\n1 -0.2\n", ", line 3: the water surface -0.2 m lies below"},
        {"--gaugings", "q z\n2 0.5\n1e6 3\n",
         ", line 3: the discharge 1e+06 m3/s lies outside the rating curve"},
        {"--gaugings", "", " holds no gauging"},
        {"--samples", "q g\n2 0.1\n2 x\n", ", line 3"},
        {"--samples", "q g\n-2 0.1\n", ", line 2"},
        {"--samples", "q g\n2\n", ", line 2"},
        {"--samples", "", " holds no bedload sample"},
        {"--gaugings", "q_cfs wse_yd\n2 0.5\n",
         ", line 1: the column \"wse_yd\" states the unit \"yd\", not a unit of the water-surface "
         "elevation"},
        {"--samples", "q bedload_lb_s\n2 0.1\n",
         ", line 1: the column \"bedload_lb_s\" states the unit \"lb_s\", not a unit of the "
         "bedload"},
    };
    for (const Case& c : cases) {
        const fs::path bad = dir / "bad.txt";
        write(bad, c.text);
        write(dir / "good.txt", good);
        std::vector<std::string> args = {"--gaugings", (dir / "good.txt").string()};
        if (std::string(c.option) == "--gaugings") {
            args[1] = bad.string();
        } else {
            args.insert(args.end(), {"--samples", bad.string()});
        }
        EXPECT_EQ(fit(args), 1) << c.text;
        EXPECT_NE(errors.find(bad.string() + c.expected), std::string::npos)
            << c.text << " gave: " << errors;
        // The refusal names the section folder first.
        EXPECT_NE(errors.find("tallorn: " + dir.string() + ": " + bad.string()), std::string::npos)
            << errors;
        for (const char* name :
             {"fit-gaugings.csv", "fit-samples.csv", "fit-summary.csv", "fit-calibration.csv"}) {
            EXPECT_FALSE(fs::exists(dir / name)) << name << " after " << c.text;
        }
    }
}

// A D84 given in metres on a gravel bed is refused as read in mm; --accept-units takes it.
TEST_F(FitTest, RefusesAD84BelowOneMillimetreOnAGravelBed) {
    write(dir / "gaugings.txt", "q z\n2 0.5\n4 0.7\n");
    ASSERT_EQ(fit({"--gaugings", (dir / "gaugings.txt").string(), "--d84", "0.184"}), 1) << errors;
    EXPECT_NE(errors.find("--d84 0.184 is read in mm: a D84 of 0.184 mm is silt, below the dm of "),
              std::string::npos)
        << errors;
    EXPECT_FALSE(fs::exists(dir / "fit-gaugings.csv"));
    errors.clear();
    ASSERT_EQ(
        fit({"--gaugings", (dir / "gaugings.txt").string(), "--d84", "0.184", "--accept-units"}), 0)
        << errors;
    EXPECT_EQ(errors.find("0.184"), std::string::npos) << errors;
}

} // namespace
