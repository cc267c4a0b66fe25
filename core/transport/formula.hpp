#pragma once

// A bedload formula as the rest of the program knows it: a function of one strip of the main
// channel, and the row of the registry that names it.

#include "core/grains/grain_size_curve.hpp"
#include "core/physical_constants.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <vector>

namespace tallorn {

struct Profile;
struct SectionState;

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
    // The same rates summed over the wetted strips of a section (sumClassesOverStrips of
    // `rate`, with `rate` called directly at each strip): the capacity on the surface, kg/s, and
    // that of each class into `perClass`. Empty: integrateClasses calls `rate` through its
    // std::function at each strip, to the same numbers.
    std::function<double(const Profile& profile, const SectionState& state, double minDepth,
                         std::vector<double>& perClass)>
        integrate;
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

// A value of the bed that a formula reads beyond those that every flow-data file carries
// (design discharge, slope, dm, d90, the two zone roughnesses).
enum class Input {
    d30,          // Bed::d30
    reposeAngle,  // Bed::reposeAngle
    dStarGrain,   // Bed::dStarGrain
    surfaceCurve, // Bed::surface
};

// An input as a formula declares it: the value, its name as a message says what a formula needs,
// the unit in which people give it, and the name of the argument that gives it to the Python
// module (or of the option that gives it to the command).
struct FormulaInput {
    Input value = Input::d30;
    const char* name = "";     // e.g. "d30", "an angle of repose"
    const char* unit = "";     // e.g. "mm", "degrees"
    const char* argument = ""; // e.g. "d30_mm", "repose_angle_deg"
};

// The inputs that formulas share, declared once.
inline constexpr FormulaInput d30Input{Input::d30, "d30", "mm", "d30_mm"};
inline constexpr FormulaInput reposeAngleInput{Input::reposeAngle, "an angle of repose", "degrees",
                                               "repose_angle_deg"};
inline constexpr FormulaInput dStarGrainInput{
    Input::dStarGrain, "the grain size of its dimensionless grain diameter", "m", "dstar_grain_m"};
inline constexpr FormulaInput surfaceCurveInput{Input::surfaceCurve, "a surface grain-size curve",
                                                "mm", "grain_sizes"};

// The inputs of a formula, in the order it reads them: a list of fixed room, so that every row of
// the registry is a constant, made before any other part of the program runs.
class FormulaInputs {
public:
    static constexpr std::size_t capacity = 3;
    constexpr FormulaInputs() = default;
    constexpr FormulaInputs(std::initializer_list<FormulaInput> inputs) {
        if (inputs.size() > capacity) {
            throw std::length_error("a formula reads at most three inputs");
        }
        for (const FormulaInput& input : inputs) {
            items_[count_++] = input;
        }
    }
    constexpr const FormulaInput* begin() const { return items_.data(); }
    constexpr const FormulaInput* end() const { return items_.data() + count_; }
    constexpr std::size_t size() const { return count_; }
    constexpr bool empty() const { return count_ == 0; }

private:
    std::array<FormulaInput, capacity> items_{};
    std::size_t count_ = 0;
};

// One row of the registry of formulas, keyed by its slug.
struct FormulaInfo {
    const char* slug;       // the prefix of its columns in tables and its value on command lines
    const char* name;       // the name shown to people
    const char* reference;  // the publication of the relation
    double criticalShields; // the critical (or reference) Shields parameter, dimensionless
    // What it reads beyond the common values, in the order it reads them.
    FormulaInputs inputs;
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

// Whether `formula` reads `value`.
bool reads(const FormulaInfo& formula, Input value);

// The formula's `criticalShields`, for formulas whose critical value does not depend on the bed.
double tabulatedCritical(const FormulaInfo& formula, const Bed& bed, double slope);

} // namespace tallorn
