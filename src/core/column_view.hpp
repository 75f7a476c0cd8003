#pragma once
// 1-based views of part of a model array: one column (View1) or a run of
// whole columns (View2), in the array's own storage.  A kernel that works on
// one column of a table, or on one slab of a rank-3 array, takes a view and
// indexes it from 1 as the table itself.  Views do not own memory; with
// QWM_BOUNDS_CHECK every subscript is checked against the view's extents.
// They stay apart from the rank-N ArrayView (core/array.hpp): folded into
// it, its finite-strain kernels ran 13-17 % slower.
#include <cstdint>
#include <type_traits>

#include "core/array.hpp"

namespace qwm {

template <class T>
class View1 {
 public:
  View1() = default;
  View1(T* data, std::int64_t n) : data_(data), n_(n) {}
  // A view of T from a view of non-const T.
  template <class U>
    requires(std::is_same_v<const U, T> && !std::is_same_v<U, T>)
  View1(const View1<U>& o) : data_(o.data()), n_(o.extent()) {}

  T& operator()(std::int64_t i) const {
    bounds_check(1, i, n_);
    return data_[i - 1];
  }
  std::int64_t extent() const { return n_; }
  T* data() const { return data_; }

 private:
  T* data_ = nullptr;
  std::int64_t n_ = 0;
};

template <class T>
class View2 {
 public:
  View2() = default;
  View2(T* data, std::int64_t n1, std::int64_t n2) : data_(data), n1_(n1), n2_(n2) {}
  template <class U>
    requires(std::is_same_v<const U, T> && !std::is_same_v<U, T>)
  View2(const View2<U>& o) : data_(o.data()), n1_(o.extent(1)), n2_(o.extent(2)) {}

  T& operator()(std::int64_t i, std::int64_t j) const {
    bounds_check(1, i, n1_);
    bounds_check(2, j, n2_);
    return data_[(j - 1) * n1_ + (i - 1)];
  }
  std::int64_t extent(int dim) const { return dim == 1 ? n1_ : n2_; }
  T* data() const { return data_; }
  // Column j as a rank-1 view.
  View1<T> column(std::int64_t j) const {
    bounds_check(2, j, n2_);
    return View1<T>(data_ + (j - 1) * n1_, n1_);
  }

 private:
  T* data_ = nullptr;
  std::int64_t n1_ = 0, n2_ = 0;
};

// The whole of a rank-1 array.
template <class T>
View1<T> view(Array<T, 1>& a) {
  return {a.data(), a.extent(1)};
}
template <class T>
View1<const T> view(const Array<T, 1>& a) {
  return {a.data(), a.extent(1)};
}

// Column j of a rank-2 array, a(., j).
template <class T>
View1<T> column(Array<T, 2>& a, std::int64_t j) {
  bounds_check(2, j, a.extent(2));
  return {a.data() + (j - 1) * a.extent(1), a.extent(1)};
}
template <class T>
View1<const T> column(const Array<T, 2>& a, std::int64_t j) {
  bounds_check(2, j, a.extent(2));
  return {a.data() + (j - 1) * a.extent(1), a.extent(1)};
}

// Column (j, k) of a rank-3 array, a(., j, k).
template <class T>
View1<T> column(Array<T, 3>& a, std::int64_t j, std::int64_t k) {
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
template <class T>
View2<T> table(Array<T, 2>& a) {
  return {a.data(), a.extent(1), a.extent(2)};
}
template <class T>
View2<const T> table(const Array<T, 2>& a) {
  return {a.data(), a.extent(1), a.extent(2)};
}
// A rank-1 array as a table of one column.
template <class T>
View2<T> table(Array<T, 1>& a) {
  return {a.data(), a.extent(1), 1};
}
template <class T>
View2<const T> table(const Array<T, 1>& a) {
  return {a.data(), a.extent(1), 1};
}

// A column view as a table of one column.
template <class T>
View2<T> table(View1<T> c) {
  return {c.data(), c.extent(), 1};
}

// Slab k of a rank-3 array, a(., ., k).
template <class T>
View2<T> slab(Array<T, 3>& a, std::int64_t k) {
  bounds_check(3, k, a.extent(3));
  return {a.data() + (k - 1) * a.extent(1) * a.extent(2), a.extent(1), a.extent(2)};
}
template <class T>
View2<const T> slab(const Array<T, 3>& a, std::int64_t k) {
  bounds_check(3, k, a.extent(3));
  return {a.data() + (k - 1) * a.extent(1) * a.extent(2), a.extent(1), a.extent(2)};
}

}  // namespace qwm
