/*
 * Solves the sparse nodal system with matrix C and right side RL by point relaxation, sweeping the
 * nodes upward and then downward in each iteration. RI holds the previous iterate while R is
 * relaxed in place, so their difference measures the change that is tested against TOL. RI then
 * takes over R, and both leave with the last iterate. Running out of iterations writes a warning
 * and notifies the recorder, but does not stop here.
 */
#include <cmath>
#include <initializer_list>

#include "solvers/checks.hpp"
#include "solvers/iterative.hpp"
#include "solvers/node_kernels.hpp"

namespace qwm {

using namespace solvers_detail;

namespace {

// One relaxed update of node i.
inline void relax(ConstNodeRows C, const RArr1& RL, const IArr2& LRN, const IArr1& ND,
                  const IArr1& NLRN, double w, RArr1& R, int i) {
  const double s = row_product<false>(C, LRN, R, i, NLRN(i));
  // The sum s includes the diagonal term, so RL(i) - s is the row's residual. With diagonal 4,
  // R(i) = 1, other terms 2, RL(i) = 10 and w = 1, R(i) becomes 1 + (10 - 6) / 4 = 2.
  R(i) += (w * (RL(i) - s)) / C(i, ND(i));
}

}  // namespace

void PISS(ConstNodeRows C, const RArr1& RL, const IArr2& LRN, double OMI, double TOL, int NPITER,
          int IPRT1, int IPRT2, int N, int IDCS, const IArr1& ND, const IArr1& NLRN, RArr1& RI,
          RArr1& R, Unit& printout, IterationRecorder& record) {
  const int n = N < 0 ? 0 : N;
  for (const RArr1* v : std::initializer_list<const RArr1*>{&RL, &RI, &R})
    require_extent("PISS", "NUMBER OF NODES", n, v->extent(1));
  require_extent("PISS", "NUMBER OF NODES", n, C.extent(1));
  require_extent("PISS", "NUMBER OF NODES", n, LRN.extent(2));
  require_extent("PISS", "NUMBER OF NODES", n, ND.extent(1));
  require_extent("PISS", "NUMBER OF NODES", n, NLRN.extent(1));
  // Reads NLRN(1 .. n), so its extent check must come first.
  const int len = longest_row(NLRN, n);
  require_extent("PISS", "ROW LENGTH", len, C.extent(2));
  require_extent("PISS", "ROW LENGTH", len, LRN.extent(1));

  const bool table = IPRT1 != 0 && IPRT2 != 0;
  if (table) {
    printout.write("0");
    printout.fmt("(36X,A)", {"   IT   ABS ERR     REL ERR   NO. OF NODES"});
    printout.fmt("(36X,A)", {"   --   --- ---     --- ---   --- -- -----"});
  }

  // With no iteration made the measures keep their starting values.
  double ABSERR = -1.0, RELERR = -1.0;
  int NNCVN = 0;
  int done = 0;
  bool converged = false;
  for (int IT = 1; IT <= NPITER; ++IT) {
    done = IT;
    for (int i = 1; i <= n; ++i) R(i) = RI(i);
    for (int i = 1; i <= n; ++i) relax(C, RL, LRN, ND, NLRN, OMI, R, i);
    for (int i = n; i >= 1; --i) relax(C, RL, LRN, ND, NLRN, OMI, R, i);

    NNCVN = 0;
    ABSERR = -1.0;
    RELERR = -1.0;
    for (int i = 1; i <= n; ++i) {
      // Must precede the maxima: a NaN fails every comparison and would leave them unchanged.
      if (!std::isfinite(R(i))) non_finite_iterate("PISS", i, IT);
      const double d = std::abs(R(i) - RI(i));
      if (d > ABSERR) ABSERR = d;
      // No relative change exists for a zero old value; the node is left out of RELERR and NNCVN.
      if (RI(i) == 0.0 && IDCS == 2) continue;
      double r = 0.0;
      if (RI(i) != 0.0) {
        r = std::abs(d / RI(i));
        if (r > RELERR) RELERR = r;
      }
      const bool within = (IDCS == 1 && d <= TOL) || (IDCS == 2 && r <= TOL);
      if (!within) ++NNCVN;
    }
    for (int i = 1; i <= n; ++i) RI(i) = R(i);

    if (table) printout.fmt("(36X,I5,1P,2D12.4,5X,I5)", {IT, ABSERR, RELERR, NNCVN});
    record.ITER_COUNTER_MTRX(kMtrxIteration, IT, RELERR);
    // From an all-zero start RELERR is still -1 here and would pass a TOL of 0 or more, so at
    // least two iterations are needed.
    if (IT == 1) continue;
    if ((IDCS == 1 && ABSERR <= TOL) || (IDCS == 2 && RELERR <= TOL)) {
      converged = true;
      break;
    }
  }

  if (!converged) {
    printout.write("0");
    printout.fmt("(18X,A,I4,A)",
                 {" ::: WARNING: NO CONVERGENCE IN PISS AFTER ", done, " ITERATIONS"});
    printout.fmt("(18X,A,I4,A,1P,D12.4)", {" NPITER =", NPITER, "   ABSERR =", ABSERR});
    printout.fmt("(18X,A,1P,D12.4,A,I4,A,I3)",
                 {"   RELERR =", RELERR, "    NNCVN =", NNCVN, "  IDCS =", IDCS});
    record.unconverged("PISS");
  }
  record.ITER_COUNTER_MTRX(kMtrxEnd, done, RELERR);
}

}  // namespace qwm
