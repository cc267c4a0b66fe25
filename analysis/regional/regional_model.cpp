/*
 * Fits, checks, stores and applies a correction to a bed load formula, learned from samples of
 * many rivers. regionalData turns table rows into flows, descriptors and formula rates; a mixed
 * model with the river as group then fits log10 of measured over formula rate. fitRegional scores
 * each usable formula by leaving out one river at a time, keeps the best as backbone and fits it
 * again on all rows. The model is written and read back as a CSV table, and predictTable applies
 * it to new rows. Rows stay in sample order, which several functions rely on to match them.
 */
#include "analysis/regional/regional_model.hpp"

#include "core/transport/mixture_formulas.hpp"
#include "core/transport/registry.hpp"
#include "io/tables/csv_fields.hpp"
#include "util/error.hpp"
#include "util/line_reader.hpp"
#include "util/number_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>

namespace tallorn {

namespace {

// Stands for a value that is absent: the table writer leaves its cell empty, and the reader uses
// it to mark numbers not read yet.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
const double log10Two = std::log10(2.0);

std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

// Gives one row per sample in the table's order, so row k and sample k can be paired later. A
// sample that cannot be used ends the whole run with a Failure instead of being dropped, which
// would shift that pairing.
RegionalData regionalData(const RiverTable& table) {
    RegionalData data;
    std::map<std::string, std::size_t> riverIndex;
    std::size_t unsorted = 0;
    const std::vector<const FormulaInfo*>& formulas = reachFormulas();
    for (const RiverSample& s : table.samples) {
        const auto found = riverIndex.find(s.river);
        RegionalRow row;
        // Rivers are numbered from 0 in order of first appearance, and the name is stored at the
        // same position. The number is later the group of the mixed model.
        if (found == riverIndex.end()) {
            row.river = data.rivers.size();
            riverIndex.emplace(s.river, row.river);
            data.rivers.push_back(s.river);
        } else {
            row.river = found->second;
        }
        // Only counted here: fourSizeCurve leaves such a D16 or D90 out of the curve, so the
        // sample stays usable and one warning covers them all.
        if (!(s.d16Mm < s.d50Mm && s.d84Mm < s.d90Mm)) {
            ++unsorted;
        }
        const double d50 = s.d50Mm * metresPerMillimetre;
        const double d84 = s.d84Mm * metresPerMillimetre;
        // fourSizeCurve refuses the same case, but checking here lets the message name the file,
        // the line and the column.
        if (!(d84 > d50)) {
            throw Failure(FailureKind::rejectedInput,
                          table.fileName + ", line " + std::to_string(s.line) +
                              ": column d84_mm: D84 must be above D50 (" + printedNumber(s.d50Mm) +
                              " mm): found " + printedNumber(s.d84Mm));
        }
        row.flow = rectangleFlow(s.widthM, s.slope, s.dischargeM3s, d84);
        // The bed shear stress rho g R S of the hydraulic radius: the walls of a narrow reach
        // take their share of the flow's resistance, which the depth alone would give the bed.
        ReachFlow atRadius = row.flow;
        // Only this copy carries the radius as its depth. row.flow keeps the true depth, which
        // predictTable prints as depth_m.
        atRadius.depth = row.flow.hydraulicRadius;
        row.descriptors =
            descriptorsAt(atRadius.depth, s.dischargeM3s / s.widthM, s.slope, d50, d84);
        const Bed bed = reachBed(s.d16Mm, s.d50Mm, s.d84Mm, s.d90Mm);
        // The rates are pushed in the order of reachFormulas, so formulaIndex finds a formula's
        // rate in any row.
        for (const FormulaInfo* f : formulas) {
            row.formulaRates.push_back(
                rectangleRate(*f, bed, s.slope, s.dischargeM3s, s.widthM, atRadius));
        }
        // May be empty: prediction works without a measured rate, and the fitting functions check
        // for it themselves.
        row.measured = s.rateGsm;
        data.rows.push_back(std::move(row));
    }
    if (unsorted > 0) {
        data.warnings.push_back(table.fileName + ": " +
                                plural(unsorted, "sample has", "samples have") +
                                " a D16 not below D50 or a D90 not above D84; their surface "
                                "curves leave those sizes out");
    }
    return data;
}

// The order is that of the columns built by correctionRow and of the coefficients in beta. The
// names are also the keys of the stored model, so a renamed term makes files written before
// unreadable.
const std::vector<std::string>& correctionTerms() {
    static const std::vector<std::string> terms = {
        "intercept",   "log10_transport_stage",   "log10_unit_discharge_star", "log10_d84_over_d50",
        "log10_slope", "spline1_transport_stage", "spline2_transport_stage"};
    return terms;
}

// The Shields stress of D84 over a reference value for this sorting and slope: 1 means that the
// stress equals the reference, 2 that it is twice as high.
double transportStage(const Descriptors& d) {
    return d.shields84 / Recking2013::publishedReferenceShields(d.sorting, d.slope);
}

std::array<double, stageSplineTerms> stageSpline(double log10Stage) {
    // Harrell's restricted cubic spline of t = log10Stage: for the knots k_1 < ... < k_K and
    // j = 1 .. K - 2,
    // ((t - k_j)+^3 - (t - k_{K-1})+^3 (k_K - k_j) / (k_K - k_{K-1})
    //  + (t - k_K)+^3 (k_{K-1} - k_j) / (k_K - k_{K-1})) / (k_K - k_1)^2.
    const auto cube = [](double v) { return v > 0.0 ? v * v * v : 0.0; };
    // The knots must rise strictly, since the last spacing and the whole span are divisors.
    const std::array<double, 4>& k = stageKnots;
    const double last = k[3] - k[2];
    const double scale = (k[3] - k[0]) * (k[3] - k[0]);
    std::array<double, stageSplineTerms> f{};
    // Up to the first knot every cube is zero, so the terms vanish and the fit is a straight line
    // in t. Past the last knot the cubic and quadratic parts cancel, which keeps extrapolation
    // linear there as well.
    for (std::size_t j = 0; j < stageSplineTerms; ++j) {
        f[j] = (cube(log10Stage - k[j]) - cube(log10Stage - k[2]) * (k[3] - k[j]) / last +
                cube(log10Stage - k[3]) * (k[2] - k[j]) / last) /
               scale;
    }
    return f;
}

// The one place where descriptors become predictors, used by both fitting and prediction, so the
// two cannot drift apart. Stage, unit discharge, sorting and slope must be positive for their logs
// to be finite.
Eigen::VectorXd correctionRow(const Descriptors& d) {
    const double t = std::log10(transportStage(d));
    const std::array<double, stageSplineTerms> f = stageSpline(t);
    Eigen::VectorXd x(7);
    // The sequence must match correctionTerms, and the length of 7 its number of names.
    x << 1.0, t, std::log10(d.unitDischarge), std::log10(d.sorting), std::log10(d.slope), f[0],
        f[1];
    return x;
}

// z counts standard deviations on the log10 scale, so z = 0 gives the median. With a log10 median
// of 2 and a deviation of 0.3, z = 1 gives 10^2.3, about 200.
double RegionalPrediction::quantile(double z) const {
    if (backboneZero) {
        return 0.0;
    }
    return std::pow(10.0, log10Median + z * log10Deviation);
}

double RegionalPrediction::mean() const {
    if (backboneZero) {
        return 0.0;
    }
    // The mean of a lognormal lies above its median by exp(s^2 / 2), with s in natural logs. A
    // log10 deviation of 0.3 gives s = 0.69 and a mean 1.27 times the median.
    const double s = log10Deviation * std::log(10.0);
    return std::pow(10.0, log10Median) * std::exp(0.5 * s * s);
}

// The slug alone is not enough: the formula must also be in reachFormulas, because only those have
// a rate stored in each row.
const FormulaInfo& backboneFormula(const RegionalModel& model) {
    const FormulaInfo* f = findFormulaBySlug(model.backbone);
    if (f == nullptr ||
        std::find(reachFormulas().begin(), reachFormulas().end(), f) == reachFormulas().end()) {
        throw Failure(FailureKind::rejectedInput, "the regional model's backbone " +
                                                      inQuotes(model.backbone) +
                                                      " is none of the formulas of a reach");
    }
    return *f;
}

namespace {

// Compares addresses, so the argument must be the very object listed in reachFormulas. For any
// other the result would be the length of the list, which is no valid index into the rates.
std::size_t formulaIndex(const FormulaInfo& formula) {
    const std::vector<const FormulaInfo*>& formulas = reachFormulas();
    return static_cast<std::size_t>(std::find(formulas.begin(), formulas.end(), &formula) -
                                    formulas.begin());
}

// The responses and the design of the samples: log10 of the measured rate over the backbone's,
// and the correction's columns (or the intercept only). Samples without a positive rate are
// refused by the caller's check.
struct Design {
    Eigen::MatrixXd x;
    Eigen::VectorXd y;
    std::vector<std::size_t> group;
};

// With a backbone the response is the log10 ratio of measured to formula rate; with a null
// backbone it is log10 of the measured rate itself. Measured rates must be present and positive,
// and the backbone's rates positive, before this runs.
Design designOf(const RegionalData& data, const FormulaInfo* backbone, bool interceptOnly) {
    const std::size_t index = backbone != nullptr ? formulaIndex(*backbone) : 0;
    const Eigen::Index p = interceptOnly ? 1 : static_cast<Eigen::Index>(correctionTerms().size());
    Design d;
    d.x.resize(static_cast<Eigen::Index>(data.rows.size()), p);
    d.y.resize(static_cast<Eigen::Index>(data.rows.size()));
    for (std::size_t k = 0; k < data.rows.size(); ++k) {
        const RegionalRow& row = data.rows[k];
        const auto i = static_cast<Eigen::Index>(k);
        // A measured 200 over a formula rate of 50 gives a response of log10 4 = 0.60.
        // backboneOffsets computes the same log again so that leaveOut can add it back.
        const double offset = backbone != nullptr ? std::log10(row.formulaRates[index]) : 0.0;
        d.y(i) = std::log10(*row.measured) - offset;
        if (interceptOnly) {
            d.x(i, 0) = 1.0;
        } else {
            d.x.row(i) = correctionRow(row.descriptors).transpose();
        }
        d.group.push_back(row.river);
    }
    return d;
}

// lines[k] must be the table line of row k, which holds when both are collected in sample order.
void checkMeasured(const RegionalData& data, const std::string& fileName,
                   const std::vector<std::uint64_t>& lines) {
    for (std::size_t k = 0; k < data.rows.size(); ++k) {
        // The negated comparison refuses NaN as well as zero and negative rates.
        if (!data.rows[k].measured || !(*data.rows[k].measured > 0.0)) {
            throw Failure(FailureKind::rejectedInput,
                          fileName + ", line " + std::to_string(lines[k]) + ": column " +
                              riverRateColumn +
                              ": the fit needs a measured rate above zero at every sample");
        }
    }
}

// A rate of zero would put an infinite log10 into the response and spoil every sum it enters. All
// such samples are counted first, so that the message gives their full number.
void checkBackbone(const RegionalData& data, const FormulaInfo& formula) {
    const std::size_t index = formulaIndex(formula);
    std::size_t zero = 0;
    for (const RegionalRow& row : data.rows) {
        if (!(row.formulaRates[index] > 0.0)) {
            ++zero;
        }
    }
    if (zero > 0) {
        throw Failure(FailureKind::rejectedInput,
                      std::string(formula.name) + " moves nothing at " +
                          plural(zero, "sample", "samples") +
                          ": a backbone must give a rate at every sample");
    }
}

// The same condition as checkBackbone, as an answer instead of a Failure, so that fitRegional can
// pass over a formula and try the next.
bool movesEverywhere(const RegionalData& data, const FormulaInfo& formula) {
    const std::size_t index = formulaIndex(formula);
    return std::all_of(data.rows.begin(), data.rows.end(),
                       [&](const RegionalRow& r) { return r.formulaRates[index] > 0.0; });
}

// Copies the fit and records the smallest and largest value of each descriptor. Rivers left out of
// the fit are left out of the ranges too, since the ranges tell where the model has seen data.
RegionalModel modelOf(const RegionalData& data, const FormulaInfo& formula, const MixedFit& fit,
                      const std::vector<char>& useRiver) {
    RegionalModel m;
    m.backbone = formula.slug;
    m.terms = correctionTerms();
    m.beta = fit.beta;
    m.covariance = fit.betaCovariance;
    m.tau = fit.tau;
    m.sigma = fit.sigma;
    m.tauStandardError = fit.tauStandardError;
    m.sigmaStandardError = fit.sigmaStandardError;
    m.rows = fit.rows;
    m.rivers = fit.groups;
    bool first = true;
    for (const RegionalRow& row : data.rows) {
        if (!useRiver.empty() && useRiver[row.river] == 0) {
            continue;
        }
        const std::array<double, descriptorCount> v = descriptorValues(row.descriptors);
        for (std::size_t j = 0; j < descriptorCount; ++j) {
            // The first row used sets both ends, so the starting values of the ranges never take
            // part.
            if (first) {
                m.ranges[j] = {v[j], v[j]};
            } else {
                m.ranges[j].minimum = std::min(m.ranges[j].minimum, v[j]);
                m.ranges[j].maximum = std::max(m.ranges[j].maximum, v[j]);
            }
        }
        first = false;
    }
    return m;
}

} // namespace

RegionalModel fitRegionalModel(const RegionalData& data, const FormulaInfo& formula,
                               const std::vector<char>& useRiver) {
    // Every row is checked, those of unused rivers included, because designOf takes the log of
    // each one before useRiver is applied.
    for (const RegionalRow& row : data.rows) {
        if (!row.measured || !(*row.measured > 0.0)) {
            throw Failure(FailureKind::rejectedInput,
                          "the fit needs a measured rate above zero at every sample");
        }
    }
    checkBackbone(data, formula);
    const Design d = designOf(data, &formula, false);
    // The sums hold all rivers; useRiver takes effect only in the fit and in the ranges.
    const std::vector<GroupSums> sums = groupSums(d.x, d.y, d.group, data.rivers.size());
    const MixedFit fit = fitMixedModel(sums, useRiver);
    return modelOf(data, formula, fit, useRiver);
}

// Adds the fitted correction to log10 of the backbone's rate and works out how uncertain the
// result is. The flag for descriptors outside the fitted ranges changes no number, it only marks
// an extrapolation.
RegionalPrediction predictRegional(const RegionalModel& model, const Descriptors& d,
                                   double backboneRate) {
    RegionalPrediction p;
    const std::array<double, descriptorCount> v = descriptorValues(d);
    for (std::size_t j = 0; j < descriptorCount; ++j) {
        if (v[j] < model.ranges[j].minimum || v[j] > model.ranges[j].maximum) {
            p.outsideRange = true;
        }
    }
    const Eigen::VectorXd x = correctionRow(d);
    // The variance of the fitted sum x' beta that comes from the uncertainty of the coefficients;
    // it grows for descriptors far from those fitted.
    p.fixedVariance = x.dot(model.covariance * x);
    // tau^2 is included because the river's own offset is unknown, and sigma^2 for the scatter of
    // a single sample. With a fixed variance of 0.01, tau = 0.3 and sigma = 0.4 the deviation is
    // the root of 0.26, or 0.51.
    p.log10Deviation =
        std::sqrt(p.fixedVariance + model.tau * model.tau + model.sigma * model.sigma);
    // A correction in logs multiplies the rate, and no factor makes a zero rate positive. The flag
    // lets quantile and mean return 0 without working on the infinite median.
    if (!(backboneRate > 0.0)) {
        p.backboneZero = true;
        p.log10Median = -std::numeric_limits<double>::infinity();
        return p;
    }
    p.log10Median = std::log10(backboneRate) + x.dot(model.beta);
    return p;
}

// The row must come from regionalData, so that its rates stand in the order in which formulaIndex
// counts.
RegionalPrediction predictRow(const RegionalModel& model, const RegionalRow& row) {
    return predictRegional(model, row.descriptors,
                           row.formulaRates[formulaIndex(backboneFormula(model))]);
}

// predictions[k] belongs to data.rows[k], and every row needs a measured rate. Shares are taken
// over all samples, while the median and the root mean square of the log ratios cover only the
// predictions above zero.
RegionalScore scorePredictions(const std::string& name, const RegionalData& data,
                               const std::vector<HeldOutPrediction>& predictions) {
    RegionalScore s;
    s.model = name;
    s.samples = data.rows.size();
    std::vector<double> logs;
    std::vector<std::vector<double>> perRiver(data.rivers.size());
    std::size_t two = 0;
    std::size_t ten = 0;
    std::size_t banded = 0;
    std::size_t inside = 0;
    double squares = 0.0;
    for (std::size_t k = 0; k < data.rows.size(); ++k) {
        const double measured = *data.rows[k].measured;
        const HeldOutPrediction& p = predictions[k];
        // A band counts only when both of its ends are given, and a measured rate on an end is
        // inside.
        if (p.p05 && p.p95) {
            ++banded;
            if (measured >= *p.p05 && measured <= *p.p95) {
                ++inside;
            }
        }
        // A prediction of zero has no finite log ratio. It counts as a miss in the shares, and as
        // minus infinity in its river's list, where it pulls that river's median down.
        if (!(p.median > 0.0)) {
            ++s.zero;
            perRiver[data.rows[k].river].push_back(-std::numeric_limits<double>::infinity());
            continue;
        }
        const double r = std::log10(p.median / measured);
        logs.push_back(r);
        perRiver[data.rows[k].river].push_back(r);
        squares += r * r;
        // The test works the same way for too high and too low: 100 predicted against 60 measured
        // gives 0.22, within log10 2 = 0.30.
        if (std::abs(r) <= log10Two) {
            ++two;
        }
        if (std::abs(r) <= 1.0) {
            ++ten;
        }
    }
    const auto n = static_cast<double>(s.samples);
    s.withinTwo = static_cast<double>(two) / n;
    s.withinTen = static_cast<double>(ten) / n;
    // Takes its argument by value because it sorts it. An even count averages the two middle
    // values: 0.1, 0.2, 0.4 and 0.9 give 0.3.
    const auto median = [](std::vector<double> v) {
        if (v.empty()) {
            return nan;
        }
        std::sort(v.begin(), v.end());
        const std::size_t h = v.size() / 2;
        return v.size() % 2 == 1 ? v[h] : 0.5 * (v[h - 1] + v[h]);
    };
    s.medianLog10Ratio = median(logs);
    s.rmsLog10Ratio = logs.empty() ? nan : std::sqrt(squares / static_cast<double>(logs.size()));
    // Coverage is given only when every sample has a band, otherwise it would describe a part of
    // the samples beside shares that describe all of them.
    if (banded == s.samples) {
        s.coverage90 = static_cast<double>(inside) / n;
    }
    // Each river's own shares, averaged over the rivers.
    std::vector<double> riverRows(data.rivers.size(), 0.0);
    // A river with many samples rules the pooled shares. If one river has 10 of 10 within a factor
    // of two and another 0 of 1, the pooled share is 0.91, but the average by river is 0.5.
    std::vector<double> riverTwo(data.rivers.size(), 0.0);
    std::vector<double> riverTen(data.rivers.size(), 0.0);
    std::vector<double> riverInside(data.rivers.size(), 0.0);
    for (std::size_t k = 0; k < data.rows.size(); ++k) {
        const std::size_t i = data.rows[k].river;
        const HeldOutPrediction& p = predictions[k];
        const double measured = *data.rows[k].measured;
        riverRows[i] += 1.0;
        if (p.p05 && p.p95 && measured >= *p.p05 && measured <= *p.p95) {
            riverInside[i] += 1.0;
        }
        if (p.median > 0.0) {
            const double r = std::abs(std::log10(p.median / measured));
            riverTwo[i] += r <= log10Two ? 1.0 : 0.0;
            riverTen[i] += r <= 1.0 ? 1.0 : 0.0;
        }
    }
    double riversSampled = 0.0;
    double inside90 = 0.0;
    for (std::size_t i = 0; i < data.rivers.size(); ++i) {
        // A river without rows has no share and is kept out of the divisor as well.
        if (riverRows[i] > 0.0) {
            riversSampled += 1.0;
            s.withinTwoByRiver += riverTwo[i] / riverRows[i];
            s.withinTenByRiver += riverTen[i] / riverRows[i];
            inside90 += riverInside[i] / riverRows[i];
        }
    }
    if (riversSampled > 0.0) {
        s.withinTwoByRiver /= riversSampled;
        s.withinTenByRiver /= riversSampled;
        if (banded == s.samples) {
            s.coverage90ByRiver = inside90 / riversSampled;
        }
    }
    std::size_t riversTwo = 0;
    std::size_t knownTwo = 0;
    for (const std::vector<double>& r : perRiver) {
        // The median of an empty list is NaN, which fails this comparison, so a river without rows
        // is not counted.
        if (std::abs(median(r)) <= log10Two) {
            ++riversTwo;
        }
        // The river's own mean log10 ratio taken away: what is left is the scatter within it.
        double sum = 0.0;
        bool finite = true;
        for (const double v : r) {
            finite = finite && std::isfinite(v);
            sum += v;
        }
        // One zero prediction makes the river's mean infinite, so none of its samples is counted.
        // They still stand in the divisor n and so lower the share.
        if (!finite || r.empty()) {
            continue;
        }
        const double mean = sum / static_cast<double>(r.size());
        for (const double v : r) {
            // Log ratios of 0.6 and 0.8 both miss a factor of two, but about their mean of 0.7
            // each is off by 0.1 and counts. This shows how much of the error is one constant
            // factor per river.
            knownTwo += std::abs(v - mean) <= log10Two ? 1 : 0;
        }
    }
    s.withinTwoRiverKnown = static_cast<double>(knownTwo) / n;
    s.riversWithinTwo = static_cast<double>(riversTwo) / static_cast<double>(data.rivers.size());
    return s;
}

namespace {

// Leaves each river out in turn from the fit of `design` and predicts its samples with
// `offset` added back (log10 of the backbone, or 0), with the band of the fixed part's
// uncertainty, tau and sigma.
std::vector<HeldOutPrediction> leaveOut(const RegionalData& data, const Design& d,
                                        const std::vector<double>& offset, bool mixed) {
    // The sums are built once for all rivers. Leaving one out only clears its flag, so no fold has
    // to read the rows of the other rivers again.
    const std::vector<GroupSums> sums = groupSums(d.x, d.y, d.group, data.rivers.size());
    std::vector<std::vector<std::size_t>> rowsOf(data.rivers.size());
    for (std::size_t k = 0; k < data.rows.size(); ++k) {
        rowsOf[data.rows[k].river].push_back(k);
    }
    std::vector<HeldOutPrediction> out(data.rows.size());
    for (std::size_t river = 0; river < data.rivers.size(); ++river) {
        std::vector<char> use(data.rivers.size(), 1);
        // All samples of the river go together. Had some of them stayed in, the fit would have
        // seen that river's own offset, and the score would say little about a river not yet
        // measured.
        use[river] = 0;
        // The rivers that remain must have more rows than the design has columns, or the fit
        // throws; a table of a single river therefore fails here. Without mixed, lambda is fixed
        // at 0, so tau is 0 and the samples are pooled by least squares.
        const MixedFit fit = mixed ? fitMixedModel(sums, use) : fitAtRatio(sums, use, 0.0);
        for (const std::size_t k : rowsOf[river]) {
            const Eigen::VectorXd x = d.x.row(static_cast<Eigen::Index>(k)).transpose();
            // The design's response had the offset taken off, so adding it back gives log10 of a
            // rate. For the fit without a backbone the offset is 0.
            const double m = offset[k] + x.dot(fit.beta);
            // The same three variances as in predictRegional, so the held-out bands test the kind
            // of band that a prediction reports.
            const double s = std::sqrt(x.dot(fit.betaCovariance * x) + fit.tau * fit.tau +
                                       fit.sigma * fit.sigma);
            out[k].median = std::pow(10.0, m);
            // The band is even about the median in logs, so the rate's upper end lies further from
            // it than the lower.
            out[k].p05 = std::pow(10.0, m - normal95 * s);
            out[k].p95 = std::pow(10.0, m + normal95 * s);
        }
    }
    return out;
}

// One offset per row, in row order, equal to the one that designOf takes off for the same formula.
std::vector<double> backboneOffsets(const RegionalData& data, const FormulaInfo& formula) {
    const std::size_t index = formulaIndex(formula);
    std::vector<double> offset;
    for (const RegionalRow& row : data.rows) {
        offset.push_back(std::log10(row.formulaRates[index]));
    }
    return offset;
}

} // namespace

std::vector<HeldOutPrediction> leaveOneRiverOut(const RegionalData& data,
                                                const FormulaInfo& formula) {
    // Has to come before the design and the offsets, which take the log10 of every rate of this
    // formula.
    checkBackbone(data, formula);
    return leaveOut(data, designOf(data, &formula, false), backboneOffsets(data, formula), true);
}

std::vector<HeldOutPrediction> leaveOneRiverOutBackboneAlone(const RegionalData& data,
                                                             const FormulaInfo& formula) {
    checkBackbone(data, formula);
    // The design has only the intercept, so the correction is one constant factor for all samples.
    // Set beside the full correction, it shows what the descriptors add.
    return leaveOut(data, designOf(data, &formula, true), backboneOffsets(data, formula), true);
}

std::vector<HeldOutPrediction> leaveOneRiverOutLogLinear(const RegionalData& data) {
    // The null backbone makes the response the measured rate itself, which is why all offsets are
    // 0. The descriptors alone have to explain the rate here.
    return leaveOut(data, designOf(data, nullptr, false),
                    std::vector<double>(data.rows.size(), 0.0), false);
}

// Builds the data, picks the backbone by its score on rivers left out, fits the model on all
// rivers and then scores the alternatives for comparison. The scores of the chosen model come from
// the held-out fits, not from the final one.
RegionalFit fitRegional(const RiverTable& table) {
    RegionalFit result;
    RegionalData data = regionalData(table);
    std::vector<std::uint64_t> lines;
    for (const RiverSample& s : table.samples) {
        lines.push_back(s.line);
    }
    // Comes before any scoring, since the designs and the scores read the measured rate without
    // looking whether it is there.
    checkMeasured(data, table.fileName, lines);
    result.warnings = data.warnings;
    const FormulaInfo* chosen = nullptr;
    // Below any possible share, so that a formula with a share of 0 is still chosen when none does
    // better.
    double best = -1.0;
    std::vector<RegionalScore> candidates;
    for (const FormulaInfo* f : reachFormulas()) {
        // A formula with a zero rate at some sample cannot be a backbone. It still appears among
        // the uncalibrated scores below.
        if (!movesEverywhere(data, *f)) {
            continue;
        }
        RegionalScore s =
            scorePredictions(std::string("regional/") + f->slug, data, leaveOneRiverOut(data, *f));
        // The comparison is strict, so on a tie the formula that stands earlier in reachFormulas
        // stays.
        if (s.withinTwo > best) {
            best = s.withinTwo;
            chosen = f;
        }
        candidates.push_back(std::move(s));
    }
    if (chosen == nullptr) {
        throw Failure(FailureKind::rejectedInput,
                      table.fileName + ": no formula moves grains at every sample; the regional "
                                       "model needs a backbone that does");
    }
    result.model = fitRegionalModel(data, *chosen);
    result.model.table = table.fileName;
    result.scores = candidates;
    result.scores.push_back(scorePredictions(std::string("backbone/") + chosen->slug, data,
                                             leaveOneRiverOutBackboneAlone(data, *chosen)));
    // The formulas as they are, with only a median set: without bands their coverage stays empty,
    // and their zero rates are counted by scorePredictions.
    for (std::size_t i = 0; i < reachFormulas().size(); ++i) {
        std::vector<HeldOutPrediction> raw(data.rows.size());
        for (std::size_t k = 0; k < data.rows.size(); ++k) {
            raw[k].median = data.rows[k].formulaRates[i];
        }
        result.scores.push_back(
            scorePredictions(std::string("uncalibrated/") + reachFormulas()[i]->slug, data, raw));
    }
    result.scores.push_back(scorePredictions("loglinear", data, leaveOneRiverOutLogLinear(data)));
    return result;
}

// Writes one item per line, its kind told by the name in the first column, in the form that
// readRegionalModel takes back. Names with a prefix, such as coefficient: or range:, carry the
// term or descriptor after the colon.
CsvTable regionalModelTable(const RegionalModel& model) {
    CsvTable t({"item", "value", "standard_error", "minimum", "maximum", "text"});
    const auto row = [&](const std::string& item, double value, double se, double lo, double hi,
                         const std::string& text) {
        t.row();
        t.cell(item);
        const double cells[] = {value, se, lo, hi};
        for (const double c : cells) {
            // NaN means that the column does not apply to the item or that the value is undefined,
            // as the standard error of tau is when tau is 0.
            if (std::isnan(c)) {
                t.emptyCell();
            } else {
                t.cell(c);
            }
        }
        t.cell(text);
    };
    row("backbone", nan, nan, nan, nan, model.backbone);
    row("table", nan, nan, nan, nan, model.table);
    row("rows", static_cast<double>(model.rows), nan, nan, nan, "");
    row("rivers", static_cast<double>(model.rivers), nan, nan, nan, "");
    row("tau_log10", model.tau, model.tauStandardError, nan, nan, "scatter between rivers");
    row("sigma_log10", model.sigma, model.sigmaStandardError, nan, nan, "scatter within a river");
    for (std::size_t j = 0; j < model.terms.size(); ++j) {
        const auto i = static_cast<Eigen::Index>(j);
        // The standard error is the root of the coefficient's own variance on the diagonal of the
        // covariance.
        row("coefficient:" + model.terms[j], model.beta(i), std::sqrt(model.covariance(i, i)), nan,
            nan, "");
    }
    // The full matrix is written, both halves of it: 7 terms give 49 lines. The reader asks for
    // every pair and for equal values on both sides.
    for (std::size_t j = 0; j < model.terms.size(); ++j) {
        for (std::size_t k = 0; k < model.terms.size(); ++k) {
            row("covariance:" + model.terms[j] + ":" + model.terms[k],
                model.covariance(static_cast<Eigen::Index>(j), static_cast<Eigen::Index>(k)), nan,
                nan, nan, "");
        }
    }
    for (std::size_t j = 0; j < descriptorCount; ++j) {
        row(std::string("range:") + descriptorNames()[j], nan, nan, model.ranges[j].minimum,
            model.ranges[j].maximum, "");
    }
    return t;
}

// The cells are filled by position, so their order has to follow the header. A value that does not
// exist is an empty cell and not a 0, which would read as a result.
CsvTable regionalScoresTable(const std::vector<RegionalScore>& scores) {
    CsvTable t({"model", "samples", "samples_predicted_zero", "within_x2", "within_x10",
                "median_log10_ratio", "rms_log10_ratio", "coverage_90", "rivers_median_within_x2",
                "within_x2_river_known", "within_x2_by_river", "within_x10_by_river",
                "coverage_90_by_river"});
    for (const RegionalScore& s : scores) {
        t.row();
        t.cell(s.model);
        t.cell(static_cast<double>(s.samples));
        t.cell(static_cast<double>(s.zero));
        t.cell(s.withinTwo);
        t.cell(s.withinTen);
        const double rest[] = {s.medianLog10Ratio, s.rmsLog10Ratio};
        for (const double v : rest) {
            // Both are NaN when no prediction was above zero.
            if (std::isnan(v)) {
                t.emptyCell();
            } else {
                t.cell(v);
            }
        }
        if (s.coverage90) {
            t.cell(*s.coverage90);
        } else {
            t.emptyCell();
        }
        t.cell(s.riversWithinTwo);
        t.cell(s.withinTwoRiverKnown);
        t.cell(s.withinTwoByRiver);
        t.cell(s.withinTenByRiver);
        if (s.coverage90ByRiver) {
            t.cell(*s.coverage90ByRiver);
        } else {
            t.emptyCell();
        }
    }
    return t;
}

namespace {

// Refuses with the reader's current line in the message, so it must be called while the line of
// that field is still the current one.
double modelNumber(const LineReader& lines, const std::string& text, const char* what) {
    const std::string_view v = trimBlanks(text);
    double number = 0.0;
    const std::from_chars_result r = std::from_chars(v.data(), v.data() + v.size(), number);
    // The number has to fill the whole trimmed field: 1.5x stops at the x and is refused. Text
    // such as inf or nan can be parsed, and the last test turns it away.
    if (r.ec != std::errc() || r.ptr != v.data() + v.size() || !std::isfinite(number)) {
        throw lines.refusal(std::string("cannot read the ") + what + " as a finite number: found " +
                            inQuotes(text));
    }
    return number;
}

} // namespace

// Reads the items in any order and checks each as it comes; whether anything is missing can only
// be told after the last line. Mistakes on a line are reported with that line, missing items with
// the file's name.
RegionalModel readRegionalModel(std::istream& in, const std::string& fileName) {
    LineReader lines(in, fileName);
    if (!lines.next()) {
        throw Failure(FailureKind::rejectedInput, fileName + " holds no regional model");
    }
    const std::vector<std::string> header = csvFields(lines);
    const std::vector<std::string> expected = {"item",    "value",   "standard_error",
                                               "minimum", "maximum", "text"};
    // The fields are read by position later, so the names and their order must match exactly.
    if (header != expected) {
        throw lines.refusal("the header of a regional model is "
                            "\"item,value,standard_error,minimum,maximum,text\"");
    }
    RegionalModel m;
    m.terms = correctionTerms();
    const std::size_t p = m.terms.size();
    // Every entry starts as NaN. modelNumber lets no NaN through, so whatever is still NaN at the
    // end had no line in the file.
    m.beta = Eigen::VectorXd::Constant(static_cast<Eigen::Index>(p), nan);
    m.covariance =
        Eigen::MatrixXd::Constant(static_cast<Eigen::Index>(p), static_cast<Eigen::Index>(p), nan);
    std::map<std::string, bool> seen;
    std::array<bool, descriptorCount> rangeSeen{};
    bool haveTau = false;
    bool haveSigma = false;
    const auto termIndex = [&](const std::string& name) -> std::optional<std::size_t> {
        for (std::size_t j = 0; j < p; ++j) {
            if (m.terms[j] == name) {
                return j;
            }
        }
        return std::nullopt;
    };
    while (lines.next()) {
        const std::vector<std::string> f = csvFields(lines);
        // From here on the fields up to f[5] can be read without a further check.
        if (f.size() != expected.size()) {
            throw lines.refusal("the line holds " + std::to_string(f.size()) +
                                " fields, the header 6");
        }
        const std::string& item = f[0];
        // The lookup adds an unknown name as false, so the first time passes and the second is
        // refused instead of overwriting a value already read.
        if (seen[item]) {
            throw lines.refusal("the item " + inQuotes(item) + " stands twice");
        }
        seen[item] = true;
        // Checked here as well as in backboneFormula, so that a wrong slug is reported with its
        // line and not at the first prediction.
        if (item == "backbone") {
            m.backbone = f[5];
            const FormulaInfo* formula = findFormulaBySlug(m.backbone);
            if (formula == nullptr || std::find(reachFormulas().begin(), reachFormulas().end(),
                                                formula) == reachFormulas().end()) {
                throw lines.refusal("the backbone " + inQuotes(m.backbone) +
                                    " is none of the formulas of a reach");
            }
        } else if (item == "table") {
            m.table = f[5];
        } else if (item == "rows" || item == "rivers") {
            const double v = modelNumber(lines, f[1], item.c_str());
            // The upper bound is checked before the cast, because turning a double too large for
            // the integer type into one is undefined.
            if (v < 1.0 || v > 1e12 || v != std::floor(v)) {
                throw lines.refusal("the count of " + item +
                                    " must be a whole number above 0: "
                                    "found " +
                                    inQuotes(f[1]));
            }
            (item == "rows" ? m.rows : m.rivers) = static_cast<std::size_t>(v);
        } else if (item == "tau_log10" || item == "sigma_log10") {
            const double v = modelNumber(lines, f[1], item.c_str());
            // Both scatters are standard deviations of log10 rates, so they cannot be negative,
            // and 0 is allowed for tau at the boundary of the fit.
            if (v < 0.0 || v > 100.0) {
                throw lines.refusal("the scatter " + item + " must lie in 0 to 100: found " +
                                    inQuotes(f[1]));
            }
            if (item == "tau_log10") {
                m.tau = v;
                haveTau = true;
            } else {
                m.sigma = v;
                haveSigma = true;
            }
        } else if (item.rfind("coefficient:", 0) == 0) {
            // 12 is the length of the prefix coefficient: and what follows is the name of the
            // term.
            const std::optional<std::size_t> j = termIndex(item.substr(12));
            if (!j) {
                throw lines.refusal("no term of the correction is called " +
                                    inQuotes(item.substr(12)));
            }
            m.beta(static_cast<Eigen::Index>(*j)) = modelNumber(lines, f[1], "coefficient");
        } else if (item.rfind("covariance:", 0) == 0) {
            const std::string rest = item.substr(11);
            // The first colon parts the two names, which works because no term has a colon in its
            // name.
            const std::size_t colon = rest.find(':');
            const std::optional<std::size_t> a = termIndex(rest.substr(0, colon));
            // Without a colon, npos + 1 wraps round to 0 and the whole text would be read as the
            // second name too, so covariance:intercept would pass as a pair.
            const std::optional<std::size_t> b =
                colon == std::string::npos ? std::nullopt : termIndex(rest.substr(colon + 1));
            if (!a || !b) {
                throw lines.refusal("no pair of terms of the correction is called " +
                                    inQuotes(rest));
            }
            m.covariance(static_cast<Eigen::Index>(*a), static_cast<Eigen::Index>(*b)) =
                modelNumber(lines, f[1], "covariance");
        } else if (item.rfind("range:", 0) == 0) {
            std::optional<std::size_t> j;
            for (std::size_t k = 0; k < descriptorCount; ++k) {
                if (item.substr(6) == descriptorNames()[k]) {
                    j = k;
                }
            }
            if (!j) {
                throw lines.refusal("no descriptor is called " + inQuotes(item.substr(6)));
            }
            // A range uses the minimum and maximum columns, not the value column that the other
            // numbers stand in. Equal ends are accepted, as a fit whose samples share one value
            // writes them.
            m.ranges[*j].minimum = modelNumber(lines, f[3], "minimum");
            m.ranges[*j].maximum = modelNumber(lines, f[4], "maximum");
            if (!(m.ranges[*j].minimum <= m.ranges[*j].maximum)) {
                throw lines.refusal("the range of " + item.substr(6) +
                                    " runs from its maximum down");
            }
            // Ranges are tracked by a flag of their own, since their starting values do not tell
            // whether a line was read.
            rangeSeen[*j] = true;
        } else {
            throw lines.refusal("no item of a regional model is called " + inQuotes(item));
        }
    }
    // Returns the Failure and leaves the throw to the place that finds the gap.
    const auto missing = [&](const std::string& what) {
        return Failure(FailureKind::rejectedInput,
                       fileName + ": the regional model has no " + what);
    };
    if (m.backbone.empty()) {
        throw missing("backbone");
    }
    if (!haveTau || !haveSigma) {
        throw missing("tau_log10 and sigma_log10");
    }
    // A file of another correction (an older fit) lacks a term of this one: name it.
    for (std::size_t j = 0; j < p; ++j) {
        const auto i = static_cast<Eigen::Index>(j);
        if (std::isnan(m.beta(i))) {
            throw missing("coefficient of the term " + inQuotes(m.terms[j]) +
                          " of the correction (a model of another correction: fit it again)");
        }
    }
    for (std::size_t j = 0; j < p; ++j) {
        const auto i = static_cast<Eigen::Index>(j);
        for (std::size_t k = 0; k < p; ++k) {
            if (std::isnan(m.covariance(i, static_cast<Eigen::Index>(k)))) {
                throw missing("covariance of the terms " + inQuotes(m.terms[j]) + " and " +
                              inQuotes(m.terms[k]) + " of the correction");
            }
        }
    }
    for (std::size_t j = 0; j < descriptorCount; ++j) {
        if (!rangeSeen[j]) {
            throw missing(std::string("range of ") + descriptorNames()[j]);
        }
    }
    // Compared exactly, without a tolerance: fitOf makes the matrix symmetric to the bit, so the
    // two halves are written from equal numbers. A value changed on one side only is caught here.
    if (m.covariance != m.covariance.transpose()) {
        throw missing("symmetric covariance");
    }
    // A covariance of the coefficients is positive semidefinite: no combination of them has a
    // negative variance.
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(m.covariance,
                                                               Eigen::EigenvaluesOnly);
    // A small negative eigenvalue can come from rounding alone, so the limit is set relative to
    // the largest one in size. A clearly negative one could give a prediction a negative variance,
    // whose root would be NaN.
    if (eigen.info() != Eigen::Success ||
        eigen.eigenvalues().minCoeff() < -1e-12 * eigen.eigenvalues().cwiseAbs().maxCoeff()) {
        throw missing("covariance that is positive semidefinite");
    }
    return m;
}

RegionalModel readRegionalModelFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Tested before reading, so that a file that cannot be opened is told apart from an empty one,
    // which readRegionalModel refuses as holding no model.
    if (!in) {
        throw Failure(FailureKind::cannotOpen, "Unable to open " + path);
    }
    return readRegionalModel(in, path);
}

// Runs new samples through the same regionalData as the fit, so descriptors and formula rates are
// computed alike, and appends the results to the table's own columns.
RegionalPredictions predictTable(const RegionalModel& model, const RiverTable& table) {
    RiverTable copy = table;
    for (RiverSample& s : copy.samples) {
        // Done on a copy: the rows for prediction carry no measured rate, while the caller's table
        // keeps its own and its fields are printed unchanged.
        s.rateGsm.reset();
    }
    const RegionalData data = regionalData(copy);
    std::vector<std::string> columns = table.columns;
    const std::vector<std::string> added = {
        "depth_m",      "velocity_m_s",        "shields_d50",
        "shields_d84",  "unit_discharge_star", "relative_submergence",
        "d84_over_d50", "backbone_g_s_m",      "p05_g_s_m",
        "p50_g_s_m",    "p95_g_s_m",           "mean_g_s_m",
        "outside_range"};
    columns.insert(columns.end(), added.begin(), added.end());
    RegionalPredictions out{CsvTable(columns), data.warnings};
    // An unusable backbone throws here, before any row is written.
    const std::size_t index = formulaIndex(backboneFormula(model));
    std::size_t outside = 0;
    std::size_t zero = 0;
    for (std::size_t k = 0; k < data.rows.size(); ++k) {
        const RegionalRow& row = data.rows[k];
        const RegionalPrediction p = predictRow(model, row);
        out.table.row();
        // The fields go out as the text that was read, so the input columns are not rounded or
        // reformatted.
        for (const std::string& field : table.samples[k].fields) {
            out.table.cell(field);
        }
        const Descriptors& d = row.descriptors;
        // These follow the names in added one by one, and outside_range comes after them. Depth is
        // the true depth of the flow, while the Shields stresses and the submergence rest on the
        // hydraulic radius, so they do not follow from depth_m.
        const double values[] = {row.flow.depth,  row.flow.velocity,       d.shields50,
                                 d.shields84,     d.unitDischarge,         d.relativeSubmergence,
                                 d.sorting,       row.formulaRates[index], p.quantile(-normal95),
                                 p.quantile(0.0), p.quantile(normal95),    p.mean()};
        for (const double v : values) {
            out.table.cell(v);
        }
        out.table.cell(p.outsideRange ? "yes" : "no");
        outside += p.outsideRange ? 1 : 0;
        // Such rows have 0 in all four rate columns, the bounds and the mean included; the warning
        // below tells why.
        zero += p.backboneZero ? 1 : 0;
    }
    if (outside > 0) {
        out.warnings.push_back(table.fileName + ": " + plural(outside, "row lies", "rows lie") +
                               " outside the ranges of the model's descriptors; predicted by "
                               "extrapolation and flagged outside_range = yes");
    }
    if (zero > 0) {
        out.warnings.push_back(table.fileName + ": the backbone moves nothing at " +
                               plural(zero, "row", "rows") + "; their rates are 0");
    }
    return out;
}

} // namespace tallorn
