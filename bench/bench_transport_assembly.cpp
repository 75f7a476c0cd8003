// Transport assembly against its kernels, in the same run: ASEMBL per element
// (1, 10, 50 variables) against a bare loop of Q4 or Q3 on gathered data,
// ASEMBL_S against a bare Q4_S / Q3_S loop, and EQNGEN_F per row against a
// loop that reads the six matrices of a row and writes it (also timed in
// turn in one run: BM_EQNGEN_F_Paired).  n x n unit quadrilaterals or their
// triangulation.  BM_AsemblPaired and BM_AsemblSPaired time each assembly
// and its bare kernel loop in alternation (CPU time), the fair form of the
// two comparisons on a busy machine; BM_AsemblPaired also with kinetic
// variables, whose reaction matrices and loads are nonzero.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "chemistry/assembly/assembly_fixture.hpp"
#include "core/node_matrix.hpp"
#include "cpu_timing.hpp"
#include "transport_mesh.hpp"

namespace {

using qwm::test::AssemblyMesh;

// nvar variables, the last `kinetic` of them kinetic ones (IALT 0) with
// nonzero reaction terms at every node, so that their element reaction
// matrices and loads are nonzero; the others mobile components.
std::unique_ptr<AssemblyMesh> make_mesh(int n, bool tri, int nvar, int kinetic = 0) {
  auto g = qwm::bench::transport_mesh(n, tri, nvar);
  g->s.NOCM = nvar - kinetic;
  g->s.NOKIV = kinetic;
  g->s.IALT = 0;
  for (int j = 1; j <= kinetic; ++j)
    for (int I = 1; I <= g->NNP; ++I) {
      g->ALHS(I, j) = 0.1 + 0.01 * j + 1e-7 * I;
      g->RHS(I, j) = 0.5 - 0.001 * j - 1e-7 * I;
    }
  return g;
}

// args: n, variables, triangles
void BM_ASEMBL(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), nvar = static_cast<int>(state.range(1));
  const bool tri = state.range(2) != 0;
  auto g = make_mesh(n, tri, nvar);
  g->asembl();  // first touch of the matrices outside the timing
  for (auto _ : state) {
    g->asembl();
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_element"] =
      benchmark::Counter(static_cast<double>(g->NEL),
                         benchmark::Counter::kIsIterationInvariantRate |
                             benchmark::Counter::kInvert);
}

// The element routine alone, once per element, on the first element's data.
void BM_ElementKernel(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), nvar = static_cast<int>(state.range(1));
  const bool tri = state.range(2) != 0;
  auto g = make_mesh(n, tri, nvar);
  g->asembl();  // leaves the gathered data of the last element in the work
  auto& w = g->work;
  for (auto _ : state) {
    for (int M = 1; M <= g->NEL; ++M) {
      if (tri)
        qwm::Q3(g->s.quad, w.wsd, w.in, nvar, 0, w.var, w.q);
      else
        qwm::Q4(g->s.quad, w.wsd, w.in, nvar, 0, w.var, w.q);
      benchmark::DoNotOptimize(w.q);
    }
  }
  state.counters["ns_per_element"] =
      benchmark::Counter(static_cast<double>(g->NEL),
                         benchmark::Counter::kIsIterationInvariantRate |
                             benchmark::Counter::kInvert);
}

// The non-reactive case: variable 2 of a chain, a Freundlich isotherm and
// decay; u, p the iterate and the parent.
std::unique_ptr<AssemblyMesh> sorbing_mesh(int n, bool tri, qwm::RArr1& u, qwm::RArr1& p) {
  auto g = make_mesh(n, tri, 2);
  g->s.quad.IOPSRB = 2;
  g->PROPKD(1, 2, 1) = 0.5;
  g->PROPKD(5, 2, 1) = 0.8;
  g->PROPKD(2, 1, 1) = 0.1;
  g->PROPKD(2, 2, 1) = 0.05;
  u.allocate(g->MAXNP);
  p.allocate(g->MAXNP);
  for (int I = 1; I <= g->NNP; ++I) u(I) = p(I) = 1.0 + 0.001 * I;
  g->asembl_s(2, u, p);
  return g;
}

void BM_ASEMBL_S(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool tri = state.range(1) != 0;
  qwm::RArr1 u, p;
  auto g = sorbing_mesh(n, tri, u, p);
  for (auto _ : state) {
    g->asembl_s(2, u, p);
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_element"] =
      benchmark::Counter(static_cast<double>(g->NEL),
                         benchmark::Counter::kIsIterationInvariantRate |
                             benchmark::Counter::kInvert);
}

void BM_SorbingKernel(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool tri = state.range(1) != 0;
  auto g = make_mesh(n, tri, 2);
  g->s.quad.IOPSRB = 2;
  g->PROPKD(1, 2, 1) = 0.5;
  g->PROPKD(5, 2, 1) = 0.8;
  qwm::RArr1 u(g->MAXNP), p(g->MAXNP);
  for (int I = 1; I <= g->NNP; ++I) u(I) = p(I) = 1.0 + 0.001 * I;
  g->asembl_s(2, u, p);
  auto& w = g->work;
  for (auto _ : state) {
    for (int M = 1; M <= g->NEL; ++M) {
      if (tri)
        qwm::Q3_S(g->s.quad, w.wsd, w.in, w.sd, w.qs);
      else
        qwm::Q4_S(g->s.quad, w.wsd, w.in, w.sd, w.qs);
      benchmark::DoNotOptimize(w.qs);
    }
  }
  state.counters["ns_per_element"] =
      benchmark::Counter(static_cast<double>(g->NEL),
                         benchmark::Counter::kIsIterationInvariantRate |
                             benchmark::Counter::kInvert);
}

struct RowBench {
  std::unique_ptr<AssemblyMesh> g;
  qwm::RArr1 COLD, CSTAR, P, POLD, S, SOLD, TP, DTI, RVCTR;
  qwm::RArr2 RM, CMATRX, RLGRNR;
  qwm::IArr1 INFVBC;
  qwm::RowSettings rs;
  explicit RowBench(int n) : g(make_mesh(n, false, 1)) {
    g->asembl();
    for (auto* x : {&COLD, &CSTAR, &P, &POLD, &S, &SOLD, &TP, &DTI, &RVCTR}) {
      x->allocate(g->MAXNP);
      for (int I = 1; I <= g->NNP; ++I) (*x)(I) = 1.0 + 0.001 * I;
    }
    RM.allocate(g->MXJBD, g->MAXNP);
    CMATRX.allocate(g->MAXNP, g->NJBD);
    RLGRNR.allocate(g->MAXNP, 2);
    INFVBC.allocate(g->MAXNP);
    rs.NNP = g->NNP;
    rs.NJBD = g->NJBD;
    rs.IPNTS = 1;
    rs.DELT = 0.5;
  }
  // The generator on the bench's set (coupled, transient, Eulerian rows).
  void generate() {
    const qwm::TransportColumns c{view(COLD), view(CSTAR), view(P),  view(POLD), column(g->RLD, 1),
                                  view(S),    view(SOLD),  view(TP), table(RM),  table(RLGRNR)};
    const qwm::RowMatrices a{g->LRN,   g->IB,    g->MMTRX, g->MMTRXT,
                             g->DMTRX, g->SMTRX, g->VMTRX, g->AMTRX};
    qwm::RowSystem out{view(DTI), CMATRX, RVCTR};
    EQNGEN_F(rs, a, c, 1, 0.5, 0.5, INFVBC, out);
  }
};

// Reads the six matrices of every row and writes the row: the floor of any
// generator.
void row_floor(RowBench& b) {
  auto& geom = *b.g;
  const qwm::NodeRows C = qwm::node_rows(b.CMATRX, geom.NJBD);
  for (int I = 1; I <= geom.NNP; ++I) {
    double r = geom.RLD(I, 1);
    for (int k = 1; k <= geom.NJBD; ++k) {
      const int L = geom.LRN(k, I);
      if (L < 1) continue;
      const double x =
          ((geom.MMTRX(k, I) + geom.DMTRX(k, I)) + (geom.SMTRX(k, I) + geom.VMTRX(k, I))) +
          (b.RM(k, I) + geom.MMTRXT(k, I));
      C(I, k) = x;
      r += x * b.COLD(L);
    }
    b.RVCTR(I) = r;
  }
}

void BM_EQNGEN_F(benchmark::State& state) {
  RowBench b(static_cast<int>(state.range(0)));
  b.generate();
  for (auto _ : state) {
    b.generate();
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_row"] = benchmark::Counter(static_cast<double>(b.g->NNP),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void BM_RowFloor(benchmark::State& state) {
  RowBench b(static_cast<int>(state.range(0)));
  row_floor(b);
  for (auto _ : state) {
    row_floor(b);
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_row"] = benchmark::Counter(static_cast<double>(b.g->NNP),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

// EQNGEN_F and the floor in turn in one run (CPU time, median of 7 rounds of
// `reps` passes each), per row, and their ratio.
void BM_EQNGEN_F_Paired(benchmark::State& state) {
  RowBench b(static_cast<int>(state.range(0)));
  const int reps = std::max(1, 2000000 / b.g->NNP);
  const auto gen = [&] {
    for (int k = 0; k < reps; ++k) b.generate();
    benchmark::ClobberMemory();
  };
  const auto floor = [&] {
    for (int k = 0; k < reps; ++k) row_floor(b);
    benchmark::ClobberMemory();
  };
  gen();  // first touch outside the timing
  floor();
  const double rows = static_cast<double>(reps) * b.g->NNP;
  for (auto _ : state) {
    const auto t = qwm::bench::alternated_medians(7, gen, floor);
    state.counters["gen_ns_per_row"] = 1e9 * t[0] / rows;
    state.counters["floor_ns_per_row"] = 1e9 * t[1] / rows;
    state.counters["ratio"] = t[0] / t[1];
  }
}

// Paired timings: one assembly and one bare kernel pass (NEL calls of the
// element routine on the gathered data of the assembly's last element) in
// alternation (BM_AsemblPaired adds a third pass), CPU time, `kRounds` rounds.  Counters: the medians per element
// of each and the median of the rounds' ratios.
constexpr int kRounds = 7;

double median(std::vector<double> x) {
  std::sort(x.begin(), x.end());
  const std::size_t h = x.size() / 2;
  return x.size() % 2 ? x[h] : 0.5 * (x[h - 1] + x[h]);
}

template <class Assemble, class Kernel>
void paired(benchmark::State& state, int nel, Assemble&& assemble, Kernel&& kernel) {
  std::vector<double> ta, tk, ratio;
  for (auto _ : state) {
    for (int r = 0; r < kRounds; ++r) {
      double t0 = qwm::bench::thread_seconds();
      assemble();
      benchmark::ClobberMemory();
      const double a = qwm::bench::thread_seconds() - t0;
      t0 = qwm::bench::thread_seconds();
      for (int M = 1; M <= nel; ++M) kernel();
      const double k = qwm::bench::thread_seconds() - t0;
      ta.push_back(a);
      tk.push_back(k);
      ratio.push_back(a / k);
    }
  }
  state.counters["assembly_ns"] = 1e9 * median(ta) / nel;
  state.counters["kernel_ns"] = 1e9 * median(tk) / nel;
  state.counters["ratio"] = median(ratio);
}

// The element inputs ASEMBL gathers, element by element, as the frame
// gathers them on the bench's mesh (no minerals, no element source).
struct GatheredElements {
  std::vector<qwm::TransportElementInput> in;
  std::vector<qwm::SideWeights> sides;
};
GatheredElements gather_elements(const AssemblyMesh& g) {
  GatheredElements x;
  x.in.resize(static_cast<std::size_t>(g.NEL));
  x.sides.resize(static_cast<std::size_t>(g.NEL));
  for (int M = 1; M <= g.NEL; ++M) {
    qwm::TransportElementInput& in = x.in[static_cast<std::size_t>(M - 1)];
    const int nen = g.IE(M, 4) != 0 ? 4 : 3;
    for (int k = 1; k <= nen; ++k) x.sides[static_cast<std::size_t>(M - 1)](k) = g.WETAB(k, M);
    const int mat = g.IE(M, 5);
    in.ALPHAP = g.PROP(5, mat);
    in.BETAP = g.PROP(6, mat);
    in.PORNE = g.PROP(7, mat);
    in.ARCHIE = g.PROP(9, mat);
    for (int P = 1; P <= nen; ++P) {
      const int I = g.IE(M, P);
      in.XQ(P) = g.XZ(I, 1);
      in.ZQ(P) = g.XZ(I, 2);
      in.VXQ(P) = g.VXZ(I, 1);
      in.VZQ(P) = g.VXZ(I, 2);
      in.CNSLDAG(P) = g.CNSLDA(I);
      in.DHDTG(P) = g.DHDT(I);
      in.HWG(P) = g.HW(I);
      in.DTQ(P) = 1.0 / g.DTI(I);
      in.THG(P) = g.TH(P, M);
      in.DTHG(P) = g.DTH(P, M);
      in.DTHDTG(P) = g.DTHDT(P, M);
      in.EFPORG(P) = g.EFFPOR(P, M);
      in.GRHOVG(P) = g.GRHOVM(P, M);
      in.RHOG(P) = g.RHOM(P, M);
      in.AKXG(P) = g.AKDC(1, P, M);
      in.AKZG(P) = g.AKDC(2, P, M);
      in.AKXZG(P) = g.AKDC(3, P, M);
      in.PHIMRQ(P) = 0.0;
    }
  }
  return x;
}

// args: n, variables, triangles, kinetic variables among the variables (0:
// all mobile components).  Besides the bare kernel on the last element's data
// (cache-hot), a bare kernel pass that walks every element's own gathered
// inputs (gathered before the timing), timed in the same rounds: counters
// walk_ns and ratio_walk.  Both kernel passes take the assembly's split of
// the variables and its last element's nodal reaction terms.
void BM_AsemblPaired(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), nvar = static_cast<int>(state.range(1));
  const bool tri = state.range(2) != 0;
  const int kinetic = static_cast<int>(state.range(3));
  auto g = make_mesh(n, tri, nvar, kinetic);
  g->asembl();  // first touch of the matrices, and the gathered data the kernel reuses
  auto& w = g->work;
  const GatheredElements x = gather_elements(*g);
  const auto kernel = [&](const qwm::SideWeights& wsd, const qwm::TransportElementInput& in) {
    if (tri)
      qwm::Q3(g->s.quad, wsd, in, g->s.NOCM, g->s.NOKIV, w.var, w.q);
    else
      qwm::Q4(g->s.quad, wsd, in, g->s.NOCM, g->s.NOKIV, w.var, w.q);
    benchmark::DoNotOptimize(w.q);
  };
  const int nel = g->NEL;
  std::vector<double> ta, tk, tw, ratio, ratio_walk;
  for (auto _ : state) {
    for (int r = 0; r < kRounds; ++r) {
      double t0 = qwm::bench::thread_seconds();
      g->asembl();
      benchmark::ClobberMemory();
      const double a = qwm::bench::thread_seconds() - t0;
      t0 = qwm::bench::thread_seconds();
      for (int M = 1; M <= nel; ++M) kernel(w.wsd, w.in);
      const double k = qwm::bench::thread_seconds() - t0;
      t0 = qwm::bench::thread_seconds();
      for (std::size_t M = 0; M < x.in.size(); ++M) kernel(x.sides[M], x.in[M]);
      const double wk = qwm::bench::thread_seconds() - t0;
      ta.push_back(a);
      tk.push_back(k);
      tw.push_back(wk);
      ratio.push_back(a / k);
      ratio_walk.push_back(a / wk);
    }
  }
  state.counters["assembly_ns"] = 1e9 * median(ta) / nel;
  state.counters["kernel_ns"] = 1e9 * median(tk) / nel;
  state.counters["walk_ns"] = 1e9 * median(tw) / nel;
  state.counters["ratio"] = median(ratio);
  state.counters["ratio_walk"] = median(ratio_walk);
}

// args: n, triangles
void BM_AsemblSPaired(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool tri = state.range(1) != 0;
  qwm::RArr1 u, p;
  auto g = sorbing_mesh(n, tri, u, p);
  auto& w = g->work;
  paired(
      state, g->NEL, [&] { g->asembl_s(2, u, p); },
      [&] {
        if (tri)
          qwm::Q3_S(g->s.quad, w.wsd, w.in, w.sd, w.qs);
        else
          qwm::Q4_S(g->s.quad, w.wsd, w.in, w.sd, w.qs);
        benchmark::DoNotOptimize(w.qs);
      });
}

// Mobile components only at every size; kinetic variables only at two.
void paired_sizes(benchmark::internal::Benchmark* b) {
  for (int tri : {0, 1})
    for (int nvar : {1, 10, 50}) {
      for (int n : {32, 100, 316, 1000}) b->Args({n, nvar, tri, 0});
      for (int n : {100, 1000}) b->Args({n, nvar, tri, nvar});
    }
}

void element_sizes(benchmark::internal::Benchmark* b) {
  for (int tri : {0, 1}) {
    for (int n : {32, 128, 512}) b->Args({n, 1, tri});
    for (int n : {32, 128, 512}) b->Args({n, 10, tri});
    for (int n : {32, 128}) b->Args({n, 50, tri});
  }
}
void sorbing_sizes(benchmark::internal::Benchmark* b) {
  for (int tri : {0, 1})
    for (int n : {32, 128, 512, 1000}) b->Args({n, tri});
}

BENCHMARK(BM_ASEMBL)->Apply(element_sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ElementKernel)->Apply(element_sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ASEMBL_S)->Apply(sorbing_sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SorbingKernel)->Apply(sorbing_sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AsemblPaired)->Apply(paired_sizes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AsemblSPaired)->Apply(sorbing_sizes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EQNGEN_F)->Arg(32)->Arg(128)->Arg(512)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowFloor)->Arg(32)->Arg(128)->Arg(512)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EQNGEN_F_Paired)
    ->Arg(32)
    ->Arg(128)
    ->Arg(512)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
