// The flow system over its three storage forms: every boundary kind gives the
// same solution and the same budget flux in each, the fixed-head elimination
// stays inside the matrix, and a node held twice is eliminated once.
#include <gtest/gtest.h>

#include <map>

#include "bc_fixture.hpp"
#include "setup/condition_counts.hpp"
#include "setup/state/flow_boundary.hpp"
#include "setup/state/matrix.hpp"

namespace qwm {
namespace {

using testing::BcFixture;

constexpr StorageForm kForms[] = {StorageForm::node_neighbour, StorageForm::full_band,
                                  StorageForm::half_band};

// 4 x 3 nodes: river on the top right, Cauchy and Neumann on the bottom
// (sharing node 2), rainfall-seepage on the top left (node 10 ponded),
// Dirichlet at node 4 (bottom right) and node 5 (left).
struct EveryKind {
  BcFixture F{4, 3};
  EveryKind() {
    auto& f = F.m.state.flow;
    F.river(F.node(3, 2), F.node(2, 2), 1, 1, 2);
    f.PROR(1, 1) = 0.5;
    f.PROR(2, 1) = 2.0;
    f.boundary.HRB(1) = 4.0;
    f.boundary.HRB(2) = 3.5;
    F.cauchy(F.node(0, 0), F.node(1, 0), 1);
    f.boundary.QCB(1) = 0.2;
    F.neumann(F.node(1, 0), F.node(2, 0), 1);
    f.boundary.QNB(1) = -0.1;
    F.rainfall(F.node(2, 2), F.node(1, 2), 1, 0.25);
    F.rainfall(F.node(1, 2), F.node(0, 2), 1, 0.25);
    f.boundary.RFL(1) = 0.05;
    for (int i = 1; i <= 3; ++i) F.state(i, 3);
    F.state(3, 1);  // node 9 (0, 2) ponded
    F.dirichlet(F.node(3, 0), 1);
    F.dirichlet(F.node(0, 1), 2);
    f.boundary.HDB(1) = 1.5;
    f.boundary.HDB(2) = 2.25;
    F.m.opt.KSSF = 1;
    F.m.flow_condition_counts.KSTSC = F.m.flow_condition_counts.KSTSV = 1;
    for (int n = 1; n <= F.m.gen.NNP; ++n) F.m.state.flow.HP(n) = 0.1 * n;
  }
  using Routine = void (*)(Model&, FlowSystem&, const RArr1&, double);
  // Solution and budget after FASEMB-like assembly, FBCMTRX and the routine.
  std::pair<Eigen::VectorXd, std::vector<double>> run(StorageForm form, Routine r) {
    FlowSystem s = F.system(form);
    F.assemble(s, 1.0, 0.05, true);
    FBCMTRX(F.m, s);
    r(F.m, s, F.m.state.flow.HP, 0.5);
    const Eigen::VectorXd h = F.solve(s);
    return {h, F.budget(h)};
  }
};

TEST(FlowSystem, EveryFormGivesTheDenseSolutionAndBudget) {
  for (auto [name, routine] : {std::pair{"FBC", &FBC}, std::pair{"FBC_1", &FBC_1}}) {
    EveryKind k;
    // Dense reference: the flux and river terms alone, then the held nodes
    // solved as known values.
    FlowSystem s = k.F.system(StorageForm::node_neighbour);
    k.F.assemble(s, 1.0, 0.05, true);
    const int NDNP = k.F.m.flow_condition_counts.NDNP;
    k.F.m.flow_condition_counts.NDNP = 0;
    k.F.state(3, 3);
    routine(k.F.m, s, k.F.m.state.flow.HP, 0.5);
    k.F.m.flow_condition_counts.NDNP = NDNP;
    k.F.state(3, 1);
    const Eigen::MatrixXd A = k.F.dense(s);
    const Eigen::VectorXd b = k.F.rhs();
    const std::map<int, double> held = {{9, 0.25}, {4, 1.5}, {5, 2.25 - 1.0}};
    Eigen::MatrixXd Ar = A;
    Eigen::VectorXd br = b;
    for (const auto& [n, h] : held) {
      Ar.row(n - 1).setZero();
      Ar(n - 1, n - 1) = 1.0;
      br(n - 1) = h;
    }
    const Eigen::VectorXd ref = Ar.fullPivLu().solve(br);

    std::vector<double> budget0;
    for (StorageForm form : kForms) {
      const auto [h, budget] = k.run(form, routine);
      for (int n = 1; n <= k.F.m.gen.NNP; ++n)
        EXPECT_NEAR(h(n - 1), ref(n - 1), 1e-12) << name << " form " << int(form) << " node " << n;
      if (budget0.empty()) budget0 = budget;
      for (std::size_t i = 0; i < budget.size(); ++i)
        EXPECT_NEAR(budget[i], budget0[i], 1e-12) << name << " form " << int(form);
    }
  }
}

TEST(FlowSystem, BandRowsAreSavedInNeighbourSlotOrder) {
  EveryKind k;
  FlowSystem nn = k.F.system(StorageForm::node_neighbour);
  k.F.assemble(nn, 1.0, 0.05, true);
  FBCMTRX(k.F.m, nn);
  const RArr2 rows = k.F.m.state.mat.BCMTRX;
  const RArr1 right = k.F.m.state.mat.BCRLD;
  for (StorageForm form : {StorageForm::full_band, StorageForm::half_band}) {
    k.F.m.state.mat.BCMTRX.fill(0.0);
    FlowSystem s = k.F.system(form);
    k.F.assemble(s, 1.0, 0.05, true);
    FBCMTRX(k.F.m, s);
    for (int i = 1; i <= k.F.m.gen.NBNP; ++i) {
      EXPECT_EQ(k.F.m.state.mat.BCRLD(i), right(i));
      for (int c = 1; c <= k.F.m.geometry.NJBD; ++c)
        EXPECT_EQ(k.F.m.state.mat.BCMTRX(i, c), rows(i, c)) << "form " << int(form) << " row " << i;
    }
  }
}

TEST(FlowSystem, EliminationStaysInsideTheMatrix) {
  for (StorageForm form : {StorageForm::full_band, StorageForm::half_band}) {
    for (double h : {0.0, 2.0}) {
      BcFixture F(4, 3);
      FlowSystem s = F.system(form);
      F.assemble(s, 1.0, 0.05, true);
      const int NNP = F.m.gen.NNP, spare = NNP + 1;
      auto& C = F.m.state.mat.CMATRX;
      for (int c = 1; c <= C.extent(2); ++c) C(spare, c) = 7.0;
      F.m.state.mat.RVCTR(spare) = 7.0;
      const Eigen::MatrixXd A = F.dense(s);
      const Eigen::VectorXd b = F.rhs();
      s.fix_head(1, h);
      s.fix_head(NNP, h);
      for (int c = 1; c <= C.extent(2); ++c) EXPECT_EQ(C(spare, c), 7.0);
      EXPECT_EQ(F.m.state.mat.RVCTR(spare), 7.0);
      const Eigen::MatrixXd A1 = F.dense(s);
      for (int n = 1; n <= NNP; ++n) {
        const bool fixed = n == 1 || n == NNP;
        for (int j : {1, NNP})
          if (!fixed) {
            EXPECT_EQ(A1(n - 1, j - 1), 0.0);
          }
        if (fixed) {
          EXPECT_EQ(F.m.state.mat.RVCTR(n), h);
          EXPECT_EQ(A1(n - 1, n - 1), 1.0);
        } else if (h == 0.0) {
          EXPECT_EQ(F.m.state.mat.RVCTR(n), b(n - 1)) << "node " << n;  // untouched bit for bit
        } else {
          EXPECT_NEAR(F.m.state.mat.RVCTR(n), b(n - 1) - h * (A(n - 1, 0) + A(n - 1, NNP - 1)),
                      1e-14);
        }
      }
    }
  }
}

TEST(FlowSystem, NodeHeldTwiceTakesTheLastHeadEverywhere) {
  for (StorageForm form : kForms) {
    // Rainfall-seepage ponds node 9, then it is a Dirichlet node too: the
    // same system as with the Dirichlet head alone.
    auto build = [&](int rs_state, bool twice_in_list) {
      EveryKind k;
      k.F.state(3, rs_state);
      if (twice_in_list) {
        k.F.dirichlet(k.F.node(0, 1), 1);  // node 5 again, head 1.5 - 1
      }
      k.F.dirichlet(k.F.node(0, 2), 1);  // node 9
      FlowSystem s = k.F.system(form);
      k.F.assemble(s, 1.0, 0.05, true);
      FBC(k.F.m, s, k.F.m.state.flow.HP, 0.5);
      return std::pair{k.F.dense(s), k.F.rhs()};
    };
    const auto [A2, b2] = build(1, false);
    const auto [A1, b1] = build(3, false);
    EXPECT_EQ(A2, A1) << int(form);
    EXPECT_EQ(b2, b1) << int(form);
    // Listed twice: the neighbours of node 5 carry its last head.
    const auto [At, bt] = build(3, true);
    EXPECT_EQ(bt(4), 1.5 - 1.0);
    for (int n : {1, 2, 6}) {
      EXPECT_NE(bt(n - 1), b1(n - 1));
    }
  }
}

TEST(FlowSystem, DispatchFollowsDriverAndForm) {
  using R = BoundaryRoutine;
  struct Row {
    FlowDriver d;
    int LGRNF, LGRNF2;
    R routine;
    OldHead head;
  };
  const Row rows[] = {
      {FlowDriver::steady, 0, 1, R::FBC, OldHead::HP},
      {FlowDriver::steady, 0, 0, R::FBC_1, OldHead::HP},
      {FlowDriver::steady, 0, 2, R::none, OldHead::HP},
      {FlowDriver::steady, -1, 7, R::FBC, OldHead::HP},
      {FlowDriver::steady, 1, 1, R::none, OldHead::HP},
      {FlowDriver::transient, 1, 1, R::FBC, OldHead::HP},
      {FlowDriver::transient, 1, 0, R::FBC_1, OldHead::HP},
      {FlowDriver::transient, 1, 2, R::FBC_1, OldHead::HSTAR},
      {FlowDriver::transient, 1, 3, R::none, OldHead::HP},
      {FlowDriver::transient, 0, 1, R::FBC, OldHead::HP},
      {FlowDriver::transient, 0, 0, R::FBC_1, OldHead::HP},
      {FlowDriver::transient, 0, 2, R::none, OldHead::HP},
      {FlowDriver::transient, -1, 2, R::FBC, OldHead::HP},
  };
  for (const Row& r : rows) {
    const BoundaryChoice c = boundary_routine_for(r.d, r.LGRNF, r.LGRNF2);
    EXPECT_EQ(c.routine, r.routine) << int(r.d) << " " << r.LGRNF << " " << r.LGRNF2;
    if (c.routine != R::none) {
      EXPECT_EQ(c.old_head, r.head);
    }
  }
}

}  // namespace
}  // namespace qwm

namespace qwm {
namespace {

// A column of two unit squares, K = 1, steady: river on top (HRB 5, K 0.5,
// B 1), total head 3 prescribed at the bottom.  Pressure heads 3, 2.5, 2;
// the river brings 0.5 in, the bottom lets 0.5 out, in every storage form.
TEST(FlowSystem, RiverColumn) {
  for (StorageForm form : kForms) {
    testing::BcFixture F(2, 3);
    auto& f = F.m.state.flow;
    F.river(6, 5, 1, 1, 1);
    f.PROR(1, 1) = 0.5;
    f.PROR(2, 1) = 1.0;
    f.boundary.HRB(1) = 5.0;
    F.dirichlet(1, 1);
    F.dirichlet(2, 1);
    f.boundary.HDB(1) = 3.0;
    FlowSystem s = F.system(form);
    F.assemble(s, 1.0, 0.0, true);
    FBCMTRX(F.m, s);
    FBC(F.m, s, f.HP, 1.0);
    const Eigen::VectorXd h = F.solve(s);
    const double expected[] = {3, 3, 2.5, 2.5, 2, 2};
    for (int n = 1; n <= 6; ++n) EXPECT_NEAR(h(n - 1), expected[n - 1], 1e-12) << int(form);
    const std::vector<double> q = F.budget(h);
    auto at = [&](int n) { return q[F.boundary_index(n) - 1]; };
    EXPECT_NEAR(at(5) + at(6), -0.5, 1e-12) << int(form);
    EXPECT_NEAR(at(1) + at(2), 0.5, 1e-12) << int(form);
    EXPECT_NEAR(at(3) + at(4), 0.0, 1e-12) << int(form);
  }
}

}  // namespace
}  // namespace qwm
