// The node-neighbour accessor: rows with their slots adjacent, views over a
// model array's storage and owned matrices, checked subscripts.
#include <cstdint>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "core/node_matrix.hpp"

namespace qwm {
namespace {

TEST(NodeMatrix, SlotsOfARowAreAdjacent) {
  NodeMatrix C(3, 4);
  EXPECT_EQ(C.extent(1), 3);
  EXPECT_EQ(C.extent(2), 4);
  for (int n = 1; n <= 3; ++n)
    for (int k = 1; k <= 4; ++k) C(n, k) = 10 * n + k;
  ConstNodeRows v = C;
  for (int n = 1; n <= 3; ++n) {
    const double* row = v.row(n, 4);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(row[k - 1], 10 * n + k);
    EXPECT_EQ(v.row(n), v.data() + 4 * (n - 1));
  }
  // Copies own their storage; a move keeps it.
  NodeMatrix D = C;
  D(2, 3) = -1.0;
  EXPECT_EQ(C(2, 3), 23.0);
  NodeMatrix E = std::move(D);
  EXPECT_EQ(E(2, 3), -1.0);
  EXPECT_EQ(ConstNodeRows(E).row(3)[0], 31.0);
}

// The form held in a model array such as CMATRX (rows x extent(2)): the
// rows are as many as the first extent, the slots as asked, cut to the
// second extent so that a solver's extent check sees the shortfall.
TEST(NodeMatrix, FormHeldInAModelArray) {
  RArr2 a(5, 7);
  NodeRows v = node_rows(a, 3);
  EXPECT_EQ(v.extent(1), 5);
  EXPECT_EQ(v.extent(2), 3);
  v(2, 1) = 4.0;
  v(5, 3) = 9.0;
  EXPECT_EQ(a.data()[3], 4.0);
  EXPECT_EQ(a.data()[14], 9.0);
  const RArr2& ca = a;
  EXPECT_EQ(node_rows(ca, 3)(2, 1), 4.0);
  EXPECT_EQ(node_rows(a, 9).extent(2), 7);
  EXPECT_EQ(node_rows(a, 0).extent(1), 0);
}

#if defined(QWM_BOUNDS_CHECK) && QWM_BOUNDS_CHECK
TEST(NodeMatrixDeathTest, SubscriptOutsideTheRowsOrSlotsAborts) {
  NodeMatrix C(3, 4);
  EXPECT_DEATH(C(4, 1) = 1, "outside 1..3");
  EXPECT_DEATH(C(1, 5) = 1, "outside 1..4");
  ConstNodeRows v = C;
  EXPECT_DEATH(v.row(2, 5), "outside 1..4");
  EXPECT_DEATH(v.row(0), "outside 1..3");
}
#endif

// The zero test behind skipped additions: every single nonzero, NaN or
// infinite entry at any position counts, zeros of either sign do not; and
// adding a zero of either sign to a row entry that is not -0 keeps its bits.
TEST(NodeMatrix, EntriesOfZerosAddNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double tiny = std::numeric_limits<double>::denorm_min();
  double x[16];
  for (int n : {4, 16}) {
    for (int i = 0; i < n; ++i) x[i] = (i % 2) ? -0.0 : 0.0;
    EXPECT_TRUE(all_zero(x, n)) << n;
    for (int i = 0; i < n; ++i)
      for (double v : {1.0, -tiny, tiny, nan, -nan, inf, -inf}) {
        const double keep = x[i];
        x[i] = v;
        EXPECT_FALSE(all_zero(x, n)) << "n " << n << " entry " << i << " value " << v;
        x[i] = keep;
      }
  }
  const auto bits = [](double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
  };
  for (double r : {0.0, 1.5, -2.0, tiny, -tiny, inf, -inf, nan, -nan})
    for (double z : {0.0, -0.0}) EXPECT_EQ(bits(r + z), bits(r)) << r << " + " << z;
}

}  // namespace
}  // namespace qwm
