// Chemistry condition input on generated decks: initial concentrations
// given node by node (10 species, 10^5 nodes, totals of ten one-species
// components) against a plain free-format read of the same records into an
// array; and a chemistry variable-boundary section of 10^2 .. 10^4 sides on a
// strip of unit squares (one species, one generation record per side)
// against a plain read of its side records.  Time per side must stay flat
// (the side match goes through a per-element index of the boundary sides).
// The ratio counters come from paired CPU timings (cpu_timing.hpp).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "conditions/conditions.hpp"
#include "core/array.hpp"
#include "core/listread.hpp"
#include "input/geometry_processor.hpp"
#include "input/mesh_lists.hpp"
#include "setup/model.hpp"
#include "setup/setup_steps.hpp"
#include "strip_mesh.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kNodes = 100000;
constexpr int kSpecies = 10;

fs::path bench_dir() {
  const fs::path dir = fs::temp_directory_path() / "qwm-bench-chem-input";
  fs::create_directories(dir);
  return dir;
}

fs::path write_initial_deck() {
  const fs::path file = bench_dir() / "initial.inp";
  if (fs::exists(file)) return file;
  std::ofstream out(file);
  out << "INITIAL\n1\n" << kSpecies;
  for (int s = 1; s <= kSpecies; ++s) out << ' ' << s;
  out << '\n';
  for (int i = kNodes; i >= 1; --i) {
    out << i;
    for (int s = 1; s <= kSpecies; ++s) out << ' ' << 1.0E-3 * s + 1.0E-9 * i;
    out << '\n';
  }
  return file;
}

// The sides of elements 1 .. n along the bottom of the strip, one record
// each, given against the direction of the boundary side.
fs::path write_side_deck(int n) {
  const fs::path file = bench_dir() / ("sides-" + std::to_string(n) + ".inp");
  if (fs::exists(file)) return file;
  std::ofstream out(file);
  out << "VARIABLE\n" << n << ' ' << n + 1 << " 1 2\n1 3\n0.0 1.0E-3 100.0 2.0E-3\n";
  out << "1 " << n - 1 << " 1 1 0\n0 0 0 0 0\n1 " << n << " 1 1 1\n0 0 0 0 0\n";
  for (int j = 1; j <= n; ++j) out << j << " 0 " << j << ' ' << j + 1 << ' ' << j << " 0 0 0 0\n";
  out << "0 0 0 0 0 0 0 0 0\nCAUCHY\n0 0 0 0\nNEUMANN\n0 0 0 0\nDIRICHLET\n0 0 0\n";
  return file;
}

struct Model {
  std::ostringstream out;
  std::istringstream in;
  qwm::Model m{out, in};
  Model() {
    m.fid.IUNIT_PRINT = 1095;
    m.fid.IUNIT_ERR = 1094;
    m.fid.IUNIT_CHEM = 1015;
    m.io.units.open(1095, bench_dir() / "print.out", true);
    m.io.units.open(1094, bench_dir() / "error.out", true);
  }
};

// The records read by the free-format reader into a plain array whose pages
// are fresh for every read, as the model arrays are in a run (IDAT runs once,
// and clears CP by handing its pages back).  A vector allocated anew would
// not do: after the first release the allocator serves the same, already
// mapped memory again.
void read_plain(qwm::Unit& u) {
  static std::vector<double> cp(static_cast<std::size_t>(kNodes + 1) * kSpecies);
  qwm::zero_bytes(cp.data(), cp.size() * sizeof(double));
  u.rewind();
  std::string line;
  for (int k = 0; k < 3; ++k) u.next_line(line);
  for (int k = 0; k < kNodes; ++k) {
    int node = 0;
    qwm::ListRead r(u);
    r(node, "node");
    double* row = cp.data() + static_cast<std::size_t>(node) * kSpecies;
    for (int s = 0; s < kSpecies; ++s) r(row[s], "value");
  }
  benchmark::DoNotOptimize(cp.data());
}

void BM_InitialConcentrationsByNode(benchmark::State& state) {
  const fs::path deck = write_initial_deck();
  Model b;
  auto& m = b.m;
  auto& x = m.maxima;
  x.MAXNP = kNodes;
  x.MXCMP = x.MXNSCM = kSpecies;
  x.MXSPC = kSpecies;
  x.MXCKV = kSpecies;
  m.gen.NDIM = 2;
  m.state.allocate(x, m.gen);
  m.gen.NNP = kNodes;
  m.chem_counts.NOSP = m.chem_counts.NOCM = kSpecies;
  m.precision.EPSM = 1.0 / 9007199254740992.0;
  auto& c = m.state.chem;
  for (int k = 1; k <= kSpecies; ++k) {
    c.NSPCM(k) = 1;
    c.MGSCM(1, k) = k;
    c.SPCCM(1, k) = 1.0;
    c.ISCN(k, 1) = 1;
  }
  qwm::SetupServices s = qwm::recording_services();
  qwm::register_conditions_services(s);
  qwm::Unit& u = m.io.units.open(1015, deck);
  for (auto _ : state) {
    u.rewind();
    s.IDAT(m);
    benchmark::DoNotOptimize(c.TP.data());
  }
  const auto [idat, plain] = qwm::bench::fastest_pair(
      [&] {
        u.rewind();
        s.IDAT(m);
        benchmark::DoNotOptimize(c.TP.data());
      },
      [&] { read_plain(u); }, 5);
  state.counters["over_plain"] = idat / plain;
  state.SetItemsProcessed(state.iterations() * kNodes);
}

// The same records read by the free-format reader into a plain array, new
// for every read as the model arrays are new in a run (IDAT runs once).
void BM_ConcentrationRecordsPlain(benchmark::State& state) {
  const fs::path deck = write_initial_deck();
  Model b;
  qwm::Unit& u = b.m.io.units.open(1015, deck);
  for (auto _ : state) read_plain(u);
  state.SetItemsProcessed(state.iterations() * kNodes);
}

// A strip of n unit squares with its boundary sides and chemistry maxima.
struct Strip : Model {
  explicit Strip(int n) {
    auto& x = m.maxima;
    auto& g = m.gen;
    x.MAXNP = 2 * n + 2;
    x.MAXEL = n;
    x.MXBES = x.MXBNP = 2 * n + 2;
    x.MXJBD = 9;
    x.MXKBD = 4;
    x.MXVESC = n;
    x.MXVNP = n + 1;
    x.MXVPRC = 1;
    x.MXVDPC = 2;
    x.MXSPC = 4;
    g.NDIM = 2;
    g.NIEDIM = 5;
    g.NPEMAX = 4;
    m.state.allocate(x, g);
    m.chem_counts.NOSP = 4;
    qwm::bench::strip_mesh(m, n);
    qwm::bench::strip_geometry(m);
  }
};

void BM_ChemVariableSides(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const fs::path deck = write_side_deck(n);
  Strip s(n);
  qwm::Unit& u = s.m.io.units.open(1015, deck);
  for (auto _ : state) {
    u.rewind();
    qwm::BCDAT(s.m);
  }
  qwm::bench::side_kind_counters(state, u, 8, n, [&] { qwm::BCDAT(s.m); });
  state.SetItemsProcessed(state.iterations() * n);
}

// The same deck, only its side records read.
void BM_ChemSideRecordsOnly(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const fs::path deck = write_side_deck(n);
  Strip s(n);
  std::vector<int> v(9);
  qwm::Unit& u = s.m.io.units.open(1015, deck);
  for (auto _ : state) {
    qwm::bench::read_side_records(u, 8, n, v);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_InitialConcentrationsByNode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConcentrationRecordsPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChemVariableSides)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChemSideRecordsOnly)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
