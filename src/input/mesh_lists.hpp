#pragma once
// Lists derived from the mesh for assembly, boundary conditions and solvers:
// node-to-element and node-neighbour lists, their sorted form, the boundary
// sides and boundary nodes, and the band widths of the global matrices.
#include "setup/model.hpp"

namespace qwm {

// Node-to-element lists LRL/NLRL and node-neighbour lists LRN/NT of nodes
// 1 .. NNP (extents MXKBD and MXJBD rows); sets m.geometry.KJBD and NJBD and
// echoes them (with both tables when IGEOM is odd) into the main printout.
// A node with more than MXKBD elements or MXJBD linked nodes stops the run.
void LNDGEN(Model& m, IArr2& LRN, IArr2& LRL, IArr1& NLRL, IArr1& NT, int IGEOM);

// Sorts every neighbour row ascending and records the own slot ND again.
// NC is the neighbour list LRN of extents (MXJBD, MAXNP).
void CONECT(IArr2& NC, IArr1& ND, IArr1& NT, int MAXNP, int MXJBD, int NJBD, int NNP);

// Boundary sides (ISB, MBES, DCOSLB) and boundary nodes (NPBB) of the mesh;
// their counts go to m.setup_values.NBES and m.setup_values.NBNP.  The side table is echoed
// when IGEOM is odd.
void SURF(Model& m, const IArr2& LRL, const IArr1& NLRL, RArr2& DCOSLB, IArr1& MBES, IArr2& ISB,
          IArr1& NPBB, int IGEOM);

// Half and full band widths from the node numbering; a band wider than MXBW
// stops the run when some process will assemble in band form, as does a
// node-neighbour list longer than MXBW where neighbour slots are kept in
// MXBW columns (see neighbour_slots_in_mxbw).  The refusal names the least
// MXBW the mesh needs.
void GET_MTRX_BAND(Model& m, int MXBW, int& IBAND, int& IHALFB, int& IHBP);

// Whether a run keeps one coefficient per node-neighbour list entry in MXBW
// columns: flow on (its saved boundary rows BCMTRX, whatever its solver), or
// heat or transport with an iterative solver (IPNTS >= 1).
bool neighbour_slots_in_mxbw(const Model& m);

// The longest node-neighbour list of the mesh (the node itself included),
// measured from the element table IE alone; node numbers outside 1..NNP are
// passed over.
int widest_node_list(const IArr2& IE, int NEL, int NNP);

}  // namespace qwm
