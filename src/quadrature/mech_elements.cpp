/*
 * Integrates products of shape functions and their derivatives over one element, for
 * quadrilaterals and triangles. Each kind first fills the shape function values, global
 * derivatives and point factors, then multiplies the factors by the radius if the section is
 * axisymmetric. Both hand these tables to one shared summation, which therefore knows nothing of
 * the element's shape. The public functions differ only in how the outputs are passed and whether
 * the stiffness sum is formed.
 */
#include "quadrature/mech_elements.hpp"

#include "quadrature/shape_q3.hpp"

namespace qwm {

namespace {

// Global derivatives at the points: DNX(i)(s, r) = dN_r/dx_i at point s.
using PointDerivatives = std::array<Mat4, 2>;

// The three sums of every element, over points, nodes 1..nen, s innermost
// (QDNDNL, the stiffness sum, only when asked for; else it is left as it
// was).
void element_sums(int nen, const Mat4& QNL, const Vec4& QDJACL, const PointDerivatives& DNX,
                  Mat4& QNNL, MechNDN& QNDNL, MechDNDN* QDNDNL) {
  // Clears the full 4 by 4 arrays, not just nen rows, so a triangle does not keep values of an
  // earlier quadrilateral in row or column 4.
  QNNL.zero();
  for (auto& m : QNDNL.d) m.zero();
  for (int r = 1; r <= nen; ++r)
    for (int q = 1; q <= nen; ++q)
      for (int s = 1; s <= nen; ++s) {
        const double w = QDJACL(s);
        QNNL(r, q) += QNL(s, r) * QNL(s, q) * w;
        for (int i = 1; i <= 2; ++i) QNDNL(i, r, q) += QNL(s, r) * DNX[i - 1](s, q) * w;
      }
  if (QDNDNL == nullptr) return;
  for (auto& row : QDNDNL->d)
    for (auto& m : row) m.zero();
  for (int r = 1; r <= nen; ++r)
    for (int q = 1; q <= nen; ++q)
      for (int s = 1; s <= nen; ++s) {
        const double w = QDJACL(s);
        for (int i = 1; i <= 2; ++i)
          for (int j = 1; j <= 2; ++j)
            (*QDNDNL)(i, j, r, q) += DNX[i - 1](s, r) * DNX[j - 1](s, q) * w;
      }
}

// Radius of point s, x interpolated from nodes 1..nen.
double point_radius(int nen, int s, const Mat4& QNL, const Mat24& QXZL) {
  // At a node point this is the node's own x, so it is 0 on the axis. At the first Gauss point of
  // a triangle with x = 0, 3, 6 it is 0 * 2/3 + 3/6 + 6/6 = 1.5.
  double r = 0.0;
  for (int k = 1; k <= nen; ++k) r += QXZL(1, k) * QNL(s, k);
  return r;
}

void quadrilateral(int code, double CYLIND, const Mat24& QXZL, Mat4& QNL, Vec4& QDJACL, Mat4& QNNL,
                   MechNDN& QNDNL, MechDNDN* QDNDNL) {
  // S and T are the local corner coordinates of the nodes and also place the points, so point s
  // lies at node s or, under the Gauss rule, on the diagonal towards it.
  static constexpr double S[4] = {-1.0, 1.0, 1.0, -1.0};
  static constexpr double T[4] = {-1.0, -1.0, 1.0, 1.0};
  const bool gauss = mech_gauss_rule(code);
  PointDerivatives DNX;
  for (int s = 1; s <= 4; ++s) {
    const double xs = gauss ? 0.577350269189626 * S[s - 1] : S[s - 1];
    const double es = gauss ? 0.577350269189626 * T[s - 1] : T[s - 1];
    double DXI[4], DET[4];
    for (int r = 1; r <= 4; ++r) {
      const double xr = S[r - 1], er = T[r - 1];
      // Under the nodal rule this is 1 for r = s and 0 otherwise, because one of the two brackets
      // vanishes at every other corner.
      QNL(s, r) = 0.25 * (xr * xs + 1.0) * (er * es + 1.0);
      DXI[r - 1] = 0.25 * xr * (er * es + 1.0);
      DET[r - 1] = 0.25 * er * (xr * xs + 1.0);
    }
    // QJAC(i, j) = dx_i / dxi_j.
    double J11 = 0.0, J12 = 0.0, J21 = 0.0, J22 = 0.0;
    for (int r = 1; r <= 4; ++r) {
      J11 += QXZL(1, r) * DXI[r - 1];
      J12 += QXZL(1, r) * DET[r - 1];
      J21 += QXZL(2, r) * DXI[r - 1];
      J22 += QXZL(2, r) * DET[r - 1];
    }
    // A 2 by 1 rectangle with sides along the axes, numbered counterclockwise from its lower left
    // corner, has J11 = 1, J22 = 0.5 and d = 0.5 at each point; the four factors add up to its
    // area, 2. Both rules have unit weights, so d needs no further factor.
    const double d = J11 * J22 - J12 * J21;
    QDJACL(s) = d;
    // Transpose of the inverse: I(i, j) = dxi_j / dx_i.
    const double I11 = J22 / d, I22 = J11 / d, I12 = -J21 / d, I21 = -J12 / d;
    for (int r = 1; r <= 4; ++r) {
      DNX[0](s, r) = I11 * DXI[r - 1] + I12 * DET[r - 1];
      DNX[1](s, r) = I21 * DXI[r - 1] + I22 * DET[r - 1];
    }
  }
  if (CYLIND != 0.0)
    for (int s = 1; s <= 4; ++s) QDJACL(s) *= point_radius(4, s, QNL, QXZL);
  element_sums(4, QNL, QDJACL, DNX, QNNL, QNDNL, QDNDNL);
}

void triangle(int code, double CYLIND, const Mat24& QXZL, Mat4& QNL, Vec4& QDJACL, Mat4& QNNL,
              MechNDN& QNDNL, MechDNDN* QDNDNL) {
  // The nodal branch writes only the diagonal, so the zeros elsewhere come from here.
  QNL.zero();
  for (int s = 1; s <= 3; ++s) {
    if (mech_gauss_rule(code)) {
      for (int r = 1; r <= 4; ++r) QNL(s, r) = kTriOneSixth;
      QNL(s, s) = kTriTwoThirds;
    } else {
      QNL(s, s) = 1.0;
    }
  }
  Vec4 X, Z;
  for (int r = 1; r <= 3; ++r) {
    X(r) = QXZL(1, r);
    Z(r) = QXZL(2, r);
  }
  TriangleGeometry g;
  triangle_geometry(X, Z, g);
  PointDerivatives DNX;
  // The derivatives are the same at all three points; they are repeated per point because
  // element_sums expects a table by point.
  for (int s = 1; s <= 3; ++s)
    for (int r = 1; r <= 3; ++r) {
      DNX[0](s, r) = g.DNX(r);
      DNX[1](s, r) = g.DNZ(r);
    }
  QDJACL.zero();
  for (int s = 1; s <= 3; ++s) QDJACL(s) = g.A * kTriWeight;
  if (CYLIND != 0.0)
    for (int s = 1; s <= 3; ++s) QDJACL(s) *= point_radius(3, s, QNL, QXZL);
  element_sums(3, QNL, QDJACL, DNX, QNNL, QNDNL, QDNDNL);
}

}  // namespace

void GMQ4(int code, double CYLIND, const Mat24& QXZL, Mat4& QNL, Vec4& QDJACL, Mat4& QNNL,
          MechNDN& QNDNL, MechDNDN& QDNDNL) {
  quadrilateral(code, CYLIND, QXZL, QNL, QDJACL, QNNL, QNDNL, &QDNDNL);
}

void GMQ3(int code, double CYLIND, const Mat24& QXZL, Mat4& QNL, Vec4& QDJACL, Mat4& QNNL,
          MechNDN& QNDNL, MechDNDN& QDNDNL) {
  triangle(code, CYLIND, QXZL, QNL, QDJACL, QNNL, QNDNL, &QDNDNL);
}

void mech_quadrilateral(int code, double CYLIND, const Mat24& QXZL, MechElement& e, MechSums sums) {
  // A null pointer makes element_sums skip the stiffness loops, and e.QDNDNL then still holds
  // whatever an earlier call left there.
  quadrilateral(code, CYLIND, QXZL, e.QNL, e.QDJACL, e.QNNL, e.QNDNL,
                sums == MechSums::all ? &e.QDNDNL : nullptr);
}

void mech_triangle(int code, double CYLIND, const Mat24& QXZL, MechElement& e, MechSums sums) {
  triangle(code, CYLIND, QXZL, e.QNL, e.QDJACL, e.QNNL, e.QNDNL,
           sums == MechSums::all ? &e.QDNDNL : nullptr);
}

}  // namespace qwm
