#pragma once
// Node-neighbour products shared by the iterative solvers (internal).
// Row i of C holds one coefficient per slot of node i's list LRN(., i); the
// product of row i with v is accumulated from 0 in ascending slot order.
#include <cstdint>

#include "core/array.hpp"

namespace qwm::solvers_detail {

// Sum over slots 1 ... len of C(i,j) * v(LRN(j,i)); with SkipEmpty a slot
// whose list entry is 0 contributes nothing.
template <bool SkipEmpty>
inline double row_product(const RArr2& C, const IArr2& LRN, const RArr1& v, int i, int len) {
  double s = 0.0;
#if defined(QWM_BOUNDS_CHECK) && QWM_BOUNDS_CHECK
  for (int j = 1; j <= len; ++j) {
    const int m = LRN(j, i);
    if constexpr (SkipEmpty) {
      if (m == 0) continue;
    }
    s += C(i, j) * v(m);
  }
#else
  // The same sum on raw storage: row i of C is strided by its leading
  // extent, list i of LRN is contiguous.
  const std::int64_t ld = C.extent(1);
  const double* c = C.data() + (i - 1);
  const int* l = LRN.data() + static_cast<std::int64_t>(i - 1) * LRN.extent(1);
  const double* x = v.data() - 1;
  for (int j = 0; j < len; ++j) {
    const int m = l[j];
    if constexpr (SkipEmpty) {
      if (m == 0) continue;
    }
    s += c[j * ld] * x[m];
  }
#endif
  return s;
}

// y(i) := row_product of row i, for i = 1 ... N, row i taking len(i) slots.
// Two rows are formed side by side so that their independent sums overlap;
// each row's own order of summation is unchanged.
template <bool SkipEmpty, class Len>
inline void product_rows(const RArr2& C, const IArr2& LRN, const RArr1& v, int N, Len&& len,
                         RArr1& y) {
#if defined(QWM_BOUNDS_CHECK) && QWM_BOUNDS_CHECK
  for (int i = 1; i <= N; ++i) y(i) = row_product<SkipEmpty>(C, LRN, v, i, len(i));
#else
  const std::int64_t ld = C.extent(1), ll = LRN.extent(1);
  const double* x = v.data() - 1;
  int i = 1;
  for (; i + 1 <= N; i += 2) {
    const int n0 = len(i), n1 = len(i + 1);
    if (n0 != n1) {
      y(i) = row_product<SkipEmpty>(C, LRN, v, i, n0);
      y(i + 1) = row_product<SkipEmpty>(C, LRN, v, i + 1, n1);
      continue;
    }
    const double* c = C.data() + (i - 1);
    const int* l0 = LRN.data() + static_cast<std::int64_t>(i - 1) * ll;
    const int* l1 = l0 + ll;
    double s0 = 0.0, s1 = 0.0;
    for (int j = 0; j < n0; ++j) {
      const int m0 = l0[j], m1 = l1[j];
      const double* cj = c + j * ld;
      if constexpr (SkipEmpty) {
        if (m0 != 0) s0 += cj[0] * x[m0];
        if (m1 != 0) s1 += cj[1] * x[m1];
      } else {
        s0 += cj[0] * x[m0];
        s1 += cj[1] * x[m1];
      }
    }
    y(i) = s0;
    y(i + 1) = s1;
  }
  for (; i <= N; ++i) y(i) = row_product<SkipEmpty>(C, LRN, v, i, len(i));
#endif
}

// Largest entry of NLRN(1 ... N) (0 when N < 1).
inline int longest_row(const IArr1& NLRN, int N) {
  int len = 0;
  for (int i = 1; i <= N; ++i)
    if (NLRN(i) > len) len = NLRN(i);
  return len;
}

}  // namespace qwm::solvers_detail
