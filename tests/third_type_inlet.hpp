#pragma once
// Third-type inlet (v c - D dc/dx = v at x = 0) into a semi-infinite column
// at 0, no retardation: the closed form the strips with a variable inlet
// converge to.
#include <cmath>

namespace qwm::testing {

inline double third_type(double x, double t, double v, double D) {
  const double s = 2.0 * std::sqrt(D * t);
  const double b = std::erfc((x + v * t) / s);
  const double last =
      b > 0.0 ? 0.5 * (1.0 + v * x / D + v * v * t / D) * std::exp(v * x / D + std::log(b)) : 0.0;
  return 0.5 * std::erfc((x - v * t) / s) +
         std::sqrt(v * v * t / (3.141592653589793 * D)) *
             std::exp(-(x - v * t) * (x - v * t) / (4.0 * D * t)) -
         last;
}

}  // namespace qwm::testing
