// Boundary-side integrals of transport, heat and flow.
#include <gtest/gtest.h>

#include <cmath>

#include "quadrature/side_integrals.hpp"

namespace qwm {
namespace {

QuadOptions opts(int iquad, int lgrn = 0) {
  QuadOptions o;
  o.IQUAD = iquad;
  o.LGRN = lgrn;
  return o;
}

::testing::AssertionResult near2(const Mat2& m, double a11, double a12, double a21, double a22,
                                 double tol) {
  const double w[2][2] = {{a11, a12}, {a21, a22}};
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j)
      if (!(std::fabs(m(i, j) - w[i - 1][j - 1]) <= tol))
        return ::testing::AssertionFailure()
               << "(" << i << "," << j << "): got " << m(i, j) << ", want " << w[i - 1][j - 1];
  return ::testing::AssertionSuccess();
}
::testing::AssertionResult near2(const Vec2& v, double a1, double a2, double tol) {
  if (std::fabs(v(1) - a1) <= tol && std::fabs(v(2) - a2) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got (" << v(1) << ", " << v(2) << "), want (" << a1 << ", " << a2 << ")";
}

// Constant coefficients on a side of length L = 3: the Gauss points give
// (L/6)[[2, 1], [1, 2]], the ends (L/2) I; only 11 and 12 select the ends.
TEST(SideIntegrals, GaussAndEndRulesClosedForms) {
  const double L = 3.0, vn = 0.8, cbv = 2.5, k = 1.7, f1 = 0.4, f2 = -1.1;
  for (int code : {0, 11, 12, 21, 22}) {
    const bool ends = code == 11 || code == 12;
    const double d = ends ? vn * L / 2 : vn * L / 3, o = ends ? 0.0 : vn * L / 6;
    Mat2 BQ;
    Vec2 RQ;
    BQ(1, 2) = RQ(1) = 99.0;  // overwritten
    Q2VB(opts(code, -1), BQ, RQ, L, vn, vn, kSideNeumann, cbv);
    EXPECT_TRUE(near2(BQ, d, o, o, d, 1e-15)) << code;
    EXPECT_TRUE(near2(RQ, -0.5 * L * cbv, -0.5 * L * cbv, 1e-15)) << code;

    Q2TB(opts(code), L, vn, vn, cbv, kSideNeumann, RQ, BQ);
    EXPECT_TRUE(near2(BQ, -d, -o, -o, -d, 1e-15)) << code;
    EXPECT_TRUE(near2(RQ, -0.5 * L * cbv, -0.5 * L * cbv, 1e-15)) << code;

    Q2FB(BQ, RQ, Vec2{{k, k}}, Vec2{{f1, f2}}, L, code);
    const double kd = ends ? k * L / 2 : k * L / 3, ko = ends ? 0.0 : k * L / 6;
    EXPECT_TRUE(near2(BQ, kd, ko, ko, kd, 1e-15)) << code;
    if (ends) {
      EXPECT_TRUE(near2(RQ, f1 * L / 2, f2 * L / 2, 1e-15)) << code;
    } else {
      EXPECT_TRUE(near2(RQ, L * (2 * f1 + f2) / 6, L * (f1 + 2 * f2) / 6, 1e-15)) << code;
    }
  }
  // Q2FB reads its own code, not IQUAD.
  Mat2 BQ;
  Vec2 RQ;
  Q2FB(BQ, RQ, Vec2{{1, 1}}, Vec2{{1, 1}}, 2.0, 12);
  EXPECT_TRUE(near2(BQ, 1, 0, 0, 1, 0.0));
}

// Sign tables under the end rule (SLEN = 2, so each node receives its own
// nodal term once), boundary value 3.  The side (-1, +1) has an incoming and
// an outgoing end.
struct SideCase {
  int kbc, lgrn;
  double vn1, vn2;
  double b11, b22, r1, r2;
};

TEST(SideIntegrals, TransportSideSigns) {
  const SideCase cases[] = {
      {1, -1, -1, 1, 0, 1, 3, 0},   {1, 0, -1, 1, 1, 0, 3, 0},     {1, 1, -1, 1, 1, 0, 3, 0},
      {1, -2, -1, 1, 0, 0, 3, 0},   {1, -1, 0, 0, 0, 0, 0, 0},     {2, -1, 2, -1, 0, 0, -3, -3},
      {2, 0, 2, -1, -2, 1, -3, -3}, {3, -1, 2, -1, 2, -1, -3, -3}, {3, 0, 2, -1, 0, 0, -3, -3},
      {4, -1, 2, -1, 0, 0, 0, 0},
  };
  for (const SideCase& c : cases) {
    Mat2 BQ;
    Vec2 RQ;
    Q2VB(opts(11, c.lgrn), BQ, RQ, 2.0, c.vn1, c.vn2, c.kbc, 3.0);
    EXPECT_TRUE(near2(BQ, c.b11, 0, 0, c.b22, 0.0)) << c.kbc << " " << c.lgrn << " " << c.vn1;
    EXPECT_TRUE(near2(RQ, c.r1, c.r2, 0.0)) << c.kbc << " " << c.lgrn << " " << c.vn1;
  }
}

TEST(SideIntegrals, HeatSideSigns) {
  // lgrn 0 marks Q2TB (conservative heat), 1 marks Q2TB_1.
  const SideCase cases[] = {
      {1, 0, -1, 1, 0, -1, 3, 0},   {1, 0, 0, 0, 0, 0, 0, 0},     {2, 0, 2, -1, 0, 0, -3, -3},
      {3, 0, 2, -1, -2, 1, -3, -3}, {0, 0, 2, -1, -2, 1, 0, 0},   {1, 1, -1, 1, -1, 0, 3, 0},
      {1, 1, 0, 0, 0, 0, 0, 0},     {2, 1, 2, -1, 0, -1, -3, -3}, {3, 1, 2, -1, 0, 0, -3, -3},
      {4, 1, 2, -1, 0, 0, -3, -3},  {0, 1, 2, -1, 0, -1, -3, -3},
  };
  for (const SideCase& c : cases) {
    Mat2 BQ;
    Vec2 RQ;
    if (c.lgrn == 0)
      Q2TB(opts(12), 2.0, c.vn1, c.vn2, 3.0, c.kbc, RQ, BQ);
    else
      Q2TB_1(opts(12), 2.0, c.vn1, c.vn2, 3.0, c.kbc, RQ, BQ);
    EXPECT_TRUE(near2(BQ, c.b11, 0, 0, c.b22, 0.0)) << c.kbc << " routine " << c.lgrn;
    EXPECT_TRUE(near2(RQ, c.r1, c.r2, 0.0)) << c.kbc << " routine " << c.lgrn;
  }
}

// Incoming fluxes (always at the ends, whatever IQUAD): a Cauchy side is
// always incoming and weighed by its outward flux; other kinds only where the
// normal flux is negative, weighed by the inflow.
TEST(SideIntegrals, IncomingFluxSigns) {
  const struct {
    int kbc;
    double vn1, vn2, i1, i2, l1, l2;
  } cases[] = {
      {1, -1, 1, 3, 0, 1, 0},
      {3, -2, -1, 6, 3, 2, 1},
      {2, 2, -1, 3, 3, 2, -1},
      {1, 0, 2, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    Vec2 RIQ, RLQ, TIQ, TLQ;
    Q2ADVB(RIQ, RLQ, 2.0, c.vn1, c.vn2, c.kbc, 3.0);
    EXPECT_TRUE(near2(RIQ, c.i1, c.i2, 0.0)) << c.kbc << " " << c.vn1;
    EXPECT_TRUE(near2(RLQ, c.l1, c.l2, 0.0)) << c.kbc << " " << c.vn1;
    // The heat twin with the same weighting fluxes is the same, bit for bit;
    // other weighting fluxes change only RLQ.
    Q2TADVB(2.0, c.vn1, c.vn2, c.vn1, c.vn2, 3.0, c.kbc, TIQ, TLQ);
    EXPECT_EQ(TIQ(1), RIQ(1));
    EXPECT_EQ(TIQ(2), RIQ(2));
    EXPECT_EQ(TLQ(1), RLQ(1));
    EXPECT_EQ(TLQ(2), RLQ(2));
    Q2TADVB(2.0, c.vn1, c.vn2, 5.0, -4.0, 3.0, c.kbc, TIQ, TLQ);
    EXPECT_TRUE(near2(TIQ, c.i1, c.i2, 0.0));
    const double sign = c.kbc == 2 ? -1.0 : 1.0;
    EXPECT_TRUE(near2(TLQ, c.i1 != 0 ? -5.0 * sign : 0.0, c.i2 != 0 ? 4.0 * sign : 0.0, 0.0))
        << c.kbc;
  }
}

TEST(SideIntegrals, LagrangianFlowBoundaryStep) {
  Vec2 RIQ, RLQ;
  Q2ADVB_H(RIQ, RLQ, 1.0, 3.0, Vec2{{2.0, 4.0}});
  EXPECT_TRUE(near2(RIQ, -1.0, -2.0, 0.0));
  EXPECT_TRUE(near2(RLQ, 1.5, 1.5, 0.0));
  Q2ADVB_HN(RIQ, RLQ, 2.0, Vec2{{2.0, 4.0}}, Vec2{{-1.0, 5.0}});
  EXPECT_TRUE(near2(RIQ, 2.0, 4.0, 0.0));
  EXPECT_TRUE(near2(RLQ, -1.0, 5.0, 0.0));
  // A side of length 0 (on the axis, after the caller's radius factor).
  Q2ADVB_H(RIQ, RLQ, 0.0, 3.0, Vec2{{2.0, 4.0}});
  EXPECT_TRUE(near2(RIQ, 0.0, 0.0, 0.0));
  EXPECT_TRUE(near2(RLQ, 0.0, 0.0, 0.0));
}

}  // namespace
}  // namespace qwm
