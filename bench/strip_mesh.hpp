#pragma once
// A strip of n unit squares in a row for the condition-reader benchmarks:
// nodes 1..n+1 along z = 0 and n+2..2n+2 along z = 1, one material.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cpu_timing.hpp"
#include "core/io.hpp"
#include "core/listread.hpp"
#include "input/geometry_processor.hpp"
#include "input/mesh_lists.hpp"
#include "setup/model.hpp"
#include "setup/setup_steps.hpp"
#include "setup/state/mesh.hpp"

namespace qwm::bench {

// The mesh arrays (the model's state already allocated for 2n + 2 nodes).
inline void strip_mesh(Model& m, int n) {
  auto& g = m.gen;
  g.NNP = 2 * n + 2;
  g.NEL = n;
  m.geometry.XZ.allocate(g.NNP, 2);
  m.geometry.IE.allocate(n, 5);
  m.geometry.MTRL.allocate(n);
  for (int c = 0; c <= n; ++c) {
    m.geometry.XZ(c + 1, 1) = m.geometry.XZ(c + n + 2, 1) = c;
    m.geometry.XZ(c + n + 2, 2) = 1.0;
  }
  for (int e = 1; e <= n; ++e) {
    const int nodes[4] = {e, e + 1, e + n + 2, e + n + 1};
    for (int j = 1; j <= 4; ++j) m.geometry.IE(e, j) = nodes[j - 1];
    m.geometry.IE(e, 5) = m.geometry.MTRL(e) = 1;
  }
}

// Geometry, neighbour lists, boundary sides and boundary node codes.
inline void strip_geometry(Model& m) {
  PROCESS_GEOMETRY(m);
  auto& ms = m.state.mesh;
  LNDGEN(m, ms.LRN, ms.LRL, ms.NLRL, ms.NT, 0);
  set_own_node_slots(m);
  SURF(m, ms.LRL, ms.NLRL, ms.DCOSLB, ms.MBES, ms.ISB, ms.NPBB, 0);
  set_boundary_node_codes(m);
}

// Reads only the n + 1 nine-integer side records of a side deck, after its
// first `skip` lines: the reference a side reader is measured against.
inline void read_side_records(Unit& u, int skip, int n, std::vector<int>& v) {
  u.rewind();
  std::string line;
  for (int k = 0; k < skip; ++k) u.next_line(line);
  for (int j = 0; j <= n; ++j) {
    ListRead r(u);
    for (int& x : v) r(x, "side record");
  }
}

// After a benchmark loop over a side kind: paired CPU timings of the kind
// (read(), from the deck's start) and of its n side records alone, as the
// counters ns_per_side and kind_over_records.
template <class Read>
void side_kind_counters(benchmark::State& state, Unit& u, int skip, int n, Read read) {
  std::vector<int> v(9);
  const auto [kind, records] = fastest_pair(
      [&] {
        u.rewind();
        read();
      },
      [&] {
        read_side_records(u, skip, n, v);
        benchmark::DoNotOptimize(v.data());
      },
      n >= 10000 ? 15 : 25);
  state.counters["ns_per_side"] = kind / n * 1e9;
  state.counters["kind_over_records"] = kind / records;
}

}  // namespace qwm::bench
