// Inputs that once gave a number without a word, through the built `tallorn`: each is now a
// conversion (the numbers those of the same values in the unit computed in), a refusal naming
// the file and the line (exit 1), or a warning on stderr (exit 0).
#include "tests/apps/e2e/harness.hpp"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tallorn::e2e {
namespace {

const std::string tallorn = TALLORN_EXE;
const std::string bigWood = examplesDir + "/big-wood-river";

struct Command {
    int status = -1;
    std::string err;
};

Command runTallorn(const std::string& arguments, const TempDir& scratch) {
    const std::string err = scratch.file("stderr.txt");
    const int raw = std::system(
        ("'" + tallorn + "' " + arguments + " </dev/null >/dev/null 2>'" + err + "'").c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, look(err).content};
}

// Column `name` of a CSV file, as numbers.
std::vector<double> column(const std::string& path, const std::string& name) {
    const std::vector<std::string> lines = splitLines(look(path).content);
    std::vector<double> values;
    if (lines.empty()) {
        return values;
    }
    const std::vector<std::string> names = splitFields(lines[0], ',');
    std::size_t at = 0;
    while (at < names.size() && names[at] != name) {
        ++at;
    }
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> fields = splitFields(lines[i], ',');
        values.push_back(at < fields.size() ? std::strtod(fields[at].c_str(), nullptr) : NAN);
    }
    return values;
}

// The lines of values of an example file, without its comments and its header.
std::vector<std::vector<double>> valuesOf(const std::string& path) {
    std::vector<std::vector<double>> rows;
    bool header = true;
    for (const std::string& line : splitLines(look(path).content)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (header) {
            header = false;
            continue;
        }
        std::istringstream in(line);
        std::vector<double> row;
        for (double v = 0; in >> v;) {
            row.push_back(v);
        }
        rows.push_back(row);
    }
    return rows;
}

// `rows` written with a header, each value times the factor of its column.
std::string written(const std::string& header, const std::vector<std::vector<double>>& rows,
                    const std::vector<double>& factors) {
    std::ostringstream text;
    text.precision(17);
    text << header << "\n";
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < factors.size(); ++c) {
            text << (c == 0 ? "" : " ") << row[c] * factors[c];
        }
        text << "\n";
    }
    return text.str();
}

void expectClose(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    ASSERT_FALSE(want.empty());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i], want[i], 1e-12 * std::fabs(want[i])) << "row " << i;
    }
}

// A grain-size curve headed size_m is converted: the statistics of the curve in mm.
TEST(InputUnits, AGrainSizeCurveInMetres) {
    TempDir dir;
    copyInputSet(bigWood, dir.path());
    const auto curve = valuesOf(bigWood + "/surface-grain-sizes.txt");
    writeFile(dir.file("grains_m.txt"), written("size_m percent_finer", curve, {0.001, 1.0}));
    const Command metres = runTallorn("run --quiet --grain-sizes '" + dir.file("grains_m.txt") +
                                          "' --out '" + dir.file("m") + "' '" + dir.path() + "'",
                                      dir);
    ASSERT_EQ(metres.status, 0) << metres.err;
    const Command millimetres =
        runTallorn("run --quiet --grain-sizes '" + bigWood + "/surface-grain-sizes.txt' --out '" +
                       dir.file("mm") + "' '" + dir.path() + "'",
                   dir);
    ASSERT_EQ(millimetres.status, 0) << millimetres.err;
    const std::vector<double> reference = column(dir.file("mm/grain-sizes.csv"), "value");
    // D50 147.3 mm (King et al. 2004), not 0.147 mm.
    ASSERT_GE(reference.size(), 2u);
    EXPECT_NEAR(reference[1], 147.3, 0.05);
    expectClose(column(dir.file("m/grain-sizes.csv"), "value"), reference);
}

// Samples in t/d: under a header that names no unit of the load, a warning says kg/s is
// assumed; under one that names t/d, the loads are those of the samples in kg/s.
TEST(InputUnits, SamplesInTonnesPerDay) {
    TempDir dir;
    copyInputSet(bigWood, dir.path());
    const auto samples = valuesOf(bigWood + "/samples.txt");
    writeFile(dir.file("samples_td.txt"), written("Q load_t/d", samples, {1.0, 86.4}));
    writeFile(dir.file("samples_unnamed.txt"), written("Q load", samples, {1.0, 1.0}));
    const std::string gaugings = "--gaugings '" + bigWood + "/gaugings.txt' ";
    const Command named =
        runTallorn("fit " + gaugings + "--samples '" + dir.file("samples_td.txt") + "' --out '" +
                       dir.file("td") + "' '" + dir.path() + "'",
                   dir);
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.err.find("names no unit"), std::string::npos) << named.err;
    const Command reference =
        runTallorn("fit " + gaugings + "--samples '" + bigWood + "/samples.txt' --out '" +
                       dir.file("kg") + "' '" + dir.path() + "'",
                   dir);
    ASSERT_EQ(reference.status, 0) << reference.err;
    expectClose(column(dir.file("td/fit-samples.csv"), "measured_kg_s"),
                column(dir.file("kg/fit-samples.csv"), "measured_kg_s"));

    const Command unnamed =
        runTallorn("fit " + gaugings + "--samples '" + dir.file("samples_unnamed.txt") +
                       "' --out '" + dir.file("un") + "' '" + dir.path() + "'",
                   dir);
    EXPECT_EQ(unnamed.status, 0) << unnamed.err;
    EXPECT_NE(unnamed.err.find("warning: " + dir.file("samples_unnamed.txt") +
                               ", line 1: the load column \"load\" names no unit; the loads are "
                               "read in kg/s\n"),
              std::string::npos)
        << unnamed.err;
}

// How many times `line` stands as a whole line in `text`.
std::size_t linesOf(const std::string& text, const std::string& line) {
    std::size_t count = 0;
    for (const std::string& l : splitLines(text)) {
        count += l == line ? 1 : 0;
    }
    return count;
}

// Each warning once a run, where several steps of the run read the same input: the samples read
// for the calibration and again for the bootstrap's draws or the page's field data, the section
// read for the fit and again for the loads.
TEST(InputUnits, EachWarningOnce) {
    TempDir dir;
    copyInputSet(bigWood, dir.path());
    // The right bank beyond the channel zone's right limit: a warning of the section.
    writeFile(dir.file("crosssection2.dat"), "Zones\nzones -1.0 12.0 0.33528 12.4358\n");
    writeFile(dir.file("samples.txt"),
              written("Q load", valuesOf(bigWood + "/samples.txt"), {1.0, 1.0}));
    const std::string samplesWarning = "warning: " + dir.file("samples.txt") +
                                       ", line 1: the load column \"load\" names no unit; the "
                                       "loads are read in kg/s";
    const std::string sectionWarning =
        "warning: crosssection2.dat: the right bank of the main channel (value 4 after the label, "
        "12.4358 m) lies outside the channel zone, which runs from -1 m to 12 m";
    const std::string flows = " --flows '" + bigWood + "/daily-discharge-13135500.csv'";
    const std::string samples = " --samples '" + dir.file("samples.txt") + "'";
    const std::string gaugings = " --gaugings '" + bigWood + "/gaugings.txt'";
    const std::string out = " --out '" + dir.file("out") + "'";
    const std::string page = " --out '" + dir.file("out/report.html") + "'";
    const std::string section = " '" + dir.path() + "'";
    const std::string arguments[] = {
        "fit" + gaugings + samples + out + section,
        "yield --quiet" + flows + samples + out + section,
        "yield --quiet" + flows + samples + " --bootstrap 5" + out + section,
        "yield --quiet" + flows + samples + gaugings + " --bootstrap 5" + out + section,
        "report" + flows + samples + gaugings + page + section,
        "report" + flows + samples + gaugings + " --bootstrap 5" + page + section,
    };
    for (const std::string& a : arguments) {
        SCOPED_TRACE(a);
        const Command run = runTallorn(a, dir);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(linesOf(run.err, samplesWarning), 1u) << run.err;
        EXPECT_EQ(linesOf(run.err, sectionWarning), 1u) << run.err;
    }
}

// Refusals with the file and the line (exit 1), and what --accept-units takes as read.
TEST(InputUnits, RefusedWithTheFileAndTheLine) {
    const struct {
        const char* name;
        const char* file;
        std::string text;
        std::string arguments; // FILE stands for the file written, DIR for the section
        std::string message;   // after the file's path
        int acceptedStatus;    // with --accept-units; -1 when it changes nothing
    } cases[] = {
        {"grain sizes in m without a unit", "grains.txt",
         "size percent_finer\n0.000125 0\n0.002 12\n0.064 60\n0.195 100\n",
         "run --quiet --grain-sizes FILE --out DIR/out DIR",
         ", line 2: a grain size of 0.000125 mm is finer than 0.01 mm", 1},
        {"a sample load in t/d read as kg/s", "samples.txt",
         "discharge_m3s bedload_kg_s\n6.03 0.5\n42.05 1500\n",
         "fit --gaugings DIR/gaugings.txt --samples FILE --out DIR/out DIR",
         ", line 3: a load of 1500 kg/s at 42.05 m3/s, more than 1000 kg/s", 0},
        {"a calibration's D84 in m on a gravel bed", "fit-calibration.csv",
         "law,formula,calibration,k_main,d84_mm,grain_sizes_file,factor,scale,a,b,at_bound,"
         "smearing_factor,samples,measured_zeros,groups,smallest_sampled_discharge_m3s,"
         "largest_sampled_discharge_m3s,within_factor_2_in,within_factor_10_in,"
         "median_log10_ratio_in,rms_log10_ratio_in,within_factor_2_out,within_factor_10_out,"
         "median_log10_ratio_out,rms_log10_ratio_out\n"
         "vpe,mpm,factor,,0.184,,0.5,,,,no,,30,0,10,6,30,,,,,,,,0.3\n",
         "yield --quiet --flows DIR/daily-discharge-13135500.csv --calibration FILE --out DIR/out "
         "DIR",
         ", line 2: d84_mm 0.184 of the calibration \"vpe/mpm/factor\" is read in mm: a D84 of "
         "0.184 mm is silt, below the dm of 136 mm of the flow data; write D84 in mm",
         0},
        {"a decimal comma in a comma-separated record", "flows.csv",
         "Date,Q_cms\n2013-01-01,3.5\n2013-01-02,3,14\n",
         "yield --quiet --flows FILE --out DIR/out DIR",
         ", line 3: decimal comma in \"3,14\": write numbers with a decimal point", -1},
        {"swapped date and discharge columns", "flows.csv", "Disch_cfs,Date\n35,2013-01-01\n",
         "yield --quiet --flows FILE --out DIR/out DIR",
         ", line 1: the column \"Date\" (column 2) looks like the date column", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        copyInputSet(bigWood, dir.path());
        const std::string file = dir.file(c.file);
        writeFile(file, c.text);
        std::string arguments = c.arguments;
        for (const auto& [mark, value] : {std::pair<std::string, std::string>{"FILE", file},
                                          std::pair<std::string, std::string>{"DIR", dir.path()}}) {
            for (auto at = arguments.find(mark); at != std::string::npos;
                 at = arguments.find(mark, at + value.size())) {
                arguments.replace(at, mark.size(), value);
            }
        }
        const Command run = runTallorn(arguments, dir);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(file + c.message), std::string::npos) << run.err;
        EXPECT_EQ(look(dir.file("out")).kind, Found::absent);
        if (c.acceptedStatus >= 0) {
            const Command accepted = runTallorn(arguments + " --accept-units", dir);
            EXPECT_EQ(accepted.err.find(file + c.message), std::string::npos) << accepted.err;
            if (c.acceptedStatus == 0) {
                EXPECT_EQ(accepted.status, 0) << accepted.err;
            }
        }
    }
}

// A byte-order mark on files without a header keeps their first line; a long value in a message
// is cut, and a line over 1 MiB refused, the messages short.
TEST(InputUnits, ByteOrderMarksAndLongValues) {
    TempDir dir;
    copyInputSet(bigWood, dir.path());
    const auto samples = valuesOf(bigWood + "/samples.txt");
    std::string plain = written("", samples, {1.0, 1.0});
    plain.erase(0, 1); // no header line
    writeFile(dir.file("bom.txt"), "\xEF\xBB\xBF" + plain);
    const std::string gaugings = "--gaugings '" + bigWood + "/gaugings.txt' ";
    const Command bom = runTallorn("fit " + gaugings + "--samples '" + dir.file("bom.txt") +
                                       "' --out '" + dir.file("bom") + "' '" + dir.path() + "'",
                                   dir);
    ASSERT_EQ(bom.status, 0) << bom.err;
    EXPECT_EQ(column(dir.file("bom/fit-samples.csv"), "measured_kg_s").size(), samples.size());

    const struct {
        const char* name;
        std::size_t length;
        const char* said;
    } tokens[] = {
        {"a date of 200,000 characters", 200000, "...\" (200000 characters) is not a date"},
        {"a line of 10 MB", 10000000, ", line 3: the line is longer than 1048576 bytes (1 MiB)"},
    };
    for (const auto& t : tokens) {
        SCOPED_TRACE(t.name);
        writeFile(dir.file("long.csv"),
                  "Date,Q_cms\n2013-01-01,1\n" + std::string(t.length, '7') + ",1\n");
        const Command run =
            runTallorn("yield --quiet --flows '" + dir.file("long.csv") + "' --out '" +
                           dir.file("long") + "' '" + dir.path() + "'",
                       dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(t.said), std::string::npos) << run.err.substr(0, 400);
        EXPECT_LT(run.err.size(), 600u);
    }
}

} // namespace
} // namespace tallorn::e2e
