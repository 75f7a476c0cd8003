// Chemical-transport element matrices of triangles: Q3, Q3_L, Q3R, Q3_S and
// the isotherms they call.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/stop.hpp"
#include "quadrature/point_coefficients.hpp"
#include "quadrature/transport_q3.hpp"
#include "test_q3_fixtures.hpp"

namespace qwm::test_transport_q3 {
namespace {

using namespace qwm::testing;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Mass, step and dispersion matrices of every transport routine on the unit
// triangle against the closed forms: theta = 0.5, unit dispersion, F = 1, step
// (or tracked time) 4.
TEST(TriangleTransport, ClosedFormMassAndDispersion) {
  const double theta = 0.5, tau = 4.0;
  const struct {
    const char* name;
    int code, ilump;
    Mat4 mass;
  } cases[] = {
      {"interior", 22, 0, tri_mass()},
      {"interior lumped", 0, 1, diag3(1.0 / 6, 1.0 / 6, 1.0 / 6)},
      {"vertex", 11, 0, tri_vertex_mass()},
      {"vertex lumped", 21, 1, tri_vertex_mass()},
  };
  ElementVariables var(3);
  for (const auto& c : cases) {
    const QuadOptions opt = options(c.code, 0, c.ilump);
    TransportElementInput in = plain_tri_transport(unit_tri(), theta);
    in.DTQ = tri3(tau);
    const Mat4 mass = scaled(c.mass, theta);

    TransportMatrices q3;
    Q3(opt, SideWeights{}, in, 0, 0, var, q3);
    EXPECT_TRUE(mat_near(q3.QA, mass, 1e-14)) << c.name;
    EXPECT_TRUE(mat_near(q3.QAT, scaled(mass, 1 / tau), 1e-14)) << c.name;
    EXPECT_TRUE(mat_near(q3.QB, tri_stiffness(), 1e-14)) << c.name;

    EquilibriumRateMatrices q3r;
    Q3R(opt, SideWeights{}, in, 0, var, q3r);
    EXPECT_TRUE(mat_near(q3r.QA, mass, 1e-14)) << c.name;

    LagrangianTransportMatrices q3l;
    Q3_L(opt, in, 0.7, 0, 0, var, q3l);
    EXPECT_TRUE(mat_near(q3l.QA, scaled(mass, tau), 1e-14)) << c.name;
    EXPECT_TRUE(mat_near(q3l.QAT, mass, 1e-14)) << c.name;
    EXPECT_TRUE(mat_near(q3l.QB, scaled(tri_stiffness(), tau), 1e-13)) << c.name;

    SorbingTransportMatrices q3s;
    SorptionDecayInput sd;
    sd.RKDQ(1) = 1.5;  // linear isotherm: retardation 2.5
    sd.TWKQ = tri3(0.0);
    sd.TPKQ = tri3(0.0);
    Q3_S(opt, SideWeights{}, in, sd, q3s);
    EXPECT_TRUE(mat_near(q3s.QA, scaled(mass, 2.5), 1e-14)) << c.name;
    EXPECT_TRUE(mat_near(q3s.QB, tri_stiffness(), 1e-14)) << c.name;
  }
}

// The mass-type coefficients by hand under the vertex rule (each point
// carries U = A / 3 at its own node, nodal values at that node), and the
// Archie factor of the dispersion with constant theta and mineral fraction.
TEST(TriangleTransport, PointCoefficientsByHand) {
  TransportElementInput in = plain_tri_transport(unit_tri(), 0.3);
  in.DTHDTG = tri(0.01, 0.02, 0.03);
  in.GRHOVG = tri(0.5, -0.25, 0.125);
  in.CNSLDAG = tri(0.2, 0.4, 0.6);
  in.DHDTG = tri(1.0, 2.0, 3.0);
  in.HWG = tri(-1.0, -2.0, -3.0);
  in.DTHG = tri3(0.05);
  in.EFPORG = tri3(0.35);
  in.PHIMRQ = tri3(0.1);
  in.ARCHIE = 2.0;
  in.ALPHAP = 0.1;
  in.BETAP = 0.01;
  in.PORNE = 0.4;
  const double U = 0.5 * kTriW, th = 0.3, sat = th / 0.4;
  ElementVariables var(1);
  TransportMatrices out;
  Q3(options(21), SideWeights{}, in, 0, 0, var, out);
  for (int p = 1; p <= 3; ++p) {
    EXPECT_NEAR(out.QC(p, p), in.DTHDTG(p) * U, 1e-17) << p;
    EXPECT_NEAR(out.QE(p, p), -in.GRHOVG(p) * U, 1e-17) << p;
    EXPECT_NEAR(out.QCCSD(p, p), in.CNSLDAG(p) * 0.1 * th * U, 1e-17) << p;
    const double b = (0.01 * th + 0.1 * sat * (sat + in.HWG(p) * 0.05 / 0.35)) * in.DHDTG(p);
    EXPECT_NEAR(out.QBTA(p, p), b * U, 1e-16) << p;
  }
  EXPECT_TRUE(fourth_zero(out.QBTA));
  EXPECT_TRUE(mat_near(out.QB, scaled(tri_stiffness(), std::pow(th, 1.0) * 0.9 * 0.9), 1e-14));
}

// QAA is the mass of unit content over the tracked time, never lumped: Q3's
// mass over the step with a moisture content of 1.
TEST(TriangleTransport, LagrangianPlainMassAndTrackedTime) {
  ElementVariables var(1);
  const TransportElementInput rich = rich_tri_transport(skew_tri());
  TransportElementInput unit = rich;
  unit.THG = Vec4{{1.0, 1.0, 1.0, 1.0}};
  for (int code : {22, 11}) {
    TransportMatrices q;
    Q3(options(code, 1, 0, 1.0), SideWeights{}, unit, 0, 0, var, q);
    for (int ilump : {0, 1}) {
      LagrangianTransportMatrices l;
      Q3_L(options(code, 1, ilump, 1.0), rich, 0.3, 0, 0, var, l);
      EXPECT_TRUE(mat_same(l.QAA, q.QAT)) << code << " " << ilump;
    }
  }

  // A unit tracked time reproduces Q3 up to the last bits; QAT never depends
  // on the tracked time; DELT does not enter at all.
  TransportElementInput in = rich;
  in.DTQ = tri3(1.0);
  for (int code : {0, 11}) {
    const QuadOptions opt = options(code, 1, 0, 1.0);
    TransportMatrices e;
    LagrangianTransportMatrices l, l2, l3;
    Q3(opt, SideWeights{}, in, 0, 0, var, e);
    Q3_L(opt, in, 0.3, 0, 0, var, l);
    EXPECT_TRUE(mat_near(l.QA, e.QA, 1e-15));
    EXPECT_TRUE(mat_near(l.QAT, e.QA, 1e-15));
    EXPECT_TRUE(mat_near(l.QB, e.QB, 1e-15));
    EXPECT_TRUE(mat_near(l.QBTA, e.QBTA, 1e-15));
    EXPECT_TRUE(mat_near(l.QQ, e.QQ, 1e-15));
    Q3_L(opt, rich, 0.3, 0, 0, var, l2);
    EXPECT_TRUE(mat_near(l2.QAT, l.QAT, 1e-15));
    Q3_L(opt, rich, 99.0, 0, 0, var, l3);
    EXPECT_TRUE(mat_same(l3.QA, l2.QA));
  }
}

// Unit velocity along x on the unit triangle: advective rows (-1, 1, 0)/6,
// conservative -DNX_i/6; side 1's factor a moves 3a int L1 L2 = a/8 from row 1
// to row 2 (advective) and 3a int (L1 - L2) N_j = a (1, -1, 0)/8 between the
// rows of the conservative form.
TEST(TriangleTransport, AdvectionFormsAndUpstreamWeighting) {
  TransportElementInput in = plain_tri_transport(unit_tri());
  in.VXQ = tri3(1.0);
  const double a = 0.4, s = 1.0 / 6, d = a / 8;
  SideWeights side1;
  side1(1) = a;
  const struct {
    int lgrn, iwet;
    Mat4 want;
  } cases[] = {
      {0, 0, mat3({{-s, s, 0}, {-s, s, 0}, {-s, s, 0}})},
      {1, 0, mat3({{-s, s, 0}, {-s, s, 0}, {-s, s, 0}})},
      {0, 1, mat3({{-(s - d), s - d, 0}, {-(s + d), s + d, 0}, {-s, s, 0}})},
      {-1, 0, mat3({{s, s, s}, {-s, -s, -s}, {0, 0, 0}})},
      {-1, 1, mat3({{s + d, s - d, s}, {-s - d, -s + d, -s}, {0, 0, 0}})},
      {-2, 1, Mat4{}},
  };
  ElementVariables var(1);
  for (const auto& c : cases) {
    const QuadOptions opt = options(22, c.lgrn, 1, 0.0, c.iwet);
    TransportMatrices q3;
    Q3(opt, side1, in, 0, 0, var, q3);
    EXPECT_TRUE(mat_near(q3.QV, c.want, 1e-15)) << c.lgrn << " " << c.iwet;
    SorbingTransportMatrices q3s;
    SorptionDecayInput sd;
    sd.TWKQ = tri3(0.0);
    sd.TPKQ = tri3(0.0);
    Q3_S(opt, side1, in, sd, q3s);
    EXPECT_TRUE(mat_same(q3s.QV, q3.QV)) << c.lgrn << " " << c.iwet;
  }
  // IWET = 0 ignores the side factors.
  TransportMatrices g, w;
  Q3(options(22, 0, 0, 0.0, 0), side1, in, 0, 0, var, w);
  Q3(options(22, 0, 0, 0.0, 0), SideWeights{}, in, 0, 0, var, g);
  EXPECT_TRUE(mat_same(w.QV, g.QV));
}

// Sources under the vertex rule (U = A / 3 per node): RHSRC = 2, unit density,
// source water SQ = (3, -1).
TEST(TriangleTransport, SourceRules) {
  const double U = 0.5 * kTriW;
  const struct {
    int lgrn;
    double q;
    bool load;
    double qq;  // f_s q: coefficient of the source matrix
  } cases[] = {
      {0, 0.5, true, 0.5},       {1, 0.5, true, 0.5},  {0, -0.5, false, 0.0},
      {1, -0.5, false, 0.0},     {-1, 0.5, true, 0.0}, {-1, -0.5, false, 0.5},
      {-2, -0.5, true, -0.5},    {-2, 0.5, true, 0.5}, {0, 1e-100, false, 0.0},
      {-1, -1e-100, false, 0.0},
  };
  ElementVariables var(2);
  var.SQ(1) = 3.0;
  var.SQ(2) = -1.0;
  for (const auto& c : cases) {
    TransportElementInput in = plain_tri_transport(unit_tri());
    in.SOSQ = c.q;
    in.RHSTRQ = 2.0;
    const QuadOptions opt = options(11, c.lgrn);
    const Mat4 qq = scaled(diag3(1, 1, 1), c.qq * 2.0 * U);
    const double load = c.load ? c.q * U : 0.0;

    TransportMatrices q3;
    Q3(opt, SideWeights{}, in, 1, 1, var, q3);
    EXPECT_TRUE(mat_near(q3.QQ, qq, 1e-16)) << c.lgrn << " " << c.q;
    EquilibriumRateMatrices q3r;
    Q3R(opt, SideWeights{}, in, 2, var, q3r);
    EXPECT_TRUE(mat_same(q3r.QQ, q3.QQ));
    for (int i = 1; i <= 3; ++i) {
      EXPECT_NEAR(var.QR(i, 1), 3.0 * load, 1e-16) << c.lgrn << " " << c.q;
      EXPECT_NEAR(var.QR(i, 2), -load, 1e-16) << c.lgrn << " " << c.q;
    }
    EXPECT_EQ(var.QR(4, 1), 0.0);

    SorbingTransportMatrices q3s;
    SorptionDecayInput sd;
    sd.SQ = 3.0;
    sd.TWKQ = tri3(0.0);
    sd.TPKQ = tri3(0.0);
    Q3_S(opt, SideWeights{}, in, sd, q3s);
    EXPECT_TRUE(mat_same(q3s.QQ, q3.QQ));
    EXPECT_TRUE(vec_near(q3s.QR, vec4(3 * load, 3 * load, 3 * load, 0), 1e-16));

    if (c.lgrn == 1) {
      LagrangianTransportMatrices q3l;
      Q3_L(opt, in, 1.0, 1, 1, var, q3l);
      EXPECT_TRUE(mat_same(q3l.QQ, q3.QQ));
      EXPECT_NEAR(var.QR(2, 1), 3.0 * load, 1e-16);
    }
  }
}

// Reaction load and matrix with a linear nodal field TR = (1, 2, 3) and a
// constant coefficient y = 0.5, theta = 1: consistent load = mass * TR; under
// lumping each point gives its own node theta TR(p) U (with the interior
// rule too), and the reaction blocks are row-sum lumped.
TEST(TriangleTransport, ReactionTermsAndLumping) {
  const TransportElementInput in = plain_tri_transport(unit_tri());
  ElementVariables var(3);
  for (int k = 1; k <= 3; ++k) {
    var.TR(k, 2) = k;
    var.QRL(k, 2) = 0.5;
  }
  var.TR(4, 2) = var.QRL(4, 2) = kNaN;  // slot 4 is never read
  const double y = 0.5;
  for (int ilump : {0, 1}) {
    TransportMatrices q3;
    Q3(options(22, 0, ilump), SideWeights{}, in, 1, 1, var, q3);
    const Mat4 m = tri_mass();
    for (int i = 1; i <= 3; ++i) {
      const double want = ilump ? i * 0.5 * kTriW : m(i, 1) * 1 + m(i, 2) * 2 + m(i, 3) * 3;
      EXPECT_NEAR(var.QR(i, 2), want, 1e-15) << ilump << " " << i;
      EXPECT_EQ(var.QR(i, 1), 0.0);  // the component: no reaction, no source
      for (int j = 1; j <= 3; ++j) {
        const double block = ilump ? (i == j ? y / 6 : 0.0) : y * m(i, j);
        EXPECT_NEAR(var.QRX(i, j, 2), block, 1e-15) << ilump << " " << i << j;
        EXPECT_EQ(var.QRX(i, j, 1), 0.0);
      }
    }
    EXPECT_EQ(var.QRX(4, 4, 2), 0.0);
    // The dispersion matrix is never lumped.
    EXPECT_TRUE(mat_near(q3.QB, tri_stiffness(), 1e-14));
  }

  // No variables: the per-variable outputs are not touched; too many stop.
  var.QR(1, 1) = 42.0;
  TransportMatrices out;
  Q3(options(0), SideWeights{}, in, 0, 0, var, out);
  EXPECT_EQ(var.QR(1, 1), 42.0);
  try {
    Q3(options(0), SideWeights{}, in, 3, 1, var, out);
    FAIL() << "no stop";
  } catch (const Stop& s) {
    EXPECT_EQ(s.message(), "ERROR! NOCM + NOKIV = 4 EXCEEDS THE ELEMENT CAPACITY OF 3 VARIABLES");
  }
  EquilibriumRateMatrices r;
  EXPECT_THROW(Q3R(options(0), SideWeights{}, in, 4, var, r), Stop);
}

// Lumping turns every mass-like matrix of Q3 into the diagonal of its row
// sums, the consolidation, storage-change and source matrices included.
TEST(TriangleTransport, LumpingCoversEveryMassLikeMatrix) {
  const TransportElementInput in = rich_tri_transport(skew_tri());  // SOSQ > 0, LGRN = 0
  ElementVariables var(1);
  TransportMatrices consistent, lumped;
  Q3(options(22, 0, 0), SideWeights{}, in, 0, 0, var, consistent);
  Q3(options(22, 0, 1), SideWeights{}, in, 0, 0, var, lumped);
  for (const auto& e : kLumpedTransportMatrices) {
    EXPECT_TRUE(row_sum_lumped(consistent.*e.m, lumped.*e.m, 3)) << e.name;
    EXPECT_TRUE(fourth_zero(lumped.*e.m)) << e.name;
  }
}

// Q3R is Q3 without the step and reaction matrices, bit for bit, for every
// combination of the options that steer the shared terms.
TEST(TriangleTransport, EquilibriumRateMatchesQ3BitForBit) {
  ElementVariables a(3), b(3);
  for (int k = 1; k <= 3; ++k)
    for (int v = 1; v <= 3; ++v) {
      a.TR(k, v) = b.TR(k, v) = 0.1 * k - 0.07 * v;
      a.QRL(k, v) = 0.3 * v + 0.01 * k;
    }
  for (int v = 1; v <= 3; ++v) a.SQ(v) = b.SQ(v) = 0.5 + v;
  SideWeights w{{0.3, -0.6, 0.45, 7.0}};
  for (int code : {0, 11})
    for (int lgrn : {-2, -1, 0, 1})
      for (int ilump : {0, 1})
        for (double cyl : {0.0, 1.0})
          for (double q : {0.6, -0.6}) {
            TransportElementInput in = rich_tri_transport(skew_tri());
            in.SOSQ = q;
            const QuadOptions opt = options(code, lgrn, ilump, cyl, 1);
            TransportMatrices full;
            EquilibriumRateMatrices red;
            Q3(opt, w, in, 2, 1, a, full);
            Q3R(opt, w, in, 3, b, red);
            EXPECT_TRUE(mat_same(red.QA, full.QA));
            EXPECT_TRUE(mat_same(red.QB, full.QB));
            EXPECT_TRUE(mat_same(red.QV, full.QV));
            EXPECT_TRUE(mat_same(red.QC, full.QC));
            EXPECT_TRUE(mat_same(red.QCCSD, full.QCCSD));
            EXPECT_TRUE(mat_same(red.QBTA, full.QBTA));
            EXPECT_TRUE(mat_same(red.QQ, full.QQ));
            EXPECT_TRUE(mat_same(red.QE, full.QE));
            for (int i = 1; i <= 4; ++i)
              for (int v = 1; v <= 3; ++v) ASSERT_EQ(b.QR(i, v), a.QR(i, v)) << i << " " << v;
            for (const Mat4* m : {&full.QA, &full.QB, &full.QV, &full.QQ, &full.QAT})
              EXPECT_TRUE(fourth_zero(*m));
          }
}

// A steady step (infinite step length) gives a zero step matrix under either
// rule instead of 0 * infinity at the vertices.
TEST(TriangleTransport, SteadyStepGivesZeroStepMatrix) {
  ElementVariables var(1);
  for (int code : {0, 11, 21}) {
    TransportElementInput in = rich_tri_transport(skew_tri());
    in.DTQ = tri3(kInf);
    TransportMatrices out;
    Q3(options(code), SideWeights{}, in, 0, 0, var, out);
    EXPECT_TRUE(mat_same(out.QAT, Mat4{})) << code;
    EXPECT_TRUE(std::isfinite(out.QA(1, 1)));
  }
}

// Axisymmetric, vertex rule: every mass-type entry and the loads carry x_i;
// the node on the axis keeps only its dispersion row.
TEST(TriangleTransport, AxisymmetricRadiusFactor) {
  const Tri t{tri(0.0, 2.0, 1.0), tri(0.0, 0.0, 1.5)};  // A = 1.5
  TransportElementInput in = plain_tri_transport(t);
  in.SOSQ = 1.0;
  ElementVariables var(1);
  var.SQ(1) = 1.0;
  TransportMatrices out;
  Q3(options(11, 0, 0, 1.0), SideWeights{}, in, 1, 0, var, out);
  const double U = 1.5 * kTriW;
  EXPECT_TRUE(mat_near(out.QA, diag3(0.0, 2.0 * U, 1.0 * U), 1e-15));
  EXPECT_TRUE(vec_near(vec4(var.QR(1, 1), var.QR(2, 1), var.QR(3, 1), var.QR(4, 1)),
                       vec4(0.0, 2.0 * U, 1.0 * U, 0.0), 1e-15));
  EXPECT_NE(out.QB(1, 1), 0.0);
}

// Isotherms at zero concentration and their degenerate cases (K = 0.8).
TEST(TriangleIsotherms, ZeroConcentrationAndFreundlichExponentOne) {
  const double K = 0.8;
  const struct {
    int type;
    double c, b, s, total, slope;
  } cases[] = {
      {1, 0.0, 0.0, 0.0, 0.0, K + 1},
      {2, 0.0, 1.0, 0.0, 0.0, K + 1},  // pow(0, 0) = 1
      {2, 0.0, 2.0, 0.0, 0.0, 1.0},
      {2, 0.0, 0.5, 0.0, 0.0, kInf},
      {3, 0.0, 3.0, 0.0, 0.0, K * 3.0 + 1},
      {2, -2.0, 2.0, K * 4.0, -2.0 + K * 4.0, K * 2.0 * -2.0 + 1},  // integral exponent
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RKDF1(c.c, K, c.b, c.type), c.s) << c.type << " " << c.b;
    EXPECT_EQ(RKDF2(c.c, K, c.b, c.type), c.total) << c.type << " " << c.b;
    EXPECT_EQ(RKDDF(c.c, K, c.b, c.type), c.slope) << c.type << " " << c.b;
  }
  EXPECT_TRUE(std::isnan(RKDDF(0.0, 0.0, 0.5, 2)));  // 0 * infinity
  for (auto f : {RKDF1, RKDF2, RKDDF}) EXPECT_TRUE(std::isnan(f(-2.0, K, 0.5, 2)));
  // Freundlich with exponent 1 is the linear isotherm (the total to the last
  // bit, since the linear total is formed as (K + 1) C).
  for (double C : {-1.5, 0.0, 0.3, 7.0}) {
    EXPECT_EQ(RKDF1(C, K, 1.0, 2), RKDF1(C, K, 0.0, 1));
    EXPECT_DOUBLE_EQ(RKDF2(C, K, 1.0, 2), RKDF2(C, K, 0.0, 1));
    EXPECT_EQ(RKDDF(C, K, 1.0, 2), RKDDF(C, K, 0.0, 1));
  }
}

// The non-reactive path under the vertex rule (each point carries U at its own
// node): retardation, loss, decay forms and the load, by hand.  With a linear
// isotherm the load is the parent's production theta U P alone, as on the
// quadrilateral.
TEST(TriangleSorbingTransport, RetardationDecayAndLoad) {
  TransportElementInput in = plain_tri_transport(unit_tri(), 0.4);
  in.DTHDTG = tri3(0.01);
  in.CNSLDAG = tri3(0.5);
  in.ALPHAP = 0.1;
  const double k = 2.0, C = 0.3, Cp = 0.7;
  SorptionDecayInput sd;
  sd.RKDQ = Vec2{{k, 1.0}};
  sd.DCYQ = Vec2{{0.05, 0.02}};
  sd.RATQ = Vec2{{0.003, 0.004}};
  sd.TWKQ = tri3(C);
  sd.TPKQ = tri3(Cp);
  const double R = 1 + k, theta = 0.4, U = 0.5 * kTriW, l4R = 0.004 * (R - 1);
  const struct {
    int form;
    double lambda, G, P;
  } forms[] = {
      {1, 0.05 * R, (0.5 * 0.1 + 0.05 + 0.004) * theta + 0.01, 0.02 * (1.0 + 1.0) * Cp},
      {2, 0.05, (0.5 * 0.1 + 0.004) * theta + 0.01, 0.02 * Cp},
  };
  for (const auto& f : forms) {
    QuadOptions opt = options(11);
    opt.IOPSRB = 1;
    opt.IOPSFM = f.form;
    SorbingTransportMatrices out;
    Q3_S(opt, SideWeights{}, in, sd, out);
    EXPECT_NEAR(out.QA(2, 2), R * theta * U, 1e-16);
    EXPECT_NEAR(out.QCS(3, 3), R * 0.01 * U, 1e-17);
    EXPECT_NEAR(out.QCSL(1, 1), (f.lambda + 0.003 + l4R) * theta * U, 1e-16) << f.form;
    EXPECT_NEAR(out.QCCSD(1, 1), R * 0.5 * 0.1 * theta * U, 1e-16);
    const double load = U * (theta * f.P);
    EXPECT_TRUE(vec_near(out.QR, vec4(load, load, load, 0.0), 1e-16)) << f.form;
    EXPECT_EQ(out.QA(1, 2), 0.0);

    // Freundlich with exponent 1 reproduces the linear isotherm.
    QuadOptions fr = opt;
    fr.IOPSRB = 2;
    SorptionDecayInput sdf = sd;
    sdf.SBPQ = Vec2{{1.0, 1.0}};
    SorbingTransportMatrices out2;
    Q3_S(fr, SideWeights{}, in, sdf, out2);
    EXPECT_TRUE(mat_near(out2.QCSL, out.QCSL, 1e-17));
    EXPECT_TRUE(vec_near(out2.QR, out.QR, 1e-16));
  }
  // A decay form outside 1, 2 leaves the decay terms undefined (NaN).
  QuadOptions bad = options(11);
  bad.IOPSFM = 3;
  SorbingTransportMatrices out;
  Q3_S(bad, SideWeights{}, in, sd, out);
  EXPECT_TRUE(std::isnan(out.QCSL(1, 1)));
  EXPECT_TRUE(std::isnan(out.QR(1)));
}

// Without sorption Q3_S shares Q3's terms bit for bit; its own lumping list
// moves row sums to the diagonal and leaves QB, QV and the load alone.
TEST(TriangleSorbingTransport, SharesQ3TermsAndLumpsItsList) {
  const TransportElementInput in = rich_tri_transport(skew_tri());
  SorptionDecayInput sd;
  sd.DCYQ = Vec2{{0.1, 0.05}};
  sd.RATQ = Vec2{{0.01, 0.02}};
  sd.SQ = 1.2;
  sd.TWKQ = tri(0.1, 0.2, 0.3);
  sd.TPKQ = tri(0.4, 0.3, 0.2);
  SideWeights w{{0.2, 0.5, -0.3, 0.0}};
  ElementVariables var(1);
  for (int lgrn : {-1, 0}) {
    const QuadOptions opt = options(0, lgrn, 0, 1.0, 1);
    TransportMatrices q3;
    SorbingTransportMatrices s;
    Q3(opt, w, in, 1, 0, var, q3);
    Q3_S(opt, w, in, sd, s);
    for (const auto& m : {std::pair{&s.QA, &q3.QA},
                          {&s.QB, &q3.QB},
                          {&s.QV, &q3.QV},
                          {&s.QC, &q3.QC},
                          {&s.QCS, &q3.QC},
                          {&s.QCCSD, &q3.QCCSD},
                          {&s.QBTA, &q3.QBTA},
                          {&s.QQ, &q3.QQ},
                          {&s.QE, &q3.QE}})
      EXPECT_TRUE(mat_same(*m.first, *m.second));

    QuadOptions lumped = opt;
    lumped.ILUMP = 1;
    SorbingTransportMatrices l;
    Q3_S(lumped, w, in, sd, l);
    EXPECT_TRUE(mat_same(l.QB, s.QB));
    EXPECT_TRUE(mat_same(l.QV, s.QV));
    EXPECT_TRUE(vec_near(l.QR, s.QR, 0.0));
    for (const auto& m : {std::pair{&s.QA, &l.QA},
                          {&s.QBTA, &l.QBTA},
                          {&s.QC, &l.QC},
                          {&s.QCS, &l.QCS},
                          {&s.QCSL, &l.QCSL},
                          {&s.QCCSD, &l.QCCSD},
                          {&s.QQ, &l.QQ},
                          {&s.QE, &l.QE}})
      for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ((*m.second)(i, i), ((*m.first)(i, 1) + (*m.first)(i, 2)) + (*m.first)(i, 3));
        EXPECT_EQ((*m.second)(i, i % 3 + 1), 0.0);
        EXPECT_TRUE(fourth_zero(*m.second));
      }
  }
}

}  // namespace
}  // namespace qwm::test_transport_q3
