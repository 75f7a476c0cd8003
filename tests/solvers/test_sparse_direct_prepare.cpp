// Sparse direct solver: preparation layout, parameter checks and coercions,
// failure-code precedence, and refusals instead of writes past the arrays.
#include <gtest/gtest.h>

#include <vector>

#include "test_sparse_direct_fixture.hpp"

namespace qwm::sparse_test {
namespace {

TEST(SparseDirectPrepare, RowStorageColumnListsAndOrderList) {
  // 3 x 3, five entries in scrambled order.
  const std::vector<Entry> e = {{2, 3, 4.0}, {1, 1, -7.0}, {3, 2, 2.0}, {2, 1, 1.0}, {1, 3, 3.0}};
  System s(3, e);
  s.driver_parameters();
  ASSERT_EQ(s.prepare(), 0);

  // Rows one after the other, entries in input order within a row.
  EXPECT_EQ(std::vector<double>(s.A.begin(), s.A.begin() + 5),
            (std::vector<double>{-7.0, 3.0, 4.0, 1.0, 2.0}));
  EXPECT_EQ(std::vector<int>(s.SNR.begin(), s.SNR.begin() + 5), (std::vector<int>{1, 3, 3, 1, 2}));
  // Column lists, rows ascending.
  EXPECT_EQ(std::vector<int>(s.RNR.begin(), s.RNR.begin() + 5), (std::vector<int>{1, 2, 3, 1, 2}));
  // The input copy behind the rows.
  EXPECT_EQ(std::vector<double>(s.A.begin() + 5, s.A.begin() + 10),
            (std::vector<double>{4.0, -7.0, 2.0, 1.0, 3.0}));

  struct Col {
    int k;
    std::vector<int> v;
  } cols[] = {{1, {1, 3, 5}}, {3, {2, 4, 5}},  {4, {1, 3, 4}},
              {6, {2, 3, 5}}, {7, {2, 3, 1}},  // position of each row in the order list
              {8, {3, 1, 2}},                  // rows by ascending count, ties by row number
              {9, {2, 2, 1}}, {10, {2, 1, 2}}, {11, {1, 2, 0}}};
  for (const auto& c : cols)
    for (int i = 1; i <= 3; ++i)
      EXPECT_EQ(s.ha(i, c.k), c.v[i - 1]) << "HA(" << i << "," << c.k << ")";

  EXPECT_EQ(s.IFLAG[0], -1);
  EXPECT_EQ(s.IFLAG[5], 0);
  EXPECT_EQ(s.IFLAG[6], 0);
  EXPECT_EQ(s.IFLAG[7], 5);
  EXPECT_EQ(s.AFLAG[5], 7.0);
}

// Which code wins when several checks of the preparation fail.
TEST(SparseDirectPrepare, FailureCodePrecedence) {
  const std::vector<Entry> d3 = diagonal({1, 2, 3});
  std::vector<Entry> dup5 = diagonal({1, 2, 3, 4, 5});
  struct Case {
    const char* what;
    int n;
    std::vector<Entry> e;
    int nn, nn1, iha, mode, code;
  } cases[] = {
      {"order 1", 1, {{1, 1, 1.0}}, -1, -1, -1, 0, 12},
      {"no entries overwrites order 1", 1, {}, -1, -1, -1, 0, 13},
      {"NN < 2Z overwrites order 1", 1, {{1, 1, 1.0}}, 1, -1, -1, 0, 5},
      {"NN = 2Z - 1", 3, d3, 5, -1, -1, 0, 5},
      {"NN1 < Z", 3, d3, -1, 2, -1, 0, 6},
      {"NN1 < Z overwrites NN < 2Z", 3, d3, 5, 2, -1, 0, 6},
      {"fewer entries than rows", 3, {{1, 1, 1.0}, {2, 2, 1.0}}, -1, -1, -1, 0, 14},
      {"IHA < N", 3, d3, -1, -1, 2, 0, 15},
      {"IHA < N overwrites N > Z", 3, {{1, 1, 1.0}, {2, 2, 1.0}}, -1, -1, 2, 0, 15},
      {"mode 3", 3, d3, -1, -1, -1, 3, 16},
      {"mode -1 overwrites N > Z", 3, {{1, 1, 1.0}, {2, 2, 1.0}}, -1, -1, -1, -1, 16},
      {"N > Z only after the first checks", 1, {}, -1, -1, 0, 7, 13},
      {"row 0", 3, {{1, 1, 1.}, {0, 2, 1.}, {3, 3, 1.}}, -1, -1, -1, 0, 25},
      {"row 0 wins over column N+1 of the same entry",
       3,
       {{1, 1, 1.}, {0, 4, 1.}, {3, 3, 1.}},
       -1,
       -1,
       -1,
       0,
       25},
      {"column N+1 alone", 3, {{1, 1, 1.}, {2, 4, 1.}, {3, 3, 1.}}, -1, -1, -1, 0, 24},
      {"the last bad entry decides (column)",
       3,
       {{0, 1, 1.}, {2, 0, 1.}, {3, 3, 1.}},
       -1,
       -1,
       -1,
       0,
       24},
      {"the last bad entry decides (row)",
       3,
       {{1, 9, 1.}, {4, 2, 1.}, {3, 3, 1.}},
       -1,
       -1,
       -1,
       0,
       25},
      {"empty row 3", 3, {{1, 1, 1.}, {2, 2, 1.}, {1, 3, 1.}}, -1, -1, -1, 0, 17},
      {"empty column 2 before empty row 3",
       3,
       {{1, 1, 1.}, {2, 3, 1.}, {1, 3, 1.}, {2, 1, 1.}},
       -1,
       -1,
       -1,
       0,
       18},
  };
  for (auto& c : cases) {
    System s(c.n, c.e, {}, c.nn, c.nn1, c.iha);
    s.IFLAG[3] = c.mode;
    EXPECT_EQ(s.prepare(), c.code) << c.what;
    if (c.code != 0) {
      EXPECT_NE(s.IFLAG[0], -1) << c.what;
    }
  }
}

TEST(SparseDirectPrepare, DuplicateEntriesAreRefused) {
  // (2,5) twice, first and last in the input or side by side.
  const std::vector<Entry> base = diagonal({1, 2, 3, 4, 5});
  for (int where : {0, 3, 5}) {
    std::vector<Entry> e = base;
    e.push_back({2, 5, 7.0});
    e.insert(e.begin() + where, {2, 5, 8.0});
    System s(5, e);
    EXPECT_EQ(s.prepare(), 11) << where;
  }
  // Duplicates that give a row and a column more entries than the order,
  // with a pointer table of exactly N rows: refused before any tally.
  System s(2, {{1, 1, 1.0}, {1, 1, 2.0}, {1, 1, 3.0}, {2, 2, 1.0}}, {}, -1, -1, 2);
  EXPECT_EQ(s.prepare(), 11);
}

TEST(SparseDirectPrepare, DeclaredExtentsBeyondTheArraysAreRefused) {
  const std::vector<Entry> e = diagonal({1, 2, 3});
  struct Case {
    int cut;  // which array is one short of its declared extent
    int code;
  } cases[] = {{0, 5}, {1, 5}, {2, 6}, {3, 15}};
  for (const auto& c : cases) {
    System s(3, e);
    s.driver_parameters();
    std::vector<double> a = s.A;
    std::vector<int> snr = s.SNR, rnr = s.RNR, ha = s.HA;
    if (c.cut == 0) a.pop_back();
    if (c.cut == 1) snr.pop_back();
    if (c.cut == 2) rnr.pop_back();
    if (c.cut == 3) ha.pop_back();
    Y12MBF(s.N, s.Z, a, snr, s.NN, rnr, s.NN1, ha, s.IHA, s.AFLAG, s.IFLAG, s.IFAIL);
    EXPECT_EQ(s.IFAIL, c.code) << c.cut;
  }
  // PIVOT or B shorter than N, at the factorisation and the substitution.
  System s(3, e);
  s.driver_parameters();
  ASSERT_EQ(s.prepare(), 0);
  std::vector<double> short_b(2);
  Y12MCF(s.N, s.Z, s.A, s.SNR, s.NN, s.RNR, s.NN1, s.PIVOT, short_b, s.HA, s.IHA, s.AFLAG, s.IFLAG,
         s.IFAIL);
  EXPECT_EQ(s.IFAIL, 15);
  ASSERT_EQ(s.factorise(), 0);
  Y12MDF(s.N, s.A, s.NN, short_b, s.PIVOT, s.SNR, s.HA, s.IHA, s.IFLAG, s.IFAIL);
  EXPECT_EQ(s.IFAIL, 15);
}

// The factorisation's own checks: later failures overwrite earlier ones, and
// the parameter coercions are made whatever the outcome.
TEST(SparseDirectFactorChecks, CodesAndCoercions) {
  struct Case {
    const char* what;
    int stage, search, strategy, multipliers, code;
  } cases[] = {
      {"not prepared", 0, 2, 1, 1, 2},
      {"search over no rows", -1, 0, 1, 1, 19},
      {"strategy 3", -1, 2, 3, 1, 20},
      {"not prepared and strategy -1", 0, 2, -1, 1, 20},
      {"multiplier switch 0", -1, 2, 1, 0, 21},
      {"multiplier switch 4 overwrites search 0", -1, 0, 1, 4, 21},
      {"multiplier switch 3", -1, 2, 1, 3, 22},
      {"success", -1, 2, 1, 1, 0},
  };
  for (const auto& c : cases) {
    System s(3, diagonal({1, 2, 3}), {1, 4, 9});
    s.driver_parameters();
    ASSERT_EQ(s.prepare(), 0);
    s.IFLAG[0] = c.stage;
    s.IFLAG[1] = c.search;
    s.IFLAG[2] = c.strategy;
    s.IFLAG[4] = c.multipliers;
    s.AFLAG[0] = 0.5;
    s.AFLAG[2] = 10.0;
    s.AFLAG[3] = -1.0e-12;
    EXPECT_EQ(s.factorise(), c.code) << c.what;
    EXPECT_EQ(s.AFLAG[0], 1.0005) << c.what;
    EXPECT_EQ(s.AFLAG[2], 1.0e5) << c.what;
    EXPECT_EQ(s.AFLAG[3], 1.0e-12) << c.what;
    EXPECT_EQ(s.IFLAG[0], c.code == 0 ? -2 : c.stage) << c.what;
  }
}

TEST(SparseDirectSubstitution, RefusedWithoutACompletedFactorisation) {
  System fresh(2, {{1, 1, 2.0}, {2, 2, 4.0}}, {2.0, 4.0});
  fresh.driver_parameters();
  EXPECT_EQ(fresh.substitute(), 1);
  ASSERT_EQ(fresh.prepare(), 0);
  EXPECT_EQ(fresh.substitute(), 1);
  EXPECT_EQ(fresh.B, (std::vector<double>{2.0, 4.0}));

  System singular(2, {{1, 1, 1.0}, {1, 2, 1.0}, {2, 1, 1.0}, {2, 2, 1.0}}, {1.0, 1.0});
  EXPECT_EQ(singular.solve(), 7);
  EXPECT_EQ(singular.substitute(), 1);
}

}  // namespace
}  // namespace qwm::sparse_test
