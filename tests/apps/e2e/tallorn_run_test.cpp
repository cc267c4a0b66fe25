// `tallorn run` end to end: the release files byte for byte against Tallorn-V3, hydraulics.csv
// against the closed forms of a trapezoid, the threshold discharge against the textbook
// threshold of motion, and the command-line cases.
#include "tests/apps/e2e/harness.hpp"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tallorn::e2e {
namespace {

const std::string tallorn = TALLORN_EXE;

struct Command {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs `tallorn` with `arguments` (already quoted for the shell), standard input closed.
Command runTallorn(const std::string& arguments, const TempDir& scratch) {
    const std::string out = scratch.file("stdout.txt");
    const std::string err = scratch.file("stderr.txt");
    const int raw = std::system(
        ("'" + tallorn + "' " + arguments + " </dev/null >'" + out + "' 2>'" + err + "'").c_str());
    Command c;
    c.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    c.out = look(out).content;
    c.err = look(err).content;
    return c;
}

// A CSV file as rows of named numbers (an empty field is NaN).
std::vector<std::map<std::string, double>> readCsv(const std::string& path) {
    const std::vector<std::string> lines = splitLines(look(path).content);
    std::vector<std::map<std::string, double>> rows;
    if (lines.empty()) {
        return rows;
    }
    const std::vector<std::string> names = splitFields(lines[0], ',');
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> fields = splitFields(lines[i], ',');
        std::map<std::string, double> row;
        for (std::size_t c = 0; c < names.size() && c < fields.size(); ++c) {
            row[names[c]] =
                fields[c].empty() ? std::nan("") : std::strtod(fields[c].c_str(), nullptr);
        }
        rows.push_back(row);
    }
    return rows;
}

// Two runs into the same folder at once, twenty times, a new folder each time (which both
// create): each ends with status 0 and leaves a whole hydraulics.csv, the same bytes as a run
// alone, and no temporary file.
TEST(TallornRun, TwoRunsIntoOneFolderEachWriteWholeFiles) {
    TempDir dir;
    copyInputSet(examplesDir + "/big-wood-river", dir.path());
    const std::string arguments =
        "run --quiet --discharges 0.5,1,2,5,10,20,30 '" + dir.path() + "' --out '";
    const Command alone = runTallorn(arguments + dir.file("alone") + "'", dir);
    ASSERT_EQ(alone.status, 0) << alone.err;
    const std::string whole = look(dir.file("alone/hydraulics.csv")).content;
    ASSERT_EQ(splitLines(whole).size(), 8U);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const std::string shared = dir.file("shared" + std::to_string(round));
        const std::string one =
            "'" + tallorn + "' " + arguments + shared + "' </dev/null 2>/dev/null";
        const std::string both = "(" + one + "; echo $? >'" + dir.file("first") + "') & (" + one +
                                 "; echo $? >'" + dir.file("second") + "') & wait";
        ASSERT_EQ(std::system(both.c_str()), 0);
        EXPECT_EQ(look(dir.file("first")).content, "0\n");
        EXPECT_EQ(look(dir.file("second")).content, "0\n");
        EXPECT_EQ(look(shared + "/hydraulics.csv").content, whole);
        for (const auto& entry : std::filesystem::directory_iterator(shared)) {
            EXPECT_EQ(entry.path().filename().string(), "hydraulics.csv");
        }
    }
}

TEST(TallornRun, ReleaseFilesMatchTallornV3OnEveryInputSet) {
    std::vector<std::string> sets;
    for (const std::string& set : inputSets(examplesDir)) {
        sets.push_back(set);
    }
    for (const std::string& set : inputSets(fixturesDir)) {
        sets.push_back(set);
    }
    ASSERT_GE(sets.size(), 9u);
    for (const std::string& set : sets) {
        SCOPED_TRACE(set);
        TempDir dir;
        copyInputSet(set, dir.path());
        const Command run = runTallorn("run --quiet --lookup release '" + dir.path() + "'", dir);
        const Outcome release = runInputSet(set, programV3);
        EXPECT_EQ(run.status, release.result.exitStatus) << run.err;
        const auto files = readResults(dir.path());
        for (std::size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE(resultNames[i]);
            EXPECT_EQ(files[i].content, release.files[i].content);
        }
        EXPECT_EQ(run.out, "");
    }
    // The solved surface is not the release programs': without --lookup release no release file
    // is written.
    TempDir dir;
    copyInputSet(fixturesDir + "/trapezoid-vaw", dir.path());
    ASSERT_EQ(runTallorn("run --quiet '" + dir.path() + "'", dir).status, 0);
    for (const auto& file : readResults(dir.path())) {
        EXPECT_EQ(file.kind, Found::absent);
    }
}

// trapezoid-vaw: 4 m bed between stations 3 and 7, banks 1:2 up to 1.5 m, one roughness
// k = 21.1 / 0.064^(1/6) (the main channel is the whole section), slope 1 %. At depth h:
// A = (4 + 2h) h, P = 4 + 2 h sqrt(5), B = 4 + 4h, Q = k A (A / P)^(2/3) J^(1/2),
// tau = rho g (A / P) J. The water surface is solved on the section, so every quantity follows
// the closed form at the solved depth, and the depth is the closed form's for the discharge.
TEST(TallornRun, HydraulicsOfTheTrapezoidFollowTheClosedForm) {
    TempDir dir;
    copyInputSet(fixturesDir + "/trapezoid-vaw", dir.path());
    const Command run = runTallorn("run --quiet '" + dir.path() + "'", dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = readCsv(dir.file("hydraulics.csv"));
    ASSERT_EQ(rows.size(), 10u);
    const auto area = [](double h) { return (4 + 2 * h) * h; };
    const auto perimeter = [](double h) { return 4 + 2 * h * std::sqrt(5.0); };
    const double k = 21.1 / std::pow(0.064, 1.0 / 6.0);
    const auto discharge = [&](double h) {
        return k * area(h) * std::pow(area(h) / perimeter(h), 2.0 / 3.0) * std::sqrt(0.01);
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.at("discharge_m3s"));
        const double Q = r.at("discharge_m3s");
        const double h = r.at("wse_m");
        double lo = 0;
        double hi = 1.5;
        for (int i = 0; i < 200; ++i) {
            const double mid = 0.5 * (lo + hi);
            (discharge(mid) < Q ? lo : hi) = mid;
        }
        EXPECT_NEAR(h, lo, 1e-9);
        EXPECT_DOUBLE_EQ(r.at("max_depth_m"), h);
        EXPECT_NEAR(r.at("area_m2"), area(h), 1e-9 * area(h));
        EXPECT_NEAR(r.at("top_width_m"), 4 + 4 * h, 1e-9);
        EXPECT_NEAR(r.at("shear_stress_pa"), 1000 * 9.81 * area(h) / perimeter(h) * 0.01, 1e-9);
        EXPECT_NEAR(r.at("velocity_m_s") * r.at("area_m2"), Q, 1e-12 * Q);
        const double froude = Q / area(h) / std::sqrt(9.81 * area(h) / (4 + 4 * h));
        EXPECT_NEAR(r.at("froude"), froude, 1e-9 * froude);
    }
}

// flatbed-mpm: MPM moves the flat bed once 0.85 h J exceeds 0.047 (s - 1) dm, at
// h = 0.047 x 1.65 x 0.03 / (0.85 x 0.01) = 0.27371 m; Wong and Parker's relation, of the whole
// shear, once h J exceeds 0.0495 (s - 1) dm, at h = 0.0495 x 1.65 x 0.03 / 0.01 = 0.24503 m. The
// search bisects on the stage, so the threshold is the discharge of Manning-Strickler at the
// critical depth, with the composite coefficient of the bed (kMain = 21.1 / 0.064^(1/6)) and the
// banks (30), to 0.1 %.
TEST(TallornRun, ThresholdDischargeOfTheFlatBed) {
    const double J = 0.01;
    const double kBed = 21.1 / std::pow(0.064, 1.0 / 6.0);
    const auto discharge = [&](double h) {
        const double bank = 2 * h * std::sqrt(5.0);
        const double P = 4 + bank;
        const double k =
            std::pow(P / (4 / std::pow(kBed, 1.5) + bank / std::pow(30.0, 1.5)), 2.0 / 3.0);
        const double A = (4 + 2 * h) * h;
        return k * A * std::pow(A / P, 2.0 / 3.0) * std::sqrt(J);
    };
    TempDir dir;
    copyInputSet(fixturesDir + "/flatbed-mpm", dir.path());
    const Command run = runTallorn("run '" + dir.path() + "'", dir);
    ASSERT_EQ(run.status, 0) << run.err;
    struct Case {
        const char* name;
        double hCritical; // m
    };
    for (const Case& c : {Case{"MPM", 0.047 * 1.65 * 0.03 / (0.85 * J)},
                          Case{"Wong-Parker 2006", 0.0495 * 1.65 * 0.03 / J}}) {
        SCOPED_TRACE(c.name);
        const double expected = discharge(c.hCritical);
        const std::string key = std::string("  ") + c.name + ": ";
        const auto at = run.out.find(key);
        ASSERT_NE(at, std::string::npos) << run.out;
        const double found = std::strtod(run.out.c_str() + at + key.size(), nullptr);
        EXPECT_NEAR(found, expected, 0.0011 * expected) << run.out;
        EXPECT_GE(found, expected); // the search reports a discharge that moves the bed
    }
}

// Wong and Parker's bare-bed capacity on Rosebud Creek, worked by hand through MPM's algebra:
// 0.6333 times MPM's with 0.8952 times its critical value, 14.69 kg/s at 6 m3/s and 69.52 kg/s at
// 30 m3/s; its armour layer carries less, and both columns stand in hydraulics.csv.
TEST(TallornRun, WongParkerOnRosebudCreek) {
    TempDir dir;
    copyInputSet(examplesDir + "/rosebud-creek", dir.path());
    const Command run = runTallorn("run --quiet '" + dir.path() + "' --discharges 6,30", dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = readCsv(dir.file("hydraulics.csv"));
    ASSERT_EQ(rows.size(), 2u);
    const double bare[] = {14.69, 69.52};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].at("discharge_m3s"));
        ASSERT_EQ(rows[i].count("wp2006_bare_kg_s"), 1u);
        ASSERT_EQ(rows[i].count("wp2006_armour_kg_s"), 1u);
        EXPECT_NEAR(rows[i].at("wp2006_bare_kg_s"), bare[i], 0.005);
        EXPECT_GT(rows[i].at("wp2006_armour_kg_s"), 0.0);
        EXPECT_LT(rows[i].at("wp2006_armour_kg_s"), rows[i].at("wp2006_bare_kg_s"));
    }
}

// The solved surface on the shipped sections: on Big Wood River the water surface rises with the
// discharge where the release look-up snaps small discharges to one stage, and a discharge that
// falls into the jump at -0.308 m (water spilling into a dry hollow) is warned of; on Rosebud
// Creek it rises through 2.5 to 2.9 m3/s, where the release look-up falls from 2.6 to 2.7 m3/s
// across a fold of the rating curve.
TEST(TallornRun, SolvedSurfaceRisesWithTheDischarge) {
    struct Case {
        const char* example;
        const char* discharges;
        bool jump;
    };
    for (const Case& c : {Case{"big-wood-river", "0.03,0.05,0.0512,0.0515,0.06", true},
                          Case{"rosebud-creek", "2.5,2.6,2.7,2.8,2.9", false}}) {
        SCOPED_TRACE(c.example);
        TempDir dir;
        copyInputSet(examplesDir + "/" + c.example, dir.path());
        const Command run =
            runTallorn("run --quiet '" + dir.path() + "' --discharges " + c.discharges, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        const auto rows = readCsv(dir.file("hydraulics.csv"));
        ASSERT_EQ(rows.size(), 5u);
        for (std::size_t i = 1; i < rows.size(); ++i) {
            EXPECT_GT(rows[i].at("wse_m"), rows[i - 1].at("wse_m")) << i;
        }
        for (const auto& r : rows) {
            EXPECT_NEAR(r.at("velocity_m_s") * r.at("area_m2"), r.at("discharge_m3s"),
                        1e-12 * r.at("discharge_m3s"));
        }
        EXPECT_EQ(run.err.find("the discharge jumps from") != std::string::npos, c.jump) << run.err;
        // Rosebud Creek's rating folds back where the water spills onto its floodplain.
        EXPECT_EQ(run.err.find("the rating curve folds back") != std::string::npos,
                  std::string(c.example) == "rosebud-creek")
            << run.err;
        if (c.jump) {
            EXPECT_NEAR(rows[0].at("wse_m"), -0.308, 0.001);
        }
    }
}

// A surface grain-size curve: its statistics in grain-sizes.csv (the Big Wood River pebble
// count's D50 of about 147 mm and D90 of about 184 mm, as its source gives them), and a warning
// where the flow data's dm and d90 (30 and 64 mm on the flat-bed fixture) differ from its Dg and
// D90 by more than 20 %; with --resistance vpe the curve's D84 is taken.
TEST(TallornRun, GrainSizeCurveStatisticsAndWarnings) {
    TempDir dir;
    copyInputSet(fixturesDir + "/flatbed-mpm", dir.path());
    const std::string curve = examplesDir + "/big-wood-river/surface-grain-sizes.txt";
    const Command run = runTallorn(
        "run --quiet '" + dir.path() + "' --grain-sizes '" + curve + "' --resistance vpe", dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = splitLines(look(dir.file("grain-sizes.csv")).content);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "statistic,value,unit");
    const auto value = [&](const std::string& name) {
        for (const std::string& line : lines) {
            if (line.rfind(name + ",", 0) == 0) {
                return std::stod(line.substr(name.size() + 1));
            }
        }
        ADD_FAILURE() << "no " << name;
        return 0.0;
    };
    EXPECT_NEAR(value("d50"), 147, 1);
    EXPECT_NEAR(value("d90"), 184, 1);
    EXPECT_LT(value("d16"), value("d50"));
    EXPECT_GT(value("sigma"), 0.0);
    for (const char* phrase : {"warning: the flow data's dm of 30 mm differs by more than 20 %",
                               "warning: the flow data's d90 of 64 mm differs by more than 20 %"}) {
        EXPECT_NE(run.err.find(phrase), std::string::npos) << run.err;
    }
    const Command missing = runTallorn(
        "run --quiet '" + dir.path() + "' --grain-sizes '" + dir.file("none.txt") + "'", dir);
    EXPECT_EQ(missing.status, 1);
}

// The formulas of mixtures on the flat bed: the reference discharge of Wilcock and Crowe is the
// discharge of the depth h at which W* of the whole load, sum of F_i W*_i at tau = rho g h J,
// reaches 0.002 (on the flat bed the strips' depth and the main channel's radius are both h);
// the classes of bedload-fractions.csv add up to the load of hydraulics.csv and their shares to
// one; Recking's relation has no threshold.
TEST(TallornRun, MixturesOnTheFlatBed) {
    const double J = 0.01;
    // Wilcock and Crowe (2003) by hand for 8 and 32 mm at half each, Dsm = 16 mm, Fs = 0.
    const double tauRm = (0.021 + 0.015) * 1.65 * 1000 * 9.81 * 0.016;
    const auto wStar = [&](double h) {
        const double tau = 1000 * 9.81 * h * J;
        double w = 0;
        for (const double ratio : {0.5, 2.0}) {
            const double b = 0.67 / (1 + std::exp(1.5 - ratio));
            const double phi = tau / (tauRm * std::pow(ratio, b));
            w += 0.5 * (phi < 1.35 ? 0.002 * std::pow(phi, 7.5)
                                   : 14 * std::pow(1 - 0.894 / std::sqrt(phi), 4.5));
        }
        return w;
    };
    double lo = 0.05;
    double hi = 1.0;
    for (int i = 0; i < 100; ++i) {
        const double mid = 0.5 * (lo + hi);
        (wStar(mid) >= 0.002 ? hi : lo) = mid;
    }
    const double kBed = 21.1 / std::pow(0.064, 1.0 / 6.0);
    const double bank = 2 * hi * std::sqrt(5.0);
    const double P = 4 + bank;
    const double k =
        std::pow(P / (4 / std::pow(kBed, 1.5) + bank / std::pow(30.0, 1.5)), 2.0 / 3.0);
    const double A = (4 + 2 * hi) * hi;
    const double expected = k * A * std::pow(A / P, 2.0 / 3.0) * std::sqrt(J);

    TempDir dir;
    copyInputSet(fixturesDir + "/flatbed-mpm", dir.path());
    const Command run = runTallorn("run '" + dir.path() + "' --discharges 1,4,9 --grain-sizes '" +
                                       fixturesDir + "/grain-sizes/two-gravel-classes.txt'",
                                   dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string key = "  Wilcock-Crowe 2003: ";
    const auto at = run.out.find(key);
    ASSERT_NE(at, std::string::npos) << run.out;
    const double found = std::strtod(run.out.c_str() + at + key.size(), nullptr);
    EXPECT_NEAR(found, expected, 0.0011 * expected) << run.out;
    EXPECT_NE(run.out.find("Recking 2013: none, the formula moves grains at any shear stress"),
              std::string::npos)
        << run.out;

    const auto hydraulics = readCsv(dir.file("hydraulics.csv"));
    ASSERT_EQ(hydraulics.size(), 3u);
    std::map<std::pair<double, std::string>, std::pair<double, double>> sums; // rate, share
    const std::vector<std::string> lines =
        splitLines(look(dir.file("bedload-fractions.csv")).content);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "discharge_m3s,formula,class_low_mm,class_high_mm,rate_kg_s,share");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = splitFields(lines[i], ',');
        ASSERT_EQ(f.size(), 6u) << lines[i];
        auto& sum = sums[{std::stod(f[0]), f[1]}];
        sum.first += std::stod(f[4]);
        sum.second += std::stod(f[5]);
    }
    EXPECT_EQ(sums.size(), 6u) << "three discharges, wc2003 and parker1990";
    for (const auto& row : hydraulics) {
        for (const char* formula : {"wc2003", "parker1990"}) {
            SCOPED_TRACE(std::string(formula) + " at " + std::to_string(row.at("discharge_m3s")));
            const double total = row.at(std::string(formula) + "_surface_kg_s");
            ASSERT_GT(total, 0.0);
            const auto& sum = sums.at({row.at("discharge_m3s"), formula});
            EXPECT_NEAR(sum.first, total, 1e-12 * total);
            EXPECT_NEAR(sum.second, 1.0, 1e-12);
            const double d50 = row.at(std::string(formula) + "_d50_mm");
            EXPECT_GT(d50, 4.0);
            EXPECT_LT(d50, 64.0);
        }
        EXPECT_GT(row.at("recking2013_surface_kg_s"), 0.0);
        EXPECT_EQ(row.count("recking2013_d50_mm"), 0u);
        EXPECT_EQ(row.count("wc2003_bare_kg_s"), 0u);
    }
}

TEST(TallornRun, CommandLineCases) {
    struct Row {
        const char* name;
        std::string arguments; // DIR stands for a copy of the flat-bed fixture
        int status;
        std::vector<std::string> phrases; // in standard output and error together
    };
    const std::vector<Row> rows = {
        {"help", "--help", 0, {"Usage: tallorn", "run", "report"}},
        {"help of a subcommand", "help run", 0, {"--discharges", "--k-main"}},
        {"subcommand help", "run --help", 0, {"--out", "--formula"}},
        {"version", "--version", 0, {"tallorn 3.0"}},
        {"no subcommand", "", 2, {"subcommand"}},
        {"a folder that does not exist",
         "run DIR/none",
         1,
         {"tallorn: ", "/none: Unable to open flowData.dat"}},
        {"an unknown option", "run DIR --colour", 2, {"--colour"}},
        {"a main-channel coefficient with the variable-power law",
         "run DIR --k-main 30 --resistance vpe",
         2,
         {"--k-main", "--resistance vpe"}},
        {"D84 without the variable-power law", "run DIR --d84 180", 2, {"--d84", "vpe"}},
        {"D84 given in metres",
         "run DIR --quiet --resistance vpe --d84 0.184",
         1,
         {"--d84 0.184 is read in mm: a D84 of 0.184 mm is silt", "--accept-units"}},
        {"D84 given in metres, taken as read",
         "run DIR --quiet --resistance vpe --d84 0.184 --accept-units",
         0,
         {}},
        {"a bad discharge list", "run DIR --discharges 2,abc", 2, {"entry 2", "\"abc\""}},
        {"a negative discharge", "run DIR --discharges -3", 2, {"greater than 0"}},
        {"an unknown formula", "run DIR --formula einstein", 2, {"einstein", "mpm, vaw"}},
        {"a formula the file cannot feed",
         "run DIR --formula sj",
         1,
         {"S&J needs d30 and an angle of repose"}},
        {"a formula of mixtures without a curve",
         "run DIR --formula wc2003",
         2,
         {"--formula", "wc2003 reads a surface grain-size curve", "--grain-sizes"}},
        {"a formula of mixtures with the release look-up",
         "run DIR --formula recking2013 --lookup release --grain-sizes GRAVEL",
         2,
         {"--lookup", "two beds", "recking2013"}},
        {"Parker's relation on a sand bed",
         "run DIR --formula parker1990 --grain-sizes SAND",
         1,
         {"Parker 1990 cannot be computed: the curve has no gravel"}},
        {"a sand bed without a formula of its own",
         "run DIR --grain-sizes SAND",
         0,
         {"Parker 1990: not computed, the curve has no gravel"}},
        {"a discharge outside the rating curve among good ones",
         "run DIR --discharges 2,1e6,5",
         1,
         {"the discharge 1e+06 m3/s lies outside the rating curve", "2 of 3 discharges"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        copyInputSet(fixturesDir + "/flatbed-mpm", dir.path());
        std::string arguments = row.arguments;
        for (auto at = arguments.find("DIR"); at != std::string::npos; at = arguments.find("DIR")) {
            arguments.replace(at, 3, "'" + dir.path() + "'");
        }
        for (const auto& [name, file] :
             {std::pair<std::string, std::string>{"GRAVEL", "two-gravel-classes.txt"},
              {"SAND", "sand-only.txt"}}) {
            if (const auto at = arguments.find(name); at != std::string::npos) {
                arguments.replace(at, name.size(),
                                  "'" + fixturesDir + "/grain-sizes/" + file + "'");
            }
        }
        const Command c = runTallorn(arguments, dir);
        EXPECT_EQ(c.status, row.status) << c.out << c.err;
        for (const std::string& phrase : row.phrases) {
            EXPECT_NE((c.out + c.err).find(phrase), std::string::npos)
                << "missing \"" << phrase << "\" in " << c.out << c.err;
        }
        if (row.name == std::string("a discharge outside the rating curve among good ones")) {
            EXPECT_EQ(readCsv(dir.file("hydraulics.csv")).size(), 2u);
        }
    }
}

// A list of discharges in a file, one a line with a comment and a blank line among them.
TEST(TallornRun, DischargesFromAFile) {
    TempDir dir;
    copyInputSet(fixturesDir + "/flatbed-mpm", dir.path());
    writeFile(dir.file("list.txt"), "# flushing flows, m3/s\n2.5\n\n7\r\n");
    const Command run = runTallorn(
        "run --quiet '" + dir.path() + "' --discharges '@" + dir.file("list.txt") + "'", dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = readCsv(dir.file("hydraulics.csv"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("discharge_m3s"), 2.5);
    EXPECT_EQ(rows[1].at("discharge_m3s"), 7.0);
    // Only the ten discharges of the release run write the release files.
    EXPECT_EQ(look(dir.file("Bedload-Output.txt")).kind, Found::absent);

    // A list file that cannot be opened, or that holds a bad line, is refused input that names
    // the section folder, the file and the line.
    const Command missing =
        runTallorn("run '" + dir.path() + "' --discharges '@" + dir.file("none.txt") + "'", dir);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(
        missing.err.find("tallorn: " + dir.path() + ": Unable to open " + dir.file("none.txt")),
        std::string::npos)
        << missing.err;
    writeFile(dir.file("bad.txt"), "2.5\nseven\n");
    const Command badLine =
        runTallorn("run '" + dir.path() + "' --discharges '@" + dir.file("bad.txt") + "'", dir);
    EXPECT_EQ(badLine.status, 1);
    EXPECT_NE(badLine.err.find(dir.file("bad.txt") + ", line 2"), std::string::npos) << badLine.err;
}

// Many sections: each run in its folder, then one summary row per section from their
// hydraulics.csv at the largest discharge, with the columns of every section: a section whose
// flow data do not allow a formula leaves its columns empty.
TEST(TallornRun, GathersTheSectionsOfManyFolders) {
    TempDir root;
    const std::string a = root.path() + "/a";
    const std::string b = root.path() + "/b";
    const std::string c = root.path() + "/c";
    for (const auto& [folder, set] : {std::pair{a, "flatbed-mpm"}, std::pair{b, "trapezoid-vaw"},
                                      std::pair{c, "trapezoid-sj"}}) {
        ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
        copyInputSet(fixturesDir + "/" + set, folder);
        ASSERT_EQ(runTallorn("run --quiet '" + folder + "'", root).status, 0);
    }
    const std::string table = root.file("sections.csv");
    ASSERT_EQ(std::system(("python3 '" + std::string(TALLORN_TOOLS) + "/gather_hydraulics.py' '" +
                           a + "' '" + b + "' '" + c + "' > '" + table + "'")
                              .c_str()),
              0);
    const std::vector<std::string> lines = splitLines(look(table).content);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("section,discharge_m3s,wse_m,", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind(a + ",9.5,", 0), 0u) << lines[1]; // the design discharge of a
    EXPECT_EQ(lines[2].rfind(b + ",10,", 0), 0u) << lines[2];
    const std::vector<std::string> header = splitFields(lines[0], ',');
    const auto sj = std::find(header.begin(), header.end(), "sj_bare_kg_s");
    ASSERT_NE(sj, header.end()) << lines[0];
    const std::vector<std::string> flatbed = splitFields(lines[1], ',');
    ASSERT_EQ(flatbed.size(), header.size()) << lines[1];
    EXPECT_EQ(flatbed[static_cast<std::size_t>(sj - header.begin())], "");
    const std::vector<std::string> sjRow = splitFields(lines[3], ',');
    EXPECT_NE(sjRow.at(static_cast<std::size_t>(sj - header.begin())), "");
}

} // namespace
} // namespace tallorn::e2e
