// The variants of the regional model measured side by side on the 90 rivers, each left one river
// out (every fold fitted without the river it predicts), and the decomposition of the scatter
// the model leaves: how much of tau each river carries, and how much of sigma is a river's own
// rating (log rate on log transport stage) being steeper or flatter than the pooled one.
//
//     tallorn_regional_variants [--rivers | TEXT]
//
// --rivers: the table of every river's effect and the scatter within the rivers; TEXT: only the
// variants whose name holds it, beside the model.
//
// Each variant prints its shares within a factor 2 and 10, its 90 % interval's coverage, the
// share within a factor 2 were each river's effect known, and the same shares with every river
// weighing alike (each sample 1 / n of its river). The model of `tallorn regional fit` is the
// first row; it reproduces regional-scores.csv.
#include "analysis/regional/mixed_model.hpp"
#include "analysis/regional/regional_model.hpp"
#include "io/tables/river_samples.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using tallorn::RegionalData;
using tallorn::RegionalRow;

// About 0.301. The scores compare the absolute log10 ratio with it, so a prediction of half the
// measured rate and one of twice the measured rate both sit right at the limit.
const double log10Two = std::log10(2.0);

// What a row of the table gives every variant: the river, log10 of the measured rate, of
// Recking's rate and of the transport stage, and the model's columns.
struct Row {
    // Index of the river, shared by the `use` masks, the `rowsOf` lists and the group passed to
    // `groupSums`; it must stay below the number of rivers.
    std::size_t river = 0;
    double logMeasured = 0.0;
    double logRecking = 0.0;
    double logStage = 0.0;   // log10 theta84 / tau*_m (published tau*_m)
    double logQStar = 0.0;   // log10 q*
    double logSorting = 0.0; // log10 D84/D50
    double logSlope = 0.0;
    double logDischarge = 0.0; // log10 Q, m3/s
    double logWidthOverDepth = 0.0;
    double logGrainDiameter = 0.0; // log10 D* of D50
    double logD50OverD16 = 0.0;
};

// A variant's row: the offset (log10 of its backbone) and its columns, at a parameter c of the
// backbone (1 where it has none).
struct Design {
    // Enters the prediction with a fixed coefficient of 1: `fitFold` subtracts it from the
    // measured log rate before fitting, and each prediction adds it back.
    double offset = 0.0;
    // Must have the same length for every row of a variant, since `fitFold` sizes its matrix from
    // the first row alone.
    Eigen::VectorXd x;
};
using DesignOf = std::function<Design(const Row&, std::size_t k, double c)>;

// One candidate model. The design functions built in `main` may hold references to its per-river
// vectors, so a variant must not outlive them. The fields are filled by position in the braces, so
// their order matters.
struct Variant {
    std::string name;
    DesignOf design;
    // Each value means one more fit in each fold. What the value stands for is up to the design
    // function: a factor on Recking's threshold in some variants, the knot of a hinge in another.
    std::vector<double> grid = {1.0}; // the backbone's parameter, chosen in each fold
    bool sigmaByStage = false;        // the band's sigma of the row's stage class
};

// The shares run from 0 to 1 and are complete when `leaveOneRiverOut` returns. The per-class
// arrays hold plain sums and counts, which `main` divides by the samples of the class when it
// prints them.
struct Score {
    double two = 0.0;
    double ten = 0.0;
    double cover = 0.0;
    // Share within a factor 2 once the river's own mean log ratio is taken off. It uses the
    // held-out measurements, so it is a bound to compare with and not a prediction.
    double known = 0.0;
    double twoRivers = 0.0; // each river weighing alike
    double tenRivers = 0.0;
    double coverRivers = 0.0;
    double tau = 0.0;
    double sigma = 0.0;
    double c = 0.0;                       // the parameter of the fit on all rivers
    std::array<double, 4> coverOfStage{}; // the interval's coverage in each stage class
    std::array<double, 4> samplesOfStage{};
    std::array<double, 4> twoOfSorting{}; // within x2 in each class of D84/D50
    // Sum of the log10 ratios, predicted over measured, in each class; `main` divides it by the
    // sample count and prints the mean.
    std::array<double, 4> medianOfSorting{};
    std::array<double, 4> samplesOfSorting{};
};

// Classes of the sorting D84/D50: below 2, 2 to 2.75, 2.75 to 4, above 4.
std::size_t sortingClass(double logSorting) {
    // Undoes the logarithm so that the limits read as plain ratios. The comparisons are strict, so
    // a limit belongs to the class above it: a ratio of 2.5 gives class 1, and one of 4.5 gives
    // class 3.
    const double v = std::pow(10.0, logSorting);
    return v < 2.0 ? 0 : v < 2.75 ? 1 : v < 4.0 ? 2 : 3;
}

// Stage classes of the within-river scatter: below log10 t = -0.75, -0.75 to 0, 0 to 0.5,
// above 0.5.
std::size_t stageClass(double logStage) {
    // The limits are stages of about 0.18, 1 and 3.16. A stage of 0.5 has log10 -0.30 and falls in
    // class 1; a stage of exactly 1 falls in class 2.
    return logStage < -0.75 ? 0 : logStage < 0.0 ? 1 : logStage < 0.5 ? 2 : 3;
}

// The result of one fit. `designs` covers all rows, those of the left-out river too, so the caller
// can predict that river with the same parameter c that the fit chose.
struct Fold {
    tallorn::MixedFit fit;
    double c = 1.0;
    std::vector<Design> designs;
};

// The fit on the rivers of `use`, the backbone's parameter chosen on the grid by the restricted
// likelihood of the rivers used.
Fold fitFold(const std::vector<Row>& rows, std::size_t rivers, const Variant& v,
             const std::vector<char>& use) {
    Fold best;
    // Starting at minus infinity lets the first finite likelihood win. The comparison below is
    // strict, so on a tie the earlier grid value stays, and a NaN likelihood is not chosen.
    double bestLogLikelihood = -std::numeric_limits<double>::infinity();
    for (const double c : v.grid) {
        std::vector<Design> designs;
        designs.reserve(rows.size());
        for (std::size_t k = 0; k < rows.size(); ++k) {
            // Designs are built for every row whatever `use` says. The left-out river is excluded
            // only further down, where the mask goes to `fitMixedModel`.
            designs.push_back(v.design(rows[k], k, c));
        }
        // Needs at least one row. The number of columns is read again for each c, though within
        // one c it must be the same for all rows.
        const auto p = designs.front().x.size();
        Eigen::MatrixXd x(static_cast<Eigen::Index>(rows.size()), p);
        Eigen::VectorXd y(static_cast<Eigen::Index>(rows.size()));
        std::vector<std::size_t> group;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const auto i = static_cast<Eigen::Index>(k);
            x.row(i) = designs[k].x.transpose();
            // Taking the offset off here fixes the backbone's coefficient at 1, so the fitted
            // columns only correct the backbone.
            y(i) = rows[k].logMeasured - designs[k].offset;
            group.push_back(rows[k].river);
        }
        const tallorn::MixedFit fit =
            tallorn::fitMixedModel(tallorn::groupSums(x, y, group, rivers), use);
        // The Jacobian of y = log q - offset(c) is 1: the likelihoods compare across c.
        if (fit.restrictedLogLikelihood > bestLogLikelihood) {
            // The fit, its c and its designs are replaced together, because a prediction that
            // mixes coefficients from one c with columns from another would be wrong. The designs
            // can be moved, as the next turn of the loop builds new ones.
            bestLogLikelihood = fit.restrictedLogLikelihood;
            best.fit = fit;
            best.c = c;
            best.designs = std::move(designs);
        }
    }
    return best;
}

// The scatter within the rivers of `use` about the fit and their effects, per stage class,
// scaled so that its mean square over the rows is sigma^2.
std::array<double, 4> sigmaOfStage(const std::vector<Row>& rows, std::size_t rivers, const Fold& f,
                                   const std::vector<char>& use) {
    // Works in two passes: the first sums the residuals per river, the second takes each river's
    // effect off and collects the squares by stage class. Both skip rivers outside `use`, so the
    // left-out river has no say in the band it is tested against.
    std::vector<double> sum(rivers, 0.0);
    std::vector<double> count(rivers, 0.0);
    std::vector<double> r(rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        r[k] = rows[k].logMeasured - f.designs[k].offset - f.designs[k].x.dot(f.fit.beta);
        if (use[rows[k].river] != 0) {
            sum[rows[k].river] += r[k];
            count[rows[k].river] += 1.0;
        }
    }
    std::array<double, 4> squares{};
    std::array<double, 4> n{};
    double all = 0.0;
    double rowsUsed = 0.0;
    const double tau2 = f.fit.tau * f.fit.tau;
    const double sigma2 = f.fit.sigma * f.fit.sigma;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const std::size_t i = rows[k].river;
        if (use[i] == 0) {
            continue;
        }
        // The river's mean residual, shrunk towards zero the more so the fewer its samples. With
        // 10 samples, tau 0.3 and sigma 0.5 the factor is 0.9 / (0.9 + 0.25) = 0.78, so a mean of
        // 0.40 becomes an effect of 0.31. The count is at least 1 here, since the row at hand was
        // counted in the first pass.
        const double effect = count[i] * tau2 / (count[i] * tau2 + sigma2) * (sum[i] / count[i]);
        const double e = r[k] - effect;
        const std::size_t c = stageClass(rows[k].logStage);
        squares[c] += e * e;
        n[c] += 1.0;
        all += e * e;
        rowsUsed += 1.0;
    }
    std::array<double, 4> s{};
    for (std::size_t c = 0; c < 4; ++c) {
        // Scales sigma by the root of the class's mean square over the overall one. With sigma
        // 0.4, a class mean square of 0.09 and an overall one of 0.16 this gives 0.4 * 0.75 =
        // 0.30. A class without rows keeps the fit's sigma, so a held-out row that falls in it
        // still gets a band.
        s[c] = n[c] > 0.0 ? f.fit.sigma * std::sqrt((squares[c] / n[c]) / (all / rowsUsed))
                          : f.fit.sigma;
    }
    return s;
}

Score leaveOneRiverOut(const std::vector<Row>& rows, std::size_t rivers, const Variant& v) {
    // Row indices by river, used to find the rows to predict in each fold and to weigh each sample
    // by the size of its river.
    std::vector<std::vector<std::size_t>> rowsOf(rivers);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        rowsOf[rows[k].river].push_back(k);
    }
    std::vector<double> ratio(rows.size());
    std::vector<char> inside(rows.size());
    for (std::size_t river = 0; river < rivers; ++river) {
        // A fresh mask for each fold, with only the current river switched off. The parameter c is
        // chosen under the same mask, so the held-out rates influence neither the coefficients nor
        // c.
        std::vector<char> use(rivers, 1);
        use[river] = 0;
        const Fold f = fitFold(rows, rivers, v, use);
        // Four equal values by default, so the lookup by stage class below works the same whether
        // or not the variant has a sigma for each class.
        std::array<double, 4> sigma{f.fit.sigma, f.fit.sigma, f.fit.sigma, f.fit.sigma};
        if (v.sigmaByStage) {
            sigma = sigmaOfStage(rows, rivers, f, use);
        }
        for (const std::size_t k : rowsOf[river]) {
            const Design& d = f.designs[k];
            // No river effect is added: the fit has not seen this river, so its effect is taken at
            // its mean of zero and its uncertainty goes into the variance below.
            const double m = d.offset + d.x.dot(f.fit.beta);
            const double sw = sigma[stageClass(rows[k].logStage)];
            // Three independent variances add up: the uncertainty of the coefficients at this
            // row's columns, the spread between rivers, and the scatter within a river. Without
            // tau^2 the band would suit only rivers whose effect is already known.
            const double s =
                std::sqrt(d.x.dot(f.fit.betaCovariance * d.x) + f.fit.tau * f.fit.tau + sw * sw);
            // Predicted less measured in log10, so a positive value is an overprediction: +0.30
            // means about twice the measured rate.
            ratio[k] = m - rows[k].logMeasured;
            // The band is symmetric in log10, which makes it a factor of 10^(normal95 * s) either
            // way on the rate itself.
            inside[k] = std::abs(ratio[k]) <= tallorn::normal95 * s ? 1 : 0;
        }
    }
    Score s;
    // Mean held-out log ratio of each river, gathered in a pass of its own because the `known`
    // score below needs the finished mean before it can judge any single row.
    std::vector<double> riverMean(rivers, 0.0);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        riverMean[rows[k].river] += ratio[k] / static_cast<double>(rowsOf[rows[k].river].size());
    }
    const auto n = static_cast<double>(rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        // Each river gets the same total weight, shared evenly among its samples. With 90 rivers,
        // a sample from a river of 20 weighs 1/1800 and one from a river of 5 weighs 1/450. The
        // weights add up to 1 as long as every river has a row.
        const double w =
            1.0 / static_cast<double>(rowsOf[rows[k].river].size()) / static_cast<double>(rivers);
        const bool two = std::abs(ratio[k]) <= log10Two;
        const bool ten = std::abs(ratio[k]) <= 1.0;
        s.two += two ? 1.0 / n : 0.0;
        s.ten += ten ? 1.0 / n : 0.0;
        s.cover += inside[k] != 0 ? 1.0 / n : 0.0;
        s.known += std::abs(ratio[k] - riverMean[rows[k].river]) <= log10Two ? 1.0 / n : 0.0;
        s.twoRivers += two ? w : 0.0;
        s.tenRivers += ten ? w : 0.0;
        s.coverRivers += inside[k] != 0 ? w : 0.0;
        s.coverOfStage[stageClass(rows[k].logStage)] += inside[k] != 0 ? 1.0 : 0.0;
        s.samplesOfStage[stageClass(rows[k].logStage)] += 1.0;
        s.twoOfSorting[sortingClass(rows[k].logSorting)] += two ? 1.0 : 0.0;
        s.medianOfSorting[sortingClass(rows[k].logSorting)] += ratio[k];
        s.samplesOfSorting[sortingClass(rows[k].logSorting)] += 1.0;
    }
    // This last fit uses all rivers and supplies only the tau, sigma and c that are reported. The
    // shares above come from the folds, whose own c may differ from the one printed.
    const Fold all = fitFold(rows, rivers, v, std::vector<char>(rivers, 1));
    s.tau = all.fit.tau;
    s.sigma = all.fit.sigma;
    s.c = all.c;
    return s;
}

// The model's columns at stage log10 t: 1, log10 t, log10 q*, log10 D84/D50, log10 S and the
// spline of log10 t.
Eigen::VectorXd baseColumns(double logStage, const Row& r) {
    // The stage is passed apart from the row so that a variant can evaluate these columns at
    // another stage, such as the river's mean or one shifted by a factor on the threshold.
    const std::array<double, tallorn::stageSplineTerms> f = tallorn::stageSpline(logStage);
    Eigen::VectorXd x(7);
    // The order matters to callers: the variant that holds the sorting at 2 overwrites column 3,
    // which is log10 D84/D50 here.
    x << 1.0, logStage, r.logQStar, r.logSorting, r.logSlope, f[0], f[1];
    return x;
}

Eigen::VectorXd appended(const Eigen::VectorXd& x, std::initializer_list<double> more) {
    // The new columns go after the old ones, so the positions set in `baseColumns` stay valid in
    // the longer vector.
    Eigen::VectorXd y(x.size() + static_cast<Eigen::Index>(more.size()));
    y.head(x.size()) = x;
    Eigen::Index i = x.size();
    for (const double v : more) {
        y(i++) = v;
    }
    return y;
}

// log10 of Recking's rate with his stress of full mobility times c, from the published rate:
// Phi = 14 theta84^2.5 / (1 + (tau*_m / theta84)^4), so only the denominator moves.
double reckingWithFactor(const Row& r, double c) {
    // m4 is (tau*_m / theta84)^4. The published rate is multiplied by its old denominator and
    // divided by the new one, so c = 1 leaves it unchanged. At a stage of 1, m4 is 1; a c with c^4
    // = 10 then gives log10(2 / 11) = -0.74, a lower rate for a higher threshold.
    const double m4 = std::pow(10.0, -4.0 * r.logStage);
    return r.logRecking + std::log10((1.0 + m4) / (1.0 + c * c * c * c * m4));
}

// The slope of y on x by least squares over `k` (0 when x does not vary).
double slopeOf(const std::vector<double>& x, const std::vector<double>& y) {
    // Means first, then sums of centred products. A single point or an empty list gives a zero sum
    // of squares and so a slope of 0. `y` must be at least as long as `x`, since `x` sets the
    // loop.
    double mx = 0.0;
    double my = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        mx += x[i] / static_cast<double>(x.size());
        my += y[i] / static_cast<double>(x.size());
    }
    double sxx = 0.0;
    double sxy = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sxx += (x[i] - mx) * (x[i] - mx);
        sxy += (x[i] - mx) * (y[i] - my);
    }
    return sxx > 0.0 ? sxy / sxx : 0.0;
}

// Takes the values by copy, so the sort leaves the caller's order alone; `decompose` depends on
// this, because it pairs the same stages with rates afterwards. The list must not be empty, as
// size() - 1 would wrap around.
double quantileOf(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    // Linear interpolation between the sorted neighbours. For 1, 2, 4, 8 and p = 0.5, h is 1.5,
    // and the result lies halfway between 2 and 4, at 3. The minimum with the last index keeps p =
    // 1 inside the list.
    const double h = p * static_cast<double>(v.size() - 1);
    const auto lo = static_cast<std::size_t>(std::floor(h));
    const std::size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (h - static_cast<double>(lo)) * (v[hi] - v[lo]);
}

// Every river's effect in the model fitted on all rivers beside what describes it, and the
// share of sigma^2 that a slope of its own on log10 t would take up.
void decompose(const tallorn::RiverTable& table, const std::vector<Row>& rows, std::size_t rivers,
               const std::vector<std::string>& names) {
    // The same design as the first variant in `main`. The two must change together, or the effects
    // printed here would belong to another model than the reference row.
    Variant model{"model", [](const Row& r, std::size_t, double) {
                      return Design{r.logRecking, baseColumns(r.logStage, r)};
                  }};
    const Fold f = fitFold(rows, rivers, model, std::vector<char>(rivers, 1));
    std::vector<std::vector<std::size_t>> rowsOf(rivers);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        rowsOf[rows[k].river].push_back(k);
    }
    std::vector<double> residual(rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        // Measured less the fixed part only, so each river's effect is still in these residuals;
        // `groupEffect` and the sums within rivers below both count on that.
        residual[k] = rows[k].logMeasured - f.designs[k].offset - f.designs[k].x.dot(f.fit.beta);
    }
    struct RiverLine {
        std::size_t river;
        double effect;
        double weight;
    };
    std::vector<RiverLine> lines;
    double sumEffect2 = 0.0;
    for (std::size_t i = 0; i < rivers; ++i) {
        std::vector<double> r;
        for (const std::size_t k : rowsOf[i]) {
            r.push_back(residual[k]);
        }
        const tallorn::GroupEffect g = tallorn::groupEffect(f.fit.tau, f.fit.sigma, r);
        lines.push_back({i, g.effect, g.weight});
        sumEffect2 += g.effect * g.effect;
    }
    // Sorted by size without regard to sign. The printed table and the shares of the 5, 10 and 20
    // largest effects below both rely on this order.
    std::sort(lines.begin(), lines.end(), [](const RiverLine& a, const RiverLine& b) {
        return std::abs(a.effect) > std::abs(b.effect);
    });
    std::printf("\nthe model on all %zu rivers: tau %.3f, sigma %.3f (log10); each river's effect "
                "(BLUP), largest first\n",
                rivers, f.fit.tau, f.fit.sigma);
    std::printf("%-44s %5s %7s %6s %5s %8s %6s %6s %9s %11s %8s %8s\n", "river", "n", "effect",
                "share", "width", "slope", "D50", "D84/50", "Qmax m3/s", "Qmin/Qmax", "log t lo",
                "log t hi");
    double cumulative = 0.0;
    for (const RiverLine& l : lines) {
        const std::vector<std::size_t>& ks = rowsOf[l.river];
        // Width, slope and grain sizes are shown from the river's first sample, while discharge
        // and stage are ranges over all its samples. `table.samples` and `rows` are read with the
        // same index k, so they must stay parallel.
        const tallorn::RiverSample& s0 = table.samples[ks.front()];
        double qmin = std::numeric_limits<double>::infinity();
        double qmax = 0.0;
        double tmin = std::numeric_limits<double>::infinity();
        double tmax = -std::numeric_limits<double>::infinity();
        for (const std::size_t k : ks) {
            qmin = std::min(qmin, table.samples[k].dischargeM3s);
            qmax = std::max(qmax, table.samples[k].dischargeM3s);
            tmin = std::min(tmin, rows[k].logStage);
            tmax = std::max(tmax, rows[k].logStage);
        }
        cumulative += l.effect * l.effect / sumEffect2;
        std::printf("%-44.44s %5zu %+7.3f %5.1f%% %5.1f %8.5f %6.1f %6.2f %9.2f %11.3f %8.2f "
                    "%8.2f\n",
                    names[l.river].c_str(), ks.size(), l.effect,
                    100.0 * l.effect * l.effect / sumEffect2, s0.widthM, s0.slope, s0.d50Mm,
                    s0.d84Mm / s0.d50Mm, qmax, qmin / qmax, tmin, tmax);
    }
    // How much of the rivers' spread the largest effects carry, and what the effects follow.
    double top = 0.0;
    // Running share of the squared effects. Effects of 0.6 and 0.2 would carry 90 % and 10 %,
    // since the squares are 0.36 and 0.04. With fewer than 20 rivers the last of the three lines
    // is not printed.
    for (std::size_t j = 0; j < lines.size(); ++j) {
        top += lines[j].effect * lines[j].effect / sumEffect2;
        if (j + 1 == 5 || j + 1 == 10 || j + 1 == 20) {
            std::printf("the %zu largest effects carry %.1f %% of the sum of the squared effects\n",
                        j + 1, 100.0 * top);
        }
    }
    // Turns the least-squares slope into a correlation by multiplying with the ratio of the two
    // spreads. `of` receives the river's index, not its place in the sorted list. The effects keep
    // their sign here.
    const auto correlation = [&](const std::function<double(std::size_t)>& of) {
        std::vector<double> x;
        std::vector<double> y;
        for (const RiverLine& l : lines) {
            x.push_back(of(l.river));
            y.push_back(l.effect);
        }
        const double b = slopeOf(x, y);
        double vx = 0.0;
        double vy = 0.0;
        double mx = 0.0;
        double my = 0.0;
        for (std::size_t j = 0; j < x.size(); ++j) {
            mx += x[j] / static_cast<double>(x.size());
            my += y[j] / static_cast<double>(y.size());
        }
        for (std::size_t j = 0; j < x.size(); ++j) {
            vx += (x[j] - mx) * (x[j] - mx);
            vy += (y[j] - my) * (y[j] - my);
        }
        return b * std::sqrt(vx / vy);
    };
    const auto first = [&](std::size_t i) { return table.samples[rowsOf[i].front()]; };
    // Takes a pointer to a member of `Row`, so one helper averages whichever log column the caller
    // names over a river's samples.
    const auto meanOf = [&](std::size_t i, double Row::*member) {
        double m = 0.0;
        for (const std::size_t k : rowsOf[i]) {
            m += rows[k].*member / static_cast<double>(rowsOf[i].size());
        }
        return m;
    };
    // A difference of logs, hence log10 of Qmax / Qmin: 1 for a river sampled from 2 to 20 m3/s,
    // and 0 for a river with a single sample.
    const auto spreadOfQ = [&](std::size_t i) {
        double lo = 1e300;
        double hi = -1e300;
        for (const std::size_t k : rowsOf[i]) {
            lo = std::min(lo, rows[k].logDischarge);
            hi = std::max(hi, rows[k].logDischarge);
        }
        return hi - lo;
    };
    std::printf("correlation of the rivers' effects with: log10 n %+.2f, log10 width %+.2f, log10 "
                "slope %+.2f, log10 D50 %+.2f, log10 D84/D50 %+.2f, the river's mean log10 t "
                "%+.2f, log10 Qmax/Qmin %+.2f, mean log10 D50/D16 %+.2f, |effect| with log10 n "
                "%+.2f\n",
                correlation([&](std::size_t i) {
                    return std::log10(static_cast<double>(rowsOf[i].size()));
                }),
                correlation([&](std::size_t i) { return std::log10(first(i).widthM); }),
                correlation([&](std::size_t i) { return std::log10(first(i).slope); }),
                correlation([&](std::size_t i) { return std::log10(first(i).d50Mm); }),
                correlation([&](std::size_t i) { return meanOf(i, &Row::logSorting); }),
                correlation([&](std::size_t i) { return meanOf(i, &Row::logStage); }),
                correlation(spreadOfQ),
                correlation([&](std::size_t i) { return meanOf(i, &Row::logD50OverD16); }), [&] {
                    // Computed in place because the helper above pairs its argument with the
                    // signed effect, whereas this asks whether the size of the effect changes with
                    // the number of samples.
                    std::vector<double> x;
                    std::vector<double> y;
                    for (const RiverLine& l : lines) {
                        x.push_back(std::log10(static_cast<double>(rowsOf[l.river].size())));
                        y.push_back(std::abs(l.effect));
                    }
                    double mx = 0.0;
                    double my = 0.0;
                    for (std::size_t j = 0; j < x.size(); ++j) {
                        mx += x[j] / static_cast<double>(x.size());
                        my += y[j] / static_cast<double>(y.size());
                    }
                    double sxy = 0.0;
                    double sxx = 0.0;
                    double syy = 0.0;
                    for (std::size_t j = 0; j < x.size(); ++j) {
                        sxy += (x[j] - mx) * (y[j] - my);
                        sxx += (x[j] - mx) * (x[j] - mx);
                        syy += (y[j] - my) * (y[j] - my);
                    }
                    return sxy / std::sqrt(sxx * syy);
                }());
    // The spread of the effects with every river alike, and with each weighing its samples.
    double unweighted = 0.0;
    double weighted = 0.0;
    double samples = 0.0;
    for (const RiverLine& l : lines) {
        unweighted += l.effect * l.effect / static_cast<double>(lines.size());
        weighted += static_cast<double>(rowsOf[l.river].size()) * l.effect * l.effect;
        samples += static_cast<double>(rowsOf[l.river].size());
    }
    std::printf("root mean square of the effects: every river alike %.3f, each by its samples %.3f "
                "(REML tau %.3f)\n",
                std::sqrt(unweighted), std::sqrt(weighted / samples), f.fit.tau);
    // The within-river scatter: each river's residuals less its effect, and what a slope of
    // its own on log10 t takes of them (over rivers with at least 5 samples and a spread of
    // stage).
    double before = 0.0;
    double after = 0.0;
    double dofBefore = 0.0;
    double dofAfter = 0.0;
    std::vector<double> ownSlopes;
    std::vector<double> ownWeights;
    std::vector<double> residualSlopes;
    std::vector<double> modelSlopes;
    std::vector<double> deviationT;
    std::vector<double> deviationY;
    std::vector<double> meansT;
    std::vector<double> meansY;
    for (std::size_t i = 0; i < rivers; ++i) {
        const std::vector<std::size_t>& ks = rowsOf[i];
        std::vector<double> t;
        std::vector<double> y;
        std::vector<double> e;
        std::vector<double> fitted;
        for (const std::size_t k : ks) {
            t.push_back(rows[k].logStage);
            y.push_back(rows[k].logMeasured);
            e.push_back(residual[k]);
            // Measured less residual is the model's fixed prediction, without the river's effect.
            // Its slope on the stage is therefore the model's own slope within this river.
            fitted.push_back(rows[k].logMeasured - residual[k]);
        }
        double mt = 0.0;
        double my = 0.0;
        for (std::size_t j = 0; j < t.size(); ++j) {
            mt += t[j] / static_cast<double>(t.size());
            my += y[j] / static_cast<double>(t.size());
        }
        meansT.push_back(mt);
        meansY.push_back(my);
        for (std::size_t j = 0; j < t.size(); ++j) {
            // Taking the river's mean away leaves only variation within the river, so a slope
            // pooled over these deviations owes nothing to differences between rivers.
            deviationT.push_back(t[j] - mt);
            deviationY.push_back(y[j] - my);
        }
        double me = 0.0;
        for (const double v : e) {
            me += v / static_cast<double>(e.size());
        }
        const double b = slopeOf(t, e);
        double s0 = 0.0;
        double s1 = 0.0;
        for (std::size_t j = 0; j < t.size(); ++j) {
            s0 += (e[j] - me) * (e[j] - me);
            // The fitted line passes through the point of the two means, so centring both leaves
            // no intercept to carry. s1 cannot exceed s0 beyond rounding, because b is the
            // least-squares slope.
            const double v = e[j] - me - b * (t[j] - mt);
            s1 += v * v;
        }
        before += s0;
        // One degree of freedom goes to the river's mean. A river with a single sample adds
        // nothing to either the squares or the count.
        dofBefore += static_cast<double>(t.size()) - 1.0;
        // The 0 and 1 quantiles are the lowest and highest stage, so the river must span more than
        // 0.1 in log10, a factor of about 1.26. A slope over fewer samples or a narrower range
        // would mostly follow noise.
        if (t.size() >= 5 && quantileOf(t, 1.0) - quantileOf(t, 0.0) > 0.1) {
            after += s1;
            dofAfter += static_cast<double>(t.size()) - 2.0;
            ownSlopes.push_back(slopeOf(t, y));
            ownWeights.push_back(static_cast<double>(t.size()));
            residualSlopes.push_back(b);
            modelSlopes.push_back(slopeOf(t, fitted));
        } else {
            // Rivers without a slope of their own enter with their plain scatter and n - 1, so the
            // totals before and after cover the same samples and can be compared.
            after += s0;
            dofAfter += static_cast<double>(t.size()) - 1.0;
        }
    }
    // Mean squares per degree of freedom are compared, since extra slopes lower the raw squares
    // even when they explain nothing. Squares of 4.0 over 20 and 3.0 over 15 both give 0.2, and
    // the slopes then take 0 %.
    std::printf("\nwithin the rivers: residual about each river's own mean %.3f (log10, over n - 1 "
                "per river); with a slope of its own on log10 t %.3f (n - 2): the slopes take "
                "%.1f %% of sigma^2\n",
                std::sqrt(before / dofBefore), std::sqrt(after / dofAfter),
                100.0 * (1.0 - (after / dofAfter) / (before / dofBefore)));
    std::printf("slope of log10 q_b on log10 t, %zu rivers of 5 samples or more and a spread of "
                "stage: per river median %.2f, quartiles %.2f to %.2f, 10 and 90 %% %.2f and "
                "%.2f\n",
                ownSlopes.size(), quantileOf(ownSlopes, 0.5), quantileOf(ownSlopes, 0.25),
                quantileOf(ownSlopes, 0.75), quantileOf(ownSlopes, 0.1),
                quantileOf(ownSlopes, 0.9));
    // For a single river the model's slope and the residuals' slope add up to the measured slope,
    // because least squares is linear in y. The medians printed here need not add up in that way.
    std::printf("  the model's own slope within those rivers: median %.2f (quartiles %.2f to "
                "%.2f); the residuals' slope: median %+.2f (quartiles %+.2f to %+.2f)\n",
                quantileOf(modelSlopes, 0.5), quantileOf(modelSlopes, 0.25),
                quantileOf(modelSlopes, 0.75), quantileOf(residualSlopes, 0.5),
                quantileOf(residualSlopes, 0.25), quantileOf(residualSlopes, 0.75));
    // The slope between rivers counts each river as one point however many samples it has, whereas
    // the other two weigh every sample alike.
    std::printf("  pooled within rivers (every river's mean taken away) %.2f; between rivers "
                "(the rivers' means) %.2f; pooled over all samples %.2f\n",
                slopeOf(deviationT, deviationY), slopeOf(meansT, meansY), [&] {
                    std::vector<double> t;
                    std::vector<double> y;
                    for (const Row& r : rows) {
                        t.push_back(r.logStage);
                        y.push_back(r.logMeasured);
                    }
                    return slopeOf(t, y);
                }());
    (void)ownWeights;
}

} // namespace

int main(int argc, char** argv) {
    const bool riversTable = argc > 1 && std::strcmp(argv[1], "--rivers") == 0;
    const tallorn::RiverTable table = tallorn::readRiverTableFile(TALLORN_RIVERS);
    const RegionalData data = tallorn::regionalData(table);
    const std::vector<const tallorn::FormulaInfo*>& formulas = tallorn::reachFormulas();
    // Position of Recking's formula in the list, used below to pick its rate out of each row's
    // `formulaRates`.
    std::size_t recking = 0;
    for (std::size_t i = 0; i < formulas.size(); ++i) {
        if (std::strcmp(formulas[i]->slug, "recking2013") == 0) {
            recking = i;
        }
    }
    const std::size_t rivers = data.rivers.size();
    std::vector<Row> rows;
    for (std::size_t k = 0; k < data.rows.size(); ++k) {
        // Row k of the model's data is joined with sample k of the table, so both must hold the
        // same samples in the same order.
        const RegionalRow& d = data.rows[k];
        Row r;
        r.river = d.river;
        // The rates and descriptors must be above zero: log10 of zero is minus infinity, and one
        // such row would spoil the sums of every fit that includes it.
        r.logMeasured = std::log10(*d.measured);
        r.logRecking = std::log10(d.formulaRates[recking]);
        r.logStage = std::log10(tallorn::transportStage(d.descriptors));
        r.logQStar = std::log10(d.descriptors.unitDischarge);
        r.logSorting = std::log10(d.descriptors.sorting);
        r.logSlope = std::log10(d.descriptors.slope);
        r.logDischarge = std::log10(table.samples[k].dischargeM3s);
        r.logWidthOverDepth = std::log10(table.samples[k].widthM / d.flow.depth);
        // D* = D50 ((s - 1) g / nu^2)^(1/3), nu = 1e-6 m2/s.
        r.logGrainDiameter =
            std::log10(table.samples[k].d50Mm * 1e-3 * std::cbrt(1.65 * 9.81 / 1e-12));
        // Capping D16 at D50 keeps the ratio at 1 or more, and so the log at 0 or more.
        r.logD50OverD16 = std::log10(table.samples[k].d50Mm /
                                     std::min(table.samples[k].d16Mm, table.samples[k].d50Mm));
        rows.push_back(r);
    }
    // Each river's means over its own rows of its descriptors (never of its rates).
    std::vector<double> meanStage(rivers, 0.0);
    // These use the left-out river's own descriptors as well. That keeps the test honest, because
    // they are inputs to the prediction and contain no measured rate.
    std::vector<double> meanQStar(rivers, 0.0);
    std::vector<double> count(rivers, 0.0);
    // Starts far below any real log, so the first row of a river replaces it.
    std::vector<double> maxDischarge(rivers, -1e300);
    for (const Row& r : rows) {
        maxDischarge[r.river] = std::max(maxDischarge[r.river], r.logDischarge);
        meanStage[r.river] += r.logStage;
        meanQStar[r.river] += r.logQStar;
        count[r.river] += 1.0;
    }
    for (std::size_t i = 0; i < rivers; ++i) {
        // Every river needs at least one row here, or the mean would be 0 / 0.
        meanStage[i] /= count[i];
        meanQStar[i] /= count[i];
    }

    if (riversTable) {
        decompose(table, rows, rivers, data.rivers);
        return 0;
    }
    std::vector<Variant> variants;
    // The first entry is the reference: the printing loop recognises it by its address and runs it
    // whatever filter is given. A new variant must therefore be added after it.
    variants.push_back(
        {"the model (Recking backbone, spline of log10 t)", [](const Row& r, std::size_t, double) {
             return Design{r.logRecking, baseColumns(r.logStage, r)};
         }});
    // With the mean as a column of its own, the slope on the stage within a river is free to
    // differ from the slope between rivers.
    variants.push_back(
        {"+ river mean of log10 t (Mundlak)", [&](const Row& r, std::size_t, double) {
             return Design{r.logRecking,
                           appended(baseColumns(r.logStage, r), {meanStage[r.river]})};
         }});
    variants.push_back(
        {"+ river means of log10 t and log10 q*", [&](const Row& r, std::size_t, double) {
             return Design{r.logRecking, appended(baseColumns(r.logStage, r),
                                                  {meanStage[r.river], meanQStar[r.river]})};
         }});
    variants.push_back(
        {"+ river mean of log10 t, and its spline", [&](const Row& r, std::size_t, double) {
             const auto f = tallorn::stageSpline(meanStage[r.river]);
             return Design{r.logRecking,
                           appended(baseColumns(r.logStage, r), {meanStage[r.river], f[0], f[1]})};
         }});
    variants.push_back({"spline of the river mean of log10 t, deviation linear",
                        [&](const Row& r, std::size_t, double) {
                            const double mean = meanStage[r.river];
                            // The stage and spline columns are evaluated at the river's mean, and
                            // the row's distance from that mean gets its own linear slope. The
                            // backbone offset still uses the row's own stage.
                            Eigen::VectorXd x = baseColumns(mean, r);
                            return Design{r.logRecking, appended(x, {r.logStage - mean})};
                        }});
    variants.push_back({"+ deviation of log10 t from the river mean, squared",
                        [&](const Row& r, std::size_t, double) {
                            // Zero at the river's mean stage and growing alike to both sides, so
                            // its coefficient is a curvature within rivers.
                            const double dev = r.logStage - meanStage[r.river];
                            return Design{r.logRecking, appended(baseColumns(r.logStage, r),
                                                                 {meanStage[r.river], dev * dev})};
                        }});
    // Seventeen factors from 10^-0.4 = 0.40 to 10^0.4 = 2.51, in steps of about 1.12. The middle
    // one is 1, so the published threshold is among the candidates. Each fold is fitted once per
    // factor, which makes these variants much slower than the others.
    std::vector<double> grid;
    for (int i = -8; i <= 8; ++i) {
        grid.push_back(std::pow(10.0, 0.05 * i));
    }
    variants.push_back({"Recking's tau*_m times a factor fitted in each fold",
                        [](const Row& r, std::size_t, double c) {
                            // Raising the threshold by c lowers the stage by the same factor. The
                            // shift of the linear column is taken up by the intercept, so the fit
                            // changes through the offset and the spline.
                            const double t = r.logStage - std::log10(c);
                            return Design{reckingWithFactor(r, c), baseColumns(t, r)};
                        },
                        grid});
    variants.push_back({"the same, with the river mean of log10 t",
                        [&](const Row& r, std::size_t, double c) {
                            const double t = r.logStage - std::log10(c);
                            return Design{
                                reckingWithFactor(r, c),
                                appended(baseColumns(t, r), {meanStage[r.river] - std::log10(c)})};
                        },
                        grid});
    variants.push_back(
        {"+ log10 Q / the river's highest sampled Q", [&](const Row& r, std::size_t, double) {
             // Zero at the river's highest sampled discharge and negative below it: 5 m3/s in a
             // river sampled up to 20 gives -0.60.
             return Design{r.logRecking, appended(baseColumns(r.logStage, r),
                                                  {r.logDischarge - maxDischarge[r.river]})};
         }});
    variants.push_back(
        {"+ log10 W/h (lateral variation of shear)", [&](const Row& r, std::size_t, double) {
             return Design{r.logRecking,
                           appended(baseColumns(r.logStage, r), {r.logWidthOverDepth})};
         }});
    variants.push_back(
        {"+ log10 D* of D50 (grain Reynolds number)", [&](const Row& r, std::size_t, double) {
             return Design{r.logRecking,
                           appended(baseColumns(r.logStage, r), {r.logGrainDiameter})};
         }});
    variants.push_back(
        {"+ log10 D50/D16 (fines of the surface)", [&](const Row& r, std::size_t, double) {
             return Design{r.logRecking, appended(baseColumns(r.logStage, r), {r.logD50OverD16})};
         }});
    variants.push_back(
        {"+ log10 W/h, log10 D*, river mean of log10 t", [&](const Row& r, std::size_t, double) {
             return Design{r.logRecking,
                           appended(baseColumns(r.logStage, r),
                                    {r.logWidthOverDepth, r.logGrainDiameter, meanStage[r.river]})};
         }});
    // The power 4 is Recking's own and is covered by the factor variant above. `power` is captured
    // by value because the loop variable is gone by the time the design is called.
    for (const double power : {2.0, 3.0, 6.0, 8.0}) {
        variants.push_back({"Recking's threshold term (tau*_m c / theta84)^" +
                                std::to_string(int(power)) + ", c in each fold",
                            [power](const Row& r, std::size_t, double c) {
                                const double m = std::pow(10.0, -r.logStage);
                                // Replaces the published denominator with one of another power. At
                                // a stage of 0.5, m is 2; with c = 1 and power 2 the change is
                                // log10(17 / 5) = +0.53, and with power 6 it is log10(17 / 65) =
                                // -0.58. Unlike in the factor variant, the other columns keep the
                                // published stage.
                                const double offset =
                                    r.logRecking + std::log10((1.0 + std::pow(m, 4.0)) /
                                                              (1.0 + std::pow(c * m, power)));
                                return Design{offset, baseColumns(r.logStage, r)};
                            },
                            grid});
    }
    variants.push_back(
        {"+ river mean of log10 t, log10 D50/D16", [&](const Row& r, std::size_t, double) {
             return Design{r.logRecking, appended(baseColumns(r.logStage, r),
                                                  {meanStage[r.river], r.logD50OverD16})};
         }});
    variants.push_back({"+ (log10 D84/D50)^2 (bimodal, sand-rich surfaces)",
                        [&](const Row& r, std::size_t, double) {
                            return Design{r.logRecking, appended(baseColumns(r.logStage, r),
                                                                 {r.logSorting * r.logSorting})};
                        }});
    // A hinge is 0 up to the knot and then rises with the log of the sorting: for a knot of 2.5, a
    // ratio of 5 gives 0.30. Its coefficient is the change of slope beyond the knot, and the
    // prediction stays continuous there.
    for (const double knot : {2.0, 2.5, 2.75, 3.0, 4.0, 6.0}) {
        char name[80];
        std::snprintf(name, sizeof name, "+ log10 D84/D50 beyond %.2f (hinge)", knot);
        // The name is copied into the variant's string, so the buffer may be reused. The knot is
        // captured by value for the same reason as the power above.
        variants.push_back({name, [knot](const Row& r, std::size_t, double) {
                                return Design{
                                    r.logRecking,
                                    appended(baseColumns(r.logStage, r),
                                             {std::max(0.0, r.logSorting - std::log10(knot))})};
                            }});
    }
    variants.push_back(
        {"+ log10 D84/D50 beyond 2.75 and below 2 (two hinges)",
         [](const Row& r, std::size_t, double) {
             // At most one of the two hinges is above 0 for a given row. The second grows as the
             // ratio falls: 1.5 gives log10(2 / 1.5) = 0.12, while a ratio between 2 and 2.75
             // gives 0 for both.
             return Design{r.logRecking, appended(baseColumns(r.logStage, r),
                                                  {std::max(0.0, r.logSorting - std::log10(2.75)),
                                                   std::max(0.0, std::log10(2.0) - r.logSorting)})};
         }});
    variants.push_back({"+ log10 D84/D50 beyond 2.75, the sorting held at 2 below 2",
                        [](const Row& r, std::size_t, double) {
                            Eigen::VectorXd x = baseColumns(r.logStage, r);
                            // Column 3 is the sorting in `baseColumns`. Holding it at 2 or more
                            // makes the response flat below 2, with one slope up to 2.75 and
                            // another beyond.
                            x(3) = std::max(x(3), std::log10(2.0));
                            return Design{
                                r.logRecking,
                                appended(x, {std::max(0.0, r.logSorting - std::log10(2.75))})};
                        }});
    // Here the grid parameter is the knot itself, so the `c` column of the output shows the
    // D84/D50 at which the fit on all rivers places the hinge.
    variants.push_back({"+ log10 D84/D50 beyond a hinge chosen in each fold (2 to 6)",
                        [](const Row& r, std::size_t, double knot) {
                            return Design{
                                r.logRecking,
                                appended(baseColumns(r.logStage, r),
                                         {std::max(0.0, r.logSorting - std::log10(knot))})};
                        },
                        {2.0, 2.25, 2.5, 2.75, 3.0, 3.5, 4.0, 5.0, 6.0}});
    variants.push_back({"+ log10 D84/D50 beyond 3.0 (hinge), river mean of log10 t",
                        [&](const Row& r, std::size_t, double) {
                            return Design{r.logRecking,
                                          appended(baseColumns(r.logStage, r),
                                                   {std::max(0.0, r.logSorting - std::log10(3.0)),
                                                    meanStage[r.river]})};
                        }});
    // Same design as the reference, so its shares within a factor 2 and 10, its tau and its sigma
    // repeat that row; only the interval's coverage can differ. The grid of 1 is spelled out
    // because the flag after it is set by position.
    variants.push_back({"the model, sigma of four stage classes in the band",
                        [](const Row& r, std::size_t, double) {
                            return Design{r.logRecking, baseColumns(r.logStage, r)};
                        },
                        {1.0},
                        true});
    variants.push_back({"+ river mean of log10 t, sigma of four stage classes",
                        [&](const Row& r, std::size_t, double) {
                            return Design{r.logRecking, appended(baseColumns(r.logStage, r),
                                                                 {meanStage[r.river]})};
                        },
                        {1.0},
                        true});

    std::printf("left one river out on %zu samples of %zu rivers\n", rows.size(), rivers);
    std::printf("%-56s %7s %7s %7s %7s | %7s %7s %7s | %6s %6s %5s %6s\n", "variant", "x2", "x10",
                "90%", "known", "x2 r", "x10 r", "90% r", "tau", "sigma", "c", "s");
    // The argument --rivers has already returned above, so whatever arrives here is text to look
    // for in the names.
    const char* only = argc > 1 ? argv[1] : nullptr;
    // Iterates by reference on purpose: the comparisons with the address of the first variant
    // would fail on copies.
    for (const Variant& v : variants) {
        if (only != nullptr && v.name.find(only) == std::string::npos && &v != &variants.front()) {
            continue;
        }
        const auto start = std::chrono::steady_clock::now();
        // The time covers all folds, the whole grid in each, and the final fit on all rivers.
        const Score s = leaveOneRiverOut(rows, rivers, v);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%-56s %6.1f%% %6.1f%% %6.1f%% %6.1f%% | %6.1f%% %6.1f%% %6.1f%% | %6.3f "
                    "%6.3f %5.2f %6.2f\n",
                    v.name.c_str(), 100.0 * s.two, 100.0 * s.ten, 100.0 * s.cover, 100.0 * s.known,
                    100.0 * s.twoRivers, 100.0 * s.tenRivers, 100.0 * s.coverRivers, s.tau, s.sigma,
                    s.c, seconds);
        std::printf("  %-54s", "within x2, mean log10 ratio by D84/D50 < 2, < 2.75, < 4, above");
        for (std::size_t c = 0; c < 4; ++c) {
            // Share within a factor 2, mean log10 ratio and sample count of each class; a positive
            // mean says that the class is overpredicted on average.
            std::printf(" %5.1f%% %+5.2f of %4.0f",
                        100.0 * s.twoOfSorting[c] / s.samplesOfSorting[c],
                        s.medianOfSorting[c] / s.samplesOfSorting[c], s.samplesOfSorting[c]);
        }
        std::printf("\n");
        // The reference gets this line too, so its single sigma can be compared class by class
        // with the variants that have four.
        if (v.sigmaByStage || &v == &variants.front()) {
            std::printf("  %-54s",
                        "the interval by stage class (log10 t < -0.75, < 0, < 0.5, above)");
            for (std::size_t c = 0; c < 4; ++c) {
                std::printf(" %5.1f%% of %4.0f", 100.0 * s.coverOfStage[c] / s.samplesOfStage[c],
                            s.samplesOfStage[c]);
            }
            std::printf("\n");
        }
        // Pushes each variant out as soon as it is done, since output to a pipe or a file would
        // otherwise sit in the buffer during the long fits.
        std::fflush(stdout);
    }
    return 0;
}
