// The node-neighbour accessor: rows with their slots adjacent, views over a
// model array's storage and owned matrices, checked subscripts.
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

}  // namespace
}  // namespace qwm
