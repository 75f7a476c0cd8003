#pragma once
// Stiffness and load of the linear-elastic solid, and the nodal effective
// stress of a displacement field.
#include "core/array.hpp"
#include "core/node_matrix.hpp"

namespace qwm {

struct Model;

// K u = f in the row order of IPNTGG (mechanics/system_layout.hpp):
// CMATRXGM(row, slot), slot (j - 1) NLRN(I) + n of a row of node I holding
// the coefficient of direction j of node LRN(n, I), a row's slots adjacent
// (IBANDW of them); RLDGM(row).  Both are
// cleared first and stay 0 when IPNTGG is outside 1..4.  PWP, SWLP, TERML_P
// (nodes 1..NNP) are the nodal pore-water, swelling and thermal stresses.
// The load is minus the gradient of their sum (not integrated by parts) and
// the gravity weight of water and solid, G = IGRAV along -z.  Reads NNP,
// NEL, XZ, IE, CYLIND, GRAV, IGRAV, IQUARG, IPNTGG from the model.  A node
// pair of an element missing from LRN writes its two lines and stops.
void GASEMBL_LINR(Model& m, const IArr2& LRN, const IArr1& NLRN, int IBANDW, const RArr2& PROPG,
                  const RArr1& H, const RArr1& RHO0N, const RArr1& RHON, const RArr1& SATRNG,
                  const RArr1& PROSTY, const RArr1& EYN, const RArr1& SWLN, const RArr1& TR,
                  const RArr1& TRO, const RArr1& EXPTMS, const RArr1& RHOSN, const RArr1& PSO,
                  const RArr1& PSN, RArr1& PWP, RArr1& SWLP, RArr1& TERML_P, NodeRows CMATRXGM,
                  RArr1& RLDGM);

// Nodal effective stress TNODEGM(node, i, j) (tension positive): element
// stresses C : grad u weighted with N_a and divided by the lumped nodal
// weight, each element with its own material.  A node of no element (zero
// weight) gets 0.
void STRESS_LINR(const Model& m, const RArr2& PROPG, const RArr2& DSPLMT, RArr3& TNODEGM);

}  // namespace qwm
