// Heat-transport element matrices: Q4T and Q4T_L.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quad_fixtures.hpp"
#include "quadrature/heat_q4.hpp"
#include "quadrature/transport_q4.hpp"

namespace qwm {
namespace {

using namespace qwm::testing;

// Checks the element matrices of Q4T and of its Lagrangian counterpart Q4T_L. plain_heat supplies
// round numbers for results that can be worked out by hand, while rich_heat feeds the tests that
// compare two calls with each other. In the options, code 0 selects the Gauss rule and codes 11
// and 21 a nodal rule, which gives diagonal capacity matrices. The steady-step test also runs the
// transport routine Q4, because its time term must meet the same demand.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Capacity theta * RCW + RBCM = 0.3 * 2 + 0.4 = 1, unit conduction.
HeatElementInput plain_heat(const Quad& q) {
  HeatElementInput in;
  in.SPHTW = 2.0;
  in.XQ = q.X;
  in.ZQ = q.Z;
  in.RCW = fill4(2.0);
  in.RBCM = fill4(0.4);
  in.THK = fill4(0.3);
  // The time term is capacity over step length, so this 4 is why QAT is expected to be 0.25 times
  // QA.
  in.DLTQ = fill4(4.0);
  in.EFPORG = fill4(0.35);
  in.AKXG = fill4(1.0);
  in.AKZG = fill4(1.0);
  in.PORNE = 0.35;
  return in;
}


TEST(HeatElement, ClosedFormCapacityAndConduction) {
  // The sides differ so that swapped ratios would show: b/a is 0.25 and a/b is 4, which makes
  // QD(1,1) = 0.5 * 0.25 + 0.5 * 4 = 2.125. The area is still 1, so each node holds a quarter of
  // the capacity.
  const double a = 2.0, b = 0.5;
  struct Case {
    Quad q;
    int code;
    Mat4 mass, stiff;
  } cases[] = {
      {unit_square(), 0, mass_gauss(), sum(stiff_x_gauss(), stiff_z_gauss())},
      {rect(3, -1, a, b), 11, diag(.25, .25, .25, .25),
       sum(scaled(stiff_x_nodal(), b / a), scaled(stiff_z_nodal(), a / b))},
  };
  for (const Case& c : cases) {
    HeatMatrices out;
    Q4T(heat_options(c.code, 1, 0), SideWeights{}, plain_heat(c.q), out);
    const double area = c.code == 11 ? a * b : 1.0;
    const Mat4 mass = scaled(c.mass, area);
    EXPECT_TRUE(mat_near(out.QAA, mass, 1e-15));
    EXPECT_TRUE(mat_near(out.QA, mass, 1e-15));
    EXPECT_TRUE(mat_near(out.QAT, scaled(mass, 0.25), 1e-15));
    EXPECT_TRUE(mat_near(out.QD, c.stiff, 1e-13));
  }
}

// Heat advection has the opposite signs of transport: advective form -, the
// conservative form +; the form follows LGRNT alone, steady solves included
// (a steady advective solve with the conservative matrix loses the outflow
// heat at the advective boundary sides).
TEST(HeatElement, AdvectionFormAndSign) {
  HeatElementInput in = plain_heat(unit_square());
  in.VXQ = fill4(1.0);
  const Mat4 cx = scaled(convect_x_unit(), 2.0);  // RCW = 2
  // The conservative form puts the derivative on the weighting function instead of on the
  // temperature, which swaps rows and columns. For entry (1,1), cx is -2/12 * 2 = -1/3, so the
  // advective form expects +1/3 and the conservative form -1/3.
  const Mat4 cons = transposed(cx);
  const struct {
    int kss, lgrnt;
    Mat4 want;
  } cases[] = {{1, 0, scaled(cx, -1.0)},
               {1, 1, scaled(cx, -1.0)},
               {1, -1, cons},
               {0, 0, scaled(cx, -1.0)},
               {0, 1, scaled(cx, -1.0)},
               {0, -1, cons},
               {1, -2, cons}};
  for (const auto& c : cases) {
    HeatMatrices out;
    Q4T(heat_options(0, c.kss, c.lgrnt), SideWeights{}, in, out);
    EXPECT_TRUE(mat_near(out.QV, c.want, 1e-15)) << c.kss << " " << c.lgrnt;
  }
}

// A steady step arrives as an infinite step length: the time term vanishes
// under both rules (the nodal rule used to form 0 * infinity).
TEST(HeatElement, SteadyStepGivesZeroTimeTerm) {
  for (int code : {0, 11, 21}) {
    HeatElementInput in = rich_heat(skewed());
    in.DLTQ = fill4(kInf);
    HeatMatrices out;
    Q4T(heat_options(code, 0, 0), SideWeights{}, in, out);
    EXPECT_TRUE(mat_same(out.QAT, Mat4{})) << code;
    // QA carries no step length, so it must stay finite while QAT vanishes.
    EXPECT_TRUE(std::isfinite(out.QA(1, 1)));

    LagrangianHeatMatrices lag;
    Q4T_L(heat_options(code, 0, 1), in, lag);
    EXPECT_TRUE(mat_same(lag.QAT, Mat4{})) << code;

    TransportElementInput tin = rich_transport(skewed());
    // The step length is DTQ in the transport input but DLTQ in the heat input. The heat input has
    // a DTQ as well, which rich_heat sets partly below zero, so the two must not be mixed up.
    tin.DTQ = fill4(kInf);
    ElementVariables var(1);
    TransportMatrices t;
    QuadOptions topt;
    topt.IQUAD = code;
    Q4(topt, SideWeights{}, tin, 0, 0, var, t);
    EXPECT_TRUE(mat_same(t.QAT, Mat4{})) << code;
  }
  // A finite step is unaffected: interpolated as usual.
  HeatElementInput in = plain_heat(unit_square());
  // Under the nodal rule each point uses the step of its own node: 0.25 / 8 = 0.03125 at node 4.
  // Powers of two divide without rounding, which allows the zero tolerance below.
  in.DLTQ = vec4(1.0, 2.0, 4.0, 8.0);
  HeatMatrices out;
  Q4T(heat_options(11, 1, 0), SideWeights{}, in, out);
  EXPECT_TRUE(mat_near(out.QAT, diag(0.25, 0.125, 0.0625, 0.03125), 0.0));
}

// Sources on the unit square under the nodal rule (a quarter per point):
// SOSQ * RHOSQ * SPHTW = 2 SOSQ, TSOSQ = 3; heat of reaction 0.5 per node.
TEST(HeatElement, SourceRulesAndHeatOfReaction) {
  const struct {
    int kss, lgrnt;
    // For LGRNT 0 and 1 only inflow counts: QC gets 2 * 1 * 0.25 = 0.5 and QR gets 2 * 3 * 0.25 =
    // 1.5. For LGRNT -1 inflow enters QR alone, and outflow enters QC with its sign turned, again
    // 0.5. With KSS 0, or a source of zero, neither gets a source term.
    double sosq, qc, qr_source;
  } cases[] = {
      {1, 0, 1.0, 0.5, 1.5}, {1, 1, 1.0, 0.5, 1.5}, {1, 0, -1.0, 0, 0}, {1, -1, 1.0, 0, 1.5},
      {1, -1, -1.0, 0.5, 0}, {1, -1, 0.0, 0, 0},    {0, 0, 1.0, 0, 0},  {0, -1, -1.0, 0, 0},
  };
  for (const auto& c : cases) {
    HeatElementInput in = plain_heat(unit_square());
    in.RHOSQ = 1.0;
    in.TSOSQ = 3.0;
    in.SOSQ = c.sosq;
    in.RTEMQ = fill4(0.5);
    HeatMatrices out;
    Q4T(heat_options(21, c.kss, c.lgrnt), SideWeights{}, in, out);
    EXPECT_TRUE(mat_near(out.QC, diag(c.qc, c.qc, c.qc, c.qc), 1e-15))
        << c.kss << " " << c.lgrnt << " " << c.sosq;
    // The heat of reaction is subtracted in every case, also with KSS 0: water content 0.3 * 0.5 *
    // a quarter = 0.0375, so an inflow row expects 1.5 - 0.0375 = 1.4625.
    EXPECT_TRUE(vec_near(out.QR, fill4(c.qr_source - 0.3 * 0.5 * 0.25), 1e-15))
        << c.kss << " " << c.lgrnt << " " << c.sosq;
  }
}

TEST(HeatElement, LagrangianStepEqualsEulerianWithLgrntOne) {
  const HeatElementInput in = rich_heat(skewed());
  for (int code : {0, 11})
    for (int kss : {0, 1})
      for (int ilump : {0, 1})
        for (double cylind : {0.0, 1.0}) {
          HeatMatrices e;
          LagrangianHeatMatrices l;
          QuadOptions opt = heat_options(code, kss, 1, ilump, cylind);
          opt.IWET = 1;
          // Q4T_L takes no side factors, so exact equality also shows that the upstream weighting
          // does not reach the matrices compared here. QV is left out of the pairs.
          Q4T(opt, SideWeights{{0.5, -0.5, 0.2, 0.1}}, in, e);
          Q4T_L(opt, in, l);
          const Mat4* pairs[][2] = {{&e.QA, &l.QA},    {&e.QAT, &l.QAT}, {&e.QD, &l.QD},
                                    {&e.QC, &l.QC},    {&e.QH, &l.QH},   {&e.QCNSLD, &l.QCNSLD},
                                    {&e.QFDT, &l.QFDT}};
          // ASSERT leaves the test at the first mismatch, which keeps one difference from being
          // reported again in all 16 combinations.
          for (auto& p : pairs) ASSERT_TRUE(mat_same(*p[0], *p[1]));
          for (int i = 1; i <= 4; ++i) ASSERT_EQ(e.QR(i), l.QR(i));
        }
}

TEST(HeatElement, LumpingKeepsRowSumsOfItsList) {
  const HeatElementInput in = rich_heat(skewed());
  HeatMatrices c, l;
  Q4T(heat_options(0, 1, 0, 0), SideWeights{}, in, c);
  Q4T(heat_options(0, 1, 0, 1), SideWeights{}, in, l);
  // Each pair holds the consistent matrix first and the lumped one second. A matrix added to the
  // lumping in Q4T belongs in this list, and one that stays consistent belongs in the equality
  // checks below.
  for (const auto& m : {std::pair{&c.QA, &l.QA},
                        {&c.QAT, &l.QAT},
                        {&c.QC, &l.QC},
                        {&c.QH, &l.QH},
                        {&c.QCNSLD, &l.QCNSLD},
                        {&c.QFDT, &l.QFDT}})
    for (int i = 1; i <= 4; ++i) {
      double row = 0.0;
      for (int j = 1; j <= 4; ++j) {
        row += (*m.first)(i, j);
        if (j != i) {
          EXPECT_EQ((*m.second)(i, j), 0.0);
        }
      }
      EXPECT_NEAR((*m.second)(i, i), row, 1e-15);
    }
  // Lumping must leave these untouched to the last bit. QAA stays consistent even though QA, its
  // equal in the plain input, is lumped.
  EXPECT_TRUE(mat_same(l.QAA, c.QAA));
  EXPECT_TRUE(mat_same(l.QV, c.QV));
  EXPECT_TRUE(mat_same(l.QD, c.QD));
  EXPECT_TRUE(vec_near(l.QR, c.QR, 0.0));

  // The axisymmetry value is a switch.
  HeatMatrices a1, a2;
  Q4T(heat_options(0, 1, 0, 0, 1.0), SideWeights{}, in, a1);
  Q4T(heat_options(0, 1, 0, 0, 2.5), SideWeights{}, in, a2);
  EXPECT_TRUE(mat_same(a1.QFDT, a2.QFDT));
  EXPECT_TRUE(mat_same(a1.QV, a2.QV));
  // Without this check, a routine that ignored CYLIND altogether would pass the two comparisons
  // above.
  EXPECT_FALSE(mat_same(a1.QV, c.QV));
}

}  // namespace
}  // namespace qwm
