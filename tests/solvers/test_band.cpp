// Band direct solvers: closed-form cases, mesh matrices against Eigen, and
// the guards (pivots, band against storage).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "core/stop.hpp"
#include "solver_fixture.hpp"
#include "solvers/band.hpp"
#include "solvers/band_reference.hpp"
#include "test_support.hpp"

namespace qwm {
namespace {

using qwm::testing::stop_of;

using namespace qwm::testing;

TEST(Solve, SmallClosedFormCases) {
  // Non-symmetric 2 x 2, h = 1: a = [2 1; 4 3], b = (3, 7), x = (1, 1).
  RArr2 C(3, 3);
  C(1, 2) = 2, C(1, 3) = 1, C(2, 1) = 4, C(2, 2) = 3;
  RArr1 R(3);
  R(1) = 3, R(2) = 7;
  SOLVE(1, C, R, 2, 1);
  EXPECT_EQ(C(2, 1), -2.0);  // negated multiplier
  EXPECT_EQ(C(2, 2), 1.0);   // reduced pivot
  SOLVE(2, C, R, 2, 1);
  EXPECT_EQ(R(1), 1.0);
  EXPECT_EQ(R(2), 1.0);

  // Diagonal system, h = 0: factor changes nothing, solve divides.
  RArr2 D(3, 1);
  D(1, 1) = 2, D(2, 1) = 4, D(3, 1) = 8;
  RArr1 r(3);
  r(1) = 1, r(2) = 1, r(3) = 1;
  SOLVE(1, D, r, 3, 0);
  EXPECT_EQ(D(2, 1), 4.0);
  SOLVE(2, D, r, 3, 0);
  EXPECT_EQ(r(1), 0.5);
  EXPECT_EQ(r(3), 0.125);

  // Mode 3 does nothing at all.
  RArr2 E = C;
  RArr1 s = R;
  SOLVE(3, E, s, 2, 1);
  EXPECT_EQ(E(2, 1), C(2, 1));
  EXPECT_EQ(s(1), R(1));
}

// tridiag(-1, 2, -1) with x = (1 ... n): b = (0, ..., 0, n + 1).
TEST(Bansol, TridiagonalClosedFormAndTwoRightSides) {
  const int n = 9;
  for (int mode : {1, 3}) {  // every mode but 2 factors
    RArr2 C(n, 2);
    for (int i = 1; i <= n; ++i) C(i, 1) = 2, C(i, 2) = i < n ? -1 : 0;
    RArr1 untouched(n);
    BANSOL(mode, C, untouched, n, 2);
    RArr1 b(n);
    b(n) = n + 1;
    BANSOL(2, C, b, n, 2);
    for (int i = 1; i <= n; ++i) EXPECT_NEAR(b(i), i, 1e-13);
    // Second right side on the same factors: x = (1, ..., 1), b = e1 + en.
    RArr1 b2(n);
    b2(1) = 1, b2(n) = 1;
    BANSOL(2, C, b2, n, 2);
    for (int i = 1; i <= n; ++i) EXPECT_NEAR(b2(i), 1.0, 1e-13);
  }
}

TEST(BandSolvers, MeshMatricesAgainstEigen) {
  for (Shape shape : {Shape::quad, Shape::tri}) {
    Mesh mesh = make_mesh(shape, 6, 5);
    const int n = mesh.nnp, MAXNP = n + 3;
    // Symmetric: BANSOL with m = half band + 1 (also m = n, the full triangle).
    for (Kind kind : {Kind::diffusion, Kind::mass_dominated}) {
      Eigen::MatrixXd A = assemble(mesh, kind);
      const int h = half_band_width(A);
      const Eigen::VectorXd x = manufactured(n), b = A * x;
      const Eigen::VectorXd ref = A.partialPivLu().solve(b);
      for (int m : {h + 1, n}) {
        RArr2 C = half_band(A, m, MAXNP, m + 1);
        RArr1 R = to_arr(b, MAXNP);
        BANSOL(1, C, R, n, m);
        BANSOL(2, C, R, n, m);
        EXPECT_LT(max_diff(R, ref), 1e-11);
        EXPECT_LT(max_diff(R, x), 1e-10);
      }
    }
    // Non-symmetric: SOLVE; upper cells past N are left 0 by the assembly.
    Eigen::MatrixXd A = assemble(mesh, Kind::advection_diffusion);
    const int h = half_band_width(A);
    const Eigen::VectorXd x = manufactured(n), b = A * x;
    RArr2 C = full_band(A, h, MAXNP, 2 * h + 1);
    RArr1 R = to_arr(b, MAXNP);
    SOLVE(1, C, R, n, h);
    SOLVE(2, C, R, n, h);
    EXPECT_LT(max_diff(R, A.partialPivLu().solve(b)), 1e-11);
  }
}

TEST(BandSolvers, StopOnBadPivotOrBandOutsideStorage) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    bool symmetric;
    int n, band, rows, cols;
    double pivot2;  // a(2,2) after elimination would be this + the update
    const char* text;
  } cases[] = {
      // a = [1 1; 1 1]: the second pivot becomes 0.
      {"zero pivot BANSOL", true, 2, 2, 2, 2, 1.0, "ZERO OR NON-FINITE PIVOT IN BANSOL AT ROW"},
      {"NaN pivot BANSOL", true, 2, 2, 2, 2, nan, "ZERO OR NON-FINITE PIVOT IN BANSOL"},
      {"zero pivot SOLVE", false, 2, 1, 2, 3, 1.0, "ZERO OR NON-FINITE PIVOT IN SOLVE AT ROW"},
      {"band wider than storage BANSOL", true, 2, 3, 2, 2, 5.0, "BANSOL: HALF BAND COLUMNS"},
      {"band wider than storage SOLVE", false, 2, 1, 2, 2, 5.0, "SOLVE: BAND COLUMNS"},
      {"more rows than storage", false, 3, 1, 2, 3, 5.0, "SOLVE: NUMBER OF EQUATIONS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RArr2 C(c.rows, c.cols);
    RArr1 R(c.rows);
    if (c.symmetric) {
      C(1, 1) = 1, C(1, 2) = 1, C(2, 1) = c.pivot2;
      Stop s = stop_of([&] { BANSOL(1, C, R, c.n, c.band); });
      EXPECT_NE(s.message().find(c.text), std::string::npos) << s.message();
      EXPECT_NE(s.code(), 0);
    } else {
      if (c.cols >= 3) C(1, 2) = 1, C(1, 3) = 1, C(2, 1) = 1, C(2, 2) = c.pivot2;
      Stop s = stop_of([&] { SOLVE(1, C, R, c.n, c.band); });
      EXPECT_NE(s.message().find(c.text), std::string::npos) << s.message();
    }
  }
  // A zero last pivot (row N) is caught too, also for N = 1.
  RArr2 Z(1, 1);
  RArr1 r(1);
  EXPECT_NE(stop_of([&] { SOLVE(1, Z, r, 1, 0); }).message().find("AT ROW         1"),
            std::string::npos);
}

}  // namespace
}  // namespace qwm

namespace qwm {
namespace {

bool same_bits(const double* a, const double* b, std::int64_t n) {
  return std::memcmp(a, b, sizeof(double) * static_cast<std::size_t>(n)) == 0;
}

// Factors and solutions bit for bit those of the row-by-row elimination, on
// bands narrower and wider than the system, one equation, a zero half band,
// row counts across the solves' blocks of rows, and storage with spare rows
// and columns (whose contents must be left alone).
TEST(BandSolvers, FactorsAndSolutionsAreTheRowByRowEliminationBitForBit) {
  struct Case {
    int N, band, spare_rows, spare_cols;
  };
  const Case cases[] = {{1, 1, 0, 0}, {2, 1, 0, 0},    {7, 3, 0, 0},   {40, 9, 2, 1},
                        {5, 9, 0, 0}, {130, 17, 3, 2}, {200, 1, 0, 0}, {65, 64, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "N " << c.N << " band " << c.band);
    const int rows = c.N + c.spare_rows;
    auto value = [](int i, int k) { return std::sin(0.37 * i + 1.3 * k) + 0.1 * k; };
    {  // BANSOL: half band of m columns, a dominant diagonal
      const int m = c.band, cols = m + c.spare_cols;
      RArr2 A(rows, cols), B(rows, cols);
      RArr1 R(rows), S(rows);
      for (int i = 1; i <= rows; ++i) {
        for (int k = 1; k <= cols; ++k) A(i, k) = k == 1 ? 3.0 * m + value(i, k) : value(i, k);
        R(i) = std::cos(0.9 * i);
      }
      B = A, S = R;
      BANSOL(1, A, R, c.N, m);
      BANSOL(2, A, R, c.N, m);
      testing::bansol_rows(B, c.N, m);
      testing::bansol_rows_solve(B, S, c.N, m);
      EXPECT_TRUE(same_bits(A.data(), B.data(), A.size())) << "BANSOL factors";
      EXPECT_TRUE(same_bits(R.data(), S.data(), R.size())) << "BANSOL solution";
    }
    {  // SOLVE: full band, half width h (cells beyond column N left zero)
      const int h = c.band - 1, cols = 2 * h + 1 + c.spare_cols;
      RArr2 A(rows, cols), B(rows, cols);
      RArr1 R(rows), S(rows);
      for (int i = 1; i <= rows; ++i) {
        for (int k = 1; k <= cols; ++k) {
          const int col = i + k - h - 1;
          A(i, k) = col < 1 || (col > c.N && k <= 2 * h + 1) ? 0.0
                    : k == h + 1                             ? 4.0 * (h + 1) + value(i, k)
                                                             : value(i, k);
        }
        R(i) = std::cos(0.9 * i);
      }
      B = A, S = R;
      SOLVE(1, A, R, c.N, h);
      SOLVE(2, A, R, c.N, h);
      testing::solve_rows(B, c.N, h);
      testing::solve_rows_solve(B, S, c.N, h);
      EXPECT_TRUE(same_bits(A.data(), B.data(), A.size())) << "SOLVE factors";
      EXPECT_TRUE(same_bits(R.data(), S.data(), R.size())) << "SOLVE solution";
    }
  }
}

}  // namespace
}  // namespace qwm

namespace qwm {
namespace {

// A diagonally dominant N x N band of half width h in storage with spare
// rows and columns; `v` varies the entries.
RArr2 band_matrix(int N, int h, double v) {
  RArr2 C(N + 2, 2 * h + 2);
  for (int i = 1; i <= N + 2; ++i)
    for (int k = 1; k <= 2 * h + 2; ++k) {
      const int col = i + k - h - 1;
      C(i, k) = k > 2 * h + 1 || i > N ? 7.0 + k  // spare storage: left alone
                : col < 1 || col > N   ? 0.0
                : k == h + 1           ? 4.0 * (h + 1) + std::sin(v * i)
                                       : std::cos(v * i + k);
    }
  return C;
}

// The factors kept for a matrix are given again only for the same bits: a
// repeat, a changed entry (a sign of zero included), another size, and a
// repeat after a factorisation that stopped each give what SOLVE makes, and
// the storage beyond the band is left alone.
TEST(BandFactors, KeptFactorsAreThoseOfTheSameMatrixOnly) {
  BandFactors kept;
  RArr1 R(40);
  const auto expect_solve = [&](const RArr2& C, int N, int h, const char* what) {
    RArr2 A = C, B = C;
    kept.factor(A, R, N, h);
    SOLVE(1, B, R, N, h);
    EXPECT_EQ(std::memcmp(A.data(), B.data(), sizeof(double) * A.size()), 0) << what;
  };
  const RArr2 C = band_matrix(30, 3, 0.7);
  expect_solve(C, 30, 3, "first");
  expect_solve(C, 30, 3, "repeat");
  RArr2 D = C;
  D(17, 4) += 1e-12;
  expect_solve(D, 30, 3, "an entry changed");
  RArr2 E = C;
  E(12, 7) += 1e-12;  // the last column of the band: read, never written
  expect_solve(E, 30, 3, "an entry of the last band column changed");
  expect_solve(C, 30, 3, "back to the first");
  RArr2 Z = C;
  Z(1, 1) = -0.0;  // outside the matrix, inside the band storage: SOLVE reads it as 0
  expect_solve(Z, 30, 3, "a negative zero");
  expect_solve(band_matrix(30, 2, 0.7), 30, 2, "another half width");
  expect_solve(band_matrix(25, 3, 0.7), 25, 3, "fewer rows");
  expect_solve(C, 30, 3, "the first again");

  // A zero pivot stops the factorisation; the next call factors again.
  RArr2 bad = C;
  for (int k = 1; k <= 7; ++k) bad(5, k) = 0.0;
  for (int again = 0; again < 2; ++again) {
    RArr2 A = bad;
    EXPECT_NE(testing::stop_of([&] { kept.factor(A, R, 30, 3); }).code(), 0) << again;
  }
  expect_solve(C, 30, 3, "after a stop");

  // Matrices that never repeat, then one that does: the factors are SOLVE's
  // throughout.
  for (int k = 0; k < 5; ++k) expect_solve(band_matrix(30, 3, 0.1 * k + 0.05), 30, 3, "new");
  for (int k = 0; k < 4; ++k) expect_solve(D, 30, 3, "repeated after new ones");
}

}  // namespace
}  // namespace qwm
