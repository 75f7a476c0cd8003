// The Lagrangian-Eulerian heat step: tracking velocity, Lagrangian values
// and whole transient steps through the registered driver with the real
// backward tracking.
#include <gtest/gtest.h>

#include <cmath>

#include "flow/velocity/velocity.hpp"
#include "heat_fixture.hpp"
#include "tracking/tracking.hpp"

namespace qwm {
namespace {

using namespace qwm::testing;

// The Lagrangian form on the strip: W = 0.5, step 0.1, tracking work mesh
// of 2 x 2 sub-elements with constant velocity along each sub-step.
void lagrangian(HeatFixture& f, double lambda) {
  f.m.opt.LGRNT = 1;
  f.m.opt.KSS = 1;
  f.m.opt.W = 0.5;
  f.m.opt.DELT = 0.1;
  f.m.opt.IDTI = 1;
  f.m.opt.TRKPT = 2;
  f.m.st.heat.PROPT(5, 1) = f.m.st.heat.PROPT(6, 1) = lambda;
  f.m.addon.nsexw.NSEXW(1) = f.m.addon.nsexw.NSEXW(2) = 2;
  ADVWRK(f.m, 2);
}

// Thermal tracking velocity Cw rho q / (Cw rho theta + rho_b c_s).
TEST(HeatLagrangian, TrackingVelocity) {
  const struct {
    double theta, rbcs, want;
  } cases[] = {{0.3, 0.7, 2.0 * 1.5 / (2.0 * 0.3 + 0.7)},
               {0.0, 0.7, 2.0 * 1.5 / 0.7},
               {0.3, 0.0, 1.5 / 0.3},  // pore velocity
               {0.0, 0.0, 0.0}};       // no capacity: no motion, not inf
  for (const auto& c : cases) {
    RArr1 rhob(1), rho(1), thn(1), cs(1);
    RArr2 v(1, 2), vt(1, 2);
    rhob(1) = 1.0;
    rho(1) = 1.0;
    thn(1) = c.theta;
    cs(1) = c.rbcs;
    v(1, 1) = 1.5;
    v(1, 2) = -1.5;
    LANGVT(rhob, rho, thn, cs, v, vt, 1, 2.0);
    EXPECT_DOUBLE_EQ(vt(1, 1), c.want) << c.theta << " " << c.rbcs;
    EXPECT_DOUBLE_EQ(vt(1, 2), -c.want);
  }
}

// A uniform tracked temperature T0 without sources: no net conduction
// (column 2 is 0) and column 1 is T0 C / tau (the lumped measures of the
// strip are the integrals of the shape functions).
TEST(HeatLagrangian, UniformTemperatureValues) {
  for (Strip k : {Strip::quads, Strip::triangles, Strip::mixed}) {
    HeatFixture f(4, k, 0.0, 1.0, 0.5, 0.1);
    lagrangian(f, 0.1);
    auto& DTI = f.m.st.chem.DTI;
    for (int i = 1; i <= f.m.gen.NNP; ++i) {
      f.m.st.heat.TRS(i) = 3.0;
      DTI(i, 1) = 1.0 / 0.1;
    }
    auto& fl = f.m.st.flow;
    DISPT(fl.VXZ, fl.VXZP, fl.TH, fl.THP, f.m.st.chem.PROP, f.m.st.heat.PROPT, 0.5, 1, fl.RHON,
          f.m.st.heat.AKTC, f.m.mesh.IE, f.m.gen.NEL, 0, 1.0);
    HeatArrays a = f.arrays();
    TASEMB_LGRN(f.settings(), a);
    for (int i = 1; i <= f.m.gen.NNP; ++i) {
      EXPECT_NEAR(f.m.st.chem.RLGRNP(i, 1, 1), 3.0 / 0.1, 1e-12) << i;
      EXPECT_NEAR(f.m.st.chem.RLGRNP(i, 2, 1), 0.0, 1e-12) << i;
    }
  }
}

// Axisymmetric section reaching the axis, nodal rule: the axis nodes take
// the element sums without the radius factor, as their lumped weight does,
// so a uniform field gives T0 C / tau there too (not 0 / 0).
TEST(HeatLagrangian, AxisNodesOfAnAxisymmetricSection) {
  for (Strip k : {Strip::quads, Strip::triangles}) {
    HeatFixture f(4, k, 0.0, 1.0, 0.5, 0.1);
    lagrangian(f, 0.1);
    f.m.geo.CYLIND = 1.0;
    f.m.opt.IQUAD = f.m.opt.IQUARF = 11;
    NODVA5(f.m, f.m.st.mesh.AUNIT);
    for (int i = 1; i <= f.m.gen.NNP; ++i) {
      f.m.st.heat.TRS(i) = 3.0;
      f.m.st.chem.DTI(i, 1) = 1.0 / 0.1;
    }
    HeatArrays a = f.arrays();
    TASEMB_LGRN(f.settings(), a);
    for (int i = 1; i <= f.m.gen.NNP; ++i) {
      EXPECT_NEAR(f.m.st.chem.RLGRNP(i, 1, 1), 3.0 / 0.1, 1e-12) << i;
      EXPECT_NEAR(f.m.st.chem.RLGRNP(i, 2, 1), 0.0, 1e-12) << i;
    }
  }
}

// Linear temperature, uniform velocity, no conduction: the new temperature
// is the old one at x - v dt at every node past the inflow column, within
// the range of the old values.  The first step a run executes (step 1, or
// step 6 after a restart) tracks with the whole new tracking velocity.
TEST(HeatLagrangian, LinearProfileIsCarried) {
  for (Strip k : {Strip::quads, Strip::triangles, Strip::mixed})
    for (int first : {1, 6}) {
      HeatFixture f(10, k, 0.0, 1.0, 1.0, 0.0);
      lagrangian(f, 0.0);
      auto T = [](double x) { return 2.0 + 3.0 * x; };
      auto& h = f.m.st.heat;
      for (int i = 1; i <= f.m.gen.NNP; ++i) h.TR(i) = h.TRP(i) = T(f.x(i));
      f.variable_side(1, 1, T(-0.1));
      HeatRun r(f);
      r.step_number = first - 1;
      r.step();
      for (int i = 1; i <= f.m.gen.NNP; ++i) {
        EXPECT_NEAR(f.m.st.flow.VAVG(i, 1), 1.0, 1e-15);
        if (f.x(i) > 0.0) {
          EXPECT_NEAR(h.TR(i), T(f.x(i) - 0.1), 1e-12) << i << " first " << first;
          EXPECT_GE(h.TRS(i), T(0.0) - 1e-12);
          EXPECT_LE(h.TRS(i), T(1.0) + 1e-12);
        }
      }
      // The next step averages the new and the previous tracking velocity.
      for (int i = 1; i <= f.m.gen.NNP; ++i) f.m.st.flow.VXZ(i, 1) = 3.0;
      h.VTRKTP = h.VTRKT;
      r.step();
      EXPECT_NEAR(f.m.st.flow.VAVG(3, 1), 2.0, 1e-15);
    }
}

// Uniform heat of reaction H at rest: every node cools by theta H dt / C per
// step, whatever the conduction.
TEST(HeatLagrangian, UniformReactionHeat) {
  HeatFixture f(4, Strip::mixed, 0.0, 1.0, 0.0, 0.2);
  lagrangian(f, 0.2);
  auto& h = f.m.st.heat;
  for (int i = 1; i <= f.m.gen.NNP; ++i) {
    h.TR(i) = h.TRP(i) = 5.0;
    f.m.addon.rtenthp.RTENTHP(i) = 2.0;
  }
  HeatRun r(f);
  for (int s = 1; s <= 3; ++s) {
    r.step();
    for (int i = 1; i <= f.m.gen.NNP; ++i)
      EXPECT_NEAR(h.TR(i), 5.0 - s * 0.3 * 2.0 * 0.1, 1e-12) << s << " " << i;
  }
}

// A source injecting at the resident temperature Ts on every element keeps
// Ts (W = 0.5): the source heat counts once.  The arrival values are those
// of the nodes themselves (no motion), set by a stand-in for the tracking.
TEST(HeatLagrangian, SourceAtResidentTemperatureKeepsIt) {
  HeatFixture f(2, Strip::quads, 0.0, 1.0, 0.0, 0.1);
  lagrangian(f, 0.1);
  auto& h = f.m.st.heat;
  auto& c = f.m.st.chem;
  for (int i = 1; i <= f.m.gen.NNP; ++i) h.TR(i) = h.TRP(i) = h.TRS(i) = 4.0;
  for (int e = 1; e <= f.m.gen.NEL; ++e) {
    c.LES(e) = e;
    c.ISTYP(e, 2) = 1;
    h.LEST(e) = e;
    h.ISTYPT(e) = 1;
  }
  c.SOS(1, 2) = 0.7;
  c.SOS(1, 3) = 1.1;
  h.SOST(1) = 4.0;
  auto& fl = f.m.st.flow;
  DISPT(fl.VXZ, fl.VXZP, fl.TH, fl.THP, c.PROP, h.PROPT, 0.5, 1, fl.RHON, h.AKTC, f.m.mesh.IE,
        f.m.gen.NEL, 0, 1.0);
  HeatSettings s = f.settings();
  s.NSELC = s.NSELT = f.m.gen.NEL;
  HeatArrays a = f.arrays();
  SolverWork work;
  work.allocate(f.m.mx.MAXNP, f.m.mx.MXJBD);
  NoIterationRecord record;
  SolverSinks sinks{f.m.con(), f.m.unit(1095), record, nullptr};
  HeatSolver solver{SolverDeck{}, work, sinks, f.m.st.mesh.NT, f.m.st.mesh.ND};
  HeatTracking tracking;
  tracking.carried.allocate(f.m.mx.MAXNP);
  tracking.tracked.allocate(f.m.mx.MAXNP);
  tracking.track = [](const RArr1& carried, RArr1& tracked) { tracked = carried; };
  tracking.interpolate = [](int) {};
  HEATT(s, a, solver, tracking, 1e-12, true, 0);
  for (int i = 1; i <= f.m.gen.NNP; ++i) EXPECT_NEAR(h.TR(i), 4.0, 1e-12) << i;
}

}  // namespace
}  // namespace qwm

namespace qwm {
namespace {

using namespace qwm::testing;

// Case b in the Lagrangian form: variable inflow T0 = 1 at x = 0, Dirichlet
// T1 = 2 at x = 1, Pe = 10, run by transient steps (Courant number 1/2,
// tracked times kept: IDTI = 1) to the steady state: within 2e-2 of
// T0 + (T1 - T0) exp(Pe (x - 1)).
TEST(HeatLagrangian, InflowAgainstOutflowDirichletBySteps) {
  for (Strip k : {Strip::quads, Strip::mixed}) {
    HeatFixture f(40, k, 0.0, 1.0, 1.0, 0.1);
    lagrangian(f, 0.1);
    f.m.opt.DELT = 0.0125;
    f.variable_side(1, 1, 1.0);
    f.dirichlet(f.ncol, 1, 2.0);
    auto& h = f.m.st.heat;
    for (int i = 1; i <= f.m.gen.NNP; ++i) h.TR(i) = h.TRP(i) = 1.0;
    HeatRun r(f);
    for (int s = 0; s < 400; ++s) r.step();
    EXPECT_LT(f.max_error([](double x) { return 1.0 + std::exp(10.0 * (x - 1.0)); }), 2e-2)
        << (k == Strip::quads ? "quads" : "mixed");
  }
}

}  // namespace
}  // namespace qwm
