#pragma once

#include "core/flow_data.hpp"
#include "util/number_bits.hpp"

namespace tallorn {

// The inputs of a formula that stay the same from strip to strip: the flow data it reads and the
// critical Shields parameter it starts from.
struct FormulaInputs {
    double slope = 0.0;
    double dm = 0.0;
    double d90 = 0.0;
    double d30 = 0.0;
    double reposeAngle = 0.0;
    double dStarGrain = 0.0;
    double thetaCr = 0.0;

    static FormulaInputs of(const FlowData& flowData, double thetaCr) {
        return {flowData.slope,       flowData.dm,         flowData.d90, flowData.d30,
                flowData.reposeAngle, flowData.dStarGrain, thetaCr};
    }

    // Bit for bit, so that a NaN or a signed zero never reuses terms made from another value.
    bool sameAs(const FormulaInputs& other) const {
        return sameBits(slope, other.slope) && sameBits(dm, other.dm) && sameBits(d90, other.d90) &&
               sameBits(d30, other.d30) && sameBits(reposeAngle, other.reposeAngle) &&
               sameBits(dStarGrain, other.dStarGrain) && sameBits(thetaCr, other.thetaCr);
    }
};

// The terms of a formula that depend on the grain sizes and the slope but not on the depth of
// the strip: powers and trigonometric functions evaluated once for a set of inputs rather than
// once per strip. Each term is the same expression, in the same order, as it would be per strip,
// so the rates do not change in the last bit.
template <typename Constants> class StripConstants {
public:
    template <typename Make> const Constants& of(const FormulaInputs& inputs, Make make) {
        if (!valid_ || !inputs.sameAs(inputs_)) {
            constants_ = make();
            inputs_ = inputs;
            valid_ = true;
        }
        return constants_;
    }

private:
    bool valid_ = false;
    FormulaInputs inputs_;
    Constants constants_;
};

} // namespace tallorn
