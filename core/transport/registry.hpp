#pragma once

#include "core/release_policy.hpp"
#include "core/transport/formula.hpp"

#include <string>
#include <vector>

namespace tallorn {

// The rows of the registry, each defined in its own file beside this one and listed once, in
// core/CMakeLists.txt. Those named here are the ones other parts of the program refer to by row;
// everything else finds a row by its slug.
extern const FormulaInfo mpmFormula;
extern const FormulaInfo vawFormula;
extern const FormulaInfo sjFormula;
extern const FormulaInfo rickenmannFormula;
extern const FormulaInfo wilcockCroweFormula;
extern const FormulaInfo parkerFormula;
extern const FormulaInfo reckingFormula;

// Every formula: those of the bare bed and the armour layer (twoBedFormulas), then those of the
// bed surface (surfaceFormulas), each group in the order of the build's list. Tables, messages
// and figures list the formulas in this order.
const std::vector<const FormulaInfo*>& allFormulas();
// The formulas of the bare bed and the armour layer, from the flow data's grain sizes.
const std::vector<const FormulaInfo*>& twoBedFormulas();
// The formulas of grain-size mixtures: they read a surface grain-size curve, which flow-data
// files do not carry, and compute the surface as their one bed.
const std::vector<const FormulaInfo*>& surfaceFormulas();

// The release keyword `key` of flowData.dat, compared whole and case-sensitive, quote characters
// included; nullptr when it is none.
const ReleaseKeyword* findReleaseKeyword(const std::string& key);
// The formula whose release keyword is `key` (as findReleaseKeyword); nullptr when it names none.
const FormulaInfo* findFormula(const std::string& key);
// The release keyword of `formula`, quote characters included; nullptr for a formula that no
// flow-data file names.
const char* releaseKeywordOf(const FormulaInfo& formula);
// Whether a flow-data file written for the keyword `key` carries `value`.
bool flowDataCarries(const std::string& key, Input value);

// The formula whose slug is `slug`, compared whole and case-sensitive; nullptr when none.
const FormulaInfo* findFormulaBySlug(const std::string& slug);

// The formula that `text` names by its slug or its name, either in any case ("MPM", "wc2003",
// "Wilcock-Crowe 2003"); nullptr when none.
const FormulaInfo* findFormulaByName(const std::string& text);

// The release keywords for a message: "MPM", "VAW", "S&J" or "Rickenmann" with their quotes.
std::string keywordChoices();
// The slugs of every formula for a message, in the registry's order: "mpm, vaw, ... or ...".
std::string slugChoices();
// The slugs of those of `formulas` for which `keep(row)` holds, in their order.
template <typename Keep>
std::vector<std::string> slugsWhere(const std::vector<const FormulaInfo*>& formulas, Keep keep) {
    std::vector<std::string> slugs;
    for (const FormulaInfo* f : formulas) {
        if (keep(*f)) {
            slugs.emplace_back(f->slug);
        }
    }
    return slugs;
}
// `names` joined for a sentence: "a", "a or b", "a, b or c" (with `last` in place of " or ").
std::string listForSentence(const std::vector<std::string>& names, const char* last = " or ");

} // namespace tallorn
