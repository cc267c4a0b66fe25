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

// The formulas of grain-size mixtures: they read a surface grain-size curve, which flow-data
// files do not carry, and compute the surface as their one bed.
extern const FormulaInfo wilcockCroweFormula;
extern const FormulaInfo parkerFormula;
extern const FormulaInfo reckingFormula;

// Every formula of a flow-data file, in the order in which messages and tables list them.
inline const std::array<const FormulaInfo*, 4> formulaTable = {&mpmFormula, &vawFormula, &sjFormula,
                                                               &rickenmannFormula};
// The formulas of mixtures, in the order in which tables list them after those of formulaTable.
inline const std::array<const FormulaInfo*, 3> mixtureFormulaTable = {
    &wilcockCroweFormula, &parkerFormula, &reckingFormula};

// The formula whose keyword is `key`, compared whole and case-sensitive, quote characters
// included; nullptr when it names none.
const FormulaInfo* findFormula(const std::string& key);
// The formula whose slug is `slug` ("mpm", "vaw", "sj", "rickenmann", "wc2003", "parker1990",
// "recking2013"); nullptr when none.
const FormulaInfo* findFormulaBySlug(const std::string& slug);

// The formula that `text` names by its slug or its name, either in any case ("MPM", "wc2003",
// "Wilcock-Crowe 2003"); nullptr when none.
const FormulaInfo* findFormulaByName(const std::string& text);

// The keywords for a message: "MPM", "VAW", "S&J" or "Rickenmann" with their quotes.
std::string keywordChoices();
// The slugs for a message: mpm, vaw, sj, rickenmann, wc2003, parker1990 or recking2013.
std::string slugChoices();

} // namespace tallorn
