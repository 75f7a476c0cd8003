// Sparse direct solver: pivot choice, thresholds, garbage collections with
// tight lists, the optional modes, and differential checks against Eigen.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "test_sparse_direct_fixture.hpp"

namespace qwm::sparse_test {
namespace {

// Small systems whose pivot sequences are known by hand.
TEST(SparseDirectFactor, WorkedPivotSequences) {
  struct Case {
    const char* what;
    int n;
    std::vector<Entry> e;
    std::vector<double> b;
    std::vector<double> pivot, b_factored, x;
    std::vector<int> rows, cols;  // HA(k,7), HA(k,8) for k = 1 .. N-1
  } cases[] = {
      {"diag(3,2,1): no interchanges",
       3,
       diagonal({3, 2, 1}),
       {3, 4, 5},
       {3, 2, 1},
       {3, 4, 5},
       {1, 2, 5},
       {1, 2},
       {1, 2}},
      {"diag(1,2,3): larger magnitude of the two rows searched",
       3,
       diagonal({1, 2, 3}),
       {1, 4, 9},
       {2, 3, 1},
       {4, 9, 1},
       {1, 2, 3},
       {2, 3},
       {2, 3}},
      {"[[1,10],[10,1]]: the 10 of row 1 wins the tie",
       2,
       {{1, 1, 1.0}, {1, 2, 10.0}, {2, 1, 10.0}, {2, 2, 1.0}},
       {11, 11},
       {10, 9.9},
       {11, 9.9},
       {1, 1},
       {1},
       {2}},
  };
  for (const auto& c : cases) {
    System s(c.n, c.e, c.b);
    s.driver_parameters();
    ASSERT_EQ(s.prepare(), 0) << c.what;
    ASSERT_EQ(s.factorise(), 0) << c.what;
    for (int i = 0; i < c.n; ++i) {
      EXPECT_DOUBLE_EQ(s.PIVOT[i], c.pivot[i]) << c.what << " pivot " << i + 1;
      EXPECT_DOUBLE_EQ(s.B[i], c.b_factored[i]) << c.what << " b " << i + 1;
    }
    for (int k = 1; k < c.n; ++k) {
      EXPECT_EQ(s.ha(k, 7), c.rows[k - 1]) << c.what;
      EXPECT_EQ(s.ha(k, 8), c.cols[k - 1]) << c.what;
    }
    EXPECT_EQ(s.IFLAG[5] + s.IFLAG[6], 0) << c.what;
    ASSERT_EQ(s.substitute(), 0) << c.what;
    for (int i = 0; i < c.n; ++i) EXPECT_DOUBLE_EQ(s.B[i], c.x[i]) << c.what << " x " << i + 1;
  }
  System d(3, diagonal({3, 2, 1}));
  ASSERT_EQ(d.solve(), 0);
  EXPECT_EQ(d.AFLAG[4], 1.0);
}

TEST(SparseDirectFactor, CancelledRowFailsWithTheRightSidePartlyTransformed) {
  System s(2, {{1, 1, 1.0}, {1, 2, 1.0}, {2, 1, 1.0}, {2, 2, 1.0}}, {1.0, 3.0});
  EXPECT_EQ(s.solve(), 7);
  EXPECT_EQ(s.B, (std::vector<double>{1.0, 2.0}));
  EXPECT_EQ(s.Z, 4);
}

// Row 1 holds 32 (a column of three rows) and x (a column of its own): x is
// the cheaper pivot but admissible only when |x| >= 32 / u.
TEST(SparseDirectFactor, StabilityFactorAdmitsCandidates) {
  struct Case {
    double x, u, pivot1;
    int col1;
  } cases[] = {{2.0, 16.0, 2.0, 2},
               {-2.0, 16.0, -2.0, 2},
               {1.9, 16.0, 5.0, 3},
               {31.0, 0.5, 5.0, 3},
               {32.0, 0.5, 32.0, 2}};
  for (const auto& c : cases) {
    const std::vector<Entry> e = {{1, 1, 32.0}, {1, 2, c.x}, {2, 1, 1.0},
                                  {2, 3, 5.0},  {3, 1, 1.0}, {3, 3, 3.0}};
    std::vector<double> b = {1.0, 2.0, 3.0};
    System s(3, e, b);
    s.driver_parameters();
    s.AFLAG[0] = c.u;
    ASSERT_EQ(s.prepare(), 0);
    ASSERT_EQ(s.factorise(), 0) << c.x;
    EXPECT_EQ(s.PIVOT[0], c.pivot1) << c.x << " u " << c.u;
    EXPECT_EQ(s.ha(1, 8), c.col1) << c.x << " u " << c.u;
    ASSERT_EQ(s.substitute(), 0);
    EXPECT_LT(relative_difference(s.B, reference_solve(3, e, b)), 1e-14);
  }
}

// Updates and fill-ins against the drop tolerance, pivots against the pivot
// tolerance t = AFLAG(4) * AFLAG(6), growth against AFLAG(3); the diagonal
// pivots of strategy 0 make the element in question certain.
TEST(SparseDirectFactor, ToleranceBoundaries) {
  struct Case {
    const char* what;
    int n;
    std::vector<Entry> e;
    double drop, small, growth;
    int code;
  } cases[] = {
      {"update to exactly the drop tolerance is dropped",
       3,
       {{1, 1, 1}, {1, 2, 1}, {2, 1, 1}, {2, 2, 1.25}, {2, 3, 1}, {3, 2, 1}, {3, 3, 2}},
       0.25,
       1e-12,
       1e16,
       9},
      {"update just above the drop tolerance stays",
       3,
       {{1, 1, 1}, {1, 2, 1}, {2, 1, 1}, {2, 2, 1.25}, {2, 3, 1}, {3, 2, 1}, {3, 3, 2}},
       0.2499,
       1e-12,
       1e16,
       0},
      {"stage pivot equal to t passes", 2, diagonal({1, 4}), 1e-12, 0.25, 1e16, 0},
      {"stage pivot below t", 2, diagonal({0.5, 4}), 1e-12, 0.25, 1e16, 3},
      {"last pivot equal to t fails", 2, diagonal({4, 1}), 1e-12, 0.25, 1e16, 3},
      {"last pivot above t", 2, diagonal({4, 1.5}), 1e-12, 0.25, 1e16, 0},
      {"growth 1e6 at the smallest limit",
       2,
       {{1, 1, 1e-6}, {1, 2, 1}, {2, 1, 1}, {2, 2, 1}},
       1e-12,
       1e-12,
       1e5,
       4},
      {"growth limit 10 is raised to 1e5",
       2,
       {{1, 1, 1e-3}, {1, 2, 1}, {2, 1, 1}, {2, 2, 1}},
       1e-12,
       1e-12,
       10,
       0},
      {"growth 1e6 below 1e16",
       2,
       {{1, 1, 1e-6}, {1, 2, 1}, {2, 1, 1}, {2, 2, 1}},
       1e-12,
       1e-12,
       1e16,
       0},
  };
  for (const auto& c : cases) {
    System s(c.n, c.e);
    s.driver_parameters();
    s.IFLAG[2] = 0;
    s.AFLAG[1] = c.drop;
    s.AFLAG[3] = c.small;
    s.AFLAG[2] = c.growth;
    ASSERT_EQ(s.prepare(), 0) << c.what;
    EXPECT_EQ(s.factorise(), c.code) << c.what;
    if (c.code == 0) {
      ASSERT_EQ(s.substitute(), 0);
      EXPECT_LT(relative_difference(s.B, reference_solve(c.n, c.e, std::vector<double>(c.n, 1.0))),
                1e-10)
          << c.what;
    }
  }
}

TEST(SparseDirectFactor, FillInAtTheDropToleranceIsStored) {
  // Stage 1 adds -0.25 to row 2 in column 3.
  const std::vector<Entry> e = {{1, 1, 1}, {1, 3, 0.25}, {2, 1, 1},
                                {2, 2, 1}, {3, 2, 1},    {3, 3, 1}};
  for (double drop : {0.25, 0.2500001}) {
    System s(3, e);
    s.driver_parameters();
    s.IFLAG[2] = 0;
    s.AFLAG[1] = drop;
    ASSERT_EQ(s.prepare(), 0);
    ASSERT_EQ(s.factorise(), 0);
    int found = 0;
    for (int q = s.ha(2, 2); q <= s.ha(2, 3); ++q)
      if (s.SNR[q - 1] == 3) {
        ++found;
        EXPECT_EQ(s.A[q - 1], -0.25);
      }
    EXPECT_EQ(found, drop == 0.25 ? 1 : 0) << drop;
    if (drop == 0.25) {
      // The fill-in took the slot its row's discarded multiplier freed, so
      // row 2 never moved: its U part is slot 4.
      EXPECT_EQ(s.ha(2, 2), 4);
      EXPECT_EQ(s.ha(2, 3), 4);
    }
  }
}

// Lists from the smallest legal extent upwards: every extent too small is
// reported (5 for A/SNR, 6 for RNR) without a write past the arrays, and the
// first one that suffices needs garbage collections and gives Eigen's result.
TEST(SparseDirectFactor, TightListsCollectGarbageOrReportNoRoom) {
  std::mt19937 gen(11);
  for (int trial = 0; trial < 2; ++trial) {
    const int n = 60;
    const auto e = random_matrix(n, 0.2, gen);
    const auto b = random_vector(n, gen);
    const auto ref = reference_solve(n, e, b);
    const int z = static_cast<int>(e.size()), roomy = n * n + n + 1;
    for (int which : {0, 1}) {
      int extent = which == 0 ? 2 * z : z;
      int failures = 0;
      for (;; extent += 4) {
        System s(n, e, b, which == 0 ? extent : roomy, which == 1 ? extent : roomy);
        const int code = s.solve();
        if (code == 0) {
          EXPECT_GT(s.IFLAG[5 + which], 0) << "trial " << trial << " list " << which;
          EXPECT_LT(relative_difference(s.B, ref), 1e-12);
          break;
        }
        ASSERT_EQ(code, which == 0 ? 5 : 6) << extent;
        ++failures;
      }
      EXPECT_GT(failures, 0) << "trial " << trial << " list " << which;
    }
  }
}

// With the diagonal strategy the row at the front of the row order list is
// the next pivot, so the place a row takes in its new group decides it: a
// row whose count falls joins its group as the last row, a row whose count
// grows becomes the first.
TEST(SparseDirectFactor, RowOrderListDecidesTheNextDiagonalPivot) {
  struct Case {
    const char* what;
    int n;
    std::vector<Entry> e;
    int row2;  // HA(2,7)
  } cases[] = {
      {"row 4 falls from 3 to 2 elements, behind rows 2 and 3",
       5,
       {{1, 1, 1},
        {2, 2, 4},
        {2, 3, 1},
        {3, 3, 4},
        {3, 4, 1},
        {4, 1, 1},
        {4, 4, 5},
        {4, 5, 1},
        {5, 2, 1},
        {5, 3, 1},
        {5, 5, 4}},
       2},
      {"row 4 grows from 3 to 4 elements, ahead of rows 2, 3, 5, 6",
       6,
       {{1, 1, 4}, {1, 2, 1}, {1, 3, 1}, {2, 2, 4}, {2, 3, 1}, {2, 5, 1}, {2, 6, 1}, {3, 3, 4},
        {3, 2, 1}, {3, 5, 1}, {3, 6, 1}, {4, 1, 1}, {4, 4, 4}, {4, 5, 1}, {5, 5, 4}, {5, 2, 1},
        {5, 4, 1}, {5, 6, 1}, {6, 6, 4}, {6, 3, 1}, {6, 4, 1}, {6, 5, 1}},
       4},
  };
  for (const auto& c : cases) {
    std::vector<double> b(c.n);
    for (int i = 0; i < c.n; ++i) b[i] = i + 1.0;
    System s(c.n, c.e, b);
    s.driver_parameters();
    s.IFLAG[2] = 2;
    ASSERT_EQ(s.prepare(), 0);
    ASSERT_EQ(s.factorise(), 0) << c.what;
    EXPECT_EQ(s.ha(1, 7), 1) << c.what;
    EXPECT_EQ(s.ha(2, 7), c.row2) << c.what;
    EXPECT_EQ(s.ha(2, 8), c.row2) << c.what;
    ASSERT_EQ(s.substitute(), 0);
    EXPECT_LT(relative_difference(s.B, reference_solve(c.n, c.e, b)), 1e-14) << c.what;
  }
}

// Symbolic replay of the elimination in the original numbering: the pivot
// row of every stage must be among the IFLAG(2) rows with the fewest active
// elements, which holds only if the row order list is kept right.
void check_pivot_rows_have_fewest_elements(int n, const std::vector<Entry>& e, System& s) {
  std::vector<std::set<int>> rows(n + 1);
  for (const auto& x : e) rows[x.row].insert(x.col);
  std::vector<int> row_at(n + 1), col_at(n + 1);
  for (int i = 1; i <= n; ++i) row_at[i] = col_at[i] = i;
  std::vector<bool> active(n + 1, true);
  for (int j = 1; j < n; ++j) {
    std::swap(row_at[j], row_at[s.ha(j, 7)]);
    std::swap(col_at[j], col_at[s.ha(j, 8)]);
    const int r = row_at[j], c = col_at[j];
    const std::size_t count = rows[r].size();
    int fewer = 0;
    for (int i = 1; i <= n; ++i)
      if (active[i] && i != r && rows[i].size() < count) ++fewer;
    ASSERT_LT(fewer, s.IFLAG[1]) << "stage " << j;
    if (s.IFLAG[2] == 2) {
      ASSERT_EQ(fewer, 0);
    }
    active[r] = false;
    for (int i = 1; i <= n; ++i) {
      if (!active[i] || !rows[i].count(c)) continue;
      rows[i].erase(c);
      for (int k : rows[r])
        if (k != c) rows[i].insert(k);
    }
  }
}

TEST(SparseDirectFactor, AgreesWithEigenOnRandomAndMeshMatrices) {
  for_each_random_case([](int trial, int n, const std::vector<Entry>& e,
                          const std::vector<double>& b, int strategy, int search) {
    System s(n, e, b, 6 * static_cast<int>(e.size()) + n, 6 * static_cast<int>(e.size()) + n);
    s.driver_parameters();
    s.IFLAG[1] = search;
    s.IFLAG[2] = strategy;
    ASSERT_EQ(s.prepare(), 0);
    ASSERT_EQ(s.factorise(), 0) << "trial " << trial;
    EXPECT_EQ(s.Z, static_cast<int>(e.size()));
    EXPECT_GE(s.IFLAG[7], s.Z);
    EXPECT_GE(s.AFLAG[4], 1.0);
    if (strategy != 0) check_pivot_rows_have_fewest_elements(n, e, s);
    ASSERT_EQ(s.substitute(), 0);
    EXPECT_LT(relative_difference(s.B, reference_solve(n, e, b)), 1e-11) << "trial " << trial;
  });
}

// Stored multipliers: one factorisation, then further right sides by the
// substitution alone.
TEST(SparseDirectFactor, StoredMultipliersSolveFurtherRightSides) {
  std::mt19937 gen(5);
  for (int trial = 0; trial < 6; ++trial) {
    const int n = 5 + 6 * trial;
    const auto e = trial % 2 ? mesh_matrix(3, 2 + trial, gen) : random_matrix(n, 0.15, gen);
    const int m = trial % 2 ? 3 * (2 + trial) : n;
    System s(m, e, random_vector(m, gen));
    s.driver_parameters();
    s.IFLAG[4] = 2;
    const auto b1 = s.B;
    ASSERT_EQ(s.prepare(), 0);
    ASSERT_EQ(s.factorise(), 0);
    ASSERT_EQ(s.substitute(), 0);
    EXPECT_LT(relative_difference(s.B, reference_solve(m, e, b1)), 1e-11);
    s.IFLAG[4] = 3;
    for (int k = 0; k < 2; ++k) {
      const auto b = random_vector(m, gen);
      s.B = b;
      ASSERT_EQ(s.substitute(), 0);
      EXPECT_LT(relative_difference(s.B, reference_solve(m, e, b)), 1e-11) << trial;
    }
  }
}

// A series of systems with one structure: the first records the pivotal
// sequence and the storage needs, later ones reuse them.
TEST(SparseDirectFactor, SeriesReusesPivotsAndStorageNeeds) {
  std::mt19937 gen(9);
  std::uniform_real_distribution<double> scale(0.8, 1.25);
  for (int trial = 0; trial < 4; ++trial) {
    const int nx = 4 + trial, nz = 5;
    const int n = nx * nz;
    auto e = mesh_matrix(nx, nz, gen);
    const int room = 8 * static_cast<int>(e.size());
    System s(n, e, random_vector(n, gen), room, room);
    s.driver_parameters();
    s.IFLAG[3] = 1;
    ASSERT_EQ(s.prepare(), 0);
    ASSERT_EQ(s.factorise(), 0);
    int rows = 0, cols = 0;
    for (int i = 1; i <= n; ++i) rows += s.ha(i, 9), cols += s.ha(i, 10);
    EXPECT_EQ(s.IFLAG[9], rows);
    EXPECT_EQ(s.IFLAG[8], cols);
    EXPECT_GE(s.IFLAG[9], s.IFLAG[7]);
    ASSERT_GE(room, s.IFLAG[9]);
    ASSERT_GE(room, s.IFLAG[8]);

    // Later systems in lists of just the recorded size (the preparation
    // still needs 2 Z and Z).
    for (int k = 0; k < 2; ++k) {
      for (auto& x : e) x.value *= scale(gen);
      const auto b = random_vector(n, gen);
      System t(n, e, b, std::max(s.IFLAG[9], 2 * s.Z), std::max(s.IFLAG[8], s.Z));
      t.HA = s.HA;
      t.IFLAG = s.IFLAG;
      t.AFLAG = s.AFLAG;
      t.IFLAG[3] = 2;
      ASSERT_EQ(t.prepare(), 0);
      ASSERT_EQ(t.factorise(), 0);
      EXPECT_EQ(t.IFLAG[5] + t.IFLAG[6], 0);  // the recorded regions suffice
      ASSERT_EQ(t.substitute(), 0);
      EXPECT_LT(relative_difference(t.B, reference_solve(n, e, b)), 1e-11);
    }

    // Storage needs that cannot hold the rows (or lists) are refused.
    for (int which : {0, 1}) {
      System t = s;
      t.load(e);
      t.IFLAG[3] = 2;
      ASSERT_EQ(t.prepare(), 0);
      t.ha(n, which == 0 ? 9 : 10) = 0;
      EXPECT_EQ(t.factorise(), which == 0 ? 5 : 6);
    }
  }
}

}  // namespace
}  // namespace qwm::sparse_test
