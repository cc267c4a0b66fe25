#pragma once

#include "core/geometry/profile.hpp"
#include "core/geometry/rating_table.hpp"
#include "core/geometry/release_lookup.hpp"
#include "core/hydraulics/resistance_law.hpp"

#include <utility>

namespace tallorn {

// A prepared profile with its rating table under one resistance law, and the release programs'
// look-up of a discharge in it.
struct RatedSection {
    Profile profile;
    RatingTable table;
    ReleaseLookup lookup;

    // The state at discharge Q; throws Failure (outOfRatingCurve) outside the table.
    SectionState at(double Q, const ReleasePolicy& policy) const {
        return lookup.at(profile, Q, policy);
    }
};

// Rates `profile` at bed slope `slope` (a fraction) under `mainChannel`.
inline RatedSection rateSection(Profile profile, double slope, const ResistanceLaw& mainChannel) {
    RatingTable table = buildRatingTable(profile, slope, mainChannel);
    ReleaseLookup lookup(table);
    return {std::move(profile), std::move(table), std::move(lookup)};
}

} // namespace tallorn
