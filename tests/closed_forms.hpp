#pragma once
// Closed forms the column tests compare with.
#include <cmath>

namespace qwm::testing {

// Step input into a uniform flow with retardation R (Ogata-Banks).
inline double step_input(double x, double t, double R, double v = 1.0, double D = 0.01) {
  const double s = 2.0 * std::sqrt(D * R * t);
  const double b = std::erfc((R * x + v * t) / s);
  const double second = b > 0.0 ? std::exp(v * x / D + std::log(b)) : 0.0;
  return 0.5 * (std::erfc((R * x - v * t) / s) + second);
}

}  // namespace qwm::testing
