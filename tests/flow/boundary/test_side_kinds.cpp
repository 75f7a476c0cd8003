// The terms each side kind puts into the flow system, worked by hand on one
// element 2 wide and 1 high: bottom side 1 -> 2 from (0, 0) to (2, 0)
// (outward normal (0, -1)), top side 4 -> 3 (normal (0, 1)).
#include <gtest/gtest.h>

#include "bc_fixture.hpp"
#include "setup/condition_counts.hpp"
#include "setup/state/flow_boundary.hpp"
#include "setup/state/matrix.hpp"

namespace qwm {
namespace {

using testing::BcFixture;

using Routine = void (*)(Model&, FlowSystem&, const RArr1&, double);

struct RiverCase {
  const char* what;
  Routine routine;
  double x0, CYLIND;
  int IQUARF, KSSF;
  double W;
  double diag, coupling, R1, R2;
};

TEST(SideKinds, RiverLeakage) {
  const RiverCase cases[] = {
      {"Gauss, steady", &FBC, 0, 0, 22, 0, 0.5, 1.0 / 3, 1.0 / 6, 1.5, 1.5},
      {"weights 0.5 with old heads 1, 2", &FBC, 0, 0, 22, 1, 0.5, 1.0 / 6, 1.0 / 12, 7.0 / 6,
       13.0 / 12},
      {"end rule", &FBC, 0, 0, 11, 0, 1, 0.5, 0.0, 1.5, 1.5},
      {"axisymmetric at mean radius 2", &FBC, 1, 1, 22, 0, 1, 2.0 / 3, 2.0 / 6, 3.0, 3.0},
      // FBC_1 takes off the gravity part: G = -K = -1 on the bottom side.
      {"FBC_1 bottom side", &FBC_1, 0, 0, 22, 0, 1, 1.0 / 3, 1.0 / 6, 2.5, 2.5},
  };
  for (const RiverCase& c : cases) {
    BcFixture F(2, 2, 2.0, 1.0, c.x0);
    F.m.tilt.CYLIND = c.CYLIND;
    F.m.opt.IQUARF = c.IQUARF;
    F.m.opt.KSSF = c.KSSF;
    auto& f = F.m.state.flow;
    F.river(1, 2, 1, 1, 1);
    f.PROR(1, 1) = 0.5;
    f.PROR(2, 1) = 1.0;
    f.boundary.HRB(1) = 3.0;
    f.HP(1) = 1.0;
    f.HP(2) = 2.0;
    for (int s = 3; s <= 4; ++s) f.AKHC(2, s, 1) = 0.0;  // no gravity flux on the top side
    for (StorageForm form : {StorageForm::node_neighbour, StorageForm::full_band}) {
      FlowSystem s = F.system(form);
      c.routine(F.m, s, f.HP, c.W);
      EXPECT_NEAR(s.entry(1, 1), c.diag, 1e-15) << c.what;
      EXPECT_NEAR(s.entry(2, 2), c.diag, 1e-15) << c.what;
      EXPECT_NEAR(s.entry(1, 2), c.coupling, 1e-15) << c.what;
      EXPECT_NEAR(s.entry(2, 1), c.coupling, 1e-15) << c.what;
      EXPECT_NEAR(s.R()(1), c.R1, 1e-15) << c.what;
      EXPECT_NEAR(s.R()(2), c.R2, 1e-15) << c.what;
      EXPECT_EQ(s.entry(3, 3), 0.0) << c.what;
    }
  }
  // Nodal heads equal to the river's exchange nothing.
  BcFixture F(2, 2, 2.0, 1.0);
  F.river(1, 2, 1, 1, 1);
  F.m.state.flow.PROR(1, 1) = 0.5;
  F.m.state.flow.PROR(2, 1) = 1.0;
  F.m.state.flow.boundary.HRB(1) = 3.0;
  FlowSystem s = F.system(StorageForm::half_band);
  FBC(F.m, s, F.m.state.flow.HP, 1.0);
  for (int n : {1, 2}) EXPECT_NEAR(3.0 * (s.entry(n, 1) + s.entry(n, 2)) - s.R()(n), 0.0, 1e-15);
}

enum class FluxKind { cauchy, neumann, none };

struct FluxCase {
  const char* what;
  Routine routine;
  FluxKind kind;
  double q, rho2, x0, CYLIND;
  int IQUARF, KGRAV, NSTSC, KSTSC;
  double dR1, dR2;
};

TEST(SideKinds, FluxSidesChangeOnlyTheRightSide) {
  const FluxCase cases[] = {
      {"Cauchy", &FBC, FluxKind::cauchy, 0.3, 1.0, 0, 0, 22, 1, 1, 1, -0.3, -0.3},
      {"Cauchy, end rule", &FBC, FluxKind::cauchy, 0.3, 1.0, 0, 0, 11, 1, 1, 1, -0.3, -0.3},
      {"density 1.0 / 1.2, Gauss", &FBC, FluxKind::cauchy, 0.3, 1.2, 0, 0, 22, 1, 1, 1, -0.32,
       -0.34},
      {"density 1.0 / 1.2, ends", &FBC, FluxKind::cauchy, 0.3, 1.2, 0, 0, 12, 1, 1, 1, -0.30,
       -0.36},
      {"axisymmetric, x from 1 to 3", &FBC, FluxKind::cauchy, 0.3, 1.0, 1, 1, 22, 1, 1, 1, -0.6,
       -0.6},
      {"ramp 1 of 4", &FBC, FluxKind::cauchy, 0.4, 1.0, 0, 0, 22, 1, 4, 1, -0.1, -0.1},
      {"ramp past its count", &FBC, FluxKind::cauchy, 0.4, 1.0, 0, 0, 22, 1, 4, 6, -0.4, -0.4},
      {"ramp count 0 acts as 1", &FBC, FluxKind::cauchy, 0.4, 1.0, 0, 0, 22, 1, 0, 1, -0.4, -0.4},
      {"inflow raises R", &FBC, FluxKind::cauchy, -0.3, 1.0, 0, 0, 22, 1, 1, 1, 0.3, 0.3},
      {"FBC Neumann 0 drains at K", &FBC, FluxKind::neumann, 0.0, 1.0, 0, 0, 22, 1, 1, 1, -1, -1},
      {"FBC Neumann without gravity", &FBC, FluxKind::neumann, 0.0, 1.0, 0, 0, 22, 0, 1, 1, 0, 0},
      {"FBC_1 Neumann is the gradient part", &FBC_1, FluxKind::neumann, 0.3, 1.0, 0, 0, 22, 1, 1, 1,
       -0.3, -0.3},
      {"FBC_1 Cauchy 0 is a side without condition", &FBC_1, FluxKind::cauchy, 0.0, 1.0, 0, 0, 22,
       1, 1, 1, 1, 1},
      {"FBC_1 side without condition", &FBC_1, FluxKind::none, 0.0, 1.0, 0, 0, 22, 1, 1, 1, 1, 1},
      {"FBC_1 without gravity", &FBC_1, FluxKind::none, 0.0, 1.0, 0, 0, 22, 0, 1, 1, 0, 0},
      {"FBC has no term for it", &FBC, FluxKind::none, 0.0, 1.0, 0, 0, 22, 1, 1, 1, 0, 0},
  };
  for (const FluxCase& c : cases) {
    BcFixture F(2, 2, 2.0, 1.0, c.x0);
    F.m.tilt.CYLIND = c.CYLIND;
    F.m.opt.IQUARF = c.IQUARF;
    F.m.opt.KGRAV = c.KGRAV;
    F.m.flow_condition_counts.NSTSC = c.NSTSC;
    F.m.flow_condition_counts.KSTSC = c.KSTSC;
    auto& f = F.m.state.flow;
    f.RHOM(2, 1) = c.rho2;
    if (c.kind == FluxKind::cauchy) {
      F.cauchy(1, 2, 1);
      f.boundary.QCB(1) = c.q;
    } else if (c.kind == FluxKind::neumann) {
      F.neumann(1, 2, 1);
      f.boundary.QNB(1) = c.q;
    }
    FlowSystem s = F.system(StorageForm::node_neighbour);
    F.assemble(s, 1.0, 0.1, false);
    const RArr2 C0 = F.m.state.mat.CMATRX;
    const double R1 = s.R()(1), R2 = s.R()(2);
    c.routine(F.m, s, f.HP, 1.0);
    EXPECT_NEAR(s.R()(1) - R1, c.dR1, 1e-15) << c.what;
    EXPECT_NEAR(s.R()(2) - R2, c.dR2, 1e-15) << c.what;
    for (std::int64_t k = 0; k < C0.size(); ++k)
      ASSERT_EQ(F.m.state.mat.CMATRX.data()[k], C0.data()[k]) << c.what;
    if (c.NSTSC == 0) {
      EXPECT_EQ(F.m.flow_condition_counts.NSTSC, 1);
    }
  }
  // A side on the axis (the left side 3 -> 1 at x = 0) passes nothing.
  BcFixture F(2, 2, 2.0, 1.0);
  F.m.tilt.CYLIND = 1.0;
  F.m.flow_condition_counts.KSTSC = 1;
  F.cauchy(3, 1, 1);
  F.m.state.flow.boundary.QCB(1) = 0.3;
  FlowSystem s = F.system(StorageForm::node_neighbour);
  FBC(F.m, s, F.m.state.flow.HP, 1.0);
  EXPECT_EQ(s.R()(1), 0.0);
  EXPECT_EQ(s.R()(3), 0.0);
}

TEST(SideKinds, RainfallSeepageFluxAndHeldNodes) {
  // Top side 4 -> 3 from (2, 1) to (0, 1), normal (0, 1); rain 0.003.
  struct Case {
    const char* what;
    int NSTSV, KSTSV, IQUARF;
    double x0, CYLIND, dR;
  };
  const Case cases[] = {
      {"ramp step 1 of 2", 2, 1, 22, 0, 0, 0.0015},
      {"ramp step 2 of 2, end rule", 2, 2, 11, 0, 0, 0.003},
      {"ramp count 0", 0, 1, 22, 0, 0, 0.003},
      {"axisymmetric, x from 3 to 1", 1, 1, 22, 1, 1, 0.006},
  };
  for (const Case& c : cases) {
    BcFixture F(2, 2, 2.0, 1.0, c.x0);
    F.m.tilt.CYLIND = c.CYLIND;
    F.m.opt.IQUARF = c.IQUARF;
    F.m.flow_condition_counts.NSTSV = c.NSTSV;
    F.m.flow_condition_counts.KSTSV = c.KSTSV;
    F.rainfall(4, 3, 1);
    F.state(1, 3);
    F.state(2, 3);
    F.m.state.flow.boundary.RFL(1) = 0.003;
    FlowSystem s = F.system(StorageForm::full_band);
    FBC(F.m, s, F.m.state.flow.HP, 1.0);
    EXPECT_NEAR(s.R()(4), c.dR, 1e-17) << c.what;
    EXPECT_NEAR(s.R()(3), c.dR, 1e-17) << c.what;
    if (c.NSTSV == 0) {
      EXPECT_EQ(F.m.flow_condition_counts.NSTSV, 1);
    }
  }
  // A ponded end: unit row with HCON; the flux end keeps its share and takes
  // the coupling to the ponded node times HCON; HCON 0 in a band form leaves
  // every other right side alone.
  for (double HCON : {0.4, 0.0})
    for (StorageForm form :
         {StorageForm::node_neighbour, StorageForm::full_band, StorageForm::half_band}) {
      BcFixture F(2, 2, 2.0, 1.0);
      F.rainfall(4, 3, 1, HCON);
      F.m.flow_condition_counts.KSTSV = 1;
      F.state(1, 3);  // node 4 flux
      F.state(2, 1);  // node 3 ponded
      F.m.state.flow.boundary.RFL(1) = 0.003;
      FlowSystem s = F.system(form);
      F.assemble(s, 1.0, 0.1, false);
      const double c43 = s.entry(4, 3), c13 = s.entry(1, 3);
      FBC(F.m, s, F.m.state.flow.HP, 1.0);
      EXPECT_EQ(s.R()(3), HCON);
      EXPECT_EQ(s.entry(3, 3), 1.0);
      EXPECT_EQ(s.entry(3, 4), 0.0);
      EXPECT_EQ(s.entry(4, 3), 0.0);
      EXPECT_DOUBLE_EQ(s.R()(4), 0.003 - c43 * HCON);
      EXPECT_DOUBLE_EQ(s.R()(1), -c13 * HCON);
      if (HCON == 0.0) {
        EXPECT_EQ(s.R()(1), 0.0);
      }
    }
  // FBC_1: a top side of an isotropic medium adds the gravity part K = 1.
  BcFixture F(2, 2, 2.0, 1.0);
  F.rainfall(4, 3, 1);
  F.state(1, 3);
  F.state(2, 3);
  F.m.state.flow.boundary.RFL(1) = 0.0;
  FlowSystem s = F.system(StorageForm::node_neighbour);
  FBC_1(F.m, s, F.m.state.flow.HP, 1.0);
  EXPECT_NEAR(s.R()(4), -1.0, 1e-15);
  EXPECT_NEAR(s.R()(3), -1.0, 1e-15);
}

TEST(SideKinds, TiltedFrame) {
  // Cosine 0.8, sine 0.6, Kxz = 0.5: on the bottom side (normal (0, -1)) the
  // gravity part is G = -(0.8 Kzz + 0.6 Kxz) = -1.1, on the left side
  // (normal (-1, 0), length 1) G = -(0.8 Kxz + 0.6 Kxx) = -1, on the right
  // side +1: node 1 gains 1.1 + 0.5, node 2 1.1 - 0.5.  The elevation of
  // node 2 at x = 2 is 2 x 0.6.
  BcFixture F(2, 2, 2.0, 1.0);
  F.m.tilt.CSFE = 0.8;
  F.m.tilt.SNFE = 0.6;
  for (int k = 1; k <= 4; ++k) F.m.state.flow.AKHC(3, k, 1) = 0.5;
  FlowSystem s = F.system(StorageForm::node_neighbour);
  FBC_1(F.m, s, F.m.state.flow.HP, 1.0);
  EXPECT_NEAR(s.R()(1), 1.6, 1e-15);
  EXPECT_NEAR(s.R()(2), 0.6, 1e-15);
  // River heads in pressure head: HRB - elevation, end values 3 and 3 - 1.2,
  // with the end rule R = L / 2 x K / B x FLXQ.
  BcFixture G(2, 2, 2.0, 1.0);
  G.m.tilt.CSFE = 0.8;
  G.m.tilt.SNFE = 0.6;
  G.m.opt.IQUARF = 11;
  G.river(1, 2, 1, 1, 1);
  G.m.state.flow.PROR(1, 1) = 0.5;
  G.m.state.flow.PROR(2, 1) = 1.0;
  G.m.state.flow.boundary.HRB(1) = 3.0;
  FlowSystem r = G.system(StorageForm::full_band);
  FBC(G.m, r, G.m.state.flow.HP, 1.0);
  EXPECT_NEAR(r.R()(1), 0.5 * 3.0, 1e-15);
  EXPECT_NEAR(r.R()(2), 0.5 * (3.0 - 1.2), 1e-15);
}

TEST(SideKinds, UnreadListsAndClosedGatesAddNothing) {
  BcFixture F(2, 2, 2.0, 1.0);
  auto& f = F.m.state.flow;
  F.rainfall(4, 3, 1);
  F.state(1, 1);
  F.state(2, 1);
  f.boundary.RFL(1) = 0.003;
  F.cauchy(1, 2, 1);
  f.boundary.QCB(1) = 0.3;
  // Node lists left unread behind closed gates: entries 0.
  f.boundary.NPVBF(1) = 0;
  f.boundary.NPVBF(2) = 0;
  f.boundary.INDRS(1, 1) = 0;
  f.boundary.INDRS(2, 1) = 0;
  F.m.flow_condition_counts.NCNP = 0;  // Cauchy gate closed though a side exists
  F.dirichlet(0, 1);
  F.m.flow_condition_counts.NRES = 1;  // river side counted, no river node
  FlowSystem s = F.system(StorageForm::full_band);
  F.assemble(s, 1.0, 0.1, false);
  const RArr2 C0 = F.m.state.mat.CMATRX;
  FBC(F.m, s, f.HP, 1.0);
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(s.R()(n), 0.0);
  for (std::int64_t k = 0; k < C0.size(); ++k)
    ASSERT_EQ(F.m.state.mat.CMATRX.data()[k], C0.data()[k]);
}

}  // namespace
}  // namespace qwm
