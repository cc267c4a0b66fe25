// End to end: `tallorn report` against Tallorn-V3 on the same inputs, in temporary copies of the
// examples and of rejected inputs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string v3Exe = TALLORN_V3_EXE;
const std::string tallornExe = TALLORN_EXE;
const fs::path examplesDir = TALLORN_EXAMPLES_DIR;
const char* const resultFiles[] = {"ratingCurve.cvs", "hydVar.txt", "Bedload-Output.txt"};

struct Outcome {
    int status = -1;
    std::string out;
};

// Runs a shell command with standard input from /dev/null and returns its exit status and
// standard output.
Outcome run(const std::string& command, const fs::path& outFile) {
    const int raw = std::system((command + " </dev/null >'" + outFile.string() + "' 2>&1").c_str());
    Outcome o;
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(outFile);
    std::ostringstream text;
    text << in.rdbuf();
    o.out = text.str();
    return o;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::vector<std::string>> tabRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream fieldsIn(line);
        std::string field;
        while (std::getline(fieldsIn, field, '\t')) {
            fields.push_back(field);
        }
        rows.push_back(fields);
    }
    return rows;
}

// The cells of the body rows of the table with the given id: the text between <td> and </td>.
std::vector<std::vector<std::string>> tableRows(const std::string& html, const std::string& id) {
    std::vector<std::vector<std::string>> rows;
    const std::size_t table = html.find("<table id=\"" + id + "\"");
    if (table == std::string::npos) {
        return rows;
    }
    std::size_t at = html.find("<tbody>", table);
    const std::size_t end = html.find("</tbody>", table);
    while ((at = html.find("<tr>", at)) != std::string::npos && at < end) {
        const std::size_t rowEnd = html.find("</tr>", at);
        std::vector<std::string> cells;
        for (std::size_t c = html.find("<td>", at); c < rowEnd; c = html.find("<td>", c)) {
            const std::size_t close = html.find("</td>", c);
            cells.push_back(html.substr(c + 4, close - c - 4));
            c = close;
        }
        rows.push_back(cells);
        at = rowEnd;
    }
    return rows;
}

// The value of attribute `name` in the element that starts at `element`.
double attribute(const std::string& html, std::size_t element, const std::string& name) {
    const std::size_t tagEnd = html.find('>', element);
    const std::size_t at = html.find(" " + name + "=\"", element);
    if (at == std::string::npos || at > tagEnd) {
        ADD_FAILURE() << "no attribute " << name;
        return 0.0;
    }
    return std::strtod(html.c_str() + at + name.size() + 3, nullptr);
}

std::string sixDigits(double v) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << v;
    return out.str();
}

class ReportRun : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("tallorn-report-e2e-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override {
        if (!HasFailure()) {
            fs::remove_all(root);
        }
    }
    fs::path copyExample(const std::string& name, const std::string& as) {
        const fs::path dir = root / as;
        fs::create_directories(dir);
        for (const char* f : {"flowData.dat", "crosssection1.dat", "crosssection2.dat"}) {
            fs::copy_file(examplesDir / name / f, dir / f);
        }
        return dir;
    }
    Outcome runV3(const fs::path& dir) {
        return run("cd '" + dir.string() + "' && '" + v3Exe + "'", root / "v3.out");
    }
    Outcome runReport(const std::string& args) {
        return run("'" + tallornExe + "' report " + args, root / "report.out");
    }
    fs::path root;
};

std::vector<std::string> exampleNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(examplesDir)) {
        if (entry.is_directory()) {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

// For every example, with the release programs' look-up: the report leaves no result file behind
// in a fresh run directory and changes none of Tallorn-V3's, its result table holds
// Bedload-Output.txt cell for cell, and its drawn design water surface lies where hydVar.txt
// puts it.
TEST_F(ReportRun, MatchesTheReleaseResultsOnEveryExample) {
    const std::vector<std::string> names = exampleNames();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const fs::path dir = copyExample(name, name);

        const Outcome first = runReport("--lookup release '" + dir.string() + "'");
        ASSERT_EQ(first.status, 0) << first.out;
        EXPECT_NE(first.out.find((dir / "report.html").string()), std::string::npos) << first.out;
        for (const char* f : resultFiles) {
            EXPECT_FALSE(fs::exists(dir / f)) << f;
        }

        ASSERT_EQ(runV3(dir).status, 0);
        std::vector<std::string> before;
        for (const char* f : resultFiles) {
            before.push_back(readFile(dir / f));
        }
        ASSERT_EQ(runReport("--lookup release '" + dir.string() + "'").status, 0);
        for (std::size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(readFile(dir / resultFiles[i]), before[i]) << resultFiles[i];
        }

        const std::string html = readFile(dir / "report.html");
        auto expected = tabRows(before[2]);
        ASSERT_EQ(expected.size(), 11u); // header and ten discharges
        expected.erase(expected.begin());
        EXPECT_EQ(tableRows(html, "results"), expected);

        // The hydraulics table: a row per discharge, its discharge and the run formula's
        // bare-bed and armour capacity as Bedload-Output.txt prints them (columns 9 and 10).
        const auto hydraulics = tableRows(html, "hydraulics");
        ASSERT_EQ(hydraulics.size(), expected.size());
        for (std::size_t i = 0; i < hydraulics.size(); ++i) {
            ASSERT_GE(hydraulics[i].size(), 11u);
            EXPECT_EQ(hydraulics[i][0], expected[i][0]);
            EXPECT_EQ(hydraulics[i][9], expected[i][1]);
            EXPECT_EQ(hydraulics[i][10], expected[i][3]);
        }
        EXPECT_NE(html.find("<ul id=\"thresholds\">"), std::string::npos);

        const auto hydVar = tabRows(before[1]);
        ASSERT_EQ(hydVar.size(), 3u); // header, left edge, right edge
        const std::size_t design = html.find("id=\"design-water-surface\"");
        ASSERT_NE(design, std::string::npos);
        const std::size_t element = html.rfind('<', design);
        EXPECT_EQ(sixDigits(attribute(html, element, "data-wse")), hydVar[1][0]);
        EXPECT_EQ(sixDigits(attribute(html, element, "data-wse")), hydVar[2][0]);
        EXPECT_EQ(sixDigits(attribute(html, element, "data-left")), hydVar[1][1]);
        EXPECT_EQ(sixDigits(attribute(html, element, "data-right")), hydVar[2][1]);
    }
}

// A rejected input: the report prints what the release program prints and exits 1 as it does,
// and writes no page.
TEST_F(ReportRun, RejectsInputLikeTheReleaseProgram) {
    const struct {
        const char* name;
        const char* file; // replaced in a copy of the MPM example; nullptr: removed
        const char* text;
    } cases[] = {
        {"no flow data", "flowData.dat", nullptr},
        {"no section", "crosssection1.dat", nullptr},
        {"no zone stations", "crosssection2.dat", nullptr},
        {"zero slope", "flowData.dat", "h\nvalues 6.0 0 30 70 20 25 \"MPM\"\n"},
        {"unknown keyword", "flowData.dat", "h\nvalues 6.0 0.5 30 70 20 25 \"mpm\"\n"},
        {"S&J without an angle", "flowData.dat", "h\nvalues 6.0 0.5 30 70 20 25 \"S&J\" 20\n"},
        {"one surveyed point", "crosssection1.dat", "h\nP1 0 0\n"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tag = std::to_string(index++);
        const fs::path releaseDir = copyExample("rosebud-creek", "release-" + tag);
        const fs::path reportDir = copyExample("rosebud-creek", "report-" + tag);
        for (const fs::path& dir : {releaseDir, reportDir}) {
            if (c.text == nullptr) {
                fs::remove(dir / c.file);
            } else {
                std::ofstream(dir / c.file) << c.text;
            }
        }
        const Outcome release = runV3(releaseDir);
        const Outcome report = runReport("'" + reportDir.string() + "'");
        EXPECT_EQ(release.status, 1);
        EXPECT_EQ(report.status, 1);
        EXPECT_FALSE(report.out.empty());
        // The release program's message, on standard error after the command's name and the
        // section folder.
        EXPECT_EQ(report.out, "tallorn: " + reportDir.string() + ": " + release.out);
        EXPECT_FALSE(fs::exists(reportDir / "report.html"));
    }
    // The release program's own fixed message, checked whole.
    const fs::path empty = root / "empty";
    fs::create_directories(empty);
    EXPECT_EQ(runReport("'" + empty.string() + "'").out,
              "tallorn: " + empty.string() + ": Unable to open flowData.dat\n");
}

// With the Big Wood surface curve: its statistics, and at three discharges the curve of the
// surface beside one load curve of each formula of size fractions; the hydraulics table has one
// surface column for each formula of mixtures and the median size of the load of the two fractional
// ones.
TEST_F(ReportRun, GrainSizesOfTheSurfaceAndOfTheLoad) {
    const fs::path dir = copyExample("big-wood-river", "big-wood");
    const fs::path curve = examplesDir / "big-wood-river" / "surface-grain-sizes.txt";
    const Outcome report =
        runReport("'" + dir.string() + "' --grain-sizes '" + curve.string() + "'");
    ASSERT_EQ(report.status, 0) << report.out;
    const std::string page = readFile(dir / "report.html");
    EXPECT_NE(page.find("<table id=\"grain-size-statistics\""), std::string::npos);
    for (const char* id : {"grain-sizes-1", "grain-sizes-2", "grain-sizes-3"}) {
        EXPECT_NE(page.find(id), std::string::npos) << id;
    }
    EXPECT_EQ(page.find("grain-sizes-4"), std::string::npos);
    for (const char* formula : {"Wilcock-Crowe 2003", "Parker 1990"}) {
        SCOPED_TRACE(formula);
        const std::string tag = std::string("data-curve=\"load\" data-formula=\"") + formula + "\"";
        std::size_t count = 0;
        for (auto at = page.find(tag); at != std::string::npos; at = page.find(tag, at + 1)) {
            ++count;
        }
        EXPECT_EQ(count, 3u);
        EXPECT_NE(page.find(std::string("<th>") + formula + " surface</th>"), std::string::npos);
        EXPECT_NE(page.find(std::string("<th>") + formula + " D50 of the load</th>"),
                  std::string::npos);
    }
    EXPECT_NE(page.find("<th>Recking 2013 surface</th>"), std::string::npos);
    EXPECT_EQ(page.find("Recking 2013 D50"), std::string::npos);
    EXPECT_NE(page.find("Recking 2013: none, the formula moves grains at any shear stress"),
              std::string::npos);
}

TEST_F(ReportRun, CommandLine) {
    const Outcome help = runReport("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: tallorn report [OPTIONS] [DIR]"), std::string::npos)
        << help.out;

    const Outcome unknown = runReport("--colour");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.out.find("--colour"), std::string::npos) << unknown.out;

    const Outcome two = runReport("a b");
    EXPECT_EQ(two.status, 2);

    // Without a directory the report reads and writes the current directory.
    const fs::path dir = copyExample("mountain-torrent", "here");
    const Outcome here =
        run("cd '" + dir.string() + "' && '" + tallornExe + "' report", root / "here.out");
    EXPECT_EQ(here.status, 0) << here.out;
    EXPECT_TRUE(fs::exists(dir / "report.html"));
}

} // namespace
