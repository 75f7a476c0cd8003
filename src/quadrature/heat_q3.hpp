#pragma once
// Heat-transport element matrices of one 3-node triangle: the Eulerian step
// (Q3T) and the Lagrangian-Eulerian step (Q3T_L).  They take the arguments of
// their quadrilateral twins (heat_q4.hpp) and fill the same outputs; only rows
// and columns 1 to 3 (entries 1 to 3 of QR) receive values, and slot 4 of the
// inputs is never read.
#include "quadrature/element_types.hpp"
#include "quadrature/heat_q4.hpp"

namespace qwm {

// Advection by LGRNT alone: advective form (weight -w) for LGRNT >= 0,
// conservative form for LGRNT = -1, none below.  Sources only when KSS > 0,
// by the same three forms (none below -1).  Reads CYLIND, IQUAD, IWET, ILUMP,
// LGRNT and KSS.
void Q3T(const QuadOptions& opt, const SideWeights& wsd, const HeatElementInput& in,
         HeatMatrices& out);

// Q3T without advection and plain mass matrix, with the source rule of the
// advective forms; no weighting functions enter.
void Q3T_L(const QuadOptions& opt, const HeatElementInput& in, LagrangianHeatMatrices& out);

}  // namespace qwm
