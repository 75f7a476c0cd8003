// Velocities and nodal projections on N x N grids of unit quadrilaterals:
// each lumped projection and the density-gradient term against a plain loop
// that adds the same point arrays into nodal arrays through IE, the two timed
// in alternation (thread CPU time, medians of the rounds); the mass fluxes
// lumped and consistent (factored once, then substituted).
// Counter "ns_per_element": time per element of one call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include "cpu_timing.hpp"

#include "flow/velocity/consistent_projection.hpp"
#include "flow/velocity/velocity.hpp"
#include "grid_mesh.hpp"
#include "setup/model.hpp"

namespace {

using namespace qwm;

struct Grid {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  int NNP = 0, NEL = 0;
  RArr1 AUNIT, RHON, THN, THNR, DTHN, DLTHDT, THNP, RHOMND, AMUMND, RHO0N;
  RArr2 RHO, TH, THP, DTH, AMUM, PROPF, PROP, AKHCND, VXZ, VXZP, GRHOVM, C;
  RArr3 AKDC, F, AKHC;
  RArr1 H, HT, QLND, HW;
  RArr2 CMATRX, VTRK, EFFPOR;
  RArr3 VHGRV;
  PointFactorCache factors;  // the run's kept point factors

  explicit Grid(int n) {
    ::bench::quad_grid_mesh(m, n);
    NNP = (n + 1) * (n + 1);
    NEL = n * n;
    m.gen.NNP = NNP;
    m.gen.NEL = NEL;
    m.opt.IQUARF = 22;
    m.opt.IQUAD = 22;
    m.setup_values.IHBP = n + 3;
    m.setup_values.IBAND = 2 * m.setup_values.IHBP - 1;
    for (auto* a : {&AUNIT, &RHON, &THN, &THNR, &DTHN, &DLTHDT, &THNP, &RHOMND, &AMUMND, &RHO0N})
      a->allocate(NNP);
    for (auto* a : {&RHO, &TH, &THP, &DTH, &AMUM, &GRHOVM}) a->allocate(4, NEL);
    for (int e = 1; e <= NEL; ++e)
      for (int k = 1; k <= 4; ++k) {
        RHO(k, e) = 1000.0 + e % 7;
        TH(k, e) = 0.3;
        THP(k, e) = 0.29;
        DTH(k, e) = 0.01;
        AMUM(k, e) = 1.0;
      }
    PROPF.allocate(11, 1);
    PROP.allocate(10, 1);
    AKHCND.allocate(2, NNP);
    VXZ.allocate(NNP, 2);
    VXZP.allocate(NNP, 2);
    C.allocate(NNP, 10);
    AKDC.allocate(3, 4, NEL);
    F.allocate(NNP, 2, 10);
    for (int i = 1; i <= NNP; ++i) {
      RHO0N(i) = 1000.0;
      RHON(i) = 1000.0 + m.geometry.XZ(i, 1);
      VXZ(i, 1) = 1.0;
      VXZ(i, 2) = -0.5;
      for (int k = 1; k <= 10; ++k) C(i, k) = m.geometry.XZ(i, 1) + k * m.geometry.XZ(i, 2);
    }
    for (int e = 1; e <= NEL; ++e)
      for (int k = 1; k <= 4; ++k) AKDC(1, k, e) = AKDC(2, k, e) = 0.1;
    AKHC.allocate(3, 4, NEL);
    for (int e = 1; e <= NEL; ++e)
      for (int k = 1; k <= 4; ++k) AKHC(1, k, e) = AKHC(2, k, e) = 1.0;
    H.allocate(NNP);
    HT.allocate(NNP);
    QLND.allocate(NNP);
    CMATRX.allocate(NNP, 1);
    for (int i = 1; i <= NNP; ++i) H(i) = m.geometry.XZ(i, 1) * m.geometry.XZ(i, 2);
    m.opt.KGRAV = 1;
    m.opt.LGRNF = 1;
    m.tilt.CSFE = 1.0;
    HW.allocate(NNP);
    for (int i = 1; i <= NNP; ++i) HW(i) = -1.0 - 0.01 * m.geometry.XZ(i, 2);
    VTRK.allocate(NNP, 2);
    EFFPOR.allocate(4, NEL);
    VHGRV.allocate(2, 4, NEL);
    for (int e = 1; e <= NEL; ++e)
      for (int k = 1; k <= 4; ++k) EFFPOR(k, e) = 0.3;
    PROPF(1, 1) = 1.0e-4;
    PROPF(3, 1) = 0.35;
    PROPF(5, 1) = 1.0;
    PROPF(6, 1) = 0.0;
    NODVA5(m, AUNIT);
  }
};

Grid& grid(int n) {
  static std::unique_ptr<Grid> g;
  if (!g || g->NEL != n * n) g = std::make_unique<Grid>(n);
  return *g;
}

void per_element(benchmark::State& s, const Grid& g) {
  s.counters["ns_per_element"] =
      benchmark::Counter(static_cast<double>(g.NEL), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// The reference of each routine: the point arrays it reads, each added into
// a nodal array of its own through IE (the nodal arrays cleared first), one
// pass over the elements.  A point array is (4, NEL), or one component of a
// (3, 4, NEL) tensor.
struct PointArray {
  const double* base;  // value of point 1 of element 1
  int point_stride;
  int element_stride;
};
PointArray points(const RArr2& a) { return {&a(1, 1), 1, static_cast<int>(a.extent(1))}; }
PointArray points(const RArr3& a, int c) {
  return {&a(c, 1, 1), static_cast<int>(a.extent(1)), static_cast<int>(a.extent(1) * a.extent(2))};
}

// Reference sets: 1 NODVA4 and GRDROV (RHO); 2 NODVA7, NODVA8 (RHOM, AMUM);
// 3 NODVA2 (TH, THP, DTH); 4 QL_LE (RHOM, AMUM, AKRHC); 5 lumped VELT (AKHC
// xx, zz, xz, RHOM); 6 NODVA6 (TH, DTH, EFFPOR, RHOM, AKRHCPT).  The benchmark fills RHO for every density-ratio array.
std::vector<PointArray> reference_set(Grid& g, int set) {
  switch (set) {
    case 1: return {points(g.RHO)};
    case 2: return {points(g.RHO), points(g.AMUM)};
    case 3: return {points(g.TH), points(g.THP), points(g.DTH)};
    case 4: return {points(g.RHO), points(g.AMUM), points(g.TH)};
    case 6: return {points(g.TH), points(g.DTH), points(g.EFFPOR), points(g.RHO), points(g.AMUM)};
    default: return {points(g.AKHC, 1), points(g.AKHC, 2), points(g.AKHC, 3), points(g.TH)};
  }
}

// The reference loop of a set: the point arrays added into nodal arrays of
// their own through IE (cleared first), one pass over the elements.
struct Reference {
  Grid& g;
  std::vector<PointArray> in;
  std::vector<RArr1> out;
  Reference(Grid& grid, int set) : g(grid), in(reference_set(grid, set)), out(in.size()) {
    for (auto& o : out) o.allocate(g.NNP);
  }
  void operator()() {
    const auto& IE = g.m.geometry.IE;
    for (auto& o : out)
      for (int i = 1; i <= g.NNP; ++i) o(i) = 0.0;
    for (int e = 1; e <= g.NEL; ++e)
      for (std::size_t a = 0; a < in.size(); ++a) {
        const double* v = in[a].base + static_cast<std::ptrdiff_t>(e - 1) * in[a].element_stride;
        RArr1& o = out[a];
        for (int k = 1; k <= 4; ++k) o(IE(e, k)) += v[(k - 1) * in[a].point_stride] * 0.25;
      }
    for (auto& o : out) benchmark::DoNotOptimize(o(1));
  }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One routine and its reference on the grid of range(0), timed in
// alternation: after a warm-up call of each, `rounds` rounds of one timed call
// of the reference and one of the routine (thread CPU time).  Counters: the
// medians of ns per element of both and of their ratio per round.
void paired(benchmark::State& s, int set, const std::function<void(Grid&)>& routine) {
  Grid& g = grid(static_cast<int>(s.range(0)));
  Reference ref(g, set);
  const int rounds = 7;
  std::vector<double> tr, tx, ratio;
  for (auto _ : s) {
    ref();
    routine(g);
    for (int r = 0; r < rounds; ++r) {
      double t0 = qwm::bench::thread_seconds();
      ref();
      const double a = qwm::bench::thread_seconds() - t0;
      t0 = qwm::bench::thread_seconds();
      routine(g);
      const double b = qwm::bench::thread_seconds() - t0;
      tr.push_back(1e9 * a / g.NEL);
      tx.push_back(1e9 * b / g.NEL);
      ratio.push_back(b / a);
    }
  }
  s.counters["ns_per_element"] = median(tx);
  s.counters["reference_ns"] = median(tr);
  s.counters["ratio"] = median(ratio);
  s.counters["ratio_min"] = *std::min_element(ratio.begin(), ratio.end());
  s.counters["ratio_max"] = *std::max_element(ratio.begin(), ratio.end());
}

// Kept point factors (as a run calls them) and, suffix _fresh, formed per call.
void BM_NODVA4(benchmark::State& s) {
  paired(s, 1, [](Grid& g) { NODVA4(g.m, g.AUNIT, g.RHO, g.RHON, &g.factors); });
}
void BM_NODVA4_fresh(benchmark::State& s) {
  paired(s, 1, [](Grid& g) { NODVA4(g.m, g.AUNIT, g.RHO, g.RHON); });
}
void BM_NODVA2(benchmark::State& s) {
  paired(s, 3, [](Grid& g) {
    NODVA2(g.m, g.AUNIT, g.TH, g.THP, g.DTH, 1.0, g.PROP, g.THN, g.THNR, g.DTHN, g.DLTHDT, g.THNP,
           &g.factors);
  });
}
void BM_NODVA7(benchmark::State& s) {
  paired(s, 2, [](Grid& g) { NODVA7(g.m, g.AUNIT, g.PROPF, g.RHO, g.AMUM, g.AKHCND, &g.factors); });
}
void BM_NODVA8(benchmark::State& s) {
  paired(s, 2,
         [](Grid& g) { NODVA8(g.m, g.AUNIT, g.RHO, g.AMUM, g.RHOMND, g.AMUMND, &g.factors); });
}
// The tracking velocities (LGRNF 1): the reference adds the point arrays the
// projection reads (TH, DTH, EFFPOR, RHOM, AKRHCPT).
void BM_NODVA6(benchmark::State& s) {
  paired(s, 6, [](Grid& g) {
    NODVA6(g.m, g.AUNIT, g.PROPF, g.RHO, g.AMUM, g.HW, g.TH, g.DTH, g.EFFPOR, g.VHGRV, g.VTRK,
           &g.factors);
  });
}
void BM_GRDROV(benchmark::State& s) {
  paired(s, 1, [](Grid& g) {
    GRDROV(g.m, g.VXZ, g.VXZP, g.RHO, g.RHO0N, 0, 1.0, g.RHON, g.GRHOVM, &g.factors);
  });
}
void BM_GRDROV_fresh(benchmark::State& s) {
  paired(s, 1,
         [](Grid& g) { GRDROV(g.m, g.VXZ, g.VXZP, g.RHO, g.RHO0N, 0, 1.0, g.RHON, g.GRHOVM); });
}
void BM_QL_LE(benchmark::State& s) {
  paired(s, 4,
         [](Grid& g) { QL_LE(g.m, g.RHO, g.AMUM, g.TH, g.AKHCND, g.AUNIT, g.QLND, &g.factors); });
}
void BM_VELT_lumped(benchmark::State& s) {
  Grid& g = grid(static_cast<int>(s.range(0)));
  g.m.addon.ivml.IVMLF = 1;
  ConsistentProjection cp;
  paired(s, 5, [&cp](Grid& gr) {
    VELT(gr.m, cp, gr.CMATRX, gr.H, gr.HT, gr.VXZ, gr.AKHC, gr.TH, &gr.factors);
  });
}

// Darcy velocities; the consistent form is factored in the first (untimed)
// call and substituted afterwards.
void velocities(benchmark::State& s, int IVMLF) {
  Grid& g = grid(static_cast<int>(s.range(0)));
  g.m.addon.ivml.IVMLF = IVMLF;
  ConsistentProjection cp;
  VELT(g.m, cp, g.CMATRX, g.H, g.HT, g.VXZ, g.AKHC, g.TH);
  for (auto _ : s) VELT(g.m, cp, g.CMATRX, g.H, g.HT, g.VXZ, g.AKHC, g.TH);
  per_element(s, g);
}
void BM_VELT_consistent(benchmark::State& s) { velocities(s, 0); }

// A first consistent call: the band assembled and factored, then used.
void BM_VELT_first_consistent(benchmark::State& s) {
  Grid& g = grid(static_cast<int>(s.range(0)));
  g.m.addon.ivml.IVMLF = 0;
  for (auto _ : s) {
    ConsistentProjection cp;
    VELT(g.m, cp, g.CMATRX, g.H, g.HT, g.VXZ, g.AKHC, g.TH);
  }
  per_element(s, g);
}

// The substitutions of one consistent call alone (two components).
void BM_VELT_substitutions(benchmark::State& s) {
  Grid& g = grid(static_cast<int>(s.range(0)));
  g.m.addon.ivml.IVMLF = 0;
  ConsistentProjection cp;
  VELT(g.m, cp, g.CMATRX, g.H, g.HT, g.VXZ, g.AKHC, g.TH);
  for (auto _ : s)
    for (int c = 1; c <= 2; ++c) {
      solve_factored(cp);
      benchmark::DoNotOptimize(cp.rhs(1));
    }
  per_element(s, g);
}

// Mass fluxes of 10 components; the consistent form is factored in the
// first (untimed) call.
void mass_flux(benchmark::State& s, int IVML) {
  Grid& g = grid(static_cast<int>(s.range(0)));
  g.m.gen.NOCM = 10;
  g.m.addon.ivml.IVML = IVML;
  MassFluxWork w;
  MVELT(g.m, w, g.F, g.C, g.VXZ, g.AKDC);
  for (auto _ : s) MVELT(g.m, w, g.F, g.C, g.VXZ, g.AKDC);
  per_element(s, g);
}
void BM_MVELT_lumped(benchmark::State& s) { mass_flux(s, 1); }
void BM_MVELT_consistent(benchmark::State& s) { mass_flux(s, 0); }

// The consistent mass fluxes (NOCM 10, factored before) against their bound,
// timed in alternation: the lumped call plus 1.2 times the 20 substitutions
// of one call alone.  Counters: medians of ns per element and of the ratio.
void BM_MVELT_consistent_bound(benchmark::State& s) {
  Grid& g = grid(static_cast<int>(s.range(0)));
  g.m.gen.NOCM = 10;
  MassFluxWork wl, wc;
  std::vector<double> b(g.NNP), x(g.NNP);
  for (int i = 0; i < g.NNP; ++i) b[i] = 1.0 + 1e-3 * i;
  auto lumped = [&] {
    g.m.addon.ivml.IVML = 1;
    MVELT(g.m, wl, g.F, g.C, g.VXZ, g.AKDC);
  };
  auto consistent = [&] {
    g.m.addon.ivml.IVML = 0;
    MVELT(g.m, wc, g.F, g.C, g.VXZ, g.AKDC);
  };
  auto substitutions = [&] {
    for (int k = 0; k < 20; ++k) {
      wc.consistent.factors.solve(b, x);
      benchmark::DoNotOptimize(x.data());
    }
  };
  std::vector<double> tl, tc, ts, ratio;
  for (auto _ : s) {
    lumped();
    consistent();
    for (int r = 0; r < 5; ++r) {
      double t0 = qwm::bench::thread_seconds();
      lumped();
      const double a = qwm::bench::thread_seconds() - t0;
      t0 = qwm::bench::thread_seconds();
      consistent();
      const double c = qwm::bench::thread_seconds() - t0;
      t0 = qwm::bench::thread_seconds();
      substitutions();
      const double u = qwm::bench::thread_seconds() - t0;
      tl.push_back(1e9 * a / g.NEL);
      tc.push_back(1e9 * c / g.NEL);
      ts.push_back(1e9 * u / g.NEL);
      ratio.push_back(c / (a + 1.2 * u));
    }
  }
  s.counters["consistent_ns"] = median(tc);
  s.counters["lumped_ns"] = median(tl);
  s.counters["substitutions_ns"] = median(ts);
  s.counters["ratio_to_bound"] = median(ratio);
}

// One factorisation of the mass matrix (what the first consistent call adds).
void BM_MVELT_factorisation(benchmark::State& s) {
  Grid& g = grid(static_cast<int>(s.range(0)));
  g.m.gen.NOCM = 1;
  g.m.addon.ivml.IVML = 0;
  for (auto _ : s) {
    MassFluxWork w;
    MVELT(g.m, w, g.F, g.C, g.VXZ, g.AKDC);
  }
  per_element(s, g);
}

// One substitution of a right side with the kept sparse direct factors.
void BM_MVELT_substitution(benchmark::State& s) {
  Grid& g = grid(static_cast<int>(s.range(0)));
  g.m.gen.NOCM = 1;
  g.m.addon.ivml.IVML = 0;
  MassFluxWork w;
  MVELT(g.m, w, g.F, g.C, g.VXZ, g.AKDC);
  std::vector<double> b(g.NNP), x(g.NNP);
  for (int i = 0; i < g.NNP; ++i) b[i] = 1.0 + 1e-3 * i;
  for (auto _ : s) {
    w.consistent.factors.solve(b, x);
    benchmark::DoNotOptimize(x.data());
  }
  per_element(s, g);
}

#define GRIDS ->Arg(100)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond)
#define PAIRED ->Arg(100)->Arg(316)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_NODVA4) PAIRED;
BENCHMARK(BM_NODVA4_fresh) PAIRED;
BENCHMARK(BM_NODVA2) PAIRED;
BENCHMARK(BM_NODVA7) PAIRED;
BENCHMARK(BM_NODVA8) PAIRED;
BENCHMARK(BM_NODVA6) PAIRED;
BENCHMARK(BM_GRDROV) PAIRED;
BENCHMARK(BM_GRDROV_fresh) PAIRED;
BENCHMARK(BM_QL_LE) PAIRED;
BENCHMARK(BM_VELT_lumped) PAIRED;
BENCHMARK(BM_VELT_consistent)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VELT_first_consistent)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VELT_substitutions)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MVELT_lumped) GRIDS;
BENCHMARK(BM_MVELT_consistent)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MVELT_consistent_bound)
    ->Arg(100)
    ->Arg(316)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MVELT_factorisation)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MVELT_substitution)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
