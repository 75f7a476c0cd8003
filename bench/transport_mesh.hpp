#pragma once
// The transport assembly benchmarks' mesh: n x n unit quadrilaterals or their
// triangulation with nvar mobile variables, full-point quadrature, uniform
// anisotropic dispersion and velocity, and side factors of every element.
#include <memory>

#include "chemistry/assembly/assembly_fixture.hpp"

namespace qwm::bench {

inline std::unique_ptr<qwm::test::AssemblyMesh> transport_mesh(int n, bool tri, int nvar) {
  auto g = std::make_unique<qwm::test::AssemblyMesh>(n, n, 1.0, 1.0, tri, 0.0, nvar);
  g->s.NOCM = nvar;
  g->s.quad.IQUAD = 22;
  g->dispersion(0.1, 0.05, 0.01);
  g->velocity(0.3, -0.1);
  for (int M = 1; M <= g->NEL; ++M)
    for (int k = 1; k <= 4; ++k) g->WETAB(k, M) = 0.1 * k;
  return g;
}

}  // namespace qwm::bench
