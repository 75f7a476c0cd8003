#pragma once
// Node-neighbour products shared by the iterative solvers (internal).
// Row i of C holds one coefficient per slot of node i's list LRN(., i); the
// product of row i with v is accumulated from 0 in ascending slot order.
// Both the row of C and the list are contiguous; the kernels read them as
// raw streams, with every subscript checked when bounds checks are compiled
// in, so that the checked build runs the code that ships.
#include <cstdint>

#include "core/array.hpp"
#include "core/node_matrix.hpp"

namespace qwm::solvers_detail {

// Slots 1 ... len of node i's list.
inline const int* list_of(const IArr2& LRN, int i, int len) {
  bounds_check(2, i, LRN.extent(2));
  if (len > 0) bounds_check(1, len, LRN.extent(1));
  return LRN.data() + static_cast<std::int64_t>(i - 1) * LRN.extent(1);
}

// Sum over slots 1 ... len of C(i,j) * v(LRN(j,i)); with SkipEmpty a slot
// whose list entry is 0 contributes nothing.
template <bool SkipEmpty>
inline double row_product(ConstNodeRows C, const IArr2& LRN, const RArr1& v, int i, int len) {
  const double* c = C.row(i, len);
  const int* l = list_of(LRN, i, len);
  const double* x = v.data() - 1;
  const std::int64_t nv = v.extent(1);
  double s = 0.0;
  for (int j = 0; j < len; ++j) {
    const int m = l[j];
    if constexpr (SkipEmpty) {
      if (m == 0) continue;
    }
    bounds_check(1, m, nv);
    s += c[j] * x[m];
  }
  return s;
}

// Rows i and i + 1 (both of len slots) of the product with v (v(1) at
// x[1], extent nv), formed side by side so that their independent sums
// overlap; each is summed as row_product sums it.
template <bool SkipEmpty>
inline void row_pair(ConstNodeRows C, const IArr2& LRN, const double* x, std::int64_t nv, int i,
                     int len, double& s0, double& s1) {
  const double* c0 = C.row(i, len);
  const double* c1 = C.row(i + 1, len);
  const int* l0 = list_of(LRN, i, len);
  const int* l1 = list_of(LRN, i + 1, len);
  double a0 = 0.0, a1 = 0.0;
  for (int j = 0; j < len; ++j) {
    const int m0 = l0[j], m1 = l1[j];
    if constexpr (SkipEmpty) {
      if (m0 != 0) {
        bounds_check(1, m0, nv);
        a0 += c0[j] * x[m0];
      }
      if (m1 != 0) {
        bounds_check(1, m1, nv);
        a1 += c1[j] * x[m1];
      }
    } else {
      bounds_check(1, m0, nv);
      bounds_check(1, m1, nv);
      a0 += c0[j] * x[m0];
      a1 += c1[j] * x[m1];
    }
  }
  s0 = a0;
  s1 = a1;
}

// Does nothing with a finished row.
struct NoRowHook {
  void operator()(int) const {}
};

// Row hooks that sum over the finished rows, from 0 in ascending i:
// dot = sum of y(i) * a(i); with RowDotSquare also square = sum of y(i)^2.
// They hold their sums by value, so that the sums stay in registers while
// the product stores its rows.
struct RowDot {
  const double* a;  // a(1) at a[1]
  const double* y;
  double dot = 0.0;
  void operator()(int i) { dot += y[i] * a[i]; }
};
struct RowDotSquare {
  const double* a;
  const double* y;
  double dot = 0.0, square = 0.0;
  void operator()(int i) {
    dot += y[i] * a[i];
    square += y[i] * y[i];
  }
};

// y(i) := row_product of row i, for i = 1 ... N, row i taking len(i) slots.
// Two rows are formed side by side so that their independent sums overlap;
// each row's own order of summation is unchanged.  done(i) is called once
// y(i) is stored, in ascending i (so a sum over the rows can ride along);
// the hook works on its own copy, which is returned.
template <bool SkipEmpty, class Len, class Done = NoRowHook>
inline Done product_rows(ConstNodeRows C, const IArr2& LRN, const RArr1& v, int N, Len&& len,
                         RArr1& y, Done done = {}) {
  const double* x = v.data() - 1;
  const std::int64_t nv = v.extent(1);
  if (N > 0) bounds_check(1, N, y.extent(1));
  double* out = y.data() - 1;
  int i = 1;
  for (; i + 1 <= N; i += 2) {
    const int n0 = len(i), n1 = len(i + 1);
    if (n0 != n1) {
      out[i] = row_product<SkipEmpty>(C, LRN, v, i, n0);
      done(i);
      out[i + 1] = row_product<SkipEmpty>(C, LRN, v, i + 1, n1);
      done(i + 1);
      continue;
    }
    double s0, s1;
    row_pair<SkipEmpty>(C, LRN, x, nv, i, n0, s0, s1);
    out[i] = s0;
    done(i);
    out[i + 1] = s1;
    done(i + 1);
  }
  for (; i <= N; ++i) {
    out[i] = row_product<SkipEmpty>(C, LRN, v, i, len(i));
    done(i);
  }
  return done;
}

// Largest entry of NLRN(1 ... N) (0 when N < 1).
inline int longest_row(const IArr1& NLRN, int N) {
  int len = 0;
  for (int i = 1; i <= N; ++i)
    if (NLRN(i) > len) len = NLRN(i);
  return len;
}

}  // namespace qwm::solvers_detail
