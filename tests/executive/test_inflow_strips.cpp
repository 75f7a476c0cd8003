// End to end: transport strips with a variable (third-type) inlet in the
// Lagrangian-Eulerian form, written from scratch into a temporary working
// directory and run through qwm.  A variable side is a flux condition: the
// step must damp a disturbance at every Courant number, converge to the
// third-type closed form at first order with the mass error WV DELT / t, and
// give the same answer through the special edition (IOPQWM 1) and the full
// reaction network (IOPQWM 0).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "result_decoder.hpp"
#include "test_support.hpp"
#include "inflow_strip_decks.hpp"
#include "third_type_inlet.hpp"

namespace qwm::testing {
namespace {

namespace fs = std::filesystem;

// Runs a case of the given files in t; the first `values` concentrations
// of each saved step, in order.
std::vector<std::vector<double>> run_case(const TempDir& t, const std::string& mesh_text,
                                          const std::string& deck, const std::string& limits_text,
                                          const std::vector<int>& saved, int values, int status = 0,
                                          const char* field = "CONCEN_SPCIE") {
  const fs::path src = QWM_SOURCE_DIR;
  const fs::path common = src / "tests/cases/transport_column/common";
  for (const char* f : {"FILID.I", "FILNAM.I", "gmech.inp"}) fs::copy(common / f, t / f);
  fs::copy(src / "tests/cases/transport_inlet/le_variable/input/QWM_module_setup.dat",
           t / "QWM_module_setup.dat");
  write_file(t / "qwm.mxa", limits_text);
  write_file(t / "mesh.dat", mesh_text);
  write_file(t / "general.inp", deck);
  // QWM_STRIP_BINARY may name another build to measure (before and after a change).
  const char* exe = std::getenv("QWM_STRIP_BINARY") ? std::getenv("QWM_STRIP_BINARY") : QWM_BINARY;
  const std::string cmd = std::string("\"") + exe + "\" \"" + t.path().string() + "\" > \"" +
                          (t / "console.out").string() + "\" 2>&1 < /dev/null";
  const int rc = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == status)
      << "exit status " << WEXITSTATUS(rc) << "\n"
      << read_file(t / "console.out");
  std::vector<std::vector<double>> out;
  for (int step : saved) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%08d_", step);
    bool found = false;
    if (fs::exists(t / "Output/Chem"))
      for (const auto& e : fs::directory_iterator(t / "Output/Chem")) {
        if (e.path().filename().string().rfind(prefix, 0) != 0) continue;
        const DecodedResult r = decode_result_file(e.path());
        EXPECT_EQ(r.error, "");
        const auto* f = r.field(field);
        EXPECT_NE(f, nullptr) << field;
        if (f == nullptr) continue;
        const auto& v = f->reals;
        out.emplace_back(v.begin(), v.begin() + values);
        found = true;
      }
    if (!found) {
      ADD_FAILURE() << "no result file of step " << step;
      out.emplace_back(static_cast<std::size_t>(values), NAN);
    }
  }
  return out;
}

// Runs the strip in t; the concentrations of each saved step, in order.
std::vector<std::vector<double>> run_strip(const TempDir& t, const InletStrip& s, int status = 0,
                                           const char* field = "CONCEN_SPCIE") {
  const fs::path common = fs::path(QWM_SOURCE_DIR) / "tests/cases/transport_column/common";
  return run_case(t, mesh(s), general_deck(s), limits(s, read_file(common / "qwm.mxa")), s.saved,
                  2 * (s.cells + 1), status, field);
}

// Largest nodal error over the first 80 % of the strip, and the relative
// mass error: the stored mass (trapezoidal, mean of each column's two
// nodes) over the mass that came in, v t.
struct Measure {
  double error = 0.0, mass = 0.0;
};
// The stored amount over the moisture content, per unit height.
double stored(const InletStrip& s, const std::vector<double>& c) {
  double sum = 0.0;
  for (int k = 0; k <= s.cells; ++k) {
    const double a = c[static_cast<std::size_t>(2 * k)], b = c[static_cast<std::size_t>(2 * k + 1)];
    sum += (k == 0 || k == s.cells ? 0.5 : 1.0) * s.h() * 0.5 * (a + b);
  }
  return sum;
}
Measure measure(const InletStrip& s, const std::vector<double>& c, double t) {
  Measure r;
  for (int k = 0; k <= s.cells; ++k) {
    const double x = k * s.h();
    const double a = c[static_cast<std::size_t>(2 * k)], b = c[static_cast<std::size_t>(2 * k + 1)];
    if (x <= 0.8 * s.length + 1e-9) {
      const double e = third_type(x, t, s.v, s.D);
      r.error = std::max({r.error, std::abs(a - e), std::abs(b - e)});
    }
  }
  r.mass = stored(s, c) / (s.v * t) - 1.0;
  return r;
}

// The lumped measure of each node of the plane (index 1..nnp).
std::vector<double> plane_measure(const Plane& p) {
  std::vector<double> A(static_cast<std::size_t>(p.nnp() + 1), 0.0);
  for (int i = 0; i < p.nx; ++i)
    for (int j = 0; j < p.nz; ++j) {
      const int a = p.node(i, j), b = p.node(i + 1, j), q = p.node(i + 1, j + 1),
                e = p.node(i, j + 1);
      if (p.triangles) {
        for (int n : {a, b, q}) A[static_cast<std::size_t>(n)] += 0.5 / 3.0;
        for (int n : {a, q, e}) A[static_cast<std::size_t>(n)] += 0.5 / 3.0;
      } else {
        for (int n : {a, b, q, e}) A[static_cast<std::size_t>(n)] += 0.25;
      }
    }
  return A;
}

// v = 1, D = 1.5, L = 60, W = 1, Courant 2, checked at t = 12 and 24 on
// 60, 120, 240 and 480 cells, through both editions and both boundary-row
// forms (Gauss points): the error halves with each refinement.  The paths
// that leave through the inflow side take the inlet nodes' new values
// (weighted by WV), and their nodes measure the step's change over the
// whole step also where the tracked times are kept (IDTI 1): with
// finite-element inflow rows (ILEBF 0) the column then holds what came in
// (factor below 1.5e-4, the outflow at the far end), IDTI 1 as IDTI 0.
// With Eulerian inflow rows (ILEBF 1) too: the exits read what those rows
// pass on to the interior, and the inflow nodes' tracked values carry what
// the rows' consistent-mass terms leave at their Lagrangian neighbours.
// Before (the exits at the inflow nodes' own values) the column held more
// than came in, 0.29-0.32 times WV DELT / t (halving; 60-cell error 2.94e-2)
// where the inflow nodes' rows take 1/DELT, and 0.0003-0.035 times (no
// steady halving, 1.70e-2) in the full network with IDTI 1, which kept the
// inflow nodes' tracked times of 1.0E30; with the exits at the rows' values
// alone the column was short by 0.12-0.13 times (Gauss points; exact with
// the nodal rule), and the kept 1.0E30 left the full network with IDTI 1
// short by 0.11-0.13 times.  Now every ILEBF 1 row holds what came in
// (below 1.5e-4) with the 60-cell error 1.21e-2, ratios 2.0-2.1.
// When the exits' nodes kept their tracked times (IDTI 1) with the weight
// WV scaled by the square of the tracked part of the step, the exits lost
// two thirds of their new part and the mass was short by 0.60-0.70 times
// WV DELT / t (60-cell errors 5.63e-2 special edition, 5.22e-2 full network;
// ILEBF 1: 0.18-0.31 and 0.68-1.04 times, 3.38e-2 and 6.85e-2); with the
// full weight WV it was still short by 0.09-0.12 times (the rows weigh their
// other terms by the tracked time; 60-cell error 2.15e-2).
// When those paths took the inlet nodes' old values, the column held one
// step's inflow (weighted by WV) less than came in: factors 0.98-1.0 (IDTI 0,
// ILEBF 0), 1.26-1.47 (IDTI 1), 0.48-0.57 (ILEBF 1, IDTI 0), 0.75-1.75
// (ILEBF 1, IDTI 1), and the 60-cell errors were 7.56e-2 / 9.75e-2 / 1.03e-1
// / 5.10e-2 / 7.40e-2 / 1.09e-1 (then 1.07e-2 / 1.07e-2 / 1.07e-2 / 2.94e-2 /
// 2.94e-2 / 1.70e-2, rows in the order of the table below; the ILEBF 1 rows
// now 1.21e-2).
// When a variable side's inflow node started from the incoming value with a
// tracked time of 1.0E30, the IDTI 1 error grew with the refinement (60 to
// 480 cells: full network 2.6e-2 to 6.4e-2, special edition 5.3e-2 to
// 9.6e-2).
struct ConvergenceRow {
  int ILEBF, IOPQWM, IDTI;
  double W;
  double factor_lo, factor_hi;  // |mass error| / (WV DELT / t), every run
  bool mass_halves;             // the mass error's ratio per refinement >= 1.8
  double coarse_error;          // bound on the 60-cell error
  // The error halves with each refinement (ratio >= 1.8), or gains at least
  // `least` where the coarser column lies at or below the first-order line
  // of the finest (error times cells no more than the finest's).
  bool halves = true;
  double least = 1.8;
};
// Factors and coarse errors as measured, with a margin of a few per cent.
constexpr ConvergenceRow kConvergenceRows[] = {
    {0, 1, 0, 1.0, 0.0, 3e-4, false, 0.0112},  // below 1.5e-4, 1.07e-2
    {0, 1, 1, 1.0, 0.0, 3e-4, false, 0.0112},  // below 1.5e-4, 1.07e-2
    {0, 0, 0, 1.0, 0.0, 3e-4, false, 0.0112},  // below 1.5e-4, 1.07e-2
    {0, 0, 1, 1.0, 0.0, 3e-4, false, 0.0112},  // below 1.5e-4, 1.07e-2
    {1, 1, 0, 1.0, 0.0, 3e-4, false, 0.0125},  // below 1.5e-4, 1.21e-2
    {1, 1, 1, 1.0, 0.0, 3e-4, false, 0.0125},  // below 1.5e-4, 1.21e-2
    {1, 0, 0, 1.0, 0.0, 3e-4, false, 0.0125},  // below 1.5e-4, 1.21e-2
    {1, 0, 1, 1.0, 0.0, 3e-4, false, 0.0125},  // below 1.5e-4, 1.21e-2
    // W 0.5: within 1.5e-4 (all below 6e-7).  The full network's 60-cell
    // errors 4.46e-3 (ratios 1.57 / 1.74 / 1.85, error times cells 0.27 /
    // 0.34 / 0.39 / 0.42) and 4.01e-2 (ratios 4.8 / 7.2 / 11).  The special
    // edition's old-time dispersion acts on the tracked values at the nodes,
    // at a diffusion number D DELT / h^2 of 3 (60 cells) to 24 (480), and
    // its errors fall more slowly than at first order, the mass kept all the
    // same: 5.85e-2 / 4.67e-2 / 3.69e-2 / 2.72e-2 (ILEBF 0) and 7.99e-2 /
    // 3.59e-2 / 2.37e-2 / 1.72e-2 (ILEBF 1, ratios 2.23 / 1.51 / 1.38, error
    // times cells 4.8 / 4.3 / 5.7 / 8.3).  While the exits read the ILEBF 1
    // inflow rows' side terms spread over the side, the 480-cell column grew
    // from round-off (0.180 at t 24, 2.76e2 at t 30; see
    // HalfWeightEulerianInflowRowsDampADisturbanceAcrossTheStrip).
    // Before the old-time rates kept their total at the inlet, the full
    // network lost 18.6 / 30.4 / 47.2 / 65.0 % (ILEBF 0) and 28.3 / 44.4 /
    // 63.6 / 79.0 % (ILEBF 1) at t 12 on 60 / 120 / 240 / 480 cells.
    {0, 1, 0, 0.5, 0.0, 3e-4, false, 0.0610, false},
    {0, 1, 1, 0.5, 0.0, 3e-4, false, 0.0610, false},
    {0, 0, 0, 0.5, 0.0, 3e-4, false, 0.0047, true, 1.5},
    {0, 0, 1, 0.5, 0.0, 3e-4, false, 0.0047, true, 1.5},
    {1, 1, 0, 0.5, 0.0, 3e-4, false, 0.0835, true, 1.35},
    {1, 1, 1, 0.5, 0.0, 3e-4, false, 0.0835, true, 1.35},
    {1, 0, 0, 0.5, 0.0, 3e-4, false, 0.0420},
    {1, 0, 1, 0.5, 0.0, 3e-4, false, 0.0420},
};

// The third-type-inlet column of the convergence and edition checks: 60 m
// in the given number of cells, D 1.5, Courant 2, W 1.
InletStrip third_type_column(int cells = 60) {
  InletStrip s;
  s.cells = cells;
  s.length = 60.0;
  s.D = 1.5;
  s.courant = 2.0;
  s.W = 1.0;
  return s;
}

TEST(InflowStrip, ThirdTypeInletConvergesAtFirstOrder) {
  const double times[] = {12.0, 24.0};
  for (const ConvergenceRow& row : kConvergenceRows) {
    const int IOPQWM = row.IOPQWM, IDTI = row.IDTI, ILEBF = row.ILEBF;
    std::vector<Measure> worst;
    std::vector<double> masses, factors;
    std::string table;
    for (int cells : {60, 120, 240, 480}) {
      InletStrip s = third_type_column(cells);
      s.IDTI = IDTI;
      s.ILEBF = ILEBF;
      s.IOPQWM = IOPQWM;
      s.W = row.W;
      const int per = static_cast<int>(std::lround(times[0] / s.delt()));
      s.saved = {per, 2 * per};
      s.steps = 2 * per;
      TempDir t;
      const auto c = run_strip(t, s);
      Measure w;
      for (int k = 0; k < 2; ++k) {
        const Measure m = measure(s, c[static_cast<std::size_t>(k)], times[k]);
        const double expected = 0.5 * s.delt() / times[k];
        w.error = std::max(w.error, m.error);
        masses.push_back(std::abs(m.mass));
        factors.push_back(std::abs(m.mass) / expected);
        char line[200];
        std::snprintf(line, sizeof line,
                      "W %.1f ILEBF %d IOPQWM %d IDTI %d cells %3d t %4.1f: error %.3e mass %+.4e "
                      "(WV DELT/t %.4e, factor %.4f)\n",
                      row.W, ILEBF, IOPQWM, IDTI, cells, times[k], m.error, m.mass, expected,
                      factors.back());
        table += line;
      }
      worst.push_back(w);
    }
    std::printf("%s", table.c_str());
    const std::string where = "W " + std::to_string(row.W) + ", ILEBF " + std::to_string(ILEBF) +
                              ", IOPQWM " + std::to_string(IOPQWM) + ", IDTI " +
                              std::to_string(IDTI);
    EXPECT_LT(worst[0].error, row.coarse_error) << where << "\n" << table;
    for (double f : factors) {
      EXPECT_GE(f, row.factor_lo) << where << "\n" << table;
      EXPECT_LE(f, row.factor_hi) << where << "\n" << table;
    }
    const double line = worst.back().error * 480.0;
    for (std::size_t k = 1; k < worst.size() && row.halves; ++k) {
      const double ratio = worst[k - 1].error / worst[k].error;
      EXPECT_GE(ratio, ratio < 1.8 ? row.least : 1.8) << where << ", refinement " << k << "\n"
                                                      << table;
      if (ratio < 1.8) {
        EXPECT_LE(worst[k - 1].error * (60 << (k - 1)), line) << where << ", refinement " << k;
      }
    }
    for (std::size_t k = 1; k < worst.size(); ++k) {
      if (!row.mass_halves) continue;
      for (std::size_t j = 0; j < 2; ++j) {
        EXPECT_GE(masses[2 * (k - 1) + j] / masses[2 * k + j], 1.8)
            << where << ", refinement " << k << "\n"
            << table;
      }
    }
  }
}

// The special edition with Eulerian inflow rows (ILEBF 1), Gauss points
// and W 0.5, whose old-time dispersion acts on the tracked values: a
// disturbance across a strip of 16 cells on 2 m (the bottom nodes +0.01,
// the top ones -0.01; no transverse dispersion damps it) dies away at
// diffusion numbers D DELT / h^2 of 8 to 128 and Courant numbers 0.5 to 8,
// and the 480-cell column of the convergence rows (diffusion number 24)
// comes closer to the closed form at every check time up to t 48 (measured
// 3.19e-2 at t 6, 1.04e-3 at t 48).  The disturbance at the end: 2.0e-8 /
// 1.4e-5 / 5.1e-4 / 1.9e-3 / 4.5e-4 in the order of the rows.  While the
// exits read the inflow rows' side terms spread over the side (with Gauss
// points a variation along the side reached them at a third of its size),
// the exits' nodes dipped against their neighbours, the explicit half of
// the dispersion turned the dip into a peak that the inflow rows took up,
// and from a diffusion number of about 10 the step grew (1.37 per step at
// 24, also from round-off): the disturbance reached 1.4e-6 / 2.9e11 /
// 1.4e36 / 8.1e8 / 3.3e20, and the column's error at t 6 to 48 was 3.19e-2 /
// 1.72e-2 / 1.03e-2 / 0.180 / 2.76e2 / 4.2e5 / 6.5e8 / 1.0e12.
TEST(InflowStrip, HalfWeightEulerianInflowRowsDampADisturbanceAcrossTheStrip) {
  struct Row {
    double courant, D;
    int steps;
  };
  for (const Row& row : {Row{2.0, 0.5, 96}, Row{2.0, 1.5, 96}, Row{2.0, 8.0, 96}, Row{0.5, 8.0, 96},
                         Row{8.0, 1.5, 96}}) {
    InletStrip s = third_type_column(16);
    s.length = 2.0;
    s.D = row.D;
    s.courant = row.courant;
    s.W = 0.5;
    s.ILEBF = 1;
    s.steps = row.steps;
    s.saved = {row.steps / 2, row.steps};
    s.initial = [](double, int node) { return node % 2 == 1 ? 0.01 : -0.01; };
    TempDir t;
    const auto c = run_strip(t, s);
    double across[2] = {0.0, 0.0};
    for (std::size_t k = 0; k < 2; ++k)
      for (int j = 0; j <= s.cells; ++j)
        across[k] = std::max(across[k], std::abs(c[k][static_cast<std::size_t>(2 * j)] -
                                                 c[k][static_cast<std::size_t>(2 * j + 1)]));
    const double number = s.D * s.delt() / (s.h() * s.h());
    std::printf("Courant %.1f D DELT/h^2 %5.0f: across the strip %.3e (step %d), %.3e (step %d)\n",
                row.courant, number, across[0], row.steps / 2, across[1], row.steps);
    const std::string where =
        "Courant " + std::to_string(row.courant) + ", D DELT/h^2 " + std::to_string(number);
    EXPECT_LT(across[1], across[0]) << where;
    EXPECT_LT(across[1], 0.25 * 0.02) << where;
  }
  InletStrip s = third_type_column(480);
  s.W = 0.5;
  s.ILEBF = 1;
  const int per = static_cast<int>(std::lround(6.0 / s.delt()));
  for (int k = 1; k <= 8; ++k) s.saved.push_back(k * per);
  s.steps = 8 * per;
  TempDir t;
  const auto c = run_strip(t, s);
  double before = INFINITY;
  for (std::size_t k = 0; k < c.size(); ++k) {
    const double time = 6.0 * static_cast<double>(k + 1);
    const double e = measure(s, c[k], time).error;
    std::printf("480 cells t %4.1f: error %.3e\n", time, e);
    EXPECT_LT(e, before) << "t " << time;
    before = e;
  }
  EXPECT_LT(before, 1.2e-3);
}

// Eulerian inflow rows (ILEBF 1), step by step: what the column gains in
// each of the first 12 steps is the step's inflow v DELT (60 cells, W 1),
// through both quadratures, editions and tracked-time rules, at Courant
// numbers where the paths end inside the inflow cell (0.5), in the next
// one (1.5) and on a node (2): now within 3.3e-5 of it.  Before, with the
// exits at the inflow nodes' own values, the gain exceeded the inflow by
// half the difference of the inflow node and its neighbour (mixed WV):
// largest step errors 6.6e-2 / 8.6e-2 / 6.6e-2 / 8.6e-2 / 1.03e-1 / 6.6e-2
// / 7.6e-2 / 1.25e-1 / 6.8e-2 / 9.9e-2 in the order of the rows; with the
// exits at the rows' values alone (Gauss points) the column was short by a
// sixth of a cell's change per step, -3.1 % and -1.8 % in steps 1 and 2.
// With W 0.5 too (the last rows, ILEBF 1 being the rows' form): the Eulerian
// inflow rows take their old-time terms on COLD and the Lagrangian rows on
// the tracked values (special edition) or at the departure points (full
// network); with the links and the rates kept in step, within 5e-6 of the
// step's inflow.  Before, the largest step errors of these rows were 0.10 /
// 0.23 / 0.25 / 0.28 / 0.69 / 0.64 (the special edition short from the
// first step, the full network from the second).
struct StepBudgetRow {
  double courant;
  int IQUAD, IOPQWM, IDTI;
  double W = 1.0;
};
constexpr StepBudgetRow kStepBudgetRows[] = {
    {2.0, 2, 1, 0},       {2.0, 11, 1, 0},      {2.0, 2, 0, 0},       {2.0, 11, 0, 1},
    {2.0, 2, 0, 1},       {2.0, 2, 1, 1},       {0.5, 2, 1, 0},       {0.5, 11, 0, 1},
    {1.5, 2, 0, 0},       {1.5, 11, 1, 1},      {0.5, 11, 1, 0, 0.5}, {1.0, 11, 1, 0, 0.5},
    {2.0, 11, 1, 0, 0.5}, {0.5, 11, 0, 0, 0.5}, {1.0, 2, 0, 0, 0.5},  {2.0, 2, 0, 1, 0.5},
};

TEST(InflowStrip, EulerianInflowRowsKeepEveryStepsInflow) {
  for (const StepBudgetRow& row : kStepBudgetRows) {
    InletStrip s = third_type_column(60);
    s.courant = row.courant;
    s.ILEBF = 1;
    s.IQUAD = row.IQUAD;
    s.IOPQWM = row.IOPQWM;
    s.IDTI = row.IDTI;
    s.W = row.W;
    s.steps = 12;
    for (int k = 1; k <= s.steps; ++k) s.saved.push_back(k);
    TempDir t;
    const auto c = run_strip(t, s);
    const double inflow = s.v * s.delt();
    double before = 0.0, worst = 0.0;
    for (const auto& step : c) {
      const double now = stored(s, step);
      worst = std::max(worst, std::abs(now - before - inflow) / inflow);
      before = now;
    }
    std::printf("W %.1f Courant %.1f IQUAD %2d IOPQWM %d IDTI %d: largest step error %.3e\n", row.W,
                row.courant, row.IQUAD, row.IOPQWM, row.IDTI, worst);
    EXPECT_LT(worst, 1e-3) << "W " << row.W << ", Courant " << row.courant << ", IQUAD "
                           << row.IQUAD << ", IOPQWM " << row.IOPQWM << ", IDTI " << row.IDTI;
  }
}

// A path whose backward characteristic leaves through the inflow side in
// the step (Courant number 1 and above) stands for water that came in
// during the step: it takes the inlet nodes' new values (weighted as the
// side's own advective term, WV), solved to a fixed point.  So does the part
// the inlet nodes carry of a path that ends inside an element touching the
// inflow side: the water between the side and the paths that just reach it
// entered during the step too.  On the column of the convergence check
// (D 1.5, W 1, L 60), lumped nodal rule, tracked times discarded, both
// editions, 60 / 120 / 240 cells, checked over the first 80 % at two times:
// the column holds what came in at every Courant number (mass within 4e-6),
// the error halves, and the 60-cell error is a fraction of `before`.
// `before`: at Courant 1, 2, 5 the 60-cell error when those paths took the
// inlet's old values (mass short by WV DELT / t); at the others the error
// when only the paths that leave took the new values, which left the column
// short by the fraction of a cell the step's travel ends in (Courant 0.5:
// mass -2.04 % at t 12; 0.75: -3.07 %; 1.5: -2.05 %; 2.5: -2.44 % at t 10,
// all 0.5 frac(Courant) h / (v t)); at Courant 0.5 and 0.75 no path leaves,
// and that was the old values' error too.
// 60-cell errors before / now: 0.5 2.98e-2 / 1.74e-2, 0.75 2.94e-2 /
// 7.91e-3, 1 3.83e-2 / 6.31e-3, 1.5 2.15e-2 / 5.06e-3, 2 7.63e-2 / 1.19e-2,
// 2.5 3.24e-2 / 1.38e-2, 5 0.236 / 5.07e-2 (both editions alike).
struct ExitRow {
  double courant, t1;  // the first check time; the second is 2 t1
  double before;       // the 60-cell error before (above)
  double fraction;     // bound on the 60-cell error over `before`
};
constexpr ExitRow kExitRows[] = {
    {0.5, 12.0, 2.9760e-02, 0.6},  {0.75, 12.0, 2.9350e-02, 0.3}, {1.0, 12.0, 3.8268e-02, 0.25},
    {1.5, 12.0, 2.1495e-02, 0.25}, {2.0, 12.0, 7.6317e-02, 0.25}, {2.5, 10.0, 3.2433e-02, 0.45},
    {5.0, 10.0, 2.3573e-01, 0.25},
};

TEST(InflowStrip, ExitsThroughTheInletCarryTheStepsInflow) {
  std::string table;
  for (const ExitRow& row : kExitRows)
    for (int IOPQWM : {1, 0}) {
      std::vector<double> errors;
      for (int cells : {60, 120, 240}) {
        InletStrip s = third_type_column(cells);
        s.courant = row.courant;
        s.IQUAD = 11;
        s.IOPQWM = IOPQWM;
        const int per = static_cast<int>(std::lround(row.t1 / s.delt()));
        s.saved = {per, 2 * per};
        s.steps = 2 * per;
        TempDir t;
        const auto c = run_strip(t, s);
        double error = 0.0;
        for (int k = 0; k < 2; ++k) {
          const double time = row.t1 * (k + 1);
          const Measure m = measure(s, c[static_cast<std::size_t>(k)], time);
          error = std::max(error, m.error);
          char line[200];
          std::snprintf(line, sizeof line,
                        "Courant %.2f IOPQWM %d cells %3d t %4.1f: error %.4e mass %+.4e\n",
                        row.courant, IOPQWM, cells, time, m.error, m.mass);
          table += line;
          EXPECT_LT(std::abs(m.mass), 1e-3) << line;
        }
        errors.push_back(error);
      }
      const std::string where =
          "Courant " + std::to_string(row.courant) + ", IOPQWM " + std::to_string(IOPQWM);
      EXPECT_LE(errors[0], row.fraction * row.before) << where << "\n" << table;
      for (std::size_t k = 1; k < errors.size(); ++k)
        EXPECT_GE(errors[k - 1] / errors[k], 1.8) << where << ", refinement " << k << "\n" << table;
    }
  std::printf("%s", table.c_str());
}

// A pulse (incoming 1 for 10 time units, then 0) into the column at
// Courant 2, 60 cells, lumped nodal rule, both editions: the peak passes
// x = 20 within one cell's travel time of the closed form's peak (the
// third-type form less itself 10 later), and the column holds the pulse
// (what came in so far) within 1e-3 at every step.  Peak at 23.52 against
// 23.12; with the old values at the inlet's exits it came at 24.43.
TEST(InflowStrip, PulseInletArrivesOnTime) {
  const double x = 20.0, duration = 10.0;
  const auto exact = [&](double t) {
    const double D = 1.5;
    return third_type(x, t, 1.0, D) - (t > duration ? third_type(x, t - duration, 1.0, D) : 0.0);
  };
  double peak = 0.0, best = -1.0;
  for (double t = 0.01; t <= 40.0; t += 0.01)
    if (exact(t) > best) {
      best = exact(t);
      peak = t;
    }
  for (int IOPQWM : {1, 0}) {
    InletStrip s = third_type_column(60);
    s.IQUAD = 11;
    s.IOPQWM = IOPQWM;
    s.inflow = {0.0, 1.0, duration, 1.0, duration, 0.0, 1000000.0, 0.0};
    s.steps = 15;  // t = 30
    s.saved.clear();
    for (int k = 1; k <= s.steps; ++k) s.saved.push_back(k);
    TempDir t;
    const auto c = run_strip(t, s);
    std::vector<double> at;  // the value at x over the steps
    const std::size_t node = static_cast<std::size_t>(2 * std::lround(x / s.h()));
    for (int k = 1; k <= s.steps; ++k) {
      const auto& v = c[static_cast<std::size_t>(k - 1)];
      const double time = k * s.delt();
      const double in = std::min(time, duration);
      EXPECT_LT(std::abs(stored(s, v) / in - 1.0), 1e-3) << "IOPQWM " << IOPQWM << ", t " << time;
      at.push_back(v[node]);
    }
    // The sampled peak, refined by the parabola through it and its neighbours.
    const std::size_t k =
        static_cast<std::size_t>(std::max_element(at.begin(), at.end()) - at.begin());
    ASSERT_TRUE(k >= 1 && k + 1 < at.size());
    const double a = at[k - 1], b = at[k], d = at[k + 1];
    const double arrival =
        s.delt() * (static_cast<double>(k + 1) + 0.5 * (a - d) / (a - 2.0 * b + d));
    std::printf("IOPQWM %d: peak at x %.0f at t %.3f (closed form %.3f), value %.4f (%.4f)\n",
                IOPQWM, x, arrival, peak, b, best);
    EXPECT_LT(std::abs(arrival - peak), s.h() / s.v) << "IOPQWM " << IOPQWM;
  }
}

// A uniform oblique flow (pore velocity (1, 0.5), Courant 2 along x) into
// a 24 x 16 rectangle of unit squares or of the triangles that halve them:
// water enters through the left side (incoming 1 over z < 4, 0 above) and
// the bottom (incoming 0), both variable sides, lumped nodal rule.  Paths
// leave through both in every step; the solute in the domain equals what
// came in, 4 v_x t, within 1e-3 at every step (with the old values at
// those exits it was short by 4 v_x DELT WV, 10 % after 5 steps), with
// finite-element and with Eulerian inflow rows (ILEBF 1: within 6e-6; with
// the exits at the inflow nodes' own values the solute exceeded the inflow
// by 12.7 / 12.1 / 7.1 / 4.8 / 3.6 % in steps 1-5 on quadrilaterals and by
// 11.9 / 11.7 / 7.3 / 5.2 / 4.1 % on triangles).
TEST(InflowStrip, ObliqueFlowIntoAPlaneKeepsItsSolute) {
  for (int ILEBF : {0, 1})
    for (int IOPQWM : {1, 0})
      for (bool triangles : {false, true}) {
        Plane p;
        p.triangles = triangles;
        InletStrip s = plane_settings(p, IOPQWM);
        s.ILEBF = ILEBF;
        const fs::path common = fs::path(QWM_SOURCE_DIR) / "tests/cases/transport_column/common";
        const std::string lim = plane_limits(p, read_file(common / "qwm.mxa"));
        TempDir t;
        const auto c = run_case(t, plane_mesh(p), plane_deck(p, s), lim, s.saved, p.nnp());
        const std::vector<double> A = plane_measure(p);
        for (std::size_t k = 0; k < c.size(); ++k) {
          double sum = 0.0;
          for (int n = 1; n <= p.nnp(); ++n)
            sum += A[static_cast<std::size_t>(n)] * c[k][static_cast<std::size_t>(n - 1)];
          const double time = static_cast<double>(k + 1) * s.delt(), in = 4.0 * 1.0 * time;
          const char* mesh = triangles ? "triangles" : "quadrilaterals";
          std::printf("ILEBF %d IOPQWM %d %s step %zu: solute %.6f, came in %.1f, %+.3e\n", ILEBF,
                      IOPQWM, mesh, k + 1, sum, in, sum / in - 1.0);
          EXPECT_LT(std::abs(sum / in - 1.0), 1e-3)
              << "ILEBF " << ILEBF << ", IOPQWM " << IOPQWM << ", " << mesh << ", step " << k + 1;
        }
      }
}

// The oblique plane at Courant 0.5-2 (both editions, quadrilaterals and
// triangles, 5 steps): the solute in the domain against what came in.  The
// inflow nodes' cells keep their old level, so the water moves past them:
// the corner node where the two inflow sides meet takes in through both its
// half sides, but its cell touches the interior at a point only, and its
// exits carried 0.5 of its 0.75 per unit step (quadrilaterals, Courant 1;
// none at Courant 0.5 while paths ending inside its element read the old
// values).  With finite-element inflow rows (ILEBF 0) what an inflow node's
// exits do not carry of its inflow now moves along the sides into the next
// inflow nodes' cells (at the node's value, upwind, to the sides' ends):
// within 1e-3 at every step (measured: below 1e-11 at Courant 0.5, 4e-9 at
// 1, 3e-7 at 1.5, 5e-6 at 2; the same with Gauss points or IDTI 1).  Before, after 5 steps: quadrilaterals
// -7.88 / -3.27 / -2.93 % at Courant 0.5 / 1 / 1.5, triangles -2.85 / -3.32
// / -1.16 % (Courant 2 within 5e-6).
// With Eulerian inflow rows (ILEBF 1) the exits read what the rows pass on,
// and the corner's exits carried too little of it in the same way; the rows
// do not read their tracked values, so the water moved along the sides now
// enters the downstream inflow nodes' rows: within 1e-3 at every step
// (measured: below 4e-12 at Courant 0.5, 3e-9 at 1, 3e-7 at 1.5, 6e-6 at
// 2).  Before, after 5 steps: quadrilaterals -5.50 / -3.11 / -2.17 %,
// triangles -2.53 / -3.16 / -1.12 % (each step's loss was the corner's
// shortfall times the level it passes on, to 1e-4 of the loss).
// The last rows: Eulerian inflow rows at W 0.5 with Gauss points, whose
// consistent mass couples the inflow rows to their Lagrangian neighbours:
// the special edition gained +0.55 / +1.8 / +2.2 / +2.6 % in step 1 at
// Courant 0.5 / 1 / 1.5 / 2 on quadrilaterals (+0.20 / +0.63 / +0.78 /
// +0.91 % on triangles), the old-time dispersion between an inflow row
// (on COLD) and its neighbours (on the tracked values) not cancelling.
TEST(InflowStrip, ObliquePlaneKeepsItsSoluteAtEveryCourantNumber) {
  struct Row {
    double courant;
    int ILEBF;
    double bound;  // on |solute / inflow - 1| at every step
    double W = 1.0;
    int IQUAD = 11;
  };
  const Row rows[] = {
      {0.5, 0, 1e-3},         {1.0, 0, 1e-3},         {1.5, 0, 1e-3},
      {2.0, 0, 1e-3},         {0.5, 1, 1e-3},         {1.0, 1, 1e-3},
      {1.5, 1, 1e-3},         {2.0, 1, 1e-3},         {0.5, 0, 1e-3, 0.5},
      {1.0, 0, 1e-3, 0.5},    {1.5, 0, 1e-3, 0.5},    {2.0, 0, 1e-3, 0.5},
      {0.5, 1, 1e-3, 0.5},    {1.0, 1, 1e-3, 0.5},    {1.5, 1, 1e-3, 0.5},
      {2.0, 1, 1e-3, 0.5},    {0.5, 1, 1e-3, 0.5, 2}, {1.0, 1, 1e-3, 0.5, 2},
      {1.5, 1, 1e-3, 0.5, 2}, {2.0, 1, 1e-3, 0.5, 2},
  };
  const fs::path common = fs::path(QWM_SOURCE_DIR) / "tests/cases/transport_column/common";
  for (const Row& row : rows)
    for (int IOPQWM : {1, 0})
      for (bool triangles : {false, true}) {
        Plane p;
        p.triangles = triangles;
        InletStrip s = plane_settings(p, IOPQWM);
        s.ILEBF = row.ILEBF;
        s.courant = row.courant;
        s.W = row.W;
        s.IQUAD = row.IQUAD;
        TempDir t;
        const auto c = run_case(t, plane_mesh(p), plane_deck(p, s),
                                plane_limits(p, read_file(common / "qwm.mxa")), s.saved, p.nnp());
        const std::vector<double> A = plane_measure(p);
        const char* mesh = triangles ? "triangles" : "quadrilaterals";
        std::printf("W %.1f IQUAD %2d Courant %.1f ILEBF %d IOPQWM %d %-14s", row.W, row.IQUAD,
                    row.courant, row.ILEBF, IOPQWM, mesh);
        for (std::size_t k = 0; k < c.size(); ++k) {
          double sum = 0.0;
          for (int n = 1; n <= p.nnp(); ++n)
            sum += A[static_cast<std::size_t>(n)] * c[k][static_cast<std::size_t>(n - 1)];
          const double in = 4.0 * static_cast<double>(k + 1) * s.delt();
          std::printf(" %+.2e", sum / in - 1.0);
          EXPECT_LT(std::abs(sum / in - 1.0), row.bound)
              << "W " << row.W << ", IQUAD " << row.IQUAD << ", Courant " << row.courant
              << ", ILEBF " << row.ILEBF << ", IOPQWM " << IOPQWM << ", " << mesh << ", step "
              << k + 1;
        }
        std::printf("\n");
      }
}

// The plane full of the incoming value, fed 1 through both inflow sides,
// stays at 1 at every node with either row form and edition, at Courant
// numbers where the corner's exits carry too little and at 2: the water
// moved along the sides goes on at the value it came in with, and an
// inflow node passes as much of its own on as it takes in.  The special
// edition's first step reads the old level COLD at the Eulerian inflow rows
// (ILEBF 1) and at the side terms of the inflow nodes that take water along
// the sides (ILEBF 0); COLD was left 0 by the start there, and the plane
// rose by up to 0.66 (ILEBF 1) and 0.61 (ILEBF 0) after one step.
TEST(InflowStrip, UniformPlaneStaysUniform) {
  const fs::path common = fs::path(QWM_SOURCE_DIR) / "tests/cases/transport_column/common";
  // the lumped rows at W 1, and Gauss points at W 0.5 with Eulerian inflow
  // rows (where the exits read the sides' terms at the inflow nodes' own
  // values and the sides' feeds go partly into the rows' matrix)
  for (const bool gauss : {false, true})
    for (const double courant : {0.5, 1.0, 2.0})
      for (int ILEBF : {0, 1})
        for (int IOPQWM : {1, 0}) {
          if (gauss && ILEBF == 0) continue;
          const bool triangles = courant == 1.0;
          Plane p;
          p.triangles = triangles;
          InletStrip s = plane_settings(p, IOPQWM);
          s.ILEBF = ILEBF;
          s.courant = courant;
          if (gauss) {
            s.IQUAD = 2;
            s.W = 0.5;
          }
          s.saved = {1, 5};
          s.initial = [](double, int) { return 1.0; };
          std::string deck = plane_deck(p, s);
          const std::string zero = "0.0 0.0 1000000.0 0.0\n";
          ASSERT_NE(deck.find(zero), std::string::npos);
          deck.replace(deck.find(zero), zero.size(), "0.0 1.0 1000000.0 1.0\n");
          TempDir t;
          const auto c = run_case(t, plane_mesh(p), deck,
                                  plane_limits(p, read_file(common / "qwm.mxa")), s.saved, p.nnp());
          double off = 0.0;
          for (const auto& step : c)
            for (double v : step) off = std::max(off, std::abs(v - 1.0));
          std::printf("%s Courant %.1f ILEBF %d IOPQWM %d: largest departure from 1 %.3e\n",
                      gauss ? "Gauss W 0.5" : "lumped W 1", courant, ILEBF, IOPQWM, off);
          EXPECT_LT(off, 1e-9) << (gauss ? "Gauss points, W 0.5, " : "") << "Courant " << courant
                               << ", ILEBF " << ILEBF << ", IOPQWM " << IOPQWM
                               << (triangles ? ", triangles" : ", quadrilaterals");
        }
}

// The special edition and the full network (no reactions) carry the same
// tracer: the same column through both agrees to round-off, with both
// boundary-row forms and both point rules while the tracked times are
// discarded (IDTI 0), with the nodal rule when they are kept (IDTI 1), and
// with finite-element inflow rows (ILEBF 0) in any case: there only the
// nodes whose paths leave through the inflow side are tracked over less than
// the step, and they measure their change over the whole step.
// With the tracked times kept the two editions form the tracked mass term
// differently, each as its generator defines it: the special edition's row
// I takes DTI(I) times its mass matrix (sum over the points of w theta Ni Nj),
// the full network's Lagrangian row takes the element mass over the tracked
// time interpolated at each point (sum of w theta / tau Ni Nj, tau = sum of
// Nj / DTI(j)).  At nodal points, or with equal tracked times, the two
// coincide; with Gauss points and ILEBF 1 they differed by 2.1e-2 while the
// full network kept the inflow nodes' tracked times of 1.0E30 (W = 1 here,
// so no old-time term adds to it); now that it releases them as the special
// edition does (reactive.cpp) the two agree to round-off there too.  With
// the inflow nodes started from the incoming value the ILEBF 1 difference
// was 0.28; while the exits' nodes kept their tracked times the ILEBF 0
// difference was 5.3e-3 and the ILEBF 1 one 3.9e-2.
TEST(InflowStrip, SpecialEditionEqualsFullNetwork) {
  for (const auto& [IDTI, IQUAD] : {std::pair{0, 2}, {0, 11}, {1, 2}, {1, 11}})
    for (int ILEBF : {0, 1}) {
      std::vector<std::vector<double>> c[2];
      InletStrip s;
      for (int IOPQWM : {0, 1}) {
        s = third_type_column();
        s.IQUAD = IQUAD;
        s.IDTI = IDTI;
        s.ILEBF = ILEBF;
        s.IOPQWM = IOPQWM;
        s.saved = {6, 12};
        s.steps = 12;
        TempDir t;
        c[IOPQWM] = run_strip(t, s);
      }
      double diff = 0.0;
      for (std::size_t k = 0; k < 2; ++k)
        for (std::size_t i = 0; i < c[0][k].size(); ++i)
          diff = std::max(diff, std::abs(c[0][k][i] - c[1][k][i]));
      const Measure m0 = measure(s, c[0][1], 24.0), m1 = measure(s, c[1][1], 24.0);
      std::printf("IDTI %d IQUAD %2d ILEBF %d: largest difference %.3e, mass %+.4e %+.4e\n", IDTI,
                  IQUAD, ILEBF, diff, m0.mass, m1.mass);
      EXPECT_LT(diff, 1e-12) << "IDTI " << IDTI << ", IQUAD " << IQUAD << ", ILEBF " << ILEBF;
    }
}

// The same column from a steady transport phase (the strip starts empty, the
// steady answer is the incoming 1 everywhere) and then steps with Lagrangian
// inflow rows (ILEBF 1), which read the previous mobile level COLD: the
// special edition must take COLD from the steady answer as the full network
// does, so both stay on it and agree to round-off.  Without the special
// edition's COLD copy after the steady phase its inflow rows started from the
// empty strip: difference 0.197 (nodal rule) and 0.193 (Gauss points).
TEST(InflowStrip, SpecialEditionEqualsFullNetworkAfterSteadyPhase) {
  for (int IQUAD : {2, 11}) {
    std::vector<std::vector<double>> c[2];
    for (int IOPQWM : {0, 1}) {
      InletStrip s = third_type_column();
      s.IQUAD = IQUAD;
      s.KSS = 0;
      s.ILEBF = 1;
      s.IOPQWM = IOPQWM;
      s.saved = {1, 2, 6};
      s.steps = 6;
      TempDir t;
      c[IOPQWM] = run_strip(t, s);
    }
    double diff = 0.0, off = 0.0;
    for (std::size_t k = 0; k < c[0].size(); ++k)
      for (std::size_t i = 0; i < c[0][k].size(); ++i) {
        diff = std::max(diff, std::abs(c[0][k][i] - c[1][k][i]));
        off = std::max({off, std::abs(c[0][k][i] - 1.0), std::abs(c[1][k][i] - 1.0)});
      }
    std::printf("IQUAD %2d: largest difference %.3e, largest departure from 1 %.3e\n", IQUAD, diff,
                off);
    EXPECT_LT(diff, 1e-12) << "IQUAD " << IQUAD;
    EXPECT_LT(off, 1e-9) << "IQUAD " << IQUAD;
  }
}

// The full network with a reaction: the tracer A in equilibrium with a
// second aqueous species B (A = B, log K 0), their total the one component,
// fed at 1 through the variable inlet of the column of the convergence check
// at Courant 2, lumped nodal rule, 60 / 120 / 240 cells.  The paths that
// leave through the inflow side read the inlet nodes' mobile part of the
// reactive iterate: the run converges (exit 0, no iteration at its limit),
// every node holds the equilibrium (B = A, to 1e-9), the column holds the
// component that came in (v t) within 1e-3 at t = 12 and 24, and the total
// meets the third-type closed form with the error halving, as the tracer
// without reactions does (60-cell error 1.19e-2).
TEST(InflowStrip, ReactiveStripKeepsItsComponent) {
  const fs::path common = fs::path(QWM_SOURCE_DIR) / "tests/cases/transport_column/common";
  std::vector<double> errors;
  std::string table;
  for (int cells : {60, 120, 240}) {
    InletStrip s = third_type_column(cells);
    s.IQUAD = 11;
    s.IOPQWM = 0;
    s.complexing = true;
    const int per = static_cast<int>(std::lround(12.0 / s.delt()));
    s.saved = {per, 2 * per};
    s.steps = 2 * per;
    TempDir t, u;
    const auto total = run_strip(t, s, 0, "CONCEN_TOTAL");
    const std::string console = read_file(t / "console.out");
    EXPECT_EQ(console.find("NOT CONVERGED"), std::string::npos) << console;
    const std::size_t nnp = 2 * (static_cast<std::size_t>(s.cells) + 1);
    const auto species =
        run_case(u, mesh(s), general_deck(s), limits(s, read_file(common / "qwm.mxa")), s.saved,
                 static_cast<int>(2 * nnp), 0, "CONCEN_SPCIE");
    double error = 0.0;
    for (std::size_t k = 0; k < 2; ++k) {
      const double time = 12.0 * static_cast<double>(k + 1);
      const Measure m = measure(s, total[k], time);
      for (std::size_t n = 0; n < nnp; ++n) {
        const double a = species[k][n], b = species[k][nnp + n];
        EXPECT_NEAR(b, a, 1e-9 * std::max(a, 1e-12)) << "node " << n + 1 << ", t " << time;
        EXPECT_NEAR(a + b, total[k][n], 1e-9) << "node " << n + 1 << ", t " << time;
      }
      error = std::max(error, m.error);
      char line[160];
      std::snprintf(line, sizeof line, "cells %3d t %4.1f: error %.4e mass %+.4e\n", cells, time,
                    m.error, m.mass);
      table += line;
      EXPECT_LT(std::abs(m.mass), 1e-3) << line;
    }
    errors.push_back(error);
  }
  std::printf("%s", table.c_str());
  EXPECT_LT(errors[0], 1.25e-2) << table;
  for (std::size_t k = 1; k < errors.size(); ++k)
    EXPECT_GE(errors[k - 1] / errors[k], 1.8) << "refinement " << k << "\n" << table;
}

// Steps per run: enough for a growth of a few per cent per step to show
// (fewer under the sanitizers, where a run is slow).  Over 600 steps every
// cell stays below 1 as well (worst 0.982), but most changes then reach
// round-off before the end and read about 0.95 whatever their decay.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kStripSteps = 60;
#else
constexpr int kStripSteps = 200;
#endif

// Growth per step of max|c(n+1) - c(n)| on a 40-cell strip (v = 1,
// D = 0.1) started from the steady answer (1 everywhere) with 2 % noise:
// the geometric mean of the change's ratio from step 2 to the last step
// (infinity when the run leaves the finite numbers).
double strip_growth(InletStrip s) {
  s.steps = kStripSteps;
  s.saved = {1, 2, s.steps - 1, s.steps};
  s.initial = [](double, int node) {
    unsigned seed = 12345u;
    for (int i = 0; i < node; ++i) seed = seed * 1103515245u + 12345u;
    return 1.0 + 0.02 * (static_cast<double>((seed >> 8) % 2001u) / 1000.0 - 1.0);
  };
  TempDir t;
  const auto c = run_strip(t, s);
  const auto change = [&](std::size_t a, std::size_t b) {
    double d = 0.0;
    for (std::size_t i = 0; i < c[a].size(); ++i) {
      const double di = std::abs(c[b][i] - c[a][i]);
      d = std::isfinite(di) ? std::max(d, di) : INFINITY;
    }
    return d;
  };
  const double first = change(0, 1), last = change(2, 3);

  if (!std::isfinite(first) || !std::isfinite(last)) return INFINITY;
  return std::pow(last / first, 1.0 / (s.steps - 2));
}

// The variable inlet damps a disturbance at every Courant number, for both
// time rules, quadratures, boundary-row forms and time weights, through
// the special edition and the full network (one test per edition and time
// weight, so that they run side by side).  With a variable side's inflow
// node started from the incoming value with a tracked time of 1.0E30 the
// full network grew by up to 3.74 per step (W 0.5, IDTI 0, Courant 8), and
// by 1.05-1.09 at Courant 0.9-1.02 with IDTI 1 and the nodal rule.  With
// ILEBF 1 the full network releases the inflow nodes' tracked times of
// 1.0E30 as well (reactive.cpp): while the exits' nodes kept their tracked
// times, released there the step grew with W 0.5 and IDTI 1 by 1.10 /
// 1.20 / 1.43 at Courant 2 / 4 / 8 with the nodal rule and by 1.05 at
// Courant 8 with Gauss points; with those nodes measuring their step over
// the whole step, at most 0.977.
struct EditionAndWeight {
  int IOPQWM;
  double W;
};
// Printed by value (the default dump shows the padding bytes).
void PrintTo(const EditionAndWeight& p, std::ostream* os) {
  *os << "IOPQWM " << p.IOPQWM << ", W " << p.W;
}
class VariableInletStability : public ::testing::TestWithParam<EditionAndWeight> {};

TEST_P(VariableInletStability, GrowthBelowOneAtEveryCourantNumber) {
  const auto [IOPQWM, W] = GetParam();
  const double courants[] = {0.25, 0.5, 0.9, 0.95, 0.98, 1.0, 1.02, 1.5, 2.0, 4.0, 8.0};

  std::string table;
  double worst = 0.0;
  for (int ILEBF : {0, 1})
    for (int IQUAD : {11, 2})
      for (int IDTI : {0, 1}) {
        char line[160];
        std::snprintf(line, sizeof line, "IOPQWM %d W %.1f ILEBF %d IQUAD %2d IDTI %d:", IOPQWM, W,
                      ILEBF, IQUAD, IDTI);
        table += line;
        for (double cr : courants) {
          InletStrip s;
          s.courant = cr;
          s.W = W;
          s.ILEBF = ILEBF;
          s.IQUAD = IQUAD;
          s.IDTI = IDTI;
          s.IOPQWM = IOPQWM;
          const double g = strip_growth(s);
          worst = std::max(worst, g);
          std::snprintf(line, sizeof line, " %.3g", g);
          table += line;
          EXPECT_LT(g, 1.0) << "Courant " << cr << ", ILEBF " << ILEBF << ", IQUAD " << IQUAD
                            << ", IDTI " << IDTI;
        }
        table += "\n";
      }
  std::printf("%sworst %.3g\n", table.c_str(), worst);
}

INSTANTIATE_TEST_SUITE_P(InflowStrip, VariableInletStability,
                         ::testing::Values(EditionAndWeight{1, 0.5}, EditionAndWeight{1, 1.0},
                                           EditionAndWeight{0, 0.5}, EditionAndWeight{0, 1.0}),
                         [](const ::testing::TestParamInfo<EditionAndWeight>& p) {
                           // e.g. IOPQWM1_W05
                           const int w = static_cast<int>(std::lround(10.0 * p.param.W));
                           return "IOPQWM" + std::to_string(p.param.IOPQWM) + "_W" +
                                  std::to_string(w / 10) + std::to_string(w % 10);
                         });

// The fixed point in the inflow values of the full network without
// reactions is bounded by its own pass limit, not by NITER: with NITER 1 the
// step still converges (the same results as NITER 20, exit 0), where it
// reported non-convergence at every step and exited 4.  With an allowance
// of 0 the fixed point on the oblique plane cannot converge (on the strip
// its inflow nodes move together and it ends exactly): the full network
// warns after its passes at every step, records it run-wide and exits 4; the
// special edition, whose exits ride its component iteration (bounded by
// NITER), does the same with its iteration's warning.
TEST(InflowStrip, InflowFixedPointHasItsOwnBound) {
  InletStrip s = third_type_column(20);
  s.steps = 4;
  s.saved = {4};
  s.IOPQWM = 0;
  TempDir bounded, single;
  const auto c20 = run_strip(bounded, s);
  s.NITER = 1;
  const auto c1 = run_strip(single, s);
  EXPECT_EQ(c1, c20);
  const std::string quiet = read_file(single / "console.out");
  EXPECT_EQ(quiet.find("NOT CONVERGED"), std::string::npos) << quiet;

  struct Row {
    int IOPQWM, NITER;
    const char* warning;  // one per step
    const char* summary;
  };
  const Row rows[] = {
      {0, 1, "** WARNING: TRANSPORT INFLOW CONCENTRATIONS ARE NG AT",
       " NOT CONVERGED: TRANSPORT INFLOW ITERATION: "},
      {1, 3, "** WARNING: TRANSIENT TRANSPORT IS NG AT", " NOT CONVERGED: TRANSPORT ITERATION: "},
  };
  const fs::path common = fs::path(QWM_SOURCE_DIR) / "tests/cases/transport_column/common";
  for (const Row& row : rows) {
    Plane p;
    InletStrip u = plane_settings(p, row.IOPQWM);
    u.NITER = row.NITER;
    u.TOLB = "0.0";
    TempDir t;
    run_case(t, plane_mesh(p), plane_deck(p, u), plane_limits(p, read_file(common / "qwm.mxa")),
             u.saved, p.nnp(), 4);
    const std::string out = read_file(t / "Output/Original/qwm.out");
    std::size_t warnings = 0;
    for (std::size_t at = out.find(row.warning); at != std::string::npos;
         at = out.find(row.warning, at + 1))
      ++warnings;
    // The plane's full network ends a few steps exactly (2 of 5 warn).
    EXPECT_GE(warnings, row.IOPQWM == 0 ? 1u : static_cast<std::size_t>(u.steps))
        << "IOPQWM " << row.IOPQWM;
    if (row.IOPQWM == 0) {
      EXPECT_NE(out.find("TIME STEP AFTER  20 PASSES\n        CHANGE ="), std::string::npos);
    }
    const std::string summary = row.summary + std::to_string(warnings) + " TIMES, FIRST AT STEP ";
    EXPECT_NE(read_file(t / "console.out").find(summary), std::string::npos)
        << "IOPQWM " << row.IOPQWM << "\n"
        << read_file(t / "console.out");
  }
}

}  // namespace
}  // namespace qwm::testing
