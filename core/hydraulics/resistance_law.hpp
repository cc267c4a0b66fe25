#pragma once

namespace tallorn {

// How the main channel resists the flow: the Strickler coefficient of its segments at a stage.
// The floodplains keep the coefficients of the flow data at every stage.
class ResistanceLaw {
public:
    ResistanceLaw() = default;
    ResistanceLaw(const ResistanceLaw&) = delete;
    ResistanceLaw& operator=(const ResistanceLaw&) = delete;
    virtual ~ResistanceLaw() = default;

    // The law's name on command lines and in tables.
    virtual const char* name() const = 0;
    // Whether the coefficient follows the stage. A law that does not leaves the main channel the
    // coefficient of the prepared profile at every stage.
    virtual bool followsStage() const = 0;
    // The coefficient of a wetted main channel of hydraulic radius R (m), m^(1/3)/s.
    virtual double strickler(double hydraulicRadius) const = 0;
};

// One coefficient at every stage: the profile's, 21.1 / d90^(1/6) unless another is given.
class ConstantResistance final : public ResistanceLaw {
public:
    const char* name() const override { return "constant"; }
    bool followsStage() const override { return false; }
    // Never asked: the rating keeps the profile's coefficient for a law that does not follow
    // the stage.
    double strickler(double /*hydraulicRadius*/) const override { return 0.0; }
};

} // namespace tallorn
