/*
 * Turns a reach given by width, slope, discharge and a few grain sizes into a solved flow,
 * dimensionless descriptors and bed load rates. rectangleFlow builds a survey of a rectangle and
 * has the section solver find its water surface; descriptorsAt and rectangleRate then work from
 * the depth that the caller passes on. reachBed derives the grain sizes that the formulas read
 * from a curve built by fourSizeCurve. The lists returned by descriptorNames and reachFormulas
 * have a fixed order, and arrays of values elsewhere are matched to them by position.
 */
#include "analysis/regional/reach.hpp"

#include "core/geometry/profile.hpp"
#include "core/geometry/rated_section.hpp"
#include "core/geometry/solved_surface.hpp"
#include "core/hydraulics/variable_power.hpp"
#include "core/physical_constants.hpp"
#include "core/release_policy.hpp"
#include "core/transport/mixture_formulas.hpp"
#include "core/transport/registry.hpp"
#include "util/error.hpp"
#include "util/number_text.hpp"

#include <cmath>
#include <string>

namespace tallorn {

namespace {

// NaN and infinity are refused along with zero and negative values, before they can reach the
// solver.
void checkPositive(double value, const char* what) {
    if (!std::isfinite(value) || value <= 0.0) {
        throw Failure(FailureKind::rejectedInput, std::string("the ") + what +
                                                      " of a reach must be a finite positive "
                                                      "number: " +
                                                      printedNumber(value));
    }
}

// A rectangle of width `width` with walls `height` high. The zone stations stand a little
// outside the walls, so that the walls, vertical segments at the ends of the bed, lie in the
// main channel and in the channel zone with the bed.
Survey rectangleSurvey(double width, double height) {
    // For a width of 10 m the margin is 0.01 m, so one pair of stations stands at -0.02 and 10.02
    // and the other at -0.01 and 10.01, clear of the walls at 0 and 10.
    const double margin = 1e-3 * width;
    Survey survey;
    survey.points = {{0.0, height, 1, true},
                     {0.0, 0.0, 2, true},
                     {width, 0.0, 3, true},
                     {width, height, 4, true}};
    survey.zones = {-2.0 * margin, width + 2.0 * margin, -margin, width + margin};
    survey.lines = {1, 2, 3, 4};
    survey.labels = {"1", "2", "3", "4"};
    survey.surveyFile = "rectangle";
    survey.zonesFile = "rectangle";
    return survey;
}

} // namespace

ReachFlow rectangleFlow(double widthM, double slope, double dischargeM3s, double d84M) {
    checkPositive(widthM, "width in m");
    checkPositive(slope, "slope");
    checkPositive(dischargeM3s, "discharge in m3/s");
    checkPositive(d84M, "D84 in m");
    const VariablePowerResistance law(d84M);
    // Walls of 1 m, raised fourfold until the water surface of the discharge stands below
    // their top.
    double height = 1.0;
    // The heights run 1, 4, 16 and so on up to 4^8 = 65536 m. Each continue still passes through
    // the fourfold step.
    for (int attempt = 0; attempt < 9; ++attempt, height *= 4.0) {
        const Survey survey = rectangleSurvey(widthM, height);
        const RatedSection rated = rateSection(prepareProfile(survey, 1.0, 1.0, d84M), slope, law);
        const SurfaceSolver solver(rated.profile, rated.table, slope, law);
        // The state is asked for only when the rating reaches the discharge; otherwise the next,
        // higher walls are tried.
        if (dischargeM3s > solver.largestDischarge()) {
            continue;
        }
        const SectionState state = solver.stateAt(dischargeM3s, release3Policy);
        if (state.wse > height) {
            // Above the walls the section goes on between the vertical extensions of its ends,
            // which are no part of the main channel's bed: the walls must hold the water.
            continue;
        }
        ReachFlow flow;
        flow.area = state.area;
        flow.depth = state.area / widthM;
        // The wetted perimeter is the bed and two walls of the flow's depth: an area of 20 m2 in a
        // width of 10 m gives a depth of 2 m and a radius of 20 / 14 = 1.43 m.
        flow.hydraulicRadius = state.area / (widthM + 2.0 * flow.depth);
        flow.velocity = state.velocity;
        return flow;
    }
    throw Failure(FailureKind::rejectedInput, "no depth of the rectangle up to 65 km carries "
                                              "the discharge " +
                                                  printedNumber(dischargeM3s) + " m3/s");
}

// The names pair with descriptorValues by position, so a change of order must be made in both.
const std::array<const char*, descriptorCount>& descriptorNames() {
    static const std::array<const char*, descriptorCount> names = {
        "shields_d50",          "shields_d84",  "unit_discharge_star",
        "relative_submergence", "d84_over_d50", "slope"};
    return names;
}

std::array<double, descriptorCount> descriptorValues(const Descriptors& d) {
    return {d.shields50, d.shields84, d.unitDischarge, d.relativeSubmergence, d.sorting, d.slope};
}

// Depth and grain sizes must both be in metres, or the ratios are off by a constant factor. The
// caller decides which depth goes in; a hydraulic radius serves as well.
Descriptors descriptorsAt(double depthM, double unitDischargeM2s, double slope, double d50M,
                          double d84M) {
    Descriptors d;
    d.shields50 = depthM * slope / (relativeSubmergedDensity * d50M);
    d.shields84 = depthM * slope / (relativeSubmergedDensity * d84M);
    d.unitDischarge = unitDischargeM2s / std::sqrt(gravity * slope * d84M * d84M * d84M);
    d.relativeSubmergence = depthM / d84M;
    d.sorting = d84M / d50M;
    d.slope = slope;
    return d;
}

std::shared_ptr<const GrainSizeCurve> fourSizeCurve(double d16Mm, double d50Mm, double d84Mm,
                                                    double d90Mm) {
    // Written as a negation so that a NaN size is refused too. A spread above 1 is what puts the
    // two end points outside the inner ones.
    if (!(d84Mm > d50Mm)) {
        throw Failure(FailureKind::rejectedInput, "D84 " + printedNumber(d84Mm) +
                                                      " mm is not above D50 " +
                                                      printedNumber(d50Mm) + " mm");
    }
    std::vector<GrainSizePoint> inner;
    // A D16 that is not below D50 is left out, and D90 likewise further down, so that the sizes
    // rise along with the percentages.
    if (d16Mm < d50Mm) {
        inner.push_back({d16Mm, 16.0});
    }
    inner.push_back({d50Mm, 50.0});
    inner.push_back({d84Mm, 84.0});
    if (d90Mm > d84Mm) {
        inner.push_back({d90Mm, 90.0});
    }
    const double spread = d84Mm / d50Mm; // the size ratio of 34 percent
    std::vector<GrainSizePoint> points;
    // With D16 = 20, D50 = 50 and D84 = 100 mm the spread is 2, and the 0 percent point lies at 20
    // / 2^(16/34) = 14.4 mm. A D90 of 110 mm puts the 100 percent point at 110 * 2^(10/34) = 135
    // mm.
    points.push_back(
        {inner.front().sizeMm / std::pow(spread, inner.front().percentFiner / 34.0), 0.0});
    points.insert(points.end(), inner.begin(), inner.end());
    points.push_back(
        {inner.back().sizeMm * std::pow(spread, (100.0 - inner.back().percentFiner) / 34.0),
         100.0});
    return std::make_shared<const GrainSizeCurve>(std::move(points));
}

// The position in this list is also the position of a formula's rate in each row of regional data,
// so the order ties the two together.
const std::vector<const FormulaInfo*>& reachFormulas() {
    static const std::vector<const FormulaInfo*> formulas = {
        &mpmFormula, &rickenmannFormula, &wilcockCroweFormula, &parkerFormula, &reckingFormula};
    return formulas;
}

// Sizes come in as millimetres and the lengths of the bed are set in metres. D30 is not among the
// inputs and is read off the curve, so the surface must be built first.
Bed reachBed(double d16Mm, double d50Mm, double d84Mm, double d90Mm) {
    Bed bed;
    bed.surface = fourSizeCurve(d16Mm, d50Mm, d84Mm, d90Mm);
    bed.dm = d50Mm * metresPerMillimetre;
    bed.d90 = d90Mm * metresPerMillimetre;
    bed.d30 = bed.surface->sizeFinerThan(30.0) * metresPerMillimetre;
    bed.dStarGrain = bed.dm;
    return bed;
}

double rectangleRate(const FormulaInfo& formula, const Bed& bed, double slope, double dischargeM3s,
                     double widthM, const ReachFlow& flow) {
    // The critical value depends on bed and slope alone and goes into the making of the rate
    // function, which is then applied to the strip.
    const double critical = formula.critical(formula, bed, slope);
    const StripRate rate = formula.rate(bed, slope, critical);
    StripFlow strip;
    strip.depth = flow.depth;
    strip.discharge = dischargeM3s;
    strip.topWidth = widthM;
    strip.area = flow.area;
    double r = rate(strip).bare;
    // For these formulas the strip's result is still short of a factor of velocity, which has to
    // go in before the change of units.
    if (formula.ratesLackVelocity) {
        r *= flow.velocity;
    }
    return r * 1000.0; // kg/(s m) to g/(s m)
}

} // namespace tallorn
