// Plane elements of the nonlinear library: bilinear functions and Jacobian
// of the quadrilateral, derivatives of the linear triangle, displacement
// gradients and point values.
#include <cassert>
#include <cmath>

#include "mechanics/nonlinear/nonlinear.hpp"
#include "mechanics/nonlinear/points.hpp"
#include "quadrature/point_rules.hpp"
#include "quadrature/shape.hpp"

namespace qwm {

using namespace nonlinear;

// Turns a plane element's node coordinates into shape values, global derivatives and Jacobian
// determinants at its points, and applies them to nodal fields. For displacement gradients,
// GETEL_GRDXU first fills a PlaneDerivatives table, through quad_point_table for four nodes or
// triangle_derivatives for three, and then sums it against the displacements. Point values take
// another path: GETEL_PND gets a matrix of shape values from GSPN, or from GSPN3D for solids, and
// multiplies it by the nodal vector.
void BASESHAPE(Vec4& N, Mat42& DNST, double s, double t) {
  // The flow's bilinear functions: scaling by 0.25 is exact, so the values
  // agree bit for bit with the s-factor x 0.25 x t-factor order.
  Vec4 ds, dt;
  BASE(N, ds, dt, s, t);
  for (int k = 1; k <= 4; ++k) {
    DNST(k, 1) = ds(k);
    DNST(k, 2) = dt(k);
  }
}

// PJAB(i, j) is d xi_j / d x_i, so the row is the global direction. DJAC must come out nonzero,
// since the inverse is divided by it; its sign follows the node order.
void GET_PJAB(ArrayView<const double, 2> QXZ, const Mat42& GAX, Mat22& PJAB, double& DJAC) {
  double x[4], z[4], ds[4], dt[4], P[2][2];
  for (int k = 1; k <= 4; ++k) {
    x[k - 1] = QXZ(1, k);
    z[k - 1] = QXZ(2, k);
    ds[k - 1] = GAX(k, 1);
    dt[k - 1] = GAX(k, 2);
  }
  DJAC = quad_inverse_jacobian(x, z, ds, dt, P);
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) PJAB(i, j) = P[i - 1][j - 1];
}

// A1 + A2 + A3 is twice the signed area, and D its magnitude, so B and C are the derivatives for
// nodes numbered counter-clockwise. Nodes (0,0), (1,0), (0,1) give D = 1, B = (-1, 1, 0) and C =
// (-1, 0, 1).
TriangleDerivatives triangle_derivatives(const double x[3], const double z[3]) {
  const double A1 = x[1] * z[2] - x[2] * z[1];
  const double A2 = x[2] * z[0] - x[0] * z[2];
  const double A3 = x[0] * z[1] - x[1] * z[0];
  TriangleDerivatives d;
  d.D = std::fabs(A1 + A2 + A3);
  assert(d.D > 0.0);
  d.B[0] = (z[1] - z[2]) / d.D;
  d.B[1] = (z[2] - z[0]) / d.D;
  d.B[2] = (z[0] - z[1]) / d.D;
  d.C[0] = (x[2] - x[1]) / d.D;
  d.C[1] = (x[0] - x[2]) / d.D;
  d.C[2] = (x[1] - x[0]) / d.D;
  return d;
}

namespace nonlinear {

double quad_point_table(const double x[4], const double z[4], bool gauss, int p, double N[4],
                        double (&dN)[2][kElementCapacity]) {
  // The rule tables hold BASE at the points of quad_point (the same
  // arithmetic, so the same bits); code 22 is the Gauss rule, 11 the nodal.
  const RuleBasis& b = rule_basis(gauss ? 22 : 11);
  const Vec4 &Np = b.N[p - 1], &ds = b.DNSS[p - 1], &dt = b.DNTT[p - 1];
  double P[2][2];
  const double DJAC = quad_inverse_jacobian(x, z, ds.v.data(), dt.v.data(), P);
  for (int k = 0; k < 4; ++k) {
    N[k] = Np.v[k];
    // Chain rule over the two local directions. A rectangle 4 wide and 2 high, sides along the
    // axes, has P[0][0] = 1/2 and DJAC = 2, so its x derivatives are half the local ones.
    for (int i = 0; i < 2; ++i) dN[i][k] = P[i][0] * ds.v[k] + P[i][1] * dt.v[k];
  }
  return DJAC;
}

double quad_point_functions(ArrayView<const double, 2> QXZ, bool gauss, int p, Vec4& N,
                            double (&dN)[2][kElementCapacity]) {
  double x[4], z[4];
  for (int k = 1; k <= 4; ++k) {
    x[k - 1] = QXZ(1, k);
    z[k - 1] = QXZ(2, k);
  }
  return quad_point_table(x, z, gauss, p, N.v.data(), dN);
}

double triangle_point_functions(ArrayView<const double, 2> QXZ, double (&dN)[2][kElementCapacity]) {
  const double x[3] = {QXZ(1, 1), QXZ(1, 2), QXZ(1, 3)};
  const double z[3] = {QXZ(2, 1), QXZ(2, 2), QXZ(2, 3)};
  const TriangleDerivatives d = triangle_derivatives(x, z);
  for (int a = 0; a < 3; ++a) {
    dN[0][a] = d.B[a];
    dN[1][a] = d.C[a];
  }
  return d.D;
}

}  // namespace nonlinear

void GETEL_GRDXU(int NNODE, ArrayView<const double, 2> QXZ, int code,
                 ArrayView<const double, 2> DSPMT, ArrayView<double, 3> GRDXU) {
  PlaneDerivatives D;
  plane_point_derivatives(NNODE, QXZ, code, D);
  plane_gradients(NNODE, D, DSPMT, GRDXU);
}

namespace nonlinear {

void plane_point_derivatives(int NNODE, ArrayView<const double, 2> QXZ, int code,
                             PlaneDerivatives& D) {
  assert(NNODE == 3 || NNODE == 4);
  double dN[2][kElementCapacity] = {};  // dN[k - 1][m - 1] = dN_m / dx_k
  if (NNODE == 3) triangle_point_functions(QXZ, dN);
  // Any code but 11 and 21 means the Gauss rule here. It matters to the quadrilateral only.
  const bool gauss = !planar_nodal(code);
  if (NNODE == 4) {
    // The quadrilateral's points straight into the table.
    double x[4], z[4], N[4];
    for (int k = 1; k <= 4; ++k) {
      x[k - 1] = QXZ(1, k);
      z[k - 1] = QXZ(2, k);
    }
    for (int l = 1; l <= 4; ++l) quad_point_table(x, z, gauss, l, N, D.d[l - 1]);
    return;
  }
  // The linear triangle has one constant gradient, copied to its three points so that
  // plane_gradients need not tell the two kinds apart; d[3] stays unset.
  for (int l = 1; l <= NNODE; ++l)
    for (int k = 0; k < 2; ++k)
      for (int m = 0; m < NNODE; ++m) D.d[l - 1][k][m] = dN[k][m];
}

void plane_gradients(int NNODE, const PlaneDerivatives& D, ArrayView<const double, 2> DSPMT,
                     ArrayView<double, 3> GRDXU) {
  assert(NNODE == 3 || NNODE == 4);
  if (GRDXU.extent(1) == 2 && GRDXU.extent(2) == 2) {
    // Plain 2 x 2 blocks: every entry written, the same sums on raw storage.
    const double* U = DSPMT.data();
    // DSPMT may have more than two rows, so its columns lie ld entries apart, while the rows of a
    // column must be adjacent. With ld = 3, component 2 of node 3 is U[1 + 3 * 2] = U[7].
    const std::int64_t ld = DSPMT.stride(2);
    for (int l = 1; l <= NNODE; ++l) {
      double* G = GRDXU.block(l).data();
      const auto& dN = D.d[l - 1];
      for (int j = 1; j <= 2; ++j)
        for (int k = 1; k <= 2; ++k) {
          double s = 0.0;
          for (int m = 1; m <= NNODE; ++m) s += U[(j - 1) + ld * (m - 1)] * dN[k - 1][m - 1];
          G[(j - 1) + 2 * (k - 1)] = s;
        }
    }
    return;
  }
  for (int l = 1; l <= NNODE; ++l) {
    ArrayView<double, 2> G = GRDXU.block(l);
    // Only the 2 x 2 corner is computed below; in a 3 x 3 block the five entries with an index 3
    // keep this zero.
    G.fill(0.0);
    const auto& dN = D.d[l - 1];
    for (int j = 1; j <= 2; ++j)
      for (int k = 1; k <= 2; ++k) {
        double s = 0.0;
        for (int m = 1; m <= NNODE; ++m) s += DSPMT(j, m) * dN[k - 1][m - 1];
        G(j, k) = s;
      }
  }
}

}  // namespace nonlinear

// QN(ip, k) is function k at point ip. The nodal rule gives the identity; the triangle's Gauss
// rule gives 2/3 on the diagonal and 1/6 elsewhere, so nodal values 6, 0, 0 become 4, 1, 1. A
// count other than 3 or 4 leaves zeros.
void GSPN(int NNODE, int IQUARG, ArrayView<double, 2> QN) {
  for (int k = 1; k <= NNODE; ++k)
    for (int ip = 1; ip <= NNODE; ++ip) QN(ip, k) = 0.0;
  const bool gauss = !planar_nodal(IQUARG);
  if (NNODE == 4) {
    for (int ip = 1; ip <= 4; ++ip) {
      double s, t;
      quad_point(gauss, ip, s, t);
      Vec4 N, ds, dt;
      BASE(N, ds, dt, s, t);
      for (int k = 1; k <= 4; ++k) QN(ip, k) = N(k);
    }
  } else if (NNODE == 3) {
    for (int ip = 1; ip <= 3; ++ip) {
      double L[3];
      triangle_point(gauss, ip, L);
      for (int k = 1; k <= 3; ++k) QN(ip, k) = L[k - 1];
    }
  }
}

void GETEL_PND(int NDIM, int NNODE, int IQUARG, const Vec8& WPN, Vec8& GPN) {
  assert(NNODE >= 1 && NNODE <= kElementCapacity);
  // GPN is cleared before WPN is read, so the two must not be the same vector.
  for (int ip = 1; ip <= NNODE; ++ip) GPN(ip) = 0.0;
  std::array<double, kElementCapacity * kElementCapacity> store{};
  ArrayView<double, 2> QN(store.data(), kElementCapacity, kElementCapacity);
  // Any other NDIM leaves QN zero, and GPN with it.
  if (NDIM == 2)
    GSPN(NNODE, IQUARG, QN);
  else if (NDIM == 3)
    GSPN3D(NNODE, IQUARG, QN);
  for (int ip = 1; ip <= NNODE; ++ip)
    for (int k = 1; k <= NNODE; ++k) GPN(ip) = GPN(ip) + WPN(k) * QN(ip, k);
}

}  // namespace qwm
