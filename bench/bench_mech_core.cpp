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
#include <benchmark/benchmark.h>

#include <Eigen/Sparse>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <vector>

#include "cpu_timing.hpp"
#include "input/mesh_lists.hpp"
#include "mechanics/assembly.hpp"
#include "mechanics/boundary_conditions.hpp"
#include "mechanics/step.hpp"
#include "mechanics/system_layout.hpp"
#include "quadrature/mech_elements.hpp"
#include "setup/model.hpp"
#include "solvers/band.hpp"
#include "solvers/bicgstab_core.hpp"
#include "solvers/mech_solvers.hpp"

namespace {

using namespace qwm;

struct Mesh {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  RArr1 SATRNG, PROSTY_C, PWP, SWLP, TERML_P;
  MechSizes z;

  Mesh(int n, bool tri) {
    const int side = n + 1, nnp = side * side, nel = tri ? 2 * n * n : n * n;
    auto& x = m.mx;
    x.MAXNP = nnp;
    x.MAXEL = nel;
    x.MXBES = 8 * n;
    x.MXBNP = 8 * n;
    x.MXJBD = 9;
    x.MXKBD = 6;
    x.MXMAT = 1;
    x.MXMATG = 9;
    x.MXDDPG = 2;
    x.MXDPRG = 1;
    x.MXDNPG = side;
    x.MXNDPG = 2;
    x.MXNPRG = 1;
    x.MXNNPG = 1;
    x.MXNESG = 1;
    x.NRSIDG = 4;
    m.gen.NDIM = 2;
    m.gen.NIEDIM = 5;
    m.gen.NPEMAX = 4;
    m.gen.NNP = nnp;
    m.gen.NEL = nel;
    m.st.allocate(m.mx, m.gen);
    m.fid.IUNIT_PRINT = 1095;
    m.io.units.open(1095, std::filesystem::temp_directory_path() / "qwm-bench-mech-core.out", true);
    m.mesh.XZ.allocate(nnp, 2);
    m.mesh.IE.allocate(nel, 5);
    m.mesh.MTRL.allocate(nel);
    for (int r = 0; r <= n; ++r)
      for (int i = 0; i <= n; ++i) {
        double xx = i, zz = r;
        if (i > 0 && i < n && r > 0 && r < n) {
          xx += 0.2 * std::sin(7.0 * i + 3.0 * r);
          zz += 0.2 * std::cos(5.0 * i - 2.0 * r);
        }
        m.mesh.XZ(r * side + i + 1, 1) = xx;
        m.mesh.XZ(r * side + i + 1, 2) = zz;
      }
    int e = 0;
    for (int r = 0; r < n; ++r)
      for (int i = 0; i < n; ++i) {
        const int a = r * side + i + 1;
        const int q[4] = {a, a + 1, a + side + 1, a + side};
        auto put = [&](int n1, int n2, int n3, int n4) {
          ++e;
          m.mesh.IE(e, 1) = n1;
          m.mesh.IE(e, 2) = n2;
          m.mesh.IE(e, 3) = n3;
          m.mesh.IE(e, 4) = n4;
          m.mesh.IE(e, 5) = m.mesh.MTRL(e) = 1;
        };
        if (tri) {
          put(q[0], q[1], q[2], 0);
          put(q[0], q[2], q[3], 0);
        } else {
          put(q[0], q[1], q[2], q[3]);
        }
      }
    auto& ms = m.st.mesh;
    LNDGEN(m, ms.LRN, ms.LRL, ms.NLRL, ms.NT, 0);
    m.drv.IHALFB = side + 1;
    m.opt.NMAT = 1;
    auto& g = m.st.mech;
    g.PROPG(1, 1) = 1.0e7;
    g.PROPG(1, 2) = 0.3;
    for (int k = 1; k <= nnp; ++k) {
      g.EYN(k) = 1.0e7;
      g.PROSTY(k) = 0.2;
      g.RHOSN(k) = 2500.0;
      g.EXPTMS(k) = 1.0e-5;
      m.st.heat.TR(k) = 0.01 * k;
      m.st.flow.RHON(k) = 1.0;
    }
    auto& mc = m.addon.mech;
    mc.IQUARG = 22;
    mc.IPNTGG = 1;
    mc.IGRAV = 1;
    m.addon.grav.GRAV = 9.81;
    // The base fixed in both components.
    for (int c = 1; c <= 2; ++c) {
      mc.dirichlet_read[c - 1] = 1;
      mc.NDNPG[c - 1] = side;
      mc.NDPRG[c - 1] = 1;
      for (int k = 1; k <= side; ++k) {
        g.NPDBG(k, c) = k;
        g.IDTYPG(k, c) = 1;
      }
    }
    SATRNG.allocate(nnp);
    PROSTY_C.allocate(nnp);
    for (int k = 1; k <= nnp; ++k) PROSTY_C(k) = 0.2;
    PWP.allocate(nnp);
    SWLP.allocate(nnp);
    TERML_P.allocate(nnp);
    z = mech_sizes(m);
  }

  void assemble(NodeMatrix& C, RArr1& F) {
    auto& g = m.st.mech;
    const auto& ms = m.st.mesh;
    GASEMBL_LINR(m, ms.LRN, ms.NT, z.IBANDW, g.PROPG, m.st.flow.H, m.st.flow.RHO0N,
                 m.st.flow.RHON, SATRNG, PROSTY_C, g.EYN, g.SWLN, m.st.heat.TR, m.st.heat.TRO,
                 g.EXPTMS, g.RHOSN, g.PSO, g.PSN, PWP, SWLP, TERML_P, C, F);
  }
  // The constrained system and its column-index table (component blocks).
  void system(NodeMatrix& C, RArr1& F, IArr2& LRN1, IArr1& NLRN1) {
    C.allocate(z.NDOF, z.IBANDW);
    F.allocate(z.NDOF);
    assemble(C, F);
    RArr2 HDBG(1, 2), QNBG(1, 2);
    auto& g = m.st.mech;
    const auto& ms = m.st.mesh;
    GBC_LINR(m, ms.LRN, ms.NT, z.IBANDW, g.NPNBG, g.INTYPG, QNBG, g.ISNG, g.DCSLNG, g.NPDBG,
             g.IDTYPG, HDBG, C, F);
    const MechRows rows{m.gen.NNP, m.addon.mech.IPNTGG};
    LRN1.allocate(z.IBANDW, z.NDOF);
    NLRN1.allocate(z.NDOF);
    for (int nn = 1; nn <= m.gen.NNP; ++nn) {
      const int len = ms.NT(nn);
      for (int c = 1; c <= 2; ++c) {
        const int r = rows.row(nn, c);
        NLRN1(r) = 2 * len;
        for (int k = 1; k <= len; ++k)
          for (int l = 1; l <= 2; ++l) LRN1((l - 1) * len + k, r) = rows.row(ms.LRN(k, nn), l);
      }
    }
  }
};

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
    const int nen = m.mesh.IE(L, 4) == 0 ? 3 : 4;
    for (int s = 1; s <= nen; ++s)
      for (int i = 1; i <= 2; ++i) QXZL(i, s) = m.mesh.XZ(m.mesh.IE(L, s), i);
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
  auto& g = mesh.m.st.mech;
  for (int k = 1; k <= mesh.m.gen.NNP; ++k) {
    g.DSPLMT(k, 1) = 1e-3 * mesh.m.mesh.XZ(k, 2);
    g.DSPLMT(k, 2) = -1e-3 * mesh.m.mesh.XZ(k, 1) * mesh.m.mesh.XZ(k, 2);
  }
  RArr3 T(mesh.m.gen.NNP, 2, 2);
  STRESS_LINR(mesh.m, g.PROPG, g.DSPLMT, T);
  for (auto _ : state) {
    STRESS_LINR(mesh.m, g.PROPG, g.DSPLMT, T);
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
    DIRECT_SVR_LINR(NNP, mesh.z.NDOF, mesh.z.IBANDW, LRN1, NLRN1, mesh.m.drv.IHALFB, C, R);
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
  const int NNP = mesh.m.gen.NNP, N = mesh.z.NDOF, IB = 2 * mesh.m.drv.IHALFB + 1;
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

void BM_BcgIterations(benchmark::State& state) {
  Mesh mesh(static_cast<int>(state.range(0)), false);
  const bool block = state.range(1) != 0;
  mesh.m.addon.mech.IPNTGG = block ? 4 : 2;
  NodeMatrix C;
  RArr1 F;
  IArr2 LRN1;
  IArr1 NLRN1;
  mesh.system(C, F, LRN1, NLRN1);
  const int N = mesh.z.NDOF;
  const std::int64_t places = mesh.z.NMAX + 1;
  RArr1 SA(places);
  IArr1 IJA(places);
  SPRSIN_LINRT(N, C, 1e-8, places, LRN1, NLRN1, SA, IJA);
  RArr1 X(N);
  NoIterationRecord none;
  BcgSettings st;
  st.ITOL = block ? 2 : 4;
  st.limit = kIterations - 1;
  st.tol = -1.0;
  st.block = block;
  st.bnrm_from_residual = block;
  for (auto _ : state) {
    X.fill(0.0);
    LINBCG(st, N, F, X, SA, IJA, C, LRN1, NLRN1, mech_block_names(N / 2), mesh.m.con(), nullptr,
           none);
    benchmark::DoNotOptimize(X.data());
  }
  state.counters["per_iteration"] =
      benchmark::Counter(double(kIterations) * double(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BicgstabIterations(benchmark::State& state) {
  Mesh mesh(static_cast<int>(state.range(0)), false);
  NodeMatrix C;
  RArr1 F;
  IArr2 LRN1;
  IArr1 NLRN1;
  mesh.system(C, F, LRN1, NLRN1);
  const int N = mesh.z.NDOF;
  const NodeMatrix& A = C;
  RArr1 RI(N), RO(N), R(N), V(N), P(N), S(N), T(N), RLD(N);
  NoIterationRecord none;
  BicgstabPolicy pol;
  pol.stop_at_limit = false;
  for (auto _ : state) {
    RI.fill(0.0);
    for (int i = 1; i <= N; ++i) RLD(i) = F(i);
    bicgstab_iterate(pol, kIterations, N, A, RI, LRN1, NLRN1, 0, 0, -1.0, RO, R, V, P, S, T, RLD,
                     mesh.m.con(), none);
    benchmark::DoNotOptimize(RLD.data());
  }
  state.counters["per_iteration"] =
      benchmark::Counter(double(kIterations) * double(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EigenTwoProducts(benchmark::State& state) {
  Mesh mesh(static_cast<int>(state.range(0)), false);
  NodeMatrix C;
  RArr1 F;
  IArr2 LRN1;
  IArr1 NLRN1;
  mesh.system(C, F, LRN1, NLRN1);
  const auto K = eigen_matrix(mesh, C, LRN1, NLRN1);
  Eigen::VectorXd x = Eigen::VectorXd::Ones(mesh.z.NDOF), y(mesh.z.NDOF), w(mesh.z.NDOF);
  for (auto _ : state) {
    y.noalias() = K * x;
    w.noalias() = K * y;
    benchmark::DoNotOptimize(w.data());
  }
}

}  // namespace

BENCHMARK(BM_ElementIntegrals)->ArgsProduct({{64, 128, 256, 512}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Assembly)->ArgsProduct({{64, 128, 256, 512}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssemblyOverIntegrals)->ArgsProduct({{64, 128, 256, 512}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stress)->ArgsProduct({{64, 128, 256, 512}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectMech)->RangeMultiplier(2)->Range(16, 128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolveBand)->RangeMultiplier(2)->Range(16, 128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EigenLDLT)->RangeMultiplier(2)->Range(16, 128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BcgIterations)->ArgsProduct({{64, 128, 256}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BicgstabIterations)->RangeMultiplier(2)->Range(64, 256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EigenTwoProducts)->RangeMultiplier(2)->Range(64, 256)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
