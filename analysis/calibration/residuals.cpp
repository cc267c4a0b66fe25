/*
 * Condenses paired computed and measured water surfaces into their mean, RMS and largest signed
 * residual in a single pass, refusing the whole input at the first residual that is not finite.
 */
#include "analysis/calibration/residuals.hpp"

#include "util/error.hpp"
#include "util/number_text.hpp"

#include <cmath>
#include <limits>
#include <string>

namespace tallorn {

ResidualStatistics waterSurfaceResiduals(const std::vector<double>& computed,
                                         const std::vector<double>& measured) {
    if (computed.size() != measured.size()) {
        throw Failure(FailureKind::rejectedInput,
                      "the computed and the measured water surfaces differ in number: " +
                          std::to_string(computed.size()) + " and " +
                          std::to_string(measured.size()));
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The initialiser follows the field order of the struct: count, bias, rms, largest. The NaNs
    // stand if there is no gauging, where the return below also avoids dividing by zero.
    ResidualStatistics statistics{computed.size(), nan, nan, nan};
    if (computed.empty()) {
        return statistics;
    }
    double sum = 0.0;
    double sumOfSquares = 0.0;
    double largest = 0.0;
    for (std::size_t i = 0; i < computed.size(); ++i) {
        const double residual = computed[i] - measured[i];
        // Testing the difference catches a NaN or an infinity on either side, and also a
        // subtraction that overflows.
        if (!std::isfinite(residual)) {
            throw Failure(FailureKind::rejectedInput,
                          "the water-surface residual of gauging " + std::to_string(i + 1) +
                              " is not a finite number: computed " + printedNumber(computed[i]) +
                              " m, measured " + printedNumber(measured[i]) + " m");
        }
        sum += residual;
        sumOfSquares += residual * residual;
        // The strict comparison keeps the first of equal magnitudes: 0.1, -0.3, 0.3 give -0.3.
        if (i == 0 || std::fabs(residual) > std::fabs(largest)) {
            largest = residual;
        }
    }
    const auto n = static_cast<double>(computed.size());
    statistics.bias = sum / n;
    // Residuals of 0.1 and -0.3 give a bias of -0.1 and an RMS of sqrt(0.05), about 0.224.
    statistics.rms = std::sqrt(sumOfSquares / n);
    statistics.largest = largest;
    return statistics;
}

} // namespace tallorn
