#pragma once

#include "core/hydraulics/resistance_law.hpp"

namespace tallorn {

// Flow resistance of a coarse bed by the variable-power equation of Ferguson (2007, "Flow
// resistance equations for gravel- and boulder-bed streams", Water Resources Research 43,
// W05427):
//
//     U / u* = a1 a2 (R/D84) / (a1^2 + a2^2 (R/D84)^(5/3))^(1/2),   u* = (g R J)^(1/2)
//
// It joins the two power laws of shallow and deep flow over a rough bed: U/u* -> a2 (R/D84)
// where the grains stand through the flow (roughness-layer flow), U/u* -> a1 (R/D84)^(1/6),
// a Manning-Strickler law, where the flow is deep over them.

// The coefficients of the deep-flow and of the roughness-layer law (dimensionless).
inline constexpr double vpeDeepFlowCoefficient = 6.5;       // a1
inline constexpr double vpeRoughnessLayerCoefficient = 2.5; // a2

// U / u* at the relative submergence R/D84 (dimensionless, finite and positive).
double vpeVelocityRatio(double relativeSubmergence);

// The mean velocity U (m/s) at hydraulic radius R (m), surface grain size D84 (m) and energy
// slope J (dimensionless, >= 0).
double vpeVelocity(double hydraulicRadius, double d84, double slope);

// The Strickler coefficient k (m^(1/3)/s) that gives the same velocity in U = k R^(2/3) J^(1/2):
// k = g^(1/2) R^(-1/6) U/u*(R/D84), which holds no slope. R and D84 in m, finite and positive;
// otherwise Failure(rejectedInput).
double vpeStrickler(double hydraulicRadius, double d84);

// The variable-power equation as the main channel's law: at each stage the coefficient of the
// wetted main channel's hydraulic radius, for a surface grain size D84 (m).
class VariablePowerResistance final : public ResistanceLaw {
public:
    explicit VariablePowerResistance(double d84) : d84_(d84) {}
    const char* name() const override { return "vpe"; }
    bool followsStage() const override { return true; }
    double strickler(double hydraulicRadius) const override {
        return vpeStrickler(hydraulicRadius, d84_);
    }
    double d84() const { return d84_; }

private:
    double d84_;
};

} // namespace tallorn
