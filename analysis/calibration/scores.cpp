/*
 * Scores predicted against measured bedload in one pass over the pairs. Each pair is checked
 * first, then feeds the zero counts, the two factor counts and, if both loads are positive, a sum
 * of log ratios. The totals become shares and a geometric mean only after the loop, each behind
 * its own guard against an empty count.
 */
#include "analysis/calibration/scores.hpp"

#include "util/error.hpp"
#include "util/number_text.hpp"

#include <cmath>
#include <limits>
#include <string>

namespace tallorn {
namespace {

// `sample` counts from 0 and is printed from 1. The explicit finiteness test is needed because NaN
// < 0.0 is false.
void checkLoad(double load, const char* which, std::size_t sample) {
    if (!std::isfinite(load) || load < 0.0) {
        throw Failure(FailureKind::rejectedInput,
                      std::string("the ") + which + " bedload of sample " +
                          std::to_string(sample + 1) +
                          " is not a finite non-negative number: " + printedNumber(load));
    }
}

// Both ends of the range count: a measured 4 with factor 2 accepts 2 to 8. The tests for positive
// loads matter because two zeros would otherwise satisfy both inequalities and count as agreement.
bool withinFactor(double predicted, double measured, double factor) {
    return predicted > 0.0 && measured > 0.0 && measured / factor <= predicted &&
           predicted <= factor * measured;
}

} // namespace

FormulaScores scoreFormula(const std::vector<double>& predicted,
                           const std::vector<double>& measured) {
    if (predicted.size() != measured.size()) {
        throw Failure(FailureKind::rejectedInput,
                      "the predicted and the measured bedload differ in number of samples: " +
                          std::to_string(predicted.size()) + " and " +
                          std::to_string(measured.size()));
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Filled in field order: the sample count, the two zero counters, then the three measures,
    // which stay NaN unless a guard below sets them.
    FormulaScores scores{predicted.size(), 0, 0, nan, nan, nan};
    std::size_t within2 = 0;
    std::size_t within10 = 0;
    std::size_t ratios = 0;
    double sumOfLogs = 0.0;
    for (std::size_t i = 0; i < predicted.size(); ++i) {
        // Checked before any counting, so the logarithms below never see a negative or non-finite
        // load.
        checkLoad(predicted[i], "predicted", i);
        checkLoad(measured[i], "measured", i);
        if (predicted[i] == 0.0) {
            ++scores.zeroPredictions;
        }
        if (measured[i] == 0.0) {
            ++scores.measuredZeros;
        }
        within2 += withinFactor(predicted[i], measured[i], 2.0) ? 1 : 0;
        within10 += withinFactor(predicted[i], measured[i], 10.0) ? 1 : 0;
        if (predicted[i] > 0.0 && measured[i] > 0.0) {
            // The difference of the logarithms rather than the logarithm of the ratio: the
            // ratio of two extreme rates could overflow, their logarithms cannot.
            sumOfLogs += std::log(predicted[i]) - std::log(measured[i]);
            ++ratios;
        }
    }
    // The shares divide by all samples, the geometric mean only by the pairs that entered the sum,
    // so the two need separate guards.
    if (scores.samples > 0) {
        const auto n = static_cast<double>(scores.samples);
        scores.withinFactor2 = static_cast<double>(within2) / n;
        scores.withinFactor10 = static_cast<double>(within10) / n;
    }
    if (ratios > 0) {
        // Ratios of 2 and 0.5 have logarithms that cancel, giving 1, whereas their arithmetic mean
        // would be 1.25.
        scores.geometricMeanRatio = std::exp(sumOfLogs / static_cast<double>(ratios));
    }
    return scores;
}

} // namespace tallorn
