#include "core/format.hpp"
#include "core/stop.hpp"
#include "solvers/cg_core.hpp"
#include "solvers/iterative.hpp"
#include "solvers/node_kernels.hpp"

namespace qwm {

using namespace solvers_detail;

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
  // Each sweep is a recurrence: a node's value waits on its predecessor's
  // (node i - 1 forward, i + 1 backward), through a product, a sum, a
  // product, a division and a difference.  That value is taken from a
  // register rather than read back from memory, which takes the store and
  // reload off the chain; every operation and its order stay the same.
  double prev = 0.0;  // x(i - 1) in the forward sweep, x(i + 1) in the backward one
  for (int i = 1; i <= N; ++i) {
    const double* c = C.row(i, NJBD);
    const int* l = list_of(LRN, i, NJBD);
    double L = 0.0;
    for (int j = 0; j < NJBD; ++j) {
      const int m = l[j];
      if (m > 0 && m < i) L += c[j] * (m == i - 1 ? prev : x[m]);
    }
    x[i] = (s * V(i)) / UD(i) - (w * L) / UD(i);
    prev = x[i];
  }
  for (int i = N - 1; i >= 1; --i) {
    const double* c = C.row(i, NJBD);
    const int* l = list_of(LRN, i, NJBD);
    double U = 0.0;
    for (int j = 0; j < NJBD; ++j) {
      const int m = l[j];
      if (m > i) {
        bounds_check(1, m, SK.extent(1));
        U += c[j] * (m == i + 1 ? prev : x[m]);
      }
    }
    x[i] = x[i] - (w * U) / UD(i);
    prev = x[i];
  }
}

void SSORCG(ConstNodeRows C, const RArr1& XX, const IArr2& LRN, double OMSSOR, double EPS,
            double EPSG, int IPRT1, int IPRT2, int NJBD, int N, int ID, RArr1& SK, RArr1& RK,
            RArr1& ZK, RArr1& PK, RArr1& UD, RArr1& XK, Unit& printout) {
  const int n = N < 0 ? 0 : N;
  cg_require("SSORCG", C, LRN, NJBD, n, {&XX, &SK, &RK, &ZK, &PK, &UD, &XK});
  cg_iterate(
      "SSORCG", C, XX, LRN, EPS, EPSG, IPRT1, IPRT2, NJBD, n, ID, SK, RK, ZK, PK, XK, printout,
      [&](bool start) { SSORP(C, RK, LRN, OMSSOR, start ? 0 : 1, NJBD, n, UD, SK); }, false,
      " ===> WARNING: NONCONVERGENCE IN SSORCG OCCURS");
}

}  // namespace qwm
