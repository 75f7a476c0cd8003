/*
 * Builds the advection matrix of a triangle by summing over four points. Q3VH forms the geometry
 * and node factors once, since the shape function gradients are constant over the triangle, then
 * has quartic_weighting evaluate the weights at each point. The velocity there, already multiplied
 * by the point factor, is combined with weights and gradients as LGRN asks. Both rules keep four
 * columns, so one loop serves either.
 */
#include "quadrature/advection_q3.hpp"

#include "quadrature/point_rules.hpp"
#include "quadrature/shape_q3.hpp"

namespace qwm {

namespace {

constexpr int kNodes = 3;

// The four-point rule of degree 3 as stored: centroid (weight -27/48) and the
// three points (0.6, 0.2, 0.2) and permutations (25/48 each).  The vertex
// rule weights each vertex as every other triangle routine does (a third)
// rather than with the interior weights, whose first is negative; its point
// 4 lies where all area coordinates are 0 and adds nothing.
constexpr double kL[3][4] = {{0.333333333333333, 0.6, 0.2, 0.2},
                             {0.333333333333333, 0.2, 0.6, 0.2},
                             {0.333333333333333, 0.2, 0.2, 0.6}};
constexpr double kLL[3][4] = {{1.0, 0.0, 0.0, 0.0}, {0.0, 1.0, 0.0, 0.0}, {0.0, 0.0, 1.0, 0.0}};
// The weights sum to 1 (-0.5625 + 3 x 0.5208333), so a constant integrates to its value times the
// area. Entry p belongs to column p of kL.
constexpr double kWG[4] = {-0.5625, 0.520833333333333, 0.520833333333333, 0.520833333333333};
constexpr double kWGVertex[4] = {kTriWeight, kTriWeight, kTriWeight, 0.0};

}  // namespace

void quartic_weighting(const Vec4& alpha, const Vec4& N, const Vec4& DNX, const Vec4& DNZ,
                       QuarticWeights& out) {
  // The other two nodes in cyclic order: for i = 2, j = 3 and k = 1. alpha is indexed by the node
  // opposite a side.
  static constexpr int J[3] = {2, 3, 1};
  static constexpr int K[3] = {3, 1, 2};
  for (int i = 1; i <= kNodes; ++i) {
    const int j = J[i - 1], k = K[i - 1];
    const double a = N(i), b = N(j), c = N(k);
    const double s = alpha(k);  // side from node i to node j
    const double r = alpha(j);  // side from node k to node i
    const double H = s * b - r * c;
    const double G = s * (b * b) - r * (c * c);
    const double a2 = a * a, b2 = b * b, c2 = c * c;
    // With zero factors the point (0.6, 0.2, 0.2) gives 2.232, -0.616 and -0.616: the sum is 1,
    // but single weights can leave the range 0 to 1.
    out.W(i) = a + 10.0 * a2 * (b + c) - 10.0 * a * (b2 + c2) - 35.0 * a * b * c +
               105.0 * a2 * b * c - 15.0 * a2 * H + 15.0 * a * G - 3.0 * a * H +
               84.0 * (r - s) * a2 * b * c + (21.0 * s - 63.0 * r) * a * b2 * c +
               (63.0 * s - 21.0 * r) * a * b * c2;
    // da, db and dc are partial derivatives of W(i) with a, b and c taken as independent; the
    // chain rule below links them to x and z. A change to W(i) must be carried into all three.
    const double da = 1.0 + 20.0 * a * (b + c) - 10.0 * (b2 + c2) - 35.0 * b * c +
                      210.0 * a * b * c - 30.0 * a * H + 15.0 * G - 3.0 * H +
                      168.0 * (r - s) * a * b * c + (21.0 * s - 63.0 * r) * b2 * c +
                      (63.0 * s - 21.0 * r) * b * c2;
    const double db = 10.0 * a2 - 20.0 * a * b - 35.0 * a * c + 105.0 * a2 * c - 15.0 * s * a2 +
                      30.0 * s * a * b - 3.0 * s * a + 84.0 * (r - s) * a2 * c +
                      (42.0 * s - 126.0 * r) * a * b * c + (63.0 * s - 21.0 * r) * a * c2;
    const double dc = 10.0 * a2 - 20.0 * a * c - 35.0 * a * b + 105.0 * a2 * b + 15.0 * r * a2 -
                      30.0 * r * a * c + 3.0 * r * a + 84.0 * (r - s) * a2 * b +
                      (21.0 * s - 63.0 * r) * a * b2 + (126.0 * s - 42.0 * r) * a * b * c;
    out.DWX(i) = da * DNX(i) + db * DNX(j) + dc * DNX(k);
    out.DWZ(i) = da * DNZ(i) + db * DNZ(j) + dc * DNZ(k);
  }
  out.W(4) = out.DWX(4) = out.DWZ(4) = 0.0;
}

void Q3VH(const QuadOptions& opt, const SideWeights& wsd, const Vec4& XQ, const Vec4& ZQ,
          const Vec4& VXQ, const Vec4& VZQ, Mat4& QV) {
  QV.zero();
  TriangleGeometry g;
  triangle_geometry(XQ, ZQ, g);
  const Vec4 alpha = triangle_node_factors(opt.IWET, wsd);
  const bool vertex = nodal_rule(opt.IQUAD);
  const auto& L = vertex ? kLL : kL;
  const auto& WG = vertex ? kWGVertex : kWG;

  Vec4 N;
  QuarticWeights q;
  for (int p = 1; p <= 4; ++p) {
    N = Vec4{{L[0][p - 1], L[1][p - 1], L[2][p - 1], 0.0}};
    quartic_weighting(alpha, N, g.DNX, g.DNZ, q);
    const double U = triangle_point_factor(g.A, WG[p - 1], opt.CYLIND, N, XQ);
    const double ux = interpolate(N, VXQ, kNodes) * U;
    const double uz = interpolate(N, VZQ, kNodes) * U;
    for (int i = 1; i <= kNodes; ++i) {
      for (int j = 1; j <= kNodes; ++j) {
        // The conservative form moves the derivative onto the weighting function, hence the minus
        // sign and the plain N(j). With LGRN = -2 neither branch runs and QV stays zero.
        if (opt.LGRN >= 0)
          QV(i, j) += ux * (q.W(i) * g.DNX(j)) + uz * (q.W(i) * g.DNZ(j));
        else if (opt.LGRN == -1)
          QV(i, j) -= ux * (q.DWX(i) * N(j)) + uz * (q.DWZ(i) * N(j));
      }
    }
  }
}

}  // namespace qwm
