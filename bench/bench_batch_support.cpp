// Support routines of the batch chemistry: the dense solve with complete
// pivoting beside Eigen's full-pivot LU on the same matrices (orders 10, 50,
// 150), the automatic basis switch with its restore of one component on
// generated networks of 50 and 200 species, and the batch driver over a
// growing number of nodes with a solver that does nothing (per-node cost of
// the driver's own work).
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <algorithm>
#include <random>
#include <sstream>

#include "chemistry/batch/batch.hpp"
#include "chemistry/batch/batch_fixture.hpp"
#include "chemistry/solver/solver.hpp"
#include "setup/model.hpp"

namespace {

using namespace qwm;

void random_system(int n, RArr2& A, RArr1& R, Eigen::MatrixXd& E, Eigen::VectorXd& b) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  A.allocate(n, n);
  R.allocate(n);
  E.resize(n, n);
  b.resize(n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) E(i - 1, j - 1) = A(i, j) = u(gen);
  for (int i = 1; i <= n; ++i) b(i - 1) = R(i) = u(gen);
}

void BM_DGELG(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  RArr2 A0, A;
  RArr1 R0, R;
  Eigen::MatrixXd E;
  Eigen::VectorXd b;
  random_system(n, A0, R0, E, b);
  IArr1 ipiv(n);
  int ier = 0;
  for (auto _ : st) {
    A = A0;
    R = R0;
    DGELG(R, A, ipiv, n, n, 1.1e-16, ier);
    benchmark::DoNotOptimize(R.data());
  }
}
BENCHMARK(BM_DGELG)->Arg(10)->Arg(50)->Arg(150);

void BM_EigenFullPivLU(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  RArr2 A;
  RArr1 R;
  Eigen::MatrixXd E, W;
  Eigen::VectorXd b, x;
  random_system(n, A, R, E, b);
  for (auto _ : st) {
    W = E;
    x = W.fullPivLu().solve(b);
    benchmark::DoNotOptimize(x.data());
  }
}
BENCHMARK(BM_EigenFullPivLU)->Arg(10)->Arg(50)->Arg(150);

// A network of nsp species: a tenth of them components, every other species
// formed by mass action from two of them.
struct SwitchNetwork : qwm::testing::BatchModel {
  explicit SwitchNetwork(int nsp) : BatchModel(nsp) {
    auto& counts = m.chem_counts;
    const int nc = nsp / 10;
    counts.NOSP = nsp;
    counts.NOCM = nc;
    counts.NOEQR = nsp - nc;
    counts.equilibrium_species = nsp - nc;
    std::mt19937 gen(9);
    std::uniform_int_distribution<int> comp(1, nc);
    for (int i = 1; i <= nc; ++i) species(i, 1, 1, i);
    for (int r = 1; r <= nsp - nc; ++r) {
      species(nc + r, 1, 3, r);
      // the species that takes component 1 holds it; the others hold two
      // other components at random
      int a = r == 1 ? 1 : comp(gen), b = comp(gen);
      while (b == a) b = comp(gen);
      law(r, {std::min(a, b), std::max(a, b)}, {1.0, 2.0}, 10.0);
    }
    finish_roles();
    for (int i = 1; i <= nsp; ++i) s().CN(i) = i <= nc ? 1e-6 : 1e-3 / i;
    s().CN(nc + 1) = 1.0;  // the species that takes component 1
  }
};

void BM_BASWIT_switch_restore(benchmark::State& st) {
  SwitchNetwork n(static_cast<int>(st.range(0)));
  auto& s = n.s();
  BasisSwitchPass pass;
  for (auto _ : st) {
    int nsch = 1;
    BASWIT(n.m, {nsch, s.ISCN, s.ICELI, s.CN, s.JEQN, 2, 1, pass});
    BASWIT(n.m, {nsch, s.ISCN, s.ICELI, s.CN, s.JEQN, 2, 2, pass});
    benchmark::DoNotOptimize(s.EKQ.data());
  }
  st.counters["NOSPxNOEQR"] = static_cast<double>(n.m.chem_counts.NOSP) * n.m.chem_counts.NOEQR;
}
BENCHMARK(BM_BASWIT_switch_restore)->Arg(50)->Arg(200);

void BM_BATCHRXN_nodes(benchmark::State& st) {
  const int nodes = static_cast<int>(st.range(0));
  SwitchNetwork n(50);
  n.m.maxima.MAXNP = nodes;
  n.m.chem_counts.NOKIR = 1;
  n.m.addon.eqx.allocate(1, 1, nodes, 1, 50, 50);
  for (int k = 1; k <= n.m.chem_counts.NOCM; ++k) n.s().TOTAC(k) = 1e-3;
  SpeciationSolvers solvers{[](Model&, SpeciationCall&) {}, [](Model&, SpeciationCall&) {},
                            [](Model&, SpeciationCall&) {}};
  BatchCall call;
  for (auto _ : st) {
    for (int node = 1; node <= nodes; ++node) {
      call.node = node;
      BATCHRXN(n.m, call, solvers);
    }
  }
  st.SetItemsProcessed(st.iterations() * nodes);
}
BENCHMARK(BM_BATCHRXN_nodes)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
