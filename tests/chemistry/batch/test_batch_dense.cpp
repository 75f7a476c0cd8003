// Dense solve with complete pivoting and the index sort.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "chemistry/batch/batch.hpp"
#include "test_support.hpp"

namespace qwm::testing {
namespace {

// Checks the dense solver DGELG and the index sort INDEXX with worked cases, with Eigen's
// full-pivot LU within a tolerance, and with a plain elimination bit for bit. A Solve fills the
// top-left corner of an nmax by nmax matrix, so run can take an order below the leading dimension.
// The solver overwrites R with the solution and A with the factors, so each system needs a fresh
// Solve. IER and IPIV start at marker values that reveal whether they were written.
struct Solve {
  RArr1 R;
  RArr2 A;
  IArr1 IPIV;
  int IER = 99;
  Solve(int nmax, std::vector<std::vector<double>> rows, std::vector<double> r)
      : R(nmax), A(nmax, nmax), IPIV(nmax) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      R(static_cast<int>(i) + 1) = r[i];
      for (std::size_t j = 0; j < rows[i].size(); ++j)
        A(static_cast<int>(i) + 1, static_cast<int>(j) + 1) = rows[i][j];
    }
    IPIV.fill(-5);
  }
  void run(int m, double eps = std::ldexp(1.0, -53)) {
    DGELG(R, A, IPIV, static_cast<int>(R.extent(1)), m, eps, IER);
  }
};

TEST(DenseSolve, SmallCases) {
  {
    Solve s(1, {{4.0}}, {2.0});
    s.run(1);
    EXPECT_EQ(s.IER, 0);
    EXPECT_EQ(s.R(1), 0.5);
    EXPECT_EQ(s.A(1, 1), 4.0);
    EXPECT_EQ(s.IPIV(1), -5);  // never written
  }
  // Order 0 is reported like a zero matrix, with IER = -1 and the right-hand side left alone.
  for (int m : {1, 0}) {
    Solve s(1, {{0.0}}, {3.0});
    s.run(m);
    EXPECT_EQ(s.IER, -1);
    EXPECT_EQ(s.R(1), 3.0);
  }
  {
    // the first of three elements of magnitude 4 in row order is the pivot
    Solve s(2, {{2.0, 4.0}, {4.0, 4.0}}, {10.0, 12.0});
    // The pivot is A(1,2), so columns 1 and 2 change places and IPIV(1) = 2 - 1. Row 1 scales to
    // 0.5 with R = 2.5; row 2 becomes 4 - 4 * 0.5 = 2 with R = 12 - 4 * 2.5 = 2. Back substitution
    // gives 1 and 2.5 - 0.5 = 2, and undoing the exchange yields (1, 2).
    s.run(2);
    EXPECT_EQ(s.IER, 0);
    EXPECT_EQ(s.R(1), 1.0);
    EXPECT_EQ(s.R(2), 2.0);
    EXPECT_EQ(s.IPIV(1), 1);
    EXPECT_EQ(s.A(1, 1), 4.0);
    EXPECT_EQ(s.A(2, 2), 2.0);
    EXPECT_EQ(s.A(1, 2), 0.5);
  }
  {
    // Pivot 4 leaves 1 - 2 * 0.5 = 0, so the second step finds no pivot.
    Solve s(2, {{1.0, 2.0}, {2.0, 4.0}}, {1.0, 1.0});
    s.run(2);
    EXPECT_EQ(s.IER, -1);
  }
  {
    // loss of significance is reported, the solution still delivered
    Solve s(2, {{1.0, 0.0}, {0.0, std::ldexp(1.0, -60)}}, {1.0, 1.0});
    // The threshold is 2^-53 times the first pivot 1. The second pivot, 2^-60, lies below it, so
    // IER is the number of steps before it, 1.
    s.run(2);
    EXPECT_EQ(s.IER, 1);
    EXPECT_EQ(s.R(1), 1.0);
    EXPECT_EQ(s.R(2), std::ldexp(1.0, 60));
  }
}

TEST(DenseSolve, OrderBeyondItsExtentStops) {
  Solve s(2, {{1.0, 0.0}, {0.0, 1.0}}, {1.0, 1.0});
  const Stop st = stop_of([&] { DGELG(s.R, s.A, s.IPIV, 2, 3, 1e-16, s.IER); });
  EXPECT_NE(st.message().find("DGELG"), std::string::npos);
}

TEST(DenseSolve, AgreesWithFullPivotLuOnALargeSystem) {
  const int n = 150, nmax = 160;
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Eigen::MatrixXd E(n, n);
  Eigen::VectorXd b(n);
  // The order 150 stays below the extent 160, so mixing up the two would read elements outside the
  // system.
  Solve s(nmax, {}, {});
  for (int i = 1; i <= n; ++i) {
    b(i - 1) = s.R(i) = u(gen);
    for (int j = 1; j <= n; ++j) E(i - 1, j - 1) = s.A(i, j) = u(gen);
  }
  s.run(n);
  ASSERT_EQ(s.IER, 0);
  const Eigen::VectorXd x = E.fullPivLu().solve(b);
  for (int i = 1; i <= n; ++i) EXPECT_NEAR(s.R(i), x(i - 1), 1e-12 * (1.0 + std::fabs(x(i - 1))));
}

// Complete-pivoting elimination written plainly: the pivot search runs row
// by row with a strict comparison, every operation of the solve in the order
// DGELG takes it.  DGELG must give the same bits (solution, factors, pivot
// record, error code).
void plain_solve(RArr1& R, RArr2& A, IArr1& IPIV, int M, double EPS, int& IER) {
  double piv = 0.0;
  int ir = 0, ic = 0;
  // M must be at least 1: at 0 the loops are skipped and IER stays 0, where DGELG gives -1.
  IER = 0;
  // A comparison with NaN is false, so a NaN is not picked as pivot; if only zeros and NaNs
  // remain, piv stays 0 and the solve ends with -1.
  for (int i = 1; i <= M; ++i)
    for (int j = 1; j <= M; ++j)
      if (std::fabs(A(i, j)) > piv) {
        piv = std::fabs(A(i, j));
        ir = i;
        ic = j;
      }
  const double tol = EPS * piv;
  for (int k = 1; k <= M; ++k) {
    if (piv <= 0.0) {
      IER = -1;
      return;
    }
    // The test on IER keeps the first loss of significance; later small pivots do not replace it.
    if (IER == 0 && piv <= tol) IER = k - 1;
    const double pivi = 1.0 / A(ir, ic);
    double tb = pivi * R(ir);
    // R(k) is written last, so the scaled value also survives when the pivot row is row k itself.
    R(ir) = R(k);
    R(k) = tb;
    if (k == M) break;
    // Columns are exchanged from row k down only. The finished rows above keep their old order,
    // which is why back substitution undoes the exchanges one step at a time.
    if (ic > k)
      for (int l = k; l <= M; ++l) std::swap(A(l, k), A(l, ic));
    for (int l = k; l <= M; ++l) {
      // The pivot itself stays unscaled on the diagonal; the rest of its row is divided by it.
      tb = l == k ? A(ir, k) : pivi * A(ir, l);
      A(ir, l) = A(k, l);
      A(k, l) = tb;
    }
    IPIV(k) = ic - k;
    piv = 0.0;
    ir = ic = 0;
    // The form 0.0 - x matters for signed zeros: from -0.0 with x = 0 and factor 1 it gives +0.0,
    // where a direct subtraction would keep -0.0.
    for (int l = k + 1; l <= M; ++l)
      for (int ii = k + 1; ii <= M; ++ii) A(ii, l) = A(ii, l) + (0.0 - A(ii, k)) * A(k, l);
    for (int ii = k + 1; ii <= M; ++ii)
      for (int l = k + 1; l <= M; ++l)
        if (std::fabs(A(ii, l)) > piv) {
          piv = std::fabs(A(ii, l));
          ir = ii;
          ic = l;
        }
    for (int ii = k + 1; ii <= M; ++ii) R(ii) = R(ii) + (0.0 - A(ii, k)) * R(k);
  }
  for (int i = M - 1; i >= 1; --i) {
    double tb = R(i);
    for (int l = i + 1; l <= M; ++l) tb = tb - A(i, l) * R(l);
    // The value just found belongs to the column that was moved into place i, so it goes to j, and
    // the one held at j comes back to i.
    const int j = i + IPIV(i);
    R(i) = R(j);
    R(j) = tb;
  }
}

bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Systems full of equal magnitudes (entries from a few values and their
// negatives, so that pivot ties are the rule), with zeros, rank
// deficiency, an infinity or a NaN among them, of orders 1 to 13 below a
// larger leading dimension.
TEST(DenseSolve, SameBitsAsThePlainEliminationWithTiesAndSpecialValues) {
  std::mt19937 gen(11);
  const double values[] = {0.0, 1.0, 2.0, 0.5, 3.0, 1.0e-300, 4.0};
  std::uniform_int_distribution<int> pick(0, 6), sign(0, 1), order(1, 13), special(0, 9);
  int singular = 0, solved = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const int m = order(gen), nmax = m + 3;
    RArr2 A(nmax, nmax), B(nmax, nmax);
    RArr1 R(nmax), S(nmax);
    IArr1 P(nmax), Q(nmax);
    // identity-like cases keep most systems solvable; the rest tie freely
    const bool diagonal = trial % 3 == 0;
    for (int j = 1; j <= nmax; ++j)
      for (int i = 1; i <= nmax; ++i) {
        double v = values[pick(gen)] * (sign(gen) != 0 ? -1.0 : 1.0);
        if (diagonal && i != j && pick(gen) < 4) v = 0.0;
        // 8 exceeds the magnitude of all other finite entries, so these systems start from a
        // diagonal pivot unless an infinity was put in.
        if (diagonal && i == j) v = 8.0;
        A(i, j) = B(i, j) = v;
      }
    const int s = special(gen);
    const int si = 1 + trial % m, sj = 1 + (trial / 7) % m;
    if (s == 0) A(si, sj) = B(si, sj) = std::numeric_limits<double>::quiet_NaN();
    if (s == 1) A(si, sj) = B(si, sj) = -std::numeric_limits<double>::infinity();
    // The source is row sj, or the next row cyclically if that is si itself; at order 1 the row is
    // copied onto itself.
    if (s == 2)  // two equal rows
      for (int j = 1; j <= m; ++j) A(si, j) = B(si, j) = A(sj == si ? 1 + si % m : sj, j);
    if (s == 3) A(si, sj) = B(si, sj) = -0.0;
    for (int i = 1; i <= nmax; ++i) R(i) = S(i) = values[pick(gen)] - 1.5;
    // Column offsets are never negative, so -7 marks entries not written, such as the one of the
    // last step.
    P.fill(-7);
    Q.fill(-7);
    int ier = 99, jer = 99;
    DGELG(R, A, P, nmax, m, 1.0e-15, ier);
    plain_solve(S, B, Q, m, 1.0e-15, jer);
    ASSERT_EQ(ier, jer) << "trial " << trial;
    (ier == -1 ? singular : solved) += 1;
    // The comparison runs to nmax, so the border of three rows and columns beyond the order must
    // stay untouched too.
    for (int i = 1; i <= nmax; ++i) {
      ASSERT_TRUE(same_bits(R(i), S(i))) << "trial " << trial << " R(" << i << ")";
      ASSERT_EQ(P(i), Q(i)) << "trial " << trial << " IPIV(" << i << ")";
      for (int j = 1; j <= nmax; ++j)
        ASSERT_TRUE(same_bits(A(i, j), B(i, j)))
            << "trial " << trial << " A(" << i << ", " << j << ")";
    }
  }
  // both outcomes were met often
  EXPECT_GT(singular, 100);
  EXPECT_GT(solved, 1000);
}

TEST(IndexSort, OrdersOfTheSort) {
  // order lists key positions by rising key. The sort is not stable, and the order it gives ties
  // is fixed here: two equal keys give 2, 1, so a stable sort would fail.
  struct Case {
    std::vector<double> keys;
    std::vector<int> order;
  } cases[] = {
      {{7.0}, {1}},
      {{2.0, 1.0}, {2, 1}},
      {{1.0, 2.0}, {1, 2}},
      {{1.0, 1.0}, {2, 1}},
      {{5.0, 5.0, 5.0, 5.0, 5.0}, {2, 3, 4, 5, 1}},
      {{3.0, 1.0, 2.0, 1.0}, {2, 4, 3, 1}},
      {{0.5, 0.25, 0.5, 0.125, 0.25}, {4, 5, 2, 3, 1}},
  };
  for (const auto& c : cases) {
    const int n = static_cast<int>(c.keys.size());
    RArr1 keys(n + 1);
    IArr1 idx(n + 1);
    for (int i = 1; i <= n; ++i) keys(i) = c.keys[i - 1];
    INDEXX(n + 1, n, keys, idx);
    for (int i = 1; i <= n; ++i) {
      EXPECT_EQ(idx(i), c.order[i - 1]) << "case of " << n << " keys, place " << i;
      EXPECT_EQ(keys(i), c.keys[i - 1]);
    }
  }
  IArr1 idx(2);
  // With no keys the index array must keep its marker.
  idx.fill(9);
  RArr1 keys(2);
  INDEXX(2, 0, keys, idx);
  EXPECT_EQ(idx(1), 9);
}

}  // namespace
}  // namespace qwm::testing
