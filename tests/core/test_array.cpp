// Model arrays: 1-based column order, extents, zero fill, size limits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/array.hpp"
#include "core/column_view.hpp"
#include "core/pages.hpp"

namespace qwm {
namespace {

TEST(Array, ColumnOrderAndExtents) {
  Array3<int> a(2, 3, 4);
  EXPECT_EQ(a.size(), 24);
  EXPECT_EQ(a.extent(1), 2);
  EXPECT_EQ(a.extent(3), 4);
  for (int v : a) EXPECT_EQ(v, 0);
  int n = 0;
  for (int k = 1; k <= 4; ++k)
    for (int j = 1; j <= 3; ++j)
      for (int i = 1; i <= 2; ++i) a(i, j, k) = ++n;
  // The first index runs fastest.
  for (int k = 1; k <= 24; ++k) EXPECT_EQ(a.flat(k), k);
  EXPECT_EQ(a.data()[1], a(2, 1, 1));

  Array4<double> b(2, 1, 1, 3);
  b(2, 1, 1, 3) = 7.5;
  EXPECT_EQ(b.flat(6), 7.5);
}

TEST(Array, NonPositiveExtentGivesEmptyDimension) {
  struct Case {
    int n1, n2;
    std::int64_t size, e1, e2;
  } cases[] = {{0, 5, 0, 0, 5}, {-3, 5, 0, 0, 5}, {4, -1, 0, 4, 0}, {4, 5, 20, 4, 5}};
  for (const auto& c : cases) {
    RArr2 a(c.n1, c.n2);
    EXPECT_EQ(a.size(), c.size);
    EXPECT_EQ(a.extent(1), c.e1);
    EXPECT_EQ(a.extent(2), c.e2);
  }
}

TEST(Array, CopyAndReallocate) {
  IArr1 a(3);
  a(2) = 5;
  IArr1 b = a;
  b(2) = 6;
  EXPECT_EQ(a(2), 5);
  a.allocate(4);
  EXPECT_EQ(a.size(), 4);
  EXPECT_EQ(a(2), 0);  // a fresh allocation is zero
}

// A view reads and writes its array's elements and frees nothing (the
// checked build's leak and use-after-free checks see both ends); a copy of
// a view owns its elements; values copied into an array of the same
// extents stay in its storage.
TEST(Array, ViewsAndCopiesInPlace) {
  RArr2 a(3, 2);
  a(2, 2) = 4.5;
  {
    RArr2 v;
    v.view_of(a);
    EXPECT_TRUE(v.is_view());
    EXPECT_EQ(v.data(), a.data());
    EXPECT_EQ(v.extent(1), 3);
    EXPECT_EQ(v(2, 2), 4.5);
    v(3, 1) = -1.0;
    RArr2 owned(v);
    EXPECT_FALSE(owned.is_view());
    owned(3, 1) = 7.0;
    EXPECT_EQ(a(3, 1), -1.0);
  }
  EXPECT_EQ(a(3, 1), -1.0);  // the view's end left the array as it was

  RArr2 b(3, 2);
  const double* storage = b.data();
  b.copy_values(a);
  EXPECT_EQ(b.data(), storage);
  EXPECT_EQ(b(3, 1), -1.0);
  RArr2 c(2, 2);
  c.copy_values(a);  // other extents: a copy
  EXPECT_EQ(c.extent(1), 3);
  EXPECT_EQ(c(2, 2), 4.5);
  Array1<std::string> names(2), other(2);
  other(2) = "CALCITE";
  names.copy_values(other);
  EXPECT_EQ(names(2), "CALCITE");
}

TEST(Array, SizeLimits) {
  const int big = 2000000000;
  try {
    Array4<double> a(big, big, big, big);  // 1.6e37 elements: not representable in 64 bits
    FAIL();
  } catch (const Stop& s) {
    EXPECT_EQ(s.message(), "Cannot allocate array - overflow on array size calculation.");
    EXPECT_EQ(s.code(), kExitStop);
  }
  try {
    Array2<double> a(big, 1 << 30);  // fits in 64 bits, but not in memory or size_t bytes
    FAIL();
  } catch (const Stop& s) {
    EXPECT_TRUE(s.message() == "insufficient virtual memory" ||
                s.message() == "Cannot allocate array - overflow on array size calculation.")
        << s.message();
  }
}

// Resident memory of this process in bytes (Linux).
std::int64_t resident_bytes() {
  std::ifstream in("/proc/self/statm");
  std::int64_t pages = 0, resident = 0;
  in >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// Arrays sized by the maxima cost only the pages written: a fresh array
// reads as zero without being made resident.
TEST(Array, PagesCostNothingUntilWritten) {
  const std::int64_t before = resident_bytes();
  RArr2 a(4096, 8192);  // 256 MiB
  for (std::int64_t k : {std::int64_t{1}, a.size() / 2, a.size()}) EXPECT_EQ(a.flat(k), 0.0);
  const std::int64_t fresh = resident_bytes() - before;
  EXPECT_LT(fresh, 64 << 20) << fresh;
  for (int i = 1; i <= 4096; ++i) a(i, 1) = 1.0;  // the first column only: 32 KiB
  EXPECT_LT(resident_bytes() - before, 64 << 20);
  a.allocate(4096, 8192);  // reallocated: zero again
  EXPECT_EQ(a(4096, 1), 0.0);
  // Clearing gives the written pages back; every element reads zero, the
  // partial pages at both ends included.
  for (double& v : a) v = 2.5;
  EXPECT_GT(resident_bytes() - before, 200 << 20);
  a.fill(0.0);
  EXPECT_LT(resident_bytes() - before, 64 << 20);
  for (std::int64_t k : {std::int64_t{1}, std::int64_t{2}, a.size() / 3, a.size() - 1, a.size()})
    EXPECT_EQ(a.flat(k), 0.0);
  a.fill(-0.0);  // not all bytes zero: written as asked
  EXPECT_TRUE(std::signbit(a(1, 1)) && std::signbit(a(4096, 8192)));
  RArr2 empty(0, 5);  // no storage: clearing touches nothing
  empty.fill(0.0);
  RArr1().fill(0.0);
  IArr1 small(100);
  for (int& v : small) v = 3;
  small.fill(0);
  for (int v : small) EXPECT_EQ(v, 0);
}

// A copy writes only the blocks that differ: its result is a plain copy's
// (ends inside a block, a block that differs in its last byte, -0.0 onto
// 0.0), and a copy of pages never written onto pages never written commits
// nothing.
TEST(Array, CopyWritesOnlyWhatDiffers) {
  for (const std::int64_t n : {0, 1, 511, 512, 513, 3 * 512 + 7}) {
    SCOPED_TRACE(n);
    std::vector<double> from(static_cast<std::size_t>(n)), to(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
      from[static_cast<std::size_t>(i)] = i % 3 == 0 ? -0.0 : static_cast<double>(i);
      to[static_cast<std::size_t>(i)] = i < 512 ? from[static_cast<std::size_t>(i)] : 0.0;
    }
    if (n > 511) to[511] = 7.0;  // the first block differs in its last element only
    copy_changed(to.data(), from.data(), n);
    EXPECT_EQ(to, from);
    if (n > 0)  // bit for bit: -0.0 and 0.0 compare equal
      EXPECT_EQ(std::memcmp(to.data(), from.data(), static_cast<std::size_t>(n) * sizeof(double)),
                0);
  }
  const std::int64_t before = resident_bytes();
  RArr2 a(4096, 8192), b(4096, 8192);  // 256 MiB each, never written
  a(1, 1) = 3.0;
  copy_changed(b.data(), a.data(), a.size());
  EXPECT_LT(resident_bytes() - before, 64 << 20);
  EXPECT_EQ(b(1, 1), 3.0);
  EXPECT_EQ(b(4096, 8192), 0.0);
}

// The share of the whole pages inside the n bytes at p that are present.
double present_share(const void* p, std::size_t n) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t first = (at + page - 1) & ~(page - 1);
  const std::uintptr_t last = (at + n) & ~(page - 1);
  if (last <= first) return 0.0;
  std::vector<unsigned char> in_core((last - first) / page);
  if (mincore(reinterpret_cast<void*>(first), last - first, in_core.data()) != 0) return 0.0;
  std::size_t present = 0;
  for (unsigned char c : in_core) present += c & 1u;
  return static_cast<double>(present) / static_cast<double>(in_core.size());
}

// Whether the running kernel makes pages present on request (older kernels
// refuse the call, and commit_bytes then leaves the pages to their faults).
bool kernel_populates() {
#ifdef MADV_POPULATE_WRITE
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* m = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return false;
  const bool ok = madvise(m, page, MADV_POPULATE_WRITE) == 0;
  munmap(m, page);
  return ok;
#else
  return false;
#endif
}

// Committing makes a fresh block present in one call and never changes
// contents: a block written before (its pages present, the call skipped),
// one written only at its ends, and a block inside partial pages.
TEST(Array, CommittedPagesKeepTheirContents) {
  RArr1 a(8 << 20);  // 64 MiB, nothing present
  const std::size_t bytes = static_cast<std::size_t>(a.size()) * sizeof(double);
  const double fresh = present_share(a.data(), bytes);
  commit_bytes(a.data(), bytes);
  // The array's own pages, asked of the kernel (not the process's resident
  // size, which moves with whatever else the process and the machine do).
  if (kernel_populates()) {
    EXPECT_GT(present_share(a.data(), bytes), 0.9) << "present before the call: " << fresh;
  }
  for (std::int64_t k : {std::int64_t{1}, a.size() / 2, a.size()}) EXPECT_EQ(a(k), 0.0);
  for (std::int64_t k = 1; k <= a.size(); ++k) a(k) = static_cast<double>(k);
  commit_bytes(a.data(), static_cast<std::size_t>(a.size()) * sizeof(double));
  for (std::int64_t k : {std::int64_t{1}, a.size() / 2, a.size()})
    EXPECT_EQ(a(k), static_cast<double>(k));
  RArr1 ends(1 << 20);
  ends(1) = 1.0;
  ends(ends.size()) = 2.0;
  commit_bytes(&ends(2), static_cast<std::size_t>(ends.size() - 2) * sizeof(double));
  EXPECT_EQ(ends(1), 1.0);
  EXPECT_EQ(ends(ends.size() / 2), 0.0);
  EXPECT_EQ(ends(ends.size()), 2.0);
  ends(ends.size() / 2) = 3.0;  // the middle still writable
  EXPECT_EQ(ends(ends.size() / 2), 3.0);
}

// The process's mapped bytes (VmSize), 0 where the system does not say.
// Read into a buffer of its own: a stream's buffer comes from the heap, and
// the heap growing or shrinking by it (8 KB) showed in VmSize between two
// readings, depending on how the program's earlier allocations lay.
std::int64_t mapped_bytes() {
  char buf[16384];
  const int fd = open("/proc/self/status", O_RDONLY);
  if (fd < 0) return 0;
  std::size_t n = 0;
  for (ssize_t r; n + 1 < sizeof buf && (r = read(fd, buf + n, sizeof buf - 1 - n)) > 0;)
    n += static_cast<std::size_t>(r);
  close(fd);
  buf[n] = '\0';
  const char* p = std::strstr(buf, "VmSize:");
  return p == nullptr ? 0 : std::strtoll(p + 7, nullptr, 10) * 1024;
}

// Large blocks for streamed storage are mapped apart, on a 2 MiB boundary
// (large pages), exactly their page-rounded length while they live and
// nothing after; zero until written; clearing, reallocating, copying and
// swapping with a small array behave as for any other array.  Vectors that
// grow past the bound move their elements across, and shrink back.
TEST(Array, LargeBlocksAreMappedApartZeroAndAligned) {
  if (maps_apart(kLargeBlock)) {
    const auto page = static_cast<std::int64_t>(sysconf(_SC_PAGESIZE));
    for (std::size_t bytes :
         {kLargeBlock, kLargeBlock + 1, kLargeBlock + 4095, (std::size_t{7} << 20) + 12345}) {
      const std::int64_t before = mapped_bytes();
      void* p = map_large_block(bytes);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % (std::uintptr_t{2} << 20), 0u);
      if (before > 0) {
        EXPECT_EQ(mapped_bytes() - before,
                  (static_cast<std::int64_t>(bytes) + page - 1) / page * page)
            << bytes;
      }
      unmap_large_block(p, bytes);
      if (before > 0) EXPECT_EQ(mapped_bytes(), before) << bytes;
    }
    EXPECT_EQ(map_large_block(SIZE_MAX - 3), nullptr);
  }
  const std::int64_t n = kLargeBlock / sizeof(double) + 3;  // just past the bound
  RArr1 a;
  a.allocate_in_large_pages(n);
  if (maps_apart(kLargeBlock)) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.data()) % (std::uintptr_t{2} << 20), 0u);
  }
  for (std::int64_t k : {std::int64_t{1}, n / 2, n}) EXPECT_EQ(a(k), 0.0);
  for (std::int64_t k = 1; k <= n; ++k) a(k) = static_cast<double>(k);
  RArr1 b = a;  // a copy of its own
  a.fill(0.0);
  for (std::int64_t k : {std::int64_t{1}, n / 2, n}) {
    EXPECT_EQ(a(k), 0.0);
    EXPECT_EQ(b(k), static_cast<double>(k));
  }
  RArr1 small(10);
  small(10) = 7.0;
  small.swap(b);
  EXPECT_EQ(small(n), static_cast<double>(n));
  EXPECT_EQ(b(10), 7.0);
  b = small;  // a small array's storage replaced by a large block
  EXPECT_EQ(b(n), static_cast<double>(n));
  a.allocate_in_large_pages(n + 1);  // a fresh block: zero again
  EXPECT_EQ(a(n), 0.0);

  std::vector<int, LargeBlockAllocator<int>> v;
  const int m = static_cast<int>(2 * kLargeBlock / sizeof(int));
  for (int i = 0; i < m; ++i) v.push_back(i);
  bool same = true;
  for (int i = 0; i < m; ++i) same = same && v[static_cast<size_t>(i)] == i;
  EXPECT_TRUE(same);
  v.resize(100);
  v.shrink_to_fit();
  EXPECT_EQ(v[99], 99);
  v.assign(static_cast<size_t>(m), 5);
  EXPECT_EQ(v.back(), 5);
}

// A size within the address arithmetic that no machine can hold.
TEST(Array, UnsatisfiableSizeStopsWithInsufficientMemory) {
  for (std::int64_t n : {std::int64_t{1} << 57, (std::int64_t{1} << 60) - 1}) {
    try {
      RArr1 a(n);
      FAIL() << n;
    } catch (const Stop& s) {
      EXPECT_EQ(s.message(), "insufficient virtual memory") << n;
    }
  }
  try {
    IArr2 a(std::int64_t{1} << 40, std::int64_t{1} << 20);
    FAIL();
  } catch (const Stop& s) {
    EXPECT_EQ(s.message(), "insufficient virtual memory");
  }
}

// Views: the caller's storage, written in place; a block is the slice of
// the last index at its place in the whole.
TEST(ArrayView, BlocksAndWholeArraysInPlace) {
  RArr3 a(2, 3, 4);
  ArrayView<double, 3> v = array_view(a);
  EXPECT_EQ(v.extent(2), 3);
  ArrayView<double, 2> b = v.block(3);
  b(2, 1) = 5.0;
  EXPECT_EQ(a(2, 1, 3), 5.0);
  EXPECT_EQ(b.data(), &a(1, 1, 3));
  b.fill(1.5);
  EXPECT_EQ(a(1, 3, 3), 1.5);
  EXPECT_EQ(a(1, 1, 4), 0.0);
  EXPECT_EQ(a(2, 3, 2), 0.0);
  // Rank 5 over plain storage; const views of both kinds.
  std::vector<double> s(2 * 2 * 2 * 2 * 3);
  for (std::size_t k = 0; k < s.size(); ++k) s[k] = static_cast<double>(k);
  const ArrayView<const double, 5> g(ArrayView<double, 5>(s.data(), 2, 2, 2, 2, 3));
  EXPECT_EQ(g(2, 1, 2, 1, 3), 1 + 4 + 32.0);
  EXPECT_EQ(g.block(3)(2, 1, 2, 1), 37.0);
  EXPECT_EQ(g.size(), 48);
  const RArr3& ca = a;
  const ArrayView<const double, 3> cv = array_view(ca);
  EXPECT_EQ(cv(2, 1, 3), 1.5);
}

// Column, slab and table views of model arrays: each names the elements of
// the array it is cut from, with that part's extents.
TEST(ArrayView, ColumnsSlabsAndTablesOfModelArrays) {
  RArr3 a(3, 4, 2);
  const View2<double> s = slab(a, 2);
  EXPECT_EQ(s.extent(1), 3);
  EXPECT_EQ(s.extent(2), 4);
  EXPECT_EQ(&s(2, 3), &a(2, 3, 2));
  const View1<double> c = s.column(4);
  EXPECT_EQ(c.extent(), 3);
  EXPECT_EQ(&c(3), &a(3, 4, 2));
  EXPECT_EQ(&column(a, 4, 2)(3), &a(3, 4, 2));
  RArr2 t(5, 2);
  const RArr2& ct = t;
  const View1<const double> cc = column(ct, 2);
  EXPECT_EQ(&cc(5), &t(5, 2));
  const View2<double> one = table(column(t, 2));
  EXPECT_EQ(one.extent(2), 1);
  EXPECT_EQ(&one(4, 1), &t(4, 2));
  const View2<const double> whole = table(ct);
  EXPECT_EQ(&whole(5, 2), &t(5, 2));
}

#if defined(QWM_BOUNDS_CHECK) && QWM_BOUNDS_CHECK
TEST(ArrayViewDeathTest, SubscriptOutsideExtentAborts) {
  RArr3 a(2, 3, 4);
  const ArrayView<double, 2> b = array_view(a).block(2);
  EXPECT_DEATH(b(3, 1) = 1, "outside 1..2");
  EXPECT_DEATH(array_view(a).block(5), "outside 1..4");
  RArr2 t(5, 2);
  EXPECT_DEATH(column(t, 1)(6) = 1, "outside 1..5");
  EXPECT_DEATH(table(t).column(3), "outside 1..2");
}

TEST(ArrayDeathTest, SubscriptOutsideExtentAborts) {
  IArr2 a(2, 3);
  EXPECT_DEATH(a(3, 1) = 1, "outside 1..2");
  EXPECT_DEATH(a(1, 0) = 1, "outside 1..3");
}

// Each subscript is checked against its own dimension's extent, and the
// report names that dimension: a subscript inside every extent but its own
// stops, in arrays and views of every rank.
TEST(ArrayDeathTest, EachSubscriptIsCheckedAgainstItsOwnDimension) {
  RArr4 a(2, 3, 4, 5);
  const ArrayView<double, 4> v = array_view(a);
  struct Case {
    int dim;
    int i, j, k, l;
    const char* report;
  };
  const Case cases[] = {
      {1, 3, 3, 4, 5, "subscript 3 of dimension 1 outside 1..2"},
      {2, 2, 0, 4, 5, "subscript 0 of dimension 2 outside 1..3"},
      {3, 2, 3, 5, 5, "subscript 5 of dimension 3 outside 1..4"},
      {4, 2, 3, 4, 6, "subscript 6 of dimension 4 outside 1..5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dim);
    EXPECT_DEATH(a(c.i, c.j, c.k, c.l) = 1, c.report);
    EXPECT_DEATH(v(c.i, c.j, c.k, c.l) = 1, c.report);
  }
  // The last element of each is in reach, at the end of the storage.
  a(2, 3, 4, 5) = 1.5;
  EXPECT_EQ(&v(2, 3, 4, 5), a.data() + a.size() - 1);
  EXPECT_EQ(a.flat(a.size()), 1.5);
}
#endif

}  // namespace
}  // namespace qwm
