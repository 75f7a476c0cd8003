// Iterative solvers on generated 2-D mesh matrices of 10^4, 10^5 and 10^6
// unknowns beside Eigen's, and the node-neighbour matrix-vector product
// beside Eigen's CSR product and a plain copy.
//
//   bench_solvers [--reps R] [--cg | --bicg | --ppcg] [--omega W] [--no-table] [side ...]
//                                                   (default: 100 316 1000)
//
// --ppcg: only PPCG and Eigen CG (diagonal), per iteration, with the memory
//   floor of an iteration of each (its streams timed alone; stream_floor).
// --hetero: only the heterogeneous matrix (which otherwise follows the
//   uniform ones; --no-hetero leaves it out): element conductivity
//   log-uniform over four decades, small storage, every method timed to the
//   true relative residual 1e-8 with the loosest factor of its own stopping
//   rule that reaches it.
// --cg: only the conjugate-gradient solvers on the symmetric matrices.
// --bicg: only the products and the solvers on the non-symmetric matrices.
// Relaxation factor of SSORCG: the program has no default of its own (the
//   deck gives it, and a deck without the solver record leaves 0, which SSORP
//   refuses).  SSORCG runs at the factor that minimises the classical
//   condition bound of SSOR preconditioning on this grid (ssor_bound), at the
//   best factor of the table on the smallest mesh of the run (carried to the
//   larger ones, as a user tuning on a small mesh would), at 1.5, at
//   --omega W if given, and (unless --no-table) at every factor of the table
//   1.0 ... 1.95, which prints iterations and times for each.
//
// Rules, the same for every method:
// - every figure is the minimum and the median of R repetitions (CPU time of
//   this single-threaded process); the solvers of each matrix take their
//   repetitions in alternation, so that each ratio compares times taken
//   under the same load;
// - the preconditioner set-up is timed apart from the iterations (Eigen:
//   compute(); SSORCG: the diagonal pass of SSORP, shown apart but left in
//   its time to target, since the routine forms it inside; PPCG: none, its norm
//   estimate is part of every preconditioner application; PISS and BICGST:
//   none; ILUCG: its factorisation is inside the routine and is counted with
//   the iterations);
// - time to target: each method runs with its own stopping rule set for a
//   relative residual of 1e-8, then the true relative residual
//   ||b - A x|| / ||b|| is computed and printed; a method that ends without
//   reaching 1e-8 is flagged "MISSED" and left out of the ratios.  The
//   conjugate-gradient solvers of the program test the largest residual
//   entry, so their bound is set to 1e-8 ||b|| / sqrt(n), which guarantees the
//   target and usually overshoots it; SSORCG and Eigen CG (diagonal) are
//   therefore also timed "fitted": each with the loosest of its own
//   tolerances (the bound times 1, 1.5, 2, 3, 5, 7, 10, 15, ... 700 or 1000,
//   found by untimed solves) that still reaches the target;
// - per iteration: the solve time over the iteration count (PPCG: also over
//   its matrix products, four per iteration).
// The matrices come from a structured grid of unit bilinear quadrilaterals:
// diffusion plus a lumped storage term (symmetric positive definite) and,
// for the non-symmetric solvers, the same plus Galerkin advection.  The
// lists are sorted (as the set-up sorts them for solver code 3, and ILUCG
// needs them so); SSORCG (code 5) runs on the lists in order of first
// appearance, as the set-up leaves them for it, which puts one more addition
// on its forward recurrence.  SSORCG keeps its sweep schedule from solve to
// solve as a process does; the time to build it is shown apart.
#include <Eigen/Eigenvalues>
#include <Eigen/IterativeLinearSolvers>
#include <Eigen/Sparse>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/io.hpp"
#include "core/node_matrix.hpp"
#include "grid_element.hpp"
#include "solvers/iterative.hpp"
#include "solvers/node_kernels.hpp"

namespace {

using namespace qwm;

constexpr double kTarget = 1e-8;
constexpr double kSigma = 0.01;  // storage of the meshes' matrices

struct MeshSystem {
  int side = 0, n = 0, njbd = 0;
  IArr2 LRN;
  IArr1 NLRN, ND;
  NodeMatrix C;
  // The same matrix on the lists in order of first appearance.
  IArr2 LRN1;
  NodeMatrix C1;
  Eigen::SparseMatrix<double, Eigen::RowMajor> A;
  Eigen::VectorXd b;
  // SSORCG's sweep order for LRN1, kept from solve to solve as a process keeps it.
  SsorSchedule ssor;
};

// The heterogeneous matrix: element conductivity 10^u with u uniform on
// [-2, 2] (four decades, a fixed pseudo-random sequence), lumped storage
// kSigmaHetero per unit area, no advection.
constexpr double kSigmaHetero = 1e-5;

// side x side nodes; sorted lists (ILUCG needs them; the cost is the same).
std::unique_ptr<MeshSystem> make_system(int side, bool advection, bool heterogeneous = false) {
  auto s = std::make_unique<MeshSystem>();
  s->side = side;
  s->n = side * side;
  const int n = s->n, MXJBD = 9;
  s->LRN.allocate(MXJBD, n);
  s->NLRN.allocate(n);
  s->ND.allocate(n);
  s->C.allocate(n, MXJBD);
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      const int r = j * side + i + 1;
      int k = 0;
      for (int dj = -1; dj <= 1; ++dj)
        for (int di = -1; di <= 1; ++di) {
          const int ii = i + di, jj = j + dj;
          if (ii < 0 || jj < 0 || ii >= side || jj >= side) continue;
          const int m = jj * side + ii + 1;
          s->LRN(++k, r) = m;
          if (m == r) s->ND(r) = k;
        }
      s->NLRN(r) = k;
      s->njbd = std::max(s->njbd, k);
    }
  const double vx = advection ? 1.5 : 0.0, vz = advection ? -0.7 : 0.0, sigma = kSigma;
  double K[4][4], D[4][4];
  bench::unit_square_element(vx, vz, sigma, K);
  bench::unit_square_element(0.0, 0.0, 0.0, D);
  std::uint64_t r = 88172645463325252ull;  // xorshift: the same field everywhere
  for (int j = 0; j + 1 < side; ++j)
    for (int i = 0; i + 1 < side; ++i) {
      if (heterogeneous) {
        r ^= r << 13, r ^= r >> 7, r ^= r << 17;
        const double k = std::pow(10.0, -2.0 + 4.0 * static_cast<double>(r >> 11) * 0x1p-53);
        for (int a = 0; a < 4; ++a)
          for (int c = 0; c < 4; ++c) K[a][c] = k * D[a][c] + (a == c ? 0.25 * kSigmaHetero : 0.0);
      }
      const int a0 = j * side + i + 1;
      const int e[4] = {a0, a0 + 1, a0 + side + 1, a0 + side};
      for (int a = 0; a < 4; ++a)
        for (int c = 0; c < 4; ++c) {
          const int r = e[a];
          for (int k = 1; k <= s->NLRN(r); ++k)
            if (s->LRN(k, r) == e[c]) s->C(r, k) += K[a][c];
        }
    }
  // Lists in order of first appearance: elements ascending, their nodes in
  // local order.
  s->LRN1.allocate(MXJBD, n);
  s->C1.allocate(n, MXJBD);
  {
    std::vector<int> len(n + 1, 0);
    for (int j = 0; j + 1 < side; ++j)
      for (int i = 0; i + 1 < side; ++i) {
        const int a0 = j * side + i + 1;
        const int e[4] = {a0, a0 + 1, a0 + side + 1, a0 + side};
        for (int r : e)
          for (int m : e) {
            bool found = false;
            for (int k = 1; k <= len[r]; ++k) found |= s->LRN1(k, r) == m;
            if (!found) s->LRN1(++len[r], r) = m;
          }
      }
    for (int r = 1; r <= n; ++r)
      for (int k = 1; k <= len[r]; ++k)
        for (int q = 1; q <= s->NLRN(r); ++q)
          if (s->LRN(q, r) == s->LRN1(k, r)) s->C1(r, k) = s->C(r, q);
  }
  std::vector<Eigen::Triplet<double>> t;
  t.reserve(static_cast<size_t>(n) * 9);
  for (int r = 1; r <= n; ++r)
    for (int k = 1; k <= s->NLRN(r); ++k) t.emplace_back(r - 1, s->LRN(k, r) - 1, s->C(r, k));
  s->A.resize(n, n);
  s->A.setFromTriplets(t.begin(), t.end());
  Eigen::VectorXd x(n);
  for (int i = 0; i < n; ++i) x(i) = 2.0 + std::sin(0.001 * i);
  s->b = s->A * x;
  return s;
}

RArr1 to_arr(const Eigen::VectorXd& v) {
  RArr1 a(static_cast<int>(v.size()));
  std::copy(v.data(), v.data() + v.size(), a.data());
  return a;
}

double relres(const MeshSystem& s, const double* x) {
  Eigen::Map<const Eigen::VectorXd> xv(x, s.n);
  return (s.b - s.A * xv).norm() / s.b.norm();
}

struct Stats {
  std::vector<double> v;
  void add(double t) { v.push_back(t); }
  double min() const { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }
  double median() const {
    if (v.empty()) return 0.0;
    std::vector<double> w = v;
    std::sort(w.begin(), w.end());
    const size_t m = w.size() / 2;
    return w.size() % 2 ? w[m] : 0.5 * (w[m - 1] + w[m]);
  }
};

template <class F>
Stats repeat(int reps, F&& f) {
  Stats s;
  for (int r = 0; r < reps; ++r) {
    const double t0 = cpu_seconds();
    f();
    s.add(cpu_seconds() - t0);
  }
  return s;
}

// ------------------------------------------------------------ products

void products(int side, int reps) {
  auto s = make_system(side, false);
  const int n = s->n;
  RArr1 x = to_arr(s->b), y(n);
  Eigen::VectorXd ex = s->b, ey(n);
  std::int64_t slots = 0;
  for (int i = 1; i <= n; ++i) slots += s->NLRN(i);
  // Bytes the product streams: coefficients and indices, x and y once.
  const double bytes = double(slots) * 12 + double(n) * 20;
  const int inner = std::max(1, static_cast<int>(4e8 / bytes));
  const NodeMatrix& C = s->C;
  Stats q = repeat(reps, [&] {
    for (int k = 0; k < inner; ++k)
      solvers_detail::product_rows<true>(
          C, s->LRN, x, n, [&](int i) { return s->NLRN(i); }, y);
  });
  Stats e = repeat(reps, [&] {
    for (int k = 0; k < inner; ++k) ey.noalias() = s->A * ex;
  });
  const size_t words = static_cast<size_t>(bytes / 16);
  std::vector<double> a(words, 1.0), c(words);
  Stats cp = repeat(reps, [&] {
    for (int k = 0; k < inner; ++k) {
      a[k % words] += 1.0;
      std::memcpy(c.data(), a.data(), words * 8);
    }
  });
  double diff = 0.0;
  for (int i = 0; i < n; ++i) diff = std::max(diff, std::abs(y(i + 1) - ey(i)));
  auto gbs = [&](const Stats& st, double b) {
    return std::pair{b * inner / st.median() / 1e9, b * inner / st.min() / 1e9};
  };
  auto [qm, qb] = gbs(q, bytes);
  auto [em, eb] = gbs(e, bytes);
  auto [cm, cb] = gbs(cp, double(words) * 16);
  std::printf("product n=%d: node-neighbour %.1f GB/s (best %.1f), Eigen CSR %.1f (best %.1f), "
              "copy %.1f (best %.1f); max |difference| %.1e\n",
              n, qm, qb, em, eb, cm, cb, diff);
  std::printf("  ratio node-neighbour / Eigen %.2f (target >= 1), / copy %.2f (target >= 0.5)\n",
              qm / em, qm / cm);
}

// ------------------------------------------------------------- solvers

struct Result {
  std::string name;
  int iterations = 0, products_per_iteration = 1;
  Stats setup, solve;
  double residual = 0.0;
  // SSORCG forms its diagonal pass inside the timed call: its set-up is
  // shown apart but already in the solve time.
  bool setup_inside = false;
  bool reached() const { return residual <= kTarget; }
  double total() const { return (setup_inside ? 0.0 : setup.median()) + solve.median(); }
  double round_total(size_t k) const {
    return (setup_inside || k >= setup.v.size() ? 0.0 : setup.v[k]) + solve.v[k];
  }
  double per_iteration() const { return iterations > 0 ? solve.median() / iterations : 0.0; }
};

void print(const Result& r) {
  std::printf("  %-22s iters %6d  set-up ms %8.2f / %8.2f  solve ms %9.2f / %9.2f  "
              "ms/iter %7.3f  relres %.2e%s\n",
              r.name.c_str(), r.iterations, 1e3 * r.setup.min(), 1e3 * r.setup.median(),
              1e3 * r.solve.min(), 1e3 * r.solve.median(), 1e3 * r.per_iteration(), r.residual,
              r.reached() ? "" : "  MISSED (not counted)");
}

// Rows of a conjugate-gradient step table: the iteration count.
int count_rows(const std::filesystem::path& p) {
  std::ifstream in(p);
  int rows = 0;
  for (std::string l; std::getline(in, l);) rows += l.size() > 6 && l[5] != '-' && l[4] != 'I';
  return rows;
}

struct CountIterations final : IterationRecorder {
  int n = 0;
  void ITER_COUNTER_MTRX(int event, int, double) override { n += event == kMtrxIteration; }
};

enum Method { kPISS, kBICGST, kPPCG, kSSORCG, kILUCG };
const char* method_name(Method m) {
  const char* names[] = {"PISS", "BICGST", "PPCG", "SSORCG", "ILUCG"};
  return names[m];
}

// tol_factor loosens the residual bound of the conjugate-gradient solvers.
Result run_qwm(MeshSystem& s, Method which, int reps, double omega = 1.5, double tol_factor = 1.0,
               int piss_limit = 1000000) {
  const int n = s.n;
  RArr1 w1(n), w2(n), w3(n), w4(n), w5(n), w6(n), x(n), b(n);
  // As in a run: PPCG's SK, ZK and PK are the solver work's vectors (large
  // pages), RK and XK the model's.
  for (RArr1* v : {&w1, &w3, &w4}) v->allocate_in_large_pages(n);
  NodeMatrix AA(n, 9);
  IArr1 IL(n);
  std::ostringstream sink;
  std::istringstream none;
  Console con(sink, none);
  // The residual test of the conjugate-gradient solvers is on the largest
  // entry: ||r|| <= sqrt(n) max |r_i| gives the common target.
  const double epsg = tol_factor * kTarget * s.b.norm() / std::sqrt(double(n));
  Result r;
  r.name = std::string("qwm ") + method_name(which);
  if (tol_factor != 1.0) r.name += " fitted";
  if (which == kSSORCG) {
    char w[32];
    std::snprintf(w, sizeof w, " omega %.3f", omega);
    r.name += w;
  }
  PpcgRows kept;  // as a run keeps it from solve to solve
  auto solve = [&](Unit& print, int sw, IterationRecorder& count) {
    b = to_arr(s.b);
    for (int i = 1; i <= n; ++i) x(i) = w1(i) = w3(i) = 0.0;
    double e = 0.0;
    switch (which) {
      case kPISS:
        PISS(s.C, b, s.LRN, 1.9, 1e-12 * tol_factor, piss_limit, 0, 0, n, 2, s.ND, s.NLRN, w1, x,
             print, count);
        break;
      case kBICGST:
        x = b;  // right side in, solution out; b then serves as work
        BICGST(1000000, n, s.C, w1, s.LRN, s.NLRN, 0, 0, 1e-11 * tol_factor, b, w2, w3, w4, w5, w6,
               x, con, count);
        break;
      case kPPCG:
        PPCG(s.C, b, s.LRN, 1, e, 1.0, epsg, sw, sw, s.njbd, n, 1, w1, w2, w3, w4, x, print, kept);
        break;
      case kSSORCG:
        SSORCG(s.C1, b, s.LRN1, omega, 1.0, epsg, sw, sw, s.njbd, n, 1, w1, w2, w3, w4, w5, x,
               print, s.ssor);
        break;
      case kILUCG:
        ILUCG(s.C, b, s.LRN, s.ND, s.NLRN, 1.0, epsg, sw, sw, s.njbd, n, 1, w1, w2, w3, w4, AA, IL,
              x, print);
        break;
    }
  };
  const bool recorded = which == kPISS || which == kBICGST;
  if (!recorded) {
    // One file per process: benchmarks running side by side must not count
    // each other's rows.
    const auto table = std::filesystem::temp_directory_path() /
                       ("qwm_bench_table_" + std::to_string(getpid()) + ".txt");
    Unit print(1095, table);
    NoIterationRecord none_rec;
    solve(print, 1, none_rec);
    print.close();
    r.iterations = count_rows(table);
    std::filesystem::remove(table);
  }
  r.solve = repeat(reps, [&] {
    // Output goes to plain files only: a scratch file of this process.
    Unit print(1095, std::filesystem::temp_directory_path() /
                         ("qwm_bench_print_" + std::to_string(getpid()) + ".txt"));
    CountIterations count;
    solve(print, 0, count);
    if (recorded) r.iterations = count.n;
  });
  r.residual = relres(s, x.data());
  if (which == kPPCG) r.products_per_iteration = 4;
  if (which == kSSORCG) {
    r.setup_inside = true;
    // The diagonal pass: SSORP with the set-up against SSORP without it.
    RArr1 v = to_arr(s.b), UD(n), SK(n);
    SSORP(s.C1, v, s.LRN1, omega, 0, s.njbd, n, UD, SK);  // first touch of UD and SK untimed
    Stats with = repeat(reps, [&] { SSORP(s.C1, v, s.LRN1, omega, 0, s.njbd, n, UD, SK); });
    Stats without = repeat(reps, [&] { SSORP(s.C1, v, s.LRN1, omega, 1, s.njbd, n, UD, SK); });
    for (size_t k = 0; k < with.v.size(); ++k) r.setup.add(std::max(0.0, with.v[k] - without.v[k]));
  } else {
    for (int k = 0; k < reps; ++k) r.setup.add(0.0);
  }
  return r;
}

template <class Solver, class Matrix>
Result run_eigen(const char* name, const MeshSystem& s, const Matrix& A, int reps,
                 double tol_factor = 1.0) {
  Result r;
  r.name = name;
  Eigen::VectorXd x;
  for (int k = 0; k < reps; ++k) {
    Solver solver;
    solver.setTolerance(tol_factor * kTarget);
    solver.setMaxIterations(1000000);
    double t0 = cpu_seconds();
    solver.compute(A);
    r.setup.add(cpu_seconds() - t0);
    t0 = cpu_seconds();
    x = solver.solve(s.b);
    r.solve.add(cpu_seconds() - t0);
    r.iterations = static_cast<int>(solver.iterations());
  }
  r.residual = relres(s, x.data());
  return r;
}

// Adds the repetitions of `one` to `all` (the first call takes it whole).
void merge(Result& all, const Result& one) {
  if (all.name.empty()) {
    all = one;
    return;
  }
  for (double t : one.setup.v) all.setup.add(t);
  for (double t : one.solve.v) all.solve.add(t);
  all.residual = std::max(all.residual, one.residual);
}

void ratio(const char* what, const Result& a, double a_value, const Result& b, double b_value,
           const char* target) {
  if (!a.reached() || !b.reached()) {
    std::printf("  %s: not formed (%s missed the target)\n", what,
                (!a.reached() ? a.name : b.name).c_str());
    return;
  }
  std::printf("  %s: %.2f (target %s)\n", what, a_value / b_value, target);
}

// The loosest factor of the ladder whose solve still reaches the target
// (untimed); 1 when even the first misses.
template <class Reaches>
double fitted_factor(Reaches&& reaches) {
  double best = 1.0;
  for (double f : {1.0, 1.5, 2.0, 3.0, 5.0, 7.0, 10.0, 15.0, 20.0, 30.0, 50.0, 70.0, 100.0, 150.0,
                   200.0, 300.0, 500.0, 700.0, 1000.0}) {
    if (!reaches(f)) break;
    best = f;
  }
  return best;
}

// The relaxation factor that minimises the classical bound on the condition
// number of the SSOR-preconditioned matrix.  With A = D - L - L^T and
//   M(w) = (D - w L) D^-1 (D - w L^T) / (w (2 - w)),
// expanding gives w (2 - w) M = w A + (1 - w/2)^2 D + w^2 B with
// B = L D^-1 L^T - D / 4, and M - A is positive semidefinite, so
//   cond(M^-1 A) <= [w + (1 - w/2)^2 mu + w^2 delta] / (w (2 - w)),
//   mu = max x'Dx / x'Ax,   delta = max x'Bx / x'Ax.
// Writing w = 2 / (1 + xi) the bound is xi mu / 4 + (1/2 + delta) / xi + 1/2,
// least at xi = 2 sqrt((1/2 + delta) / mu):
//   w* = 2 / (1 + 2 sqrt((1/2 + delta) / mu)),  cond <= 1/2 + sqrt((1/2 + delta) mu).
// On the benchmark's grid (spacing h, element stiffness diagonal 2/3 per
// element, lumped storage sigma h^2 / 4 per element node) the diagonal is
// (8/3 + sigma h^2) times the lumped storage and the constant vector has
// x'Ax equal to the storage alone, so mu = 1 + 8 / (3 sigma h^2) exactly,
// for every mesh size; for small sigma h^2, w* ~ 2 / (1 + c h) with
// c = sqrt(3 sigma (1/2 + delta) / 2).  In the interior B <= 0 (its Fourier
// symbol is (|l|^2 - d^2 / 4) / d with |l| <= 4/3 = d/2 at sigma = 0), but the
// Neumann boundary rows make delta positive (with delta = 0, w* would be
// 1.84, too large here); it is taken here from the
// generalised eigenproblem B x = lambda A x on a small mesh of the same kind
// (it settles with the mesh size: 1.83 / 1.68 / 1.63 at 30 / 40 / 50 nodes
// a side).
struct SsorBound {
  double mu = 0.0, delta = 0.0, omega = 0.0, cond = 0.0;
  double omega_interior = 0.0;  // with delta = 0, as the interior rows alone give
  int side = 0;
};

SsorBound ssor_bound(int side) {
  const Eigen::MatrixXd A(make_system(side, false)->A);
  const Eigen::VectorXd d = A.diagonal();
  const Eigen::MatrixXd L = -A.triangularView<Eigen::StrictlyLower>().toDenseMatrix();
  Eigen::MatrixXd B = L * d.cwiseInverse().asDiagonal() * L.transpose();
  B.diagonal() -= 0.25 * d;
  Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> g(B, A, Eigen::EigenvaluesOnly);
  SsorBound r;
  r.side = side;
  r.mu = 1.0 + 8.0 / (3.0 * kSigma);
  r.delta = g.eigenvalues().maxCoeff();
  r.omega = 2.0 / (1.0 + 2.0 * std::sqrt((0.5 + r.delta) / r.mu));
  r.cond = 0.5 + std::sqrt((0.5 + r.delta) * r.mu);
  r.omega_interior = 2.0 / (1.0 + 2.0 * std::sqrt(0.5 / r.mu));
  return r;
}

// Times per round of two results taken in alternation: a over b, min and median.
std::pair<double, double> paired_ratio(const Result& a, const Result& b) {
  Stats q;
  for (size_t k = 0; k < a.solve.v.size() && k < b.solve.v.size(); ++k)
    q.add(a.round_total(k) / b.round_total(k));
  return {q.min(), q.median()};
}

void ratio(const char* what, const Result& a, const Result& b, const char* target) {
  if (!a.reached() || !b.reached()) {
    std::printf("  %s: not formed (%s missed the target)\n", what,
                (!a.reached() ? a.name : b.name).c_str());
    return;
  }
  const auto [lo, med] = paired_ratio(a, b);
  std::printf("  %s: %.2f of medians; per round min %.2f, median %.2f (target %s)\n", what,
              a.total() / b.total(), lo, med, target);
}

// Per round, a's time per iteration over b's (solves taken in alternation).
Stats per_iteration_rounds(const Result& a, const Result& b) {
  Stats round;
  for (size_t k = 0; k < a.solve.v.size() && k < b.solve.v.size(); ++k)
    round.add((a.solve.v[k] / a.iterations) / (b.solve.v[k] / b.iterations));
  return round;
}

// The relaxation factors of the table, and the best of them found on the
// smallest mesh of the run (by median time to the target), which a user
// tuning on a small mesh would carry to the larger ones.
const double kOmegaGrid[] = {1.0, 1.2, 1.4, 1.5, 1.6, 1.7, 1.8, 1.85, 1.9, 1.95};

struct SsorRow {
  double omega = 0.0, fit = 1.0;
  std::string label;
  Result guaranteed, fitted;
};

void solvers(int side, int reps, bool cg_only, bool bicg_only, double omega, bool table,
             double& coarse_omega, const SsorBound& bound) {
  using SpMat = Eigen::SparseMatrix<double, Eigen::RowMajor>;
  const bool big = side >= 1000;
  if (!bicg_only) {
    auto s = make_system(side, false);
    std::printf("symmetric n=%d\n", s->n);
    Eigen::SparseMatrix<double> colA = s->A;
    std::vector<Result> r;
    if (!big && !cg_only) r.push_back(run_qwm(*s, kPISS, reps));
    using DiagonalCg = Eigen::ConjugateGradient<SpMat, Eigen::Lower | Eigen::Upper>;
    // SSORCG at: the bound's factor, the factor of the smallest mesh (when
    // this is a larger one), 1.5, --omega, and with the table every grid value.
    std::vector<SsorRow> rows;
    auto add = [&](double w, const std::string& label) {
      for (auto& x : rows)
        if (std::abs(x.omega - w) < 1e-12) {
          if (!label.empty()) x.label += (x.label.empty() ? "" : ", ") + label;
          return;
        }
      rows.push_back({w, 1.0, label, {}, {}});
    };
    add(bound.omega, "bound");
    add(bound.omega_interior, "bound, delta = 0");
    if (coarse_omega > 0.0) add(coarse_omega, "smaller mesh's best");
    add(1.5, "");
    if (omega > 0.0) add(omega, "--omega");
    if (table)
      for (double w : kOmegaGrid) add(w, "");
    std::sort(rows.begin(), rows.end(),
              [](const SsorRow& a, const SsorRow& b) { return a.omega < b.omega; });
    // Fitted tolerances, found by untimed solves.
    for (auto& x : rows)
      x.fit =
          fitted_factor([&](double f) { return run_qwm(*s, kSSORCG, 1, x.omega, f).reached(); });
    const double fit_cg = fitted_factor([&](double f) {
      return run_eigen<DiagonalCg>("", *s, s->A, 1, f).reached();
    });
    // Every method runs once in each round, so that every ratio compares
    // times taken under the same load.
    Result ppcg, cg, ic, cg_fit;
    for (int k = 0; k < reps; ++k) {
      merge(ppcg, run_qwm(*s, kPPCG, 1));
      merge(cg, run_eigen<DiagonalCg>("Eigen CG (diagonal)", *s, s->A, 1));
      merge(cg_fit, run_eigen<DiagonalCg>("Eigen CG (diag.) fitted", *s, s->A, 1, fit_cg));
      merge(ic,
            run_eigen<
                Eigen::ConjugateGradient<Eigen::SparseMatrix<double>, Eigen::Lower | Eigen::Upper,
                                         Eigen::IncompleteCholesky<double>>>(
                "Eigen CG (inc. Chol.)", *s, colA, 1));
      for (auto& x : rows) {
        merge(x.guaranteed, run_qwm(*s, kSSORCG, 1, x.omega));
        merge(x.fitted, run_qwm(*s, kSSORCG, 1, x.omega, x.fit));
      }
    }
    for (const auto& x : r) print(x);
    for (const Result* x : {&ppcg, &cg, &ic, &cg_fit}) print(*x);
    std::printf("  Eigen CG (diagonal) fitted tolerance factor %g\n", fit_cg);
    std::printf("  SSORCG by relaxation factor (time to target = solve, its diagonal pass "
                "included; ratio: over Eigen CG (diagonal) in the same round, median):\n"
                "    omega  iters  relres    solve ms min / median  ratio |"
                " fit  iters  relres    solve ms min / median  ratio\n");
    auto cell = [&](const Result& a, const Result& b) {
      std::printf("%5d  %.2e %9.2f / %9.2f  %s", a.iterations, a.residual, 1e3 * a.solve.min(),
                  1e3 * a.solve.median(), a.reached() ? "" : "MISSED");
      if (a.reached() && b.reached()) std::printf("%5.2f", paired_ratio(a, b).second);
    };
    double best_time = 1e99, best_omega = 0.0;
    for (const auto& x : rows) {
      std::printf("    %5.3f  ", x.omega);
      cell(x.guaranteed, cg);
      std::printf(" | %3g  ", x.fit);
      cell(x.fitted, cg_fit);
      if (!x.label.empty()) std::printf("   <- %s", x.label.c_str());
      std::printf("\n");
      const bool on_grid =
          std::find(std::begin(kOmegaGrid), std::end(kOmegaGrid), x.omega) != std::end(kOmegaGrid);
      if (table && on_grid && x.guaranteed.reached() && x.guaranteed.total() < best_time) {
        best_time = x.guaranteed.total();
        best_omega = x.omega;
      }
    }
    if (table && coarse_omega <= 0.0) {
      coarse_omega = best_omega;
      std::printf("  best factor of the table on this mesh: %.2f (carried to the larger meshes)\n",
                  best_omega);
    }
    // SSORCG's schedule: built at a process's first solve on its lists (the
    // solves above reuse the one built by the untimed fitting solves), the
    // lists checked against it at every solve (inside the times); its size:
    // the bytes its vectors hold.
    {
      Stats build, check;
      for (int k = 0; k < reps; ++k) {
        SsorSchedule fresh;
        const double t0 = cpu_seconds();
        fresh.prepare(s->LRN1, s->njbd, s->n);
        build.add(cpu_seconds() - t0);
      }
      check = repeat(reps, [&] { s->ssor.prepare(s->LRN1, s->njbd, s->n); });
      for (const auto& x : rows)
        if (x.omega == bound.omega && x.guaranteed.reached()) {
          const double solve = x.guaranteed.solve.median();
          std::printf("  SSORCG schedule: built in %.2f ms (min %.2f), %.1f %% of a solve to the "
                      "target at omega %.3f (once per list pattern); list check %.2f ms, %.1f %% "
                      "(every solve, inside its time); kept %.1f MB\n",
                      1e3 * build.median(), 1e3 * build.min(), 100 * build.median() / solve,
                      x.omega, 1e3 * check.median(), 100 * check.median() / solve,
                      1e-6 * static_cast<double>(s->ssor.plan().bytes()));
        }
    }
    ratio("PPCG per matrix product / Eigen CG (diagonal) per iteration", ppcg,
          ppcg.per_iteration() / ppcg.products_per_iteration, cg, cg.per_iteration(), "<= 1.1");
    for (const auto& x : rows) {
      if (x.label.empty() && x.omega != 1.5) continue;
      char what[160];
      std::snprintf(what, sizeof what, "SSORCG omega %.3f to target / Eigen CG (diagonal)",
                    x.omega);
      ratio(what, x.guaranteed, cg, "<= 0.8");
      std::snprintf(what, sizeof what, "SSORCG omega %.3f fitted / Eigen CG (diagonal) fitted",
                    x.omega);
      ratio(what, x.fitted, cg_fit, "<= 0.8");
      std::snprintf(what, sizeof what,
                    "SSORCG omega %.3f to target / Eigen CG (inc. Chol., set-up included)",
                    x.omega);
      ratio(what, x.guaranteed, ic, "<= 0.5");
    }
  }
  if (cg_only) return;
  {
    auto s = make_system(side, true);
    std::printf("non-symmetric n=%d\n", s->n);
    // Every method runs once in each round, as for the symmetric matrices.
    Result bicg, ilucg, eb, ilut;
    for (int k = 0; k < reps; ++k) {
      merge(bicg, run_qwm(*s, kBICGST, 1));
      if (side <= 100) merge(ilucg, run_qwm(*s, kILUCG, 1));
      merge(eb, run_eigen<Eigen::BiCGSTAB<SpMat, Eigen::IdentityPreconditioner>>(
                    "Eigen BiCGSTAB (ident.)", *s, s->A, 1));
      merge(ilut,
            run_eigen<Eigen::BiCGSTAB<SpMat, Eigen::IncompleteLUT<double>>>("Eigen BiCGSTAB (ILUT)",
                                                                            *s, s->A, 1));
    }
    print(bicg);
    if (side <= 100) print(ilucg);
    print(eb);
    print(ilut);
    // Per iteration both do two products; the ratio holds whether or not
    // Eigen reached the target, which only the time to target needs.
    const Stats round = per_iteration_rounds(bicg, eb);
    std::printf("  BICGST per iteration / Eigen BiCGSTAB (identity) per iteration: %.2f of "
                "medians; per round min %.2f, median %.2f (target <= 1.1)%s\n",
                bicg.per_iteration() / eb.per_iteration(), round.min(), round.median(),
                eb.reached() ? "" : "  [Eigen reported success without reaching 1e-8]");
  }
}

// The tolerance factor of a method's own stopping rule that reaches the
// target: from the nominal rule (factor 1) looser while the target is still
// reached, or tighter until it is (untimed solves); 0 when even 1e-4 of
// the nominal rule misses.
template <class Reaches>
double target_factor(Reaches&& reaches) {
  const double ladder[] = {1e-4, 1e-3, 0.01, 0.03,  0.1,   0.3,   1.0,
                           3.0,  10.0, 30.0, 100.0, 300.0, 1000.0};
  const int one = 6;
  if (reaches(1.0)) {
    int k = one;
    while (k + 1 < int(std::size(ladder)) && reaches(ladder[k + 1])) ++k;
    return ladder[k];
  }
  for (int k = one - 1; k >= 0; --k)
    if (reaches(ladder[k])) return ladder[k];
  return 0.0;
}

// The heterogeneous matrix: every method timed to the true relative
// residual kTarget, each with the loosest factor of its own stopping rule
// that reaches it (found by untimed solves), the methods alternating round
// by round.  PISS and ILUCG only up to 10^4 nodes (their iteration counts
// make larger solves take minutes), PISS at most 20000 iterations.
void heterogeneous(int side, int reps, const SsorBound& bound) {
  using SpMat = Eigen::SparseMatrix<double, Eigen::RowMajor>;
  using DiagonalCg = Eigen::ConjugateGradient<SpMat, Eigen::Lower | Eigen::Upper>;
  using CholeskyCg =
      Eigen::ConjugateGradient<Eigen::SparseMatrix<double>, Eigen::Lower | Eigen::Upper,
                               Eigen::IncompleteCholesky<double>>;
  auto s = make_system(side, false, true);
  const Eigen::SparseMatrix<double> colA = s->A;
  std::printf("heterogeneous n=%d (conductivity 10^-2 ... 10^2 log-uniform by element, storage "
              "%g)\n",
              s->n, kSigmaHetero);
  struct Entry {
    std::string name;
    std::function<Result(double)> run;  // one solve at a tolerance factor
    double factor = 0.0;
    Result timed;
  };
  std::vector<Entry> m;
  auto qwm = [&](const char* name, Method which, double omega = 1.5) {
    m.push_back({name,
                 [&s, which, omega](double f) { return run_qwm(*s, which, 1, omega, f, 20000); },
                 0.0,
                 {}});
  };
  if (side <= 100) qwm("qwm PISS", kPISS);
  qwm("qwm BICGST", kBICGST);
  qwm("qwm PPCG", kPPCG);
  qwm("qwm SSORCG", kSSORCG, 1.5);
  qwm("qwm SSORCG", kSSORCG, bound.omega);
  if (side <= 100) qwm("qwm ILUCG", kILUCG);
  m.push_back({"Eigen CG (diagonal)",
               [&](double f) {
                 return run_eigen<DiagonalCg>("Eigen CG (diagonal)", *s, s->A, 1, f);
               },
               0.0,
               {}});
  m.push_back({"Eigen CG (inc. Chol.)",
               [&](double f) {
                 return run_eigen<CholeskyCg>("Eigen CG (inc. Chol.)", *s, colA, 1, f);
               },
               0.0,
               {}});
  m.push_back({"Eigen BiCGSTAB (diag.)",
               [&](double f) {
                 return run_eigen<Eigen::BiCGSTAB<SpMat>>("Eigen BiCGSTAB (diag.)", *s, s->A, 1, f);
               },
               0.0,
               {}});
  for (auto& x : m) {
    const double t0 = cpu_seconds();
    x.factor = target_factor([&](double f) {
      const Result r = x.run(f);
      std::printf("      (untimed: %s factor %g: %d iterations, relres %.2e)\n", x.name.c_str(), f,
                  r.iterations, r.residual);
      return r.reached();
    });
    std::printf("    %s: factor %g found in %.1f s\n", x.name.c_str(), x.factor,
                cpu_seconds() - t0);
  }
  for (int k = 0; k < reps; ++k)
    for (auto& x : m)
      if (x.factor > 0.0) merge(x.timed, x.run(x.factor));
  const Result* cg = nullptr;
  for (auto& x : m)
    if (x.name == "Eigen CG (diagonal)" && x.factor > 0.0) cg = &x.timed;
  std::printf("    method                         factor  iters  relres    time to target ms "
              "min / median   over Eigen CG (diag.)\n");
  for (auto& x : m) {
    if (x.factor == 0.0) {
      std::printf("    %-30s  misses the target at every factor down to 1e-4\n", x.name.c_str());
      continue;
    }
    const Result& r = x.timed;
    Stats total;  // set-up (Eigen's compute) and solve of each round
    for (size_t k = 0; k < r.solve.v.size(); ++k) total.add(r.round_total(k));
    std::printf("    %-30s %6g %6d  %.2e %9.2f / %9.2f", r.name.c_str(), x.factor, r.iterations,
                r.residual, 1e3 * total.min(), 1e3 * total.median());
    if (cg != nullptr) std::printf("   %6.2f", paired_ratio(r, *cg).second);
    std::printf("\n");
  }
}

// The memory floor of one iteration of each method: the time of the
// streams it makes, each stream timed alone on arrays of this size.
//   M: one pass over the rows (the coefficients and lists PPCG reads; for
//      Eigen its CSR values and indices), every word read once;
//   R: one vector read;  U: one vector read and written back (a write, with
//      the line read for ownership, costs about the same).
// PPCG's iteration (the polynomial's three products in one sweep, the
// direction, the product with the direction and the step pass):
//   sweep  M + R (RK) + 2 U (SK, ZK written)      direction  R (SK) + U (PK)
//   A PK   M + R (PK) + U (ZK)                    step       2 R (PK, ZK) + 2 U (XK, RK)
//   = 2 M + 5 R + 6 U.
// Eigen's (tmp = A p; p.tmp; x += a p; r -= a tmp; |r|^2; z = D^-1 r; r.z;
// p = z + b p): M + R + U, 2 R, R + U, R + U, R, 2 R + U, 2 R, R + U
//   = M + 11 R + 5 U.
// Vectors are cycled through eight copies (more than the last-level cache
// holds at 10^6 nodes), so each pass comes from memory as in a solve.
struct StreamFloor {
  double M = 0.0, Me = 0.0, R = 0.0, U = 0.0;
  double ppcg() const { return 2 * M + 5 * R + 6 * U; }
  double eigen() const { return Me + 11 * R + 5 * U; }
};

// The words of n bytes summed as integers (the compiler may sum them in
// vector lanes), so that the pass is bound by memory, not by additions.
[[gnu::noinline]] std::uint64_t stream_sum(const void* p, std::int64_t n) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  std::uint64_t a = 0;
  for (std::int64_t k = 0; k + 8 <= n; k += 8) {
    std::uint64_t w;
    std::memcpy(&w, b + k, 8);
    a += w;
  }
  return a;
}

StreamFloor stream_floor(const MeshSystem& s, int reps) {
  const int n = s.n;
  const ConstNodeRows C = s.C;
  const std::int64_t slots = C.extent(1) * C.extent(2);
  const std::int64_t nnz = s.A.nonZeros();
  std::vector<std::vector<double>> v(8, std::vector<double>(static_cast<size_t>(n), 1.0));
  std::uint64_t sink = 0;
  Stats m = repeat(reps, [&] {
    sink += stream_sum(C.data(), 8 * slots);
    sink += stream_sum(s.LRN.data(), 4 * slots);
  });
  Stats me = repeat(reps, [&] {
    sink += stream_sum(s.A.valuePtr(), 8 * nnz);
    sink += stream_sum(s.A.innerIndexPtr(), 4 * nnz);
    sink += stream_sum(s.A.outerIndexPtr(), 4 * (static_cast<std::int64_t>(n) + 1));
  });
  Stats r = repeat(reps, [&] {
    for (auto& x : v) sink += stream_sum(x.data(), 8 * static_cast<std::int64_t>(n));
  });
  Stats u = repeat(reps, [&] {
    for (auto& x : v)
      for (int i = 0; i < n; ++i) x[static_cast<size_t>(i)] = 0.5 * x[static_cast<size_t>(i)];
  });
  for (auto& x : v) sink += x[0] > 0.0;
  if (sink == 12345) std::printf(" ");  // keeps the sums
  return {m.min(), me.min(), r.min() / 8, u.min() / 8};
}

// PPCG against Eigen's diagonally preconditioned CG per iteration, the two
// solves alternating round by round (each ratio from times of one round).
void ppcg_per_iteration(int side, int reps) {
  using SpMat = Eigen::SparseMatrix<double, Eigen::RowMajor>;
  using DiagonalCg = Eigen::ConjugateGradient<SpMat, Eigen::Lower | Eigen::Upper>;
  auto s = make_system(side, false);
  Result ppcg, cg;
  for (int k = 0; k < reps; ++k) {
    merge(ppcg, run_qwm(*s, kPPCG, 1));
    merge(cg, run_eigen<DiagonalCg>("Eigen CG (diagonal)", *s, s->A, 1));
  }
  std::printf("symmetric n=%d\n", s->n);
  print(ppcg);
  print(cg);
  const Stats round = per_iteration_rounds(ppcg, cg);
  std::printf("  PPCG per iteration / Eigen CG (diagonal) per iteration: %.2f of medians, %.2f "
              "of minima; per round min %.2f, median %.2f (target <= 1.5)\n",
              ppcg.per_iteration() / cg.per_iteration(),
              (ppcg.solve.min() / ppcg.iterations) / (cg.solve.min() / cg.iterations), round.min(),
              round.median());
  const StreamFloor f = stream_floor(*s, reps);
  const double mb = 1e-6 * (12.0 * s->C.extent(1) * s->C.extent(2));
  std::printf("  memory floor per iteration: rows %.3f ms (%.0f MB, %.1f GB/s), Eigen's rows "
              "%.3f ms, vector read %.3f ms, vector update %.3f ms; PPCG 2M+5R+6U = %.3f ms "
              "(%.0f %% of its time), Eigen M+11R+5U = %.3f ms (%.0f %%); floor ratio %.2f\n",
              1e3 * f.M, mb, 1e-3 * mb / f.M, 1e3 * f.Me, 1e3 * f.R, 1e3 * f.U, 1e3 * f.ppcg(),
              100.0 * f.ppcg() / (ppcg.solve.min() / ppcg.iterations), 1e3 * f.eigen(),
              100.0 * f.eigen() / (cg.solve.min() / cg.iterations), f.ppcg() / f.eigen());
  std::printf("  per node and iteration: PPCG %.1f ns, Eigen CG %.1f ns\n",
              1e9 * ppcg.solve.min() / ppcg.iterations / s->n,
              1e9 * cg.solve.min() / cg.iterations / s->n);
  // PPCG's iteration holds four products with the matrix (three in the
  // polynomial, one with the direction), Eigen's one: four products alone,
  // each as fast as the faster of the two kernels, against Eigen's whole
  // iteration.
  const int n = s->n;
  RArr1 x = to_arr(s->b), y(n);
  Eigen::VectorXd ex = s->b, ey(n);
  const int inner = std::max(1, 20000000 / n);
  Stats q = repeat(reps, [&] {
    for (int k = 0; k < inner; ++k)
      solvers_detail::product_rows<true>(
          s->C, s->LRN, x, n, [&](int) { return s->njbd; }, y);
  });
  Stats e = repeat(reps, [&] {
    for (int k = 0; k < inner; ++k) ey.noalias() = s->A * ex;
  });
  const double pq = q.min() / inner, pe = e.min() / inner;
  std::printf("  one product: node-neighbour %.3f ms, Eigen CSR %.3f ms; four of the faster = "
              "%.2f x Eigen CG's iteration\n",
              1e3 * pq, 1e3 * pe, 4.0 * std::min(pq, pe) / (cg.solve.min() / cg.iterations));
}

}  // namespace

int main(int argc, char** argv) {
  int reps = 5;
  bool cg_only = false, bicg_only = false, table = true, ppcg_only = false, hetero_only = false,
       hetero = true;
  double omega = 0.0;
  std::vector<int> sides;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc)
      reps = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--cg") == 0)
      cg_only = true;
    else if (std::strcmp(argv[i], "--bicg") == 0)
      bicg_only = true;
    else if (std::strcmp(argv[i], "--omega") == 0 && i + 1 < argc)
      omega = std::atof(argv[++i]);
    else if (std::strcmp(argv[i], "--no-table") == 0)
      table = false;
    else if (std::strcmp(argv[i], "--ppcg") == 0)
      ppcg_only = true;
    else if (std::strcmp(argv[i], "--hetero") == 0)
      hetero_only = true;
    else if (std::strcmp(argv[i], "--no-hetero") == 0)
      hetero = false;
    else
      sides.push_back(std::atoi(argv[i]));
  }
  if (sides.empty()) sides = {100, 316, 1000};
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // a long run shows its lines as they come
  std::printf("Times: minimum / median of %d repetitions (CPU); target relative residual %.0e\n",
              reps, kTarget);
  if (ppcg_only) {
    for (int side : sides) ppcg_per_iteration(side, reps);
    return 0;
  }
  if (!cg_only && !hetero_only)
    for (int side : sides) products(side, reps);
  const SsorBound bound = ssor_bound(40);
  std::printf("SSOR condition bound on this grid (sigma h^2 = %g): mu = %.4f (exact), delta = "
              "%.4f (%d x %d mesh): omega* = %.4f, condition <= %.2f; with delta = 0 "
              "(interior rows only) omega* = %.4f\n",
              kSigma, bound.mu, bound.delta, bound.side, bound.side, bound.omega, bound.cond,
              bound.omega_interior);
  double coarse_omega = 0.0;
  std::sort(sides.begin(), sides.end());
  if (!hetero_only)
    for (int side : sides)
      solvers(side, reps, cg_only, bicg_only, omega, table, coarse_omega, bound);
  if (hetero && !bicg_only)
    for (int side : sides) heterogeneous(side, reps, bound);
}
