// Element integrals of flow: Darcy-flux projection, water budget, storage
// change, gravity-flux right side and nodal time steps, against closed forms
// and independent reasoning (exact integrals of low-order polynomials).
#include <gtest/gtest.h>

#include <cmath>

#include "flow/assembly/flow_integrals.hpp"
#include "flow/assembly/flow_fixtures.hpp"

namespace qwm {
namespace {

using namespace flowtest;

void call_D(const FlowElementOptions& o, const Element& e, Mat4& QB, Vec4& QRX, Vec4& QRZ,
            const Vec4& KX, const Vec4& KZ, const Vec4& KXZ, const Vec4& RHO, const Vec4& HT) {
  if (e.nen == 4)
    FQ4D(o, QB, QRX, QRZ, e.X, e.Z, KX, KZ, KXZ, RHO, HT);
  else
    FQ3D(o, QB, QRX, QRZ, e.X, e.Z, KX, KZ, KXZ, RHO, HT);
}

struct ElementCase {
  const char* name;
  Element e;
};
const ElementCase kElements[] = {
    {"unit square", unit_square()},          {"rectangle off axis", rect(0.5, -1.0, 2.0, 0.75)},
    {"skewed quadrilateral", skewed_quad()}, {"right triangle", right_triangle()},
    {"skewed triangle", skewed_triangle()},
};

// With a total head linear in x and z and uniform K and rho the flux is one
// vector q everywhere, so QRX_i / sum_j QB_ij is q at every node, under both
// rules, plane or axisymmetric, tilted or not.  A head HT = (1 - rho) E (a
// heavier fluid at rest) gives no flux at all.
TEST(FlowIntegrals, DarcyProjectionReturnsTheUniformFluxAtEveryNode) {
  const double kxx = 1.3, kzz = 0.6, kxz = 0.2, rho = 1.15;
  const double gx = 0.7, gz = -0.4;
  for (const auto& c : kElements) {
    for (int rule : {0, 11, 21, 31}) {
      for (double cyl : {0.0, 1.0}) {
        for (double tilt : {0.0, 30.0}) {
          SCOPED_TRACE(::testing::Message()
                       << c.name << " IQUARF " << rule << " CYLIND " << cyl << " tilt " << tilt);
          FlowElementOptions o = options(rule, cyl);
          o.KGRAV = 1;
          o.SNFE = std::sin(tilt * M_PI / 180.0);
          o.CSFE = std::cos(tilt * M_PI / 180.0);
          // keep the radius positive
          Element e = c.e;
          for (int k = 1; k <= e.nen; ++k) e.X(k) += 1.0;
          Vec4 HT, HT0;
          for (int k = 1; k <= e.nen; ++k) {
            HT(k) = 3.0 + gx * e.X(k) + gz * e.Z(k);
            const double E = e.X(k) * o.SNFE + e.Z(k) * o.CSFE;
            HT0(k) = (1.0 - rho) * E;
          }
          const double b = 1.0 - 1.0 / rho;
          const double qx = -(kxx * gx + kxz * gz) / rho - b * (kxx * o.SNFE + kxz * o.CSFE);
          const double qz = -(kxz * gx + kzz * gz) / rho - b * (kxz * o.SNFE + kzz * o.CSFE);
          Mat4 QB;
          Vec4 QRX, QRZ;
          call_D(o, e, QB, QRX, QRZ, all4(kxx), all4(kzz), all4(kxz), all4(rho), HT);
          for (int i = 1; i <= e.nen; ++i) {
            double lump = 0.0;
            for (int j = 1; j <= e.nen; ++j) lump += QB(i, j);
            EXPECT_NEAR(QRX(i) / lump, qx, 1e-13);
            EXPECT_NEAR(QRZ(i) / lump, qz, 1e-13);
          }
          call_D(o, e, QB, QRX, QRZ, all4(kxx), all4(kzz), all4(kxz), all4(rho), HT0);
          for (int i = 1; i <= 4; ++i) {
            EXPECT_NEAR(QRX(i), 0.0, 1e-14);
            EXPECT_NEAR(QRZ(i), 0.0, 1e-14);
          }
        }
      }
    }
  }
}

// Closed-form projection matrices: rectangle (A/36)[4 2 1 2; ...] or (A/4) I,
// triangle (A/12)[2 1 1; ...] or (A/3) I; a triangle's row and column 4 and
// its fourth right-side entries are zero even when slot 4 holds garbage.
TEST(FlowIntegrals, ProjectionMatrixClosedForms) {
  const double gauss_q[4][4] = {{4, 2, 1, 2}, {2, 4, 2, 1}, {1, 2, 4, 2}, {2, 1, 2, 4}};
  struct Case {
    Element e;
    int rule;
  } cases[] = {{rect(0.5, -1.0, 2.0, 0.75), 0},
               {rect(0.5, -1.0, 2.0, 0.75), 11},
               {skewed_triangle(), 0},
               {skewed_triangle(), 21}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "nen " << c.e.nen << " rule " << c.rule);
    Element e = c.e;
    Vec4 HT = v4(1.0, 2.0, 0.5, 0.0);
    if (e.nen == 3) {
      e.X(4) = 7.0;  // never read
      e.Z(4) = -3.0;
      HT(4) = 99.0;
    }
    const double A = signed_area(c.e);
    Mat4 QB;
    Vec4 QRX, QRZ;
    call_D(options(c.rule), e, QB, QRX, QRZ, all4(1.0), all4(1.0), all4(0.0), all4(1.0), HT);
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j) {
        double want = 0.0;
        if (e.nen == 4)
          want = c.rule == 0 ? A / 36.0 * gauss_q[i - 1][j - 1] : (i == j ? A / 4.0 : 0.0);
        else if (i <= 3 && j <= 3)
          want = c.rule == 0 ? A / 12.0 * (i == j ? 2.0 : 1.0) : (i == j ? A / 3.0 : 0.0);
        EXPECT_NEAR(QB(i, j), want, 1e-14 * A) << i << "," << j;
      }
    if (e.nen == 3) {
      EXPECT_EQ(QRX(4), 0.0);
      EXPECT_EQ(QRZ(4), 0.0);
    }
  }
}

// Water budget: unit square 1 (0.5 axisymmetric: the integral of x), right
// triangle 0.5 (1/6), under both rules; clockwise quadrilaterals change sign,
// triangles do not; withdrawal leaves with the point density, injection not.
TEST(FlowIntegrals, WaterBudgetClosedForms) {
  const Element sq = unit_square();
  Element sq_cw = sq;  // nodes 1, 4, 3, 2
  std::swap(sq_cw.X(2), sq_cw.X(4));
  std::swap(sq_cw.Z(2), sq_cw.Z(4));
  const Element tri = right_triangle();
  Element tri_cw = tri;
  std::swap(tri_cw.X(2), tri_cw.X(3));
  std::swap(tri_cw.Z(2), tri_cw.Z(3));
  struct Case {
    const char* name;
    Element e;
    double plane, axisym;
  } cases[] = {{"square", sq, 1.0, 0.5},
               {"square clockwise", sq_cw, -1.0, -0.5},
               {"triangle", tri, 0.5, 1.0 / 6.0},
               {"triangle clockwise", tri_cw, 0.5, 1.0 / 6.0}};
  for (const auto& c : cases)
    for (int rule : {1, 11, 21, 31})
      for (double cyl : {0.0, 1.0}) {
        SCOPED_TRACE(::testing::Message() << c.name << " rule " << rule << " CYLIND " << cyl);
        const auto o = options(rule, cyl);
        const double want = cyl == 0.0 ? c.plane : c.axisym;
        for (double sos : {0.4, -0.4}) {
          double STORQ = -1.0, SRCQ = -1.0;
          const Vec4 rho = all4(1.1);
          if (c.e.nen == 4)
            FQ4TH(o, STORQ, all4(1.0), c.e.X, c.e.Z, all4(1.0), SRCQ, sos, rho);
          else
            FQ3TH(o, STORQ, all4(1.0), c.e.X, c.e.Z, all4(1.0), SRCQ, sos, rho);
          EXPECT_NEAR(STORQ, 1.1 * want, 2e-15);
          EXPECT_NEAR(SRCQ, (sos < 0.0 ? 1.1 : 1.0) * sos * want, 2e-15);
        }
      }
}

// Under the nodal rule point k takes node k's values unmixed; the Gauss rule
// mixes them.  With DHQ = x on the unit square: nodal sum of x_k/4 = 0.5
// either way, but with THG at point 2 only, nodal gives DHQ(2) / 4 and Gauss
// the value of x at Gauss point 2.
TEST(FlowIntegrals, WaterBudgetPointOrder) {
  const Element sq = unit_square();
  const Vec4 dh = sq.X;
  const Vec4 th = v4(0.0, 1.0, 0.0, 0.0);
  double S = 0.0, Q = 0.0;
  FQ4TH(options(11), S, dh, sq.X, sq.Z, th, Q, 0.0, all4(1.0));
  EXPECT_DOUBLE_EQ(S, 0.25);
  EXPECT_EQ(Q, 0.0);
  FQ4TH(options(31), S, dh, sq.X, sq.Z, th, Q, 0.0, all4(1.0));
  EXPECT_NEAR(S, 0.25 * (0.5 + 0.5 * 0.577350269189626), 1e-15);
}

// Storage change: always the Gauss rule and no radius (it takes no options).
// th = h = x on the unit square integrates x^2 exactly to 1/3 (the nodal rule
// would give 1/2); uniform values give AREAQ ALP (th h - thr hr) / POR; equal
// states give zero with the area; clockwise changes the sign.
TEST(FlowIntegrals, StorageChange) {
  struct Case {
    Element e;
    double area;
  } cases[] = {{unit_square(), 1.0},
               {skewed_quad(), signed_area(skewed_quad())},
               {right_triangle(), 0.5},
               {skewed_triangle(), signed_area(skewed_triangle())}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "nen " << c.e.nen);
    auto dsp = [&](const Vec4& th, const Vec4& tho, const Vec4& h, const Vec4& ho, double& D,
                   double& A) {
      if (c.e.nen == 4)
        FQ4DSP(c.e.X, c.e.Z, 0.02, 0.4, th, tho, h, ho, D, A);
      else
        FQ3DSP(c.e.X, c.e.Z, 0.02, 0.4, th, tho, h, ho, D, A);
    };
    double D = 1.0, A = 0.0;
    dsp(all4(0.3), all4(0.3), all4(-2.0), all4(-2.0), D, A);
    EXPECT_EQ(D, 0.0);
    EXPECT_NEAR(A, c.area, 1e-14 * c.area);
    dsp(all4(0.3), all4(0.25), all4(-2.0), all4(-1.0), D, A);
    EXPECT_NEAR(D, A * 0.02 * (0.3 * -2.0 - 0.25 * -1.0) / 0.4, 1e-15);
  }
  double D = 0.0, A = 0.0;
  const Element sq = unit_square();
  FQ4DSP(sq.X, sq.Z, 0.4, 0.4, sq.X, all4(0.0), sq.X, all4(0.0), D, A);
  EXPECT_NEAR(D, 1.0 / 3.0, 1e-15);
  Element cw = sq;
  std::swap(cw.X(2), cw.X(4));
  std::swap(cw.Z(2), cw.Z(4));
  FQ4DSP(cw.X, cw.Z, 0.4, 0.4, cw.X, all4(0.0), cw.X, all4(0.0), D, A);
  EXPECT_NEAR(D, -1.0 / 3.0, 1e-15);
  EXPECT_NEAR(A, -1.0, 1e-15);
}

// Gravity flux: AKNDQ = (a x, b z) has divergence a + b, so RQ_i = c (a + b)
// times the integral of N_i: A/4 on a rectangle, A/3 on a triangle, under
// either rule; under the nodal rule RQ(k) takes only point k's factors; a
// uniform vector or RKGRAV = 0 gives nothing.
TEST(FlowIntegrals, GravityFluxRightSide) {
  const double a = 0.8, b = -0.3;
  struct Case {
    Element e;
    double share;
  } cases[] = {{rect(0.5, -1.0, 2.0, 0.75), 1.5 / 4.0}, {skewed_triangle(), 0.0}};
  cases[1].share = signed_area(skewed_triangle()) / 3.0;
  for (const auto& c : cases)
    for (int rule : {0, 11}) {
      SCOPED_TRACE(::testing::Message() << "nen " << c.e.nen << " rule " << rule);
      Mat24 nd;
      for (int k = 1; k <= c.e.nen; ++k) {
        nd(1, k) = a * c.e.X(k);
        nd(2, k) = b * c.e.Z(k);
      }
      auto qle = [&](const Mat24& v, double g, const Vec4& kq, Vec4& RQ) {
        if (c.e.nen == 4)
          FQ4_QLE(options(rule), RQ, kq, c.e.X, c.e.Z, g, v, all4(0.5), all4(2.0));
        else
          FQ3_QLE(options(rule), RQ, kq, c.e.X, c.e.Z, g, v, all4(0.5), all4(2.0));
      };
      Vec4 RQ;
      qle(nd, 1.0, all4(1.7), RQ);
      for (int i = 1; i <= c.e.nen; ++i) EXPECT_NEAR(RQ(i), 1.7 * (a + b) * c.share, 1e-14);
      EXPECT_EQ(RQ(4), c.e.nen == 4 ? RQ(4) : 0.0);
      qle(nd, 0.0, all4(1.7), RQ);
      for (int i = 1; i <= 4; ++i) EXPECT_EQ(RQ(i), 0.0);
      Mat24 uni;
      for (int k = 1; k <= c.e.nen; ++k) {
        uni(1, k) = 2.0;
        uni(2, k) = -1.0;
      }
      qle(uni, 1.0, all4(1.7), RQ);
      for (int i = 1; i <= 4; ++i) EXPECT_NEAR(RQ(i), 0.0, 1e-14);
      if (rule == 11) {
        const Vec4 kq = v4(1.0, 2.0, 3.0, 4.0);
        qle(nd, 1.0, kq, RQ);
        for (int i = 1; i <= c.e.nen; ++i) EXPECT_NEAR(RQ(i), kq(i) * (a + b) * c.share, 1e-14);
      }
    }
}

// Nodal time steps: on an a x b rectangle the Gauss rule gives
// (ab/36)(4 d_i + 2 (side neighbours) + opposite), the nodal rule d_i ab/4;
// a triangle's vertex rule d_i A/3; axisymmetric nodal rule zeroes a node on
// the axis.
TEST(FlowIntegrals, NodalTimeStepIntegral) {
  const double a = 2.0, b = 0.75;
  const Element r = rect(0.0, -1.0, a, b);
  const Vec4 d = v4(1.0, 3.0, 0.5, 2.0);
  Vec4 RQ;
  FQ4_DTL(options(0), RQ, d, r.X, r.Z);
  for (int i = 1; i <= 4; ++i) {
    const int nx = i % 4 + 1, pv = (i + 2) % 4 + 1, op = (i + 1) % 4 + 1;
    EXPECT_NEAR(RQ(i), a * b / 36.0 * (4.0 * d(i) + 2.0 * (d(nx) + d(pv)) + d(op)), 1e-14);
  }
  FQ4_DTL(options(21), RQ, d, r.X, r.Z);
  for (int i = 1; i <= 4; ++i) EXPECT_NEAR(RQ(i), d(i) * a * b / 4.0, 1e-15);
  FQ4_DTL(options(11, 1.0), RQ, d, r.X, r.Z);
  EXPECT_EQ(RQ(1), 0.0);
  EXPECT_EQ(RQ(4), 0.0);
  EXPECT_NEAR(RQ(2), d(2) * a * a * b / 4.0, 1e-15);
  const Element t = skewed_triangle();
  const double A = signed_area(t);
  FQ3_DTL(options(11), RQ, d, t.X, t.Z);
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(RQ(i), d(i) * A / 3.0, 1e-14);
  EXPECT_EQ(RQ(4), 0.0);
  FQ3_DTL(options(0), RQ, all4(2.0), t.X, t.Z);
  EXPECT_NEAR(RQ(1) + RQ(2) + RQ(3), 2.0 * A, 1e-14);
}

}  // namespace
}  // namespace qwm
