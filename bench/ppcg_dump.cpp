// Writes everything PPCG leaves (every vector it is handed, its step table
// and the norm estimate) as raw bytes to the file named by the first
// argument, for the
// benchmark meshes (10^4 and 10^5 nodes, 10^6 with the second argument
// "big"), a triangulated mesh, meshes numbered irregularly (randomly, column
// by column with jumps, a numbering that leaves no two nodes independent)
// and sorted lists, each with the norm formed by the solver and given to it
// (a loose and a tight estimate) and stopped at a ladder of residual bounds, so that the file holds iterates of many steps.
// A change that must keep the solver's results bit for bit is checked by
// comparing the files written before and after it (cmp).  Not a benchmark:
// it runs once and exits.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/io.hpp"
#include "core/node_matrix.hpp"
#include "dump_support.hpp"
#include "solvers/iterative.hpp"

namespace {

using namespace qwm;
using bench::grid;
using bench::Out;
using bench::row_by_row;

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
        if (std::find(lists[r].begin(), lists[r].end(), m) == lists[r].end())
          lists[r].push_back(m);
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
    for (std::size_t k = 0; k < lists[r].size(); ++k) s.LRN(static_cast<int>(k) + 1, r) = lists[r][k];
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

// Estimates: 0 lets the solver form the norm (KNORMP 1); others are given.
void run(Out& o, const System& s, const std::vector<double>& estimates, int rungs) {
  const int n = s.n;
  double bmax = 0.0;
  for (int i = 1; i <= n; ++i) bmax = std::max(bmax, std::abs(s.b(i)));
  const auto table = std::filesystem::temp_directory_path() /
                     ("qwm_ppcg_dump_" + std::to_string(getpid()) + ".txt");
  int count = 0;
  for (double w : estimates)
    for (int k = 0; k < rungs; ++k) {
      const double epsg = bmax * std::pow(10.0, -1.0 - 11.0 * k / std::max(1, rungs - 1));
      RArr1 SK(n), RK(n), ZK(n), PK(n), XK(n);
      for (int i = 1; i <= n; ++i) ZK(i) = 0.1 * std::sin(0.5 * i);  // start vector
      double e = w;
      {
        Unit print(1095, table);
        PPCG(s.C, s.b, s.LRN, w == 0.0 ? 1 : 0, e, 1e-13, epsg, 1, 1, s.njbd, n, 1, SK, RK, ZK, PK,
             XK, print);
        print.close();
      }
      o.put(&e, sizeof e);
      std::ifstream in(table, std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      o.put(text.data(), text.size());
      for (const RArr1* v : {&SK, &RK, &ZK, &PK, &XK}) o.put(*v);
      ++count;
    }
  std::filesystem::remove(table);
  std::printf("%-28s n=%8d njbd=%d: %d solves\n", s.name.c_str(), n, s.njbd, count);
}

}  // namespace

int main(int argc, char** argv) {
  Out o;
  bool big = false;
  if (!bench::open_dump(argc, argv, "ppcg_dump", o, big)) return 2;
  const std::vector<double> estimates = {0.0, 40.0};
  for (int side : {100, 316}) {
    const int n = side * side;
    run(o, assemble("quadrilaterals " + std::to_string(side), n,
                    grid(side, side, false, row_by_row(n)), false),
        estimates, side == 100 ? 6 : 3);
  }
  if (big) run(o, assemble("quadrilaterals 1000", 1000000,
                           grid(1000, 1000, false, row_by_row(1000000)), false),
               {0.0}, 2);
  run(o, assemble("triangles 150 x 120", 18000, grid(150, 120, true, row_by_row(18000)), false),
      estimates, 6);
  run(o, assemble("quadrilaterals sorted", 9000, grid(100, 90, false, row_by_row(9000)), true),
      estimates, 4);
  {  // random numbering
    std::vector<int> p = row_by_row(12000);
    std::mt19937 g(12345);
    std::shuffle(p.begin(), p.end(), g);
    run(o, assemble("random numbering", 12000, grid(120, 100, false, p), false), estimates, 4);
    run(o, assemble("random numbering triangles", 12000, grid(120, 100, true, p), false), estimates,
        4);
  }
  {  // column by column, every other column first: the numbers jump
    const int nx = 90, ny = 110;
    std::vector<int> p(nx * ny);
    int next = 1;
    for (int pass = 0; pass < 2; ++pass)
      for (int i = pass; i < nx; i += 2)
        for (int j = 0; j < ny; ++j) p[j * nx + i] = next++;
    run(o, assemble("columns with jumps", nx * ny, grid(nx, ny, false, p), false), estimates, 4);
  }
  {  // a chain: every node waits on the one before (no two independent)
    const int n = 3000;
    std::vector<std::vector<int>> el;
    for (int i = 1; i < n; ++i) el.push_back({i, i + 1});
    run(o, assemble("chain", n, el, false), estimates, 4);
  }
  {  // a single row of quadrilaterals and a tiny mesh
    run(o, assemble("strip 2 x 500", 1000, grid(500, 2, false, row_by_row(1000)), false), estimates, 4);
    run(o, assemble("mesh 2 x 2", 4, grid(2, 2, false, row_by_row(4)), false), estimates, 3);
  }
}
