#pragma once

#include "core/geometry/profile.hpp"
#include "core/geometry/rating_table.hpp"
#include "core/geometry/section_state.hpp"
#include "core/hydraulics/resistance_law.hpp"
#include "core/release_policy.hpp"

#include <array>
#include <cstddef>
#include <limits>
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
    // A fold of the rating curve narrower than a sub-step: the discharge is carried again at
    // this higher water surface, which regula falsi may have closed on first; NaN when no lower
    // crossing was found below the one closed on.
    double upperWse = std::numeric_limits<double>::quiet_NaN(); // m
};

// A stretch of the rating curve that folds back: its water surfaces carry discharges that a lower
// water surface already carries, so they are never the lowest solution.
struct Fold {
    double fromWse = 0.0;       // m, the first table stage of the stretch
    double toWse = 0.0;         // m, the last
    double lowDischarge = 0.0;  // m3/s, the least discharge of the stretch
    double highDischarge = 0.0; // m3/s, the greatest
};

// The water surface at a discharge Q > 0, found from below: the lowest stage that carries Q. The
// table's stages are walked upwards to the first whose discharge reaches Q, or whose discharge
// falls towards its upper end (where a fold may start); inside that step, its ten sub-stages;
// inside that sub-step, regula falsi kept inside the bracket until the bracket is two adjacent
// doubles or the discharge is within 1e-12 Q. The stage is the bracket's upper end.
// A fold narrower than a sub-step (water spilling onto a level ledge: the wetted perimeter gains
// the ledge at once, the discharge dips and climbs back) can hide a lower crossing from the walk,
// in the sub-step closed on or in one below whose ends both carry less than Q. Such a fold begins
// where the water rises past a corner of the section (a point where the bed's slope, coefficient
// or zone changes, or an end, where the walls begin): between corners the discharge follows one
// smooth curve, and its peaks are at corners. So the discharge just below each corner (1e-9 m)
// is worked out once, and the lowest corner that carries Q there, when it lies below the
// crossing closed on, brackets a lower crossing with the table stage below it; that crossing is
// closed in the same way, and the surface closed on first is kept as `upperWse`.
// It keeps working storage (the discharges of the sub-stages and corners worked out so far): one
// solver serves one thread.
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
    // Whether solve looks for a lower crossing inside the sub-step (the default); off, it keeps
    // the crossing regula falsi closes on, so that the cost of the search can be measured.
    void searchLowerCrossings(bool search) { searchLower_ = search; }
    // The discharges worked out by solve since the solver was made (the sub-stages' and those of
    // the bracket), for measuring the search's cost.
    std::size_t dischargesEvaluated() const { return evaluated_; }
    const std::vector<Fold>& folds() const { return folds_; }

private:
    // Sub-stages of one step of the table.
    static constexpr int subStages = 10;
    // The discharges at the sub-stages h0 + j (h1 - h0) / 10, j = 1..9, of step `step` of the
    // table, from h0 (the stage below, or the lowest point) to h1: worked out on first use and
    // kept, since the discharges of a record fall into few steps.
    const std::array<double, subStages - 1>& subStageDischarges(std::size_t step, double h0,
                                                                double h1) const;

    // The discharge at h, counted.
    double discharge(double h) const {
        ++evaluated_;
        return rating_.discharge(h);
    }
    // Regula falsi inside the bracket [lo, hi] with discharges qLo < Q <= qHi; leaves the closing
    // bracket in lo, qLo, hi, qHi.
    void close(double Q, double& lo, double& qLo, double& hi, double& qHi) const;
    // The greatest discharge just below each corner and every lower one, in the corners' order,
    // for the corners up to the first at or above `h` at least: worked out as the solves reach
    // them and kept, so that a section of many corners works out only those under its water.
    const std::vector<double>& cornerPeaks(double h) const;

    const Profile* profile_;
    const RatingTable* table_;
    StageRating rating_;
    mutable std::vector<std::array<double, subStages - 1>> subStage_;
    mutable std::vector<char> subStageKnown_;
    double largest_ = 0.0;
    std::vector<Fold> folds_;
    // Elevations of the corners of the section in ascending order: points where the bed's slope,
    // its coefficient or its zone changes, and the two ends, m.
    std::vector<double> corners_;
    mutable std::vector<double> cornerDischarge_; // m3/s, 1e-9 m below each corner
    mutable std::vector<double> cornerPeak_;      // m3/s, the greatest of these up to each
    bool searchLower_ = true;
    mutable std::size_t evaluated_ = 0;
};

} // namespace tallorn
