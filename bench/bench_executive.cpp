// The executive's own work per time step with drivers that do nothing:
// previous-level copies, the coupling measures and relaxation, DTHDT, DHDT,
// CNSLDA, the end-of-step copies and the profile evaluations, on square grids
// of 10^4 to 10^6 nodes; compared with one plain copy of the arrays a step
// writes, in the same run.  Also DISPC per element beside the built Q4T.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <sstream>

#include <time.h>

#include "executive/executive.hpp"
#include "quadrature/heat_q4.hpp"
#include "quadrature/sample_elements.hpp"
#include "q4t_yardstick.hpp"
#include "allocation_count.hpp"
#include "cpu_timing.hpp"
#include "setup/condition_counts.hpp"
#include "setup/flow_boundary_maxima.hpp"
#include "setup/state/flow_boundary.hpp"
#include "setup/state/heat.hpp"
#include "setup/state/time.hpp"
#include "setup/state/work.hpp"

namespace {

using namespace qwm;

constexpr int kSteps = 4;

// A side x side grid of quadrilaterals, flow, heat and chemistry (2
// components, 1 kinetic variable, 3 species) coupled and transient, two
// coupling passes per step, one Dirichlet profile of each of flow and heat.
struct Run {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  ExecutiveState x;

  explicit Run(int side) {
    auto& mx = m.maxima;
    auto& b = mx.flow_boundary;  // the flow boundary kinds' maxima
    const int nnp = side * side, nel = (side - 1) * (side - 1);
    mx.MAXNP = nnp;
    mx.MAXEL = nel;
    mx.MXJBD = mx.MXKBD = mx.MXBW = 1;
    mx.MXBNP = mx.MXBES = 1;
    mx.MXMAT = 1;
    mx.MXPRP = 10;
    mx.MXPRPF = mx.MXPRPT = 1;
    mx.MXPRST = kSteps + 1;
    mx.MXDTCH = 2;
    mx.MXCMP = 2;
    mx.MXKIV = 1;
    mx.MXCKV = 3;
    mx.MXSPC = 3;
    mx.MXSPM = 1;
    b.MXDNPF = b.MXDPRF = b.MXDDPF = 2;
    mx.MXDNPT = mx.MXDPRT = mx.MXDDPT = 2;
    m.gen.NDIM = 2;
    m.gen.NIEDIM = 5;
    m.gen.NPEMAX = 4;
    m.state.allocate(mx, m.gen);
    auto& g = m.gen;
    g.NNP = nnp;
    g.NEL = nel;
    g.KMODF = g.KMODC = g.KMODT = 1;
    g.NOCM = 2;
    g.NOKIV = 1;
    g.NOSP = 3;
    auto& o = m.opt;
    o.KSSF = o.KSS = 1;
    o.NTIF = o.NTI = kSteps;
    o.NITFTS_TRANSIENT = 2;
    o.OMEFT_TRANSIENT = 0.5;
    o.DELT = 1.0;
    o.DELMAX = 1.0;
    o.W = 1.0;
    o.TMAX = 1.0E99;
    o.NDTCHG = 1;
    m.state.time.TDTCH(1) = 1.0E99;
    m.setup_values.DELT0 = 1.0;
    m.geometry.XZ.allocate(nnp, 2);
    m.geometry.IE.allocate(nel, 5);
    int e = 0;
    for (int j = 0; j + 1 < side; ++j)
      for (int i = 0; i + 1 < side; ++i) {
        const int a = j * side + i + 1;
        ++e;
        m.geometry.IE(e, 1) = a;
        m.geometry.IE(e, 2) = a + 1;
        m.geometry.IE(e, 3) = a + 1 + side;
        m.geometry.IE(e, 4) = a + side;
        m.geometry.IE(e, 5) = 1;
      }
    auto& f = m.state.flow;
    for (int i = 1; i <= nnp; ++i) {
      f.H(i) = -1.0 - 1.0E-3 * i;
      f.FI(i) = 0.4;
      f.THNR(i) = 0.3;
      f.VXZ(i, 1) = 1.0E-3;
      for (int k = 1; k <= 3; ++k) m.state.chem.T(i, k) = 1.0 + k;
    }
    f.TH.fill(0.3);
    f.THPR.fill(0.3);
    m.state.chem.PROP(1, 1) = 1.0;
    m.state.chem.PROP(2, 1) = 0.1;
    m.flow_condition_counts.NDNP = m.flow_condition_counts.NDPR = 1;
    m.flow_condition_counts.NDDP = 2;
    f.boundary.THDBF(2, 1) = 100.0;
    f.boundary.NPDBF(1) = f.boundary.IDTYPF(1) = 1;
    m.heat_condition_counts.NDNPT = m.heat_condition_counts.NDPRT = 1;
    m.heat_condition_counts.NDDPT = 2;
    m.state.heat.TTDBF(2, 1) = 100.0;
    m.state.heat.NPDBT(1) = m.state.heat.IDTYPT(1) = 1;
    m.executive_services = silent_executive_services();
    x.enter(m);
  }

  void steps() {
    m.gen.ITIMEG = 0;
    m.opt.DELT = 1.0;
    executive::transient_phase(m, x);
  }

  // One plain copy of every array a step writes.
  void one_copy() {
    auto& f = m.state.flow;
    auto& c = m.state.chem;
    auto& h = m.state.heat;
    const int nnp = m.gen.NNP, nel = m.gen.NEL, nv = 3;
    auto cp1 = [](RArr1& d, const RArr1& s, int n) {
      for (int i = 1; i <= n; ++i) d(i) = s(i);
    };
    auto cp2 = [](auto& d, const auto& s, int n1, int n2) {
      for (int j = 1; j <= n2; ++j)
        for (int i = 1; i <= n1; ++i) d(i, j) = s(i, j);
    };
    cp1(f.HP, f.H, nnp);
    cp1(f.HWK, f.H, nnp);
    cp1(f.DHDT, f.H, nnp);
    cp1(f.RHONP, f.RHON, nnp);
    cp1(m.state.work.CNSLDA, f.H, nnp);
    cp1(h.TRP, h.TR, nnp);
    cp2(f.VXZP, f.VXZ, nnp, 2);
    cp2(h.VTRKTP, h.VTRKT, nnp, 2);
    cp2(f.THP, f.TH, 4, nel);
    cp2(x.THPRP, f.THPR, 4, nel);
    cp2(f.RHOP, f.RHO, 4, nel);
    cp2(f.DTHDT, f.TH, 4, nel);
    for (auto* d : {&c.TWK, &c.CWK, &c.SOLDP, &c.POLDP, &c.SOLD, &c.POLD, &c.TP, &c.COLD})
      cp2(*d, c.T, nnp, nv);
    cp2(c.TRKIVP, c.TRKIV, nnp, 1);
    cp2(c.CP, c.CW, nnp, 3);
    cp2(c.CNUTP, c.CNUT, 3, nnp);
    benchmark::ClobberMemory();
  }
};

std::unique_ptr<Run>& run_of(int side) {
  static std::unique_ptr<Run> r;
  static int have = 0;
  if (have != side) {
    r.reset();
    r = std::make_unique<Run>(side);
    have = side;
  }
  return r;
}

void BM_ExecutiveStep(benchmark::State& state) {
  auto& r = *run_of(static_cast<int>(state.range(0)));
  // A first run touches the zero-handed pages of every array: paid once per
  // run, not per step, so it is left out.
  r.steps();
  const long long before = g_allocations;
  for (auto _ : state) r.steps();
  state.counters["allocations"] = static_cast<double>(g_allocations - before);
  // The executive's own share: the step without its DISPC calls (one per
  // coupling pass), against one plain copy of the arrays a step writes.  The
  // three are timed in alternation (the same load for each) and the fastest
  // pass of each kept.
  auto& m = r.m;
  double pair_step = 1.0E99, dispc_s = 1.0E99, copy_s = 1.0E99;
  const int passes = m.gen.NNP >= 1000000 ? 5 : 9;
  for (int k = 0; k < passes; ++k) {
    double t0 = qwm::bench::thread_seconds();
    r.steps();
    pair_step = std::min(pair_step, qwm::bench::thread_seconds() - t0);
    // DISPC with the run's own weight, mode and quadrature, as the step calls it.
    t0 = qwm::bench::thread_seconds();
    DISPC(m.state.flow.VXZ, m.state.flow.VXZP, m.state.flow.THPR, r.x.THPRP, m.state.chem.PROP,
          m.opt.W, m.opt.KSS, m.state.chem.AKDC, m.geometry.IE, m.gen.NEL, m.opt.IQUAD);
    dispc_s = std::min(dispc_s, qwm::bench::thread_seconds() - t0);
    t0 = qwm::bench::thread_seconds();
    r.one_copy();
    copy_s = std::min(copy_s, qwm::bench::thread_seconds() - t0);
  }
  const double own = pair_step / kSteps - m.opt.NITFTS_TRANSIENT * dispc_s;
  state.counters["own_ns_per_node_step"] = own / m.gen.NNP * 1e9;
  state.counters["own_over_one_copy"] = own / copy_s;
  state.counters["dispc_over_step"] = m.opt.NITFTS_TRANSIENT * dispc_s / (pair_step / kSteps);
  state.SetItemsProcessed(state.iterations() * kSteps * r.m.gen.NNP);
  state.counters["ns_per_node_step"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kSteps * r.m.gen.NNP,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_OneCopy(benchmark::State& state) {
  auto& r = *run_of(static_cast<int>(state.range(0)));
  for (auto _ : state) r.one_copy();
  state.SetItemsProcessed(state.iterations() * r.m.gen.NNP);
  state.counters["ns_per_node"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * r.m.gen.NNP,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DISPC(benchmark::State& state) {
  auto& r = *run_of(static_cast<int>(state.range(0)));
  auto& m = r.m;
  for (auto _ : state) {
    DISPC(m.state.flow.VXZ, m.state.flow.VXZP, m.state.flow.THPR, r.x.THPRP, m.state.chem.PROP, 1.0,
          1, m.state.chem.AKDC, m.geometry.IE, m.gen.NEL, 2);
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_element"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * m.gen.NEL,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Q4T(benchmark::State& state) {
  qwm::bench::time_q4t(state);
  state.counters["ns_per_element"] =
      benchmark::Counter(static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

// The order keeps one model alive at a time: each size is built once.
BENCHMARK(BM_ExecutiveStep)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneCopy)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DISPC)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExecutiveStep)->Arg(316)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneCopy)->Arg(316)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DISPC)->Arg(316)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExecutiveStep)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneCopy)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DISPC)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Q4T);

BENCHMARK_MAIN();
