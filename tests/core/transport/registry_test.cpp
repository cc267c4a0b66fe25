#include "core/transport/formula.hpp"
#include "core/transport/registry.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>

namespace tallorn {
namespace {

// Two beds that differ in every value: the reference gravel (dm 30 mm, d90 60 mm, d30 15 mm,
// 35 degrees, dStarGrain 0.03) and a fine sand whose D* = (1.4715e11)^(1/3) dStarGrain is 2.
Bed gravel() {
    return {0.03, 0.06, 0.015, 35 * 3.1415926535897 / 180, 0.03, nullptr};
}
Bed fineSand() {
    return {0.0005, 0.001, 0.0003, 30 * 3.1415926535897 / 180, 0.0007576580394365195 / 2, nullptr};
}

// A colour of the figures: "#" and six hexadecimal digits.
bool isColour(const char* text) {
    if (text == nullptr || std::strlen(text) != 7 || text[0] != '#') {
        return false;
    }
    for (int i = 1; i < 7; ++i) {
        if (std::isxdigit(static_cast<unsigned char>(text[i])) == 0) {
            return false;
        }
    }
    return true;
}

// The keyword names its row; the row carries its critical Shields parameter, the critical value
// it starts from for a bed, what it reads beyond the common values, how the section treats its
// rates, and its colour.
TEST(Registry, EachKeywordNamesItsRow) {
    struct Row {
        const char* key;
        const FormulaInfo* formula;
        const char* slug;
        double criticalShields;
        double criticalOfGravel, criticalOfFineSand;
        ExtraValues extras;
        bool ratesLackVelocity, needsSection;
    };
    const Row rows[] = {
        {"\"MPM\"", &mpmFormula, "mpm", 0.047, 0.047, 0.047, ExtraValues::none, false, false},
        {"\"VAW\"", &vawFormula, "vaw", 0.04917, 0.04917, 0.04917, ExtraValues::none, false, false},
        {"\"S&J\"", &sjFormula, "sj", 0.05, 0.05, 0.05, ExtraValues::d30AndReposeAngle, true,
         false},
        // Van Rijn's fit: 0.055 above D* = 150, 0.24 / D* up to D* = 4.
        {"\"Rickenmann\"", &rickenmannFormula, "rickenmann", 0.05, 0.055, 0.24 / 2,
         ExtraValues::d30AndDStarGrain, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        const FormulaInfo* info = findFormula(row.key);
        ASSERT_EQ(info, row.formula);
        EXPECT_STREQ(info->key, row.key);
        EXPECT_STREQ(info->slug, row.slug);
        EXPECT_EQ(info->criticalShields, row.criticalShields);
        ASSERT_NE(info->critical, nullptr);
        EXPECT_NEAR(info->critical(*info, gravel(), 0.01), row.criticalOfGravel, 1e-12);
        EXPECT_NEAR(info->critical(*info, fineSand(), 0.01), row.criticalOfFineSand, 1e-12);
        EXPECT_EQ(info->extras, row.extras);
        EXPECT_EQ(info->ratesLackVelocity, row.ratesLackVelocity);
        EXPECT_EQ(info->needsSection, row.needsSection);
        EXPECT_TRUE(isColour(info->colour)) << (info->colour ? info->colour : "(none)");
        ASSERT_NE(info->name, nullptr);
        EXPECT_GT(std::strlen(info->name), 0u);
        EXPECT_NE(info->rate, nullptr);
    }
}

// A formula whose critical value does not depend on the bed starts from its tabulated value.
TEST(Registry, TabulatedCriticalIsTheRowsValue) {
    FormulaInfo row = mpmFormula;
    row.criticalShields = 0.0123;
    EXPECT_EQ(tabulatedCritical(row, gravel(), 0.01), 0.0123);
    EXPECT_EQ(tabulatedCritical(row, fineSand(), 0.01), 0.0123);
}

TEST(FindFormula, NearMissesNameNoFormula) {
    const char* const misses[] = {"MPM",       "\"mpm\"",  "mpm",      "\"S&J",
                                  "\"S&J \"",  "\"VAW\"x", " \"VAW\"", "\"rickenmann\"",
                                  "\"MPM\"\"", ""};
    for (const char* key : misses) {
        SCOPED_TRACE(std::string("key [") + key + "]");
        EXPECT_EQ(findFormula(key), nullptr);
    }
}

// The tables are the one list of formulas: their order, keywords, slugs and the message texts
// agree with them; a flow-data keyword never names a formula of mixtures, which no flow-data file
// can carry; and the figures tell all seven formulas apart by colour.
TEST(FormulaTable, SlugsAndChoicesFollowTheTable) {
    EXPECT_EQ(keywordChoices(), "\"MPM\", \"VAW\", \"S&J\" or \"Rickenmann\"");
    EXPECT_EQ(slugChoices(), "mpm, vaw, sj, rickenmann, wc2003, parker1990 or recking2013");
    const FormulaInfo* const order[] = {&mpmFormula, &vawFormula, &sjFormula, &rickenmannFormula};
    const FormulaInfo* const mixtures[] = {&wilcockCroweFormula, &parkerFormula, &reckingFormula};
    ASSERT_EQ(formulaTable.size(), 4u);
    ASSERT_EQ(mixtureFormulaTable.size(), 3u);
    std::set<std::string> colours;
    for (std::size_t i = 0; i < formulaTable.size(); ++i) {
        const FormulaInfo* f = formulaTable[i];
        SCOPED_TRACE(f->name);
        EXPECT_EQ(f, order[i]);
        EXPECT_EQ(findFormulaBySlug(f->slug), f);
        EXPECT_EQ(findFormula(f->key), f);
        EXPECT_EQ(f->beds, Beds::bareAndArmour);
        colours.insert(f->colour);
    }
    for (std::size_t i = 0; i < mixtureFormulaTable.size(); ++i) {
        const FormulaInfo* f = mixtureFormulaTable[i];
        SCOPED_TRACE(f->name);
        EXPECT_EQ(f, mixtures[i]);
        EXPECT_EQ(findFormulaBySlug(f->slug), f);
        EXPECT_EQ(findFormula(f->key), nullptr);
        EXPECT_EQ(f->beds, Beds::surface);
        colours.insert(f->colour);
    }
    EXPECT_EQ(colours.size(), formulaTable.size() + mixtureFormulaTable.size());
    for (const char* miss : {"MPM", "S&J", "\"sj\"", "Rickenmann", " mpm", "", "WC2003"}) {
        SCOPED_TRACE(std::string("slug [") + miss + "]");
        EXPECT_EQ(findFormulaBySlug(miss), nullptr);
    }
}

// The density of the grains each formula moves: VAW's own 2680 kg/m3, quartz at 2650 for the
// others.
TEST(Registry, GrainDensityOfEachRow) {
    EXPECT_EQ(vawFormula.grainDensity, 2680.0);
    for (const FormulaInfo* f : {&mpmFormula, &sjFormula, &rickenmannFormula}) {
        EXPECT_EQ(f->grainDensity, 2650.0) << f->slug;
    }
}

} // namespace
} // namespace tallorn
