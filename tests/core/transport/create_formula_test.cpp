/*
 * Checks how a bedload formula is picked by text and built. A quoted keyword or a bare slug leads
 * to an entry of formulaTable, and createFormula turns that entry into an object. The last test
 * ties both lookups and the message texts to the same table.
 */
#include "core/transport/formula_table.hpp"
#include "core/transport/formulas.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tallorn {
namespace {

// The keyword decides the class and its critical Shields parameter; it is compared whole,
// case-sensitive, quote characters included.
TEST(CreateFormula, EachKeywordMakesItsFormula) {
    struct Row {
        const char* key;
        double thetaCr;
        // A dynamic_cast to the wrong class gives null, so each row accepts its own class or one
        // derived from it.
        bool (*isClass)(const Bedload*);
    };
    const Row rows[] = {
        {"\"MPM\"", 0.047, [](const Bedload* b) { return dynamic_cast<const MPM*>(b) != nullptr; }},
        {"\"VAW\"", 0.04917,
         [](const Bedload* b) { return dynamic_cast<const VAW*>(b) != nullptr; }},
        {"\"S&J\"", 0.05, [](const Bedload* b) { return dynamic_cast<const S_J*>(b) != nullptr; }},
        {"\"Rickenmann\"", 0.05,
         [](const Bedload* b) { return dynamic_cast<const Rickenmann*>(b) != nullptr; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        const FormulaInfo* info = findFormula(row.key);
        // Stops here on a failed lookup, since info is dereferenced next.
        ASSERT_NE(info, nullptr);
        const auto formula = createFormula(*info);
        ASSERT_NE(formula, nullptr);
        EXPECT_TRUE(row.isClass(formula.get()));
        EXPECT_EQ(formula->thetaCr, row.thetaCr);
        EXPECT_EQ(formula->thetaCrD, 0.0);
        EXPECT_EQ(formula->QG0, 0.0);
        EXPECT_EQ(formula->QGD, 0.0);
    }
}

TEST(FindFormula, NearMissesNameNoFormula) {
    // Quotes, case and blanks all count: "MPM" without its quote characters finds nothing.
    const char* const misses[] = {"MPM",       "\"mpm\"",  "mpm",      "\"S&J",
                                  "\"S&J \"",  "\"VAW\"x", " \"VAW\"", "\"rickenmann\"",
                                  "\"MPM\"\"", ""};
    for (const char* key : misses) {
        // The brackets make leading and trailing blanks and the empty key visible in a failure
        // message.
        SCOPED_TRACE(std::string("key [") + key + "]");
        EXPECT_EQ(findFormula(key), nullptr);
    }
}

} // namespace
} // namespace tallorn

namespace tallorn {
namespace {

// The table is the one list of formulas: keywords, slugs and the message text agree with it.
TEST(FormulaTable, SlugsAndChoicesFollowTheTable) {
    EXPECT_EQ(keywordChoices(), "\"MPM\", \"VAW\", \"S&J\" or \"Rickenmann\"");
    EXPECT_EQ(slugChoices(), "mpm, vaw, sj or rickenmann");
    for (const FormulaInfo& f : formulaTable) {
        SCOPED_TRACE(f.name);
        // Comparing addresses demands the table's own entry, so a slug used twice would fail for
        // one of its entries.
        EXPECT_EQ(findFormulaBySlug(f.slug), &f);
        EXPECT_EQ(&formulaInfo(f.id), &f);
    }
    EXPECT_EQ(findFormulaBySlug("MPM"), nullptr);
}

} // namespace
} // namespace tallorn
