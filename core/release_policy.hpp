#pragma once

#include <array>

namespace tallorn {

// What differs between the two releases of the program, chosen when a run starts. Release 3
// gives the formulas the section's discharge state (the Rickenmann formula takes its Froude
// number from it) and records the top width; release 2 records no top width and does not show
// the discharge state to the formulas, so a formula that needs it computes nothing and every
// total of it is zero.
struct ReleasePolicy {
    bool recordsTopWidth = true;
    bool formulasSeeSection = true;
};

inline constexpr ReleasePolicy release3Policy{true, true};
inline constexpr ReleasePolicy release2Policy{false, false};

// The values that follow a formula keyword in flowData.dat, beyond those every flow-data file
// carries (design discharge, slope, dm, d90, the two zone roughnesses).
enum class ExtraValues {
    none,
    d30AndReposeAngle, // d30 in mm, the angle of repose in degrees
    d30AndDStarGrain,  // d30 in mm, the grain size of the dimensionless grain diameter
};

// A formula keyword of flowData.dat: the keyword as written, quote characters included, the
// slug of the formula's row in the registry, and the values the file carries after it.
struct ReleaseKeyword {
    const char* keyword;
    const char* slug;
    ExtraValues extras;
};

// The keywords the release programs accept, in the order their messages list them. The list is
// fixed: a formula added to the registry is not one of them, so what the release programs accept
// and print does not change with the registry.
inline constexpr std::array<ReleaseKeyword, 4> releaseKeywords = {{
    {"\"MPM\"", "mpm", ExtraValues::none},
    {"\"VAW\"", "vaw", ExtraValues::none},
    {"\"S&J\"", "sj", ExtraValues::d30AndReposeAngle},
    {"\"Rickenmann\"", "rickenmann", ExtraValues::d30AndDStarGrain},
}};

} // namespace tallorn
