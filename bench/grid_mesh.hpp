#pragma once
// The benchmark mesh of the output and restart benchmarks: n x n unit
// quadrilaterals on (n + 1)^2 nodes, numbered row by row, material 1.
#include "setup/model.hpp"

namespace bench {

inline void quad_grid_mesh(qwm::Model& m, int n) {
  const int side = n + 1, nnp = side * side, nel = n * n;
  m.geometry.XZ.allocate(nnp, 2);
  m.geometry.IE.allocate(nel, 5);
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      m.geometry.XZ(j * side + i + 1, 1) = i;
      m.geometry.XZ(j * side + i + 1, 2) = j;
    }
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int e = j * n + i + 1, a = j * side + i + 1;
      const int nodes[5] = {a, a + 1, a + side + 1, a + side, 1};
      for (int k = 0; k < 5; ++k) m.geometry.IE(e, k + 1) = nodes[k];
    }
}

}  // namespace bench
