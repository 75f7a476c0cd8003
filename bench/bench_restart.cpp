// Restart and chemistry without flow.
//
// BM_ExecuteRestart: the restart read-back of flow, heat and chemistry on
// n x n quadrilaterals (Geo check, Flow, EleVar, Heat and Chem files read
// into the buffers, then copied into the state), beside BM_RawReadRestart,
// which reads the same five files with one read each.  At most twice the raw
// read, linear in n^2.
//
// BM_InputChemwoflow: the flow field of a chemistry run without flow (Flow
// and EleVar files), beside BM_RawReadFlowField.
//
// BM_Lookup: the restart-file lookup among 10^5 names, beside BM_ListFolder,
// a plain listing of the same folder.  At most 1.5 times.
//
// BM_Emptying: emptying a tree of 10^4 files with three files held open,
// beside BM_PlainRemoval, which lists and removes the same files.  At most
// 1.5 times.
//
// BM_RestartTime: the replay of the step law, reported per pass.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/io.hpp"
#include "core/platform.hpp"
#include "output/restart.hpp"
#include "output/result_files.hpp"
#include "grid_mesh.hpp"
#include "setup/model.hpp"
#include "setup/state/time.hpp"
#include "setup/utilities.hpp"
#include "setup/step_law.hpp"

namespace {

using namespace qwm;
namespace fs = std::filesystem;

struct NullBuf : std::streambuf {
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

const char* const kFolders[] = {"Geo", "Flow", "EleVar", "Heat", "Chem"};

// Scratch folders in memory where the machine has /dev/shm.
struct Scratch {
  fs::path root;
  explicit Scratch(const std::string& tag) {
    const fs::path base =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    root = base / ("qwm-bench-restart-" + tag + "-" + std::to_string(::getpid()));
    for (const char* f : kFolders) fs::create_directories(root / "Output" / f);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// n x n quadrilaterals with flow, heat and a small chemistry (2 components,
// 3 species), written once as step 100, and the state arrays to restore.
struct RestartCase {
  NullBuf nb;
  std::ostream null{&nb};
  std::istringstream in;
  Model m{null, in};
  RArr2 RHO, TH, THPR, VXZ, T, C, S, P, CW, TP, TW, COLD, SOLD, POLD, CMINER, CP, CNUTP;
  RArr1 RHON, H, HW, HT, SATRNG, PROSTY_C, TR, TRP;
  IArr2 INDRS, ISCN;
  RArr3 FLUX;
  int nnp, nel;
  static constexpr int kNocm = 2, kNosp = 3;

  RestartCase(const Scratch& s, int n) {
    const int side = n + 1;
    nnp = side * side;
    nel = n * n;
    auto& d = m.dirs;
    d.OUTPUTDIR = s.root.string() + "/Output/";
    d.GEODIR = d.OUTPUTDIR + "Geo/";
    d.FLOWDIR = d.OUTPUTDIR + "Flow/";
    d.ELEVARDIR = d.OUTPUTDIR + "EleVar/";
    d.HEATDIR = d.OUTPUTDIR + "Heat/";
    d.CHEMDIR = d.OUTPUTDIR + "Chem/";
    d.GEONAME = "Output/Geo", d.FLOWNAME = "Output/Flow", d.ELEVARNAME = "Output/EleVar";
    d.HEATNAME = "Output/Heat", d.CHEMNAME = "Output/Chem";
    auto& g = m.gen;
    g.NNP = nnp, g.NEL = nel, g.NDIM = 2, g.NIEDIM = 5, g.NPEMAX = 4, g.MXLVP = 4;
    g.KMODF = 1, g.KMODT = 1, g.KMODC = 1;
    g.NOCM = kNocm, g.NOSP = kNosp, g.NRXN = 1, g.NOEQR = 1;
    bench::quad_grid_mesh(m, n);
    OutputGroupSizes z;
    z.NNP = nnp, z.NEL = nel, z.NDIM = 2, z.MXLVP = 4, z.NOCM = kNocm, z.NOSP = kNosp;
    ALLOC_FLOW_VAR_MAIN(m.output_copies.flow, z);
    ALLOC_SUBFLOW_VAR_MAIN(m.output_copies.subflow, z);
    ALLOC_TMPTR_VAR_MAIN(m.output_copies.thermal, z);
    ALLOC_CHEM_VAR_MAIN(m.output_copies.chem, z);
    for (int k = 1; k <= kNosp; ++k) m.output_copies.chem.SPECNAME(k) = std::string(30, 'A' + k);
    for (RArr2* a : {&RHO, &TH, &THPR}) a->allocate(4, nel);
    VXZ.allocate(nnp, 2);
    for (RArr1* a : {&RHON, &H, &HW, &HT, &SATRNG, &PROSTY_C, &TR, &TRP}) a->allocate(nnp);
    for (RArr2* a : {&T, &C, &S, &P, &TP, &TW, &COLD, &SOLD, &POLD}) a->allocate(nnp, kNocm);
    for (RArr2* a : {&CW, &CMINER, &CP}) a->allocate(nnp, kNosp);
    CNUTP.allocate(kNosp, nnp);
    ISCN.allocate(kNosp, 5);
    INDRS.allocate(1, 3);
    for (int i = 1; i <= nnp; ++i) H(i) = -0.5 * i, TR(i) = 280.0 + 1e-3 * i;
    g.ITIMEG = 100;
    g.TIMEG = 86400.0;
    g.KBINOUT = 5;
    OUTPUT_BINARY(
        m, {RHO, RHON, VXZ, H, HT, TH, THPR, SATRNG, PROSTY_C, INDRS, TR, T, C, S, P, CW, FLUX}, 0);
    m.restart.IRSTRT = 1;
    m.restart.RESTART_FILENAME = g.BINOUT_FILENAME;
    for (int k = 0; k < 3; ++k) m.run_records.K_BINARY_INPUT[k] = 1;
  }

  void restart() {
    EXECUTE_RESTART(m, nnp, nel, 1, kNocm, kNosp, H, HW, HT, VXZ, TH, THPR, INDRS, TR, TRP, ISCN, T,
                    TP, TW, COLD, SOLD, POLD, C, S, P, CW, CMINER, CP, CNUTP);
  }
  fs::path file(const char* folder) const {
    return fs::path(m.dirs.OUTPUTDIR) / folder / m.restart.RESTART_FILENAME;
  }
};

// A buffer that holds the largest of the files.
std::vector<char> buffer_for(const std::vector<fs::path>& files) {
  std::uintmax_t n = 0;
  for (const auto& p : files) n = std::max(n, fs::file_size(p));
  return std::vector<char>(n);
}

// Reads each file whole with one read into one buffer.
std::int64_t raw_read(const std::vector<fs::path>& files, std::vector<char>& buf) {
  std::int64_t total = 0;
  for (const auto& p : files) {
    const auto size = static_cast<std::streamsize>(fs::file_size(p));
    std::ifstream in(p, std::ios::binary);
    in.read(buf.data(), size);
    total += size;
  }
  return total;
}

void BM_ExecuteRestart(benchmark::State& state) {
  Scratch s("exec");
  RestartCase c(s, static_cast<int>(state.range(0)));
  for (auto _ : state) c.restart();
  std::int64_t bytes = 0;
  for (const char* f : kFolders) bytes += static_cast<std::int64_t>(fs::file_size(c.file(f)));
  state.SetBytesProcessed(bytes * state.iterations());
}

void BM_RawReadRestart(benchmark::State& state) {
  Scratch s("raw");
  RestartCase c(s, static_cast<int>(state.range(0)));
  std::vector<fs::path> files;
  for (const char* f : kFolders) files.push_back(c.file(f));
  std::vector<char> buf = buffer_for(files);
  std::int64_t bytes = 0;
  for (auto _ : state) bytes = raw_read(files, buf);
  state.SetBytesProcessed(bytes * state.iterations());
}

void BM_InputChemwoflow(benchmark::State& state) {
  Scratch s("cwof");
  RestartCase c(s, static_cast<int>(state.range(0)));
  c.m.gen.KMODF = 0;
  for (auto _ : state) INPUT_CHEMWOFLOW(c.m, c.nnp, c.nel, c.RHO, c.VXZ, c.TH, c.H);
  const std::int64_t bytes =
      static_cast<std::int64_t>(fs::file_size(c.file("Flow")) + fs::file_size(c.file("EleVar")));
  state.SetBytesProcessed(bytes * state.iterations());
}

void BM_RawReadFlowField(benchmark::State& state) {
  Scratch s("rawf");
  RestartCase c(s, static_cast<int>(state.range(0)));
  const std::vector<fs::path> files = {c.file("Flow"), c.file("EleVar")};
  std::vector<char> buf = buffer_for(files);
  std::int64_t bytes = 0;
  for (auto _ : state) bytes = raw_read(files, buf);
  state.SetBytesProcessed(bytes * state.iterations());
}

// A Geo folder of count result names, one of them of step 77777.
struct ManyNames {
  Scratch s{"names"};
  NullBuf nb;
  std::ostream null{&nb};
  std::istringstream in;
  Model m{null, in};
  explicit ManyNames(int count) {
    m.dirs.GEODIR = (s.root / "Output/Geo").string() + "/";
    m.dirs.GEONAME = "Output/Geo";
    for (int k = 1; k <= count; ++k)
      std::ofstream(m.dirs.GEODIR + result_file_name(k, '_', 0.5 * k));
    m.run_records.ISTEP_RESTART = 77777;
  }
};

void BM_Lookup(benchmark::State& state) {
  ManyNames d(static_cast<int>(state.range(0)));
  for (auto _ : state) GET_TIMESTEP_FILENAME(d.m);
  state.SetItemsProcessed(state.range(0) * state.iterations());
}

void BM_ListFolder(benchmark::State& state) {
  ManyNames d(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(d.m.dirs.GEODIR))
      n += e.path().filename().native().size();
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.range(0) * state.iterations());
}

// A tree of count files in ten folders, three of them held open.
struct Tree {
  Scratch s{"tree"};
  std::vector<fs::path> open;
  std::vector<std::ofstream> held;
  int count;
  explicit Tree(int n) : count(n) {
    for (int k = 0; k < 3; ++k) {
      open.push_back(s.root / "Output" / ("printout" + std::to_string(k) + ".out"));
      held.emplace_back(open.back());
      held.back() << "line " << k << '\n';
      held.back().flush();
    }
  }
  void fill() const {
    for (int k = 0; k < count; ++k) {
      const fs::path dir = s.root / "Output" / kFolders[k % 5] / std::to_string(k % 2);
      fs::create_directories(dir);
      std::ofstream(dir / (std::to_string(k) + ".dat")) << 'x';
    }
  }
};

void BM_Emptying(benchmark::State& state) {
  Tree t(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    t.fill();
    state.ResumeTiming();
    delete_files_below(t.s.root / "Output", t.open);
  }
  state.SetItemsProcessed(state.range(0) * state.iterations());
}

void BM_PlainRemoval(benchmark::State& state) {
  Tree t(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    t.fill();
    state.ResumeTiming();
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(t.s.root / "Output");
         it != fs::recursive_directory_iterator(); ++it) {
      if (it->is_regular_file() && it->path().extension() == ".dat") fs::remove(it->path(), ec);
    }
  }
  state.SetItemsProcessed(state.range(0) * state.iterations());
}

void BM_RestartTime(benchmark::State& state) {
  NullBuf nb;
  std::ostream null(&nb);
  std::istringstream in;
  Model m(null, in);
  const int steps = static_cast<int>(state.range(0));
  m.gen.ITIMEG = steps;
  m.opt.NTI = steps + 1;
  RArr1 TDTCH(4);
  TDTCH(1) = 10.0, TDTCH(2) = 100.0, TDTCH(3) = 1000.0, TDTCH(4) = 1.0e99;
  m.state.time.TDTCH = TDTCH;
  m.opt.NDTCHG = 4;
  m.opt.CHNG = 0.01;
  m.opt.DELMAX = 5.0;
  m.setup_values.DELT0 = 1.0;
  for (auto _ : state) {
    double TIME = 1.0, DELT = 1.0;
    int K = 0;
    RESTART_TIME(m, TIME, DELT, K);
    benchmark::DoNotOptimize(TIME);
  }
  state.SetItemsProcessed(state.range(0) * state.iterations());
  state.counters["ns_per_pass"] =
      benchmark::Counter(static_cast<double>(state.range(0)) *
                             static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_ExecuteRestart)->RangeMultiplier(2)->Range(64, 512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawReadRestart)->RangeMultiplier(2)->Range(64, 512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InputChemwoflow)->RangeMultiplier(2)->Range(64, 512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawReadFlowField)->RangeMultiplier(2)->Range(64, 512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lookup)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListFolder)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Emptying)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainRemoval)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RestartTime)->RangeMultiplier(10)->Range(10, 100000);

}  // namespace

BENCHMARK_MAIN();
