#pragma once

namespace tallorn {

// What differs between the two releases of the program, chosen when a run starts. Release 3
// gives the formulas the section's discharge state (the Rickenmann formula takes its Froude
// number from it) and records the top width; release 2 records no top width and has no Froude
// factor, so its Rickenmann formula computes nothing and every total of it is zero.
struct ReleasePolicy {
    bool recordsTopWidth = true;
    bool formulasSeeSection = true;
    bool computesRickenmann = true;
};

inline constexpr ReleasePolicy release3Policy{true, true, true};
inline constexpr ReleasePolicy release2Policy{false, false, false};

} // namespace tallorn
