// The step driver: step-length check, perturbation of the initial geometry,
// profiles at the step's time, solid velocity, saturation reset and the
// zones of fort.117 over a run.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "mechanics/nonlinear/driver_fixture.hpp"
#include "setup/state/mech.hpp"

namespace qwm {
namespace {

using testing::count_of;
using testing::DriverFixture;
using testing::stop_of;

TEST(NlStep, StepLengthNotAboveZeroStopsBeforeAnythingIsWritten) {
  for (double DTG : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    DriverFixture f;
    int KPLOTG = 0;
    const std::string msg =
        stop_of([&] { GMECH(f.m, f.d, 1, 3, KPLOTG, 0, 5, 1.0, DTG, f.XYZ()); }).message();
    EXPECT_NE(msg.find("DTG"), std::string::npos) << msg;
    EXPECT_FALSE(std::filesystem::exists(f.t / "fort.117"));
    EXPECT_FALSE(std::filesystem::exists(f.t / "fort.116"));
    EXPECT_TRUE(f.calls.empty());
    EXPECT_EQ(f.XYZ()(3, 2), 1.0);
  }
}

TEST(NlStep, PerturbationRaisesABumpOnTheFirstStepOnly) {
  struct Case {
    double x, z, zp;
  };
  const double g300 = std::exp(-20.0 * 0.25);  // x = 300: s = -0.5
  const std::vector<Case> cases{{600, 0, 0},       {600, 50, 52.5}, {600, 100, 105},
                                {600, 150, 202.5}, {600, 200, 300}, {300, 100, 100 + 5 * g300}};
  for (int IGPERT : {5, 4})
    for (int KSTEP : {1, 2})
      for (const Case& k : cases) {
        DriverFixture f;
        f.XYZ()(1, 1) = k.x;
        f.XYZ()(1, 2) = k.z;
        int KPLOTG = 0;
        GMECH(f.m, f.d, KSTEP, 9, KPLOTG, 5, IGPERT, 1.0, 1.0, f.XYZ());
        const bool moved = IGPERT == 5 && KSTEP == 1;
        EXPECT_EQ(f.XYZ()(1, 1), k.x);
        EXPECT_NEAR(f.XYZ()(1, 2), moved ? k.zp : k.z, 1e-12) << k.z << " " << IGPERT << KSTEP;
        EXPECT_EQ(f.m.finite_strain.XYZO(1, 2), f.XYZ()(1, 2));
        EXPECT_EQ(f.m.finite_strain.XYZP(1, 2), f.XYZ()(1, 2));
        EXPECT_EQ(f.calls[0].xyz[1], f.XYZ()(1, 2));  // the solve sees it
      }
}

TEST(NlStep, ProfilesAtTheStepsTimeMoveTheMeshAndGiveTheSolidVelocity) {
  DriverFixture f;
  auto& mc = f.m.addon.mech;
  auto& mech = f.m.state.mech;
  // Dirichlet: node 2 in x on a profile rising from 0 at t = 0 to 1 at 10.
  mc.NDNPG[0] = 1;
  mc.NDPRG[0] = 1;
  mc.NDDPG[0] = 2;
  mech.NPDBG(1, 1) = 2;
  mech.IDTYPG(1, 1) = 1;
  mech.THDBG(2, 1, 1) = 10.0;
  mech.HDBGG(2, 1, 1) = 1.0;
  // Neumann on the top side: 0 at t = 0 to 2 at t = 10.
  f.top_traction(0.0);
  mc.NNDPG[1] = 2;
  mech.TQNBG(2, 1, 2) = 10.0;
  mech.QNBGG(2, 1, 2) = 2.0;
  f.d.QNBG(1, 1) = 7.0;  // no Neumann nodes of component 1: kept
  f.m.finite_strain.SATRN(1, 1) = 0.5;
  int KPLOTG = 1;
  GMECH(f.m, f.d, 1, 3, KPLOTG, 2, 0, 2.0, 2.0, f.XYZ());
  EXPECT_NEAR(f.d.HDBG(1, 1), 0.2, 1e-15);
  EXPECT_NEAR(f.d.QNBG(1, 2), 0.4, 1e-15);
  EXPECT_EQ(f.d.QNBG(1, 1), 7.0);
  EXPECT_EQ(f.m.finite_strain.SATRN(1, 1), 0.0);
  EXPECT_NEAR(f.XYZ()(2, 1), 1.2, 1e-15);
  EXPECT_NEAR(f.d.VSOLD(2, 1), 0.1, 1e-15);
  EXPECT_EQ(f.m.finite_strain.XYZO(2, 1), f.XYZ()(2, 1));
  EXPECT_NEAR(f.m.precision.SQEPSM, f.d.TOLG, 0.0);

  ++KPLOTG;
  f.m.gen.KMODF = 1;
  f.m.finite_strain.SATRN(1, 1) = 0.5;
  GMECH(f.m, f.d, 2, 3, KPLOTG, 2, 0, 4.0, 2.0, f.XYZ());
  EXPECT_NEAR(f.XYZ()(2, 1), 1.6, 1e-14);
  EXPECT_NEAR(f.d.VSOLDP(2, 1), 0.1, 1e-15);
  EXPECT_NEAR(f.d.VSOLD(2, 1), 0.2, 1e-14);
  EXPECT_EQ(f.m.finite_strain.SATRN(1, 1), 0.5);  // flow on: not cleared
  EXPECT_EQ(KPLOTG, 0);                           // the interval zone reset it

  ++KPLOTG;
  GMECH(f.m, f.d, 3, 3, KPLOTG, 2, 0, 20.0, 2.0, f.XYZ());
  EXPECT_EQ(f.d.HDBG(1, 1), 0.0);  // past the profile's last time
  EXPECT_NEAR(f.XYZ()(2, 1), 1.6, 1e-14);

  // fort.117: the initial zone (time 0, k = 3), the interval zone of step 2
  // (k = 3) and the last-step zone of step 3 (k = 2).
  const auto z = f.lines("fort.117");
  ASSERT_EQ(z.size(), 3u * 9u);
  EXPECT_EQ(z[2], zone_record(0.0, 3, 4, 1, 2).substr(0, 72));
  EXPECT_EQ(z[4].size(), 72u);
  EXPECT_EQ(z[11], zone_record(4.0, 3, 4, 1, 2).substr(0, 72));
  EXPECT_EQ(z[14], "     1.60000000      0.00000000  1.00000000");
  EXPECT_EQ(z[20], zone_record(20.0, 2, 4, 1, 2).substr(0, 71));
  EXPECT_EQ(z[26], "   1    2    4    3");
}

TEST(NlStep, IntervalZoneEveryStepWhenThePlotIntervalIsZero) {
  DriverFixture f;
  for (int k = 1; k <= 3; ++k) {
    int KPLOTG = 0;
    GMECH(f.m, f.d, k, 3, KPLOTG, 0, 0, 1.0 * k, 1.0, f.XYZ());
  }
  const auto z = f.lines("fort.117");
  EXPECT_EQ(count_of(z, "ZONE T="), 4);    // the initial zone and one per step
  EXPECT_EQ(count_of(z, "\",\t  N="), 0);  // never a last-step zone
}

}  // namespace
}  // namespace qwm
