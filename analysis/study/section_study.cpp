/*
 * Studies one river section under a set of formulas. The constructor settles the run's formula,
 * builds the rating curve with its resistance law and solver, and then turns every formula the
 * input allows into a ready rate, with a reason kept for those it does not. A discharge is first
 * turned into a section state, by the solver or by the release look-up, and the formulas are
 * integrated over that state. The threshold searches repeat this for one formula at trial
 * discharges until they have bracketed the onset of movement. The free functions put calibrations,
 * refusals and warnings into the forms the front ends use.
 */
#include "analysis/study/section_study.hpp"

#include "core/geometry/terrain.hpp"
#include "core/value_ranges.hpp"

#include "core/hydraulics/variable_power.hpp"
#include "core/physical_constants.hpp"
#include "core/transport/mixture_formulas.hpp"
#include "io/legacy/flow_data_file.hpp"
#include "io/legacy/geometry_warnings.hpp"
#include "util/error.hpp"
#include "util/number_text.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <utility>

namespace tallorn {

namespace {

// The tallorn command computes as release 3 does.
constexpr const ReleasePolicy& policy = release3Policy;

StudyFormula studyFormula(const FormulaInfo& formula, const FlowData& flowData,
                          const StudyOptions& options) {
    Bed bed = bedOf(flowData);
    bed.surface = options.grainSizes;
    StudyFormula f;
    f.info = &formula;
    // The critical value goes into the run first, because the strip rate and the class rates below
    // are both made from it. They take the bed from the run as well, so it must already carry the
    // surface curve.
    f.run = {&formula, bed, flowData.slope, formula.critical(formula, bed, flowData.slope),
             flowData.minDepth};
    f.rate = formula.rate(f.run.bed, f.run.slope, f.run.critical);
    if (formula.fractions != nullptr) {
        f.fractions = formula.fractions(f.run.bed, f.run.slope, f.run.critical);
    }
    return f;
}

// Why the surface of `options` does not allow `formula`, or nothing when it does.
const char* surfaceRefusal(const FormulaInfo& formula, const StudyOptions& options) {
    if (formula.refusal == nullptr) {
        return nullptr;
    }
    Bed bed;
    // The bed holds nothing but the surface curve, so the verdict depends on the curve alone and
    // not on the flow data. Without a curve the pointer is null, and the formula's own refusal
    // decides what that means.
    bed.surface = options.grainSizes;
    return formula.refusal(bed);
}

} // namespace

std::string smallD84Warning(double d84Millimetres, const std::string& option) {
    // Written as a negated comparison so that NaN gives no warning, as does a D84 of exactly 1 mm.
    if (!(d84Millimetres < 1.0)) {
        return {};
    }
    return option + " " + printedNumber(d84Millimetres) + " is read in mm: a D84 of " +
           printedNumber(d84Millimetres) +
           " mm is silt; write D84 in mm (a gravel bed's is tens to hundreds)";
}

std::string d84UnitFault(double d84Millimetres, double dmMetres, const std::string& option) {
    const double dmMillimetres = dmMetres * 1000.0;
    // Both conditions must hold, so a fine bed is not refused. With dm = 0.05 m (50 mm) a D84 of
    // 0.08 is refused; with dm = 0.0015 m (1.5 mm) the same D84 passes here and gets at most the
    // text of smallD84Warning.
    if (!(d84Millimetres < 1.0 && dmMillimetres >= 2.0)) {
        return {};
    }
    return option + " " + printedNumber(d84Millimetres) + " is read in mm: a D84 of " +
           printedNumber(d84Millimetres) + " mm is silt, below the dm of " +
           printedNumber(dmMillimetres) +
           " mm of the flow data; write D84 in mm (a gravel bed's is tens to hundreds), or give "
           "--accept-units to take it as read";
}

StudyFormula withCriticalFactor(const StudyFormula& formula, double factor) {
    StudyFormula f = formula;
    // The factor applies to the critical value that the given formula already has, so calls
    // compound: 1.2 and then 1.5 give 1.8 times the first value. A rate factor set earlier stays
    // in the copy.
    f.run.critical = factor * formula.run.critical;
    // The copied rate was made with the old critical value. Without making it anew, the threshold
    // in the run and the computed transport would disagree; the same goes for the class rates
    // below.
    f.rate = f.info->rate(f.run.bed, f.run.slope, f.run.critical);
    if (f.info->fractions != nullptr) {
        f.fractions = f.info->fractions(f.run.bed, f.run.slope, f.run.critical);
    }
    return f;
}

StudyFormula calibratedFormula(const StudyFormula& formula, const FormulaCalibration& c) {
    StudyFormula f = withCriticalFactor(formula, c.criticalFactor);
    // Replaces any earlier rate factor, whereas the critical factor multiplies what is there.
    // Calibrating an already calibrated formula therefore does not start again from the published
    // one.
    f.rateFactor = c.rateFactor;
    return f;
}

std::string missingInput(const FormulaInfo& formula, const FlowData& flowData) {
    std::vector<std::string> lacking;
    for (const FormulaInput& input : formula.inputs) {
        // A d30 read for the file's formula stays with the flow data when another formula is
        // chosen in its place.
        const bool given = flowDataCarries(flowData.formulaKey, input.value) ||
                           (input.value == Input::d30 && flowData.d30 > 0.0);
        // The surface curve comes with the options and not with the flow data, so it is never
        // reported as lacking here; surfaceRefusal judges it.
        if (input.value != Input::surfaceCurve && !given) {
            lacking.emplace_back(input.name);
        }
    }
    if (lacking.empty()) {
        return {};
    }
    const char* keyword = releaseKeywordOf(formula);
    return "needs " + listForSentence(lacking, " and ") +
           (keyword != nullptr
                ? std::string(", which only a ") + keyword + " flow-data file carries"
                : std::string(", which the flow data do not carry"));
}

std::unique_ptr<ResistanceLaw> resistanceLawOf(const StudyOptions& options,
                                               const FlowData& flowData) {
    if (options.resistance == Resistance::vpe) {
        // Without a D84 in the options the d90 of the flow data stands in for it, in metres like
        // the option.
        return std::make_unique<VariablePowerResistance>(options.d84 ? *options.d84 : flowData.d90);
    }
    return std::make_unique<ConstantResistance>();
}

namespace {

// The prepared profile of the study: the options' main-channel coefficient, when given, in
// place of 21.1 / d90^(1/6).
Profile studyProfile(const RunInputs& inputs, const StudyOptions& options) {
    const FlowData& flowData = inputs.flowData;
    // Catches NaN, infinities, zero and negative values before the range check, so that they get
    // this plainer message.
    if (options.kMain && !(std::isfinite(*options.kMain) && *options.kMain > 0.0)) {
        throw Failure(FailureKind::rejectedInput,
                      "the main-channel Strickler coefficient must be greater than 0");
    }
    // Beyond the release programs' checks: coefficients that no river bed has.
    if (options.kMain) {
        if (std::string fault = outsideRange("main-channel Strickler coefficient", *options.kMain,
                                             stricklerRange, "m^(1/3)/s");
            !fault.empty()) {
            throw Failure(FailureKind::rejectedInput, fault);
        }
    }
    // The numbers 5 and 6 serve only to let the message name the place of the value in the flow
    // data. The main channel is absent because its coefficient is either derived from d90 or was
    // checked above.
    for (const auto& [position, zone, k] :
         {std::tuple{5, "left", flowData.kLeft}, std::tuple{6, "right", flowData.kRight}}) {
        if (std::string fault =
                outsideRange(std::string("Strickler coefficient of the ") + zone + " zone", k,
                             stricklerRange, "m^(1/3)/s");
            !fault.empty()) {
            throw Failure(FailureKind::rejectedInput, flowDataPlace(flowData, position) + fault);
        }
    }
    Profile profile = prepareProfile(inputs.survey, flowData.kLeft, flowData.kRight, flowData.d90);
    // The profile is prepared with the d90 coefficient in any case and the given one is put over
    // it afterwards; in the other order the preparation would have nothing to replace.
    if (options.kMain) {
        profile = withMainChannelK(std::move(profile), *options.kMain);
    }
    return profile;
}

// The inputs with the options' formula as the run's formula. A formula of the surface keeps the
// flow data as they are: it reads the curve of the options, which must allow it.
RunInputs withFormula(RunInputs inputs, const StudyOptions& options) {
    FlowData& flowData = inputs.flowData;
    if (options.formula != nullptr && options.formula->beds == Beds::surface) {
        // This refusal comes before the look at the curve, so a surface formula under the release
        // look-up gets this reason even when its curve is missing too.
        if (options.lookup == Lookup::release) {
            throw Failure(FailureKind::rejectedInput,
                          std::string("the formula ") + options.formula->name +
                              " cannot be computed with the release look-up, whose result files "
                              "have two beds (bare and armoured) and no surface");
        }
        if (const char* reason = surfaceRefusal(*options.formula, options); reason != nullptr) {
            // A reason about an existing curve is a full clause with its own subject; without a
            // curve the reason needs "it" in front to read as a sentence.
            throw Failure(
                FailureKind::rejectedInput,
                std::string("the formula ") + options.formula->name + " cannot be computed: " +
                    (options.grainSizes ? std::string(reason) : std::string("it ") + reason));
        }
        return inputs;
    }
    const char* keyword = options.formula != nullptr ? releaseKeywordOf(*options.formula) : nullptr;
    // A formula that the file already names skips the check for missing values and leaves the
    // keyword alone.
    if (options.formula != nullptr && (keyword == nullptr || keyword != flowData.formulaKey)) {
        if (const std::string reason = missingInput(*options.formula, flowData); !reason.empty()) {
            throw Failure(FailureKind::rejectedInput,
                          std::string("the formula ") + options.formula->name + " " + reason +
                              "; " + flowData.fileName + " is written for " + flowData.formulaKey);
        }
        // The keyword of the flow data names the run's formula where it has one; a formula that
        // no flow-data file names leaves the file's keyword as it was written.
        if (keyword != nullptr) {
            // The constructor calls missingInput for the other formulas after this change, so what
            // counts as given for them follows the new keyword and no longer the one in the file.
            flowData.formulaKey = keyword;
        }
    }
    return inputs;
}

} // namespace

SectionStudy::SectionStudy(const std::string& directory, const StudyOptions& options)
    : SectionStudy(readRunInputs(directory), options) {}

// Members are initialised in the order of their declaration, and each step here uses earlier ones:
// the law needs the settled flow data, the rating needs the law, and the solver keeps references
// to the profile, the table and the law. Reordering the declarations in the class would make a
// step read members that do not exist yet.
SectionStudy::SectionStudy(RunInputs inputs, const StudyOptions& options)
    : inputs_(withFormula(std::move(inputs), options)), options_(options),
      law_(resistanceLawOf(options, inputs_.flowData)),
      rated_(rateSection(studyProfile(inputs_, options), inputs_.flowData.slope, *law_)),
      solver_(std::make_unique<SurfaceSolver>(rated_.profile, rated_.table, inputs_.flowData.slope,
                                              *law_)) {
    for (std::string& warning : surveySpikeWarnings(inputs_.survey)) {
        // The spike warnings join the study's own copy of the inputs, behind those from reading,
        // so a caller finds them all in inputs().warnings.
        inputs_.warnings.push_back(std::move(warning));
    }
    const FlowData& flowData = inputs_.flowData;
    const FormulaInfo& own =
        options.formula != nullptr ? *options.formula : *findFormula(flowData.formulaKey);
    formulas_.push_back(studyFormula(own, flowData, options_));
    if (options_.calibration) {
        // Must come before the other formulas are added or at least leave the first place alone:
        // the front is the run's own formula, and the calibration belongs to that one.
        formulas_.front() = calibratedFormula(formulas_.front(), *options_.calibration);
    }
    for (const FormulaInfo* f : twoBedFormulas()) {
        // Formulas are compared by address, as entries of one registry. The run's own is already
        // in the list and would otherwise be computed twice.
        if (f == &own) {
            continue;
        }
        if (std::string reason = missingInput(*f, flowData); !reason.empty()) {
            missing_.push_back({f, "it " + reason});
            continue;
        }
        formulas_.push_back(studyFormula(*f, flowData, options_));
    }
    // Without a curve the remaining surface formulas are passed over silently; they do not appear
    // among the missing ones either.
    if (!options_.grainSizes) {
        return;
    }
    for (const FormulaInfo* f : surfaceFormulas()) {
        if (f == &own) {
            continue;
        }
        if (const char* reason = surfaceRefusal(*f, options_); reason != nullptr) {
            missing_.push_back({f, reason});
            continue;
        }
        formulas_.push_back(studyFormula(*f, flowData, options_));
    }
}

std::optional<double> loadMedianSize(const StudyFormula& formula,
                                     const std::vector<double>& perClass) {
    if (!formula.fractions) {
        return std::nullopt;
    }
    return loadMedianSizeMm(formula.fractions->classes, perClass);
}

SectionStudy::~SectionStudy() = default;

double SectionStudy::smallestDischarge() const {
    return options_.lookup == Lookup::release ? rated_.lookup.smallestDischarge() : 0.0;
}

double SectionStudy::sectionTopDischarge() const {
    const Profile& p = profile();
    if (p.z.empty()) {
        return 0.0;
    }
    // Above the lower end point the water would stand against a wall that extends the section, so
    // that point limits the stage.
    const double end = std::min(p.z.front(), p.z.back());
    double top = solver_->dischargeAt(end);
    for (const Stage& s : rated_.table.stages) {
        // A stage below the end can carry more than the end itself where the curve folds back. If
        // the end carries 11 m3/s and a lower stage 12, the result is 12. The tolerance keeps a
        // stage that stands at the end but differs by rounding.
        if (s.wse <= end + aboveSurveyTolerance) {
            top = std::max(top, s.discharge);
        }
    }
    return top;
}

double SectionStudy::surveyTopDischarge() const {
    const Survey& survey = inputs_.survey;
    const bool terrain = std::any_of(survey.remarks.begin(), survey.remarks.end(),
                                     [](const std::string& r) { return r == terrainRemark; });
    if (!terrain) {
        return sectionTopDischarge();
    }
    // With terrain points in the section its outer ends are no longer the surveyed ones, so the
    // limit comes from the ends of the survey proper.
    const double end = surveyEnds(survey).lowerEnd();
    double top = solver_->dischargeAt(end);
    for (const Stage& s : rated_.table.stages) {
        if (s.wse <= end) {
            top = std::max(top, s.discharge);
        }
    }
    return top;
}

SectionState SectionStudy::stateAt(double Q) const {
    return options_.lookup == Lookup::release ? rated_.at(Q, policy) : solver_->stateAt(Q, policy);
}

DischargeResult SectionStudy::compute(double Q) const {
    DischargeResult r;
    SectionState s;
    // The release look-up knows nothing of jumps or second surfaces, so those fields keep their
    // defaults: no jump, and NaN for the upper surface.
    if (options_.lookup == Lookup::release) {
        s = rated_.at(Q, policy);
    } else {
        SolvedStage solved;
        s = solver_->stateAt(Q, policy, solved);
        r.jump = solved.jump;
        r.jumpFrom = solved.jumpFrom;
        // In a jump the solved stage carries more than was asked for, and its discharge is the
        // upper end of the gap. The result's own discharge stays the Q asked for.
        r.jumpTo = solved.discharge;
        r.upperWse = solved.upperWse;
    }
    r.discharge = Q;
    r.wse = s.wse;
    r.maxDepth = s.wse - profile().lowestElevation;
    r.area = s.area;
    r.leftEdge = s.leftEdge;
    r.rightEdge = s.rightEdge;
    r.topWidth = s.topWidth;
    r.velocity = s.velocity;
    r.mainRadius = wettedMainChannel(profile(), s.wse).hydraulicRadius();
    const double R = r.mainRadius;
    const double J = flowData().slope;
    r.shearStress = waterDensity * gravity * R * J;
    // Works from R J, as the shear stress above does, with dm in metres: R = 1.5 m, J = 0.01 and
    // dm = 0.05 m give R J / dm = 0.3, which is then divided by the relative submerged density.
    r.shields = R * J / (relativeSubmergedDensity * flowData().dm);
    // Area over top width is the mean depth: 20 m2 over 10 m is 2 m. A dry section gets 0 in place
    // of a division by zero.
    r.froude = r.area > 0.0 && r.topWidth > 0.0
                   ? r.velocity / std::sqrt(gravity * r.area / r.topWidth)
                   : 0.0;
    integrateAll(s, r.bare, r.armour, &r.perClass);
    return r;
}

void SectionStudy::capacitiesAt(double Q, std::vector<double>& bare,
                                std::vector<double>& armour) const {
    // Answers without asking the solver for a stage that carries nothing. Under the release
    // look-up Q = 0 goes to the table like any other discharge.
    if (Q == 0.0 && options_.lookup == Lookup::solved) {
        bare.assign(formulas_.size(), 0.0);
        armour.assign(formulas_.size(), 0.0);
        return;
    }
    integrateAll(stateAt(Q), bare, armour, nullptr);
}

void SectionStudy::capacitiesAt(double Q, std::vector<double>& bare, std::vector<double>& armour,
                                std::vector<std::vector<double>>& perClass) const {
    if (Q == 0.0 && options_.lookup == Lookup::solved) {
        bare.assign(formulas_.size(), 0.0);
        armour.assign(formulas_.size(), 0.0);
        perClass.resize(formulas_.size());
        for (std::size_t f = 0; f < formulas_.size(); ++f) {
            // Each list gets its full number of classes, so a caller can index the classes at Q =
            // 0 as at any other discharge.
            perClass[f].assign(formulas_[f].fractions ? formulas_[f].fractions->classes.size() : 0,
                               0.0);
        }
        return;
    }
    integrateAll(stateAt(Q), bare, armour, &perClass);
}

Capacity SectionStudy::capacityIn(const SectionState& state, const StudyFormula& formula) const {
    Capacity c = integrateStrips(profile(), state, formula.run, formula.rate, policy);
    // The factor is applied to the finished integral. The formula's rate itself stays
    // uncalibrated, so code that calls it directly has to apply the factor too.
    if (formula.rateFactor != 1.0) {
        c.bare *= formula.rateFactor;
        c.armour *= formula.rateFactor;
    }
    return c;
}

Capacity SectionStudy::capacityIn(const WettedStrips& strips, const SectionState& state,
                                  const StudyFormula& formula) const {
    // The strips must have been walked for this same state and for the least depth of the
    // formula's run; integrateAll sees to both.
    Capacity c = integrateStrips(strips, state, formula.run, formula.rate, policy);
    if (formula.rateFactor != 1.0) {
        c.bare *= formula.rateFactor;
        c.armour *= formula.rateFactor;
    }
    return c;
}

void SectionStudy::integrateAll(const SectionState& state, std::vector<double>& bare,
                                std::vector<double>& armour,
                                std::vector<std::vector<double>>* perClass) const {
    bare.resize(formulas_.size());
    armour.resize(formulas_.size());
    if (perClass != nullptr) {
        perClass->resize(formulas_.size());
    }
    std::optional<WettedStrips> strips;
    for (std::size_t f = 0; f < formulas_.size(); ++f) {
        const StudyFormula& formula = formulas_[f];
        if (perClass != nullptr && formula.fractions) {
            // The classes' integration gives the total as well, to the bit.
            bare[f] =
                integrateClasses(profile(), state, formula.run, *formula.fractions, (*perClass)[f]);
            // A formula of size fractions has one bed, its surface, so its capacity stands as the
            // bare one.
            armour[f] = 0.0;
            if (formula.rateFactor != 1.0) {
                bare[f] *= formula.rateFactor;
                // The classes are scaled with the total, so that they still add up to it.
                for (double& q : (*perClass)[f]) {
                    q *= formula.rateFactor;
                }
            }
            continue;
        }
        if (perClass != nullptr) {
            (*perClass)[f].clear();
        }
        // The strips are walked once for the formulas of one least depth.
        if (!strips || strips->minDepth != formula.run.minDepth) {
            // Walked on first need, and again only when the least depth changes. The formulas made
            // by studyFormula all take the depth of the flow data, so one walk serves them.
            strips = wettedStrips(profile(), state, formula.run.minDepth);
        }
        const Capacity c = capacityIn(*strips, state, formula);
        bare[f] = c.bare;
        armour[f] = c.armour;
    }
}

bool SectionStudy::moves(const StudyFormula& f, const SectionState& state) const {
    // The capacity includes the rate factor. A calibrated scale therefore shifts the threshold of
    // a formula with a reference transport, while for the others a positive factor changes nothing
    // in the test against zero.
    const double capacity = capacityIn(state, f).bare;
    if (f.info->threshold != Threshold::referenceTransport) {
        return capacity > 0.0;
    }
    // W* of the whole load: its volume rate per metre of wetted bed over u*^3 / ((s - 1) g).
    const MainChannelWetting wetted = wettedMainChannel(profile(), state.wse);
    if (!(capacity > 0.0) || !(wetted.perimeter > 0.0)) {
        return false;
    }
    // From kg/s to m3/s per metre of bed. With grains of 2650 kg/m3, 5.3 kg/s over 10 m is 0.0002
    // m2/s; with R = 1 m, J = 0.01, g = 9.81 and a submerged density of 1.65, u* is about 0.313
    // m/s and W* about 0.105.
    const double unitRate = capacity / (f.info->grainDensity * wetted.perimeter);
    const double shearVelocity = std::sqrt(gravity * wetted.hydraulicRadius() * f.run.slope);
    const double transport = relativeSubmergedDensity * gravity * unitRate /
                             (shearVelocity * shearVelocity * shearVelocity);
    return transport >= f.info->referenceTransport;
}

std::string foldWarning(const SurfaceSolver& solver) {
    if (solver.folds().empty()) {
        return {};
    }
    std::string text = "the rating curve folds back (water spilling onto rougher ground carries "
                       "less than the stage below): ";
    for (std::size_t i = 0; i < solver.folds().size(); ++i) {
        const Fold& f = solver.folds()[i];
        text += i > 0 ? "; " : "";
        // A fold may consist of a single stage, which is then written as one surface with one
        // discharge and not as a range.
        if (f.fromWse == f.toWse) {
            text += "the water surface " + printedNumber(f.fromWse) + " m (" +
                    printedNumber(f.lowDischarge) + " m3/s)";
        } else {
            text += "the water surfaces from " + printedNumber(f.fromWse) + " to " +
                    printedNumber(f.toWse) + " m (" + printedNumber(f.lowDischarge) + " to " +
                    printedNumber(f.highDischarge) + " m3/s)";
        }
    }
    return text + ": never the lowest water surface of its discharge; the solved surface takes "
                  "the lower one";
}

std::string jumpWarning(const std::vector<DischargeResult>& results) {
    std::string text;
    std::vector<double> seen;
    for (const DischargeResult& r : results) {
        // Several discharges inside one jump share its water surface exactly, so comparing the
        // surfaces without tolerance names each jump once. With a jump from 38 to 50 m3/s, results
        // at 40 and 45 give a single clause.
        if (!r.jump || std::find(seen.begin(), seen.end(), r.wse) != seen.end()) {
            continue;
        }
        seen.push_back(r.wse);
        text += (text.empty() ? "" : "; ") + std::string("at the water surface ") +
                printedNumber(r.wse) + " m the discharge jumps from " + printedNumber(r.jumpFrom) +
                " to " + printedNumber(r.jumpTo) +
                " m3/s (water spilling into a dry hollow): no stage carries the discharges "
                "between, which take the water surface of the jump";
    }
    return text;
}

std::string twoSurfacesWarning(const std::vector<DischargeResult>& results) {
    std::string text;
    for (const DischargeResult& r : results) {
        if (std::isnan(r.upperWse)) {
            continue;
        }
        // The note on 1 mm is decided on this unrounded distance: 0.0004 m apart is 0.4 mm and
        // gets it.
        const double apartMm = (r.upperWse - r.wse) * 1000;
        text += (text.empty() ? "" : "; ") + std::string("the discharge ") +
                printedNumber(r.discharge) + " m3/s is carried at the water surface " +
                printedNumber(r.wse) + " m and again at " + printedNumber(r.upperWse) + " m, " +
                printedNumber(apartMm) + " mm above" +
                (apartMm < 1.0 ? " (the two within 1 mm)" : "") +
                ": the rating curve folds back within a sub-step (water spilling onto a level "
                "ledge); the solved surface takes the lower";
    }
    return text;
}

std::optional<double> SectionStudy::thresholdDischarge(std::size_t index) const {
    return thresholdDischarge(formulas_.at(index));
}

std::optional<double> SectionStudy::thresholdDischarge(const StudyFormula& f) const {
    if (f.info->threshold == Threshold::none) {
        return std::nullopt;
    }
    if (options_.lookup == Lookup::solved) {
        // Bisection on the stage, from the lowest point to the stage of the largest discharge,
        // until the discharges of the bracket are within 0.1 % of its upper end.
        const SurfaceSolver& solver = *solver_;
        const auto movesAt = [&](double h, double q) {
            ++dischargesEvaluated_;
            // Stage and discharge are handed over as an already solved pair. Solving for the
            // discharge again could land on a lower stage where the curve folds.
            return moves(f, solver.stateAtSolved({h, q, false, 0.0}, policy));
        };
        const std::vector<Stage>& stages = rated_.table.stages;
        // The largest discharge is searched for and not taken from the last stage, since a folding
        // curve need not rise all the way.
        const auto top =
            std::max_element(stages.begin(), stages.end(), [](const Stage& a, const Stage& b) {
                return a.discharge < b.discharge;
            });
        if (top == stages.end() || !(top->discharge > 0.0) || !movesAt(top->wse, top->discharge)) {
            return std::nullopt;
        }
        double lo = profile().lowestElevation;
        // The lowest point carries no water and so moves nothing; it serves as the still end
        // without being evaluated.
        double qLo = 0.0;
        double hi = top->wse;
        double qHi = top->discharge;
        // A bracket of 49.96 to 50 m3/s ends the search, as 0.04 is within 0.05. It also ends when
        // a fold leaves the lower stage with the larger discharge, since the difference is then
        // negative.
        while (qHi - qLo > 0.001 * qHi) {
            const double mid = lo + (hi - lo) * 0.5;
            // Across a jump the discharges may never come within 0.1 %, however close the stages
            // are. The halving then runs until no number lies between the two, and without this
            // exit the loop would not end.
            if (!(mid > lo && mid < hi)) {
                break;
            }
            const double q = solver.dischargeAt(mid);
            // A stage without discharge counts as still and is not evaluated.
            if (q > 0.0 && movesAt(mid, q)) {
                hi = mid;
                qHi = q;
            } else {
                lo = mid;
                qLo = q;
            }
        }
        return qHi;
    }
    const auto movesAt = [&](double Q) {
        ++dischargesEvaluated_;
        return moves(f, rated_.at(Q, policy));
    };
    double lo = smallestDischarge();
    double hi = largestDischarge();
    if (!(hi > 0.0) || !movesAt(hi)) {
        return std::nullopt;
    }
    // The curve does not reach below its smallest discharge, so when that one already moves the
    // bed it is the answer.
    if (movesAt(lo)) {
        return lo;
    }
    // Bisection, geometric while the bracket spans more than a factor of two, until the
    // bracket is within 0.1 % of its upper end; the upper end always carries transport.
    while (hi - lo > 0.001 * hi) {
        // Between 1 and 100 m3/s the geometric middle is 10 where the arithmetic one is 50.5,
        // which closes in faster on a small threshold. A lower end of 0 needs the arithmetic
        // middle, as the geometric one would stay at 0.
        const double mid = lo > 0.0 && hi > 2.0 * lo ? std::sqrt(lo * hi) : 0.5 * (lo + hi);
        if (movesAt(mid)) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return hi;
}

} // namespace tallorn
