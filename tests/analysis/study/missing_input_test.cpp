// What a formula needs that the flow data do not carry: the values its row reads, against those
// that follow the flow data's keyword (and a d30 read for the file's own formula).
#include "analysis/study/section_study.hpp"
#include "core/transport/registry.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tallorn {
namespace {

StripRate noRate(const Bed& /*bed*/, double /*slope*/, double /*critical*/) {
    return [](const StripFlow&) { return StripRates{}; };
}

// A formula that reads d30 and that no flow-data keyword names.
const FormulaInfo readsD30 = {
    "d30only", "Reads d30", "a test of the inputs", 0.05,    {d30Input}, false,
    false,     "#000000",   &tabulatedCritical,     &noRate,
};

TEST(MissingInput, NamesWhatTheFlowDataLack) {
    struct Case {
        const char* what;
        const FormulaInfo* formula;
        const char* key; // the flow data's keyword
        double d30;      // m
        const char* reason;
    };
    const Case cases[] = {
        {"S&J on MPM's file", &sjFormula, "\"MPM\"", 0.0,
         "needs d30 and an angle of repose, which only a \"S&J\" flow-data file carries"},
        {"S&J on Rickenmann's file", &sjFormula, "\"Rickenmann\"", 0.02,
         "needs an angle of repose, which only a \"S&J\" flow-data file carries"},
        {"S&J on its own file", &sjFormula, "\"S&J\"", 0.02, ""},
        // MPM chosen in place of a Rickenmann file's own formula: its d30 stays read.
        {"S&J, MPM chosen on a file with d30", &sjFormula, "\"MPM\"", 0.02,
         "needs an angle of repose, which only a \"S&J\" flow-data file carries"},
        {"Rickenmann on S&J's file", &rickenmannFormula, "\"S&J\"", 0.02,
         "needs the grain size of its dimensionless grain diameter, which only a "
         "\"Rickenmann\" flow-data file carries"},
        {"MPM on any file", &mpmFormula, "\"Rickenmann\"", 0.02, ""},
        {"Wong-Parker reads nothing more", findFormulaBySlug("wp2006"), "\"MPM\"", 0.0, ""},
        {"no keyword, d30 lacking", &readsD30, "\"MPM\"", 0.0,
         "needs d30, which the flow data do not carry"},
        {"no keyword, d30 given", &readsD30, "\"S&J\"", 0.02, ""},
        {"a curve is no value of the flow data", &wilcockCroweFormula, "\"MPM\"", 0.0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.formula, nullptr);
        FlowData flowData;
        flowData.formulaKey = c.key;
        flowData.d30 = c.d30;
        EXPECT_EQ(missingInput(*c.formula, flowData), c.reason);
    }
}

} // namespace
} // namespace tallorn
