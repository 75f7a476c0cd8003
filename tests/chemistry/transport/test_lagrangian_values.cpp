// Boundary values of the Lagrangian-Eulerian step: the own old level at the
// inflow nodes of variable sides (a flux condition: the inflow enters
// through the side term alone), flux over outward water flux on Cauchy
// sides, Dirichlet nodes last.
#include <gtest/gtest.h>

#include <utility>

#include "chemistry/drivers/iteration.hpp"
#include "chemistry/transport/transport_fixture.hpp"
#include "setup/state/mesh.hpp"
#include "tracking/inflow_exits.hpp"

namespace qwm::testing {
namespace {

using Kind = TransportStrip::Kind;

// Two elements.  Node 1: corner of the left side (length 1, q = -2, value
// 10) and the bottom side of element 1 (length 3, q = -1, value 20).
// Node 5: on a Cauchy side (right end, q = -2 at both nodes, flux -6).
// Node 6: a Dirichlet node on the same Cauchy side.
struct Corner : TransportStrip {
  Corner() : TransportStrip(2, 2.0) {
    side(Kind::variable, 1, 2, 1, -1.0, 0.0, 1.0);
    side(Kind::variable, 1, 1, 3, 0.0, -1.0, 3.0);
    side(Kind::cauchy, 2, 5, 6, 1.0, 0.0, 1.0);
    auto& c = m.state.chem;
    c.CVBV(1, 1) = 10.0;
    c.CVBV(2, 1) = 20.0;
    c.CCBD(1, 1) = -6.0;
    auto& f = m.state.flow;
    // mean of the two levels: (2, 1) at node 1; node 2 leaves the left
    // side; node 3 flows along the bottom; -2 out of the right end
    f.VXZ(1, 1) = 3.0;
    f.VXZP(1, 1) = 1.0;
    f.VXZ(1, 2) = f.VXZP(1, 2) = 1.0;
    f.VXZ(2, 1) = f.VXZP(2, 1) = -1.0;
    f.VXZ(3, 1) = f.VXZP(3, 1) = 4.0;
    for (int n : {5, 6}) f.VXZ(n, 1) = f.VXZP(n, 1) = -2.0;
    for (int n = 1; n <= m.gen.NNP; ++n) {
      c.CSTAR(n, 1) = -1.0;  // the tracked values
      c.COLD(n, 1) = 100.0 + n;
      f.THN(n) = 0.3;
    }
    dirichlet(6, 0.0);
  }
};

TEST(TransportLagrangianValues, SidesThenDirichletNodes) {
  Corner s;
  ADVBC(s.m);
  const auto& C = s.m.state.chem.CSTAR;
  EXPECT_EQ(C(1, 1), 101.0);       // inflow: its own old level, not the sides' 16
  EXPECT_EQ(C(2, 1), -1.0);        // outflow only: the tracked value stays
  EXPECT_EQ(C(3, 1), -1.0);        // tangential flow: no weight
  EXPECT_DOUBLE_EQ(C(5, 1), 3.0);  // given flux -6 over outward water flux -2
  EXPECT_EQ(C(6, 1), 106.0);       // Dirichlet: the old value
  EXPECT_EQ(C(4, 1), -1.0);        // on no side
  // A second call (after the tracking) gives the same boundary values.
  RArr2 first = C;
  s.m.state.chem.CSTAR(1, 1) = s.m.state.chem.CSTAR(5, 1) = 0.0;
  ADVBC(s.m);
  for (int n = 1; n <= s.m.gen.NNP; ++n) EXPECT_EQ(C(n, 1), first(n, 1)) << n;
}

TEST(TransportLagrangianValues, NeitherWaterContentNorRetardationEnters) {
  for (double thn : {0.3, 0.05})
    for (double r : {1.0, 4.0}) {
      Corner s;
      RArr2 R(s.m.maxima.MAXNP, s.m.maxima.MXCKV);
      for (int n = 1; n <= s.m.gen.NNP; ++n) {
        s.m.state.flow.THN(n) = thn;
        R(n, 1) = r;
      }
      for (int n = 1; n <= s.m.gen.NNP; ++n) s.m.state.chem.TP(n, 1) = 200.0 + n;
      ADVBC_S(s.m, 1, R);
      EXPECT_EQ(s.m.state.chem.CSTAR(1, 1), 201.0);  // the non-reactive previous level
      EXPECT_DOUBLE_EQ(s.m.state.chem.CSTAR(5, 1), 3.0);
      // the non-reactive previous level at the Dirichlet node
      EXPECT_EQ(s.m.state.chem.CSTAR(6, 1), 206.0);
    }
}

TEST(TransportLagrangianValues, TransportTypes) {
  // Types 0 and 3 (immobile) keep their whole column.
  for (int type : {0, 1, 2, 3}) {
    Corner s;
    s.m.state.chem.INDTC(1) = type;
    ADVBC(s.m);
    const auto& C = s.m.state.chem.CSTAR;
    const bool sides = type == 1 || type == 2;
    EXPECT_EQ(C(1, 1), sides ? 101.0 : -1.0) << type;
    EXPECT_EQ(C(6, 1), sides ? 106.0 : -1.0) << type;
  }
}

// In an axisymmetric run a side weighs by its length times its mean radius,
// which shows at a node shared by sides of different radius: Cauchy bottom
// sides 1-3 (x 0..1, mean radius 0.5, given flux 10) and 3-5 (x 1..2, mean
// radius 1.5, given flux 20) with outward water flux q = 1 give node 3
// (0.5 10 + 1.5 20) / 2 = 17.5 against the plane mean 15; the ends keep
// their side's value.
TEST(TransportLagrangianValues, AxisymmetricSidesWeighByTheirMeanRadius) {
  for (const auto& [CYLIND, shared] : {std::pair{0.0, 15.0}, std::pair{1.0, 17.5}}) {
    TransportStrip s(2, 2.0);
    s.m.tilt.CYLIND = CYLIND;
    s.side(Kind::cauchy, 1, 1, 3, 0.0, -1.0, 1.0);
    s.side(Kind::cauchy, 2, 3, 5, 0.0, -1.0, 1.0);
    auto& c = s.m.state.chem;
    c.CCBD(1, 1) = 10.0;
    c.CCBD(2, 1) = 20.0;
    for (int n = 1; n <= s.m.gen.NNP; ++n) {
      s.m.state.flow.VXZ(n, 2) = s.m.state.flow.VXZP(n, 2) = -1.0;
      c.CSTAR(n, 1) = -1.0;
    }
    ADVBC(s.m);
    EXPECT_DOUBLE_EQ(c.CSTAR(3, 1), shared) << CYLIND;
    EXPECT_DOUBLE_EQ(c.CSTAR(1, 1), 10.0) << CYLIND;
    EXPECT_DOUBLE_EQ(c.CSTAR(5, 1), 20.0) << CYLIND;
    EXPECT_EQ(c.CSTAR(4, 1), -1.0) << CYLIND;  // on no side
  }
}

// The variable sides' inflow for the routes along the sides: only a side
// that water enters along its whole length carries water on.  The left side
// of a strip of two squares (nodes 1 at the bottom and 2 at the top, normal
// (-1, 0), length h) with the water moving up along it (vz 0.5) and, at each
// end, into the strip (vx 1) or out of it (vx -1); lumped nodal rule.  Each
// end where water enters takes in h/2 |vx| DELT; the side leads from node 1
// to node 2 (weight: the flux along it) only where both ends take water in.
TEST(TransportLagrangianValues, OnlyASideEnteredAlongItsWholeLengthCarriesWaterOn) {
  struct Case {
    double vx1, vx2;
    bool carries;
  };
  for (const Case& k : {Case{1.0, 1.0, true}, Case{1.0, -1.0, false}, Case{-1.0, 1.0, false},
                        Case{-1.0, -1.0, false}}) {
    TransportStrip s(2);
    s.side(Kind::variable, 1, 1, 2, -1.0, 0.0, s.h);
    s.m.state.mesh.IB(1) = s.m.state.mesh.IB(2) = 2;
    s.m.opt.IQUAD = 11;
    s.m.opt.LGRN = 1;
    auto& f = s.m.state.flow;
    f.VXZ(1, 1) = k.vx1;
    f.VXZ(2, 1) = k.vx2;
    f.VXZ(1, 2) = f.VXZ(2, 2) = 0.5;
    for (int n = 1; n <= s.m.gen.NNP; ++n) f.THNR(n) = 0.3;
    InflowSides sides;
    inflow_sides(s.m, View1<const double>(), sides);
    const std::string what = "vx " + std::to_string(k.vx1) + " / " + std::to_string(k.vx2);
    ASSERT_EQ(sides.edges.size(), k.carries ? 1u : 0u) << what;
    if (k.carries) {
      EXPECT_EQ(sides.edges[0].from, 1) << what;
      EXPECT_EQ(sides.edges[0].to, 2) << what;
      EXPECT_NEAR(sides.edges[0].weight, 0.5, 1e-12) << what;
    }
    const double vx[2] = {k.vx1, k.vx2};
    for (int n : {1, 2})
      EXPECT_NEAR(std::abs(sides.inflow[static_cast<std::size_t>(n)]),
                  vx[n - 1] > 0.0 ? 0.5 * s.h * vx[n - 1] * s.m.opt.DELT : 0.0, 1e-12)
          << what << ", node " << n;
    EXPECT_NEAR(sides.mass[1], 0.3 * s.m.state.mesh.AUNIT(1), 1e-15) << what;
  }
}

}  // namespace
}  // namespace qwm::testing
