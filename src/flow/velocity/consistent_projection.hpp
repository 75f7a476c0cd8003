#pragma once
// The consistent projection shared by the Darcy velocities and the mass
// fluxes: the symmetric mass matrix of a rule, assembled in half-band storage
// of its own, factored once per mesh and rule and then used for every right
// side.
#include <cstring>
#include <string>

#include "core/array.hpp"
#include "core/stop.hpp"
#include "flow/velocity/velocity.hpp"
#include "solvers/band.hpp"

namespace qwm {

// A fingerprint of the mesh (coordinates and element table): a new mesh in
// the same model gets a new factorisation.
unsigned long long mesh_fingerprint(const ProjectionMesh& pm);

// Makes cp hold the factored mass matrix of the mesh under the rule code
// (with the section's CYLIND): when the mesh, the rule, the section or IHBP
// differ from the kept ones, element_mass(e, P, XQ, ZQ, QB) gives each
// element's consistent matrix, which is assembled (upper triangle, entry
// (n, m) in column m - n + 1) and factored with BANSOL.  A pair of element
// nodes farther apart than the band stops the run.
template <class ElementMass>
void ensure_factored(ConsistentProjection& cp, const ProjectionMesh& pm, int code, double CYLIND,
                     int IHBP, ElementMass&& element_mass) {
  const unsigned long long fp = mesh_fingerprint(pm);
  if (cp.NNP == pm.NNP && cp.NEL == pm.NEL && cp.code == code && cp.IHBP == IHBP &&
      std::memcmp(&cp.CYLIND, &CYLIND, sizeof CYLIND) == 0 && cp.fingerprint == fp)
    return;
  cp.band.allocate(pm.NNP, IHBP);
  cp.rhs.allocate(pm.NNP);
  Vec4 XQ, ZQ;
  Mat4 QB;
  for (int e = 1; e <= pm.NEL; ++e) {
    const int P = element_nodes(pm.IE, e);
    for (int j = 1; j <= P; ++j) {
      XQ(j) = pm.XZ(pm.IE(e, j), 1);
      ZQ(j) = pm.XZ(pm.IE(e, j), 2);
    }
    element_mass(e, P, XQ, ZQ, QB);
    for (int i = 1; i <= P; ++i) {
      const int n = pm.IE(e, i);
      for (int j = 1; j <= P; ++j) {
        const int k = pm.IE(e, j);
        if (k < n) continue;
        if (k - n + 1 > IHBP)
          throw Stop(" CONSISTENT PROJECTION: NODES " + std::to_string(n) + " AND " +
                     std::to_string(k) + " OF ELEMENT " + std::to_string(e) +
                     " LIE OUTSIDE THE BAND (IHBP = " + std::to_string(IHBP) + ")");
        cp.band(n, k - n + 1) += QB(i, j);
      }
    }
  }
  cp.NNP = -1;  // not valid until the factorisation has passed
  BANSOL(1, cp.band, cp.rhs, pm.NNP, IHBP);
  cp.NNP = pm.NNP;
  cp.NEL = pm.NEL;
  cp.code = code;
  cp.IHBP = IHBP;
  cp.CYLIND = CYLIND;
  cp.fingerprint = fp;
  ++cp.factorisations;
}

// Solves the kept factored system for the right side held in rhs(1..NNP).
inline void solve_factored(ConsistentProjection& cp) { BANSOL(2, cp.band, cp.rhs, cp.NNP, cp.IHBP); }

}  // namespace qwm
