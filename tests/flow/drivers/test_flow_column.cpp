// End to end: steady infiltration into a Gardner soil over a water table, a
// layered saturated column and a head step diffusing through a saturated
// strip, against their closed forms.  The runs with the binary must end
// with status 0; the in-process runs read heads, boundary fluxes and the
// budget at full precision.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/services.hpp"
#include "executive/executive.hpp"
#include "setup/setup_driver.hpp"
#include "setup/state/mesh.hpp"
#include "case_input.hpp"
#include "test_support.hpp"

namespace qwm::testing {
namespace {

namespace fs = std::filesystem;

// The pressure heads of the last table whose header holds marker.
std::vector<double> heads_after(const std::string& printout, const std::string& marker) {
  std::vector<double> h;
  const size_t at = printout.rfind(marker);
  if (at == std::string::npos) return h;
  std::istringstream in(printout.substr(at));
  std::string line;
  while (std::getline(in, line) && line.find("NODE I") == std::string::npos) {
  }
  std::getline(in, line);  // empty
  while (std::getline(in, line) && !line.empty()) {
    std::string t = line;
    for (char& c : t)
      if (c == 'D') c = 'E';
    std::istringstream row(t);
    int node = 0;
    row >> node;
    double v = 0.0;
    while (row >> v) h.push_back(v);
  }
  return h;
}

// Runs a copy of a case's input; true when the run ended normally (status 0).
bool run_case(const TempDir& t, const std::string& name, const std::string& from = {},
              const std::string& to = {}) {
  const fs::path src = fs::path(QWM_SOURCE_DIR) / "tests/cases" / name / "input";
  fs::copy(src, t.path(), fs::copy_options::recursive);
  if (!from.empty()) {
    std::string deck = read_file(t / "general.inp");
    deck.replace(deck.find(from), from.size(), to);
    write_file(t / "general.inp", deck);
  }
  const std::string cmd = std::string("\"") + QWM_BINARY + "\" \"" + t.path().string() + "\" > \"" +
                          (t / "console.out").string() + "\" 2>&1 < /dev/null";
  const int rc = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 0);
  return WIFEXITED(rc) && WEXITSTATUS(rc) == 0;
}

// The rates (first column) of rows 1 to 10 of every printed budget table.
std::vector<std::vector<double>> printed_budget_rates(const std::string& printout) {
  static const char* const kRows[] = {
      "1. FLOW THROUGH DIRICHLET NODES .. . .", "2. FLOW THROUGH CAUCHY NODES . . . . .",
      "3. FLOW THROUGH NEUMANN NODES .  . . .", "4. FLOW THROUGH SEEPAGE NODES .. . . .",
      "5. FLOW THROUGH INFILTRATION NODES . .", "6. FLOW THROUGH UNSPECIFIED NODES  . .",
      "7. NET FLOW THROUGH ENTIRE BOUNDARY  .", "8. ARTIFICIAL SOURCES/SINKS . . . .   ",
      "9. INCREASE IN WATER CONTENT . . . . .", "A. FLOW THROUGH RIVER NODES  . . . . ."};
  std::vector<std::vector<double>> tables;
  for (size_t at = printout.find("TABLE OF SYSTEM-FLOW PARAMETERS"); at != std::string::npos;
       at = printout.find("TABLE OF SYSTEM-FLOW PARAMETERS", at + 1)) {
    std::vector<double> rates;
    for (const char* row : kRows) {
      const size_t r = printout.find(row, at);
      EXPECT_NE(r, std::string::npos) << row;
      if (r == std::string::npos) return tables;
      rates.push_back(std::stod(printout.substr(r + std::string(row).size(), 11)));
    }
    tables.push_back(rates);
  }
  return tables;
}

TEST(FlowColumn, SteadyInfiltrationMatchesTheClosedForm) {
  TempDir t;
  ASSERT_TRUE(run_case(t, "flow_column_steady"));
  const std::string p = read_file(t / "Output/Original/qwm.out");
  // The steady pressure heads: the last table of pressure heads (the later
  // tables under the same subheading hold other quantities).
  const size_t at = p.rfind("PRESSURE HEADS(L)");
  ASSERT_NE(at, std::string::npos);
  const auto h =
      heads_after(p.substr(at, p.find("TOTAL HEADS", at) - at), " STEADY-STATE INITIAL CONDITIONS");
  ASSERT_EQ(h.size(), 22u);
  const double a = 0.5;  // q / Ks
  for (int n = 1; n <= 22; ++n) {
    const double z = (n - 1) / 2;  // nodes 2k - 1 and 2k lie at z = k - 1
    const double exact = std::log(a + (1.0 - a) * std::exp(-z));
    EXPECT_NEAR(h[static_cast<size_t>(n - 1)], exact, 0.05) << "node " << n;
  }
  // The steady budget closes: the bottom carries out what the wells bring
  // in (q W = 0.5), so the stored water does not change (its rate is
  // printed in exponent form, so a leak of 1e-12 would show).
  const auto budgets = printed_budget_rates(p);
  ASSERT_EQ(budgets.size(), 2u);  // initial state, steady state
  const auto& r = budgets.back();
  EXPECT_DOUBLE_EQ(r[0], 0.5);   // Dirichlet bottom
  EXPECT_DOUBLE_EQ(r[6], 0.5);   // whole boundary
  EXPECT_DOUBLE_EQ(r[7], -0.5);  // wells
  EXPECT_LE(std::abs(r[8]), 1e-12);
  EXPECT_EQ(r[5], 0.0);  // nothing through the sides
}

// The head step in the transient column at t = 10 and height z:
// u = h - 1 = -sum 4 / ((2k+1) pi) sin((2k+1) pi z / 2L) exp(-((2k+1) pi / 2L)^2 D t).
double fourier_head(double z) {
  const double L = 10.0, D = 1.0 / 0.1, T = 10.0;
  const double pi = std::acos(-1.0);
  double u = 0.0;
  for (int k = 0; k < 200; ++k) {
    const double b = (2 * k + 1) * pi / (2 * L);
    u -= 4.0 / ((2 * k + 1) * pi) * std::sin(b * z) * std::exp(-b * b * D * T);
  }
  return 1.0 + u;
}

TEST(FlowColumn, HeadStepDiffusesAsTheFourierSolution) {
  for (const char* WF : {"1.0", "0.5"}) {
    SCOPED_TRACE(WF);
    TempDir t;
    ASSERT_TRUE(run_case(t, "flow_column_transient", "1.0E-9 1.0E-9 1.0 ",
                         std::string("1.0E-9 1.0E-9 ") + WF + " "));
    const std::string p = read_file(t / "Output/Original/qwm.out");
    const auto h = heads_after(p, "PRESSURE HEADS(L) AT TIME =  1.0000D+01");
    ASSERT_EQ(h.size(), 22u);
    for (int n = 1; n <= 22; ++n) {
      const double z = (n - 1) / 2;  // nodes 2k - 1 and 2k lie at z = k - 1
      EXPECT_NEAR(h[static_cast<size_t>(n - 1)], fourier_head(z), 0.03) << "node " << n;
    }
    // Every printed step's budget closes to the print's three digits: what
    // enters at the held bottom is stored (no sources, nothing elsewhere).
    const auto budgets = printed_budget_rates(p);
    ASSERT_EQ(budgets.size(), 6u);  // initial state, steps 1, 2, 5, 10, 20
    for (size_t k = 1; k < budgets.size(); ++k) {
      const auto& r = budgets[k];
      EXPECT_LT(r[6], 0.0) << "table " << k;
      EXPECT_EQ(r[0], r[6]) << "table " << k;
      EXPECT_EQ(r[5], 0.0) << "table " << k;
      EXPECT_EQ(r[7], 0.0) << "table " << k;
      EXPECT_LE(std::abs(r[6] + r[7] + r[8]), 1e-2 * std::abs(r[6])) << "table " << k;
    }
  }
}

// The same step solved by the polynomial-preconditioned conjugate gradients
// (code 3, the norm formed by the solver): the heads follow the same
// solution, and print as the band solver's.
TEST(FlowColumn, HeadStepSolvedByPpcgFollowsTheFourierSolution) {
  const std::string deck = "1 200 200 0 0\n0 0 0 1 0 0 21\n1.0E-9 1.0E-9 1.0 1.0 1.0 1.0 1.0E-20\n";
  TempDir band, ppcg;
  ASSERT_TRUE(run_case(band, "flow_column_transient"));
  ASSERT_TRUE(run_case(ppcg, "flow_column_transient", deck,
                       "1 200 200 0 3\n0 0 0 1 0 0 21\n1.0E-9 1.0E-9 1.0 1.0 1.0 1.0 1.0E-20\n"
                       "1 0.0 1.5\n"));
  const std::string marker = "PRESSURE HEADS(L) AT TIME =  1.0000D+01";
  const auto h = heads_after(read_file(ppcg / "Output/Original/qwm.out"), marker);
  ASSERT_EQ(h.size(), 22u);
  for (int n = 1; n <= 22; ++n) {
    const double z = (n - 1) / 2;  // nodes 2k - 1 and 2k lie at z = k - 1
    EXPECT_NEAR(h[static_cast<size_t>(n - 1)], fourier_head(z), 0.03) << "node " << n;
  }
  EXPECT_EQ(h, heads_after(read_file(band / "Output/Original/qwm.out"), marker));
}

// The same step in the Lagrangian-Eulerian form (tracked on a 2 x 2 sub-grid,
// iterative solver): without gravity the tracking velocity is zero, so the
// departure points are the nodes and the heads follow the same solution.
TEST(FlowColumn, HeadStepInTheLagrangianFormFollowsTheFourierSolution) {
  TempDir t;
  ASSERT_TRUE(run_case(t, "flow_column_transient", "-1 0\n1 200 200 0 0\n",
                       "1 0\n0 0 0.0\n2 2 1\n1 200 200 0 2\n"));
  const std::string p = read_file(t / "Output/Original/qwm.out");
  const auto h = heads_after(p, "PRESSURE HEADS(L) AT TIME =  1.0000D+01");
  ASSERT_EQ(h.size(), 22u);
  for (int n = 1; n <= 22; ++n) {
    const double z = (n - 1) / 2;
    EXPECT_NEAR(h[static_cast<size_t>(n - 1)], fourier_head(z), 0.03) << "node " << n;
  }
}


// A case deck run in process with the real routines: the model stays to be
// read, and every budget call leaves its FRATE.
struct InProcessRun {
  TempDir dir;
  std::ostringstream console;
  std::istringstream keyboard;
  std::unique_ptr<Model> m;
  std::vector<std::vector<double>> frates;          // per FSFLOW call: FRATE(1..11)
  std::vector<int> stages;                          // its stage argument
  std::vector<std::vector<double>> totals;          // per FSFLOW call: TFLOW(1..10)
  std::vector<double> times, delts, entered, left;  // time, step, water in and out since the start

  // Copies the case's input, lets edit change its files, runs.
  // A case whose folder names a common input in "input_from" gets that
  // first, its own "input" (if any) copied over it.
  InProcessRun(const std::string& name, const std::function<void(const fs::path&)>& edit) {
    qwm::testing::copy_case_input(name, dir.path());
    if (edit) edit(dir.path());
    m = std::make_unique<Model>(console, keyboard);
    m->args.push_back(dir.path().string());
    install_services(*m);
    auto budget = m->executive_services.FSFLOW;
    m->executive_services.FSFLOW = [this, budget](Model& mm, int stage) {
      budget(mm, stage);
      std::vector<double> r;
      for (int k = 1; k <= 11; ++k) r.push_back(mm.flow_budget.FRATE(k));
      frates.push_back(r);
      stages.push_back(stage);
      std::vector<double> t;
      for (int k = 1; k <= 10; ++k) t.push_back(mm.flow_budget.TFLOW(k));
      totals.push_back(t);
      times.push_back(mm.setup_values.TIME);
      delts.push_back(mm.opt.DELT);
      entered.push_back(mm.flow_budget.FLOW(11));  // water in and out since the start
      left.push_back(mm.flow_budget.TFLOW(11));
    };
    QWM_0_Setup(*m);
    QWM43(*m);
    // The run goes to its end; some of these decks end solver, Picard or
    // transport iterations at their limits (status 4, the last iterate
    // kept), which these checks of the results allow.
    const int rc = finish_run(*m);
    EXPECT_TRUE(rc == 0 || rc == kExitNotConverged) << rc << console.str();
    m->io.units.close_all();
  }
  double H(int n) const { return m->state.flow.H(n); }
  // The boundary flux (outward positive) summed over the given nodes.
  double flux_at(std::initializer_list<int> nodes) const {
    double q = 0.0;
    for (int n : nodes)
      for (int i = 1; i <= m->gen.NBNP; ++i)
        if (m->state.mesh.NPBB(i) == n) q += m->state.flow.BFLXF(i, 2);
    return q;
  }
};

// A strip one unit wide of `cells` cells over z = 0 .. height, nodes 2k-1,
// 2k at the bottom of cell k, all of material 1 except those listed in upper
// of 2.
std::string strip_mesh(int cells, int first_upper = 0, double height = 10.0) {
  std::ostringstream s;
  const double dz = height / cells;
  s << "Flow column\n 2 " << 2 * (cells + 1) << " 0.0 0.0\n";
  s << "    1 " << cells << " 2  0.0 0.0 0.0\n    2 " << cells << " 2  1.0 0.0 0.0\n";
  s << "    0 0 0  0.0  0.0 0.0\n";
  s << "    1 " << cells << " 2  0.0 " << dz << " 0.0\n    2 " << cells << " 2  0.0 " << dz
    << " 0.0\n    0 0 0  0.0  0.0 0.0\n";
  s << "Elements\n 2 " << cells << " 0\n";
  for (int e = 1; e <= cells; ++e) {
    const int a = 2 * e - 1;
    const int mat = first_upper != 0 && e >= first_upper ? 2 : 1;
    s << " " << e << " " << a << " " << a + 1 << " " << a + 3 << " " << a + 2 << " " << mat
      << " 0. 0.\n";
  }
  s << "Material corrections: none\n    0 0 0 0 0\n";
  return s.str();
}

// The Gardner curve Se = kr = e^h as a dense table over -3 .. 0 (the steady
// heads lie within -0.7 .. 0), so that the table adds little to the error.
std::string gardner_table() {
  std::ostringstream s;
  s.precision(17);
  for (int j = 0; j < 100; ++j) {
    const double h = -3.0 + 3.0 * j / 99.0;
    const double v = j == 99 ? 1.0 : std::exp(h);
    s << (j == 99 ? 0.0 : h) << " " << v << " " << v << " " << v << "\n";
  }
  return s.str();
}

// The steady deck with the dense table and a strip of `cells` cells.
void steady_strip(const fs::path& d, int cells) {
  std::string deck = read_file(d / "general.inp");
  const size_t a = deck.find("-20.00 "), b = deck.find("INITIAL PRESSURE HEADS");
  deck.replace(a, b - a, gardner_table());
  write_file(d / "general.inp", deck);
  replace_in(d / "general.inp", "10 0 81 1 9.81 0.0", "10 0 100 1 9.81 0.0");
  const std::string k = std::to_string(cells);
  replace_in(d / "general.inp", " 1 10 2   0.0 -1.0 0.0\n 2 10 2   0.0 -1.0 0.0",
             " 1 " + k + " 2   0.0 " + std::to_string(-10.0 / cells) + " 0.0\n 2 " + k +
                 " 2   0.0 " + std::to_string(-10.0 / cells) + " 0.0");
  replace_in(d / "general.inp", "21 1  22 1",
             std::to_string(2 * cells + 1) + " 1  " + std::to_string(2 * cells + 2) + " 1");
  write_file(d / "mesh.dat", strip_mesh(cells));
  replace_in(d / "qwm.mxa", " 40 44 40 40", " 40 44 44 44");
}

// Largest nodal error of the steady Gardner column against
// e^h = a + (1 - a) e^-z, a = q / Ks = 0.5.
double gardner_error(const InProcessRun& r, int cells) {
  double worst = 0.0;
  for (int n = 1; n <= 2 * (cells + 1); ++n) {
    const double z = 10.0 / cells * ((n - 1) / 2);
    const double exact = std::log(0.5 + 0.5 * std::exp(-z));
    worst = std::max(worst, std::abs(r.H(n) - exact));
  }
  return worst;
}

TEST(FlowColumn, SteadyGardnerErrorFallsWithTheCellsAndTheBudgetCloses) {
  InProcessRun coarse("flow_column_steady", [](const fs::path& d) { steady_strip(d, 10); });
  InProcessRun fine("flow_column_steady", [](const fs::path& d) { steady_strip(d, 20); });
  const double e10 = gardner_error(coarse, 10), e20 = gardner_error(fine, 20);
  RecordProperty("largest_errors", std::to_string(e10) + " " + std::to_string(e20));
  EXPECT_LT(e10, 0.05);
  EXPECT_GE(e10 / e20, 3.0) << e10 << " " << e20;
  EXPECT_LE(e10 / e20, 5.0) << e10 << " " << e20;
  // Dirichlet bottom and whole boundary carry q W = 0.5 out; no other flux.
  for (const InProcessRun* r : {&coarse, &fine}) {
    ASSERT_FALSE(r->frates.empty());
    const auto& f = r->frates.back();
    EXPECT_NEAR(f[0], 0.5, 1e-8);
    EXPECT_NEAR(f[6], 0.5, 1e-8);
    EXPECT_NEAR(f[5], 0.0, 1e-8);
  }
}

// Two layers (K 1 below z = 5, 0.1 above) between total heads 20 at the
// bottom and 14 at the top: heads linear within each layer, q = dH / sum L/K.
TEST(FlowColumn, LayeredSaturatedColumnHasExactHeadsAndEndFluxes) {
  InProcessRun r("flow_column_steady", [](const fs::path& d) {
    write_file(d / "mesh.dat", strip_mesh(10, 6));
    const fs::path g = d / "general.inp";
    replace_in(g, "1\n10 0 81 1 9.81 0.0\n0.0 0.0 0.40 1.0 1.0 0.0 1000.0 1.0 1700.0 0.0\n",
               "2\n10 0 81 1 1 9.81 0.0\n0.0 0.0 0.40 1.0 1.0 0.0 1000.0 1.0 1700.0 0.0\n"
               "0.0 0.0 0.40 0.1 0.1 0.0 1000.0 1.0 1700.0 0.0\n");
    // Both materials read the same table: the table's rows repeat.
    std::string deck = read_file(g);
    const size_t a = deck.find("-20.00 "), b = deck.find("INITIAL PRESSURE HEADS");
    deck.insert(b, deck.substr(a, b - a));
    write_file(g, deck);
    replace_in(g, "2 1 2\n0.0 0.25  1.0E9 0.25\n21 1  22 1\n", "0 0 0\n");
    replace_in(g, "2 1 2\n0.0 0.0  1.0E9 0.0\n1 1 1 1 1\n0 0 0 0 0\n1 1 1 1 0\n",
               "4 2 2\n0.0 20.0  1.0E9 20.0\n0.0 14.0  1.0E9 14.0\n1 1 1 1 1\n"
               "3 1 1 21 1\n0 0 0 0 0\n1 1 1 1 0\n3 1 1 2 0\n");
  });
  const double q = 6.0 / (5.0 / 1.0 + 5.0 / 0.1);
  for (int n = 1; n <= 22; ++n) {
    const double z = (n - 1) / 2;
    const double H = z <= 5.0 ? 20.0 - q * z : 20.0 - q * 5.0 - q / 0.1 * (z - 5.0);
    EXPECT_NEAR(r.H(n), H - z, 1e-10) << "node " << n;
  }
  EXPECT_NEAR(r.flux_at({1, 2}), -q, 1e-10);
  EXPECT_NEAR(r.flux_at({21, 22}), q, 1e-10);
}

// Every transient step with the direct band solver: what crosses the
// boundary, the sources and the storage change add up to nothing.
TEST(FlowColumn, TransientBudgetClosesEveryStep) {
  InProcessRun r("flow_column_transient", nullptr);
  int steps = 0;
  for (size_t i = 0; i < r.frates.size(); ++i) {
    if (r.stages[i] != 1) continue;
    const auto& f = r.frates[i];
    EXPECT_GT(std::abs(f[6]), 0.0);
    EXPECT_LE(std::abs(f[6] + f[7] + f[8]), 1e-10 * std::abs(f[6])) << "step " << steps + 1;
    ++steps;
  }
  EXPECT_EQ(steps, 20);
}

// A column at rest (heads equal to the boundary head, no gravity) stays so.
TEST(FlowColumn, TransientStepFromRestDoesNotMove) {
  InProcessRun r("flow_column_transient", [](const fs::path& d) {
    replace_in(d / "general.inp", " 1 21 1   0.0 0.0 0.0", " 1 21 1   1.0 0.0 0.0");
  });
  ASSERT_FALSE(r.frates.empty());
  for (int n = 1; n <= 22; ++n) EXPECT_NEAR(r.H(n), 1.0, 1e-13) << "node " << n;
  for (const auto& f : r.frates) EXPECT_NEAR(f[6], 0.0, 1e-13);
}

// The uniform saturated column between total heads 12 (bottom) and 11 (top)
// in every storage and solver: LGRNF -1 and 0, IPNTSF -1 .. 3.  Each run
// gives the linear heads and equal and opposite end fluxes (-q, q with
// q = K dH / L = 0.2 per unit width), and its budget closes: net boundary flow, sources and storage
// change sum to zero at every budget call.  Direct solvers to round-off,
// the iterative ones to their tolerance (the sparse direct code -1 needs
// the drivers' kept front end).
TEST(FlowColumn, FormsAndSolversGiveTheLinearHeadsAndCloseTheBudget) {
  const double q = 2.0 * 1.0 / 10.0;
  for (const int LGRNF : {-1, 0}) {
    for (const int IPNTSF : {-1, 0, 1, 2, 3}) {
      SCOPED_TRACE(::testing::Message() << "LGRNF " << LGRNF << " IPNTSF " << IPNTSF);
      InProcessRun r("flow_column_forms", [&](const fs::path& d) {
        const fs::path g = d / "general.inp";
        replace_in(g, "-1 0\n1 50 200 1 0\n",
                   std::to_string(LGRNF) + (LGRNF == 0 ? " 0\n0 0 0.0\n" : " 0\n") +
                       "1 50 5000 1 " + std::to_string(IPNTSF) + "\n");
        // Picard and solver allowances far below the checked accuracy
        replace_in(g, "1.0E-6 1.0E-6 1.0", "1.0E-11 1.0E-11 1.0");
        if (IPNTSF == 3) replace_in(g, "TIME CONTROL:", "0 1.0 1.0\nTIME CONTROL:");
      });
      const double tol = IPNTSF > 0 ? 1e-7 : 1e-10;
      double worst = 0.0;
      for (int n = 1; n <= 22; ++n) {
        const double z = (n - 1) / 2;  // nodes 2k - 1 and 2k lie at z = k - 1
        worst = std::max(worst, std::abs(r.H(n) - (12.0 - 0.1 * z - z)));
      }
      EXPECT_LE(worst, tol);
      // Both forms give the water flux at the Dirichlet ends: the advective
      // form's saved rows get the gravity flux of their sides back.
      EXPECT_NEAR(r.flux_at({1, 2}), -q, 2.0 * tol);
      EXPECT_NEAR(r.flux_at({21, 22}), q, 2.0 * tol);
      // The steady budget: row 9 is by definition the rate that closes the
      // initial and steady tables, so the balance to check is that the
      // boundary passes nothing on balance (no sources): in = out.
      ASSERT_FALSE(r.frates.empty());
      ASSERT_EQ(r.stages.back(), 0);
      const auto& f = r.frates.back();
      EXPECT_NEAR(f[6], 0.0, 2.0 * tol);  // net flow through the boundary
      EXPECT_EQ(f[7], 0.0);               // sources
      EXPECT_NEAR(f[0], 0.0, 2.0 * tol);  // Dirichlet ends: -q + q
      EXPECT_NEAR(f[5], 0.0, 1e-12 * q);  // nothing through unspecified nodes
    }
  }
}

// The one-quadrilateral-over-two-triangles column between total heads 3
// (bottom) and 4 (top), lumped and consistent, and the tilted column at rest:
// Darcy velocities (0, -0.5) (zero at rest) at every node, end fluxes 0.5 out
// of the bottom and into the top, and a budget that closes at every call.
TEST(FlowColumn, VelocityColumnHasItsVelocitiesAndClosesTheBudget) {
  // The tilted column's heads are given to ten decimals: it moves, slightly.
  struct Case {
    const char* name;
    double vz, q, budget;
  } cases[] = {{"velocity_column/lumped", -0.5, 0.5, 1e-14},
               {"velocity_column/consistent", -0.5, 0.5, 1e-14},
               {"velocity_column/tilted", 0.0, 0.0, 1e-10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InProcessRun r(c.name, nullptr);
    const auto& V = r.m->state.flow.VXZ;
    for (int n = 1; n <= 6; ++n) {
      EXPECT_NEAR(V(n, 1), 0.0, 1e-12) << "node " << n;
      EXPECT_NEAR(V(n, 2), c.vz, 1e-12) << "node " << n;
    }
    if (c.q != 0.0) {
      EXPECT_NEAR(r.flux_at({1, 2}), c.q, 1e-12);
      EXPECT_NEAR(r.flux_at({5, 6}), -c.q, 1e-12);
    }
    // Initial and steady budgets: the boundary passes nothing on balance
    // and there are no sources, so the closing stored-water rate is 0.
    ASSERT_FALSE(r.frates.empty());
    for (const auto& f : r.frates) {
      EXPECT_NEAR(f[6], 0.0, c.budget);
      EXPECT_EQ(f[7], 0.0);
      EXPECT_NEAR(f[8], 0.0, c.budget);
    }
  }
}

// The river column (two unit squares, K 1, total head 3 held at the bottom,
// a river of total head 5 through a leakance of 0.5 on top): worked by hand,
// 0.5 (5 - Ht) = (Ht - 3) / 2 gives a top total head 4 and q = 0.5, so
// after a solve the bottom passes 0.5 out, the river 0.5 in, the net is 0.
// The initial budget integrates the Darcy flux of the initial heads
// (pressure 0, the bottom's 3 set): velocity 2 up in the lower, 1 down in
// the upper square, so the bottom takes 2 and the river 1 in, and the
// closing stored-water rate is 3.  Each node is counted once in its row.
TEST(FlowColumn, RiverColumnBudgetHasTheHandWorkedFluxes) {
  for (const char* name :
       {"flow_bc/river_iterative", "flow_bc/river_half_band", "flow_bc/river_fbc_1"}) {
    SCOPED_TRACE(name);
    InProcessRun r(name, nullptr);
    ASSERT_EQ(r.stages.size(), 3u);  // initial, steady, one step
    EXPECT_EQ(r.stages[0], -1);
    EXPECT_NEAR(r.frates[0][0], -2.0, 1e-12);  // Dirichlet bottom
    EXPECT_NEAR(r.frates[0][9], -1.0, 1e-12);  // river
    EXPECT_NEAR(r.frates[0][6], -3.0, 1e-12);  // net
    EXPECT_NEAR(r.frates[0][8], 3.0, 1e-12);   // closing stored-water rate
    for (size_t i = 1; i < r.frates.size(); ++i) {
      const auto& f = r.frates[i];
      EXPECT_NEAR(f[0], 0.5, 1e-9) << "call " << i;
      EXPECT_NEAR(f[9], -0.5, 1e-9) << "call " << i;
      EXPECT_NEAR(f[6], 0.0, 1e-9) << "call " << i;
      EXPECT_NEAR(f[5], 0.0, 1e-9) << "call " << i;
      EXPECT_NEAR(f[8], 0.0, 1e-9) << "call " << i;
    }
    for (int n : {5, 6}) EXPECT_NEAR(r.H(n) + 2.0, 4.0, 1e-9) << "node " << n;
  }
}

// tests/cases/flow_heat_conditions (sources, a well, every kind of flow
// condition, time weighting 0.5, 35 steps) in the conservative and both
// advective forms, without the compressibility of the medium: what leaves
// through the boundary, the sources and the stored water balance at every
// step.  With it (the case's alpha 1e-4) the budget's storage term
// theta' + alpha theta / n + beta theta differs from the equation's, whose
// alpha term carries the factor (theta + theta_r) / theta_s + h theta' /
// theta_s: 1 at saturated points (theta = Se (theta_s - theta_r), Se 1),
// 0.443 on material 1, whose table (written in theta) tops out at Se 0.35
// at h = 0, so the budget stores 2.26 times the alpha term there and the
// rates miss by that excess, 1.56 of a storage of 7.84 at the first step.  The case's own Lagrangian-Eulerian form does not balance
// even without it: at steady state 15.9 leaves for 14.5 injected, the
// tracked heads of this coarse mesh with steep heads not conserving water
// (the advective form with the side gravity terms of FBC_1 balances).  The
// advective form with FBC misses by a constant 4.7e-5 (3.2e-6 of the
// sources) from the first step on, the same at WF 1 and with allowances of
// 1e-9: the nodal gravity-flux term of its inner rows does not integrate
// exactly to the gravity flux its boundary rows take.
TEST(FlowColumn, ConditionsCaseBudgetClosesEveryStepInTheEulerianForms) {
  const struct {
    const char* options;
    double bound;  // relative to the sources
  } forms[] = {{"-1 0\n", 1e-8}, {"0 0\n1 0 0.5\n", 1e-8}, {"0 1\n1 0 0.5\n", 5e-6}};
  for (const auto& [options, bound] : forms) {
    SCOPED_TRACE(options);
    InProcessRun r("flow_heat_conditions", [&](const fs::path& d) {
      const fs::path g = d / "general.inp";
      replace_in(g, "1 0\n1 0 0.5\n2 2 1\n", options);
      replace_in(g, "1.0E-4 4.4E-10 0.35", "0.0 4.4E-10 0.35");
      replace_in(g, "1.0E-4 4.4E-10 0.45", "0.0 4.4E-10 0.45");
    });
    int steps = 0;
    for (size_t i = 0; i < r.frates.size(); ++i) {
      if (r.stages[i] != 1) continue;
      ++steps;
      const auto& f = r.frates[i];
      EXPECT_NEAR(f[7], -14.5, 1e-9);  // 15 injected, 0.5 pumped
      EXPECT_LE(std::abs(f[6] + f[7] + f[8]), bound * std::abs(f[7])) << "step " << steps;
    }
    EXPECT_EQ(steps, 35);
  }
}

// The transient strip with its print control quietened, `steps` steps of
// `dt` to t = steps x dt, time weighting WF, a smooth start
// h = 1 - sin(pi z / 2L) (the slowest mode of the held-bottom, no-flow-top
// strip; nodes 2k-1, 2k at z = k - 1), up to 2000 steps.
void mode_strip(const fs::path& d, int steps, double dt, const char* WF) {
  const fs::path g = d / "general.inp";
  std::ostringstream time;
  time.precision(17);
  time << steps << " 0 " << dt << " 0.0 " << dt << " " << steps * dt << "\n0\n";
  replace_in(g, "20 0 0.5 0.0 0.5 10.0\n6\n0 2  1 1  2 1  5 1  10 2  20 3\n", time.str());
  replace_in(g, "1.0E-9 1.0E-9 1.0 ", std::string("1.0E-11 1.0E-11 ") + WF + " ");
  std::ostringstream heads;
  heads.precision(17);
  heads << "1\n";
  const double pi = std::acos(-1.0);
  for (int n = 1; n <= 22; ++n)
    heads << n << " " << 1.0 - std::sin(pi * ((n - 1) / 2) / 20.0) << "\n";
  replace_in(g, "2\n 1 21 1   0.0 0.0 0.0\n 0 0 0   0.0 0.0 0.0\n", heads.str());
  replace_in(d / "qwm.mxa", " 100 5", " 2000 5");
}

// Order in the step: from a smooth start (one mode, so no stiff components
// that the midpoint rule would carry undamped) to t = 2, each run is
// compared with a midpoint run of 128 steps (its own error some 4e-7).
// Halving the step halves the error of backward Euler (WF 1) and quarters
// that of the midpoint rule (WF 0.5): 1.7e-2, 9.0e-3, 4.6e-3 and 3.8e-4,
// 9.5e-5, 2.3e-5 at 4, 8, 16 steps.
TEST(FlowColumn, TransientStepIsFirstOrderBackwardAndSecondOrderMidpoint) {
  InProcessRun ref("flow_column_transient",
                   [](const fs::path& d) { mode_strip(d, 128, 2.0 / 128, "0.5"); });
  const struct {
    const char* WF;
    double ratio;
  } schemes[] = {{"1.0", 2.0}, {"0.5", 4.0}};
  for (const auto& sc : schemes) {
    SCOPED_TRACE(sc.WF);
    std::vector<double> errors;
    for (int steps : {4, 8, 16}) {
      InProcessRun r("flow_column_transient",
                     [&](const fs::path& d) { mode_strip(d, steps, 2.0 / steps, sc.WF); });
      double e = 0.0;
      for (int n = 1; n <= 22; ++n) e = std::max(e, std::abs(r.H(n) - ref.H(n)));
      errors.push_back(e);
    }
    RecordProperty(std::string("errors_WF_") + sc.WF, std::to_string(errors[0]) + " " +
                                                          std::to_string(errors[1]) + " " +
                                                          std::to_string(errors[2]));
    EXPECT_GT(errors[2], 1e-6);  // well above the reference's own error
    for (int k = 0; k < 2; ++k)
      EXPECT_NEAR(errors[k] / errors[k + 1], sc.ratio, 0.1 * sc.ratio)
          << errors[k] << " " << errors[k + 1];
  }
}

// The head step with every iterative solver code: the budget of every step
// closes to the solver's tolerance (inflow at the held bottom = stored water).
TEST(FlowColumn, TransientBudgetClosesEveryStepWithIterativeSolvers) {
  for (const int IPNTSF : {1, 2, 3, 4}) {
    SCOPED_TRACE(::testing::Message() << "IPNTSF " << IPNTSF);
    InProcessRun r("flow_column_transient", [&](const fs::path& d) {
      const fs::path g = d / "general.inp";
      replace_in(g, "1 200 200 0 0\n", "1 200 5000 0 " + std::to_string(IPNTSF) + "\n");
      replace_in(g, "1.0E-9 1.0E-9 1.0 1.0 1.0 1.0 1.0E-20",
                 "1.0E-11 1.0E-11 1.0 1.0 1.0 1.0 1.0E-20");
      if (IPNTSF >= 3) replace_in(g, "TIME CONTROL:", "0 1.0 1.0\nTIME CONTROL:");
    });
    int steps = 0;
    double worst = 0.0;
    for (size_t i = 0; i < r.frates.size(); ++i) {
      if (r.stages[i] != 1) continue;
      const auto& f = r.frates[i];
      ++steps;
      EXPECT_LT(f[6], 0.0) << "step " << steps;
      worst = std::max(worst, std::abs(f[6] + f[7] + f[8]) / std::abs(f[6]));
    }
    EXPECT_EQ(steps, 20);
    char text[32];
    std::snprintf(text, sizeof text, "%.2e", worst);
    RecordProperty("worst_relative_closure_" + std::to_string(IPNTSF), text);
    EXPECT_LE(worst, 1e-7);
  }
}

// A saturated column with gravity at hydrostatic rest, h = 12 - z under a
// held total head 12, stepped in every flow form: nothing moves, no node
// passes water, every budget row is 0.
TEST(FlowColumn, HydrostaticColumnWithGravityStaysInEveryForm) {
  const struct {
    const char* name;
    const char* options;  // the deck's flow-form records and NCYLF .. IPNTSF
  } forms[] = {{"conservative", "-1 0\n1 200 200 1 0\n"},
               {"advective, FBC", "0 1\n0 0 0.0\n1 200 200 1 0\n"},
               {"advective, FBC_1", "0 0\n0 0 0.0\n1 200 200 1 0\n"},
               {"Lagrangian-Eulerian", "1 0\n0 0 0.0\n2 2 1\n1 200 200 1 2\n"}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    InProcessRun r("flow_column_transient", [&](const fs::path& d) {
      const fs::path g = d / "general.inp";
      replace_in(g, "-1 0\n1 200 200 0 0\n", form.options);
      replace_in(g, "0.0 1.0  1.0E9 1.0", "0.0 12.0  1.0E9 12.0");
      replace_in(g, " 1 21 1   0.0 0.0 0.0", " 1 10 2  12.0 -1.0 0.0\n 2 10 2  12.0 -1.0 0.0");
    });
    for (int n = 1; n <= 22; ++n) EXPECT_NEAR(r.H(n), 12.0 - (n - 1) / 2, 1e-9) << "node " << n;
    for (int i = 1; i <= r.m->gen.NBNP; ++i)
      EXPECT_NEAR(r.m->state.flow.BFLXF(i, 2), 0.0, 1e-9) << "boundary node " << i;
    int steps = 0;
    for (size_t i = 0; i < r.frates.size(); ++i) {
      if (r.stages[i] != 1) continue;
      ++steps;
      for (int k = 0; k < 10; ++k) EXPECT_NEAR(r.frates[i][k], 0.0, 1e-9) << "row " << k + 1;
    }
    EXPECT_EQ(steps, 20);
  }
}

// tests/cases/flow_water_table: a column 9 tall at rest about a water table
// at z = 3 (total head 3 held at the bottom, no-flow top; kr = Se = 1 + h/20
// below the table, 1 above), on 6, 12, 24 and 48 cells (the table on a
// node in each), stepped to its steady state.  The conservative form builds
// gravity as the divergence of K kr and holds h = 3 - z to round-off.  The
// advective and Lagrangian-Eulerian forms take it in split form on point
// slopes of kr, which do not see the kink of kr at the table: the column
// settles away from rest (the table rises, water leaves through the held
// bottom with nothing stored), by an amount that halves with the cell size.
TEST(FlowColumn, WaterTableAtRestExactInTheConservativeFormFirstOrderInTheOthers) {
  const struct {
    const char* name;
    const char* options;  // the deck's flow-form records and NCYLF .. IPNTSF
  } forms[] = {{"Lagrangian-Eulerian", nullptr},
               {"advective", "0 0\n0 0 0.0\n1 200 200 1 0\n"},
               {"conservative", "-1 0\n1 200 200 1 0\n"}};
  const int cells[] = {6, 12, 24, 48};
  std::string table;
  for (const auto& form : forms) {
    std::vector<double> moved;
    for (const int n : cells) {
      const double dz = 9.0 / n;
      InProcessRun r("flow_water_table", [&](const fs::path& d) {
        const fs::path g = d / "general.inp";
        if (form.options != nullptr)
          replace_in(g, "1 0\n0 0 0.0\n2 2 1\n1 200 200 1 2\n", form.options);
        std::ostringstream heads;
        heads.precision(17);
        for (int column = 1; column <= 2; ++column)
          heads << " " << column << " " << n << " 2   3.0 " << -dz << " 0.0\n";
        replace_in(g, " 1 6 2   3.0 -1.5 0.0\n 2 6 2   3.0 -1.5 0.0\n", heads.str());
        write_file(d / "mesh.dat", strip_mesh(n, 0, 9.0));
      });
      double worst = 0.0;
      for (int i = 1; i <= 2 * (n + 1); ++i)
        worst = std::max(worst, std::abs(r.H(i) - (3.0 - (i - 1) / 2 * dz)));
      moved.push_back(worst);
      char line[96];
      std::snprintf(line, sizeof line, "%-20s %2d cells: largest move %.4e\n", form.name, n, worst);
      table += line;
    }
    SCOPED_TRACE(table);
    if (form.options != nullptr && std::string(form.options).rfind("-1", 0) == 0) {
      for (const double w : moved) EXPECT_LT(w, 1e-12);
    } else {
      EXPECT_NEAR(moved[0], 0.0981, 5e-4);  // 0.09807 at 6 cells
      for (std::size_t k = 1; k < moved.size(); ++k) {
        EXPECT_GT(moved[k - 1] / moved[k], 1.9) << "refinement " << k;
        EXPECT_LT(moved[k - 1] / moved[k], 2.1) << "refinement " << k;
      }
    }
  }
  std::printf("%s", table.c_str());
}

// The cumulative columns over a whole run: a saturated column of residual
// 0.10 and porosity 0.30 draining through its held bottom (no-flow top), and
// a closed column taking 0.05 through a Cauchy top, each with backward Euler
// and the midpoint rule.  The totals are the sums of the steps' rates times
// their lengths, so their miss is that of the steps' rates and nothing more;
// with backward Euler the water that crossed the boundary equals the change
// of stored water to the Picard allowance after every step.  (The midpoint
// rule's rates themselves miss by up to 0.1 % in the unsaturated column: the
// budget's storage term is the new level's.)  The drained water leaves
// through the bottom only; the infiltrated water is the prescribed flux
// times the time.  (Taken as the trapezoid of the rates at both ends of each
// step the drained column's boundary total read 1.10 against a storage
// change of -1.00, its bottom 1.15, and 0.05 passed the no-flow top in the
// first step, from the initial state's Darcy flux.)
TEST(FlowColumn, CumulativeBudgetClosesOverTheWholeRun) {
  const struct {
    const char* name;
    const char* WF;
    int steps;
    double closure;   // of the totals, relative to the water moved
    double backflow;  // water taken in by the drained column, relative
  } cases[] = {{"flow_budget/drained", "1.0", 30, 1e-7, 1e-9},
               // the midpoint rule's long late steps take a little back in
               {"flow_budget/drained", "0.5", 30, 1e-5, 1e-4},
               {"flow_budget/infiltration", "1.0", 16, 1e-7, 0.0},
               {"flow_budget/infiltration", "0.5", 16, 1e-3, 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " WF " + c.WF);
    InProcessRun r(c.name, [&](const fs::path& d) {
      replace_in(d / "general.inp", "1.0E-9 1.0E-9 1.0 ",
                 std::string("1.0E-9 1.0E-9 ") + c.WF + " ");
    });
    const bool drained = std::string(c.name).find("drained") != std::string::npos;
    int steps = 0;
    double miss = 0.0;  // the steps' rate misses times their lengths
    for (size_t i = 0; i < r.frates.size(); ++i) {
      if (r.stages[i] != 1) continue;
      ++steps;
      const auto& f = r.frates[i];
      const auto& t = r.totals[i];
      miss += (f[6] + f[7] + f[8]) * r.delts[i];
      const double scale = std::max(r.entered[i], r.left[i]);
      EXPECT_GT(scale, 0.0);
      EXPECT_NEAR(t[6] + t[7] + t[8], miss, 1e-12 * scale) << "step " << steps;
      EXPECT_LE(std::abs(t[6] + t[7] + t[8]), c.closure * scale) << "step " << steps;
      EXPECT_NEAR(t[5], 0.0, 1e-9 * scale) << "step " << steps;  // nothing through the rest
      if (drained) {
        EXPECT_NEAR(t[0], -t[8], c.closure * scale) << "step " << steps;
        EXPECT_LE(r.entered[i], c.backflow * scale) << "step " << steps;
      } else {
        EXPECT_NEAR(t[1], -0.05 * r.times[i], 1e-9 * 0.05 * r.times[i]) << "step " << steps;
        EXPECT_NEAR(t[8], 0.05 * r.times[i], c.closure * 0.05 * r.times[i]) << "step " << steps;
      }
    }
    EXPECT_EQ(steps, c.steps);
    // The drained column has given up about half of its 2.0 (10 x 0.2 above
    // the residual) at the end: heads near hydrostatic, h = -z.
    if (drained) {
      EXPECT_NEAR(r.totals.back()[8], -1.0, 0.02);
    }
  }
}

// The printed budget: total 9 is the increase of stored water, 0 at the
// start; the stored water has its own line (0.2 x 10 saturated, 0.2 x 0.7 x
// 10 at h = -3), and from the steady or first step table on the balance
// discrepancy in per cent.
TEST(FlowColumn, PrintedBudgetShowsStoredWaterAndDiscrepancy) {
  const struct {
    const char* name;
    double stored;
  } cases[] = {{"flow_budget/drained", 2.0}, {"flow_budget/infiltration", 1.4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InProcessRun r(c.name, nullptr);
    const std::string p = read_file(r.dir / "Output/Original/qwm.out");
    const std::string row9 = "9. INCREASE IN WATER CONTENT . . . . .";
    const std::string stored = "WATER STORED ABOVE THE RESIDUAL . .";
    const std::string miss = "BALANCE DISCREPANCY (PER CENT)  . .";
    const size_t first = p.find("TABLE OF SYSTEM-FLOW PARAMETERS");
    ASSERT_NE(first, std::string::npos);
    const size_t second = p.find("TABLE OF SYSTEM-FLOW PARAMETERS", first + 1);
    ASSERT_NE(second, std::string::npos);
    // The initial table: total 9 reads 0; the stored water; no discrepancy.
    const size_t r9 = p.find(row9, first);
    std::istringstream cols(p.substr(r9 + row9.size(), 34));
    double rate = 0.0, inc = 0.0, total = 1.0;
    cols >> rate >> inc >> total;
    EXPECT_EQ(total, 0.0);
    const size_t s0 = p.find(stored, first);
    ASSERT_LT(s0, second);
    EXPECT_NEAR(std::stod(p.substr(s0 + stored.size())), c.stored, 0.005 * c.stored);
    EXPECT_GT(p.find(miss, first), second);
    // Every later table has both lines: the totals' discrepancy is 0 to
    // 1e-5 per cent, the step's within the Picard allowance of its rates
    // (taken against the run's largest rate, so the drained column's last
    // rates of 6e-11 give 2e-13 per cent).
    int tables = 0;
    for (size_t at = p.find(miss); at != std::string::npos; at = p.find(miss, at + 1)) {
      std::istringstream v(p.substr(at + miss.size()));
      double per_step = 1.0, cumulative = 1.0;
      v >> per_step >> cumulative;
      EXPECT_LT(std::abs(per_step), 1e-2);
      EXPECT_LT(std::abs(cumulative), 1e-5);
      ++tables;
    }
    EXPECT_GE(tables, 2);
  }
}

// The drained column started from its deck state (h = 0 everywhere) with
// its bottom held at h = -1: holding the two bottom nodes at t = 0 releases
// 0.2 x 0.1 x 1 / 2 = 0.01 of water (Se 0.9 there, nodal quadrature over the
// bottom cell), which passes no boundary row.  The initial budget reports it
// on its own line; with it the budget closes against the deck's state: the
// deck's 2.0 is the water stored at t = 0 less that change, and what left
// through the bottom plus that change is what the column lost.  Near the
// end the rates die down to 1e-10: the rate discrepancy is taken against
// the run's largest rate, not in per cent of nearly nothing.
TEST(FlowColumn, HeldNodesChangeOfStorageAtTheStartClosesTheBudgetOnTheDeck) {
  InProcessRun r("flow_budget/drained", [](const fs::path& d) {
    replace_in(d / "general.inp", "0.0 0.0  1.0E9 0.0", "0.0 -1.0  1.0E9 -1.0");
  });
  const auto& b = r.m->flow_budget;
  ASSERT_TRUE(b.show_held_change);
  EXPECT_NEAR(b.held_storage_change, -0.01, 1e-12);
  ASSERT_FALSE(r.totals.empty());
  ASSERT_EQ(r.stages.front(), -1);
  const double held_start = r.totals.front()[8];  // the initial call: the water stored
  EXPECT_NEAR(held_start - b.held_storage_change, 2.0, 1e-12);
  for (size_t i = 1; i < r.totals.size(); ++i) {
    const auto& t = r.totals[i];
    const double stored_now = held_start + t[8];
    const double scale = std::max(r.entered[i], r.left[i]);
    EXPECT_NEAR(t[0] - b.held_storage_change, 2.0 - stored_now, 1e-7 * scale) << "call " << i;
  }
  // Towards h = -1 - z: 0.2 x (0.9 x 9 - 81 / 20) = 0.81 stays.
  EXPECT_NEAR(r.totals.back()[0] - b.held_storage_change, 2.0 - 0.81, 0.02);

  const std::string p = read_file(r.dir / "Output/Original/qwm.out");
  const std::string held = "INCREASE AT T = 0 BY HELD NODES . .";
  const std::string miss = "BALANCE DISCREPANCY (PER CENT)  . .";
  int lines = 0;
  for (size_t at = p.find(held); at != std::string::npos; at = p.find(held, at + 1)) {
    EXPECT_NEAR(std::stod(p.substr(at + held.size())), -0.01, 1e-9);
    ++lines;
  }
  EXPECT_EQ(lines, 4);  // the initial table and the three printed steps
  const size_t last = p.rfind(miss);
  ASSERT_NE(last, std::string::npos);
  EXPECT_LT(std::abs(std::stod(p.substr(last + miss.size()))), 1e-9);
}

// The saturated strip (1 x 10 cells of 1 x 1, ALP 0.1, BETA 0) started from
// h = 0 with its two bottom nodes held at h = 1: no moisture moves, but the
// compressive storage takes ALP x 1 x 0.5 = 0.05 at t = 0 (the head change
// falls linearly to 0 across the bottom cell).  With it the cumulative
// budget closes against the deck: what entered through the boundary plus
// that change is the storage ALP x (integral of h) of the final heads.
TEST(FlowColumn, HeldNodesChangeOfCompressiveStorageInASaturatedStrip) {
  InProcessRun r("flow_column_transient", nullptr);
  const auto& b = r.m->flow_budget;
  ASSERT_TRUE(b.show_held_change);
  EXPECT_NEAR(b.held_storage_change, 0.05, 1e-14);
  ASSERT_FALSE(r.totals.empty());
  const auto& t = r.totals.back();
  const double entered = -(t[6] + t[7]);
  const auto& H = r.m->state.flow.H;
  const auto& IE = r.m->geometry.IE;
  double integral = 0.0;  // bilinear heads, constant along x: the cell mean
  for (int e = 1; e <= r.m->gen.NEL; ++e)
    integral += (H(IE(e, 1)) + H(IE(e, 2)) + H(IE(e, 3)) + H(IE(e, 4))) / 4.0;
  const double stored = 0.1 * integral;
  ASSERT_GT(stored, 0.3);  // well beyond the initial 0.05: the check has weight
  EXPECT_NEAR(entered + b.held_storage_change, stored, 1e-9 * stored);
  EXPECT_GT(std::abs(entered - stored), 0.04);  // without the line it would not close

  const std::string p = read_file(r.dir / "Output/Original/qwm.out");
  const std::string held = "INCREASE AT T = 0 BY HELD NODES . .";
  int lines = 0;
  for (size_t at = p.find(held); at != std::string::npos; at = p.find(held, at + 1)) {
    EXPECT_NEAR(std::stod(p.substr(at + held.size())), 0.05, 1e-9);
    ++lines;
  }
  EXPECT_GE(lines, 2);
}

// Without a change at the held nodes (the deck's heads are their boundary
// values) the line is not printed.
TEST(FlowColumn, NoHeldChangeLineWhenTheDeckHoldsTheBoundaryValues) {
  InProcessRun r("flow_budget/drained", nullptr);
  EXPECT_FALSE(r.m->flow_budget.show_held_change);
  EXPECT_EQ(read_file(r.dir / "Output/Original/qwm.out").find("BY HELD NODES"), std::string::npos);
}

}  // namespace
}  // namespace qwm::testing
