#pragma once

#include <memory>

namespace tallorn {

class FlowData;
struct FormulaInfo;

// The bedload transport formula interface. One call of `compute` turns the local water depth of
// a strip into two transport rates per unit width: `QG0` for the bare bed and `QGD` for a bed
// protected by an armour layer. The results describe the last call only.
//
// Release 3 gives the formula the discharge state of the section as well (the Rickenmann
// formula needs it for its Froude number); the release-2 build, compiled with
// TALLORN_RELEASE2, passes the flow data and the depth only.
class Bedload {
public:
    Bedload() = default;
    explicit Bedload(double criticalShields) : thetaCr(criticalShields) {}
    Bedload(const Bedload&) = delete;
    Bedload& operator=(const Bedload&) = delete;
    virtual ~Bedload() = default;

    // depth: m; discharge: m3/s; topWidth: m; flowArea: m2. The two releases differ only in
    // these parameters; each build declares its own.
#ifdef TALLORN_RELEASE2
    virtual void compute(const FlowData& flowData, const double& depth) = 0;
#else
    virtual void compute(const FlowData& flowData, const double& depth, const double& discharge,
                         const double& topWidth, const double& flowArea) = 0;
#endif

    double thetaCr = 0.0;  // critical Shields parameter, dimensionless
    double thetaCrD = 0.0; // critical Shields parameter of the armour layer, dimensionless
    double QG0 = 0.0;      // bare-bed rate, kg/(s m); S_J: kg/m2 (divided by the velocity)
    double QGD = 0.0;      // armour-layer rate, same unit as QG0
};

// Creates the formula of a table entry with its critical Shields parameter.
std::unique_ptr<Bedload> createFormula(const FormulaInfo& formula);

// Calls the formula for one strip, with the arguments that the release's `compute` takes.
void applyFormula(Bedload& formula, const FlowData& flowData, const double& depth,
                  const double& discharge, const double& topWidth, const double& flowArea);

} // namespace tallorn
