// Heat assembly and solve on strips of quadrilaterals (one element high) and,
// for the paired figures, on square blocks:
// TASEMB in both storages against the bare loop of Q4T calls over the same
// elements, TASEMB_LGRN, and the share of the solver in a steady solve per
// solver code.  Arguments: the node count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "cpu_timing.hpp"
#include "heat/heat_fixture.hpp"
#include "quadrature/heat_q4.hpp"
#include "setup/condition_counts.hpp"
#include "setup/state/heat.hpp"
#include "setup/state/matrix.hpp"

namespace {

using namespace qwm;
using namespace qwm::testing;

// A transient step of the fixture's flow: Crank-Nicolson, step 0.1, the
// tracked time 0.1 at every node, and its conduction tensor.
void transient_step(HeatFixture& f) {
  f.m.opt.KSS = 1;
  f.m.opt.W = 0.5;
  f.m.opt.DELT = 0.1;
  auto& fl = f.m.state.flow;
  for (int i = 1; i <= f.m.gen.NNP; ++i) f.m.state.chem.DTI(i, 1) = 10.0;
  DISPT(fl.VXZ, fl.VXZP, fl.TH, fl.THP, f.m.state.chem.PROP, f.m.state.heat.PROPT, 0.5, 1, fl.RHON,
        f.m.state.heat.AKTC, f.m.geometry.IE, f.m.gen.NEL, 0, 1.0);
}

HeatFixture& strip(int nodes) {
  static std::map<int, std::unique_ptr<HeatFixture>> cache;
  auto& f = cache[nodes];
  if (!f) {
    f = std::make_unique<HeatFixture>(nodes / 2 - 1, Strip::quads, 0.0, 1.0, 1.0, 0.1);
    transient_step(*f);
  }
  return *f;
}

// A square block of about `nodes` nodes (N x N), quadrilaterals, with the
// strip's materials and flow; the band is allocated only up to 10^4 nodes
// (above that the band holds more than a gigabyte).
HeatFixture& square(int nodes) {
  static std::map<int, std::unique_ptr<HeatFixture>> cache;
  auto& f = cache[nodes];
  if (!f) {
    const int n = static_cast<int>(std::lround(std::sqrt(static_cast<double>(nodes)))) - 1;
    const int band = nodes <= 10000 ? 2 * (n + 2) + 1 : 9;
    f = std::make_unique<HeatFixture>(n, Strip::quads, 0.0, 1.0, 1.0, 0.1, n, band);
    transient_step(*f);
  }
  return *f;
}

// The element input that TASEMB gathers on the uniform strip, for the bare
// loop: only the coordinates change from element to element.
HeatElementInput strip_input(HeatFixture& f) {
  HeatElementInput in;
  const auto& P = f.m.state.chem.PROP;
  const auto& AK = f.m.state.heat.AKTC;
  const auto& fl = f.m.state.flow;
  in.SPHTW = f.m.opt.SPHTW;
  for (int k = 1; k <= 4; ++k) {
    in.RCW(k) = fl.RHO(k, 1) * in.SPHTW;
    in.THK(k) = fl.TH(k, 1);
    in.RBCM(k) = P(4, 1) * f.m.state.heat.PROPT(4, 1);
    in.DLTQ(k) = 1.0 / f.m.state.chem.DTI(1, 1);
    in.EFPORG(k) = fl.EFFPOR(k, 1);
    in.AKXG(k) = AK(1, k, 1);
    in.AKZG(k) = AK(2, k, 1);
    in.AKXZG(k) = AK(3, k, 1);
    in.VXQ(k) = fl.VXZ(1, 1);
    in.VZQ(k) = fl.VXZ(1, 2);
  }
  in.ALPHAP = P(5, 1);
  in.PORNE = P(7, 1);
  in.WCRR = P(10, 1);
  return in;
}

// The bare element loop: Q4T on every element's own coordinates, with the
// other inputs as TASEMB gathers them (so the same element matrices).
void q4t_loop(HeatFixture& f, const QuadOptions& opt, HeatElementInput& in, HeatMatrices& e) {
  const SideWeights w;
  const auto& IE = f.m.geometry.IE;
  const auto& XZ = f.m.geometry.XZ;
  for (int M = 1; M <= f.m.gen.NEL; ++M) {
    for (int k = 1; k <= 4; ++k) {
      in.XQ(k) = XZ(IE(M, k), 1);
      in.ZQ(k) = XZ(IE(M, k), 2);
    }
    Q4T(opt, w, in, e);
    benchmark::DoNotOptimize(e);
    benchmark::ClobberMemory();
  }
}

QuadOptions element_options(const HeatSettings& s) {
  QuadOptions opt = s.quad;
  opt.LGRNT = s.LGRNT;
  opt.KSS = s.KSS;
  return opt;
}

// Row 1 of the assembled parts holds element 1's row 1 alone (node 1 lies in
// element 1 only): the bare loop's matrices must give it bit for bit.
bool same_element_matrices(HeatFixture& f) {
  HeatSettings s = f.settings();
  HeatArrays a = f.arrays();
  TASEMB(s, a);
  HeatElementInput in = strip_input(f);
  HeatMatrices e;
  const auto& IE = f.m.geometry.IE;
  for (int k = 1; k <= 4; ++k) {
    in.XQ(k) = f.m.geometry.XZ(IE(1, k), 1);
    in.ZQ(k) = f.m.geometry.XZ(IE(1, k), 2);
  }
  Q4T(element_options(s), SideWeights{}, in, e);
  const double d = 1.0 / s.DELT;
  for (int jq = 1; jq <= 4; ++jq) {
    int k = 1;
    while (a.LRN(k, 1) != IE(1, jq)) ++k;
    const double S = e.QD(1, jq) + e.QC(1, jq) + e.QCNSLD(1, jq) - e.QFDT(1, jq);
    if (a.SMDVK(k, 1) != 0.0 + S || a.SMDVK1(k, 1) != 0.0 + -e.QV(1, jq) ||
        a.MMTRX(k, 1) != 0.0 + e.QA(1, jq) * d)
      return false;
  }
  return true;
}

void BM_Q4T_loop(benchmark::State& st) {
  HeatFixture& f = strip(static_cast<int>(st.range(0)));
  const QuadOptions opt = element_options(f.settings());
  HeatElementInput in = strip_input(f);
  HeatMatrices e;
  for (auto _ : st) q4t_loop(f, opt, in, e);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Paired CPU timings in one run: per round the bare Q4T loop, TASEMB in band
// and in node-neighbour storage, TASEMB_LGRN and a copy of as many bytes as
// TASEMB stores (its matrices and vectors once), in turn.  Reported: the
// medians per element, the medians of their ratios per round, and the
// copy's and TASEMB's rates over those bytes (a TASEMB bound by its stores
// would run near the copy's rate).  Before the timings the bare loop's
// element matrices are checked against TASEMB's (row 1 of its parts).
// With the band, the clearing of the band alone is timed as well (its share
// of the band form).  Third argument: 0 the strip, 1 the square block (band
// timed only where it is allocated).
void BM_TASEMB_paired(benchmark::State& st) {
  HeatFixture& f =
      st.range(2) ? square(static_cast<int>(st.range(0))) : strip(static_cast<int>(st.range(0)));
  const bool with_band = f.m.setup_values.IBAND <= f.m.maxima.MXBW;
  const int rounds = static_cast<int>(st.range(1));
  f.m.opt.IPNTS = with_band ? 0 : 1;
  if (!same_element_matrices(f)) {
    st.SkipWithError("the bare loop's element matrices differ from TASEMB's");
    return;
  }
  const QuadOptions opt = element_options(f.settings());
  HeatElementInput in = strip_input(f);
  HeatMatrices e;
  const int nnp = f.m.gen.NNP, njbd = f.m.geometry.NJBD, nel = f.m.gen.NEL;
  std::vector<double> tq, tb, tn, tl, tc, tz;
  // Each code runs once untimed right before its timed run, so that each
  // finds the caches as its own previous run left them (not as the copy or
  // another code did).
  auto timed = [](auto&& fn) {
    fn();
    const double t0 = qwm::bench::thread_seconds();
    fn();
    return qwm::bench::thread_seconds() - t0;
  };
  // Bytes TASEMB stores once: CMATRX (band width or slots), MMTRX, SMDVK,
  // SMDVK1 and RVCTR, RLD, per node.
  const std::size_t node_bytes = 8u * static_cast<std::size_t>(nnp) * (4 * njbd + 2);
  const std::size_t band_bytes =
      with_band ? 8u * static_cast<std::size_t>(nnp) * (f.m.setup_values.IBAND + 3 * njbd + 2)
                : node_bytes;
  std::vector<char> src(band_bytes, 1), dst(band_bytes, 0);
  for (auto _ : st) {
    for (int r = 0; r < rounds; ++r) {
      tq.push_back(timed([&] { q4t_loop(f, opt, in, e); }));
      f.m.opt.IPNTS = 0;
      if (with_band) {
        HeatSettings s = f.settings();
        HeatArrays a = f.arrays();
        tb.push_back(timed([&] { TASEMB(s, a); }));
        // The band's share that the storage asks for: every band line of
        // every row cleared, in TASEMB's order (blocks of 64 rows).
        tz.push_back(timed([&] {
          auto& C = f.m.state.mat.CMATRX;
          for (int i0 = 1; i0 <= nnp; i0 += 64) {
            const int i1 = std::min(i0 + 63, nnp);
            for (int k = 1; k <= f.m.setup_values.IBAND; ++k)
              for (int i = i0; i <= i1; ++i) C(i, k) = 0.0;
          }
          benchmark::ClobberMemory();
        }));
      }
      f.m.opt.IPNTS = 1;
      {
        HeatSettings s = f.settings();
        HeatArrays a = f.arrays();
        tn.push_back(timed([&] { TASEMB(s, a); }));
      }
      f.m.opt.LGRNT = 1;
      {
        HeatSettings s = f.settings();
        HeatArrays a = f.arrays();
        tl.push_back(timed([&] { TASEMB_LGRN(s, a); }));
      }
      f.m.opt.LGRNT = 0;
      tc.push_back(timed([&] {
        std::memcpy(dst.data(), src.data(), band_bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
      }));
    }
  }
  if (tb.empty()) tb = tn;  // no band: its figures repeat the node-neighbour ones
  const double q = median(tq), b = median(tb), n = median(tn), l = median(tl), c = median(tc);
  st.counters["q4t_ns"] = 1e9 * q / nel;
  st.counters["band_ns"] = 1e9 * b / nel;
  st.counters["node_ns"] = 1e9 * n / nel;
  st.counters["lgrn_ns"] = 1e9 * l / nel;
  // Ratios: the median of the ratios within a round (neighbouring timings
  // see the same load).
  auto ratio = [](const std::vector<double>& x, const std::vector<double>& y) {
    std::vector<double> r(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) r[i] = x[i] / y[i];
    return median(r);
  };
  st.counters["band/q4t"] = ratio(tb, tq);
  if (!tz.empty()) {
    std::vector<double> rest(tb.size());
    for (std::size_t i = 0; i < tb.size(); ++i) rest[i] = tb[i] - tz[i];
    st.counters["clear/q4t"] = ratio(tz, tq);
    st.counters["(band-clear)/q4t"] = ratio(rest, tq);
  }
  st.counters["node/q4t"] = ratio(tn, tq);
  st.counters["lgrn/node"] = ratio(tl, tn);
  st.counters["copy_GBs"] = 1e-9 * static_cast<double>(band_bytes) / c;
  st.counters["band_GBs"] = 1e-9 * static_cast<double>(band_bytes) / b;
  st.counters["node_GBs"] = 1e-9 * static_cast<double>(node_bytes) / n;
  st.counters["bytes_el"] = static_cast<double>(band_bytes) / nel;
}

// TASEMB alone: arguments the node count, IPNTS and the mesh (0 the strip,
// 1 the square block, whose band is allocated only up to 10^4 nodes).
void BM_TASEMB(benchmark::State& st) {
  HeatFixture& f =
      st.range(2) ? square(static_cast<int>(st.range(0))) : strip(static_cast<int>(st.range(0)));
  f.m.opt.IPNTS = static_cast<int>(st.range(1));
  HeatSettings s = f.settings();
  HeatArrays a = f.arrays();
  for (auto _ : st) {
    TASEMB(s, a);
    benchmark::DoNotOptimize(f.m.state.mat.RVCTR(1));
  }
}

void BM_TASEMB_LGRN(benchmark::State& st) {
  HeatFixture& f = strip(static_cast<int>(st.range(0)));
  f.m.opt.LGRNT = 1;
  HeatSettings s = f.settings();
  HeatArrays a = f.arrays();
  for (auto _ : st) {
    TASEMB_LGRN(s, a);
    benchmark::DoNotOptimize(f.m.state.chem.RLGRNP(1, 1, 1));
  }
  f.m.opt.LGRNT = 0;
}

// A steady solve (assembly, boundary conditions, solve) per solver code,
// with the assembly of the same system timed alternately: `solver_share` is
// the part of the solve's time outside the assembly.  (BiCGSTAB, code 2,
// needs more than its 5000 iterations on the long strip and stops the run,
// so it is not timed here.)
void BM_HEATS(benchmark::State& st) {
  HeatFixture& f = strip(static_cast<int>(st.range(0)));
  if (f.m.heat_condition_counts.NDNPT == 0) {
    f.dirichlet(1, 1, 1.0);
    f.dirichlet(f.ncol, 2, 2.0);
  }
  f.m.opt.IPNTS = static_cast<int>(st.range(1));
  f.m.opt.KSS = 0;
  f.m.opt.TOLAT = 1e-10;
  register_heat_services(f.m.setup_services, f.m.executive_services);
  double t_solve = 0.0, t_asm = 0.0;
  for (auto _ : st) {
    double t0 = bench::thread_seconds();
    f.m.executive_services.HEATS(f.m);
    benchmark::DoNotOptimize(f.m.state.heat.TR(1));
    t_solve += bench::thread_seconds() - t0;
    st.PauseTiming();
    HeatSettings s = f.settings();
    HeatArrays a = f.arrays();
    t0 = bench::thread_seconds();
    TASEMB(s, a);
    benchmark::DoNotOptimize(f.m.state.mat.RVCTR(1));
    t_asm += bench::thread_seconds() - t0;
    st.ResumeTiming();
  }
  st.counters["solver_share"] = t_solve > 0.0 ? 1.0 - t_asm / t_solve : 0.0;
  f.m.opt.KSS = 1;
}

#define SIZES ->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Q4T_loop) SIZES;
BENCHMARK(BM_TASEMB)
    ->Args({10000, 0, 0})
    ->Args({10000, 1, 0})
    ->Args({100000, 0, 0})
    ->Args({100000, 1, 0})
    ->Args({1000000, 0, 0})
    ->Args({1000000, 1, 0})
    ->Args({10000, 0, 1})
    ->Args({10000, 1, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TASEMB_LGRN) SIZES;
BENCHMARK(BM_TASEMB_paired)
    ->Args({10000, 31, 0})
    ->Args({100000, 15, 0})
    ->Args({1000000, 7, 0})
    ->Args({10000, 31, 1})
    ->Args({100000, 15, 1})
    ->Args({1000000, 7, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HEATS)
    ->Args({10000, -1})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({10000, 3})
    ->Args({10000, 4})
    ->Args({10000, 5})
    ->Args({100000, 0})
    ->Args({1000000, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
