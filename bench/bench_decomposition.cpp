// The decomposition sequence (chemistry readers and every decomposition
// step, printout discarded) on generated networks of 50, 100 and 200
// species, half of the reactions at equilibrium and half kinetic, beside
// Eigen's full-pivot LU rank of the same stoichiometric matrix.
//
// A generated network has a few component species; every reaction forms one
// new species from two or three earlier ones, so the matrix has the
// structure of real networks (each reaction brings its own product).
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "chemistry/decomposition/decomposition.hpp"
#include "chemistry/network_text.hpp"
#include "input/chemistry_deck.hpp"
#include "setup/model.hpp"

namespace {

using namespace qwm;
using qwm::testing::Network;

struct Generated {
  Network net;
  Eigen::MatrixXd A;  // species x reactions
};

Generated generate(int species) {
  Generated g;
  const int reactions = species * 19 / 20;
  const int components = species - reactions;
  std::mt19937 rng(12345);
  for (int i = 1; i <= species; ++i) g.net.species(std::string("S").append(std::to_string(i)));
  g.A = Eigen::MatrixXd::Zero(species, reactions);
  for (int r = 0; r < reactions; ++r) {
    const int product = components + r + 1;
    std::uniform_int_distribution<int> pick(1, product - 1), coef(1, 2);
    const int n = 2 + r % 2;
    std::string text;
    std::vector<int> used;
    for (int k = 0; k < n; ++k) {
      int s = pick(rng);
      while (std::find(used.begin(), used.end(), s) != used.end()) s = s % (product - 1) + 1;
      used.push_back(s);
      const int c = coef(rng);
      text += (k ? " + " : "") + std::to_string(c) + " S" + std::to_string(s);
      g.A(s - 1, r) -= c;
    }
    text += " = S" + std::to_string(product);
    g.A(product - 1, r) += 1.0;
    if (r % 2 == 0)
      g.net.eq(text, 1.0);
    else
      g.net.kin(text, 1, 0.0, 0.0, 1.0);
  }
  return g;
}

struct Run {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  std::filesystem::path deck;

  explicit Run(const Generated& g, int species) {
    qwm::testing::size_chemistry_model(m, species, 2);
    m.fid.IUNIT_GEN = m.fid.IUNIT_CHEM = 1015;
    m.fid.IUNIT_PRINT = 1095;
    m.io.units.open(1095, "/dev/null", true);
    deck = std::filesystem::temp_directory_path() /
           ("qwm-bench-decomposition-" + std::to_string(species) + ".inp");
    std::ofstream(deck) << g.net.deck() << Network::section8() << g.net.section9();
  }
  ~Run() { std::filesystem::remove(deck); }

  void sequence() {
    m.io.units.open(1015, deck);
    READGENERAL_05_SPECIS(m);
    READGENERAL_06_RXNET(m);
    READGENERAL_07_CM(m);
    PREPOS_01_DCOMP(m);
    PREPOS_02_PDCOMP(m);
    PREPOS_03_EQV(m);
    PREPOS_04_MASSACT(m);
    PREPOS_05(m);
    PREPOS_06_KM(m);
    READGENERAL_08_ZRX_NUM(m);
    PREPOS_07_SP(m);
    PREPOS_08_IMOBL(m);
    READGENERAL_09_WTMOL(m);
  }
};

void BM_DecompositionSequence(benchmark::State& state) {
  const int species = static_cast<int>(state.range(0));
  const auto g = generate(species);
  Run run(g, species);
  for (auto _ : state) {
    run.sequence();
    benchmark::DoNotOptimize(run.m.chem_counts.NOCM);
  }
  state.counters["components"] = run.m.chem_counts.NOCM;
  state.counters["kinetic_variables"] = run.m.chem_counts.NOKIV;
  state.counters["reactions"] = static_cast<double>(g.A.cols());
}

void BM_EigenFullPivLURank(benchmark::State& state) {
  const int species = static_cast<int>(state.range(0));
  const auto g = generate(species);
  Eigen::Index rank = 0;
  for (auto _ : state) {
    Eigen::FullPivLU<Eigen::MatrixXd> lu(g.A);
    rank = lu.rank();
    benchmark::DoNotOptimize(rank);
  }
  state.counters["rank"] = static_cast<double>(rank);
}

BENCHMARK(BM_DecompositionSequence)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EigenFullPivLURank)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
