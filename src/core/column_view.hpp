#pragma once
// Views of part of a model array: one column (View1) or a run of whole
// columns (View2), in the array's own storage (ArrayView of rank 1 or 2,
// core/array.hpp).  A kernel that works on one column of a table, or on one
// slab of a rank-3 array, takes a view and indexes it from 1 as the table
// itself; with QWM_BOUNDS_CHECK every subscript is checked against the
// view's extents.
#include <cstdint>

#include "core/array.hpp"

namespace qwm {

// The whole of a rank-1 array.
template <class T> View1<T> view(Array<T, 1>& a) { return {a.data(), a.extent(1)}; }
template <class T> View1<const T> view(const Array<T, 1>& a) { return {a.data(), a.extent(1)}; }

// Column j of a rank-2 array, a(., j).
template <class T> View1<T> column(Array<T, 2>& a, std::int64_t j) {
  bounds_check(2, j, a.extent(2));
  return {a.data() + (j - 1) * a.extent(1), a.extent(1)};
}
template <class T> View1<const T> column(const Array<T, 2>& a, std::int64_t j) {
  bounds_check(2, j, a.extent(2));
  return {a.data() + (j - 1) * a.extent(1), a.extent(1)};
}

// Column (j, k) of a rank-3 array, a(., j, k).
template <class T> View1<T> column(Array<T, 3>& a, std::int64_t j, std::int64_t k) {
  bounds_check(2, j, a.extent(2));
  bounds_check(3, k, a.extent(3));
  return {a.data() + ((k - 1) * a.extent(2) + (j - 1)) * a.extent(1), a.extent(1)};
}
template <class T>
View1<const T> column(const Array<T, 3>& a, std::int64_t j, std::int64_t k) {
  bounds_check(2, j, a.extent(2));
  bounds_check(3, k, a.extent(3));
  return {a.data() + ((k - 1) * a.extent(2) + (j - 1)) * a.extent(1), a.extent(1)};
}

// A rank-2 array as a table view.
template <class T> View2<T> table(Array<T, 2>& a) { return {a.data(), a.extent(1), a.extent(2)}; }
template <class T> View2<const T> table(const Array<T, 2>& a) {
  return {a.data(), a.extent(1), a.extent(2)};
}
// A rank-1 array as a table of one column.
template <class T> View2<T> table(Array<T, 1>& a) { return {a.data(), a.extent(1), 1}; }
template <class T> View2<const T> table(const Array<T, 1>& a) { return {a.data(), a.extent(1), 1}; }

// A column view as a table of one column.
template <class T> View2<T> table(View1<T> c) { return {c.data(), c.extent(1), 1}; }

// Slab k of a rank-3 array, a(., ., k).
template <class T> View2<T> slab(Array<T, 3>& a, std::int64_t k) {
  bounds_check(3, k, a.extent(3));
  return {a.data() + (k - 1) * a.extent(1) * a.extent(2), a.extent(1), a.extent(2)};
}
template <class T> View2<const T> slab(const Array<T, 3>& a, std::int64_t k) {
  bounds_check(3, k, a.extent(3));
  return {a.data() + (k - 1) * a.extent(1) * a.extent(2), a.extent(1), a.extent(2)};
}

}  // namespace qwm
