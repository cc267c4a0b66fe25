#include "analysis/study/section_study.hpp"

#include "core/flow_data.hpp"
#include "core/geometry/cross_section.hpp"
#include "core/hydraulics/resistance.hpp"
#include "core/physical_constants.hpp"
#include "core/transport/bedload.hpp"
#include "util/error.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tallorn {

StudyFormula::StudyFormula() = default;
StudyFormula::StudyFormula(StudyFormula&&) noexcept = default;
StudyFormula& StudyFormula::operator=(StudyFormula&&) noexcept = default;
StudyFormula::~StudyFormula() = default;

namespace {

constexpr double waterDensity = 1000.0; // kg/m3

// The numbers of the flow data under another formula's keyword.
std::unique_ptr<FlowData> copyUnder(const FlowData& from, const FormulaInfo& formula) {
    auto to = std::make_unique<FlowData>(noFile);
    to->fileName = from.fileName;
    to->designQ = from.designQ;
    to->slope = from.slope;
    to->dm = from.dm;
    to->dStarGrain = from.dStarGrain;
    to->d90 = from.d90;
    to->d30 = from.d30;
    to->reposeAngle = from.reposeAngle;
    to->minDepth = from.minDepth;
    to->kLeft = from.kLeft;
    to->kRight = from.kRight;
    to->formulaKey = formula.key;
    return to;
}

// Wetted area (m2) and wetted bed length (m) of the main channel at water level `wse`: every
// segment cut at the two banks, and each part below the water surface counted.
std::pair<double, double> mainChannelWetting(const CrossSection& s, double wse) {
    double area = 0.0;
    double perimeter = 0.0;
    const double xL = s.mainLeftStation;
    const double xR = s.mainRightStation;
    for (std::size_t i = 0; i + 1 < s.points.size(); ++i) {
        double x1 = s.points[i].station;
        double z1 = s.points[i].elevation;
        double x2 = s.points[i + 1].station;
        double z2 = s.points[i + 1].elevation;
        if (!(x2 > x1) || x2 <= xL || x1 >= xR) {
            continue;
        }
        if (x1 < xL) {
            z1 = z1 + (xL - x1) / (x2 - x1) * (z2 - z1);
            x1 = xL;
        }
        if (x2 > xR) {
            z2 = z1 + (xR - x1) / (x2 - x1) * (z2 - z1);
            x2 = xR;
        }
        const double d1 = wse - z1;
        const double d2 = wse - z2;
        const double length = std::hypot(x2 - x1, z2 - z1);
        if (d1 >= 0 && d2 >= 0) {
            area += (x2 - x1) * (d1 + d2) * 0.5;
            perimeter += length;
        } else if (d1 > 0 || d2 > 0) {
            const double wet = std::max(d1, d2);
            const double f = wet / (std::fabs(d1) + std::fabs(d2));
            area += (x2 - x1) * f * wet * 0.5;
            perimeter += length * f;
        }
    }
    return {area, perimeter};
}

} // namespace

std::string missingInput(const FormulaInfo& formula, const FlowData& flowData) {
    const FormulaInfo* own = findFormula(flowData.formulaKey);
    if (formula.extras == ExtraValues::none || (own != nullptr && own->extras == formula.extras)) {
        return {};
    }
    const std::string what = formula.extras == ExtraValues::d30AndReposeAngle
                                 ? "an angle of repose"
                                 : "the grain size of its dimensionless grain diameter";
    return std::string("needs ") + (flowData.d30 > 0.0 ? "" : "d30 and ") + what +
           ", which only a " + formula.key + " flow-data file carries";
}

SectionStudy::SectionStudy(const std::string& directory, const StudyOptions& options) {
    inputs_.flowData = readCheckedFlowData(directory);
    readCheckedSection(directory, inputs_);
    setUp(options);
}

SectionStudy::SectionStudy(RunInputs inputs, const StudyOptions& options)
    : inputs_(std::move(inputs)) {
    setUp(options);
}

void SectionStudy::setUp(const StudyOptions& options) {
    FlowData& flowData = *inputs_.flowData;
    CrossSection& section = *inputs_.section;
    if (options.formula != nullptr && options.formula->key != flowData.formulaKey) {
        if (const std::string reason = missingInput(*options.formula, flowData); !reason.empty()) {
            throw Failure(FailureKind::rejectedInput,
                          std::string("the formula ") + options.formula->name + " " + reason +
                              "; " + flowData.fileName + " is written for " + flowData.formulaKey);
        }
        flowData.formulaKey = options.formula->key;
        inputs_.formula = createFormula(*options.formula);
        section.formula = inputs_.formula.get();
    }
    if (options.kMain && !(std::isfinite(*options.kMain) && *options.kMain > 0.0)) {
        throw Failure(FailureKind::rejectedInput,
                      "the main-channel Strickler coefficient must be greater than 0");
    }
    resistance_ = options.resistance;

    section.prepareSection(flowData.d90, flowData.designQ);
    if (options.kMain) {
        section.setMainChannelK(*options.kMain);
    }
    if (resistance_ == Resistance::vpe) {
        const double d84 = options.d84 ? *options.d84 : flowData.d90;
        section.mainChannelK = [d84](double hydraulicRadius) {
            return vpeStrickler(hydraulicRadius, d84);
        };
    }
    section.buildRatingCurve(flowData.slope);

    const FormulaInfo& own = *findFormula(flowData.formulaKey);
    StudyFormula first;
    first.info = &own;
    first.flowData = copyUnder(flowData, own);
    first.formula = createFormula(own);
    formulas_.push_back(std::move(first));
    for (const FormulaInfo& f : formulaTable) {
        if (f.id == own.id) {
            continue;
        }
        if (std::string reason = missingInput(f, flowData); !reason.empty()) {
            missing_.push_back({&f, std::move(reason)});
            continue;
        }
        StudyFormula other;
        other.info = &f;
        other.flowData = copyUnder(flowData, f);
        other.formula = createFormula(f);
        formulas_.push_back(std::move(other));
    }
}

const CrossSection& SectionStudy::section() const {
    return *inputs_.section;
}

const FlowData& SectionStudy::flowData() const {
    return *inputs_.flowData;
}

double SectionStudy::smallestDischarge() const {
    return inputs_.section->wseByQ.empty() ? 0.0 : inputs_.section->wseByQ.begin()->first;
}

double SectionStudy::largestDischarge() const {
    return inputs_.section->wseByQ.empty() ? 0.0 : inputs_.section->wseByQ.rbegin()->first;
}

DischargeResult SectionStudy::compute(double Q) {
    CrossSection& s = *inputs_.section;
    s.locateDischarge(Q);
    DischargeResult r;
    r.discharge = Q;
    r.wse = s.wse;
    r.maxDepth = s.wse - s.lowestElevation;
    r.area = s.flowArea;
    r.leftEdge = s.leftEdge;
    r.rightEdge = s.rightEdge;
    r.topWidth = s.topWidth;
    r.velocity = s.meanVelocity;
    const auto [mainArea, mainPerimeter] = mainChannelWetting(s, s.wse);
    r.mainRadius = mainPerimeter > 0.0 ? mainArea / mainPerimeter : 0.0;
    const double R = r.mainRadius;
    const double J = inputs_.flowData->slope;
    r.shearStress = waterDensity * gravity * R * J;
    r.shields = R * J / (relativeSubmergedDensity * inputs_.flowData->dm);
    r.froude = r.area > 0.0 && r.topWidth > 0.0
                   ? r.velocity / std::sqrt(gravity * r.area / r.topWidth)
                   : 0.0;
    integrateAll(Q, r.bare, r.armour);
    return r;
}

void SectionStudy::capacitiesAt(double Q, std::vector<double>& bare, std::vector<double>& armour) {
    inputs_.section->locateDischarge(Q);
    integrateAll(Q, bare, armour);
}

void SectionStudy::integrateAll(double Q, std::vector<double>& bare, std::vector<double>& armour) {
    const CrossSection& s = *inputs_.section;
    bare.resize(formulas_.size());
    armour.resize(formulas_.size());
    for (std::size_t f = 0; f < formulas_.size(); ++f) {
        integrateWith(formulas_[f], Q);
        bare[f] = s.totalQG0;
        armour[f] = s.totalQGD;
    }
}

void SectionStudy::integrateWith(const StudyFormula& f, double Q) {
    CrossSection& s = *inputs_.section;
    Bedload* const own = s.formula;
    s.formula = f.formula.get();
    s.integrateTransport(*f.flowData, Q);
    s.formula = own;
}

std::optional<double> SectionStudy::thresholdDischarge(std::size_t index) {
    CrossSection& s = *inputs_.section;
    const StudyFormula& f = formulas_.at(index);
    const auto capacity = [&](double Q) {
        ++dischargesEvaluated_;
        s.locateDischarge(Q);
        integrateWith(f, Q);
        return s.totalQG0;
    };
    double lo = smallestDischarge();
    double hi = largestDischarge();
    if (!(hi > 0.0) || !(capacity(hi) > 0.0)) {
        return std::nullopt;
    }
    if (capacity(lo) > 0.0) {
        return lo;
    }
    // Bisection, geometric while the bracket spans more than a factor of two, until the
    // bracket is within 0.1 % of its upper end; the upper end always carries transport.
    while (hi - lo > 0.001 * hi) {
        const double mid = lo > 0.0 && hi > 2.0 * lo ? std::sqrt(lo * hi) : 0.5 * (lo + hi);
        if (capacity(mid) > 0.0) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return hi;
}

} // namespace tallorn
