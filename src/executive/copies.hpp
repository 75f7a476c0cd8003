#pragma once
// Whole-array copies over the used extents, in column order.
#include <algorithm>
#include <cstdint>

#include "core/array.hpp"

namespace qwm::executive {

// Memory moves (the arrays never overlap): one block for a 1-D copy or for
// columns that fill their extent, else one block per column.  Blocks that
// already hold the values are not written (copy_changed), so a copy over a
// whole extent far above the mesh leaves the pages past its used part
// untouched.
template <class T>
inline void copy1(Array<T, 1>& dst, const Array<T, 1>& src, int n) {
  if (n <= 0) return;
  bounds_check(1, n, dst.extent(1));
  bounds_check(1, n, src.extent(1));
  copy_changed(dst.data(), src.data(), n);
}

template <class T>
inline void copy2(Array<T, 2>& dst, const Array<T, 2>& src, int n1, int n2) {
  if (n1 <= 0 || n2 <= 0) return;
  bounds_check(1, n1, dst.extent(1));
  bounds_check(1, n1, src.extent(1));
  bounds_check(2, n2, dst.extent(2));
  bounds_check(2, n2, src.extent(2));
  const std::int64_t ld = dst.extent(1), ls = src.extent(1);
  if (ld == n1 && ls == n1) {
    copy_changed(dst.data(), src.data(), static_cast<std::int64_t>(n1) * n2);
    return;
  }
  for (int j = 0; j < n2; ++j) copy_changed(dst.data() + j * ld, src.data() + j * ls, n1);
}

template <class T>
inline void fill2(Array<T, 2>& dst, T v, int n1, int n2) {
  for (int j = 1; j <= n2; ++j)
    for (int i = 1; i <= n1; ++i) dst(i, j) = v;
}

inline int extent(const auto& a, int dim) { return static_cast<int>(a.extent(dim)); }

}  // namespace qwm::executive
