#pragma once
// Whole-array copies over the used extents, in column order.
#include "core/array.hpp"

namespace qwm::executive {

template <class T> inline void copy1(Array<T, 1>& dst, const Array<T, 1>& src, int n) {
  for (int i = 1; i <= n; ++i) dst(i) = src(i);
}

template <class T> inline void copy2(Array<T, 2>& dst, const Array<T, 2>& src, int n1, int n2) {
  for (int j = 1; j <= n2; ++j)
    for (int i = 1; i <= n1; ++i) dst(i, j) = src(i, j);
}

template <class T> inline void fill2(Array<T, 2>& dst, T v, int n1, int n2) {
  for (int j = 1; j <= n2; ++j)
    for (int i = 1; i <= n1; ++i) dst(i, j) = v;
}

inline int extent(const auto& a, int dim) { return static_cast<int>(a.extent(dim)); }

}  // namespace qwm::executive
