#pragma once
// Boundary conditions of the finite-strain geomechanics system: Cauchy and
// Neumann terms on element sides (2-D) and faces (3-D) and the elimination
// of prescribed displacements, applied in place to the system of one Newton
// iteration (CMATRX, RLD in degree-of-freedom neighbour storage).
//
// Shared values read from the Model: NDIM, NNP, IPNTGG (1-3 field-major rows
// (c - 1) NNP + n, 4 node-interleaved NDIM (n - 1) + c, anything else: the
// system is left as it came), IQUARG, CYLIND and the counts per component
// (NCNPG, NCESG in m.finite_strain; NNNPG, NNESG, NDNPG in m.addon.mech).
#include "core/array.hpp"

namespace qwm {

struct Model;

// Local node number of corner I (1..4) of face f (1..6) of an element of
// kind K (1 hexahedron, 2 prism, 3 tetrahedron); 0 where the face has no
// such corner or the kind no such face.
int KGB(int I, int f, int K);

// Kind of element M of the element table: 3 when IE(M, 5) = 0, else 2 when
// IE(M, 7) = 0, else 1.
int solid_kind(const IArr2& IE, int M);

// The nine blocks in their fixed order: Cauchy, Neumann, Dirichlet of
// component 1; Cauchy of 2 and 3; Neumann of 2 and 3; Dirichlet of 2 and 3
// (component 3 only in 3-D).  HDB, QCB, QNB are the current profile values
// (profile, component).  ISB (rows 5, 6: face number within the element and
// the element) and IE are read in 3-D only.  An entry whose position, node
// or profile number leaves its table, or a face corner that is not among
// its component's nodes, stops naming the kind, component, entry and value.
void GBC(const Model& m, const RArr2& X, const IArr2& LRN, const IArr1& NLRN, const RArr2& HDB,
         const IArr2& IDTYP, const IArr2& NPDB, const RArr2& QCB, const IArr2& ICTYP,
         const IArr2& NPCB, const IArr3& ISC, const IArr2& MCES, const RArr2& COED,
         const RArr2& COEN, const RArr2& QNB, const IArr2& INTYP, const IArr2& NPNB,
         const IArr3& ISN, const RArr3& DCOSLN, const IArr2& MNES, const IArr2& ISB,
         const IArr2& IE, RArr2& C, RArr1& R);

}  // namespace qwm
