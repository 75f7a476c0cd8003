// Fourth-degree upstream weighting and the four-point advection matrix of a
// triangle (Q3VH).
#include <gtest/gtest.h>

#include <cmath>

#include "quadrature/advection_q3.hpp"
#include "quadrature/shape_q3.hpp"
#include "quadrature/transport_q3.hpp"
#include "test_q3_fixtures.hpp"

namespace qwm {
namespace {

using namespace qwm::testing;

const SideWeights kFactorSets[] = {SideWeights{}, SideWeights{{0.5, 0.5, 0.5, 0}},
                                   SideWeights{{1, -1, 0.3, 0}}, SideWeights{{-0.9, 0.2, 1, 0}}};

TEST(QuarticWeighting, AgreesWithLinearAtVerticesMidpointsAndCentroid) {
  TriangleGeometry g;
  triangle_geometry(skew_tri().X, skew_tri().Z, g);
  const Vec4 points[] = {vec4(1, 0, 0, 0),
                         vec4(0, 1, 0, 0),
                         vec4(0, 0, 1, 0),
                         vec4(.5, .5, 0, 0),
                         vec4(0, .5, .5, 0),
                         vec4(.5, 0, .5, 0),
                         vec4(1. / 3, 1. / 3, 1. / 3, 0)};
  for (const SideWeights& w : kFactorSets) {
    const Vec4 alpha = triangle_node_factors(1, w);
    for (const Vec4& L : points) {
      QuarticWeights q;
      Vec4 W, DWX, DWZ;
      quartic_weighting(alpha, L, g.DNX, g.DNZ, q);
      triangle_weighting(alpha, L, g, W, DWX, DWZ);
      for (int i = 1; i <= 3; ++i)
        EXPECT_NEAR(q.W(i), W(i), 1e-14) << L(1) << " " << L(2) << " " << i;
    }
  }
}

TEST(QuarticWeighting, GalerkinPartSumsToOneAndDerivativesMatchDifferences) {
  TriangleGeometry g;
  triangle_geometry(skew_tri().X, skew_tri().Z, g);
  const Vec4 L = vec4(0.55, 0.3, 0.15, 0);
  QuarticWeights q;
  quartic_weighting(Vec4{}, L, g.DNX, g.DNZ, q);
  EXPECT_NEAR(q.W(1) + q.W(2) + q.W(3), 1.0, 1e-15);
  EXPECT_GT(std::fabs(q.W(1) - L(1)), 1e-3);  // not the shape functions

  const double h = 1e-6;
  for (const SideWeights& w : kFactorSets) {
    const Vec4 alpha = triangle_node_factors(1, w);
    quartic_weighting(alpha, L, g.DNX, g.DNZ, q);
    for (int dir = 0; dir < 2; ++dir) {
      const Vec4& D = dir == 0 ? g.DNX : g.DNZ;
      Vec4 Lp, Lm;
      for (int k = 1; k <= 3; ++k) {
        Lp(k) = L(k) + h * D(k);
        Lm(k) = L(k) - h * D(k);
      }
      QuarticWeights p, m;
      quartic_weighting(alpha, Lp, g.DNX, g.DNZ, p);
      quartic_weighting(alpha, Lm, g.DNX, g.DNZ, m);
      for (int i = 1; i <= 3; ++i)
        EXPECT_NEAR((p.W(i) - m.W(i)) / (2 * h), dir == 0 ? q.DWX(i) : q.DWZ(i), 1e-7) << dir << i;
    }
  }
}

QuadOptions advection_options(int iquad, int lgrn, int iwet = 1, double cylind = 0.0) {
  QuadOptions o;
  o.IQUAD = iquad;
  o.LGRN = lgrn;
  o.IWET = iwet;
  o.CYLIND = cylind;
  return o;
}

TEST(QuarticAdvection, FormsRuleAndRadius) {
  const Tri t = unit_tri();
  const Vec4 vx = tri3(1.0), vz = tri3(0.0);
  const SideWeights w{{0.6, -0.3, 0.8, 0}};

  // Galerkin part, constant velocity: the weights sum to one at each point,
  // so the column sums are int dN_j/dx = A DNX_j.
  Mat4 qv;
  Q3VH(advection_options(0, 0, 0), w, t.X, t.Z, vx, vz, qv);
  for (int j = 1; j <= 3; ++j)
    EXPECT_NEAR(qv(1, j) + qv(2, j) + qv(3, j), 0.5 * (j == 1 ? -1 : j == 2 ? 1 : 0), 1e-14);
  EXPECT_TRUE(fourth_zero(qv));

  // Under the vertex rule the weighting functions are the unit vectors there:
  // the advective matrix equals the one of Q3 with any side factors.
  TransportElementInput in = plain_tri_transport(skew_tri());
  in.VXQ = tri(0.3, -0.2, 0.5);
  in.VZQ = tri(0.1, 0.4, -0.3);
  ElementVariables var(1);
  TransportMatrices q3;
  Q3(advection_options(11, 0), w, in, 0, 0, var, q3);
  Q3VH(advection_options(11, 0), w, in.XQ, in.ZQ, in.VXQ, in.VZQ, qv);
  EXPECT_TRUE(mat_near(qv, q3.QV, 1e-15));

  // LGRN below -1 forms nothing; the conservative form has zero column sums
  // (the weighting functions sum to a constant).
  Q3VH(advection_options(0, -2), w, in.XQ, in.ZQ, in.VXQ, in.VZQ, qv);
  EXPECT_TRUE(mat_same(qv, Mat4{}));
  Q3VH(advection_options(0, -1, 0), w, in.XQ, in.ZQ, in.VXQ, in.VZQ, qv);
  for (int j = 1; j <= 3; ++j) EXPECT_NEAR(qv(1, j) + qv(2, j) + qv(3, j), 0.0, 1e-14);

  // Axisymmetric vertex rule: the vertex on the axis contributes nothing.
  Q3VH(advection_options(21, 0, 1, 1.0), w, t.X, t.Z, vx, vz, qv);
  for (int j = 1; j <= 3; ++j) EXPECT_EQ(qv(1, j), 0.0);
  EXPECT_NEAR(qv(2, 2), kTriW * 0.5 * 1.0, 1e-15);
}

}  // namespace
}  // namespace qwm
