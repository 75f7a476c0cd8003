#pragma once
// The point loop of a dispersion tensor (heat; transport's DISPC has the same
// loop and can take it): for every
// element and quadrature point, the time-weighted velocity and moisture
// content (new level W, previous 1 - W; 1 and 0 when KSS = 0) and,
// optionally, a nodal field interpolated at the point.
#include "core/array.hpp"
#include "quadrature/point_rules.hpp"
#include "quadrature/shape.hpp"
#include "quadrature/shape_q3.hpp"
#include "setup/material_rows.hpp"

namespace qwm {

// point(element, point, material, VXG, VZG, THG, FG) for points 1..4 of a
// quadrilateral and 1..3 of a triangle; FG is the nodal field at the point
// (0 without one).
template <class Point>
void dispersion_points(const RArr2& VXZ, const RArr2& VXZP, const RArr2& TH, const RArr2& THP,
                       double W, int KSS, const IArr2& IE, int NEL, int IQUAD, const RArr1* nodal,
                       Point&& point) {
  double a = 1.0, b = 0.0;
  if (KSS != 0) {
    a = W;
    b = 1.0 - W;
  }
  // The basis at the points of the rule is the same in every element.
  Vec4 NQ[4], NT[3];
  {
    Vec4 DNSS, DNTT;
    for (int j = 1; j <= 4; ++j) {
      double SS, TT;
      quad_point(IQUAD, j, SS, TT);
      BASE(NQ[j - 1], DNSS, DNTT, SS, TT);
    }
    for (int j = 1; j <= 3; ++j) triangle_point(IQUAD, j, NT[j - 1]);
  }
  Vec4 VXQ, VZQ, FQ;
  for (int i = 1; i <= NEL; ++i) {
    const bool quad = IE(i, 4) != 0;
    const int nen = quad ? 4 : 3;
    for (int k = 1; k <= nen; ++k) {
      const int n = IE(i, k);
      VXQ(k) = a * VXZ(n, 1) + b * VXZP(n, 1);
      VZQ(k) = a * VXZ(n, 2) + b * VXZP(n, 2);
      if (nodal) FQ(k) = (*nodal)(n);
    }
    const int mat = material(IE, i);
    for (int j = 1; j <= nen; ++j) {
      const Vec4& N = quad ? NQ[j - 1] : NT[j - 1];
      const double THG = a * TH(j, i) + b * THP(j, i);
      const double VXG = interpolate(N, VXQ, nen), VZG = interpolate(N, VZQ, nen);
      const double FG = nodal ? interpolate(N, FQ, nen) : 0.0;
      point(i, j, mat, VXG, VZG, THG, FG);
    }
  }
}

}  // namespace qwm
