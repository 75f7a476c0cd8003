// The tracked old-time values of the transient driver without a reaction
// network: each component's pore velocity is divided by its own nodal
// retardation, formed from the isotherm of the elements around the node at
// the previous-level value, never by RKD (which this path does not fill).
// Real tracking on a strip of two unit squares; the boundary values, the
// assembly and the solve are recording fakes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chemistry/drivers/drivers.hpp"
#include "core/stop.hpp"
#include "flow/velocity/velocity.hpp"
#include "tracking/track_fixture.hpp"
#include "setup/state/mesh.hpp"
#include "setup/state/time.hpp"

namespace qwm {
namespace {

// Nodes 1..3 at x = 0, 1, 2 (bottom), 4..6 on top; element 1 of material 1,
// element 2 of material 2.  Darcy flux 0.3 at both levels over THN 0.3:
// pore velocity 1 before retardation.  TP(., K) = x.
struct Strip {
  testing::TrackFixture f{2, 1, false};
  Model& m = f.m;
  struct Call {
    int K;
    std::vector<double> R, vtrk;
  };
  std::vector<Call> calls;  // one per ADVBC_S call

  Strip() {
    f.submesh(2, 1, 1, 2);
    m.geometry.IE(2, 5) = 2;
    m.chem_counts.NOCM = 2;
    auto& o = m.opt;
    o.LGRN = 1;
    o.DELT = 0.5;
    o.NITER = 3;
    o.TOLB = 1.0;
    o.IDTI = 1;
    m.state.time.KPR.allocate(2);
    auto& c = m.state.chem;
    c.PROPKD.allocate(5, 2, 2);
    for (int n = 1; n <= m.gen.NNP; ++n) {
      m.state.flow.THNR(n) = 0.3;
      m.state.flow.VXZ(n, 1) = 0.3;
      m.state.flow.VXZP(n, 1) = 0.3;
      for (int K = 1; K <= 2; ++K) {
        c.TP(n, K) = m.geometry.XZ(n, 1);
        c.RKD(n, K) = 0.0;  // never filled on this path
      }
    }
    NODVA5(m, m.state.mesh.AUNIT);
    m.chemistry_services.ADVBC_S = [this](Model& mm, int K, const RArr2& R) {
      Call k{K, {}, {}};
      for (int n = 1; n <= mm.gen.NNP; ++n) {
        k.R.push_back(R(n, K));
        k.vtrk.push_back(mm.state.chem.VTRK(n, 1));
      }
      calls.push_back(k);
    };
    m.chemistry_services.ASEMBL_S = [](Model&, int) {};
    m.chemistry_services.TRANSP_S = [](Model& mm, int K, double, int, int) {
      for (int n = 1; n <= mm.gen.NNP; ++n) mm.state.chem.T(n, K) = mm.state.chem.TW(n, K);
    };
    m.executive_services.ITER_COUNTER_GEN = [](Model&, int, int, double, double) {};
  }
  // Isotherm (AKD, BKD) of component K in material mt.
  void isotherm(int K, int mt, double AKD, double BKD) {
    m.state.chem.PROPKD(1, K, mt) = AKD;
    m.state.chem.PROPKD(5, K, mt) = BKD;
  }
  void run() {
    DriverCall call;
    call.ITIME = 1;
    int ITER = 0;
    CHEMIT_S(m, call, ITER);
  }
};

// The nodal retardation per component: the mean over the node's elements,
// equal weights on this strip, of 1 + dS/dC at TP; ADVBC_S sees the same
// factor as the tracking velocity, before and after the tracking.
TEST(NonReactiveTracking, PoreVelocityOverTheNodalRetardation) {
  struct Case {
    const char* name;
    int IOPSRB;
    double k1[2], k2[2];  // (AKD, BKD) of component 1 in materials 1, 2
    double R[3];          // component 1 at x = 0, 1, 2
  } cases[] = {
      {"linear, two materials", 1, {1.0, 0.0}, {3.0, 0.0}, {2.0, 3.0, 4.0}},
      // 1 + 2 K x: 1, then (3 + 5) / 2, then 9
      {"Freundlich b = 2 at the previous level", 2, {1.0, 2.0}, {2.0, 2.0}, {1.0, 4.0, 9.0}},
      {"no isotherm code: no retardation", 0, {5.0, 1.0}, {5.0, 1.0}, {1.0, 1.0, 1.0}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Strip s;
    s.m.opt.IOPSRB = k.IOPSRB;
    s.isotherm(1, 1, k.k1[0], k.k1[1]);
    s.isotherm(1, 2, k.k2[0], k.k2[1]);
    s.isotherm(2, 1, 0.0, 1.0);  // component 2: a tracer
    s.isotherm(2, 2, 0.0, 1.0);
    s.run();
    ASSERT_EQ(s.calls.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      const auto& recorded = s.calls[i];
      EXPECT_EQ(recorded.K, i / 2 + 1);
      for (int n = 1; n <= 6; ++n) {
        const double R = recorded.K == 1 ? k.R[(n - 1) % 3] : 1.0;
        EXPECT_NEAR(recorded.R[n - 1], R, 1e-14) << "call " << i << " node " << n;
        EXPECT_NEAR(recorded.vtrk[n - 1], 1.0 / R, 1e-14) << "call " << i << " node " << n;
      }
    }
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(s.m.state.chem.RKD(n, 1), 0.0);  // RKD untouched
    // The tracer moved back by v dt = 0.5 from x = 2: TP there was 1.5.
    EXPECT_NEAR(s.m.state.chem.CSTAR(3, 2), 1.5, 1e-12);
  }
}

// The retarded component is tracked back by v dt / R: from x = 2 with R = 4
// (linear, Kd 3 in material 2) a quarter of the tracer's distance.
TEST(NonReactiveTracking, RetardedComponentMovesSlower) {
  Strip s;
  s.m.opt.IOPSRB = 1;
  s.isotherm(1, 1, 3.0, 0.0);
  s.isotherm(1, 2, 3.0, 0.0);
  s.run();
  EXPECT_NEAR(s.m.state.chem.CSTAR(3, 1), 2.0 - 0.5 / 4.0, 1e-12);
  EXPECT_NEAR(s.m.state.chem.CSTAR(6, 1), 2.0 - 0.5 / 4.0, 1e-12);
  EXPECT_NEAR(s.m.state.chem.CSTAR(3, 2), 1.5, 1e-12);
}

// THN R not positive (a dry node, or a negative coefficient) gives no pore
// velocity: the run stops naming the node, the component and the values.
TEST(NonReactiveTracking, MoistureTimesRetardationNotPositiveStops) {
  struct Case {
    const char* name;
    int node;
    double theta, kd2;
    const char* message;
  } cases[] = {
      {"dry node", 5, 0.0, 0.0,
       "CHEMIT_S: THN*R(5) =  0.00000E+00 NOT POSITIVE FOR COMPONENT 1 (THN =  0.00000E+00, "
       "R =  1.00000E+00); NO PORE VELOCITY FOR THE TRACKING"},
      // node 2 is the first: (1 + (1 - 3)) / 2 = -0.5
      {"negative coefficient", 6, 0.3, -3.0,
       "CHEMIT_S: THN*R(2) = -1.50000E-01 NOT POSITIVE FOR COMPONENT 1 (THN =  3.00000E-01, "
       "R = -5.00000E-01); NO PORE VELOCITY FOR THE TRACKING"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Strip s;
    s.m.opt.IOPSRB = 1;
    s.isotherm(1, 2, k.kd2, 0.0);
    s.m.state.flow.THNR(k.node) = k.theta;
    try {
      s.run();
      ADD_FAILURE() << "no stop";
    } catch (const Stop& e) {
      // the second line names where the moisture content and the
      // retardation come from
      EXPECT_EQ(e.message(), std::string(k.message) +
                                 "\n The moisture content comes from the flow solution or from "
                                 "FLOW FIELD TH of the general deck, the retardation from the "
                                 "sorption values (PROPKD) of the same deck");
    }
    EXPECT_TRUE(s.calls.empty());
  }
}

}  // namespace
}  // namespace qwm
