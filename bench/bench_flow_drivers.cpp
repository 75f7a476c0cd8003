// The shares of one steady Picard iteration on n x n quadrilaterals with a
// van Genuchten soil (node-neighbour storage, point iteration), per node:
// the fluid ratios (RHOMU0), the soil properties (SPROP), the assembly
// (FASEMB) and the whole iteration with the real assembly.  The iteration
// around a fake diagonal assembly (a trivial solve) gives the driver's own
// work: that call less RHOMU0 and twice SPROP (the cycle's end forms the
// soil properties of the new heads once more); the solve is the real
// iteration less the fake one and FASEMB.  BM_HYDROS_shares and
// BM_HYDROS_shares_flatness time the shares inside the call instead (the
// drivers' share clock), the latter with 32^2 and 256^2 in alternation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "allocation_count.hpp"
#include "cpu_timing.hpp"
#include "flow/assembly/flow_assembly.hpp"
#include "flow/boundary/flow_boundary.hpp"
#include "flow/drivers/flow_drivers.hpp"
#include "grid_mesh.hpp"
#include "setup/condition_counts.hpp"
#include "setup/flow_boundary_maxima.hpp"
#include "setup/model.hpp"
#include "setup/state/flow_boundary.hpp"
#include "setup/state/heat.hpp"
#include "setup/state/matrix.hpp"
#include "setup/state/mesh.hpp"

namespace {

using namespace qwm;

struct FlowGrid {
  std::vector<double> h0;  // the start heads
  // Back to the start heads, so that every timed call sees the same state.
  void restart() {
    for (int i = 1; i <= m.gen.NNP; ++i) {
      m.state.flow.H(i) = h0[static_cast<size_t>(i)];
      m.state.flow.HW(i) = h0[static_cast<size_t>(i)];
    }
  }
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};

  // `assembled`: the real FASEMB over full neighbour lists; otherwise a
  // fake diagonal system with one-slot lists.
  explicit FlowGrid(int n, bool assembled = false) {
    const int side = n + 1;
    auto& x = m.maxima;
    auto& b = x.flow_boundary;  // the flow boundary kinds' maxima
    x.MAXNP = side * side;
    x.MAXEL = n * n;
    x.MXJBD = 9;
    x.MXBW = 9;
    x.MXMAT = 1;
    x.MXPRPF = 11;
    x.MXPRPT = 8;
    x.MXSPP = 5;
    x.MXSPC = 1;
    x.MXCKV = 1;
    x.MXCMP = 1;
    x.MXKIV = 1;
    x.MXBNP = 4 * n;
    b.MXDNPF = side;  // the bottom row held
    b.MXDPRF = 1;
    b.MXDDPF = 2;
    m.gen.NDIM = 2;
    m.gen.NIEDIM = 5;
    m.gen.NPEMAX = 4;
    m.state.allocate(m.maxima, m.gen);
    ::bench::quad_grid_mesh(m, n);
    m.gen.NNP = side * side;
    m.gen.NEL = n * n;
    auto& f = m.state.flow;
    f.PROPF(3, 1) = 0.4;
    f.PROPF(10, 1) = 0.05;
    f.PROPF(4, 1) = f.PROPF(5, 1) = 1.0;
    f.PROPF(2, 1) = 1.0E-6;
    f.PROPF(7, 1) = 1000.0;
    f.PROPF(8, 1) = 1.0;
    f.KSP(1) = -5;
    m.opt.NSPPM = 4;
    f.SPP(3, 1, 1) = 2.0;  // n
    f.SPP(4, 1, 1) = 1.0;  // alpha
    m.opt.IQUAD = 0;
    m.opt.IQUARF = 0;
    m.opt.CNSTKR = 1.0E-9;
    for (int i = 1; i <= m.gen.NNP; ++i) {
      f.H(i) = -0.5 - 0.01 * (i % 97);
      f.HW(i) = f.H(i);
      m.state.heat.TR(i) = m.state.heat.TRO(i) = 293.0;
    }
    m.executive_services = silent_executive_services();
    if (assembled) {
      // Each node's neighbours in the grid (itself first).
      m.geometry.NJBD = 9;
      for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
          const int r = j * side + i + 1;
          int k = 0;
          m.state.mesh.LRN(++k, r) = r;
          m.state.mesh.ND(r) = 1;
          for (int dj = -1; dj <= 1; ++dj)
            for (int di = -1; di <= 1; ++di) {
              if ((di == 0 && dj == 0) || i + di < 0 || i + di > n || j + dj < 0 || j + dj > n)
                continue;
              m.state.mesh.LRN(++k, r) = r + dj * side + di;
            }
          m.state.mesh.NT(r) = k;
        }
      f.PROPF(1, 1) = 1.0E-4;
      m.opt.KGRAV = 1;
      m.tilt.CSFE = 1.0;
      m.executive_services.FASEMB = [](Model& mm, RArr2& C, RArr1& R) { FASEMB(mm, C, R); };
      // The bottom row at total head 0: saved rows and a Dirichlet step.
      SetupServices unused;
      register_flow_boundary_services(unused, m.executive_services);
      m.gen.NBNP = side;
      m.flow_condition_counts.NDNP = side;
      for (int k = 1; k <= side; ++k) {
        m.state.mesh.NPBB(k) = k;
        f.boundary.NPDBF(k) = k;
        f.boundary.IDTYPF(k) = 1;
      }
      f.boundary.HDB(1) = 0.0;
    } else {
      // one-slot neighbour lists: the fake system is diagonal
      m.geometry.NJBD = 1;
      for (int i = 1; i <= m.gen.NNP; ++i) {
        m.state.mesh.LRN(1, i) = i;
        m.state.mesh.NT(i) = 1;
        m.state.mesh.ND(i) = 1;
      }
      m.executive_services.FASEMB = [](Model& mm, RArr2& C, RArr1& R) {
        for (int i = 1; i <= mm.gen.NNP; ++i) {
          C(i, 1) = 1.0;
          R(i) = -1.0;
        }
      };
    }
    h0.resize(static_cast<size_t>(m.gen.NNP) + 1);
    for (int i = 1; i <= m.gen.NNP; ++i) h0[static_cast<size_t>(i)] = f.H(i);
    m.opt.IPNTSF = 1;
    m.opt.LGRNF = -1;
    m.opt.NCYLF = 1;
    m.opt.NITERF = 1;
    m.opt.NPITERF = 5;
    m.opt.OMEF = 0.5;
    m.opt.OMIF = 1.0;
    m.opt.TOLAF = 1.0E-6;
    m.fid.IUNIT_PRINT = 1095;  // the solvers' printout
    m.io.units.open(1095, "/dev/null", true);
  }
};

void per_node(benchmark::State& s, const Model& m) {
  s.counters["ns_per_node"] = benchmark::Counter(static_cast<double>(m.gen.NNP),
                                                 benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

void BM_RHOMU0(benchmark::State& s) {
  FlowGrid g(static_cast<int>(s.range(0)));
  auto& f = g.m.state.flow;
  for (auto _ : s) RHOMU0(g.m, 0, g.m.state.chem.C, f.HW, f.RHOM, f.AMUM, f.RHO);
  per_node(s, g.m);
}

void BM_SPROP(benchmark::State& s) {
  FlowGrid g(static_cast<int>(s.range(0)));
  auto& f = g.m.state.flow;
  RHOMU0(g.m, 0, g.m.state.chem.C, f.HW, f.RHOM, f.AMUM, f.RHO);
  for (auto _ : s) SPROP(g.m, f.HW);
  per_node(s, g.m);
}

// The assembly alone, on the point values of the first properties.
void BM_FASEMB(benchmark::State& s) {
  FlowGrid g(static_cast<int>(s.range(0)), true);
  auto& f = g.m.state.flow;
  RHOMU0(g.m, 0, g.m.state.chem.C, f.HW, f.RHOM, f.AMUM, f.RHO);
  SPROP(g.m, f.HW);
  for (auto _ : s) FASEMB(g.m, g.m.state.mat.CMATRX, g.m.state.mat.RVCTR);
  per_node(s, g.m);
}

// range(1): 1 the real assembly, 0 the fake diagonal one.
void BM_HYDROS_one_iteration(benchmark::State& s) {
  FlowGrid g(static_cast<int>(s.range(0)), s.range(1) != 0);
  int NDIAGF = 0;
  FlowSolveStore keep;                   // kept for the run, as the service tables do
  HYDROS(g.m, keep, 0, 0.0, 0, NDIAGF);  // first call: work storage sized
  const long long before = g_allocations;
  for (auto _ : s) HYDROS(g.m, keep, 0, 0.0, 0, NDIAGF);
  per_node(s, g.m);
  s.counters["allocations_per_iteration"] =
      static_cast<double>(g_allocations - before) / static_cast<double>(s.iterations());
}

// Allocations of iterations that write no report: the fake diagonal system
// converges at its second iteration, so no solver or driver warning is
// formatted (the one-iteration calls above end unconverged and format their
// warnings, which allocate as text output does).
void BM_HYDROS_converging(benchmark::State& s) {
  FlowGrid g(static_cast<int>(s.range(0)));
  g.m.opt.NITERF = 5;
  g.m.opt.OMEF = 1.0;  // the second iteration repeats the first solve
  int NDIAGF = 0;
  FlowSolveStore keep;
  HYDROS(g.m, keep, 0, 0.0, 0, NDIAGF);
  const long long before = g_allocations;
  for (auto _ : s) HYDROS(g.m, keep, 0, 0.0, 0, NDIAGF);
  per_node(s, g.m);
  s.counters["allocations_per_call"] =
      static_cast<double>(g_allocations - before) / static_cast<double>(s.iterations());
}

// The shares of one steady iteration with the real assembly, boundary
// conditions and point-iteration solve, timed inside the call (thread CPU
// time): properties (RHOMU0 + SPROP), assembly, boundary (saved rows and the
// Dirichlet step), solve, cycle end (SPROP of the new heads; the velocities
// are a silent stand-in here) and the driver's own work (start values,
// measure, relaxation, test, reports).  Per node, summed over the
// benchmark's iterations; own_share is the driver's own work over the
// iteration without the solve.
void BM_HYDROS_shares(benchmark::State& s) {
  FlowGrid g(static_cast<int>(s.range(0)), true);
  int NDIAGF = 0;
  FlowSolveStore keep;
  HYDROS(g.m, keep, 0, 0.0, 0, NDIAGF);
  FlowShareTimes t;
  t.clock = qwm::bench::thread_seconds;
  keep.shares = &t;
  for (auto _ : s) {
    g.restart();
    HYDROS(g.m, keep, 0, 0.0, 0, NDIAGF);
  }
  const double per = 1.0E9 / (static_cast<double>(s.iterations()) * g.m.gen.NNP);
  s.counters["properties_ns"] = t.properties * per;
  s.counters["assembly_ns"] = t.assembly * per;
  s.counters["boundary_ns"] = t.boundary * per;
  s.counters["solve_ns"] = t.solve * per;
  s.counters["cycle_end_ns"] = t.cycle_end * per;
  s.counters["own_ns"] = t.own * per;
  const double without_solve = t.properties + t.assembly + t.boundary + t.cycle_end + t.own;
  s.counters["own_share"] = t.own / without_solve;
}

// Flatness of the shares: 32^2 and 256^2 in alternation within one run
// (rounds of about 0.2 s CPU each), the median per node of each share over
// the rounds and its ratio 256^2 / 32^2; "rest" is what is neither
// properties, assembly nor solve (boundary, cycle end and the driver's own
// work), summed per round.
void BM_HYDROS_shares_flatness(benchmark::State& s) {
  constexpr int kRounds = 7;
  const int sizes[2] = {32, 256};
  std::unique_ptr<FlowGrid> grids[2] = {std::make_unique<FlowGrid>(32, true),
                                        std::make_unique<FlowGrid>(256, true)};
  FlowSolveStore keep[2];
  int NDIAGF = 0;
  for (int k = 0; k < 2; ++k) HYDROS(grids[k]->m, keep[k], 0, 0.0, 0, NDIAGF);
  // per size, per share, per round: ns per node
  static constexpr double FlowShareTimes::*kShares[] = {
      &FlowShareTimes::properties, &FlowShareTimes::assembly,  &FlowShareTimes::boundary,
      &FlowShareTimes::solve,      &FlowShareTimes::cycle_end, &FlowShareTimes::own};
  static constexpr const char* kNames[] = {"properties", "assembly",  "boundary",
                                           "solve",      "cycle_end", "own"};
  std::vector<double> v[2][6], rest[2], own_share[2];
  for (auto _ : s) {
    for (int r = 0; r < kRounds; ++r)
      for (int k = 0; k < 2; ++k) {
        FlowShareTimes t;
        t.clock = qwm::bench::thread_seconds;
        keep[k].shares = &t;
        const int calls = sizes[k] == 32 ? 256 : 4;  // the same nodes per round
        for (int c = 0; c < calls; ++c) {
          grids[k]->restart();
          HYDROS(grids[k]->m, keep[k], 0, 0.0, 0, NDIAGF);
        }
        keep[k].shares = nullptr;
        const double per = 1.0E9 / (static_cast<double>(calls) * grids[k]->m.gen.NNP);
        for (int q = 0; q < 6; ++q) v[k][q].push_back(t.*kShares[q] * per);
        rest[k].push_back((t.boundary + t.cycle_end + t.own) * per);
        own_share[k].push_back(t.own /
                               (t.properties + t.assembly + t.boundary + t.cycle_end + t.own));
      }
  }
  auto median = [](std::vector<double> x) {
    std::sort(x.begin(), x.end());
    return x[x.size() / 2];
  };
  for (int q = 0; q < 6; ++q) {
    const double a = median(v[0][q]), b = median(v[1][q]);
    s.counters[std::string(kNames[q]) + "_32"] = a;
    s.counters[std::string(kNames[q]) + "_256"] = b;
    s.counters[std::string(kNames[q]) + "_ratio"] = b / a;
  }
  s.counters["rest_32"] = median(rest[0]);
  s.counters["rest_256"] = median(rest[1]);
  s.counters["rest_ratio"] = median(rest[1]) / median(rest[0]);
  s.counters["own_share_32"] = median(own_share[0]);
  s.counters["own_share_256"] = median(own_share[1]);
}

}  // namespace

BENCHMARK(BM_HYDROS_shares_flatness)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HYDROS_shares)
    ->RangeMultiplier(2)
    ->Range(32, 256)
    ->Repetitions(3)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HYDROS_converging)->Arg(32)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RHOMU0)->RangeMultiplier(2)->Range(32, 256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SPROP)->RangeMultiplier(2)->Range(32, 256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FASEMB)->RangeMultiplier(2)->Range(32, 256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HYDROS_one_iteration)
    ->ArgsProduct({{32, 64, 128, 256}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
