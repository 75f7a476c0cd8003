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
#include "cg_dump_meshes.hpp"
#include "dump_support.hpp"
#include "solvers/iterative.hpp"

namespace {

using namespace qwm;
using bench::assemble;
using bench::Out;
using bench::System;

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
      const std::string text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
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
  bench::for_each_cg_mesh(big, estimates, {0.0},
                          [&](const System& s, const std::vector<double>& p, int rungs) {
                            run(o, s, p, rungs);
                          });
}
