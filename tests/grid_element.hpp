#pragma once
// Element matrix of the benchmark and test meshes: a unit square, bilinear, 2 x 2
// Gauss points, diffusion plus advection (vx, vz) plus a lumped sink sigma.
#include <cmath>

namespace bench {

inline void unit_square_element(double vx, double vz, double sigma, double K[4][4]) {
  for (int a = 0; a < 4; ++a)
    for (int c = 0; c < 4; ++c) K[a][c] = 0.0;
  const double g[2] = {0.5 - 0.5 / std::sqrt(3.0), 0.5 + 0.5 / std::sqrt(3.0)};
  for (double p : g)
    for (double q : g) {
      const double N[4] = {(1 - p) * (1 - q), p * (1 - q), p * q, (1 - p) * q};
      const double dN[4][2] = {{-(1 - q), -(1 - p)}, {1 - q, -p}, {q, p}, {-q, 1 - p}};
      for (int a = 0; a < 4; ++a)
        for (int c = 0; c < 4; ++c)
          K[a][c] += 0.25 * (dN[a][0] * dN[c][0] + dN[a][1] * dN[c][1] +
                             N[a] * (vx * dN[c][0] + vz * dN[c][1]));
    }
  for (int a = 0; a < 4; ++a) K[a][a] += 0.25 * sigma;
}

}  // namespace bench
