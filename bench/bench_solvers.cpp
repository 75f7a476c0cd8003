// Linear-system solvers on generated 2-D mesh matrices of 10^4, 10^5 and
// 10^6 unknowns: time to a common accuracy and time per iteration of each
// solver beside Eigen's, and the memory bandwidth of the node-neighbour
// matrix-vector product against a plain array copy.
//
// The matrices come from a structured grid of unit bilinear quadrilaterals:
// diffusion plus a lumped storage term (symmetric positive definite, the form
// of a transient heat or flow step) and, for the non-symmetric solvers, the
// same plus Galerkin advection.  The common accuracy is a relative residual
// ||b - A x|| / ||b|| of about 1e-8; each run reports the residual it reached.
#include <benchmark/benchmark.h>

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/Sparse>
#include <Eigen/SparseLU>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "grid_element.hpp"
#include "core/io.hpp"
#include "solvers/band.hpp"
#include "solvers/iterative.hpp"
#include "solvers/node_kernels.hpp"

namespace {

using namespace qwm;

struct MeshSystem {
  int side = 0, n = 0, njbd = 0, h = 0;
  IArr2 LRN;
  IArr1 NLRN, ND;
  RArr2 C;  // node-neighbour storage
  Eigen::SparseMatrix<double, Eigen::RowMajor> A;
  Eigen::VectorXd b;
};

// side x side nodes; sorted lists (ILUCG needs them; the cost is the same).
std::unique_ptr<MeshSystem> make_system(int side, bool advection) {
  auto s = std::make_unique<MeshSystem>();
  s->side = side;
  s->n = side * side;
  s->h = side + 1;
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
  // Element matrix of a unit square by 2 x 2 Gauss points.
  const double vx = advection ? 1.5 : 0.0, vz = advection ? -0.7 : 0.0, sigma = 0.01;
  double K[4][4];
  bench::unit_square_element(vx, vz, sigma, K);
  for (int j = 0; j + 1 < side; ++j)
    for (int i = 0; i + 1 < side; ++i) {
      const int a0 = j * side + i + 1;
      const int e[4] = {a0, a0 + 1, a0 + side + 1, a0 + side};
      for (int a = 0; a < 4; ++a)
        for (int c = 0; c < 4; ++c) {
          const int r = e[a];
          for (int k = 1; k <= s->NLRN(r); ++k)
            if (s->LRN(k, r) == e[c]) s->C(r, k) += K[a][c];
        }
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

// Matrices are built once per size and kind.
MeshSystem& system_for(int side, bool advection) {
  static std::map<std::pair<int, bool>, std::unique_ptr<MeshSystem>> cache;
  auto& p = cache[{side, advection}];
  if (!p) p = make_system(side, advection);
  return *p;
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

struct CountIterations final : IterationRecorder {
  int n = 0;
  void ITER_COUNTER_MTRX(int event, int, double) override { n += event == kMtrxIteration; }
};

// A printout whose step table gives the conjugate-gradient iteration counts.
int count_rows(const std::filesystem::path& p) {
  std::ifstream in(p);
  int rows = 0;
  for (std::string l; std::getline(in, l);) rows += l.size() > 6 && l[5] != '-' && l[4] != 'I';
  return rows;
}

void report(benchmark::State& st, double seconds, int iterations, double residual) {
  st.counters["iters"] = iterations;
  st.counters["ms_per_iter"] = iterations > 0 ? 1e3 * seconds / iterations : 0.0;
  st.counters["relres"] = residual;
}

enum Solver { kPISS, kBICGST, kPPCG, kSSORCG, kILUCG };

void BM_qwm(benchmark::State& st) {
  const int side = static_cast<int>(st.range(0));
  const auto which = static_cast<Solver>(st.range(1));
  const bool nonsym = which == kBICGST || which == kILUCG;
  const bool recorded = which == kPISS || which == kBICGST;
  MeshSystem& s = system_for(side, nonsym);
  const int n = s.n;
  RArr1 w1(n), w2(n), w3(n), w4(n), w5(n), w6(n), x(n), b(n);
  RArr2 AA(n, 9);
  IArr1 IL(n);
  const auto table = std::filesystem::temp_directory_path() / "qwm_bench_table.txt";
  std::ostringstream sink;
  std::istringstream none;
  Console con(sink, none);
  const double epsg = 1e-8 * s.b.cwiseAbs().maxCoeff();

  // One solve from a zero start; sw = 1 writes the step table of the
  // conjugate-gradient solvers (their only iteration count).
  auto solve = [&](Unit& print, int sw, IterationRecorder& count) {
    b = to_arr(s.b);
    for (int i = 1; i <= n; ++i) x(i) = w1(i) = w3(i) = 0.0;
    double e = 0.0;
    switch (which) {
      case kPISS:
        PISS(s.C, b, s.LRN, 1.8, 1e-9, 100000, 0, 0, n, 2, s.ND, s.NLRN, w1, x, print, count);
        break;
      case kBICGST:
        x = b;  // right side in, solution out; b then serves as work
        BICGST(100000, n, s.C, w1, s.LRN, s.NLRN, 0, 0, 1e-8, b, w2, w3, w4, w5, w6, x, con, count);
        break;
      case kPPCG:
        PPCG(s.C, b, s.LRN, 1, e, 1e-6, epsg, sw, sw, s.njbd, n, 2, w1, w2, w3, w4, x, print);
        break;
      case kSSORCG:
        SSORCG(s.C, b, s.LRN, 1.5, 1e-6, epsg, sw, sw, s.njbd, n, 2, w1, w2, w3, w4, w5, x, print);
        break;
      case kILUCG:
        ILUCG(s.C, b, s.LRN, s.ND, s.NLRN, 1e-6, epsg, sw, sw, s.njbd, n, 2, w1, w2, w3, w4, AA, IL,
              x, print);
        break;
    }
  };

  int iters = 0;
  if (!recorded) {
    Unit print(1095, table);
    NoIterationRecord none_rec;
    solve(print, 1, none_rec);
    print.close();
    iters = count_rows(table);
  }
  double seconds = 0.0, res = 0.0;
  for (auto _ : st) {
    Unit print(1095, "/dev/null");
    CountIterations count;
    const auto t0 = cpu_seconds();
    solve(print, 0, count);
    seconds = cpu_seconds() - t0;
    if (recorded) iters = count.n;
    res = relres(s, x.data());
  }
  report(st, seconds, iters, res);
}

// Eigen's iterative solvers to ||r|| / ||b|| <= 1e-8.
template <class Solver>
void eigen_iterative(benchmark::State& st, bool nonsym) {
  MeshSystem& s = system_for(static_cast<int>(st.range(0)), nonsym);
  double seconds = 0.0;
  int iters = 0;
  double res = 0.0;
  for (auto _ : st) {
    const auto t0 = cpu_seconds();
    Solver solver;
    solver.setTolerance(1e-8);
    solver.setMaxIterations(100000);
    solver.compute(s.A);
    Eigen::VectorXd x = solver.solve(s.b);
    const auto t1 = cpu_seconds();
    seconds = t1 - t0;
    iters = static_cast<int>(solver.iterations());
    res = relres(s, x.data());
  }
  report(st, seconds, iters, res);
}

using SpMat = Eigen::SparseMatrix<double, Eigen::RowMajor>;
void BM_eigen_CG_diag(benchmark::State& st) {
  eigen_iterative<Eigen::ConjugateGradient<SpMat, Eigen::Lower | Eigen::Upper>>(st, false);
}
void BM_eigen_CG_ichol(benchmark::State& st) {
  eigen_iterative<Eigen::ConjugateGradient<Eigen::SparseMatrix<double>, Eigen::Lower | Eigen::Upper,
                                           Eigen::IncompleteCholesky<double>>>(st, false);
}
void BM_eigen_BiCGSTAB_plain(benchmark::State& st) {
  eigen_iterative<Eigen::BiCGSTAB<SpMat, Eigen::IdentityPreconditioner>>(st, true);
}
void BM_eigen_BiCGSTAB_ilut(benchmark::State& st) {
  eigen_iterative<Eigen::BiCGSTAB<SpMat, Eigen::IncompleteLUT<double>>>(st, true);
}

void BM_eigen_SparseLU(benchmark::State& st) {
  MeshSystem& s = system_for(static_cast<int>(st.range(0)), true);
  Eigen::SparseMatrix<double> A = s.A;
  double res = 0.0;
  for (auto _ : st) {
    Eigen::SparseLU<Eigen::SparseMatrix<double>> lu;
    lu.compute(A);
    Eigen::VectorXd x = lu.solve(s.b);
    res = relres(s, x.data());
  }
  st.counters["relres"] = res;
}

// The band direct solvers on the same matrices: SOLVE on the non-symmetric
// one in the full band, BANSOL on the symmetric one in the half band.
void BM_band(benchmark::State& st) {
  const bool full = st.range(1) != 0;
  MeshSystem& s = system_for(static_cast<int>(st.range(0)), full);
  const int n = s.n, h = s.h;
  double res = 0.0;
  for (auto _ : st) {
    RArr2 C(n, full ? 2 * h + 1 : h + 1);
    for (int r = 1; r <= n; ++r)
      for (int k = 1; k <= s.NLRN(r); ++k) {
        const int m = s.LRN(k, r);
        if (full)
          C(r, m - r + h + 1) = s.C(r, k);
        else if (m >= r)
          C(r, m - r + 1) = s.C(r, k);
      }
    RArr1 R = to_arr(s.b);
    if (full) {
      SOLVE(1, C, R, n, h);
      SOLVE(2, C, R, n, h);
    } else {
      BANSOL(1, C, R, n, h + 1);
      BANSOL(2, C, R, n, h + 1);
    }
    res = relres(s, R.data());
  }
  st.counters["relres"] = res;
}

// y = A x: our node-neighbour product against Eigen's row-major product; the
// bytes counted are those the matrix streams (coefficients and indices) plus
// x and y once.
void BM_matvec_qwm(benchmark::State& st) {
  MeshSystem& s = system_for(static_cast<int>(st.range(0)), false);
  const int n = s.n;
  RArr1 x = to_arr(s.b), y(n);
  for (auto _ : st) {
    solvers_detail::product_rows<true>(
        s.C, s.LRN, x, n, [&](int i) { return s.NLRN(i); }, y);
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  std::int64_t slots = 0;
  for (int i = 1; i <= n; ++i) slots += s.NLRN(i);
  st.SetBytesProcessed(st.iterations() * (slots * 12 + std::int64_t(n) * 20));
}

void BM_matvec_eigen(benchmark::State& st) {
  MeshSystem& s = system_for(static_cast<int>(st.range(0)), false);
  Eigen::VectorXd x = s.b, y(s.n);
  for (auto _ : st) {
    y.noalias() = s.A * x;
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(st.iterations() * (s.A.nonZeros() * 12 + std::int64_t(s.n) * 20));
}

// A plain copy of as many bytes as the product streams: read plus write.
void BM_copy(benchmark::State& st) {
  const int side = static_cast<int>(st.range(0));
  const std::size_t words = static_cast<std::size_t>(side) * side * 9 * 12 / 8 / 2;
  std::vector<double> a(words, 1.0), b(words);
  for (auto _ : st) {
    std::copy(a.begin(), a.end(), b.begin());
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(st.iterations() * static_cast<std::int64_t>(words * 16));
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int side : {100, 316, 1000}) b->Arg(side);
}

}  // namespace

BENCHMARK(BM_matvec_qwm)->Apply(sizes);
BENCHMARK(BM_matvec_eigen)->Apply(sizes);
BENCHMARK(BM_copy)->Apply(sizes);
// ILUCG needs some 10^4 passes at 10^5 unknowns already (its normal
// equations square the condition); at 10^6 its time per pass is taken from
// the smaller sizes.
BENCHMARK(BM_qwm)
    ->Apply([](benchmark::internal::Benchmark* b) {
      for (int side : {100, 316, 1000})
        for (int solver : {kPISS, kBICGST, kPPCG, kSSORCG, kILUCG})
          if (side < 1000 || solver != kILUCG) b->Args({side, solver});
    })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_eigen_CG_diag)->Apply(sizes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_eigen_CG_ichol)->Apply(sizes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_eigen_BiCGSTAB_plain)->Apply(sizes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_eigen_BiCGSTAB_ilut)->Apply(sizes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_eigen_SparseLU)->Apply(sizes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_band)->ArgsProduct({{100, 316}, {0, 1}})->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
