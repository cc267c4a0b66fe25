// tallorn report --flows end to end on the Big Wood River example with the gauge's daily record:
// a well-formed page that holds the section of the loads over the record, with the same mean
// annual loads as tallorn yield gives on the same record.
//
// The record is the USGS daily mean discharge of the Big Wood River near Ketchum, Idaho (gauge
// 13135500), public domain, republished in the USGS wrv R package under CC0.
#include "apps/tallorn/report_command.hpp"
#include "apps/tallorn/yield_command.hpp"

#include <gtest/gtest.h>

#include <cctype>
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

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether `text` is one well-formed XML element after an optional DOCTYPE: tags nest and match,
// attributes are quoted and not repeated, and every & starts an entity. `problem` says where
// it is not.
bool wellFormed(const std::string& text, std::string& problem) {
    std::vector<std::string> open;
    bool rootSeen = false;
    std::size_t i = 0;
    const auto fail = [&](const std::string& what) {
        problem = what + " at byte " + std::to_string(i);
        return false;
    };
    const auto isName = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '-' ||
               c == '_' || c == '.';
    };
    while (i < text.size()) {
        if (text[i] == '&') {
            const std::size_t end = text.find(';', i);
            const std::string entity =
                end == std::string::npos ? "" : text.substr(i + 1, end - i - 1);
            const bool named = entity == "amp" || entity == "lt" || entity == "gt" ||
                               entity == "quot" || entity == "apos";
            if (!named && (entity.size() < 2 || entity[0] != '#')) {
                return fail("a bare &");
            }
            i = end + 1;
            continue;
        }
        if (text[i] != '<') {
            if (open.empty() && std::isspace(static_cast<unsigned char>(text[i])) == 0) {
                return fail("text outside the root element");
            }
            ++i;
            continue;
        }
        if (text.compare(i, 4, "<!--") == 0) {
            const std::size_t end = text.find("-->", i);
            if (end == std::string::npos) {
                return fail("an unclosed comment");
            }
            i = end + 3;
            continue;
        }
        if (text.compare(i, 2, "<!") == 0 || text.compare(i, 2, "<?") == 0) {
            if (!open.empty() || rootSeen) {
                return fail("a declaration inside the document");
            }
            i = text.find('>', i) + 1;
            continue;
        }
        const bool closing = text[i + 1] == '/';
        std::size_t j = i + (closing ? 2 : 1);
        const std::size_t nameStart = j;
        while (j < text.size() && isName(text[j])) {
            ++j;
        }
        const std::string name = text.substr(nameStart, j - nameStart);
        if (name.empty()) {
            return fail("a tag without a name");
        }
        if (closing) {
            if (open.empty() || open.back() != name) {
                return fail("</" + name + "> closes " + (open.empty() ? "nothing" : open.back()));
            }
            open.pop_back();
            i = text.find('>', j) + 1;
            continue;
        }
        if (open.empty() && rootSeen) {
            return fail("a second root element");
        }
        std::map<std::string, bool> attributes;
        while (true) {
            while (j < text.size() && std::isspace(static_cast<unsigned char>(text[j])) != 0) {
                ++j;
            }
            if (j >= text.size()) {
                return fail("an unclosed tag <" + name);
            }
            if (text[j] == '>' || text.compare(j, 2, "/>") == 0) {
                break;
            }
            const std::size_t attributeStart = j;
            while (j < text.size() && isName(text[j])) {
                ++j;
            }
            const std::string attribute = text.substr(attributeStart, j - attributeStart);
            if (attribute.empty() || j + 1 >= text.size() || text[j] != '=' ||
                (text[j + 1] != '"' && text[j + 1] != '\'')) {
                return fail("an attribute that is not name=\"value\" in <" + name);
            }
            if (!attributes.emplace(attribute, true).second) {
                return fail("the attribute " + attribute + " twice in <" + name);
            }
            const std::size_t end = text.find(text[j + 1], j + 2);
            if (end == std::string::npos ||
                text.substr(j + 2, end - j - 2).find('<') != std::string::npos) {
                return fail("an unclosed attribute value in <" + name);
            }
            j = end + 1;
        }
        rootSeen = true;
        if (text[j] == '>') {
            open.push_back(name);
            i = j + 1;
        } else {
            i = j + 2;
        }
    }
    if (!open.empty()) {
        return fail("<" + open.back() + "> is not closed");
    }
    return rootSeen || fail("no root element");
}

// The checker itself, on pages that are and are not well-formed.
TEST(WellFormed, TellsWellFormedFromBrokenPages) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"<!DOCTYPE html>\n<html><p a=\"1\" b='2'>x &amp; y &#160;</p><br/></html>\n", true},
        {"<html><p>x</html>", false},
        {"<html><p a=\"1\" a=\"2\"/></html>", false},
        {"<html>a & b</html>", false},
        {"<html><p a=1/></html>", false},
        {"<html/><html/>", false},
        {"<html><svg>", false},
    };
    for (const auto& c : cases) {
        std::string problem;
        EXPECT_EQ(wellFormed(c.text, problem), c.ok) << c.text << ": " << problem;
    }
}

struct Captured {
    int status = -1;
    std::string out;
    std::string err;
};

template <typename Command> Captured runCaptured(const Command& command) {
    std::ostringstream out;
    std::ostringstream err;
    std::streambuf* const oldOut = std::cout.rdbuf(out.rdbuf());
    std::streambuf* const oldErr = std::cerr.rdbuf(err.rdbuf());
    Captured run;
    run.status = command.execute();
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// The mean annual bare-bed load of each formula in yield-summary.csv.
std::map<std::string, std::string> meanAnnualBare(const std::string& summary) {
    std::map<std::string, std::string> loads;
    std::istringstream lines(summary);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) {
            fields.push_back(cell);
        }
        if (fields.size() > 2 && fields[1] == "bare") {
            loads[fields[0]] = fields[2];
        }
    }
    return loads;
}

TEST(ReportFlows, BigWoodRiverPageHoldsTheFlowRecordSection) {
    const fs::path work =
        fs::temp_directory_path() / ("tallorn-report-flows-" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    const std::string example = std::string(TALLORN_EXAMPLES_DIR) + "/big-wood-river";

    tallorn::cli::ReportCommand report;
    report.directory = example;
    report.record.flows = TALLORN_BIG_WOOD_FLOWS;
    report.out = (work / "report.html").string();
    const Captured reported = runCaptured(report);
    ASSERT_EQ(reported.status, 0) << reported.err;
    const std::string page = readFile(report.out);

    std::string problem;
    EXPECT_TRUE(wellFormed(page, problem)) << problem;
    EXPECT_NE(page.find("<h2 id=\"flow-record\">Loads over the flow record</h2>"),
              std::string::npos);
    for (const char* figure : {"clip-flow-hydrograph", "clip-flow-capacity", "clip-flow-cumulative",
                               "clip-flow-classes", "clip-flow-years"}) {
        EXPECT_NE(page.find(figure), std::string::npos) << figure;
    }
    // The record's span and its gaps as the gauge file holds them: 2011-04-21 to 2015-01-07.
    EXPECT_NE(page.find("runs from 2011-04-21 to 2015-01-07"), std::string::npos);
    EXPECT_NE(page.find("id=\"effective-discharge\""), std::string::npos);
    EXPECT_NE(page.find("year-bar incomplete"), std::string::npos);

    // The mean annual loads of the page are those that tallorn yield writes for the record.
    tallorn::cli::YieldCommand yield;
    yield.directory = example;
    yield.record.flows = TALLORN_BIG_WOOD_FLOWS;
    yield.out = (work / "yield").string();
    const Captured yielded = runCaptured(yield);
    ASSERT_EQ(yielded.status, 0) << yielded.err;
    const auto loads = meanAnnualBare(readFile(work / "yield" / "yield-summary.csv"));
    ASSERT_FALSE(loads.empty());
    for (const auto& [slug, load] : loads) {
        const std::string key = "data-formula=\"" + slug + "\" data-mean-annual-bare=\"";
        const std::size_t at = page.find(key);
        ASSERT_NE(at, std::string::npos) << slug;
        const std::size_t from = at + key.size();
        const double onPage = std::stod(page.substr(from, page.find('"', from) - from));
        EXPECT_DOUBLE_EQ(onPage, std::stod(load)) << slug;
    }

    // The 2012 flood rises above the survey: the two days above its top discharge carry all of
    // the S&J load, which the summary, the warning of both commands and the page's banner say;
    // --beyond-survey refuse refuses the record before anything is written.
    const std::string summary = readFile(work / "yield" / "yield-summary.csv");
    EXPECT_NE(summary.find(",2,1,33.9"), std::string::npos) << summary;
    for (const Captured* run : {&reported, &yielded}) {
        EXPECT_NE(run->err.find("warning: "), std::string::npos);
        EXPECT_NE(run->err.find("2 days of the record lie above the survey's top discharge"),
                  std::string::npos)
            << run->err;
    }
    EXPECT_NE(page.find("<p class=\"banner\"><b>Read this first:</b>"), std::string::npos);
    EXPECT_NE(yielded.out.find("sj: bare bed"), std::string::npos) << yielded.out;
    EXPECT_NE(yielded.out.find("100 % of the bare-bed load above the survey's top discharge"),
              std::string::npos)
        << yielded.out;
    tallorn::cli::YieldCommand refused = yield;
    refused.out = (work / "refused").string();
    refused.beyondSurvey = "refuse";
    const Captured refusal = runCaptured(refused);
    EXPECT_EQ(refusal.status, 1);
    EXPECT_NE(refusal.err.find("refused (--beyond-survey refuse)"), std::string::npos)
        << refusal.err;
    EXPECT_FALSE(fs::exists(work / "refused"));
    fs::remove_all(work);
}

// A record moved to the section by the ratio of drainage areas: the page names the transfer in a
// banner, and its mean annual loads are those tallorn yield writes for the same transfer.
TEST(ReportFlows, APageOfAMovedRecordSaysHowItWasMoved) {
    const fs::path work =
        fs::temp_directory_path() / ("tallorn-report-moved-" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    const std::string example = std::string(TALLORN_EXAMPLES_DIR) + "/big-wood-river";
    tallorn::cli::ReportCommand report;
    report.directory = example;
    report.record.flows = TALLORN_BIG_WOOD_FLOWS;
    report.record.transfer = "area-ratio=0.5";
    report.out = (work / "report.html").string();
    const Captured reported = runCaptured(report);
    ASSERT_EQ(reported.status, 0) << reported.err;
    const std::string page = readFile(report.out);
    const std::string said = "by the ratio of drainage areas: Q_section = R^E Q_gauge = 0.5 "
                             "Q_gauge (R 0.5, E 1)";
    EXPECT_NE(reported.out.find(said), std::string::npos) << reported.out;
    EXPECT_NE(page.find(said), std::string::npos);

    tallorn::cli::YieldCommand yield;
    yield.directory = example;
    yield.record.flows = TALLORN_BIG_WOOD_FLOWS;
    yield.record.transfer = "area-ratio=0.5";
    yield.out = (work / "yield").string();
    const Captured yielded = runCaptured(yield);
    ASSERT_EQ(yielded.status, 0) << yielded.err;
    const auto loads = meanAnnualBare(readFile(work / "yield" / "yield-summary.csv"));
    ASSERT_FALSE(loads.empty());
    for (const auto& [slug, load] : loads) {
        const std::string key = "data-formula=\"" + slug + "\" data-mean-annual-bare=\"";
        const std::size_t at = page.find(key);
        ASSERT_NE(at, std::string::npos) << slug;
        const std::size_t from = at + key.size();
        EXPECT_DOUBLE_EQ(std::stod(page.substr(from, page.find('"', from) - from)), std::stod(load))
            << slug;
    }
    fs::remove_all(work);
}

} // namespace
