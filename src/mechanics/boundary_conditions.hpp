#pragma once
// Boundary conditions of the mechanics system: side tractions as nodal loads
// and prescribed displacements by symmetric elimination.
#include "core/array.hpp"
#include "core/node_matrix.hpp"

namespace qwm {

struct Model;

// Loads RQ(1), RQ(2) at the two ends of a straight side from the tractions
// FRQ(1), FRQ(2) at its ends, varying linearly along it; ALEN is the side's
// length (times the mean radius in an axisymmetric run).  IQUARG 21 or 22
// integrates at the two Gauss points, every other code at the ends.
void Q2GB(int IQUARG, const double FRQ[2], double ALEN, double RQ[2]);

// Imposes the boundary conditions of the sections that were read on the
// assembled system CMATRXGM (one row per equation in the row order of
// IPNTGG, IBANDW slots per row over the neighbour lists LRN/NLRN) and
// RLDGM: first the x and z traction loads of the Neumann sides (components
// whose NNNPG is not 0), then the x and z prescribed displacements: each
// prescribed value times its column goes to the right sides of the
// neighbouring equations, the column and the node's equation are cleared,
// the diagonal set to 1 and the right side to the value.  QNBG(p, c) and
// HDBG(p, c) are the current values of the profiles.  With IPNTGG outside
// 1 to 4 nothing is changed.  Reads NNP, XZ, CYLIND, IPNTGG, IQUARG and the
// counts and read flags of m.addon.mech; the tables are used as the deck
// reader checked them.
void GBC_LINR(const Model& m, const IArr2& LRN, const IArr1& NLRN, int IBANDW, const IArr2& NPNBG,
              const IArr2& INTYPG, const RArr2& QNBG, const IArr3& ISNG, const RArr3& DCSLNG,
              const IArr2& NPDBG, const IArr2& IDTYPG, const RArr2& HDBG, NodeRows CMATRXGM,
              RArr1& RLDGM);

}  // namespace qwm
