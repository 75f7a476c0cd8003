// The conjugate-gradient solvers: PPCG (polynomial), SSORCG (SSOR) and ILUCG
// (incomplete LU, Craig's method).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstring>
#include <limits>
#include <random>
#include <memory>
#include <set>
#include <vector>
#include <sstream>

#include "core/stop.hpp"
#include "solver_fixture.hpp"
#include "solvers/cg_core.hpp"
#include "solvers/dot.hpp"
#include "solvers/iterative.hpp"
#include "test_support.hpp"

namespace qwm {
namespace {

using qwm::testing::stop_of;

using namespace qwm::testing;

const std::string kHead =
    "    IT NCVEQ      ABSERR      RELERR   XK(NCVEQ)   RK(NCVEQ)         EPS\n"
    "    -- ----- ----------- ----------- ----------- ----------- -----------\n";

enum class Cg { PPCG, SSORCG, ILUCG };
const char* name(Cg c) { return c == Cg::PPCG ? "PPCG" : c == Cg::SSORCG ? "SSORCG" : "ILUCG"; }

struct CgRun {
  RArr1 X, B;
  NodeMatrix AA;
  double ENORMP = 0.0;
  std::string printout;
};

struct CgOptions {
  double eps = 1e-12, epsg = 1e-8;
  int id = 2, print1 = 0, print2 = 0;
  int KNORMP = 1;
  double ENORMP = 0.0;
  double omega = 1.2;
};

CgRun run_cg(Cg which, const NodeSystem& s, const RArr1& b, const RArr1& start,
             const CgOptions& o = {}) {
  const int M = s.MAXNP;
  CgRun r{RArr1(M), b, NodeMatrix(M, s.MXJBD), o.ENORMP, {}};
  RArr1 SK(M), RK(M), ZK = start, PK(M), UD(M);
  IArr1 IL(M);
  Printout p;
  const int njbd = s.lists.NJBD;
  switch (which) {
    case Cg::PPCG:
      PPCG(s.C, b, s.lists.LRN, o.KNORMP, r.ENORMP, o.eps, o.epsg, o.print1, o.print2, njbd, s.n,
           o.id, SK, RK, ZK, PK, r.X, p.unit);
      break;
    case Cg::SSORCG:
      SSORCG(s.C, b, s.lists.LRN, o.omega, o.eps, o.epsg, o.print1, o.print2, njbd, s.n, o.id, SK,
             RK, ZK, PK, UD, r.X, p.unit);
      break;
    case Cg::ILUCG:
      // Work vectors hold garbage on entry: it must not matter.
      for (int i = 1; i <= s.n; ++i) SK(i) = RK(i) = ZK(i) = PK(i) = r.X(i) = 7.0 * i;
      ILUCG(s.C, r.B, s.lists.LRN, s.lists.ND, s.lists.NLRN, o.eps, o.epsg, o.print1, o.print2,
            njbd, s.n, o.id, SK, RK, ZK, PK, r.AA, IL, r.X, p.unit);
      break;
  }
  r.printout = p.text();
  return r;
}

TEST(ConjugateGradients, ConvergeOnMeshMatrices) {
  for (Cg cg : {Cg::PPCG, Cg::SSORCG, Cg::ILUCG})
    for (Shape shape : {Shape::quad, Shape::tri})
      for (Kind kind : {Kind::diffusion, Kind::advection_diffusion, Kind::mass_dominated})
        for (int id : {1, 2}) {
          // CG proper needs a symmetric matrix; ILUCG works on the normal
          // equations and also takes the non-symmetric one.
          if (kind == Kind::advection_diffusion && cg != Cg::ILUCG) continue;
          SCOPED_TRACE(std::string(name(cg)) + " " + name(shape) + " " + name(kind) +
                       " ID=" + std::to_string(id));
          RArr1 sol[2];
          for (bool sorted : {false, true}) {
            if (cg == Cg::ILUCG && !sorted) continue;
            NodeSystem s = node_system(shape, kind, sorted);
            CgOptions o;
            o.id = id;
            o.eps = 1e-10;
            CgRun r = run_cg(cg, s, to_arr(s.b, s.MAXNP), RArr1(s.MAXNP), o);
            EXPECT_LT(max_diff(r.X, s.x), 1e-8);
            EXPECT_EQ(r.printout, "");
            if (cg == Cg::ILUCG) {
              for (int i = 1; i <= s.n; ++i) EXPECT_EQ(r.B(i), r.X(i));
            }
            sol[sorted] = r.X;
          }
          if (cg != Cg::ILUCG) {
            Eigen::VectorXd v(sol[0].extent(1));
            for (int i = 0; i < v.size(); ++i) v(i) = sol[0](i + 1);
            EXPECT_LT(max_diff(sol[1], v), 1e-10);
          }
        }
}

TEST(Ppcg, NormEstimateAndPolynomial) {
  NodeSystem s = node_system(Shape::quad, Kind::mass_dominated, false);
  double rowmax = 0.0;
  for (int i = 1; i <= s.n; ++i) rowmax = std::max(rowmax, s.A.row(i - 1).cwiseAbs().sum());
  // KNORMP != 0 writes the largest absolute row sum back ...
  CgRun a = run_cg(Cg::PPCG, s, to_arr(s.b, s.MAXNP), RArr1(s.MAXNP));
  EXPECT_NEAR(a.ENORMP, rowmax, 1e-12 * rowmax);
  // ... and KNORMP = 0 with that estimate runs the identical iteration.
  CgOptions o;
  o.KNORMP = 0;
  o.ENORMP = a.ENORMP;
  CgRun b = run_cg(Cg::PPCG, s, to_arr(s.b, s.MAXNP), RArr1(s.MAXNP), o);
  EXPECT_EQ(b.ENORMP, a.ENORMP);
  for (int i = 1; i <= s.n; ++i) EXPECT_EQ(a.X(i), b.X(i));

  // POLYP against the polynomial formed by Eigen; with e = 0 it is A^3 v
  // exactly on an integer matrix.
  NodeSystem t = node_system(Shape::tri, Kind::diffusion, false);
  for (int i = 1; i <= t.n; ++i)
    for (int k = 1; k <= t.lists.NLRN(i); ++k) {
      const int j = t.lists.LRN(k, i);
      t.C(i, k) = t.A(i - 1, j - 1) = i == j ? 4.0 : -((i + j) % 3);
    }
  const Eigen::MatrixXd A = t.A.leftCols(t.n).topRows(t.n);
  const Eigen::VectorXd v = manufactured(t.n).array().round();
  for (double e : {0.0, 3.5}) {
    RArr1 ZK(t.MAXNP), SK(t.MAXNP);
    double enorm = e;
    POLYP(t.C, to_arr(v, t.MAXNP), t.lists.LRN, 0, enorm, t.lists.NJBD, t.n, ZK, SK);
    const Eigen::MatrixXd I = Eigen::MatrixXd::Identity(t.n, t.n);
    const Eigen::VectorXd ref =
        (A * A * A - 2.25 * e * A * A + 1.6875 * e * e * A - 0.46875 * e * e * e * I) * v;
    EXPECT_LE(max_diff(SK, ref), e == 0.0 ? 0.0 : 1e-9 * ref.cwiseAbs().maxCoeff()) << e;
    EXPECT_EQ(enorm, e);
  }
}

// One equation 1 x = 1 from x0 = 0.5: the start step makes the change 0.5
// and leaves no residual.  The change test is strict.
// The polynomial formed in one sweep (each product a few rows behind the one
// it reads) against the three products formed one after the other, bit for
// bit, on lists of small and large reach, on odd and even row counts, with
// empty slots, and with lists naming nodes beyond N (whose values the sweep
// must not stand in for).
TEST(Ppcg, PolynomialSweepIsTheThreeProductsBitForBit) {
  struct Case {
    const char* what;
    int nx, ny;
    bool shuffled;  // node numbers scattered: reach close to N
    int beyond;     // rows whose last slot names node N + 1
  };
  const Case cases[] = {{"5-point grid", 7, 5, false, 0}, {"even rows", 6, 4, false, 0},
                        {"one row", 1, 1, false, 0},      {"two rows", 2, 1, false, 0},
                        {"shuffled", 9, 7, true, 0},      {"node beyond N", 5, 5, false, 3},
                        {"wide grid", 40, 3, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int n = c.nx * c.ny, M = n + 1, njbd = 6;  // slot 6 always empty
    std::vector<int> perm(n);
    for (int i = 0; i < n; ++i) perm[i] = c.shuffled ? (i * 37 + 11) % n + 1 : i + 1;
    if (c.shuffled) {
      ASSERT_EQ(std::set<int>(perm.begin(), perm.end()).size(), size_t(n));
    }
    IArr2 LRN(njbd, M);
    NodeMatrix C(M, njbd);
    for (int y = 0; y < c.ny; ++y)
      for (int x = 0; x < c.nx; ++x) {
        const int i = perm[y * c.nx + x];
        int k = 0;
        auto add = [&](int xx, int yy) {
          if (xx < 0 || yy < 0 || xx >= c.nx || yy >= c.ny) return;
          const int m = perm[yy * c.nx + xx];
          LRN(++k, i) = m;
          C(i, k) = m == i ? 4.0 + 0.1 * i : -std::sin(0.7 * i + 0.3 * m);
        };
        add(x, y - 1), add(x - 1, y), add(x, y), add(x + 1, y), add(x, y + 1);
        if (i <= c.beyond) LRN(njbd - 1, i) = n + 1, C(i, njbd - 1) = 0.25;
      }
    RArr1 V(M);
    for (int i = 1; i <= M; ++i) V(i) = std::cos(1.3 * i);
    for (int knormp : {0, 1}) {
      // Stale values beyond N, different in the two work vectors.
      RArr1 ZK(M), SK(M), zk(M), sk(M);
      ZK(M) = zk(M) = 0.5, SK(M) = sk(M) = -2.0;
      double e = 2.5, e_ref = 2.5;
      POLYP(C, V, LRN, knormp, e, njbd, n, ZK, SK);
      if (knormp != 0) {
        e_ref = -1.0;
        for (int i = 1; i <= n; ++i) {
          double r = 0.0;
          for (int j = 1; j <= njbd; ++j) r += std::abs(C(i, j));
          e_ref = std::max(e_ref, r);
        }
      }
      EXPECT_EQ(e, e_ref);
      auto row = [&](const RArr1& v, int i) {
        double r = 0.0;
        for (int j = 1; j <= njbd; ++j)
          if (LRN(j, i) != 0) r += C(i, j) * v(LRN(j, i));
        return r;
      };
      const double c1 = -2.25 * e_ref, c2 = 1.6875 * e_ref * e_ref,
                   c3 = -0.46875 * e_ref * e_ref * e_ref;
      for (int i = 1; i <= n; ++i) zk(i) = c1 * V(i) + row(V, i);
      for (int i = 1; i <= n; ++i) sk(i) = c2 * V(i) + row(zk, i);
      for (int i = 1; i <= n; ++i) zk(i) = sk(i);
      for (int i = 1; i <= n; ++i) sk(i) = c3 * V(i) + row(zk, i);
      EXPECT_EQ(std::memcmp(ZK.data(), zk.data(), sizeof(double) * M), 0) << knormp;
      EXPECT_EQ(std::memcmp(SK.data(), sk.data(), sizeof(double) * M), 0) << knormp;
    }
  }
}

TEST(ConjugateGradients, StrictChangeTestAndStepTable) {
  NodeSystem s;
  s.n = 1, s.MAXNP = 2, s.MXJBD = 1, s.MXBW = 1;
  s.lists.LRN.allocate(1, 2), s.lists.NLRN.allocate(2), s.lists.ND.allocate(2);
  s.lists.LRN(1, 1) = 1, s.lists.NLRN(1) = 1, s.lists.ND(1) = 1, s.lists.NJBD = 1;
  s.C.allocate(2, 1);
  s.C(1, 1) = 1.0;
  RArr1 b(2), start(2);
  b(1) = 1.0, start(1) = 0.5;
  const std::string& head = kHead;
  for (Cg cg : {Cg::PPCG, Cg::SSORCG}) {
    SCOPED_TRACE(name(cg));
    CgOptions o;
    o.id = 1, o.print1 = o.print2 = 1, o.eps = 0.5, o.omega = 1.0, o.KNORMP = 0;
    CgRun r = run_cg(cg, s, b, start, o);
    EXPECT_EQ(r.X(1), 1.0);
    EXPECT_EQ(r.printout,
              head + "     0     1  5.0000D-01  1.0000D+00  1.0000D+00  0.0000D+00  5.0000D-01\n");
    o.eps = std::nextafter(0.5, 1.0);
    EXPECT_EQ(run_cg(cg, s, b, start, o).printout, head);
    // One print switch off: nothing at all.
    o.print2 = 0;
    EXPECT_EQ(run_cg(cg, s, b, start, o).printout, "");
  }
}

TEST(ConjugateGradients, ExactStartOrZeroRightSideReturnsSilently) {
  NodeSystem s = node_system(Shape::quad, Kind::diffusion, true);
  for (Cg cg : {Cg::PPCG, Cg::SSORCG, Cg::ILUCG}) {
    SCOPED_TRACE(name(cg));
    CgOptions o;
    o.print1 = o.print2 = 1;
    CgRun z = run_cg(cg, s, RArr1(s.MAXNP), RArr1(s.MAXNP), o);
    // PPCG and SSORCG write the header at the start; ILUCG only with a row.
    EXPECT_EQ(z.printout, cg == Cg::ILUCG ? "" : kHead);
    for (int i = 1; i <= s.n; ++i) EXPECT_EQ(z.X(i), 0.0);
  }
  // A diagonal of powers of 2: the incomplete factors are exact and pass 1
  // ends through sigma = 0.
  for (int i = 1; i <= s.n; ++i)
    for (int k = 1; k <= s.lists.NLRN(i); ++k)
      s.C(i, k) = k == s.lists.ND(i) ? std::ldexp(1.0, i % 7) : 0.0;
  RArr1 b(s.MAXNP);
  for (int i = 1; i <= s.n; ++i) b(i) = 3.0 * i;
  CgOptions o;
  o.print1 = o.print2 = 1;
  CgRun r = run_cg(Cg::ILUCG, s, b, RArr1(s.MAXNP), o);
  EXPECT_EQ(r.printout, "");
  for (int i = 1; i <= s.n; ++i) EXPECT_EQ(r.X(i), 3.0 * i / std::ldexp(1.0, i % 7));
}

// A zero right side and start with a zero residual tolerance: the start step
// passes no test (both comparisons are strict), so the loop runs on a first
// residual product of 0.  PPCG floors that first product at 1.0E-99 before
// dividing by it: pass 1 takes beta = 0 and adds nothing, and only pass 2,
// dividing 0 by the unfloored 0 of pass 1, meets the NaN that stops the run.
// Without the floor the stop would come in pass 1.
TEST(Ppcg, FirstResidualProductIsFloored) {
  NodeSystem s = node_system(Shape::quad, Kind::diffusion, false, 3, 3);
  CgOptions o;
  o.epsg = 0.0;
  Stop st = stop_of([&] { run_cg(Cg::PPCG, s, RArr1(s.MAXNP), RArr1(s.MAXNP), o); });
  EXPECT_EQ(st.message(),
            " ERROR! NON-FINITE VALUE IN PPCG AT NODE         1 IN ITERATION         2: THE "
            "ITERATIVE SOLVER DIVERGES ON THIS SYSTEM; CHOOSE ANOTHER SOLVER CODE (IPNTSF FOR "
            "FLOW, IPNTS FOR TRANSPORT AND HEAT) OR A SMALLER TIME STEP");
}

TEST(ConjugateGradients, NonConvergenceWarnings) {
  NodeSystem s = node_system(Shape::tri, Kind::diffusion, true, 3, 3);
  struct Case {
    Cg cg;
    int rows, first;
    std::string warning;
  } cases[] = {
      {Cg::PPCG, s.n + 1, 0, " ===> WARNING: NONCONVERGENCE IN PPCG OCCURS  ID =  3"},
      {Cg::SSORCG, s.n + 1, 0, " ===> WARNING: NONCONVERGENCE IN SSORCG OCCURS"},
      {Cg::ILUCG, s.n + 1, 1, " WARNING: NONCONVERGENCY IN ILUCG OCCURS  ID =  3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(name(c.cg));
    CgOptions o;
    o.id = 3, o.print1 = o.print2 = 1;
    CgRun r = run_cg(c.cg, s, to_arr(s.b, s.MAXNP), RArr1(s.MAXNP), o);
    std::istringstream in(r.printout);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), static_cast<size_t>(2 + c.rows + 1));
    for (int k = 0; k < c.rows; ++k) EXPECT_EQ(std::stoi(lines[2 + k].substr(0, 6)), c.first + k);
    EXPECT_EQ(lines.back(), c.warning);
    o.print1 = 0;  // the warning is written whatever the switches say
    EXPECT_EQ(run_cg(c.cg, s, to_arr(s.b, s.MAXNP), RArr1(s.MAXNP), o).printout, c.warning + "\n");
  }
}

// L (unit lower, slots before ND) and U (slots from ND on) as dense matrices.
void factors(const NodeSystem& s, const NodeMatrix& AA, Eigen::MatrixXd& L, Eigen::MatrixXd& U) {
  L = Eigen::MatrixXd::Identity(s.n, s.n);
  U = Eigen::MatrixXd::Zero(s.n, s.n);
  for (int i = 1; i <= s.n; ++i)
    for (int k = 1; k <= s.lists.NLRN(i); ++k) {
      const int j = s.lists.LRN(k, i);
      (k < s.lists.ND(i) ? L : U)(i - 1, j - 1) = AA(i, k);
    }
}

TEST(Ilucg, NoFillFactorsReproduceTheMatrixOnItsPattern) {
  for (Shape shape : {Shape::quad, Shape::tri}) {
    SCOPED_TRACE(name(shape));
    NodeSystem s = node_system(shape, Kind::advection_diffusion, true);
    CgRun r = run_cg(Cg::ILUCG, s, to_arr(s.b, s.MAXNP), RArr1(s.MAXNP));
    Eigen::MatrixXd L, U;
    factors(s, r.AA, L, U);
    const Eigen::MatrixXd LU = L * U;
    int dropped = 0;
    for (int i = 0; i < s.n; ++i)
      for (int j = 0; j < s.n; ++j) {
        if (s.A(i, j) != 0.0) {
          EXPECT_NEAR(LU(i, j), s.A(i, j), 1e-12) << i << "," << j;
        } else if (std::abs(LU(i, j)) > 1e-12)
          ++dropped;  // fill-in outside the pattern is left out
      }
    EXPECT_GT(dropped, 0);

    // LLTINV is (L L^T)^-1, and the identity when L has no off-diagonal.
    const Eigen::VectorXd v = manufactured(s.n);
    RArr1 w(s.MAXNP);
    IArr1 IL(s.MAXNP);
    LLTINV(r.AA, to_arr(v, s.MAXNP), s.lists.LRN, s.lists.ND, s.lists.NLRN, s.n, IL, w);
    EXPECT_LT(max_diff(w, (L * L.transpose()).partialPivLu().solve(v)), 1e-10);
    for (int i = 1; i <= s.n; ++i)
      for (int k = 1; k < s.lists.ND(i); ++k) r.AA(i, k) = 0.0;
    LLTINV(r.AA, to_arr(v, s.MAXNP), s.lists.LRN, s.lists.ND, s.lists.NLRN, s.n, IL, w);
    EXPECT_EQ(max_diff(w, v), 0.0);
  }
}

TEST(Ssorp, IsTheSsorPreconditionerWhateverTheListOrder) {
  for (bool sorted : {false, true}) {
    NodeSystem s = node_system(Shape::quad, Kind::advection_diffusion, sorted);
    const double w = 1.3;
    const Eigen::MatrixXd D = s.A.diagonal().asDiagonal();
    const Eigen::MatrixXd L = s.A.triangularView<Eigen::StrictlyLower>();
    const Eigen::MatrixXd U = s.A.triangularView<Eigen::StrictlyUpper>();
    const Eigen::VectorXd v = manufactured(s.n);
    // (D + wU)^-1 D (D + wL)^-1 ((2 - w) / w) v
    const Eigen::VectorXd ref =
        (D + w * U).partialPivLu().solve(D * (D + w * L).partialPivLu().solve((2 - w) / w * v));
    RArr1 UD(s.MAXNP), SK(s.MAXNP);
    SSORP(s.C, to_arr(v, s.MAXNP), s.lists.LRN, w, 0, s.lists.NJBD, s.n, UD, SK);
    EXPECT_LT(max_diff(SK, ref), 1e-12);
    for (int i = 1; i <= s.n; ++i) EXPECT_EQ(UD(i), s.A(i - 1, i - 1));
  }
}

// The iteration written out plainly, pass by pass: precondition, inner
// products, direction, product, update pass, residual pass, test.  PPCG and
// SSORCG fold several of these passes into one sweep over the nodes (and
// SSORCG starts each forward sweep inside the residual pass before it); every
// vector they return must still be the plain iteration's, bit for bit.
struct PlainCg {
  std::function<void(bool start)> precondition;  // SK := M RK
  bool floor_rzold;
};

void plain_product(const NodeSystem& s, const RArr1& v, RArr1& y) {
  for (int i = 1; i <= s.n; ++i) {
    double t = 0.0;
    for (int j = 1; j <= s.lists.NJBD; ++j)
      if (s.lists.LRN(j, i) != 0) t += s.C(i, j) * v(s.lists.LRN(j, i));
    y(i) = t;
  }
}

void plain_cg(const NodeSystem& s, const PlainCg& cg, const RArr1& b, double eps, double epsg,
              int id, RArr1& SK, RArr1& RK, RArr1& ZK, RArr1& PK, RArr1& XK) {
  const int n = s.n;
  double abserr = -1.0, relerr = -1.0, largest = 0.0;
  auto pass = [&](double alpha, const RArr1& D, bool copy) {
    abserr = relerr = -1.0;
    for (int i = 1; i <= n; ++i) {
      const double t = alpha * D(i), x = XK(i);
      if (id == 1 && std::abs(t) > abserr) {
        abserr = std::abs(t);
        if (x != 0.0) relerr = std::abs(t / x);
      } else if (id == 2 && x != 0.0 && std::abs(t / x) > relerr) {
        relerr = std::abs(t / x);
        abserr = std::abs(t);
      }
      XK(i) = x + t;
      if (copy) PK(i) = SK(i);
    }
    largest = -1.0e38;
    for (int i = 1; i <= n; ++i) {
      RK(i) = RK(i) - alpha * ZK(i);
      largest = std::max(largest, std::abs(RK(i)));
    }
    return (id == 1 ? abserr : id == 2 ? relerr : 1e300) < eps && largest < epsg;
  };
  auto floored = [](double p) { return std::abs(p) < 1e-99 ? 1e-99 : p; };
  for (int i = 1; i <= n; ++i) XK(i) = ZK(i);
  plain_product(s, XK, RK);
  for (int i = 1; i <= n; ++i) RK(i) = b(i) - RK(i);
  cg.precondition(true);
  plain_product(s, SK, ZK);
  double rz = DOTPRD(SK, RK, n);
  double alpha = rz / floored(DOTPRD(ZK, SK, n));
  if (pass(alpha, SK, true)) return;
  double rzold = cg.floor_rzold ? floored(rz) : rz;
  for (int k = 1; k <= n; ++k) {
    cg.precondition(false);
    rz = DOTPRD(SK, RK, n);
    const double beta = rz / rzold;
    for (int i = 1; i <= n; ++i) PK(i) = SK(i) + beta * PK(i);
    plain_product(s, PK, ZK);
    alpha = rz / floored(DOTPRD(ZK, PK, n));
    if (pass(alpha, PK, false)) return;
    rzold = rz;
  }
}

// Runs the program's solve and the plain one from the same start and
// expects every vector bit for bit the same.  SSORCG runs with `kept` as its
// schedule when given, PPCG with its packed rows in `rows` when given.
void expect_plain_iteration(Cg cg, const NodeSystem& s, int id, double tol,
                            SsorSchedule* kept = nullptr, int lanes = 0, PpcgRows* rows = nullptr) {
  const int M = s.MAXNP, n = s.n, njbd = s.lists.NJBD;
  const RArr1 b = to_arr(s.b, M);
  RArr1 start(M);
  for (int i = 1; i <= n; ++i) start(i) = 0.5 * std::sin(0.3 * i);
  const double eps = tol, epsg = 0.1 * tol, omega = 1.4;
  // The program's solve.
  RArr1 SK(M), RK(M), ZK = start, PK(M), UD(M), XK(M);
  double enorm = 0.0;
  Printout p;
  if (cg == Cg::PPCG && rows != nullptr)
    PPCG(s.C, b, s.lists.LRN, 1, enorm, eps, epsg, 0, 0, njbd, n, id, SK, RK, ZK, PK, XK, p.unit,
         *rows, lanes);
  else if (cg == Cg::PPCG)
    PPCG(s.C, b, s.lists.LRN, 1, enorm, eps, epsg, 0, 0, njbd, n, id, SK, RK, ZK, PK, XK, p.unit,
         lanes);
  else if (kept != nullptr)
    SSORCG(s.C, b, s.lists.LRN, omega, eps, epsg, 0, 0, njbd, n, id, SK, RK, ZK, PK, UD, XK, p.unit,
           *kept);
  else
    SSORCG(s.C, b, s.lists.LRN, omega, eps, epsg, 0, 0, njbd, n, id, SK, RK, ZK, PK, UD, XK,
           p.unit);
  // The plain one.
  RArr1 sk(M), rk(M), zk = start, pk(M), ud(M), xk(M);
  double e = 0.0;
  PlainCg plain{[&](bool first) {
                  if (cg == Cg::PPCG)
                    POLYP(s.C, rk, s.lists.LRN, 1, e, njbd, n, zk, sk);
                  else
                    SSORP(s.C, rk, s.lists.LRN, omega, first ? 0 : 1, njbd, n, ud, sk);
                },
                cg == Cg::PPCG};
  plain_cg(s, plain, b, eps, epsg, id, sk, rk, zk, pk, xk);
  for (auto [got, want] :
       {std::pair{&SK, &sk}, {&RK, &rk}, {&ZK, &zk}, {&PK, &pk}, {&UD, &ud}, {&XK, &xk}})
    EXPECT_EQ(std::memcmp(got->data(), want->data(), sizeof(double) * M), 0)
        << "vector "
        << (got == &SK   ? "SK"
            : got == &RK ? "RK"
            : got == &ZK ? "ZK"
            : got == &PK ? "PK"
            : got == &UD ? "UD"
                         : "XK");
  EXPECT_EQ(enorm, e);
}

TEST(ConjugateGradients, FusedPassesReturnThePlainIterationBitForBit) {
  for (Cg cg : {Cg::PPCG, Cg::SSORCG})
    for (Shape shape : {Shape::quad, Shape::tri})
      for (bool sorted : {false, true})
        for (int id : {1, 2, 3})              // 3 never converges: the exhausted loop
          for (double tol : {1e-6, 1e300}) {  // 1e300: the start step ends the call
            SCOPED_TRACE(std::string(name(cg)) + " " + name(shape) + (sorted ? " sorted" : "") +
                         " id " + std::to_string(id) + " tol " + std::to_string(tol));
            expect_plain_iteration(cg, node_system(shape, Kind::diffusion, sorted, 7, 6), id, tol);
          }
}

// PPCG sums four rows side by side from a packed copy of the rows (their
// filled slots in order, rows shorter than the longest of their group held
// past their end), an incomplete last group row by row; groups whose rows
// read consecutive nodes in one pattern (inside a regular grid) are summed
// several at a time, the others group by group.  Every vector must be the
// plain iteration's whatever the number of rows modulo four, the row lengths
// (triangles), the numbering (neighbours far apart), empty slots inside a
// list, and the mix of patterned groups and others (the larger grids); with
// the processor's widest kernels and with the two-lane ones; and with the
// packed rows formed afresh or in the memory one store kept through every
// system before (larger, smaller, other patterns).
TEST(Ppcg, GroupedRowsReturnThePlainIterationBitForBit) {
  PpcgRows kept;
  struct Case {
    int nx, ny;  // n modulo 4: 25 -> 1, 42 -> 2, 63 -> 3, 40 -> 0, 4 -> 0, 480 -> 0, 561 -> 1
  };
  for (Case c :
       {Case{5, 5}, Case{7, 6}, Case{9, 7}, Case{8, 5}, Case{2, 2}, Case{24, 20}, Case{33, 17}})
    for (Shape shape : {Shape::quad, Shape::tri})
      for (int layout = 0; layout < 3; ++layout) {  // grid, random numbering, gaps in lists
        SCOPED_TRACE(std::string(name(shape)) + " " + std::to_string(c.nx) + " x " +
                     std::to_string(c.ny) + " layout " + std::to_string(layout));
        NodeSystem s = layout == 1
                           ? node_system(numbered_mesh(shape, c.nx, c.ny, Numbering::random),
                                         Kind::diffusion, false)
                           : node_system(shape, Kind::diffusion, layout == 2, c.nx, c.ny);
        if (layout == 2) {
          // Every third row gets an empty slot 2 (its coefficient not zero,
          // to show if it were read): its later slots move one on.
          const int njbd = s.lists.NJBD;
          for (int i = 1; i <= s.n; i += 3) {
            for (int j = njbd; j >= 2; --j) {
              s.lists.LRN(j + 1, i) = s.lists.LRN(j, i);
              s.C(i, j + 1) = s.C(i, j);
            }
            s.lists.LRN(2, i) = 0;
            s.C(i, 2) = 7.5;
          }
          s.lists.NJBD = njbd + 1;
        }
        for (int lanes : {0, 2})
          for (int id : {1, 2})
            expect_plain_iteration(Cg::PPCG, s, id, 1e-9, nullptr, lanes,
                                   id == 2 ? &kept : nullptr);
      }
  // A run's next solve: the same lists, new coefficients (the diagonal
  // scaled, off-diagonal ones kept symmetric), in the kept rows.
  NodeSystem s = node_system(Shape::quad, Kind::diffusion, false, 24, 20);
  expect_plain_iteration(Cg::PPCG, s, 2, 1e-9, nullptr, 0, &kept);
  for (int i = 1; i <= s.n; ++i)
    for (int j = 1; j <= s.lists.NJBD; ++j)
      if (s.lists.LRN(j, i) == i) s.C(i, j) *= 1.5;
  expect_plain_iteration(Cg::PPCG, s, 2, 1e-9, nullptr, 0, &kept);
  // Rows beyond 2 MiB of packed coefficients, which the products ask for
  // ahead of their reading (an incomplete last group: 33,123 rows), from
  // the sparse assembly, which gives the dense one's coefficients bit for
  // bit (shown here on a grid that both can take).
  const NodeSystem dense = node_system(Shape::quad, Kind::diffusion, false, 24, 20);
  const NodeSystem sparse =
      large_node_system(make_mesh(Shape::quad, 24, 20), Kind::diffusion, false);
  int differ = 0;
  for (int i = 1; i <= dense.n; ++i)
    for (int j = 1; j <= dense.lists.NLRN(i); ++j) {
      const double a = sparse.C(i, j), b = dense.C(i, j);
      differ +=
          std::memcmp(&a, &b, sizeof a) != 0 || sparse.lists.LRN(j, i) != dense.lists.LRN(j, i);
    }
  EXPECT_EQ(differ, 0);
  EXPECT_LT((sparse.b - dense.b).lpNorm<Eigen::Infinity>(),
            1e-13 * dense.b.lpNorm<Eigen::Infinity>());
  const NodeSystem large =
      large_node_system(make_mesh(Shape::quad, 183, 181), Kind::diffusion, false);
  for (int lanes : {0, 2}) expect_plain_iteration(Cg::PPCG, large, 2, 1e-9, nullptr, lanes, &kept);
}

// SSORCG forms its sweeps' values in an order of its own, independent nodes
// side by side (SSORP, in the plain iteration, one by one).  On numberings
// that pair nodes far apart (random, jumping columns) or none at all (a
// zigzag strip: each node waits on the one before), and with one schedule
// kept from system to system, every vector must be the one-by-one sweeps'.
TEST(Ssorcg, ScheduledSweepsReturnTheOneByOneIterationBitForBit) {
  SsorSchedule kept;
  for (Numbering how : {Numbering::random, Numbering::column_jumps, Numbering::zigzag})
    for (Shape shape : {Shape::quad, Shape::tri}) {
      SCOPED_TRACE(std::string(name(how)) + " " + name(shape));
      const bool strip = how == Numbering::zigzag;
      const NodeSystem s = node_system(numbered_mesh(shape, strip ? 21 : 9, strip ? 2 : 7, how),
                                       Kind::diffusion, false);
      for (int id : {1, 3}) expect_plain_iteration(Cg::SSORCG, s, id, 1e-7);
      expect_plain_iteration(Cg::SSORCG, s, 1, 1e-7, &kept);
    }
}

// Processes sharing schedules, each solving on its own lists in turn (one
// schedule while their lists agree), and lists longer than a byte's slot
// numbers (each list spread over 300 slots, from the last slot down): every
// vector must be the one-by-one sweeps'.
NodeSystem spread_lists(const NodeSystem& s, int slots) {
  NodeSystem w = s;
  w.MXJBD = slots + 1;
  w.lists.LRN = IArr2(w.MXJBD, s.MAXNP);
  w.C = NodeMatrix(s.MAXNP, w.MXJBD);
  w.lists.NJBD = slots;
  for (int i = 1; i <= s.n; ++i)
    for (int j = 1; j <= s.lists.NJBD; ++j) {
      const int k = slots - 37 * (j - 1);
      w.lists.LRN(k, i) = s.lists.LRN(j, i);
      w.C(i, k) = s.C(i, j);
      if (s.lists.ND(i) == j) w.lists.ND(i) = k;
    }
  return w;
}

TEST(Ssorcg, SharedSchedulesAndLongListsReturnTheOneByOneIterationBitForBit) {
  const NodeSystem a =
      node_system(numbered_mesh(Shape::quad, 9, 7, Numbering::random), Kind::diffusion, false);
  const NodeSystem b =
      node_system(numbered_mesh(Shape::tri, 9, 7, Numbering::column_jumps), Kind::diffusion, false);
  const NodeSystem wide = spread_lists(a, 300);
  std::shared_ptr<SsorScheduleStore> store;
  SsorSchedule heat, transport;
  heat.share(store);
  transport.share(store);
  struct Solve {
    SsorSchedule* who;
    const NodeSystem* s;
    bool shared;  // holds the other's schedule after the solve
  };
  const Solve solves[] = {
      {&heat, &a, false},   {&transport, &a, true},  {&transport, &b, false},
      {&heat, &a, false},   {&heat, &b, true},       {&transport, &wide, false},
      {&heat, &wide, true}, {&transport, &a, false}, {&heat, &wide, false},
  };
  for (const auto& x : solves) {
    SCOPED_TRACE(std::string(x.who == &heat ? "heat" : "transport") + " on " +
                 (x.s == &a   ? "a"
                  : x.s == &b ? "b"
                              : "wide"));
    expect_plain_iteration(Cg::SSORCG, *x.s, 1, 1e-7, x.who);
    EXPECT_EQ(heat.held() == transport.held(), x.shared);
  }
}

// Two nodes, V = (-0, +0), c12 < 0: the forward sweep gives x = (-0, +0),
// and node 1's backward sum is 0 + c12 * (+0) = 0 + (-0) = +0, which leaves
// x1 = -0 - (+0) = -0.  A sum begun at its first term instead of at 0 would
// be -0 and turn x1 into -0 - (-0) = +0.
TEST(Ssorp, BackwardSumFromZeroKeepsTheSignOfAZeroResult) {
  IArr2 LRN(2, 2);
  LRN(1, 1) = 1, LRN(2, 1) = 2, LRN(1, 2) = 1, LRN(2, 2) = 2;
  NodeMatrix C(2, 2);
  C(1, 1) = 4.0, C(1, 2) = -1.0, C(2, 1) = 1.0, C(2, 2) = 4.0;
  RArr1 V(2), UD(2), SK(2);
  V(1) = -0.0, V(2) = 0.0;
  SSORP(C, V, LRN, 1.0, 0, 2, 2, UD, SK);
  EXPECT_EQ(SK(1), 0.0);
  EXPECT_TRUE(std::signbit(SK(1)));
  EXPECT_FALSE(std::signbit(SK(2)));
}

// The step pass eight nodes at a time against the node-by-node pass: every
// vector, the change measure (node, absolute and relative change) and the
// largest residual bit for bit, for each criterion code, with changes tied
// within a block (the first is picked), a picked node whose iterate is zero
// (the relative change stays the earlier node's), zero and negative-zero
// iterates, changes growing along the nodes (later blocks pick again), NaN
// and infinite residuals, counts around the block size, and a non-finite
// iterate anywhere in a block or from overflowing changes (the stop names
// that node, with the nodes before it written as the node-by-node pass
// leaves them).
TEST(ConjugateGradients, BlockedStepPassIsTheNodeByNodePass) {
  using solvers_detail::ChangeMeasure;
  struct State {
    RArr1 X, P, Z, R, D;
    ChangeMeasure m;
    double largest = 0.0;
    std::string stop;
  };
  auto make = [](int n, int id, unsigned seed, int spoil) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    State s{RArr1(n + 1), RArr1(n + 1), RArr1(n + 1), RArr1(n + 1), RArr1(n + 1), {id}, 0.0, {}};
    for (int i = 1; i <= n; ++i) {
      s.X(i) = u(g);
      s.P(i) = u(g);
      s.Z(i) = u(g);
      s.R(i) = u(g);
      s.D(i) = u(g);
    }
    // ties of the change and of the relative change, zero iterates, a NaN residual
    for (int i = 3; i <= n; i += 11) s.D(i) = s.D(i - 1), s.X(i) = s.X(i - 1);
    for (int i = 5; i <= n; i += 7) s.X(i) = i % 2 == 0 ? 0.0 : -0.0;
    // changes growing along the nodes, so that later blocks pick again, some at x = 0
    for (int i = 6; i <= n; i += 13) s.D(i) = 4.0 + i / 16.0, s.X(i) = i % 26 == 6 ? 0.0 : 1e-3;
    if (n >= 12) s.Z(12) = std::numeric_limits<double>::infinity();
    if (n >= 10) s.R(10) = std::numeric_limits<double>::quiet_NaN();
    if (spoil > 0 && spoil <= n) s.X(spoil) = std::numeric_limits<double>::infinity();
    return s;
  };
  auto run = [](State& s, int n, bool blocked, bool copy, double alpha) {
    auto none = [](int) {};
    try {
      s.largest = blocked ? solvers_detail::cg_step_pass_blocked("PPCG", 3, alpha, s.D, copy, n,
                                                                 s.m, s.X, s.P, s.Z, s.R)
                          : solvers_detail::cg_step_pass("PPCG", 3, alpha, s.D, copy, n, s.m, s.X,
                                                         s.P, s.Z, s.R, none);
    } catch (const Stop& e) {
      s.stop = e.message();
    }
  };
  auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  for (int n : {0, 1, 7, 8, 9, 16, 23, 40, 101})
    for (int id : {1, 2, 3})
      for (bool copy : {false, true})
        for (int spoil : {0, 1, 8, 9, 13, 16, n})
          for (unsigned seed : {1u, 2u, 3u}) {
            const double alpha = seed == 3 ? 1e308 : 0.75;  // 1e308: changes overflow
            SCOPED_TRACE("n " + std::to_string(n) + " id " + std::to_string(id) + " copy " +
                         std::to_string(copy) + " spoil " + std::to_string(spoil) + " seed " +
                         std::to_string(seed));
            State a = make(n, id, seed, spoil), b = make(n, id, seed, spoil);
            // a measure carried in from a pass before, and one from nothing
            if (seed == 2) a.m.NCVEQ = b.m.NCVEQ = 7;
            run(a, n, false, copy, alpha);
            run(b, n, true, copy, alpha);
            EXPECT_EQ(a.stop, b.stop);
            EXPECT_EQ(a.m.NCVEQ, b.m.NCVEQ);
            EXPECT_TRUE(same(a.m.ABSERR, b.m.ABSERR)) << a.m.ABSERR << " " << b.m.ABSERR;
            EXPECT_TRUE(same(a.m.RELERR, b.m.RELERR)) << a.m.RELERR << " " << b.m.RELERR;
            if (a.stop.empty()) {
              EXPECT_TRUE(same(a.largest, b.largest));
            }
            for (int i = 1; i <= n; ++i) {
              EXPECT_TRUE(same(a.X(i), b.X(i))) << "X " << i;
              EXPECT_TRUE(same(a.P(i), b.P(i))) << "P " << i;
              EXPECT_TRUE(same(a.R(i), b.R(i))) << "R " << i;
            }
          }
}

TEST(ConjugateGradients, StopsInsteadOfReturningNonFiniteValues) {
  NodeSystem s = node_system(Shape::quad, Kind::diffusion, true);
  const RArr1 b = to_arr(s.b, s.MAXNP);
  struct Case {
    const char* what;
    Cg cg;
    std::function<void(NodeSystem&, CgOptions&)> spoil;
    const char* text;
  } cases[] = {
      {"OMSSOR = 0", Cg::SSORCG, [](NodeSystem&, CgOptions& o) { o.omega = 0.0; },
       "SSORP: OMSSOR ="},
      {"zero diagonal in SSORP", Cg::SSORCG,
       [](NodeSystem& t, CgOptions&) { t.C(4, t.lists.ND(4)) = 0.0; },
       "ZERO OR NON-FINITE PIVOT IN SSORP AT ROW         4"},
      {"zero ILU pivot", Cg::ILUCG, [](NodeSystem& t, CgOptions&) { t.C(1, t.lists.ND(1)) = 0.0; },
       "ZERO OR NON-FINITE PIVOT IN ILUCG AT ROW         1"},
      {"infinite coefficient in PPCG", Cg::PPCG,
       [](NodeSystem& t, CgOptions& o) {
         t.C(2, 1) = std::numeric_limits<double>::infinity();
         o.KNORMP = 0, o.ENORMP = 1.0;
       },
       "NON-FINITE VALUE IN PPCG AT NODE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NodeSystem t = s;
    CgOptions o;
    c.spoil(t, o);
    Stop st = stop_of([&] { run_cg(c.cg, t, b, RArr1(t.MAXNP), o); });
    EXPECT_NE(st.message().find(c.text), std::string::npos) << st.message();
  }
}

}  // namespace
}  // namespace qwm
