// Reactive transport drivers on n x n unit quadrilaterals (n = 99, 316,
// 999: 1e4, 1e5, 1e6 nodes), every callee a silent fake, so that only the
// drivers' own work is timed:
//   BM_ChemitIteration: one coupling iteration of CHEMIT (iterative scheme,
//     10 components; the per-call work spread over the 20 iterations of a
//     call), against
//   BM_CopyLiveT: one copy of the live block of T (nodes x 10 components).
//   BM_ChemitKinetic: the same with 5 kinetic variables under Newton-Raphson
//     coupling, and BM_PrtylrSweep: the linearisation of those 5 variables at
//     every node alone (PRTYLR's share of an iteration).
//   BM_AcrdDt: ACRD_DT on one column, against BM_BareFq4Loop: the element
//     integrals alone (gather, FQ4_DTL, scatter).
//   BM_ChemitPaired: the CHEMIT call and the copies of the live T block timed
//     in alternation by the thread's CPU clock, 7 rounds: medians of the
//     per-node times and of the per-round ratio (fair under a varying load).
// Counters: allocs, the allocations in the timed loop; s_per_node, the
// time per node (and per coupling iteration for CHEMIT).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "allocation_count.hpp"
#include "cpu_timing.hpp"
#include "chemistry/drivers/drivers.hpp"
#include "chemistry/drivers/iteration.hpp"
#include "flow/assembly/flow_integrals.hpp"
#include "flow/velocity/velocity.hpp"
#include "grid_mesh.hpp"
#include "setup/model.hpp"
#include "setup/state/mesh.hpp"
#include "setup/state/work.hpp"

namespace {

using namespace qwm;

constexpr int kComponents = 10;

struct Grid {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  int nnp = 0;

  Grid(int n, int nokiv) {
    const int side = n + 1;
    nnp = side * side;
    auto& x = m.maxima;
    x.MAXNP = nnp;
    x.MAXEL = n * n;
    x.MXCMP = kComponents;
    x.MXKIV = 5;
    x.MXCKV = kComponents + 5;
    x.MXSPC = kComponents + 5;
    x.MXPRST = 2;
    m.gen.NDIM = 2;
    m.gen.NIEDIM = 5;
    m.gen.NPEMAX = 4;
    m.state.allocate(m.maxima, m.gen);
    ::bench::quad_grid_mesh(m, n);
    m.gen.NNP = nnp;
    m.gen.NEL = n * n;
    NODVA5(m, m.state.mesh.AUNIT);
    m.chem_counts.NOCM = kComponents;
    m.chem_counts.NOKIV = nokiv;
    m.chem_counts.NOSP = kComponents + nokiv;
    m.chem_counts.NORXN = 1;
    auto& o = m.opt;
    o.DELT = 0.5;
    // The solve leaves T as it is, so TW approaches it by 0.3 per iteration:
    // from a relative change of 2e-2 the loop ends in iteration 20.
    o.NITER = 40;
    o.OME = 0.7;
    o.TOLB = 1e-11;
    o.IDRNRL = 1;
    auto& c = m.state.chem;
    for (int K = 1; K <= kComponents + nokiv; ++K) c.INDTC(K) = 1;
    for (int KV = 1; KV <= nokiv; ++KV) c.NKRKV(KV) = 1;
    for (int K = 1; K <= kComponents + nokiv; ++K)
      for (int NP = 1; NP <= nnp; ++NP) {
        // changes of 1e-3 K, varied over the nodes by up to a factor 2
        c.T(NP, K) = 1.0 + 1e-3 * K * (1.5 + 0.5 * std::sin(0.37 * NP));
        c.TW(NP, K) = 1.0;
        c.TWK(NP, K) = 1.0 + 2e-3 * K;
        c.TP(NP, K) = c.COLD(NP, K) = 1.0;
      }
    for (int NP = 1; NP <= nnp; ++NP) {
      m.state.flow.THNR(NP) = 0.3;
      for (int KV = 1; KV <= nokiv; ++KV) {
        c.TRKIV(NP, KV) = -0.1;
        for (int J = 1; J <= kComponents + nokiv; ++J) c.RTE(KV, J, NP) = -0.01 * J;
      }
    }
    auto& s = m.chemistry_services;
    s.OCSPIT = [](Model&, const OcspitCall&) {};
    s.ASEMBL = [](Model&) {};
    s.TRANSP = [](Model&, double, int, int, int) {};
    m.executive_services.ITER_COUNTER_GEN = [](Model&, int, int, double, double) {};
  }
};

void report(benchmark::State& st, long long allocs, int nnp, double per) {
  st.counters["allocs"] = static_cast<double>(allocs);
  st.counters["s_per_node"] =
      benchmark::Counter(per * static_cast<double>(st.iterations()) * nnp,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void chemit(benchmark::State& st, int nokiv) {
  Grid g(static_cast<int>(st.range(0)), nokiv);
  DriverCall call;
  call.ITIME = 1;
  auto& TW = g.m.state.chem.TW;
  const RArr2 TW0 = TW;
  int ITER = 0;
  CHEMIT(g.m, call, ITER);  // first touch
  long long allocs = 0;
  for (auto _ : st) {
    st.PauseTiming();
    TW = TW0;
    const long long a0 = g_allocations;
    st.ResumeTiming();
    CHEMIT(g.m, call, ITER);
    benchmark::ClobberMemory();
    allocs += g_allocations - a0;
  }
  st.counters["iterations"] = ITER;
  // per coupling iteration
  report(st, allocs, g.nnp, static_cast<double>(ITER));
}

void BM_ChemitIteration(benchmark::State& st) { chemit(st, 0); }
void BM_ChemitKinetic(benchmark::State& st) { chemit(st, 5); }

void BM_CopyLiveT(benchmark::State& st) {
  Grid g(static_cast<int>(st.range(0)), 0);
  auto& c = g.m.state.chem;
  for (auto _ : st) {
    for (int K = 1; K <= kComponents; ++K)
      for (int NP = 1; NP <= g.nnp; ++NP) c.TW(NP, K) = c.T(NP, K);
    benchmark::ClobberMemory();
  }
  report(st, 0, g.nnp, 1.0);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

void BM_ChemitPaired(benchmark::State& st) {
  constexpr int kRounds = 7;
  Grid g(static_cast<int>(st.range(0)), 0);
  auto& c = g.m.state.chem;
  DriverCall call;
  call.ITIME = 1;
  const RArr2 TW0 = c.TW;
  int ITER = 0;
  CHEMIT(g.m, call, ITER);  // first touch
  std::vector<double> driver, copy, ratio;
  for (auto _ : st) {
    for (int r = 0; r < kRounds; ++r) {
      c.TW = TW0;
      double t0 = qwm::bench::thread_seconds();
      CHEMIT(g.m, call, ITER);
      benchmark::ClobberMemory();
      const double d = (qwm::bench::thread_seconds() - t0) / (static_cast<double>(ITER) * g.nnp);
      t0 = qwm::bench::thread_seconds();
      for (int i = 0; i < ITER; ++i) {  // as many copies as coupling iterations
        for (int K = 1; K <= kComponents; ++K)
          for (int NP = 1; NP <= g.nnp; ++NP) c.TW(NP, K) = c.T(NP, K);
        benchmark::ClobberMemory();
      }
      const double k = (qwm::bench::thread_seconds() - t0) / (static_cast<double>(ITER) * g.nnp);
      driver.push_back(d);
      copy.push_back(k);
      ratio.push_back(d / k);
    }
  }
  st.counters["iterations"] = ITER;
  st.counters["ns_per_node_iteration"] = 1e9 * median(driver);
  st.counters["ns_per_node_copy"] = 1e9 * median(copy);
  st.counters["ratio"] = median(ratio);
}

void BM_PrtylrSweep(benchmark::State& st) {
  Grid g(static_cast<int>(st.range(0)), 5);
  auto& c = g.m.state.chem;
  c.RHS.fill(0.0);  // first touch outside the timed loop
  c.ALHS.fill(0.0);
  const long long a0 = g_allocations;
  for (auto _ : st) {
    for (int NP = 1; NP <= g.nnp; ++NP) c.MOB(NP) = 0;
    for (int NP = 1; NP <= g.nnp; ++NP)
      for (int KV = 1; KV <= 5; ++KV)
        PRTYLR(KV, NP, c.TW, c.TWK, c.RTE, c.TRKIV, c.NKRKV, c.INDTC, kComponents, 5, 1, c.MOB,
               c.RHS, c.ALHS);
    benchmark::ClobberMemory();
  }
  report(st, g_allocations - a0, g.nnp, 1.0);
}

void BM_AcrdDt(benchmark::State& st) {
  Grid g(static_cast<int>(st.range(0)), 0);
  auto& c = g.m.state.chem;
  for (int NP = 1; NP <= g.nnp; ++NP) c.DTI(NP, 2) = 1.0 + 1e-6 * NP;
  const long long a0 = g_allocations;
  for (auto _ : st) {
    ACRD_DT(g.m, g.m.state.work.WWRK, g.m.state.mesh.AUNIT, column(c.DTI, 2));
    benchmark::ClobberMemory();
  }
  report(st, g_allocations - a0, g.nnp, 1.0);
}

void BM_BareFq4Loop(benchmark::State& st) {
  Grid g(static_cast<int>(st.range(0)), 0);
  auto& c = g.m.state.chem;
  auto& W = g.m.state.work.WWRK;
  const auto& XZ = g.m.geometry.XZ;
  const auto& IE = g.m.geometry.IE;
  const FlowElementOptions fo = flow_element_options(g.m);
  for (int NP = 1; NP <= g.nnp; ++NP) c.DTI(NP, 2) = 1.0 + 1e-6 * NP;
  for (auto _ : st) {
    for (int i = 1; i <= g.nnp; ++i) W(i) = 0.0;
    Vec4 XQ, ZQ, DTQ, RQ;
    for (int e = 1; e <= g.m.gen.NEL; ++e) {
      for (int j = 1; j <= 4; ++j) {
        const int n = IE(e, j);
        XQ(j) = XZ(n, 1);
        ZQ(j) = XZ(n, 2);
        DTQ(j) = 1.0 / c.DTI(n, 2);
      }
      FQ4_DTL(fo, RQ, DTQ, XQ, ZQ);
      for (int j = 1; j <= 4; ++j) W(IE(e, j)) += RQ(j);
    }
    benchmark::ClobberMemory();
  }
  report(st, 0, g.nnp, 1.0);
}

// The two passes of an iteration alone: the change measure and the
// relaxation of the 10 components.
void BM_MeasureOnly(benchmark::State& st) {
  Grid g(static_cast<int>(st.range(0)), 0);
  auto& c = g.m.state.chem;
  for (auto _ : st) {
    const Change ch = measure_change(g.m, {"CHEMIT", 1, 1}, c.T, c.TW, g.m.state.mesh.IB, g.nnp, 1,
                                     kComponents, &c.INDTC, -1.0);
    benchmark::DoNotOptimize(ch);
  }
  report(st, 0, g.nnp, 1.0);
}

void BM_RelaxOnly(benchmark::State& st) {
  Grid g(static_cast<int>(st.range(0)), 0);
  auto& c = g.m.state.chem;
  for (auto _ : st) {
    for (int K = 1; K <= kComponents; ++K) relax_column(c.TW, c.T, 0.7, g.nnp, K);
    benchmark::ClobberMemory();
  }
  report(st, 0, g.nnp, 1.0);
}

}  // namespace

BENCHMARK(BM_ChemitPaired)
    ->Arg(99)
    ->Arg(316)
    ->Arg(999)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChemitIteration)->Arg(99)->Arg(316)->Arg(999)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasureOnly)->Arg(99)->Arg(316)->Arg(999)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelaxOnly)->Arg(99)->Arg(316)->Arg(999)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyLiveT)->Arg(99)->Arg(316)->Arg(999)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChemitKinetic)->Arg(99)->Arg(316)->Arg(999)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrtylrSweep)->Arg(99)->Arg(316)->Arg(999)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AcrdDt)->Arg(99)->Arg(316)->Arg(999)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareFq4Loop)->Arg(99)->Arg(316)->Arg(999)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
