#pragma once
// Element integrals of the geomechanics and of the nodal saturations: GMQ4
// for the 4-node quadrilateral, GMQ3 for the 3-node triangle.  Both take the
// same arguments and fill the same arrays in the same index order, so a
// caller reads them without knowing the element kind.  Every integral is the
// sum over the element's points of the integrand times QDJACL(s); with CYLIND
// not 0.0 (a NaN counts as not 0) QDJACL carries the radius of the point (no
// 2 pi).  Points are Gauss points only when the code is exactly 12 or 22 and
// the element's nodes for every other code, so the rule differs from the one
// of the heat and transport element routines (nodal_rule()).  Nothing is
// checked: a degenerate element divides by its zero determinant or area.
#include "quadrature/element_types.hpp"

namespace qwm {

// QNDNL(i, r, q): direction i, undifferentiated node r, differentiated node q.
struct MechNDN {
  std::array<Mat4, 2> d;
  double& operator()(int i, int r, int q) { return d[i - 1](r, q); }
  double operator()(int i, int r, int q) const { return d[i - 1](r, q); }
};

// QDNDNL(i, j, r, q) = int dN_r/dx_i dN_q/dx_j.
struct MechDNDN {
  std::array<std::array<Mat4, 2>, 2> d;
  double& operator()(int i, int j, int r, int q) { return d[i - 1][j - 1](r, q); }
  double operator()(int i, int j, int r, int q) const { return d[i - 1][j - 1](r, q); }
};

// Outputs of one element: QNL(s, r) = N_r at point s, QDJACL(s) the point's
// factor, QNNL(r, q) = int N_r N_q.  A triangle leaves every entry of point
// or node 4 at 0, except QNL(1..3, 4), which the Gauss rule sets to the
// small area coordinate (no caller reads it).
struct MechElement {
  Mat4 QNL;
  Vec4 QDJACL;
  Mat4 QNNL;
  MechNDN QNDNL;
  MechDNDN QDNDNL;
};

// True when a quadrature code selects the Gauss points of GMQ4 and GMQ3.
inline bool mech_gauss_rule(int code) { return code == 12 || code == 22; }

// QXZL(i, r): coordinate i (1 x, 2 z) of local node r.  Nodes counter-
// clockwise give positive factors; a clockwise quadrilateral gets negative
// ones, a clockwise triangle positive factors and negated derivatives.
void GMQ4(int code, double CYLIND, const Mat24& QXZL, Mat4& QNL, Vec4& QDJACL, Mat4& QNNL,
          MechNDN& QNDNL, MechDNDN& QDNDNL);
void GMQ3(int code, double CYLIND, const Mat24& QXZL, Mat4& QNL, Vec4& QDJACL, Mat4& QNNL,
          MechNDN& QNDNL, MechDNDN& QDNDNL);

// The sums a caller reads: all of them, or all but QDNDNL (left as it was),
// for callers that need no stiffness.
enum class MechSums { all, no_stiffness };

// GMQ4 and GMQ3 with a choice of sums; the sums formed are the same values.
void mech_quadrilateral(int code, double CYLIND, const Mat24& QXZL, MechElement& e, MechSums sums);
void mech_triangle(int code, double CYLIND, const Mat24& QXZL, MechElement& e, MechSums sums);

// The routine that fits the element: GMQ3 when nen is 3, else GMQ4.
inline void mech_element(int nen, int code, double CYLIND, const Mat24& QXZL, MechElement& e,
                         MechSums sums = MechSums::all) {
  if (nen == 3)
    mech_triangle(code, CYLIND, QXZL, e, sums);
  else
    mech_quadrilateral(code, CYLIND, QXZL, e, sums);
}

}  // namespace qwm
