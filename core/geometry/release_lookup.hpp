#pragma once

#include "core/geometry/profile.hpp"
#include "core/geometry/rating_table.hpp"
#include "core/geometry/section_state.hpp"
#include "core/release_policy.hpp"

#include <vector>

namespace tallorn {

// The release programs' look-up of a discharge in the rating table: the table ordered by
// discharge (an exactly repeated discharge keeps the lowest stage that gave it), a table entry
// within 0.01 m3/s of the discharge taken as it is, else the straight line between the entries
// around it.
class ReleaseLookup {
public:
    explicit ReleaseLookup(const RatingTable& table);

    // The state at discharge Q on the profile the table was built from. Throws Failure
    // (outOfRatingCurve) when Q lies outside the table.
    SectionState at(const Profile& profile, double Q, const ReleasePolicy& policy) const;

    // The stages in ascending discharge, each discharge once.
    const std::vector<Stage>& byDischarge() const { return byDischarge_; }
    double smallestDischarge() const;
    double largestDischarge() const;

private:
    std::vector<Stage> byDischarge_;
};

} // namespace tallorn
