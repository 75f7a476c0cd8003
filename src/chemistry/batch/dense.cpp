// Dense solve with complete pivoting for the Newton correction of a node,
// and the index sort that ranks minerals and species.
#include <cmath>
#include <cstdint>
#include <utility>
#include <string>

#include "chemistry/batch/batch.hpp"
#include "core/stop.hpp"

namespace qwm {

void DGELG(RArr1& R, RArr2& A, IArr1& IPIV, int NMAX, int M, double EPS, int& IER) {
  if (M <= 0) {
    IER = -1;
    return;
  }
  if (M > NMAX || NMAX > A.extent(1) || M > A.extent(2) || M > R.extent(1) || M > IPIV.extent(1))
    throw Stop(" ERROR! DGELG: ORDER M = " + std::to_string(M) +
               " EXCEEDS THE EXTENT NMAX = " + std::to_string(NMAX) + " OF THE SYSTEM");
  // Column-major storage with leading dimension ld.  The pivot is the
  // element of largest magnitude, the first in row-by-row order among equal
  // ones (NaNs never win).  Each column's largest magnitude is taken without
  // branches (two running maxima: the maximum of a set does not depend on
  // the order it is taken in), during the column's update, and only a column
  // that reaches the pivot so far is searched for its first row of that
  // magnitude: a later column takes over on a larger value, or on an equal
  // one in an earlier row.
  const std::int64_t ld = A.extent(1);
  double* a = A.data();
  double* r = R.data();
  auto at = [a, ld](int i, int j) -> double& { return a[(j - 1) * ld + (i - 1)]; };
  double piv = 0.0;
  int ir = 0, ic = 0;
  // column j (rows from..M at col) of largest magnitude x
  auto take = [&piv, &ir, &ic](double x, const double* col, int from, int j) {
    if (x < piv || x == 0.0) return;
    int first = from;
    while (!(std::fabs(col[first - 1]) == x)) ++first;
    if (x > piv || first < ir) {
      piv = x;
      ir = first;
      ic = j;
    }
  };
  IER = 0;
  for (int j = 1; j <= M; ++j) {
    const double* col = &at(1, j);
    double m0 = 0.0, m1 = 0.0;
    int i = 1;
    for (; i < M; i += 2) {
      const double x0 = std::fabs(col[i - 1]), x1 = std::fabs(col[i]);
      m0 = x0 > m0 ? x0 : m0;
      m1 = x1 > m1 ? x1 : m1;
    }
    if (i == M) {
      const double x0 = std::fabs(col[i - 1]);
      m0 = x0 > m0 ? x0 : m0;
    }
    take(m1 > m0 ? m1 : m0, col, 1, j);
  }
  const double tol = EPS * piv;
  for (int k = 1; k <= M; ++k) {
    if (piv <= 0.0) {
      IER = -1;
      return;
    }
    if (IER == 0 && piv <= tol) IER = k - 1;
    const double pivi = 1.0 / at(ir, ic);
    double tb = pivi * r[ir - 1];
    r[ir - 1] = r[k - 1];
    r[k - 1] = tb;
    if (k == M) break;
    if (ic > k)
      for (int l = k; l <= M; ++l) std::swap(at(l, k), at(l, ic));
    for (int l = k; l <= M; ++l) {
      tb = l == k ? at(ir, k) : pivi * at(ir, l);
      at(ir, l) = at(k, l);
      at(k, l) = tb;
    }
    IPIV(k) = ic - k;
    piv = 0.0;
    ir = ic = 0;
    const double* colk = &at(1, k);
    for (int l = k + 1; l <= M; ++l) {
      const double akl = at(k, l);
      double* col = &at(1, l);
      double m0 = 0.0, m1 = 0.0;
      int ii = k + 1;
      for (; ii < M; ii += 2) {
        const double v0 = col[ii - 1] + (0.0 - colk[ii - 1]) * akl;
        const double v1 = col[ii] + (0.0 - colk[ii]) * akl;
        col[ii - 1] = v0;
        col[ii] = v1;
        const double x0 = std::fabs(v0), x1 = std::fabs(v1);
        m0 = x0 > m0 ? x0 : m0;
        m1 = x1 > m1 ? x1 : m1;
      }
      if (ii == M) {
        const double v0 = col[ii - 1] + (0.0 - colk[ii - 1]) * akl;
        col[ii - 1] = v0;
        const double x0 = std::fabs(v0);
        m0 = x0 > m0 ? x0 : m0;
      }
      take(m1 > m0 ? m1 : m0, col, k + 1, l);
    }
    const double rk = r[k - 1];
    for (int ii = k + 1; ii <= M; ++ii) r[ii - 1] = r[ii - 1] + (0.0 - colk[ii - 1]) * rk;
  }
  for (int i = M - 1; i >= 1; --i) {
    double tb = r[i - 1];
    for (int l = i + 1; l <= M; ++l) tb = tb - at(i, l) * r[l - 1];
    const int j = i + IPIV(i);
    r[i - 1] = r[j - 1];
    r[j - 1] = tb;
  }
}

void INDEXX(int NMAX, int N, const RArr1& RIAP, IArr1& IAP) {
  if (N <= 0) return;
  if (N > NMAX || N > RIAP.extent(1) || N > IAP.extent(1))
    throw Stop(" ERROR! INDEXX: COUNT N = " + std::to_string(N) +
               " EXCEEDS THE EXTENT NMAX = " + std::to_string(NMAX));
  for (int j = 1; j <= N; ++j) IAP(j) = j;
  if (N == 1) return;
  int l = N / 2 + 1, ir = N;
  for (;;) {
    int h;
    double q;
    if (l > 1) {
      --l;
      h = IAP(l);
      q = RIAP(h);
    } else {
      h = IAP(ir);
      q = RIAP(h);
      IAP(ir) = IAP(1);
      --ir;
      if (ir == 1) {
        IAP(1) = h;
        return;
      }
    }
    int i = l, j = 2 * l;
    while (j <= ir) {
      if (j < ir && RIAP(IAP(j)) < RIAP(IAP(j + 1))) ++j;
      if (q < RIAP(IAP(j))) {
        IAP(i) = IAP(j);
        i = j;
        j = 2 * j;
      } else {
        j = ir + 1;
      }
    }
    IAP(i) = h;
  }
}

}  // namespace qwm
