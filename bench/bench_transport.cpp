// Transport boundary conditions and equilibrium rates on N x N unit
// quadrilaterals (N = 100, 316, 1000), node-neighbour storage:
//   BM_TransportBC: BC of one variable with variable sides on the left and
//     right edges and a Dirichlet left edge, against
//   BM_CopySixMatrices: one copy of the six node-neighbour operator matrices
//     (what a generator reads per variable at the least), each into its own
//     destination.
//   BM_EqRateX: EQ_RATE_X with ten rows and a stand-in operator (the rows'
//     totals, residual sums and rates; the assembly is not timed).
//   BM_GeneratorAndBC: the iteratively coupled generator (node-neighbour
//     rows) and BC of one variable, against the copy above.
//   BM_GeneratorAndBCPaired: the generator, BC and the copy timed in turn
//     in one run (CPU time, median of 7 rounds of some 2 * 10^7 slots each),
//     per stored slot, with the
//     ratio (generator + BC) / copy and BC's share of generator + BC.
//   BM_GeneratorRecordsPaired: the generator's grouped rows (four and two
//     rows at a time) against its row-by-row path, in turn.
//   BM_EqRateXAssembled: EQ_RATE_X with ten rows on the real operator,
//   BM_EqrPasses: one ASEMBL_EQR and ten EQNGEN_R passes (its floor).
//   BM_EqRateXPaired: the two above in alternation (CPU time, medians).
//   BM_TransportStep: TRANSP of one variable by solver code (IPNTS -1..5),
//     generator and BC included; the solver's share is this less
//     BM_GeneratorAndBC.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <vector>

#include "chemistry/assembly/assembly.hpp"
#include "chemistry/totals/totals.hpp"
#include "chemistry/transport/transport.hpp"
#include "cpu_timing.hpp"
#include "grid_mesh.hpp"
#include "setup/condition_counts.hpp"
#include "setup/model.hpp"
#include "setup/state/matrix.hpp"
#include "setup/state/mesh.hpp"

namespace {

using namespace qwm;

struct Grid {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  int n = 0;

  explicit Grid(int n_, int rows = 1, int band = 9) : n(n_) {
    const int side = n + 1, nnp = side * side;
    auto& x = m.maxima;
    x.MAXNP = nnp;
    x.MAXEL = n * n;
    x.MXJBD = 9;
    x.MXBW = band;
    x.MXCMP = 1;
    x.MXCKV = 1;
    x.MXMAT = 1;
    x.MXPRP = 10;
    x.MXSPC = rows + 1;
    x.MXEQS = rows;
    x.MXNSCM = x.MXNSKV = 2;
    x.MXRXN = 2 * rows;
    for (int* p : {&x.MXVESC, &x.MXDNPC}) *p = 2 * n;
    x.MXVNP = 4 * n;  // two list entries per side
    m.gen.NDIM = 2;
    m.gen.NPEMAX = 4;
    m.state.allocate(m.maxima, m.gen);
    m.addon.allocate(m.maxima, m.gen);
    ::bench::quad_grid_mesh(m, n);
    m.gen.NNP = nnp;
    m.gen.NEL = n * n;
    // neighbour lists in ascending order
    auto& LRN = m.state.mesh.LRN;
    auto& NT = m.state.mesh.NT;
    for (int j = 0; j < side; ++j)
      for (int i = 0; i < side; ++i) {
        const int node = j * side + i + 1;
        for (int dj = -1; dj <= 1; ++dj)
          for (int di = -1; di <= 1; ++di) {
            const int ii = i + di, jj = j + dj;
            if (ii < 0 || jj < 0 || ii >= side || jj >= side) continue;
            LRN(++NT(node), node) = jj * side + ii + 1;
            if (di == 0 && dj == 0) m.state.mesh.ND(node) = NT(node);
          }
        m.state.mesh.AUNIT(node) = 1.0;
      }
    m.geometry.NJBD = 9;
    m.opt.IPNTS = 1;
    m.opt.KSS = 1;
    m.opt.WV = 0.5;
    m.chem_counts.NOCM = 1;
    auto& c = m.state.chem;
    auto& bc_counts = m.chem_condition_counts;
    // variable sides on the left (normal -x) and right (+x) edges
    for (int edge = 0; edge < 2; ++edge)
      for (int j = 0; j < n; ++j) {
        const int s = ++bc_counts.NVESC;
        const int i = edge == 0 ? 0 : n;
        const int lo = j * side + i + 1, hi = lo + side;
        c.NPVB(++bc_counts.NVNPC) = lo;
        c.ISV(1, s) = bc_counts.NVNPC;
        c.NPVB(++bc_counts.NVNPC) = hi;
        c.ISV(2, s) = bc_counts.NVNPC;
        const int e = j * n + (edge == 0 ? 1 : n);
        c.MVES(s) = e;
        c.ISV(3, s) = edge == 0 ? 1 : 2;
        c.ISV(4, s) = edge == 0 ? 4 : 3;
        c.DCOSLV(1, s) = edge == 0 ? -1.0 : 1.0;
        c.DCOSLV(3, s) = 1.0;
        c.CVBV(s, 1) = 1.0;
      }
    for (int j = 0; j < side; ++j) {
      c.NPDB(++bc_counts.NDNPC) = j * side + 1;
      c.TD(bc_counts.NDNPC, 1) = 1.0;
    }
    for (int k = 1; k <= nnp; ++k) m.state.flow.VXZ(k, 1) = 1.0;
  }
};

void BM_TransportBC(benchmark::State& state) {
  Grid g(static_cast<int>(state.range(0)));
  auto& mat = g.m.state.mat;
  const BoundaryColumns v = boundary_columns(g.m, 1);
  const auto once = [&] {
    BC(g.m, v, mat.CMATRX, mat.RVCTR);
    benchmark::DoNotOptimize(mat.RVCTR.data());
  };
  once();  // first touch of every array outside the timing
  for (auto _ : state) once();
}

// One copy of the six node-neighbour operator matrices, each into its own
// destination.
struct SixCopy {
  const RArr2* from[6];
  RArr2 to[6];
  explicit SixCopy(Model& m) {
    auto& mat = m.state.mat;
    const RArr2* six[6] = {&mat.MMTRX, &mat.MMTRXT, &mat.DMTRX,
                           &mat.VMTRX, &mat.SMTRX,  &m.state.chem.AMTRX};
    for (int i = 0; i < 6; ++i) {
      from[i] = six[i];
      to[i].allocate(six[i]->extent(1), six[i]->extent(2));
    }
    run();  // first touch of every array
  }
  void run() {
    for (int i = 0; i < 6; ++i) {
      const double* a = from[i]->data();
      double* b = to[i].data();
      for (std::int64_t j = 0; j < from[i]->size(); ++j) b[j] = a[j];
      benchmark::DoNotOptimize(b);
    }
  }
};

void BM_CopySixMatrices(benchmark::State& state) {
  Grid g(static_cast<int>(state.range(0)));
  SixCopy copy(g.m);
  for (auto _ : state) copy.run();
}

// Ten rows, one aqueous species each, no sides.
void ten_rows(Model& m, int rows) {
  auto& e = m.addon.eqx;
  e.allocate(rows, rows, m.maxima.MAXNP, 1, m.maxima.MXNSCM, m.maxima.MXNSKV);
  for (int l = 1; l <= rows; ++l) {
    m.state.chem.ISCN(l, 1) = 1;
    e.NSPEV(l) = 1;
    e.MGSEV(1, l) = l;
    e.SPCEV(1, l) = 1.0;
    e.NKREV(l) = 1;
    e.MGREV(1, l) = l;
    e.RXCEV(1, l) = 1.0;
  }
  m.chem_condition_counts.NVESC = 0;
}

void BM_EqRateX(benchmark::State& state) {
  const int rows = 10;
  Grid g(static_cast<int>(state.range(0)), rows);
  auto& m = g.m;
  m.chem_counts.NOEQR = rows;
  m.chem_counts.NOSP = rows + 1;
  m.opt.DELT = 1.0;
  ten_rows(m, rows);
  auto& e = m.addon.eqx;
  for (int k = 1; k <= m.gen.NNP; ++k) m.state.flow.THNR(k) = 0.3;
  EqRateCallees f;
  f.ASEMBL_EQR = [](Model&) {};
  f.EQNGEN_R = [](Model& mm, int l, RArr1& R) {
    for (int i = 1; i <= mm.gen.NNP; ++i) R(i) = mm.state.mat.RLDR(i, l);
  };
  const auto once = [&] {
    EQ_RATE_X(m, f, m.state.flow.THNR, m.state.flow.DTHN, m.state.chem.CW, m.state.chem.CP);
    benchmark::DoNotOptimize(e.EQRAT.data());
  };
  once();  // first touch of every array outside the timing
  for (auto _ : state) once();
}

// The model of a grid with the real assemblies: theta 0.3, dispersion 1 (so
// that every iterative solver converges), the
// flow of the grid, ten reaction-extent rows of one aqueous species each.
void assembled(Grid& g, int rows) {
  auto& m = g.m;
  m.gen.NOCM = 1;
  m.gen.NOSP = m.chem_counts.NOSP = rows + 1;
  m.gen.NOEQR = m.chem_counts.NOEQR = rows;
  m.opt.DELT = 1.0;
  m.opt.W = 0.5;
  m.opt.IQUAD = 22;
  auto& c = m.state.chem;
  c.PROP(7, 1) = 0.3;
  c.PROP(8, 1) = 1.0;
  c.PROP(9, 1) = 1.0;
  for (int e = 1; e <= m.gen.NEL; ++e)
    for (int p = 1; p <= 4; ++p) {
      m.state.flow.TH(p, e) = 0.3;
      m.state.flow.EFFPOR(p, e) = 0.3;
      m.state.flow.RHOM(p, e) = 1.0;
      c.AKDC(1, p, e) = c.AKDC(2, p, e) = 1.0;  // cell Peclet number 1
    }
  for (int k = 1; k <= m.gen.NNP; ++k) {
    m.state.flow.THNR(k) = 0.3;
    c.COLD(k, 1) = c.CSTAR(k, 1) = c.TP(k, 1) = 1.0;
  }
  m.transport_work.allocate(m.maxima.MAXNP);
  register_transport_assembly_services(m.chemistry_services);
}

// The assembled grid of one variable, its generator and its BC.
struct GeneratorBench {
  Grid g;
  BoundaryColumns v;
  explicit GeneratorBench(int n) : g(n) {
    assembled(g, 1);
    g.m.chemistry_services.ASEMBL(g.m);
    v = boundary_columns(g.m, 1);
  }
  void generator() {
    Model& m = g.m;
    const auto columns = transport_columns(m, 1);
    m.chemistry_services.EQNGEN_F(m,
                                  {columns, m.opt.KSS, m.opt.W, m.opt.WV, m.transport_work.INFVBC});
    benchmark::DoNotOptimize(m.state.mat.RVCTR.data());
  }
  void bc() {
    auto& mat = g.m.state.mat;
    BC(g.m, v, mat.CMATRX, mat.RVCTR);
    benchmark::DoNotOptimize(mat.RVCTR.data());
  }
};

void BM_GeneratorAndBC(benchmark::State& state) {
  GeneratorBench b(static_cast<int>(state.range(0)));
  const auto once = [&] {
    b.generator();
    b.bc();
  };
  once();  // first touch of every array outside the timing
  for (auto _ : state) once();
}

// The generator with and without its per-call node records (work storage
// given or not; with it, rows in groups of the widest vectors and in pairs),
// timed in turn: the gain of the grouped rows.
void BM_GeneratorRecordsPaired(benchmark::State& state) {
  GeneratorBench b(static_cast<int>(state.range(0)));
  Model& m = b.g.m;
  auto& mat = m.state.mat;
  const RowMatrices a{m.state.mesh.LRN, m.state.mesh.IB, mat.MMTRX, mat.MMTRXT,
                      mat.DMTRX,        mat.SMTRX,       mat.VMTRX, m.state.chem.AMTRX};
  RArr1 terms(4 * m.maxima.MAXNP);
  const double per_pass = static_cast<double>(m.gen.NNP) * m.geometry.NJBD;
  const int reps = std::max(1, static_cast<int>(2e7 / per_pass));
  const auto run = [&](RArr1* work, int lanes = 0) {
    RowSystem out{column(m.state.chem.DTI, 1), mat.CMATRX, mat.RVCTR, work, lanes};
    for (int k = 0; k < reps; ++k) {
      EQNGEN_F(row_settings(m), a, transport_columns(m, 1), m.opt.KSS, m.opt.W, m.opt.WV,
               m.transport_work.INFVBC, out);
      benchmark::DoNotOptimize(mat.RVCTR.data());
    }
  };
  run(&terms);
  run(nullptr);
  const double slots = per_pass * reps;
  for (auto _ : state) {
    const auto t = qwm::bench::alternated_medians(
        9, [&] { run(&terms); }, [&] { run(nullptr); }, [&] { run(&terms, 2); });
    state.counters["records_ns_per_slot"] = 1e9 * t[0] / slots;
    state.counters["plain_ns_per_slot"] = 1e9 * t[1] / slots;
    state.counters["pairs_ns_per_slot"] = 1e9 * t[2] / slots;
    state.counters["ratio"] = t[0] / t[1];
    state.counters["pairs_ratio"] = t[2] / t[1];
  }
}

void BM_GeneratorAndBCPaired(benchmark::State& state) {
  GeneratorBench b(static_cast<int>(state.range(0)));
  // each timed round repeats a code `reps` times (some 2 * 10^7 slots)
  const double per_pass = static_cast<double>(b.g.m.gen.NNP) * b.g.m.geometry.NJBD;
  const int reps = std::max(1, static_cast<int>(2e7 / per_pass));
  SixCopy copy(b.g.m);
  const auto generator = [&] {
    for (int k = 0; k < reps; ++k) b.generator();
  };
  const auto bc = [&] {
    for (int k = 0; k < reps; ++k) b.bc();
  };
  const auto copy_once = [&] {
    for (int k = 0; k < reps; ++k) copy.run();
  };
  b.generator();  // first touch of every array outside the timing
  b.bc();
  const double slots = per_pass * reps;
  for (auto _ : state) {
    const auto t = qwm::bench::alternated_medians(7, generator, bc, copy_once);
    state.counters["gen_ns_per_slot"] = 1e9 * t[0] / slots;
    state.counters["bc_ns_per_slot"] = 1e9 * t[1] / slots;
    state.counters["copy_ns_per_slot"] = 1e9 * t[2] / slots;
    state.counters["ratio"] = (t[0] + t[1]) / t[2];
    state.counters["bc_share"] = t[1] / (t[0] + t[1]);
  }
}

// EQ_RATE_X on the real operator and generator: the grid's model with ten
// rows, and its callees.
EqRateCallees assembled_rates(Grid& g, int rows) {
  assembled(g, rows);
  ten_rows(g.m, rows);
  EqRateCallees f;
  f.ASEMBL_EQR = [](Model& mm) { mm.chemistry_services.ASEMBL_EQR(mm); };
  f.EQNGEN_R = [](Model& mm, int l, RArr1&) { mm.chemistry_services.EQNGEN_R(mm, l, mm.opt.KSS); };
  return f;
}

// One EQ_RATE_X call, and its floor: one ASEMBL_EQR and `rows` EQNGEN_R passes.
void eq_rate_x_once(Model& m, const EqRateCallees& f) {
  EQ_RATE_X(m, f, m.state.flow.THNR, m.state.flow.DTHN, m.state.chem.CW, m.state.chem.CP);
  benchmark::DoNotOptimize(m.addon.eqx.EQRAT.data());
}
void eqr_floor_once(Model& m, int rows) {
  m.chemistry_services.ASEMBL_EQR(m);
  for (int l = 1; l <= rows; ++l) m.chemistry_services.EQNGEN_R(m, l, m.opt.KSS);
  benchmark::DoNotOptimize(m.state.mat.RVCTR.data());
}

void BM_EqRateXAssembled(benchmark::State& state) {
  const int rows = 10;
  Grid g(static_cast<int>(state.range(0)), rows);
  const EqRateCallees f = assembled_rates(g, rows);
  Model& m = g.m;
  const auto once = [&] { eq_rate_x_once(m, f); };
  once();  // first touch of every array outside the timing
  for (auto _ : state) once();
}

void BM_EqrPasses(benchmark::State& state) {
  const int rows = 10;
  Grid g(static_cast<int>(state.range(0)), rows);
  assembled(g, rows);
  Model& m = g.m;
  ten_rows(m, rows);
  const auto once = [&] { eqr_floor_once(m, rows); };
  once();  // first touch of every array outside the timing
  for (auto _ : state) once();
}

// EQ_RATE_X against its floor (one ASEMBL_EQR and ten EQNGEN_R passes) in
// alternation, CPU time, 7 rounds on one model: the medians of each and of
// the rounds' ratios.
void BM_EqRateXPaired(benchmark::State& state) {
  const int rows = 10, rounds = 7;
  Grid g(static_cast<int>(state.range(0)), rows);
  const EqRateCallees f = assembled_rates(g, rows);
  Model& m = g.m;
  const auto rates = [&] { eq_rate_x_once(m, f); };
  const auto floor = [&] { eqr_floor_once(m, rows); };
  rates();  // first touch of every array outside the timing
  floor();
  std::vector<double> tr, tf, ratio;
  for (auto _ : state)
    for (int r = 0; r < rounds; ++r) {
      double t0 = qwm::bench::thread_seconds();
      rates();
      const double a = qwm::bench::thread_seconds() - t0;
      t0 = qwm::bench::thread_seconds();
      floor();
      const double b = qwm::bench::thread_seconds() - t0;
      tr.push_back(a);
      tf.push_back(b);
      ratio.push_back(a / b);
    }
  const auto median = [](std::vector<double> x) {
    std::sort(x.begin(), x.end());
    const std::size_t h = x.size() / 2;
    return x.size() % 2 ? x[h] : 0.5 * (x[h - 1] + x[h]);
  };
  state.counters["eq_rate_x_ms"] = 1e3 * median(tr);
  state.counters["floor_ms"] = 1e3 * median(tf);
  state.counters["ratio"] = median(ratio);
}

// args: N, solver code
void BM_TransportStep(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // band codes: the full band of half width n + 2
  Grid g(n, 1, state.range(1) <= 0 ? 2 * (n + 2) + 1 : 9);
  assembled(g, 1);
  Model& m = g.m;
  m.opt.IPNTS = static_cast<int>(state.range(1));
  m.setup_values.IHALFB = n + 2;
  m.setup_values.IHBP = n + 3;
  m.setup_values.IBAND = 2 * (n + 2) + 1;
  m.state.chem.INDTC(1) = 1;
  m.opt.NPITER = 5000;
  m.opt.OMI = m.opt.OMSSOR = 1.0;
  m.opt.KNORMP = 1;
  m.precision.EPSM = std::ldexp(1.0, -53);
  m.precision.SQEPSM = std::ldexp(1.0, -26);
  for (int k = 1; k <= m.gen.NNP; ++k) m.state.chem.DTI(k, 1) = 1.0;
  const auto out = std::filesystem::temp_directory_path() / "qwm_bench_transport.out";
  m.fid.IUNIT_PRINT = 1095;
  m.io.units.open(1095, out, true);
  register_transport_services(m);
  m.chemistry_services.ASEMBL(m);
  const auto once = [&] {
    m.chemistry_services.TRANSP(m, 1e-10, 0, 0, 1);
    benchmark::DoNotOptimize(m.state.chem.T.data());
  };
  once();  // first touch of every array outside the timing
  for (auto _ : state) once();
}

void step_sizes(benchmark::internal::Benchmark* b) {
  for (int code = -1; code <= 5; ++code) b->Args({100, code});
  // the two that converge fast on this non-symmetric system; the band codes
  // do not fit at N = 1000 (a full band of 2005 x 10^6 reals, 16 GB)
  for (int code : {2, 4}) b->Args({316, code});
  for (int code : {2, 4}) b->Args({1000, code});
}

BENCHMARK(BM_TransportBC)->Arg(100)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopySixMatrices)->Arg(100)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EqRateX)->Arg(100)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneratorAndBC)->Arg(100)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneratorAndBCPaired)
    ->Arg(100)
    ->Arg(316)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneratorRecordsPaired)
    ->Arg(100)
    ->Arg(316)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EqRateXAssembled)->Arg(100)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EqrPasses)->Arg(100)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EqRateXPaired)->Arg(100)->Arg(316)->Arg(1000)->Iterations(1);
BENCHMARK(BM_TransportStep)->Apply(step_sizes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
