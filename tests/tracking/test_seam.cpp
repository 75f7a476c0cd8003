// The tracking in the executive's table: the flow form's calls reach the
// real routines on the model's own arrays.
#include <gtest/gtest.h>

#include "track_fixture.hpp"
#include "setup/state/mesh.hpp"
#include "setup/state/track.hpp"

namespace qwm {
namespace {

TEST(TrackingSeam, FlowCallsReachTheModelArrays) {
  testing::TrackFixture f(3, 3, false, 1.0 / 3.0, 1.0 / 3.0);
  auto& m = f.m;
  register_tracking_services(m.setup_services, m.executive_services);
  m.addon.nsexw.NSEXWF(1) = 2;
  m.addon.nsexw.NSEXWF(2) = 2;
  m.opt.TRKPF = 2;
  m.opt.DELT = 0.5;
  m.executive_services.ADVWRK(m, 1);
  EXPECT_EQ(m.state.track.flow.IBW(1, 1), 11);
  EXPECT_EQ(m.state.track.transport.IBW(1, 1), 0);  // the other use untouched
  for (int n = 1; n <= m.gen.NNP; ++n) {
    m.state.mesh.IBF(n) = m.state.mesh.IB(n);
    m.state.flow.VAVG(n, 1) = 0.2;
    m.state.flow.HP(n) = 2.0 * m.geometry.XZ(n, 1);
    m.state.chem.RLGRNP(n, 2, 1) = 3.0 * m.geometry.XZ(n, 1);
    m.state.track.RLGRNR(n, 2, 1) = -1.0;
  }
  m.executive_services.GNTRAK_H(m);
  m.executive_services.INTPK_H(m, 2);
  const int n = f.node(2, 1);  // (2/3, 1/3) back to (0.5667, 1/3)
  EXPECT_GT(m.state.track.NODEM(n), 0);
  EXPECT_NEAR(m.state.flow.HSTAR(n), 2.0 * (2.0 / 3.0 - 0.1), 1e-12);
  EXPECT_EQ(m.state.chem.DTI(n, 1), 2.0);
  EXPECT_NEAR(m.state.track.RLGRNR(n, 2, 1), 3.0 * (2.0 / 3.0 - 0.1), 1e-12);
  EXPECT_EQ(m.state.track.RLGRNR(n, 1, 1), 0.0);
}

}  // namespace
}  // namespace qwm
