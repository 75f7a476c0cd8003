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
    element_coordinates(pm, e, P, XQ, ZQ);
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

// Projection of a two-component flux to the nodes.  flux(q, e, P, XQ, ZQ,
// QB, QRX, QRZ) gives element e's consistent matrix and its two right sides
// under the options q; out(n, c) is the result, 0 on entry for n = 1..NNP.
// Lumped: the right sides are added through the frame (axis rule included)
// and divided by the row sums of the matrices, which weight(n) accumulates
// entry by entry from 0 on entry.  Consistent: the right sides are assembled
// and solved with the matrix of cp, factored once per mesh and rule (code).
template <class Flux, class Out, class Weight>
void project_flux(const ProjectionMesh& pm, const QuadOptions& o, bool nodal, bool lumped,
                  ConsistentProjection& cp, int code, int IHBP, Flux&& flux, Out&& out,
                  Weight&& weight) {
  if (lumped) {
    // Components 3 to 6 carry the element matrix row by row.
    project_elements<6>(
        pm, o, nodal,
        [&](int e, int P, const QuadOptions& q, const Vec4& XQ, const Vec4& ZQ, Mat<6, 4>& R) {
          Mat4 QB;
          Vec4 QRX, QRZ;
          flux(q, e, P, XQ, ZQ, QB, QRX, QRZ);
          for (int i = 1; i <= 4; ++i) {
            R(1, i) = QRX(i);
            R(2, i) = QRZ(i);
            for (int j = 1; j <= 4; ++j) R(2 + j, i) = QB(i, j);
          }
        },
        [&](int c, int n, double v) {
          if (c <= 2)
            out(n, c) += v;
          else
            weight(n) += v;
        });
    for (int n = 1; n <= pm.NNP; ++n) {
      out(n, 1) = out(n, 1) / weight(n);
      out(n, 2) = out(n, 2) / weight(n);
    }
    return;
  }
  ensure_factored(cp, pm, code, o.CYLIND, IHBP,
                  [&](int e, int P, const Vec4& XQ, const Vec4& ZQ, Mat4& QB) {
                    Vec4 QRX, QRZ;
                    flux(o, e, P, XQ, ZQ, QB, QRX, QRZ);
                  });
  Vec4 XQ, ZQ, QRX, QRZ;
  Mat4 QB;
  for (int e = 1; e <= pm.NEL; ++e) {
    const int P = element_nodes(pm.IE, e);
    element_coordinates(pm, e, P, XQ, ZQ);
    flux(o, e, P, XQ, ZQ, QB, QRX, QRZ);
    for (int i = 1; i <= P; ++i) {
      const int n = pm.IE(e, i);
      out(n, 1) += QRX(i);
      out(n, 2) += QRZ(i);
    }
  }
  for (int c = 1; c <= 2; ++c) {
    for (int n = 1; n <= pm.NNP; ++n) cp.rhs(n) = out(n, c);
    solve_factored(cp);
    for (int n = 1; n <= pm.NNP; ++n) out(n, c) = cp.rhs(n);
  }
}

}  // namespace qwm
