// Heat assembly and solve on strips of quadrilaterals (one element high):
// TASEMB in both storages against the bare loop of Q4T calls over the same
// elements, TASEMB_LGRN, and the share of the solver in a steady solve per
// solver code.  Arguments: the node count.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "heat/heat_fixture.hpp"
#include "quadrature/heat_q4.hpp"

namespace {

using namespace qwm;
using namespace qwm::testing;

HeatFixture& strip(int nodes) {
  static std::map<int, std::unique_ptr<HeatFixture>> cache;
  auto& f = cache[nodes];
  if (!f) {
    f = std::make_unique<HeatFixture>(nodes / 2 - 1, Strip::quads, 0.0, 1.0, 1.0, 0.1);
    f->m.opt.KSS = 1;
    f->m.opt.W = 0.5;
    f->m.opt.DELT = 0.1;
    auto& fl = f->m.st.flow;
    for (int i = 1; i <= f->m.gen.NNP; ++i) f->m.st.chem.DTI(i, 1) = 10.0;
    DISPT(fl.VXZ, fl.VXZP, fl.TH, fl.THP, f->m.st.chem.PROP, f->m.st.heat.PROPT, 0.5, 1, fl.RHON,
          f->m.st.heat.AKTC, f->m.mesh.IE, f->m.gen.NEL, 0, 1.0);
  }
  return *f;
}

// The bare element loop: Q4T on every element's own coordinates.
void BM_Q4T_loop(benchmark::State& st) {
  HeatFixture& f = strip(static_cast<int>(st.range(0)));
  HeatSettings s = f.settings();
  QuadOptions opt = s.quad;
  HeatElementInput in;
  in.SPHTW = 1.0;
  for (int k = 1; k <= 4; ++k) {
    in.RCW(k) = 1.0;
    in.THK(k) = 0.3;
    in.RBCM(k) = 0.7;
    in.DLTQ(k) = 0.1;
    in.EFPORG(k) = 0.3;
    in.AKXG(k) = in.AKZG(k) = 0.1;
    in.VXQ(k) = 1.0;
  }
  HeatMatrices e;
  SideWeights w;
  const auto& IE = f.m.mesh.IE;
  const auto& XZ = f.m.mesh.XZ;
  for (auto _ : st) {
    for (int M = 1; M <= f.m.gen.NEL; ++M) {
      for (int k = 1; k <= 4; ++k) {
        in.XQ(k) = XZ(IE(M, k), 1);
        in.ZQ(k) = XZ(IE(M, k), 2);
      }
      Q4T(opt, w, in, e);
      benchmark::DoNotOptimize(e.QD(1, 1));
    }
  }
}

void BM_TASEMB(benchmark::State& st) {
  HeatFixture& f = strip(static_cast<int>(st.range(0)));
  f.m.opt.IPNTS = static_cast<int>(st.range(1));
  HeatSettings s = f.settings();
  HeatArrays a = f.arrays();
  for (auto _ : st) {
    TASEMB(s, a);
    benchmark::DoNotOptimize(f.m.st.mat.RVCTR(1));
  }
}

void BM_TASEMB_LGRN(benchmark::State& st) {
  HeatFixture& f = strip(static_cast<int>(st.range(0)));
  f.m.opt.LGRNT = 1;
  HeatSettings s = f.settings();
  HeatArrays a = f.arrays();
  for (auto _ : st) {
    TASEMB_LGRN(s, a);
    benchmark::DoNotOptimize(f.m.st.chem.RLGRNP(1, 1, 1));
  }
  f.m.opt.LGRNT = 0;
}

// A steady solve (assembly, boundary conditions, solve) per solver code:
// with the assembly time of BM_TASEMB the solver's share follows.  (BiCGSTAB,
// code 2, needs more than its 5000 iterations on the long strip and stops
// the run, as specified, so it is not timed here.)
void BM_HEATS(benchmark::State& st) {
  HeatFixture& f = strip(static_cast<int>(st.range(0)));
  if (f.m.tbc.NDNPT == 0) {
    f.dirichlet(1, 1, 1.0);
    f.dirichlet(f.ncol, 2, 2.0);
  }
  f.m.opt.IPNTS = static_cast<int>(st.range(1));
  f.m.opt.KSS = 0;
  f.m.opt.TOLAT = 1e-10;
  register_heat_services(f.m.svc, f.m.xsvc);
  for (auto _ : st) {
    f.m.xsvc.HEATS(f.m);
    benchmark::DoNotOptimize(f.m.st.heat.TR(1));
  }
  f.m.opt.KSS = 1;
}

#define SIZES ->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Q4T_loop) SIZES;
BENCHMARK(BM_TASEMB)
    ->Args({10000, 0})->Args({10000, 1})->Args({100000, 0})->Args({100000, 1})
    ->Args({1000000, 0})->Args({1000000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TASEMB_LGRN) SIZES;
BENCHMARK(BM_HEATS)
    ->Args({10000, -1})->Args({10000, 0})->Args({10000, 1})->Args({10000, 3})->Args({10000, 4})
    ->Args({10000, 5})->Args({100000, 0})->Args({1000000, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
