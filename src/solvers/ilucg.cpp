/*
 * Solves A x = b by a conjugate gradient iteration that works with both A and its transpose,
 * preconditioned by an incomplete LU factorisation without fill. The solver checks the extents,
 * factorises into AA, takes the solution of L U x = b as start, then loops until a test passes or
 * the iterations run out. No transposed pattern is stored: counters in IL find the mirrored slot
 * as a sweep moves through the rows, which relies on sorted lists and a symmetric pattern. The
 * sweeps share IL, so each one sets it up anew.
 */
#include <cmath>

#include "core/format.hpp"
#include "core/sentinels.hpp"
#include "solvers/cg_core.hpp"
#include "solvers/iterative.hpp"

namespace qwm {

using namespace solvers_detail;

namespace {

// First upper slot of row i (slots ND(i)+1 ... NT(i)) holding node c, or 0.
inline int find_upper(const IArr2& NC, const IArr1& ND, const IArr1& NT, int i, int c) {
  for (int m = ND(i) + 1; m <= NT(i); ++m)
    if (NC(m, i) == c) return m;
  return 0;
}

// y := A v over slots 1 ... NT(i).
inline void product(ConstNodeRows A, const IArr2& NC, const IArr1& NT, const RArr1& v, int N,
                    RArr1& y) {
  product_rows<false>(
      A, NC, v, N, [&](int i) { return NT(i); }, y);
}

// (A^T v)(j), j = 1 ... N, in one sweep; the counters find node j's slot in
// row m because the lists are sorted with a symmetric pattern.
template <class Sink>
inline void transposed_product(ConstNodeRows A, const IArr2& NC, const IArr1& NT, const RArr1& v,
                               int N, IArr1& IL, Sink&& sink) {
  for (int i = 1; i <= N; ++i) IL(i) = 0;
  for (int j = 1; j <= N; ++j) {
    double s = 0.0;
    for (int k = 1; k <= NT(j); ++k) {
      const int m = NC(k, j);
      // Node m lists j as well, so its counter moves once per neighbour, in ascending order, and
      // now stands at the slot of j. If row 2 lists nodes 1, 2, 3, its counter reads 3 when j is
      // 3.
      IL(m) += 1;
      s += A(m, IL(m)) * v(m);
    }
    sink(j, s);
  }
}

}  // namespace

void LLTINV(ConstNodeRows AA, const RArr1& V, const IArr2& NC, const IArr1& ND, const IArr1& NT,
            int N, IArr1& IL, RArr1& W) {
  for (int j = 1; j <= N; ++j) {
    double s = 0.0;
    for (int k = 1; k <= ND(j) - 1; ++k) s += AA(j, k) * W(NC(k, j));
    // L has a unit diagonal that is not stored, so the forward solve needs no division.
    W(j) = V(j) - s;
  }
  for (int i = N; i >= 1; --i) {
    IL(i) = ND(i);
    for (int k = ND(i) + 1; k <= NT(i); ++k) {
      const int m = NC(k, i);
      // Nodes run downwards here, so the counter of row m starts at its diagonal slot and steps
      // back to the slot of i. It has been set already, since m > i.
      IL(m) -= 1;
      W(i) = W(i) - AA(m, IL(m)) * W(m);
    }
  }
}

bool ILUCG(ConstNodeRows A, RArr1& B, const IArr2& NC, const IArr1& ND, const IArr1& NT, double EPS,
           double EPSG, int IPRT1, int IPRT2, int NJBD, int N, int ID, RArr1& S, RArr1& R, RArr1& Q,
           RArr1& P, NodeRows AA, IArr1& IL, RArr1& X, Unit& printout) {
  const int n = N < 0 ? 0 : N;
  for (const RArr1* v : {&B, &S, &R, &Q, &P, &X})
    require_extent("ILUCG", "NUMBER OF NODES", n, v->extent(1));
  require_extent("ILUCG", "NUMBER OF NODES", n, A.extent(1));
  require_extent("ILUCG", "NUMBER OF NODES", n, AA.extent(1));
  require_extent("ILUCG", "NUMBER OF NODES", n, NC.extent(2));
  require_extent("ILUCG", "NUMBER OF NODES", n, ND.extent(1));
  require_extent("ILUCG", "NUMBER OF NODES", n, NT.extent(1));
  require_extent("ILUCG", "NUMBER OF NODES", n, IL.extent(1));
  require_extent("ILUCG", "ROW LENGTH NJBD", NJBD, A.extent(2));
  require_extent("ILUCG", "ROW LENGTH NJBD", NJBD, AA.extent(2));
  require_extent("ILUCG", "ROW LENGTH NJBD", NJBD, NC.extent(1));
  require_extent("ILUCG", "LONGEST LIST", longest_row(NT, n), NJBD);

  // Incomplete factorisation on A's own pattern.
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= NJBD; ++k) AA(i, k) = A(i, k);
  for (int i = 1; i <= n; ++i) IL(i) = 0;
  for (int j = 1; j <= n; ++j) {
    const int dj = ND(j);
    if (dj > 1) {
      for (int k = dj; k <= NT(j); ++k) {
        const int c = NC(k, j);
        for (int l = 1; l <= dj - 1; ++l) {
          const int i = NC(l, j);
          const int m = find_upper(NC, ND, NT, i, c);
          if (m != 0) AA(j, k) -= AA(j, l) * AA(i, m);
        }
      }
    }
    const double pivot = AA(j, dj);
    if (pivot == 0.0 || !std::isfinite(pivot)) bad_pivot("ILUCG", j, pivot);
    if (dj < NT(j)) {
      for (int k = dj + 1; k <= NT(j); ++k) {
        const int r = NC(k, j);
        // Column j of L, below the diagonal: IL(r) counts up to the slot of j in row r, so c
        // equals j. With rows (4, 2) and (2, 3) the first pivot is 4, the factor 2 / 4 = 0.5, and
        // the second pivot 3 - 0.5 * 2 = 2.
        IL(r) += 1;
        const int s = IL(r);
        const int c = NC(s, r);
        for (int l = 1; l <= s - 1; ++l) {
          const int i = NC(l, r);
          const int m = find_upper(NC, ND, NT, i, c);
          if (m != 0) AA(r, s) -= AA(r, l) * AA(i, m);
        }
        AA(r, s) = AA(r, s) / pivot;
      }
    }
  }

  // Start from the solution of L U x = b.
  for (int j = 1; j <= n; ++j) {
    double s = 0.0;
    for (int k = 1; k <= ND(j) - 1; ++k) s += AA(j, k) * X(NC(k, j));
    X(j) = B(j) - s;
  }
  for (int j = n; j >= 1; --j) {
    double s = 0.0;
    for (int k = ND(j) + 1; k <= NT(j); ++k) s += AA(j, k) * X(NC(k, j));
    X(j) = (X(j) - s) / AA(j, ND(j));
    if (!std::isfinite(X(j))) non_finite_iterate("ILUCG", j, 0);
  }
  // The residual is formed with A itself, as the incomplete factors only approximate it.
  product(A, NC, NT, X, n, R);
  for (int j = 1; j <= n; ++j) R(j) = B(j) - R(j);
  LLTINV(AA, R, NC, ND, NT, n, IL, S);
  transposed_product(A, NC, NT, S, n, IL, [&](int j, double s) { Q(j) = s; });

  const bool table = IPRT1 != 0 && IPRT2 != 0;
  ChangeMeasure m{ID};
  bool converged = true;
  for (int IT = 1;; ++IT) {
    // P := U^-1 U^-T Q.
    for (int j = 1; j <= n; ++j) {
      // The forward half solves with U transposed: the counter of row mm steps up from its
      // diagonal to the slot of j.
      IL(j) = ND(j);
      P(j) = Q(j);
      for (int k = 1; k <= ND(j) - 1; ++k) {
        const int mm = NC(k, j);
        IL(mm) += 1;
        P(j) = P(j) - AA(mm, IL(mm)) * P(mm);
      }
      P(j) = P(j) / AA(j, ND(j));
    }
    for (int j = n; j >= 1; --j) {
      double s = 0.0;
      for (int k = ND(j) + 1; k <= NT(j); ++k) s += AA(j, k) * P(NC(k, j));
      P(j) = (P(j) - s) / AA(j, ND(j));
    }
    double rz = 0.0, sigma = 0.0;
    for (int j = 1; j <= n; ++j) {
      rz += R(j) * S(j);
      sigma += P(j) * Q(j);
    }
    // sigma is zero when Q is, as after an exact start; leaving here avoids 0 / 0 and counts as
    // converged.
    if (sigma == 0.0) break;
    const double alpha = rz / sigma;
    cg_update("ILUCG", IT, alpha, P, n, m, X);
    double largest = -kBig;
    for (int j = 1; j <= n; ++j) {
      R(j) = R(j) - alpha * row_product<false>(A, NC, P, j, NT(j));
      const double a = std::abs(R(j));
      if (a > largest) largest = a;
    }
    if (m.passed(EPS, largest, EPSG)) break;
    if (table) {
      if (IT == 1) cg_table_header(printout);
      cg_table_row(printout, IT, m, X, R, EPS);
    }
    LLTINV(AA, R, NC, ND, NT, n, IL, S);
    double rznew = 0.0;
    for (int j = 1; j <= n; ++j) rznew += R(j) * S(j);
    const double beta = rznew / rz;
    transposed_product(A, NC, NT, S, n, IL, [&](int j, double s) { Q(j) = beta * Q(j) + s; });
    // Tested at the end of the pass, so up to n + 1 iterations run before the warning.
    if (IT > n) {
      printout.fmt("(1X,A,A,I3)", {"WARNING: NONCONVERGENCY IN ILUCG OCCURS", "  ID =", ID});
      converged = false;
      break;
    }
  }
  for (int j = 1; j <= n; ++j) B(j) = X(j);
  return converged;
}

}  // namespace qwm
