/*
 * Maps a formula table entry's id to a new formula object, owned by the caller and started with
 * the entry's critical Shields parameter.
 */
#include "core/transport/formula_table.hpp"
#include "core/transport/formulas.hpp"

namespace tallorn {

std::unique_ptr<Bedload> createFormula(const FormulaInfo& formula) {
    switch (formula.id) {
    case FormulaId::mpm:
        return std::make_unique<MPM>(formula.criticalShields);
    case FormulaId::vaw:
        return std::make_unique<VAW>(formula.criticalShields);
    case FormulaId::sj:
        return std::make_unique<S_J>(formula.criticalShields);
    case FormulaId::rickenmann:
        return std::make_unique<Rickenmann>(formula.criticalShields);
    }
    // Reached only when the id matches no case; the caller then gets an empty pointer.
    return nullptr;
}

} // namespace tallorn
