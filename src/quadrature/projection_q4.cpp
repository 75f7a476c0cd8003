/*
 * Integrates over a quadrilateral with four points and gathers the results per node; it also
 * supplies the point tables and factors that the triangle routines and the factor cache use. Q4D
 * follows IQUAD and inverts the Jacobian at each point to get gradients. The averaging routines
 * follow IQUARF and need only the determinant: Q4ND sums a matrix and lumps it, while the others
 * fill an AveragePoints and pass it to the matching average function. Determinants keep their
 * sign, so the local node order decides the sign of the integrals.
 */
#include "quadrature/projection_q4.hpp"

#include <array>
#include <cmath>

#include "quadrature/average_points.hpp"

#include "quadrature/point_coefficients.hpp"
#include "quadrature/point_rules.hpp"
#include "quadrature/shape.hpp"
#include "quadrature/shape_q3.hpp"

namespace qwm {

namespace {

// Point loop of the nodal averaging: shape functions and point factor of each
// point under the flow rule; add(k, N, f) adds the member's terms.
template <class Add>
void nodal_average_points(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ, Add add) {
  const RuleBasis& b = rule_basis(opt.IQUARF);
  for (int k = 1; k <= 4; ++k) {
    const Vec4& N = b.N[k - 1];
    const Vec4& DNSS = b.DNSS[k - 1];
    const Vec4& DNTT = b.DNTT[k - 1];
    double xs = 0.0, zs = 0.0, xt = 0.0, zt = 0.0;
    for (int l = 1; l <= 4; ++l) {
      xs += DNSS(l) * XQ(l);
      zs += DNSS(l) * ZQ(l);
      xt += DNTT(l) * XQ(l);
      zt += DNTT(l) * ZQ(l);
    }
    // For a rectangle 2 wide and 3 high, numbered counterclockwise from the lower left, xs = 1 and
    // zt = 1.5, so detj = 1.5 and the four points add up to the area 6.
    const double detj = xs * zt - zs * xt;
    // Under the nodal rule N is 1 at node k and 0 elsewhere, so in an axisymmetric section the
    // radius is that node's own x and a point at x = 0 gets factor 0.
    const double f = point_factor(detj, opt.CYLIND, N, XQ);
    add(k, N, f);
  }
}

}  // namespace

void Q4D(const QuadOptions& opt, const FluxProjectionInput& in, FluxProjection& out, bool matrix) {
  out.QB.zero();
  out.QRX.zero();
  out.QRZ.zero();
  const RuleBasis& b = rule_basis(opt.IQUAD);
  for (int k = 1; k <= 4; ++k) {
    const Vec4& N = b.N[k - 1];
    const Vec4& DNSS = b.DNSS[k - 1];
    const Vec4& DNTT = b.DNTT[k - 1];
    double xs = 0.0, xt = 0.0, zs = 0.0, zt = 0.0;
    for (int i = 1; i <= 4; ++i) {
      xs += in.XQ(i) * DNSS(i);
      xt += in.XQ(i) * DNTT(i);
      zs += in.ZQ(i) * DNSS(i);
      zt += in.ZQ(i) * DNTT(i);
    }
    // These start as the adjugate of ((xs, zs), (xt, zt)) and become its inverse once multiplied
    // by r. detj must be taken before that scaling, and it must not be 0. For a 2 by 3 rectangle
    // p11 = 1.5 / 1.5 = 1 and p22 = 1 / 1.5, the inverses of the half sides.
    double p11 = zt, p12 = -zs, p21 = -xt, p22 = xs;
    const double detj = p11 * p22 - p12 * p21;
    const double r = 1.0 / detj;
    p11 *= r;
    p12 *= r;
    p21 *= r;
    p22 *= r;
    Vec4 DNX, DNZ;
    for (int j = 1; j <= 4; ++j) {
      DNX(j) = p11 * DNSS(j) + p12 * DNTT(j);
      DNZ(j) = p21 * DNSS(j) + p22 * DNTT(j);
    }
    const double f = point_factor(detj, opt.CYLIND, N, in.XQ);
    const double kxx = in.AKXQ(k), kzz = in.AKZQ(k), kxz = in.AKXZQ(k);
    for (int i = 1; i <= 4; ++i) {
      for (int j = 1; j <= 4; ++j) {
        if (matrix) out.QB(i, j) += (N(i) * N(j)) * f;
        // The sum over j builds the gradient of u at point k, and the subtraction gives the flux
        // its minus sign. Conductivities belong to point k, RQ to node j.
        out.QRX(i) -= ((N(i) * in.RQ(j)) * (kxx * DNX(j) + kxz * DNZ(j))) * f;
        out.QRZ(i) -= ((N(i) * in.RQ(j)) * (kxz * DNX(j) + kzz * DNZ(j))) * f;
      }
    }
  }
}

void Q4ND(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ, Mat4& QA) {
  QA.zero();
  nodal_average_points(opt, XQ, ZQ, [&](int, const Vec4& N, double f) {
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j) QA(i, j) += (N(i) * N(j)) * f;
  });
  // The shape functions sum to 1 at each point, so row i collapses to the sum of N(i) * f over the
  // points; this holds only after all four have been added.
  row_sum_lump(QA);
}

void Q4ND2(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ, const MoisturePointValues& in,
           MoistureIntegrals& out) {
  AveragePoints ap;
  quad_average_points(opt, XQ, ZQ, ap);
  average_moisture(ap, in, out);
}

void Q4ND4(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ, const Vec4& RHOG, Vec4& RQ) {
  AveragePoints ap;
  quad_average_points(opt, XQ, ZQ, ap);
  average_density(ap, RHOG, RQ);
}

void Q4ND6(const QuadOptions& opt, const GravityFluxInput& in, Mat24& RQ_VTRK) {
  AveragePoints ap;
  quad_average_points(opt, in.XQ, in.ZQ, ap);
  average_gravity_velocity(ap, in, RQ_VTRK);
}

void Q4ND7(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ, const Vec4& RHOG,
           const Vec4& AMUMIG, const Vec2& AKHCE, Mat24& RQ) {
  AveragePoints ap;
  quad_average_points(opt, XQ, ZQ, ap);
  average_conductivity(ap, RHOG, AMUMIG, AKHCE, RQ);
}

void Q4ND8(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ, const Vec4& RHOG,
           const Vec4& AMUMG, Vec4& RQRHO, Vec4& RQAMUM) {
  AveragePoints ap;
  quad_average_points(opt, XQ, ZQ, ap);
  average_ratios(ap, RHOG, AMUMG, RQRHO, RQAMUM);
}

// Returns the first of P shape-function vectors, indexed by point number minus 1. They live in
// static storage, so callers may keep the pointer. Any P other than 4 gets the triangle table.
const Vec4* average_shape_table(int code, int P) {
  if (P == 4) return rule_basis(code).N;
  static const auto table = [](int c) {
    std::array<Vec4, 3> t;
    for (int p = 1; p <= 3; ++p) triangle_point(c, p, t[p - 1]);
    return t;
  };
  // Built on the first triangle request, one table per rule class: code 21 shares the table made
  // with 11, and every code outside the nodal rule the one made with 22.
  static const std::array<Vec4, 3> nodal = table(11), interior = table(22);
  return nodal_rule(code) ? nodal.data() : interior.data();
}

void quad_average_points(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ,
                         AveragePoints& ap) {
  ap.P = 4;
  ap.N = rule_basis(opt.IQUARF).N;
  // The shape functions passed to the lambda are ignored because ap.N already points at the same
  // table.
  nodal_average_points(opt, XQ, ZQ, [&](int k, const Vec4&, double f) { ap.F(k) = f; });
}

void triangle_average_points(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ,
                             AveragePoints& ap) {
  const double A = 0.5 * triangle_twice_area(XQ, ZQ);
  ap.P = 3;
  ap.N = average_shape_table(opt.IQUARF, 3);
  for (int p = 1; p <= 3; ++p)
    ap.F(p) = triangle_point_factor(A, kTriWeight, opt.CYLIND, ap.N[p - 1], XQ);
  // Slot 4 has no point on a triangle; setting it clears what a reused ap held from a
  // quadrilateral.
  ap.F(4) = 0.0;
}

}  // namespace qwm
