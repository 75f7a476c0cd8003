// Velocities and nodal projections on N x N grids of unit quadrilaterals:
// each lumped projection and the density-gradient term against a plain loop
// that adds the same point arrays into nodal arrays through IE; the mass
// fluxes lumped and consistent (factored once, then substituted).
// Counter "ns_per_element": time per element of one call.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <vector>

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
  RArr1 H, HT, QLND;
  RArr2 CMATRX;

  explicit Grid(int n) {
    bench::quad_grid_mesh(m, n);
    NNP = (n + 1) * (n + 1);
    NEL = n * n;
    m.gen.NNP = NNP;
    m.gen.NEL = NEL;
    m.opt.IQUARF = 22;
    m.opt.IQUAD = 22;
    m.drv.IHBP = n + 3;
    m.drv.IBAND = 2 * m.drv.IHBP - 1;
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
      RHON(i) = 1000.0 + m.mesh.XZ(i, 1);
      VXZ(i, 1) = 1.0;
      VXZ(i, 2) = -0.5;
      for (int k = 1; k <= 10; ++k) C(i, k) = m.mesh.XZ(i, 1) + k * m.mesh.XZ(i, 2);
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
    for (int i = 1; i <= NNP; ++i) H(i) = m.mesh.XZ(i, 1) * m.mesh.XZ(i, 2);
    m.opt.KGRAV = 1;
    m.geo.CSFE = 1.0;
    NODVA5(m, AUNIT);
  }
};

Grid& grid(int n) {
  static std::unique_ptr<Grid> g;
  if (!g || g->NEL != n * n) g = std::make_unique<Grid>(n);
  return *g;
}

void per_element(benchmark::State& s, const Grid& g) {
  s.counters["ns_per_element"] = benchmark::Counter(
      static_cast<double>(g.NEL) * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                             benchmark::Counter::kInvert);
}

// The reference: the same point array added into a nodal array through IE.
void BM_ReferenceAdd(benchmark::State& s) {
  Grid& g = grid(static_cast<int>(s.range(0)));
  for (auto _ : s) {
    for (int i = 1; i <= g.NNP; ++i) g.RHON(i) = 0.0;
    for (int e = 1; e <= g.NEL; ++e)
      for (int k = 1; k <= 4; ++k) g.RHON(g.m.mesh.IE(e, k)) += g.RHO(k, e) * 0.25;
    benchmark::DoNotOptimize(g.RHON(1));
  }
  per_element(s, g);
}

void BM_NODVA4(benchmark::State& s) {
  Grid& g = grid(static_cast<int>(s.range(0)));
  for (auto _ : s) NODVA4(g.m, g.AUNIT, g.RHO, g.RHON);
  per_element(s, g);
}

void BM_NODVA2(benchmark::State& s) {
  Grid& g = grid(static_cast<int>(s.range(0)));
  for (auto _ : s)
    NODVA2(g.m, g.AUNIT, g.TH, g.THP, g.DTH, 1.0, g.PROP, g.THN, g.THNR, g.DTHN, g.DLTHDT,
           g.THNP);
  per_element(s, g);
}

void BM_NODVA7(benchmark::State& s) {
  Grid& g = grid(static_cast<int>(s.range(0)));
  for (auto _ : s) NODVA7(g.m, g.AUNIT, g.PROPF, g.RHO, g.AMUM, g.AKHCND);
  per_element(s, g);
}

void BM_NODVA8(benchmark::State& s) {
  Grid& g = grid(static_cast<int>(s.range(0)));
  for (auto _ : s) NODVA8(g.m, g.AUNIT, g.RHO, g.AMUM, g.RHOMND, g.AMUMND);
  per_element(s, g);
}

void BM_GRDROV(benchmark::State& s) {
  Grid& g = grid(static_cast<int>(s.range(0)));
  for (auto _ : s) GRDROV(g.m, g.VXZ, g.VXZP, g.RHO, g.RHO0N, 0, 1.0, g.RHON, g.GRHOVM);
  per_element(s, g);
}

void BM_QL_LE(benchmark::State& s) {
  Grid& g = grid(static_cast<int>(s.range(0)));
  for (auto _ : s) QL_LE(g.m, g.RHO, g.AMUM, g.TH, g.AKHCND, g.AUNIT, g.QLND);
  per_element(s, g);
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
void BM_VELT_lumped(benchmark::State& s) { velocities(s, 1); }
void BM_VELT_consistent(benchmark::State& s) { velocities(s, 0); }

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
BENCHMARK(BM_ReferenceAdd) GRIDS;
BENCHMARK(BM_NODVA4) GRIDS;
BENCHMARK(BM_NODVA2) GRIDS;
BENCHMARK(BM_NODVA7) GRIDS;
BENCHMARK(BM_NODVA8) GRIDS;
BENCHMARK(BM_GRDROV) GRIDS;
BENCHMARK(BM_QL_LE) GRIDS;
BENCHMARK(BM_VELT_lumped) GRIDS;
BENCHMARK(BM_VELT_consistent)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MVELT_lumped) GRIDS;
BENCHMARK(BM_MVELT_consistent)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MVELT_factorisation)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MVELT_substitution)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
