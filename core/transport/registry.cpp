#include "core/transport/registry.hpp"

namespace tallorn {

double tabulatedCritical(const FormulaInfo& formula, const Bed& /*bed*/) {
    return formula.criticalShields;
}

const FormulaInfo* findFormula(const std::string& key) {
    for (const FormulaInfo* f : formulaTable) {
        if (key == f->key) {
            return f;
        }
    }
    return nullptr;
}

const FormulaInfo* findFormulaBySlug(const std::string& slug) {
    for (const FormulaInfo* f : formulaTable) {
        if (slug == f->slug) {
            return f;
        }
    }
    return nullptr;
}

namespace {

template <typename Field> std::string listOf(Field field) {
    std::string text;
    for (std::size_t i = 0; i < formulaTable.size(); ++i) {
        if (i > 0) {
            text += i + 1 == formulaTable.size() ? " or " : ", ";
        }
        text += field(*formulaTable[i]);
    }
    return text;
}

} // namespace

std::string keywordChoices() {
    return listOf([](const FormulaInfo& f) { return std::string(f.key); });
}

std::string slugChoices() {
    return listOf([](const FormulaInfo& f) { return std::string(f.slug); });
}

} // namespace tallorn
