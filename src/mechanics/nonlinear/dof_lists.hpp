#pragma once
// Degree-of-freedom neighbour lists of the finite-strain system and the
// return of a solution to nodal components.  Solver codes 1 to 3 number
// unknown (I, c) in field order, (c - 1) NNP + I; code 4 in node order,
// NDIM (I - 1) + c.  The list of every unknown of node I is NDIM blocks of
// NLRN(I) entries, block d the component-d unknowns of node I's neighbours in
// the order of its node list.
#include "core/array.hpp"
#include "core/neighbour_slot.hpp"

namespace qwm {

// Number of unknown (I, c) under solver code IPNTGG (0 for a code outside
// 1 .. 4).
inline int dof_number(int IPNTGG, int NNP, int NDIM, int I, int c) {
  if (IPNTGG >= 1 && IPNTGG <= 3) return (c - 1) * NNP + I;
  if (IPNTGG == 4) return NDIM * (I - 1) + c;
  return 0;
}

// Position of node q in node n's list LRN(1..NLRN(n), n), the first if it
// stands there twice; 0 when it is missing.
inline int neighbour_slot(const IArr2& LRN, const IArr1& NLRN, int n, int q) {
  return find_neighbour_slot(LRN, NLRN(n), n, q);
}

// Clears LRNG1 and writes the lists and NLRNG1 of the NDIM NNP unknowns.  A
// list longer than MXJBD (the rows of LRNG1) or MXBW (the slots of CMATRX)
// stops naming the node, its list length and the capacity.  A code outside
// 1 .. 4 leaves the lists cleared and NLRNG1 as it was.
void build_dof_lists(int IPNTGG, int NNP, int NDIM, int MXBW, const IArr2& LRN, const IArr1& NLRN,
                     IArr2& LRNG1, IArr1& NLRNG1);

// DSPLMT(I, c) := RLD(number of (I, c)); nothing for a code outside 1 .. 4.
void dof_solution_to_nodes(int IPNTGG, int NNP, int NDIM, const RArr1& RLD, RArr2& DSPLMT);

}  // namespace qwm
