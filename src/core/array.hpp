#pragma once
// Model arrays: 1-based, column-major, rank 1 to 4, carrying their extents.
// Every element starts at zero.  An extent below 1 gives an empty dimension.
// Sizes are computed in 64 bits; a size that does not fit stops the run, as
// does an allocation that memory cannot satisfy.  With QWM_BOUNDS_CHECK every
// subscript is checked.
//
// Arrays of numbers take memory that the system hands out already zero
// (calloc: fresh pages for large blocks), so a page costs nothing until it is
// written: arrays sized by the maxima but used only in part cost what is
// used, in memory and in set-up time.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "core/pages.hpp"
#include "core/stop.hpp"

namespace qwm {

inline constexpr const char* kMsgArrayOverflow =
    "Cannot allocate array - overflow on array size calculation.";
inline constexpr const char* kMsgNoMemory = "insufficient virtual memory";

[[noreturn]] void array_bounds_failure(int dim, std::int64_t index, std::int64_t extent);

// With bounds checks (and the sanitizers beside them) the compiler leaves a
// subscript out of line where it judges it too large, so that every element
// read becomes a call: those are inlined whatever it judges.  Without checks
// it inlines them itself.
#if defined(QWM_BOUNDS_CHECK) && QWM_BOUNDS_CHECK
#define QWM_SUBSCRIPT [[gnu::always_inline]]
#else
#define QWM_SUBSCRIPT
#endif

// Sets n bytes at p to zero.  Whole pages inside the block are handed back to
// the system, which gives them again as zero pages when they are next
// touched: clearing memory never written commits nothing.
void zero_bytes(void* p, std::size_t n);

// Copies n bytes from `from` to `to` (not overlapping), block by block,
// writing only the blocks whose bytes differ: a block of `to` that already
// holds the bytes is not written, so copying pages never written onto pages
// never written commits nothing.  The bytes of `to` afterwards are those of
// a plain copy.
void copy_changed_bytes(void* to, const void* from, std::size_t n);

// The same for n elements of a trivially copyable type.
template <class T>
inline void copy_changed(T* to, const T* from, std::int64_t n) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (n > 0) copy_changed_bytes(to, from, static_cast<std::size_t>(n) * sizeof(T));
}

// Checks 1 <= i <= n for dimension dim when bounds checks are compiled in
// (QWM_BOUNDS_CHECK); nothing otherwise.  For kernels that work on raw
// storage, so that the checked build runs the same code with its checks.
QWM_SUBSCRIPT inline void bounds_check([[maybe_unused]] int dim, [[maybe_unused]] std::int64_t i,
                                       [[maybe_unused]] std::int64_t n) {
#if defined(QWM_BOUNDS_CHECK) && QWM_BOUNDS_CHECK
  if (i < 1 || i > n) array_bounds_failure(dim, i, n);
#endif
}

template <class T, int Rank>
class Array {
  static_assert(Rank >= 1 && Rank <= 4, "rank 1 to 4");

 public:
  using value_type = T;

  Array() { extent_.fill(0); }

  template <class... N>
    requires(sizeof...(N) == Rank && (std::is_integral_v<N> && ...))
  explicit Array(N... n) { allocate(static_cast<std::int64_t>(n)...); }

  Array(const Array& o) : extent_(o.extent_), size_(o.size_) {
    data_ = make(size_);
    for (std::int64_t i = 0; i < size_; ++i) data_[i] = o.data_[i];
  }
  Array& operator=(const Array& o) {
    if (this != &o) {
      Array tmp(o);
      swap(tmp);
    }
    return *this;
  }
  Array(Array&&) noexcept = default;
  Array& operator=(Array&&) noexcept = default;

  // (Re)allocates with the given extents, all elements zero.
  template <class... N>
    requires(sizeof...(N) == Rank && (std::is_integral_v<N> && ...))
  void allocate(N... n) { allocate_as(false, n...); }
  // The same for an array whose used part is streamed in full, again and
  // again (a solver's work vectors): a block of kLargeBlock bytes and more
  // is mapped apart in large pages (core/pages.hpp).  Only for arrays used
  // from their start: the pages of a large block are committed 2 MiB at a
  // time.
  template <class... N>
    requires(sizeof...(N) == Rank && (std::is_integral_v<N> && ...))
  void allocate_in_large_pages(N... n) { allocate_as(true, n...); }

 private:
  template <class... N>
  void allocate_as(bool large_pages, N... n) {
    std::array<std::int64_t, Rank> e{static_cast<std::int64_t>(n)...};
    std::int64_t size = 1;
    for (auto& x : e) {
      if (x < 1) x = 0;
      if (x != 0 && size > INT64_MAX / x) throw Stop(kMsgArrayOverflow);
      size *= x;
    }
    if (static_cast<std::uint64_t>(size) > SIZE_MAX / sizeof(T)) throw Stop(kMsgArrayOverflow);
    // No object may exceed PTRDIFF_MAX bytes: such a size is more memory
    // than any machine can give.
    if (static_cast<std::uint64_t>(size) > PTRDIFF_MAX / sizeof(T)) throw Stop(kMsgNoMemory);
    data_ = make(size, large_pages);
    extent_ = e;
    size_ = size;
  }

 public:
  std::int64_t extent(int dim) const { return extent_[dim - 1]; }
  std::int64_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  T* begin() { return data_.get(); }
  T* end() { return data_.get() + size_; }
  const T* begin() const { return data_.get(); }
  const T* end() const { return data_.get() + size_; }

  // Every element := v.  Clearing to zero leaves the pages uncommitted (see
  // zero_bytes); the result is the same.
  void fill(const T& v) {
    if constexpr (kZeroedMemory) {
      if (zero_bits(v)) {
        clear_written();
        return;
      }
    }
    for (std::int64_t i = 0; i < size_; ++i) data_[i] = v;
  }

  template <class... I>
    requires(sizeof...(I) == Rank)
  QWM_SUBSCRIPT T& operator()(I... i) { return data_[offset(static_cast<std::int64_t>(i)...)]; }
  template <class... I>
    requires(sizeof...(I) == Rank)
  QWM_SUBSCRIPT const T& operator()(I... i) const {
    return data_[offset(static_cast<std::int64_t>(i)...)];
  }

  // Element k (1-based) in column order, whatever the rank.
  QWM_SUBSCRIPT T& flat(std::int64_t k) {
    check(0, k, size_);
    return data_[k - 1];
  }
  QWM_SUBSCRIPT const T& flat(std::int64_t k) const {
    check(0, k, size_);
    return data_[k - 1];
  }

  // This array becomes a view of o's elements (o's extents; a write goes to
  // o), owning nothing: o's storage must outlive every use of the view.  A
  // copy of a view owns its copy.
  void view_of(Array& o) {
    data_ = Storage(o.data_.get(), Release{false});
    extent_ = o.extent_;
    size_ = o.size_;
  }
  bool is_view() const { return !data_.get_deleter().owned; }

  // The elements of o, in place when the extents are the same and this array
  // owns its storage (no allocation), else as a copy.
  void copy_values(const Array& o) {
    if (!is_view() && extent_ == o.extent_) {
      for (std::int64_t i = 0; i < size_; ++i) data_[i] = o.data_[i];
      return;
    }
    *this = o;
  }

  void swap(Array& o) noexcept {
    data_.swap(o.data_);
    std::swap(extent_, o.extent_);
    std::swap(size_, o.size_);
  }

 private:
  // Numbers are zero when all their bytes are: those take zeroed memory.
  static constexpr bool kZeroedMemory = std::is_arithmetic_v<T>;

  static bool zero_bits(const T& v) {
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    for (unsigned char c : b)
      if (c != 0) return false;
    return true;
  }
  void clear_written() { zero_bytes(data_.get(), static_cast<std::size_t>(size_) * sizeof(T)); }

  // A view (owned false) frees nothing; a block mapped apart (mapped, its
  // size in bytes) is unmapped.
  struct Release {
    bool owned = true;
    std::size_t mapped = 0;
    void operator()(T* p) const noexcept {
      if (!owned) return;
      if constexpr (kZeroedMemory) {
        if (mapped != 0)
          unmap_large_block(p, mapped);
        else
          std::free(p);
      } else {
        delete[] p;
      }
    }
  };
  using Storage = std::unique_ptr<T[], Release>;

  static Storage make(std::int64_t n, bool large_pages = false) {
    if (n == 0) return nullptr;
    if constexpr (kZeroedMemory) {
      const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(T);
      if (large_pages && maps_apart(bytes)) {
        void* p = map_large_block(bytes);
        if (p == nullptr) throw Stop(kMsgNoMemory);
        return Storage(static_cast<T*>(p), Release{true, bytes});
      }
      void* p = std::calloc(static_cast<std::size_t>(n), sizeof(T));
      if (p == nullptr) throw Stop(kMsgNoMemory);
      return Storage(static_cast<T*>(p));
    } else {
      try {
        return Storage(new T[static_cast<std::size_t>(n)]());
      } catch (const std::bad_alloc&) {
        throw Stop(kMsgNoMemory);
      }
    }
  }

  QWM_SUBSCRIPT static void check(int dim, std::int64_t i, std::int64_t n) {
    bounds_check(dim, i, n);
  }

  // One step per dimension, expanded over the subscripts themselves: a
  // local array of them would be a stack object of its own in the checked
  // build (poisoned and unpoisoned at each subscript, its reads checked),
  // which made every element access several times dearer there.
  template <class... I>
  QWM_SUBSCRIPT std::int64_t offset(I... i) const {
    return offset_in(std::make_index_sequence<Rank>{}, i...);
  }
  template <std::size_t... D, class... I>
  QWM_SUBSCRIPT std::int64_t offset_in(std::index_sequence<D...>, I... i) const {
    std::int64_t off = 0, stride = 1;
    ((check(static_cast<int>(D) + 1, i, extent_[D]), off += (i - 1) * stride, stride *= extent_[D]),
     ...);
    return off;
  }

  Storage data_;
  std::array<std::int64_t, Rank> extent_{};
  std::int64_t size_ = 0;
};

// A 1-based column-major view, rank 1 to 5, of storage the caller owns: a
// whole model array, a block of one (the slice of its last index, such as
// one integration point's tensor inside a per-point array) or an
// element-local std::array.  It does not own memory and never allocates;
// with QWM_BOUNDS_CHECK every subscript is checked against its extents.
// The lean column views (View1, View2 in core/column_view.hpp) are kept
// apart: made ranks 1 and 2 of this template, the finite-strain element
// kernels that index this one ran 13-17 % slower.
template <class T, int Rank>
class ArrayView {
  static_assert(Rank >= 1 && Rank <= 5, "rank 1 to 5");

 public:
  using value_type = T;

  ArrayView() {
    extent_.fill(0);
    stride_.fill(0);
  }

  template <class... N>
    requires(sizeof...(N) == Rank && (std::is_integral_v<N> && ...))
  ArrayView(T* data, N... n) : data_(data), extent_{static_cast<std::int64_t>(n)...} {
    std::int64_t s = 1;
    for (int d = 0; d < Rank; ++d) {
      if (extent_[d] < 0) extent_[d] = 0;
      stride_[d] = s;
      s *= extent_[d];
    }
  }

  // A view of const T from a view of T.
  template <class U>
    requires(std::is_same_v<const U, T> && !std::is_same_v<U, T>)
  ArrayView(const ArrayView<U, Rank>& o) : data_(o.data()) {
    for (int d = 0; d < Rank; ++d) {
      extent_[d] = o.extent(d + 1);
      stride_[d] = o.stride(d + 1);
    }
  }

  // The whole of a model array.
  template <class U>
    requires(std::is_same_v<U, T> || std::is_same_v<const U, T>)
  ArrayView(Array<U, Rank>& a) { bind(a.data(), a); }
  template <class U>
    requires(std::is_same_v<const U, T>)
  ArrayView(const Array<U, Rank>& a) { bind(a.data(), a); }

  template <class... I>
    requires(sizeof...(I) == Rank)
  QWM_SUBSCRIPT T& operator()(I... i) const {
    return data_[offset_in(std::make_index_sequence<Rank>{}, static_cast<std::int64_t>(i)...)];
  }

  std::int64_t extent(int dim) const { return extent_[dim - 1]; }
  std::int64_t stride(int dim) const { return stride_[dim - 1]; }
  std::int64_t size() const { return stride_[Rank - 1] * extent_[Rank - 1]; }
  T* data() const { return data_; }

  // Slice k of the last index, a(., ..., ., k), in place.
  ArrayView<T, Rank - 1> block(std::int64_t k) const requires(Rank > 1) {
    bounds_check(Rank, k, extent_[Rank - 1]);
    ArrayView<T, Rank - 1> v;
    v.reset(data_ + (k - 1) * stride_[Rank - 1], extent_.data());
    return v;
  }

  // Every element := v.
  void fill(const T& v) const {
    const std::int64_t n = size();
    for (std::int64_t i = 0; i < n; ++i) data_[i] = v;
  }

  // Re-seats the view on data with the given extents (used by block).
  void reset(T* data, const std::int64_t* extents) {
    data_ = data;
    for (int d = 0; d < Rank; ++d) extent_[d] = extents[d];
    restride();
  }

 private:
  template <class A>
  void bind(T* data, const A& a) {
    data_ = data;
    for (int d = 0; d < Rank; ++d) extent_[d] = a.extent(d + 1);
    restride();
  }
  void restride() {
    std::int64_t s = 1;
    for (int d = 0; d < Rank; ++d) {
      stride_[d] = s;
      s *= extent_[d];
    }
  }

  // As Array's offset: one step per dimension, no local array.
  template <std::size_t... D, class... I>
  QWM_SUBSCRIPT std::int64_t offset_in(std::index_sequence<D...>, I... i) const {
    std::int64_t off = 0;
    ((bounds_check(static_cast<int>(D) + 1, i, extent_[D]), off += (i - 1) * stride_[D]), ...);
    return off;
  }

  T* data_ = nullptr;
  std::array<std::int64_t, Rank> extent_{};
  std::array<std::int64_t, Rank> stride_{};
};

// Views of whole model arrays.
template <class T, int Rank>
ArrayView<T, Rank> array_view(Array<T, Rank>& a) {
  return a;
}
template <class T, int Rank>
ArrayView<const T, Rank> array_view(const Array<T, Rank>& a) {
  return a;
}

template <class T>
using Array1 = Array<T, 1>;
template <class T>
using Array2 = Array<T, 2>;
template <class T>
using Array3 = Array<T, 3>;
template <class T>
using Array4 = Array<T, 4>;

using IArr1 = Array1<int>;
using IArr2 = Array2<int>;
using IArr3 = Array3<int>;
using RArr1 = Array1<double>;
using RArr2 = Array2<double>;
using RArr3 = Array3<double>;
using RArr4 = Array4<double>;

}  // namespace qwm
