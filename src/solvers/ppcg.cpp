#include "core/format.hpp"
#include "solvers/cg_core.hpp"
#include "solvers/iterative.hpp"

namespace qwm {

using namespace solvers_detail;

void POLYP(ConstNodeRows C, const RArr1& V, const IArr2& LRN, int KNORMP, double& ENORMP, int NJBD,
           int N, RArr1& ZK, RArr1& SK) {
  double e = ENORMP;
  if (KNORMP != 0) {
    // Largest absolute row sum over every slot, empty ones included.
    e = -1.0;
    for (int i = 1; i <= N; ++i) {
      double s = 0.0;
      for (int j = 1; j <= NJBD; ++j) s += std::abs(C(i, j));
      if (s > e) e = s;
    }
    ENORMP = e;
  }
  const double c1 = -2.25 * e;
  const double c2 = 1.6875 * e * e;
  const double c3 = -0.46875 * e * e * e;
  for (int i = 1; i <= N; ++i) ZK(i) = c1 * V(i) + row_product<true>(C, LRN, V, i, NJBD);
  for (int i = 1; i <= N; ++i) SK(i) = c2 * V(i) + row_product<true>(C, LRN, ZK, i, NJBD);
  for (int i = 1; i <= N; ++i) ZK(i) = SK(i);
  for (int i = 1; i <= N; ++i) SK(i) = c3 * V(i) + row_product<true>(C, LRN, ZK, i, NJBD);
}

namespace {

// The polynomial preconditioner as the iteration drives it.
struct Polynomial {
  static constexpr bool reuses_zk = false;
  ConstNodeRows C;
  const IArr2& LRN;
  int KNORMP;
  double& ENORMP;
  int NJBD, N;
  RArr1 &RK, &ZK, &SK;
  void start() { POLYP(C, RK, LRN, KNORMP, ENORMP, NJBD, N, ZK, SK); }
  double apply() {
    start();
    return DOTPRD(SK, RK, N);
  }
  void after(int) {}
};

}  // namespace

bool PPCG(ConstNodeRows C, const RArr1& XX, const IArr2& LRN, int KNORMP, double& ENORMP, double EPS,
          double EPSG, int IPRT1, int IPRT2, int NJBD, int N, int ID, RArr1& SK, RArr1& RK,
          RArr1& ZK, RArr1& PK, RArr1& XK, Unit& printout) {
  const int n = N < 0 ? 0 : N;
  cg_require("PPCG", C, LRN, NJBD, n, {&XX, &SK, &RK, &ZK, &PK, &XK});
  const std::string warning =
      fortran_format("(1X,A,A,I3)", {"===> WARNING: NONCONVERGENCE IN PPCG OCCURS", "  ID =", ID});
  Polynomial M{C, LRN, KNORMP, ENORMP, NJBD, n, RK, ZK, SK};
  return cg_iterate("PPCG", C, XX, LRN, EPS, EPSG, IPRT1, IPRT2, NJBD, n, ID, SK, RK, ZK, PK, XK, printout,
             M, true, warning);
}

}  // namespace qwm
