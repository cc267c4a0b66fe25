#include "analysis/calibration/fit.hpp"

#include "analysis/calibration/fit_search.hpp"
#include "core/hydraulics/variable_power.hpp"
#include "core/value_ranges.hpp"
#include "util/error.hpp"
#include "util/number_text.hpp"
#include "util/parallel.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace tallorn::calibration {

namespace {

Failure refusedAt(const std::string& file, std::uint64_t line, const std::string& what) {
    return {FailureKind::rejectedInput, file + ", line " + std::to_string(line) + ": " + what};
}

// Every gauging stands above the lowest surveyed point.
void checkGaugings(const std::vector<Gauging>& gaugings, const std::string& file,
                   const SectionStudy& study) {
    const double bottom = study.profile().lowestElevation;
    for (const Gauging& g : gaugings) {
        // A surface exactly at the lowest point passes.
        if (g.wse < bottom) {
            throw refusedAt(file, g.line,
                            "the water surface " + printedNumber(g.wse) +
                                " m lies below the lowest point of the survey (" +
                                printedNumber(bottom) + " m)");
        }
    }
}

// Refuses a discharge outside the rating curve of `study`, naming the file and the line.
void checkInCurve(double Q, const std::string& file, std::uint64_t line,
                  const SectionStudy& study) {
    // Both ends of the curve count as inside.
    if (Q < study.smallestDischarge() || Q > study.largestDischarge()) {
        throw refusedAt(file, line,
                        "the discharge " + printedNumber(Q) +
                            " m3/s lies outside the rating curve (" +
                            printedNumber(study.smallestDischarge()) + " to " +
                            printedNumber(study.largestDischarge()) + " m3/s)");
    }
}

void checkMeasurements(const FieldData& field, const SectionStudy& study) {
    // Gaugings come first, so when both files hold a discharge outside the curve, the message
    // names the gaugings file.
    for (const Gauging& g : field.gaugings) {
        checkInCurve(g.discharge, field.gaugingsFile, g.line, study);
    }
    for (const BedloadSample& s : field.samples) {
        checkInCurve(s.discharge, field.samplesFile, s.line, study);
    }
}

// The computed water surface at every gauging, solved on `rated` under `law`, or nothing when
// one lies outside the curve.
std::optional<std::vector<double>> surfaces(const RatedSection& rated, double slope,
                                            const ResistanceLaw& law,
                                            const std::vector<Gauging>& gaugings) {
    const SurfaceSolver solver(rated.profile, rated.table, slope, law);
    std::vector<double> wse;
    wse.reserve(gaugings.size());
    for (const Gauging& g : gaugings) {
        // Written as a negation so that a NaN discharge is refused too. One gauging outside the
        // curve discards the whole vector, so a vector that is returned has exactly one surface
        // per gauging, in the same order.
        if (!(g.discharge > 0.0) || g.discharge > solver.largestDischarge()) {
            return std::nullopt;
        }
        wse.push_back(solver.solve(g.discharge).wse);
    }
    return wse;
}

std::optional<std::vector<double>> surfaces(const SectionStudy& study,
                                            const std::vector<Gauging>& gaugings) {
    // Uses the rating the study already holds, whereas gaugedSurfaces makes a new one for each
    // coefficient.
    return surfaces(study.rated(), study.flowData().slope, study.resistanceLaw(), gaugings);
}

// The law's water surfaces at the gaugings, capacities at the samples, their calibrations to
// the samples `set` (when `calibrate`) and rating curve, on `study` as rated.
void evaluate(const SectionStudy& study, const FieldData& field,
              const std::vector<double>& measuredWse, const SampleSet& set, bool calibrate,
              unsigned threads, LawFit& law) {
    std::optional<std::vector<double>> computed = surfaces(study, field.gaugings);
    if (!computed) {
        // The rating curve of this law need not span the one the gaugings were checked against.
        throw Failure(FailureKind::outOfRatingCurve,
                      field.gaugingsFile +
                          ": a gauged discharge lies outside the rating curve "
                          "of the law " +
                          law.name + " (" + printedNumber(study.smallestDischarge()) + " to " +
                          printedNumber(study.largestDischarge()) + " m3/s)");
    }
    law.wse = std::move(*computed);
    law.residuals = waterSurfaceResiduals(law.wse, measuredWse);
    // Each distinct discharge is solved once here, and the same states then serve both the
    // capacities below and every trial factor of the calibrations.
    const SampleStates states = sampleStates(study, set.discharge);
    // Makes one list per formula even when there are no samples, in which case the lists stay
    // empty.
    law.loads.assign(study.formulas().size(), {});
    for (std::size_t f = 0; f < study.formulas().size(); ++f) {
        // Walks the samples rather than the states, so that loads[f][i] belongs to set.load[i].
        // Samples at 2, 5 and 2 m3/s have the indices 0, 1, 0 and give three loads from two
        // states.
        for (const std::size_t s : states.of) {
            law.loads[f].push_back(study.capacityIn(states.states[s], study.formulas()[f]).bare);
        }
    }
    if (!field.samples.empty()) {
        for (const std::vector<double>& predicted : law.loads) {
            law.scores.push_back(scoreFormula(predicted, set.load));
        }
    }
    if (calibrate) {
        // Each formula's calibrations on a thread of their own: they read the study's section
        // and the states solved above, and write their own entry alone.
        const std::vector<StudyFormula>& formulas = study.formulas();
        // Sized before the threads start: each then assigns to an element that already exists, and
        // the vector does not reallocate under them.
        law.calibrations.resize(formulas.size());
        // At most one part per formula, and at least one even when `threads` or the number of
        // formulas is zero, because the loop below advances by `parts`.
        const std::size_t parts =
            std::max<std::size_t>(1, std::min<std::size_t>(threads, formulas.size()));
        runInParts(parts, [&](std::size_t p) {
            // Formulas are dealt out in turn: with five formulas and two parts, part 0 takes 0, 2
            // and 4 and part 1 takes 1 and 3. Each index belongs to one part, so no lock is needed
            // and the split does not alter the result.
            for (std::size_t f = p; f < formulas.size(); f += parts) {
                law.calibrations[f] =
                    calibrateFormula(factorCapacities(study, formulas[f], states), set);
            }
        });
    }
    law.curve = stageOrderedCurve(study.rated().lookup);
}

// `value` in metres to 0.1 mm, as text.
std::string metres(double value) {
    // For example 0.31237 becomes 3123.7, rounds to 3124 and prints as 0.3124 m.
    return printedNumber(std::round(value * 10000) / 10000) + " m";
}

// The warning of samples whose discharges span less than narrowestPowerLawSpan: the power law's
// exponent then follows the scatter of the loads. Empty for a wider span.
std::string narrowSamplesWarning(const SampleSet& set, const std::string& samplesFile) {
    if (set.discharge.empty()) {
        return {};
    }
    const auto [low, high] = std::minmax_element(set.discharge.begin(), set.discharge.end());
    if (!(*low > 0.0) || *high / *low >= narrowestPowerLawSpan) {
        return {};
    }
    return samplesFile + ": the samples span only " + printedNumber(*low) + " to " +
           printedNumber(*high) + " m3/s, a factor of " + printedNumber(*high / *low) +
           " (less than " + printedNumber(narrowestPowerLawSpan) +
           "): too narrow a range of discharge to fit the exponent of the power law, whose "
           "loads beyond the samples yield and report refuse";
}

// The warning of a constant coefficient that ends at a bound of its search or leaves an RMS of
// residuals above doubtfulRms, naming the likely causes; empty when neither.
std::string doubtfulFitWarning(const LawFit& constant, const std::string& gaugingsFile) {
    // The margin of half a resolution absorbs floating-point error in a coefficient that is a
    // multiple of 0.01: 5.00 lies under 5.005 and counts as the bound, while 5.01 does not. The
    // upper bound works the same way, from 99.995.
    const bool atLowest = constant.kMain <= kLowest + 0.5 * kResolution;
    const bool atHighest = constant.kMain >= kHighest - 0.5 * kResolution;
    const bool scattered = constant.residuals.rms > doubtfulRms;
    if (!atLowest && !atHighest && !scattered) {
        return {};
    }
    std::string text = "the constant main-channel coefficient fitted to the gaugings of " +
                       gaugingsFile + " is doubtful:";
    if (atLowest || atHighest) {
        text += " k = " + printedNumber(constant.kMain) + " m^(1/3)/s is the " +
                (atLowest ? "lower" : "upper") + " bound of the search (" + printedNumber(kLowest) +
                " to " + printedNumber(kHighest) + " m^(1/3)/s)";
        // Joins the two causes when both hold; otherwise it closes the list before the advice that
        // ends the text.
        text += scattered ? ", and" : ";";
    }
    if (scattered) {
        text += " the RMS of its water-surface residuals is " + metres(constant.residuals.rms) +
                ", above " + metres(doubtfulRms) + " (bias " + metres(constant.residuals.bias) +
                ");";
    }
    return text + " check for stages given as water-surface elevations (a stage needs "
                  "--stage-datum Z, the elevation of the gauge's zero in the datum of the "
                  "survey), for swapped columns (each line holds the discharge, then the water "
                  "surface), and that the gaugings are those of this section";
}

// The law `name` as `compute` gives it, or, when `compute` throws a Failure, the law without
// results and with the failure's message: one law that cannot be evaluated leaves the other.
LawFit lawOrFailure(const char* name, const std::function<void(LawFit&)>& compute) {
    LawFit law;
    law.name = name;
    try {
        // Any exception other than a Failure passes through and ends the whole fit.
        compute(law);
    } catch (const Failure& failure) {
        // Starts from a fresh LawFit because `compute` may have filled part of `law` before it
        // threw. The variable-power law, for example, can fail on a dry main channel after
        // evaluate has stored its surfaces and loads.
        LawFit failed;
        failed.name = name;
        failed.failure = failure.message();
        return failed;
    }
    return law;
}

StudyOptions constantOptions(StudyOptions options) {
    // Changes the law alone: a coefficient given in `options` stays in force.
    options.resistance = Resistance::constant;
    return options;
}

} // namespace

// Discharges 2, 5, 2 give two states and the indices 0, 1, 0. States are stored in the order in
// which their discharge first appears.
SampleStates sampleStates(const SectionStudy& study, const std::vector<double>& discharges) {
    SampleStates states;
    std::vector<double> solved;
    for (const double q : discharges) {
        // Compares for exact equality, so two discharges that differ in the last digit are each
        // solved.
        const auto at = std::find(solved.begin(), solved.end(), q);
        // Taken before the push below. For a new discharge `at` is the end, so the difference is
        // the current size, which is the index its state is about to get. Pushing first could also
        // invalidate the iterator that the next test reads.
        states.of.push_back(static_cast<std::size_t>(at - solved.begin()));
        if (at == solved.end()) {
            solved.push_back(q);
            states.states.push_back(study.stateAt(q));
        }
    }
    return states;
}

FactorCapacities factorCapacities(const SectionStudy& study, const StudyFormula& formula,
                                  const SampleStates& states) {
    return [&study, &formula, &states](double factor, std::vector<double>& capacities) {
        // The factor enters through the formula alone; the states do not depend on it, which is
        // why they can be solved beforehand.
        const StudyFormula calibrated = withCriticalFactor(formula, factor);
        std::vector<double> perState;
        perState.reserve(states.states.size());
        for (const SectionState& state : states.states) {
            perState.push_back(study.capacityIn(state, calibrated).bare);
        }
        // The caller's vector may come back from an earlier factor: it is resized to the samples
        // and each element is overwritten. With indices 0, 1, 0 it receives the first state's
        // capacity, the second's, then the first's again.
        capacities.resize(states.of.size());
        for (std::size_t i = 0; i < states.of.size(); ++i) {
            capacities[i] = perState[states.of[i]];
        }
    };
}

std::vector<CurvePoint> stageOrderedCurve(const ReleaseLookup& table) {
    std::vector<CurvePoint> curve;
    curve.reserve(table.byDischarge().size());
    for (const Stage& stage : table.byDischarge()) {
        curve.push_back({stage.wse, stage.discharge});
    }
    // The sort has to be stable: the entries arrive in order of discharge, and those of equal
    // elevation must keep that order.
    std::stable_sort(curve.begin(), curve.end(), [](const CurvePoint& a, const CurvePoint& b) {
        return a.elevation < b.elevation;
    });
    return curve;
}

// Each trial coefficient costs a full rating of the section. When no coefficient of the first grid
// reaches all the gaugings, searchGrid throws, and in SectionFit::fit that becomes the failure of
// the constant law.
double fitConstantCoefficient(const SectionStudy& constant, const std::vector<Gauging>& gaugings,
                              std::size_t* ratings) {
    std::vector<double> measuredWse;
    measuredWse.reserve(gaugings.size());
    for (const Gauging& g : gaugings) {
        measuredWse.push_back(g.wse);
    }
    const auto misfit = [&](double k) {
        // Counted before the rating, so trials that end in NaN are included.
        if (ratings != nullptr) {
            ++*ratings;
        }
        const auto wse = gaugedSurfaces(constant, k, gaugings);
        // NaN marks a coefficient whose curve misses a gauging. searchGrid skips such a value and
        // goldenSection treats it as infinite, so neither settles on it while a usable one is at
        // hand.
        return wse ? waterSurfaceResiduals(*wse, measuredWse).rms : std::nan("");
    };
    // The solved surface makes the misfit smooth in k: a grid of 5 finds the valley, the golden
    // section its floor, and the grid of the resolution the best of its neighbours.
    double k = searchGrid(kLowest, kHighest, 5.0, misfit);
    // The bracket is one grid step either side, cut at the limits: a best of 30 gives 25 to 35, a
    // best of 5 gives 5 to 10. A bracket 10 wide needs 16 narrowings to get within 0.005.
    k = goldenSection(std::max(kLowest, k - 5.0), std::min(kHighest, k + 5.0), 0.5 * kResolution,
                      misfit);
    // The golden section ends between multiples of the resolution, so its result is moved to the
    // nearest: 32.4567 becomes 32.46.
    k = std::round(k / kResolution) * kResolution;
    // Tries 32.45, 32.46 and 32.47 in that example, because the nearest multiple need not have the
    // least misfit. At a limit there are two values instead of three.
    k = searchGrid(std::max(kLowest, k - kResolution), std::min(kHighest, k + kResolution),
                   kResolution, misfit);
    // The grid builds its values by adding steps to its lower end, which can leave a rounding
    // error; this brings the result back to the multiple.
    return std::round(k / kResolution) * kResolution;
}

std::optional<std::vector<double>> gaugedSurfaces(const SectionStudy& constant, double k,
                                                  const std::vector<Gauging>& gaugings) {
    const ConstantResistance law;
    // The section is rated afresh, since a new main-channel coefficient changes the discharge at
    // every stage where that channel carries water.
    const RatedSection rated =
        rateSection(withMainChannelK(constant.profile(), k), constant.flowData().slope, law);
    return surfaces(rated, constant.flowData().slope, law, gaugings);
}

double searchConstantCoefficient(const std::function<double(long long index)>& misfit) {
    // The limits become the indices 500 and 10000, and the step 500. Rounding is needed because
    // dividing by 0.01 may land just below the whole number, which truncation would lower by one.
    const auto lowest = static_cast<long long>(std::llround(kLowest / kResolution));
    const auto highest = static_cast<long long>(std::llround(kHighest / kResolution));
    const auto step = static_cast<long long>(std::llround(5.0 / kResolution));
    // A NaN misfit (a gauging outside the curve) never wins.
    const auto less = [](double a, double b) { return !std::isnan(a) && (std::isnan(b) || a < b); };
    // The start may be NaN; the first misfit that is a number then replaces it. If all are NaN the
    // result is kLowest, whereas searchGrid would throw.
    long long best = lowest;
    double bestMisfit = misfit(lowest);
    // Visits 1000, 1500 and so on to 10000, which with the start makes 20 trials.
    for (long long n = lowest + step; n <= highest; n += step) {
        const double m = misfit(n);
        if (less(m, bestMisfit)) {
            best = n;
            bestMisfit = m;
        }
    }
    // Golden section on the indices of the bracket around the grid's best.
    long long a = std::max(lowest, best - step);
    long long b = std::min(highest, best + step);
    constexpr double ratio = 0.6180339887498949;
    while (b - a > 2) {
        const long long c =
            b - static_cast<long long>(std::llround(ratio * static_cast<double>(b - a)));
        // A bracket of 1000 indices is probed at 382 and 618 from its lower end.
        const long long d =
            a + static_cast<long long>(std::llround(ratio * static_cast<double>(b - a)));
        // Rounding can make the probes meet: at a width of 4 both fall 2 from the lower end, and
        // the bracket could not be split further. The five indices left are covered by the scan
        // below.
        if (c >= d) {
            break;
        }
        // Both probes are asked for again on each pass, so a misfit that remembers its values
        // saves work here. On a tie, or when both are NaN, the lower end moves up.
        if (less(misfit(c), misfit(d))) {
            b = d;
        } else {
            a = c;
        }
    }
    // The probes above did not update `best`, so the whole remaining bracket is scanned. The
    // grid's best stands unless an index here is strictly better.
    for (long long n = a; n <= b; ++n) {
        const double m = misfit(n);
        if (less(m, bestMisfit)) {
            best = n;
            bestMisfit = m;
        }
    }
    // The neighbours of the least on the lattice.
    for (bool moved = true; moved;) {
        moved = false;
        // Both neighbours are fixed before the body runs: from 3246 it tries 3245 and 3247 even if
        // 3245 has just become the best. Each move strictly lowers the misfit on a finite lattice,
        // so the loop ends.
        for (const long long n : {best - 1, best + 1}) {
            if (n >= lowest && n <= highest) {
                const double m = misfit(n);
                if (less(m, bestMisfit)) {
                    best = n;
                    bestMisfit = m;
                    moved = true;
                }
            }
        }
    }
    return static_cast<double>(best) * kResolution;
}

// options_ keeps the options as given, because fit must still know whether a coefficient was set.
SectionFit::SectionFit(const std::string& directory, const StudyOptions& options)
    : options_(options), constant_(directory, constantOptions(options)) {}

SectionFit::SectionFit(RunInputs inputs, const StudyOptions& options)
    : options_(options), constant_(std::move(inputs), constantOptions(options)) {}

FitResult SectionFit::fit(const FieldData& field, unsigned threads) const {
    FitResult result;
    checkGaugings(field.gaugings, field.gaugingsFile, constant_);
    checkMeasurements(field, constant_);
    std::vector<double> measuredWse;
    measuredWse.reserve(field.gaugings.size());
    for (const Gauging& g : field.gaugings) {
        measuredWse.push_back(g.wse);
    }
    result.sampleSet = sampleSet(field.samples);
    const SampleSet& set = result.sampleSet;
    result.measuredZeros = set.measuredZeros;
    result.calibrated = !std::isnan(set.floor);
    if (result.calibrated) {
        result.power = calibratePowerLaw(set);
        result.scatter = measurementScatter(set);
        if (std::string warning = narrowSamplesWarning(set, field.samplesFile); !warning.empty()) {
            result.warnings.push_back(std::move(warning));
        }
    }
    for (const StudyFormula& f : constant_.formulas()) {
        result.formulas.push_back(f.info);
    }
    result.missing = constant_.missing();

    // Before: the coefficient the section was prepared with, 21.1 / d90^(1/6) unless given.
    result.kBefore = constant_.profile().kMain;
    result.before = waterSurfaceResiduals(*surfaces(constant_, field.gaugings), measuredWse);
    if (!options_.kMain) {
        result.d90Curve = stageOrderedCurve(constant_.rated().lookup);
    } else {
        StudyOptions fromD90 = constantOptions(options_);
        fromD90.kMain.reset();
        result.d90Curve =
            stageOrderedCurve(SectionStudy(constant_.inputs(), fromD90).rated().lookup);
    }

    // The constant law: every trial rates the prepared profile with its own coefficient.
    const auto constantLaw = [&](unsigned threads) {
        return lawOrFailure("constant", [&](LawFit& law) {
            if (field.gaugings.empty()) {
                // Without gaugings the coefficient is the section's own, from the flow data (or
                // given): the samples are calibrated under the roughness the run would take.
                law.kMain = constant_.profile().kMain;
                evaluate(constant_, field, measuredWse, set, result.calibrated, threads, law);
                return;
            }
            const double kFitted =
                fitConstantCoefficient(constant_, field.gaugings, &result.ratings);
            StudyOptions fittedOptions = constantOptions(options_);
            fittedOptions.kMain = kFitted;
            const SectionStudy fitted(constant_.inputs(), fittedOptions);
            law.kMain = kFitted;
            evaluate(fitted, field, measuredWse, set, result.calibrated, threads, law);
        });
    };

    // The variable-power law: the coefficient follows the stage.
    const auto vpeLaw = [&](unsigned threads) {
        return lawOrFailure("vpe", [&](LawFit& law) {
            StudyOptions vpeOptions = options_;
            vpeOptions.resistance = Resistance::vpe;
            vpeOptions.kMain.reset();
            const SectionStudy vpe(constant_.inputs(), vpeOptions);
            checkMeasurements(field, vpe);
            evaluate(vpe, field, measuredWse, set, result.calibrated, threads, law);
            if (const auto* variable =
                    dynamic_cast<const VariablePowerResistance*>(&vpe.resistanceLaw())) {
                law.d84 = variable->d84();
            }
            if (field.gaugings.empty()) {
                return;
            }
            // The coefficient of the main channel at the largest gauging, at the hydraulic radius
            // of the wetted main channel there.
            double largestQ = field.gaugings.front().discharge;
            for (const Gauging& g : field.gaugings) {
                largestQ = std::max(largestQ, g.discharge);
            }
            const DischargeResult r = vpe.compute(largestQ);
            if (!(r.mainRadius > 0.0)) {
                throw Failure(FailureKind::rejectedInput,
                              "the main channel is dry at the largest gauging, " +
                                  printedNumber(largestQ) + " m3/s at the computed water surface " +
                                  printedNumber(r.wse) +
                                  " m: the variable-power equation has no hydraulic radius to "
                                  "follow");
            }
            law.kMain = vpe.resistanceLaw().strickler(r.mainRadius);
        });
    };

    // The two laws side by side on two or more threads, each with half of them for its
    // formulas; their fits and the results, warnings and failures in the order of one after the
    // other. The ratings of the constant law's trials are its alone.
    LawFit constantFit;
    LawFit vpeFit;
    if (threads < 2) {
        constantFit = constantLaw(1);
        vpeFit = vpeLaw(1);
    } else {
        runInParts(2, [&](std::size_t p) {
            if (p == 0) {
                constantFit = constantLaw((threads + 1) / 2);
            } else {
                vpeFit = vpeLaw(threads / 2);
            }
        });
    }
    result.laws.push_back(std::move(constantFit));
    if (result.laws.back().computed() && !field.gaugings.empty()) {
        if (std::string warning = doubtfulFitWarning(result.laws.back(), field.gaugingsFile);
            !warning.empty()) {
            result.warnings.push_back(std::move(warning));
        }
    }

    result.laws.push_back(std::move(vpeFit));

    if (result.calibrated) {
        // The rows in the order of fit-calibration.csv.
        std::vector<const Calibrated*> rows;
        for (const LawFit& law : result.laws) {
            for (const std::vector<Calibrated>& formula : law.calibrations) {
                for (const Calibrated& c : formula) {
                    rows.push_back(&c);
                }
            }
        }
        rows.push_back(&result.power);
        result.choice = chooseModel(rows, set);
    }

    if (!result.laws[0].computed() && !result.laws[1].computed()) {
        throw Failure(FailureKind::rejectedInput,
                      "neither law of resistance can be evaluated at the measurements: the "
                      "constant coefficient, " +
                          result.laws[0].failure + "; the variable-power equation, " +
                          result.laws[1].failure);
    }
    return result;
}

FitResult fitSection(const std::string& directory, const StudyOptions& options,
                     const FieldData& field) {
    return SectionFit(directory, options).fit(field);
}

} // namespace tallorn::calibration
