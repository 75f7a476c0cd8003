// A node's batch chemistry from its own converged water (a transport step
// whose water did not change) against a cold solve of the same node, for
// synthetic networks of (components, species) = (5, 15), (9, 32),
// (20, 100): water, H+ and ions of alternating sign as components, OH- and
// protonated ions, 1:1 and 1:2 complexes of the ions (as many as the
// species count allows), with
// activity corrections (Davies).
// Counter: iterations, the Newton iterations of one call (residual
// evaluations); a cold solve's time over its iterations is the price of one
// Newton iteration of the node, against which the warm call is set.
// QWM_SPECIATION_DUMP=file appends, per run of a benchmark, a line of the
// species of the solved water (exact hexadecimal) and the iteration count of
// its last call, then one of the water solved warm again with every ion
// total 1 % higher: two builds compared byte for byte after dropping
// repeated lines (awk '!seen[$0]++'; the library may run a benchmark more
// than once).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "chemistry/batch/batch.hpp"
#include "chemistry/decomposition/decomposition.hpp"
#include "chemistry/jacobian/jacobian.hpp"
#include "chemistry/residuals/residuals.hpp"
#include "chemistry/solver/contract.hpp"
// the node fixture of the solver tests (one translation unit here)
#include "chemistry/solver/contract.cpp"
#include "setup/chem_services.hpp"

namespace qwm::testing {
namespace {

ContractNetwork synthetic(int nc, int nsp) {
  ContractNetwork n;
  n.species = {{1, 0.0}, {1, 1.0}};  // H2O, H+
  n.components = {1, 2};
  n.totals = {{{1, 1.0}}, {{2, 1.0}}};
  for (int k = 3; k <= nc; ++k) {
    const double charge = (k % 2 == 0 ? -1.0 : 1.0) * (1 + (k / 2) % 2);
    n.species.push_back({1, charge});
    n.components.push_back(k);
    n.totals.push_back({{k, 1.0}});
  }
  auto add = [&](double log10K, std::vector<std::pair<int, double>> terms) {
    const int s = static_cast<int>(n.species.size()) + 1;
    double charge = 0.0;
    for (auto [c, a] : terms) charge += a * n.species[static_cast<std::size_t>(c - 1)].second;
    n.species.push_back({1, charge});
    n.complexes.push_back({s, log10K, terms});
    for (auto [c, a] : terms)
      if (c != 2 || true) n.totals[static_cast<std::size_t>(c - 1)].push_back({s, a});
  };
  add(-14.0, {{2, -1.0}});  // OH-
  auto full = [&] { return static_cast<int>(n.species.size()) >= nsp; };
  for (int a = 3; a <= nc && !full(); ++a) add(2.0, {{a, 1.0}, {2, 1.0}});  // protonated
  for (int a = 3; a <= nc && !full(); ++a)
    for (int b = a + 1; b <= nc && !full(); ++b)
      add(1.0 + 0.1 * ((a + b) % 7), {{a, 1.0}, {b, 1.0}});
  for (int a = 3; a <= nc && !full(); ++a)
    for (int b = 3; b <= nc && !full(); ++b)
      if (a != b) add(1.5, {{a, 1.0}, {b, 2.0}});
  n.LNH = 2;
  n.water = 1;
  return n;
}

struct Node {
  ContractNode n;
  std::vector<double> water;
  int iterations = 0;
  explicit Node(int nc, int nsp) : n(synthetic(nc, nsp)) {
    register_reaction_residual_services(n.m.chemistry_services, n.m.setup_services);
    register_jacobian_services(n.m.chemistry_services);
    register_batch_services(n.m.chemistry_services);
    n.m.chem_counts.air_species = n.m.chem_counts.NOSP + 1;
    n.m.reaction_numerics.IACTC = 2;
    n.m.reaction_numerics.EPSC = 1e-12;
    n.m.reaction_numerics.NBSWCH = 0;
    n.m.opt.KSS = 1;
    n.m.opt.DELT = 1.0;
    n.hold(2);  // pH held at 7
    auto& s = n.m.state.chem;
    for (int j = 1; j <= 5; ++j)
      for (int i = 1; i <= n.m.chem_counts.NOSP; ++i) s.ISCN(i, j) = s.ISCNW(i, j);
    PREPOS_07_SP(n.m);
    n.TOTAC(1) = 1.0;
    n.TOTAC(2) = 0.0;
    for (int k = 3; k <= nc; ++k) n.TOTAC(k) = 1e-3;
    const ChemistryServices real = n.m.chemistry_services;
    auto counting = [this](auto f) {
      return [f, this](Model& mm, auto&&... a) {
        ++iterations;
        f(mm, a...);
      };
    };
    n.m.chemistry_services.RESIDU = counting(real.RESIDU);
  }
  void cold() {
    for (int i = 1; i <= n.m.chem_counts.NOSP; ++i) n.CW(i) = 0.0;
    n.CW(1) = 1.0;
    n.CW(2) = 1e-7;
    for (int k = 3; k <= n.m.chem_counts.NOCM; ++k) n.CW(k) = 1e-3;
  }
  void solve(int itime) {
    BatchCall call;
    call.node = 1;
    call.ITIME = itime;
    call.time = 1.0;
    call.MAXNP = 1;
    n.m.chemistry_services.BATCHRXN(n.m, call);
  }
};

const int kSizes[][2] = {{5, 15}, {9, 32}, {20, 100}};

// The dump of one network: its cold solve, the same water solved warm, and
// the water with every ion total 1 % higher solved warm.
void dump(int nc, int nsp) {
  const char* path = std::getenv("QWM_SPECIATION_DUMP");
  if (path == nullptr) return;
  std::FILE* f = std::fopen(path, "a");
  if (f == nullptr) return;
  Node node(nc, nsp);
  auto solve = [&](int itime) {
    node.iterations = 0;
    node.solve(itime);
    for (int i = 1; i <= node.n.m.chem_counts.NOSP; ++i) std::fprintf(f, "%a ", node.n.CN(i));
    std::fprintf(f, "%d\n", node.iterations);
    for (int i = 1; i <= node.n.m.chem_counts.NOSP; ++i) node.n.CW(i) = node.n.CN(i);
  };
  node.cold();
  solve(-1);
  solve(2);
  for (int k = 3; k <= node.n.m.chem_counts.NOCM; ++k) node.n.TOTAC(k) *= 1.01;
  solve(2);
  std::fclose(f);
}

void BM_ColdNode(benchmark::State& st) {
  const auto* z = kSizes[st.range(0)];
  Node node(z[0], z[1]);
  int calls = 0;
  for (auto _ : st) {
    node.cold();
    node.solve(-1);
    ++calls;
  }
  st.counters["iterations"] = static_cast<double>(node.iterations) / calls;
  st.SetLabel("(" + std::to_string(z[0]) + ", " + std::to_string(node.n.m.chem_counts.NOSP) + ")");
  dump(z[0], z[1]);
}

void BM_WarmNode(benchmark::State& st) {
  const auto* z = kSizes[st.range(0)];
  Node node(z[0], z[1]);
  node.cold();
  node.solve(-1);
  std::vector<double> water;
  for (int i = 1; i <= node.n.m.chem_counts.NOSP; ++i) water.push_back(node.n.CN(i));
  node.iterations = 0;
  int calls = 0;
  for (auto _ : st) {
    for (int i = 1; i <= node.n.m.chem_counts.NOSP; ++i)
      node.n.CW(i) = water[static_cast<std::size_t>(i - 1)];
    node.solve(2);
    ++calls;
  }
  st.counters["iterations"] = static_cast<double>(node.iterations) / calls;
  st.SetLabel("(" + std::to_string(z[0]) + ", " + std::to_string(node.n.m.chem_counts.NOSP) + ")");
  dump(z[0], z[1]);
}

BENCHMARK(BM_ColdNode)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WarmNode)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qwm::testing

BENCHMARK_MAIN();
