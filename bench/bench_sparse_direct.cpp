// The sparse direct solver beside Eigen's SparseLU on the 2-D mesh matrices
// of the solver benchmarks (unit bilinear quadrilaterals on a side x side
// grid: diffusion, a lumped storage term and Galerkin advection, so the
// matrix is non-symmetric), 10^4 and 10^5 unknowns.
//
//   y12m_factor        preparation, factorisation and substitution with the
//                      driver's settings (multipliers discarded): what one
//                      front-end call runs between fill and copy-out
//   y12m_factor_keep   preparation and factorisation keeping the factors
//                      (multipliers stored), the counterpart of Eigen's
//                      analyzePattern + factorize
//   y12m_solve         a further right side with the stored factors
//   front_end_first    one band front-end call on a fresh front end, as a
//                      run's first solve: count, allocate, fill, factorise
//                      (restarting with longer lists when they run out),
//                      solve, residual check, release
//   front_end_later    the same call on a front end that has solved the
//                      process once: a run's second and later solves
//   eigen_factor       SparseLU analyzePattern + factorize
//   eigen_refactor     SparseLU factorize alone, on an object whose storage
//                      and symbolic analysis were made once outside the
//                      timing (a run's pattern never changes), as the sparse
//                      direct solver's own lists are allocated outside it
//   eigen_solve        SparseLU solve
//
// Every figure is reported as the minimum and the median of the
// repetitions, one call per repetition; the relative residual of each
// solution is printed beside it.  Run with the machine's load noted
// (uptime): the figures to compare are ratios within one run.
#include <benchmark/benchmark.h>

#include <Eigen/Sparse>
#include <Eigen/SparseLU>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "cpu_timing.hpp"
#include "sparse_direct_mesh.hpp"
#include "solvers/sparse_direct.hpp"
#include "solvers/sparse_direct_plugin.hpp"

namespace {

using namespace qwm;

constexpr double kEps = 0x1p-53;

using qwm::bench::MeshSystem;

MeshSystem& system_for(int side) {
  static std::map<int, std::unique_ptr<MeshSystem>> cache;
  auto& p = cache[side];
  if (!p) p = qwm::bench::make_mesh_system(side, kEps);
  return *p;
}

// The solver's arrays for one system, lists loaded.
struct Lists {
  int N, Z, NN, NN1, IHA;
  std::vector<double> A, PIVOT, B;
  std::vector<int> SNR, RNR, HA;
  std::array<double, 8> AFLAG{};
  std::array<int, 10> IFLAG{};
  int IFAIL = 0;
  explicit Lists(const MeshSystem& s) : Lists(s, s.NN, s.NN1) {}
  Lists(const MeshSystem& s, int nn, int nn1)
      : N(s.n), Z(s.z), NN(nn), NN1(nn1), IHA(s.n + 1), A(NN), PIVOT(N), B(s.b), SNR(NN), RNR(NN1),
        HA(static_cast<size_t>(IHA) * 11) {
    reload(s);
  }
  void reload(const MeshSystem& s) {
    std::copy(s.values.begin(), s.values.end(), A.begin());
    std::copy(s.cols.begin(), s.cols.end(), SNR.begin());
    std::copy(s.rows.begin(), s.rows.end(), RNR.begin());
    B = s.b;
    AFLAG = {16.0, 1e-12, 1e16, 1e-12, 0, 0, 0, 0};
    IFLAG = {0, 2, 1, 0, 1, 0, 0, 0, 0, 0};
  }
  int factor(int multipliers) {
    IFLAG[4] = multipliers;
    Y12MBF(N, Z, A, SNR, NN, RNR, NN1, HA, IHA, AFLAG, IFLAG, IFAIL);
    if (IFAIL == 0) Y12MCF(N, Z, A, SNR, NN, RNR, NN1, PIVOT, B, HA, IHA, AFLAG, IFLAG, IFAIL);
    return IFAIL;
  }
};

// Grows the list extents of the system (as the front end does) until the
// factorisation with stored multipliers fits.
void size_lists(MeshSystem& s) {
  for (;;) {
    Lists l(s);
    const int code = l.factor(2);
    if (code == 5)
      s.NN *= 2;
    else if (code == 6)
      s.NN1 *= 2;
    else
      return;
  }
}

double relres(const MeshSystem& s, const double* x) {
  Eigen::Map<const Eigen::VectorXd> xv(x, s.n), bv(s.b.data(), s.n);
  return (bv - s.A * xv).norm() / bv.norm();
}

// multipliers 1: the driver's settings, then the substitution; 2: the
// factors kept.
void factor(benchmark::State& st, int multipliers) {
  MeshSystem& s = system_for(static_cast<int>(st.range(0)));
  size_lists(s);
  Lists l(s);
  for (auto _ : st) {
    st.PauseTiming();
    l.reload(s);
    st.ResumeTiming();
    if (l.factor(multipliers) != 0) st.SkipWithError("factorisation failed");
    if (multipliers == 1)
      Y12MDF(l.N, l.A, l.NN, l.B, l.PIVOT, l.SNR, l.HA, l.IHA, l.IFLAG, l.IFAIL);
    benchmark::DoNotOptimize(l.B.data());
    benchmark::DoNotOptimize(l.A.data());
  }
  if (multipliers == 1) st.counters["relres"] = relres(s, l.B.data());
  st.counters["n"] = s.n;
  st.counters["nnz"] = s.z;
  st.counters["peak_nnz"] = l.IFLAG[7];
  st.counters["collections"] = l.IFLAG[5] + l.IFLAG[6];
}
void BM_y12m_factor(benchmark::State& st) { factor(st, 1); }
void BM_y12m_factor_keep(benchmark::State& st) { factor(st, 2); }

void BM_y12m_solve(benchmark::State& st) {
  MeshSystem& s = system_for(static_cast<int>(st.range(0)));
  size_lists(s);
  Lists l(s);
  if (l.factor(2) != 0) st.SkipWithError("factorisation failed");
  l.IFLAG[4] = 3;
  for (auto _ : st) {
    l.B = s.b;
    Y12MDF(l.N, l.A, l.NN, l.B, l.PIVOT, l.SNR, l.HA, l.IHA, l.IFLAG, l.IFAIL);
    benchmark::DoNotOptimize(l.B.data());
  }
  st.counters["relres"] = relres(s, l.B.data());
}

// The front end as the solver dispatch calls it, on process `transport`.
void front_end(benchmark::State& st, bool later) {
  MeshSystem& s = system_for(static_cast<int>(st.range(0)));
  RArr1 rl(s.n), x(s.n);
  for (int i = 1; i <= s.n; ++i) rl(i) = s.b[i - 1];
  const int nb = 2 * s.h + 1;
  auto front = std::make_unique<Y12MBandFrontEnd>(kEps);
  if (later) front->solve(Process::transport, s.n, nb, s.h + 1, s.band, rl, x);
  for (auto _ : st) {
    if (!later) {
      st.PauseTiming();
      front = std::make_unique<Y12MBandFrontEnd>(kEps);
      st.ResumeTiming();
    }
    front->solve(Process::transport, s.n, nb, s.h + 1, s.band, rl, x);
    benchmark::DoNotOptimize(x.data());
  }
  st.counters["retries"] = front->last().retries;
  st.counters["relres"] = relres(s, x.data());
}
void BM_front_end_first(benchmark::State& st) { front_end(st, false); }
void BM_front_end_later(benchmark::State& st) { front_end(st, true); }

void BM_eigen_factor(benchmark::State& st) {
  MeshSystem& s = system_for(static_cast<int>(st.range(0)));
  for (auto _ : st) {
    Eigen::SparseLU<Eigen::SparseMatrix<double>> lu;
    lu.analyzePattern(s.A);
    lu.factorize(s.A);
    if (lu.info() != Eigen::Success) st.SkipWithError("SparseLU failed");
    benchmark::DoNotOptimize(&lu);
    // Entries of L and U (unit diagonal of L included), to set beside the
    // sparse direct solver's peak_nnz: the work of an elimination grows with
    // the fill its ordering produces.
    st.counters["factor_nnz"] = static_cast<double>(lu.nnzL() + lu.nnzU());
  }
}

void BM_eigen_refactor(benchmark::State& st) {
  MeshSystem& s = system_for(static_cast<int>(st.range(0)));
  Eigen::SparseLU<Eigen::SparseMatrix<double>> lu;
  lu.analyzePattern(s.A);
  lu.factorize(s.A);  // the factor storage sized once
  for (auto _ : st) {
    lu.factorize(s.A);
    if (lu.info() != Eigen::Success) st.SkipWithError("SparseLU failed");
    benchmark::DoNotOptimize(&lu);
  }
}

void BM_eigen_solve(benchmark::State& st) {
  MeshSystem& s = system_for(static_cast<int>(st.range(0)));
  Eigen::SparseLU<Eigen::SparseMatrix<double>> lu;
  lu.compute(s.A);
  Eigen::Map<const Eigen::VectorXd> bv(s.b.data(), s.n);
  Eigen::VectorXd x;
  for (auto _ : st) {
    x = lu.solve(bv);
    benchmark::DoNotOptimize(x.data());
  }
  st.counters["relres"] = relres(s, x.data());
}

// Interleaved pairs, thread CPU time, one round per repetition: in each
// round the kept-factor factorisation, Eigen's SparseLU (analyzePattern +
// factorize, default COLAMD ordering) and its factorize alone on an object
// analysed once before the rounds, then the front end on its second and
// later solves and the bare factorisation it runs (the driver's preparation,
// factorisation and substitution on lists of the lengths the front end
// keeps).  Counters: the median time of each (ms) and the median of the
// per-round ratios, so that a load change between rounds cancels.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

void BM_paired(benchmark::State& st) {
  MeshSystem& s = system_for(static_cast<int>(st.range(0)));
  const int rounds = static_cast<int>(st.range(1));
  size_lists(s);
  RArr1 rl(s.n), x(s.n);
  for (int i = 1; i <= s.n; ++i) rl(i) = s.b[i - 1];
  const int nb = 2 * s.h + 1;
  Y12MBandFrontEnd front(kEps);
  front.solve(Process::transport, s.n, nb, s.h + 1, s.band, rl, x);
  // The bare factorisation runs on lists of the lengths the front end keeps.
  const int bare_nn = front.lengths(Process::transport).NN;
  const int bare_nn1 = front.lengths(Process::transport).NN1;
  std::vector<double> keep, eigen, refactor, later, driver, r_keep, r_refactor, r_front;
  // Eigen refactorising: symbolic analysis and storage once, outside the timing.
  Eigen::SparseLU<Eigen::SparseMatrix<double>> kept_lu;
  kept_lu.analyzePattern(s.A);
  kept_lu.factorize(s.A);
  for (auto _ : st) {
    for (int k = 0; k < rounds; ++k) {
      Lists l(s);
      double t0 = qwm::bench::thread_seconds();
      if (l.factor(2) != 0) st.SkipWithError("factorisation failed");
      keep.push_back(qwm::bench::thread_seconds() - t0);
      {
        t0 = qwm::bench::thread_seconds();
        Eigen::SparseLU<Eigen::SparseMatrix<double>> lu;
        lu.analyzePattern(s.A);
        lu.factorize(s.A);
        eigen.push_back(qwm::bench::thread_seconds() - t0);
        if (lu.info() != Eigen::Success) st.SkipWithError("SparseLU failed");
        benchmark::DoNotOptimize(&lu);
      }
      t0 = qwm::bench::thread_seconds();
      kept_lu.factorize(s.A);
      refactor.push_back(qwm::bench::thread_seconds() - t0);
      if (kept_lu.info() != Eigen::Success) st.SkipWithError("SparseLU failed");
      benchmark::DoNotOptimize(&kept_lu);
      t0 = qwm::bench::thread_seconds();
      front.solve(Process::transport, s.n, nb, s.h + 1, s.band, rl, x);
      later.push_back(qwm::bench::thread_seconds() - t0);
      benchmark::DoNotOptimize(x.data());
      Lists d(s, bare_nn, bare_nn1);
      t0 = qwm::bench::thread_seconds();
      if (d.factor(1) != 0) st.SkipWithError("factorisation failed");
      Y12MDF(d.N, d.A, d.NN, d.B, d.PIVOT, d.SNR, d.HA, d.IHA, d.IFLAG, d.IFAIL);
      driver.push_back(qwm::bench::thread_seconds() - t0);
      benchmark::DoNotOptimize(d.B.data());
      r_keep.push_back(keep.back() / eigen.back());
      r_refactor.push_back(keep.back() / refactor.back());
      r_front.push_back(later.back() / driver.back());
    }
  }
  st.counters["keep_ms"] = 1e3 * median(keep);
  st.counters["eigen_ms"] = 1e3 * median(eigen);
  st.counters["keep/eigen"] = median(r_keep);
  st.counters["eigen_refactor_ms"] = 1e3 * median(refactor);
  st.counters["keep/eigen_refactor"] = median(r_refactor);
  st.counters["front_later_ms"] = 1e3 * median(later);
  st.counters["bare_ms"] = 1e3 * median(driver);
  st.counters["front/bare"] = median(r_front);
  st.counters["keep/eigen_min"] = *std::min_element(r_keep.begin(), r_keep.end());
  st.counters["keep/eigen_max"] = *std::max_element(r_keep.begin(), r_keep.end());
  st.counters["relres"] = relres(s, x.data());
}
BENCHMARK(BM_paired)->Args({100, 7})->Args({316, 5})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

void repeat(benchmark::internal::Benchmark* b) {
  b->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
  b->ComputeStatistics("min", [](const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
  });
  b->ReportAggregatesOnly(true);
}

BENCHMARK(BM_y12m_factor)->Apply(repeat);
BENCHMARK(BM_y12m_factor_keep)->Apply(repeat);
BENCHMARK(BM_eigen_factor)->Apply(repeat);
BENCHMARK(BM_eigen_refactor)->Apply(repeat);
BENCHMARK(BM_y12m_solve)->Apply(repeat);
BENCHMARK(BM_eigen_solve)->Apply(repeat);
BENCHMARK(BM_front_end_first)->Apply(repeat);
BENCHMARK(BM_front_end_later)->Apply(repeat);

BENCHMARK_MAIN();
