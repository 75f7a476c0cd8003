// Density-gradient term of transport at the transport points.
#include <cmath>

#include "flow/velocity/velocity.hpp"
#include "quadrature/point_rules.hpp"
#include "quadrature/shape.hpp"
#include "quadrature/shape_q3.hpp"
#include "setup/model.hpp"

namespace qwm {

void GRDROV(const Model& m, const RArr2& VXZ, const RArr2& VXZP, const RArr2& RHOM,
            const RArr1& RHO0N, int KSS, double W, const RArr1& RHON, RArr2& GRHOVM,
            PointFactorCache* cache) {
  const auto& XZ = m.geometry.XZ;
  const auto& IE = m.geometry.IE;
  const int IQUAD = m.opt.IQUAD;
  // The inverse Jacobians of the quadrilaterals, kept per mesh and rule.
  const JacobianTable* kept =
      cache != nullptr ? &cache->jacobian(projection_mesh(m), IQUAD, m.tilt.CYLIND) : nullptr;
  const RuleBasis& b = rule_basis(IQUAD);
  // The rule's tables by node, then point: t.N[k][j] = N_k at point j.
  struct {
    alignas(16) double N[4][4], DNSS[4][4], DNTT[4][4];
  } t;
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 4; ++j) {
      t.N[k][j] = b.N[j](k + 1);
      t.DNSS[k][j] = b.DNSS[j](k + 1);
      t.DNTT[k][j] = b.DNTT[j](k + 1);
    }
  const double wn = KSS == 0 ? 1.0 : W;
  const double wo = KSS == 0 ? 0.0 : 1.0 - W;
  Vec4 XQ, ZQ, VXQ, VZQ, RHOQ, N, DNSS, DNTT, DNX, DNZ;
  // v . grad(rho / rho0) at the point of N, DNX, DNZ over P nodes.
  auto point_term = [&](int P) {
    double vx = 0.0, vz = 0.0, gx = 0.0, gz = 0.0;
    for (int k = 1; k <= P; ++k) {
      vx += VXQ(k) * N(k);
      vz += VZQ(k) * N(k);
      gx += RHOQ(k) * DNX(k);
      gz += RHOQ(k) * DNZ(k);
    }
    return gx * vx + gz * vz;
  };
  // With a cache the nodal values (a function of the node alone) are formed
  // once per node in its work space rather than once per element around it.
  const int NNP = m.gen.NNP;
  double* nodal = nullptr;
  if (cache != nullptr) {
    cache->nodal_work.resize(3 * static_cast<std::size_t>(NNP));
    nodal = cache->nodal_work.data();
    for (int n = 1; n <= NNP; ++n) {
      double* v = nodal + 3 * (n - 1);
      v[0] = wn * VXZ(n, 1) + wo * VXZP(n, 1);
      v[1] = wn * VXZ(n, 2) + wo * VXZP(n, 2);
      v[2] = RHON(n) / RHO0N(n);
    }
  }
  for (int e = 1; e <= m.gen.NEL; ++e) {
    const int P = element_nodes(IE, e);
    for (int k = 1; k <= P; ++k) {
      const int n = IE(e, k);
      if (kept == nullptr || P == 3) {  // a kept quadrilateral needs no coordinates
        XQ(k) = XZ(n, 1);
        ZQ(k) = XZ(n, 2);
      }
      if (nodal != nullptr) {
        const double* v = nodal + 3 * (n - 1);
        VXQ(k) = v[0];
        VZQ(k) = v[1];
        RHOQ(k) = v[2];
      } else {
        VXQ(k) = wn * VXZ(n, 1) + wo * VXZP(n, 1);
        VZQ(k) = wn * VXZ(n, 2) + wo * VXZP(n, 2);
        RHOQ(k) = RHON(n) / RHO0N(n);
      }
    }
    if (P == 4) {
      // The four points side by side (the same operations per point, in the
      // same order, so the compiler may pair points in vector registers).
      alignas(16) double p11[4], p12[4], p21[4], p22[4];
      for (int j = 0; j < 4; ++j) {
        double pj[4], det;
        if (kept != nullptr)
          for (int c = 0; c < 4; ++c) pj[c] = kept->G(c + 1, j + 1, e);
        else
          scaled_inverse_jacobian(XQ, ZQ, b.DNSS[j], b.DNTT[j], pj, det);
        p11[j] = pj[0];
        p12[j] = pj[1];
        p21[j] = pj[2];
        p22[j] = pj[3];
      }
      alignas(16) double vx[4] = {0.0, 0.0, 0.0, 0.0}, vz[4] = {0.0, 0.0, 0.0, 0.0},
                         gx[4] = {0.0, 0.0, 0.0, 0.0}, gz[4] = {0.0, 0.0, 0.0, 0.0};
      for (int k = 0; k < 4; ++k) {
        const double vxk = VXQ(k + 1), vzk = VZQ(k + 1), rk = RHOQ(k + 1);
        for (int j = 0; j < 4; ++j) {
          const double dnx = t.DNSS[k][j] * p11[j] + t.DNTT[k][j] * p12[j];
          const double dnz = t.DNSS[k][j] * p21[j] + t.DNTT[k][j] * p22[j];
          vx[j] += vxk * t.N[k][j];
          vz[j] += vzk * t.N[k][j];
          gx[j] += rk * dnx;
          gz[j] += rk * dnz;
        }
      }
      for (int j = 0; j < 4; ++j)
        GRHOVM(j + 1, e) = (gx[j] * vx[j] + gz[j] * vz[j]) / RHOM(j + 1, e);
    } else {
      const double x1 = XQ(1), x2 = XQ(2), x3 = XQ(3), z1 = ZQ(1), z2 = ZQ(2), z3 = ZQ(3);
      const double a1 = x2 * z3 - x3 * z2, a2 = x3 * z1 - x1 * z3, a3 = x1 * z2 - x2 * z1;
      const double D = std::fabs(a1 + a2 + a3);
      DNX(1) = (z2 - z3) / D;
      DNX(2) = (z3 - z1) / D;
      DNX(3) = (z1 - z2) / D;
      DNZ(1) = (x3 - x2) / D;
      DNZ(2) = (x1 - x3) / D;
      DNZ(3) = (x2 - x1) / D;
      for (int j = 1; j <= 3; ++j) {
        // interior points whatever IQUAD says
        for (int k = 1; k <= 3; ++k) N(k) = (k == j) ? kTriTwoThirds : kTriOneSixth;
        GRHOVM(j, e) = point_term(3) / RHOM(j, e);
      }
    }
  }
}

}  // namespace qwm
