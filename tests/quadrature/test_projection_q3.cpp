// Projections of triangles onto their nodes: Q3D and the Q3ND family.
#include <gtest/gtest.h>

#include <cmath>

#include "quadrature/projection_q3.hpp"
#include "test_q3_fixtures.hpp"

namespace qwm {
namespace {

using namespace qwm::testing;

// h = x with unit conductivity on the unit triangle: QRX = -int N_i = -1/6
// under either rule, QRZ = 0; the consistent mass (1/12, 1/24) or the vertex
// diagonal.  A clockwise numbering reverses the flux vectors only.
TEST(TriangleFluxProjection, ClosedForms) {
  FluxProjectionInput in;
  in.XQ = unit_tri().X;
  in.ZQ = unit_tri().Z;
  in.AKXQ = tri3(1.0);
  in.AKZQ = tri3(1.0);
  in.AKXZQ = tri3(0.0);
  in.RQ = tri(0.0, 1.0, 0.0);
  const double s = 1.0 / 6;
  for (int code : {22, 0, 11, 21}) {
    FluxProjection out;
    out.QB(4, 4) = out.QRX(4) = 9.0;  // cleared on entry
    Q3D(rule(code, 0), in, out);
    EXPECT_TRUE(mat_near(out.QB, code == 11 || code == 21 ? tri_vertex_mass() : tri_mass(), 1e-14))
        << code;
    EXPECT_TRUE(vec_near(out.QRX, vec4(-s, -s, -s, 0), 1e-14)) << code;
    EXPECT_TRUE(vec_near(out.QRZ, Vec4{}, 1e-14)) << code;
  }
  FluxProjectionInput cw = in;
  cw.XQ = unit_tri_clockwise().X;
  cw.ZQ = unit_tri_clockwise().Z;
  cw.RQ = tri(0.0, 0.0, 1.0);  // h = x again
  FluxProjection out;
  Q3D(rule(0, 0), cw, out);
  EXPECT_TRUE(mat_near(out.QB, tri_mass(), 1e-14));
  EXPECT_TRUE(vec_near(out.QRX, vec4(s, s, s, 0), 1e-14));

  // Equal nodal values give no flux whatever K is; a node on the axis under
  // the vertex rule has a zero row.
  in.RQ = tri3(2.5);
  in.AKXZQ = tri(0.3, -0.2, 0.1);
  Q3D(rule(0, 0), in, out);
  EXPECT_TRUE(vec_near(out.QRX, Vec4{}, 1e-14));
  EXPECT_TRUE(vec_near(out.QRZ, Vec4{}, 1e-14));
  in.RQ = tri(0.0, 1.0, 0.0);
  Q3D(rule(11, 0, 1.0), in, out);
  EXPECT_EQ(out.QB(1, 1), 0.0);
  EXPECT_EQ(out.QRX(1), 0.0);
  EXPECT_NE(out.QRX(2), 0.0);
}

// Lumped weights: A/3 plane (1/6 on the unit triangle), (A/12)(2 x_i + x_j +
// x_k) axisymmetric with the interior rule, A/3 x_i with the vertex rule.
TEST(TriangleNodalAveraging, LumpedWeights) {
  const Tri s{tri(1.0, 3.0, 2.0), tri(0.0, 0.0, 2.0)};  // A = 2
  const double w = kTriW;
  const struct {
    const char* name;
    Tri t;
    int iquarf;
    double cylind;
    Vec4 want;
  } cases[] = {
      {"plane interior", unit_tri(), 22, 0.0, vec4(1. / 6, 1. / 6, 1. / 6, 0)},
      {"plane vertex", unit_tri(), 11, 0.0, vec4(0.5 * w, 0.5 * w, 0.5 * w, 0)},
      {"axisym interior", unit_tri(), 0, 1.0, vec4(1. / 24, 1. / 12, 1. / 24, 0)},
      {"axisym vertex", unit_tri(), 21, 1.0, vec4(0, 0.5 * w, 0, 0)},
      {"shifted axisym interior", s, 12, 1.0,
       vec4(2. / 12 * (2 + 3 + 2), 2. / 12 * (6 + 1 + 2), 2. / 12 * (4 + 1 + 3), 0)},
      {"clockwise", unit_tri_clockwise(), 0, 0.0, vec4(1. / 6, 1. / 6, 1. / 6, 0)},
  };
  for (const auto& c : cases) {
    Mat4 qa;
    qa(4, 4) = qa(1, 4) = qa(4, 2) = 7.0;  // row and column 4 are left alone
    Q3ND(rule(0, c.iquarf, c.cylind), c.t.X, c.t.Z, qa);
    Mat4 want = diag(c.want(1), c.want(2), c.want(3), 7.0);
    want(1, 4) = want(4, 2) = 7.0;
    EXPECT_TRUE(mat_near(qa, want, 1e-14)) << c.name;
    EXPECT_EQ(qa(1, 2), 0.0) << c.name;
  }
}

// A constant point value v gives v times the lumped weight at every node; a
// varying one under the vertex rule gives each node its own point's value.
TEST(TriangleNodalAveraging, ConstantFieldIsReproduced) {
  const Tri t = skew_tri();
  for (int iquarf : {0, 11}) {
    const QuadOptions opt = rule(0, iquarf, 1.0);
    Mat4 qa;
    Q3ND(opt, t.X, t.Z, qa);
    const double v = 0.37;
    Vec4 r4, rho, mu;
    Q3ND4(opt, t.X, t.Z, tri3(v), r4);
    MoisturePointValues mp{tri3(v), tri3(2 * v), tri3(3 * v), tri3(4 * v), tri3(5 * v)};
    MoistureIntegrals mi;
    Q3ND2(opt, t.X, t.Z, mp, mi);
    Q3ND8(opt, t.X, t.Z, tri3(v), tri3(2 * v), rho, mu);
    for (int i = 1; i <= 3; ++i) {
      const double d = qa(i, i);
      EXPECT_NEAR(r4(i) / d, v, 1e-14);
      EXPECT_NEAR(mi.RQ_THG(i) / d, v, 1e-14);
      EXPECT_NEAR(mi.RQ_DLTHG(i) / d, 4 * v, 1e-14);
      EXPECT_NEAR(mi.RQ_THPG(i) / d, 5 * v, 1e-14);
      EXPECT_NEAR(rho(i) / d, v, 1e-14);
      EXPECT_NEAR(mu(i) / d, 2 * v, 1e-14);
    }
    for (const Vec4* r : {&r4, &mi.RQ_THRG, &rho, &mu}) EXPECT_EQ((*r)(4), 0.0);
  }
  Vec4 r;
  Q3ND4(rule(0, 21), unit_tri().X, unit_tri().Z, tri(1, 2, 3), r);
  EXPECT_TRUE(vec_near(r, vec4(0.5 * kTriW, 1.0 * kTriW, 1.5 * kTriW, 0), 0.0));
}

TEST(TriangleNodalAveraging, GravityVelocityAndConductivity) {
  GravityFluxInput in;
  in.XQ = unit_tri().X;
  in.ZQ = unit_tri().Z;
  in.AKRHPG = tri3(2.0);
  in.THG = tri3(0.3);
  in.DTHG = tri3(0.1);
  in.EPORG = tri3(0.4);
  in.RHOG = tri3(1.0);
  in.HWQ = tri3(-1.0);
  in.AKHCE = Vec2{{0.5, 3.0}};
  in.POR = 0.4;
  // Storage coefficient S = DTHG = 0.1: each node gets -(A/3) 2 / 0.1 AKHCE.
  const double U = 0.5 * kTriW;
  Mat24 v;
  Q3ND6(rule(0, 11), in, v);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_NEAR(v(1, i), -U * 2 / 0.1 * 0.5, 1e-14);
    EXPECT_NEAR(v(2, i), -U * 2 / 0.1 * 3.0, 1e-14);
  }
  EXPECT_EQ(v(1, 4), 0.0);
  // A point without storage adds nothing; a direction (0, 1) leaves x empty.
  in.THG(2) = 0.0;
  in.DTHG(2) = 0.0;
  in.AKHCE = Vec2{{0.0, 1.0}};
  Q3ND6(rule(0, 11), in, v);
  EXPECT_EQ(v(2, 2), 0.0);
  EXPECT_NE(v(2, 1), 0.0);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(v(1, i), 0.0);
  in.DTHG = tri3(0.0);
  in.THG = tri3(0.0);
  Q3ND6(rule(0, 0), in, v);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(v(2, i), 0.0);

  // Conductivity: rho^2 / mu, so doubling rho at one point quadruples it.
  Mat24 k1, k2;
  Q3ND7(rule(0, 21), unit_tri().X, unit_tri().Z, tri3(1.0), tri3(1.0), Vec2{{1.0, 2.0}}, k1);
  Q3ND7(rule(0, 21), unit_tri().X, unit_tri().Z, tri(1.0, 2.0, 1.0), tri3(1.0), Vec2{{1.0, 2.0}},
        k2);
  EXPECT_NEAR(k1(1, 1), U, 1e-16);
  EXPECT_NEAR(k1(2, 3), 2 * U, 1e-16);
  EXPECT_EQ(k2(2, 2), 4.0 * k1(2, 2));
  EXPECT_EQ(k2(1, 1), k1(1, 1));
}

}  // namespace
}  // namespace qwm
