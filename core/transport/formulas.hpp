#pragma once

#include "core/transport/bedload.hpp"

#include "core/flow_data.hpp"
#include "core/transport/strip_constants.hpp"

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

private:
    struct Constants {
        double thetaCrD = 0.0;       // armour-layer critical Shields parameter
        double prefactor = 0.0;      // kg/(s m) per m^1.5 of excess head
        double criticalBare = 0.0;   // critical head of the bare bed, m
        double criticalArmour = 0.0; // critical head of the armour layer, m
    };
    StripConstants<Constants> constants_;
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

private:
    struct Constants {
        double thetaCrD = 0.0;       // armour-layer critical Shields parameter
        double grainVelocity = 0.0;  // 2.5 times the grain Strickler coefficient, m^(1/3)/s
        double slopePower = 0.0;     // J^1.1
        double criticalBare = 0.0;   // critical head of the bare bed, m
        double criticalArmour = 0.0; // critical head of the armour layer, m
    };
    StripConstants<Constants> constants_;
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

private:
    struct Constants {
        double corrected = 0.0; // slope-corrected critical Shields parameter
        double factor = 0.0;    // (d90/d30)^0.2 4 2650 / 1.65 J^0.6, kg/m3
        double critical = 0.0;  // critical head, m
    };
    StripConstants<Constants> constants_;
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

private:
    struct Constants {
        double thetaCr = 0.0; // critical Shields parameter of the van Rijn fit
        double factor = 0.0;  // (d90/d30)^0.2 dm^1.5 g^0.5 3.1 2650, kg/(s m)
    };
    StripConstants<Constants> constants_;
};

} // namespace tallorn
