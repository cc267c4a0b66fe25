#pragma once

#include "transport/bedload.hpp"

#include "flowdata/flow_data.hpp"

namespace tallorn {

// Each formula evaluates its rates in `rates`; `compute` passes the arguments of the release on
// to it. Inputs and results are in the units of Bedload.

// Meyer-Peter and Mueller (1948), with the 0.85 form-drag reduction of the bed shear.
// Reads slope, dm and d90; results in kg/(s m).
class MPM final : public Bedload {
public:
    using Bedload::Bedload;
#ifdef TALLORN_RELEASE2
    void compute(const FlowData& flowData, const double& depth) override;
#else
    void compute(const FlowData& flowData, const double& depth, const double& discharge,
                 const double& topWidth, const double& flowArea) override;
#endif
    void rates(const FlowData& flowData, const double& depth);
};

// VAW formula: a velocity form with the Strickler grain roughness 21.1 / dm^(1/6) and an excess
// to the first power. Reads slope, dm and d90; results in kg/(s m).
class VAW final : public Bedload {
public:
    using Bedload::Bedload;
#ifdef TALLORN_RELEASE2
    void compute(const FlowData& flowData, const double& depth) override;
#else
    void compute(const FlowData& flowData, const double& depth, const double& discharge,
                 const double& topWidth, const double& flowArea) override;
#endif
    void rates(const FlowData& flowData, const double& depth);
};

// Smart and Jaeggi (1983), with the slope-corrected critical Shields parameter. Reads slope, dm,
// d90, d30 and reposeAngle. The rates lack the flow velocity (kg/m2): the integration over the
// section multiplies its totals by the mean velocity.
class S_J final : public Bedload {
public:
    using Bedload::Bedload;
#ifdef TALLORN_RELEASE2
    void compute(const FlowData& flowData, const double& depth) override;
#else
    void compute(const FlowData& flowData, const double& depth, const double& discharge,
                 const double& topWidth, const double& flowArea) override;
#endif
    void rates(const FlowData& flowData, const double& depth);
};

// Rickenmann (2001), with a Froude-number factor of the section and the critical Shields
// parameter of the van Rijn fit to the Shields curve. Reads slope, dm, dStarGrain, d90 and d30;
// discharge in m3/s, topWidth in m, flowArea in m2; results in kg/(s m).
class Rickenmann final : public Bedload {
public:
    using Bedload::Bedload;
#ifdef TALLORN_RELEASE2
    void compute(const FlowData& flowData, const double& depth) override;
#else
    void compute(const FlowData& flowData, const double& depth, const double& discharge,
                 const double& topWidth, const double& flowArea) override;
#endif
    void rates(const FlowData& flowData, const double& depth, const double& discharge,
               const double& topWidth, const double& flowArea);
};

} // namespace tallorn
