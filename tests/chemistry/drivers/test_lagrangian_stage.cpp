// The Lagrangian-Eulerian old-time stage of the transient reactive step on
// a 3 x 3 mesh of the unit square with the real tracking; the boundary
// values, the assemblies and the solve are recording fakes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "chemistry/drivers/drivers.hpp"
#include "core/stop.hpp"
#include "tracking/track_fixture.hpp"
#include "setup/state/mesh.hpp"
#include "setup/state/track.hpp"

namespace qwm {
namespace {

// Old totals COLD = 1 + 3 x in every column; types (0, 1, 3); pore
// velocity (0.2, 0) at the new level and (0.6, 0) at the old one over the
// current THNR = 0.5, so the tracking velocity is 0.4 and a node moves back
// by 0.2 over DELT = 0.5.  No reaction network: one transport pass.
struct Stage {
  testing::TrackFixture f{3, 3, false, 1.0 / 3.0, 1.0 / 3.0};
  std::vector<std::string> log;
  std::vector<double> dti1_at_generator;  // DTI(6, 1) when the old-time terms are built
  Model& m = f.m;

  Stage() {
    f.submesh(2, 1, 1, 2);
    m.chem_counts.NOCM = 3;
    m.chem_counts.NOKIV = 0;
    m.chem_counts.NORXN = 0;
    auto& o = m.opt;
    o.LGRN = 1;
    o.DELT = 0.5;
    o.NITER = 5;
    o.IDTI = 1;
    auto& c = m.state.chem;
    const int types[3] = {0, 1, 3};
    for (int K = 1; K <= 3; ++K) c.INDTC(K) = types[K - 1];
    for (int n = 1; n <= m.gen.NNP; ++n) {
      m.state.flow.THNR(n) = 0.5;
      m.state.flow.VXZ(n, 1) = 0.1;
      m.state.flow.VXZP(n, 1) = 0.3;
      for (int K = 1; K <= 3; ++K) {
        c.COLD(n, K) = 1.0 + 3.0 * m.geometry.XZ(n, 1);
        c.TP(n, K) = c.T(n, K) = c.TW(n, K) = 1.0;
        c.CSTAR(n, K) = -5.0;
        c.DTI(n, K) = -6.0;
      }
    }
    auto& s = m.chemistry_services;
    s.ADVBC = [this](Model&) { log.push_back("V"); };
    s.ASEMBL_LGRN = [this](Model&) { log.push_back("L"); };
    s.ASEMBL = [this](Model&) { log.push_back("A"); };
    s.TRANSP = [this](Model&, double, int, int, int) { log.push_back("T"); };
    // The old-time terms: a linear field in column 1, a constant in column 2.
    auto terms = [this](const char* name) {
      return [this, name](Model& mm, const ChemistryServices::TransportColumns&, int K) {
        log.push_back(name + std::to_string(K));
        dti1_at_generator.push_back(mm.state.chem.DTI(6, 1));
        for (int n = 1; n <= mm.gen.NNP; ++n) {
          mm.state.chem.RLGRNP(n, 1, K) = 2.0 - mm.geometry.XZ(n, 1);
          mm.state.chem.RLGRNP(n, 2, K) = 4.0;
        }
      };
    };
    s.EQNGENL_F = terms("F");
    s.EQNGENL_P = terms("P");
    m.executive_services.ITER_COUNTER_GEN = [this](Model&, int e, int n, double, double) {
      std::string w = "R";  // appended: a literal plus a temporary trips a false -Wrestrict
      w += std::to_string(e);
      w += ':';
      w += std::to_string(n);
      log.push_back(w);
    };
  }

  void run() {
    DriverCall call;
    call.ITIME = 1;
    int ITER = 0;
    CHEMIT(m, call, ITER);
  }
  std::string joined() const {
    std::string s;
    for (const auto& w : log) s += (s.empty() ? "" : " ") + w;
    return s;
  }
  // Nodes whose track stays inside the mesh: x >= 1/3, 0 < z < 1.
  template <class F>
  void inner(F&& check) {
    for (int n = 1; n <= m.gen.NNP; ++n) {
      const double x = m.geometry.XZ(n, 1), z = m.geometry.XZ(n, 2);
      if (x > 0.3 && z > 0.1 && z < 0.9) check(n, x);
    }
  }
};

TEST(LagrangianStage, OldTimeValuesAtTheDepartureFeet) {
  Stage s;
  s.run();
  auto& c = s.m.state.chem;
  // boundary values around the tracking, then the Lagrangian assembly and
  // the old-time terms of the mobile variable only (iterative scheme)
  EXPECT_EQ(s.joined(), "V V L F2 A T R9:1");
  for (int n = 1; n <= s.m.gen.NNP; ++n) {
    // both levels over the current moisture content
    EXPECT_DOUBLE_EQ(c.VTRK(n, 1), 0.2);
    EXPECT_DOUBLE_EQ(c.VTRKP(n, 1), 0.6);
    EXPECT_DOUBLE_EQ(s.m.state.flow.VAVG(n, 1), 0.4);
    EXPECT_EQ(c.CSTAR(n, 1), 0.0);  // immobile: cleared, not tracked
    EXPECT_EQ(c.DTI(n, 1), 2.0);    // type 0 column: 1 / DELT, set last
  }
  int inner = 0;
  s.inner([&](int n, double x) {
    ++inner;
    EXPECT_NEAR(c.CSTAR(n, 2), 1.0 + 3.0 * (x - 0.2), 1e-12) << n;
    EXPECT_NEAR(c.CSTAR(n, 3), 1.0 + 3.0 * (x - 0.2), 1e-12) << n;  // type 3 is tracked
    EXPECT_NEAR(c.DTI(n, 2), 2.0, 1e-12) << n;
    EXPECT_NEAR(s.m.state.track.RLGRNR(n, 1, 2), 2.0 - (x - 0.2), 1e-12) << n;
    EXPECT_NEAR(s.m.state.track.RLGRNR(n, 2, 2), 4.0, 1e-12) << n;
  });
  EXPECT_EQ(inner, 6);
  // type 0 and 3 columns get no old-time terms
  EXPECT_EQ(s.m.state.track.RLGRNR(5, 1, 1), 0.0);
  EXPECT_EQ(s.m.state.track.RLGRNR(5, 1, 3), 0.0);
}

// The generator of the scheme, and the IDTI rule between the two halves:
// with IDTI = 0 the old-time terms see column 1 at 1/DELT while the other
// columns keep the tracked time; other coupling codes build no terms but
// still refresh RLGRNR.  Twice the velocity and a fixed side: node 6
// (x = 1/3) reaches it after 1/3 / 0.8 of the step, a reciprocal time of 2.4.
// On a Dirichlet side (code 1) IDTI 1 keeps that time.  A path that leaves
// through a variable inflow side (code 2) reads the side's new values, so
// without reactions the step is solved twice (the stand-in solve leaves the
// values alone: the second pass finds no change), each pass recorded; its
// node measures the step's change over the whole step (1/DELT) whatever
// IDTI, as the side term takes the inflow over the whole step.
TEST(LagrangianStage, SchemeAndTimeScaleRule) {
  struct Case {
    int IALT, IDTI, side;
    const char* log;
    double dti1;  // DTI(6, 1) seen by the old-time terms
  } cases[] = {
      {1, 1, 1, "V V L P1 P2 A T R9:1", 2.4},
      {1, 1, 2, "V V L P1 P2 A T R3:1 T R3:2 R9:2", 2.0},
      {0, 0, 2, "V V L F1 F2 A T R3:1 T R3:2 R9:2", 2.0},
      {5, 1, 2, "V V L A T R3:1 T R3:2 R9:2", 0.0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.log);
    Stage s;
    s.m.opt.IALT = k.IALT;
    s.m.opt.IDTI = k.IDTI;
    auto& c = s.m.state.chem;
    c.INDTC(1) = 1;  // column 1 is a tracked column here
    for (int j = 0; j <= 3; ++j) s.m.state.mesh.IB(s.f.node(0, j)) = k.side;
    for (int n = 1; n <= s.m.gen.NNP; ++n) {
      s.m.state.flow.VXZ(n, 1) = 0.2;
      s.m.state.flow.VXZP(n, 1) = 0.6;
      c.RLGRNP(n, 1, 2) = 7.0;
    }
    s.run();
    EXPECT_EQ(s.joined(), k.log);
    EXPECT_NEAR(c.DTI(6, 2), 2.4, 1e-12);  // the mobile column keeps the tracked time
    if (k.IALT == 5) {
      EXPECT_TRUE(s.dti1_at_generator.empty());
      s.inner([&](int n, double) { EXPECT_NEAR(s.m.state.track.RLGRNR(n, 1, 2), 7.0, 1e-12); });
    } else {
      ASSERT_EQ(s.dti1_at_generator.size(), 2u);
      EXPECT_NEAR(s.dti1_at_generator[0], k.dti1, 1e-12);
    }
  }
}

// Column 1 is the source of the copies into the other time-scale columns:
// with INDTC(1) = 0 it must take 1/DELT only after them.  Node 6 reaches the
// fixed inflow side after a third of the step, so its tracked reciprocal
// time (2.4) differs from 1/DELT (2.0) and a column 1 reset too early would
// hand 2.0 to the mobile columns.
TEST(LagrangianStage, ImmobileFirstColumnIsResetAfterTheCopies) {
  Stage s;  // types (0, 1, 3)
  auto& c = s.m.state.chem;
  for (int j = 0; j <= 3; ++j) s.m.state.mesh.IB(s.f.node(0, j)) = 2;
  for (int n = 1; n <= s.m.gen.NNP; ++n) {
    s.m.state.flow.VXZ(n, 1) = 0.2;
    s.m.state.flow.VXZP(n, 1) = 0.6;
  }
  s.run();
  EXPECT_NEAR(c.DTI(6, 2), 2.4, 1e-12);
  EXPECT_NEAR(c.DTI(6, 3), 2.4, 1e-12);
  for (int n = 1; n <= s.m.gen.NNP; ++n) EXPECT_EQ(c.DTI(n, 1), 2.0) << n;
}

TEST(LagrangianStage, MoistureContentNotPositiveStops) {
  Stage s;
  s.m.state.flow.THNR(7) = 0.0;
  try {
    s.run();
    ADD_FAILURE() << "no stop";
  } catch (const Stop& e) {
    EXPECT_EQ(e.message(),
              "CHEMIT: MOISTURE CONTENT THN(7) =  0.00000E+00 NOT POSITIVE; NO PORE VELOCITY FOR "
              "THE TRACKING");
  }
}

}  // namespace
}  // namespace qwm
