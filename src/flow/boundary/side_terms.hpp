#pragma once
// Small terms shared by the boundary steps of every kind.
#include <cmath>

#include "core/array.hpp"
#include "quadrature/side_integrals.hpp"

namespace qwm::flow_boundary {

// Ramp factor of a flux over the drivers' sub-steps: KSTS / NSTS, 1 from the
// NSTS-th sub-step on; a count of 0 is replaced by 1 and stored back.
inline double ramp_factor(int& NSTS, int KSTS) {
  if (NSTS == 0) NSTS = 1;
  double a = static_cast<double>(KSTS) / static_cast<double>(NSTS);
  if (KSTS >= NSTS) a = 1.0;
  return a;
}

// Mean radius of the side a-b, 1 in a plane section.
inline double mean_radius(const RArr2& XZ, double CYLIND, int a, int b) {
  return side_mean_radius(XZ, CYLIND, a, b);
}

// Length of the side a-b from the node coordinates.
inline double side_length(const RArr2& XZ, int a, int b) {
  const double dx = XZ(a, 1) - XZ(b, 1), dz = XZ(a, 2) - XZ(b, 2);
  return std::sqrt(dx * dx + dz * dz);
}

// Elevation term of node n in the tilted frame, times KGRAV.
inline double elevation(const RArr2& XZ, double CSFE, double SNFE, double KGRAV, int n) {
  return (XZ(n, 2) * CSFE + XZ(n, 1) * SNFE) * KGRAV;
}

}  // namespace qwm::flow_boundary
