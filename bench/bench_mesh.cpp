// Set-up of the mesh on generated grids of about 10^5 and 10^6 nodes: the
// allocation of the whole model state as the set-up driver does it (maxima
// equal to the mesh), the mesh file read with the geometry processor, the
// band width, the neighbour lists, their sorted form and the boundary sides.
// All of it must stay close to linear in the mesh size.  The lists alone
// (BM_MeshLists) are timed after the allocation and the read.
// BM_MeshTopology times the topology check alone on grids of every shape:
// square, a column, strips long in x, and a strip whose bottom and top zigzag
// by 1e-3 (a nearly flat boundary without a single horizontal side).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "input/geometry_processor.hpp"
#include "input/mesh_file.hpp"
#include "input/mesh_lists.hpp"
#include "setup/model.hpp"
#include "setup/setup_steps.hpp"
#include "setup/state/mesh.hpp"

namespace {

namespace fs = std::filesystem;

// A grid of side x side nodes numbered row by row: quadrilaterals, with the
// top row of cells split into two counter-clockwise triangles each.
fs::path write_grid(int side) {
  const fs::path dir = fs::temp_directory_path() / ("qwm-bench-mesh-" + std::to_string(side));
  fs::create_directories(dir);
  const fs::path file = dir / "mesh.dat";
  if (fs::exists(file)) return file;
  std::ofstream out(file);
  const int cells = side - 1;
  const int nel = cells * (cells - 1) + 2 * cells;
  out << "generated grid\n 1 " << side * side << " 0.0 0.0\n";
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) out << j * side + i + 1 << ' ' << i << ".0 " << j << ".0\n";
  out << "elements\n 1 " << nel << " 0\n";
  for (int j = 0; j < cells; ++j) {
    for (int i = 0; i < cells; ++i) {
      const int a = j * side + i + 1, b = a + 1, c = b + side, d = a + side;
      if (j < cells - 1) {
        out << a << ' ' << b << ' ' << c << ' ' << d << " 1\n";
      } else {
        out << a << ' ' << b << ' ' << c << " 0 2\n" << a << ' ' << c << ' ' << d << " 0 2\n";
      }
    }
  }
  return file;
}

struct Run {
  std::ostringstream out;
  std::istringstream in;
  qwm::Model m{out, in};

  Run(int side, const fs::path& mesh) {
    auto& x = m.maxima;
    const int nnp = side * side;
    x.MAXNP = nnp;
    x.MAXEL = 2 * nnp;
    x.MXBES = 4 * side;
    x.MXBNP = 4 * side;
    x.MXJBD = 9;
    x.MXKBD = 6;
    x.MXBW = 2 * (side + 1) + 1;
    m.gen.NDIM = 2;
    m.gen.NIEDIM = 5;
    m.gen.NPEMAX = 4;
    m.gen.IPNTS = 3;
    m.opt.IPNTS = 3;
    m.fid.IUNIT_MESH = 1011;
    m.fid.IUNIT_PRINT = 1095;
    m.fid.FNAME_MESH = "mesh.dat";
    m.io.units.open(1011, mesh);
    m.io.units.open(1095, mesh.parent_path() / "print.out", true);
  }

  // Every model-state array, as the set-up driver allocates them.
  void allocate_state() {
    m.state.allocate(m.maxima, m.gen);
    m.addon.allocate(m.maxima, m.gen);
  }
};

enum class Part { kRead, kLists, kBoth };

void set_up(benchmark::State& state, Part part) {
  const int side = static_cast<int>(state.range(0));
  const fs::path mesh = write_grid(side);
  std::unique_ptr<Run> r;
  for (auto _ : state) {
    state.PauseTiming();
    r.reset();
    r = std::make_unique<Run>(side, mesh);
    auto& m = r->m;
    auto& ms = m.state.mesh;
    if (part != Part::kLists) state.ResumeTiming();
    r->allocate_state();
    qwm::READ_MESH_FILE(m, 0, m.geometry.IELTYP);
    if (part == Part::kLists) state.ResumeTiming();
    if (part != Part::kRead) {
      qwm::GET_MTRX_BAND(m, m.maxima.MXBW, m.setup_values.IBAND, m.setup_values.IHALFB,
                         m.setup_values.IHBP);
      qwm::LNDGEN(m, ms.LRN, ms.LRL, ms.NLRL, ms.NT, 0);
      qwm::set_own_node_slots(m);
      qwm::CONECT(ms.LRN, ms.ND, ms.NT, m.maxima.MAXNP, m.maxima.MXJBD, m.geometry.NJBD, m.gen.NNP);
      qwm::SURF(m, ms.LRL, ms.NLRL, ms.DCOSLB, ms.MBES, ms.ISB, ms.NPBB, 0);
    }
    benchmark::DoNotOptimize(m.setup_values.NBES);
  }
  state.counters["nodes"] = side * side;
}

// The mesh file with the geometry processor; the lists alone; both.
void BM_MeshRead(benchmark::State& s) { set_up(s, Part::kRead); }
void BM_MeshLists(benchmark::State& s) { set_up(s, Part::kLists); }
void BM_MeshSetUp(benchmark::State& s) { set_up(s, Part::kBoth); }

// Each figure: minimum and median of 5 repetitions of one set-up each.
void repetitions(benchmark::internal::Benchmark* b) {
  b->Arg(317)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
  b->ComputeStatistics("min", [](const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
  });
  b->ReportAggregatesOnly(true);
}

// A grid of nx x nz nodes of quadrilaterals built in memory; with wavy,
// every odd column of nodes raised by 1e-3.
void BM_MeshTopology(benchmark::State& state) {
  const int nx = static_cast<int>(state.range(0)), nz = static_cast<int>(state.range(1));
  const bool wavy = state.range(2) != 0;
  std::ostringstream out;
  std::istringstream in;
  qwm::Model m{out, in};
  m.gen.NDIM = 2;
  m.gen.NIEDIM = 5;
  m.gen.NNP = nx * nz;
  m.gen.NEL = (nx - 1) * (nz - 1);
  auto& geom = m.geometry;
  geom.XZ.allocate(m.gen.NNP, 2);
  geom.IE.allocate(m.gen.NEL, 5);
  geom.MTRL.allocate(m.gen.NEL);
  for (int j = 0; j < nz; ++j)
    for (int i = 0; i < nx; ++i) {
      geom.XZ(j * nx + i + 1, 1) = i;
      geom.XZ(j * nx + i + 1, 2) = j + (wavy && i % 2 == 1 ? 1.0e-3 : 0.0);
    }
  int M = 0;
  for (int j = 0; j + 1 < nz; ++j)
    for (int i = 0; i + 1 < nx; ++i) {
      const int a = j * nx + i + 1;
      ++M;
      geom.IE(M, 1) = a, geom.IE(M, 2) = a + 1, geom.IE(M, 3) = a + 1 + nx, geom.IE(M, 4) = a + nx;
      geom.IE(M, 5) = geom.MTRL(M) = 1;
    }
  qwm::ELEMENT_GEOMETRY_2D(m);
  for (auto _ : state) qwm::check_mesh_topology(m, "mesh");
  state.counters["nodes"] = m.gen.NNP;
}

BENCHMARK(BM_MeshTopology)
    ->Args({317, 317, 0})
    ->Args({2, 100001, 0})
    ->Args({10001, 2, 0})
    ->Args({100001, 2, 0})
    ->Args({100001, 2, 1})
    ->Args({1001, 101, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

BENCHMARK(BM_MeshRead)->Apply(repetitions);
BENCHMARK(BM_MeshLists)->Apply(repetitions);
BENCHMARK(BM_MeshSetUp)->Apply(repetitions);

}  // namespace

BENCHMARK_MAIN();
