#pragma once
// Quadrilateral point geometry, the two four-point rules, the point factor,
// the two lumping conventions and the four matrix kernels that add one
// point's contribution of one term to an element matrix.
#include "quadrature/element_types.hpp"
#include "quadrature/shape.hpp"

namespace qwm {

// Stored 2x2 Gauss abscissa (a 15-digit literal, not 1/sqrt(3) computed).
inline constexpr double kGauss2 = 0.577350269189626;

// True when a quadrature code selects the nodal rule (the four nodes) inside
// elements: exactly 11 or 21.  Every other value selects the 2x2 Gauss rule.
inline bool nodal_rule(int code) { return code == 11 || code == 21; }

// Reference coordinates of point kp (1..4): node kp itself under the nodal
// rule, else the Gauss point in node kp's quadrant.  Every point has weight 1.
inline void quad_point(int code, int kp, double& SS, double& TT) {
  static constexpr double S[4] = {-1.0, 1.0, 1.0, -1.0};
  static constexpr double T[4] = {-1.0, -1.0, 1.0, 1.0};
  if (nodal_rule(code)) {
    SS = S[kp - 1];
    TT = T[kp - 1];
  } else {
    SS = kGauss2 * S[kp - 1];
    TT = kGauss2 * T[kp - 1];
  }
}

// Bilinear shape functions and their reference derivatives at the four
// points of a rule, formed once (the same arithmetic as SHAPE1 at the
// quad_point coordinates, so the values are the same bits).
struct RuleBasis {
  Vec4 N[4], DNSS[4], DNTT[4];
};

// The table of the rule selected by a quadrature code: the nodal table for
// 11 and 21, the Gauss table otherwise.  Both are constant tables built on
// first use.
const RuleBasis& rule_basis(int code);

// Global derivatives and the signed Jacobian determinant at a point.
struct PointGeometry {
  Vec4 DNX, DNZ;  // shape-function derivatives along x and z
  Vec4 DWX, DWZ;  // weighting-function derivatives along x and z
  double DETJ = 0.0;
};

// Jacobian of the node coordinates (XQ, ZQ) at the point of f (its DNSS,
// DNTT, DWSS, DWTT), its determinant (signed, not tested) and the x and z
// derivatives.  One division per point.
void NDERI(const Vec4& XQ, const Vec4& ZQ, const PointFunctions& f, PointGeometry& g);

// NDERI's first half: the adjugate of the Jacobian at the point of DNSS,
// DNTT, its determinant DETJ and the adjugate scaled by 1/DETJ into the
// inverse, P = (p11, p12, p21, p22); then DNX = DNSS p11 + DNTT p12 and
// DNZ = DNSS p21 + DNTT p22.
inline void scaled_inverse_jacobian(const Vec4& XQ, const Vec4& ZQ, const Vec4& DNSS,
                                    const Vec4& DNTT, double P[4], double& DETJ) {
  double p11 = 0.0, p12 = 0.0, p21 = 0.0, p22 = 0.0;
  for (int j = 1; j <= 4; ++j) {
    p11 += ZQ(j) * DNTT(j);
    p12 -= ZQ(j) * DNSS(j);
    p21 -= XQ(j) * DNTT(j);
    p22 += XQ(j) * DNSS(j);
  }
  DETJ = p11 * p22 - p12 * p21;
  const double r = 1.0 / DETJ;
  P[0] = p11 * r;
  P[1] = p12 * r;
  P[2] = p21 * r;
  P[3] = p22 * r;
}

// Interpolation of nodal values with the shape functions, summed from 0.0 in
// node order over the first nen nodes (3 for a triangle, whose slot 4 is
// never read).
inline double interpolate(const Vec4& N, const Vec4& v, int nen = 4) {
  double s = 0.0;
  for (int i = 1; i <= nen; ++i) s += N(i) * v(i);
  return s;
}

// Interpolated step length (or tracked time).  A node whose shape function is
// zero at the point takes no part, so that an infinite step (a steady step)
// under the nodal rule stays infinite instead of forming 0 * infinity; the
// time term then vanishes, as it does at Gauss points.  For finite steps the
// result equals interpolate().
inline double interpolate_step(const Vec4& N, const Vec4& dt, int nen = 4) {
  double s = 0.0;
  for (int i = 1; i <= nen; ++i)
    if (N(i) != 0.0) s += N(i) * dt(i);
  return s;
}

// Point factor: DETJ, times the radius (x interpolated with N) when CYLIND is
// not 0.0.  No factor 2 pi.
inline double point_factor(double DETJ, double CYLIND, const Vec4& N, const Vec4& XQ) {
  if (CYLIND == 0.0) return DETJ;
  return interpolate(N, XQ) * DETJ;
}

// Lumped point weights: N itself when ILUMP is 0; otherwise the indicator of
// point kp's own node, so the whole term of point kp goes to node kp.
inline void lumped_weights(int ILUMP, int kp, const Vec4& N, Vec4& NN) {
  if (ILUMP == 0) {
    NN = N;
    return;
  }
  for (int j = 1; j <= 4; ++j) NN(j) = (j == kp) ? 1.0 : 0.0;
}

// Row-sum lumping of the leading nen x nen block: each row's sum (column
// order) goes to the diagonal, the rest of the row becomes 0.
inline void row_sum_lump(Mat4& A, int nen = 4) {
  for (int i = 1; i <= nen; ++i) {
    double s = 0.0;
    for (int j = 1; j <= nen; ++j) s += A(i, j);
    for (int j = 1; j <= nen; ++j) A(i, j) = 0.0;
    A(i, i) = s;
  }
}

// Matrix kernels: each adds one point's contribution to rows and columns
// 1..NEN of DSUM (4 for quadrilaterals, 3 for triangles) and changes nothing
// else.  Inline: the element routines call them with a constant NEN, four
// times a point, and the loops unroll there.
// Diffusion: FAC * (grad N_i . D grad N_j) with D = [[DXX, DXZ], [DXZ, DZZ]].
inline void MATRIX(int NEN, const Vec4& DNX, const Vec4& DNZ, double DXX, double DZZ, double DXZ,
                   double FAC, Mat4& DSUM) {
  for (int i = 1; i <= NEN; ++i)
    for (int j = 1; j <= NEN; ++j)
      DSUM(i, j) +=
          FAC * (((DNX(i) * DNX(j)) * DXX + DXZ * ((DNX(i) * DNZ(j)) + (DNZ(i) * DNX(j)))) +
                 (DZZ * DNZ(i)) * DNZ(j));
}

// Conservative advection (gradient on the weighting function).
inline void VMATRIX(int NEN, const Vec4& DWX, const Vec4& DWZ, const Vec4& N, double VX, double VZ,
                    double FAC, Mat4& DSUM) {
  for (int i = 1; i <= NEN; ++i)
    for (int j = 1; j <= NEN; ++j) DSUM(i, j) += ((DWX(i) * VX + DWZ(i) * VZ) * N(j)) * FAC;
}

// Advective form (gradient on the unknown).
inline void VMATRIX1(int NEN, const Vec4& DNX, const Vec4& DNZ, const Vec4& WXX, const Vec4& WZZ,
                     double VX, double VZ, double FAC, Mat4& DSUM) {
  for (int i = 1; i <= NEN; ++i)
    for (int j = 1; j <= NEN; ++j)
      DSUM(i, j) += (((WXX(i) * DNX(j)) * VX) + ((WZZ(i) * DNZ(j)) * VZ)) * FAC;
}

// Mass type: N_i * COEF * N_j * FAC.
inline void KMATRIX(int NEN, const Vec4& N, double COEF, double FAC, Mat4& DSUM) {
  for (int i = 1; i <= NEN; ++i)
    for (int j = 1; j <= NEN; ++j) DSUM(i, j) += ((N(i) * COEF) * N(j)) * FAC;
}

}  // namespace qwm
