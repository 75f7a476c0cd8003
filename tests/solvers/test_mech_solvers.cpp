// The iterative solvers of the geomechanics: row-indexed sparse form,
// products, norms, node-block preconditioner, the BCG iteration's records,
// limits and guards, and BiCGSTAB's warn-and-go-on policy.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <string>
#include <vector>

#include "core/stop.hpp"
#include "solver_fixture.hpp"
#include "solvers/mech_solvers.hpp"

namespace qwm {
namespace {

using testing::RecordedEvents;

// A system in per-unknown slot storage from dense rows: slot k of row r
// holds (column, value).
struct Slots {
  RArr2 A;
  IArr2 LRN;
  IArr1 NLRN;
  Slots(const std::vector<std::vector<std::pair<int, double>>>& rows, int cap = 4)
      : A(static_cast<int>(rows.size()), cap), LRN(cap, static_cast<int>(rows.size())),
        NLRN(static_cast<int>(rows.size())) {
    for (int r = 1; r <= static_cast<int>(rows.size()); ++r) {
      NLRN(r) = static_cast<int>(rows[r - 1].size());
      for (int k = 1; k <= NLRN(r); ++k) {
        LRN(k, r) = rows[r - 1][k - 1].first;
        A(r, k) = rows[r - 1][k - 1].second;
      }
    }
  }
};

TEST(MechSparseForm, ConversionKeepsSlotOrderAndDropsSmallCoefficients) {
  Slots s({{{1, 4}, {2, 1}, {3, 0}}, {{1, 2}, {2, 5}}, {{3, 6}, {2, 3}, {1, 7}}});
  RArr1 SA(9);
  IArr1 IJA(9);
  SPRSIN_LINRT(3, s.A, 1e-8, 9, s.LRN, s.NLRN, SA, IJA);
  const double sa[] = {4, 5, 6, 0, 1, 2, 3, 7};
  const int ija[] = {5, 6, 7, 9, 2, 1, 2, 1};
  for (int k = 1; k <= 8; ++k) {
    if (k != 4) {
      EXPECT_EQ(SA(k), sa[k - 1]) << k;
    }
    EXPECT_EQ(IJA(k), ija[k - 1]) << k;
  }
  // Threshold: equal is stored, just below is not; a zero diagonal is kept.
  Slots t({{{1, 0.0}, {2, 0.5}}, {{2, 1.0}, {1, std::nextafter(0.5, 0.0)}}});
  RArr1 SB(6);
  IArr1 IJB(6);
  SPRSIN_LINRT(2, t.A, 0.5, 6, t.LRN, t.NLRN, SB, IJB);
  EXPECT_EQ(SB(1), 0.0);
  EXPECT_EQ(IJB(2), 5);  // row 1 keeps one place
  EXPECT_EQ(IJB(3), 5);  // row 2 keeps none
  // Too little room stops instead of writing past the end.
  RArr1 SC(4);
  IArr1 IJC(4);
  EXPECT_THROW(SPRSIN_LINRT(3, s.A, 1e-8, 4, s.LRN, s.NLRN, SC, IJC), Stop);
}

TEST(MechSparseForm, ProductsAndNorms) {
  // Nonsymmetric, row 2 with its diagonal only.
  Slots s({{{1, 2}, {3, -1}}, {{2, 3}}, {{1, 4}, {2, 5}, {3, 6}}});
  RArr1 SA(10);
  IArr1 IJA(10);
  SPRSIN_LINRT(3, s.A, 0.0, 10, s.LRN, s.NLRN, SA, IJA);
  RArr1 x(3), y(3);
  x(1) = 1;
  x(2) = -2;
  x(3) = 0.5;
  DSPRSAX_LINRT(SA, IJA, x, y, 3);
  EXPECT_EQ(y(1), 2 - 0.5);
  EXPECT_EQ(y(2), -6);
  EXPECT_EQ(y(3), 4 - 10 + 3);
  DSPRSTX_LINRT(SA, IJA, x, y, 3);
  EXPECT_EQ(y(1), 2 + 4 * 0.5);
  EXPECT_EQ(y(2), -6 + 5 * 0.5);
  EXPECT_EQ(y(3), -1 + 3);
  IJA(1) = 4;
  EXPECT_THROW(DSPRSAX_LINRT(SA, IJA, x, y, 3), Stop);
  EXPECT_THROW(DSPRSTX_LINRT(SA, IJA, x, y, 3), Stop);
  RArr1 v(2);
  v(1) = 3;
  v(2) = -4;
  EXPECT_EQ(SNRM_LINRT(2, v, 3), 5.0);
  EXPECT_EQ(SNRM_LINRT(2, v, 4), 4.0);
}

TEST(MechSparseForm, NodeBlockPreconditionerAndItsTranspose) {
  // One node, interleaved rows (4, 1) and (2, 3).
  Slots s({{{1, 4}, {2, 1}}, {{1, 2}, {2, 3}}});
  RArr1 in(2), out(2);
  in(1) = 1;
  BLOCK_PRECZ_LINR(s.A, 1, s.LRN, s.NLRN, in, out, 1);
  EXPECT_NEAR(out(1), 0.3, 1e-15);
  EXPECT_NEAR(out(2), -0.2, 1e-15);
  BLOCK_PRECZ_LINR(s.A, 1, s.LRN, s.NLRN, in, out, 2);
  EXPECT_NEAR(out(1), 0.3, 1e-15);
  EXPECT_NEAR(out(2), -0.1, 1e-15);
  // In place.
  BLOCK_PRECZ_LINR(s.A, 1, s.LRN, s.NLRN, in, in, 1);
  EXPECT_NEAR(in(2), -0.2, 1e-15);
}

// A tridiagonal nonsymmetric system of n unknowns.
Slots tridiagonal(int n) {
  std::vector<std::vector<std::pair<int, double>>> rows(n);
  for (int i = 1; i <= n; ++i) {
    if (i > 1) rows[i - 1].push_back({i - 1, -1.0});
    rows[i - 1].push_back({i, 4.0});
    if (i < n) rows[i - 1].push_back({i + 1, -1.5});
  }
  return Slots(rows);
}

struct BcgRun {
  RecordedEvents rec;
  std::ostringstream out;
  std::istringstream in;
  Io io{out, in};
  BcgResult res;
  RArr1 X;
  BcgResult run(Slots& s, const RArr1& B, int limit, double tol, int ITOL = 4) {
    const int n = static_cast<int>(B.extent(1));
    RArr1 SA(n * 4 + 2);
    IArr1 IJA(n * 4 + 2);
    SPRSIN_LINRT(n, s.A, 0.0, n * 4 + 2, s.LRN, s.NLRN, SA, IJA);
    X.allocate(n);
    BcgSettings st;
    st.ITOL = ITOL;
    st.limit = limit;
    st.tol = tol;
    res = LINBCG(st, n, B, X, SA, IJA, s.A, s.LRN, s.NLRN, mech_block_names(n / 2), io.console,
                 nullptr, rec);
    return res;
  }
};

TEST(MechBcg, RecordsLimitsAndGuards) {
  {  // A diagonal system converges in iteration 1: one record, 99 with 1.
    Slots s({{{1, 2.0}}, {{2, 4.0}}});
    RArr1 B(2);
    B(1) = 2;
    B(2) = 8;
    BcgRun r;
    r.run(s, B, 10, 1e-8);
    ASSERT_EQ(r.rec.calls.size(), 1u);
    EXPECT_EQ(std::get<0>(r.rec.calls[0]), kMtrxEnd);
    EXPECT_EQ(std::get<1>(r.rec.calls[0]), 1);
    EXPECT_EQ(r.X(1), 1.0);
    EXPECT_EQ(r.X(2), 2.0);
  }
  {  // An unreachable tolerance: limit + 1 iterations, records 1, 3, 4, ...,
     // and a warning naming the count; the last iterate is kept.
    Slots s = tridiagonal(12);
    RArr1 B(12);
    for (int i = 1; i <= 12; ++i) B(i) = i;
    for (int limit : {0, 5}) {
      BcgRun r;
      r.run(s, B, limit, -1.0);
      EXPECT_EQ(r.res.iterations, limit + 1);
      std::vector<int> numbers;
      for (auto& c : r.rec.calls) numbers.push_back(std::get<1>(c));
      std::vector<int> want;
      for (int k = 2; k <= limit + 1; ++k) want.push_back(k == 2 ? 1 : k);
      want.push_back(limit + 1);
      EXPECT_EQ(numbers, want) << "limit " << limit;
      EXPECT_NE(r.out.str().find("NO CONVERGENCE IN"), std::string::npos);
    }
  }
  {  // Zero right side: x = 0, record 99 with 0.
    Slots s = tridiagonal(4);
    RArr1 B(4);
    BcgRun r;
    r.run(s, B, 10, 1e-8);
    ASSERT_EQ(r.rec.calls.size(), 1u);
    EXPECT_EQ(r.rec.calls[0], std::make_tuple(kMtrxEnd, 0, 0.0));
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(r.X(i), 0.0);
  }
  {  // A zero diagonal stops naming node and component (component blocks).
    Slots s({{{1, 1.0}}, {{2, 1.0}}, {{3, 0.0}, {1, 1.0}}, {{4, 1.0}}});
    RArr1 B(4);
    B(1) = 1;
    BcgRun r;
    try {
      r.run(s, B, 10, 1e-8);
      ADD_FAILURE() << "no stop";
    } catch (const Stop& e) {
      EXPECT_NE(e.message().find("NODE       1 COMPONENT 2"), std::string::npos) << e.message();
    }
  }
}

// Four nodes, interleaved rows, with nonsymmetric 2 x 2 node blocks and
// nonsymmetric coupling between neighbouring nodes.
Slots nonsymmetric_node_blocks() {
  const int nodes = 4;
  std::vector<std::vector<std::pair<int, double>>> rows(2 * nodes);
  for (int b = 1; b <= nodes; ++b) {
    const int u = 2 * b - 1, w = 2 * b;
    auto& ru = rows[u - 1];
    auto& rw = rows[w - 1];
    ru.push_back({u, 6.0 + b});
    ru.push_back({w, 1.0 + 0.5 * b});
    rw.push_back({u, -2.0 + 0.3 * b});
    rw.push_back({w, 5.0 + b});
    if (b < nodes) {
      ru.push_back({u + 2, -1.0});
      ru.push_back({w + 2, 0.4});
      rw.push_back({u + 2, 0.7});
    }
    if (b > 1) {
      ru.push_back({u - 2, -1.5});
      rw.push_back({w - 2, -0.8});
    }
  }
  return Slots(rows, 6);
}

// BCG with ITOL 1 written out on the uncached node-block preconditioner
// (BLOCK_PRECZ_LINR, flag 2 for the transposed system): `iterations` steps.
RArr1 bcg_on_block_precz(Slots& s, const RArr1& SA, const IArr1& IJA, const RArr1& B,
                         int iterations) {
  const int n = static_cast<int>(B.extent(1));
  RArr1 X(n), R(n), RR(n), Z(n), ZZ(n), P(n), PP(n);
  for (int j = 1; j <= n; ++j) R(j) = RR(j) = B(j);
  BLOCK_PRECZ_LINR(s.A, n / 2, s.LRN, s.NLRN, R, Z, 1);
  double bkden = 0.0;
  for (int k = 1; k <= iterations; ++k) {
    BLOCK_PRECZ_LINR(s.A, n / 2, s.LRN, s.NLRN, RR, ZZ, 2);
    double bk = 0.0;
    for (int j = 1; j <= n; ++j) bk += Z(j) * RR(j);
    for (int j = 1; j <= n; ++j) {
      P(j) = k == 1 ? Z(j) : bk / bkden * P(j) + Z(j);
      PP(j) = k == 1 ? ZZ(j) : bk / bkden * PP(j) + ZZ(j);
    }
    bkden = bk;
    DSPRSAX_LINRT(SA, IJA, P, Z, n);
    double akden = 0.0;
    for (int j = 1; j <= n; ++j) akden += Z(j) * PP(j);
    const double ak = bk / akden;
    DSPRSTX_LINRT(SA, IJA, PP, ZZ, n);
    for (int j = 1; j <= n; ++j) {
      X(j) += ak * P(j);
      R(j) -= ak * Z(j);
      RR(j) -= ak * ZZ(j);
    }
    BLOCK_PRECZ_LINR(s.A, n / 2, s.LRN, s.NLRN, R, Z, 1);
  }
  return X;
}

TEST(MechBcg, NodeBlocksOnANonsymmetricSystem) {
  Slots s = nonsymmetric_node_blocks();
  const int n = 8;
  RArr1 B(n), SA(n * 6 + 2);
  IArr1 IJA(n * 6 + 2);
  for (int i = 1; i <= n; ++i) B(i) = 1.0 + 0.25 * i * (i % 3 == 0 ? -1 : 1);
  SPRSIN_LINRT(n, s.A, 0.0, n * 6 + 2, s.LRN, s.NLRN, SA, IJA);
  Eigen::MatrixXd dense = Eigen::MatrixXd::Zero(n, n);
  Eigen::VectorXd b(n);
  for (int r = 1; r <= n; ++r) {
    b(r - 1) = B(r);
    for (int k = 1; k <= s.NLRN(r); ++k) dense(r - 1, s.LRN(k, r) - 1) = s.A(r, k);
  }
  ASSERT_GT((dense - dense.transpose()).cwiseAbs().maxCoeff(), 0.5);
  const Eigen::VectorXd exact = dense.partialPivLu().solve(b);
  auto run = [&](int limit, double tol) {
    BcgRun r;
    r.X.allocate(n);
    BcgSettings st;
    st.ITOL = 1;
    st.limit = limit;
    st.tol = tol;
    st.block = true;
    r.res = LINBCG(st, n, B, r.X, SA, IJA, s.A, s.LRN, s.NLRN, mech_interleaved_names(),
                   r.io.console, nullptr, r.rec);
    std::vector<double> x(n);
    for (int i = 1; i <= n; ++i) x[i - 1] = r.X(i);
    return std::make_pair(r.res, x);
  };
  // Each iterate follows the iteration on the uncached blocks; from the
  // second on it depends on the transposed blocks of flag 2.
  for (int k = 1; k <= n; ++k) {
    const auto [res, x] = run(k - 1, -1.0);
    ASSERT_EQ(res.iterations, k);
    const RArr1 ref = bcg_on_block_precz(s, SA, IJA, B, k);
    for (int i = 1; i <= n; ++i)
      EXPECT_NEAR(x[i - 1], ref(i), 1e-13 * std::abs(ref(i)) + 1e-15)
          << "iteration " << k << " unknown " << i;
  }
  // Converged: the dense solution, within n iterations (finite termination
  // holds only with the true transposed preconditioner).
  const auto [res, x] = run(100, 1e-13);
  EXPECT_TRUE(res.converged);
  EXPECT_LE(res.iterations, n);
  for (int i = 1; i <= n; ++i) EXPECT_NEAR(x[i - 1], exact(i - 1), 1e-11 * exact.norm()) << i;
}

TEST(MechBicgstab, WarnsAtTheLimitAndGoesOn) {
  Slots s = tridiagonal(10);
  for (int limit : {1, 3, 100}) {
    RArr1 RLD(10);
    for (int i = 1; i <= 10; ++i) RLD(i) = 1.0;
    MechIterativeSolve ms{3, 5, limit, 1e-8, 40};
    RecordedEvents rec;
    std::ostringstream out;
    std::istringstream in;
    Io io(out, in);
    NodeMatrix A(static_cast<int>(s.A.extent(1)), static_cast<int>(s.A.extent(2)));
    for (int r = 1; r <= s.A.extent(1); ++r)
      for (int k = 1; k <= s.A.extent(2); ++k) A(r, k) = s.A(r, k);
    mech_iterative_solve(ms, A, s.LRN, s.NLRN, RLD, io.console, nullptr, rec);
    const int end = std::get<1>(rec.calls.back());
    const bool warned = out.str().find("THE NUMBER OF ITERATION IS EXCEEDED.") != std::string::npos;
    EXPECT_EQ(warned, end >= limit) << "limit " << limit << " end " << end;
    if (limit == 100) {
      EXPECT_FALSE(warned);
      // A x = 1 is met.
      for (int i = 1; i <= 10; ++i) {
        double ax = 4.0 * RLD(i);
        if (i > 1) ax -= RLD(i - 1);
        if (i < 10) ax -= 1.5 * RLD(i + 1);
        EXPECT_NEAR(ax, 1.0, 1e-10);
      }
    }
  }
}

}  // namespace
}  // namespace qwm
