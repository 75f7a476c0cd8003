// The cost of the inflow paths' fixed point (paths that leave through a
// variable inflow side take the side's new values, solved per step):
//   BM_HeatInflowStrip/cells/courant/ILEBF: transient heat steps of the
//     third-type column (L 60, v 1, D 1.5, W 1, lumped nodal rule, IDTI 0;
//     finite-element or Eulerian inflow rows) in process; time per step and
//     solves per step (the passes of the inflow fixed point).
//   BM_TransportInflowRun/case: whole qwm runs of the transport column (60 and 240 cells, Courant
//     2, both editions; 60 cells also with the tracked times kept, IDTI 1,
//     and at Courant 0.5 and 1.5)
//     and of the oblique plane (quadrilaterals, special edition; with
//     Eulerian inflow rows at Courant 1 both editions): time per
//     step and solves per step, the latter read from the
//     iteration counts of the printout ("ITER =" of each step's table).
// QWM_SOURCE_DIR names the source tree (the common case files), and
// QWM_BENCH_BINARY the qwm to run: once this build's, once another's (a
// build before the change) for the before and after figures; the heat
// strip needs this file built in the other tree.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "heat/heat_fixture.hpp"
#include "inflow_strip_decks.hpp"
#include "tracking/tracking.hpp"
#include "setup/state/heat.hpp"

namespace {

using namespace qwm;
using namespace qwm::testing;
namespace fs = std::filesystem;

fs::path source_dir() {
  const char* d = std::getenv("QWM_SOURCE_DIR");
  return d != nullptr ? fs::path(d) : fs::current_path();
}

void BM_HeatInflowStrip(benchmark::State& state) {
  const int cells = static_cast<int>(state.range(0));
  const double courant = static_cast<double>(state.range(1));
  const int ILEBF = static_cast<int>(state.range(2));
  const int steps = 20;
  double seconds = 0.0;
  long solves = 0;
  for (auto _ : state) {
    state.PauseTiming();
    HeatFixture f(cells, Strip::quads, 0.0, 60.0, 1.0, 1.5);
    auto& o = f.m.opt;
    o.LGRNT = 1;
    o.KSS = 1;
    o.W = 1.0;
    o.WV = 0.5;
    o.IDTI = 0;
    o.IQUAD = 11;
    o.TRKPT = 2;
    o.ILEBF = ILEBF;
    o.DELT = courant * f.h;
    f.m.state.heat.PROPT(5, 1) = f.m.state.heat.PROPT(6, 1) = 1.5;
    f.m.addon.nsexw.NSEXW(1) = f.m.addon.nsexw.NSEXW(2) = 2;
    ADVWRK(f.m, 2);
    f.variable_side(1, 1, 1.0);
    f.variable_side(f.ncol, 1, 1.0);
    auto& h = f.m.state.heat;
    for (int i = 1; i <= f.m.gen.NNP; ++i) h.TR(i) = h.TRP(i) = 0.0;
    HeatRun r(f);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    for (int s = 0; s < steps; ++s) {
      r.step();
      solves += f.m.heat_step_solves;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  const double total = static_cast<double>(state.iterations()) * steps;
  state.counters["us_per_step"] = 1e6 * seconds / total;
  state.counters["solves_per_step"] = static_cast<double>(solves) / total;
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One whole run of the given files in a fresh folder: the wall time, and the
// mean of the printed iteration counts.
struct RunFigures {
  double seconds = 0.0, solves = 0.0;
  bool ok = false;
};
RunFigures whole_run(const std::string& mesh_text, const std::string& deck,
                     const std::string& limits_text) {
  const fs::path src = source_dir();
  const fs::path common = src / "tests/cases/transport_column/common";
  char tmpl[] = "/tmp/qwm-bench-XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  for (const char* f : {"FILID.I", "FILNAM.I", "gmech.inp"}) fs::copy(common / f, dir / f);
  fs::copy(src / "tests/cases/transport_inlet/le_variable/input/QWM_module_setup.dat",
           dir / "QWM_module_setup.dat");
  std::ofstream(dir / "qwm.mxa") << limits_text;
  std::ofstream(dir / "mesh.dat") << mesh_text;
  std::ofstream(dir / "general.inp") << deck;
  const char* exe = std::getenv("QWM_BENCH_BINARY") ? std::getenv("QWM_BENCH_BINARY") : "qwm";
  const std::string cmd = std::string("\"") + exe + "\" \"" + dir.string() + "\" > \"" +
                          (dir / "console.out").string() + "\" 2>&1 < /dev/null";
  RunFigures r;
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = std::system(cmd.c_str());
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.ok = WIFEXITED(rc) && WEXITSTATUS(rc) == 0;
  // "*** ITIME =   25 ITER =   3" once per printed table: one table per
  // step and chemical (the same count repeated on its pages).
  const std::string out = read_all(dir / "Output/Original/qwm.out");
  int last_step = -1, tables = 0;
  double sum = 0.0;
  for (std::size_t at = out.find("ITIME ="); at != std::string::npos;
       at = out.find("ITIME =", at + 1)) {
    int step = 0, iter = 0;
    if (std::sscanf(out.c_str() + at, "ITIME = %d ITER = %d", &step, &iter) != 2) continue;
    if (step == last_step) continue;
    last_step = step;
    sum += iter;
    ++tables;
  }
  r.solves = tables > 0 ? sum / tables : 0.0;
  fs::remove_all(dir);
  return r;
}

// Cases: 0/1 the column of 60 cells (special edition / full network),
// 2/3 of 240 cells, 4 the oblique plane of quadrilaterals, 5/6 the column of
// 60 cells with IDTI 1 (special edition / full network), 7/8 the column of 60
// cells at Courant 0.5 / 1.5 (special edition), 9/10 the column of 60 cells
// with Eulerian inflow rows (ILEBF 1; special edition / full network), 11/12
// the oblique plane of quadrilaterals with Eulerian inflow rows at Courant 1
// (special edition / full network).
void BM_TransportInflowRun(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const fs::path common = source_dir() / "tests/cases/transport_column/common";
  const std::string lim0 = read_all(common / "qwm.mxa");
  std::string mesh_text, deck, lim;
  int steps = 0;
  if (which != 4 && which < 11) {
    InletStrip s;
    s.cells = which == 2 || which == 3 ? 240 : 60;
    s.ILEBF = which >= 9 ? 1 : 0;
    s.length = 60.0;
    s.D = 1.5;
    s.courant = which == 7 ? 0.5 : (which == 8 ? 1.5 : 2.0);
    s.W = 1.0;
    s.IQUAD = 11;
    s.IOPQWM = (which < 4 ? which % 2 == 0 : which != 6 && which != 10) ? 1 : 0;
    s.IDTI = which == 5 || which == 6 ? 1 : 0;
    s.steps = static_cast<int>(std::lround(24.0 / s.delt()));
    for (int k = 1; k <= s.steps; ++k) s.saved.push_back(k);
    mesh_text = mesh(s);
    deck = general_deck(s);
    lim = limits(s, lim0);
    steps = s.steps;
  } else {
    Plane p;
    InletStrip s = plane_settings(p, which == 12 ? 0 : 1);
    if (which >= 11) {
      s.ILEBF = 1;
      s.courant = 1.0;
    }
    mesh_text = plane_mesh(p);
    deck = plane_deck(p, s);
    lim = plane_limits(p, lim0);
    steps = s.steps;
  }
  double seconds = 0.0, solves = 0.0;
  for (auto _ : state) {
    const RunFigures r = whole_run(mesh_text, deck, lim);
    if (!r.ok) state.SkipWithError("the run did not end normally");
    seconds += r.seconds;
    solves = r.solves;
  }
  state.counters["ms_per_step"] = 1e3 * seconds / (static_cast<double>(state.iterations()) * steps);
  state.counters["solves_per_step"] = solves;
}

}  // namespace

BENCHMARK(BM_HeatInflowStrip)
    ->ArgsProduct({{60}, {1, 2, 5}, {0, 1}})
    ->Args({240, 2, 0})
    ->Args({240, 2, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransportInflowRun)->DenseRange(0, 12)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
