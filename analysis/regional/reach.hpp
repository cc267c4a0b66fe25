#pragma once

// The hydraulics of a reach described by a rectangle of its width and slope, and the
// dimensionless descriptors of its bed load: what the regional model learns from a sample of
// another river and what it is applied to at a section.

#include "core/grains/grain_size_curve.hpp"
#include "core/transport/formula.hpp"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace tallorn {

// The flow in a rectangular channel at a discharge, on the water surface Tallorn solves for a
// surveyed section of that shape under the variable-power resistance from D84 (Ferguson 2007).
struct ReachFlow {
    double depth = 0.0;           // flow area / width, m
    double hydraulicRadius = 0.0; // area / wetted perimeter (bed and both walls), m
    double velocity = 0.0;        // Q / area, m/s
    double area = 0.0;            // m2
};

// Solves the rectangle of width `widthM` (m) at slope `slope` (m/m) and discharge `dischargeM3s`
// (m3/s), with D84 `d84M` (m) the roughness of the variable-power equation. The survey is a
// flat bed between two vertical walls, all of it main channel; the walls are raised until the
// rating curve carries the discharge. Throws Failure (rejectedInput) for values that are not
// finite and positive.
ReachFlow rectangleFlow(double widthM, double slope, double dischargeM3s, double d84M);

// The descriptors of the bed load at a flow of depth h over a bed of D50 and D84, dimensionless:
// the Shields stresses h S / ((s - 1) D) of D50 and of D84, the dimensionless unit discharge
// q* = q / (g S D84^3)^(1/2), the relative submergence h / D84, D84 / D50 and the slope.
struct Descriptors {
    double shields50 = 0.0;
    double shields84 = 0.0;
    double unitDischarge = 0.0;
    double relativeSubmergence = 0.0;
    double sorting = 0.0; // D84 / D50
    double slope = 0.0;
};
inline constexpr std::size_t descriptorCount = 6;
// Their names in tables and files, in the order of `descriptorValues`.
const std::array<const char*, descriptorCount>& descriptorNames();
std::array<double, descriptorCount> descriptorValues(const Descriptors& d);

// At depth `depthM` (m), unit discharge `unitDischargeM2s` (m2/s), slope (m/m), D50 and D84 (m).
Descriptors descriptorsAt(double depthM, double unitDischargeM2s, double slope, double d50M,
                          double d84M);

// The surface grain sizes of a reach as four percentiles (mm), made into a curve that the
// formulas of mixtures read: the sizes that rise (D16 below D50, D90 above D84; D50 and D84 are
// always kept, so that D50 and D84 read back as given), and at both ends a point found by
// carrying the spread of the D50-D84 span on, linear in log2 of the size against the percent:
// 0 % at D_first / (D84/D50)^(P_first / 34), 100 % at D_last (D84/D50)^((100 - P_last) / 34).
// Throws Failure (rejectedInput) when D84 is not above D50.
std::shared_ptr<const GrainSizeCurve> fourSizeCurve(double d16Mm, double d50Mm, double d84Mm,
                                                    double d90Mm);

// The formulas a reach of the table can be computed with from its four sizes and the
// rectangle: Meyer-Peter and Mueller (dm = D50), Rickenmann (d30 read on the curve, the grain of
// its D* = D50), Wilcock and Crowe, Parker, and Recking (the surface curve above).
const std::vector<const FormulaInfo*>& reachFormulas();

// The bed of a reach for those formulas, sizes in mm.
Bed reachBed(double d16Mm, double d50Mm, double d84Mm, double d90Mm);

// The rate per unit width of `formula` (g/(s m)) on the bed of the rectangle: one strip of the
// flow's depth over the whole width, the section's discharge, width and area as the formulas
// that see the section read them, and the velocity for a formula whose rates lack it. Published
// critical values.
double rectangleRate(const FormulaInfo& formula, const Bed& bed, double slope, double dischargeM3s,
                     double widthM, const ReachFlow& flow);

} // namespace tallorn
