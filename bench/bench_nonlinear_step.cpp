// One Newton iteration of the finite-strain model at scale, on n x n unit
// quadrilaterals (base fixed, a traction on the top), 2 unknowns per node.
//
// The system is the finite-strain one: GASEMBL on the unloaded state
// (Lambda of rho0 = beta = 1, PG1 = 1e3, PG2 = 0.3), then GBC.  The shares
// of a Newton iteration are its assembly, GBC, and the lists plus the solve
// (BM_NewtonShare, argument 2: 0 assembly, 1 boundary, 2 solve).
// Solver yardsticks on the same system: DIRECT_SVR beside SOLVE on the same
// band (copy and both modes); BICGSTG per iteration and coefficient beside
// BICGST; the sparse drivers BICGSTAB and BICGSTAB_BLOCK per iteration;
// DSPRSAX beside an Eigen CSR product.  On a shared machine compare
// CPU times of interleaved repetitions (--benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true).
#include <benchmark/benchmark.h>

#include <Eigen/Sparse>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/node_matrix.hpp"
#include "cpu_timing.hpp"
#include "finite_strain_state.hpp"
#include "grid_mesh.hpp"
#include "input/mesh_lists.hpp"
#include "mech_core_mesh.hpp"
#include "mechanics/nonlinear/deck.hpp"
#include "mechanics/nonlinear/nonlinear.hpp"
#include "mechanics/nonlinear/boundary.hpp"
#include "mechanics/nonlinear/dof_lists.hpp"
#include "setup/model.hpp"
#include "setup/state/mech.hpp"
#include "setup/state/mesh.hpp"
#include "solvers/band.hpp"
#include "solvers/iteration_record.hpp"
#include "solvers/iterative.hpp"
#include "solvers/nonlinear_solvers.hpp"

namespace {

using namespace qwm;

struct Step {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  int n, side, NNP, N, MXBW;
  RArr2 PROP{16, 1}, DSPLMTT;
  RArr2 HDB, QCB, QNB, none_r2;
  // The system: the finite-strain model's own storage.
  RArr2& C = m.finite_strain.CMATRX;
  RArr1& R = m.finite_strain.RLD;
  IArr2 LRNG1, none_i2;
  IArr1 NLRNG1;
  IArr3 none_i3;
  RArr3 none_r3;

  explicit Step(int n_, int IPNTGG = 1) : n(n_), side(n_ + 1) {
    NNP = side * side;
    N = 2 * NNP;
    qwm::bench::size_grid(m, n, n * n, 1, 5);
    // two unknowns per node, and a profile per boundary node and side
    m.maxima.MXJBD = 18;
    m.maxima.MXNNPG = side;
    m.maxima.MXNESG = n;
    m.state.allocate(m.maxima, m.gen);
    m.fid.IUNIT_PRINT = 1095;
    m.io.units.open(1095, std::filesystem::temp_directory_path() / "qwm-bench-nl-step.out", true);
    ::bench::quad_grid_mesh(m, n);
    auto& ms = m.state.mesh;
    LNDGEN(m, ms.LRN, ms.LRL, ms.NLRL, ms.NT, 0);
    int longest = 0;
    for (int k = 1; k <= NNP; ++k) longest = std::max(longest, ms.NT(k));
    MXBW = 2 * longest;
    m.maxima.MXBW = MXBW;
    qwm::bench::empty_finite_strain_state(m, "qwm-bench-nl-step", ".gm");
    DSPLMTT.allocate(NNP, 2);
    PROP(12, 1) = 1.0;
    PROP(13, 1) = 1.0;
    m.setup_values.IHALFB = side + 1;
    m.opt.NMAT = 1;
    auto& mech = m.state.mech;
    mech.PROPG(1, 1) = 1.0e3;
    mech.PROPG(1, 2) = 0.3;
    auto& mc = m.addon.mech;
    mc.IQUARG = 12;
    mc.IPNTGG = IPNTGG;
    // Base fixed in both components; the top side loaded downwards.
    for (int c = 1; c <= 2; ++c) {
      mc.NDNPG[c - 1] = side;
      mc.NDPRG[c - 1] = 1;
      for (int k = 1; k <= side; ++k) {
        mech.NPDBG(k, c) = k;
        mech.IDTYPG(k, c) = 1;
      }
    }
    mc.NNNPG[1] = side;
    mc.NNESG[1] = n;
    mc.NNPRG[1] = 1;
    for (int k = 1; k <= side; ++k) {
      mech.NPNBG(k, 2) = NNP - side + k;
      mech.INTYPG(k, 2) = 1;
    }
    for (int i = 1; i <= n; ++i) {
      mech.ISNG(1, i, 2) = i;
      mech.ISNG(2, i, 2) = i + 1;
      mech.DCSLNG(3, i, 2) = 1.0;
    }
    HDB.allocate(1, 2);
    QCB.allocate(1, 2);
    QNB.allocate(1, 2);
    QNB(1, 2) = -0.2;
    LRNG1.allocate(m.maxima.MXJBD, N);
    NLRNG1.allocate(N);
  }

  void assemble() {
    auto& nonlinear = m.finite_strain;
    auto& t = m.state.mech;
    auto& ms = m.state.mesh;
    GASEMBL(m, 2, 1, 1, PROP, t.PROPG, 1.0, m.maxima.MAXNP, nonlinear.MXSPG, nonlinear.NSPG,
            m.geometry.IE, m.maxima.MAXEL, nonlinear.ISCN, nonlinear.COMPSP, nonlinear.EXPTSP,
            t.PSO, nonlinear.CPO, nonlinear.CW, m.maxima.MXBW, m.maxima.MXJBD, DSPLMTT,
            nonlinear.TOXEL, nonlinear.TOXELT, nonlinear.SATRN, nonlinear.HTAL, nonlinear.THN,
            t.RHOSN, nonlinear.PSN, nonlinear.RHOAL, nonlinear.TR, nonlinear.TRO, t.EXPTMS,
            m.geometry.XZ, nonlinear.XYZO, nonlinear.XYZPI, ms.LRN, ms.NT, C, R);
  }
  void boundary() {
    const auto& mech = m.state.mech;
    GBC(m, m.geometry.XZ, m.state.mesh.LRN, m.state.mesh.NT, HDB, mech.IDTYPG, mech.NPDBG, QCB,
        none_i2, none_i2, none_i3, none_i2, none_r2, none_r2, QNB, mech.INTYPG, mech.NPNBG,
        mech.ISNG, mech.DCSLNG, mech.MNESG, none_i2, m.geometry.IE, C, R);
  }
  void lists() {
    build_dof_lists(m.addon.mech.IPNTGG, NNP, 2, MXBW, m.state.mesh.LRN, m.state.mesh.NT, LRNG1,
                    NLRNG1);
  }
  void system() {
    assemble();
    boundary();
    lists();
  }
  void direct(RArr1& rhs) {
    DIRECT_SVR(1, NNP, N, MXBW, m.maxima.MXJBD, LRNG1, NLRNG1, m.setup_values.IHALFB, 2, C, rhs,
               m.con());
  }
};

// A copy of a system array, put back before each boundary run.
struct Saved {
  std::vector<double> v;
  template <class A>
  void keep(const A& a) {
    v.assign(a.data(), a.data() + a.size());
  }
  template <class A>
  void copy_to(A& a) const {
    std::copy(v.begin(), v.end(), a.data());
  }
};

void BM_NewtonShare(benchmark::State& state) {
  Step s(static_cast<int>(state.range(0)));
  s.system();
  RArr1 rhs(s.N);
  const int part = static_cast<int>(state.range(1));
  Saved C0, R0;
  if (part == 1) {
    s.assemble();
    C0.keep(s.C);
    R0.keep(s.R);
  }
  for (auto _ : state) {
    if (part == 0) {
      s.assemble();
    } else if (part == 1) {
      // GBC changes the system: each run starts from a copy of the
      // assembled one (a fixed count of runs keeps the untimed copies few).
      state.PauseTiming();
      C0.copy_to(s.C);
      R0.copy_to(s.R);
      state.ResumeTiming();
      s.boundary();
    } else {
      for (int i = 1; i <= s.N; ++i) rhs(i) = s.R(i);
      s.lists();
      s.direct(rhs);
    }
    benchmark::DoNotOptimize(s.C.data());
  }
}

void BM_DirectSvr(benchmark::State& state) {
  Step s(static_cast<int>(state.range(0)));
  s.system();
  RArr1 rhs(s.N);
  for (auto _ : state) {
    for (int i = 1; i <= s.N; ++i) rhs(i) = s.R(i);
    s.direct(rhs);
    benchmark::DoNotOptimize(rhs.data());
  }
}

// SOLVE alone on the band DIRECT_SVR fills: a copy of the band and both modes.
void BM_SolveSameBand(benchmark::State& state) {
  Step s(static_cast<int>(state.range(0)));
  s.system();
  const DirectBand g = direct_band(2, s.m.setup_values.IHALFB);
  RArr2 band(s.N, g.W), work(s.N, g.W);
  auto node_order = [&](int q) { return q <= s.NNP ? 2 * q - 1 : 2 * (q - s.NNP); };
  for (int r = 1; r <= s.N; ++r)
    for (int k = 1; k <= s.NLRNG1(r); ++k) {
      const int p = node_order(r), q = node_order(s.LRNG1(k, r));
      band(p, q - p + g.m) = s.C(r, k);
    }
  RArr1 rhs(s.N);
  for (auto _ : state) {
    for (int k = 1; k <= g.W; ++k)
      for (int i = 1; i <= s.N; ++i) work(i, k) = band(i, k);
    for (int i = 1; i <= s.N; ++i) rhs(i) = s.R(i);
    SOLVE(1, work, rhs, s.N, g.IB);
    SOLVE(2, work, rhs, s.N, g.IB);
    benchmark::DoNotOptimize(rhs.data());
  }
}

constexpr int kIterations = 40;

void per_coefficient(benchmark::State& state, const Step& s) {
  double nnz = 0.0;
  for (int r = 1; r <= s.N; ++r) nnz += s.NLRNG1(r);
  state.counters["per_iter_coef"] =
      benchmark::Counter(double(kIterations - 1) * nnz * double(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// CPU time of this thread, seconds: the machine is shared, and time spent
// waiting for a core is not the solver's.
using qwm::bench::thread_seconds;

// The CPU time of kIterations iterations less that of one: both solvers end
// at their limit with a console line (BICGST with a stop as well), and that
// fixed cost stays out of the per-iteration figure.  The console text is
// dropped between runs.
template <class Run>
void iterations_timed(benchmark::State& state, Step& s, Run run) {
  for (auto _ : state) {
    const double t0 = thread_seconds();
    run(kIterations);
    const double t1 = thread_seconds();
    run(1);
    const double t2 = thread_seconds();
    state.SetIterationTime((t1 - t0) - (t2 - t1));
    s.out.str("");
  }
  per_coefficient(state, s);
}

// BiCGSTAB iterations (the tolerance is never met this early).
void BM_Bicgstg(benchmark::State& state) {
  Step s(static_cast<int>(state.range(0)), 3);
  s.system();
  RArr1 RI(s.N), RO(s.N), Rw(s.N), V(s.N), P(s.N), S(s.N), T(s.N), rhs(s.N);
  iterations_timed(state, s, [&](int limit) {
    RI.fill(0.0);
    for (int i = 1; i <= s.N; ++i) rhs(i) = s.R(i);
    double tol = 0.0;
    BICGSTG(s.NNP, s.MXBW, limit, s.N, s.C, RI, s.LRNG1, s.NLRNG1, s.m.maxima.MXJBD, 2, 0, 0, tol,
            RO, Rw, V, P, S, T, rhs, s.m.con());
    benchmark::DoNotOptimize(rhs.data());
  });
}

void BM_Bicgst(benchmark::State& state) {
  Step s(static_cast<int>(state.range(0)), 3);
  s.system();
  NodeMatrix rows(s.N, s.MXBW);
  for (int r = 1; r <= s.N; ++r)
    for (int k = 1; k <= s.NLRNG1(r); ++k) rows(r, k) = s.C(r, k);
  RArr1 RI(s.N), RO(s.N), Rw(s.N), V(s.N), P(s.N), S(s.N), T(s.N), rhs(s.N);
  NoIterationRecord none;
  iterations_timed(state, s, [&](int limit) {
    RI.fill(0.0);
    for (int i = 1; i <= s.N; ++i) rhs(i) = s.R(i);
    try {
      // A zero tolerance runs to the limit, which stops the flow solver.
      BICGST(limit, s.N, rows, RI, s.LRNG1, s.NLRNG1, 0, 0, 0.0, RO, Rw, V, P, S, T, rhs, s.m.con(),
             none);
    } catch (const Stop&) {
    }
    benchmark::DoNotOptimize(rhs.data());
  });
}

// The sparse drivers (argument 2: 0 BICGSTAB, diagonal preconditioner on
// field-order unknowns; 1 BICGSTAB_BLOCK, node blocks on node-order ones):
// the sparse form and the preconditioned biconjugate gradients, kIterations
// iterations less one (the tolerance is never met this early).
void BM_SparseDrivers(benchmark::State& state) {
  const bool block = state.range(1) != 0;
  Step s(static_cast<int>(state.range(0)), block ? 4 : 2);
  s.system();
  const int places = s.N * s.MXBW + 2;
  RArr1 SA(places), rhs(s.N);
  IArr1 IJA(places);
  RArr2 DSPLMT(s.NNP, 2);
  const int MXJBD = s.m.maxima.MXJBD;
  iterations_timed(state, s, [&](int limit) {
    for (int i = 1; i <= s.N; ++i) rhs(i) = s.R(i);
    if (block)
      BICGSTAB_BLOCK(4, s.C, rhs, DSPLMT, s.NNP, s.NNP, s.MXBW, MXJBD, limit, 1e-30, s.LRNG1,
                     s.NLRNG1, 2, SA, IJA);
    else
      BICGSTAB(2, s.C, rhs, DSPLMT, s.NNP, s.NNP, s.MXBW, MXJBD, limit, 1e-30, s.LRNG1, s.NLRNG1, 2,
               SA, IJA);
    benchmark::DoNotOptimize(rhs.data());
  });
}

void BM_Dsprsax(benchmark::State& state) {
  Step s(static_cast<int>(state.range(0)), 2);
  s.system();
  RArr1 SA(s.N * s.MXBW + 2), X(s.N), B(s.N);
  IArr1 IJA(s.N * s.MXBW + 2);
  SPRSIN(s.N, s.MXBW, 0.0, static_cast<int>(SA.extent(1)), s.LRNG1, s.NLRNG1, s.m.maxima.MXJBD,
         s.NNP, 2, s.C, SA, IJA);
  for (int i = 1; i <= s.N; ++i) X(i) = 1.0 + 1e-3 * i;
  for (auto _ : state) {
    DSPRSAX(SA, IJA, X, B, s.N);
    benchmark::DoNotOptimize(B.data());
  }
}

void BM_EigenCsrProduct(benchmark::State& state) {
  Step s(static_cast<int>(state.range(0)), 2);
  s.system();
  std::vector<Eigen::Triplet<double>> t;
  for (int r = 1; r <= s.N; ++r)
    for (int k = 1; k <= s.NLRNG1(r); ++k) t.emplace_back(r - 1, s.LRNG1(k, r) - 1, s.C(r, k));
  Eigen::SparseMatrix<double, Eigen::RowMajor> K(s.N, s.N);
  K.setFromTriplets(t.begin(), t.end());
  Eigen::VectorXd x(s.N), b(s.N);
  for (int i = 0; i < s.N; ++i) x(i) = 1.0 + 1e-3 * (i + 1);
  for (auto _ : state) {
    b.noalias() = K * x;
    benchmark::DoNotOptimize(b.data());
  }
}

}  // namespace

BENCHMARK(BM_NewtonShare)
    ->ArgsProduct({{16, 32, 64, 128, 256}, {0, 2}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewtonShare)
    ->ArgsProduct({{16, 32, 64, 128, 256}, {1}})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectSvr)
    ->Arg(16)
    ->Arg(32)
    ->Arg(64)
    ->Arg(128)
    ->Arg(256)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolveSameBand)->Arg(16)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bicgstg)->Arg(16)->Arg(64)->Arg(256)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bicgst)->Arg(16)->Arg(64)->Arg(256)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SparseDrivers)
    ->ArgsProduct({{16, 64, 256}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dsprsax)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EigenCsrProduct)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
