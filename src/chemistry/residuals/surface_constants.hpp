#pragma once
// Physical constants of the electrostatic surface models (length unit the
// decimetre: the permittivity is per decimetre, capacitances and surface
// areas enter unconverted) and the quantities the residual and the Jacobian
// form from them alike.
#include "setup/model.hpp"

namespace qwm::surface {

inline constexpr double kElementaryCharge = 1.6021892e-19;  // C
inline constexpr double kBoltzmann = 1.380662e-23;          // J/K
inline constexpr double kFaraday = 96484.55461;             // C/mol
inline constexpr double kEps0 = 8.85e-13;                   // F/dm
// relative permittivity of water: 78.84 held in single precision
inline constexpr double kEpsR = static_cast<double>(78.84f);
inline constexpr double kNA = 6.022045e+23;  // 1/mol

// h = e / (k T), 1/V.
inline double inverse_thermal_voltage(const Model& m) {
  return kElementaryCharge / (kBoltzmann * m.chem_counts.TEMPK);
}
// H = sqrt(8 eps0 epsr NA k T I); stops for I <= 0, naming the adsorbent.
double gouy_chapman_factor(const Model& m, int adsorbent, double I);
// Diffuse-layer potential 2 asinh(x) / h.
double diffuse_potential(double x, double h);

}  // namespace qwm::surface
