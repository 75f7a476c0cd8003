#pragma once
// Advection matrix of one 3-node triangle with an upstream weighting function
// of fourth degree in the area coordinates, by a four-point rule: the twin of
// Q4VH, with its arguments.
#include "quadrature/element_types.hpp"

namespace qwm {

// Weighting functions of fourth degree at area coordinates (L1, L2, L3) with
// node factors alpha (triangle_node_factors), and their derivatives with
// respect to x and z.  They equal the linear upstream weighting functions at
// the vertices, the side midpoints and the centroid.
struct QuarticWeights {
  Vec4 W, DWX, DWZ;
};
void quartic_weighting(const Vec4& alpha, const Vec4& N, const Vec4& DNX, const Vec4& DNZ,
                       QuarticWeights& out);

// QV(i, j) over the four points (the vertices, a third of the area each, when
// IQUAD is 11 or 21): advective form for LGRN >= 0,
// conservative form for LGRN = -1, nothing below; times the radius when
// CYLIND is not 0.0.  Never lumped.  Reads IQUAD, IWET, LGRN, CYLIND.
void Q3VH(const QuadOptions& opt, const SideWeights& wsd, const Vec4& XQ, const Vec4& ZQ,
          const Vec4& VXQ, const Vec4& VZQ, Mat4& QV);

}  // namespace qwm
