#include <cmath>
#include <string>
#include <vector>

#include "core/format.hpp"
#include "core/free_form.hpp"
#include "core/sentinels.hpp"
#include "core/stop.hpp"
#include "solvers/checks.hpp"
#include "solvers/bicgstab_core.hpp"
#include "solvers/iterative.hpp"
#include "solvers/node_kernels.hpp"

namespace qwm {

using namespace solvers_detail;

namespace {

// y := A v over the listed slots of every row, empty slots skipped;
// done(i) is called once y(i) is stored, in ascending i, and returned.
template <class Done = NoRowHook>
inline Done product(ConstNodeRows C, const IArr2& LRN, const IArr1& NLRN, const RArr1& v, int N,
                    RArr1& y, Done done = {}) {
  return product_rows<true>(
      C, LRN, v, N, [&](int i) { return NLRN(i); }, y, done);
}

}  // namespace

void bicgstab_iterate(const BicgstabPolicy& pol, const BicgstabCall& call) {
  const int NPITER = call.NPITER, N = call.N;
  // Bound, not copied: a copy held one register more in the product loops.
  const ConstNodeRows& CMATRX = call.CMATRX;
  const IArr2& LRN = call.LRN;
  const IArr1& NLRN = call.NLRN;
  const double TOL = call.TOL;
  RArr1 &RI = call.RI, &RLD = call.RLD;
  RArr1 &RO = call.RO, &R = call.R, &V = call.V, &P = call.P, &S = call.S, &T = call.T;
  Console& console = call.console;
  IterationRecorder& record = call.record;
  const char* routine = pol.routine;
  // Message records: list-directed, or free-form under the lower-case texts.
  auto record_of = [&](std::span<const FmtArg> items) {
    return pol.lower_case ? free_form(items) : list_format(items);
  };
  auto say = [&](std::initializer_list<FmtArg> items) {
    console.line(record_of(std::span<const FmtArg>(items.begin(), items.size())));
  };
  auto non_finite = [&](int i, int it) {
    if (pol.non_finite) pol.non_finite(i, it);
    non_finite_iterate(routine, i, it);
  };
  const int n = N < 0 ? 0 : N;
  for (const RArr1* v : {&RI, &RO, &R, &V, &P, &S, &T, &RLD})
    require_extent(routine, "NUMBER OF NODES", n, v->extent(1));
  require_extent(routine, "NUMBER OF NODES", n, CMATRX.extent(1));
  require_extent(routine, "NUMBER OF NODES", n, LRN.extent(2));
  require_extent(routine, "NUMBER OF NODES", n, NLRN.extent(1));
  const int len = longest_row(NLRN, n);
  require_extent(routine, "ROW LENGTH", len, CMATRX.extent(2));
  require_extent(routine, "ROW LENGTH", len, LRN.extent(1));

  for (int i = 1; i <= n; ++i) RO(i) = R(i) = V(i) = P(i) = S(i) = T(i) = 0.0;
  product(CMATRX, LRN, NLRN, RI, n, R);
  // The start residual, its copy RO and the first rho = RO . R.
  double rho = 0.0;
  for (int i = 1; i <= n; ++i) {
    const double r = RLD(i) - R(i);
    R(i) = r;
    RO(i) = r;
    rho += r * r;
  }
  double rho_old = 1.0, alpha = 1.0, omega = 1.0, X = 0.0;
  if (call.IPRT1 != 0 && call.IPRT2 != 0) {
    console.line("0");
    console.line(pol.lower_case ? "         IT   ABS ERR     REs dmx   NO. OF NODES"
                                : "         IT   ABS ERR     RES DMX   NO. OF NODES");
    console.line("         --   --- ---     --- ---   --- -- -----");
  }
  // An iteration's last pass forms the new residual's sums (its square and
  // rho = RO . R of the next iteration) without storing it; R takes it,
  // recomputed bit for bit as S - omega T, in the next pass that streams R
  // or wherever the residual is left behind.
  bool r_pending = false;
  auto settle_r = [&] {
    if (r_pending)
      for (int i = 1; i <= n; ++i) R(i) = S(i) - omega * T(i);
    r_pending = false;
  };

  // No iteration has measured a change yet.
  double change = -kBig;
  int IT = 1;
  bool left = false;
  for (; IT <= NPITER; ++IT) {
    if (rho == 0.0) {
      settle_r();
      const bool lc = pol.lower_case;
      say({lc ? "warning r(i)" : "WARNING R(I)"});
      say({lc ? "it=" : "IT=", IT});
      std::vector<FmtArg> line{std::string_view(lc ? "r" : "R")};
      for (int i = 1; i <= n; ++i) line.emplace_back(R(i));
      console.line(record_of(line));
      say({lc ? "x=" : "X=", rho});
      // Before the first update RLD still holds the right side: hand back
      // the start vector instead.
      for (int i = 1; i <= n; ++i) RLD(i) = RI(i);
      return;
    }
    const double beta = (rho / rho_old) * (alpha / omega);
    if (r_pending) {
      for (int i = 1; i <= n; ++i) {
        const double r = S(i) - omega * T(i);
        R(i) = r;
        P(i) = r + beta * (P(i) - omega * V(i));
      }
      r_pending = false;
    } else {
      for (int i = 1; i <= n; ++i) P(i) = R(i) + beta * (P(i) - omega * V(i));
    }
    // V = A P and X = RO . V (ascending index, from 0) in one pass.
    X = product(CMATRX, LRN, NLRN, P, n, V, RowDot{RO.data() - 1, V.data() - 1}).dot;
    if (X == 0.0) {
      say({pol.lower_case ? "x=" : "X=", X});
      for (int i = 1; i <= n; ++i) RLD(i) = RI(i);
      return;
    }
    alpha = rho / X;
    for (int i = 1; i <= n; ++i) S(i) = R(i) - alpha * V(i);
    // T = A S with t.s and t.t, each summed from 0 in ascending index.
    const RowDotSquare t =
        product(CMATRX, LRN, NLRN, S, n, T, RowDotSquare{S.data() - 1, T.data() - 1});
    const double ts = t.dot, tt = t.square;
    // A zero t_s alone would make omega 0 and the next beta infinite, a zero
    // t_t alone omega infinite: both end the iteration like the breakdown
    // proper (t_s = t_t = 0).
    if (tt == 0.0 || ts == 0.0) {
      omega = 0.0;
      for (int i = 1; i <= n; ++i) RLD(i) = RI(i) + alpha * P(i) + omega * S(i);
      for (int i = 1; i <= n; ++i)
        if (!std::isfinite(RLD(i))) non_finite(i, IT);
      say({"WARNING IN BICGST"});
      say({"OMEGA=", omega});
      left = true;
      break;
    }
    omega = ts / tt;
    // The new iterate, its largest relative change and its copy, and the new
    // residual's square sum and rho = RO . R, in one pass (a non-finite value
    // stops the run at the first such unknown, as before).
    change = -kBig;
    double q = 0.0, rho_next = 0.0;
    for (int i = 1; i <= n; ++i) {
      const double x = RI(i) + alpha * P(i) + omega * S(i);
      RLD(i) = x;
      if (!std::isfinite(x)) non_finite(i, IT);
      const double c = x != 0.0 ? std::abs((x - RI(i)) / x) : std::abs(x - RI(i));
      if (c > change) change = c;
      RI(i) = x;
      const double r = S(i) - omega * T(i);
      q += r * r;
      rho_next += RO(i) * r;
    }
    rho_old = rho;
    record.ITER_COUNTER_MTRX(kMtrxIteration, IT, change);
    // Converged: R keeps the residual the iteration started from.
    if (change <= TOL) {
      left = true;
      break;
    }
    r_pending = true;
    // A zero residual ends the iteration.
    if (q == 0.0) {
      left = true;
      break;
    }
    rho = rho_next;
  }
  settle_r();

  // No iteration ran: RLD still holds the right side; hand back the start.
  if (NPITER < 1)
    for (int i = 1; i <= n; ++i) RLD(i) = RI(i);
  const int done = left ? IT : (NPITER > 0 ? NPITER : 0);
  record.ITER_COUNTER_MTRX(kMtrxEnd, done, change);
  const std::string text = pol.lower_case
                               ? free_form({"The number of iteration is exceeded."})
                               : list_format({"THE NUMBER OF ITERATION IS EXCEEDED."}) + "\n" +
                                     list_format({"THE VALUE MIGHT BE INCORRECT."});
  if (pol.stop_at_limit) {
    if (left) return;
    console.line(text);
    throw Stop::written(text);
  }
  // Warn-and-go-on: also when the last allowed iteration converged.
  if (!left || IT >= NPITER) console.line(text);
  if (!left) record.unconverged(pol.routine);
}

void BICGST(int NPITER, int N, ConstNodeRows CMATRX, RArr1& RI, const IArr2& LRN, const IArr1& NLRN,
            int IPRT1, int IPRT2, double TOL, RArr1& RO, RArr1& R, RArr1& V, RArr1& P, RArr1& S,
            RArr1& T, RArr1& RLD, Console& console, IterationRecorder& record) {
  bicgstab_iterate(BicgstabPolicy{}, {.N = N,
                                      .CMATRX = CMATRX,
                                      .LRN = LRN,
                                      .NLRN = NLRN,
                                      .RLD = RLD,
                                      .RI = RI,
                                      .NPITER = NPITER,
                                      .TOL = TOL,
                                      .IPRT1 = IPRT1,
                                      .IPRT2 = IPRT2,
                                      .RO = RO,
                                      .R = R,
                                      .V = V,
                                      .P = P,
                                      .S = S,
                                      .T = T,
                                      .console = console,
                                      .record = record});
}

}  // namespace qwm
