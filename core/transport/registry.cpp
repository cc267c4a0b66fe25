/*
 * Looks formulas up by key, slug or display name and lists the accepted words as text. Key
 * functions search formulaTable alone, while slug and name functions also cover the mixture
 * formulas.
 */
#include "core/transport/registry.hpp"

#include <cctype>
#include <vector>

namespace tallorn {

double tabulatedCritical(const FormulaInfo& formula, const Bed& /*bed*/, double /*slope*/) {
    return formula.criticalShields;
}

namespace {

// Every formula: those of the flow-data files, then those of mixtures.
std::vector<const FormulaInfo*> allFormulas() {
    // The order decides which formula wins if two share a slug or name, and the order of
    // slugChoices.
    std::vector<const FormulaInfo*> all(formulaTable.begin(), formulaTable.end());
    all.insert(all.end(), mixtureFormulaTable.begin(), mixtureFormulaTable.end());
    return all;
}

template <typename Field>
std::string listOf(const std::vector<const FormulaInfo*>& formulas, Field field) {
    std::string text;
    for (std::size_t i = 0; i < formulas.size(); ++i) {
        if (i > 0) {
            // The last item gets " or ": three items read "a, b or c", two read "a or b", and one
            // stands alone.
            text += i + 1 == formulas.size() ? " or " : ", ";
        }
        text += field(*formulas[i]);
    }
    return text;
}

} // namespace

const FormulaInfo* findFormula(const std::string& key) {
    for (const FormulaInfo* f : formulaTable) {
        // The match is exact, and quotes can belong to the key: MPM without them does not find
        // "MPM".
        if (key == f->key) {
            return f;
        }
    }
    return nullptr;
}

const FormulaInfo* findFormulaBySlug(const std::string& slug) {
    for (const FormulaInfo* f : allFormulas()) {
        if (slug == f->slug) {
            return f;
        }
    }
    return nullptr;
}

namespace {

std::string lowerCase(std::string text) {
    for (char& c : text) {
        // std::tolower is undefined for negative values, which a plain char may hold, hence the
        // cast.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

} // namespace

const FormulaInfo* findFormulaByName(const std::string& text) {
    const std::string wanted = lowerCase(text);
    for (const FormulaInfo* f : allFormulas()) {
        // The slug is compared as stored, so it must be lower case to match here.
        if (wanted == f->slug || wanted == lowerCase(f->name)) {
            return f;
        }
    }
    return nullptr;
}

std::string keywordChoices() {
    return listOf({formulaTable.begin(), formulaTable.end()},
                  [](const FormulaInfo& f) { return std::string(f.key); });
}

std::string slugChoices() {
    return listOf(allFormulas(), [](const FormulaInfo& f) { return std::string(f.slug); });
}

} // namespace tallorn
