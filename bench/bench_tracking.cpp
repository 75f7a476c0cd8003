// Cost of the backward tracking of every node (GNTRAK) on square meshes of
// quadrilaterals and their triangulated copies, for a uniform and a rotating
// velocity, Courant numbers 0.5, 2 and 8 (the displacement over a step in
// element sizes), sub-divisions 1 x 1 to 4 x 4 and both tracking options.
// The counter "per_entry" is the time per element entered, estimated for
// the uniform field at direction (0.8, 0.6) as 1.4 Courant + 1 elements per
// node (paths that leave the mesh enter fewer); Q4T, one heat element
// matrix, is measured in the same run as the yardstick.
#include <benchmark/benchmark.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>

#include "quadrature/heat_q4.hpp"
#include "quadrature/sample_elements.hpp"
#include "q4t_yardstick.hpp"
#include "setup/model.hpp"
#include "setup/state/mesh.hpp"
#include "tracking/tracking.hpp"

namespace {

using namespace qwm;

// An n x n mesh of unit squares (or of triangles, two per square) with all
// the tracking needs: element lists, boundary codes, the work sub-mesh.
struct Mesh {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  RArr2 COLD, CS, VAVG;
  RArr1 DTI;
  IArr1 INDTC{1};

  Mesh(int n, bool tri, int sub, int option, bool rotating, double courant) {
    const int nnp = (n + 1) * (n + 1), nel = n * n * (tri ? 2 : 1);
    m.maxima.MAXNP = nnp;
    m.maxima.MAXEL = nel;
    m.maxima.MXKBD = 8;
    m.maxima.MXTRK1 = 25;
    m.maxima.MXTRK2 = 16;
    m.maxima.MXCKV = 1;
    m.gen.NDIM = 2;
    m.gen.NIEDIM = 5;
    m.gen.NPEMAX = 4;
    m.state.allocate(m.maxima, m.gen);
    m.addon.allocate(m.maxima, m.gen);
    m.gen.NNP = nnp;
    m.gen.NEL = nel;
    m.geometry.XZ.allocate(nnp, 2);
    m.geometry.IE.allocate(nel, 5);
    auto node = [&](int i, int j) { return j * (n + 1) + i + 1; };
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        m.geometry.XZ(node(i, j), 1) = i;
        m.geometry.XZ(node(i, j), 2) = j;
        m.state.mesh.IB(node(i, j)) = (i == 0 || j == 0 || i == n || j == n) ? 1 : 0;
      }
    int e = 0;
    auto set = [&](int a, int b, int c, int d) {
      ++e;
      m.geometry.IE(e, 1) = a;
      m.geometry.IE(e, 2) = b;
      m.geometry.IE(e, 3) = c;
      m.geometry.IE(e, 4) = d;
    };
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const int a = node(i, j), b = node(i + 1, j), c = node(i + 1, j + 1), d = node(i, j + 1);
        if (tri) {
          set(a, b, c, 0);
          set(a, c, d, 0);
        } else {
          set(a, b, c, d);
        }
      }
    for (int k = 1; k <= nel; ++k)
      for (int j = 1; j <= 4; ++j) {
        const int p = m.geometry.IE(k, j);
        if (p != 0) m.state.mesh.LRL(++m.state.mesh.NLRL(p), p) = k;
      }
    m.geometry.IELTYP = tri ? 3 : 4;
    m.addon.nsexw.NSEXW(1) = sub;
    m.addon.nsexw.NSEXW(2) = sub;
    m.opt.TRKPT = option;
    ADVWRK(m, 2);
    COLD.allocate(nnp, 1);
    CS.allocate(nnp, 1);
    VAVG.allocate(nnp, 2);
    DTI.allocate(nnp);
    INDTC(1) = 1;
    // Speed: Courant number elements per unit time (DELT = 1).
    const double c = 0.5 * n;
    for (int p = 1; p <= nnp; ++p) {
      const double x = m.geometry.XZ(p, 1), z = m.geometry.XZ(p, 2);
      COLD(p, 1) = x + 2.0 * z;
      if (rotating) {
        // a rigid turn about the centre at Courant number courant at the
        // mesh's edge
        VAVG(p, 1) = -(z - c) * courant / c;
        VAVG(p, 2) = (x - c) * courant / c;
      } else {
        VAVG(p, 1) = courant * 0.8;
        VAVG(p, 2) = courant * 0.6;
      }
    }
  }
  void run() {
    GNTRAK(m, 1, 0, 1, 1.0, view(std::as_const(m.state.mesh.IB)), table(std::as_const(COLD)),
           table(std::as_const(VAVG)), view(std::as_const(INDTC)), table(CS), view(DTI));
  }
};

// Arguments: nodes per side, triangles, sub-division, option, rotating,
// Courant number x 10.
void BM_GNTRAK(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const double courant = state.range(5) / 10.0;
  Mesh mesh(n, state.range(1) != 0, static_cast<int>(state.range(2)),
            static_cast<int>(state.range(3)), state.range(4) != 0, courant);
  for (auto _ : state) {
    mesh.run();
    benchmark::DoNotOptimize(mesh.CS.data());
    benchmark::ClobberMemory();
  }
  const double nodes = static_cast<double>(mesh.m.gen.NNP);
  state.counters["per_node"] =
      benchmark::Counter(nodes, benchmark::Counter::kIsIterationInvariantRate |
                                    benchmark::Counter::kInvert);
  state.counters["per_entry"] = benchmark::Counter(nodes * (1.4 * courant + 1.0),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

void args(benchmark::internal::Benchmark* b) {
  b->ArgNames({"n", "tri", "sub", "opt", "rot", "C10"});
  for (int n : {100, 316})
    for (int tri : {0, 1})
      for (int sub : {1, 2, 4})
        for (int opt : {1, 2})
          for (int rot : {0, 1})
            for (int c : {5, 20, 80}) b->Args({n, tri, sub, opt, rot, c});
  // 10^6 nodes: uniform flow at 2 x 2 only.
  for (int tri : {0, 1})
    for (int opt : {1, 2})
      for (int c : {5, 20, 80}) b->Args({1000, tri, 2, opt, 0, c});
}
BENCHMARK(BM_GNTRAK)->Apply(args)->Unit(benchmark::kMillisecond);

void BM_Q4T(benchmark::State& state) { qwm::bench::time_q4t(state); }
BENCHMARK(BM_Q4T);

}  // namespace

BENCHMARK_MAIN();
