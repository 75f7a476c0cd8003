// The Lagrangian-Eulerian heat step: tracking velocity, Lagrangian values
// and whole transient steps through the registered driver with the real
// backward tracking.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "flow/velocity/velocity.hpp"
#include "heat_fixture.hpp"
#include "third_type_inlet.hpp"
#include "tracking/tracking.hpp"
#include "setup/state/heat.hpp"
#include "setup/state/mesh.hpp"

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
  f.m.state.heat.PROPT(5, 1) = f.m.state.heat.PROPT(6, 1) = lambda;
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
    auto& DTI = f.m.state.chem.DTI;
    for (int i = 1; i <= f.m.gen.NNP; ++i) {
      f.m.state.heat.TRS(i) = 3.0;
      DTI(i, 1) = 1.0 / 0.1;
    }
    auto& fl = f.m.state.flow;
    DISPT(fl.VXZ, fl.VXZP, fl.TH, fl.THP, f.m.state.chem.PROP, f.m.state.heat.PROPT, 0.5, 1,
          fl.RHON, f.m.state.heat.AKTC, f.m.geometry.IE, f.m.gen.NEL, 0, 1.0);
    HeatArrays a = f.arrays();
    TASEMB_LGRN(f.settings(), a);
    for (int i = 1; i <= f.m.gen.NNP; ++i) {
      EXPECT_NEAR(f.m.state.chem.RLGRNP(i, 1, 1), 3.0 / 0.1, 1e-12) << i;
      EXPECT_NEAR(f.m.state.chem.RLGRNP(i, 2, 1), 0.0, 1e-12) << i;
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
    f.m.tilt.CYLIND = 1.0;
    f.m.opt.IQUAD = f.m.opt.IQUARF = 11;
    NODVA5(f.m, f.m.state.mesh.AUNIT);
    for (int i = 1; i <= f.m.gen.NNP; ++i) {
      f.m.state.heat.TRS(i) = 3.0;
      f.m.state.chem.DTI(i, 1) = 1.0 / 0.1;
    }
    HeatArrays a = f.arrays();
    TASEMB_LGRN(f.settings(), a);
    for (int i = 1; i <= f.m.gen.NNP; ++i) {
      EXPECT_NEAR(f.m.state.chem.RLGRNP(i, 1, 1), 3.0 / 0.1, 1e-12) << i;
      EXPECT_NEAR(f.m.state.chem.RLGRNP(i, 2, 1), 0.0, 1e-12) << i;
    }
  }
}

// Linear temperature, uniform velocity, no conduction, the inflow column
// held at its temperature (Dirichlet; a variable inlet is a flux condition,
// whose new value is not the carried one): the new temperature is the old
// one at x - v dt at every node past the inflow column, within the range of
// the old values.  The first step a run executes (step 1, or step 6 after a
// restart) tracks with the whole new tracking velocity.
TEST(HeatLagrangian, LinearProfileIsCarried) {
  for (Strip k : {Strip::quads, Strip::triangles, Strip::mixed})
    for (int first : {1, 6}) {
      HeatFixture f(10, k, 0.0, 1.0, 1.0, 0.0);
      lagrangian(f, 0.0);
      auto T = [](double x) { return 2.0 + 3.0 * x; };
      auto& h = f.m.state.heat;
      for (int i = 1; i <= f.m.gen.NNP; ++i) h.TR(i) = h.TRP(i) = T(f.x(i));
      f.dirichlet(1, 1, T(0.0));
      HeatRun r(f);
      r.step_number = first - 1;
      r.step();
      for (int i = 1; i <= f.m.gen.NNP; ++i) {
        EXPECT_NEAR(f.m.state.flow.VAVG(i, 1), 1.0, 1e-15);
        if (f.x(i) > 0.0) {
          EXPECT_NEAR(h.TR(i), T(f.x(i) - 0.1), 1e-12) << i << " first " << first;
          EXPECT_GE(h.TRS(i), T(0.0) - 1e-12);
          EXPECT_LE(h.TRS(i), T(1.0) + 1e-12);
        }
      }
      // The next step averages the new and the previous tracking velocity.
      for (int i = 1; i <= f.m.gen.NNP; ++i) f.m.state.flow.VXZ(i, 1) = 3.0;
      h.VTRKTP = h.VTRKT;
      r.step();
      EXPECT_NEAR(f.m.state.flow.VAVG(3, 1), 2.0, 1e-15);
    }
}

// Uniform heat of reaction H at rest: every node cools by theta H dt / C per
// step, whatever the conduction.
TEST(HeatLagrangian, UniformReactionHeat) {
  HeatFixture f(4, Strip::mixed, 0.0, 1.0, 0.0, 0.2);
  lagrangian(f, 0.2);
  auto& h = f.m.state.heat;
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
  auto& h = f.m.state.heat;
  auto& c = f.m.state.chem;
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
  auto& fl = f.m.state.flow;
  DISPT(fl.VXZ, fl.VXZP, fl.TH, fl.THP, c.PROP, h.PROPT, 0.5, 1, fl.RHON, h.AKTC, f.m.geometry.IE,
        f.m.gen.NEL, 0, 1.0);
  HeatSettings s = f.settings();
  s.NSELC = s.NSELT = f.m.gen.NEL;
  HeatArrays a = f.arrays();
  SolverWork work;
  work.allocate(f.m.maxima.MAXNP, f.m.maxima.MXJBD);
  NoIterationRecord record;
  SolverSinks sinks{f.m.con(), f.m.unit(1095), record, nullptr};
  HeatSolver solver{SolverDeck{}, work, sinks, f.m.state.mesh.NT, f.m.state.mesh.ND};
  HeatTracking tracking;
  tracking.carried.allocate(f.m.maxima.MAXNP);
  tracking.tracked.allocate(f.m.maxima.MAXNP);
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
    auto& h = f.m.state.heat;
    for (int i = 1; i <= f.m.gen.NNP; ++i) h.TR(i) = h.TRP(i) = 1.0;
    HeatRun r(f);
    for (int s = 0; s < 400; ++s) r.step();
    EXPECT_LT(f.max_error([](double x) { return 1.0 + std::exp(10.0 * (x - 1.0)); }), 2e-2)
        << (k == Strip::quads ? "quads" : "mixed");
  }
}

}  // namespace
}  // namespace qwm

namespace qwm {
namespace {

using namespace qwm::testing;

// Growth per step of max|T(n+1) - T(n)| on the strip of
// InflowAgainstOutflowDirichletBySteps (40 cells, v = 1, Pe = 10, variable
// inflow T0 = 1 at x = 0, Dirichlet 2 at x = 1), started from the steady
// answer with 2 % noise: the geometric mean of the change's ratio over
// `steps` steps (infinity when the run leaves the finite numbers).
struct StripCase {
  double courant;
  int IDTI, IQUAD, ILEBF;
  double W;
};

// 600 steps; fewer under the sanitizers, still enough for a growth of a few
// per cent per step to show.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kStripSteps = 150;
#else
constexpr int kStripSteps = 600;
#endif

double heat_strip_growth(const StripCase& c, int steps) {
  HeatFixture f(40, Strip::quads, 0.0, 1.0, 1.0, 0.1);
  lagrangian(f, 0.1);
  f.m.opt.W = c.W;
  f.m.opt.IDTI = c.IDTI;
  f.m.opt.IQUAD = c.IQUAD;
  f.m.opt.ILEBF = c.ILEBF;
  f.m.opt.DELT = c.courant * f.h;  // thermal tracking velocity 1
  f.variable_side(1, 1, 1.0);
  f.dirichlet(f.ncol, 1, 2.0);
  auto& h = f.m.state.heat;
  unsigned seed = 12345u;
  for (int i = 1; i <= f.m.gen.NNP; ++i) {
    seed = seed * 1103515245u + 12345u;
    const double noise = 0.02 * (static_cast<double>((seed >> 8) % 2001u) / 1000.0 - 1.0);
    h.TR(i) = h.TRP(i) = (1.0 + std::exp(10.0 * (f.x(i) - 1.0))) * (1.0 + noise);
  }
  HeatRun r(f);
  double first = 0.0, last = 0.0;
  std::vector<double> old(static_cast<std::size_t>(f.m.gen.NNP));
  for (int s = 1; s <= steps; ++s) {
    for (int i = 1; i <= f.m.gen.NNP; ++i) old[static_cast<std::size_t>(i - 1)] = h.TRP(i);
    r.step();
    double d = 0.0;
    for (int i = 1; i <= f.m.gen.NNP; ++i) {
      const double di = std::abs(h.TR(i) - old[static_cast<std::size_t>(i - 1)]);
      d = std::isfinite(di) ? std::max(d, di) : INFINITY;
    }
    if (!std::isfinite(d)) return INFINITY;
    if (s == 1) first = d;
    last = d;
  }
  return std::pow(last / first, 1.0 / (steps - 1));
}

// The variable inlet is a flux condition in the Lagrangian form too: no
// Courant number, time rule, quadrature or boundary-row form lets the
// inflow rows amplify a disturbance.  With a variable side's inflow node
// started from the incoming value with a tracked time of 1.0E30 the strip
// grew by up to 2.21 per step at IDTI 0 (0.98/1.10/1.85/2.08/2.11/2.21/
// 2.18/2.00 at Courant 0.25/0.5/0.9/1/1.5/2/4/8).
TEST(HeatLagrangian, VariableInletStripIsStableAtEveryCourantNumber) {
  const double courants[] = {0.25, 0.5, 0.9, 0.95, 0.98, 1.0, 1.02, 1.5, 2.0, 4.0, 8.0};
  std::string table;
  double worst = 0.0;
  for (double W : {0.5, 1.0})
    for (int ILEBF : {0, 1})
      for (int IQUAD : {11, 2})
        for (int IDTI : {0, 1}) {
          char line[160];
          std::snprintf(line, sizeof line, "W %.1f ILEBF %d IQUAD %2d IDTI %d:", W, ILEBF, IQUAD,
                        IDTI);
          table += line;
          for (double cr : courants) {
            const double g = heat_strip_growth({cr, IDTI, IQUAD, ILEBF, W}, kStripSteps);
            worst = std::max(worst, g);
            std::snprintf(line, sizeof line, " %.3g", g);
            table += line;
            EXPECT_LT(g, 1.0) << "Courant " << cr << ", W " << W << ", ILEBF " << ILEBF
                              << ", IQUAD " << IQUAD << ", IDTI " << IDTI;
          }
          table += "\n";
        }
  std::printf("%sworst %.3g\n", table.c_str(), worst);
}


// A strip of L = 60 with a variable inlet (incoming 1) and a variable
// outlet, v = 1, D = 1.5, W = 1, WV 0.5, run to t1 and 2 t1: the largest
// error against the third-type closed form over the first 80 % (both check
// times) and the relative heat error at each, stored / t - 1; the most
// solves a step took (the passes of the inflow fixed point).
struct ColumnRun {
  double error = 0.0;
  double mass[2] = {0.0, 0.0};
  int solves = 0;
};
ColumnRun heat_column(int cells, double courant, int IDTI, int IQUAD, double t1, int ILEBF = 0,
                      double W = 1.0) {
  HeatFixture f(cells, Strip::quads, 0.0, 60.0, 1.0, 1.5);
  lagrangian(f, 1.5);
  f.m.opt.ILEBF = ILEBF;
  f.m.opt.W = W;
  f.m.opt.WV = 0.5;
  f.m.opt.IDTI = IDTI;
  f.m.opt.IQUAD = IQUAD;
  f.m.opt.DELT = courant * f.h;
  f.variable_side(1, 1, 1.0);
  f.variable_side(f.ncol, 1, 1.0);
  auto& h = f.m.state.heat;
  for (int i = 1; i <= f.m.gen.NNP; ++i) h.TR(i) = h.TRP(i) = 0.0;
  HeatRun r(f);
  ColumnRun out;
  const int per = static_cast<int>(std::lround(t1 / f.m.opt.DELT));
  for (int k = 1; k <= 2; ++k) {
    for (int n = 0; n < per; ++n) {
      r.step();
      out.solves = std::max(out.solves, f.m.heat_step_solves);
    }
    const double t = t1 * k;
    double stored = 0.0;
    for (int c = 1; c <= f.ncol; ++c) {
      const double x = f.x(f.bottom(c));
      const double a = h.TR(f.bottom(c)), b = h.TR(f.top(c));
      if (x <= 48.0 + 1e-9) {
        const double e = third_type(x, t, 1.0, 1.5);
        out.error = std::max({out.error, std::abs(a - e), std::abs(b - e)});
      }
      stored += (c == 1 || c == f.ncol ? 0.5 : 1.0) * f.h * 0.5 * (a + b);
    }
    out.mass[k - 1] = stored / t - 1.0;
  }
  return out;
}

// Each refinement of a first-order column (cells doubling) gains at least
// `least`; one that gains less than 1.8 must start from a column that lies
// at or below the first-order line the finest column reaches (error times
// cells no more than the finest's).  On these strips error times cells
// rises to that line from below, so a low ratio there comes from a small
// coarse error, never from a large fine one.
void expect_halving(const std::vector<double>& errors, const std::vector<int>& cells,
                    const double* least, const std::string& table) {
  const double line = errors.back() * cells.back();
  for (std::size_t k = 1; k < errors.size(); ++k) {
    const double ratio = errors[k - 1] / errors[k];
    EXPECT_GE(ratio, least[k - 1]) << "refinement " << k << "\n" << table;
    if (ratio < 1.8) {
      EXPECT_LE(errors[k - 1] * cells[k - 1], line)
          << "refinement " << k << " gains " << ratio << " from above the first-order line\n"
          << table;
    }
  }
}

// The column at Courant 2, checked at t = 12 and 24 (fixture's rule): the
// error halves with each refinement of 60, 120, 240, 480 cells from the
// second on.  The paths that leave through the inlet take its new
// temperature, and their nodes measure the step's change over the whole
// step: the column holds what came in (within 4e-6) whether the tracked
// times are discarded (IDTI 0) or kept (IDTI 1), which then give the same
// column.  The 60-cell error is 8.1e-3; the first refinement gains 1.60,
// then 1.89 and 1.97: error times cells is 0.486 / 0.608 / 0.645 / 0.654,
// so the coarse columns lie below the first-order line the finer ones
// reach (the first ratio is low because the 60-cell error is small, not
// because the 120-cell error is large).
// When the nodes of those paths kept their tracked times (IDTI 1), with the
// inlet's weight scaled by the square of the tracked part of the step, the
// 60-cell error was 7.0e-2, the first refinement gained 1.94 and the heat
// was short by 0.45-0.47 times W DELT / t; that row then asked 1.8 of the
// first refinement, and now asks 1.55 of it with the coarse column at or
// below the first-order line, as the IDTI 0 row does.
// When those paths took the inlet's old temperature, the errors were 0.138
// and 0.158, the first refinement gained 1.95 and 1.84, and the heat error
// was W DELT / t (IDTI 0: within 0.4 % at t = 24, 1.4-3.7 % at t = 12).
// With IDTI 1 an inflow node's tracked time of 1.0E30 is released to DELT
// after tracking; without that the error on 60 cells was 0.330 instead of
// 0.158 and the first refinement gained only 1.70.
TEST(HeatLagrangian, VariableInletConvergesAtFirstOrder) {
  struct Row {
    int IDTI;
    double coarse, first_ratio, mass_lo, mass_hi;  // |mass| / (W DELT / t)
  };
  for (const Row& row : {Row{0, 8.5e-3, 1.55, 0.0, 1e-4}, Row{1, 8.5e-3, 1.55, 0.0, 1e-4}}) {
    std::vector<double> errors, masses;
    std::string table;
    for (int cells : {60, 120, 240, 480}) {
      const ColumnRun run = heat_column(cells, 2.0, row.IDTI, 0, 12.0);
      const double h = 60.0 / cells;
      for (int k = 0; k < 2; ++k) {
        const double t = 12.0 * (k + 1), m = run.mass[k], expected = 2.0 * h / t;
        char line[160];
        std::snprintf(line, sizeof line,
                      "IDTI %d cells %3d t %4.1f: error %.3e mass %+.4e (W DELT/t %.4e)\n",
                      row.IDTI, cells, t, run.error, m, expected);
        table += line;
        masses.push_back(std::abs(m));
        EXPECT_GE(std::abs(m) / expected, row.mass_lo) << line;
        EXPECT_LE(std::abs(m) / expected, row.mass_hi) << line;
      }
      errors.push_back(run.error);
    }
    std::printf("%s", table.c_str());
    EXPECT_LT(errors[0], row.coarse) << table;
    const double least[] = {row.first_ratio, 1.8, 1.8};
    expect_halving(errors, {60, 120, 240, 480}, least,
                   "IDTI " + std::to_string(row.IDTI) + "\n" + table);
    for (std::size_t k = 1; k < errors.size(); ++k) {
      if (row.mass_hi <= 1e-4) continue;  // the heat is kept
      for (std::size_t j = 0; j < 2; ++j)
        EXPECT_GE(masses[2 * (k - 1) + j] / masses[2 * k + j], 1.8) << "IDTI " << row.IDTI << "\n"
                                                                    << table;
    }
  }
}

// The column of a table row at each resolution (60 / 120 / 240, and 480
// where the ratio settles late, above Courant 1.5), the heat within 1e-3 of
// what came in at both check times, and no step more than 3 solves (the
// inflow fixed point: its second pass's extrapolation is the fixed point
// where the inflow nodes move together, the third confirms it; with
// Eulerian rows every step took 4 while their own values, read by no feed
// on a strip, took part in it); each run's line goes to `table`.
template <class Run>
std::pair<std::vector<int>, std::vector<double>> refined_column(double courant, const char* label,
                                                                std::string& table, Run&& run) {
  std::vector<int> resolutions =
      courant <= 1.5 ? std::vector<int>{60, 120, 240} : std::vector<int>{60, 120, 240, 480};
  std::vector<double> errors;
  for (int cells : resolutions) {
    const ColumnRun r = run(cells);
    char line[200];
    std::snprintf(line, sizeof line, "%s cells %3d: error %.4e mass %+.3e %+.3e solves %d\n", label,
                  cells, r.error, r.mass[0], r.mass[1], r.solves);
    table += line;
    errors.push_back(r.error);
    for (double m : r.mass) EXPECT_LT(std::abs(m), 1e-3) << line;
    EXPECT_LE(r.solves, 3) << line;
  }
  return {resolutions, errors};
}

// The decisive check of the inflow paths on the lumped nodal rule, tracked
// times discarded, 60 / 120 / 240 (/ 480) cells: at Courant 0.5, 1, 1.5, 2
// and 5 the column holds what came in (1e-3) at both check times, and the
// 60-cell error is at most a quarter of `before` (0.45 of it at Courant
// 0.5).  `before` is the error with the inlet's old temperature at the paths
// that leave through it and at the inlet's part of the paths that end in an
// element touching it (at Courant 0.5 and 1.5 the column was then short by
// half a cell's inflow: -4.07 % and -4.09 % at t 12, -2.08 % at t 24).  The
// error halves with each refinement at Courant 0.5, 1 and 1.5; at Courant 2
// and 5 the first refinements gain less (1.73; 1.34 and 1.76): error times
// cells is 0.559 / 0.647 / 0.665 / 0.663 at Courant 2 and 1.09 / 1.64 /
// 1.86 / 1.92 at Courant 5, so the coarse columns lie below the first-order
// line the finer ones reach (the step spans 2 and 5 cells at 60 cells), and
// the ratio reaches 1.95-2.00 by 240 to 480 cells (measured on to 960 and
// 1920 cells: 0.660 / 0.657 and 1.93 / 1.93, ratios 2.01 / 2.01 and 1.99 /
// 2.00).  The transport strip of the same column gains 1.8 and more from
// the first refinement because its variable sides take their inflow at the
// advection weight WV 0.5 (heat's at W): its coarse columns lie above the
// line (1.19e-2 at 60 cells, lumped, Courant 2; 5.07e-2 at Courant 5); at WV
// 1 it gives heat's errors to four digits at every resolution.
//   Courant  before                            now
//   0.5      4.44e-2 2.27e-2 1.15e-2           1.78e-2 9.08e-3 4.62e-3
//   1        7.10e-2 3.58e-2 1.80e-2 8.98e-3  5.67e-3 2.89e-3 1.42e-3
//   1.5      3.83e-2 1.94e-2 9.71e-3           5.88e-3 2.85e-3 1.43e-3
//   2        1.38e-1 7.09e-2 3.58e-2 1.79e-2  9.31e-3 5.39e-3 2.77e-3 1.38e-3
//   5        3.46e-1 1.87e-1 9.69e-2 4.92e-2  1.82e-2 1.36e-2 7.76e-3 4.01e-3
// (the heat in the column was short by W DELT / t before at Courant 1, 2 and
// 5, now within 4e-6 everywhere).
TEST(HeatLagrangian, InflowPathsCarryTheStepsHeat) {
  struct Row {
    double courant, t1;
    double before;           // the 60-cell error before (above)
    double least[3];         // least ratio of each refinement
    double fraction = 0.25;  // bound on the 60-cell error over `before`
  };
  const Row rows[] = {{0.5, 12.0, 4.4387e-2, {1.8, 1.8, 1.8}, 0.45},
                      {1.5, 12.0, 3.8254e-2, {1.8, 1.8, 1.8}},
                      {1.0, 12.0, 7.1037e-2, {1.8, 1.8, 1.8}},
                      {2.0, 12.0, 1.3841e-1, {1.65, 1.8, 1.8}},
                      {5.0, 10.0, 3.4555e-1, {1.25, 1.7, 1.8}}};
  std::string table;
  for (const Row& row : rows) {
    char label[64];
    std::snprintf(label, sizeof label, "Courant %.1f", row.courant);
    const auto [resolutions, errors] = refined_column(row.courant, label, table, [&](int cells) {
      return heat_column(cells, row.courant, 0, 11, row.t1);
    });
    EXPECT_LE(errors[0], row.fraction * row.before) << table;
    expect_halving(errors, resolutions, row.least, table);
  }
  std::printf("%s", table.c_str());
}

// Eulerian boundary rows (ILEBF 1): the exits read what the inflow nodes'
// rows pass on, and the inflow nodes' tracked temperatures carry what those
// rows' mass terms leave at their Lagrangian neighbours: the column holds
// what came in (within 4e-6) and the error halves, with both rules and
// tracked-time choices.  Before (the exits at the inflow nodes' own
// temperatures) the heat exceeded the inflow, at 60 cells and the first
// check time by 3.16 / 2.31 / 1.99 / 0.62 / 1.47 % in the order of the rows,
// halving at most 1.9 times per refinement (Courant 2 with Gauss points by
// 1.16 / 1.50 / 1.71), with 60-cell errors 2.68e-2 / 1.64e-2 / 2.18e-2 /
// 9.94e-3 / 2.07e-2 (now 1.72e-2 / 5.62e-3 / 1.01e-2 / 8.71e-3 / 1.92e-2).
TEST(HeatLagrangian, EulerianBoundaryRowsKeepTheHeat) {
  struct Row {
    double courant, t1;
    int IDTI, IQUAD;
    double least[3];  // least ratio of each refinement
  };
  const Row rows[] = {{0.5, 12.0, 0, 11, {1.8, 1.8, 1.8}},
                      {1.5, 12.0, 1, 11, {1.8, 1.8, 1.8}},
                      {2.0, 12.0, 0, 11, {1.6, 1.8, 1.8}},
                      {2.0, 12.0, 1, 2, {1.6, 1.8, 1.8}},
                      {5.0, 10.0, 0, 11, {1.3, 1.7, 1.8}}};
  std::string table;
  for (const Row& row : rows) {
    char label[64];
    std::snprintf(label, sizeof label, "Courant %.1f IDTI %d IQUAD %2d", row.courant, row.IDTI,
                  row.IQUAD);
    const auto [resolutions, errors] = refined_column(row.courant, label, table, [&](int cells) {
      return heat_column(cells, row.courant, row.IDTI, row.IQUAD, row.t1, 1);
    });
    expect_halving(errors, resolutions, row.least, table);
  }
  std::printf("%s", table.c_str());
}

// Time weight W 0.5 (WV 0.5), tracked times discarded: the column holds
// what came in (1e-3; measured below 1.1e-5, the outflow at the far end) at
// both check times with either row form and rule, and the error halves with
// Gauss points and below Courant 1.  With the nodal rule at Courant 1 and 2
// the refinements gain 1.50-1.88 with the coarse columns below the finest's
// first-order line (error times cells 1.18 / 1.56 / 1.77 at Courant 1, 3.74
// / 3.99 / 5.02 / 5.87 at Courant 2, ILEBF 0: the explicit half of the
// dispersion at a diffusion number that grows with the refinement; the same
// before the rates kept their total, where ILEBF 0 kept the heat at these
// Courant numbers).  60-cell errors now / before: ILEBF 0 1.92e-2 / 4.90e-2
// (Courant 0.5, then short by 3.7 % at t 12, not converging), ILEBF 1
// 1.99e-2 / 1.03e-1, 1.40e-2 / 7.55e-2, 7.59e-2 / 1.01e-1, 4.58e-2 /
// 9.28e-2 (Courant 0.5, 1, 2, 2 with Gauss points; then short by 7-11 % at
// t 12, more on finer columns, and not converging).
TEST(HeatLagrangian, HalfWeightColumnKeepsItsHeat) {
  struct Row {
    double courant;
    int ILEBF, IQUAD;
    double least[3];  // least ratio of each refinement
  };
  const Row rows[] = {
      {0.5, 0, 11, {1.8, 1.8, 1.8}},   {1.0, 0, 11, {1.45, 1.7, 1.8}},
      {2.0, 0, 11, {1.8, 1.55, 1.65}}, {2.0, 0, 2, {1.8, 1.8, 1.8}},
      {0.5, 1, 11, {1.8, 1.8, 1.8}},   {1.0, 1, 11, {1.8, 1.8, 1.8}},
      {2.0, 1, 11, {1.6, 1.45, 1.65}}, {2.0, 1, 2, {1.8, 1.8, 1.8}},
  };
  std::string table;
  for (const Row& row : rows) {
    char label[64];
    std::snprintf(label, sizeof label, "W 0.5 Courant %.1f ILEBF %d IQUAD %2d", row.courant,
                  row.ILEBF, row.IQUAD);
    const auto [resolutions, errors] = refined_column(row.courant, label, table, [&](int cells) {
      return heat_column(cells, row.courant, 0, row.IQUAD, 12.0, row.ILEBF, 0.5);
    });
    expect_halving(errors, resolutions, row.least, table);
  }
  std::printf("%s", table.c_str());
}

// The fixed point in the inlet's new temperature ends after its pass bound
// when it cannot converge (an allowance below 0): every step is recorded
// run-wide, the run's exit status is then 4; with the step's own allowance
// the same column records nothing.
TEST(HeatLagrangian, InflowFixedPointRunsOutOfPasses) {
  for (double TOLSOL : {1e-13, -1.0}) {
    HeatFixture f(20, Strip::quads, 0.0, 20.0, 1.0, 1.5);
    lagrangian(f, 1.5);
    f.m.opt.W = 1.0;
    f.m.opt.IDTI = 0;
    f.m.opt.DELT = 2.0 * f.h;
    f.variable_side(1, 1, 1.0);
    f.variable_side(f.ncol, 1, 1.0);
    HeatRun r(f);
    auto& h = f.m.state.heat;
    for (int step = 1; step <= 3; ++step) {
      f.m.opt.KSS = 1;
      f.m.executive_services.DISPT(f.m);
      for (int i = 1; i <= f.m.gen.NNP; ++i) h.TRW(i) = h.TR(i);
      f.m.executive_services.HEATT(f.m, TOLSOL, step, 0);
      for (int i = 1; i <= f.m.gen.NNP; ++i) h.TRP(i) = h.TR(i);
    }
    EXPECT_EQ(f.m.nonconv.count("HEAT", "INFLOW ITERATION"), TOLSOL < 0.0 ? 3 : 0) << TOLSOL;
  }
}

// The oblique plane of the transport tests for heat: 24 x 16 unit squares
// (or the triangles that halve them), thermal velocity (1, 0.5), longitudinal
// dispersivity 0.5 and no conduction (the transport plane's dispersion), W 1,
// WV 0.5, lumped nodal rule, tracked times discarded; variable sides along the
// left (incoming `low` below z = 4, `high` above) and the bottom (`high`),
// the plane starting at `start`.  Five steps at Courant `courant` along x.
struct HeatPlane {
  std::vector<double> stored;          // the heat in the plane after each step
  double lowest = 0.0, highest = 0.0;  // the temperatures after the last
  int unconverged = 0;                 // steps whose inflow fixed point ran out of passes
};
// With dirichlet the left nodes up to z = 4 are Dirichlet nodes at `low`
// (on the variable sides as before).
HeatPlane heat_plane(double courant, bool triangles, int ILEBF, double start = 0.0,
                     double low = 1.0, double high = 0.0, double W = 1.0, int IQUAD = 11,
                     bool dirichlet = false) {
  constexpr int nx = 24, nz = 16;
  HeatFixture f(nx, triangles ? Strip::triangles : Strip::quads, 0.0, nx, 1.0, 0.0, nz,
                2 * (nz + 2) + 1);
  lagrangian(f, 0.0);
  auto& h = f.m.state.heat;
  h.PROPT(1, 1) = 0.5;
  f.m.opt.ILEBF = ILEBF;
  f.m.opt.W = W;
  f.m.opt.WV = 0.5;
  f.m.opt.IDTI = 0;
  f.m.opt.IQUAD = IQUAD;
  f.m.opt.DELT = courant;
  auto& counts = f.m.heat_condition_counts;
  const auto node = [&](int i, int j) { return i * (nz + 1) + j + 1; };
  for (int n = 1; n <= f.m.gen.NNP; ++n) f.m.state.flow.VXZ(n, 2) = f.m.state.flow.VXZP(n, 2) = 0.5;
  // Each node once in the variable sides' node list.
  std::vector<int> listed(static_cast<std::size_t>(f.m.gen.NNP) + 1, 0);
  const auto listed_at = [&](int n) {
    int& k = listed[static_cast<std::size_t>(n)];
    if (k == 0) {
      k = ++counts.NVNPT;
      h.NPVBT(k) = n;
      f.m.state.mesh.IBT(n) = 2;
    }
    return k;
  };
  const auto side = [&](int a, int b, double nxv, double nzv, int profile) {
    int pa = 0, pb = 0;
    const int e = f.element_of(a, b, pa, pb);
    const int s = ++counts.NVEST;
    h.ISVT(1, s) = listed_at(a);
    h.ISVT(2, s) = listed_at(b);
    h.ISVT(3, s) = pa;
    h.ISVT(4, s) = pb;
    h.MVEST(s) = e;
    h.IVTYPT(s) = profile;
    h.DCOSLVT(1, s) = nxv;
    h.DCOSLVT(2, s) = nzv;
    h.DCOSLVT(3, s) = 1.0;
  };
  for (int j = 0; j < nz; ++j) side(node(0, j), node(0, j + 1), -1.0, 0.0, j < 4 ? 1 : 2);
  for (int i = 0; i < nx; ++i) side(node(i, 0), node(i + 1, 0), 0.0, -1.0, 2);
  if (dirichlet) {
    for (int j = 0; j <= 4; ++j) {
      ++counts.NDNPT;
      h.NPDBT(counts.NDNPT) = node(0, j);
      h.IDTYPT(counts.NDNPT) = 1;
      f.m.state.mesh.IBT(node(0, j)) = 1;
    }
    h.TDB(1) = low;
    counts.NDPRT = 1;
  }
  h.TVB(1) = low;
  h.TVB(2) = high;
  for (int n = 1; n <= f.m.gen.NNP; ++n) h.TR(n) = h.TRP(n) = start;
  HeatRun r(f);
  HeatPlane out;
  for (int step = 1; step <= 5; ++step) {
    r.step();
    double stored = 0.0;
    for (int n = 1; n <= f.m.gen.NNP; ++n) stored += f.m.state.mesh.AUNIT(n) * h.TR(n);
    out.stored.push_back(stored);
  }
  out.unconverged = f.m.nonconv.count("HEAT", "INFLOW ITERATION");
  out.lowest = out.highest = h.TR(1);
  for (int n = 1; n <= f.m.gen.NNP; ++n) {
    out.lowest = std::min(out.lowest, h.TR(n));
    out.highest = std::max(out.highest, h.TR(n));
  }
  return out;
}

// The oblique plane keeps the heat that came in (4 per unit time) at every
// Courant number, with either row form and time weight, on quadrilaterals
// and triangles: within 1e-3 at each of 5 steps.  W 1 (measured: below
// 1.3e-11 at Courant 0.5, 1.0e-8 at 1, 1.3e-6 at 1.5, 1.4e-5 at 2): the
// corner where the two inflow sides meet takes in through both its half
// sides, but its cell touches the interior at a point only, so its exits
// carried too little; what an inflow node's exits do not carry of its
// inflow now moves along the sides into the next inflow nodes' cells
// (finite-element rows, ILEBF 0) or rows (Eulerian rows, ILEBF 1).  Before,
// after 5 steps, quadrilaterals / triangles: ILEBF 0 at Courant 0.5 / 1 /
// 1.5 -6.05 / -3.37 / -2.32 % and -2.98 / -3.44 / -1.20 %, ILEBF 1 -5.68 /
// -3.19 / -2.21 % and -2.73 / -3.33 / -1.17 % (Courant 2 as now, within
// 1e-8).  W 0.5 (measured: below 1e-11 at Courant 0.5, 2e-8 at 1, 1.3e-6 at
// 1.5, 4e-5 at 2): the old-time conduction-dispersion rates taken at the
// departure points keep the nodes' total where the paths reach the inflow
// sides, and with Eulerian boundary rows (ILEBF 1) a Lagrangian row takes
// its link to such a row on that row's old level.  Before, with the rates
// read plainly there (the inflow node's rate kept by its own row and read
// again by the paths that end near it) and the links on the tracked level,
// the plane was short from the second step on; after 5 steps,
// quadrilaterals / triangles: ILEBF 0 at Courant 0.5 / 1 / 1.5 / 2 -3.06 /
// -0.57 / -0.87 / -2.11 % and -3.01 / -0.73 / -1.22 / -1.80 %, ILEBF 1
// -9.82 / -6.09 / -5.52 / -6.13 % and -8.82 / -5.60 / -5.29 / -5.09 % (at
// most -9.95 %, at step 2).  Gauss points (IQUAD 2; measured: below 2e-6 at
// W 1, 2.4e-5 at W 0.5, the most at Courant 2): a Lagrangian row reads a
// neighbouring Eulerian inflow row's old-time rate through its consistent
// mass terms, and that row applies none of the rates; read as the
// interpolation left it, the old-time conduction-dispersion did not add up
// to nothing, and at W 0.5 with ILEBF 1 the plane was short from the second
// step on, at most (quadrilaterals / triangles) -2.25 / -2.18 % at Courant
// 0.5, -0.153 / -0.245 % at 1, -0.044 / -0.134 % at 1.5, +0.025 / -0.064 %
// at 2.  The step's fixed point in the inflow temperatures converges in
// every step (tolerance 1e-13); lumped Eulerian rows at W 1 on triangles at
// Courant 2 took 21 passes in the first step, where a disturbance going
// along the bottom side one inflow node per pass, by 0.21 per pass, was
// cut off at 20 (change 1.16e-13).  With the
// feeds along the sides read whole at the values passed on, the W 1 plane
// of quadrilaterals at Courant 0.5 ran past its 20 solves in steps 1-3 with
// Gauss points on the sides (now 18-19), in every step with Gauss points in
// the elements only (IQUAD 12), and lumped Eulerian rows at W 1 in one or
// two steps at Courant 0.5, 1 and 2.
TEST(HeatLagrangian, ObliquePlaneKeepsItsHeatAtEveryCourantNumber) {
  for (int IQUAD : {11, 2, 12, 21})
    for (double W : {1.0, 0.5})
      for (int ILEBF : {0, 1})
        for (double courant : {0.5, 1.0, 1.5, 2.0})
          for (bool triangles : {false, true}) {
            const HeatPlane p = heat_plane(courant, triangles, ILEBF, 0.0, 1.0, 0.0, W, IQUAD);
            const char* mesh = triangles ? "triangles" : "quadrilaterals";
            std::vector<double> e;
            for (std::size_t k = 0; k < p.stored.size(); ++k)
              e.push_back(p.stored[k] / (4.0 * courant * static_cast<double>(k + 1)) - 1.0);
            std::printf("IQUAD %2d W %.1f ILEBF %d Courant %.1f %-14s", IQUAD, W, ILEBF, courant,
                        mesh);
            for (double v : e) std::printf(" %+.2e", v);
            std::printf("  unconverged %d\n", p.unconverged);
            for (std::size_t k = 0; k < e.size(); ++k)
              EXPECT_LT(std::abs(e[k]), 1e-3)
                  << "IQUAD " << IQUAD << ", W " << W << ", ILEBF " << ILEBF << ", Courant "
                  << courant << ", " << mesh << ", step " << k + 1;
            EXPECT_EQ(p.unconverged, 0) << "IQUAD " << IQUAD << ", W " << W << ", ILEBF " << ILEBF
                                        << ", Courant " << courant << ", " << mesh;
          }
}

// With W 0.5 the side terms' old level counts: an inflow node that takes
// heat along the sides holds it in TRS, and its side terms read its old
// level TRP.  The first step keeps the heat that came in (measured: below
// 2.2e-12); reading TRS there it was short by 1.04 / 1.41 / 1.61 %
// (quadrilaterals) and 0.44 / 1.28 / 0.75 % (triangles) at Courant 0.5 / 1
// / 1.5.  The later steps: ObliquePlaneKeepsItsHeatAtEveryCourantNumber.
TEST(HeatLagrangian, ObliquePlaneFirstStepAtHalfWeight) {
  for (double courant : {0.5, 1.0, 1.5})
    for (bool triangles : {false, true}) {
      const HeatPlane p = heat_plane(courant, triangles, 0, 0.0, 1.0, 0.0, 0.5);
      EXPECT_LT(std::abs(p.stored[0] / (4.0 * courant) - 1.0), 1e-3)
          << "Courant " << courant << (triangles ? ", triangles" : ", quadrilaterals");
    }
}

// With Eulerian boundary rows the values the inflow rows pass on to the
// paths read their neighbours' new temperatures, the Dirichlet nodes' among
// them: the plane at the incoming temperature, with Dirichlet nodes at it on
// the lower left, stays at it with either row form, time weight and rule.
// While the passes read the solver's entry of a Dirichlet node (its row's
// imbalance) there, every ILEBF 1 row left it, most next to the Dirichlet
// nodes: lumped rows at W 1 to 0.990-1.044 at Courant 1 and 0.987-1.056 at
// 2 (quadrilaterals), Gauss points at W 0.5 to 0.996-1.013 and 0.995-1.017.
TEST(HeatLagrangian, UniformPlaneWithDirichletInflowNodesStaysUniform) {
  for (int IQUAD : {11, 2})
    for (double W : {1.0, 0.5})
      for (int ILEBF : {0, 1})
        for (double courant : {1.0, 2.0})
          for (bool triangles : {false, true}) {
            const HeatPlane p =
                heat_plane(courant, triangles, ILEBF, 1.0, 1.0, 1.0, W, IQUAD, true);
            char where[96];
            std::snprintf(where, sizeof where, "IQUAD %2d W %.1f ILEBF %d Courant %.1f %s", IQUAD,
                          W, ILEBF, courant, triangles ? "triangles" : "quadrilaterals");
            std::printf("%s: %.6f .. %.6f\n", where, p.lowest, p.highest);
            EXPECT_NEAR(p.lowest, 1.0, 1e-9) << where;
            EXPECT_NEAR(p.highest, 1.0, 1e-9) << where;
            EXPECT_EQ(p.unconverged, 0) << where;
          }
}

// The plane at the incoming temperature, fed it through both inflow sides,
// stays at it at every node: the heat moved along the sides goes on at the
// temperature it came in with, and an inflow node passes as much of its own
// on as it takes in.
TEST(HeatLagrangian, UniformObliquePlaneStaysUniform) {
  for (int ILEBF : {0, 1})
    for (double courant : {0.5, 1.0, 2.0})
      for (bool triangles : {false, true}) {
        const HeatPlane p = heat_plane(courant, triangles, ILEBF, 1.0, 1.0, 1.0);
        EXPECT_NEAR(p.lowest, 1.0, 1e-9) << ILEBF << " " << courant << " " << triangles;
        EXPECT_NEAR(p.highest, 1.0, 1e-9) << ILEBF << " " << courant << " " << triangles;
      }
}

}  // namespace
}  // namespace qwm
