// Side tractions and prescribed displacements on the mechanics system.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <random>
#include <string>
#include <vector>

#include "mech_fixture.hpp"
#include "mechanics/boundary_conditions.hpp"
#include "mechanics/system_layout.hpp"
#include "setup/state/mech.hpp"
#include "setup/state/mesh.hpp"

namespace qwm {
namespace {

using testing::MechFixture;

// Codes 11 and 12 lump at the ends, r = q L / 2, so q = (6, 0) on L = 2 gives (6, 0). Codes 21 and
// 22 integrate the linear traction, r1 = L (2 q1 + q2) / 6 and r2 = L (q1 + 2 q2) / 6, which gives
// (4, 2). Code 99 follows the end-point rule, and a side of length 0 carries no load.
TEST(Q2GB, EndPointAndGaussRules) {
  struct Case {
    int IQUARG;
    double q1, q2, L, r1, r2;
  } cases[] = {
      {11, 6.0, 0.0, 2.0, 6.0, 0.0},     {12, 6.0, 0.0, 2.0, 6.0, 0.0},
      {21, 6.0, 0.0, 2.0, 4.0, 2.0},     {22, 6.0, 0.0, 2.0, 4.0, 2.0},
      {22, 0.0, 6.0, 2.0, 2.0, 4.0},     {11, -3.0, -3.0, 4.0, -6.0, -6.0},
      {22, -3.0, -3.0, 4.0, -6.0, -6.0}, {99, 1.0, 5.0, 1.0, 0.5, 2.5},
      {22, 5.0, 7.0, 0.0, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    const double FRQ[2] = {c.q1, c.q2};
    // No expected value is -1, so an entry that Q2GB leaves unwritten fails the comparison.
    double RQ[2] = {-1.0, -1.0};
    Q2GB(c.IQUARG, FRQ, c.L, RQ);
    EXPECT_NEAR(RQ[0], c.r1, 1e-14) << c.IQUARG;
    EXPECT_NEAR(RQ[1], c.r2, 1e-14) << c.IQUARG;
  }
}

// The slot of (node J, component cj) in the rows of node I.
int slot(const MechFixture& f, int I, int J, int cj) {
  // A row holds the n neighbours' x entries first, then their z entries in the same order. With n
  // = 4, the third neighbour has slot 3 for x and slot 7 for z. Slots count from 1, so 0 means
  // that J is not a neighbour of I.
  const auto& LRN = f.m.state.mesh.LRN;
  const int n = f.m.state.mesh.NT(I);
  for (int s = 1; s <= n; ++s)
    if (LRN(s, I) == J) return cj == 1 ? s : n + s;
  return 0;
}

// C and F are indexed by the row that MechRows gives, from 1. IBANDW is the number of slots
// allocated per row, wide enough for the node with the most neighbours.
struct Slots {
  NodeMatrix C;
  RArr1 F;
  int IBANDW = 0;
};

// A random symmetric positive definite matrix on the mesh's neighbour
// pattern (both components coupled), in slot storage and dense.
Slots random_system(const MechFixture& f, const MechRows& rows, Eigen::MatrixXd& K,
                    Eigen::VectorXd& F) {
  const int NNP = f.m.gen.NNP, n = 2 * NNP;
  const auto& LRN = f.m.state.mesh.LRN;
  const auto& NT = f.m.state.mesh.NT;
  // The fixed seed gives both row orders of the elimination test the same sequence of draws on
  // every run.
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  K = Eigen::MatrixXd::Zero(n, n);
  for (int I = 1; I <= NNP; ++I)
    for (int s = 1; s <= NT(I); ++s)
      for (int ci = 1; ci <= 2; ++ci)
        for (int cj = 1; cj <= 2; ++cj) {
          const int a = rows.row(I, ci) - 1, b = rows.row(LRN(s, I), cj) - 1;
          // Each coupled pair is reached from both of its nodes. Drawing only for a < b and
          // writing both halves keeps K exactly symmetric and leaves the diagonal at 0 for the
          // next step.
          if (a < b) K(a, b) = K(b, a) = u(gen);
        }
  // A diagonal of the absolute row sum plus 1 makes K strictly dominant, hence positive definite,
  // so the Cholesky solves below cannot break down. The sum must be taken while K(a, a) is still
  // 0.
  for (int a = 0; a < n; ++a) K(a, a) = K.row(a).cwiseAbs().sum() + 1.0;
  F = Eigen::VectorXd::NullaryExpr(n, [&](Eigen::Index) { return u(gen); });
  Slots sl;
  int widest = 0;
  for (int I = 1; I <= NNP; ++I) widest = std::max(widest, NT(I));
  sl.IBANDW = 2 * widest;
  sl.C.allocate(n, sl.IBANDW);
  sl.F.allocate(n);
  for (int I = 1; I <= NNP; ++I)
    for (int ci = 1; ci <= 2; ++ci) {
      // Rows count from 1 in slot storage and from 0 in Eigen, hence the shifts by one here and in
      // dense().
      const int r = rows.row(I, ci);
      sl.F(r) = F(r - 1);
      for (int s = 1; s <= NT(I); ++s)
        for (int cj = 1; cj <= 2; ++cj)
          sl.C(r, slot(f, I, LRN(s, I), cj)) = K(r - 1, rows.row(LRN(s, I), cj) - 1);
    }
  return sl;
}

// Undoes the slot storage of random_system. Pairs that are not neighbours have no slot and stay 0,
// as they do in K.
Eigen::MatrixXd dense(const MechFixture& f, const MechRows& rows, const Slots& sl) {
  const int NNP = f.m.gen.NNP;
  const auto& LRN = f.m.state.mesh.LRN;
  Eigen::MatrixXd A = Eigen::MatrixXd::Zero(2 * NNP, 2 * NNP);
  for (int I = 1; I <= NNP; ++I)
    for (int ci = 1; ci <= 2; ++ci)
      for (int s = 1; s <= f.m.state.mesh.NT(I); ++s)
        for (int cj = 1; cj <= 2; ++cj)
          A(rows.row(I, ci) - 1, rows.row(LRN(s, I), cj) - 1) =
              sl.C(rows.row(I, ci), slot(f, I, LRN(s, I), cj));
  return A;
}

// Component c is 1 for x and 2 for z, and value is the displacement that the solved system must
// return.
struct Prescribed {
  int node, c;
  double value;
};

// Entries are numbered separately per component, in list order, and entry k uses profile k. The
// caller must therefore put the value of the k-th entry of component c in HDBG(k, c). The count
// arrays index the component from 0, the node and profile tables from 1.
void prescribe(MechFixture& f, const std::vector<Prescribed>& p) {
  auto& mc = f.m.addon.mech;
  auto& mech = f.m.state.mech;
  for (const auto& e : p) {
    const int k = ++mc.NDNPG[e.c - 1];
    mc.dirichlet_read[e.c - 1] = 1;
    mech.NPDBG(k, e.c) = e.node;
    mech.IDTYPG(k, e.c) = k;  // one profile per node
  }
}

// Tractions and displacements come in as one current value per profile and component, so no time
// table is evaluated here. C and F are changed in place.
void apply(MechFixture& f, Slots& sl, const RArr2& QNBG, const RArr2& HDBG) {
  const auto& mech = f.m.state.mech;
  GBC_LINR(f.m, f.m.state.mesh.LRN, f.m.state.mesh.NT, sl.IBANDW, mech.NPNBG, mech.INTYPG, QNBG,
           mech.ISNG, mech.DCSLNG, mech.NPDBG, mech.IDTYPG, HDBG, sl.C, sl.F);
}

TEST(GBC_LINR, EliminationMatchesDenseReferenceInBothRowOrders) {
  for (int order : {1, 4}) {
    MechFixture f;
    f.grid(3, 3);  // 16 nodes
    f.m.addon.mech.IPNTGG = order;
    const MechRows rows{f.m.gen.NNP, order};
    Eigen::MatrixXd K;
    Eigen::VectorXd F;
    Slots sl = random_system(f, rows, K, F);
    // Node 6 is prescribed in both components, node 11 twice in x with one
    // profile value; 0 values clear their column too.
    const std::vector<Prescribed> p = {{1, 1, 0.5}, {6, 1, -0.25}, {11, 1, 0.75}, {16, 1, 0.0},
                                       {6, 2, 1.5}, {2, 2, 0.0},   {13, 2, -2.0}};
    prescribe(f, p);
    RArr2 HDBG(f.m.maxima.MXDPRG, 2), QNBG(f.m.maxima.MXNPRG, 2);
    for (int c = 1; c <= 2; ++c) {
      // Restarting k for each component repeats the numbering of prescribe(): node 13 is the third
      // z entry, so its -2.0 goes to HDBG(3, 2).
      int k = 0;
      for (const auto& e : p)
        if (e.c == c) HDBG(++k, c) = e.value;
    }
    apply(f, sl, QNBG, HDBG);

    const int n = 2 * f.m.gen.NNP;
    Eigen::VectorXd up = Eigen::VectorXd::Zero(n);
    std::vector<bool> fixed(n, false);
    for (const auto& e : p) {
      up(rows.row(e.node, e.c) - 1) = e.value;
      fixed[rows.row(e.node, e.c) - 1] = true;
    }
    // Reference: u_f = K_ff^-1 (f_f - K_fp u_p), u_p as prescribed.
    std::vector<int> free;
    for (int a = 0; a < n; ++a)
      if (!fixed[a]) free.push_back(a);
    const int nf = static_cast<int>(free.size());
    Eigen::MatrixXd Kff(nf, nf);
    Eigen::VectorXd rhs(nf);
    // up is 0 at the free rows, so the free rows of K up hold exactly K_fp u_p.
    const Eigen::VectorXd Kup = K * up;
    for (int i = 0; i < nf; ++i) {
      rhs(i) = F(free[i]) - Kup(free[i]);
      for (int j = 0; j < nf; ++j) Kff(i, j) = K(free[i], free[j]);
    }
    const Eigen::VectorXd uf = Kff.llt().solve(rhs);
    Eigen::VectorXd ref = up;
    for (int i = 0; i < nf; ++i) ref(free[i]) = uf(i);

    const Eigen::MatrixXd A = dense(f, rows, sl);
    // Exact symmetry shows that columns were cleared along with rows. It is also needed by the
    // solve below, because Eigen's LLT reads only the lower triangle and would miss an error in
    // the upper one.
    EXPECT_EQ((A - A.transpose()).cwiseAbs().maxCoeff(), 0.0) << order;
    Eigen::VectorXd b(n);
    for (int a = 0; a < n; ++a) b(a) = sl.F(a + 1);
    const Eigen::VectorXd u = A.llt().solve(b);
    EXPECT_LE((u - ref).cwiseAbs().maxCoeff(), 1e-12 * ref.cwiseAbs().maxCoeff()) << order;
    // A prescribed row must end as a unit diagonal with the value itself on the right-hand side.
    // Both are stored, not computed, so they are compared exactly.
    for (const auto& e : p) {
      const int r = rows.row(e.node, e.c);
      EXPECT_EQ(sl.F(r), e.value);
      EXPECT_EQ(sl.C(r, slot(f, e.node, e.node, e.c)), 1.0);
    }
    // Slots above 2 NLRN stay 0.
    for (int I = 1; I <= f.m.gen.NNP; ++I)
      for (int q = 2 * f.m.state.mesh.NT(I) + 1; q <= sl.IBANDW; ++q)
        ASSERT_EQ(sl.C(rows.row(I, 1), q) + sl.C(rows.row(I, 2), q), 0.0);
  }
}

// Strip of two unit quadrilaterals (bottom 1 2 3, top 4 5 6); x tractions of
// 2 and z tractions of -4 on the top side of element 2 (nodes 6, 5) and on
// the left side of element 1 (nodes 4, 1); z of node 6 prescribed 0.25.
struct TractionFixture : MechFixture {
  // The matrix gets no stiffness, so eliminating z of node 6 moves nothing into the other rows and
  // F shows the side loads alone.
  Slots sl;
  RArr2 QNBG, HDBG;

  explicit TractionFixture(double cylind = 0.0, int ipntgg = 1) {
    strip(2);
    // V stands for the traction, replaced per component below. The node list is 5 6 4 1, and the
    // side records give positions in it: positions 2 and 1 are nodes 6 and 5 on element 2,
    // positions 3 and 4 are nodes 4 and 1 on element 1.
    const std::string side = "2 4 1 2\n0 V 1 V\n5 6 4 1\n1 3 1 1 0\n0 0 0 0 0\n"
                             "1 0 2 2 1 0 0 0 0\n2 0 1 3 4 0 0 0 0\n0 0 0 0 0 0 0 0 0\n";
    std::string x = side, z = side;
    x.replace(x.find("0 V 1 V"), 7, "0 2 1 2");
    z.replace(z.find("0 V 1 V"), 7, "0 -4 1 -4");
    deck("XD\n0 0 0\nZD\n1 1 1\n0 0.25\n6\n1 0 1 1 0\n0 0 0 0 0\nXN\n" + x + "ZN\n" + z);
    read_bc();
    m.tilt.CYLIND = cylind;
    m.addon.mech.IPNTGG = ipntgg;
    m.addon.mech.IQUARG = 22;
    sl.IBANDW = 2 * m.maxima.MXJBD;
    sl.C.allocate(2 * m.gen.NNP, sl.IBANDW);
    sl.F.allocate(2 * m.gen.NNP);
    QNBG.allocate(m.maxima.MXNPRG, 2);
    HDBG.allocate(m.maxima.MXDPRG, 2);
    // Current values of profile 1, set by hand because apply() takes them as arguments. They match
    // the constant profiles in the deck.
    QNBG(1, 1) = 2.0;
    QNBG(1, 2) = -4.0;
    HDBG(1, 2) = 0.25;
  }
  // The row order follows IPNTGG at the time of the call, so a test reads loads by node and
  // component whatever the solver.
  double load(int n, int c) { return sl.F(MechRows{m.gen.NNP, m.addon.mech.IPNTGG}.row(n, c)); }
};

TEST(GBC_LINR, TractionsLoadTheirComponentAndGiveWayToPrescribedValues) {
  TractionFixture f;
  apply(f, f.sl, f.QNBG, f.HDBG);
  // Top side of length 1: half to each end; left side likewise.
  EXPECT_EQ(f.load(5, 1), 1.0);
  // Prescribing z of node 6 must leave its x row alone.
  EXPECT_EQ(f.load(6, 1), 1.0);  // the other component's load stays
  EXPECT_EQ(f.load(4, 1), 1.0);
  EXPECT_EQ(f.load(1, 1), 1.0);
  EXPECT_EQ(f.load(5, 2), -2.0);
  // The side puts -2 here first. Had the displacement been set before the tractions were added,
  // the row would hold -1.75.
  EXPECT_EQ(f.load(6, 2), 0.25);  // prescribed: the value replaces the load
  EXPECT_EQ(f.load(4, 2), -2.0);
  EXPECT_EQ(f.load(2, 1) + f.load(2, 2) + f.load(3, 1) + f.load(3, 2), 0.0);
}

// The count and the read flag each switch off the tractions of their own component, while the
// prescribed z of node 6 is still applied. With a solver number of 7, neither the matrix nor the
// load vector may change.
TEST(GBC_LINR, NoLoadWithoutNeumannNodesOrSectionAndNothingForOtherSolvers) {
  {
    TractionFixture f;
    f.m.addon.mech.NNNPG[0] = 0;         // x: sides but no nodes
    f.m.addon.mech.neumann_read[1] = 0;  // z: the section was not read
    apply(f, f.sl, f.QNBG, f.HDBG);
    for (int n = 1; n <= 6; ++n) {
      EXPECT_EQ(f.load(n, 1), 0.0);
      EXPECT_EQ(f.load(n, 2), n == 6 ? 0.25 : 0.0);
    }
  }
  {
    TractionFixture f(0.0, 7);
    const NodeRows c = f.sl.C;
    const std::int64_t size = c.rows() * c.slots();
    // Nonzero fills make even a stray write of 0 visible.
    std::fill_n(c.data(), size, 3.0);
    f.sl.F.fill(5.0);
    apply(f, f.sl, f.QNBG, f.HDBG);
    for (std::int64_t k = 0; k < size; ++k) ASSERT_EQ(c.data()[k], 3.0);
    for (double v : f.sl.F) ASSERT_EQ(v, 5.0);
  }
}

// The factor is one mean x for the whole side, not the x of each node: nodes 5 and 6 lie at x = 1
// and x = 2 yet get the same load, 2 x 1.5 / 2 = 1.5. In z it is -4 x 1.5 / 2 = -3.
TEST(GBC_LINR, RadiusFactorInAxisymmetricRuns) {
  TractionFixture f(1.0);
  apply(f, f.sl, f.QNBG, f.HDBG);
  // Left side at x = 0: no load; top side of element 2 at mean x 1.5.
  EXPECT_EQ(f.load(4, 1), 0.0);
  EXPECT_EQ(f.load(1, 1), 0.0);
  EXPECT_EQ(f.load(5, 1), 1.5);
  EXPECT_EQ(f.load(6, 1), 1.5);
  EXPECT_EQ(f.load(5, 2), -3.0);
}

}  // namespace
}  // namespace qwm
