#pragma once
// The mesh systems of the sparse direct benchmarks: unit bilinear
// quadrilaterals on a side x side grid (diffusion, a lumped storage term and
// Galerkin advection, so the matrix is non-symmetric), assembled into the
// full band a process hands to the front end, and the same entries as
// coordinate lists (row by row, ascending column: the order the front end
// fills) and as an Eigen matrix.
#include <Eigen/Sparse>
#include <cmath>
#include <memory>
#include <vector>

#include "core/array.hpp"
#include "grid_element.hpp"

namespace qwm::bench {

struct MeshSystem {
  int side = 0, n = 0, h = 0, z = 0;
  std::vector<int> rows, cols;  // coordinate lists, row by row
  std::vector<double> values;
  RArr2 band;  // n x (2h + 1), diagonal column h + 1
  Eigen::SparseMatrix<double> A;
  std::vector<double> b;
  int NN = 0, NN1 = 0;  // list extents that suffice (found once)
};

inline std::unique_ptr<MeshSystem> make_mesh_system(int side, double eps = 0x1p-53) {
  auto s = std::make_unique<MeshSystem>();
  s->side = side;
  s->n = side * side;
  s->h = side + 1;
  const int n = s->n, nb = 2 * s->h + 1;
  const double vx = 1.5, vz = -0.7, sigma = 0.01;
  double K[4][4];
  ::bench::unit_square_element(vx, vz, sigma, K);
  s->band.allocate(n, nb);
  auto cell = [&](int r, int c) -> double& { return s->band(r, c - r + s->h + 1); };
  for (int j = 0; j + 1 < side; ++j)
    for (int i = 0; i + 1 < side; ++i) {
      const int a0 = j * side + i + 1;
      const int e[4] = {a0, a0 + 1, a0 + side + 1, a0 + side};
      for (int a = 0; a < 4; ++a)
        for (int c = 0; c < 4; ++c) cell(e[a], e[c]) += K[a][c];
    }
  std::vector<Eigen::Triplet<double>> t;
  for (int r = 1; r <= n; ++r)
    for (int k = 1; k <= nb; ++k) {
      const double v = s->band(r, k);
      if (std::fabs(v) < eps) continue;
      s->rows.push_back(r);
      s->cols.push_back(r + k - (s->h + 1));
      s->values.push_back(v);
      t.emplace_back(r - 1, r + k - (s->h + 1) - 1, v);
    }
  s->z = static_cast<int>(s->values.size());
  s->A.resize(n, n);
  s->A.setFromTriplets(t.begin(), t.end());
  s->A.makeCompressed();
  s->b.resize(n);
  for (int i = 0; i < n; ++i) s->b[i] = 1.0 + std::sin(0.001 * i);
  s->NN = s->NN1 = 3 * s->z;
  return s;
}

}  // namespace qwm::bench
