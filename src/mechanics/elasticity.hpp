#pragma once
// Isotropic linear elasticity of the geomechanics (plane strain in the x-z
// plane) and the point laws of the nodal stresses and the solid density.
#include <array>
#include <cmath>

namespace qwm {

// A 2 x 2 x 2 x 2 tensor, 1-based.
struct Tensor2222 {
  std::array<double, 16> v{};
  double& operator()(int i, int j, int k, int l) { return v[idx(i, j, k, l)]; }
  double operator()(int i, int j, int k, int l) const { return v[idx(i, j, k, l)]; }
  static int idx(int i, int j, int k, int l) {
    return (((i - 1) * 2 + (j - 1)) * 2 + (k - 1)) * 2 + (l - 1);
  }
};

// AK(i, j, k, l) = C_ijkl = (c E) / (nu + 1) with
// c = 0.5 d_ik d_jl + 0.5 d_il d_jk + nu / (1 - 2 nu) d_ij d_kl.
void AK_LINR(double E, double nu, Tensor2222& AK);

// The assembly's order: AKMT(a, b, c, d) = AK(d, a, c, b).
void SWITCH_AK_LINR(const Tensor2222& AK, Tensor2222& AKMT);

// Pore-water-pressure stress: S rho g h where S >= 0.9999 (a NaN S gives 0).
inline double STS_PWP2(double S, double rhow, double g, double h) {
  if (!(S >= 0.9999)) return 0.0;
  const double F = 1.0;
  return F * S * rhow * g * h;
}
inline double STS_SWLP(double S, double c) { return S * c; }
inline double STS_THRMO(double alpha, double T, double T0, double E) {
  return alpha * (T - T0) * E;
}
// Solid density rho_s0 exp(beta (p - p0) - alpha (T - T0)).
inline double RHOS_PT(double rhos0, double beta, double p0, double p, double alpha, double T0,
                      double T) {
  return rhos0 * std::exp(beta * (p - p0) - alpha * (T - T0));
}

}  // namespace qwm
