#pragma once
// The preconditioned conjugate-gradient iteration that PPCG and SSORCG share
// (internal): a start step, then at most N loop iterations, each tested on
// the change of the iterate and on the largest residual.
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/array.hpp"
#include "core/io.hpp"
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

// Residual pass: RK -= alpha * ZK; returns the largest |RK|.
inline double cg_residual(double alpha, const RArr1& ZK, int N, RArr1& RK) {
  double largest = -1.0e38;
  for (int i = 1; i <= N; ++i) {
    RK(i) = RK(i) - alpha * ZK(i);
    const double a = std::abs(RK(i));
    if (a > largest) largest = a;
  }
  return largest;
}

inline double floored(double pap) { return std::abs(pap) < kTiny ? kTiny : pap; }

// precondition(): SK := M RK (start == true at the start step).
// floor_rzold: whether the starting rzold is floored at 1.0E-99 (PPCG) or is
// rz itself (SSORCG).  Returns normally in both the converged and the
// exhausted case; `warning` is written in the latter.
template <class Precondition>
void cg_iterate(const char* routine, ConstNodeRows C, const RArr1& XX, const IArr2& LRN, double EPS,
                double EPSG, int IPRT1, int IPRT2, int NJBD, int N, int ID, RArr1& SK, RArr1& RK,
                RArr1& ZK, RArr1& PK, RArr1& XK, Unit& printout, Precondition&& precondition,
                bool floor_rzold, std::string_view warning) {
  const bool table = IPRT1 != 0 && IPRT2 != 0;
  if (table) cg_table_header(printout);
  ChangeMeasure m{ID};

  for (int i = 1; i <= N; ++i) XK(i) = ZK(i);
  cg_product(C, LRN, XK, NJBD, N, RK);
  for (int i = 1; i <= N; ++i) RK(i) = XX(i) - RK(i);
  precondition(true);
  cg_product(C, LRN, SK, NJBD, N, ZK);
  double rz = DOTPRD(SK, RK, N);
  double pap = floored(DOTPRD(ZK, SK, N));
  double alpha = rz / pap;
  m.start();
  for (int i = 1; i <= N; ++i) {
    const double t = alpha * SK(i);
    m.take(i, t, XK(i));
    XK(i) = XK(i) + t;
    if (!std::isfinite(XK(i))) non_finite_iterate(routine, i, 0);
    PK(i) = SK(i);
  }
  double largest = cg_residual(alpha, ZK, N, RK);
  if (m.passed(EPS, largest, EPSG)) return;
  if (table) cg_table_row(printout, 0, m, XK, RK, EPS);
  double rzold = rz;
  if (floor_rzold && std::abs(rz) < kTiny) rzold = kTiny;

  for (int k = 1; k <= N; ++k) {
    precondition(false);
    rz = DOTPRD(SK, RK, N);
    const double beta = rz / rzold;
    for (int i = 1; i <= N; ++i) PK(i) = SK(i) + beta * PK(i);
    cg_product(C, LRN, PK, NJBD, N, ZK);
    pap = floored(DOTPRD(ZK, PK, N));
    alpha = rz / pap;
    cg_update(routine, k, alpha, PK, N, m, XK);
    largest = cg_residual(alpha, ZK, N, RK);
    if (m.passed(EPS, largest, EPSG)) return;
    if (table) cg_table_row(printout, k, m, XK, RK, EPS);
    rzold = rz;
  }
  printout.write(warning);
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
