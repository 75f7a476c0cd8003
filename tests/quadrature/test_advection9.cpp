// Nine-point upstream advection matrix and its cubic weighting functions.
#include <gtest/gtest.h>

#include "quad_fixtures.hpp"
#include "quadrature/advection_q4.hpp"

namespace qwm {
namespace {

using namespace qwm::testing;

// Tests the upstream weighting functions from WBASE first and the advection matrix from Q4VH after
// them. WBASE takes a switch, four side factors and a local point, and fills values and
// derivatives both with (W) and without (OW) the upstream part. The matrix tests then rely on the
// properties shown for the weights: closed forms on the unit square, vanishing row sums and the
// radius factor. The last test covers nine_point_advection, which decides when this matrix
// replaces the usual one.
SideWeights sides(double a, double b, double c, double d) { return SideWeights{{a, b, c, d}}; }

TEST(CubicWeights, CornerAndCentreValues) {
  const double S[4] = {-1, 1, 1, -1}, T[4] = {-1, -1, 1, 1};
  const SideWeights w = sides(0.3, -0.8, 1.0, 0.45);
  for (int node = 1; node <= 4; ++node) {
    CubicWeights b;
    WBASE(1, w, b, S[node - 1], T[node - 1]);
    for (int i = 1; i <= 4; ++i) {
      EXPECT_NEAR(b.W(i), i == node ? 1.0 : 0.0, 1e-15);
      EXPECT_NEAR(b.OW(i), i == node ? 1.0 : 0.0, 1e-15);
    }
  }
  CubicWeights c;
  WBASE(1, w, c, 0.0, 0.0);
  // Each weight is a product of two side cubics, worth 0.5 -/+ 0.75 a at mid-side. Node 1 takes
  // sides 1 and 4: 0.275 * 0.1625 = 0.0446875. Node 3 takes sides 3 and 2 with plus signs: 1.25 *
  // -0.1 = -0.125, so a weight may be negative.
  EXPECT_DOUBLE_EQ(c.W(1), (0.5 - 0.75 * 0.3) * (0.5 - 0.75 * 0.45));
  EXPECT_DOUBLE_EQ(c.W(3), (0.5 + 0.75 * 1.0) * (0.5 + 0.75 * -0.8));
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(c.OW(i), 0.25);

  // Zero factors give the cubic OW, which is not N: at s = 0.5 on side 1.
  CubicWeights z;
  // With zero factors the side cubic for node 1 is 0.5 - 3s + 2.5s^3, which gives 0.5 - 1.5 +
  // 0.3125 = -0.6875 here, while the linear shape function gives 0.25.
  WBASE(1, SideWeights{}, z, 0.5, -1.0);
  EXPECT_DOUBLE_EQ(z.W(1), -0.6875);
  EXPECT_DOUBLE_EQ(z.N(1), 0.25);
}

TEST(CubicWeights, SwitchValues) {
  const SideWeights w = sides(0.3, -0.8, 1.0, 0.45);
  CubicWeights one, other, off;
  WBASE(1, w, one, 0.2, -0.4);
  // WBASE treats 2 and -1 like 1, so only zero turns the upstream part off. nine_point_advection
  // is stricter and refuses an IWET of 2.
  for (int iwet : {2, -1}) {
    WBASE(iwet, w, other, 0.2, -0.4);
    for (int i = 1; i <= 4; ++i) {
      EXPECT_EQ(other.W(i), one.W(i));
      EXPECT_EQ(other.DWTT(i), one.DWTT(i));
    }
  }
  WBASE(0, w, off, 0.2, -0.4);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(off.W(i), off.OW(i));
    EXPECT_EQ(off.DWSS(i), off.DOWSS(i));
    EXPECT_NE(off.W(i), one.W(i));
  }
}

// Under the three-point rule the cubics are orthogonal to the opposite linear
// factor: sum CG Cm (1-x)/2 = 1 - a, sum CG Cm (1+x)/2 = 0, and mirrored for Cp.
TEST(CubicWeights, GaussOrthogonality) {
  // A cubic times a linear factor has degree four, which three Gauss points integrate exactly, so
  // these sums are the true integrals over -1 to 1.
  const double ST[3] = {-kGauss3Abscissa, 0.0, kGauss3Abscissa};
  const double CG[3] = {kGauss3Outer, kGauss3Middle, kGauss3Outer};
  for (double a : {-1.0, 0.0, 0.3, 0.8}) {
    double mm = 0, mp = 0, pp = 0, pm = 0;
    for (int k = 0; k < 3; ++k) {
      CubicWeights b;
      WBASE(1, sides(a, 0, 0, 0), b, ST[k], -1.0);  // along side 1: W1 = Cm(a,s), W2 = Cp(a,s)
      mm += CG[k] * b.W(1) * (1 - ST[k]) / 2;
      mp += CG[k] * b.W(1) * (1 + ST[k]) / 2;
      pp += CG[k] * b.W(2) * (1 + ST[k]) / 2;
      pm += CG[k] * b.W(2) * (1 - ST[k]) / 2;
    }
    EXPECT_NEAR(mm, 1 - a, 1e-14) << a;
    EXPECT_NEAR(mp, 0.0, 1e-14) << a;
    EXPECT_NEAR(pp, 1 + a, 1e-14) << a;
    EXPECT_NEAR(pm, 0.0, 1e-14) << a;
  }
}

TEST(NinePointAdvection, UnitSquareClosedForms) {
  QuadOptions opt;
  opt.IWET = 1;
  const Quad q = unit_square();
  const struct {
    // Row i is the product of two side means, (1 -/+ a)/2, with the sign of the velocity term. For
    // factors of 0.5, row 1 has 0.25 * 0.25 = 0.0625 and row 3 has 0.75 * 0.75 = 0.5625. The zeros
    // come from the orthogonality tested above: each row couples only the two nodes on its own
    // horizontal side.
    SideWeights w;
    Mat4 want;
  } cases[] = {
      {SideWeights{},
       mat4({{-.25, .25, 0, 0}, {-.25, .25, 0, 0}, {0, 0, .25, -.25}, {0, 0, .25, -.25}})},
      {sides(1, 0, 0, 0),
       mat4({{0, 0, 0, 0}, {-.5, .5, 0, 0}, {0, 0, .25, -.25}, {0, 0, .25, -.25}})},
      {sides(.5, .5, .5, .5), mat4({{-.0625, .0625, 0, 0},
                                    {-.1875, .1875, 0, 0},
                                    {0, 0, .5625, -.5625},
                                    {0, 0, .1875, -.1875}})},
  };
  for (const auto& c : cases) {
    Mat4 qv;
    qv(1, 1) = 99.0;  // fully overwritten
    Q4VH(opt, c.w, q.X, q.Z, fill4(1.0), Vec4{}, qv);
    EXPECT_TRUE(mat_near(qv, c.want, 1e-14));
  }
}

TEST(NinePointAdvection, RowSumsVanishAndZeroVelocityGivesZero) {
  QuadOptions opt;
  opt.IWET = 1;
  const Quad q = skewed();
  Mat4 qv;
  Q4VH(opt, sides(0.3, -0.5, 0.9, 0.1), q.X, q.Z, vec4(0.3, -0.1, 0.5, 0.2),
       vec4(0.1, 0.4, -0.2, 0.3), qv);
  // The shape functions sum to one, so their derivatives sum to zero at every point, whatever the
  // weights and velocities are.
  for (int i = 1; i <= 4; ++i) EXPECT_NEAR(qv(i, 1) + qv(i, 2) + qv(i, 3) + qv(i, 4), 0.0, 1e-14);
  // qv still holds the previous result, so the exact zero below also requires Q4VH to clear it.
  Q4VH(opt, sides(0.3, -0.5, 0.9, 0.1), q.X, q.Z, Vec4{}, Vec4{}, qv);
  EXPECT_TRUE(mat_same(qv, Mat4{}));
}

// Axisymmetric runs weight every point by its radius, like Q4's matrix: moving
// the element outwards by d adds d times the plane matrix.
TEST(NinePointAdvection, AxisymmetricRadiusFactor) {
  QuadOptions opt;
  opt.IWET = 1;
  const SideWeights w = sides(0.4, 0.2, -0.3, 0.6);
  const Vec4 vx = vec4(0.3, -0.1, 0.5, 0.2), vz = vec4(0.1, 0.4, -0.2, 0.3);
  Mat4 plane, near_axis, far;
  Q4VH(opt, w, rect(1, 0, 2, 1).X, rect(1, 0, 2, 1).Z, vx, vz, plane);
  opt.CYLIND = 1.0;
  Q4VH(opt, w, rect(1, 0, 2, 1).X, rect(1, 0, 2, 1).Z, vx, vz, near_axis);
  // The element moves from x = 1 to x = 6, so d is 5 and the plane matrix enters five times.
  Q4VH(opt, w, rect(6, 0, 2, 1).X, rect(6, 0, 2, 1).Z, vx, vz, far);
  EXPECT_TRUE(mat_near(far, sum(near_axis, scaled(plane, 5.0)), 1e-13));
  EXPECT_FALSE(mat_near(near_axis, plane, 1e-3));
}

TEST(NinePointAdvection, ReplacesOnlyTheAdvectiveForm) {
  const struct {
    int iwet, lgrn;
    bool replace;
  } cases[] = {{1, 0, true},   {1, 1, true},  {1, -1, false},
               {1, -2, false}, {0, 0, false}, {2, 0, false}};
  for (const auto& c : cases) {
    QuadOptions opt;
    opt.IWET = c.iwet;
    opt.LGRN = c.lgrn;
    EXPECT_EQ(nine_point_advection(opt), c.replace) << c.iwet << " " << c.lgrn;
  }
}

}  // namespace
}  // namespace qwm
