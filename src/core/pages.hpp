#pragma once
// Page commitment for large blocks about to be written in full, and the
// mapping of large blocks.
#include <cstddef>
#include <memory>

namespace qwm {

// Makes the whole pages inside the n bytes at p present and writable in one
// call: one call in place of a fault per page.  The contents do not change;
// without the call, nothing.
void commit_bytes(void* p, std::size_t n);

// Blocks of at least kLargeBlock bytes for storage streamed in full, again
// and again (the solvers' packed rows and work vectors), are mapped apart,
// aligned to 2 MiB, zero and uncommitted until written, and offered the
// system's large pages (where it has them; on systems whose pages are
// larger the alignment merely costs nothing): they then miss far less
// often in the address translation (at 10^6 nodes an iteration of PPCG
// took a fifth less).  Only the mapping differs, never a value.  A large
// page is committed whole, so arrays used in part (sized by maxima, columns
// with rows to spare) keep ordinary pages.  Null when memory is short.  The
// checked build keeps the ordinary allocation, which its address checks
// watch.
inline constexpr std::size_t kLargeBlock = std::size_t{4} << 20;
void* map_large_block(std::size_t n);
void unmap_large_block(void* p, std::size_t n) noexcept;
// Whether a block of n bytes is mapped apart.
bool maps_apart(std::size_t n);

// An allocator for vectors that may grow large: blocks of kLargeBlock bytes
// and more mapped apart (zero until written), smaller ones as usual.
template <class T>
struct LargeBlockAllocator {
  using value_type = T;
  LargeBlockAllocator() = default;
  template <class U>
  LargeBlockAllocator(const LargeBlockAllocator<U>&) {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = n * sizeof(T);
    if (!maps_apart(bytes)) return std::allocator<T>{}.allocate(n);
    void* p = map_large_block(bytes);
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (!maps_apart(bytes)) return std::allocator<T>{}.deallocate(p, n);
    unmap_large_block(p, bytes);
  }
  template <class U>
  bool operator==(const LargeBlockAllocator<U>&) const {
    return true;
  }
};

}  // namespace qwm
