#pragma once
// Work storage of the transport solve, sized once to MAXNP on first use.
#include "core/array.hpp"

namespace qwm {

struct TRANSPORT_WORK {
  // 1 at the nodes of variable sides where water enters (transient
  // Lagrangian-Eulerian form), marked once per call of the transport solve.
  IArr1 INFVBC;
  // The last Dirichlet entry of each Dirichlet node, so that a node listed
  // twice is fixed once, at its last value.
  IArr1 last_dirichlet_entry;

  // The equilibrium rates: one node's species concentrations and one row's
  // totals of the variable, Cauchy and Neumann sides.
  RArr1 CWX, CVBV_row, CCBD_row, CNBN_row;
  // One row's residual at the axis nodes of an axisymmetric section (MAXNP).
  RArr1 axis_residual;

  void allocate_rates(int MXSPC, int MXVESC, int MXCESC, int MXNESC) {
    if (CWX.extent(1) == MXSPC && CVBV_row.extent(1) == MXVESC && CCBD_row.extent(1) == MXCESC &&
        CNBN_row.extent(1) == MXNESC)
      return;
    CWX.allocate(MXSPC);
    CVBV_row.allocate(MXVESC);
    CCBD_row.allocate(MXCESC);
    CNBN_row.allocate(MXNESC);
  }

  void allocate(int MAXNP) {
    if (INFVBC.extent(1) >= MAXNP && MAXNP > 0) return;
    INFVBC.allocate(MAXNP);
    last_dirichlet_entry.allocate(MAXNP);
  }
};

}  // namespace qwm
