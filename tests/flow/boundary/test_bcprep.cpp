// Rainfall-seepage nodes: potential and Darcy nodal fluxes and the state
// switching, on the top side 4 -> 3 of one element 2 wide (normal (0, 1)).
#include <gtest/gtest.h>

#include "bc_fixture.hpp"
#include "setup/condition_counts.hpp"
#include "setup/state/flow_boundary.hpp"

namespace qwm {
namespace {

using testing::BcFixture;

struct OneSide {
  BcFixture F{2, 2, 2.0, 1.0};
  RArr2 V{4, 2};
  OneSide(double rain, int profile, double Vz, int state, double h) {
    F.rainfall(4, 3, profile, 0.0, -100.0);
    F.m.state.flow.boundary.RFL(1) = rain;
    F.state(1, state);
    F.state(2, state);
    for (int n = 1; n <= 4; ++n) {
      V(n, 2) = Vz;
      F.m.state.flow.H(n) = h;
    }
  }
  int state(int i) const {
    int c = 0;
    for (int k = 1; k <= 3; ++k)
      if (F.m.state.flow.boundary.INDRS(i, k) != 0) {
        EXPECT_EQ(c, 0) << "two state columns";
        EXPECT_EQ(F.m.state.flow.boundary.INDRS(i, k), F.m.state.flow.boundary.NPVBF(i));
        c = k;
      }
    return c;
  }
};

TEST(Bcprep, NodalFluxes) {
  OneSide s(0.003, 1, -0.001, 1, 0.0);
  int sw = -1;
  BCPREP(s.F.m, s.F.m.state.flow.H, s.V, sw);
  for (int i = 1; i <= 2; ++i) {
    EXPECT_DOUBLE_EQ(s.F.m.state.flow.boundary.RSVAB(i, 3), -0.003);
    EXPECT_DOUBLE_EQ(s.F.m.state.flow.boundary.RSVAB(i, 4), -0.001);
  }
  // Axisymmetric with x from 3 to 1: both sums double; a side without a
  // profile still carries its Darcy flux.
  BcFixture F(2, 2, 2.0, 1.0, 1.0);
  F.m.tilt.CYLIND = 1.0;
  F.rainfall(4, 3, 0);
  F.m.state.flow.boundary.RFL(1) = 0.003;
  RArr2 V(4, 2);
  for (int n = 1; n <= 4; ++n) V(n, 2) = -0.001;
  BCPREP(F.m, F.m.state.flow.H, V, sw);
  EXPECT_EQ(F.m.state.flow.boundary.RSVAB(1, 3), 0.0);
  EXPECT_DOUBLE_EQ(F.m.state.flow.boundary.RSVAB(1, 4), -0.002);
  // A vertical side receives no rain (right side 2 -> 4, normal (1, 0)).
  BcFixture G(2, 2, 2.0, 1.0);
  G.rainfall(2, 4, 1);
  G.m.state.flow.boundary.RFL(1) = 0.003;
  BCPREP(G.m, G.m.state.flow.H, V, sw);
  EXPECT_EQ(G.m.state.flow.boundary.RSVAB(1, 3), 0.0);
  EXPECT_EQ(G.m.state.flow.boundary.RSVAB(2, 3), 0.0);
}

TEST(Bcprep, Switching) {
  struct Case {
    const char* what;
    double rain;  // RFL: positive rain, negative evaporation
    int profile, state;
    double h, Vz;
    int after, switched;
  };
  const Case cases[] = {
      {"rain, ponded, soil takes less", 0.003, 1, 1, 0.0, -0.001, 1, 0},
      {"rain, ponded, soil takes more", 0.003, 1, 1, 0.0, -0.005, 3, 2},
      {"rain, flux node above HCON", 0.003, 1, 3, 0.5, 0.0, 1, 2},
      {"rain, flux node at HCON stays", 0.003, 1, 3, 0.0, 0.0, 3, 0},
      {"rain, minimum head frees at once", 0.003, 1, 2, -150, 0.0, 3, 2},
      {"evaporation, flux node below HMIN", -0.002, 1, 3, -150, 0.0, 2, 2},
      {"evaporation, flux node at HMIN stays", -0.002, 1, 3, -100, 0.0, 3, 0},
      {"evaporation, minimum head, soil delivers the demand", -0.002, 1, 2, -150, 0.002, 3, 2},
      {"evaporation, minimum head, soil delivers less", -0.002, 1, 2, -150, 0.0019, 2, 0},
      {"evaporation, ponded seepage face stays", -0.002, 1, 1, 0.0, 0.0, 1, 0},
      {"evaporation, ponded, water would enter", -0.002, 1, 1, 0.0, -1e-9, 3, 2},
      {"no rain, ponded, water would enter", 0.0, 0, 1, 0.0, -1e-9, 3, 2},
      {"no rain, ponded, outflow stays", 0.0, 0, 1, 0.0, 0.0, 1, 0},
  };
  for (const Case& c : cases) {
    OneSide s(c.rain, c.profile, c.Vz, c.state, c.h);
    int sw = 0;
    BCPREP(s.F.m, s.F.m.state.flow.H, s.V, sw);
    EXPECT_EQ(sw, c.switched) << c.what;
    EXPECT_EQ(s.state(1), c.after) << c.what;
    EXPECT_EQ(s.state(2), c.after) << c.what;
    // Integration only: the states stay whatever the fluxes say.
    OneSide t(c.rain, c.profile, c.Vz, c.state, c.h);
    sw = -1;
    BCPREP(t.F.m, t.F.m.state.flow.H, t.V, sw);
    EXPECT_EQ(sw, 0) << c.what;
    EXPECT_EQ(t.state(1), c.state) << c.what;
  }
  // Nothing at all: nothing changes.
  BcFixture F(2, 2);
  RArr2 V(4, 2);
  int sw = 5;
  BCPREP(F.m, F.m.state.flow.H, V, sw);
  EXPECT_EQ(sw, 0);
}

}  // namespace
}  // namespace qwm

namespace qwm {
namespace {

// The drivers' cycle protocol on a column of two unit squares (K = 1, kr = 1,
// bottom pressure head 0, rainfall-seepage top with HCON 0): held heads into
// the system, FBC, solve, nodal velocities of the (uniform) column gradient,
// BCPREP; until no node switches.
struct ColumnRun {
  int cycles = 0;
  std::vector<double> heads;  // bottom row first, one per row
};

ColumnRun run_column(double rain, double HMIN) {
  testing::BcFixture F(2, 3);
  auto& f = F.m.state.flow;
  F.rainfall(6, 5, 1, 0.0, HMIN);
  f.boundary.RFL(1) = rain;
  F.m.flow_condition_counts.NSTSV = F.m.flow_condition_counts.KSTSV = 1;
  F.state(1, 1);
  F.state(2, 1);
  F.dirichlet(1, 1);
  F.dirichlet(2, 1);
  f.boundary.HDB(1) = 0.0;
  F.m.opt.KGRAV = 0;  // the prescribed bottom value is the pressure head 0
  RArr2 V(6, 2);
  ColumnRun r;
  Eigen::VectorXd h;
  for (int cycle = 1; cycle <= 5; ++cycle) {
    r.cycles = cycle;
    FlowSystem s = F.system(StorageForm::node_neighbour);
    F.assemble(s, 1.0, 0.0, true);
    FBC(F.m, s, f.HP, 1.0);
    h = F.solve(s);
    for (int n = 1; n <= 6; ++n) f.H(n) = h(n - 1);
    const double vz = -((h(4) - h(2)) + 1.0);  // -K (dh/dz + 1)
    for (int n = 1; n <= 6; ++n) V(n, 2) = vz;
    int switched = 0;
    BCPREP(F.m, f.H, V, switched);
    if (switched == 0) break;
  }
  r.heads = {h(0), h(2), h(4)};
  return r;
}

TEST(Bcprep, ColumnCycles) {
  struct Case {
    const char* what;
    double rain, HMIN;
    int cycles;
    std::vector<double> heads;
  };
  const Case cases[] = {
      {"heavy rain stays ponded", 2.0, -100.0, 1, {0, 0, 0}},
      {"light rain frees the top", 0.5, -100.0, 2, {0, -0.5, -1}},
      {"evaporation reaches the minimum head", -0.5, -2.0, 3, {0, -1, -2}},
  };
  for (const Case& c : cases) {
    const ColumnRun r = run_column(c.rain, c.HMIN);
    EXPECT_EQ(r.cycles, c.cycles) << c.what;
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(r.heads[k], c.heads[k], 1e-12) << c.what << " row " << k;
  }
}

}  // namespace
}  // namespace qwm
