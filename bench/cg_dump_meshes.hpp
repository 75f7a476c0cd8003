#pragma once
// The meshes the conjugate-gradient dump programs (ssorcg_dump, ppcg_dump)
// solve on, and their assembly (internal to those programs).
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/node_matrix.hpp"
#include "dump_support.hpp"

namespace bench {

using qwm::IArr2;
using qwm::NodeMatrix;
using qwm::RArr1;

struct System {
  std::string name;
  int n = 0, njbd = 0;
  IArr2 LRN;
  NodeMatrix C;
  RArr1 b;
};

// Elements given by node numbers (1-based, after renumbering); lists in
// order of first appearance (optionally sorted); per element a weighted
// graph Laplacian plus a lumped mass, which is symmetric positive definite.
System assemble(const std::string& name, int n, const std::vector<std::vector<int>>& elements,
                bool sorted) {
  std::vector<std::vector<int>> lists(n + 1);
  for (const auto& e : elements)
    for (int r : e)
      for (int m : e)
        if (std::find(lists[r].begin(), lists[r].end(), m) == lists[r].end()) lists[r].push_back(m);
  System s;
  s.name = name;
  s.n = n;
  for (int r = 1; r <= n; ++r) {
    if (sorted) std::sort(lists[r].begin(), lists[r].end());
    s.njbd = std::max<int>(s.njbd, static_cast<int>(lists[r].size()));
  }
  const int MXJBD = s.njbd + 1;  // one spare slot: the stride differs from NJBD
  s.LRN.allocate(MXJBD, n);
  s.C.allocate(n, s.njbd);
  for (int r = 1; r <= n; ++r)
    for (std::size_t k = 0; k < lists[r].size(); ++k)
      s.LRN(static_cast<int>(k) + 1, r) = lists[r][k];
  auto slot = [&](int r, int m) {
    for (int k = 1; k <= s.njbd; ++k)
      if (s.LRN(k, r) == m) return k;
    return 0;
  };
  for (std::size_t e = 0; e < elements.size(); ++e) {
    const auto& el = elements[e];
    const double w = 1.0 + 0.5 * std::sin(0.7 * static_cast<double>(e));
    for (int a : el) {
      s.C(a, slot(a, a)) += 0.01;
      for (int c : el)
        if (c != a) {
          s.C(a, slot(a, c)) -= w;
          s.C(a, slot(a, a)) += w;
        }
    }
  }
  s.b.allocate(n);
  for (int i = 1; i <= n; ++i) s.b(i) = 1.0 + std::sin(0.013 * i) + 0.5 * std::cos(0.29 * i);
  return s;
}

// run(system, params, rungs) over every mesh: the benchmark meshes (10^4 and
// 10^5 nodes, 10^6 with big_params when `big`), a triangulated mesh, meshes
// numbered irregularly and sorted lists.
template <class Run>
void for_each_cg_mesh(bool big, const std::vector<double>& params,
                      const std::vector<double>& big_params, Run&& run) {
  for (int side : {100, 316}) {
    const int n = side * side;
    run(assemble("quadrilaterals " + std::to_string(side), n,
                 grid(side, side, false, row_by_row(n)), false),
        params, side == 100 ? 6 : 3);
  }
  if (big)
    run(assemble("quadrilaterals 1000", 1000000, grid(1000, 1000, false, row_by_row(1000000)),
                 false),
        big_params, 2);
  run(assemble("triangles 150 x 120", 18000, grid(150, 120, true, row_by_row(18000)), false),
      params, 6);
  run(assemble("quadrilaterals sorted", 9000, grid(100, 90, false, row_by_row(9000)), true), params,
      4);
  {  // random numbering
    std::vector<int> p = row_by_row(12000);
    std::mt19937 g(12345);
    std::shuffle(p.begin(), p.end(), g);
    run(assemble("random numbering", 12000, grid(120, 100, false, p), false), params, 4);
    run(assemble("random numbering triangles", 12000, grid(120, 100, true, p), false), params, 4);
  }
  {  // column by column, every other column first: the numbers jump
    const int nx = 90, ny = 110;
    std::vector<int> p(nx * ny);
    int next = 1;
    for (int pass = 0; pass < 2; ++pass)
      for (int i = pass; i < nx; i += 2)
        for (int j = 0; j < ny; ++j) p[j * nx + i] = next++;
    run(assemble("columns with jumps", nx * ny, grid(nx, ny, false, p), false), params, 4);
  }
  {  // a chain: every node waits on the one before (no two independent)
    const int n = 3000;
    std::vector<std::vector<int>> el;
    for (int i = 1; i < n; ++i) el.push_back({i, i + 1});
    run(assemble("chain", n, el, false), params, 4);
  }
  {  // a single row of quadrilaterals and a tiny mesh
    run(assemble("strip 2 x 500", 1000, grid(500, 2, false, row_by_row(1000)), false), params, 4);
    run(assemble("mesh 2 x 2", 4, grid(2, 2, false, row_by_row(4)), false), params, 3);
  }
}

}  // namespace bench
