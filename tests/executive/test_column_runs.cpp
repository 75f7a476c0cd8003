// End to end: the transport columns of tests/cases/transport_column (flow
// off, velocity from the deck, the chemistry edition without reactions) run
// through qwm and compared with their closed forms, reading the final
// chemistry result file at full precision.  A strip one element high of 0.01
// squares on [0, 1.5]: Darcy flux 0.3, moisture content 0.3 (pore velocity
// 1), longitudinal dispersivity 0.01 (D = 0.01), concentration 1 held at
// x = 0.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "result_decoder.hpp"
#include "test_support.hpp"

namespace qwm::testing {
namespace {

namespace fs = std::filesystem;

// Runs a copy of the case (tests/cases/<name>: its "input_from" folder when
// given, then its own input) and returns the field of the result file of
// `step` in `folder` (kind letter '_', or 's' for the steady state with step
// 0), split into columns of NNP values.
std::vector<std::vector<double>> run_case(const TempDir& t, const std::string& name,
                                          const char* folder, const char* field, int step,
                                          char kind = '_') {
  const fs::path src = QWM_SOURCE_DIR;
  const fs::path c = src / "tests/cases" / name;
  if (fs::exists(c / "input_from")) {
    std::string from = read_file(c / "input_from");
    from.erase(from.find_last_not_of(" \n\r") + 1);
    fs::copy(src / from, t.path(), fs::copy_options::recursive);
  }
  fs::copy(c / "input", t.path(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  const std::string cmd = std::string("\"") + QWM_BINARY + "\" \"" + t.path().string() +
                          "\" > \"" + (t / "console.out").string() + "\" 2>&1 < /dev/null";
  const int rc = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << read_file(t / "console.out");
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
  ADD_FAILURE() << "no result file " << prefix << " in " << name << "/Output/" << folder;
  return {};
}

// The concentrations of a transport column case, per chemical.
std::vector<std::vector<double>> run_column(const TempDir& t, const std::string& name, int step,
                                            char kind = '_') {
  return run_case(t, "transport_column/" + name, "Chem", "CONCEN_SPCIE", step, kind);
}

// Nodes 2k - 1 (bottom) and 2k (top) lie at x = (k - 1) h.
double x_of(std::size_t index, double h) { return static_cast<double>(index / 2) * h; }

// Step input into a uniform flow with retardation R (Ogata-Banks).
double step_input(double x, double t, double R, double v = 1.0, double D = 0.01) {
  const double s = 2.0 * std::sqrt(D * R * t);
  const double b = std::erfc((R * x + v * t) / s);
  const double second = b > 0.0 ? std::exp(v * x / D + std::log(b)) : 0.0;
  return 0.5 * (std::erfc((R * x - v * t) / s) + second);
}

// Largest error of the nodes, and of the mean of each cross-section (bottom
// and top node): a triangle strip with one diagonal direction is not
// symmetric across the strip, so its two rows differ while their mean
// follows the one-dimensional solution.
struct Errors {
  double node = 0.0, section = 0.0;
};
template <class Exact> Errors errors(const std::vector<double>& c, double h, Exact exact) {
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
    const double cx = 0.5 * (-4.0 * R / (s * std::sqrt(M_PI)) * std::exp(-b * b) +
                             v / D * std::erfc(b));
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
  } cases[] = {{"steady_decay", false},              // 7.7e-5
               {"steady_decay_triangles", true}};    // 5.3e-5 (nodes 2.4e-4)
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
    const auto c = run_case(t, R == 1.0 ? "transport_column_le/linear_profile"
                                        : "transport_column_le/linear_profile_retarded",
                            "Chem", "CONCEN_SPCIE", 10);
    ASSERT_EQ(c.size(), 1u);
    ASSERT_EQ(c[0].size(), 302u);
    for (std::size_t i = 0; i < c[0].size(); ++i) {
      const double x = x_of(i, 0.01);
      if (x > 0.2 / R + 0.01) EXPECT_NEAR(c[0][i], x - 0.2 / R, 1e-11) << i;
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

// The Lagrangian-Eulerian steps (Courant number 0.4, backward Euler) reach a
// steady layer whose linear interpolation of the tracked values acts as an
// added diffusion v h / 2: the layer is that of conductivity 0.1125 within
// 6e-3 (5.4e-3), and 4.2e-2 from the layer of 0.1.
TEST(HeatColumn, LagrangianStepsReachTheLayerOfTheInterpolationDiffusion) {
  TempDir t;
  const auto T = run_case(t, "heat_column_le", "Heat", "TEMPERATURE", 400);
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

}  // namespace
}  // namespace qwm::testing
