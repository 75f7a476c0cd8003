// Flow boundary conditions on N x N unit quadrilaterals with a condition on
// every boundary side (river at the bottom, Cauchy on the right, rainfall-
// seepage on the top, Neumann on the left, Dirichlet at the bottom corners).
//   BM_Boundary: FBCMTRX + FBC per call, against
//   BM_MatrixCopy: one copy of the used part of the matrix array (what the
//     assembly rewrites every iteration anyway).
//   BM_Bcprep: rainfall-seepage fluxes and switching.
//   BM_Advbc: the Lagrangian boundary heads with a closed-form kr (Newton
//     iterations per call as a counter).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <utility>
#include <memory>
#include <sstream>
#include <vector>

#include "flow/boundary/flow_boundary.hpp"
#include "grid_mesh.hpp"
#include "setup/condition_counts.hpp"
#include "setup/flow_boundary_maxima.hpp"
#include "setup/model.hpp"
#include "setup/state/flow_boundary.hpp"
#include "setup/state/matrix.hpp"
#include "setup/state/mesh.hpp"

namespace {

using namespace qwm;

// One model on an n x n grid with every boundary kind set and a matrix already filled, so the
// benchmarks can call the boundary routines without a real assembly. The constructor does all the
// set-up; `copy` holds the filled matrix as the source for BM_MatrixCopy.
struct Grid {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  int n = 0;
  RArr2 copy;

  Grid(int n_, StorageForm form) : n(n_) {
    const int side = n + 1, nnp = side * side, nel = n * n;
    auto& x = m.maxima;
    auto& b = x.flow_boundary;  // the flow boundary kinds' maxima
    x.MAXNP = nnp;
    x.MAXEL = nel;
    // The boundary is a closed loop, so it has as many nodes as sides: n on each of the four
    // edges.
    x.MXBNP = 4 * n;
    x.MXBES = 4 * n;
    x.MXJBD = 9;
    x.MXKBD = 4;
    // A row couples to at most nine nodes. In band form the farthest neighbour of r is r + side +
    // 1, so a row needs that many places on each side plus the diagonal: for n = 100, 2 * 102 + 1
    // = 205.
    x.MXBW = form == StorageForm::node_neighbour ? 9 : 2 * (side + 1) + 1;
    x.MXMAT = 1;
    x.MXPRPF = 11;
    x.MXPRPT = 8;
    // Each kind lies along one edge, which has n sides and n + 1 nodes; n + 1 covers both lists.
    for (int* p : {&b.MXVNPF, &b.MXVESF, &b.MXDNPF, &b.MXCNPF, &b.MXCESF, &b.MXNNPF, &b.MXNESF,
                   &b.MXRNPF, &b.MXRESF})
      *p = n + 1;
    for (int* p : {&b.MXVPRF, &b.MXDPRF, &b.MXCPRF, &b.MXNPRF, &b.MXRPRF, &b.MXRMTF}) *p = 1;
    m.gen.NDIM = 2;
    m.gen.NIEDIM = 5;
    m.gen.NPEMAX = 4;
    // The arrays are sized from the maxima, so every maximum has to be set above this call.
    m.state.allocate(m.maxima, m.gen);
    m.gen.NNP = nnp;
    m.gen.NEL = nel;
    bench::quad_grid_mesh(m, n);
    m.tilt.CSFE = 1.0;
    m.opt.KGRAV = 1;
    m.opt.IQUARF = 22;
    m.opt.KSSF = 1;
    // IPNTSF and LGRNF together select the storage: 1 and 0 for neighbour rows, 0 and -1 for the
    // half band, 0 and 0 for the full band.
    m.opt.IPNTSF = form == StorageForm::node_neighbour ? 1 : 0;
    m.opt.LGRNF = form == StorageForm::half_band ? -1 : 0;
    m.setup_values.IHALFB = side + 1;
    m.setup_values.IHBP = side + 2;
    m.geometry.NJBD = 9;
    auto& ms = m.state.mesh;
    // Neighbour lists put the node itself first, then up to eight others row by row. A corner gets
    // 4 entries, an edge node 6 and an inner node 9; the slots left over must read zero, because
    // the fill loop below stops at the first zero.
    for (int j = 0; j < side; ++j)
      for (int i = 0; i < side; ++i) {
        const int r = j * side + i + 1;
        int k = 0;
        ms.LRN(++k, r) = r;
        for (int dj = -1; dj <= 1; ++dj)
          for (int di = -1; di <= 1; ++di) {
            if ((di == 0 && dj == 0) || i + di < 0 || i + di > n || j + dj < 0 || j + dj > n)
              continue;
            ms.LRN(++k, r) = r + dj * side + di;
          }
      }
    auto& f = m.state.flow;
    f.PROPF(5, 1) = 1.0;
    for (int e = 1; e <= nel; ++e)
      for (int k = 1; k <= 4; ++k) {
        f.RHOM(k, e) = 1.0;
        f.AKHC(1, k, e) = f.AKHC(2, k, e) = 1.0;
      }
    for (int v = 1; v <= nnp; ++v) {
      f.RHOMND(v) = f.AMUMND(v) = 1.0;
      f.HW(v) = -1.0;
    }
    // Needs the node coordinates of the mesh, from which it takes side lengths and normals.
    boundary();
    // Some assembled system: a diagonal and every coupling.
    FlowSystem s = flow_system(m);
    // An inner row sums to zero (8 - 8 * 1). The test k <= 9 comes first, so a full row is not
    // read past its ninth slot.
    for (int r = 1; r <= nnp; ++r)
      for (int k = 1; k <= 9 && ms.LRN(k, r) != 0; ++k)
        s.add(r, ms.LRN(k, r), ms.LRN(k, r) == r ? 8.0 : -1.0);
    copy = m.state.mat.CMATRX;
  }

  // 1-based number of the node in column i, row j, counted along rows from the bottom; for n =
  // 100, node(0, 1) is 102.
  int node(int i, int j) const { return j * (n + 1) + i + 1; }

  // Boundary sides counter-clockwise; the kinds as the input stores them.
  void boundary() {
    auto& ms = m.state.mesh;
    auto& f = m.state.flow;
    auto& bc = m.state.flow.boundary;
    auto& flow_counts = m.flow_condition_counts;
    int l = 0, nbnp = 0;
    // Appends side a-b of element e, with local nodes ja and jb, and returns its global number.
    // Only the start node goes into NPBB: on a closed loop each node starts exactly one side, so
    // none is listed twice. The 6 in ISB(5) is provisional; each caller replaces it with the code
    // of its kind.
    auto add = [&](int a, int b, int e, int ja, int jb) {
      ++l;
      ms.ISB(1, l) = a, ms.ISB(2, l) = b, ms.ISB(3, l) = ja, ms.ISB(4, l) = jb, ms.ISB(5, l) = 6;
      ms.MBES(l) = e;
      const double dx = m.geometry.XZ(b, 1) - m.geometry.XZ(a, 1),
                   dz = m.geometry.XZ(b, 2) - m.geometry.XZ(a, 2);
      const double L = std::sqrt(dx * dx + dz * dz);
      // Going counter-clockwise, (dz, -dx) / L points out of the grid: a bottom side with dx = 1,
      // dz = 0 gives (0, -1).
      ms.DCOSLB(1, l) = dz / L, ms.DCOSLB(2, l) = -dx / L, ms.DCOSLB(3, l) = L;
      ms.NPBB(++nbnp) = a;
      return l;
    };
    // Local node lists: the kind's nodes along its edge, 1..n+1.
    for (int i = 0; i < n; ++i) {  // bottom: river
      const int g = add(node(i, 0), node(i + 1, 0), i + 1, 1, 2);
      // The side counts are incremented, not set, so boundary() must run once on a fresh model.
      const int s = ++flow_counts.NRES;
      bc.ISR(1, s) = i + 1, bc.ISR(2, s) = i + 2, bc.ISR(3, s) = 1, bc.ISR(4, s) = 2,
                bc.ISR(5, s) = 1;
      bc.MRES(s) = i + 1;
      ms.ML2GSR(s) = g;
      ms.ISB(5, g) = 5;
    }
    for (int i = 0; i <= n; ++i) bc.NPRB(i + 1) = node(i, 0), bc.IRTYP(i + 1) = 1;
    flow_counts.NRNP = n + 1;
    f.PROR(1, 1) = 0.5, f.PROR(2, 1) = 1.0, bc.HRB(1) = 0.5;
    for (int j = 0; j < n; ++j) {  // right: Cauchy, inflow
      const int e = j * n + n;
      const int g = add(node(n, j), node(n, j + 1), e, 2, 3);
      const int s = ++flow_counts.NCES;
      bc.ISC(1, s) = j + 1, bc.ISC(2, s) = j + 2, bc.ISC(3, s) = 2, bc.ISC(4, s) = 3;
      bc.MCES(s) = e, bc.ICTYP(s) = 1;
      ms.ML2GSC(s) = g;
      ms.ISB(5, g) = 3;
    }
    for (int j = 0; j <= n; ++j) bc.NPCB(j + 1) = node(n, j);
    flow_counts.NCNP = n + 1;
    bc.QCB(1) = -0.25;
    // Runs right to left to keep the loop counter-clockwise. Position 1 of this edge's list is
    // therefore the right-hand corner, and NPVBF below is filled in the same order.
    for (int i = n; i > 0; --i) {  // top: rainfall-seepage
      const int e = (n - 1) * n + i;
      const int g = add(node(i, n), node(i - 1, n), e, 3, 4);
      const int s = ++flow_counts.NVES;
      bc.ISV(1, s) = n - i + 1, bc.ISV(2, s) = n - i + 2, bc.ISV(3, s) = 3, bc.ISV(4, s) = 4;
      bc.MVES(s) = e, bc.IVTYP(s) = 1;
      for (int r = 1; r <= 3; ++r) bc.DCOSLV(r, s) = ms.DCOSLB(r, g);
      ms.ISB(5, g) = 2;
    }
    for (int k = 0; k <= n; ++k) {
      bc.NPVBF(k + 1) = node(n - k, n);
      bc.RSVAB(k + 1, 2) = -100.0;
      // Top nodes go alternately into columns 1 and 3, so both are populated; for n = 100 that is
      // 51 and 50 nodes.
      bc.INDRS(k + 1, k % 2 == 0 ? 1 : 3) = bc.NPVBF(k + 1);
    }
    m.gen.NVNPF = n + 1;
    bc.RFL(1) = 0.3;
    flow_counts.NSTSV = flow_counts.KSTSV = flow_counts.NSTSC = flow_counts.KSTSC = 1;
    for (int j = n; j > 0; --j) {  // left: Neumann
      const int e = (j - 1) * n + 1;
      const int g = add(node(0, j), node(0, j - 1), e, 4, 1);
      const int s = ++flow_counts.NNES;
      bc.ISN(1, s) = n - j + 1, bc.ISN(2, s) = n - j + 2, bc.ISN(3, s) = 4, bc.ISN(4, s) = 1;
      bc.MNES(s) = e, bc.INTYP(s) = 1;
      for (int r = 1; r <= 3; ++r) bc.DCOSLN(r, s) = ms.DCOSLB(r, g);
      ms.ISB(5, g) = 4;
    }
    // Listed from the top down, to match the positions stored in ISN.
    for (int j = 0; j <= n; ++j) bc.NPNB(j + 1) = node(0, n - j);
    flow_counts.NNNP = n + 1;
    bc.QNB(1) = 0.1;
    flow_counts.NDNP = 2;
    bc.NPDBF(1) = node(0, 0), bc.NPDBF(2) = node(n, 0), bc.IDTYPF(1) = bc.IDTYPF(2) = 1;
    bc.HDB(1) = 1.0;
    m.gen.NBES = l;
    m.gen.NBNP = nbnp;
  }
};

// One grid at a time (a band at N = 316 takes half a gigabyte).
Grid& grid(int n, StorageForm form) {
  static std::unique_ptr<Grid> g;
  static std::pair<int, StorageForm> key{0, StorageForm::node_neighbour};
  if (!g || key != std::pair{n, form}) {
    // Frees the old grid before the new one is built, so two never coexist. A reference from an
    // earlier call dangles once another size or form is requested.
    g.reset();
    g = std::make_unique<Grid>(n, form);
    key = {n, form};
  }
  return *g;
}

// The labels in main hold only if the enumerators count node_neighbour, full_band, half_band from
// 0.
StorageForm form_of(int k) { return static_cast<StorageForm>(k); }

void BM_Boundary(benchmark::State& state) {
  Grid& g = grid(static_cast<int>(state.range(1)), form_of(static_cast<int>(state.range(0))));
  FlowSystem s = flow_system(g.m);
  for (auto _ : state) {
    FBCMTRX(g.m, s);
    FBC(g.m, s, g.m.state.flow.HP, 0.5);
    benchmark::ClobberMemory();
  }
  state.counters["boundary_nodes"] = g.m.gen.NBNP;
  state.counters["held"] = g.m.sequence_reader.NDATA;
}

// The FBCMTRX part of BM_Boundary alone; the difference between the two is the cost of FBC.
void BM_Save(benchmark::State& state) {
  Grid& g = grid(static_cast<int>(state.range(1)), form_of(static_cast<int>(state.range(0))));
  FlowSystem s = flow_system(g.m);
  for (auto _ : state) {
    FBCMTRX(g.m, s);
    benchmark::ClobberMemory();
  }
}

void BM_MatrixCopy(benchmark::State& state) {
  Grid& g = grid(static_cast<int>(state.range(1)), form_of(static_cast<int>(state.range(0))));
  RArr2& C = g.m.state.mat.CMATRX;
  // Widened before multiplying, so the product is formed in 64 bits. At n = 316 a band has 100489
  // * 637 = 64011493 entries.
  const std::int64_t used = static_cast<std::int64_t>(g.m.gen.NNP) *
                            (g.m.opt.IPNTSF > 0 ? 9 : 2 * g.m.setup_values.IHALFB + 1);
  for (auto _ : state) {
    std::copy(g.copy.data(), g.copy.data() + used, C.data());
    benchmark::ClobberMemory();
  }
}

void BM_Bcprep(benchmark::State& state) {
  Grid& g = grid(static_cast<int>(state.range(0)), StorageForm::node_neighbour);
  // The grid is shared, so these velocities stay in place for a later BM_Advbc of the same size.
  for (int v = 1; v <= g.m.gen.NNP; ++v) g.m.state.flow.VXZ(v, 2) = -0.2;
  for (auto _ : state) {
    int sw = 0;
    BCPREP(g.m, g.m.state.flow.H, g.m.state.flow.VXZ, sw);
    benchmark::DoNotOptimize(sw);
  }
}

// Closed-form conductance for ADVBC_H: exp(h / 2) below zero head and 1 from zero up, taken at two
// points of the side.
class ExpKr : public SideConductance {
 public:
  void SPROPO_LE(int, const SideEndValues& e, Vec2& AKRHC, Vec2& FRG) override {
    for (int p = 1; p <= 2; ++p) {
      const double h = point(e.HQ, p);
      AKRHC(p) = h >= 0.0 ? 1.0 : std::exp(h / 2.0);
      FRG(p) = point(e.FRQ, p);
    }
  }
  // Slope by a one-sided difference, so AKRHC must hold the values for the same heads. The small
  // offset keeps the divisor from vanishing as h nears zero. With h = -1 and DEL = 0.001, hp is
  // about -1.001 and the slope about 0.303.
  void SPROP_LE(int, double DEL, const SideEndValues& e, const Vec2& AKRHC,
                Vec2& AKRHCPT) override {
    for (int p = 1; p <= 2; ++p) {
      const double h = point(e.HQ, p);
      const double hp = h * (1.0 + DEL) - 1.0E-12;
      AKRHCPT(p) = h >= 0.0 ? 0.0 : (std::exp(hp / 2.0) - AKRHC(p)) / (hp - h);
    }
  }

 private:
  // Linear interpolation between the end values, with weights 0.789 and 0.211 swapped between the
  // points: ends -1 and -2 give about -1.211 and -1.789.
  static double point(const Vec2& v, int p) {
    const double g = p == 1 ? -0.577350269189626 : 0.577350269189626;
    return v(1) * 0.5 * (1.0 - g) + v(2) * 0.5 * (1.0 + g);
  }
};

void BM_Advbc(benchmark::State& state) {
  Grid& g = grid(static_cast<int>(state.range(0)), StorageForm::node_neighbour);
  ExpKr props;
  double iterations = 0, calls = 0;
  for (auto _ : state) {
    const AdvbcReport r = ADVBC_H(g.m, g.m.state.flow.HSTAR, props);
    iterations += r.newton_iterations;
    ++calls;
  }
  state.counters["newton_iterations_per_call"] = iterations / calls;
}

}  // namespace

int main(int argc, char** argv) {
  // Pairs of storage code and n. The bands stop at 316, since n = 1000 would need 1002001 rows of
  // 2005 entries. Equal pairs run together, so the three benchmarks of a pair share one grid.
  const std::pair<int, int> sizes[] = {{0, 100}, {0, 316}, {0, 1000}, {1, 100},
                                       {1, 316}, {2, 100}, {2, 316}};
  const char* names[] = {"node_neighbour", "full_band", "half_band"};
  for (auto [form, n] : sizes) {
    const std::string tail = std::string("/") + names[form] + "/" + std::to_string(n);
    benchmark::RegisterBenchmark(("BM_Boundary" + tail).c_str(), BM_Boundary)
        ->Args({form, n})
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_Save" + tail).c_str(), BM_Save)
        ->Args({form, n})
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_MatrixCopy" + tail).c_str(), BM_MatrixCopy)
        ->Args({form, n})
        ->Unit(benchmark::kMicrosecond);
  }
  // These two take only n and use neighbour rows; running them in pairs builds each size once.
  for (int n : {100, 316, 1000}) {
    benchmark::RegisterBenchmark("BM_Bcprep", BM_Bcprep)->Arg(n)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_Advbc", BM_Advbc)->Arg(n)->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
