// End to end: the transport columns of tests/cases/transport_column (and the
// inlet strips and decay chains of transport_inlet, transport_chain; flow
// off, velocity from the deck, the chemistry edition without reactions) run
// through qwm and compared with their closed forms, reading the final
// chemistry result file at full precision.  A strip one element high of 0.01
// squares on [0, 1.5]: Darcy flux 0.3, moisture content 0.3 (pore velocity
// 1), longitudinal dispersivity 0.01 (D = 0.01), concentration 1 held at
// x = 0.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "case_input.hpp"
#include "closed_forms.hpp"
#include "result_decoder.hpp"
#include "test_support.hpp"

namespace qwm::testing {
namespace {

namespace fs = std::filesystem;

// Runs a copy of the case (tests/cases/<name>: its "input_from" folder when
// given, then its own input; `edit` may change the copy) in t.
void run_copy(const TempDir& t, const std::string& name,
              const std::function<void(const fs::path&)>& edit = {}) {
  copy_case_input(name, t.path());
  if (edit) edit(t.path());
  const std::string cmd = std::string("\"") + QWM_BINARY + "\" \"" + t.path().string() + "\" > \"" +
                          (t / "console.out").string() + "\" 2>&1 < /dev/null";
  const int rc = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << read_file(t / "console.out");
}

// The field of the result file of `step` in `folder` of a run in t (kind
// letter '_', or 's' for the steady state with step 0), split into columns
// of NNP values.
std::vector<std::vector<double>> result_field(const TempDir& t, const char* folder,
                                              const char* field, int step, char kind = '_') {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%08d%c", step, kind);
  for (const auto& e : fs::directory_iterator(t / "Output" / folder)) {
    if (e.path().filename().string().rfind(prefix, 0) != 0) continue;
    const DecodedResult r = decode_result_file(e.path());
    EXPECT_EQ(r.error, "");
    const auto& v = r.field(field)->reals;
    const std::size_t columns = std::string(folder) == "Chem" ? r.int_of("NOCM") : 1;
    const std::size_t n = v.size() / columns;
    std::vector<std::vector<double>> out;
    for (std::size_t k = 0; k < columns; ++k)
      out.emplace_back(v.begin() + static_cast<long>(k * n),
                       v.begin() + static_cast<long>((k + 1) * n));
    return out;
  }
  ADD_FAILURE() << "no result file " << prefix << " in Output/" << folder;
  return {};
}

// Runs the case and returns one field of one step's result file.
std::vector<std::vector<double>> run_case(const TempDir& t, const std::string& name,
                                          const char* folder, const char* field, int step,
                                          char kind = '_',
                                          const std::function<void(const fs::path&)>& edit = {}) {
  run_copy(t, name, edit);
  return result_field(t, folder, field, step, kind);
}

// The concentrations of a transport column case, per chemical.
std::vector<std::vector<double>> run_column(const TempDir& t, const std::string& name, int step,
                                            char kind = '_') {
  return run_case(t, "transport_column/" + name, "Chem", "CONCEN_SPCIE", step, kind);
}

// Nodes 2k - 1 (bottom) and 2k (top) lie at x = (k - 1) h.
double x_of(std::size_t index, double h) { return static_cast<double>(index / 2) * h; }

// Largest error of the nodes, and of the mean of each cross-section (bottom
// and top node): a triangle strip with one diagonal direction is not
// symmetric across the strip, so its two rows differ while their mean
// follows the one-dimensional solution.
struct Errors {
  double node = 0.0, section = 0.0;
};
template <class Exact>
Errors errors(const std::vector<double>& c, double h, Exact exact) {
  Errors e;
  for (std::size_t i = 0; i < c.size(); ++i)
    e.node = std::max(e.node, std::abs(c[i] - exact(x_of(i, h))));
  for (std::size_t i = 0; i + 1 < c.size(); i += 2)
    e.section = std::max(e.section, std::abs(0.5 * (c[i] + c[i + 1]) - exact(x_of(i, h))));
  return e;
}

TEST(TransportColumn, StepInputFollowsTheClosedForm) {
  struct Case {
    const char* name;
    int step;
    double h, t, R, bound;
    bool by_section;
  } cases[] = {
      {"quadrilaterals", 100, 0.01, 0.5, 1.0, 6e-3, false},  // 4.2e-3
      {"triangles", 100, 0.01, 0.5, 1.0, 6e-3, true},        // 4.5e-3 (nodes 9.8e-3)
      {"retarded", 200, 0.01, 1.0, 2.0, 6e-3, false},        // 4.6e-3
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    const auto conc = run_column(t, c.name, c.step);
    ASSERT_EQ(conc.size(), 1u);
    const Errors e = errors(conc[0], c.h, [&](double x) { return step_input(x, c.t, c.R); });
    EXPECT_LT(c.by_section ? e.section : e.node, c.bound) << e.node << " " << e.section;
  }
}

// The mass budget of the step input.  The run writes no transport budget
// here (its mass-flow table covers variable boundary sides only, and the
// column has a Dirichlet inflow), so the balance is taken from the result
// file: the stored amount theta R (integral of c over the strip, per unit
// cross-section) at time t against the inflow through x = 0 over [0, t],
// theta (v c(0) - D c_x(0)) of the closed form with c(0) = 1, integrated
// with tau = u^2 (the dispersive part falls off as tau^-1/2); the outflow at
// x = 1.5 is below 1e-12 (the runs give 1e-22).  Balance: inflow - outflow -
// stored change = 0 within 2.5e-3 of the inflow (2.2e-3 at h = 0.01).
double inflow_amount(double t, double R, double theta = 0.3, double v = 1.0, double D = 0.01) {
  auto rate = [&](double tau) {
    const double s = 2.0 * std::sqrt(D * R * tau), b = v * tau / s;
    const double cx =
        0.5 * (-4.0 * R / (s * std::sqrt(M_PI)) * std::exp(-b * b) + v / D * std::erfc(b));
    return theta * (v - D * cx);
  };
  const int n = 4000;  // Simpson in u = sqrt(tau); the integrand 2 u rate(u^2) is smooth
  const double U = std::sqrt(t), du = U / n;
  // At u = 0 the dispersive part leaves the limit 2 theta sqrt(D R / pi).
  auto g = [&](double u) {
    return u > 0.0 ? 2.0 * u * rate(u * u) : 2.0 * theta * std::sqrt(D * R / M_PI);
  };
  double sum = g(0.0) + g(U);
  for (int i = 1; i < n; ++i) sum += (i % 2 ? 4.0 : 2.0) * g(i * du);
  return sum * du / 3.0;
}

TEST(TransportColumn, StepInputBudgetCloses) {
  struct Case {
    const char* name;
    int step;
    double t, R;
  } cases[] = {{"quadrilaterals", 100, 0.5, 1.0},  // gap 3.3e-4 of 0.153
               {"retarded", 200, 1.0, 2.0},        // 6.7e-4 of 0.306
               {"refined", 200, 0.5, 1.0}};        // 1.0e-4 of 0.153
  std::vector<double> gap;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto conc = run_column(dir, c.name, c.step);
    ASSERT_EQ(conc.size(), 1u);
    const auto& v = conc[0];
    const double h = 1.5 / static_cast<double>(v.size() / 2 - 1);
    double integral = 0.0;  // trapezoid = consistent integral of the bilinear field
    for (std::size_t i = 0; i + 3 < v.size(); i += 2)
      integral += h * 0.25 * (v[i] + v[i + 1] + v[i + 2] + v[i + 3]);
    const double stored = 0.3 * c.R * integral;  // the start state holds nothing
    const double inflow = inflow_amount(c.t, c.R);
    // advective outflow bound: the last section's value over the whole time
    const double outflow = 0.3 * 0.5 * (v[v.size() - 2] + v[v.size() - 1]) * c.t;
    EXPECT_LT(outflow, 1e-12);
    gap.push_back(inflow - outflow - stored);
    EXPECT_LT(std::abs(gap.back()), 2.5e-3 * inflow) << "inflow " << inflow << " stored " << stored;
  }
  // The gap is the discretisation's, not a leak: it falls with the error
  // when the element size and the time step halve.
  EXPECT_GT(std::abs(gap[0]) / std::abs(gap[2]), 3.0) << gap[0] << " " << gap[2];
}

// Halving the element size and the time step cuts the error about three
// times (second order in both, with the front's steepness limiting it).
TEST(TransportColumn, StepInputConvergesUnderRefinement) {
  TempDir coarse_dir, fine_dir;
  const auto coarse = run_column(coarse_dir, "quadrilaterals", 100);
  const auto fine = run_column(fine_dir, "refined", 200);
  ASSERT_EQ(coarse.size(), 1u);
  ASSERT_EQ(fine.size(), 1u);
  auto exact = [](double x) { return step_input(x, 0.5, 1.0); };
  const double ec = errors(coarse[0], 0.01, exact).node;
  const double ef = errors(fine[0], 0.005, exact).node;  // 1.3e-3
  EXPECT_GT(ec / ef, 3.0) << ec << " " << ef;
}

// Steady profile with first-order decay (rate 1) and no dispersive flux at
// x = 1.5: c = A e^(m1 x) + B e^(m2 x), D m^2 - v m - 1 = 0, c(0) = 1,
// c'(1.5) = 0.
TEST(TransportColumn, SteadyDecayProfileFollowsTheClosedForm) {
  const double v = 1.0, D = 0.01, lambda = 1.0, L = 1.5;
  const double s = std::sqrt(v * v + 4.0 * D * lambda);
  const double m1 = (v + s) / (2.0 * D), m2 = (v - s) / (2.0 * D);
  const double den = m1 - m2 * std::exp((m2 - m1) * L);
  auto exact = [&](double x) {
    const double a = -m2 * std::exp(m2 * L + m1 * (x - L)) / den;
    const double b = 1.0 + m2 * std::exp((m2 - m1) * L) / den;
    return a + b * std::exp(m2 * x);
  };
  struct Case {
    const char* name;
    bool by_section;
  } cases[] = {{"steady_decay", false},            // 7.7e-5
               {"steady_decay_triangles", true}};  // 5.3e-5 (nodes 2.4e-4)
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    const auto conc = run_column(t, c.name, 0, 's');
    ASSERT_EQ(conc.size(), 1u);
    const Errors e = errors(conc[0], 0.01, exact);
    EXPECT_LT(c.by_section ? e.section : e.node, 1.5e-4) << e.node << " " << e.section;
  }
}

// No flow, a parent (rate 1) decaying into a daughter (rate 0.5), backward
// Euler: every node follows the discrete chain c1' = c1 / (1 + dt),
// c2' = (c2 + dt c1') / (1 + 0.5 dt).
TEST(TransportColumn, DecayChainFollowsTheBackwardEulerRecurrence) {
  TempDir t;
  const auto conc = run_column(t, "decay_chain", 10);
  ASSERT_EQ(conc.size(), 2u);
  const double dt = 0.1;
  double a = 1.0, b = 0.0;
  for (int n = 0; n < 10; ++n) {
    a = a / (1.0 + dt);
    b = (b + dt * a) / (1.0 + 0.5 * dt);
  }
  for (std::size_t i = 0; i < conc[0].size(); ++i) {
    EXPECT_NEAR(conc[0][i], a, 1e-12) << i;
    EXPECT_NEAR(conc[1][i], b, 1e-12) << i;
  }
}

// The Lagrangian-Eulerian columns of tests/cases/transport_column_le (the
// transport column at Courant number 2, backward Euler).  The tracking
// velocity of the path without reactions divides by the nodal retardation
// of the component.

// Without dispersion a linear profile c = x is carried v dt / R per step:
// after ten steps of 0.02 every node beyond the inflow's reach (x > 0.2 R^-1
// and a node) holds x - 0.2 / R.
TEST(LagrangianColumn, LinearProfileIsCarriedExactly) {
  for (double R : {1.0, 2.0}) {
    SCOPED_TRACE(R);
    TempDir t;
    const auto c = run_case(t,
                            R == 1.0 ? "transport_column_le/linear_profile"
                                     : "transport_column_le/linear_profile_retarded",
                            "Chem", "CONCEN_SPCIE", 10);
    ASSERT_EQ(c.size(), 1u);
    ASSERT_EQ(c[0].size(), 302u);
    for (std::size_t i = 0; i < c[0].size(); ++i) {
      const double x = x_of(i, 0.01);
      if (x > 0.2 / R + 0.01) {
        EXPECT_NEAR(c[0][i], x - 0.2 / R, 1e-11) << i;
      }
    }
  }
}

// The step input of the Eulerian column, now tracked: within 2e-2 of the
// closed form (6.8e-3).
TEST(LagrangianColumn, StepInputFollowsTheClosedForm) {
  TempDir t;
  const auto c = run_case(t, "transport_column_le/step_input", "Chem", "CONCEN_SPCIE", 25);
  ASSERT_EQ(c.size(), 1u);
  const Errors e = errors(c[0], 0.01, [](double x) { return step_input(x, 0.5, 1.0); });
  EXPECT_LT(e.node, 2e-2);
}

// The inlet strips of tests/cases/transport_inlet: the Eulerian column with a
// variable side at each end (incoming concentration 1) instead of the held
// node, Crank-Nicolson steps of 0.005 to t = 0.5.  The closed form of a flux
// inlet into a semi-infinite column (retardation R):
// c = erfc(A)/2 + sqrt(v^2 t / (pi D R)) e^(-A^2)
//     - (1 + v x / D + v^2 t / (D R)) e^(v x / D) erfc(B) / 2,
// A, B = (R x -/+ v t) / (2 sqrt(D R t)).
double flux_inlet(double x, double t, double R = 1.0, double v = 1.0, double D = 0.01) {
  const double s = 2.0 * std::sqrt(D * R * t);
  const double A = (R * x - v * t) / s, B = (R * x + v * t) / s;
  const double b = std::erfc(B);
  const double third =
      b > 0.0 ? (1.0 + v * x / D + v * v * t / (D * R)) * std::exp(v * x / D + std::log(b)) : 0.0;
  return 0.5 * std::erfc(A) + std::sqrt(v * v * t / (M_PI * D * R)) * std::exp(-A * A) -
         0.5 * third;
}

// Solute held in the strip of 150 squares of 0.01, moisture content 0.3:
// theta times each node's share of the area, times its concentration (the
// column sums of the consistent mass matrix).
double stored_mass(const std::vector<double>& c) {
  const double h = 0.01, theta = 0.3;
  double m = 0.0;
  for (std::size_t i = 0; i < c.size(); ++i) {
    const bool end = i < 2 || i + 2 >= c.size();
    m += theta * (end ? 0.25 : 0.5) * h * h * c[i];
  }
  return m;
}

TEST(TransportInlet, VariableSideInletFollowsTheClosedForm) {
  struct Case {
    const char* name;
    double bound;
  } cases[] = {{"transport_inlet/conservative", 1e-3},  // 3.6e-4
               {"transport_inlet/advective", 1e-3}};    // 3.6e-4
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    const auto conc = run_case(t, c.name, "Chem", "CONCEN_SPCIE", 100);
    ASSERT_EQ(conc.size(), 1u);
    ASSERT_EQ(conc[0].size(), 302u);
    const Errors e = errors(conc[0], 0.01, [](double x) { return flux_inlet(x, 0.5); });
    EXPECT_LT(e.node, c.bound);
  }
}

// The budget of every step: the stored solute changes by dt times the
// inflow q c_in H less the outflow q H c_out, c_out time-weighted (WV 0.5)
// over the step.  The conservative form keeps it to round-off (1e-12 of the
// step's inflow); the advective form's outlet term keeps it too, its
// interior advection differing from the conservative one by boundary terms
// only (uniform flow).
TEST(TransportInlet, EveryStepClosesTheMassBudget) {
  for (const char* name : {"transport_inlet/conservative", "transport_inlet/advective"}) {
    SCOPED_TRACE(name);
    TempDir t;
    run_copy(t, name);
    const double q = 0.3, H = 0.01, dt = 0.005, inflow = q * 1.0 * H;
    std::vector<double> before(302, 0.0);
    double worst = 0.0, total = 0.0;
    for (int n = 1; n <= 100; ++n) {
      const auto now = result_field(t, "Chem", "CONCEN_SPCIE", n);
      ASSERT_EQ(now.size(), 1u);
      ASSERT_EQ(now[0].size(), 302u);
      const double out_old = 0.5 * (before[300] + before[301]);
      const double out_new = 0.5 * (now[0][300] + now[0][301]);
      const double out = q * H * (0.5 * out_new + 0.5 * out_old);
      const double change = stored_mass(now[0]) - stored_mass(before);
      const double residual = change - dt * (inflow - out);
      worst = std::max(worst, std::abs(residual) / (dt * inflow));
      total += change;
      before = now[0];
    }
    EXPECT_LT(worst, 1e-12);  // 1.9e-13, 2.3e-13
    // The solute has entered: half a column's worth of the inflow (front at
    // x = 0.5, nothing out yet).
    EXPECT_NEAR(total, 0.5 * inflow, 1e-3 * inflow);
  }
}

// BiCGSTAB (solver code 2) on the non-symmetric system of the conservative
// strip, with a background concentration c0 = 1e-3: every transport
// iteration converges and the strip follows c0 + (1 - c0) times the
// flux-inlet form.  (Into clean water the solution falls below 1e-300 ahead
// of the front; the solver's change test, relative at every non-zero value,
// cannot pass there and its iteration limit stops the run.)
TEST(TransportInlet, BicgstabStripFollowsTheClosedForm) {
  TempDir t;
  const auto conc = run_case(t, "transport_inlet/iterative", "Chem", "CONCEN_SPCIE", 100);
  ASSERT_EQ(conc.size(), 1u);
  ASSERT_EQ(conc[0].size(), 302u);
  const double c0 = 1e-3;
  const Errors e =
      errors(conc[0], 0.01, [&](double x) { return c0 + (1.0 - c0) * flux_inlet(x, 0.5); });
  EXPECT_LT(e.node, 1e-3);  // 3.6e-4, as the direct solve
  EXPECT_EQ(read_file(t / "Output/Original/qwm.out").find("TRANSPORT IS NG"), std::string::npos);
}

// The mass-flow table of the last step (print flag 5) of the conservative
// strip: the component fluxes come from the transported concentrations (the
// edition without reactions fills no mobile parts).  At the inlet the flux is
// v c - D dc/dx = q c_in (the side's condition), half of q c_in H at each of
// its two nodes, counted negative (inward); at the outlet, where the front has
// not arrived, it is nil.  The running total is the rate of each step end
// times the step: 0.5% above q c_in t H / 2, from the first steps, where the
// consistent projection of the steep inlet gradient swings about the inflow
// (node rates 2.09e-3, 1.31e-3, 1.66e-3 at steps 1 to 3, 1.50e-3 from step 10).
TEST(TransportInlet, MassFlowTableGivesTheBoundaryFluxes) {
  TempDir t;
  run_copy(t, "transport_inlet/conservative");
  const std::string out = read_file(t / "Output/Original/qwm.out");
  auto values = [&](const std::string& label) {
    std::vector<double> v;
    for (std::size_t at = out.find(label); at != std::string::npos; at = out.find(label, at + 1)) {
      std::string number = out.substr(at + label.size(), 12);
      std::replace(number.begin(), number.end(), 'D', 'E');
      v.push_back(std::stod(number));
    }
    return v;
  };
  const auto rate = values("FRATE(N,K) (M/T/L)");
  const auto total = values("TFLOW(N,K) (M/L)  ");
  ASSERT_EQ(rate.size(), 4u);
  ASSERT_EQ(total.size(), 4u);
  const double q = 0.3, H = 0.01, t_end = 0.5;
  for (int n : {0, 1}) {
    EXPECT_NEAR(rate[n], -0.5 * q * H, 5e-6) << n;  // printed to three digits
    EXPECT_NEAR(total[n], -0.5 * q * H * t_end, 1e-2 * 0.5 * q * H * t_end) << n;
  }
  for (int n : {2, 3}) {
    EXPECT_LT(std::abs(rate[n]), 1e-20) << n;
    EXPECT_LT(std::abs(total[n]), 1e-20) << n;
  }
}

// The Lagrangian steps (Courant number 2, W = WV = 0.5) with the inflow
// given as a variable side of concentration 1 or as a Cauchy side of flux
// -0.3.  A variable side is a flux condition: the inlet nodes keep their
// own old values and the inflow enters through the side term alone,
// WV q dt (c_in - c0_new) + (1 - WV) q dt (c_in - c0_old) per step; the
// paths that leave through it in the step carry the water that came in, at
// WV c0_new + (1 - WV) c0_old, so the strip holds exactly the inflow and
// follows the flux-inlet form without lag.  The Cauchy inlet's paths keep
// the inlet's old value: it lags by about half a step's advance (4.0e-2 at
// the front) and holds WV q dt less.  (When the variable side's paths kept
// the old value too, it lagged as the Cauchy inlet, within 4.0e-3 of it.)
TEST(TransportInlet, LagrangianVariableAndCauchyInletsAgree) {
  TempDir tv, tc;
  const auto v = run_case(tv, "transport_inlet/le_variable", "Chem", "CONCEN_SPCIE", 25);
  const auto c = run_case(tc, "transport_inlet/le_cauchy", "Chem", "CONCEN_SPCIE", 25);
  ASSERT_EQ(v.size(), 1u);
  ASSERT_EQ(c.size(), 1u);
  ASSERT_EQ(v[0].size(), 302u);
  ASSERT_EQ(c[0].size(), 302u);
  const auto exact = [](double x) { return flux_inlet(x, 0.5); };
  const Errors ev = errors(v[0], 0.01, exact), ec = errors(c[0], 0.01, exact);
  EXPECT_LT(ev.node, 1.5e-3);  // 1.22e-3 (4.06e-2 with the old values)
  EXPECT_LT(ec.node, 4.5e-2);  // 4.06e-2
  const double q = 0.3, H = 0.01, dt = 0.02, entered = q * H * 0.5;
  EXPECT_NEAR(stored_mass(v[0]), entered, 1e-9 * entered);
  EXPECT_NEAR(stored_mass(c[0]), entered - 0.5 * q * H * dt, 1e-8 * entered);  // 3.5e-9
}

// The steady chains of tests/cases/transport_chain: the step-input column's
// flow with a parent (rate 1) decaying into a daughter (rate 0.5), no
// sorption, the parent held at 1 and the daughter at 0 at x = 0, no
// dispersive flux at x = L = 1.5; decay forms 1 and 2 alike.
//   c_l(x) = [e^(a1 x) - (a1/a2) e^(a1 L + a2 (x - L))] / [1 - (a1/a2) e^((a1 - a2) L)],
//   a1,2 = (v -/+ sqrt(v^2 + 4 D l)) / (2 D);
// parent c_1, daughter l_p (c_lp - c_ld) / (l_d - l_p).
double decay_profile(double x, double lambda, double v = 1.0, double D = 0.01, double L = 1.5) {
  const double s = std::sqrt(v * v + 4.0 * D * lambda);
  const double a1 = (v - s) / (2.0 * D), a2 = (v + s) / (2.0 * D);
  return (std::exp(a1 * x) - (a1 / a2) * std::exp(a1 * L + a2 * (x - L))) /
         (1.0 - (a1 / a2) * std::exp((a1 - a2) * L));
}

TEST(TransportChain, SteadyChainFollowsTheClosedFormAndClosesItsBudget) {
  const double lp = 1.0, ld = 0.5, q = 0.3, theta = 0.3, D = 0.01, h = 0.01;
  auto parent = [&](double x) { return decay_profile(x, lp); };
  auto daughter = [&](double x) {
    return lp * (decay_profile(x, lp) - decay_profile(x, ld)) / (ld - lp);
  };
  for (const char* name : {"transport_chain/linear_form", "transport_chain/sorbing_form"}) {
    SCOPED_TRACE(name);
    TempDir t;
    const auto c = run_case(t, name, "Chem", "CONCEN_SPCIE", 0, 's');
    ASSERT_EQ(c.size(), 2u);
    ASSERT_EQ(c[0].size(), 302u);
    EXPECT_LT(errors(c[0], h, parent).node, 3e-4);    // 7.7e-5
    EXPECT_LT(errors(c[1], h, daughter).node, 3e-4);  // 9.0e-6

    // Budget per unit height, per chemical: what enters at x = 0 (advective
    // and dispersive, the gradient by the one-sided second-order
    // difference) less what leaves at L by advection less what decays,
    // plus, for the daughter, what the parent's decay makes (Simpson's rule
    // over the 150 cells).
    auto section = [&](const std::vector<double>& v, std::size_t k) {
      return 0.5 * (v[2 * k] + v[2 * k + 1]);
    };
    auto integral = [&](const std::vector<double>& v) {
      double s = section(v, 0) + section(v, 150);
      for (std::size_t k = 1; k < 150; ++k) s += (k % 2 ? 4.0 : 2.0) * section(v, k);
      return theta * s * h / 3.0;
    };
    auto inflow = [&](const std::vector<double>& v) {
      const double g = (-3.0 * section(v, 0) + 4.0 * section(v, 1) - section(v, 2)) / (2.0 * h);
      return q * section(v, 0) - theta * D * g;
    };
    const double decayed_p = lp * integral(c[0]), decayed_d = ld * integral(c[1]);
    const double rp = inflow(c[0]) - q * section(c[0], 150) - decayed_p;
    const double rd = inflow(c[1]) - q * section(c[1], 150) + decayed_p - decayed_d;
    EXPECT_LT(std::abs(rp), 1e-4 * q) << rp;  // 7.2e-8 and 1.3e-7 (by the quadratures)
    EXPECT_LT(std::abs(rd), 1e-4 * q) << rd;
  }
}

// The heat columns of tests/cases/heat_column*: 40 elements on [0, 1] (39
// squares, the last cell two triangles), Darcy flux 1, rho Cw = 1,
// moisture content 0.3, rho_b c_m = 0.7 (capacity 1), conductivity 0.1
// (Peclet number 10), inflow temperature 1 at x = 0 and 2 held at x = 1:
// T = 1 + e^(Pe (x - 1)).
double inflow_layer(double x, double Pe = 10.0) { return 1.0 + std::exp(Pe * (x - 1.0)); }

// The steady phase gives the closed form to second order; the time steps
// that follow keep it (the steady state is the long-time limit).
TEST(HeatColumn, SteadyLayerFollowsTheClosedFormAndStepsKeepIt) {
  TempDir ts, tt;
  const auto steady = run_case(ts, "heat_column", "Heat", "TEMPERATURE", 0, 's');
  const auto stepped = run_case(tt, "heat_column", "Heat", "TEMPERATURE", 5);
  ASSERT_EQ(steady.size(), 1u);
  ASSERT_EQ(stepped.size(), 1u);
  ASSERT_EQ(steady[0].size(), 82u);
  double worst = 0.0;
  for (std::size_t i = 0; i < steady[0].size(); ++i) {
    worst = std::max(worst, std::abs(steady[0][i] - inflow_layer(x_of(i, 0.025))));
    EXPECT_NEAR(stepped[0][i], steady[0][i], 1e-8) << i;
  }
  EXPECT_LT(worst, 3e-3);  // 2.9e-3, in the triangle cell; 1.9e-3 on the squares
}

// Energy budget of the heat column.  Summing the two rows of each node
// column of the square cells leaves the one-dimensional balance of the
// column means m: the heat flux through the section between columns k and
// k + 1, rho Cw q (m_k + m_k+1) / 2 - lambda (m_k+1 - m_k) / h, is the same
// for every section and equals what the inflow side brings, rho Cw q T0.
// The steady state and the steps after it store nothing, so what enters at
// x = 0 crosses every section and leaves at x = 1.
TEST(HeatColumn, EnergyBudgetCloses) {
  for (const auto& [step, kind] : {std::pair{0, 's'}, std::pair{5, '_'}}) {
    SCOPED_TRACE(step);
    TempDir t;
    const auto T = run_case(t, "heat_column", "Heat", "TEMPERATURE", step, kind);
    ASSERT_EQ(T.size(), 1u);
    ASSERT_EQ(T[0].size(), 82u);
    const double h = 0.025, q = 1.0, lambda = 0.1, T0 = 1.0;
    auto mean = [&](int k) { return 0.5 * (T[0][2 * k] + T[0][2 * k + 1]); };
    // Sections 0 .. 38 lie between square cells; the last cell is two
    // triangles, whose rows do not reduce to the column means.
    for (int k = 0; k <= 38; ++k) {
      const double flux = q * 0.5 * (mean(k) + mean(k + 1)) - lambda * (mean(k + 1) - mean(k)) / h;
      EXPECT_NEAR(flux, q * T0, 1e-10) << k;  // 5e-14
    }
  }
}

// The axisymmetric column of tests/cases/heat_radial: the heat column's mesh
// moved to r in [2, 3] (CYLIND = 1), radial Darcy flux 2 / r (Q = r q = 2
// per radian, divergence free), inflow temperature 1 at r = 2, 2 held at
// r = 3, conservative form (LGRNT = -1), and the same in the advective form.
// Per radian Q T - lambda r T' = Q T0, so T = 1 + (r / 3)^(Q / lambda),
// exponent 20.  The same energy balance holds between the column means: the
// heat crossing the section between columns k and k + 1,
// Q (m_k + m_k+1) / 2 - lambda r_k+1/2 (m_k+1 - m_k) / h, is what the inflow
// side brings per radian, Q T0 = 2.  In the conservative form an inflow
// side taken per unit length instead of per radian brings half of it, and
// the inflow end sits at 0.50 instead of 1.00.
TEST(HeatColumn, AxisymmetricLayerFollowsTheClosedFormAndClosesItsBudget) {
  const auto advective = [](const fs::path& d) {
    replace_in(d / "general.inp", "-1                           LGRNT",
               "0                            LGRNT");
  };
  for (bool conservative : {true, false})
    for (const auto& [step, kind] : {std::pair{0, 's'}, std::pair{5, '_'}}) {
      SCOPED_TRACE(::testing::Message() << "conservative " << conservative << " step " << step);
      TempDir t;
      const auto T = run_case(t, "heat_radial", "Heat", "TEMPERATURE", step, kind,
                              conservative ? std::function<void(const fs::path&)>{} : advective);
      ASSERT_EQ(T.size(), 1u);
      ASSERT_EQ(T[0].size(), 82u);
      const double h = 0.025, Q = 2.0, lambda = 0.1, T0 = 1.0;
      double worst = 0.0;
      for (std::size_t i = 0; i < T[0].size(); ++i) {
        const double r = 2.0 + x_of(i, h);
        worst = std::max(worst, std::abs(T[0][i] - (1.0 + std::pow(r / 3.0, Q / lambda))));
      }
      EXPECT_LT(worst, 3e-3) << worst;  // 1.2e-3 in both forms
      auto mean = [&](int k) { return 0.5 * (T[0][2 * k] + T[0][2 * k + 1]); };
      double miss = 0.0;
      for (int k = 0; k <= 38; ++k) {  // sections between square cells
        const double r = 2.0 + (k + 0.5) * h;
        const double flux =
            Q * 0.5 * (mean(k) + mean(k + 1)) - lambda * r * (mean(k + 1) - mean(k)) / h;
        miss = std::max(miss, std::abs(flux - Q * T0));
      }
      EXPECT_LT(miss, 1e-4 * Q * T0) << miss;  // 5.1e-5 conservative, 2.1e-5 advective
    }
}

// The Lagrangian-Eulerian column (tests/cases/heat_column_le): Crank-Nicolson
// (W = 0.5) at Courant number 0.5 with the tracked time scales (IDTI = 1),
// 400 steps of 0.0125 from T = 1 to t = 5, where the layer is steady.  The
// largest nodal error from the steady layer b is 1.89e-2, at the node
// before the outflow end.
TEST(HeatColumn, LagrangianStepsReachTheLayer) {
  TempDir t;
  const auto T = run_case(t, "heat_column_le", "Heat", "TEMPERATURE", 400);
  ASSERT_EQ(T.size(), 1u);
  ASSERT_EQ(T[0].size(), 82u);
  double worst = 0.0;
  for (std::size_t i = 0; i < T[0].size(); ++i)
    worst = std::max(worst, std::abs(T[0][i] - inflow_layer(x_of(i, 0.025))));
  EXPECT_LT(worst, 2e-2);  // 1.89e-2
}

// Backward Euler at Courant number 0.4 (tests/cases/heat_column_le_upwind)
// runs stably to the steady state.  At any Courant number up to 1 the steady
// rows of linearly interpolated tracked values are those of upwind
// differences, whose added diffusion is v h / 2: the layer is that of
// conductivity 0.1125 within 6e-3 (5.4e-3), and 4.2e-2 from the layer of
// 0.1.
TEST(HeatColumn, LagrangianStepsReachTheLayerOfTheInterpolationDiffusion) {
  TempDir t;
  const auto T = run_case(t, "heat_column_le_upwind", "Heat", "TEMPERATURE", 400);
  ASSERT_EQ(T.size(), 1u);
  ASSERT_EQ(T[0].size(), 82u);
  double modified = 0.0, plain = 0.0;
  for (std::size_t i = 0; i < T[0].size(); ++i) {
    const double x = x_of(i, 0.025);
    modified = std::max(modified, std::abs(T[0][i] - inflow_layer(x, 1.0 / 0.1125)));
    plain = std::max(plain, std::abs(T[0][i] - inflow_layer(x)));
  }
  EXPECT_LT(modified, 6e-3);
  EXPECT_LT(plain, 5e-2);
}

// tests/cases/heat_drainage (README there): heat in the conservative form
// (LGRNT = -1, nodal rule IQUAD = 11, W = 1) in a draining column of ten unit
// squares, the flow field of every step (Darcy flux, moisture content theta,
// density rho, which the heads change by beta = 1e-3) read from an earlier
// flow run, Cw = 1e-3, rho_b c_m = 0.7, T = 10 + z at the start; the bottom
// side lets the water out, the top passes nothing.
//
// Summed over all rows the conduction and the conservative advection cancel
// (their test functions sum to 1), and what is left is the energy budget of
// the step: with points at the nodes (weight 1/4 each, node shares V_i),
//   sum_points (Cw rho theta + rho_b c_m)(T - T_p) / 4          (stored, mass term)
//   + dt sum_i V_i Cw thn_i (rhon_i - rhon_p_i) / dt T_i         (capacity change, QH)
//   + dt sum_bottom nodes Cw rhon_a (-v_z,a) T_a / 2 = 0        (heat carried out),
// rhon and thn the nodal projections of the point densities and of the
// step's mean moisture content (the run has no flow rule, so they take the
// 2 x 2 Gauss rule).  It closes to 1e-14 of the outflow in every step; with
// the capacity change taken as (rhon_p - rhon) the steps after the first
// (whose field is the start's) miss by 1.0e-2 to 1.9e-2 of it.
//
// The capacity change carries the density only: the change of the water's
// heat from its content, Cw rho_p (theta - theta_p) T_p, is in no term, so
// the physical budget, the change of sum (Cw rho theta + rho_b c_m) T / 4,
// misses by that much (3.45 of an outflow of 2.38 in step 2; the miss and
// the content term agree within 6e-4 of the term in every step).
TEST(HeatColumn, ConservativeFormClosesItsBudgetInADrainingColumn) {
  TempDir t;
  run_copy(t, "heat_drainage");
  const int nel = 10, nnp = 22;
  const double Cw = 1e-3, rbcm = 0.7, dt = 0.5;
  struct Level {
    std::vector<double> vz, rho, th, T;  // rho, th: (element, point), element fastest
  };
  auto level = [&](int step) {
    const char kind = step == 0 ? 's' : '_';
    Level l;
    const auto v = result_field(t, "Flow", "VELC_F", step, kind);
    l.vz.assign(v[0].begin() + nnp, v[0].end());
    l.rho = result_field(t, "EleVar", "DNSTY_F_ELE", step, kind)[0];
    l.th = result_field(t, "EleVar", "MOISTURECONTENT_EFF", step, kind)[0];
    l.T = result_field(t, "Heat", "TEMPERATURE", step, step == 0 ? 'j' : '_')[0];
    return l;
  };
  // Element e (from 0) has the nodes 2e, 2e + 1, 2e + 3, 2e + 2 (from 0);
  // point p of the nodal rule lies at its node p.
  auto node = [](int e, int p) { return 2 * e + std::array<int, 4>{0, 1, 3, 2}[p]; };
  auto at = [&](const std::vector<double>& f, int e, int p) { return f.at(p * nel + e); };
  // Lumped projection with the 2 x 2 Gauss rule of a unit square.
  auto project = [&](auto value) {
    const double g = 0.577350269189626, s[] = {-1, 1, 1, -1}, z[] = {-1, -1, 1, 1};
    std::vector<double> num(nnp, 0.0), den(nnp, 0.0);
    for (int e = 0; e < nel; ++e)
      for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) {
          const double N = 0.25 * (1 + s[i] * g * s[k]) * (1 + z[i] * g * z[k]);
          num[node(e, i)] += N * value(e, k);
          den[node(e, i)] += N;
        }
    for (int n = 0; n < nnp; ++n) num[n] /= den[n];
    return num;
  };
  Level p = level(0);
  ASSERT_EQ(p.T.size(), static_cast<std::size_t>(nnp));
  ASSERT_EQ(p.rho.size(), static_cast<std::size_t>(4 * nel));
  for (int step = 1; step <= 6; ++step) {
    SCOPED_TRACE(step);
    const Level c = level(step);
    double stored = 0.0, physical = 0.0, content = 0.0;
    std::vector<double> V(nnp, 0.0);
    for (int e = 0; e < nel; ++e)
      for (int k = 0; k < 4; ++k) {
        const int n = node(e, k);
        const double cap = Cw * at(c.rho, e, k) * at(c.th, e, k) + rbcm;
        const double cap_p = Cw * at(p.rho, e, k) * at(p.th, e, k) + rbcm;
        stored += 0.25 * cap * (c.T[n] - p.T[n]);
        physical += 0.25 * (cap * c.T[n] - cap_p * p.T[n]);
        content += 0.25 * Cw * at(p.rho, e, k) * (at(c.th, e, k) - at(p.th, e, k)) * p.T[n];
        V[n] += 0.25;
      }
    const auto rhon = project([&](int e, int k) { return at(c.rho, e, k); });
    const auto rhon_p = project([&](int e, int k) { return at(p.rho, e, k); });
    const auto thn = project([&](int e, int k) { return 0.5 * (at(c.th, e, k) + at(p.th, e, k)); });
    double capacity_change = 0.0;
    for (int n = 0; n < nnp; ++n)
      capacity_change += V[n] * Cw * thn[n] * (rhon[n] - rhon_p[n]) * c.T[n];
    double out = 0.0;
    for (int a : {0, 1}) out += dt * 0.5 * Cw * rhon[a] * (-c.vz[a]) * c.T[a];
    ASSERT_GT(out, 0.4);  // 3.64 in step 1 to 0.47 in step 6
    EXPECT_LT(std::abs(stored + capacity_change + out), 1e-10 * out)
        << stored << " " << capacity_change << " " << out;  // 1e-14
    if (step >= 2) {
      EXPECT_GT(std::abs(capacity_change), 4e-3 * out);                // 4.8e-3 .. 9.6e-3
      EXPECT_NEAR(physical + out, content, 2e-3 * std::abs(content));  // 5.5e-4 .. 1.4e-4
    }
    p = c;
  }
}

// tests/cases/flow_lagrangian: a hydrostatic unsaturated strip in the
// Lagrangian-Eulerian flow form with gravity (README there).  Over the
// column's heads the soil table is linear, so the tracking velocity of the
// head is uniform, the tracked heads of the linear profile are exact, and
// the advection of the head balances the conduction of the linear K(z):
// after ten steps every head is still -0.1 - z.
TEST(LagrangianFlowColumn, HydrostaticHeadsStay) {
  TempDir t;
  const auto h = run_case(t, "flow_lagrangian", "Flow", "PRESSURE", 10);
  ASSERT_EQ(h.size(), 1u);
  ASSERT_EQ(h[0].size(), 18u);
  for (std::size_t i = 0; i < h[0].size(); ++i)
    EXPECT_NEAR(h[0][i], -0.1 - x_of(i, 0.1), 1e-10) << i;
}

// tests/cases/flow_lagrangian_basic: the example's section at rest in the
// Lagrangian-Eulerian flow form (README there), K = 0.5 and a soil table
// linear over the heads: after ten steps every head is still -1 - z (within
// ten times the Picard allowance), the paths of the last steps crossing rows
// of nodes and leaving through the top.
TEST(LagrangianFlowColumn, ExampleSectionAtRestStays) {
  TempDir t;
  run_copy(t, "flow_lagrangian_basic");
  // Steps 8 and 9 are those whose paths cross the node rows and leave
  // through the top; step 10 is the last.
  for (const int step : {8, 9, 10}) {
    SCOPED_TRACE(step);
    const auto h = result_field(t, "Flow", "PRESSURE", step, '_');
    ASSERT_EQ(h.size(), 1u);
    ASSERT_EQ(h[0].size(), 20u);
    for (std::size_t i = 0; i < h[0].size(); ++i) {
      const double z = 5.0 * static_cast<double>(i / 5);  // rows of five nodes
      EXPECT_NEAR(h[0][i], -1.0 - z, 1e-8) << i;
    }
  }
}

// The rate of a row of the flow budget in the last budget table.
double budget_rate(const std::string& printout, const std::string& row) {
  const std::size_t at = printout.rfind(row);
  if (at == std::string::npos) return std::nan("");
  std::string number = printout.substr(at + row.size(), 15);
  for (char& c : number)
    if (c == 'D') c = 'E';
  return std::stod(number);
}

// The budget of the same strip closes in every flow form: net boundary
// inflow, sources and the stored-water change sum to zero, and the heads
// stay hydrostatic.  The advective and Lagrangian-Eulerian forms carry the
// gravity flux through the boundary in FBC_1's side terms, not in the
// element rows; the held bottom row's residual must take it in, or it
// reports K at the bottom times the width (0.096) flowing in.
TEST(LagrangianFlowColumn, BudgetCloses) {
  struct Form {
    const char* name;
    const char* options;  // the flow form's first records
  } forms[] = {
      {"Lagrangian-Eulerian", nullptr}, {"advective", "0 0\n0 0 0.0"}, {"conservative", "-1 0"}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    TempDir t;
    // The deck's flow options in the Lagrangian-Eulerian form: "1 0", the
    // weighting record (not read in the conservative form), the tracking
    // record (read in that form only).
    auto to_form = [&](const fs::path& dir) {
      if (form.options == nullptr) return;
      std::string deck = read_file(dir / "general.inp");
      const std::string le = "\n1 0\n0 0 0.0\n2 2 1\n";
      const std::size_t at = deck.find(le);
      ASSERT_NE(at, std::string::npos);
      deck.replace(at, le.size(), std::string("\n") + form.options + "\n");
      std::ofstream(dir / "general.inp", std::ios::binary) << deck;
    };
    const auto h = run_case(t, "flow_lagrangian", "Flow", "PRESSURE", 10, '_', to_form);
    ASSERT_EQ(h.size(), 1u);
    for (std::size_t i = 0; i < h[0].size(); ++i)
      EXPECT_NEAR(h[0][i], -0.1 - x_of(i, 0.1), 1e-10) << i;
    const std::string p = read_file(t / "Output/Original/qwm.out");
    const double net = budget_rate(p, "7. NET FLOW THROUGH ENTIRE BOUNDARY  .");
    const double sources = budget_rate(p, "8. ARTIFICIAL SOURCES/SINKS . . . .");
    const double stored = budget_rate(p, "9. INCREASE IN WATER CONTENT . . . . .");
    EXPECT_NEAR(net, 0.0, 1e-12);
    EXPECT_NEAR(net + sources + stored, 0.0, 1e-12) << net << " " << sources << " " << stored;
  }
}

// The example's section at rest closes its budget: nothing crosses the
// boundary, nothing is stored, against a gravity flux of 19 m3/d through the
// bottom (the Picard allowance is 1e-9).
TEST(LagrangianFlowColumn, ExampleSectionBudgetCloses) {
  TempDir t;
  run_copy(t, "flow_lagrangian_basic");
  const std::string p = read_file(t / "Output/Original/qwm.out");
  const double net = budget_rate(p, "7. NET FLOW THROUGH ENTIRE BOUNDARY  .");
  const double sources = budget_rate(p, "8. ARTIFICIAL SOURCES/SINKS . . . .");
  const double stored = budget_rate(p, "9. INCREASE IN WATER CONTENT . . . . .");
  EXPECT_NEAR(net, 0.0, 1e-9);
  EXPECT_NEAR(stored, 0.0, 1e-9);
  EXPECT_NEAR(net + sources + stored, 0.0, 1e-9) << net << " " << sources << " " << stored;
}

}  // namespace
}  // namespace qwm::testing

namespace qwm::testing {
namespace {

// The exchange columns of the strip above.  transport_column/exchange holds
// NaNO3 water (Na+ 1e-3, NO3- 1e-3) on a site of CEC 1e-3 per litre of
// water, all NaX, with no calcium or chloride (totals 0), fed from t = 0
// with CaCl2 water (Ca+2 1e-3, Cl- 2e-3, no sodium nor nitrate);
// Ca+2 + 2 NaX = CaX2 + 2 Na+ with log K 0.8 on mole fractions, plain
// formulation, species 1 H2O, 2 Na+, 3 Ca+2, 4 Cl-, 5 NO3-, 6 NaX, 7 CaX2.
// At t = 1 (step 200):
// - chloride is a conservative tracer: Ogata-Banks with R = 1 and c0 2e-3,
//   within the bound of the step-input columns (6e-3 of c0);
// - calcium is preferred by the site, so its front is a shock whose speed
//   the balance over it gives: behind it the site holds CaX2 = CEC / 2 and
//   the water the feed's Ca+2, so v Ca_feed = u (Ca_feed + CEC / 2):
//   u = 1e-3 / 1.5e-3 = 2/3, the front (dissolved Ca at half the feed) at
//   x = 0.667 within 0.05 (a few dispersion lengths sqrt(D t) = 0.1 wide);
// - behind the front the water is the feed and the site all calcium:
//   Ca+2 1e-3 and CaX2 5e-4 within 1e-5 relative at x <= 0.3 (the tail of
//   the front, 3.7 dispersion lengths away, leaves less);
// - at every node the site is full (NaX + 2 CaX2 = CEC), no species is
//   negative, and no total of a component whose species all count
//   positively (all but sodium, Na+ less twice CaX2): ahead of the calcium
//   front the element scheme undershoots (the transported calcium total
//   fell to -4.1e-5 at x = 0.75 and, moving with the water, reached the
//   outlet at -2.5e-8), which the step's end now fills from the front;
// - the dissolved, sorbed and precipitated parts of every component sum to
//   its total at every node.
// transport_column/gapon is the same column with potassium beside sodium
// (Na+ 1e-3, K+ 1e-3, NO3- 2e-3; the site 1/3 NaX, 2/3 KX, which is its
// equilibrium) under Gapon's law: K+ + NaX = KX + Na+ (log K 0.30103) and
// 1/2 Ca+2 + NaX = CaX + Na+ (log K 0.5), CaX holding half a calcium on one
// exchange place, species 1 H2O, 2 Na+, 3 K+, 4 Ca+2, 5 Cl-, 6 NO3-, 7 NaX,
// 8 KX, 9 CaX.  Behind the calcium front the site holds CaX = CEC, i.e.
// calcium CEC / 2, so the front moves at the same 2/3 and CaX is 1e-3
// behind it; the potassium it displaces gathers ahead of it (K+ up to
// 1.6e-3 at x = 0.7), where the site, preferring potassium, gives up sodium.
struct ExchangeColumn {
  const char* name;
  int species;                               // NOSP
  int calcium, chloride;                     // species numbers of Ca+2 and Cl-
  int calcium_site;                          // the calcium exchanger species
  double calcium_site_behind;                // its value behind the front
  std::vector<std::pair<int, double>> site;  // exchanger species, exchange places each
  std::vector<double> feed;                  // component totals of the feed (H2O first)
  int calcium_component, nitrate_component;  // 0-based
  double nitrate;                            // nitrate of the resident water
};

const ExchangeColumn kExchangeColumns[] = {
    {"exchange",
     7,
     3,
     4,
     7,
     5e-4,
     {{6, 1.0}, {7, 2.0}},
     {1.0, 0.0, 1e-3, 2e-3, 0.0, 0.0},
     2,
     4,
     1e-3},
    {"gapon",
     9,
     4,
     5,
     9,
     1e-3,
     {{7, 1.0}, {8, 1.0}, {9, 1.0}},
     {1.0, 0.0, 0.0, 1e-3, 2e-3, 0.0, 0.0},
     3,
     5,
     2e-3},
};

class ExchangeColumns : public ::testing::TestWithParam<ExchangeColumn> {};

TEST_P(ExchangeColumns, FrontsAndTracer) {
  const ExchangeColumn& col = GetParam();
  TempDir t;
  run_copy(t, std::string("transport_column/") + col.name);
  std::vector<double> v, total, parts;
  for (const auto& e : fs::directory_iterator(t / "Output" / "Chem"))
    if (e.path().filename().string().rfind("00000200_", 0) == 0) {
      const DecodedResult r = decode_result_file(e.path());
      ASSERT_EQ(r.error, "");
      v = r.field("CONCEN_SPCIE")->reals;
      total = r.field("CONCEN_TOTAL")->reals;
      parts = r.field("CONCEN_DISLV")->reals;
      for (const char* f : {"CONCEN_ADSRB", "CONCEN_PRCIP"})
        for (std::size_t i = 0; i < parts.size(); ++i) parts[i] += r.field(f)->reals[i];
    }
  const auto nsp = static_cast<std::size_t>(col.species);
  ASSERT_EQ(v.size() % nsp, 0u);
  const std::size_t nnp = v.size() / nsp;
  ASSERT_EQ(nnp, 302u);
  const std::size_t ncomp = col.feed.size();
  ASSERT_EQ(total.size(), ncomp * nnp);
  auto c = [&](int sp, std::size_t i) { return v[(static_cast<std::size_t>(sp) - 1) * nnp + i]; };
  const double h = 0.01;
  const int ca = col.calcium;
  double cl = 0.0, front = -1.0;
  for (std::size_t i = 0; i < nnp; ++i) {
    const double x = x_of(i, h);
    cl = std::max(cl, std::abs(c(col.chloride, i) - 2e-3 * step_input(x, 1.0, 1.0)));
    if (front < 0.0 && i % 2 == 0 && i + 2 < nnp && c(ca, i) >= 5e-4 && c(ca, i + 2) < 5e-4)
      front = x + h * (c(ca, i) - 5e-4) / (c(ca, i) - c(ca, i + 2));
    if (x <= 0.3) {
      EXPECT_NEAR(c(ca, i), 1e-3, 1e-8) << x;
      EXPECT_NEAR(c(col.calcium_site, i), col.calcium_site_behind, 1e-5 * col.calcium_site_behind)
          << x;
    }
    // every node: the site full
    double places = 0.0;
    for (auto [sp, n] : col.site) places += n * c(sp, i);
    EXPECT_NEAR(places, 1e-3, 1e-15) << x;
    for (int sp = 1; sp <= col.species; ++sp) EXPECT_GE(c(sp, i), 0.0) << sp << " " << x;
    for (std::size_t k = 0; k < ncomp; ++k) {
      if (k != 1) {
        EXPECT_GE(total[k * nnp + i], 0.0) << k + 1 << " " << x;
      }
    }
    // The stored parts of every component sum to its stored total: the
    // step's last node solves take the totals the fill left (they took the
    // unfilled ones, and calcium's parts missed its total by up to 21 % ahead
    // of the front).
    for (std::size_t k = 0; k < ncomp; ++k)
      EXPECT_NEAR(parts[k * nnp + i], total[k * nnp + i], 1e-14) << k + 1 << " " << x;
  }
  EXPECT_LT(cl, 6e-3 * 2e-3);
  EXPECT_NEAR(front, 2.0 / 3.0, 0.05);
  // Every node solve converges in the plain form: at the two inlet nodes,
  // where the feed drives Na+ and NaX to 1e-12 and below together, the
  // exchange law's slopes taken by a forward difference with a fixed offset
  // of 1e-12 left the plain form creeping through its 50 iterations, 58
  // times at step 4 (each then solved by the all-species form).
  EXPECT_EQ(read_file(t / "Output/Original/qwm.out").find("NO CONVERGENCE"), std::string::npos);
}

}  // namespace
}  // namespace qwm::testing

namespace qwm::testing {
namespace {

// Component budgets of the exchange columns.  Its Dirichlet inlet has no
// inflow of its own to check against, so the column is fed here through
// variable sides at both ends (the feed enters as q c_in, the water leaves
// with its own transported amount), and the results are written at every
// step.  The transport carries the component totals T (exchange: H2O,
// Na+ less twice CaX2, Ca+2 with CaX2, Cl-, NO3-, the site; gapon: H2O,
// Na+ less KX and CaX, K+ with KX, Ca+2 with half of CaX, Cl-, NO3-, the
// site), of which the
// part T - S - P (total less sorbed and precipitated) moves.  Per step and
// component, with the stored amount theta times the column sums of the
// consistent mass matrix times T (stored_mass) and the outflow q H times the
// outlet section's mean of the moving part, time-weighted (WV 0.5):
//   change in store = dt (q H c_in - outflow),
// summed over the 200 steps to within 1e-8 of the inflow (of the outflow for
// sodium and nitrate, which only leave; of the calcium inflow for the site,
// which neither enters nor leaves).  The moving part is taken once as
// T - S - P, once as the dissolved total of the node's species: the two agree
// now that no negative total is left at a step's end.  The runs close to
// 6e-13 (water) and below (calcium 3e-14).  Before, the transported calcium
// total undershot ahead of the exchange front (to -4e-5), the node took it as
// no calcium (dissolved 0) while the transport moved it with the water to the
// outlet (from step 164): counted from the dissolved species calcium missed
// by 7e-7 of its inflow.
TEST_P(ExchangeColumns, ComponentBudgetsClose) {
  const ExchangeColumn& col = GetParam();
  const std::size_t ncomp = col.feed.size();
  TempDir t;
  run_copy(t, std::string("transport_column/") + col.name, [&](const fs::path& dir) {
    std::string deck = read_file(dir / "general.inp");
    auto replace = [&](const std::string& from, const std::string& upto, const std::string& by) {
      const std::size_t a = deck.find(from);
      const std::size_t b = upto.empty() ? std::string::npos : deck.find(upto, a);
      ASSERT_NE(a, std::string::npos) << from;
      deck = deck.substr(0, a) + by + (b == std::string::npos ? "" : deck.substr(b));
    };
    // results at every step
    std::string steps = "200\n";
    for (int n = 1; n <= 200; ++n) steps += std::to_string(n) + (n % 20 == 0 ? "\n" : " ");
    replace("100 1 200 1\n0\n", "0\nCHEMICAL PRINT NODES", "100 1 200 1\n" + steps);
    // the feed through a variable side at x = 0 (nodes 1, 2), the outlet
    // through one at x = 1.5 (nodes 301, 302); no Dirichlet nodes; the
    // dissolved chemicals (all components but the site) listed
    const std::size_t listed = ncomp - 1;
    std::string variable =
        "CHEMISTRY VARIABLE BOUNDARY: NVESC NVNPC NVPRC NVDPC\n2 4 1 2\n" + std::to_string(listed);
    for (std::size_t k = 1; k <= listed; ++k) variable += " " + std::to_string(k);
    variable += "\n";
    for (std::size_t k = 0; k < listed; ++k) {
      char value[32];
      std::snprintf(value, sizeof value, "%.1E", col.feed[k]);
      variable += std::string("0.0 ") + value + "  1000000.0 " + value + "\n1 1 1 1 0\n0 0 0 0 0\n";
    }
    variable += "1 1 1 1 1\n3 1 1 301 1\n0 0 0 0 0\n1 0 1 1 2 0 0 0 0\n2 0 150 3 4 0 0 0 0\n"
                "0 0 0 0 0 0 0 0 0\n";
    replace("CHEMISTRY VARIABLE BOUNDARY", "CHEMISTRY CAUCHY BOUNDARY", variable);
    replace("CHEMISTRY DIRICHLET BOUNDARY", "", "CHEMISTRY DIRICHLET BOUNDARY\n0 0 0\n");
    write_file(dir / "general.inp", deck);
  });
  const double q = 0.3, H = 0.01, dt = 0.005;
  auto fields = [&](int step) {
    const char kind = step == 0 ? 'j' : '_';
    return std::vector<std::vector<std::vector<double>>>{
        result_field(t, "Chem", "CONCEN_TOTAL", step, kind),
        result_field(t, "Chem", "CONCEN_ADSRB", step, kind),
        result_field(t, "Chem", "CONCEN_PRCIP", step, kind),
        result_field(t, "Chem", "CONCEN_DISLV", step, kind)};
  };
  // the outlet section's mean of the moving part of component k: T - S - P
  // (dissolved false) or the dissolved total (true)
  auto leaving = [](const std::vector<std::vector<std::vector<double>>>& f, std::size_t k,
                    bool dissolved) {
    double v = 0.0;
    for (std::size_t i : {300u, 301u})
      v += 0.5 * (dissolved ? f[3][k][i] : f[0][k][i] - f[1][k][i] - f[2][k][i]);
    return v;
  };
  auto before = fields(0);
  ASSERT_EQ(before[0].size(), ncomp);
  std::vector<double> inflow(ncomp), outflow(ncomp);
  std::vector<std::vector<double>> miss(2, std::vector<double>(ncomp));
  for (int n = 1; n <= 200; ++n) {
    const auto now = fields(n);
    ASSERT_EQ(now[0].size(), ncomp);
    for (std::size_t k = 0; k < ncomp; ++k) {
      const double in = dt * q * H * col.feed[k];
      const double change = stored_mass(now[0][k]) - stored_mass(before[0][k]);
      inflow[k] += in;
      for (int d = 0; d < 2; ++d) {
        const double out = dt * q * H * 0.5 * (leaving(before, k, d) + leaving(now, k, d));
        if (d == 0) outflow[k] += out;
        miss[d][k] += change - (in - out);
      }
      // no negative total of a component whose species all count positively
      if (k != 1) {
        EXPECT_GE(*std::min_element(now[0][k].begin(), now[0][k].end()), 0.0) << n;
      }
    }
    before = now;
  }
  const std::size_t ca = static_cast<std::size_t>(col.calcium_component);
  const std::size_t no3 = static_cast<std::size_t>(col.nitrate_component);
  for (int d = 0; d < 2; ++d)
    for (std::size_t k = 0; k < ncomp; ++k) {
      const double scale = std::max({inflow[k], outflow[k], inflow[ca]});
      EXPECT_LT(std::abs(miss[d][k]), 1e-8 * scale)
          << (d == 1 ? "dissolved, " : "") << "component " << k + 1 << ": inflow " << inflow[k]
          << ", outflow " << outflow[k];
    }
  // nitrate leaves with the initial water's over the whole time, less the
  // tail of the chloride front at the outlet (6.7e-6 of it)
  EXPECT_NEAR(outflow[no3], q * H * col.nitrate * 1.0, 1e-4 * q * H * col.nitrate);
  EXPECT_GT(outflow[1], 0.0);
}

INSTANTIATE_TEST_SUITE_P(TransportColumn, ExchangeColumns, ::testing::ValuesIn(kExchangeColumns),
                         [](const ::testing::TestParamInfo<ExchangeColumn>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace
}  // namespace qwm::testing
