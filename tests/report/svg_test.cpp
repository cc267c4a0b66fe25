#include "report/svg.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallorn::report {
namespace {

// Expected ticks are worked by hand from the rule: step = the smallest of 1, 2, 5 x 10^k that
// is at least (hi - lo) / 6, the axis rounded out to multiples of the step. Tick values are
// compared exactly: each is an integer times the mantissa scaled once by a power of ten, so it
// must be the double nearest to the decimal written here.
struct TickCase {
    const char* name;
    double lo, hi;
    double step;
    int decimals;
    std::vector<double> values;
    std::vector<std::string> labels;
};

TEST(RoundTicks, StepsOfOneTwoFiveAndAxisRoundedOut) {
    const TickCase cases[] = {
        // 1/6 = 0.167 -> 0.2
        {"[0, 1]",
         0.0,
         1.0,
         0.2,
         1,
         {0, 0.2, 0.4, 0.6, 0.8, 1.0},
         {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
        // 0.074/6 = 0.0123 -> 0.02, axis [0, 0.1]
        {"[0.013, 0.087]",
         0.013,
         0.087,
         0.02,
         2,
         {0, 0.02, 0.04, 0.06, 0.08, 0.1},
         {"0.00", "0.02", "0.04", "0.06", "0.08", "0.10"}},
        // 7.75/6 = 1.29 -> 2, axis [-4, 6]
        {"[-2.7, 5.05]", -2.7, 5.05, 2, 0, {-4, -2, 0, 2, 4, 6}, {"-4", "-2", "0", "2", "4", "6"}},
        // 816.3/6 = 136 -> 200, axis [0, 1000]
        {"[0, 816.3]",
         0.0,
         816.3,
         200,
         0,
         {0, 200, 400, 600, 800, 1000},
         {"0", "200", "400", "600", "800", "1000"}},
        // 0.6/6 = 0.1 -> 0.1; 3 x 0.1 must be the double 0.3, not 0.30000000000000004
        {"[0, 0.6]",
         0.0,
         0.6,
         0.1,
         1,
         {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6},
         {"0.0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6"}},
        // zero width: 5 +/- 10^0 = [4, 6], 2/6 = 0.333 -> 0.5
        {"[5, 5]", 5.0, 5.0, 0.5, 1, {4, 4.5, 5, 5.5, 6}, {"4.0", "4.5", "5.0", "5.5", "6.0"}},
        // zero width at zero: [-1, 1] -> 0.5; -0 prints as 0
        {"[0, 0]", 0.0, 0.0, 0.5, 1, {-1, -0.5, 0, 0.5, 1}, {"-1.0", "-0.5", "0.0", "0.5", "1.0"}},
        // reversed bounds are the same range; 1200/6 = 200 exactly stays 200
        {"[1200, 0]",
         1200.0,
         0.0,
         200,
         0,
         {0, 200, 400, 600, 800, 1000, 1200},
         {"0", "200", "400", "600", "800", "1000", "1200"}},
    };
    for (const TickCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Ticks t = roundTicks(c.lo, c.hi);
        EXPECT_EQ(t.step, c.step);
        EXPECT_EQ(t.decimals, c.decimals);
        ASSERT_EQ(t.values.size(), c.values.size());
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_EQ(t.values[i], c.values[i]) << "tick " << i;
            EXPECT_EQ(t.label(t.values[i]), c.labels[i]) << "tick " << i;
        }
        EXPECT_EQ(t.axisLo, c.values.front());
        EXPECT_EQ(t.axisHi, c.values.back());
    }
}

TEST(EscapeXml, ReservedCharactersBecomeEntities) {
    const struct {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"plain text 1.5 m", "plain text 1.5 m"},
        {"Q < 5", "Q &lt; 5"},
        {"\"S&J\"", "&quot;S&amp;J&quot;"},
        {"a > b & it's", "a &gt; b &amp; it&apos;s"},
        {"&amp;", "&amp;amp;"}, // an entity in the input is text, escaped again
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(escapeXml(c.text), c.escaped);
    }
}

// Every text the caller hands to a figure ends up escaped in the SVG.
TEST(Figure, EscapesTitlesAndLegendLabels) {
    const std::string label = "Q < 5 & \"k\" > 2";
    const std::string escaped = "Q &lt; 5 &amp; &quot;k&quot; &gt; 2";
    Figure fig("f", 400, 200, label);
    fig.setX(0, 1, label);
    fig.setY(0, 1, label);
    fig.band(0.2, 0.4, palette::orange, label);
    fig.verticalLabel(0.5, label, palette::black);
    fig.legend({label, Stroke{}, true, false, ""});
    const std::string svg = fig.svg();
    EXPECT_EQ(svg.find(label), std::string::npos);
    std::size_t count = 0;
    for (std::size_t at = svg.find(escaped); at != std::string::npos;
         at = svg.find(escaped, at + 1)) {
        ++count;
    }
    // <title>, the drawn title, two axis titles, the band caption, the vertical label, the legend
    EXPECT_EQ(count, 7u);
}

} // namespace
} // namespace tallorn::report

namespace tallorn::report {
namespace {

// Text from a file saved in Latin-1 ("H\xf6he"), a cut multi-byte sequence, an overlong form and
// a control character become U+FFFD; well-formed UTF-8 passes through unchanged.
TEST(EscapeXml, ReplacesWhatIsNotWellFormedUtf8) {
    const std::string replacement = "\xEF\xBF\xBD";
    EXPECT_EQ(escapeXml("H\xf6he"), "H" + replacement + "he");
    EXPECT_EQ(escapeXml("H\xc3\xb6he & <x>"), "H\xc3\xb6he &amp; &lt;x&gt;");
    EXPECT_EQ(escapeXml("end \xe2\x82"), "end " + replacement + replacement);
    EXPECT_EQ(escapeXml("\xc0\xaf"), replacement + replacement);
    EXPECT_EQ(escapeXml(std::string("a\x01"
                                    "b")),
              "a" + replacement + "b");
    EXPECT_EQ(escapeXml("\xf0\x9f\x8c\x8a"), "\xf0\x9f\x8c\x8a");
}

} // namespace
} // namespace tallorn::report
