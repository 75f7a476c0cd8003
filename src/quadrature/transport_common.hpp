#pragma once
// Pieces common to the transport element routines of both element kinds.
#include <algorithm>

#include "quadrature/element_types.hpp"
#include "quadrature/point_coefficients.hpp"
#include "quadrature/point_rules.hpp"
#include "quadrature/transport_q4.hpp"

namespace qwm::transport_detail {

// The three element routines that share one frame: the reactive step, the
// Lagrangian-Eulerian step and the equilibrium-rate matrices (the reactive
// step without the step and reaction matrices).
enum class Form { Reactive, Lagrangian, EquilibriumRate };

// Per-variable rows of one element in the caller's storage.
struct VariableRows {
  double* QR;
  double* QRX;
  const double* TR;
  const double* QRL;
  const double* SQ;
};

// The per-variable rows of var, outputs in var itself.
inline VariableTargets own_targets(ElementVariables& var) {
  return VariableTargets{var.QR.data(), var.QRX.data()};
}

// Checks the variable count against the storage and clears every output the
// form writes (the per-variable ones at `to`).
template <Form K, class Out>
VariableRows begin_element(int nvar, const char* what, const ElementVariables& var,
                           const VariableTargets& to, Out& out) {
  constexpr bool advection = K != Form::Lagrangian;
  constexpr bool step_matrix = K != Form::EquilibriumRate;
  constexpr bool reaction_matrix = K != Form::EquilibriumRate;
  if (nvar > 0) check_variable_capacity(what, nvar, var.capacity());
  out.QA.zero();
  out.QB.zero();
  out.QC.zero();
  out.QCCSD.zero();
  out.QBTA.zero();
  out.QQ.zero();
  out.QE.zero();
  if constexpr (advection) out.QV.zero();
  if constexpr (step_matrix) out.QAT.zero();
  if constexpr (K == Form::Lagrangian) out.QAA.zero();
  VariableRows r{to.QR, to.QRX, var.TR.data(), var.QRL.data(), var.SQ.data()};
  if (nvar > 0) {
    std::fill(r.QR, r.QR + 4 * nvar, 0.0);
    if constexpr (reaction_matrix) std::fill(r.QRX, r.QRX + 16 * nvar, 0.0);
  }
  return r;
}

// Nodal values interpolated to point p with the nen shape values N, and the
// point values of p; the velocity only when the form has advection.
inline TransportPointValues point_values(const TransportElementInput& in, const Vec4& N, int p,
                                         bool velocity, int nen) {
  TransportPointValues v;
  if (velocity) {
    v.vx = interpolate(N, in.VXQ, nen);
    v.vz = interpolate(N, in.VZQ, nen);
  }
  v.phi = interpolate(N, in.PHIMRQ, nen);
  v.cns = interpolate(N, in.CNSLDAG, nen);
  v.hdot = interpolate(N, in.DHDTG, nen);
  v.hbar = interpolate(N, in.HWG, nen);
  v.theta = in.THG(p);
  v.theta_t = in.DTHDTG(p);
  v.theta_h = in.DTHG(p);
  v.n_e = in.EFPORG(p);
  v.AKX = in.AKXG(p);
  v.AKZ = in.AKZG(p);
  v.AKXZ = in.AKXZG(p);
  return v;
}

}  // namespace qwm::transport_detail
