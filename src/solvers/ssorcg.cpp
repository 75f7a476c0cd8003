#include "core/format.hpp"
#include "core/stop.hpp"
#include "solvers/cg_core.hpp"
#include "solvers/iterative.hpp"
#include "solvers/node_kernels.hpp"

namespace qwm {

using namespace solvers_detail;

namespace {

// Each sweep is a recurrence: a node's value waits on its predecessor's
// (node i - 1 forward, i + 1 backward), through a product, a sum, a product,
// a division and a difference.  The predecessor's value is passed in a
// register (prev) rather than read back from memory, which takes the store
// and reload off that chain; every operation and its order stay the same.

// Forward-sweep value of node i: sv = s * v(i), d = UD(i); x holds the values
// of the lower neighbours (1-based), prev that of node i - 1.
inline double forward_value(const double* c, const int* l, int NJBD, int i, const double* x,
                            double prev, double sv, double d, double w) {
  double L = 0.0;
  for (int j = 0; j < NJBD; ++j) {
    const int m = l[j];
    if (m > 0 && m < i) L += c[j] * (m == i - 1 ? prev : x[m]);
  }
  return sv / d - (w * L) / d;
}

// Backward-sweep correction sum of node i: x holds the final values of the
// upper neighbours (1-based, nx of them), prev that of node i + 1.  The sum
// runs from 0 in slot order; it starts here from the first upper term, which
// saves one addition on the chain when node i + 1 comes first (as it does in
// the meshes' lists), and the sum from 0 differs from that only in the sign
// of a zero: 0 + (-0) is +0.  A sum that ends in a zero is therefore made +0,
// on a branch that is all but never taken, so the chain does not wait on it.
inline double upper_sum(const double* c, const int* l, int NJBD, int i, const double* x,
                        [[maybe_unused]] std::int64_t nx, double prev) {
  int j = 0;
  while (j < NJBD && l[j] <= i) ++j;
  if (j == NJBD) return 0.0;
  auto term = [&](int k) {
    const int m = l[k];
    bounds_check(1, m, nx);
    return c[k] * (m == i + 1 ? prev : x[m]);
  };
  double U = term(j);
  for (++j; j < NJBD; ++j)
    if (l[j] > i) U += term(j);
  if (U == 0.0) [[unlikely]] {
    U = 0.0;
    asm volatile("");  // keeps this a branch, not a select on the chain
  }
  return U;
}

// The SSOR preconditioner as the iteration drives it.  The forward sweep of
// a loop step needs only the residual, and it runs node by node inside the
// residual pass of the step before (after()), into ZK, whose product is not
// needed again until the next product; apply() runs the backward sweep from
// there into SK and forms SK(i) * RK(i) in ZK(i) as each value is final, so
// that rz is one ascending sum over ZK, the same sum as DOTPRD(SK, RK, N).
// The step that ends the call leaves a forward sweep in ZK: cg_iterate then
// forms ZK := A PK again.
struct SsorPreconditioner {
  static constexpr bool reuses_zk = true;

  ConstNodeRows C;
  const IArr2& LRN;
  double w;
  int NJBD, N;
  RArr1 &UD, &SK, &RK, &ZK;
  double s = 0.0, prev = 0.0;

  void start() {
    SSORP(C, RK, LRN, w, 0, NJBD, N, UD, SK);
    s = (2.0 - w) / w;
  }
  void after(int i) {
    const double x = forward_value(C.row(i, NJBD), list_of(LRN, i, NJBD), NJBD, i,
                                   ZK.data() - 1, prev, s * RK(i), UD(i), w);
    ZK(i) = x;
    prev = x;
  }
  double apply() {
    prev = 0.0;
    if (N < 1) return 0.0;
    bounds_check(1, N, SK.extent(1));
    bounds_check(1, N, ZK.extent(1));
    bounds_check(1, N, RK.extent(1));
    double* x = SK.data() - 1;
    double* f = ZK.data() - 1;
    const double* r = RK.data() - 1;
    const std::int64_t nx = SK.extent(1);
    x[N] = f[N];
    f[N] = x[N] * r[N];
    double up = x[N];
    for (int i = N - 1; i >= 1; --i) {
      const double U = upper_sum(C.row(i, NJBD), list_of(LRN, i, NJBD), NJBD, i, x, nx, up);
      // Held in a register: x and f may alias as far as the compiler knows,
      // and a reload of x(i) would put a store on the chain.
      const double xi = f[i] - (w * U) / UD(i);
      x[i] = xi;
      f[i] = xi * r[i];
      up = xi;
    }
    double rz = 0.0;
    for (int i = 1; i <= N; ++i) rz += f[i];
    return rz;
  }
};

}  // namespace

// SK = (D + w U)^-1 D (D + w L)^-1 (s V), s = (2 - w) / w: the SSOR
// preconditioner up to the constant positive factor 1 / w^2, which leaves the
// conjugate-gradient iterates unchanged.  Lower and upper neighbours are told
// apart by node number, so the list order does not matter.
void SSORP(ConstNodeRows C, const RArr1& V, const IArr2& LRN, double OMSSOR, int mode, int NJBD,
           int N, RArr1& UD, RArr1& SK) {
  if (mode != 1) {
    for (int i = 1; i <= N; ++i) {
      const double* c = C.row(i, NJBD);
      const int* l = list_of(LRN, i, NJBD);
      UD(i) = 0.0;
      for (int k = 0; k < NJBD; ++k) {
        if (l[k] == i) {
          UD(i) = c[k];
          break;
        }
      }
      if (UD(i) == 0.0 || !std::isfinite(UD(i))) bad_pivot("SSORP", i, UD(i));
    }
  }
  const double w = OMSSOR;
  if (w == 0.0 || !std::isfinite(w))
    throw Stop(fortran_format(
        "(1X,A,1P,E12.4,A)", {"ERROR! SSORP: OMSSOR =", w, " GIVES A ZERO OR NON-FINITE DIVISOR"}));
  const double s = (2.0 - w) / w;
  if (N > 0) bounds_check(1, N, SK.extent(1));
  double* x = SK.data() - 1;
  double prev = 0.0;  // x(i - 1) in the forward sweep, x(i + 1) in the backward one
  for (int i = 1; i <= N; ++i) {
    x[i] = forward_value(C.row(i, NJBD), list_of(LRN, i, NJBD), NJBD, i, x, prev, s * V(i), UD(i),
                         w);
    prev = x[i];
  }
  for (int i = N - 1; i >= 1; --i) {
    const double U =
        upper_sum(C.row(i, NJBD), list_of(LRN, i, NJBD), NJBD, i, x, SK.extent(1), prev);
    x[i] = x[i] - (w * U) / UD(i);
    prev = x[i];
  }
}

void SSORCG(ConstNodeRows C, const RArr1& XX, const IArr2& LRN, double OMSSOR, double EPS,
            double EPSG, int IPRT1, int IPRT2, int NJBD, int N, int ID, RArr1& SK, RArr1& RK,
            RArr1& ZK, RArr1& PK, RArr1& UD, RArr1& XK, Unit& printout) {
  const int n = N < 0 ? 0 : N;
  cg_require("SSORCG", C, LRN, NJBD, n, {&XX, &SK, &RK, &ZK, &PK, &UD, &XK});
  SsorPreconditioner M{C, LRN, OMSSOR, NJBD, n, UD, SK, RK, ZK};
  cg_iterate("SSORCG", C, XX, LRN, EPS, EPSG, IPRT1, IPRT2, NJBD, n, ID, SK, RK, ZK, PK, XK,
             printout, M, false, " ===> WARNING: NONCONVERGENCE IN SSORCG OCCURS");
}

}  // namespace qwm
