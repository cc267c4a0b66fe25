#pragma once

// A bedload formula as the rest of the program knows it: a function of one strip of the main
// channel, and the row of the registry that names it.

#include "core/grains/grain_size_curve.hpp"
#include "core/physical_constants.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace tallorn {

// The bed material of a run, as the flow data give it.
struct Bed {
    double dm = 0.0;          // mean grain diameter, m
    double d90 = 0.0;         // grain diameter of which 90 % is finer, m
    double d30 = 0.0;         // grain diameter of which 30 % is finer, m
    double reposeAngle = 0.0; // angle of repose, rad
    double dStarGrain = 0.0;  // grain size of the dimensionless grain diameter, as entered
    // The surface grain-size curve, for the formulas of mixtures; none when not given.
    std::shared_ptr<const GrainSizeCurve> surface;
};

// The flow over one strip: its depth, and the section's discharge state where the release
// shows it to the formulas (zero otherwise).
struct StripFlow {
    double depth = 0.0;     // m
    double discharge = 0.0; // m3/s
    double topWidth = 0.0;  // m
    double area = 0.0;      // m2
};

// A formula's transport rates per unit width of a strip, for the bare bed and for a bed
// protected by an armour layer: kg/(s m), or kg/m2 for a formula whose rates lack the velocity.
struct StripRates {
    double bare = 0.0;
    double armour = 0.0;
};

// The rate of a strip, for one bed, slope and critical value.
using StripRate = std::function<StripRates(const StripFlow&)>;

// The rates of a formula of size fractions over one strip: `rate` writes the rate per unit width
// of each of `classes` (kg/(s m), finest first) into `perClass` (as many values as classes) and
// returns their sum, the strip's rate on the surface. The sum is the one the formula's StripRate
// gives, to the bit.
struct FractionRate {
    std::vector<GrainClass> classes;
    std::function<double(const StripFlow&, double* perClass)> rate;
};

// The beds a formula computes.
enum class Beds {
    // The bare bed and the bed protected by an armour layer, from the flow data's grain sizes.
    bareAndArmour,
    // The bed surface as its grain-size curve describes it (its rate is held as the bare one).
    surface,
};

// What marks where a formula's bed starts to move in a study.
enum class Threshold {
    startOfMotion,      // the smallest discharge with any transport
    referenceTransport, // the discharge at which W* of the whole load reaches `referenceTransport`
    none,               // the formula has no threshold: it moves grains at any shear stress
};

// The values a formula reads beyond those that every flow-data file carries (design discharge,
// slope, dm, d90, the two zone roughnesses): they follow its keyword in the file.
enum class ExtraValues {
    none,
    d30AndReposeAngle, // d30 in mm, the angle of repose in degrees
    d30AndDStarGrain,  // d30 in mm, the grain size of the dimensionless grain diameter
};

// One row of the registry of formulas.
struct FormulaInfo {
    const char* key;        // the keyword in "flowData.dat", quote characters included
    const char* name;       // the name shown to people
    const char* slug;       // the prefix of its columns in tables and its value on command lines
    double criticalShields; // the critical Shields parameter of the formula, dimensionless
    ExtraValues extras;     // what it reads beyond the common values
    // The rates per unit width lack the flow velocity (kg/m2): the integration over the section
    // multiplies its totals by the mean velocity.
    bool ratesLackVelocity;
    // It needs the section's discharge state (a release that does not show it to the formulas
    // computes nothing for it).
    bool needsSection;
    const char* colour; // its colour in every figure of the page
    // The critical (or reference) value it starts from for a bed at energy slope `slope` (a
    // fraction): `criticalShields`, or one of its own. A calibration multiplies this value.
    double (*critical)(const FormulaInfo& formula, const Bed& bed, double slope);
    // Its rate of a strip over `bed` at energy slope `slope` (a fraction) and critical value
    // `critical`.
    StripRate (*rate)(const Bed& bed, double slope, double critical);
    // The density of the grains it moves, kg/m3: what turns its mass into a volume.
    double grainDensity = sedimentDensity;
    Beds beds = Beds::bareAndArmour;
    Threshold threshold = Threshold::startOfMotion;
    // The W* = (s - 1) g q_b / u*^3 of the whole load that marks its reference discharge.
    double referenceTransport = 0.0;
    // For a formula of size fractions: its rates per class of a strip over `bed` (whose surface
    // curve it needs) at energy slope `slope` and critical value `critical`; nullptr otherwise.
    FractionRate (*fractions)(const Bed& bed, double slope, double critical) = nullptr;
    // Why it cannot be computed for `bed` (a curve it cannot read); empty when it can. nullptr:
    // always can.
    const char* (*refusal)(const Bed& bed) = nullptr;
};

// The formula's `criticalShields`, for formulas whose critical value does not depend on the bed.
double tabulatedCritical(const FormulaInfo& formula, const Bed& bed, double slope);

} // namespace tallorn
