#pragma once

#include "core/transport/formula.hpp"

#include <array>
#include <string>

namespace tallorn {

// The formulas, each defined in its own file beside this one.
extern const FormulaInfo mpmFormula;
extern const FormulaInfo vawFormula;
extern const FormulaInfo sjFormula;
extern const FormulaInfo rickenmannFormula;

// Every formula, in the order in which messages and tables list them.
inline const std::array<const FormulaInfo*, 4> formulaTable = {&mpmFormula, &vawFormula, &sjFormula,
                                                               &rickenmannFormula};

// The formula whose keyword is `key`, compared whole and case-sensitive, quote characters
// included; nullptr when it names none.
const FormulaInfo* findFormula(const std::string& key);
// The formula whose slug is `slug` ("mpm", "vaw", "sj", "rickenmann"); nullptr when none.
const FormulaInfo* findFormulaBySlug(const std::string& slug);

// The keywords for a message: "MPM", "VAW", "S&J" or "Rickenmann" with their quotes.
std::string keywordChoices();
// The slugs for a message: mpm, vaw, sj or rickenmann.
std::string slugChoices();

} // namespace tallorn
