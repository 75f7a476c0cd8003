// Crout factorisation with determinant, and the rate sensitivities formed
// from determinants of the node Jacobian.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "chemistry/node/node_chemistry.hpp"
#include "chemistry/node/sensitivity_block.hpp"

namespace qwm::testing {
namespace {

// Owns a square matrix with the scratch arrays LUDCMP needs, all sized from the row count. Input
// rows count from 0 and the arrays from 1, so the constructor shifts both indices by one.
struct Lu {
  RArr2 A;
  RArr1 VV;
  IArr1 INDX;
  explicit Lu(const std::vector<std::vector<double>>& rows)
      : A(static_cast<int>(rows.size()), static_cast<int>(rows.size())),
        VV(static_cast<int>(rows.size())), INDX(static_cast<int>(rows.size())) {
    for (std::size_t i = 0; i < rows.size(); ++i)
      for (std::size_t j = 0; j < rows.size(); ++j)
        A(static_cast<int>(i + 1), static_cast<int>(j + 1)) = rows[i][j];
  }
  // Factors A in place, so call it once per object: a second call would factor the factors. d
  // starts at 99, which no case expects, so a determinant left unassigned cannot pass.
  double det() {
    double d = 99.0;
    const int n = static_cast<int>(A.extent(1));
    LUDCMP(A, n, n, d, VV, INDX);
    return d;
  }
};

// For {{1, 1}, {1, 1}} the exchange gives the sign -1 and the second pivot, 1 - 1 * 1 = 0, becomes
// the floor. For {{2, 1}, {2, 1.5}} row 2 moves up, the second pivot is 1 - 1 * 1.5 = -0.5, and -1
// * 2 * -0.5 = 1.
TEST(Ludcmp, SmallMatricesExactly) {
  struct Case {
    std::vector<std::vector<double>> rows;
    double det;
  };
  const Case cases[] = {
      {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1.0},
      {{{0, 1}, {1, 0}}, -1.0},
      // both figures of column 1 tie: the last row wins, the second pivot is
      // floored
      {{{1, 1}, {1, 1}}, -9.999999682655225e-21},
      {{{5}}, 5.0},
      {{{0}}, 0.0},
      // tie on column 1 (figures 1 and 1): rows exchanged; det 2*1.5 - 2*1
      {{{2, 1}, {2, 1.5}}, 1.0},
  };
  for (const Case& c : cases) {
    Lu lu(c.rows);
    EXPECT_EQ(lu.det(), c.det) << c.rows.size();
  }
  Lu tie({{2, 1}, {2, 1.5}});
  tie.det();
  EXPECT_EQ(tie.INDX(1), 2);
  Lu id({{1, 0}, {0, 1}});
  id.det();
  EXPECT_EQ(id.A(1, 1), 1.0);
  EXPECT_EQ(id.A(2, 1), 0.0);
}

TEST(Ludcmp, ZeroRowAnywhereLeavesMatrixUntouched) {
  for (int zero = 1; zero <= 3; ++zero) {
    std::vector<std::vector<double>> rows = {{4, 1, 2}, {1, 5, 3}, {2, 3, 6}};
    rows[zero - 1] = {0, 0, 0};
    Lu lu(rows);
    // Taken before the call because LUDCMP otherwise overwrites A with its factors.
    const RArr2 before = lu.A;
    EXPECT_EQ(lu.det(), 0.0);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) EXPECT_EQ(lu.A(i, j), before(i, j));
  }
}

TEST(Ludcmp, HilbertAndRandomAgainstReference) {
  std::vector<std::vector<double>> h(4, std::vector<double>(4));
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) h[i][j] = 1.0 / (i + j + 1);
  // The determinant of the Hilbert matrix of order 4 is 1/6048000, so the product has to be 1.
  Lu hil(h);
  EXPECT_NEAR(hil.det() * 6048000.0, 1.0, 1e-12);

  // The scaled form equals the plain product bit for bit wherever that is
  // finite and normal; both agree with a reference factorisation.
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int n = 1; n <= 100; ++n) {
    RArr2 A(n, n);
    Eigen::MatrixXd E(n, n);
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) E(i - 1, j - 1) = A(i, j) = u(gen);
    RArr1 VV(n);
    IArr1 INDX(n);
    double plain = 0.0;
    const LuOutcome o = lu_determinant(A.data(), n, n, VV.data(), INDX.data(), plain);
    // The bitwise comparison below holds only for a normal product, so an underflow or overflow
    // ends the test here.
    ASSERT_TRUE(std::isnormal(plain)) << n;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(std::ldexp(o.det.mant, o.det.exp2)),
              std::bit_cast<std::uint64_t>(plain))
        << n;
    EXPECT_NEAR(plain / E.partialPivLu().determinant(), 1.0, 1e-9) << n;
  }
}

using Block = SensitivityBlock;

// Sensitivities are -x, where D x = column j of the totals and D is the square block after the
// first ntot columns. Adding 3 to the diagonal of D helps keep it well away from singular. D is
// read back after run(), so the comparison relies on AJAC still holding the values set here.
TEST(RateSensitivities, CramerEqualsSolve) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int neq : {2, 5, 12}) {
    Block b(2, 2, neq);
    for (int j = 1; j <= b.w.NPJ; ++j)
      for (int i = 1; i <= neq; ++i) b.w.AJAC(i, j) = u(gen) + (i == j - b.ntot ? 3.0 : 0.0);
    b.run();
    Eigen::MatrixXd D(neq, neq);
    for (int c = 1; c <= neq; ++c)
      for (int r = 1; r <= neq; ++r) D(r - 1, c - 1) = b.w.AJAC(r, b.ntot + c);
    const auto lu = D.partialPivLu();
    for (int j = 1; j <= b.ntot; ++j) {
      Eigen::VectorXd rhs(neq);
      for (int r = 1; r <= neq; ++r) rhs(r - 1) = b.w.AJAC(r, j);
      const Eigen::VectorXd x = lu.solve(rhs);
      for (int mm = 1; mm <= 2; ++mm) EXPECT_NEAR(b.RTE(mm, j, 2), -x(mm - 1), 1e-12);
    }
  }
}

TEST(RateSensitivities, SingularBlockGivesZeroAndNoRateLeavesRte) {
  struct Case {
    const char* what;
    double row2[3];  // second row of the solution block
  };
  const Case cases[] = {{"zero row", {0, 0, 0}}, {"dependent rows (floored pivot)", {2, 4, 6}}};
  for (const Case& c : cases) {
    Block b(1, 1, 3);
    const double rows[3][3] = {{1, 2, 3}, {c.row2[0], c.row2[1], c.row2[2]}, {0, 1, 5}};
    for (int r = 1; r <= 3; ++r) {
      b.w.AJAC(r, 1) = 1.0;
      b.w.AJAC(r, 2) = 2.0;
      for (int k = 1; k <= 3; ++k) b.w.AJAC(r, 2 + k) = rows[r - 1][k - 1];
    }
    // The fill value separates a sensitivity set to 0 from an entry that was not written.
    b.RTE.fill(7.0);
    b.run();
    EXPECT_EQ(b.RTE(1, 1, 2), 0.0) << c.what;
    EXPECT_EQ(b.RTE(1, 2, 2), 0.0) << c.what;
    EXPECT_EQ(b.RTE(1, 3, 2), 7.0) << c.what;  // outside the block
  }
  Block none(1, 1, 2);
  // With no reaction and no rate unknown nothing is to be formed. The solution block is the
  // identity, so a singular matrix cannot be the reason that RTE keeps its 7.
  none.NKRKV(1) = 0;
  none.w.NKRX = 0;
  none.w.AJAC(1, 3) = none.w.AJAC(2, 4) = 1.0;
  none.RTE.fill(7.0);
  none.run();
  EXPECT_EQ(none.RTE(1, 1, 2), 7.0);
}

TEST(RateSensitivities, TinyPivotsNeitherUnderflowNorOverflow) {
  // diag(1e-5) of order 80 (determinant 1e-400) against its twin with one
  // entry 2e-5: the plain products underflow, the ratio is exactly 2.
  Block b(1, 1, 80);
  for (int r = 1; r <= 80; ++r) b.w.AJAC(r, b.ntot + r) = 1e-5;
  b.w.AJAC(1, 1) = 2e-5;
  b.run();
  EXPECT_EQ(b.RTE(1, 1, 2), -2.0);
  EXPECT_EQ(b.RTE(1, 2, 2), 0.0);
  // and the large side: diag(1e5)
  Block big(1, 1, 80);
  // The determinant would be 1e400, beyond the range of a double, while the ratio is just 5e4 /
  // 1e5 = 0.5.
  for (int r = 1; r <= 80; ++r) big.w.AJAC(r, big.ntot + r) = 1e5;
  big.w.AJAC(1, 2) = 5e4;
  big.run();
  EXPECT_EQ(big.RTE(1, 2, 2), -0.5);
}

}  // namespace
}  // namespace qwm::testing
