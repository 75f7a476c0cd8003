#include "quadrature/point_rules.hpp"

namespace qwm {

namespace {

RuleBasis make_rule_basis(int code) {
  RuleBasis b;
  for (int k = 1; k <= 4; ++k) {
    double s, t;
    quad_point(code, k, s, t);
    SHAPE1(b.N[k - 1], b.DNSS[k - 1], b.DNTT[k - 1], s, t);
  }
  return b;
}

}  // namespace

const RuleBasis& rule_basis(int code) {
  static const RuleBasis nodal = make_rule_basis(11);
  static const RuleBasis gauss = make_rule_basis(22);
  return nodal_rule(code) ? nodal : gauss;
}

void NDERI(const Vec4& XQ, const Vec4& ZQ, const PointFunctions& f, PointGeometry& g) {
  // PJAB = ((zt, -zs), (-xt, xs)), then scaled by 1/DETJ into the inverse of
  // the Jacobian ((xs, zs), (xt, zt)).
  double P[4];
  scaled_inverse_jacobian(XQ, ZQ, f.DNSS, f.DNTT, P, g.DETJ);
  const double p11 = P[0], p12 = P[1], p21 = P[2], p22 = P[3];
  for (int i = 1; i <= 4; ++i) {
    g.DNX(i) = f.DNSS(i) * p11 + f.DNTT(i) * p12;
    g.DNZ(i) = f.DNSS(i) * p21 + f.DNTT(i) * p22;
    g.DWX(i) = f.DWSS(i) * p11 + f.DWTT(i) * p12;
    g.DWZ(i) = f.DWSS(i) * p21 + f.DWTT(i) * p22;
  }
}

}  // namespace qwm
