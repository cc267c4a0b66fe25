#pragma once

#include "core/geometry/profile.hpp"
#include "core/geometry/rating_table.hpp"
#include "core/geometry/section_state.hpp"
#include "core/hydraulics/resistance_law.hpp"
#include "core/release_policy.hpp"

#include <array>
#include <cstddef>
#include <vector>

namespace tallorn {

// The water surface that carries a discharge, solved on the section.
struct SolvedStage {
    double wse = 0.0;       // m
    double discharge = 0.0; // what the section carries there, m3/s
    // The discharge jumps over the one asked for at this water surface (water spilling into a
    // dry hollow): no stage carries the discharges between `jumpFrom` and `discharge`.
    bool jump = false;
    double jumpFrom = 0.0; // m3/s, just below the jump
};

// A stretch of the rating curve that folds back: its water surfaces carry discharges that a lower
// water surface already carries, so they are never the lowest solution.
struct Fold {
    double fromWse = 0.0;       // m, the first table stage of the stretch
    double toWse = 0.0;         // m, the last
    double lowDischarge = 0.0;  // m3/s, the least discharge of the stretch
    double highDischarge = 0.0; // m3/s, the greatest
};

// The water surface at a discharge Q > 0, found from below: the lowest stage that carries Q to
// the resolution of the walk. The table's stages are walked upwards to the first whose discharge
// reaches Q, or whose discharge falls towards its upper end (where a fold may start); inside that
// step, its ten sub-stages; inside that sub-step, regula falsi kept inside the bracket until the
// bracket is two adjacent doubles or the discharge is within 1e-12 Q. The stage is the
// bracket's upper end (a fold narrower than a sub-step is not resolved).
// It keeps working storage (the discharges of the sub-stages worked out so far): one solver
// serves one thread.
class SurfaceSolver {
public:
    SurfaceSolver(const Profile& profile, const RatingTable& table, double slope,
                  const ResistanceLaw& mainChannel);

    // Throws Failure (outOfRatingCurve) for a discharge above the table's largest, and
    // rejectedInput for one that is not positive.
    SolvedStage solve(double Q) const;
    // The state at the solved stage: area, edges and strips of stateAtStage, velocity Q / A. The
    // second form also gives the stage it solved, with its jump.
    SectionState stateAt(double Q, const ReleasePolicy& policy) const;
    SectionState stateAt(double Q, const ReleasePolicy& policy, SolvedStage& solved) const;
    SectionState stateAtSolved(const SolvedStage& stage, const ReleasePolicy& policy) const;
    // The discharge the section carries at water level h, m3/s.
    double dischargeAt(double h) const { return rating_.discharge(h); }

    double largestDischarge() const { return largest_; }
    const std::vector<Fold>& folds() const { return folds_; }

private:
    // Sub-stages of one step of the table.
    static constexpr int subStages = 10;
    // The discharges at the sub-stages h0 + j (h1 - h0) / 10, j = 1..9, of step `step` of the
    // table, from h0 (the stage below, or the lowest point) to h1: worked out on first use and
    // kept, since the discharges of a record fall into few steps.
    const std::array<double, subStages - 1>& subStageDischarges(std::size_t step, double h0,
                                                                double h1) const;

    const Profile* profile_;
    const RatingTable* table_;
    StageRating rating_;
    mutable std::vector<std::array<double, subStages - 1>> subStage_;
    mutable std::vector<char> subStageKnown_;
    double largest_ = 0.0;
    std::vector<Fold> folds_;
};

} // namespace tallorn
