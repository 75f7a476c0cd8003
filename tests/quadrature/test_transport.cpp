// Chemical-transport element matrices: Q4, Q4_L, Q4R, Q4_S and the isotherms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/stop.hpp"
#include "quad_fixtures.hpp"
#include "quadrature/point_coefficients.hpp"
#include "quadrature/transport_q4.hpp"

namespace qwm {
namespace {

using namespace qwm::testing;

// Mass, stiffness and step matrices of every transport routine against the
// closed forms: theta = 0.5, unit dispersion, F = 1, step (or tracked time) 4.
TEST(TransportElements, ClosedFormMassAndDispersion) {
  const double a = 2.0, b = 0.25, theta = 0.5, tau = 4.0;
  struct Case {
    const char* name;
    Quad q;
    int code;
    Mat4 mass, stiff;
  };
  const Case cases[] = {
      {"unit Gauss", unit_square(), 0, mass_gauss(), sum(stiff_x_gauss(), stiff_z_gauss())},
      {"unit nodal", unit_square(), 11, diag(.25, .25, .25, .25),
       sum(stiff_x_nodal(), stiff_z_nodal())},
      {"rect Gauss", rect(1, 2, a, b), 12, scaled(mass_gauss(), a * b),
       sum(scaled(stiff_x_gauss(), b / a), scaled(stiff_z_gauss(), a / b))},
      {"rect nodal", rect(1, 2, a, b), 21, diag(.125, .125, .125, .125),
       sum(scaled(stiff_x_nodal(), b / a), scaled(stiff_z_nodal(), a / b))},
  };
  ElementVariables var(3);
  for (const Case& c : cases) {
    const QuadOptions opt = options(c.code);
    TransportElementInput in = plain_transport(c.q, theta);
    in.DTQ = fill4(tau);
    const Mat4 mass = scaled(c.mass, theta);

    TransportMatrices q4;
    Q4(opt, SideWeights{}, in, 0, 0, var, q4);
    EXPECT_TRUE(mat_near(q4.QA, mass, 1e-14)) << c.name;
    EXPECT_TRUE(mat_near(q4.QAT, scaled(mass, 1 / tau), 1e-14)) << c.name;
    EXPECT_TRUE(mat_near(q4.QB, c.stiff, 1e-13)) << c.name;

    EquilibriumRateMatrices q4r;
    Q4R(opt, SideWeights{}, in, 0, var, q4r);
    EXPECT_TRUE(mat_near(q4r.QA, mass, 1e-14)) << c.name;

    LagrangianTransportMatrices q4l;
    Q4_L(opt, in, 0.7, 0, 0, var, q4l);
    EXPECT_TRUE(mat_near(q4l.QAT, mass, 1e-14)) << c.name;
    EXPECT_TRUE(mat_near(q4l.QA, scaled(mass, tau), 1e-13)) << c.name;
    EXPECT_TRUE(mat_near(q4l.QB, scaled(c.stiff, tau), 1e-12)) << c.name;
    // QAA is the mass of unit content over the tracked time.
    EXPECT_TRUE(mat_near(q4l.QAA, scaled(c.mass, 1 / tau), 1e-15)) << c.name;

    SorbingTransportMatrices q4s;
    SorptionDecayInput sd;
    sd.RKDQ(1) = 1.5;  // linear isotherm: retardation 2.5
    Q4_S(opt, SideWeights{}, in, sd, q4s);
    EXPECT_TRUE(mat_near(q4s.QA, scaled(mass, 2.5), 1e-14)) << c.name;
    EXPECT_TRUE(mat_near(q4s.QB, c.stiff, 1e-13)) << c.name;
  }
}

TEST(TransportElements, ArchieFactorScalesDispersion) {
  TransportElementInput in = plain_transport(unit_square(), 0.25);
  in.ARCHIE = 2.0;
  in.PHIMRQ = fill4(0.5);  // F = 0.25^1 * 0.5^2
  ElementVariables var(1);
  TransportMatrices out;
  Q4(options(0), SideWeights{}, in, 0, 0, var, out);
  EXPECT_TRUE(mat_near(out.QB, scaled(sum(stiff_x_gauss(), stiff_z_gauss()), 0.0625), 1e-14));
}

// Advection: + int N_i v.grad N_j in the advective form, - int grad N_i . v N_j
// in the conservative form, nothing below -1.
TEST(TransportElements, AdvectionFormAndSign) {
  TransportElementInput in = plain_transport(unit_square());
  in.VXQ = fill4(1.0);
  ElementVariables var(1);
  const Mat4 cx = convect_x_unit();
  const struct {
    int lgrn;
    Mat4 want;
  } cases[] = {{0, cx}, {1, cx}, {-1, scaled(transposed(cx), -1.0)}, {-2, Mat4{}}};
  for (const auto& c : cases) {
    TransportMatrices q4;
    Q4(options(0, c.lgrn), SideWeights{}, in, 0, 0, var, q4);
    EXPECT_TRUE(mat_near(q4.QV, c.want, 1e-15)) << c.lgrn;
    EquilibriumRateMatrices q4r;
    Q4R(options(0, c.lgrn), SideWeights{}, in, 0, var, q4r);
    EXPECT_TRUE(mat_same(q4r.QV, q4.QV)) << c.lgrn;
    SorbingTransportMatrices q4s;
    Q4_S(options(0, c.lgrn), SideWeights{}, in, SorptionDecayInput{}, q4s);
    EXPECT_TRUE(mat_near(q4s.QV, c.want, 1e-15)) << c.lgrn;
  }
}

// The element source by form and sign, on the unit square under the nodal rule
// (each point carries a quarter): RHSTRQ / rho = 2, SQ = 3.
TEST(TransportElements, SourceRules) {
  const struct {
    int lgrn;
    double sosq;
    double qq;    // diagonal of QQ
    double load;  // source load per node
  } cases[] = {
      {0, 1e-100, 0, 0}, {0, 2, 1.0, 1.5}, {0, -2, 0, 0},        {1, 2, 1.0, 1.5},
      {-1, 2, 0, 1.5},   {-1, -2, 1.0, 0}, {-2, -2, -1.0, -1.5}, {-1, -1e-100, 0, 0},
  };
  ElementVariables var(2);
  var.SQ(1) = 3.0;
  var.SQ(2) = 0.0;
  for (const auto& c : cases) {
    const QuadOptions opt = options(11, c.lgrn);
    TransportElementInput in = plain_transport(unit_square());
    in.RHOG = fill4(0.5);
    in.RHSTRQ = 1.0;
    in.SOSQ = c.sosq;
    const Mat4 qq = diag(c.qq, c.qq, c.qq, c.qq);

    TransportMatrices q4;
    Q4(opt, SideWeights{}, in, 1, 1, var, q4);
    EXPECT_TRUE(mat_near(q4.QQ, qq, 1e-15)) << c.lgrn << " " << c.sosq;
    for (int i = 1; i <= 4; ++i) {
      EXPECT_NEAR(var.QR(i, 1), c.load, 1e-15) << c.lgrn << " " << c.sosq;
      EXPECT_EQ(var.QR(i, 2), 0.0);
    }

    SorbingTransportMatrices q4s;
    SorptionDecayInput sd;
    sd.SQ = 3.0;
    Q4_S(opt, SideWeights{}, in, sd, q4s);
    EXPECT_TRUE(mat_near(q4s.QQ, qq, 1e-15)) << c.lgrn << " " << c.sosq;
    EXPECT_TRUE(vec_near(q4s.QR, fill4(c.load), 1e-15)) << c.lgrn << " " << c.sosq;
  }
}

// Without a source the sorbing element's QQ is +0 wherever its terms are
// finite and NaN where a factor is not (rho 0 or NaN, RHSTRQ infinite or
// NaN); rho infinite divides to zero.
TEST(TransportElements, NoSourceQQIsZeroOrNaN) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  const struct {
    double rho, rhstrq;
    bool is_nan;
  } cases[] = {{0.5, 1.0, false}, {inf, 1.0, false}, {0.5, 0.0, false}, {0.0, 1.0, true},
               {nan, 1.0, true},  {0.5, inf, true},  {0.5, nan, true}};
  for (int lgrn : {0, -1}) {
    for (const auto& c : cases) {
      TransportElementInput in = plain_transport(unit_square());
      in.RHOG = fill4(c.rho);
      in.RHSTRQ = c.rhstrq;
      SorbingTransportMatrices q4s;
      Q4_S(options(0, lgrn), SideWeights{}, in, SorptionDecayInput{}, q4s);
      for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
          const double q = q4s.QQ(i, j);
          if (c.is_nan)
            EXPECT_TRUE(std::isnan(q)) << c.rho << " " << c.rhstrq << " " << i << j;
          else
            EXPECT_TRUE(q == 0.0 && !std::signbit(q)) << c.rho << " " << c.rhstrq << " " << q;
        }
    }
  }
}

// Reaction load and matrix, with and without lumping, on a 2 x 1 rectangle
// (Gauss point factor 0.5).
TEST(TransportElements, ReactionTermsAndLumping) {
  const Quad q = rect(0, 0, 2, 1);
  const double theta = 0.5;
  TransportElementInput in = plain_transport(q, theta);
  ElementVariables var(2);
  const Vec4 t = vec4(2.0, 3.0, 5.0, 7.0);
  for (int i = 1; i <= 4; ++i) {
    var.TR(i, 1) = 0.0;
    var.QRL(i, 1) = 0.0;  // a component
    var.TR(i, 2) = t(i);
    var.QRL(i, 2) = 0.5;  // a kinetic variable
  }
  TransportMatrices consistent, lumped;
  Q4(options(0, 0, 0), SideWeights{}, in, 1, 1, var, consistent);
  const RArr2 qr = var.QR;
  const RArr3 qrx = var.QRX;

  const Mat4 m = scaled(mass_gauss(), 2.0);
  for (int i = 1; i <= 4; ++i) {
    double mt = 0.0;
    for (int j = 1; j <= 4; ++j) {
      mt += m(i, j) * t(j);
      EXPECT_EQ(qrx(i, j, 1), 0.0);  // the components get nothing
      EXPECT_NEAR(qrx(i, j, 2), theta * 0.5 * m(i, j), 1e-15);
    }
    EXPECT_EQ(qr(i, 1), 0.0);
    EXPECT_NEAR(qr(i, 2), theta * mt, 1e-14) << i;
  }

  // Lumped: point p feeds only node p, with node p's TR and point p's theta.
  in.THG = vec4(0.2, 0.3, 0.4, 0.5);
  Q4(options(0, 0, 0), SideWeights{}, in, 1, 1, var, consistent);
  Q4(options(0, 0, 1), SideWeights{}, in, 1, 1, var, lumped);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_NEAR(var.QR(i, 2), in.THG(i) * t(i) * 0.5, 1e-15) << i;
    for (int j = 1; j <= 4; ++j)
      if (j != i) {
        EXPECT_EQ(var.QRX(i, j, 2), 0.0);
      }
  }
  // Lumped matrices: diagonal with the consistent row sums; QB untouched.
  const Mat4* pairs[][2] = {{&consistent.QA, &lumped.QA},
                            {&consistent.QAT, &lumped.QAT},
                            {&consistent.QC, &lumped.QC},
                            {&consistent.QE, &lumped.QE}};
  for (auto& p : pairs)
    for (int i = 1; i <= 4; ++i) {
      double row = 0.0;
      for (int j = 1; j <= 4; ++j) {
        row += (*p[0])(i, j);
        if (j != i) {
          EXPECT_EQ((*p[1])(i, j), 0.0);
        }
      }
      EXPECT_NEAR((*p[1])(i, i), row, 1e-15);
    }
  EXPECT_TRUE(mat_same(lumped.QB, consistent.QB));
  // The lumped reaction matrix keeps the row sums: theta_p * 0.5 * N_i summed.
  double total = 0.0;
  for (int i = 1; i <= 4; ++i) total += var.QRX(i, i, 2);
  EXPECT_NEAR(total, 0.5 * 0.5 * (0.2 + 0.3 + 0.4 + 0.5), 1e-15);
}

// Lumping turns every mass-like matrix of Q4 into the diagonal of its row
// sums, the consolidation, storage-change and source matrices included, on a
// general element where all of them couple the nodes.
TEST(TransportElements, LumpingCoversEveryMassLikeMatrix) {
  const TransportElementInput in = rich_transport(skewed());  // SOSQ > 0, LGRN = 0
  ElementVariables var(1);
  TransportMatrices consistent, lumped;
  Q4(options(0, 0, 0), SideWeights{}, in, 0, 0, var, consistent);
  Q4(options(0, 0, 1), SideWeights{}, in, 0, 0, var, lumped);
  for (const auto& e : kLumpedTransportMatrices)
    EXPECT_TRUE(row_sum_lumped(consistent.*e.m, lumped.*e.m, 4)) << e.name;
}

// The source load always uses N, the reaction load NN: on a general element
// lumping leaves the source load alone.
TEST(TransportElements, SourceLoadIsNeverLumped) {
  const TransportElementInput in = rich_transport(skewed());  // SOSQ > 0, LGRN = 0
  ElementVariables a(1), b(1);
  a.SQ(1) = b.SQ(1) = 2.0;
  TransportMatrices m;
  Q4(options(0, 0, 0), SideWeights{}, in, 1, 0, a, m);
  Q4(options(0, 0, 1), SideWeights{}, in, 1, 0, b, m);
  double total = 0.0;
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(a.QR(i, 1), b.QR(i, 1));
    total += a.QR(i, 1);
  }
  // Sum over the nodes: SQ * SOSQ * area.
  const Quad q = skewed();
  double area = 0.0;
  for (int i = 1; i <= 4; ++i) area += 0.5 * (q.X(i) * q.Z(i % 4 + 1) - q.X(i % 4 + 1) * q.Z(i));
  EXPECT_NEAR(total, 2.0 * 0.6 * area, 1e-14);
}

TEST(TransportElements, NodalRuleMakesLumpingIrrelevant) {
  const TransportElementInput in = rich_transport(skewed());
  ElementVariables v0(2), v1(2);
  for (ElementVariables* v : {&v0, &v1})
    for (int i = 1; i <= 4; ++i) {
      v->TR(i, 2) = 0.1 * i;
      v->QRL(i, 2) = -0.2 * i;
      v->SQ(1) = 1.0;
    }
  TransportMatrices a, b;
  Q4(options(21, 0, 0), SideWeights{{0.3, -0.2, 0.5, 0.1}}, in, 1, 1, v0, a);
  Q4(options(21, 0, 1), SideWeights{{0.3, -0.2, 0.5, 0.1}}, in, 1, 1, v1, b);
  for (const auto& m :
       {std::pair{&a.QA, &b.QA}, {&a.QAT, &b.QAT}, {&a.QQ, &b.QQ}, {&a.QBTA, &b.QBTA}})
    EXPECT_TRUE(mat_same(*m.first, *m.second));
  for (int k = 1; k <= 2; ++k)
    for (int i = 1; i <= 4; ++i) {
      EXPECT_EQ(v0.QR(i, k), v1.QR(i, k));
      for (int j = 1; j <= 4; ++j) {
        EXPECT_EQ(v0.QRX(i, j, k), v1.QRX(i, j, k));
        if (i != j) {
          EXPECT_EQ(a.QA(i, j), 0.0);
        }
      }
    }
}

// Q4R is Q4's operator on the extent variables: the common outputs agree bit
// for bit over the option space.
TEST(TransportElements, EquilibriumRateMatchesQ4BitForBit) {
  const TransportElementInput in = rich_transport(skewed());
  const SideWeights wsd{{0.4, -0.6, 0.2, 0.9}};
  for (int iquad : {0, 11})
    for (int lgrn : {-2, -1, 0, 1})
      for (int ilump : {0, 1})
        for (double cylind : {0.0, 1.0})
          for (int iwet : {0, 1, 2}) {
            const QuadOptions opt = options(iquad, lgrn, ilump, cylind, iwet);
            ElementVariables a(3), b(3);
            for (ElementVariables* v : {&a, &b})
              for (int k = 1; k <= 3; ++k) {
                v->SQ(k) = 0.5 * k;
                for (int i = 1; i <= 4; ++i) v->TR(i, k) = 0.01 * i * k - 0.02;
              }
            TransportMatrices q4;
            EquilibriumRateMatrices q4r;
            Q4(opt, wsd, in, 2, 1, a, q4);
            Q4R(opt, wsd, in, 3, b, q4r);
            const Mat4* pairs[][2] = {{&q4.QA, &q4r.QA},       {&q4.QB, &q4r.QB},
                                      {&q4.QV, &q4r.QV},       {&q4.QC, &q4r.QC},
                                      {&q4.QCCSD, &q4r.QCCSD}, {&q4.QBTA, &q4r.QBTA},
                                      {&q4.QQ, &q4r.QQ},       {&q4.QE, &q4r.QE}};
            for (auto& p : pairs) ASSERT_TRUE(mat_same(*p[0], *p[1]));
            for (int k = 1; k <= 3; ++k)
              for (int i = 1; i <= 4; ++i) ASSERT_EQ(a.QR(i, k), b.QR(i, k));
          }
}

TEST(TransportElements, LagrangianStepDependsOnTrackedTimeNotOnDelt) {
  const TransportElementInput in = rich_transport(skewed());
  ElementVariables v(1);
  for (int i = 1; i <= 4; ++i) {
    v.TR(i, 1) = 0.3;
    v.QRL(i, 1) = 0.2;
  }
  v.SQ(1) = 2.0;
  const QuadOptions opt = options(0, 1);
  LagrangianTransportMatrices a, b, c;
  Q4_L(opt, in, 1.0, 1, 0, v, a);
  const double qr1 = v.QR(2, 1);
  Q4_L(opt, in, 37.0, 1, 0, v, b);
  EXPECT_TRUE(mat_near(a.QB, b.QB, 1e-14));
  EXPECT_TRUE(mat_near(a.QQ, b.QQ, 1e-14));
  EXPECT_NEAR(v.QR(2, 1), qr1, 1e-14);
  TransportElementInput in3 = in;
  for (int i = 1; i <= 4; ++i) in3.DTQ(i) *= 3.0;
  Q4_L(opt, in3, 1.0, 1, 0, v, c);
  EXPECT_TRUE(mat_near(c.QB, scaled(a.QB, 3.0), 1e-13));
  EXPECT_TRUE(mat_near(c.QA, scaled(a.QA, 3.0), 1e-13));
  EXPECT_TRUE(mat_near(c.QAT, a.QAT, 1e-14));
  EXPECT_TRUE(mat_near(c.QAA, scaled(a.QAA, 1.0 / 3.0), 1e-14));
  EXPECT_NEAR(v.QR(2, 1), 3.0 * qr1, 1e-13);
}

// Axisymmetric: every point carries its radius; under the nodal rule a node on
// the axis gets nothing at its own point.
TEST(TransportElements, AxisymmetricRadiusFactor) {
  const TransportElementInput in = plain_transport(unit_square());
  ElementVariables var(1);
  TransportMatrices out;
  Q4(options(11, 0, 0, 1.0), SideWeights{}, in, 0, 0, var, out);
  EXPECT_TRUE(mat_near(out.QA, diag(0, 0.25, 0.25, 0), 0.0));
  Q4(options(0, 0, 0, 1.0), SideWeights{}, plain_transport(rect(2, 0, 2, 1)), 0, 0, var, out);
  EXPECT_TRUE(mat_near(out.QA,
                       mat4({{20, 12, 6, 10}, {12, 28, 14, 6}, {6, 14, 28, 12}, {10, 6, 12, 20}},
                            1.0 / 36),
                       1e-14));
}

TEST(TransportElements, VariableCountIsCheckedAgainstTheCallersStorage) {
  ElementVariables var(2);
  const TransportElementInput in = plain_transport(unit_square());
  TransportMatrices out;
  try {
    Q4(options(0), SideWeights{}, in, 2, 1, var, out);
    FAIL() << "no stop";
  } catch (const Stop& s) {
    EXPECT_EQ(s.message(), "ERROR! NOCM + NOKIV = 3 EXCEEDS THE ELEMENT CAPACITY OF 2 VARIABLES");
  }
  EquilibriumRateMatrices r;
  EXPECT_THROW(Q4R(options(0), SideWeights{}, in, 3, var, r), Stop);
  EXPECT_THROW(check_variable_capacity("NOEQR", 258, kMaxElementVariables), Stop);
  EXPECT_NO_THROW(check_variable_capacity("NOEQR", 257, kMaxElementVariables));

  // No variables: the per-variable outputs are not touched.
  var.QR(1, 1) = 42.0;
  var.QRX(1, 1, 1) = 43.0;
  Q4(options(0), SideWeights{}, in, 0, 0, var, out);
  EXPECT_EQ(var.QR(1, 1), 42.0);
  EXPECT_EQ(var.QRX(1, 1, 1), 43.0);
}

TEST(Isotherms, ClosedFormsAndDegenerateCases) {
  const double K = 0.8, C = 2.0;
  struct Case {
    int code;
    double c, b, s, total, slope;
  } cases[] = {
      {1, C, 99.0, K * C, (K + 1) * C, K + 1},
      {2, C, 1.0, K * C, C + K * C, K + 1},  // Freundlich with exponent 1 is linear
      {2, C, 0.5, K * std::sqrt(C), C + K * std::sqrt(C), K * 0.5 / std::sqrt(C) + 1},
      {3, C, 3.0, K * 3 * C / (C * K + 1), C + K * 3 * C / (C * K + 1),
       K * 3 / ((C * K + 1) * (C * K + 1)) + 1},
      {3, 0.0, 3.0, 0.0, 0.0, K * 3 + 1},  // Langmuir at zero concentration
      {2, 0.0, 2.0, 0.0, 0.0, 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(RKDF1(c.c, K, c.b, c.code), c.s) << c.code;
    EXPECT_DOUBLE_EQ(RKDF2(c.c, K, c.b, c.code), c.total) << c.code;
    EXPECT_DOUBLE_EQ(RKDDF(c.c, K, c.b, c.code), c.slope) << c.code;
  }
  EXPECT_EQ(RKDDF(0.0, K, 0.5, 2), std::numeric_limits<double>::infinity());
  // Any other type: no sorption.
  EXPECT_EQ(RKDF1(C, K, 1.0, 4), 0.0);
  EXPECT_EQ(RKDF2(C, K, 1.0, 4), C);
  EXPECT_EQ(RKDDF(C, K, 1.0, 0), 1.0);
}

// The non-reactive path: retardation, decay coefficients and the point load
// against hand values on the unit square under the nodal rule (each point
// carries a quarter, values at node p).
TEST(SorbingTransport, RetardationDecayAndLoad) {
  TransportElementInput in = plain_transport(unit_square(), 0.4);
  in.DTHDTG = fill4(0.01);
  in.CNSLDAG = fill4(0.5);
  in.ALPHAP = 0.1;
  const double k = 2.0, C = 0.3, Cp = 0.7;
  SorptionDecayInput sd;
  sd.RKDQ = Vec2{{k, 1.0}};
  sd.DCYQ = Vec2{{0.05, 0.02}};
  sd.RATQ = Vec2{{0.003, 0.004}};
  sd.TWKQ = fill4(C);
  sd.TPKQ = fill4(Cp);
  const double R = 1 + k, theta = 0.4, w = 0.25, mu = 0.004 * (R - 1);
  const struct {
    int form;
    double lambda, G, P;
  } forms[] = {
      {1, 0.05 * R, (0.1 * 0.5 + 0.05 + 0.004) * theta + 0.01, 0.02 * (1.0 + 1.0) * Cp},
      {2, 0.05, (0.1 * 0.5 + 0.004) * theta + 0.01, 0.02 * Cp},
  };
  for (const auto& f : forms) {
    QuadOptions opt = options(11);
    opt.IOPSRB = 1;
    opt.IOPSFM = f.form;
    SorbingTransportMatrices out;
    Q4_S(opt, SideWeights{}, in, sd, out);
    // A linear isotherm: the load is the parent's production alone.
    const double L = theta * f.P;
    EXPECT_NEAR(out.QA(2, 2), R * theta * w, 1e-15);
    EXPECT_NEAR(out.QCS(3, 3), R * 0.01 * w, 1e-15);
    EXPECT_NEAR(out.QCSL(1, 1), (f.lambda + 0.003 + mu) * theta * w, 1e-15) << f.form;
    EXPECT_NEAR(out.QCCSD(4, 4), R * 0.1 * 0.5 * theta * w, 1e-15);
    EXPECT_NEAR(out.QR(1), w * L, 1e-15) << f.form;
    EXPECT_EQ(out.QA(1, 2), 0.0);

    // Freundlich with exponent 1 reproduces the linear isotherm.
    QuadOptions fr = opt;
    fr.IOPSRB = 2;
    SorptionDecayInput sdf = sd;
    sdf.SBPQ = Vec2{{1.0, 1.0}};
    SorbingTransportMatrices out2;
    Q4_S(fr, SideWeights{}, in, sdf, out2);
    EXPECT_TRUE(mat_near(out2.QCSL, out.QCSL, 1e-16));
    EXPECT_TRUE(vec_near(out2.QR, out.QR, 1e-15));
  }
  // An isotherm type outside 1 .. 3 is no sorption: the same matrices as a
  // linear isotherm with a zero distribution coefficient.
  for (int type : {0, 4, -1}) {
    QuadOptions none = options(11);
    none.IOPSRB = type;
    QuadOptions linear = options(11);
    SorptionDecayInput zero = sd;
    zero.RKDQ = Vec2{{0.0, 0.0}};
    SorbingTransportMatrices a, b;
    Q4_S(none, SideWeights{}, in, sd, a);
    Q4_S(linear, SideWeights{}, in, zero, b);
    for (const auto& [x, y] :
         {std::pair{&a.QA, &b.QA}, {&a.QCS, &b.QCS}, {&a.QCSL, &b.QCSL}, {&a.QCCSD, &b.QCCSD}})
      EXPECT_TRUE(mat_same(*x, *y)) << type;
    EXPECT_TRUE(vec_near(a.QR, b.QR, 0.0)) << type;
    EXPECT_NEAR(a.QA(2, 2), theta * w, 1e-15) << type;
  }
  EXPECT_EQ(RKDF1(0.7, 2.0, 0.5, 0), 0.0);
  EXPECT_EQ(RKDF2(0.7, 2.0, 0.5, 0), 0.7);
  EXPECT_EQ(RKDDF(0.7, 2.0, 0.5, 7), 1.0);
  // A decay form outside 1, 2 leaves the decay terms undefined (NaN), never a
  // plausible number.
  QuadOptions bad = options(11);
  bad.IOPSFM = 3;
  SorbingTransportMatrices out;
  Q4_S(bad, SideWeights{}, in, sd, out);
  EXPECT_TRUE(std::isnan(out.QCSL(1, 1)));
  EXPECT_TRUE(std::isnan(out.QR(1)));
}

TEST(SorbingTransport, LumpingListAndUnlumpedLoad) {
  const TransportElementInput in = rich_transport(skewed());
  SorptionDecayInput sd;
  sd.RKDQ = Vec2{{0.5, 0.2}};
  sd.DCYQ = Vec2{{0.1, 0.05}};
  sd.RATQ = Vec2{{0.01, 0.02}};
  sd.SQ = 1.2;
  sd.TWKQ = vec4(0.1, 0.2, 0.3, 0.4);
  sd.TPKQ = vec4(0.4, 0.3, 0.2, 0.1);
  SorbingTransportMatrices c, l;
  Q4_S(options(0, 0, 0), SideWeights{}, in, sd, c);
  Q4_S(options(0, 0, 1), SideWeights{}, in, sd, l);
  EXPECT_TRUE(vec_near(l.QR, c.QR, 0.0));
  EXPECT_TRUE(mat_same(l.QB, c.QB));
  EXPECT_TRUE(mat_same(l.QV, c.QV));
  for (const auto& m :
       {std::pair{&c.QA, &l.QA}, {&c.QCS, &l.QCS}, {&c.QCSL, &l.QCSL}, {&c.QQ, &l.QQ}})
    for (int i = 1; i <= 4; ++i) {
      double row = 0.0;
      for (int j = 1; j <= 4; ++j) row += (*m.first)(i, j);
      EXPECT_NEAR((*m.second)(i, i), row, 1e-15);
      EXPECT_EQ((*m.second)(i, i % 4 + 1), 0.0);
    }
}

}  // namespace
}  // namespace qwm
