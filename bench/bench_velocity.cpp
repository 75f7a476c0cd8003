// Velocities and nodal projections on N x N grids of unit quadrilaterals:
// each lumped projection and the density-gradient term against a plain loop
// that adds the same point arrays into nodal arrays through IE; the mass
// fluxes lumped and consistent (factored once, then substituted).
// Counter "ns_per_element": time per element of one call.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <vector>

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
      static_cast<double>(g.NEL), benchmark::Counter::kIsIterationInvariantRate |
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
  return {&a(c, 1, 1), static_cast<int>(a.extent(1)),
          static_cast<int>(a.extent(1) * a.extent(2))};
}

// Reference sets: 1 NODVA4 and GRDROV (RHO); 2 NODVA7, NODVA8 (RHOM, AMUM);
// 3 NODVA2 (TH, THP, DTH); 4 QL_LE (RHOM, AMUM, AKRHC); 5 lumped VELT (AKHC
// xx, zz, xz, RHOM).  The benchmark fills RHO for every density-ratio array.
std::vector<PointArray> reference_set(Grid& g, int set) {
  switch (set) {
    case 1: return {points(g.RHO)};
    case 2: return {points(g.RHO), points(g.AMUM)};
    case 3: return {points(g.TH), points(g.THP), points(g.DTH)};
    case 4: return {points(g.RHO), points(g.AMUM), points(g.TH)};
    default: return {points(g.AKHC, 1), points(g.AKHC, 2), points(g.AKHC, 3), points(g.TH)};
  }
}

// state.range(0): N; range(1): the reference set.
void BM_ReferenceAdd(benchmark::State& s) {
  Grid& g = grid(static_cast<int>(s.range(0)));
  const std::vector<PointArray> in = reference_set(g, static_cast<int>(s.range(1)));
  std::vector<RArr1> out(in.size());
  for (auto& o : out) o.allocate(g.NNP);
  const auto& IE = g.m.mesh.IE;
  for (auto _ : s) {
    for (std::size_t a = 0; a < in.size(); ++a) {
      RArr1& o = out[a];
      for (int i = 1; i <= g.NNP; ++i) o(i) = 0.0;
    }
    for (int e = 1; e <= g.NEL; ++e)
      for (std::size_t a = 0; a < in.size(); ++a) {
        const double* v = in[a].base + static_cast<std::ptrdiff_t>(e - 1) * in[a].element_stride;
        RArr1& o = out[a];
        for (int k = 1; k <= 4; ++k) o(IE(e, k)) += v[(k - 1) * in[a].point_stride] * 0.25;
      }
    for (auto& o : out) benchmark::DoNotOptimize(o(1));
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
// Each routine right after its reference (same grid, same run).
#define REFERENCE(set) \
  BENCHMARK(BM_ReferenceAdd)->Args({100, set})->Args({316, set})->Args({1000, set}) \
      ->Unit(benchmark::kMillisecond)
REFERENCE(1);
BENCHMARK(BM_NODVA4) GRIDS;
REFERENCE(3);
BENCHMARK(BM_NODVA2) GRIDS;
REFERENCE(2);
BENCHMARK(BM_NODVA7) GRIDS;
REFERENCE(2);
BENCHMARK(BM_NODVA8) GRIDS;
REFERENCE(1);
BENCHMARK(BM_GRDROV) GRIDS;
REFERENCE(4);
BENCHMARK(BM_QL_LE) GRIDS;
REFERENCE(5);
BENCHMARK(BM_VELT_lumped) GRIDS;
BENCHMARK(BM_VELT_consistent)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VELT_first_consistent)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VELT_substitutions)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MVELT_lumped) GRIDS;
BENCHMARK(BM_MVELT_consistent)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MVELT_factorisation)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MVELT_substitution)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
