// Degree-of-freedom lists in both orderings and dimensions, the capacity
// stop and the return of a solution to nodes.
#include <gtest/gtest.h>

#include <vector>

#include "core/stop.hpp"
#include "mechanics/nonlinear/dof_lists.hpp"

namespace qwm {
namespace {

// Ten nodes; node 3 lists 3, 1, 7; node 5 only itself; the others 1 node.
struct Nodes {
  IArr2 LRN{4, 12};
  IArr1 NLRN{12};
  Nodes() {
    for (int I = 1; I <= 10; ++I) {
      NLRN(I) = 1;
      LRN(1, I) = I;
    }
    NLRN(3) = 3;
    LRN(2, 3) = 1;
    LRN(3, 3) = 7;
  }
};

TEST(NlDofLists, BlocksByComponentInEitherOrdering) {
  struct Case {
    int code, ndim;
    std::vector<int> rows;  // the unknowns of node 3
    std::vector<int> list;  // their common list
    int own;                // list of node 5's unknowns (first entry)
  };
  const std::vector<Case> cases{
      {1, 2, {3, 13}, {3, 1, 7, 13, 11, 17}, 5},
      {4, 2, {5, 6}, {5, 1, 13, 6, 2, 14}, 9},
      {3, 3, {3, 13, 23}, {3, 1, 7, 13, 11, 17, 23, 21, 27}, 5},
      {4, 3, {7, 8, 9}, {7, 1, 19, 8, 2, 20, 9, 3, 21}, 13},
  };
  for (const Case& c : cases) {
    Nodes m;
    IArr2 LRNG1(10, 12 * c.ndim);
    IArr1 NLRNG1(12 * c.ndim);
    LRNG1(10, 12 * c.ndim) = -1;  // cleared even beyond the unknowns
    build_dof_lists(c.code, 10, c.ndim, 9, m.LRN, m.NLRN, LRNG1, NLRNG1);
    for (int r : c.rows) {
      ASSERT_EQ(NLRNG1(r), 3 * c.ndim);
      for (int k = 1; k <= 3 * c.ndim; ++k)
        EXPECT_EQ(LRNG1(k, r), c.list[k - 1]) << c.code << " " << r;
      EXPECT_EQ(LRNG1(3 * c.ndim + 1, r), 0);
    }
    EXPECT_EQ(LRNG1(1, c.own), c.own);
    EXPECT_EQ(NLRNG1(c.own), c.ndim);
    EXPECT_EQ(LRNG1(10, 12 * c.ndim), 0);
    // The solution returns to the node and component it belongs to.
    RArr1 RLD(12 * c.ndim);
    for (int r = 1; r <= 10 * c.ndim; ++r) RLD(r) = r;
    RArr2 DSPLMT(12, c.ndim);
    dof_solution_to_nodes(c.code, 10, c.ndim, RLD, DSPLMT);
    for (int i = 0; i < c.ndim; ++i) EXPECT_EQ(DSPLMT(3, i + 1), c.rows[i]);
  }
}

TEST(NlDofLists, ListLongerThanItsStorageStops) {
  Nodes m;
  IArr2 LRNG1(5, 24);
  IArr1 NLRNG1(24);
  EXPECT_THROW(build_dof_lists(1, 10, 2, 9, m.LRN, m.NLRN, LRNG1, NLRNG1), Stop);  // 6 > MXJBD 5
  IArr2 wide(10, 24);
  EXPECT_THROW(build_dof_lists(1, 10, 2, 5, m.LRN, m.NLRN, wide, NLRNG1), Stop);  // 6 > MXBW 5
  // An unknown code clears the lists and leaves the lengths.
  NLRNG1(1) = 77;
  wide(1, 1) = 5;
  build_dof_lists(6, 10, 2, 9, m.LRN, m.NLRN, wide, NLRNG1);
  EXPECT_EQ(wide(1, 1), 0);
  EXPECT_EQ(NLRNG1(1), 77);
}

}  // namespace
}  // namespace qwm
