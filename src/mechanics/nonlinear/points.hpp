#pragma once
// Integration points of the nonlinear element library, one table for the
// integrals, the gradients and the point values: every element has as many
// points as nodes, point p nearest node p (node p itself under the nodal
// rule).  2-D routines take the nodal rule for codes 11 and 21, solids the
// Gauss rule for 12 and 22.
#include "mechanics/nonlinear/nonlinear.hpp"

namespace qwm::nonlinear {

inline constexpr double kGauss = 0.577350269189626;
inline constexpr double kTriOwn = 0.666666666666667, kTriOther = 0.166666666666667;
inline constexpr double kTriWeight = 0.333333333333333;
inline constexpr double kTetOwn = 0.5854102, kTetOther = 0.1381966;

// Node signs of the hexahedron; the first four are the quadrilateral's.
inline constexpr double kS[8] = {-1.0, 1.0, 1.0, -1.0, -1.0, 1.0, 1.0, -1.0};
inline constexpr double kT[8] = {-1.0, -1.0, 1.0, 1.0, -1.0, -1.0, 1.0, 1.0};
inline constexpr double kU[8] = {-1.0, -1.0, -1.0, -1.0, 1.0, 1.0, 1.0, 1.0};

inline bool planar_nodal(int code) { return code == 11 || code == 21; }
inline bool solid_gauss(int code) { return code == 12 || code == 22; }

// Quadrilateral point p: (s, t).
inline void quad_point(bool gauss, int p, double& s, double& t) {
  const double h = gauss ? kGauss : 1.0;
  s = h * kS[p - 1];
  t = h * kT[p - 1];
}

// Triangle point p (p = 1..3): area coordinates L[0..2].
inline void triangle_point(bool gauss, int p, double L[3]) {
  const double own = gauss ? kTriOwn : 1.0, other = gauss ? kTriOther : 0.0;
  for (int a = 1; a <= 3; ++a) L[a - 1] = a == p ? own : other;
}

// Signed Jacobian determinant of the quadrilateral with node coordinates
// (x, z) at a point of local derivatives (ds, dt), and the inverse Jacobian
// P[m][u] = d xi_u / d x_m (the arithmetic of GET_PJAB).
inline double quad_inverse_jacobian(const double x[4], const double z[4], const double ds[4],
                                    const double dt[4], double P[2][2]) {
  double h11 = 0.0, h12 = 0.0, h21 = 0.0, h22 = 0.0;  // h_ij = d x_j / d xi_i
  for (int k = 0; k < 4; ++k) {
    h11 += ds[k] * x[k];
    h12 += ds[k] * z[k];
    h21 += dt[k] * x[k];
    h22 += dt[k] * z[k];
  }
  const double DJAC = h11 * h22 - h12 * h21;
  P[0][0] = h22 / DJAC;
  P[0][1] = -h12 / DJAC;
  P[1][0] = -h21 / DJAC;
  P[1][1] = h11 / DJAC;
  return DJAC;
}

// Quadrilateral point p (1..4) of the rule: shape values N[k] and global
// derivatives dN[i][k] = dN_k / dx_i of the nodes (x, z), from the rule's
// table of bilinear functions (the values BASESHAPE gives); returns the
// signed Jacobian determinant, the point's weight.
double quad_point_table(const double x[4], const double z[4], bool gauss, int p, double N[4],
                        double (&dN)[2][kElementCapacity]);

// Quadrilateral point p: shape values N and global derivatives
// dN[i][k - 1] = dN_k / dx_i (x, z) through BASESHAPE and GET_PJAB; returns
// the signed Jacobian determinant, the point's weight.
double quad_point_functions(ArrayView<const double, 2> QXZ, bool gauss, int p, Vec4& N,
                            double (&dN)[2][kElementCapacity]);

// The triangle derivatives of the nodes QXZ(., 1..3) in the same table,
// dN[0][a] = B(a), dN[1][a] = C(a); returns the doubled area D.
double triangle_point_functions(ArrayView<const double, 2> QXZ, double (&dN)[2][kElementCapacity]);

// Global derivatives d[l][k][m] = dN_(m+1) / dx_(k+1) of a plane element's
// functions at its points l = 0..NNODE-1 (the table GETEL_GRDXU forms), so
// that one geometry serves several fields.
struct PlaneDerivatives {
  double d[4][2][kElementCapacity];
};
void plane_point_derivatives(int NNODE, ArrayView<const double, 2> QXZ, int code,
                             PlaneDerivatives& D);
// GRDXU(j, k, l) = sum_m DSPMT(j, m) D.d[l-1][k-1][m-1]: GETEL_GRDXU's sums.
void plane_gradients(int NNODE, const PlaneDerivatives& D, ArrayView<const double, 2> DSPMT,
                     ArrayView<double, 3> GRDXU);

// Local coordinates of point p of a solid of NNODE nodes.
struct SolidPoint {
  double s = 0.0, t = 0.0, u = 0.0;     // hexahedron
  double spr = 0.0, al[3] = {0, 0, 0};  // prism
  double vl[4] = {0, 0, 0, 0};          // tetrahedron
};
inline SolidPoint solid_point(bool gauss, int NNODE, int p) {
  SolidPoint x;
  const double h = gauss ? kGauss : 1.0;
  if (NNODE == 8) {
    x.s = h * kS[p - 1];
    x.t = h * kT[p - 1];
    x.u = h * kU[p - 1];
  } else if (NNODE == 6) {
    x.spr = p <= 3 ? -h : h;
    triangle_point(gauss, p <= 3 ? p : p - 3, x.al);
  } else {
    const double own = gauss ? kTetOwn : 1.0, other = gauss ? kTetOther : 0.0;
    for (int a = 1; a <= 4; ++a) x.vl[a - 1] = a == p ? own : other;
  }
  return x;
}

// Shape-function values of a solid at a point (the part of SHAPE3D that
// the point-value table uses).
void solid_shape_values(int NNODE, const SolidPoint& x, Vec8& N);

// SHAPE3D at point x (weights off): N, DXYZ and the point's integration
// weight (DJAC, DJAC / 3 or DJAC / 4 by kind).
double solid_point_functions(ArrayView<const double, 2> XYZQ, int NNODE, const SolidPoint& x,
                             Vec8& N, ArrayView<double, 2> DXYZ);

// 3 x 3 determinant of the rows (p, q, r) by the rule of Sarrus.
inline double sarrus(double p1, double q1, double r1, double p2, double q2, double r2, double p3,
                     double q3, double r3) {
  return p1 * q2 * r3 + q1 * r2 * p3 + r1 * p2 * q3 - p3 * q2 * r1 - q3 * r2 * p1 - r3 * p2 * q1;
}

// Cofactors of row i of the 4 x 4 matrix with rows (1, x_n, y_n, z_n):
// a (column 1), b (x), c (y), d (z).  sum_i a_i is its determinant, six
// times the tetrahedron's signed volume.
void tetra_cofactors(const double x[4], const double y[4], const double z[4], double a[4],
                     double b[4], double c[4], double d[4]);

}  // namespace qwm::nonlinear
