// Density-gradient term of transport at the transport points.
#include <cmath>

#include "flow/velocity/velocity.hpp"
#include "quadrature/point_rules.hpp"
#include "quadrature/shape.hpp"
#include "quadrature/shape_q3.hpp"
#include "setup/model.hpp"

namespace qwm {

void GRDROV(const Model& m, const RArr2& VXZ, const RArr2& VXZP, const RArr2& RHOM,
            const RArr1& RHO0N, int KSS, double W, const RArr1& RHON, RArr2& GRHOVM) {
  const auto& XZ = m.mesh.XZ;
  const auto& IE = m.mesh.IE;
  const int IQUAD = m.opt.IQUAD;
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
  for (int e = 1; e <= m.gen.NEL; ++e) {
    const int P = element_nodes(IE, e);
    for (int k = 1; k <= P; ++k) {
      const int n = IE(e, k);
      XQ(k) = XZ(n, 1);
      ZQ(k) = XZ(n, 2);
      VXQ(k) = wn * VXZ(n, 1) + wo * VXZP(n, 1);
      VZQ(k) = wn * VXZ(n, 2) + wo * VXZP(n, 2);
      RHOQ(k) = RHON(n) / RHO0N(n);
    }
    if (P == 4) {
      const RuleBasis& b = rule_basis(IQUAD);
      for (int j = 1; j <= 4; ++j) {
        N = b.N[j - 1];
        DNSS = b.DNSS[j - 1];
        DNTT = b.DNTT[j - 1];
        double p11 = 0.0, p12 = 0.0, p21 = 0.0, p22 = 0.0;
        for (int k = 1; k <= 4; ++k) {
          p11 += ZQ(k) * DNTT(k);
          p12 -= ZQ(k) * DNSS(k);
          p21 -= XQ(k) * DNTT(k);
          p22 += XQ(k) * DNSS(k);
        }
        const double det = p22 * p11 - p12 * p21;
        const double r = 1.0 / det;
        p11 *= r;
        p12 *= r;
        p21 *= r;
        p22 *= r;
        for (int k = 1; k <= 4; ++k) {
          DNX(k) = DNSS(k) * p11 + DNTT(k) * p12;
          DNZ(k) = DNSS(k) * p21 + DNTT(k) * p22;
        }
        GRHOVM(j, e) = point_term(4) / RHOM(j, e);
      }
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
