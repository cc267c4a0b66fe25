// A calibration carried into run, yield and report on a trapezoid: the capacities of the
// calibrated formula against the fit's own scores and smearing factor, the power law's loads
// against a Q^b times the smearing factor summed by hand, the shares of load above the sampled
// and gauged discharges, and the options that cannot stand with a calibration.
#include "apps/tallorn/subcommands.hpp"
#include "io/tables/calibration_file.hpp"
#include "tests/support/trapezoid.hpp"
#include "util/number_text.hpp"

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

using tallorn::trapezoidDischarge;

void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The cells of a CSV table by column name, row after row (no quoted fields).
std::vector<std::map<std::string, std::string>> table(const fs::path& path) {
    std::istringstream lines(text(path));
    std::string line;
    std::getline(lines, line);
    std::vector<std::string> header;
    std::stringstream h(line);
    for (std::string c; std::getline(h, c, ',');) {
        header.push_back(c);
    }
    std::vector<std::map<std::string, std::string>> rows;
    while (std::getline(lines, line)) {
        std::map<std::string, std::string> row;
        std::stringstream cells(line + ",");
        std::string cell;
        for (const std::string& c : header) {
            std::getline(cells, cell, ',');
            row[c] = cell;
        }
        rows.push_back(row);
    }
    return rows;
}

double number(const std::string& cell) {
    return std::stod(cell);
}

// The trapezoid 4 m wide at the bed, banks 1 on 2 up to 1.5 m, slope 1 %, MPM on a d90 of 64 mm;
// gaugings of a Strickler coefficient of 27.3 at four depths, samples of M = 2e-3 Q^2 kg/s on
// three days.
class CalibratedLoads : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("tallorn-calibrated-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        write(dir / "flowData.dat", "h\nvalues 9.5 1 30 64 30 30 \"MPM\"\n");
        write(dir / "crosssection1.dat", "h\nP1 0 1.5\nP2 3 0\nP3 7 0\nP4 10 1.5\n");
        write(dir / "crosssection2.dat", "h\nzones -1 11 -1 11\n");
        std::ostringstream gaugings;
        gaugings.precision(17);
        gaugings << "discharge_m3s wse_m\n";
        for (const double h : {0.3, 0.5, 0.8, 1.0}) {
            gaugings << trapezoidDischarge(27.3, h) << ' ' << h << '\n';
        }
        write(dir / "gaugings.txt", gaugings.str());
        std::ostringstream samples;
        samples.precision(17);
        samples << "discharge_m3s load_kg_s date\n";
        const char* days[] = {"2020-05-01", "2020-05-02", "2020-05-03"};
        for (std::size_t i = 0; i < sampled.size(); ++i) {
            samples << sampled[i] << ' ' << 2e-3 * sampled[i] * sampled[i] << ' ' << days[i / 2]
                    << '\n';
        }
        write(dir / "samples.txt", samples.str());
    }
    void TearDown() override { fs::remove_all(dir); }

    // `tallorn` with `words` after it, as the program parses them: the exit status, standard
    // error in `errors` and standard output in `output`.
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
        std::ostringstream outText;
        std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
        std::streambuf* oldOut = std::cout.rdbuf(outText.rdbuf());
        try {
            app.parse(static_cast<int>(argv.size()), argv.data());
        } catch (const CLI::ParseError& e) {
            err << e.what();
            status = 2;
        }
        std::cerr.rdbuf(oldErr);
        std::cout.rdbuf(oldOut);
        errors = err.str();
        output = outText.str();
        return status;
    }

    // fit-calibration.csv of the trapezoid's gaugings and samples, in `dir`.
    void fit() {
        ASSERT_EQ(command({"fit", dir.string(), "--gaugings", (dir / "gaugings.txt").string(),
                           "--samples", (dir / "samples.txt").string(), "--out", dir.string()}),
                  0)
            << errors;
    }

    std::string path(const char* name) const { return (dir / name).string(); }

    const std::vector<double> sampled = {1.5, 2.0, 3.0, 4.0, 5.0, 6.0};
    fs::path dir;
    std::string errors;
    std::string output;
};

// The capacities of `run --calibration` at the sample discharges, divided by the row's smearing
// factor, are the predictions the fit scored: their RMS of log10 ratio and the mean of the
// measured over them (the smearing factor itself) come back from the run's hydraulics.csv.
TEST_F(CalibratedLoads, RunGivesTheCapacitiesTheFitScored) {
    fit();
    const tallorn::CalibrationFile rows = tallorn::readCalibrationFile(path("fit-calibration.csv"));
    for (const char* use : {"constant/mpm/factor+scale", "vpe/mpm/factor+scale", "vpe/mpm/factor",
                            "constant/mpm/none"}) {
        SCOPED_TRACE(use);
        const tallorn::CalibrationEntry& row = *rows.named(use);
        ASSERT_TRUE(row.fitted());
        std::string discharges;
        for (const double q : sampled) {
            discharges += (discharges.empty() ? "" : ",") + tallorn::roundTripNumber(q);
        }
        ASSERT_EQ(
            command({"run", dir.string(), "--calibration", path("fit-calibration.csv"), "--use",
                     use, "--discharges", discharges, "--out", path("run"), "--quiet"}),
            0)
            << errors;
        const auto hydraulics = table(dir / "run" / "hydraulics.csv");
        ASSERT_EQ(hydraulics.size(), sampled.size());
        // The loads of yield --calibration over a record of the same discharges rest on the same
        // capacities, to the bit.
        std::string flows = "date,Q\n";
        for (std::size_t i = 0; i < sampled.size(); ++i) {
            flows += "2020-06-0" + std::to_string(i + 1) + "," +
                     tallorn::roundTripNumber(sampled[i]) + "\n";
        }
        write(dir / "flows.csv", flows);
        ASSERT_EQ(command({"yield", dir.string(), "--flows", path("flows.csv"), "--units", "m3/s",
                           "--calibration", path("fit-calibration.csv"), "--use", use, "--out",
                           path("yield"), "--quiet"}),
                  0)
            << errors;
        const auto steps = table(dir / "yield" / "yield-steps.csv");
        ASSERT_EQ(steps.size(), sampled.size());
        for (std::size_t i = 0; i < sampled.size(); ++i) {
            EXPECT_EQ(steps[i].at("mpm_bare_kg_s"), hydraulics[i].at("mpm_bare_kg_s"));
            EXPECT_EQ(steps[i].at("mpm_armour_kg_s"), hydraulics[i].at("mpm_armour_kg_s"));
        }
        const double smearing = std::isnan(row.smearing) ? 1.0 : row.smearing;
        const double floor = 2e-3 * 1.5 * 1.5 / 10.0;
        double sumOfSquares = 0.0;
        double meanRatio = 0.0;
        for (std::size_t i = 0; i < sampled.size(); ++i) {
            EXPECT_EQ(hydraulics[i].at("calibration"), use);
            const double predicted =
                std::max(number(hydraulics[i].at("mpm_bare_kg_s")) / smearing, floor);
            const double measured = 2e-3 * sampled[i] * sampled[i];
            const double r = std::log10(predicted) - std::log10(measured);
            sumOfSquares += r * r;
            meanRatio += measured / predicted / static_cast<double>(sampled.size());
        }
        const auto written = table(dir / "fit-calibration.csv");
        for (const auto& w : written) {
            if (w.at("law") + "/" + w.at("formula") + "/" + w.at("calibration") == use) {
                EXPECT_NEAR(std::sqrt(sumOfSquares / static_cast<double>(sampled.size())),
                            number(w.at("rms_log10_ratio_in")), 1e-9);
            }
        }
        if (!std::isnan(row.smearing)) {
            EXPECT_NEAR(meanRatio, row.smearing, 1e-9 * row.smearing);
        }
    }
}

// A calibration file written by hand, with the columns of an earlier fit (no weight, no stack):
// the power law's loads are a Q^b times the smearing factor, a day each, summed over the record.
TEST_F(CalibratedLoads, PowerLawLoadsAreItsRatingTimesTheSmearingFactorSummed) {
    std::string header;
    for (std::size_t c = 0; c < 25; ++c) {
        header += (header.empty() ? "" : ",") + tallorn::calibrationColumns()[c];
    }
    write(dir / "hand.csv",
          header + "\n,,power,,,,,,0.002,1.5,,1.25," + std::string(12, ',') + "0.1\n");
    write(dir / "flows.csv", "date,Q\n2020-06-01,2\n2020-06-02,5\n2020-06-03,Ice\n2020-06-04,8\n"
                             "2020-06-05,5\n");
    ASSERT_EQ(command({"yield", dir.string(), "--flows", path("flows.csv"), "--units", "m3/s",
                       "--calibration", path("hand.csv"), "--use", "power", "--out", path("y")}),
              0)
        << errors;
    double record = 0.0;
    for (const double q : {2.0, 5.0, 8.0, 5.0}) {
        record += 0.002 * std::pow(q, 1.5) * 1.25 * 86400.0 / 1000.0;
    }
    const auto summary = table(dir / "y" / "yield-summary.csv");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0].at("formula"), "power");
    EXPECT_EQ(summary[0].at("bed"), "sampled");
    EXPECT_EQ(summary[0].at("calibration"), "power");
    EXPECT_NEAR(number(summary[0].at("record_t")), record, 1e-12 * record);
    const auto steps = table(dir / "y" / "yield-steps.csv");
    EXPECT_NEAR(number(steps[3].at("power_sampled_kg_s")), 0.002 * std::pow(8.0, 1.5) * 1.25,
                1e-15);
    EXPECT_NE(output.find("Calibration power of " + path("hand.csv")), std::string::npos) << output;
}

// A stack written by hand: the power law (weight 0.25) and MPM as published (weight 0.75, the
// smearing factor of its medians 2). Its capacity at each discharge is 0.25 a Q^b 1.25 plus
// 0.75 times 2 times MPM's median, which `--use constant/mpm/none` gives alone; by default the
// loads rest on the stack, --use best takes the row the best row chooses, and run refuses the
// stack as a wrong command line.
TEST_F(CalibratedLoads, StackLoadsAreTheWeightedMeanOfTheRowsMeans) {
    const std::vector<std::string>& columns = tallorn::calibrationColumns();
    const auto line = [&](const std::map<std::string, std::string>& cells) {
        std::string text;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const auto at = cells.find(columns[c]);
            text += (c == 0 ? "" : ",") + (at == cells.end() ? std::string() : at->second);
        }
        return text + "\n";
    };
    std::string header;
    for (const std::string& c : columns) {
        header += (header.empty() ? "" : ",") + c;
    }
    write(
        dir / "stack.csv",
        header + "\n" +
            line({{"law", "constant"},
                  {"formula", "mpm"},
                  {"calibration", "none"},
                  {"k_main", "27.3"},
                  {"rms_log10_ratio_out", "0.5"},
                  {"weight", "0.75"},
                  {"stack_smearing_factor", "2"}}) +
            line({{"calibration", "power"},
                  {"a", "0.002"},
                  {"b", "1.5"},
                  {"smearing_factor", "1.25"},
                  {"rms_log10_ratio_out", "0.1"},
                  {"weight", "0.25"},
                  {"stack_smearing_factor", "1.25"}}) +
            line({{"calibration", "stack"}, {"weight", "1"}, {"rms_log10_ratio_out", "0.2"}}) +
            line({{"calibration", "best"}, {"chooses", "power"}, {"rms_log10_ratio_out", "0.3"}}));
    write(dir / "flows.csv", "date,Q\n2020-06-01,8\n2020-06-02,15\n2020-06-03,25\n");
    const auto yieldOf = [&](const std::vector<std::string>& use, const char* out) {
        std::vector<std::string> words = {
            "yield", dir.string(),    "--flows",         path("flows.csv"), "--units",
            "m3/s",  "--calibration", path("stack.csv"), "--out",           path(out)};
        words.insert(words.end(), use.begin(), use.end());
        EXPECT_EQ(command(words), 0) << errors;
        return table(dir / out / "yield-steps.csv");
    };
    const auto stack = yieldOf({}, "stack");
    const auto mpm = yieldOf({"--use", "constant/mpm/none"}, "mpm");
    EXPECT_NE(output.find("Calibration constant/mpm/none of"), std::string::npos) << output;
    const auto best = yieldOf({"--use", "best"}, "best");
    EXPECT_NE(output.find("Calibration best, power of"), std::string::npos) << output;
    ASSERT_EQ(stack.size(), 3u);
    const double q[] = {8.0, 15.0, 25.0};
    for (std::size_t i = 0; i < 3; ++i) {
        const double power = 0.002 * std::pow(q[i], 1.5) * 1.25;
        const double median = number(mpm[i].at("mpm_bare_kg_s"));
        ASSERT_GT(median, 0.0) << i;
        EXPECT_NEAR(number(stack[i].at("stack_sampled_kg_s")), 0.25 * power + 0.75 * 2.0 * median,
                    1e-12 * (power + median))
            << i;
        EXPECT_NEAR(number(best[i].at("power_sampled_kg_s")), power, 1e-15) << i;
    }
    const auto summary = table(dir / "stack" / "yield-summary.csv");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0].at("formula"), "stack");
    EXPECT_EQ(summary[0].at("bed"), "sampled");
    EXPECT_EQ(summary[0].at("calibration"), "stack");
    EXPECT_EQ(command({"run", dir.string(), "--calibration", path("stack.csv"), "--use", "stack",
                       "--out", path("r")}),
              2);
    EXPECT_NE(errors.find("the stack weighs rows of several formulas"), std::string::npos)
        << errors;
}

// A row that deserves a word, warned of and used all the same: its factor at the bound 20, its
// scale 0.05 below 0.1, and 6 positive samples for two parameters (fewer than 10); a coefficient
// of 100 m^(1/3)/s at the bound of the fit.
TEST_F(CalibratedLoads, WarningsThatAChosenRowDeserves) {
    std::string header;
    for (const std::string& c : tallorn::calibrationColumns()) {
        header += (header.empty() ? "" : ",") + c;
    }
    // law .. smearing_factor, then samples and measured_zeros, then the rest empty.
    write(dir / "row.csv", header + "\nconstant,mpm,factor+scale,100,,,20,0.05,,,yes,1.5,6,0," +
                               std::string(10, ',') + "0.3,,,\n");
    write(dir / "flows.csv", "date,Q\n2020-06-01,8\n2020-06-02,15\n");
    ASSERT_EQ(command({"yield", dir.string(), "--flows", path("flows.csv"), "--units", "m3/s",
                       "--calibration", path("row.csv"), "--out", path("w")}),
              0)
        << errors;
    for (const char* said :
         {"warning: the calibration constant/mpm/factor+scale the loads rest on has its factor 20 "
          "on the critical value at a bound of its search (0.05 to 20)",
          "multiplies its rate by the scale 0.05, outside 0.1 to 10: it keeps only its formula's "
          "shape",
          "fits 2 parameters to 6 samples of a positive load, fewer than five per parameter",
          "carries the main-channel coefficient 100 m^(1/3)/s, a bound of its fit (5 to 100 "
          "m^(1/3)/s)"}) {
        EXPECT_NE(errors.find(said), std::string::npos) << said << "\n" << errors;
    }
}

// The bootstrap of the default, the stack of the fit's rows: one band per source after the band
// of every source, the same bytes with 1 and with 4 threads for one seed.
TEST_F(CalibratedLoads, BootstrapOfTheStackIsTheSameOnAnyNumberOfThreads) {
    write(dir / "flows.csv", "date,Q\n2020-06-01,2\n2020-06-02,5\n2020-06-03,8\n");
    for (const char* threads : {"1", "4"}) {
        ASSERT_EQ(command({"yield", dir.string(), "--flows", path("flows.csv"), "--units", "m3/s",
                           "--samples", path("samples.txt"), "--gaugings", path("gaugings.txt"),
                           "--bootstrap", "40", "--threads", threads, "--seed", "3", "--out",
                           path(threads)}),
                  0)
            << errors;
    }
    EXPECT_EQ(text(dir / "1" / "yield-bands.csv"), text(dir / "4" / "yield-bands.csv"));
    const auto bands = table(dir / "1" / "yield-bands.csv");
    ASSERT_GE(bands.size(), 3u);
    const std::vector<std::string> sources = {"all", "sampling", "choice"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(bands[i].at("quantity"), "mean_annual_t");
        EXPECT_EQ(bands[i].at("source"), sources[i]);
        EXPECT_EQ(bands[i].at("calibration"), "stack");
        EXPECT_EQ(bands[i].at("bed"), "sampled");
        EXPECT_EQ(bands[i].at("draws"), "40");
    }
    EXPECT_NE(output.find("shares of the width: sampling"), std::string::npos) << output;
}

// yield --samples calibrates first; with --use power the rating recovers M = 2e-3 Q^2 of the
// exact samples, so the share of the load above a discharge is the share of sum Q^2 above it.
TEST_F(CalibratedLoads, SharesAboveTheSampledAndGaugedDischarges) {
    // The largest gauged discharge, at 1 m, lies between 7 and 15 m3/s.
    const double gauged = trapezoidDischarge(27.3, 1.0);
    ASSERT_GT(gauged, 7.0);
    ASSERT_LT(gauged, 15.0);
    write(dir / "flows.csv", "date,Q\n2020-06-01,2\n2020-06-02,4\n2020-06-03,7\n2020-06-04,15\n");
    const double total = 4.0 + 16.0 + 49.0 + 225.0;
    struct Case {
        std::vector<std::string> gaugings;
        bool gaugedColumns;
    };
    for (const Case& c : {Case{{"--gaugings", path("gaugings.txt")}, true}, Case{{}, false}}) {
        std::vector<std::string> words = {"yield",   dir.string(), "--flows",   path("flows.csv"),
                                          "--units", "m3/s",       "--samples", path("samples.txt"),
                                          "--use",   "power",      "--out",     path("y")};
        words.insert(words.end(), c.gaugings.begin(), c.gaugings.end());
        ASSERT_EQ(command(words), 0) << errors;
        const auto summary = table(dir / "y" / "yield-summary.csv");
        ASSERT_EQ(summary.size(), 1u);
        EXPECT_EQ(number(summary[0].at("largest_sampled_discharge_m3s")), 6.0);
        const double aboveSampled = (49.0 + 225.0) / total;
        EXPECT_NEAR(number(summary[0].at("load_share_above_sampled")), aboveSampled, 1e-9);
        // More than half above the samples is warned, with the share and the discharge.
        EXPECT_NE(errors.find(tallorn::printedNumber(100.0 * aboveSampled) +
                              " % of the load of power (power) over " + path("flows.csv") +
                              " moves above the largest sampled discharge, 6 m3/s"),
                  std::string::npos)
            << errors;
        EXPECT_EQ(summary[0].count("load_share_above_gauged") == 1, c.gaugedColumns);
        if (c.gaugedColumns) {
            EXPECT_NEAR(number(summary[0].at("largest_gauged_discharge_m3s")), gauged,
                        1e-12 * gauged);
            EXPECT_NEAR(number(summary[0].at("load_share_above_gauged")), 225.0 / total, 1e-9);
            EXPECT_NE(errors.find(" moves above the largest gauged discharge, " +
                                  tallorn::printedNumber(gauged) + " m3/s"),
                      std::string::npos)
                << errors;
        } else {
            EXPECT_EQ(errors.find("gauged discharge"), std::string::npos) << errors;
        }
    }
}

// yield --samples without --use takes the best row out of sample and names it, as --calibration
// of the fit's file does: the same loads to the bit.
TEST_F(CalibratedLoads, SamplesGiveTheLoadsOfTheFitsBestRow) {
    fit();
    write(dir / "flows.csv", "date,Q\n2020-06-01,2\n2020-06-02,4\n2020-06-03,7\n");
    ASSERT_EQ(command({"yield", dir.string(), "--flows", path("flows.csv"), "--units", "m3/s",
                       "--samples", path("samples.txt"), "--gaugings", path("gaugings.txt"),
                       "--use", "best", "--out", path("fitted")}),
              0)
        << errors;
    ASSERT_EQ(command({"yield", dir.string(), "--flows", path("flows.csv"), "--units", "m3/s",
                       "--calibration", path("fit-calibration.csv"), "--use", "best", "--out",
                       path("read")}),
              0)
        << errors;
    const auto fitted = table(dir / "fitted" / "yield-steps.csv");
    const auto read = table(dir / "read" / "yield-steps.csv");
    EXPECT_EQ(text(dir / "fitted" / "yield-steps.csv"), text(dir / "read" / "yield-steps.csv"));
    const tallorn::CalibrationFile rows = tallorn::readCalibrationFile(path("fit-calibration.csv"));
    const tallorn::CalibrationEntry* best =
        rows.best([](const tallorn::CalibrationEntry&) { return true; });
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(table(dir / "read" / "yield-summary.csv")[0].at("calibration"), best->name());
}

// A calibration gives the roughness and the formula: the options that would give them too, and
// the power law on run, are a wrong command line.
// yield --samples --bootstrap: the bands of the best row (with --use, of that row) in
// yield-bands.csv, the same bytes with 1 and with 4 threads for one seed, other bands for another
// seed, the seed said on standard output; --bootstrap needs --samples.
TEST_F(CalibratedLoads, BootstrapBandsOfTheChosenCalibration) {
    write(dir / "flows.csv", "date,Q\n2020-06-01,2\n2020-06-02,5\n2020-06-03,8\n");
    const auto yieldWith = [&](const std::string& threads, const std::string& seed,
                               const std::string& out) {
        return command({"yield",       dir.string(),
                        "--flows",     path("flows.csv"),
                        "--units",     "m3/s",
                        "--samples",   path("samples.txt"),
                        "--gaugings",  path("gaugings.txt"),
                        "--use",       "constant/mpm/factor+scale",
                        "--bootstrap", "30",
                        "--threads",   threads,
                        "--seed",      seed,
                        "--out",       path(out.c_str())});
    };
    ASSERT_EQ(yieldWith("1", "5", "one"), 0) << errors;
    EXPECT_NE(output.find("Bootstrap of 30 draws (seed 5, 1 thread)"), std::string::npos) << output;
    ASSERT_EQ(yieldWith("4", "5", "four"), 0) << errors;
    ASSERT_EQ(yieldWith("4", "6", "other"), 0) << errors;
    const std::string one = text(dir / "one" / "yield-bands.csv");
    EXPECT_EQ(one, text(dir / "four" / "yield-bands.csv"));
    EXPECT_NE(one, text(dir / "other" / "yield-bands.csv"));
    const auto bands = table(dir / "one" / "yield-bands.csv");
    // mean_annual_t of every source, of the sampling alone (one row: no choice) and of the model
    // error alone, the long-term mean (no complete year here), record_t, the two discharges, the
    // share above the sampled discharge, k_main and the four parameters.
    ASSERT_EQ(bands.size(), 13u);
    EXPECT_EQ(bands[2].at("quantity"), "mean_annual_t");
    EXPECT_EQ(bands[2].at("source"), "model");
    for (const auto& row : bands) {
        EXPECT_EQ(row.at("law"), "constant");
        EXPECT_EQ(row.at("formula"), "mpm");
        EXPECT_EQ(row.at("bed"), "bare");
        EXPECT_EQ(row.at("calibration"), "factor+scale");
        if (row.at("quantity") == "k_main") {
            // Every draw refits the gaugings of k = 27.3: the same coefficient.
            EXPECT_NEAR(number(row.at("p05")), 27.3, 0.011);
            EXPECT_NEAR(number(row.at("p95")), 27.3, 0.011);
        }
        if (row.at("p05").empty()) {
            continue;
        }
        EXPECT_LE(number(row.at("p05")), number(row.at("p50"))) << row.at("quantity");
        EXPECT_LE(number(row.at("p50")), number(row.at("p95"))) << row.at("quantity");
    }
    EXPECT_EQ(command({"yield", dir.string(), "--flows", path("flows.csv"), "--units", "m3/s",
                       "--bootstrap", "10", "--out", path("none")}),
              2);
    EXPECT_NE(errors.find("--bootstrap requires --samples"), std::string::npos) << errors;
    EXPECT_EQ(
        command({"yield", dir.string(), "--flows", path("flows.csv"), "--units", "m3/s",
                 "--samples", path("samples.txt"), "--choice-per-draw", "--out", path("none")}),
        2);
    EXPECT_NE(errors.find("--choice-per-draw requires --bootstrap"), std::string::npos) << errors;
}

TEST_F(CalibratedLoads, OptionsThatCannotStandWithACalibration) {
    fit();
    write(dir / "flows.csv", "date,Q\n2020-06-01,2\n");
    write(dir / "curve.txt", "size_mm percent_finer\n1 0\n10 50\n100 100\n");
    const std::vector<std::string> run = {
        "run", dir.string(), "--calibration", path("fit-calibration.csv"), "--out", path("r")};
    const std::vector<std::string> yield = {
        "yield",   dir.string(), "--flows",       path("flows.csv"),
        "--units", "m3/s",       "--calibration", path("fit-calibration.csv"),
        "--out",   path("y")};
    const std::vector<std::string> report = {"report",        dir.string(),
                                             "--calibration", path("fit-calibration.csv"),
                                             "--out",         path("p/report.html")};
    struct Case {
        std::vector<std::string> command;
        std::vector<std::string> extra;
        const char* said; // in the message
    };
    const std::vector<Case> cases = {
        {run, {"--k-main", "30"}, "--k-main excludes --calibration"},
        {run, {"--resistance", "vpe"}, "--resistance excludes --calibration"},
        {run, {"--formula", "vaw"}, "--formula excludes --calibration"},
        {run, {"--d84", "100"}, "--d84 excludes --calibration"},
        {run, {"--grain-sizes", path("curve.txt")}, "--grain-sizes excludes --calibration"},
        {run, {"--lookup", "release"}, "cannot be given with --lookup release"},
        {run, {"--use", "power"}, "the power law of the samples has no formula to run"},
        {run, {"--use", "vpe/mpm/scale"}, "\"vpe/mpm/scale\" names no row of"},
        {yield, {"--k-main", "30"}, "--k-main excludes --calibration"},
        {yield, {"--samples", path("samples.txt")}, "--calibration excludes --samples"},
        {report, {"--lookup", "release"}, "cannot be given with --lookup release"},
        {report, {"--formula", "mpm"}, "--formula excludes --calibration"},
        {{"run", dir.string(), "--use", "power"}, {}, "--use: names a row of --calibration"},
        // Options that apply elsewhere: the page without a record chooses no calibration, and
        // the loads of yield use gaugings only to fit the samples' roughness.
        {{"report", dir.string(), "--gaugings", path("gaugings.txt"), "--samples",
          path("samples.txt"), "--use", "constant/mpm/factor", "--out", path("y/report.html")},
         {},
         "--use: names the calibration of the loads over --flows FILE, which is not given"},
        {{"yield", dir.string(), "--flows", path("flows.csv"), "--units", "m3/s", "--gaugings",
          path("gaugings.txt"), "--out", path("y")},
         {},
         "--gaugings: the gaugings fit the roughness under which the samples are calibrated for "
         "the loads: without --samples FILE they are not used"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = c.command;
        words.insert(words.end(), c.extra.begin(), c.extra.end());
        SCOPED_TRACE(words[0] + " " + (c.extra.empty() ? "" : c.extra[0]));
        EXPECT_EQ(command(words), 2) << errors;
        EXPECT_NE(errors.find(c.said), std::string::npos) << errors;
        EXPECT_FALSE(fs::exists(dir / "r" / "hydraulics.csv"));
        EXPECT_FALSE(fs::exists(dir / "y"));
    }
    // The power law stands for yield and report.
    std::vector<std::string> words = yield;
    words.insert(words.end(), {"--use", "power"});
    EXPECT_EQ(command(words), 0) << errors;
}

} // namespace
