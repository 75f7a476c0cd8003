#pragma once
// Meshes and the raw output of the dump programs (ssorcg_dump, bicgst_dump),
// which write a solver's results byte for byte so that a change that must
// keep them is checked with cmp.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/array.hpp"

namespace bench {

// Grid nx x ny, quadrilaterals or triangles, node (i, j) numbered p[j*nx+i].
inline std::vector<std::vector<int>> grid(int nx, int ny, bool tri, const std::vector<int>& p) {
  std::vector<std::vector<int>> el;
  for (int j = 0; j + 1 < ny; ++j)
    for (int i = 0; i + 1 < nx; ++i) {
      auto at = [&](int ii, int jj) { return p[jj * nx + ii]; };
      const int a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
      if (tri) {
        el.push_back({a, b, c});
        el.push_back({a, c, d});
      } else {
        el.push_back({a, b, c, d});
      }
    }
  return el;
}

inline std::vector<int> row_by_row(int n) {
  std::vector<int> p(n);
  for (int k = 0; k < n; ++k) p[k] = k + 1;
  return p;
}

// Raw bytes to a file.
struct Out {
  std::ofstream f;
  void put(const void* p, std::size_t n) {
    f.write(static_cast<const char*>(p), static_cast<std::streamsize>(n));
  }
  // A text, preceded by its length.
  void put(const std::string& t) {
    const std::uint64_t k = t.size();
    put(&k, sizeof k);
    put(t.data(), t.size());
  }
  void put(const qwm::RArr1& v) {
    put(v.data(), sizeof(double) * static_cast<std::size_t>(v.size()));
  }
};

// The command line of a dump program, PROGRAM FILE [big]: opens FILE and
// says whether "big" asks for the 10^6-node meshes too; false (after the
// usage line) without FILE.
inline bool open_dump(int argc, char** argv, const char* program, Out& o, bool& big) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [big]\n", program);
    return false;
  }
  big = argc > 2 && std::strcmp(argv[2], "big") == 0;
  o.f.open(argv[1], std::ios::binary);
  return true;
}

}  // namespace bench
