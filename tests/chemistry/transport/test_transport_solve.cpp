// The transport solve: every solver code gives the band solution, the
// transport types decide which variables move, the split form rebuilds the
// total, and the inflow marks are ready for the generator.
#include <gtest/gtest.h>

#include <vector>

#include "chemistry/transport/transport_fixture.hpp"
#include "flow/boundary/flow_system.hpp"
#include "setup/state/matrix.hpp"
#include "setup/state/mesh.hpp"

namespace qwm::testing {
namespace {

// A symmetric positive definite system in the storage of IPNTS, as a
// generator leaves it: 1 + 0.25 (neighbours) on the diagonal, -0.25 to each
// neighbour, right side COLD(., K) + K.  Records the variables it builds.
struct FakeGenerator {
  std::vector<int> calls;
  std::vector<int> marks;  // INFVBC(1..NNP) as seen by the first call
  void operator()(Model& m, int K) {
    calls.push_back(K);
    if (marks.empty())
      for (int i = 1; i <= m.gen.NNP; ++i) marks.push_back(m.transport_work.INFVBC(i));
    auto& mat = m.state.mat;
    const int width = m.opt.IPNTS <= 0 ? m.setup_values.IBAND : m.geometry.NJBD;
    for (int i = 1; i <= m.gen.NNP; ++i) {
      if (m.opt.IPNTS <= 0)
        for (int c = 1; c <= width; ++c) mat.CMATRX(i, c) = 0.0;
      else
        for (int c = 1; c <= width; ++c) node_rows(mat.CMATRX, width)(i, c) = 0.0;
      mat.RVCTR(i) = m.state.chem.COLD(i, K) + K;
    }
    FlowSystem sys(storage_for(Process::transport, m.opt.IPNTS, 0), mat.CMATRX, mat.RVCTR,
                   m.state.mesh.LRN, m.gen.NNP, m.geometry.NJBD, m.setup_values.IHALFB);
    const auto& LRN = m.state.mesh.LRN;
    for (int i = 1; i <= m.gen.NNP; ++i)
      for (int k = 1; k <= m.state.mesh.NT(i); ++k) {
        const int j = LRN(k, i);
        if (j == i) {
          sys.add(i, i, 1.0 + 0.25 * (m.state.mesh.NT(i) - 1));
        } else {
          sys.add(i, j, -0.25);
        }
      }
  }
};

// Four elements (NNP 10 of MAXNP 12), one component, Dirichlet 1 at the
// left end; COLD(i) = i / 10.
struct StripColumn : TransportStrip {
  FakeGenerator gen;
  TestSolver solver{m};
  explicit StripColumn(int IPNTS) : TransportStrip(4, 1.0) {
    m.opt.IPNTS = IPNTS;
    dirichlet(1, 1.0);
    dirichlet(2, 1.0);
    for (int i = 1; i <= m.gen.NNP; ++i)
      for (int K = 1; K <= 3; ++K) m.state.chem.COLD(i, K) = i / 10.0;
    // sentinels beyond the last node
    for (int K = 1; K <= 3; ++K) m.state.chem.T(m.maxima.MAXNP, K) = -5.0;
  }
  TransportSolve solve() {
    return TransportSolve{
        [this](Model& mm, int K) { gen(mm, K); }, solver.work, solver.sinks, 1e-13, 0, 0};
  }
  void run(int ITERT) {
    TransportSolve t = solve();
    TRANSP(m, t, ITERT);
  }
};

TEST(TransportSolve, EverySolverCodeGivesTheBandSolution) {
  StripColumn band(0);
  band.run(1);
  EXPECT_EQ(band.m.state.chem.T(1, 1), 1.0);  // the Dirichlet value
  for (int code : {-1, 1, 2, 3, 4, 5}) {
    StripColumn c(code);
    c.run(1);
    for (int i = 1; i <= c.m.gen.NNP; ++i)
      EXPECT_NEAR(c.m.state.chem.T(i, 1), band.m.state.chem.T(i, 1), 1e-7)
          << "code " << code << " node " << i;
    EXPECT_EQ(c.m.state.chem.T(c.m.maxima.MAXNP, 1), -5.0);
  }
}

TEST(TransportSolve, TransportTypesDecideWhatMoves) {
  struct Case {
    int ITERT;
    std::vector<int> solved;
  } cases[] = {{1, {1, 2}}, {2, {1}}};
  for (const Case& k : cases) {
    StripColumn c(0);
    c.m.chem_counts.NOCM = 2;
    c.m.chem_counts.NOKIV = 1;
    // component 1 mobile, 2 mobile in the first iteration, kinetic variable
    // immobile; an immobile component type 0 is covered by K = 3 as well
    c.m.state.chem.INDTC(1) = 1;
    c.m.state.chem.INDTC(2) = 2;
    c.m.state.chem.INDTC(3) = 3;
    for (int K = 1; K <= 3; ++K) c.m.state.chem.T(3, K) = c.m.state.chem.TW(3, K) = -9.0;
    c.run(k.ITERT);
    EXPECT_EQ(c.gen.calls, k.solved) << k.ITERT;
    for (int K = 1; K <= 3; ++K) {
      const bool solved = std::find(k.solved.begin(), k.solved.end(), K) != k.solved.end();
      EXPECT_EQ(c.m.state.chem.T(3, K) != -9.0, solved) << K;
      EXPECT_EQ(c.m.state.chem.TW(3, K), -9.0);  // the iterative form keeps TW
    }
  }
  StripColumn none(0);
  none.m.state.chem.INDTC(1) = 0;
  none.run(1);
  EXPECT_TRUE(none.gen.calls.empty());
}

TEST(TransportSolve, SplitFormRebuildsTheTotal) {
  StripColumn iterative(0), split(0);
  split.m.opt.IALT = 1;
  for (int i = 1; i <= split.m.gen.NNP; ++i) {
    split.m.state.chem.SOLD(i, 1) = 1.0;
    split.m.state.chem.POLD(i, 1) = 2.0;
  }
  iterative.run(1);
  split.run(1);
  for (int i = 1; i <= split.m.gen.NNP; ++i) {
    EXPECT_DOUBLE_EQ(split.m.state.chem.T(i, 1), iterative.m.state.chem.T(i, 1) + 3.0) << i;
    EXPECT_EQ(split.m.state.chem.TW(i, 1), split.m.state.chem.T(i, 1));
  }
  // The non-reactive path solves the variable it is given, whatever its
  // type, and stores the solution alone.
  StripColumn single(0);
  single.m.state.chem.INDTC(1) = 0;
  TransportSolve t = single.solve();
  TRANSP_S(single.m, t, 1);
  for (int i = 1; i <= single.m.gen.NNP; ++i)
    EXPECT_EQ(single.m.state.chem.T(i, 1), iterative.m.state.chem.T(i, 1));
}

TEST(TransportSolve, InflowMarksInTheTransientLagrangianForm) {
  for (int LGRN : {0, 1}) {
    StripColumn c(0);
    c.m.opt.LGRN = LGRN;
    c.m.opt.ILEBF = 1;
    c.m.opt.KSS = 1;
    c.m.transport_work.allocate(c.m.maxima.MAXNP);
    c.m.transport_work.INFVBC.fill(0);
    c.side(TransportStrip::Kind::variable, 1, 1, 2, -1.0, 0.0, 0.25);
    c.m.state.flow.VXZ(2, 1) = 1.0;  // enters at node 2
    c.run(1);
    EXPECT_EQ(c.gen.marks[1], LGRN == 1 ? 1 : 0);
    EXPECT_EQ(c.gen.marks[0], 0);
  }
}

}  // namespace
}  // namespace qwm::testing
