// Heat-transport element matrices of triangles: Q3T and Q3T_L.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quadrature/heat_q3.hpp"
#include "test_q3_fixtures.hpp"

namespace qwm::test_heat_q3 {
namespace {

using namespace qwm::testing;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Capacity RCW theta + RBCM = 2 * 0.3 + 0.4 = 1, unit conduction, step 4,
// nothing else.
HeatElementInput plain_tri_heat(const Tri& t) {
  HeatElementInput in;
  in.SPHTW = 2.0;
  in.XQ = t.X;
  in.ZQ = t.Z;
  for (Vec4* v :
       {&in.DTQ, &in.VXQ, &in.VZQ, &in.AKXZG, &in.CNSLDQ, &in.DTHG, &in.DHDTG, &in.HWG, &in.RTEMQ})
    *v = tri3(0.0);
  in.RCW = tri3(2.0);
  in.RBCM = tri3(0.4);
  in.THK = tri3(0.3);
  in.DLTQ = tri3(4.0);
  in.EFPORG = tri3(0.35);
  in.AKXG = tri3(1.0);
  in.AKZG = tri3(1.0);
  in.PORNE = 0.35;
  return in;
}

TEST(TriangleHeat, ClosedFormCapacityAndConduction) {
  const struct {
    int code, ilump;
    Mat4 mass, lumped;
  } cases[] = {
      {22, 0, tri_mass(), tri_mass()},
      {0, 1, tri_mass(), diag3(1.0 / 6, 1.0 / 6, 1.0 / 6)},
      {21, 0, tri_vertex_mass(), tri_vertex_mass()},
  };
  for (const auto& c : cases) {
    const QuadOptions opt = heat_options(c.code, 1, 0, c.ilump);
    HeatMatrices out;
    Q3T(opt, SideWeights{}, plain_tri_heat(unit_tri()), out);
    EXPECT_TRUE(mat_near(out.QAA, c.mass, 1e-15)) << c.code;  // never lumped
    EXPECT_TRUE(mat_near(out.QA, c.lumped, 1e-15)) << c.code;
    EXPECT_TRUE(mat_near(out.QAT, scaled(c.lumped, 0.25), 1e-15)) << c.code;
    EXPECT_TRUE(mat_near(out.QD, tri_stiffness(), 1e-14)) << c.code;
    LagrangianHeatMatrices l;
    Q3T_L(opt, plain_tri_heat(unit_tri()), l);
    EXPECT_TRUE(mat_near(l.QA, c.lumped, 1e-15)) << c.code;
    EXPECT_TRUE(mat_near(l.QD, tri_stiffness(), 1e-14)) << c.code;
  }
}

// Capacity change, consolidation and storage change by hand under the vertex
// rule (each point carries U = A / 3 at its own node).
TEST(TriangleHeat, PointCoefficientsByHand) {
  HeatElementInput in = plain_tri_heat(unit_tri());
  in.DTQ = tri(0.1, 0.2, 0.3);
  in.CNSLDQ = tri(0.4, 0.5, 0.6);
  in.HWG = tri(-1.0, -2.0, -3.0);
  in.DHDTG = tri(1.0, 0.5, 2.0);
  in.DTHG = tri3(0.05);
  in.ALPHAP = 0.02;
  in.WCRR = 0.05;
  const double U = 0.5 * kTriW, th = 0.3, ne = 0.35;
  HeatMatrices out;
  Q3T(heat_options(11, 1, 0), SideWeights{}, in, out);
  for (int p = 1; p <= 3; ++p) {
    EXPECT_NEAR(out.QH(p, p), in.DTQ(p) * U, 1e-17) << p;
    EXPECT_NEAR(out.QCNSLD(p, p), in.CNSLDQ(p) * U, 1e-17) << p;
    const double f =
        2.0 * (0.02 * (th / ne)) * ((th + 0.05) / 0.35 + in.HWG(p) * 0.05 / ne) * in.DHDTG(p);
    EXPECT_NEAR(out.QFDT(p, p), f * U, 1e-16) << p;
  }
  EXPECT_TRUE(fourth_zero(out.QFDT));
}

// Heat advection by LGRNT alone (the steady switch does not choose the form,
// as in the quadrilateral): advective -q int N_i dN_j/dx, conservative
// +q DNX_i int N_j, nothing below -1.  RCW = 2, unit x velocity.
TEST(TriangleHeat, AdvectionFormAndSign) {
  HeatElementInput in = plain_tri_heat(unit_tri());
  in.VXQ = tri3(1.0);
  const double s = 2.0 / 6;
  const Mat4 adv = mat3({{s, -s, 0}, {s, -s, 0}, {s, -s, 0}});
  const Mat4 cons = mat3({{-s, -s, -s}, {s, s, s}, {0, 0, 0}});
  const struct {
    int kss, lgrnt;
    Mat4 want;
  } cases[] = {{1, 0, adv},   {1, 1, adv},   {0, 0, adv},
               {1, -1, cons}, {0, -1, cons}, {1, -2, Mat4{}}};
  for (const auto& c : cases) {
    HeatMatrices out;
    Q3T(heat_options(22, c.kss, c.lgrnt), SideWeights{}, in, out);
    EXPECT_TRUE(mat_near(out.QV, c.want, 1e-15)) << c.kss << " " << c.lgrnt;
  }
}

// Sources under the vertex rule (U = A / 3 per node): rate q, RHOSQ 1.5,
// SPHTW 2, TSOSQ 3; heat of reaction 0.5 at every node (theta 0.3).
TEST(TriangleHeat, SourceRulesAndHeatOfReaction) {
  const double U = 0.5 * kTriW;
  const struct {
    int kss, lgrnt;
    double q;
    bool load;
    double sigma;
  } cases[] = {
      {1, 0, 0.5, true, 1.0},    {1, 1, 0.5, true, 1.0},     {1, 0, -0.5, false, 0.0},
      {1, -1, 0.5, true, 0.0},   {1, -1, -0.5, false, -1.0}, {1, -1, 0.0, false, 0.0},
      {1, -2, 0.5, false, 0.0},  {1, -2, -0.5, false, 0.0},  {0, 0, 0.5, false, 0.0},
      {0, -1, -0.5, false, 0.0},
  };
  for (const auto& c : cases) {
    HeatElementInput in = plain_tri_heat(unit_tri());
    in.SOSQ = c.q;
    in.RHOSQ = 1.5;
    in.TSOSQ = 3.0;
    in.RTEMQ = tri3(0.5);
    HeatMatrices out;
    Q3T(heat_options(11, c.kss, c.lgrnt), SideWeights{}, in, out);
    const double r = -0.3 * 0.5 * U + (c.load ? 3.0 * c.q * 1.5 * 2.0 * U : 0.0);
    EXPECT_TRUE(vec_near(out.QR, vec4(r, r, r, 0.0), 1e-16))
        << c.kss << " " << c.lgrnt << " " << c.q;
    const double qc = c.sigma * U * c.q * 1.5 * 2.0;
    EXPECT_TRUE(mat_near(out.QC, diag3(qc, qc, qc), 1e-16))
        << c.kss << " " << c.lgrnt << " " << c.q;
    if (c.sigma < 0) {
      EXPECT_GT(out.QC(1, 1), 0.0);
    }
  }
}

// A steady step (infinite step length) gives a zero time term under either
// rule instead of 0 * infinity at the vertices.
TEST(TriangleHeat, SteadyStepGivesZeroTimeTerm) {
  for (int code : {0, 11, 21}) {
    HeatElementInput in = rich_tri_heat(skew_tri());
    in.DLTQ = tri3(kInf);
    HeatMatrices out;
    Q3T(heat_options(code, 0, 0), SideWeights{}, in, out);
    EXPECT_TRUE(mat_same(out.QAT, Mat4{})) << code;
    EXPECT_TRUE(std::isfinite(out.QA(1, 1)));
    LagrangianHeatMatrices lag;
    Q3T_L(heat_options(code, 0, 1), in, lag);
    EXPECT_TRUE(mat_same(lag.QAT, Mat4{})) << code;
  }
}

// Q3T_L is Q3T without advection and plain mass matrix, bit for bit, with
// LGRNT = 1; neither the velocities nor the side factors reach its outputs.
TEST(TriangleHeat, LagrangianStepEqualsEulerianWithLgrntOne) {
  SideWeights w{{0.4, -0.2, 0.6, 0.0}};
  for (int code : {0, 11})
    for (int ilump : {0, 1})
      for (int kss : {0, 1})
        for (double cyl : {0.0, 1.0}) {
          const HeatElementInput in = rich_tri_heat(skew_tri());
          HeatMatrices e;
          LagrangianHeatMatrices l;
          Q3T(heat_options(code, kss, 1, ilump, cyl, 1), w, in, e);
          Q3T_L(heat_options(code, kss, 1, ilump, cyl, 1), in, l);
          EXPECT_TRUE(mat_same(l.QA, e.QA));
          EXPECT_TRUE(mat_same(l.QAT, e.QAT));
          EXPECT_TRUE(mat_same(l.QD, e.QD));
          EXPECT_TRUE(mat_same(l.QC, e.QC));
          EXPECT_TRUE(mat_same(l.QH, e.QH));
          EXPECT_TRUE(mat_same(l.QCNSLD, e.QCNSLD));
          EXPECT_TRUE(mat_same(l.QFDT, e.QFDT));
          EXPECT_TRUE(vec_near(l.QR, e.QR, 0.0));
          for (const Mat4* m : {&e.QA, &e.QV, &e.QD, &e.QFDT, &e.QAA}) EXPECT_TRUE(fourth_zero(*m));
          EXPECT_EQ(e.QR(4), 0.0);
        }
}

// Lumping moves row sums of its six matrices; the vertex rule with a node on
// the axis gives that node zero capacity and load but keeps its conduction.
TEST(TriangleHeat, LumpingAndAxisNode) {
  const HeatElementInput in = rich_tri_heat(skew_tri());
  HeatMatrices c, l;
  Q3T(heat_options(0, 1, 0, 0), SideWeights{}, in, c);
  Q3T(heat_options(0, 1, 0, 1), SideWeights{}, in, l);
  EXPECT_TRUE(mat_same(l.QAA, c.QAA));
  EXPECT_TRUE(mat_same(l.QD, c.QD));
  EXPECT_TRUE(mat_same(l.QV, c.QV));
  EXPECT_TRUE(vec_near(l.QR, c.QR, 0.0));
  for (const auto& m : {std::pair{&c.QA, &l.QA},
                        {&c.QAT, &l.QAT},
                        {&c.QC, &l.QC},
                        {&c.QH, &l.QH},
                        {&c.QCNSLD, &l.QCNSLD},
                        {&c.QFDT, &l.QFDT}})
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ((*m.second)(i, i), ((*m.first)(i, 1) + (*m.first)(i, 2)) + (*m.first)(i, 3));
      EXPECT_EQ((*m.second)(i, (i % 3) + 1), 0.0);
    }

  HeatElementInput ax = in;
  ax.XQ = tri(0.0, 2.0, 1.0);
  HeatMatrices a;
  Q3T(heat_options(11, 1, 0, 0, 1.0), SideWeights{}, ax, a);
  for (const Mat4* m : {&a.QA, &a.QAT, &a.QAA, &a.QC, &a.QH, &a.QCNSLD, &a.QFDT})
    EXPECT_EQ((*m)(1, 1), 0.0);
  EXPECT_EQ(a.QR(1), 0.0);
  EXPECT_NE(a.QD(1, 1), 0.0);
  EXPECT_NE(a.QA(2, 2), 0.0);
}

}  // namespace
}  // namespace qwm::test_heat_q3
