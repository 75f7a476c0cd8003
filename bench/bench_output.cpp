// Binary output and run records.
//
// BM_OutputBinary: one output event with flow and heat on n x n
// quadrilaterals (Geo, Flow, EleVar and Heat files: copy into the output
// groups and write), beside BM_RawWrite, which writes the same bytes into
// the same four files with one write each.  The event should cost at most
// twice the raw write and grow linearly in n^2.
//
// BM_RecordLine: one matrix-solver line of the iteration record (console to
// a discarding stream, file opened, appended and closed), beside
// BM_BicgstIteration, one BiCGSTAB iteration on a 64 x 64 node grid.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/format.hpp"
#include "core/io.hpp"
#include "grid_element.hpp"
#include "output/result_files.hpp"
#include "output/run_records.hpp"
#include "grid_mesh.hpp"
#include "setup/model.hpp"
#include "solvers/selection.hpp"

namespace {

using namespace qwm;
namespace fs = std::filesystem;

// A discarding output stream.
struct NullBuf : std::streambuf {
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Scratch folders in memory where the machine has /dev/shm, so that both
// sides measure the cost of writing rather than the disk's mood.
struct Scratch {
  fs::path root;
  Scratch() {
    const fs::path base =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    root = base / ("qwm-bench-output-" + std::to_string(::getpid()));
    for (const char* f :
         {"Output/Geo", "Output/Flow", "Output/EleVar", "Output/Heat", "Output/Raw"})
      fs::create_directories(root / f);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

struct OutputCase {
  NullBuf nb;
  std::ostream null{&nb};
  std::istringstream in;
  Model m{null, in};
  RArr2 RHO, TH, THPR, VXZ, T, C, S, P, CW;
  RArr1 RHON, H, HT, SATRNG, PROSTY_C, TR;
  IArr2 INDRS;
  RArr3 FLUX;

  OutputCase(const Scratch& s, int n) {
    const int side = n + 1, nnp = side * side, nel = n * n;
    auto& d = m.dirs;
    d.OUTPUTDIR = s.root.string() + "/Output/";
    d.GEODIR = d.OUTPUTDIR + "Geo/";
    d.FLOWDIR = d.OUTPUTDIR + "Flow/";
    d.ELEVARDIR = d.OUTPUTDIR + "EleVar/";
    d.HEATDIR = d.OUTPUTDIR + "Heat/";
    auto& g = m.gen;
    g.NNP = nnp, g.NEL = nel, g.NDIM = 2, g.NIEDIM = 5, g.NPEMAX = 4, g.MXLVP = 4;
    g.KMODF = 1, g.KMODT = 1;
    bench::quad_grid_mesh(m, n);
    OutputGroupSizes z;
    z.NNP = nnp, z.NEL = nel, z.NDIM = 2, z.MXLVP = 4;
    ALLOC_FLOW_VAR_MAIN(m.output_copies.flow, z);
    ALLOC_SUBFLOW_VAR_MAIN(m.output_copies.subflow, z);
    ALLOC_TMPTR_VAR_MAIN(m.output_copies.thermal, z);
    for (RArr2* a : {&RHO, &TH, &THPR}) a->allocate(4, nel);
    VXZ.allocate(nnp, 2);
    for (RArr1* a : {&RHON, &H, &HT, &SATRNG, &PROSTY_C, &TR}) a->allocate(nnp);
    for (int i = 1; i <= nnp; ++i) H(i) = -0.5 * i, TR(i) = 280.0 + 1e-3 * i;
    g.KBINOUT = 5;
  }
  OutputArrays arrays() const {
    return {RHO, RHON, VXZ, H, HT, TH, THPR, SATRNG, PROSTY_C, INDRS, TR, T, C, S, P, CW, FLUX};
  }
};

void BM_OutputBinary(benchmark::State& state) {
  Scratch s;
  OutputCase c(s, static_cast<int>(state.range(0)));
  int step = 0;
  for (auto _ : state) {
    c.m.gen.ITIMEG = ++step % 4;  // a few names, replaced in turn
    OUTPUT_BINARY(c.m, c.arrays(), 0);
  }
  const double bytes =
      static_cast<double>(fs::file_size(s.root / "Output/Geo" / c.m.gen.BINOUT_FILENAME) +
                          fs::file_size(s.root / "Output/Flow" / c.m.gen.BINOUT_FILENAME) +
                          fs::file_size(s.root / "Output/EleVar" / c.m.gen.BINOUT_FILENAME) +
                          fs::file_size(s.root / "Output/Heat" / c.m.gen.BINOUT_FILENAME));
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["elements"] = static_cast<double>(c.m.gen.NEL);
}

void BM_RawWrite(benchmark::State& state) {
  Scratch s;
  const std::int64_t n = state.range(0), nnp = (n + 1) * (n + 1), nel = n * n;
  // the sizes of the Geo, Flow (no rainfall-seepage nodes), EleVar and Heat files
  const std::int64_t sizes[4] = {28 + 16 * nnp + 20 * nel, 56 * nnp + 12, 96 * nel, 8 * nnp};
  const char* folders[4] = {"Geo", "Flow", "EleVar", "Heat"};
  std::vector<char> buf(static_cast<std::size_t>(sizes[0] + sizes[1] + sizes[2]), 'x');
  int step = 0;
  for (auto _ : state) {
    const std::string name = std::to_string(++step % 4) + ".dat";
    for (int k = 0; k < 4; ++k) {
      std::ofstream out(s.root / "Output" / folders[k] / name, std::ios::binary | std::ios::trunc);
      out.write(buf.data(), static_cast<std::streamsize>(sizes[k]));
    }
  }
  state.SetBytesProcessed((sizes[0] + sizes[1] + sizes[2] + sizes[3]) * state.iterations());
}

void BM_RecordLine(benchmark::State& state) {
  Scratch s;
  NullBuf nb;
  std::ostream null(&nb);
  std::istringstream in;
  Model m(null, in);
  m.dirs.OUTPUTDIR = s.root.string() + "/Output/";
  m.run_records.K_MTX_ITER_COUNTER[0] = 1;
  m.run_records.N_MTX_ITER_PRINT[0] = 1;
  SETUP_ITER_MESSAGE(m);
  m.gen.K_MOD_CURRENT = 1;
  MatrixIterationRecord rec(m);
  int count = 0;
  for (auto _ : state) rec.ITER_COUNTER_MTRX(kMtrxIteration, ++count, 1.25e-3);
}

// Counts the iterations BICGST reports.
struct Counter final : IterationRecorder {
  int iterations = 0;
  void ITER_COUNTER_MTRX(int event, int, double) override { iterations += event == kMtrxIteration; }
};

void BM_BicgstIteration(benchmark::State& state) {
  const int side = 64, n = side * side, MXJBD = 9;
  IArr2 LRN(MXJBD, n);
  IArr1 NLRN(n), ND(n);
  RArr2 CM(n, MXJBD);
  // node-neighbour lists of the grid: the node itself and its 8 neighbours
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      const int r = j * side + i + 1;
      int k = 0;
      for (int dj = -1; dj <= 1; ++dj)
        for (int di = -1; di <= 1; ++di) {
          if (i + di < 0 || i + di >= side || j + dj < 0 || j + dj >= side) continue;
          LRN(++k, r) = r + dj * side + di;
          if (di == 0 && dj == 0) ND(r) = k;
        }
      NLRN(r) = k;
    }
  double K[4][4];
  bench::unit_square_element(1.5, -0.7, 0.1, K);
  for (int j = 0; j + 1 < side; ++j)
    for (int i = 0; i + 1 < side; ++i) {
      const int a = j * side + i + 1, nodes[4] = {a, a + 1, a + side + 1, a + side};
      for (int p = 0; p < 4; ++p)
        for (int q = 0; q < 4; ++q) {
          const int r = nodes[p];
          for (int k = 1; k <= NLRN(r); ++k)
            if (LRN(k, r) == nodes[q]) CM(r, k) += K[p][q];
        }
    }
  SolverWork work;
  work.allocate(n, MXJBD);
  NullBuf nb;
  std::ostream null(&nb);
  std::istringstream in;
  Console con(null, in);
  Scratch s;
  Unit print(1095, s.root / "print.txt");
  Counter counter;
  SolveSettings set;
  set.code = 2;
  set.iteration_limit = 100000;
  set.EPSG = 1e-10;
  std::int64_t iterations = 0;
  for (auto _ : state) {
    RArr1 RVCTR(n), RL(n), RI(n);
    for (int i = 1; i <= n; ++i) RVCTR(i) = 1.0 + 1e-3 * i;
    SystemArrays a{CM, RVCTR, RL, RI, LRN, NLRN, ND, n, 9, 0, 0, 0};
    SolverSinks sinks{con, print, counter};
    counter.iterations = 0;
    solve_system(Process::flow_steady, set, a, work, sinks);
    iterations += counter.iterations;
  }
  state.counters["per_iteration"] =
      benchmark::Counter(static_cast<double>(iterations),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["iterations"] = static_cast<double>(counter.iterations);
}

// Chemistry-table values: one in ten zero, the rest 10^U(-15, 3), one in
// twenty negative; fixed seed, so both sides of a comparison format the same.
std::vector<double> table_values(std::size_t n) {
  std::mt19937_64 gen(20240611);
  std::uniform_real_distribution<double> mag(-15.0, 3.0);
  std::uniform_int_distribution<int> pick(0, 19);
  std::vector<double> v(n);
  for (double& x : v) {
    const int c = pick(gen);
    x = c < 2 ? 0.0 : std::pow(10.0, mag(gen)) * (c == 2 ? -1.0 : 1.0);
  }
  return v;
}

void BM_FormatChemistryRow(benchmark::State& state) {
  const FortranFormat row("(1X,I4,5D11.3)");
  const std::size_t rows = 1024;
  const std::vector<double> v = table_values(rows * 5);
  std::size_t r = 0, bytes = 0;
  for (auto _ : state) {
    const double* x = &v[r * 5];
    const std::string line = row({static_cast<int>(r + 1), x[0], x[1], x[2], x[3], x[4]});
    bytes += line.size();
    benchmark::DoNotOptimize(line.data());
    r = (r + 1) % rows;
  }
  state.SetItemsProcessed(state.iterations() * 5);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// The same rows appended to one printout, as the chemistry printout writes
// them (the printout emptied every 1024 rows).
void BM_FormatChemistryRowAppend(benchmark::State& state) {
  const FortranFormat row("(1X,I4,5D11.3)");
  const std::size_t rows = 1024;
  const std::vector<double> v = table_values(rows * 5);
  std::string out;
  std::size_t r = 0, bytes = 0;
  for (auto _ : state) {
    if (r == 0) {
      bytes += out.size();
      out.clear();
    }
    const double* x = &v[r * 5];
    row.append(out, {static_cast<int>(r + 1), x[0], x[1], x[2], x[3], x[4]});
    out += '\n';
    benchmark::DoNotOptimize(out.data());
    r = (r + 1) % rows;
  }
  state.SetItemsProcessed(state.iterations() * 5);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes + out.size()));
}

void BM_FormatKineticLine(benchmark::State& state) {
  const FortranFormat line("(1X,4(I5,1P,D14.6))");
  const std::size_t lines = 1024;
  const std::vector<double> v = table_values(lines * 4);
  std::vector<FmtArg> items;
  std::size_t l = 0, bytes = 0;
  for (auto _ : state) {
    items.clear();
    for (int j = 0; j < 4; ++j) {
      items.emplace_back(static_cast<int>(4 * l + j + 1));
      items.emplace_back(v[4 * l + j]);
    }
    const std::string s = line(items);
    bytes += s.size();
    benchmark::DoNotOptimize(s.data());
    l = (l + 1) % lines;
  }
  state.SetItemsProcessed(state.iterations() * 4);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

}  // namespace

BENCHMARK(BM_OutputBinary)->Arg(64)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWrite)->Arg(64)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BicgstIteration)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatChemistryRow);
BENCHMARK(BM_FormatChemistryRowAppend);
BENCHMARK(BM_FormatKineticLine);

BENCHMARK_MAIN();
