// Geomechanics boundary conditions at scale.
//
// Neumann sides: reading, echoing and matching 10^5 sides of a strip of
// quadrilaterals (GBCDAT_LINR), beside the bare reading of the same deck's
// records; the first must stay within twice the second.
//
// Prescribed displacements: GBC_LINR with both components of every boundary
// node prescribed on n x n quadrilaterals, beside one pass copying CMATRXGM;
// its cost grows with the number of prescribed nodes (4n), not with the
// matrix.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/listread.hpp"
#include "input/mesh_lists.hpp"
#include "mechanics/boundary_conditions.hpp"
#include "mechanics/mech_input.hpp"
#include "setup/model.hpp"
#include "setup/state/mech.hpp"
#include "setup/state/mesh.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kDeck = 1019, kGmPrint = 1099, kPrint = 1095;

// A model holding an nx by nz grid of unit quadrilaterals, its neighbour
// lists and boundary sides; the geomechanics maxima fit `sides` Neumann
// sides.
struct Run {
  std::ostringstream out;
  std::istringstream in;
  qwm::Model m{out, in};
  fs::path dir;

  Run(int nx, int nz, int sides) {
    dir = fs::temp_directory_path() /
          ("qwm-bench-mech-" + std::to_string(nx) + "x" + std::to_string(nz));
    fs::create_directories(dir);
    const int nnp = (nx + 1) * (nz + 1), nel = nx * nz;
    auto& x = m.maxima;
    x.MAXNP = nnp;
    x.MAXEL = nel;
    x.MXBES = 2 * (nx + nz);
    x.MXBNP = 2 * (nx + nz);
    x.MXJBD = 9;
    x.MXKBD = 4;
    x.MXDDPG = 2;
    x.MXDPRG = 1;
    x.MXDNPG = std::max(1, 2 * (nx + nz));
    x.MXNDPG = 2;
    x.MXNPRG = 1;
    x.MXNNPG = sides + 1;
    x.MXNESG = sides;
    x.NRSIDG = 4;
    m.gen.NDIM = 2;
    m.gen.NIEDIM = 5;
    m.gen.NPEMAX = 4;
    m.gen.NNP = nnp;
    m.gen.NEL = nel;
    m.fid.IUNIT_GMECH = kDeck;
    m.fid.IUNIT_GMPRINT = kGmPrint;
    m.fid.IUNIT_PRINT = kPrint;
    m.fid.FNAME_GMECH = "gm.inp";
    m.state.allocate(m.maxima, m.gen);
    m.io.units.open(kPrint, dir / "print.out", true);
    m.geometry.XZ.allocate(nnp, 2);
    m.geometry.IE.allocate(nel, 5);
    m.geometry.MTRL.allocate(nel);
    for (int r = 0; r <= nz; ++r)
      for (int i = 0; i <= nx; ++i) {
        m.geometry.XZ(r * (nx + 1) + i + 1, 1) = i;
        m.geometry.XZ(r * (nx + 1) + i + 1, 2) = r;
      }
    int e = 0;
    for (int r = 0; r < nz; ++r)
      for (int i = 1; i <= nx; ++i) {
        const int a = r * (nx + 1) + i;
        const int nodes[4] = {a, a + 1, a + nx + 2, a + nx + 1};
        ++e;
        for (int j = 0; j < 4; ++j) m.geometry.IE(e, j + 1) = nodes[j];
        m.geometry.IE(e, 5) = m.geometry.MTRL(e) = 1;
      }
    auto& ms = m.state.mesh;
    qwm::LNDGEN(m, ms.LRN, ms.LRL, ms.NLRL, ms.NT, 0);
    qwm::SURF(m, ms.LRL, ms.NLRL, ms.DCOSLB, ms.MBES, ms.ISB, ms.NPBB, 0);
  }
};

// x Neumann section over the bottom sides of a strip of n elements, one
// generation record per side, the nodes given in reverse order.
fs::path neumann_deck(const fs::path& dir, int n) {
  const fs::path file = dir / "gm.inp";
  std::ofstream out(file);
  out << "XD\n0 0 0\nZD\n0 0 0\nXN\n" << n << ' ' << n + 1 << " 1 2\n0 1 1 1\n";
  for (int i = 1; i <= n + 1; ++i) out << i << (i % 10 == 0 ? '\n' : ' ');
  out << "\n1 " << n << " 1 1 0\n0 0 0 0 0\n";
  for (int s = 1; s <= n; ++s) out << s << " 0 " << s << ' ' << s + 1 << ' ' << s << " 0 0 0 0\n";
  out << "0 0 0 0 0 0 0 0 0\nZN\n0 0 0 0\n";
  return file;
}

constexpr int kSides = 100000;

void BM_NeumannSidesReadAndMatched(benchmark::State& state) {
  static Run run(kSides, 1, kSides);
  auto& m = run.m;
  const fs::path deck = neumann_deck(run.dir, kSides);
  auto& mech = m.state.mech;
  const auto& ms = m.state.mesh;
  for (auto _ : state) {
    m.io.units.open(kDeck, deck);
    m.io.units.open(kGmPrint, run.dir / "gp.out", true);
    qwm::GBCDAT_LINR(m, ms.MBES, ms.DCOSLB, ms.ISB, mech.THDBG, mech.HDBGG, mech.NPDBG, mech.IDTYPG,
                     mech.TQNBG, mech.QNBGG, mech.NPNBG, mech.INTYPG, mech.ISNG, mech.MNESG,
                     mech.DCSLNG);
    m.io.units.close(kGmPrint);
  }
  state.counters["sides"] = kSides;
}
BENCHMARK(BM_NeumannSidesReadAndMatched)->Unit(benchmark::kMillisecond);

// The same deck's lines, read as the same records and nothing else.
void BM_NeumannSideRecordsAlone(benchmark::State& state) {
  static Run run(kSides, 1, kSides);
  auto& m = run.m;
  const fs::path deck = neumann_deck(run.dir, kSides);
  for (auto _ : state) {
    auto& u = m.io.units.open(kDeck, deck);
    int v[9];
    const auto record = [&](int n) {
      qwm::ListRead r(u);
      for (int k = 0; k < n; ++k) r(v[k % 9], "value");
    };
    for (int sec = 0; sec < 2; ++sec) {
      qwm::read_fixed_text(u, 80, "title");
      record(3);
    }
    qwm::read_fixed_text(u, 80, "title");
    record(4);
    record(4);
    {
      qwm::ListRead r(u);
      for (int i = 0; i <= kSides; ++i) r(v[0], "node");
    }
    record(5);
    record(5);
    for (int s = 0; s <= kSides; ++s) record(9);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_NeumannSideRecordsAlone)->Unit(benchmark::kMillisecond);

// Every boundary node prescribed in both components.
struct Prescribed {
  Run run;
  qwm::NodeMatrix C;
  qwm::RArr1 F;
  qwm::RArr2 HDBG, QNBG;
  int IBANDW = 0;

  explicit Prescribed(int n) : run(n, n, 1) {
    auto& m = run.m;
    auto& mc = m.addon.mech;
    auto& mech = m.state.mech;
    mc.IPNTGG = 1;
    mc.IQUARG = 22;
    for (int c = 1; c <= 2; ++c) {
      mc.dirichlet_read[c - 1] = 1;
      mc.NDNPG[c - 1] = m.setup_values.NBNP;
      for (int k = 1; k <= m.setup_values.NBNP; ++k) {
        mech.NPDBG(k, c) = m.state.mesh.NPBB(k);
        mech.IDTYPG(k, c) = 1;
      }
    }
    int widest = 0;
    for (int I = 1; I <= m.gen.NNP; ++I) widest = std::max(widest, m.state.mesh.NT(I));
    IBANDW = 2 * widest;
    C.allocate(2 * m.gen.NNP, IBANDW);
    F.allocate(2 * m.gen.NNP);
    const qwm::NodeRows c = C;
    std::fill_n(c.data(), c.rows() * c.slots(), 1.0);
    HDBG.allocate(1, 2);
    QNBG.allocate(1, 2);
    HDBG(1, 1) = HDBG(1, 2) = 0.5;
  }
};

void BM_PrescribedBoundary(benchmark::State& state) {
  Prescribed p(static_cast<int>(state.range(0)));
  const auto& m = p.run.m;
  const auto& mech = m.state.mech;
  for (auto _ : state) {
    qwm::GBC_LINR(m, m.state.mesh.LRN, m.state.mesh.NT, p.IBANDW, mech.NPNBG, mech.INTYPG, p.QNBG,
                  mech.ISNG, mech.DCSLNG, mech.NPDBG, mech.IDTYPG, p.HDBG, p.C, p.F);
    benchmark::DoNotOptimize(qwm::NodeRows(p.C).data());
  }
  state.counters["prescribed_nodes"] = m.setup_values.NBNP;
}
BENCHMARK(BM_PrescribedBoundary)->RangeMultiplier(2)->Range(64, 512)->Unit(benchmark::kMicrosecond);

void BM_CopyMatrix(benchmark::State& state) {
  Prescribed p(static_cast<int>(state.range(0)));
  const qwm::NodeRows c = p.C;
  qwm::RArr2 copy(c.slots(), c.rows());
  for (auto _ : state) {
    std::copy_n(c.data(), c.rows() * c.slots(), copy.begin());
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_CopyMatrix)->RangeMultiplier(2)->Range(64, 512)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
