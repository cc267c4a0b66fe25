#pragma once

// A section studied beyond the fixed release run: any discharges, every formula the input
// allows side by side, the hydraulic quantities of each discharge, the threshold discharge of
// each formula, and a main-channel roughness given or following the stage.

#include "analysis/release_run/release_run.hpp"
#include "core/transport/formula_table.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tallorn {

class Bedload;
class FlowData;

// How the main channel resists the flow.
enum class Resistance {
    // One Strickler coefficient at every stage: 21.1 / d90^(1/6), or the one given.
    constant,
    // The variable-power equation of Ferguson (2007): the coefficient of each stage follows the
    // hydraulic radius of the wetted main channel relative to D84.
    vpe,
};

struct StudyOptions {
    const FormulaInfo* formula = nullptr; // replaces the formula of the flow data when set
    std::optional<double> kMain;          // main-channel Strickler coefficient, m^(1/3)/s
    Resistance resistance = Resistance::constant;
    std::optional<double> d84; // grain diameter of which 84 % is finer, m; default d90
};

// What the hydraulics and the transport of one discharge are.
struct DischargeResult {
    double discharge = 0.0;     // m3/s
    double wse = 0.0;           // water-surface elevation, m
    double maxDepth = 0.0;      // water surface above the lowest point of the section, m
    double area = 0.0;          // flow area, m2
    double topWidth = 0.0;      // between the two water edges, m
    double leftEdge = 0.0;      // station, m
    double rightEdge = 0.0;     // station, m
    double velocity = 0.0;      // mean velocity of the section, m/s
    double mainRadius = 0.0;    // hydraulic radius R of the wetted main channel, m
    double shearStress = 0.0;   // mean bed shear stress of the wetted main channel, rho g R J, Pa
    double shields = 0.0;       // its Shields number, R J / ((s - 1) dm), dimensionless
    double froude = 0.0;        // V / (g A / B)^(1/2) of the section, dimensionless
    std::vector<double> bare;   // kg/s per formula of the study, in its order
    std::vector<double> armour; // kg/s
};

// One formula of the study: its own copy of the flow data under its keyword (so that the
// integration treats its rates as that formula's) and its own formula object.
struct StudyFormula {
    StudyFormula();
    StudyFormula(StudyFormula&&) noexcept;
    StudyFormula& operator=(StudyFormula&&) noexcept;
    ~StudyFormula();

    const FormulaInfo* info = nullptr;
    std::unique_ptr<FlowData> flowData;
    std::unique_ptr<Bedload> formula;
};

// A formula the input does not allow, and why.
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
    // The same on inputs read elsewhere (texts in tests).
    SectionStudy(RunInputs inputs, const StudyOptions& options);

    // The state and the transport of every formula at discharge Q. Throws Failure
    // (outOfRatingCurve) when Q lies outside the rating curve.
    DischargeResult compute(double Q);
    // Only the capacities of `compute`: the bare-bed and armoured-bed capacity (kg/s) of every
    // formula at discharge Q, in the order of `formulas()`, into `bare` and `armour` (resized).
    // Throws like `compute`.
    void capacitiesAt(double Q, std::vector<double>& bare, std::vector<double>& armour);

    // The smallest discharge whose bare-bed capacity of formula `index` is above zero, to 0.1 %
    // of the discharge; empty when none within the rating curve.
    std::optional<double> thresholdDischarge(std::size_t index);

    // The smallest and the largest discharge of the rating curve, m3/s.
    double smallestDischarge() const;
    double largestDischarge() const;

    RunInputs& inputs() { return inputs_; }
    const CrossSection& section() const;
    const FlowData& flowData() const;
    // The formulas the input allows: the run's first, then the others in table order.
    const std::vector<StudyFormula>& formulas() const { return formulas_; }
    const std::vector<MissingFormula>& missing() const { return missing_; }
    Resistance resistance() const { return resistance_; }
    // How many discharges the threshold searches have evaluated so far.
    std::size_t dischargesEvaluated() const { return dischargesEvaluated_; }

private:
    void setUp(const StudyOptions& options);
    // The transport totals of formula `f` at discharge Q, left in the section whose state is
    // located at Q.
    void integrateWith(const StudyFormula& f, double Q);
    // The capacities of every formula at Q, the section's state located at Q.
    void integrateAll(double Q, std::vector<double>& bare, std::vector<double>& armour);

    RunInputs inputs_;
    std::vector<StudyFormula> formulas_;
    std::vector<MissingFormula> missing_;
    Resistance resistance_ = Resistance::constant;
    std::size_t dischargesEvaluated_ = 0;
};

// Why the flow data do not allow `formula` (the extra values it reads are not in the file), or
// an empty text when they do.
std::string missingInput(const FormulaInfo& formula, const FlowData& flowData);

} // namespace tallorn
