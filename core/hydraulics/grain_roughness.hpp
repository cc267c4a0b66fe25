#pragma once

#include <cmath>

namespace tallorn {

// Strickler's grain roughness (Strickler 1923, in the form of Meyer-Peter and Mueller 1948):
// k = 21.1 / d^(1/6), m^(1/3)/s, for a grain size d in m. The main channel takes it from d90;
// the VAW formula takes it from dm for the grain velocity.
inline constexpr double stricklerGrainConstant = 21.1;

inline double grainStrickler(double grainSize) {
    return stricklerGrainConstant / std::pow(grainSize, 0.16666666666666666);
}

} // namespace tallorn
