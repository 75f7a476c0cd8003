#pragma once
// Helpers shared by the flow property routines: the point weights of the two
// point rules, the conductivity and gravity-flux expressions in their one
// order, and the mineral and solute terms.
#include <cmath>

#include "quadrature/point_rules.hpp"
#include "quadrature/shape.hpp"
#include "quadrature/shape_q3.hpp"

namespace qwm {

struct Model;

// Shape-function values of point k of an element of R nodes under the flow
// code (quadrilateral: corners for 11 or 21, else Gauss points; triangle:
// vertices for 11 or 21, else the interior points).
inline void soil_point_weights(int IQUARF, int R, int k, Vec4& N) {
  if (R == 3) {
    triangle_point(IQUARF, k, N);
    return;
  }
  double SS = 0.0, TT = 0.0;
  Vec4 DS, DT;
  quad_point(IQUARF, k, SS, TT);
  BASE(N, DS, DT, SS, TT);
}

// The fluid ratios follow IQUAD on quadrilaterals and always take the
// interior points of a triangle.
inline void fluid_point_weights(int IQUAD, int R, int k, Vec4& N) {
  soil_point_weights(R == 3 ? 0 : IQUAD, R, k, N);
}

// K kr rho/mu u^a and kr rho^2/mu u^a, each in one evaluation order.
inline double conductivity(double K, double kr, double rho, double amu, double fu) {
  return K * kr * rho / amu * fu;
}
inline double gravity_coefficient(double kr, double rho, double amu, double fu) {
  return ((kr * (rho * rho)) / amu) * fu;
}

// One-sided head derivative of the gravity coefficient at head h of material
// mat (0 where h >= 0, where no curve applies or where the perturbed kr is
// below CNSTKR); W0 is the coefficient at h.
double gravity_derivative(const Model& m, int mat, double h, double phi, double rho, double amu,
                          double a, double W0, double DHREL, double CNSTKR);

// Soil-curve models with a curve: the table (1) and the analytic -1 .. -5.
inline bool has_curve(int KSP) { return KSP == 1 || (KSP < 0 && KSP >= -5); }

// Clogging exponent of a material: PROPF(11) when the table has that row.
double clogging_exponent(const Model& m, int mat);

// The clogging factor u^a; without clogging (a = 0) exactly 1, as pow gives,
// without the call.
inline double clogging_factor(double u, double a) { return a == 0.0 ? 1.0 : std::pow(u, a); }

// Mineral volume fraction at a node.
double mineral_volume(const Model& m, int node);

// Solute mass added to the density at node p (and the viscosity term added to
// mu), c = 1 when solutes count, else 0.
double solute_mass(const Model& m, int p, const RArr2& CWK, double c, double& mu);

}  // namespace qwm
