#pragma once
// A node system for the rate sensitivities alone: NOCM components and NOKIV
// kinetic variables, all mobile with one reaction each (NKVM = NKRX =
// NOKIV), the total columns 1..NOCM + NOKIV of AJAC and the solution block
// of the given order after them; RTE at node `node`.
#include "chemistry/node/node_chemistry.hpp"

namespace qwm::testing {

struct SensitivityBlock {
  int NOCM, NOKIV, neq, ntot, node;
  IArr1 INDTC, NKRKV;
  NODE_CHEM_WORK w;
  RArr3 RTE;
  SensitivityBlock(int nocm, int nokiv, int order, int np = 2)
      : NOCM(nocm), NOKIV(nokiv), neq(order), ntot(nocm + nokiv), node(np), INDTC(nocm + nokiv),
        NKRKV(nokiv), RTE(nokiv, ntot + 1, np) {
    for (int i = 1; i <= ntot; ++i) INDTC(i) = 1;
    for (int k = 1; k <= nokiv; ++k) NKRKV(k) = 1;
    w.NPJ = ntot + neq;
    w.NEQMAX = neq;
    w.AJAC.allocate(w.NPJ, w.NPJ);
    w.AJD.allocate(neq, neq);
    w.AJN.allocate(neq, neq);
    w.VV.allocate(neq);
    w.INDX.allocate(neq);
    w.NEQ = neq;
    w.NKVM = w.NKRX = nokiv;
  }
  void run() { rate_sensitivities(NOCM, NOKIV, INDTC, NKRKV, node, w, RTE); }
};

}  // namespace qwm::testing
