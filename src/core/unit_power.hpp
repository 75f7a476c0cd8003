#pragma once
// x raised to a stoichiometric coefficient s: the library power, its call
// skipped for s = 1 (the common coefficient), where the library returns x
// itself bit for bit for every x but a NaN (bench/check_pow_unit checks
// this over every kind of double); a NaN still goes to the library, which
// returns a NaN of its own sign.
#include <cmath>

namespace qwm {

inline double stoich_pow(double x, double s) {
  return s == 1.0 && !std::isnan(x) ? x : std::pow(x, s);
}

}  // namespace qwm
