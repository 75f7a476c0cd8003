/*
 * Computes the constant geometry of a linear triangle and, point by point, its area coordinates,
 * upstream weights and integration factor. A caller builds the geometry once, then for each point
 * gets the area coordinates and passes them on to the weighting and the factor. No state is kept
 * between calls.
 */
#include "quadrature/shape_q3.hpp"

#include <cmath>

#include "quadrature/point_rules.hpp"

namespace qwm {

double triangle_twice_area(const Vec4& XQ, const Vec4& ZQ) {
  const double x1 = XQ(1), x2 = XQ(2), x3 = XQ(3);
  const double z1 = ZQ(1), z2 = ZQ(2), z3 = ZQ(3);
  const double a1 = x2 * z3 - x3 * z2;
  const double a2 = x3 * z1 - x1 * z3;
  const double a3 = x1 * z2 - x2 * z1;
  return std::fabs(a1 + a2 + a3);
}

void triangle_geometry(const Vec4& XQ, const Vec4& ZQ, TriangleGeometry& g) {
  const double x1 = XQ(1), x2 = XQ(2), x3 = XQ(3);
  const double z1 = ZQ(1), z2 = ZQ(2), z3 = ZQ(3);
  g.D = triangle_twice_area(XQ, ZQ);
  g.DNX = Vec4{{(z2 - z3) / g.D, (z3 - z1) / g.D, (z1 - z2) / g.D, 0.0}};
  g.DNZ = Vec4{{(x3 - x2) / g.D, (x1 - x3) / g.D, (x2 - x1) / g.D, 0.0}};
  g.A = 0.5 * g.D;
}

void triangle_point(int code, int p, Vec4& N) {
  if (nodal_rule(code)) {
    for (int k = 1; k <= 3; ++k) N(k) = (k == p) ? 1.0 : 0.0;
  } else {
    for (int k = 1; k <= 3; ++k) N(k) = (k == p) ? kTriTwoThirds : kTriOneSixth;
  }
  N(4) = 0.0;
}

Vec4 triangle_node_factors(int IWET, const SideWeights& wsd) {
  if (IWET == 0) return Vec4{};
  return Vec4{{wsd(2), wsd(3), wsd(1), 0.0}};
}

void triangle_weighting(const Vec4& alpha, const Vec4& N, const TriangleGeometry& g, Vec4& W,
                        Vec4& DWX, Vec4& DWZ) {
  static constexpr int J[3] = {2, 3, 1};
  static constexpr int K[3] = {3, 1, 2};
  for (int i = 1; i <= 3; ++i) {
    const int j = J[i - 1], k = K[i - 1];
    const double aj = alpha(j), ak = alpha(k);
    const double Li = N(i), Lj = N(j), Lk = N(k);
    // Each side term enters one node's weight with plus and the other's with minus, so the weights
    // sum to the same as N. With side 1's factor 1, the others 0 and N = (2/3, 1/6, 1/6), W is
    // about (1/3, 1/2, 1/6). At a vertex the products vanish and W equals N.
    W(i) = Li + (3.0 * Li) * (aj * Lk - ak * Lj);
    // Product rule: own is the derivative of W(i) by its own area coordinate.
    const double own = (1.0 + (3.0 * aj) * Lk) - (3.0 * ak) * Lj;
    DWX(i) = g.DNX(i) * own + (3.0 * Li) * (aj * g.DNX(k) - ak * g.DNX(j));
    DWZ(i) = g.DNZ(i) * own + (3.0 * Li) * (aj * g.DNZ(k) - ak * g.DNZ(j));
  }
  W(4) = DWX(4) = DWZ(4) = 0.0;
}

double triangle_point_factor(double A, double weight, double CYLIND, const Vec4& N,
                             const Vec4& XQ) {
  if (CYLIND == 0.0) return A * weight;
  const double r = interpolate(N, XQ, 3);
  return (r * A) * weight;
}

}  // namespace qwm
