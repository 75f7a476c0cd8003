// Triangle conventions: rules, geometry, upstream weighting functions and the
// point factor.
#include <gtest/gtest.h>

#include <cmath>

#include "quadrature/shape_q3.hpp"
#include "test_q3_fixtures.hpp"

namespace qwm {
namespace {

using namespace qwm::testing;

TEST(TriangleRules, StoredDecimalsAndRuleSelection) {
  // The stored decimals, not exact fractions: the sums carry their rounding.
  Vec4 N;
  triangle_point(22, 1, N);
  EXPECT_EQ(N(1) + N(2) + N(3), 1.0000000000000009);
  EXPECT_EQ(kTriWeight + kTriWeight + kTriWeight, 0.9999999999999989);
  EXPECT_EQ(N(1), 0.666666666666667);
  EXPECT_NE(N(2), 1.0 / 6.0);

  // Only 11 and 21 select the vertices; point p lies on / next to node p.
  for (int code : {0, 1, 11, 12, 21, 22, 31}) {
    const bool vertex = code == 11 || code == 21;
    for (int p = 1; p <= 3; ++p) {
      triangle_point(code, p, N);
      for (int k = 1; k <= 3; ++k) {
        const double want = vertex ? (k == p ? 1.0 : 0.0) : (k == p ? kTriTwoThirds : kTriOneSixth);
        EXPECT_EQ(N(k), want) << "code " << code << " p " << p << " k " << k;
      }
      EXPECT_EQ(N(4), 0.0);
    }
  }
}

TEST(TriangleGeometry, AreaDerivativesAndOrientation) {
  TriangleGeometry g, c;
  triangle_geometry(unit_tri().X, unit_tri().Z, g);
  EXPECT_EQ(g.A, 0.5);
  EXPECT_TRUE(vec_near(g.DNX, vec4(-1, 1, 0, 0), 0.0));
  EXPECT_TRUE(vec_near(g.DNZ, vec4(-1, 0, 1, 0), 0.0));

  // Clockwise twin (node order (1, 3, 2) of the same triangle): the area is
  // taken as an absolute value, so the area is the same and every derivative
  // is the true gradient negated.
  triangle_geometry(unit_tri_clockwise().X, unit_tri_clockwise().Z, c);
  EXPECT_EQ(c.A, 0.5);
  EXPECT_TRUE(vec_near(c.DNX, vec4(1, 0, -1, 0), 0.0));
  EXPECT_TRUE(vec_near(c.DNZ, vec4(1, -1, 0, 0), 0.0));

  // Derivatives of a general triangle reproduce a linear field exactly and sum
  // to zero.
  const Tri t = skew_tri();
  triangle_geometry(t.X, t.Z, g);
  const double ax = 0.7, az = -1.3;
  double gx = 0.0, gz = 0.0, sx = 0.0;
  for (int k = 1; k <= 3; ++k) {
    const double u = 2.0 + ax * t.X(k) + az * t.Z(k);
    gx += g.DNX(k) * u;
    gz += g.DNZ(k) * u;
    sx += g.DNX(k);
  }
  EXPECT_NEAR(gx, ax, 1e-14);
  EXPECT_NEAR(gz, az, 1e-14);
  EXPECT_NEAR(sx, 0.0, 1e-15);
  EXPECT_NEAR(g.A, 0.5 * std::fabs((2.1 - 0.4) * (1.9 + 0.3) - (1.2 - 0.4) * (0.5 + 0.3)), 1e-15);
}

// The factor a of the side from node m to node n moves 3 a L_m L_n from W_m to
// W_n; the factors are indexed by side number (side 1 = nodes 1-2, 2 = 2-3,
// 3 = 3-1) and reach the node opposite their side.
TEST(TriangleWeighting, EachSideMovesWeightAlongItself) {
  TriangleGeometry g;
  triangle_geometry(skew_tri().X, skew_tri().Z, g);
  const Vec4 L = vec4(0.5, 0.3, 0.2, 0.0);
  const double a = 0.4;
  const struct { int side, from, to; } cases[] = {{1, 1, 2}, {2, 2, 3}, {3, 3, 1}};
  for (const auto& c : cases) {
    SideWeights w;
    w(c.side) = a;
    Vec4 W, DWX, DWZ;
    triangle_weighting(triangle_node_factors(1, w), L, g, W, DWX, DWZ);
    const double moved = 3.0 * a * L(c.from) * L(c.to);
    for (int k = 1; k <= 3; ++k) {
      const double want = L(k) + (k == c.to ? moved : 0.0) - (k == c.from ? moved : 0.0);
      EXPECT_NEAR(W(k), want, 1e-16) << "side " << c.side << " node " << k;
    }
    // IWET = 0 ignores the factors altogether.
    EXPECT_EQ(triangle_node_factors(0, w)(1) + triangle_node_factors(0, w)(2) +
                  triangle_node_factors(0, w)(3),
              0.0);
  }
}

TEST(TriangleWeighting, ZeroFactorsGiveShapeFunctionsAndDerivativesMatchDifferences) {
  TriangleGeometry g;
  triangle_geometry(skew_tri().X, skew_tri().Z, g);
  const Vec4 L = vec4(0.2, 0.45, 0.35, 0.0);
  Vec4 W, DWX, DWZ;
  triangle_weighting(Vec4{}, L, g, W, DWX, DWZ);
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(W(k), L(k));
    EXPECT_EQ(DWX(k), g.DNX(k));
    EXPECT_EQ(DWZ(k), g.DNZ(k));
  }

  // Derivatives against central differences: moving the point by h along x
  // changes L by h DNX.
  SideWeights w{{0.7, -0.4, 0.9, 0.0}};
  const Vec4 alpha = triangle_node_factors(1, w);
  triangle_weighting(alpha, L, g, W, DWX, DWZ);
  EXPECT_NEAR(W(1) + W(2) + W(3), 1.0, 1e-15);
  const double h = 1e-6;
  for (int dir = 0; dir < 2; ++dir) {
    const Vec4& D = dir == 0 ? g.DNX : g.DNZ;
    Vec4 Lp, Lm, Wp, Wm, d1, d2;
    for (int k = 1; k <= 3; ++k) {
      Lp(k) = L(k) + h * D(k);
      Lm(k) = L(k) - h * D(k);
    }
    triangle_weighting(alpha, Lp, g, Wp, d1, d2);
    triangle_weighting(alpha, Lm, g, Wm, d1, d2);
    for (int k = 1; k <= 3; ++k)
      EXPECT_NEAR((Wp(k) - Wm(k)) / (2 * h), dir == 0 ? DWX(k) : DWZ(k), 1e-8) << dir << " " << k;
  }
}

TEST(TrianglePointFactor, PlaneAxisymmetricAndNaNSwitch) {
  const Tri t = unit_tri();
  Vec4 N;
  triangle_point(0, 2, N);
  EXPECT_EQ(triangle_point_factor(0.5, kTriWeight, 0.0, N, t.X), 0.5 * kTriW);
  EXPECT_EQ(triangle_point_factor(0.5, kTriWeight, 1.0, N, t.X), (kTriTwoThirds * 0.5) * kTriW);
  // A NaN switch counts as axisymmetric; slot 4 (NaN) is never read.
  EXPECT_EQ(triangle_point_factor(0.5, kTriWeight, kNaN, N, t.X), (kTriTwoThirds * 0.5) * kTriW);
  // Vertex rule: a node on the axis has zero weight at its own point only.
  triangle_point(11, 1, N);
  EXPECT_EQ(triangle_point_factor(0.5, kTriWeight, 1.0, N, t.X), 0.0);
  triangle_point(11, 2, N);
  EXPECT_EQ(triangle_point_factor(0.5, kTriWeight, 1.0, N, t.X), 0.5 * kTriW);
}

}  // namespace
}  // namespace qwm
