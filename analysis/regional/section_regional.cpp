/*
 * Evaluates the regional model at a surveyed section and carries it over a flow record. The core
 * is fixedAt, which sums the corrected load of the wetted strips; at adds the site's effect and
 * the deviations to it, while estimateSite compares it with measured loads to find that effect,
 * and so must run before any call of at that should reflect the samples. For a record,
 * regionalOverRecord calls at once per distinct value, and regionalBands weights those results by
 * load and spreads the yield's loads with random factors. The other functions turn results into
 * tables and text.
 */
#include "analysis/regional/section_regional.hpp"

#include "analysis/calibration/resampling.hpp"
#include "core/transport/mixture_formulas.hpp"
#include "core/transport/strips.hpp"
#include "util/error.hpp"
#include "util/number_text.hpp"

#include <cmath>
#include <random>
#include <utility>

namespace tallorn {

// backbone_ is found from the member model_, not from the moved parameter, so model_ must stay
// declared before it.
SectionRegional::SectionRegional(const SectionStudy& study, RegionalModel model)
    : study_(&study), model_(std::move(model)), backbone_(&backboneFormula(model_)) {
    const std::shared_ptr<const GrainSizeCurve>& curve = study.options().grainSizes;
    if (!curve) {
        throw Failure(FailureKind::rejectedInput,
                      "the regional model needs the surface grain sizes of the section "
                      "(--grain-sizes): its descriptors and its backbone read D16, D50, D84 and "
                      "D90");
    }
    const GrainSizeStatistics& s = curve->statistics();
    // The bed as the model learnt it: the curve of the four sizes, as a table row gives them.
    bed_ = reachBed(s.d16Mm, s.d50Mm, s.d84Mm, s.d90Mm);
    d50M_ = s.d50Mm * metresPerMillimetre;
    d84M_ = s.d84Mm * metresPerMillimetre;
    // Until estimateSite runs, the section is a river outside the model: effect 0 with the full
    // variance tau^2.
    site_.variance = model_.tau * model_.tau;
}

RegionalCapacity SectionRegional::fixedAt(double Q) const {
    RegionalCapacity c;
    c.discharge = Q;
    // The columns are sized before any return, so that callers can take products with them even
    // where nothing moves.
    c.terms = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(model_.terms.size()));
    if (Q <= 0.0) {
        return c;
    }
    const SectionState state = study_->stateAt(Q);
    const double slope = study_->flowData().slope;
    const double critical = backbone_->critical(*backbone_, bed_, slope);
    const StripRate rate = backbone_->rate(bed_, slope, critical);
    StripFlow strip;
    strip.discharge = Q;
    strip.topWidth = state.topWidth;
    strip.area = state.area;
    double total = 0.0;
    std::array<double, descriptorCount> logDescriptors{};
    forEachWettedStrip(
        study_->profile(), state, study_->flowData().minDepth, [&](double depth, double length) {
            strip.depth = depth;
            double r = rate(strip).bare; // kg/(s m)
            // Some backbones return a rate still to be multiplied by velocity; the section's mean
            // velocity serves every strip.
            if (backbone_->ratesLackVelocity) {
                r *= state.velocity;
            }
            // Written this way the test also drops a NaN rate; a strip that moves nothing must add
            // neither load nor weight.
            if (!(r > 0.0)) {
                return;
            }
            // The strip as a wide reach of its depth, carrying the section's
            // mean velocity.
            const Descriptors d = descriptorsAt(depth, state.velocity * depth, slope, d50M_, d84M_);
            const Eigen::VectorXd x = correctionRow(d);
            // A strip 5 m long at 0.02 kg/(s m) with a correction of 0.3 in log10 carries about 5
            // * 0.02 * 2 = 0.2 kg/s.
            const double load = length * r * std::pow(10.0, x.dot(model_.beta));
            total += load;
            c.terms += load * x;
            const std::array<double, descriptorCount> v = descriptorValues(d);
            for (std::size_t j = 0; j < descriptorCount; ++j) {
                logDescriptors[j] += load * std::log10(v[j]);
            }
        });
    if (!(total > 0.0)) {
        return c;
    }
    // Loads 3 and 1 with columns 0.2 and 0.6 average to (0.6 + 0.6) / 4 = 0.3. With these weights,
    // the product of the terms and a small change db of the coefficients is the first-order change
    // in log10 of the median.
    c.terms /= total;
    for (std::size_t j = 0; j < descriptorCount; ++j) {
        // This is a geometric mean: values 1 and 4 under equal loads give 2. A single descriptor
        // out of its range marks the whole capacity.
        const double v = std::pow(10.0, logDescriptors[j] / total);
        if (v < model_.ranges[j].minimum || v > model_.ranges[j].maximum) {
            c.outsideRange = true;
        }
    }
    c.median = total;
    return c;
}

RegionalCapacity SectionRegional::at(double Q) const {
    RegionalCapacity c = fixedAt(Q);
    const double fixedVariance = c.terms.dot(model_.covariance * c.terms);
    // The three variances add as independent ones: 0.01 + 0.03 + 0.05 = 0.09 gives a deviation of
    // 0.3.
    c.log10Deviation = std::sqrt(fixedVariance + site_.variance + model_.sigma * model_.sigma);
    // The effect must go in before the percentiles and the mean, which all scale from this median.
    c.median *= std::pow(10.0, site_.effect);
    c.p05 = c.median * std::pow(10.0, -normal95 * c.log10Deviation);
    c.p95 = c.median * std::pow(10.0, normal95 * c.log10Deviation);
    const double s = c.log10Deviation * std::log(10.0);
    c.mean = c.median * std::exp(0.5 * s * s);
    return c;
}

void SectionRegional::estimateSite(const std::vector<BedloadSample>& samples) {
    std::vector<double> residuals;
    for (const BedloadSample& sample : samples) {
        if (!(sample.load > 0.0)) {
            continue;
        }
        // fixedAt leaves out any effect already estimated, so a second call replaces the first
        // estimate instead of building on it.
        const RegionalCapacity c = fixedAt(sample.discharge);
        if (!(c.median > 0.0)) {
            continue;
        }
        residuals.push_back(std::log10(sample.load / c.median));
    }
    const GroupEffect g = groupEffect(model_.tau, model_.sigma, residuals);
    // Only samples that gave a residual count. With tau equal to sigma, three of them weigh 3 / (3
    // + 1) = 0.75, so a mean residual of 0.4 becomes an effect of 0.3.
    site_.samples = residuals.size();
    site_.weight = g.weight;
    site_.effect = g.effect;
    site_.variance = g.variance;
}

std::vector<RegionalCapacity> regionalCapacities(const SectionRegional& section,
                                                 const std::vector<double>& discharges) {
    std::vector<RegionalCapacity> out;
    out.reserve(discharges.size());
    for (const double Q : discharges) {
        out.push_back(section.at(Q));
    }
    return out;
}

std::vector<RegionalCapacity> regionalCapacities(const SectionRegional& section,
                                                 const std::vector<DischargeResult>& results) {
    std::vector<RegionalCapacity> out;
    out.reserve(results.size());
    for (const DischargeResult& r : results) {
        out.push_back(section.at(r.discharge));
    }
    return out;
}

CsvTable regionalCapacityTable(const std::vector<RegionalCapacity>& capacities,
                               const SiteEffect& site) {
    CsvTable t({"discharge_m3s", "p05_kg_s", "p50_kg_s", "p95_kg_s", "mean_kg_s", "log10_deviation",
                "outside_range", "site_samples", "site_weight"});
    for (const RegionalCapacity& c : capacities) {
        t.row();
        // The order here must follow the header's columns; the site's two values repeat on every
        // row.
        for (const double v : {c.discharge, c.p05, c.median, c.p95, c.mean, c.log10Deviation}) {
            t.cell(v);
        }
        t.cell(c.outsideRange ? "yes" : "no");
        t.cell(static_cast<double>(site.samples));
        t.cell(site.weight);
    }
    return t;
}

RegionalRecord regionalOverRecord(const SectionRegional& section, const FlowRecord& record,
                                  const std::vector<std::uint32_t>& valueOfStep,
                                  std::size_t values) {
    RegionalRecord out;
    out.capacities.slug = "regional";
    out.capacities.surface = true;
    out.capacities.calibration = section.site().samples > 0 ? "regional+samples" : "regional";
    out.capacities.bare.assign(values, 0.0);
    out.capacities.armour.assign(values, 0.0);
    out.terms.assign(
        values, Eigen::VectorXd::Zero(static_cast<Eigen::Index>(section.model().terms.size())));
    out.outsideRange.assign(values, 0);
    std::vector<char> done(values, 0);
    const double sigma = section.model().sigma * std::log(10.0);
    const double dayMean = std::exp(0.5 * sigma * sigma);
    for (std::size_t i = 0; i < record.steps.size(); ++i) {
        const std::uint32_t k = valueOfStep[i];
        // The marker for no value is tested first because it must not index `done`; steps that
        // share a value are evaluated at the first one only.
        if (k == RecordCapacities::noValue || done[k] != 0) {
            continue;
        }
        done[k] = 1;
        const RegionalCapacity c = section.at(record.steps[i].discharge);
        // c.mean is not used: it would include the uncertainty of the coefficients and of the
        // site's effect, which regionalBands draws separately. c.median already holds the site's
        // effect.
        out.capacities.bare[k] = c.median * dayMean;
        out.terms[k] = c.terms;
        out.outsideRange[k] = c.outsideRange ? 1 : 0;
    }
    return out;
}

RegionalBands regionalBands(const SectionRegional& section, const YieldResult& result,
                            std::size_t formula, const RegionalRecord& record, std::size_t draws,
                            std::uint64_t seed) {
    const RegionalModel& m = section.model();
    const auto p = static_cast<Eigen::Index>(m.terms.size());
    // xbar: the correction's columns over the record, the loads as weights.
    Eigen::VectorXd xbar = Eigen::VectorXd::Zero(p);
    double total = 0.0;
    double outside = 0.0;
    for (std::size_t i = 0; i < result.record.steps.size(); ++i) {
        const FlowStep& step = result.record.steps[i];
        // These indices must be the ones regionalOverRecord was given, or a step would take
        // another discharge's capacity.
        const std::uint32_t k = result.valueOfStep[i];
        if (step.gap() || k == RecordCapacities::noValue) {
            continue;
        }
        const double load = loadInTonnes(record.capacities.bare[k], step.duration);
        xbar += load * record.terms[k];
        total += load;
        outside += record.outsideRange[k] != 0 ? load : 0.0;
    }
    RegionalBands bands;
    bands.draws = draws;
    // Without any load xbar stays zero, and the factors vary with the river's effect alone.
    if (total > 0.0) {
        xbar /= total;
        bands.shareOutsideRange = outside / total;
    }
    // The coefficients' draws through the square root of their covariance, which is positive
    // semidefinite: V diag(sqrt(max(lambda, 0))) of its eigen-decomposition.
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(m.covariance);
    const Eigen::MatrixXd root =
        eigen.eigenvectors() * eigen.eigenvalues().cwiseMax(0.0).cwiseSqrt().asDiagonal();
    std::mt19937_64 random(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    const double siteDeviation = std::sqrt(section.site().variance);
    std::vector<double> factors;
    factors.reserve(draws);
    Eigen::VectorXd z(p);
    for (std::size_t d = 0; d < draws; ++d) {
        // The deviate is centred on zero because the medians from at already contain the site's
        // effect.
        const double u = siteDeviation * normal(random);
        for (Eigen::Index j = 0; j < p; ++j) {
            z(j) = normal(random);
        }
        // With u = 0.1 and a coefficient shift of 0.2, the loads of the draw are multiplied by
        // 10^0.3, about 2.
        factors.push_back(std::pow(10.0, u + xbar.dot(root * z)));
    }
    // Each quantity is scaled by the same factors, so a draw moves the years, the record and the
    // annual mean together.
    const auto band = [&](const std::string& quantity, double central) {
        std::vector<double> values;
        values.reserve(factors.size());
        for (const double f : factors) {
            values.push_back(central * f);
        }
        LoadBand b;
        b.quantity = quantity;
        b.draws = draws;
        b.p05 = *calibration::percentile(values, 0.05);
        b.p50 = *calibration::percentile(values, 0.50);
        b.p95 = *calibration::percentile(values, 0.95);
        return b;
    };
    // `formula` must be the place of the regional row in the result, since the factors hold for
    // its loads only.
    const FormulaSummary& s = result.summaries[formula];
    bands.bands.push_back(band("mean_annual_t", s.bare.meanAnnual));
    bands.bands.push_back(band("record_t", s.bare.record));
    for (const YieldYear& year : result.years) {
        bands.bands.push_back(band(formatDate(year.start), year.loads[formula].bare));
    }
    return bands;
}

CsvTable regionalBandsTable(const RegionalBands& bands, const std::string& law,
                            const std::string& backbone) {
    CsvTable table(
        {"law", "formula", "bed", "calibration", "quantity", "draws", "p05", "p50", "p95"});
    // Rows follow the order of the bands: annual mean, record, then the years.
    for (const LoadBand& b : bands.bands) {
        table.row();
        table.cell(law);
        table.cell(backbone);
        table.cell(std::string("surface"));
        table.cell(std::string("regional"));
        table.cell(b.quantity);
        table.cell(static_cast<double>(b.draws));
        for (const double v : {b.p05, b.p50, b.p95}) {
            table.cell(v);
        }
    }
    return table;
}

std::string regionalLine(const SectionRegional& section, const std::string& file) {
    const RegionalModel& m = section.model();
    const SiteEffect& s = section.site();
    std::string text = "Regional model " + file + " (backbone " +
                       std::string(backboneFormula(m).name) + ", " + std::to_string(m.rows) +
                       " samples of " + std::to_string(m.rivers) + " rivers, tau " +
                       printedNumber(m.tau) + ", sigma " + printedNumber(m.sigma) + " in log10): ";
    // Samples without a usable residual do not count, so a site measured only at zero load also
    // reads as having none.
    if (s.samples == 0) {
        text += "no sample of the site, the regional prediction of a river not in the model";
    } else {
        // The effect is shown as a factor: -0.3 in log10 prints as about 0.5, a river that carries
        // half the regional load.
        text += "the site's " + std::to_string(s.samples) + " samples weigh " +
                printedNumber(s.weight) + " (n tau^2 / (n tau^2 + sigma^2)) and move it by x" +
                printedNumber(std::pow(10.0, s.effect));
    }
    return text;
}

std::string regionalRangeWarning(const std::vector<RegionalCapacity>& capacities,
                                 const std::string& where) {
    std::size_t outside = 0;
    for (const RegionalCapacity& c : capacities) {
        // A discharge counts once, however many of its descriptors leave their ranges.
        outside += c.outsideRange ? 1 : 0;
    }
    if (outside == 0) {
        return {};
    }
    return std::to_string(outside) + " of " + std::to_string(capacities.size()) +
           " discharges lie outside the regional model's ranges of its descriptors: their "
           "capacities are extrapolated (" +
           where + ")";
}

} // namespace tallorn
