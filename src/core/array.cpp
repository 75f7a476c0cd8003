#include "core/array.hpp"
#include "core/pages.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qwm {

// A subscript out of range is a programming fault, not a user error: report
// it and abort so that the checked build shows where it happened.
void array_bounds_failure(int dim, std::int64_t index, std::int64_t extent) {
  std::fprintf(stderr, "array subscript %lld of dimension %d outside 1..%lld\n",
               static_cast<long long>(index), dim, static_cast<long long>(extent));
  std::abort();
}

void zero_bytes(void* p, std::size_t n) {
  if (n == 0) return;  // an empty array has no storage
  auto* b = static_cast<unsigned char*>(p);
  // Below 16 of the smallest pages (4 KiB) the block is written without
  // asking for the page size (small arrays cleared in inner loops).
  if (n < 16 * 4096) {
    std::memset(b, 0, n);
    return;
  }
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  // Small blocks, and systems without the call, are written.
  if (n < 16 * page) {
    std::memset(b, 0, n);
    return;
  }
  const auto at = reinterpret_cast<std::uintptr_t>(b);
  const std::uintptr_t first = (at + page - 1) & ~(page - 1);
  const std::uintptr_t last = (at + n) & ~(page - 1);
  if (madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) != 0) {
    std::memset(b, 0, n);
    return;
  }
  std::memset(b, 0, first - at);
  std::memset(reinterpret_cast<unsigned char*>(last), 0, at + n - last);
}

void copy_changed_bytes(void* to, const void* from, std::size_t n) {
  constexpr std::size_t kBlock = 4096;
  auto* d = static_cast<unsigned char*>(to);
  const auto* s = static_cast<const unsigned char*>(from);
  for (std::size_t at = 0; at < n; at += kBlock) {
    const std::size_t len = std::min(kBlock, n - at);
    if (std::memcmp(d + at, s + at, len) != 0) std::memcpy(d + at, s + at, len);
  }
}

void commit_bytes(void* p, std::size_t n) {
#ifdef MADV_POPULATE_WRITE
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  if (n < 16 * page) return;
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t first = (at + page - 1) & ~(page - 1);
  const std::uintptr_t last = (at + n) & ~(page - 1);
  if (last <= first) return;
  // A block whose first and last pages are already present has been
  // written in full before (a work array used again): the kernel's walk
  // over its pages would find nothing to do.  The call only spares faults,
  // so a block present only in part merely takes its faults.
  unsigned char in_core[2] = {0, 0};
  if (mincore(reinterpret_cast<void*>(first), page, &in_core[0]) == 0 &&
      mincore(reinterpret_cast<void*>(last - page), page, &in_core[1]) == 0 &&
      (in_core[0] & 1) != 0 && (in_core[1] & 1) != 0)
    return;
  // A refusal leaves the pages to be faulted in one by one.
  (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)n;
#endif
}

bool maps_apart([[maybe_unused]] std::size_t n) {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#else
  return n >= kLargeBlock;
#endif
}

namespace {
constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
std::size_t mapped_length(std::size_t n) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return (n + page - 1) / page * page;
}
}  // namespace

void* map_large_block(std::size_t n) {
  if (n > SIZE_MAX / 2) return nullptr;  // no machine maps that much (and no rounding wraps)
  const std::size_t len = mapped_length(n);
  // Mapped one large page longer, then trimmed to a start on a large-page
  // boundary.
  void* m =
      mmap(nullptr, len + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  const auto at = reinterpret_cast<std::uintptr_t>(m);
  const std::uintptr_t first = (at + kLargePage - 1) & ~(kLargePage - 1);
  if (first > at) (void)munmap(m, first - at);
  const std::uintptr_t end = at + len + kLargePage;
  if (end > first + len) (void)munmap(reinterpret_cast<void*>(first + len), end - first - len);
#ifdef MADV_HUGEPAGE
  // A system without large pages, or with them switched off, refuses: the
  // block is then mapped in ordinary pages.
  (void)madvise(reinterpret_cast<void*>(first), len, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(first);
}

void unmap_large_block(void* p, std::size_t n) noexcept {
  if (p != nullptr) (void)munmap(p, mapped_length(n));
}

}  // namespace qwm

// The checked build keeps the release behaviour of an allocation that memory
// cannot satisfy (a null pointer, then the "insufficient virtual memory"
// stop) instead of the address sanitizer's abort.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif
