// Condition input on generated decks: a heat variable-boundary section and a
// flow rainfall-seepage section of 10^2 .. 10^4 sides (one generation record
// per side) on a strip of unit squares, against a plain read of the same side
// records; and initial heads given node by node on 10^5 nodes, against a
// plain read of the same records into an array.  Time per side must stay flat
// (the side match goes through a per-element index of the boundary sides).
// The counters are ratios of paired CPU timings (cpu_timing.hpp): the kind
// and its reference in alternation, the fastest pass of each.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "conditions/conditions.hpp"
#include "core/listread.hpp"
#include "input/geometry_processor.hpp"
#include "input/mesh_lists.hpp"
#include "setup/flow_boundary_maxima.hpp"
#include "setup/model.hpp"
#include "setup/setup_steps.hpp"
#include "cpu_timing.hpp"
#include "strip_mesh.hpp"

namespace {

namespace fs = std::filesystem;

fs::path bench_dir() {
  const fs::path dir = fs::temp_directory_path() / "qwm-bench-conditions";
  fs::create_directories(dir);
  return dir;
}

// The sides of elements 1 .. n along the bottom of the strip, one record
// each, nodes in the order of the boundary side.
fs::path write_side_deck(int n) {
  const fs::path file = bench_dir() / ("sides-" + std::to_string(n) + ".inp");
  if (fs::exists(file)) return file;
  std::ofstream out(file);
  out << "VARIABLE\n" << n << ' ' << n + 1 << " 1 2\n0.0 10.0 100.0 12.0\n";
  out << "1 " << n - 1 << " 1 1 0\n0 0 0 0 0\n1 " << n << " 1 1 1\n0 0 0 0 0\n";
  for (int j = 1; j <= n; ++j) out << j << " 0 " << j << ' ' << j << ' ' << j + 1 << " 0 0 0 0\n";
  out << "0 0 0 0 0 0 0 0 0\nCAUCHY\n0 0 0 0\nNEUMANN\n0 0 0 0\nDIRICHLET\n0 0 0\n";
  return file;
}

// The same sides as a flow rainfall-seepage section (nodes along the bottom,
// one profile, ponding values), then the other four flow kinds absent.
fs::path write_flow_side_deck(int n) {
  const fs::path file = bench_dir() / ("flow-sides-" + std::to_string(n) + ".inp");
  if (fs::exists(file)) return file;
  std::ofstream out(file);
  out << "RAINFALL\n0 " << n << ' ' << n + 1 << " 1 2\n0.0 1.0E-3 100.0 2.0E-3\n";
  out << "1 " << n << " 1 1 1\n0 0 0 0 0\n1 " << n - 1 << " 1 1 0\n0 0 0 0 0\n";
  out << "1 " << n << " 1 0.01 0.0 0.0\n0 0 0 0.0 0.0 0.0\n";
  out << "1 " << n << " 1 -100.0 0.0 0.0\n0 0 0 0.0 0.0 0.0\n";
  for (int j = 1; j <= n; ++j) out << j << " 0 " << j << ' ' << j << ' ' << j + 1 << " 0 0 0 0\n";
  out << "0 0 0 0 0 0 0 0 0\nDIRICHLET\n0 0 0\nCAUCHY\n0 0 0 0 0\nNEUMANN\n0 0 0 0\n";
  out << "RIVER\n0 0 0 0 0 0\n";
  return file;
}

fs::path write_head_deck(int nnp) {
  const fs::path file = bench_dir() / ("heads-" + std::to_string(nnp) + ".inp");
  if (fs::exists(file)) return file;
  std::ofstream out(file);
  out << "HEADS\n1\n";
  for (int i = nnp; i >= 1; --i) out << i << ' ' << 0.5 * i << '\n';
  return file;
}

// A strip of n unit squares with its boundary sides.
struct Strip {
  std::ostringstream out;
  std::istringstream in;
  qwm::Model m{out, in};

  explicit Strip(int n) {
    auto& x = m.maxima;
    auto& b = x.flow_boundary;  // the flow boundary kinds' maxima
    auto& g = m.gen;
    x.MAXNP = 2 * n + 2;
    x.MAXEL = n;
    x.MXBES = x.MXBNP = 2 * n + 2;
    x.MXJBD = 9;
    x.MXKBD = 4;
    x.MXVEST = n;
    x.MXVNPT = n + 1;
    x.MXVPRT = 1;
    x.MXVDPT = 2;
    b.MXVESF = n;
    b.MXVNPF = n + 1;
    b.MXVPRF = 1;
    b.MXVDPF = 2;
    g.NDIM = 2;
    g.NIEDIM = 5;
    g.NPEMAX = 4;
    m.state.allocate(x, g);
    qwm::bench::strip_mesh(m, n);
    m.fid.IUNIT_PRINT = 1095;
    m.fid.IUNIT_FLOW = m.fid.IUNIT_HEAT = 1015;
    m.io.units.open(1095, bench_dir() / "print.out", true);
    qwm::bench::strip_geometry(m);
  }
};

// A kind read from `deck` (skip: the lines before its side records) against
// a read of its side records alone: time per side and the ratio.
template <class Read>
void side_kind(benchmark::State& state, const fs::path& deck, int skip, Read read) {
  const int n = static_cast<int>(state.range(0));
  Strip s(n);
  qwm::Unit& u = s.m.io.units.open(1015, deck);
  for (auto _ : state) {
    u.rewind();
    read(s.m);
  }
  qwm::bench::side_kind_counters(state, u, skip, n, [&] { read(s.m); });
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_HeatVariableSides(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  side_kind(state, write_side_deck(n), 7, [](qwm::Model& m) { qwm::TBCDAT(m); });
}

void BM_FlowRainfallSides(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  side_kind(state, write_flow_side_deck(n), 11, [](qwm::Model& m) { qwm::FBCDAT(m); });
}

// The same deck, only its side records read.
void BM_SideRecordsOnly(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const fs::path deck = write_side_deck(n);
  Strip s(n);
  std::vector<int> v(9);
  qwm::Unit& u = s.m.io.units.open(1015, deck);
  for (auto _ : state) {
    qwm::bench::read_side_records(u, 7, n, v);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

constexpr int kNodes = 100000;

// The plain read of the head records into h.
void read_heads_plain(qwm::Unit& u, std::vector<double>& h) {
  u.rewind();
  std::string line;
  u.next_line(line);
  u.next_line(line);
  for (int k = 0; k < kNodes; ++k) {
    int node = 0;
    double v = 0.0;
    qwm::ListRead r(u);
    r(node, "node")(v, "value");
    h[static_cast<std::size_t>(node)] = v;
  }
  benchmark::DoNotOptimize(h.data());
}

void BM_InitialHeadsByNode(benchmark::State& state) {
  const fs::path deck = write_head_deck(kNodes);
  std::ostringstream out;
  std::istringstream in;
  qwm::Model m(out, in);
  m.gen.NNP = kNodes;
  m.maxima.MAXNP = kNodes;
  qwm::RArr1 H(kNodes);
  m.fid.IUNIT_PRINT = 1095;
  m.fid.IUNIT_FLOW = 1015;
  m.io.units.open(1095, bench_dir() / "print.out", true);
  qwm::Unit& u = m.io.units.open(1015, deck);
  for (auto _ : state) {
    u.rewind();
    qwm::FIDAT(m, kNodes, H);
    benchmark::DoNotOptimize(H.data());
  }
  std::vector<double> h(kNodes + 1);
  const auto [fidat, plain] = qwm::bench::fastest_pair(
      [&] {
        u.rewind();
        qwm::FIDAT(m, kNodes, H);
        benchmark::DoNotOptimize(H.data());
      },
      [&] { read_heads_plain(u, h); }, 5);
  state.counters["over_plain"] = fidat / plain;
  state.SetItemsProcessed(state.iterations() * kNodes);
}

// The same records read by the free-format reader into a plain array.
void BM_HeadRecordsPlain(benchmark::State& state) {
  const fs::path deck = write_head_deck(kNodes);
  std::ostringstream out;
  std::istringstream in;
  qwm::Model m(out, in);
  std::vector<double> h(kNodes + 1);
  qwm::Unit& u = m.io.units.open(1015, deck);
  for (auto _ : state) read_heads_plain(u, h);
  state.SetItemsProcessed(state.iterations() * kNodes);
}

BENCHMARK(BM_HeatVariableSides)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlowRainfallSides)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SideRecordsOnly)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InitialHeadsByNode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeadRecordsPlain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
