#pragma once
// The consistent projection shared by the Darcy velocities and the mass
// fluxes: the mass matrix of a rule, assembled in band storage of its own,
// factored once per mesh and rule and then used for every right side.
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>

#include "core/array.hpp"
#include "core/stop.hpp"
#include "flow/velocity/velocity.hpp"
#include "solvers/band.hpp"

namespace qwm {

// A fingerprint of the mesh (coordinates and element table): a new mesh in
// the same model gets a new factorisation.
unsigned long long mesh_fingerprint(const ProjectionMesh& pm);

// Makes cp hold the factored mass matrix of the mesh under the rule code
// (with the section's CYLIND): when the mesh, the rule, the section or the
// band differ from the kept ones, element_mass(e, P, XQ, ZQ, QB) gives each
// element's consistent matrix, which is assembled and factored.  The
// symmetric half band (ConsistentProjection: upper triangle, entry (n, m) in
// column m - n + 1) goes to BANSOL; the full band (SparseConsistentProjection:
// entry (n, m) in column m - n + IHBP of IBAND) to the sparse direct solver,
// which keeps its factors for every later right side (EPSM its threshold).
// A pair of element nodes farther apart than the band stops the run.
template <class CP, class ElementMass>
void ensure_factored(CP& cp, const ProjectionMesh& pm, int code, double CYLIND, int IHBP, int IBAND,
                     double EPSM, ElementMass&& element_mass) {
  constexpr bool full = std::is_same_v<CP, SparseConsistentProjection>;
  const int width = full ? IBAND : IHBP;
  const unsigned long long fp = mesh_fingerprint(pm);
  ProjectionKey& key = cp.key;
  if (key.NNP == pm.NNP && key.NEL == pm.NEL && key.code == code && key.IHBP == IHBP &&
      key.width == width && std::memcmp(&key.CYLIND, &CYLIND, sizeof CYLIND) == 0 &&
      key.fingerprint == fp)
    return;
  key.NNP = -1;  // not valid until the factorisation has passed
  cp.band.allocate(pm.NNP, width);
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
        if (!full && k < n) continue;
        const int col = full ? k - n + IHBP : k - n + 1;
        if (std::abs(k - n) + 1 > IHBP || col > width)
          throw Stop(" CONSISTENT PROJECTION: NODES " + std::to_string(n) + " AND " +
                     std::to_string(k) + " OF ELEMENT " + std::to_string(e) +
                     " LIE OUTSIDE THE BAND (IHBP = " + std::to_string(IHBP) + ")");
        cp.band(n, col) += QB(i, j);
      }
    }
  }
  if constexpr (full) {
    cp.factors.factor(pm.NNP, IBAND, IHBP, std::span<const double>(cp.band.data(), cp.band.size()),
                      pm.NNP, EPSM, "MASS FLUXES");
    cp.band = RArr2();  // the factors hold the matrix from now on
  } else
    BANSOL(1, cp.band, cp.rhs, pm.NNP, IHBP);
  key = {pm.NNP, pm.NEL, IHBP, width, code, CYLIND, fp};
  ++cp.factorisations;
}

// Solves the kept factored system for the right side held in rhs(1..NNP).
inline void solve_factored(ConsistentProjection& cp) {
  BANSOL(2, cp.band, cp.rhs, cp.key.NNP, cp.key.IHBP);
}
inline void solve_factored(SparseConsistentProjection& cp) {
  const std::span<double> r(cp.rhs.data(), static_cast<std::size_t>(cp.key.NNP));
  cp.factors.solve(r, r);
}

// Makes kept hold the lumped weights of the mesh under the options o (rule
// code, section): when the key differs, element_mass(e, P, q, XQ, ZQ, QB)
// gives each element's matrix under the frame's options q, whose rows are
// added entry by entry at the nodes through the frame, in the order of the
// lumped projection below.
template <class ElementMass>
void ensure_lumped_weights(LumpedWeights& kept, const ProjectionMesh& pm, const QuadOptions& o,
                           bool nodal, int code, ElementMass&& element_mass) {
  const unsigned long long fp = mesh_fingerprint(pm);
  ProjectionKey& key = kept.key;
  if (key.NNP == pm.NNP && key.NEL == pm.NEL && key.code == code && key.width == 0 &&
      std::memcmp(&key.CYLIND, &o.CYLIND, sizeof o.CYLIND) == 0 && key.fingerprint == fp)
    return;
  key.NNP = -1;
  kept.W.allocate(pm.NNP);
  for (int n = 1; n <= pm.NNP; ++n) kept.W(n) = 0.0;
  project_elements<4>(
      pm, o, nodal,
      [&](int e, int P, const QuadOptions& q, const Vec4& XQ, const Vec4& ZQ, Mat<4, 4>& R) {
        Mat4 QB;
        element_mass(e, P, q, XQ, ZQ, QB);
        for (int i = 1; i <= 4; ++i)
          for (int j = 1; j <= 4; ++j) R(j, i) = QB(i, j);
      },
      [&](int, int n, double v) { kept.W(n) += v; });
  key = {pm.NNP, pm.NEL, -1, 0, code, o.CYLIND, fp};
  ++kept.forms;
}

// sides(e, P, XQ, ZQ, QRX, QRZ) gives element e's two right sides, which are
// assembled into out(n, c) (0 on entry).
template <class Sides, class Out>
void assemble_right_sides(const ProjectionMesh& pm, Sides&& sides, Out&& out) {
  Vec4 XQ, ZQ, QRX, QRZ;
  for (int e = 1; e <= pm.NEL; ++e) {
    const int P = element_nodes(pm.IE, e);
    element_coordinates(pm, e, P, XQ, ZQ);
    sides(e, P, XQ, ZQ, QRX, QRZ);
    for (int i = 1; i <= P; ++i) {
      const int n = pm.IE(e, i);
      out(n, 1) += QRX(i);
      out(n, 2) += QRZ(i);
    }
  }
}

// Replaces both components of out(n, c) by their solutions with the kept
// factors of cp.
template <class CP, class Out>
void solve_right_sides(int NNP, CP& cp, Out&& out) {
  for (int c = 1; c <= 2; ++c) {
    for (int n = 1; n <= NNP; ++n) cp.rhs(n) = out(n, c);
    solve_factored(cp);
    for (int n = 1; n <= NNP; ++n) out(n, c) = cp.rhs(n);
  }
}

// Projection of a two-component flux to the nodes.  flux(q, e, P, XQ, ZQ,
// QB, QRX, QRZ) gives element e's two right sides under the options q and,
// when QB is not null, its consistent matrix; out(n, c) is the result, 0 on entry for n = 1..NNP.
// Lumped: the right sides are added through the frame (axis rule included)
// and divided by the row sums of the matrices, which weight(n) accumulates
// entry by entry from 0 on entry.  Consistent: the right sides are assembled
// and solved with the matrix of cp, factored once per mesh and rule (code).
// IBAND and EPSM serve the full band only.
template <class CP, class Flux, class Out, class Weight>
void project_flux(const ProjectionMesh& pm, const QuadOptions& o, bool nodal, bool lumped, CP& cp,
                  int code, int IHBP, int IBAND, double EPSM, Flux&& flux, Out&& out,
                  Weight&& weight) {
  if (lumped) {
    // Components 3 to 6 carry the element matrix row by row.
    project_elements<6>(
        pm, o, nodal,
        [&](int e, int P, const QuadOptions& q, const Vec4& XQ, const Vec4& ZQ, Mat<6, 4>& R) {
          Mat4 QB;
          Vec4 QRX, QRZ;
          flux(q, e, P, XQ, ZQ, &QB, QRX, QRZ);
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
  ensure_factored(cp, pm, code, o.CYLIND, IHBP, IBAND, EPSM,
                  [&](int e, int P, const Vec4& XQ, const Vec4& ZQ, Mat4& QB) {
                    Vec4 QRX, QRZ;
                    flux(o, e, P, XQ, ZQ, &QB, QRX, QRZ);
                  });
  // The matrix is factored: the right sides alone.
  assemble_right_sides(
      pm,
      [&](int e, int P, const Vec4& XQ, const Vec4& ZQ, Vec4& QRX, Vec4& QRZ) {
        flux(o, e, P, XQ, ZQ, nullptr, QRX, QRZ);
      },
      out);
  solve_right_sides(pm.NNP, cp, out);
}

}  // namespace qwm
