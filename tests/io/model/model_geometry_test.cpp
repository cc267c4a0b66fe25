// One cross-section of a 1-D model's geometry text, on a hand-written file of two sections and a
// bridge, and on short texts that must be refused.

#include "io/model/model_geometry.hpp"
#include "util/error.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tallorn {
namespace {

using ::testing::HasSubstr;

// Reads geometry text into a ModelGeometry with readModelGeometry, then asks importModelSection
// for one section by its station and compares points, banks, Manning's n, unit and warnings. The
// accepted cases use the fixture file, whose path the build supplies as a macro. The refused ones
// use short texts put behind a common head. Each call here opens and parses the file anew, so the
// tests share no state and may run in any order.
ModelGeometry fixture() {
    std::ifstream in(TALLORN_MODEL_FIXTURE);
    return readModelGeometry(in, "two-sections.g01");
}

TEST(ModelGeometry, ReadsTheCrossSectionsAndSkipsTheBridge) {
    const ModelGeometry g = fixture();
    ASSERT_EQ(g.sections.size(), 2U);
    EXPECT_EQ(g.sections[0].river, "Test Creek");
    EXPECT_EQ(g.sections[0].reach, "Upper");
    EXPECT_EQ(g.sections[0].station, "1500");
    EXPECT_EQ(g.sections[1].station, "1400.5");
    // An empty unit is how the geometry reports text without a unit line; the choice of metres is
    // left to the import.
    EXPECT_EQ(g.units, "");
}

// The station is the text handed to the import, blanks included; the numbers are those expected
// back, in the file's own unit.
struct SectionCase {
    const char* station;
    std::vector<double> stations;
    std::vector<double> elevations;
    double bankLeft, bankRight, nLeft, nChannel, nRight;
};

class ImportedAsWritten : public ::testing::TestWithParam<SectionCase> {};

TEST_P(ImportedAsWritten, PointsBanksAndN) {
    const SectionCase& c = GetParam();
    const ModelGeometry g = fixture();
    const ImportedSection s = importModelSection(g, c.station, "");
    // Compared exactly: nothing is converted here, so a parsed 102.5 must be the same double as
    // the literal, and any scaling or rounding shows.
    EXPECT_EQ(s.stations, c.stations);
    EXPECT_EQ(s.elevations, c.elevations);
    EXPECT_EQ(s.bankLeft, c.bankLeft);
    EXPECT_EQ(s.bankRight, c.bankRight);
    EXPECT_EQ(s.nLeft, c.nLeft);
    EXPECT_EQ(s.nChannel, c.nChannel);
    EXPECT_EQ(s.nRight, c.nRight);
    // No unit line and no --units: metres, warned.
    EXPECT_EQ(s.units, "m");
    // Must stop the test when it fails, since the next line reads the first warning.
    ASSERT_EQ(s.warnings.size(), 1U);
    EXPECT_THAT(s.warnings[0], HasSubstr("no unit line"));
}

INSTANTIATE_TEST_SUITE_P(
    TwoSections, ImportedAsWritten,
    ::testing::Values(
        SectionCase{"1500",
                    {0, 10, 20, 25, 30, 40, 50},
                    {105, 102.5, 100, 98.5, 100, 102.5, 106},
                    10,
                    40,
                    0.06,
                    0.035,
                    0.05},
        // Fields touching their neighbour (-12.3456 then 95.51234) and a station given with blanks.
        SectionCase{" 1400.5 ",
                    {-12.3456, 0, 6, 12, 20},
                    {95.51234, 93.2, 91, 93.1, 96},
                    0,
                    12,
                    0.07,
                    0.03,
                    0.07}),
    [](const auto& info) {
        // Index 0 gets the first name and any other index the second, so a third case needs a name
        // of its own: GoogleTest refuses repeated names within a suite.
        return info.index == 0 ? std::string("upstream") : std::string("touching_fields");
    });

// A unit given by the caller settles the question, so no warning is left. Stations, elevations and
// banks are all scaled: the right bank at 40 ft becomes 12.192 m.
TEST(ImportModelSection, FeetAreConverted) {
    const ImportedSection s = importModelSection(fixture(), "1500", "ft");
    EXPECT_TRUE(s.warnings.empty());
    EXPECT_EQ(s.stations.at(1), 10 * 0.3048);
    EXPECT_EQ(s.elevations.at(3), 98.5 * 0.3048);
    EXPECT_EQ(s.bankRight, 40 * 0.3048);
}

TEST(ImportModelSection, AMissingStationIsRefusedWithTheList) {
    try {
        importModelSection(fixture(), "1450", "");
        // Reached only when the import throws nothing; without it, an accepted station would pass
        // unnoticed.
        FAIL() << "accepted";
    } catch (const Failure& f) {
        EXPECT_THAT(f.message(),
                    HasSubstr("no cross-section at river station \"1450\"; the file holds 1500, "
                              "1400.5"));
    }
}

const char* const head = "SI Units\nRiver Reach=R,A\nType RM Length L Ch R = 1 ,7       ,1,1,1\n";

struct RefusalCase {
    const char* name;
    std::string body;
    const char* refusal;
};

class Refused : public ::testing::TestWithParam<RefusalCase> {};

// Both calls stand inside the try because a refusal may come from reading the text or from
// importing the section. The unit is checked only for bodies that can be read.
TEST_P(Refused, NamesWhatIsWrong) {
    std::istringstream in(std::string(head) + GetParam().body);
    try {
        const ModelGeometry g = readModelGeometry(in, "g.g01");
        EXPECT_EQ(g.units, "m");
        importModelSection(g, "7", "");
        FAIL() << "accepted";
    } catch (const Failure& f) {
        EXPECT_THAT(f.message(), HasSubstr(GetParam().refusal));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Refused,
    ::testing::Values(
        RefusalCase{"two_n_in_the_channel",
                    "#Sta/Elev= 4 \n       0      10       5       8      10       8      15      "
                    "10\n#Mann= 4 , 0 , 0 \n       0     .05       0       5     .03       0"
                    "       8     .04       0\n      10     .05       0\nBank Sta=5,10\n",
                    "the main channel has more than one Manning's n, from the stations 5 (n "
                    "0.03), 8 (n 0.04)"},
        RefusalCase{"two_points",
                    "#Sta/Elev= 2 \n       0      10       5       8\n#Mann= 1 , 0 , 0 \n"
                    "       0     .05       0\nBank Sta=0,5\n",
                    "has 2 points; a section needs at least three"},
        RefusalCase{"bad_field",
                    "#Sta/Elev= 3 \n       0      10       5     8.x      10      10\n",
                    "g.g01, line 5: cannot read the #Sta/Elev field at columns 25-32"},
        RefusalCase{"short_block", "#Sta/Elev= 3 \n       0      10       5       8\n",
                    "the file ends inside the #Sta/Elev block: 4 of 6 values read"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tallorn
