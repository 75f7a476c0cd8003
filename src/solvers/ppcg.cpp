#include "core/format.hpp"
#include "solvers/cg_core.hpp"
#include "solvers/iterative.hpp"

namespace qwm {

using namespace solvers_detail;

namespace {

// Largest absolute row sum over every slot, empty ones included.
double row_sum_norm(ConstNodeRows C, int NJBD, int N) {
  double e = -1.0;
  for (int i = 1; i <= N; ++i) {
    double s = 0.0;
    for (int j = 1; j <= NJBD; ++j) s += std::abs(C(i, j));
    if (s > e) e = s;
  }
  return e;
}

// How far a row reaches: the largest |m - i| over the filled slots m of the
// lists, or -1 when a list names a node beyond N (such a row reads values
// the products of this call never write).
int list_reach(const IArr2& LRN, int NJBD, int N) {
  int reach = 0;
  for (int i = 1; i <= N; ++i) {
    const int* l = list_of(LRN, i, NJBD);
    for (int j = 0; j < NJBD; ++j) {
      const int m = l[j];
      if (m == 0) continue;
      if (m < 0 || m > N) return -1;
      const int d = m > i ? m - i : i - m;
      if (d > reach) reach = d;
    }
  }
  return reach;
}

// The three products one after the other, each over every row; returns
// DOTPRD(SK, V, N).
double polynomial_passes(ConstNodeRows C, const RArr1& V, const IArr2& LRN, double c1, double c2,
                       double c3, int NJBD, int N, RArr1& ZK, RArr1& SK) {
  for (int i = 1; i <= N; ++i) ZK(i) = c1 * V(i) + row_product<true>(C, LRN, V, i, NJBD);
  for (int i = 1; i <= N; ++i) SK(i) = c2 * V(i) + row_product<true>(C, LRN, ZK, i, NJBD);
  for (int i = 1; i <= N; ++i) ZK(i) = SK(i);
  for (int i = 1; i <= N; ++i) SK(i) = c3 * V(i) + row_product<true>(C, LRN, ZK, i, NJBD);
  return DOTPRD(SK, V, N);
}

// The same three products in one sweep over the rows: stage 1 (V into SK)
// leads, stage 2 (SK into ZK) follows reach + 2 rows behind, stage 3 (ZK
// into SK) 2 reach + 4 rows behind, so that a row of the matrix is read from
// memory once and found in cache by the two later stages.  A stage reads only
// rows its predecessor finished at earlier steps, and stage 3 writes SK only
// where no later stage-2 row reads stage-1 values; so the six rows of a step
// (two per stage) are summed side by side, independent of each other.  Every
// row is summed as in polynomial_passes, from the same operands, so the
// results are identical.  Stage 3 finishes the rows in ascending order, so
// DOTPRD(SK, V, N) rides along (returned).
double polynomial_sweep(ConstNodeRows C, const RArr1& V, const IArr2& LRN, double c1, double c2,
                      double c3, int NJBD, int N, int reach, RArr1& ZK, RArr1& SK) {
  if (N > 0) {
    bounds_check(1, N, V.extent(1));
    bounds_check(1, N, ZK.extent(1));
    bounds_check(1, N, SK.extent(1));
  }
  const double* v = V.data() - 1;
  double* z = ZK.data() - 1;
  double* s = SK.data() - 1;
  const std::int64_t nz = ZK.extent(1), ns = SK.extent(1), nv = V.extent(1);
  // Rows r and r + 1 (those within 1 ... N) of one stage: out := c v + A in.
  auto stage = [&](int r, double c, const RArr1& in, double* out) {
    for (int q = r; q <= r + 1; ++q)
      if (q >= 1 && q <= N) out[q] = c * v[q] + row_product<true>(C, LRN, in, q, NJBD);
  };
  const int lag2 = reach + 2, lag3 = 2 * reach + 4;
  double dot = 0.0;
  for (int t = 1; t <= N + lag3; t += 2) {
    const int r2 = t - lag2, r3 = t - lag3;
    if (r3 < 1 || t + 1 > N) {
      stage(t, c1, V, s);
      stage(r2, c2, SK, z);
      stage(r3, c3, ZK, s);
      for (int q = r3; q <= r3 + 1; ++q)
        if (q >= 1 && q <= N) dot += s[q] * v[q];
      continue;
    }
    const double* a[6] = {C.row(t, NJBD),  C.row(t + 1, NJBD),  C.row(r2, NJBD),
                          C.row(r2 + 1, NJBD), C.row(r3, NJBD), C.row(r3 + 1, NJBD)};
    const int* l[6] = {list_of(LRN, t, NJBD),  list_of(LRN, t + 1, NJBD),
                       list_of(LRN, r2, NJBD), list_of(LRN, r2 + 1, NJBD),
                       list_of(LRN, r3, NJBD), list_of(LRN, r3 + 1, NJBD)};
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0, s5 = 0.0;
    for (int j = 0; j < NJBD; ++j) {
      const int m0 = l[0][j], m1 = l[1][j], m2 = l[2][j], m3 = l[3][j], m4 = l[4][j],
                m5 = l[5][j];
      if (m0 != 0) {
        bounds_check(1, m0, nv);
        s0 += a[0][j] * v[m0];
      }
      if (m1 != 0) {
        bounds_check(1, m1, nv);
        s1 += a[1][j] * v[m1];
      }
      if (m2 != 0) {
        bounds_check(1, m2, ns);
        s2 += a[2][j] * s[m2];
      }
      if (m3 != 0) {
        bounds_check(1, m3, ns);
        s3 += a[3][j] * s[m3];
      }
      if (m4 != 0) {
        bounds_check(1, m4, nz);
        s4 += a[4][j] * z[m4];
      }
      if (m5 != 0) {
        bounds_check(1, m5, nz);
        s5 += a[5][j] * z[m5];
      }
    }
    s[t] = c1 * v[t] + s0;
    s[t + 1] = c1 * v[t + 1] + s1;
    z[r2] = c2 * v[r2] + s2;
    z[r2 + 1] = c2 * v[r2 + 1] + s3;
    s[r3] = c3 * v[r3] + s4;
    s[r3 + 1] = c3 * v[r3 + 1] + s5;
    dot += s[r3] * v[r3];
    dot += s[r3 + 1] * v[r3 + 1];
  }
  return dot;
}

// SK := the polynomial in A with estimate e applied to V; reach as
// list_reach gives it.  Returns DOTPRD(SK, V, N).
double polynomial(ConstNodeRows C, const RArr1& V, const IArr2& LRN, double e, int NJBD, int N,
                int reach, RArr1& ZK, RArr1& SK) {
  const double c1 = -2.25 * e;
  const double c2 = 1.6875 * e * e;
  const double c3 = -0.46875 * e * e * e;
  if (reach < 0) return polynomial_passes(C, V, LRN, c1, c2, c3, NJBD, N, ZK, SK);
  return polynomial_sweep(C, V, LRN, c1, c2, c3, NJBD, N, reach, ZK, SK);
}

}  // namespace

void POLYP(ConstNodeRows C, const RArr1& V, const IArr2& LRN, int KNORMP, double& ENORMP, int NJBD,
           int N, RArr1& ZK, RArr1& SK) {
  if (KNORMP != 0) ENORMP = row_sum_norm(C, NJBD, N);
  polynomial(C, V, LRN, ENORMP, NJBD, N, list_reach(LRN, NJBD, N), ZK, SK);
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
  // The matrix and the lists stay the same through a solve: the norm
  // (KNORMP non-zero) and the lists' reach are formed at its first
  // application only.
  int reach = 0;
  bool formed = false;
  double start() {
    if (!formed) {
      if (KNORMP != 0) ENORMP = row_sum_norm(C, NJBD, N);
      reach = list_reach(LRN, NJBD, N);
      formed = true;
    }
    return polynomial(C, RK, LRN, ENORMP, NJBD, N, reach, ZK, SK);
  }
  // DOTPRD(SK, RK, N), formed as the polynomial's last product finishes rows.
  double apply() { return start(); }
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
