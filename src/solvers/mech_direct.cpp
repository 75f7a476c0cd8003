/*
 * Solves the two-component displacement system directly as a band system, and supplies the text
 * for a singular one. Unknowns arrive in component blocks, all first components before all second
 * ones; the solver renumbers them node by node to keep the band narrow, factorises and solves,
 * checks the result for finite values and restores the block order in RLD.
 */
#include <cmath>
#include <cstdlib>

#include "core/format.hpp"
#include "core/stop.hpp"
#include "solvers/band.hpp"
#include "solvers/mech_solvers.hpp"

namespace qwm {

std::string mech_singular_text(const char* routine, int node, int comp, const char* what) {
  return fortran_format("(1X,A,A,A,A,I8,A,I2,A)",
                        {"ERROR! ", routine, ": ", what, node, " COMPONENT", comp,
                         "; ARE THE DISPLACEMENTS PRESCRIBED ENOUGH TO HOLD THE BODY?"});
}

void DIRECT_SVR_LINR(int NNP, int N, int IBANDW, const IArr2& LRN1, const IArr1& NLRN1, int IHALFB,
                     ConstNodeRows CMATRX, RArr1& RLD) {
  (void)IBANDW;
  // Nodes up to IHALFB apart couple across components, giving 2 * IHALFB + 1: for IHALFB 3 the
  // half band is 7 and a row has 15 places.
  const int IB = 2 * (IHALFB + 1) - 1;
  RArr2 C(N, 2 * IB + 1);
  RArr1 AX(2 * NNP);
  // Interleaved number of a component-block unknown.
  auto inter = [NNP](int m) { return m <= NNP ? 2 * (m - 1) + 1 : 2 * (m - NNP - 1) + 2; };
  for (int i = 1; i <= NNP; ++i) {
    AX(2 * (i - 1) + 1) = RLD(i);
    AX(2 * (i - 1) + 2) = RLD(NNP + i);
  }
  for (int m = 1; m <= 2 * NNP; ++m) RLD(m) = AX(m);
  for (int m = 1; m <= N; ++m) {
    const int p = inter(m);
    for (int k = 1; k <= NLRN1(m); ++k) {
      const int q = inter(LRN1(k, m));
      // The diagonal falls in column IB + 1.
      if (std::abs(p - q) <= IB) C(p, q - p + IB + 1) = CMATRX(m, k);
    }
  }
  const int bad = SOLVE_FLOORED(C, 2 * NNP, IB, kMechPivotFloor);
  if (bad != 0)
    throw Stop(mech_singular_text("DIRECT_SVR_LINR", (bad + 1) / 2, 2 - bad % 2,
                                  "NO PIVOT FOR THE DISPLACEMENT OF NODE"));
  SOLVE(2, C, RLD, 2 * NNP, IB);
  for (int p = 1; p <= 2 * NNP; ++p)
    if (!std::isfinite(RLD(p)))
      throw Stop(mech_singular_text("DIRECT_SVR_LINR", (p + 1) / 2, 2 - p % 2,
                                    "NON-FINITE DISPLACEMENT OF NODE"));
  for (int i = 1; i <= NNP; ++i) {
    AX(i) = RLD(2 * (i - 1) + 1);
    AX(NNP + i) = RLD(2 * (i - 1) + 2);
  }
  for (int m = 1; m <= 2 * NNP; ++m) RLD(m) = AX(m);
}

}  // namespace qwm
