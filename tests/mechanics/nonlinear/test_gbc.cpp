// Boundary conditions of the finite-strain system on hand-built systems:
// Neumann and Cauchy sides, faces of solids, the Dirichlet elimination
// against a partitioned solve, the block guards and the storage switch.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cmath>
#include <sstream>
#include <vector>

#include "core/stop.hpp"
#include "mechanics/nonlinear/boundary.hpp"
#include "setup/model.hpp"

namespace qwm {
namespace {

// A system of NNP nodes in degree-of-freedom neighbour storage with every
// boundary table of GBC; the lists link the node pairs given.
struct Sys {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  int NNP, NDIM, MXBW;
  RArr2 X;
  IArr2 LRN;
  IArr1 NLRN;
  RArr2 HDB{4, 3}, QCB{4, 3}, COED{8, 3}, COEN{8, 3}, QNB{4, 3};
  IArr2 IDTYP{8, 3}, NPDB{8, 3}, ICTYP{8, 3}, NPCB{8, 3}, MCES{8, 3}, INTYP{8, 3}, NPNB{8, 3},
      MNES{8, 3};
  IArr3 ISC{5, 8, 3}, ISN{5, 8, 3};
  RArr3 DCOSLN{3, 8, 3};
  IArr2 ISB{6, 4}, IE{2, 8};
  RArr2 C;
  RArr1 R;

  Sys(int nnp, int ndim, const std::vector<std::vector<int>>& lists, int ipntgg)
      : NNP(nnp), NDIM(ndim), X(nnp, 3), LRN(8, nnp), NLRN(nnp) {
    int longest = 0;
    for (int n = 1; n <= nnp; ++n) {
      const auto& l = lists[n - 1];
      NLRN(n) = static_cast<int>(l.size());
      for (std::size_t k = 0; k < l.size(); ++k) LRN(static_cast<int>(k) + 1, n) = l[k];
      longest = std::max(longest, NLRN(n));
    }
    MXBW = ndim * longest;
    C.allocate(nnp * ndim, MXBW);
    R.allocate(nnp * ndim);
    m.gen.NDIM = ndim;
    m.gen.NNP = nnp;
    m.addon.mech.IPNTGG = ipntgg;
    for (int c = 1; c <= 3; ++c)
      for (int j = 1; j <= 8; ++j) COEN(j, c) = 1.0;
  }
  int row(int n, int c) const {
    return m.addon.mech.IPNTGG == 4 ? NDIM * (n - 1) + c : (c - 1) * NNP + n;
  }
  // Random matrix and right side (reproducible).
  void fill(unsigned seed) {
    std::srand(seed);
    for (int r = 1; r <= NNP * NDIM; ++r) {
      R(r) = std::rand() % 100 / 10.0 - 5.0;
      for (int s = 1; s <= MXBW; ++s) C(r, s) = std::rand() % 100 / 25.0 - 2.0;
    }
  }
  void run() {
    GBC(m, X, LRN, NLRN, HDB, IDTYP, NPDB, QCB, ICTYP, NPCB, ISC, MCES, COED, COEN, QNB, INTYP,
        NPNB, ISN, DCOSLN, MNES, ISB, IE, C, R);
  }
  // A Neumann side of component c between nodes a and b with values qa, qb
  // (profiles 1 and 2) and length L.
  void neumann_side(int c, int a, int b, double qa, double qb, double L) {
    m.addon.mech.NNNPG[c - 1] = 2;
    m.addon.mech.NNESG[c - 1] = 1;
    NPNB(1, c) = a;
    NPNB(2, c) = b;
    INTYP(1, c) = 1;
    INTYP(2, c) = 2;
    QNB(1, c) = qa;
    QNB(2, c) = qb;
    ISN(1, 1, c) = 1;
    ISN(2, 1, c) = 2;
    DCOSLN(3, 1, c) = L;
  }
  void cauchy_side(int c, int a, int b, double q, double d, double na, double nb) {
    m.finite_strain.NCNPG[c - 1] = 2;
    m.finite_strain.NCESG[c - 1] = 1;
    NPCB(1, c) = a;
    NPCB(2, c) = b;
    ICTYP(1, c) = ICTYP(2, c) = 1;
    QCB(1, c) = q;
    COED(1, c) = COED(2, c) = d;
    COEN(1, c) = na;
    COEN(2, c) = nb;
    ISC(1, 1, c) = 1;
    ISC(2, 1, c) = 2;
  }
};

std::vector<std::vector<int>> pair_lists() { return {{1, 2}, {2, 1}, {3}}; }

TEST(NlGbc, NeumannSideLoadsByRuleRadiusAndOrientation) {
  struct Case {
    int code;
    double cyl, qa, qb, L;
    double xa, xb;
    double ra, rb;
  };
  const std::vector<Case> cases{
      {11, 0.0, 3, 3, 2, 0, 0, 3, 3},  // uniform, end rule
      {0, 0.0, 3, 3, 2, 0, 0, 3, 3},   // uniform, Gauss rule
      {12, 0.0, 0, 6, 1, 0, 0, 0, 3},  // linear, end rule
      {22, 0.0, 0, 6, 1, 0, 0, 1, 2},  // linear, Gauss rule
      {0, 1.0, 0, 6, 1, 4, 6, 5, 10},  // mean radius 5
      {0, 1.0, 0, 6, 1, 0, 0, 0, 0},   // both nodes on the axis
  };
  for (int ipnt : {1, 4})
    for (int c = 1; c <= 2; ++c)
      for (const Case& k : cases) {
        Sys s(3, 2, pair_lists(), ipnt);
        s.m.addon.mech.IQUARG = k.code;
        s.m.tilt.CYLIND = k.cyl;
        s.X(1, 1) = k.xa;
        s.X(2, 1) = k.xb;
        s.X(2, 2) = 7.0;  // the stored length counts, not the coordinates
        s.neumann_side(c, 1, 2, k.qa, k.qb, k.L);
        s.fill(3);
        const RArr2 C0 = s.C;
        const RArr1 R0 = s.R;
        s.run();
        for (int n = 1; n <= 3; ++n)
          for (int d = 1; d <= 2; ++d) {
            const double add = d != c ? 0.0 : n == 1 ? k.ra : n == 2 ? k.rb : 0.0;
            EXPECT_NEAR(s.R(s.row(n, d)), R0(s.row(n, d)) + add, 1e-13)
                << ipnt << " c" << c << " code " << k.code << " node " << n;
          }
        for (int r = 1; r <= 6; ++r)
          for (int sl = 1; sl <= s.MXBW; ++sl) EXPECT_EQ(s.C(r, sl), C0(r, sl));
      }
}

TEST(NlGbc, CauchySideTermsDividedByTheRowNodesDivisor) {
  struct Case {
    int code;
    double cyl, na, nb;
    double diagA, diagB, offA, offB, rA, rB;
  };
  // Side of length 2 (nodes at z = 0 and 2), COED 1, value 3.
  const std::vector<Case> cases{
      {0, 0.0, 1, 1, 2.0 / 3, 2.0 / 3, 1.0 / 3, 1.0 / 3, 3, 3},
      {0, 0.0, 2, 1, 1.0 / 3, 2.0 / 3, 1.0 / 6, 1.0 / 3, 1.5, 3},
      {11, 0.0, 1, 1, 1, 1, 0, 0, 3, 3},
      {0, 1.0, 1, 1, 10.0 / 3, 10.0 / 3, 5.0 / 3, 5.0 / 3, 15, 15},  // radius 5
  };
  for (int ipnt : {2, 4})
    for (int c = 1; c <= 2; ++c)
      for (const Case& k : cases) {
        Sys s(3, 2, pair_lists(), ipnt);
        s.m.addon.mech.IQUARG = k.code;
        s.m.tilt.CYLIND = k.cyl;
        s.X(1, 1) = s.X(2, 1) = k.cyl != 0.0 ? 5.0 : 0.0;
        s.X(2, 2) = 2.0;
        // node 2 first in the list: the terms follow the nodes, not the order
        s.cauchy_side(c, 2, 1, 3.0, 1.0, k.nb, k.na);
        s.run();
        const int rA = s.row(1, c), rB = s.row(2, c);
        const int o = (c - 1) * 2;  // slot block of component c
        EXPECT_NEAR(s.C(rA, o + 1), k.diagA, 1e-13) << ipnt << c << k.code;
        EXPECT_NEAR(s.C(rA, o + 2), k.offA, 1e-13);
        EXPECT_NEAR(s.C(rB, o + 1), k.diagB, 1e-13);
        EXPECT_NEAR(s.C(rB, o + 2), k.offB, 1e-13);
        EXPECT_NEAR(s.R(rA), k.rA, 1e-13);
        EXPECT_NEAR(s.R(rB), k.rB, 1e-13);
        // Nothing else: the other component's rows and slots stay zero.
        double rest = 0.0;
        for (int r = 1; r <= 6; ++r) {
          if (r != rA && r != rB) rest += std::abs(s.R(r));
          for (int sl = 1; sl <= s.MXBW; ++sl)
            if ((r != rA && r != rB) || sl <= o || sl > o + 2) rest += std::abs(s.C(r, sl));
        }
        EXPECT_EQ(rest, 0.0);
      }
}

TEST(NlGbc, UnlinkedCauchyPairAddsDiagonalTermsOnly) {
  Sys s(3, 2, {{1}, {2}, {3}}, 1);
  s.X(2, 2) = 2.0;
  s.cauchy_side(1, 1, 2, 3.0, 1.0, 1.0, 1.0);
  s.run();
  EXPECT_NEAR(s.C(1, 1), 2.0 / 3, 1e-13);
  EXPECT_NEAR(s.C(2, 1), 2.0 / 3, 1e-13);
  EXPECT_NEAR(s.R(1), 3.0, 1e-13);
}

// Dense matrix of the neighbour-stored system in the storage's rows.
Eigen::MatrixXd dense(const Sys& s) {
  const int N = s.NNP * s.NDIM;
  Eigen::MatrixXd A = Eigen::MatrixXd::Zero(N, N);
  for (int n = 1; n <= s.NNP; ++n)
    for (int c = 1; c <= s.NDIM; ++c)
      for (int d = 1; d <= s.NDIM; ++d)
        for (int k = 1; k <= s.NLRN(n); ++k)
          A(s.row(n, c) - 1, s.row(s.LRN(k, n), d) - 1) +=
              s.C(s.row(n, c), (d - 1) * s.NLRN(n) + k);
  return A;
}

TEST(NlGbc, DirichletEliminationEqualsThePartitionedSolve) {
  // Four nodes of two triangles (1-2-3, 2-4-3): node 1 fixed in x and z,
  // node 4 prescribed in z, in 2-D and 3-D (node 3 also in y).
  const std::vector<std::vector<int>> lists{{1, 2, 3}, {2, 3, 1, 4}, {3, 1, 2, 4}, {4, 2, 3}};
  for (int ndim : {2, 3})
    for (int ipnt = 1; ipnt <= 4; ++ipnt) {
      Sys s(4, ndim, lists, ipnt);
      s.fill(11 + ipnt);
      // Make the matrix diagonally dominant so that every partition solves.
      for (int n = 1; n <= 4; ++n)
        for (int c = 1; c <= ndim; ++c)
          for (int k = 1; k <= s.NLRN(n); ++k)
            if (s.LRN(k, n) == n) s.C(s.row(n, c), (c - 1) * s.NLRN(n) + k) += 40.0;
      const Eigen::MatrixXd A = dense(s);
      const int N = 4 * ndim;
      Eigen::VectorXd b(N);
      for (int r = 1; r <= N; ++r) b(r - 1) = s.R(r);
      struct Fix {
        int node, comp;
        double v;
      };
      std::vector<Fix> fixes{{1, 1, 0.25}, {1, 2, -0.5}, {4, 2, 0.0}};
      if (ndim == 3) fixes.push_back({3, 3, 1.5});
      int count[3] = {0, 0, 0};
      for (const Fix& f : fixes) {
        const int i = ++count[f.comp - 1];
        s.NPDB(i, f.comp) = f.node;
        s.IDTYP(i, f.comp) = i;
        s.HDB(i, f.comp) = f.v;
      }
      for (int c = 1; c <= 3; ++c) s.m.addon.mech.NDNPG[c - 1] = count[c - 1];
      s.run();
      // Partitioned reference: known values moved to the right side.
      std::vector<bool> known(N, false);
      Eigen::VectorXd u = Eigen::VectorXd::Zero(N);
      for (const Fix& f : fixes) {
        known[s.row(f.node, f.comp) - 1] = true;
        u(s.row(f.node, f.comp) - 1) = f.v;
      }
      std::vector<int> free;
      for (int r = 0; r < N; ++r)
        if (!known[r]) free.push_back(r);
      const int nf = static_cast<int>(free.size());
      Eigen::MatrixXd Aff(nf, nf);
      Eigen::VectorXd bf(nf);
      for (int i = 0; i < nf; ++i) {
        bf(i) = b(free[i]) - A.row(free[i]).dot(u);
        for (int j = 0; j < nf; ++j) Aff(i, j) = A(free[i], free[j]);
      }
      const Eigen::VectorXd uf = Aff.partialPivLu().solve(bf);
      for (int i = 0; i < nf; ++i) u(free[i]) = uf(i);
      // The eliminated system: unit rows, cleared columns, same solution.
      const Eigen::MatrixXd E = dense(s);
      Eigen::VectorXd rhs(N);
      for (int r = 1; r <= N; ++r) rhs(r - 1) = s.R(r);
      for (int r = 0; r < N; ++r)
        if (known[r])
          for (int j = 0; j < N; ++j) {
            EXPECT_EQ(E(r, j), r == j ? 1.0 : 0.0) << ndim << " " << ipnt;
            EXPECT_EQ(E(j, r), r == j ? 1.0 : 0.0) << ndim << " " << ipnt;
          }
      const Eigen::VectorXd x = E.partialPivLu().solve(rhs);
      EXPECT_LT((x - u).norm(), 1e-12 * (1.0 + u.norm())) << ndim << " " << ipnt;
    }
}

TEST(NlGbc, GuardsAndStorageSwitchLeaveTheSystemAlone) {
  struct Case {
    int ipnt, ndim;
    int nnnpg, ncnpg, ndnpg;  // counts of component 1 (2-D) or 3
    bool comp3;
  };
  const std::vector<Case> cases{
      {0, 2, 2, 2, 1, false},   {5, 2, 2, 2, 1, false},  // storage form outside 1..4
      {1, 2, 0, 0, 0, false},                            // node counts 0, entries given
      {1, 2, 0, -1, -1, false},                          // negative counts
      {1, 2, 2, 2, 1, true},                             // component 3 of a 2-D model
  };
  for (const Case& k : cases) {
    Sys s(3, k.ndim, pair_lists(), k.ipnt);
    s.X(2, 2) = 1.0;
    const int c = k.comp3 ? 3 : 1;
    s.neumann_side(c, 1, 2, 1.0, 2.0, 1.0);
    s.cauchy_side(c, 1, 2, 1.0, 1.0, 1.0, 1.0);
    s.m.addon.mech.NNNPG[c - 1] = k.nnnpg;
    s.m.finite_strain.NCNPG[c - 1] = k.ncnpg;
    s.m.addon.mech.NDNPG[c - 1] = k.ndnpg;
    s.NPDB(1, c) = 1;
    s.IDTYP(1, c) = 1;
    s.HDB(1, c) = 2.0;
    s.fill(5);
    const RArr2 C0 = s.C;
    const RArr1 R0 = s.R;
    s.run();
    for (int r = 1; r <= 6; ++r) {
      EXPECT_EQ(s.R(r), R0(r)) << k.ipnt;
      for (int sl = 1; sl <= s.MXBW; ++sl) EXPECT_EQ(s.C(r, sl), C0(r, sl)) << k.ipnt;
    }
  }
}

TEST(NlGbc, FaceNodeTableAndElementKinds) {
  const int table[3][6][4] = {
      {{1, 4, 8, 5}, {1, 2, 6, 5}, {2, 3, 7, 6}, {4, 3, 7, 8}, {1, 2, 3, 4}, {5, 6, 7, 8}},
      {{1, 3, 6, 4}, {1, 4, 5, 2}, {2, 5, 6, 3}, {1, 2, 3, 0}, {4, 5, 6, 0}, {0, 0, 0, 0}},
      {{4, 3, 2, 0}, {4, 1, 3, 0}, {4, 2, 1, 0}, {1, 2, 3, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}};
  for (int K = 1; K <= 3; ++K)
    for (int f = 1; f <= 6; ++f)
      for (int I = 1; I <= 4; ++I) EXPECT_EQ(KGB(I, f, K), table[K - 1][f - 1][I - 1]);
  IArr2 IE(3, 8);
  IE(1, 7) = 9;  // column 5 zero: a tetrahedron whatever column 7 holds
  IE(2, 5) = 5;  // prism
  IE(3, 5) = 5;
  IE(3, 7) = 7;  // hexahedron
  EXPECT_EQ(solid_kind(IE, 1), 3);
  EXPECT_EQ(solid_kind(IE, 2), 2);
  EXPECT_EQ(solid_kind(IE, 3), 1);
}

// A solid element of nodes 1..nn as element 1, one boundary face b = 1.
std::vector<std::vector<int>> all_linked(int nn) {
  std::vector<std::vector<int>> lists;
  for (int n = 1; n <= nn; ++n) {
    std::vector<int> l{n};
    for (int k = 1; k <= nn; ++k)
      if (k != n) l.push_back(k);
    lists.push_back(l);
  }
  return lists;
}
struct Solid : Sys {
  Solid(int nn, const std::vector<std::array<double, 3>>& xyz, int face, int ipnt)
      : Sys(nn, 3, all_linked(nn), ipnt) {
    for (int n = 1; n <= nn; ++n)
      for (int d = 1; d <= 3; ++d) X(n, d) = xyz[n - 1][d - 1];
    for (int j = 1; j <= nn; ++j) IE(1, j) = j;
    ISB(5, 1) = face;
    ISB(6, 1) = 1;
  }
};

TEST(NlGbc, NeumannFacesShareTheLoadEquallyOnFlatFaces) {
  // Tetrahedron face 4 (corners 1 2 3, area 3) and hexahedron face 5 (the
  // parallelogram 1 2 3 4, area 2); values q at every corner.
  const std::vector<std::array<double, 3>> tet{{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {0, 0, 1}};
  const std::vector<std::array<double, 3>> hex{{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 1, 0},
                                               {0, 0, 1}, {2, 0, 1}, {3, 1, 1}, {1, 1, 1}};
  struct Case {
    int nn, face;
    std::vector<int> corners;
    double share;  // q * area / corners
  };
  const std::vector<Case> cases{{4, 4, {1, 2, 3}, 1.5 * 3 / 3}, {8, 5, {1, 2, 3, 4}, 1.5 * 2 / 4}};
  for (const Case& k : cases)
    for (int code : {21, 0})
      for (int c = 1; c <= 3; ++c) {
        Solid s(k.nn, k.nn == 4 ? tet : hex, k.face, c == 2 ? 4 : 1);
        s.m.addon.mech.IQUARG = code;
        s.m.addon.mech.NNNPG[c - 1] = static_cast<int>(k.corners.size());
        s.m.addon.mech.NNESG[c - 1] = 1;
        // the node list in reverse: positions come from the search
        for (std::size_t j = 0; j < k.corners.size(); ++j) {
          s.NPNB(static_cast<int>(k.corners.size() - j), c) = k.corners[j];
          s.INTYP(static_cast<int>(j) + 1, c) = 1;
        }
        s.QNB(1, c) = 1.5;
        s.ISN(5, 1, c) = 1;
        s.run();
        for (int n = 1; n <= k.nn; ++n)
          for (int d = 1; d <= 3; ++d) {
            const bool on =
                d == c && std::find(k.corners.begin(), k.corners.end(), n) != k.corners.end();
            EXPECT_NEAR(s.R(s.row(n, d)), on ? k.share : 0.0, 1e-13)
                << k.nn << " code " << code << " c" << c << " node " << n;
          }
      }
}

TEST(NlGbc, CauchyFaceRowsHoldTheFaceMatrixOverTheirDivisor) {
  const std::vector<std::array<double, 3>> tet{{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {0, 0, 1}};
  Solid s(4, tet, 4, 1);
  s.m.addon.mech.IQUARG = 0;  // corners as points: a lumped face matrix
  const int c = 3;
  s.m.finite_strain.NCNPG[c - 1] = 3;
  s.m.finite_strain.NCESG[c - 1] = 1;
  for (int j = 1; j <= 3; ++j) {
    s.NPCB(j, c) = j;
    s.ICTYP(j, c) = 1;
    s.COED(j, c) = 2.0;
    s.COEN(j, c) = j == 2 ? 2.0 : 1.0;
  }
  s.QCB(1, c) = 3.0;
  s.ISC(5, 1, c) = 1;
  s.run();
  // Corner rule: BQ = COED area / 3 on the diagonal, RQ = q area / 3.
  for (int n = 1; n <= 4; ++n) {
    const double div = n == 2 ? 2.0 : 1.0;
    const int r = s.row(n, c);
    EXPECT_NEAR(s.R(r), n == 4 ? 0.0 : 3.0 / div, 1e-13);
    for (int k = 1; k <= 4; ++k) {
      const double want = (n != 4 && s.LRN(k, n) == n) ? 2.0 / div : 0.0;
      EXPECT_NEAR(s.C(r, 2 * 4 + k), want, 1e-13) << n << " " << k;
    }
  }
  // A corner that is not a Cauchy node stops naming it.
  s.NPCB(3, c) = 4;
  EXPECT_THROW(s.run(), Stop);
}

TEST(NlGbc, EntriesOutsideTheirTablesStop) {
  Sys s(3, 2, pair_lists(), 1);
  s.neumann_side(1, 1, 2, 1.0, 1.0, 1.0);
  s.ISN(2, 1, 1) = 3;  // position past the two Neumann nodes
  EXPECT_THROW(s.run(), Stop);
  Sys d(3, 2, pair_lists(), 1);
  d.m.addon.mech.NDNPG[0] = 1;
  d.NPDB(1, 1) = 4;  // node past NNP
  d.IDTYP(1, 1) = 1;
  EXPECT_THROW(d.run(), Stop);
}

}  // namespace
}  // namespace qwm
