// Model arrays: 1-based column order, extents, zero fill, size limits.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/array.hpp"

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

#if defined(QWM_BOUNDS_CHECK) && QWM_BOUNDS_CHECK
TEST(ArrayDeathTest, SubscriptOutsideExtentAborts) {
  IArr2 a(2, 3);
  EXPECT_DEATH(a(3, 1) = 1, "outside 1..2");
  EXPECT_DEATH(a(1, 0) = 1, "outside 1..3");
}
#endif

}  // namespace
}  // namespace qwm
