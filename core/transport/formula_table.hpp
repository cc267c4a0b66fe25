#pragma once

#include <array>
#include <string>

namespace tallorn {

enum class FormulaId { mpm, vaw, sj, rickenmann };

// The values a formula reads beyond those that every flow-data file carries (design discharge,
// slope, dm, d90, the two zone roughnesses): they follow its keyword in the file.
enum class ExtraValues {
    none,
    d30AndReposeAngle, // d30 in mm, the angle of repose in degrees
    d30AndDStarGrain,  // d30 in mm, the grain size of the dimensionless grain diameter
};

// One bedload formula as the rest of the program knows it.
struct FormulaInfo {
    FormulaId id;
    const char* key;        // the keyword in "flowData.dat", quote characters included
    const char* name;       // the name shown to people
    const char* slug;       // the prefix of its columns in tables and its value on command lines
    double criticalShields; // the critical Shields parameter it is created with, dimensionless
    ExtraValues extras;
    // The rates per unit width lack the flow velocity (kg/m2): the integration over the section
    // multiplies its totals by the mean velocity.
    bool ratesLackVelocity;
};

// Every formula, in the order in which messages and tables list them.
inline constexpr std::array<FormulaInfo, 4> formulaTable = {{
    {FormulaId::mpm, "\"MPM\"", "MPM", "mpm", 0.047, ExtraValues::none, false},
    {FormulaId::vaw, "\"VAW\"", "VAW", "vaw", 0.04917, ExtraValues::none, false},
    {FormulaId::sj, "\"S&J\"", "S&J", "sj", 0.05, ExtraValues::d30AndReposeAngle, true},
    {FormulaId::rickenmann, "\"Rickenmann\"", "Rickenmann", "rickenmann", 0.05,
     ExtraValues::d30AndDStarGrain, false},
}};

// The formula whose keyword is `key`, compared whole and case-sensitive, quote characters
// included; nullptr when it names none.
const FormulaInfo* findFormula(const std::string& key);
// The formula whose slug is `slug` ("mpm", "vaw", "sj", "rickenmann"); nullptr when none.
const FormulaInfo* findFormulaBySlug(const std::string& slug);
const FormulaInfo& formulaInfo(FormulaId id);

// The keywords for a message: "MPM", "VAW", "S&J" or "Rickenmann" with their quotes.
std::string keywordChoices();
// The slugs for a message: mpm, vaw, sj or rickenmann.
std::string slugChoices();

} // namespace tallorn
