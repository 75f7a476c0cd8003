#pragma once
// Conventions of the 3-node linear triangle shared by every triangle element
// routine: geometry, the two three-point rules, the upstream weighting
// functions and the point factor.  Local side k runs from node k to node
// k + 1 (side 3 back to node 1); point p lies on (vertex rule) or next to
// (interior rule) node p.  Element arrays keep the extent 4 of the
// quadrilateral; slot 4 is never read and stays 0 in everything built here.
#include "quadrature/element_types.hpp"

namespace qwm {

// Stored decimals of the interior rule and its weight.  They are not the
// doubles nearest to 2/3, 1/6 and 1/3: the area coordinates of a point sum to
// 1.0000000000000009 and the three weights to 0.9999999999999989, and the
// results depend on it.
inline constexpr double kTriTwoThirds = 0.666666666666667;
inline constexpr double kTriOneSixth = 0.166666666666667;
inline constexpr double kTriWeight = 0.333333333333333;

// Twice the area, as an absolute value, from nodes 1 to 3.
double triangle_twice_area(const Vec4& XQ, const Vec4& ZQ);

// Constant geometry of one triangle: D twice the area, A the area, and the x
// and z derivatives of the three shape functions (slot 4 zero).  A clockwise
// triangle has the same area and derivatives of opposite sign.  Not tested
// for zero area.
struct TriangleGeometry {
  double D = 0.0, A = 0.0;
  Vec4 DNX, DNZ;
};
void triangle_geometry(const Vec4& XQ, const Vec4& ZQ, TriangleGeometry& g);

// Area coordinates (the shape functions) of point p = 1..3: the vertex p when
// the code is exactly 11 or 21, else the interior point next to vertex p.
void triangle_point(int code, int p, Vec4& N);

// Node factors of the weighting functions, each the factor of the side
// opposite its node: alpha(1) = side 2, alpha(2) = side 3, alpha(3) = side 1.
// All zero when IWET is 0.
Vec4 triangle_node_factors(int IWET, const SideWeights& wsd);

// Upstream weighting functions at the area coordinates N and their x and z
// derivatives: the factor a of the side from node m to node n moves
// 3 a L_m L_n from W_m to W_n.  With zero factors W = N and the derivatives
// are the shape-function derivatives.
void triangle_weighting(const Vec4& alpha, const Vec4& N, const TriangleGeometry& g, Vec4& W,
                        Vec4& DWX, Vec4& DWZ);

// Point factor A * weight, or (r * A) * weight with the radius r interpolated
// from nodes 1 to 3 when CYLIND is not 0.0 (a NaN counts as not 0).  No 2 pi.
double triangle_point_factor(double A, double weight, double CYLIND, const Vec4& N, const Vec4& XQ);

}  // namespace qwm
