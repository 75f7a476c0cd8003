// Component and species mass fluxes at the nodes: advection plus the
// projected dispersive flux.
#include <cstring>
#include <string>

#include "flow/velocity/consistent_projection.hpp"
#include "flow/velocity/velocity.hpp"
#include "quadrature/point_rules.hpp"
#include "quadrature/projection_q3.hpp"
#include "quadrature/projection_q4.hpp"
#include "setup/iscn.hpp"
#include "setup/model.hpp"
#include "setup/utilities.hpp"

namespace qwm {

unsigned long long mesh_fingerprint(const ProjectionMesh& pm) {
  unsigned long long h = 1469598103934665603ULL;
  auto mix = [&h](unsigned long long v) {
    h ^= v;
    h *= 1099511628211ULL;
  };
  for (int n = 1; n <= pm.NNP; ++n)
    for (int d = 1; d <= 2; ++d) {
      unsigned long long b;
      const double x = pm.XZ(n, d);
      std::memcpy(&b, &x, sizeof b);
      mix(b);
    }
  for (int e = 1; e <= pm.NEL; ++e)
    for (int j = 1; j <= 4; ++j) mix(static_cast<unsigned long long>(pm.IE(e, j)));
  return h;
}

namespace {

// Element flux projection of chemical K under IQUAD.
template <class Conc>
void element_flux(const Model& m, const QuadOptions& q, int e, int P, const Vec4& XQ,
                  const Vec4& ZQ, const RArr3& AKDC, Conc&& conc, FluxProjection& out,
                  bool matrix) {
  FluxProjectionInput in;
  in.XQ = XQ;
  in.ZQ = ZQ;
  for (int i = 1; i <= P; ++i) {
    in.RQ(i) = conc(m.geometry.IE(e, i));
    in.AKXQ(i) = AKDC(1, i, e);
    in.AKZQ(i) = AKDC(2, i, e);
    in.AKXZQ(i) = AKDC(3, i, e);
  }
  if (P == 4)
    Q4D(q, in, out, matrix);
  else
    Q3D(q, in, out, matrix);
}

// One routine for both: F(node, 1..2, K) for K = 1..count with use(K);
// conc(n, K) the concentration.  The matrix of the projection depends only on
// the mesh and the rule: its lumped weights, or its factors, are made sure of
// once per call (and formed only for a new mesh or rule); each chemical then
// forms its right sides alone.
template <class Conc, class Use>
void mass_flux(const Model& m, MassFluxWork& w, RArr3& F, int count, Conc&& conc, Use&& use,
               const RArr2& V, const RArr3& AKDC) {
  const auto pm = projection_mesh(m);
  const QuadOptions o = velocity_quad_options(m);
  const bool nodal = nodal_rule(o.IQUAD);
  const bool lumped =
      m.opt.IPNTS >= 1 || m.addon.ivml.IVML == 1 || mesh_has_axis_nodes(pm, o.CYLIND, nodal);
  const int NNP = pm.NNP;
  int first = 0;
  for (int K = 1; K <= count && first == 0; ++K)
    if (use(K)) first = K;
  if (first == 0) return;
  // Element e's integrals of chemical K under q (QB when asked).
  auto element = [&](int K, const QuadOptions& q, int e, int P, const Vec4& XQ, const Vec4& ZQ,
                     Mat4* QB, Vec4& QRX, Vec4& QRZ) {
    FluxProjection out;
    element_flux(
        m, q, e, P, XQ, ZQ, AKDC, [&](int n) { return conc(n, K); }, out, QB != nullptr);
    if (QB != nullptr) *QB = out.QB;
    QRX = out.QRX;
    QRZ = out.QRZ;
  };
  if (lumped)
    ensure_lumped_weights(w.weights, pm, o, nodal, o.IQUAD,
                          [&](int e, int P, const QuadOptions& q, const Vec4& XQ, const Vec4& ZQ,
                              Mat4& QB) {
                            Vec4 QRX, QRZ;
                            element(first, q, e, P, XQ, ZQ, &QB, QRX, QRZ);
                          });
  else
    ensure_factored(w.consistent, pm, o.IQUAD, o.CYLIND, m.setup_values.IHBP, m.setup_values.IBAND,
                    m.precision.EPSM, [&](int e, int P, const Vec4& XQ, const Vec4& ZQ, Mat4& QB) {
                      Vec4 QRX, QRZ;
                      element(first, o, e, P, XQ, ZQ, &QB, QRX, QRZ);
                    });
  // The right sides of every chemical first, then their substitutions back
  // to back (the factors stay in the caches); each chemical's sums as before.
  for (int K = first; K <= count; ++K) {
    if (!use(K)) continue;
    auto FK = [&](int n, int c) -> double& { return F(n, c, K); };
    if (lumped) {
      project_elements<2>(
          pm, o, nodal,
          [&](int e, int P, const QuadOptions& q, const Vec4& XQ, const Vec4& ZQ, Mat<2, 4>& R) {
            Vec4 QRX, QRZ;
            element(K, q, e, P, XQ, ZQ, nullptr, QRX, QRZ);
            for (int i = 1; i <= 4; ++i) {
              R(1, i) = QRX(i);
              R(2, i) = QRZ(i);
            }
          },
          [&](int c, int n, double v) { FK(n, c) += v; });
      for (int n = 1; n <= NNP; ++n) {
        F(n, 1, K) = F(n, 1, K) / w.weights.W(n);
        F(n, 2, K) = F(n, 2, K) / w.weights.W(n);
      }
    } else {
      assemble_right_sides(
          pm,
          [&](int e, int P, const Vec4& XQ, const Vec4& ZQ, Vec4& QRX, Vec4& QRZ) {
            element(K, o, e, P, XQ, ZQ, nullptr, QRX, QRZ);
          },
          FK);
    }
  }
  for (int K = first; K <= count; ++K) {
    if (!use(K)) continue;
    if (!lumped) {
      try {
        solve_right_sides(NNP, w.consistent, [&](int n, int c) -> double& { return F(n, c, K); });
      } catch (const Stop& s) {
        if (!s.for_console()) throw;
        // The right sides are the velocities and moisture contents times the
        // concentrations: name where they come from.
        throw Stop(s.message() + "\n The mass fluxes of chemical " + std::to_string(K) +
                       " are not finite or too large to solve for: check the velocities and "
                       "moisture contents (the flow solution, or the FLOW FIELD records VXZ "
                       "and TH of the " +
                       deck_named(m, m.fid.IUNIT_GEN, "general deck") + ") and the concentrations",
                   s.code());
      }
    }
    for (int n = 1; n <= NNP; ++n) {
      F(n, 1, K) += V(n, 1) * conc(n, K);
      F(n, 2, K) += V(n, 2) * conc(n, K);
    }
  }
}

}  // namespace

void MVELT(const Model& m, MassFluxWork& w, RArr3& F, const RArr2& R, const RArr2& V,
           const RArr3& AKDC) {
  const int NOCM = m.gen.NOCM;
  for (int K = 1; K <= NOCM; ++K)
    for (int J = 1; J <= 2; ++J)
      for (int I = 1; I <= m.gen.NNP; ++I) F(I, J, K) = 0.0;
  mass_flux(
      m, w, F, NOCM, [&](int n, int K) { return R(n, K); }, [](int) { return true; }, V, AKDC);
}

void MVELT_SP(const Model& m, MassFluxWork& w, RArr3& FMASS, const RArr2& CW, const RArr2& T,
              const RArr2& V, const RArr3& AKDC, const IArr2& ISCN) {
  const int NOSP = m.gen.NOSP;
  for (int K = 1; K <= NOSP; ++K)
    for (int J = 1; J <= 2; ++J)
      for (int I = 1; I <= m.gen.NNP; ++I) FMASS(I, J, K) = 0.0;
  const RArr2& R = m.gen.IOPQWM == 1 ? T : CW;
  mass_flux(
      m, w, FMASS, NOSP, [&](int n, int K) { return R(n, K); },
      [&](int K) { return ISCN(K, species::kMobility) != species::kImmobile; }, V, AKDC);
}

}  // namespace qwm
