#pragma once

// A section studied beyond the fixed release run: any discharges, every formula the input
// allows side by side, the hydraulic quantities of each discharge, the threshold discharge of
// each formula, and a main-channel roughness given or following the stage.

#include "core/geometry/rated_section.hpp"
#include "core/geometry/solved_surface.hpp"
#include "core/hydraulics/resistance_law.hpp"
#include "core/transport/integrate.hpp"
#include "core/transport/registry.hpp"
#include "io/legacy/run_inputs.hpp"

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tallorn {

// How the main channel resists the flow.
enum class Resistance {
    // One Strickler coefficient at every stage: 21.1 / d90^(1/6), or the one given.
    constant,
    // The variable-power equation of Ferguson (2007): the coefficient of each stage follows the
    // hydraulic radius of the wetted main channel relative to D84.
    vpe,
};

// How the water surface of a discharge is found.
enum class Lookup {
    // Solved on the section: the lowest stage that carries the discharge.
    solved,
    // The release programs' look-up in the table ordered by discharge.
    release,
};

// A calibration of a formula to bedload samples, as the study computes with it: the formula's
// critical (or reference) value times `criticalFactor` (withCriticalFactor) and its capacities
// times `rateFactor` (the scale of the calibration and its smearing factor, which turns the
// median a fit in log space predicts into the mean a load needs).
struct FormulaCalibration {
    std::string name; // as fit-calibration.csv names the row: "vpe/sj/factor+scale"
    double criticalFactor = 1.0;
    double rateFactor = 1.0;
};

struct StudyOptions {
    const FormulaInfo* formula = nullptr; // replaces the formula of the flow data when set
    std::optional<double> kMain;          // main-channel Strickler coefficient, m^(1/3)/s
    Resistance resistance = Resistance::constant;
    std::optional<double> d84; // grain diameter of which 84 % is finer, m; default d90
    Lookup lookup = Lookup::solved;
    // The surface grain-size curve: with it the formulas of mixtures join the study.
    std::shared_ptr<const GrainSizeCurve> grainSizes;
    // The study's first formula calibrated to samples: its capacities, threshold and every table
    // are those of the calibrated formula. The others stay as published.
    std::optional<FormulaCalibration> calibration;
};

// What the hydraulics and the transport of one discharge are.
struct DischargeResult {
    double discharge = 0.0;   // m3/s
    double wse = 0.0;         // water-surface elevation, m
    double maxDepth = 0.0;    // water surface above the lowest point of the section, m
    double area = 0.0;        // flow area, m2
    double topWidth = 0.0;    // between the two water edges, m
    double leftEdge = 0.0;    // station, m
    double rightEdge = 0.0;   // station, m
    double velocity = 0.0;    // mean velocity of the section, m/s
    double mainRadius = 0.0;  // hydraulic radius R of the wetted main channel (the rating's), m
    double shearStress = 0.0; // mean bed shear stress of the wetted main channel, rho g R J, Pa
    double shields = 0.0;     // its Shields number, R J / ((s - 1) dm), dimensionless
    double froude = 0.0;      // V / (g A / B)^(1/2) of the section, dimensionless
    // The discharge jumps over this one at its water surface (solved look-up): no stage carries
    // the discharges from `jumpFrom` to `jumpTo`.
    bool jump = false;
    double jumpFrom = 0.0; // m3/s
    double jumpTo = 0.0;   // m3/s
    // A fold of the rating curve narrower than a sub-step (solved look-up): the discharge is
    // carried again at this higher water surface; NaN when it is not.
    double upperWse = std::numeric_limits<double>::quiet_NaN(); // m
    // kg/s per formula of the study, in its order; a formula of the surface holds its capacity
    // as the bare one and zero as the armoured.
    std::vector<double> bare;
    std::vector<double> armour; // kg/s
    // kg/s per class of each formula of size fractions (empty for the others), finest first.
    std::vector<std::vector<double>> perClass;
};

// One formula of the study and what it is run with.
struct StudyFormula {
    const FormulaInfo* info = nullptr;
    FormulaRun run;
    StripRate rate; // the formula's rate of a strip for `run`, made once
    // For a formula of size fractions, its rates per class for `run`, made once.
    std::optional<FractionRate> fractions;
    // Multiplies every capacity of the formula, bare, armoured and per class: 1 as published.
    double rateFactor = 1.0;
};

// `formula` with its critical (or reference) value multiplied by `factor`: the same bed and
// slope, the critical value factor * formula.run.critical, and the rate of a strip (and of its
// size classes) made anew for it by the formula's own functions. This is how a calibration moves
// the threshold of any formula of the registry, single-size or of a mixture, without knowing
// which it is.
StudyFormula withCriticalFactor(const StudyFormula& formula, double factor);
// `formula` calibrated: withCriticalFactor(formula, c.criticalFactor), its capacities times
// c.rateFactor.
StudyFormula calibratedFormula(const StudyFormula& formula, const FormulaCalibration& c);

// A formula the input does not allow, and why: a clause that follows "not computed, ", such as
// "it needs an angle of repose" or "the curve has no gravel".
struct MissingFormula {
    const FormulaInfo* info = nullptr;
    std::string reason;
};

class SectionStudy {
public:
    // Reads and checks the three input files of `directory`, applies the options, prepares the
    // section and builds its rating curve. Throws Failure: cannotOpen or rejectedInput (also
    // for a formula whose extra values the flow data lack).
    SectionStudy(const std::string& directory, const StudyOptions& options);
    // The same on inputs read elsewhere (texts in tests, or the inputs of another study).
    SectionStudy(RunInputs inputs, const StudyOptions& options);
    // The solver keeps references into the study.
    SectionStudy(const SectionStudy&) = delete;
    SectionStudy& operator=(const SectionStudy&) = delete;
    ~SectionStudy();

    // The state and the transport of every formula at discharge Q. Throws Failure
    // (outOfRatingCurve) when Q lies outside the rating curve.
    DischargeResult compute(double Q) const;
    // Only the capacities of `compute`: the bare-bed and armoured-bed capacity (kg/s) of every
    // formula at discharge Q, in the order of `formulas()`, into `bare` and `armour` (resized).
    // No water carries nothing: at Q = 0 every capacity is 0. Throws like `compute`.
    void capacitiesAt(double Q, std::vector<double>& bare, std::vector<double>& armour) const;
    // The same with the capacity of each class of the formulas of size fractions into
    // `perClass` (one list per formula, empty for the others).
    void capacitiesAt(double Q, std::vector<double>& bare, std::vector<double>& armour,
                      std::vector<std::vector<double>>& perClass) const;

    // The capacity of `formula` (one of `formulas()`, or one made from it) in `state`, a state of
    // this study's section, as `capacitiesAt` integrates it.
    Capacity capacityIn(const SectionState& state, const StudyFormula& formula) const;
    // The same over strips walked once for several formulas.
    Capacity capacityIn(const WettedStrips& strips, const SectionState& state,
                        const StudyFormula& formula) const;

    // The smallest discharge whose bare-bed capacity of formula `index` is above zero, to 0.1 %
    // of the discharge; empty when none within the rating curve. The solved look-up bisects on
    // the stage, the release look-up on the discharge. For a formula with a reference transport
    // (Wilcock and Crowe, Parker) the discharge at which W* = (s - 1) g q_b / u*^3 of the whole
    // load reaches it, with q_b the volume rate per metre of wetted main-channel bed and
    // u* = (g R J)^(1/2) of the rating curve's main-channel radius R; empty for a formula
    // without a threshold.
    std::optional<double> thresholdDischarge(std::size_t index) const;
    // The same of `formula`, one of `formulas()` or one made from it (a calibrated formula).
    std::optional<double> thresholdDischarge(const StudyFormula& formula) const;

    // The smallest and the largest discharge of the rating curve, m3/s. The solved look-up takes
    // every discharge above 0 up to the largest.
    double smallestDischarge() const;
    double largestDischarge() const { return rated_.lookup.largestDischarge(); }
    // m3/s, the survey's top discharge: the largest the section carries at stages up to the lower
    // of its two end points. A discharge above it stands beyond the survey, on the vertical walls
    // that extend the section.
    double surveyTopDischarge() const;
    // m3/s, the largest discharge the whole section carries at stages up to the lower of its two
    // end points: above the survey's top discharge and up to it the water stands on ground taken
    // from a terrain model (points with the remark "terrain"); the survey's top without them.
    double sectionTopDischarge() const;
    // The water surface and state at discharge Q under the study's look-up.
    SectionState stateAt(double Q) const;
    // The solver of the water surface, for any look-up.
    const SurfaceSolver& solver() const { return *solver_; }

    const RunInputs& inputs() const { return inputs_; }
    const FlowData& flowData() const { return inputs_.flowData; }
    const StudyOptions& options() const { return options_; }
    // The prepared profile and its rating curve.
    const RatedSection& rated() const { return rated_; }
    const Profile& profile() const { return rated_.profile; }
    // The formulas the input allows: the run's first, then the others in table order.
    const std::vector<StudyFormula>& formulas() const { return formulas_; }
    const std::vector<MissingFormula>& missing() const { return missing_; }
    Resistance resistance() const { return options_.resistance; }
    // The main-channel law of the rating curve.
    const ResistanceLaw& resistanceLaw() const { return *law_; }
    // How many discharges the threshold searches have evaluated so far.
    std::size_t dischargesEvaluated() const { return dischargesEvaluated_; }

private:
    // The capacities of every formula at the state `state`.
    void integrateAll(const SectionState& state, std::vector<double>& bare,
                      std::vector<double>& armour,
                      std::vector<std::vector<double>>* perClass) const;
    // Whether formula `f` moves its bed at the state `state`: any transport, or W* of the whole
    // load at its reference value.
    bool moves(const StudyFormula& f, const SectionState& state) const;

    RunInputs inputs_;
    StudyOptions options_;
    std::unique_ptr<ResistanceLaw> law_;
    RatedSection rated_;
    std::unique_ptr<SurfaceSolver> solver_;
    std::vector<StudyFormula> formulas_;
    std::vector<MissingFormula> missing_;
    mutable std::size_t dischargesEvaluated_ = 0;
};

// The resistance law of the main channel that `options` choose for flow data `flowData`.
std::unique_ptr<ResistanceLaw> resistanceLawOf(const StudyOptions& options,
                                               const FlowData& flowData);

// The warning of a run whose rating curve folds back (solved look-up): the water surfaces that are
// never the lowest solution, with their discharges; empty when it does not fold.
std::string foldWarning(const SurfaceSolver& solver);

// The warning of a run in which discharges met jumps of the rating curve: each jump's water
// surface and the discharges that no stage carries. Empty without jumps.
std::string jumpWarning(const std::vector<DischargeResult>& results);

// The warning of a run in which discharges are carried at two water surfaces close together (a
// fold of the rating curve narrower than a sub-step): each discharge, the lower surface the
// solved look-up takes and the upper one, how far apart, and whether within 1 mm. Empty when
// none is.
std::string twoSurfacesWarning(const std::vector<DischargeResult>& results);

// What looks wrong in a D84 given in mm under the name `option` (--d84, d84_mm): below 1 mm it is
// silt, most likely given in metres. Empty otherwise.
std::string smallD84Warning(double d84Millimetres, const std::string& option);

// A D84 given in mm under the name `option` that contradicts its unit: below 1 mm on a bed whose
// dm (m, of the flow data) is at least 2 mm, a D84 in metres read as mm. The refusal's text,
// naming both and what to write; empty when the D84 is none such.
std::string d84UnitFault(double d84Millimetres, double dmMetres, const std::string& option);

// Why the flow data do not allow `formula` (the extra values it reads are not in the file), or
// an empty text when they do: "needs ...".
std::string missingInput(const FormulaInfo& formula, const FlowData& flowData);

// The median size of the load of `formula` in `perClass` (kg/s per class, as DischargeResult
// holds it), mm; nothing for a formula without size fractions or where the load is zero.
std::optional<double> loadMedianSize(const StudyFormula& formula,
                                     const std::vector<double>& perClass);

} // namespace tallorn
