// Heat solves on a strip one element high against closed-form solutions:
// rho Cw = 1, theta = 0.3, rho_b c_m = 0.7 (C = 1).  Bounds on the largest
// nodal error.
#include <gtest/gtest.h>

#include <cmath>

#include "heat_fixture.hpp"
#include "setup/state/heat.hpp"
#include "setup/state/mesh.hpp"

namespace qwm {
namespace {

using namespace qwm::testing;

const char* name(Strip k) {
  return k == Strip::quads ? "quads" : (k == Strip::triangles ? "triangles" : "mixed");
}

// a. Steady conduction between two Dirichlet temperatures is exact; also
// with the iterative solvers and in both storages.
TEST(HeatClosedForm, SteadyConductionIsExact) {
  for (Strip k : {Strip::quads, Strip::triangles, Strip::mixed})
    for (int lgrnt : {-1, 0})
      for (int ipnts : {-1, 0, 1, 2, 3, 4, 5}) {
        HeatFixture f(8, k);
        f.m.opt.LGRNT = lgrnt;
        f.m.opt.IPNTS = ipnts;
        f.dirichlet(1, 1, 3.0);
        f.dirichlet(f.ncol, 2, 5.0);
        HeatRun r(f);
        r.steady();
        EXPECT_LT(f.max_error([](double x) { return 3.0 + 2.0 * x; }), 1e-10)
            << name(k) << " LGRNT " << lgrnt << " IPNTS " << ipnts;
      }
}

// b. Steady advection-conduction, variable inflow T0 = 1 at x = 0 and
// Dirichlet T1 = 2 at x = 1: T = T0 + (T1 - T0) exp(Pe (x - 1)), Pe = 10.
TEST(HeatClosedForm, SteadyInflowAgainstOutflowDirichlet) {
  auto exact = [](double x) { return 1.0 + std::exp(10.0 * (x - 1.0)); };
  for (Strip k : {Strip::quads, Strip::triangles, Strip::mixed})
    for (int lgrnt : {-1, 0}) {
      double err[2];
      for (int r = 0; r < 2; ++r) {
        HeatFixture f(r == 0 ? 40 : 80, k, 0.0, 1.0, 1.0, 0.1);
        f.m.opt.LGRNT = lgrnt;
        f.variable_side(1, 1, 1.0);
        f.dirichlet(f.ncol, 1, 2.0);
        HeatRun run(f);
        run.steady();
        err[r] = f.max_error(exact);
      }
      EXPECT_LT(err[0], 3e-3) << name(k) << " LGRNT " << lgrnt;
      EXPECT_GT(err[0] / err[1], 3.5) << name(k) << " LGRNT " << lgrnt;
    }
}

// c. Dirichlet T0 at x = 0, free outflow at x = 1, uniform load S (the heat
// of reaction -S / theta): T = T0 + S x - S lambda (exp((x - 1) / lambda) -
// exp(-Pe)); S = 0 keeps T0 exactly.
void load_strip(HeatFixture& f, double T0, double S) {
  f.dirichlet(1, 1, T0);
  f.variable_side(f.ncol, 1, 0.0);
  for (int i = 1; i <= f.m.gen.NNP; ++i) f.m.addon.rtenthp.RTENTHP(i) = -S / 0.3;
}

TEST(HeatClosedForm, SteadyLoadWithFreeOutflow) {
  auto exact = [](double x) {
    return 1.0 + x - 0.1 * (std::exp((x - 1.0) / 0.1) - std::exp(-10.0));
  };
  const double bound[] = {2.5e-4, 4e-4, 4e-4};
  int kind = 0;
  for (Strip k : {Strip::quads, Strip::triangles, Strip::mixed}) {
    for (int lgrnt : {-1, 0}) {
      HeatFixture f(40, k, 0.0, 1.0, 1.0, 0.1);
      f.m.opt.LGRNT = lgrnt;
      load_strip(f, 1.0, 1.0);
      HeatRun r(f);
      r.steady();
      EXPECT_LT(f.max_error(exact), bound[kind]) << name(k) << " LGRNT " << lgrnt;

      HeatFixture g(10, k, 0.0, 1.0, 1.0, 0.1);
      g.m.opt.LGRNT = lgrnt;
      load_strip(g, 1.5, 0.0);
      HeatRun rg(g);
      rg.steady();
      EXPECT_LT(g.max_error([](double) { return 1.5; }), 1e-12) << name(k);
    }
    ++kind;
  }
}

// d. Axisymmetric conduction between r = 1 and r = 2:
// T = Ta + (Tb - Ta) ln r / ln 2.
TEST(HeatClosedForm, AxisymmetricConduction) {
  for (Strip k : {Strip::quads, Strip::triangles, Strip::mixed}) {
    HeatFixture f(10, k, 1.0, 1.0, 0.0, 0.1);
    f.m.tilt.CYLIND = 1.0;
    f.dirichlet(1, 1, 0.0);
    f.dirichlet(f.ncol, 2, 1.0);
    HeatRun r(f);
    r.steady();
    EXPECT_LT(f.max_error([](double x) { return std::log(x) / std::log(2.0); }), 2e-4) << name(k);
  }
}

// e, f. Transient: T = 0, T(0, t) = 1, W = 0.5.  Without flow erfc(x / 2
// sqrt(kappa t)); with v = 1 the Ogata-Banks solution (free outflow at the
// far end).
TEST(HeatClosedForm, TransientDiffusionAndAdvection) {
  const struct {
    double v, length, dt;
    int n, steps;
    double bound;
  } cases[] = {{0.0, 1.0, 0.01, 50, 100, 2.5e-3}, {1.0, 1.5, 0.005, 150, 100, 6e-3}};
  for (const auto& c : cases)
    for (Strip k : {Strip::quads, Strip::triangles})
      for (int lgrnt : {-1, 0}) {
        HeatFixture f(c.n, k, 0.0, c.length, c.v, 0.01);
        f.m.opt.LGRNT = lgrnt;
        f.m.opt.W = 0.5;
        f.m.opt.DELT = c.dt;
        f.dirichlet(1, 1, 1.0);
        if (c.v > 0.0) f.variable_side(f.ncol, 1, 0.0);
        HeatRun r(f);
        for (int s = 0; s < c.steps; ++s) r.step();
        const double t = c.steps * c.dt, D = 0.01, v = c.v;
        auto exact = [&](double x) {
          const double a = 0.5 * std::erfc((x - v * t) / (2.0 * std::sqrt(D * t)));
          if (v == 0.0) return 2.0 * a;
          return a + 0.5 * std::exp(v * x / D) * std::erfc((x + v * t) / (2.0 * std::sqrt(D * t)));
        };
        EXPECT_LT(f.max_error(exact), c.bound) << "v " << v << " " << name(k) << " " << lgrnt;
      }
}

// g. The steady solve is the long-time limit of the transient steps.
TEST(HeatClosedForm, SteadyIsLongTimeLimit) {
  for (int problem = 0; problem < 2; ++problem)
    for (int lgrnt : {-1, 0}) {
      RArr1 steady;
      for (int transient = 0; transient < 2; ++transient) {
        HeatFixture f(20, Strip::mixed, 0.0, 1.0, 1.0, 0.1);
        f.m.opt.LGRNT = lgrnt;
        if (problem == 0) {
          f.variable_side(1, 1, 1.0);
          f.dirichlet(f.ncol, 1, 2.0);
        } else {
          load_strip(f, 1.0, 1.0);
        }
        HeatRun r(f);
        if (transient == 0) {
          r.steady();
          steady = f.m.state.heat.TR;
          continue;
        }
        f.m.opt.W = 1.0;
        f.m.opt.DELT = 1e4;
        for (int s = 0; s < 6; ++s) r.step();
        for (int i = 1; i <= f.m.gen.NNP; ++i)
          EXPECT_NEAR(f.m.state.heat.TR(i), steady(i), 1e-8) << problem << " " << lgrnt << " " << i;
      }
    }
}

// Closed boundaries, no flow or source: the lumped heat content is kept.
TEST(HeatClosedForm, ClosedStripKeepsHeat) {
  for (Strip k : {Strip::quads, Strip::triangles, Strip::mixed})
    for (int lgrnt : {-1, 0})
      for (int lump : {0, 1}) {
        HeatFixture f(12, k, 0.0, 1.0, 0.0, 0.05);
        f.m.opt.LGRNT = lgrnt;
        f.m.opt.ILUMP = lump;
        f.m.opt.W = 0.5;
        f.m.opt.DELT = 0.1;
        auto& h = f.m.state.heat;
        for (int i = 1; i <= f.m.gen.NNP; ++i) h.TR(i) = h.TRP(i) = std::sin(3.0 * i) + 2.0;
        auto content = [&] {
          // sum_i sum_j QA_ij T_j: the unit capacity times the lumped measures
          double c = 0.0;
          for (int i = 1; i <= f.m.gen.NNP; ++i) c += f.m.state.mesh.AUNIT(i) * h.TR(i);
          return c;
        };
        const double before = content();
        HeatRun r(f);
        for (int s = 0; s < 5; ++s) r.step();
        EXPECT_NEAR(content(), before, 1e-12) << name(k) << " " << lgrnt << " " << lump;
      }
}

}  // namespace
}  // namespace qwm
