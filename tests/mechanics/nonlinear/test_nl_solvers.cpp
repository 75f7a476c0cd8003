// Solvers of the finite-strain system: the four solver codes against a dense
// reference on a small mesh in both orderings and dimensions, the band
// geometry, the row-indexed storage and its guards, the node-block
// preconditioner, and the limits and breakdowns of the two iterations.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/stop.hpp"
#include "solvers/nonlinear_solvers.hpp"
#include "test_support.hpp"

namespace qwm {
namespace {

// A system on an nx x nz mesh of quadrilaterals in degree-of-freedom
// neighbour storage (lists built as the Newton driver builds them), with a
// dense copy in the same numbering.  Capacities exceed the counts.
struct NlSystem {
  int NNP, NDIM, code, N, IHALFB = 0, MAXNP, MXJBD;
  IArr2 LRN1;
  IArr1 NLRN1;
  RArr2 C;
  RArr1 b;
  Eigen::MatrixXd dense;
  Eigen::VectorXd x;  // the exact solution, code numbering

  int num(int I, int c) const { return code == 4 ? NDIM * (I - 1) + c : (c - 1) * NNP + I; }
  static double coef(int I, int c, int J, int d) {
    if (I == J && c == d) return 12.0 + 0.5 * c;
    return 0.3 * std::sin(1.7 * I + 0.9 * J + 1.3 * c - 0.7 * d);
  }

  NlSystem(int nx, int nz, int ndim, int solver_code) : NDIM(ndim), code(solver_code) {
    NNP = (nx + 1) * (nz + 1);
    N = NDIM * NNP;
    MAXNP = NNP + 2;
    MXJBD = NDIM * 9 + 1;
    std::vector<std::vector<int>> elements;
    for (int j = 0; j < nz; ++j)
      for (int i = 0; i < nx; ++i) {
        const int n1 = j * (nx + 1) + i + 1;
        elements.push_back({n1, n1 + 1, n1 + nx + 2, n1 + nx + 1});
      }
    std::vector<std::vector<int>> lists(NNP + 1);
    for (int I = 1; I <= NNP; ++I)
      for (const auto& e : elements) {
        bool has = false;
        for (int q : e) has = has || q == I;
        if (!has) continue;
        for (int q : e) {
          bool seen = false;
          for (int p : lists[I]) seen = seen || p == q;
          if (!seen) lists[I].push_back(q);
          IHALFB = std::max(IHALFB, std::abs(q - I));
        }
      }
    const int rows = MAXNP * NDIM;
    LRN1 = IArr2(MXJBD, rows);
    NLRN1 = IArr1(rows);
    C = RArr2(rows, MXJBD);
    b = RArr1(rows);
    dense = Eigen::MatrixXd::Zero(N, N);
    for (int I = 1; I <= NNP; ++I) {
      const int len = static_cast<int>(lists[I].size());
      for (int c = 1; c <= NDIM; ++c) {
        const int r = num(I, c);
        NLRN1(r) = NDIM * len;
        for (int d = 1; d <= NDIM; ++d)
          for (int k = 1; k <= len; ++k) {
            const int J = lists[I][k - 1];
            LRN1((d - 1) * len + k, r) = num(J, d);
            C(r, (d - 1) * len + k) = coef(I, c, J, d);
            dense(r - 1, num(J, d) - 1) = coef(I, c, J, d);
          }
      }
    }
    x = Eigen::VectorXd(N);
    for (int k = 0; k < N; ++k) x(k) = std::cos(1.0 + k);
    const Eigen::VectorXd rhs = dense * x;
    for (int k = 1; k <= N; ++k) b(k) = rhs(k - 1);
  }
};

std::ostringstream sink;
std::istringstream no_input;

double rel_error(const RArr1& got, const Eigen::VectorXd& want) {
  double e = 0.0, m = 0.0;
  for (int k = 1; k <= want.size(); ++k) {
    e = std::max(e, std::abs(got(k) - want(k - 1)));
    m = std::max(m, std::abs(want(k - 1)));
  }
  return e / m;
}

// Runs solver code `code` on s; the solution comes back in RLD.
RArr1 solve(NlSystem& s, int NPITERG, Console& console, const RArr2* start = nullptr) {
  RArr1 RLD = s.b;
  RArr2 DSPLMT(s.MAXNP, s.NDIM);
  if (start != nullptr) DSPLMT = *start;
  const double tol = std::sqrt(std::numeric_limits<double>::epsilon());
  const int rows = s.MAXNP * s.NDIM;
  RArr1 SA(rows * s.MXJBD);
  IArr1 IJA(rows * s.MXJBD);
  switch (s.code) {
    case 1:
      DIRECT_SVR(1, s.NNP, rows, s.MXJBD, s.MXJBD, s.LRN1, s.NLRN1, s.IHALFB, s.NDIM, s.C, RLD,
                 console);
      break;
    case 2:
      BICGSTAB(2, s.C, RLD, DSPLMT, s.NNP, s.MAXNP, s.MXJBD, s.MXJBD, NPITERG, tol, s.LRN1, s.NLRN1,
               s.NDIM, SA, IJA);
      break;
    case 3: {
      RArr1 RI(rows), RO(rows), R(rows), V(rows), P(rows), S(rows), T(rows);
      for (int I = 1; I <= s.NNP; ++I)
        for (int c = 1; c <= s.NDIM; ++c) RI(s.num(I, c)) = DSPLMT(I, c);
      double TOL = tol;
      BICGSTG(s.MAXNP, s.MXJBD, NPITERG, s.N, s.C, RI, s.LRN1, s.NLRN1, s.MXJBD, s.NDIM, 0, 0, TOL,
              RO, R, V, P, S, T, RLD, console);
      EXPECT_EQ(TOL, 1.0e-12);
      break;
    }
    case 4:
      BICGSTAB_BLOCK(4, s.C, RLD, DSPLMT, s.NNP, s.MAXNP, s.MXJBD, s.MXJBD, NPITERG, tol, s.LRN1,
                     s.NLRN1, s.NDIM, SA, IJA);
      break;
  }
  return RLD;
}

TEST(NlSolvers, EveryCodeSolvesTheMeshSystemInItsOrdering) {
  for (int ndim : {2, 3})
    for (int code : {1, 2, 3, 4}) {
      SCOPED_TRACE("NDIM " + std::to_string(ndim) + " code " + std::to_string(code));
      NlSystem s(3, 2, ndim, code);
      const RArr2 C0 = s.C;
      Console console(sink, no_input);
      const RArr1 got = solve(s, 200, console);
      EXPECT_LT(rel_error(got, s.x), 1e-7);
      // Against an independent dense LU the direct solve is exact to rounding.
      if (code == 1) {
        const Eigen::VectorXd lu = s.dense.partialPivLu().solve(s.dense * s.x);
        EXPECT_LT(rel_error(got, lu), 1e-13);
      }
      for (int r = 1; r <= s.MAXNP * ndim; ++r)
        for (int k = 1; k <= s.MXJBD; ++k) ASSERT_EQ(C0(r, k), s.C(r, k));
      for (int r = s.N + 1; r <= s.MAXNP * ndim; ++r) EXPECT_EQ(got(r), 0.0);
    }
}

TEST(NlSolvers, DirectBandGeometryAndNodeOrderCopy) {
  struct Case {
    int ndim, ihalfb, m, IB, W;
  };
  for (const Case& c : {Case{2, 1, 4, 3, 7}, Case{3, 1, 6, 5, 16}, Case{2, 4, 10, 9, 19}}) {
    const DirectBand g = direct_band(c.ndim, c.ihalfb);
    EXPECT_EQ(g.m, c.m);
    EXPECT_EQ(g.IB, c.IB);
    EXPECT_EQ(g.W, c.W);
  }
  // Node order (code 4) solves directly too.
  NlSystem s(2, 2, 2, 4);
  RArr1 RLD = s.b;
  Console console(sink, no_input);
  DIRECT_SVR(4, s.NNP, s.MAXNP * 2, s.MXJBD, s.MXJBD, s.LRN1, s.NLRN1, s.IHALFB, 2, s.C, RLD,
             console);
  EXPECT_LT(rel_error(RLD, s.x), 1e-13);
}

TEST(NlSolvers, DirectSolveStopsOnBadCodeAndSingularSystem) {
  NlSystem s(1, 1, 2, 1);
  std::ostringstream out;
  Console console(out, no_input);
  RArr1 RLD = s.b;
  EXPECT_THROW(DIRECT_SVR(5, s.NNP, s.MAXNP * 2, s.MXJBD, s.MXJBD, s.LRN1, s.NLRN1, s.IHALFB, 2,
                          s.C, RLD, console),
               Stop);
  EXPECT_EQ(out.str(), "DIRECT SOLVER STOP\n");
  // A zero row: SOLVE meets a zero pivot and stops instead of dividing.
  for (int k = 1; k <= s.NLRN1(3); ++k) s.C(3, k) = 0.0;
  EXPECT_THROW(DIRECT_SVR(1, s.NNP, s.MAXNP * 2, s.MXJBD, s.MXJBD, s.LRN1, s.NLRN1, s.IHALFB, 2,
                          s.C, RLD, console),
               Stop);
}

// The start vector reaches every iterative code in its ordering: with no
// iteration allowed the start comes back (codes 2, 4: ITMAX -1; code 3:
// NPITERG 0, with the limit line).
TEST(NlSolvers, StartVectorComesBackWhenNoIterationRuns) {
  for (int ndim : {2, 3})
    for (int code : {2, 3, 4}) {
      SCOPED_TRACE("NDIM " + std::to_string(ndim) + " code " + std::to_string(code));
      NlSystem s(2, 1, ndim, code);
      RArr2 start(s.MAXNP, ndim);
      for (int I = 1; I <= s.NNP; ++I)
        for (int c = 1; c <= ndim; ++c) start(I, c) = 10 * I + c;
      std::ostringstream out;
      Console console(out, no_input);
      const RArr1 got = solve(s, code == 3 ? 0 : -1, console, &start);
      for (int I = 1; I <= s.NNP; ++I)
        for (int c = 1; c <= ndim; ++c) EXPECT_EQ(got(s.num(I, c)), 10 * I + c);
      EXPECT_EQ(out.str(), code == 3 ? " The number of iteration is exceeded.\n" : "");
    }
}

TEST(NlSolvers, BicgstgBreakdownOnExactStartReturnsTheStart) {
  NlSystem s(1, 1, 2, 1);
  const int rows = s.MAXNP * 2;
  RArr1 RI(rows), RO(rows), R(rows), V(rows), P(rows), S(rows), T(rows);
  for (int k = 1; k <= s.N; ++k) RI(k) = s.x(k - 1);
  // The right side computed by the storage itself, so the start residual is 0.
  RArr1 RLD(rows);
  for (int k = 1; k <= s.N; ++k) {
    double v = 0.0;
    for (int l = 1; l <= s.NLRN1(k); ++l) v += s.C(k, l) * RI(s.LRN1(l, k));
    RLD(k) = v;
  }
  const RArr1 start = RI;
  std::ostringstream out;
  Console console(out, no_input);
  double TOL = 1.0;
  BICGSTG(s.MAXNP, s.MXJBD, 10, s.N, s.C, RI, s.LRN1, s.NLRN1, s.MXJBD, 2, 1, 1, TOL, RO, R, V, P,
          S, T, RLD, console);
  for (int k = 1; k <= s.N; ++k) EXPECT_EQ(RLD(k), start(k));
  const std::string text = out.str();
  EXPECT_EQ(text.substr(0, text.find("warning")),
            "0\n         IT   ABS ERR     REs dmx   NO. OF NODES\n"
            "         --   --- ---     --- ---   --- -- -----\n ");
  // Free-form records: the count as I12, the residual line wrapped at 80.
  EXPECT_NE(text.find(" warning r(i)\n it=           1\n r"), std::string::npos);
  EXPECT_EQ(text.find("exceeded"), std::string::npos);
}

TEST(NlSparseStorage, ThresholdOrderCapacityAndTranspose) {
  // Row 1 lists 3 before 2; a coefficient equal to the threshold is kept,
  // one just below dropped, a zero diagonal stored.
  const double t = 0.5;
  RArr2 A(3, 3);
  IArr2 LRN(3, 3);
  IArr1 NLRN(3);
  const int cols[3][3] = {{1, 3, 2}, {2, 1, 3}, {3, 1, 2}};
  const double vals[3][3] = {
      {4.0, 0.5, std::nextafter(0.5, 0.0)}, {0.0, 2.0, -3.0}, {5.0, 1.0, 7.0}};
  for (int r = 1; r <= 3; ++r) {
    NLRN(r) = 3;
    for (int k = 1; k <= 3; ++k) {
      LRN(k, r) = cols[r - 1][k - 1];
      A(r, k) = vals[r - 1][k - 1];
    }
  }
  // 5 off-diagonals kept: capacity n + 1 + 5 = 9 fits, 8 does not, 3 < n + 1.
  RArr1 SA(12);
  IArr1 IJA(12);
  SPRSIN(3, 3, t, 9, LRN, NLRN, 3, 3, 1, A, SA, IJA);
  const std::vector<int> ija{5, 6, 8, 10, 3, 1, 3, 1, 2};
  const std::vector<double> sa{4.0, 0.0, 5.0, 0.0, 0.5, 2.0, -3.0, 1.0, 7.0};
  for (int k = 1; k <= 9; ++k) {
    EXPECT_EQ(IJA(k), ija[k - 1]) << k;
    if (k != 4) {
      EXPECT_EQ(SA(k), sa[k - 1]) << k;
    }
  }
  for (int nmax : {8, 3}) {
    try {
      SPRSIN(3, 3, t, nmax, LRN, NLRN, 3, 3, 1, A, SA, IJA);
      ADD_FAILURE() << nmax;
    } catch (const Stop& e) {
      EXPECT_EQ(std::string(e.what()).rfind("nmax too small in sprsin", 0), 0u) << e.what();
    }
  }
  SPRSIN(3, 3, t, 9, LRN, NLRN, 3, 3, 1, A, SA, IJA);
  RArr1 x(3), y(3), yt(3);
  x(1) = 1.0;
  x(2) = -2.0;
  x(3) = 0.25;
  DSPRSAX(SA, IJA, x, y, 3);
  DSPRSTX(SA, IJA, x, yt, 3);
  // Dense kept matrix: [[4, 0, 0.5], [2, 0, -3], [1, 7, 5]].
  EXPECT_EQ(y(1), 4.125);
  EXPECT_EQ(y(2), 1.25);
  EXPECT_EQ(y(3), -11.75);
  EXPECT_EQ(yt(1), 4.0 - 4.0 + 0.25);
  EXPECT_EQ(yt(2), 1.75);
  EXPECT_EQ(yt(3), 0.5 + 6.0 + 1.25);
  // Storage for another n, or pointers leaving the storage, stop by name.
  RArr1 y4(4);
  EXPECT_THROW(DSPRSAX(SA, IJA, y4, y4, 4), Stop);
  EXPECT_THROW(DSPRSTX(SA, IJA, y4, y4, 4), Stop);
  IJA(4) = 40;
  EXPECT_THROW(DSPRSAX(SA, IJA, x, y, 3), Stop);
  IJA(4) = 10;
  IJA(9) = 4;
  EXPECT_THROW(DSPRSTX(SA, IJA, x, y, 3), Stop);
}

TEST(NlBlockPreconditioner, BlocksInBothModes) {
  struct Case {
    int ndim;
    std::vector<double> block;  // row by row
    std::vector<double> r, mode1, mode2;
  };
  const std::vector<Case> cases{
      {2, {4, 1, 2, 3}, {5, 5}, {1, 1}, {0.5, 1.5}},
      {3, {2, 1, 0, 0, 1, 0, 0, 0, 1}, {1, 1, 1}, {0, 1, 1}, {0.5, 0.5, 1}},
      {3, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {3, -2, 7}, {3, -2, 7}, {3, -2, 7}},
  };
  for (const Case& c : cases) {
    const int d = c.ndim;
    // Two nodes; node 2 has the same block, and a coupling to node 1 that
    // must not count.  Lists in blocks by component: node 1 then node 2.
    const int n = 2 * d;
    RArr2 AH(n, 2 * d);
    IArr2 LRN1(2 * d, n);
    IArr1 NLRN1(n);
    for (int I = 1; I <= 2; ++I)
      for (int a = 1; a <= d; ++a) {
        const int u = d * (I - 1) + a;
        NLRN1(u) = 2 * d;
        for (int bb = 1; bb <= d; ++bb)
          for (int k = 1; k <= 2; ++k) {
            const int J = k == 1 ? I : 3 - I;
            const int slot = (bb - 1) * 2 + k;
            LRN1(slot, u) = d * (J - 1) + bb;
            AH(u, slot) = J == I ? c.block[(a - 1) * d + bb - 1] : 99.0;
          }
      }
    for (int mode : {1, 2}) {
      RArr1 rr(n), zz(n);
      for (int j = 1; j <= n; ++j) rr(j) = c.r[(j - 1) % d];
      BLOCK_PRECZ(AH, n, 2 * d, 2, 2, 2 * d, d, rr, zz, NLRN1, LRN1, mode);
      BLOCK_PRECZ(AH, n, 2 * d, 2, 2, 2 * d, d, rr, rr, NLRN1, LRN1, mode);  // in place
      const auto& want = mode == 1 ? c.mode1 : c.mode2;
      for (int j = 1; j <= n; ++j) {
        EXPECT_NEAR(zz(j), want[(j - 1) % d], 1e-15) << d << " " << mode << " " << j;
        EXPECT_EQ(rr(j), zz(j));
      }
    }
  }
}

TEST(NlBcg, PassLimitsZeroStartResidualAndGuards) {
  NlSystem s(2, 1, 2, 2);
  const int rows = s.MAXNP * 2;
  RArr1 SA(rows * s.MXJBD);
  IArr1 IJA(rows * s.MXJBD);
  SPRSIN(s.N, s.MXJBD, 0.0, static_cast<int>(SA.extent(1)), s.LRN1, s.NLRN1, s.MXJBD, s.MAXNP, 2,
         s.C, SA, IJA);
  struct Case {
    int itmax, iter;
  };
  for (const Case& c : {Case{-1, 0}, Case{0, 1}, Case{3, 4}}) {
    RArr1 X(s.N);
    int ITER = -5;
    double ERR = 42.0;
    LINBCG(s.N, s.b, X, 1, 0.0, c.itmax, ITER, ERR, SA, IJA);
    EXPECT_EQ(ITER, c.iter);
    if (c.iter == 0) {
      EXPECT_EQ(ERR, 42.0);
      EXPECT_EQ(X(1), 0.0);
    } else {
      EXPECT_LT(ERR, 1.0);
    }
  }
  // The exact solution as start: nothing to do, X comes back unchanged.
  for (int code : {2, 4}) {
    NlSystem t(2, 1, 2, code);
    RArr1 TA(rows * t.MXJBD);
    IArr1 TJ(rows * t.MXJBD);
    SPRSIN(t.N, t.MXJBD, 0.0, static_cast<int>(TA.extent(1)), t.LRN1, t.NLRN1, t.MXJBD, t.MAXNP, 2,
           t.C, TA, TJ);
    RArr1 X(t.N), B(t.N);
    for (int k = 1; k <= t.N; ++k) X(k) = 0.5 * k;
    DSPRSAX(TA, TJ, X, B, t.N);
    const RArr1 X0 = X;
    int ITER = -1;
    double ERR = 7.0;
    if (code == 4)
      LINBCG_BLOCKWISE(t.N, B, X, 2, 1e-10, 10, ITER, t.MAXNP, t.MXJBD, t.MXJBD, t.NNP, 2, t.C,
                       t.NLRN1, t.LRN1, ERR, TA, TJ);
    else
      LINBCG(t.N, B, X, 4, 1e-10, 10, ITER, ERR, TA, TJ);
    EXPECT_EQ(ITER, 0);
    EXPECT_EQ(ERR, 7.0);
    for (int k = 1; k <= t.N; ++k) EXPECT_EQ(X(k), X0(k));
  }
  RArr1 X(s.N);
  int ITER = 0;
  double ERR = 0.0;
  EXPECT_THROW(LINBCG(s.N, s.b, X, 5, 1e-10, 10, ITER, ERR, SA, IJA), Stop);
  SA(3) = 0.0;  // a zero diagonal
  EXPECT_THROW(LINBCG(s.N, s.b, X, 4, 1e-10, 10, ITER, ERR, SA, IJA), Stop);
  RArr1 out(s.N);
  EXPECT_THROW(ASOLVE(s.N, s.b, out, SA, IJA), Stop);
}


// One node with two unknowns and the full 2 x 2 coupling A, in neighbour
// storage and in sparse form.
struct TwoByTwo {
  IArr2 LRN1{2, 2};
  IArr1 NLRN1{2};
  RArr2 C{2, 2};
  RArr1 SA{8};
  IArr1 IJA{8};
  explicit TwoByTwo(const double (&A)[2][2]) {
    for (int r = 1; r <= 2; ++r) {
      NLRN1(r) = 2;
      for (int k = 1; k <= 2; ++k) {
        LRN1(k, r) = k;
        C(r, k) = A[r - 1][k - 1];
      }
    }
    SPRSIN(2, 2, 0.0, 8, LRN1, NLRN1, 2, 1, 2, C, SA, IJA);
  }
};

// Breakdowns of the biconjugate gradients: sigma = 0 in the first pass
// (r = (0.5, 0.5) against diag(1, -1)), rho = 0 found in the second (the
// first pass moves nothing); both keep the last iterate, the start here,
// where a division by zero would leave no number.
TEST(NlBcg, BreakdownsKeepTheLastIterate) {
  struct Case {
    const char* name;
    double A[2][2];
    double b[2], x0[2];
    int iter;
  } cases[] = {
      {"sigma = 0", {{1, 0}, {0, -1}}, {1.0, 1.0}, {0.5, -0.5}, 1},
      {"rho = 0", {{1, 0.5}, {0, -1}}, {1.5, 1.0}, {0.5, 0.0}, 2},
  };
  for (const Case& k : cases) {
    TwoByTwo t(k.A);
    RArr1 B(2), X(2);
    for (int i = 1; i <= 2; ++i) {
      B(i) = k.b[i - 1];
      X(i) = k.x0[i - 1];
    }
    int ITER = 0;
    double ERR = 0.0;
    LINBCG(2, B, X, 1, 1e-12, 10, ITER, ERR, t.SA, t.IJA);
    EXPECT_EQ(X(1), k.x0[0]) << k.name;
    EXPECT_EQ(X(2), k.x0[1]) << k.name;
    EXPECT_EQ(ITER, k.iter) << k.name;
  }
}

TEST(NlBcg, SingularNodeBlockStops) {
  TwoByTwo t({{1, 2}, {2, 4}});
  RArr1 B(2), X(2);
  B(1) = 1.0;
  int ITER = 0;
  double ERR = 0.0;
  const std::string text = testing::stop_of([&] {
                             LINBCG_BLOCKWISE(2, B, X, 2, 1e-10, 10, ITER, 1, 2, 2, 1, 2, t.C,
                                              t.NLRN1, t.LRN1, ERR, t.SA, t.IJA);
                           }).message();
  EXPECT_NE(text.find("LINBCG_BLOCKWISE: SINGULAR BLOCK OF NODE       1 COMPONENT 1"),
            std::string::npos)
      << text;
}

// t.s = 0 with t.t != 0 (A with skew part, s = (0, 1)): the omega breakdown
// ends with the step along P, no division by zero.
TEST(NlSolvers, BicgstgOmegaBreakdownWithZeroTs) {
  TwoByTwo t({{1, 1}, {-1, 0}});
  RArr1 RI(2), RO(2), R(2), V(2), P(2), S(2), T(2), RLD(2);
  RLD(1) = 1.0;
  std::ostringstream out;
  Console console(out, no_input);
  double TOL = 0.0;
  BICGSTG(1, 2, 10, 2, t.C, RI, t.LRN1, t.NLRN1, 2, 2, 0, 0, TOL, RO, R, V, P, S, T, RLD, console);
  EXPECT_EQ(RLD(1), 1.0);
  EXPECT_EQ(RLD(2), 0.0);
  EXPECT_NE(out.str().find("WARNING IN BICGST"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("OMEGA="), std::string::npos) << out.str();
}

}  // namespace
}  // namespace qwm
