// Heat solves on a strip one element high against closed-form solutions:
// rho Cw = 1, theta = 0.3, rho_b c_m = 0.7 (C = 1).  Bounds on the largest
// nodal error.
#include <gtest/gtest.h>

#include <cmath>

#include "heat_fixture.hpp"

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

}  // namespace
}  // namespace qwm
