#include "report/calibration_figures.hpp"

#include "core/transport/registry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tallorn::report {
namespace {

using calibration::Calibrated;
using calibration::FitResult;
using calibration::LawFit;
using calibration::Method;

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

Calibrated scored(Method method, double rmsOut) {
    Calibrated c;
    c.method = method;
    c.out.rmsLog10Ratio = rmsOut;
    c.groupsScored = 2;
    return c;
}

// Three samples, the last measured zero, so the floor is 0.1 / 10 = 0.01 kg/s. MPM gives 0, 0.2
// and 0.5 kg/s as published, its factor+scale 0.005, 0.45 and 0.9 kg/s; the power law
// 0.1 Q^2 gives 0.1, 0.4 and 1.6 kg/s. Drawn: the two samples of a positive load in three series,
// six markers, of which MPM's 0 and 0.005 lie below the floor. The power law has the lowest RMS
// out of sample (0.1 against 0.2 and 0.5), and MPM's factor alone could not be fitted.
TEST(CalibrationSection, DrawsThePositiveSamplesAtTheFloorOrAboveAndNamesTheBestRow) {
    FitResult fit;
    fit.calibrated = true;
    fit.formulas = {&mpmFormula};
    fit.sampleSet.discharge = {1.0, 2.0, 4.0};
    fit.sampleSet.load = {0.1, 0.4, 0.0};
    fit.sampleSet.group = {0, 1, 2};
    fit.sampleSet.groups = 3;
    fit.sampleSet.floor = 0.01;
    fit.sampleSet.measuredZeros = 1;
    fit.power = scored(Method::power, 0.1);
    fit.power.a = 0.1;
    fit.power.b = 2.0;
    LawFit law;
    law.name = "constant";
    law.kMain = 30.0;
    law.loads = {{0.0, 0.2, 0.5}};
    Calibrated factor = scored(Method::factor, std::nan(""));
    factor.failure = "every prediction stands at the floor";
    Calibrated factorScale = scored(Method::factorScale, 0.2);
    factorScale.factor = 0.5;
    factorScale.scale = 0.01;
    law.calibrations = {{scored(Method::none, 0.5), factor, factorScale}};
    fit.laws = {law};

    CalibrationView view;
    view.law = &fit.laws[0];
    view.calibrated = {{0.005, 0.45, 0.9}};
    const std::string html = calibrationSection(fit, view).html;

    EXPECT_EQ(count(html, "class=\"prediction\""), 6u);
    EXPECT_EQ(count(html, "data-at-floor=\"yes\""), 2u);
    EXPECT_EQ(count(html, "data-measured=\"0\""), 0u);
    EXPECT_EQ(
        count(html, "data-calibration=\"power\" data-measured=\"0.4\" data-predicted=\"0.4\""), 1u);
    EXPECT_NE(html.find("drawn at the floor: 2 of the 6 markers"), std::string::npos);
    EXPECT_NE(html.find("<p id=\"calibration-best\" data-row=\"power\">"), std::string::npos);
    EXPECT_EQ(count(html, "<tr class=\"best\" data-row=\"power\">"), 1u);
    EXPECT_NE(html.find("<li>constant/mpm/factor: every prediction stands at the floor</li>"),
              std::string::npos);
    EXPECT_NE(html.find("the constant coefficient fitted to the gaugings, k = 30 "),
              std::string::npos);
}

} // namespace
} // namespace tallorn::report
