// Node chemistry: the determinant factorisation against Eigen's partial-pivot
// LU, and the rate sensitivities against the factorisations they need.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <algorithm>
#include <random>

#include "chemistry/node/node_chemistry.hpp"
#include "chemistry/node/sensitivity_block.hpp"

namespace {

using namespace qwm;

RArr2 random_matrix(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  RArr2 A(n, n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) A(i, j) = u(gen) + (i == j ? 2.0 : 0.0);
  return A;
}

void BM_Ludcmp(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  const RArr2 A0 = random_matrix(n, 3);
  RArr2 A(n, n);
  RArr1 VV(n);
  IArr1 INDX(n);
  double d = 0.0;
  for (auto _ : st) {
    std::copy(A0.begin(), A0.end(), A.begin());
    LUDCMP(A, n, n, d, VV, INDX);
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(BM_Ludcmp)->Arg(5)->Arg(10)->Arg(25)->Arg(50)->Arg(100);

void BM_EigenPartialPivLu(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  const RArr2 A0 = random_matrix(n, 3);
  Eigen::MatrixXd E0(n, n), E(n, n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) E0(i - 1, j - 1) = A0(i, j);
  Eigen::PartialPivLU<Eigen::MatrixXd> lu(n);
  for (auto _ : st) {
    E = E0;
    lu.compute(E);
    benchmark::DoNotOptimize(lu.determinant());
  }
}
BENCHMARK(BM_EigenPartialPivLu)->Arg(5)->Arg(10)->Arg(25)->Arg(50)->Arg(100);

using qwm::testing::SensitivityBlock;

void BM_RateSensitivities(benchmark::State& st) {
  SensitivityBlock n(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)),
                     static_cast<int>(st.range(2)), 1);
  n.w.AJAC = random_matrix(n.w.NPJ, 5);
  for (auto _ : st) {
    n.run();
    benchmark::DoNotOptimize(n.RTE.data());
  }
}

// The 1 + NKRX (NOCM + NKVM) factorisations alone (copies of a prepared
// block, no rebuild from the Jacobian).
void BM_SensitivityFactorisationsAlone(benchmark::State& st) {
  SensitivityBlock n(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)),
                     static_cast<int>(st.range(2)), 1);
  n.w.AJAC = random_matrix(n.w.NPJ, 5);
  const int neq = n.neq, count = 1 + n.NOKIV * n.ntot;
  RArr2 B(neq, neq);
  for (int c = 1; c <= neq; ++c)
    for (int r = 1; r <= neq; ++r) B(r, c) = n.w.AJAC(r, n.ntot + c);
  double d = 0.0;
  for (auto _ : st) {
    for (int f = 0; f < count; ++f) {
      std::copy(B.begin(), B.end(), n.w.AJN.begin());
      lu_determinant(n.w.AJN.data(), neq, neq, n.w.VV.data(), n.w.INDX.data(), d);
    }
    benchmark::DoNotOptimize(d);
  }
}

#define SENS_ARGS ->Args({5, 1, 12})->Args({10, 2, 30})->Args({20, 3, 60})
BENCHMARK(BM_RateSensitivities) SENS_ARGS;
BENCHMARK(BM_SensitivityFactorisationsAlone) SENS_ARGS;

}  // namespace

BENCHMARK_MAIN();
