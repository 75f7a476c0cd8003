// Linear-elastic geomechanics core at scale, on n x n distorted
// quadrilaterals (argument 1 = 0) or the same grid in triangles (1).
//
// Element work: GASEMBL_LINR and STRESS_LINR per element beside GMQ4 / GMQ3
// alone on the same mesh (counter "per_element"; the assembly should stay
// within 2.5 x, the stresses within 2 x, and flat in n).
// Direct solve: DIRECT_SVR_LINR beside SOLVE alone on the same band (copy
// and both modes), and Eigen's SimplicialLDLT on the same system.
// Iterations: the BCG (diagonal, node block) and BiCGSTAB iterations per
// iteration beside two Eigen CSR products with the same matrix.
// Iteration counts: the three solves converged to the run's tolerances
// (BM_IterationCounts: "iterations", and "rel_error" against LDLT).
#include <benchmark/benchmark.h>

#include <Eigen/Sparse>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <sstream>
#include <vector>

#include "cpu_timing.hpp"
#include "mech_core_mesh.hpp"
#include "input/mesh_lists.hpp"
#include "mechanics/assembly.hpp"
#include "mechanics/boundary_conditions.hpp"
#include "mechanics/step.hpp"
#include "mechanics/system_layout.hpp"
#include "quadrature/mech_elements.hpp"
#include "setup/model.hpp"
#include "setup/state/mech.hpp"
#include "solvers/band.hpp"
#include "solvers/bicgstab_core.hpp"
#include "solvers/mech_solvers.hpp"

namespace {

using namespace qwm;

using Mesh = qwm::bench::MechCoreMesh;

// Seconds per element (the counter prints with its SI prefix, n for ns).
void per_element(benchmark::State& state, const Mesh& mesh) {
  state.counters["per_element"] =
      benchmark::Counter(double(mesh.m.gen.NEL) * double(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// GMQ4 / GMQ3 alone over the mesh, as the assembly calls them.
void element_integrals(const Mesh& mesh) {
  const auto& m = mesh.m;
  MechElement e;
  Mat24 QXZL;
  for (int L = 1; L <= m.gen.NEL; ++L) {
    const int nen = m.geometry.IE(L, 4) == 0 ? 3 : 4;
    for (int s = 1; s <= nen; ++s)
      for (int i = 1; i <= 2; ++i) QXZL(i, s) = m.geometry.XZ(m.geometry.IE(L, s), i);
    mech_element(nen, 22, 0.0, QXZL, e);
    benchmark::DoNotOptimize(e.QDNDNL.d[0][0].a[0][0]);
  }
}

void BM_ElementIntegrals(benchmark::State& state) {
  Mesh mesh(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) element_integrals(mesh);
  per_element(state, mesh);
}

void BM_Assembly(benchmark::State& state) {
  Mesh mesh(static_cast<int>(state.range(0)), state.range(1) != 0);
  NodeMatrix C(mesh.z.NDOF, mesh.z.IBANDW);
  RArr1 F(mesh.z.NDOF);
  // One call before timing: the first touch of the system's pages is the
  // allocation's cost, not the assembly's.
  mesh.assemble(C, F);
  for (auto _ : state) {
    mesh.assemble(C, F);
    benchmark::DoNotOptimize(NodeRows(C).data());
  }
  per_element(state, mesh);
}

double median(std::vector<double>& v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// The assembly and the element integrals alone in alternation, each pass
// timed on the thread's CPU clock: "ratio" is the median over the passes of
// the assembly's time over the integrals', so both see the same load.
void BM_AssemblyOverIntegrals(benchmark::State& state) {
  Mesh mesh(static_cast<int>(state.range(0)), state.range(1) != 0);
  NodeMatrix C(mesh.z.NDOF, mesh.z.IBANDW);
  RArr1 F(mesh.z.NDOF);
  mesh.assemble(C, F);
  std::vector<double> ratio, ta, tb;
  for (auto _ : state) {
    double t0 = qwm::bench::thread_seconds();
    mesh.assemble(C, F);
    benchmark::DoNotOptimize(NodeRows(C).data());
    const double a = qwm::bench::thread_seconds() - t0;
    t0 = qwm::bench::thread_seconds();
    element_integrals(mesh);
    const double b = qwm::bench::thread_seconds() - t0;
    ratio.push_back(a / b);
    ta.push_back(a);
    tb.push_back(b);
  }
  const double nel = mesh.m.gen.NEL;
  state.counters["ratio"] = median(ratio);
  state.counters["assembly_ns"] = 1e9 * median(ta) / nel;
  state.counters["integrals_ns"] = 1e9 * median(tb) / nel;
}

void BM_Stress(benchmark::State& state) {
  Mesh mesh(static_cast<int>(state.range(0)), state.range(1) != 0);
  auto& mech = mesh.m.state.mech;
  for (int k = 1; k <= mesh.m.gen.NNP; ++k) {
    mech.DSPLMT(k, 1) = 1e-3 * mesh.m.geometry.XZ(k, 2);
    mech.DSPLMT(k, 2) = -1e-3 * mesh.m.geometry.XZ(k, 1) * mesh.m.geometry.XZ(k, 2);
  }
  RArr3 T(mesh.m.gen.NNP, 2, 2);
  STRESS_LINR(mesh.m, mech.PROPG, mech.DSPLMT, T);
  for (auto _ : state) {
    STRESS_LINR(mesh.m, mech.PROPG, mech.DSPLMT, T);
    benchmark::DoNotOptimize(T.data());
  }
  per_element(state, mesh);
}

void BM_DirectMech(benchmark::State& state) {
  Mesh mesh(static_cast<int>(state.range(0)), false);
  NodeMatrix C;
  RArr1 F;
  IArr2 LRN1;
  IArr1 NLRN1;
  mesh.system(C, F, LRN1, NLRN1);
  const int NNP = mesh.m.gen.NNP;
  RArr1 R(F.extent(1));
  for (auto _ : state) {
    for (int i = 1; i <= mesh.z.NDOF; ++i) R(i) = F(i);
    DIRECT_SVR_LINR(NNP, mesh.z.NDOF, mesh.z.IBANDW, LRN1, NLRN1, mesh.m.setup_values.IHALFB, C, R);
    benchmark::DoNotOptimize(R.data());
  }
}

// SOLVE alone on the band DIRECT_SVR_LINR builds: a copy of the filled band
// and both modes.
void BM_SolveBand(benchmark::State& state) {
  Mesh mesh(static_cast<int>(state.range(0)), false);
  NodeMatrix C;
  RArr1 F;
  IArr2 LRN1;
  IArr1 NLRN1;
  mesh.system(C, F, LRN1, NLRN1);
  const int NNP = mesh.m.gen.NNP, N = mesh.z.NDOF, IB = 2 * mesh.m.setup_values.IHALFB + 1;
  RArr2 band(N, 2 * IB + 1), work(N, 2 * IB + 1);
  auto inter = [NNP](int q) { return q <= NNP ? 2 * (q - 1) + 1 : 2 * (q - NNP - 1) + 2; };
  for (int r = 1; r <= N; ++r)
    for (int k = 1; k <= NLRN1(r); ++k) {
      const int p = inter(r), q = inter(LRN1(k, r));
      band(p, q - p + IB + 1) = C(r, k);
    }
  RArr1 R(N);
  for (auto _ : state) {
    for (int k = 1; k <= 2 * IB + 1; ++k)
      for (int i = 1; i <= N; ++i) work(i, k) = band(i, k);
    for (int i = 1; i <= N; ++i) R(i) = F(i);
    SOLVE(1, work, R, N, IB);
    SOLVE(2, work, R, N, IB);
    benchmark::DoNotOptimize(R.data());
  }
}

Eigen::SparseMatrix<double, Eigen::RowMajor> eigen_matrix(const Mesh& mesh, const NodeMatrix& C,
                                                          const IArr2& LRN1, const IArr1& NLRN1) {
  std::vector<Eigen::Triplet<double>> t;
  for (int r = 1; r <= mesh.z.NDOF; ++r)
    for (int k = 1; k <= NLRN1(r); ++k)
      if (C(r, k) != 0.0) t.emplace_back(r - 1, LRN1(k, r) - 1, C(r, k));
  Eigen::SparseMatrix<double, Eigen::RowMajor> K(mesh.z.NDOF, mesh.z.NDOF);
  K.setFromTriplets(t.begin(), t.end());
  return K;
}

void BM_EigenLDLT(benchmark::State& state) {
  Mesh mesh(static_cast<int>(state.range(0)), false);
  NodeMatrix C;
  RArr1 F;
  IArr2 LRN1;
  IArr1 NLRN1;
  mesh.system(C, F, LRN1, NLRN1);
  // The prescribed rows' columns are cleared too, so the matrix is symmetric.
  Eigen::SparseMatrix<double> K = eigen_matrix(mesh, C, LRN1, NLRN1);
  Eigen::VectorXd b(mesh.z.NDOF);
  for (int i = 1; i <= mesh.z.NDOF; ++i) b(i - 1) = F(i);
  for (auto _ : state) {
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> ldlt(K);
    Eigen::VectorXd u = ldlt.solve(b);
    benchmark::DoNotOptimize(u.data());
  }
}

constexpr int kIterations = 20;

// The constrained system of an n x n mesh with one iterative solver set to
// run kIterations iterations (kind 0 BCG with the diagonal, 1 BCG with the
// node-block preconditioner, 2 BiCGSTAB), and Eigen's CSR form of it.
struct IterationCase {
  Mesh mesh;
  int kind, N = 0;
  NodeMatrix C;
  RArr1 F, SA, X, RI, RO, R, V, P, S, T, RLD;
  IArr2 LRN1;
  IArr1 NLRN1, IJA;
  BcgSettings st;
  BicgstabPolicy pol;
  NoIterationRecord none;
  Eigen::SparseMatrix<double, Eigen::RowMajor> K;
  Eigen::VectorXd x, y, w;

  IterationCase(int n, int kind_) : mesh(n, false), kind(kind_) {
    mesh.m.addon.mech.IPNTGG = kind == 1 ? 4 : 2;
    mesh.system(C, F, LRN1, NLRN1);
    N = mesh.z.NDOF;
    const std::int64_t places = mesh.z.NMAX + 1;
    SA.allocate(places);
    IJA.allocate(places);
    for (RArr1* v : {&X, &RI, &RO, &R, &V, &P, &S, &T, &RLD}) v->allocate(N);
    SPRSIN_LINRT(N, C, 1e-8, places, LRN1, NLRN1, SA, IJA);
    st.ITOL = kind == 1 ? 2 : 4;
    st.limit = kIterations - 1;
    st.tol = -1.0;
    st.block = kind == 1;
    st.bnrm_from_residual = st.block;
    pol.stop_at_limit = false;
    K = eigen_matrix(mesh, C, LRN1, NLRN1);
    x = Eigen::VectorXd::Ones(N);
    y.resize(N);
    w.resize(N);
  }
  // The start vectors are written, not filled: a fill of zeros hands the
  // pages back, and faulting them in again is no part of an iteration.
  void iterate() {
    if (kind == 2) {
      for (int i = 1; i <= N; ++i) {
        RI(i) = 0.0;
        RLD(i) = F(i);
      }
      bicgstab_iterate(pol, {.N = N,
                             .CMATRX = C,
                             .LRN = LRN1,
                             .NLRN = NLRN1,
                             .RLD = RLD,
                             .RI = RI,
                             .NPITER = kIterations,
                             .TOL = -1.0,
                             .RO = RO,
                             .R = R,
                             .V = V,
                             .P = P,
                             .S = S,
                             .T = T,
                             .console = mesh.m.con(),
                             .record = none});
      benchmark::DoNotOptimize(RLD.data());
    } else {
      for (int i = 1; i <= N; ++i) X(i) = 0.0;
      LINBCG(st, N, F, X, SA, IJA, C, LRN1, NLRN1,
             st.block ? mech_interleaved_names() : mech_block_names(N / 2), mesh.m.con(), nullptr,
             none);
      benchmark::DoNotOptimize(X.data());
    }
  }
  void two_products() {
    y.noalias() = K * x;
    w.noalias() = K * y;
    benchmark::DoNotOptimize(w.data());
  }
};

void per_iteration(benchmark::State& state) {
  state.counters["per_iteration"] =
      benchmark::Counter(double(kIterations) * double(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BcgIterations(benchmark::State& state) {
  IterationCase c(static_cast<int>(state.range(0)), state.range(1) != 0 ? 1 : 0);
  for (auto _ : state) c.iterate();
  per_iteration(state);
}

void BM_BicgstabIterations(benchmark::State& state) {
  IterationCase c(static_cast<int>(state.range(0)), 2);
  for (auto _ : state) c.iterate();
  per_iteration(state);
}

void BM_EigenTwoProducts(benchmark::State& state) {
  IterationCase c(static_cast<int>(state.range(0)), 2);
  for (auto _ : state) c.two_products();
}

// A solver's kIterations iterations and kIterations pairs of Eigen CSR
// products on the same matrix in alternation, each pass timed on the
// thread's CPU clock: "ratio" is the median over the passes of the time per
// iteration over the time of two products.  Argument 2: the kind.
void BM_IterationOverEigen(benchmark::State& state) {
  IterationCase c(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::vector<double> ratio, ta, tb;
  for (auto _ : state) {
    double t0 = qwm::bench::thread_seconds();
    c.iterate();
    const double a = qwm::bench::thread_seconds() - t0;
    t0 = qwm::bench::thread_seconds();
    for (int k = 0; k < kIterations; ++k) c.two_products();
    const double b = qwm::bench::thread_seconds() - t0;
    ratio.push_back(a / b);
    ta.push_back(a);
    tb.push_back(b);
  }
  state.counters["ratio"] = median(ratio);
  state.counters["iteration_us"] = 1e6 * median(ta) / kIterations;
  state.counters["two_products_us"] = 1e6 * median(tb) / kIterations;
}

// Iteration counts of the run's solves converged to the run's tolerances
// (BCG: the square root of the machine epsilon, ITOL 4 diagonal / ITOL 2
// node blocks; BiCGSTAB: relative change below 1.0E-12), with the distance
// of the result from a sparse LDLT solve relative to its norm.  One pass:
// counts, not times.  Argument 2: the kind as in IterationCase.
class EndCount final : public IterationRecorder {
 public:
  int count = -1;
  void ITER_COUNTER_MTRX(int event, int c, double) override {
    if (event == kMtrxEnd) count = c;
  }
};

void BM_IterationCounts(benchmark::State& state) {
  IterationCase c(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const int ipntgg = c.kind == 0 ? 2 : c.kind == 1 ? 4 : 3;
  const MechIterativeSolve s{ipntgg, c.N / 2, 1000000,
                             std::sqrt(std::numeric_limits<double>::epsilon()), c.mesh.z.NMAX};
  EndCount rec;
  for (auto _ : state) {
    for (int i = 1; i <= c.N; ++i) c.RLD(i) = c.F(i);
    mech_iterative_solve(s, c.C, c.LRN1, c.NLRN1, c.RLD, c.mesh.m.con(), nullptr, rec);
  }
  Eigen::SparseMatrix<double> K = c.K;
  Eigen::VectorXd b(c.N), u(c.N);
  for (int i = 1; i <= c.N; ++i) {
    b(i - 1) = c.F(i);
    u(i - 1) = c.RLD(i);
  }
  Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> ldlt(K);
  const Eigen::VectorXd ref = ldlt.solve(b);
  state.counters["iterations"] = rec.count;
  state.counters["unknowns"] = c.N;
  state.counters["rel_error"] = (u - ref).norm() / ref.norm();
}

}  // namespace

BENCHMARK(BM_ElementIntegrals)
    ->ArgsProduct({{64, 128, 256, 512}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Assembly)->ArgsProduct({{64, 128, 256, 512}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssemblyOverIntegrals)
    ->ArgsProduct({{64, 128, 256, 512}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stress)->ArgsProduct({{64, 128, 256, 512}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectMech)->RangeMultiplier(2)->Range(16, 128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolveBand)->RangeMultiplier(2)->Range(16, 128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EigenLDLT)->RangeMultiplier(2)->Range(16, 128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BcgIterations)->ArgsProduct({{64, 128, 256}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BicgstabIterations)->RangeMultiplier(2)->Range(64, 256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IterationOverEigen)
    ->ArgsProduct({{64, 128, 256}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IterationCounts)
    ->ArgsProduct({{64, 128, 256}, {0, 1, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EigenTwoProducts)->RangeMultiplier(2)->Range(64, 256)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
