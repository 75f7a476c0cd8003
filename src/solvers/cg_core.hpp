#pragma once
// The preconditioned conjugate-gradient iteration that PPCG and SSORCG share
// (internal): a start step, then at most N loop iterations, each tested on
// the change of the iterate and on the largest residual.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/array.hpp"
#include "core/io.hpp"
#include "core/lanes.hpp"
#include "core/sentinels.hpp"
#include "solvers/checks.hpp"
#include "solvers/dot.hpp"
#include "solvers/node_kernels.hpp"

namespace qwm::solvers_detail {

inline constexpr double kTiny = 1.0e-99;  // counts as zero

// y := A v over slots 1 ... NJBD of every row, empty slots skipped.
inline void cg_product(ConstNodeRows C, const IArr2& LRN, const RArr1& v, int NJBD, int N,
                       RArr1& y) {
  product_rows<true>(
      C, LRN, v, N, [NJBD](int) { return NJBD; }, y);
}

// Per-pass change measure of the criterion code (1 absolute, 2 relative).
struct ChangeMeasure {
  int ID;
  double ABSERR = -1.0, RELERR = -1.0;
  int NCVEQ = 0;  // kept across passes: a pass that picks no node leaves it

  void start() {
    ABSERR = -1.0;
    RELERR = -1.0;
  }
  // t: the change of node i; x: its value before the change.
  void take(int i, double t, double x) {
    if (ID == 1) {
      if (std::abs(t) > ABSERR) {
        ABSERR = std::abs(t);
        NCVEQ = i;
        if (x != 0.0) RELERR = std::abs(t / x);
      }
    } else if (ID == 2) {
      if (x != 0.0 && std::abs(t / x) > RELERR) {
        RELERR = std::abs(t / x);
        NCVEQ = i;
        ABSERR = std::abs(t);
      }
    }
  }
  // Both comparisons strict; other codes never pass.
  bool passed(double EPS, double largest, double EPSG) const {
    if (ID == 1) return ABSERR < EPS && largest < EPSG;
    if (ID == 2) return RELERR < EPS && largest < EPSG;
    return false;
  }
};

// The step table of the conjugate-gradient solvers.
inline void cg_table_header(Unit& printout) {
  std::string head = std::string(" ") + "   IT" + " NCVEQ" + "      ABSERR" + "      RELERR" +
                     "   XK(NCVEQ)" + "   RK(NCVEQ)" + "         EPS";
  std::string rule = std::string(" ") + "   --" + " -----";
  for (int k = 0; k < 5; ++k) rule += " -----------";
  printout.write(head);
  printout.write(rule);
}
// Before any node is picked the row shows node 0 and zero node values.
inline void cg_table_row(Unit& printout, int IT, const ChangeMeasure& m, const RArr1& XK,
                         const RArr1& RK, double EPS) {
  const double x = m.NCVEQ > 0 ? XK(m.NCVEQ) : 0.0;
  const double r = m.NCVEQ > 0 ? RK(m.NCVEQ) : 0.0;
  printout.fmt("(1X,I5,1X,I5,1P,5D12.4)", {IT, m.NCVEQ, m.ABSERR, m.RELERR, x, r, EPS});
}

// Update pass: XK(i) += alpha * D(i), measured before it is added.
inline void cg_update(const char* routine, int IT, double alpha, const RArr1& D, int N,
                      ChangeMeasure& m, RArr1& XK) {
  m.start();
  for (int i = 1; i <= N; ++i) {
    const double t = alpha * D(i);
    m.take(i, t, XK(i));
    XK(i) = XK(i) + t;
    if (!std::isfinite(XK(i))) non_finite_iterate(routine, i, IT);
  }
}

inline double floored(double pap) { return std::abs(pap) < kTiny ? kTiny : pap; }

// y := A v, returning the sum of y(i) * v(i) accumulated from 0 in ascending
// i: the product and DOTPRD(y, v, N) in one pass, every sum as before.
inline double cg_product_dot(ConstNodeRows C, const IArr2& LRN, const RArr1& v, int NJBD, int N,
                             RArr1& y) {
  return product_rows<true>(
             C, LRN, v, N, [NJBD](int) { return NJBD; }, y, RowDot{v.data() - 1, y.data() - 1})
      .dot;
}

// The update pass and the residual pass of a step as one sweep over the
// nodes.  At node i: t := alpha * D(i) is measured and added to XK(i) (at the
// start step also PK(i) := D(i)); then RK(i) := RK(i) - alpha * ZK(i); then
// after(i), which may read the final RK(i) and reuse ZK(i).  Every value, the
// measure and the largest |RK| (returned) come out as from the two passes
// one after the other: each node's operations are the same, and the
// measure and the maximum are taken in ascending node order as before.
// Node i of the step pass (before after(i)); largest is raised to |RK(i)|.
inline void cg_step_node(const char* routine, int IT, double alpha, const RArr1& D, bool copy_to_pk,
                         int i, ChangeMeasure& m, RArr1& XK, RArr1& PK, const RArr1& ZK, RArr1& RK,
                         double& largest) {
  const double d = D(i);
  const double t = alpha * d;
  m.take(i, t, XK(i));
  XK(i) = XK(i) + t;
  if (!std::isfinite(XK(i))) non_finite_iterate(routine, i, IT);
  if (copy_to_pk) PK(i) = d;
  RK(i) = RK(i) - alpha * ZK(i);
  const double a = std::abs(RK(i));
  if (a > largest) largest = a;
}

template <class After>
inline double cg_step_pass(const char* routine, int IT, double alpha, const RArr1& D,
                           bool copy_to_pk, int N, ChangeMeasure& m, RArr1& XK, RArr1& PK,
                           RArr1& ZK, RArr1& RK, After&& after) {
  m.start();
  double largest = -kBig;
  for (int i = 1; i <= N; ++i) {
    cg_step_node(routine, IT, alpha, D, copy_to_pk, i, m, XK, PK, ZK, RK, largest);
    after(i);
  }
  return largest;
}

// cg_step_pass without after(), eight nodes at a time: their new XK, RK
// (and PK) are formed side by side, each with the scalar pass's own
// operations, and stored once all eight iterates are finite; the measure
// takes a block node by node only where one of its changes exceeds the
// measure's value at the block's start (the measure only grows, so no other
// node of the block could have been picked), and the largest |RK| is kept
// lane by lane (a maximum, ignoring NaN as the comparison does, in any
// order).  A block with a non-finite iterate is passed node by node, which
// stops at its first such node with the nodes before it written, as the
// scalar pass leaves them.  Every value, the measure and the maximum are the
// scalar pass's.
inline double cg_step_pass_blocked(const char* routine, int IT, double alpha, const RArr1& D,
                                   bool copy_to_pk, int N, ChangeMeasure& m, RArr1& XK, RArr1& PK,
                                   RArr1& ZK, RArr1& RK) {
  using V = lanes::Reals<2>;
  using Mask = lanes::Masks<2>;
  constexpr int H = 4, B = 2 * H;  // vectors and nodes of a block
  m.start();
  if (N > 0) {
    bounds_check(1, N, D.extent(1));
    bounds_check(1, N, XK.extent(1));
    bounds_check(1, N, PK.extent(1));
    bounds_check(1, N, ZK.extent(1));
    bounds_check(1, N, RK.extent(1));
  }
  const double* d = D.data() - 1;
  const double* z = ZK.data() - 1;
  double* x = XK.data() - 1;
  double* p = PK.data() - 1;
  double* r = RK.data() - 1;
  const Mask magnitude = {0x7fffffffffffffff, 0x7fffffffffffffff};
  auto abs_of = [&](const V& v) {
    return reinterpret_cast<V>(reinterpret_cast<Mask>(v) & magnitude);
  };
  V va, vabs = {}, vrel = {}, zero = {0.0, 0.0}, lane_largest[H];
  lanes::splat<2>(va, alpha);
  for (V& l : lane_largest) lanes::splat<2>(l, -kBig);
  int i = 1;
  for (; i + B - 1 <= N; i += B) {
    V t[H], xo[H], xn[H], rn[H];
    Mask finite = {-1, -1}, over = {0, 0};
    for (int h = 0; h < H; ++h) {
      V dv, rv, zv;
      lanes::load<2>(dv, d + i + 2 * h);
      lanes::load<2>(xo[h], x + i + 2 * h);
      lanes::load<2>(rv, r + i + 2 * h);
      lanes::load<2>(zv, z + i + 2 * h);
      t[h] = va * dv;
      xn[h] = xo[h] + t[h];
      finite &= (xn[h] - xn[h]) == zero;
      rn[h] = rv - va * zv;
    }
    if ((finite[0] & finite[1]) == 0) break;  // the rest node by node, from this block
    if (m.ID == 1) {
      lanes::splat<2>(vabs, m.ABSERR);
      for (int h = 0; h < H; ++h) over |= abs_of(t[h]) > vabs;
    } else if (m.ID == 2) {
      lanes::splat<2>(vrel, m.RELERR);
      for (int h = 0; h < H; ++h) over |= (xo[h] != zero) & (abs_of(t[h] / xo[h]) > vrel);
    }
    if ((over[0] | over[1]) != 0)
      for (int k = 0; k < B; ++k) m.take(i + k, t[k / 2][k % 2], x[i + k]);
    for (int h = 0; h < H; ++h) {
      lanes::store<2>(x + i + 2 * h, xn[h]);
      if (copy_to_pk) std::memcpy(p + i + 2 * h, d + i + 2 * h, sizeof(V));
      lanes::store<2>(r + i + 2 * h, rn[h]);
      V a = abs_of(rn[h]);
      lanes::keep_or<2>(a, a > lane_largest[h], reinterpret_cast<Mask>(lane_largest[h]));
      lane_largest[h] = a;
    }
  }
  double largest = -kBig;
  for (const V& l : lane_largest)
    for (int k = 0; k < 2; ++k)
      if (l[k] > largest) largest = l[k];
  for (; i <= N; ++i)
    cg_step_node(routine, IT, alpha, D, copy_to_pk, i, m, XK, PK, ZK, RK, largest);
  return largest;
}

// One call of the iteration (PPCG, SSORCG): the system, the criteria, the
// table and the vectors it works on.
struct CgCall {
  const char* routine;  // named in the stops
  ConstNodeRows C;      // A: row i over the slots 1 ... NJBD of LRN
  const IArr2& LRN;
  int NJBD = 0;
  int N = 0;
  const RArr1& XX;  // the right side
  // Converged: the change (ID 1 absolute, 2 relative) below EPS and the
  // largest residual below EPSG; other ID never pass.
  double EPS = 0.0, EPSG = 0.0;
  int ID = 0;
  int IPRT1 = 0, IPRT2 = 0;  // both non-zero: the step table on `printout`
  Unit& printout;
  // Whether the starting rzold is floored at 1.0E-99 (PPCG) or is rz itself
  // (SSORCG).
  bool floor_rzold = false;
  std::string_view warning;  // written when the loop is exhausted
  // In: ZK the start vector.  Out: XK the iterate; ZK as the preconditioner
  // leaves it (see below); SK, RK, PK the last step's vectors.
  RArr1 &SK, &RK, &ZK, &PK, &XK;
};

// The preconditioner M of the iteration, as an object with
//   start():   SK := M RK at the start step, with any set-up of M;
//   apply():   SK := M RK in the loop; returns DOTPRD(SK, RK, N);
//   after(i):  called in every residual pass once RK(i) is final, where
//              reuses_zk holds (otherwise the pass runs in blocks without
//              it); it may begin the next application there, on ZK, whose
//              A-product is not needed again before the next product;
//   reuses_zk: whether after() overwrites ZK.  Then ZK := A PK is formed
//              again before every return, so that ZK holds on return what
//              the iteration leaves there (A PK, or A SK = A PK when the
//              start step ends the call).
// Returns true when converged, false in the exhausted case, where the
// call's warning is written.
template <class Preconditioner>
bool cg_iterate(const CgCall& call, Preconditioner& M) {
  const char* routine = call.routine;
  const ConstNodeRows C = call.C;
  const IArr2& LRN = call.LRN;
  const RArr1& XX = call.XX;
  const double EPS = call.EPS, EPSG = call.EPSG;
  const int NJBD = call.NJBD, N = call.N;
  Unit& printout = call.printout;
  RArr1 &SK = call.SK, &RK = call.RK, &ZK = call.ZK, &PK = call.PK, &XK = call.XK;
  const bool table = call.IPRT1 != 0 && call.IPRT2 != 0;
  if (table) cg_table_header(printout);
  ChangeMeasure m{call.ID};
  auto restore_zk = [&] {
    if constexpr (Preconditioner::reuses_zk) cg_product(C, LRN, PK, NJBD, N, ZK);
  };
  auto after = [&](int i) { M.after(i); };
  // The step pass: with after() where the preconditioner reuses ZK, else
  // blocked (after() then has nothing to do).
  auto step_pass = [&](int IT, double a, const RArr1& D, bool copy_to_pk) {
    if constexpr (Preconditioner::reuses_zk)
      return cg_step_pass(routine, IT, a, D, copy_to_pk, N, m, XK, PK, ZK, RK, after);
    else
      return cg_step_pass_blocked(routine, IT, a, D, copy_to_pk, N, m, XK, PK, ZK, RK);
  };
  // y := A v and DOTPRD(y, v, N): the preconditioner's own product where it
  // has one (formed at its start), the same sums.
  auto product_dot = [&](const RArr1& v, RArr1& y) {
    if constexpr (requires { M.product_dot(v, y); })
      return M.product_dot(v, y);
    else
      return cg_product_dot(C, LRN, v, NJBD, N, y);
  };

  for (int i = 1; i <= N; ++i) XK(i) = ZK(i);
  cg_product(C, LRN, XK, NJBD, N, RK);
  for (int i = 1; i <= N; ++i) RK(i) = XX(i) - RK(i);
  M.start();
  double pap = floored(product_dot(SK, ZK));
  double rz = DOTPRD(SK, RK, N);
  double alpha = rz / pap;
  double largest = step_pass(0, alpha, SK, true);
  if (m.passed(EPS, largest, EPSG)) {
    restore_zk();
    return true;
  }
  if (table) cg_table_row(printout, 0, m, XK, RK, EPS);
  double rzold = rz;
  if (call.floor_rzold && std::abs(rz) < kTiny) rzold = kTiny;

  for (int k = 1; k <= N; ++k) {
    rz = M.apply();
    const double beta = rz / rzold;
    for (int i = 1; i <= N; ++i) PK(i) = SK(i) + beta * PK(i);
    pap = floored(product_dot(PK, ZK));
    alpha = rz / pap;
    largest = step_pass(k, alpha, PK, false);
    if (m.passed(EPS, largest, EPSG)) {
      restore_zk();
      return true;
    }
    if (table) cg_table_row(printout, k, m, XK, RK, EPS);
    rzold = rz;
  }
  restore_zk();
  printout.write(call.warning);
  return false;
}

// Extent guards common to PPCG and SSORCG.
inline void cg_require(const char* routine, ConstNodeRows C, const IArr2& LRN, int NJBD, int N,
                       std::initializer_list<const RArr1*> vectors) {
  for (const auto* v : vectors) require_extent(routine, "NUMBER OF NODES", N, v->extent(1));
  require_extent(routine, "NUMBER OF NODES", N, C.extent(1));
  require_extent(routine, "NUMBER OF NODES", N, LRN.extent(2));
  require_extent(routine, "ROW LENGTH NJBD", NJBD, C.extent(2));
  require_extent(routine, "ROW LENGTH NJBD", NJBD, LRN.extent(1));
}

}  // namespace qwm::solvers_detail
