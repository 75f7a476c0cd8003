#pragma once
// Matrices in node-neighbour form: row n belongs to node n and holds one
// coefficient per slot of the node's neighbour list.  The slots of a row are
// adjacent in memory (row n starts (n - 1) * slots() after row 1), so a row
// is read as one stream.  Assembly, boundary conditions, budgets and the
// solvers index such a matrix only through this accessor:
//   C(n, k)     the coefficient of slot k of node n's row;
//   C.row(n)    slot 1 of that row, slots 1 ... slots() following it.
// extent(1) is the number of rows, extent(2) the number of slots.  With
// QWM_BOUNDS_CHECK every subscript is checked.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/array.hpp"

namespace qwm {

// A view of node-neighbour storage; T is double or const double.
template <class T>
class NodeRowsOf {
 public:
  NodeRowsOf() = default;
  NodeRowsOf(T* data, std::int64_t rows, std::int64_t slots)
      : data_(data), rows_(rows), slots_(slots) {}
  // A writable view reads as a read-only one.
  template <class U>
    requires(std::is_same_v<T, const U>)
  NodeRowsOf(const NodeRowsOf<U>& o) : NodeRowsOf(o.data(), o.extent(1), o.extent(2)) {}

  std::int64_t extent(int dim) const { return dim == 1 ? rows_ : slots_; }
  std::int64_t rows() const { return rows_; }
  std::int64_t slots() const { return slots_; }
  T* data() const { return data_; }

  T& operator()(std::int64_t n, std::int64_t k) const {
    bounds_check(1, n, rows_);
    bounds_check(2, k, slots_);
    return data_[(n - 1) * slots_ + (k - 1)];
  }
  // Row n; `used` slots of it are read (checked against slots()).
  T* row(std::int64_t n, [[maybe_unused]] std::int64_t used = 0) const {
    bounds_check(1, n, rows_);
    if (used > 0) bounds_check(2, used, slots_);
    return data_ + (n - 1) * slots_;
  }

 private:
  T* data_ = nullptr;
  std::int64_t rows_ = 0, slots_ = 0;
};

using NodeRows = NodeRowsOf<double>;
using ConstNodeRows = NodeRowsOf<const double>;

// The node-neighbour form held in a model array (the global matrix CMATRX,
// the incomplete factors AA): as many rows as its first extent, `slots`
// slots each.  The storage of a rows x extent(2) array holds that form
// whenever slots <= extent(2); a longer row is cut to extent(2) so that the
// solvers' own extent checks name the shortfall.
inline NodeRows node_rows(RArr2& a, int slots) {
  const std::int64_t s = slots < 1 ? 0 : (slots < a.extent(2) ? slots : a.extent(2));
  return NodeRows(a.data(), s == 0 ? 0 : a.extent(1), s);
}
inline ConstNodeRows node_rows(const RArr2& a, int slots) {
  const std::int64_t s = slots < 1 ? 0 : (slots < a.extent(2) ? slots : a.extent(2));
  return ConstNodeRows(a.data(), s == 0 ? 0 : a.extent(1), s);
}

// A node-neighbour matrix owning its storage (work storage, tests, benchmarks).
class NodeMatrix {
 public:
  NodeMatrix() = default;
  NodeMatrix(int rows, int slots) { allocate(rows, slots); }

  // (Re)allocates rows x slots coefficients, all zero.
  void allocate(int rows, int slots) {
    store_.allocate(slots, rows);
    view_ = NodeRows(store_.data(), store_.extent(2), store_.extent(1));
  }
  NodeMatrix(const NodeMatrix& o) : store_(o.store_) { reseat(); }
  NodeMatrix& operator=(const NodeMatrix& o) {
    store_ = o.store_;
    reseat();
    return *this;
  }
  NodeMatrix(NodeMatrix&&) noexcept = default;  // the storage keeps its address
  NodeMatrix& operator=(NodeMatrix&&) noexcept = default;

  std::int64_t extent(int dim) const { return view_.extent(dim); }
  double& operator()(std::int64_t n, std::int64_t k) { return view_(n, k); }
  const double& operator()(std::int64_t n, std::int64_t k) const { return view_(n, k); }
  operator NodeRows() { return view_; }
  operator ConstNodeRows() const { return view_; }

 private:
  void reseat() { view_ = NodeRows(store_.data(), store_.extent(2), store_.extent(1)); }
  RArr2 store_;  // (slots, rows): slots fastest
  NodeRows view_;
};

// Whether the n entries from x are all zero of either sign (a NaN or an
// infinity is not).  Adding such entries to a row that was cleared to +0 and
// has only taken sums since changes no bit of it: a sum is -0 only when both
// terms are, so no entry of such a row is ever -0, and r + 0 = r for every
// other r, NaN included.  An assembly may skip such additions.
inline bool all_zero(const double* x, int n) {
  std::uint64_t acc = 0;
  for (int i = 0; i < n; ++i) {
    std::uint64_t u;
    std::memcpy(&u, x + i, sizeof u);
    acc |= u;
  }
  return (acc << 1) == 0;
}

}  // namespace qwm
