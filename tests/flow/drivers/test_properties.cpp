// Fluid density and viscosity ratios, the soil curves and the soil
// properties at the points.
#include <gtest/gtest.h>

#include <cmath>

#include "flow/drivers/flow_fixture.hpp"
#include "flow/drivers/point_values.hpp"
#include "setup/model.hpp"
#include "setup/state/heat.hpp"
#include "setup/state/work.hpp"

namespace qwm::testing {
namespace {

// A fixture whose material 1 has soil-curve rows.
struct SoilFixture : FlowFixture {
  explicit SoilFixture(int rows = 5) {
    m.opt.NSPPM = rows;
    m.state.flow.SPP.allocate(rows, m.maxima.MXMAT, 4);
    auto& P = m.state.flow.PROPF;
    P(3, 1) = 0.4;   // theta s
    P(10, 1) = 0.1;  // theta r
    P(4, 1) = 2.0;
    P(5, 1) = 3.0;
    P(6, 1) = 0.5;
  }
  void params(int KSP, std::initializer_list<double> p, std::initializer_list<double> q = {}) {
    m.state.flow.KSP(1) = KSP;
    int r = 0;
    for (double v : p) m.state.flow.SPP(++r, 1, 1) = v;
    r = 0;
    for (double v : q) m.state.flow.SPP(++r, 1, 2) = v;
  }
  SoilPoint at(double h) {
    SoilPoint p;
    EXPECT_TRUE(soil_curve(m, 1, h, p));
    return p;
  }
};

TEST(SoilCurves, AnalyticValuesOfTheModels) {
  struct Case {
    int KSP;
    std::vector<double> p, q;
    double h, Se, kr, C;
  };
  const double range = 0.3;
  const std::vector<Case> cases = {
      {-2, {0.1, 0.4, -1.0, 1.0, 2.0}, {2.0}, -2.0, 0.5, 0.25, 0.15},
      {-5, {0.0, 0.0, 2.0, 1.0}, {}, -1.0, 0.70710678118654757, 0.072138, 0.35355339 * range},
      {-1, {0.1, 0.4, 0.0, -4.0}, {}, -1.0, 0.75, 0.75, 0.3 / 4.0},
      {-4, {0.0, 2.0, 1.0}, {3.0, 1.0}, -2.0, 0.5, 0.6, range * 2.0 / 16.0},
      {-3, {0.1, 0.4, 1.0, 2.0}, {}, -2.0, 0.25, std::pow(2.0, -8.0), 0.3 * 2.0 * 0.125},
  };
  for (const auto& c : cases) {
    SoilFixture f;
    f.m.state.flow.KSP(1) = c.KSP;
    for (size_t r = 0; r < c.p.size(); ++r)
      f.m.state.flow.SPP(static_cast<int>(r) + 1, 1, 1) = c.p[r];
    for (size_t r = 0; r < c.q.size(); ++r)
      f.m.state.flow.SPP(static_cast<int>(r) + 1, 1, 2) = c.q[r];
    const SoilPoint p = f.at(c.h);
    SCOPED_TRACE(c.KSP);
    EXPECT_NEAR(p.Se, c.Se, 1e-12);
    EXPECT_NEAR(p.kr, c.kr, 5e-7);
    EXPECT_NEAR(p.C, c.C, 1e-8);
    // C is the moisture range times dSe/dh (central differences)
    const double d = 1e-6;
    const double dSe = (f.at(c.h + d).Se - f.at(c.h - d).Se) / (2 * d);
    const double r = c.KSP == -4 || c.KSP == -5 ? range : c.p[1] - c.p[0];
    EXPECT_NEAR(p.C, r * dSe, 1e-6 * std::max(1.0, std::abs(p.C)));
    // h = 0 is saturated for every analytic model, even with CNSTKR above 1
    f.m.opt.CNSTKR = 2.0;
    const SoilPoint s = f.at(0.0);
    EXPECT_TRUE(s.saturated);
    EXPECT_EQ(s.Se, 1.0);
    EXPECT_EQ(s.kr, 1.0);
    EXPECT_EQ(s.C, 0.0);
  }
}

TEST(SoilCurves, LinearAndBrooksCoreyAreHeldWithinZeroAndOne) {
  SoilFixture f;
  f.params(-1, {0.1, 0.4, -1.0, -4.0});
  EXPECT_EQ(f.at(-6.0).Se, 0.0);  // below p4
  EXPECT_EQ(f.at(-6.0).C, 0.0);
  f.params(-1, {0.1, 0.4, -1.0, -4.0});
  EXPECT_EQ(f.at(-0.5).Se, 1.0);  // between p3 < 0 and 0
  EXPECT_EQ(f.at(-0.5).C, 0.0);
  f.params(-3, {0.1, 0.4, 1.0, 2.0});
  const SoilPoint p = f.at(-0.5);  // p3 psi < 1
  EXPECT_EQ(p.Se, 1.0);
  EXPECT_EQ(p.kr, 1.0);
  EXPECT_EQ(p.C, 0.0);
}

TEST(SoilCurves, TableBelowAboveAndOnARow) {
  SoilFixture f(3);
  auto& S = f.m.state.flow.SPP;
  const double rows[3][4] = {{0.2, 0.1, 0.01, -10.0}, {0.6, 0.3, 0.02, -2.0}, {1.0, 1.0, 0.0, 0.0}};
  for (int r = 1; r <= 3; ++r)
    for (int s = 1; s <= 4; ++s) S(r, 1, s) = rows[r - 1][s - 1];
  f.m.state.flow.KSP(1) = 1;
  struct Case {
    double h, Se, kr, C;
  } cases[] = {{-20.0, 0.2, 0.1, 0.01},
               {5.0, 1.0, 1.0, 0.0},
               {-2.0, 0.6, 0.3, 0.02},
               {-6.0, 0.4, 0.2, 0.015},
               {-1.0, 0.8, 0.65, 0.01}};
  for (const auto& c : cases) {
    const SoilPoint p = f.at(c.h);
    EXPECT_NEAR(p.Se, c.Se, 1e-15) << c.h;
    EXPECT_NEAR(p.kr, c.kr, 1e-15) << c.h;
    EXPECT_NEAR(p.C, c.C, 1e-15) << c.h;
    EXPECT_FALSE(p.saturated);
  }
}

// A head that is not a number passes both end tests of the table look-up
// and used to walk off the end of the table; an infinite head at a node
// would spread over the element's points.  Both stop, the node's head
// naming the node and the value.
TEST(SoilCurves, NonFiniteHeadsStopNamingNodeAndValue) {
  SoilFixture f(3);
  auto& S = f.m.state.flow.SPP;
  const double rows[3][4] = {{0.2, 0.1, 0.01, -10.0}, {0.6, 0.3, 0.02, -2.0}, {1.0, 1.0, 0.0, 0.0}};
  for (int r = 1; r <= 3; ++r)
    for (int s = 1; s <= 4; ++s) S(r, 1, s) = rows[r - 1][s - 1];
  f.m.state.flow.KSP(1) = 1;
  SoilPoint p;
  EXPECT_NE(stop_of([&] { soil_curve(f.m, 1, std::nan(""), p); }).message().find("material 1"),
            std::string::npos);
  const struct {
    double h;
    const char* shown;
  } cases[] = {{std::nan(""), "NaN"}, {-HUGE_VAL, "-Infinity"}, {HUGE_VAL, "+Infinity"}};
  for (const auto& c : cases) {
    auto& fl = f.m.state.flow;
    for (int i = 1; i <= f.m.gen.NNP; ++i) fl.H(i) = -1.0;
    fl.H(2) = c.h;
    const std::string msg = stop_of([&] { SPROP(f.m, fl.H); }).message();
    EXPECT_EQ(msg.substr(0, msg.find('\n')),
              std::string("ERROR! flow: pressure head at node 2 is ") + c.shown +
                  " at the soil-property look-up");
    // the second line names what may be changed: the time step and solver
    // of the general deck, the heads and soil properties of the flow deck
    EXPECT_NE(msg.find("\n It diverged; what may help: a smaller time step DELT"),
              std::string::npos)
        << msg;
    EXPECT_NE(msg.find("flow deck (its initial and boundary heads) and the soil properties"),
              std::string::npos)
        << msg;
  }
}

TEST(SoilProperties, ClogFloorAndPointsOfAQuadrilateral) {
  SoilFixture f(3);
  auto& S = f.m.state.flow.SPP;
  const double rows[3][4] = {
      {0.2, 0.001, 0.01, -10.0}, {0.6, 0.3, 0.02, -2.0}, {1.0, 1.0, 0.0, 0.0}};
  for (int r = 1; r <= 3; ++r)
    for (int s = 1; s <= 4; ++s) S(r, 1, s) = rows[r - 1][s - 1];
  f.m.state.flow.KSP(1) = 1;
  f.m.opt.CNSTKR = 0.01;
  f.m.state.flow.PROPF(11, 1) = 2.0;  // clogging exponent
  // one mineral of volume 0.5 per unit amount at every node
  f.m.gen.NOSP = 1;
  f.m.state.chem.ISCN(1, 1) = 4;
  f.m.state.chem.VOLMOL(1) = 0.5;
  auto& fl = f.m.state.flow;
  for (int i = 1; i <= f.m.gen.NNP; ++i) {
    f.m.state.chem.CMINER(i, 1) = 1.0;
    fl.H(i) = -20.0;  // below the table: Se 0.2, kr 0.001 floored to 0.01
  }
  fl.H(1) = -2.0;
  for (int k = 1; k <= 4; ++k) {
    fl.RHOM(k, 1) = 1.1;
    fl.AMUM(k, 1) = 0.9;
  }
  SPROP(f.m, fl.H);
  // point 1 at node 1 (h = -2): Se 0.6, u = 1 / 1.3
  const double u1 = 1.0 / (1.0 + 0.6 * 0.5);
  EXPECT_DOUBLE_EQ(fl.EFFPOR(1, 1), 0.3 * u1);
  EXPECT_DOUBLE_EQ(fl.TH(1, 1), 0.6 * 0.3 * u1);
  EXPECT_DOUBLE_EQ(fl.THPR(1, 1), 0.6 * 0.4 * u1);
  EXPECT_DOUBLE_EQ(fl.DTH(1, 1), 0.02 * 0.3 * u1);
  EXPECT_DOUBLE_EQ(fl.AKHC(2, 1, 1), 3.0 * 0.3 * 1.1 / 0.9 * u1 * u1);
  // point 2: floor on kr, Se untouched
  const double u2 = 1.0 / (1.0 + 0.2 * 0.5);
  EXPECT_DOUBLE_EQ(fl.TH(2, 1), 0.2 * 0.3 * u2);
  EXPECT_DOUBLE_EQ(fl.AKRHC(2, 1), 0.01 * 1.1 * 1.1 / 0.9 * u2 * u2);
  EXPECT_DOUBLE_EQ(fl.AKHC(1, 2, 1), 2.0 * 0.01 * 1.1 / 0.9 * u2 * u2);
}

TEST(SoilProperties, ClogExponentNeedsAnEleventhRow) {
  SoilFixture f;
  f.m.maxima.MXPRPF = 10;
  f.m.state.flow.PROPF(11, 1) = 5.0;  // beyond the table as declared: not read
  EXPECT_EQ(clogging_exponent(f.m, 1), 0.0);
  f.m.maxima.MXPRPF = 11;
  EXPECT_EQ(clogging_exponent(f.m, 1), 5.0);
}

TEST(SoilProperties, GravityDerivativeMatchesTheCoefficient) {
  SoilFixture f;
  f.params(-5, {0.0, 0.0, 2.0, 1.0});
  auto& fl = f.m.state.flow;
  for (int i = 1; i <= f.m.gen.NNP; ++i) fl.H(i) = -1.0 - 0.1 * i;
  fl.H(2) = 0.0;
  for (int e = 1; e <= f.m.gen.NEL; ++e)
    for (int k = 1; k <= 4; ++k) {
      fl.RHOM(k, e) = 1.0;
      fl.AMUM(k, e) = 1.0;
    }
  SPROP(f.m, fl.H);
  SPROPLT(f.m, fl.H, 1.0E-4);
  EXPECT_EQ(fl.AKRHCPT(4, 1), 0.0);  // node 2 saturated
  // W at the unperturbed head equals AKRHC bit for bit: DHREL = 0 and the
  // offset alone would still differ, so compare with the analytic slope.
  const double h = fl.H(1);
  SoilPoint p;
  soil_curve(f.m, 1, h, p);
  EXPECT_EQ(gravity_coefficient(p.kr, 1.0, 1.0, 1.0), fl.AKRHC(1, 1));
  const double d = 1e-6;
  SoilPoint a, b;
  soil_curve(f.m, 1, h + d, a);
  soil_curve(f.m, 1, h - d, b);
  EXPECT_NEAR(fl.AKRHCPT(1, 1), (a.kr - b.kr) / (2 * d), 1e-3 * std::abs(fl.AKRHCPT(1, 1)));
  // a floored perturbed kr gives 0
  f.m.opt.CNSTKR = 1.0;
  SPROPLT(f.m, fl.H, 1.0E-4);
  EXPECT_EQ(fl.AKRHCPT(1, 1), 0.0);
}

TEST(FluidRatios, ReferenceStateOnBothElementKinds) {
  FlowFixture f;
  auto& fl = f.m.state.flow;
  fl.PROPF(2, 1) = 4.0E-6;
  f.m.state.heat.PROPT(7, 1) = 2.0E-4;
  for (int i = 1; i <= f.m.gen.NNP; ++i) {
    fl.H(i) = 3.0;
    f.m.state.work.HO(i) = 3.0;
    f.m.state.heat.TR(i) = 290.0;
    f.m.state.heat.TRO(i) = 290.0;
  }
  f.m.geometry.IE(2, 4) = 0;  // element 2 a triangle
  fl.RHOM(4, 2) = -7.0;
  for (int IQUAD : {11, 0}) {
    f.m.opt.IQUAD = IQUAD;
    RHOMU0(f.m, 1, f.m.state.chem.C, fl.H, fl.RHOM, fl.AMUM, fl.RHO);
    for (int g = 1; g <= 4; ++g) {
      EXPECT_EQ(fl.RHOM(g, 1), 1.0);
      EXPECT_EQ(fl.AMUM(g, 1), 1.0);
      if (IQUAD == 11) {
        EXPECT_EQ(fl.RHO(g, 1), 1000.0);
      } else {  // a sum of four weighted values at the Gauss points
        EXPECT_DOUBLE_EQ(fl.RHO(g, 1), 1000.0);
      }
    }
    for (int g = 1; g <= 3; ++g) {
      EXPECT_EQ(fl.RHOM(g, 2), 1.0000000000000009);
      EXPECT_EQ(fl.AMUM(g, 2), 1.0000000000000009);
    }
    EXPECT_EQ(fl.RHOM(4, 2), -7.0);  // slot 4 of a triangle kept
  }
}

TEST(FluidRatios, LinearisedDensityAndItsSingularStep) {
  const double rho0 = 1000.0, beta = 1.0E-4, aT = 2.0E-4;
  // slopes by forward differences at the state, expansion about the reference
  const double h = -3.0, T = 300.0, T0 = 290.0, h0 = 0.0;
  const double r = RHOHT(rho0, beta, aT, T, T0, h, h0);
  const double rb = DENSITY(rho0, beta, aT, T, T0, h, h0);
  EXPECT_NEAR(r, rho0 + (-aT * rb) * (T - T0) + (beta * rb) * (h - h0), 1e-5);
  EXPECT_EQ(RHOHT(rho0, 0.0, 0.0, T, T0, h, h0), rho0);
  // at exactly -1e-7 the relative step vanishes: the analytic slope, finite
  const double s = RHOHT(rho0, beta, aT, -1.0E-7, T0, -1.0E-7, h0);
  EXPECT_TRUE(std::isfinite(s));
  const double sb = DENSITY(rho0, beta, aT, -1.0E-7, T0, -1.0E-7, h0);
  EXPECT_NEAR(s, rho0 + (-aT * sb) * (-1.0E-7 - T0) + (beta * sb) * (-1.0E-7), 1e-9 * rho0);
}

TEST(FluidRatios, SoluteTermsByComponent) {
  FlowFixture f;
  auto& fl = f.m.state.flow;
  auto& ch = f.m.state.chem;
  f.m.gen.NOCM = 2;
  f.m.gen.LNH = 1;                 // species 1 is H+
  f.m.reaction_numerics.LNOH = 2;  // species 2 is OH-
  ch.ISCMI(1) = 1;
  ch.ISCMI(2) = 3;
  ch.WTMOL(2) = 17.0;
  ch.WTMOL(3) = 100.0;
  ch.AMUWT(1) = 0.01;
  ch.AMUWT(3) = 0.002;
  for (int i = 1; i <= f.m.gen.NNP; ++i) {
    ch.C(i, 1) = -0.5;  // negative proton total counted as hydroxide
    ch.C(i, 2) = 0.3;
  }
  RHOMU0(f.m, 1, ch.C, fl.H, fl.RHOM, fl.AMUM, fl.RHO);
  const double rho = 1000.0 + 0.5 * 17.0 + 0.3 * 100.0;
  const double mu = 1.0 + 0.5 * 17.0 * 0.01 + 0.002 * 0.3 * 100.0;
  EXPECT_DOUBLE_EQ(fl.RHO(1, 1), rho);
  EXPECT_DOUBLE_EQ(fl.AMUM(1, 1), mu);
  RHOMU0(f.m, 0, ch.C, fl.H, fl.RHOM, fl.AMUM, fl.RHO);  // solutes off
  EXPECT_EQ(fl.RHO(1, 1), 1000.0);
  EXPECT_EQ(fl.AMUM(1, 1), 1.0);
}

}  // namespace
}  // namespace qwm::testing
