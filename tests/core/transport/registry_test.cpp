#include "core/transport/formula.hpp"
#include "core/transport/registry.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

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
        std::vector<Input> inputs;
        bool ratesLackVelocity, needsSection;
    };
    const Row rows[] = {
        {"\"MPM\"", &mpmFormula, "mpm", 0.047, 0.047, 0.047, ExtraValues::none, {}, false, false},
        {"\"VAW\"",
         &vawFormula,
         "vaw",
         0.04917,
         0.04917,
         0.04917,
         ExtraValues::none,
         {},
         false,
         false},
        {"\"S&J\"",
         &sjFormula,
         "sj",
         0.05,
         0.05,
         0.05,
         ExtraValues::d30AndReposeAngle,
         {Input::d30, Input::reposeAngle},
         true,
         false},
        // Van Rijn's fit: 0.055 above D* = 150, 0.24 / D* up to D* = 4.
        {"\"Rickenmann\"",
         &rickenmannFormula,
         "rickenmann",
         0.05,
         0.055,
         0.24 / 2,
         ExtraValues::d30AndDStarGrain,
         {Input::d30, Input::dStarGrain},
         false,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        const FormulaInfo* info = findFormula(row.key);
        ASSERT_EQ(info, row.formula);
        EXPECT_STREQ(releaseKeywordOf(*info), row.key);
        EXPECT_STREQ(info->slug, row.slug);
        EXPECT_EQ(info->criticalShields, row.criticalShields);
        ASSERT_NE(info->critical, nullptr);
        EXPECT_NEAR(info->critical(*info, gravel(), 0.01), row.criticalOfGravel, 1e-12);
        EXPECT_NEAR(info->critical(*info, fineSand(), 0.01), row.criticalOfFineSand, 1e-12);
        ASSERT_NE(findReleaseKeyword(row.key), nullptr);
        EXPECT_EQ(findReleaseKeyword(row.key)->extras, row.extras);
        std::vector<Input> inputs;
        for (const FormulaInput& input : info->inputs) {
            inputs.push_back(input.value);
            // What the row reads, a flow-data file of its keyword carries.
            EXPECT_TRUE(flowDataCarries(row.key, input.value)) << input.name;
        }
        EXPECT_EQ(inputs, row.inputs);
        EXPECT_EQ(info->ratesLackVelocity, row.ratesLackVelocity);
        EXPECT_EQ(info->needsSection, row.needsSection);
        EXPECT_TRUE(isColour(info->colour)) << (info->colour ? info->colour : "(none)");
        ASSERT_NE(info->name, nullptr);
        EXPECT_GT(std::strlen(info->name), 0u);
        ASSERT_NE(info->reference, nullptr);
        EXPECT_GT(std::strlen(info->reference), 0u);
        EXPECT_NE(info->rate, nullptr);
    }
}

// What a flow-data file carries follows its keyword: d30 with the two formulas that read it, the
// angle of repose with S&J's, the grain size of D* with Rickenmann's, never a surface curve.
TEST(Registry, FlowDataCarriesWhatItsKeywordReads) {
    struct Case {
        const char* key;
        bool d30, repose, dStar;
    };
    const Case cases[] = {
        {"\"MPM\"", false, false, false},      {"\"VAW\"", false, false, false},
        {"\"S&J\"", true, true, false},        {"\"Rickenmann\"", true, false, true},
        {"\"Einstein\"", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(flowDataCarries(c.key, Input::d30), c.d30);
        EXPECT_EQ(flowDataCarries(c.key, Input::reposeAngle), c.repose);
        EXPECT_EQ(flowDataCarries(c.key, Input::dStarGrain), c.dStar);
        EXPECT_FALSE(flowDataCarries(c.key, Input::surfaceCurve));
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

// The release programs' keywords are their own fixed list, each naming one row by its slug; the
// registry's order is the one list of formulas: the rows of two beds before those of the surface,
// each slug finding its row and listed in that order in the message, no keyword naming a formula
// of the surface (which no flow-data file can carry) and every row told apart by its colour.
TEST(FormulaTable, KeywordsAreFixedAndSlugsFollowTheRows) {
    EXPECT_EQ(keywordChoices(), "\"MPM\", \"VAW\", \"S&J\" or \"Rickenmann\"");
    const std::pair<const char*, const FormulaInfo*> keywords[] = {
        {"\"MPM\"", &mpmFormula},
        {"\"VAW\"", &vawFormula},
        {"\"S&J\"", &sjFormula},
        {"\"Rickenmann\"", &rickenmannFormula}};
    ASSERT_EQ(std::size(releaseKeywords), std::size(keywords));
    for (std::size_t i = 0; i < std::size(keywords); ++i) {
        EXPECT_STREQ(releaseKeywords[i].keyword, keywords[i].first);
        EXPECT_EQ(findFormulaBySlug(releaseKeywords[i].slug), keywords[i].second);
    }

    const std::vector<const FormulaInfo*>& all = allFormulas();
    ASSERT_EQ(all.size(), twoBedFormulas().size() + surfaceFormulas().size());
    std::set<std::string> colours;
    std::set<std::string> slugs;
    std::string listed;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const FormulaInfo* f = all[i];
        SCOPED_TRACE(f->slug);
        const bool twoBeds = i < twoBedFormulas().size();
        EXPECT_EQ(f,
                  twoBeds ? twoBedFormulas()[i] : surfaceFormulas()[i - twoBedFormulas().size()]);
        EXPECT_EQ(f->beds, twoBeds ? Beds::bareAndArmour : Beds::surface);
        EXPECT_EQ(findFormulaBySlug(f->slug), f);
        EXPECT_EQ(findFormulaByName(f->name), f);
        if (const char* keyword = releaseKeywordOf(*f); keyword != nullptr) {
            EXPECT_EQ(findFormula(keyword), f);
            EXPECT_TRUE(twoBeds) << "a keyword names a formula of the surface";
        }
        EXPECT_EQ(reads(*f, Input::surfaceCurve), !twoBeds);
        colours.insert(f->colour);
        slugs.insert(f->slug);
        listed += (i == 0 ? "" : i + 1 == all.size() ? " or " : ", ") + std::string(f->slug);
    }
    EXPECT_EQ(slugChoices(), listed);
    EXPECT_EQ(colours.size(), all.size());
    EXPECT_EQ(slugs.size(), all.size());
    for (const char* name :
         {"mpm", "vaw", "sj", "rickenmann", "wc2003", "parker1990", "recking2013"}) {
        EXPECT_NE(findFormulaBySlug(name), nullptr) << name;
    }
    for (const char* miss : {"MPM", "S&J", "\"sj\"", "Rickenmann", " mpm", "", "WC2003"}) {
        SCOPED_TRACE(std::string("slug [") + miss + "]");
        EXPECT_EQ(findFormulaBySlug(miss), nullptr);
    }
}

// A slug or a name of the registry is no release keyword, quoted or not, unless it is one of the
// release list.
TEST(FindFormula, NoRowOutsideTheReleaseListIsAKeyword) {
    for (const FormulaInfo* f : allFormulas()) {
        SCOPED_TRACE(f->slug);
        const char* keyword = releaseKeywordOf(*f);
        for (const std::string& text : {std::string(f->slug), "\"" + std::string(f->slug) + "\"",
                                        std::string(f->name), "\"" + std::string(f->name) + "\""}) {
            if (keyword == nullptr || text != keyword) {
                EXPECT_EQ(findFormula(text), nullptr) << text;
            }
        }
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
