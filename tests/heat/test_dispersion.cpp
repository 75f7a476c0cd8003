// Thermal conduction-dispersion tensor.
#include <gtest/gtest.h>

#include <cmath>

#include "heat_fixture.hpp"
#include "setup/state/heat.hpp"

namespace qwm {
namespace {

using namespace qwm::testing;

// Dispersivities AL = 0.5, AT = 0.1, water conduction AM * TAU = 0.2 * 1,
// solid conduction DLAMBX = DLAMBY = 0.3, Cw = 2, density 1.5, theta 0.3.
void set_material(HeatFixture& f) {
  auto& PT = f.m.state.heat.PROPT;
  PT(1, 1) = 0.5;
  PT(2, 1) = 0.1;
  PT(3, 1) = 0.2;
  PT(5, 1) = PT(6, 1) = 0.3;
  f.m.opt.SPHTW = 2.0;
  for (int i = 1; i <= f.m.gen.NNP; ++i) f.m.state.flow.RHON(i) = 1.5;
}

void dispt(HeatFixture& f) {
  auto& fl = f.m.state.flow;
  DISPT(fl.VXZ, fl.VXZP, fl.TH, fl.THP, f.m.state.chem.PROP, f.m.state.heat.PROPT, f.m.opt.W,
        f.m.opt.KSS, fl.RHON, f.m.state.heat.AKTC, f.m.geometry.IE, f.m.gen.NEL, f.m.opt.IQUAD,
        f.m.opt.SPHTW);
}

// With equal solid conductivities the tensor turns with the velocity: v is
// an eigenvector with AL |v| rho Cw + k, its normal one with AT |v| rho Cw + k
// (k = AM TAU theta + lambda); v = 0 gives pure conduction.  Uniform fields
// give the same tensor at every point of both element kinds.
TEST(HeatDispersion, TensorTurnsWithTheVelocity) {
  const double k = 0.2 * 0.3 + 0.3;
  for (double angle : {0.0, 0.6, 2.0, -1.1})
    for (double speed : {0.0, 0.8}) {
      HeatFixture f(1, Strip::mixed);
      set_material(f);
      const double vx = speed * std::cos(angle), vz = speed * std::sin(angle);
      for (int i = 1; i <= f.m.gen.NNP; ++i) {
        f.m.state.flow.VXZ(i, 1) = vx;
        f.m.state.flow.VXZ(i, 2) = vz;
      }
      dispt(f);
      for (int e = 1; e <= f.m.gen.NEL; ++e)
        for (int p = 1; p <= (f.m.geometry.IE(e, 4) ? 4 : 3); ++p) {
          const auto& A = f.m.state.heat.AKTC;
          const double xx = A(1, p, e), zz = A(2, p, e), xz = A(3, p, e);
          const double c = std::cos(angle), s = std::sin(angle);
          const double along = c * (xx * c + xz * s) + s * (xz * c + zz * s);
          const double across = s * (xx * s - xz * c) - c * (xz * s - zz * c);
          const double off = -s * (xx * c + xz * s) + c * (xz * c + zz * s);
          EXPECT_NEAR(along, 0.5 * speed * 3.0 + k, 1e-14) << angle << " " << speed;
          EXPECT_NEAR(across, 0.1 * speed * 3.0 + k, 1e-14);
          EXPECT_NEAR(off, 0.0, 1e-14);
          if (speed == 0.0) {
            EXPECT_EQ(xz, 0.0);
          }
        }
    }
}

// Transient: new level weighted by W, the previous by 1 - W (velocity and
// moisture); steady: the previous level has no influence.  A triangle leaves
// its fourth point alone.
TEST(HeatDispersion, TimeWeightsAndTriangleFourthPoint) {
  for (int kss : {0, 1}) {
    HeatFixture f(1, Strip::triangles);
    set_material(f);
    f.m.opt.KSS = kss;
    f.m.opt.W = 0.25;
    for (int i = 1; i <= f.m.gen.NNP; ++i) {
      f.m.state.flow.VXZ(i, 1) = 1.0;
      f.m.state.flow.VXZP(i, 1) = 5.0;
    }
    for (int e = 1; e <= f.m.gen.NEL; ++e)
      for (int p = 1; p <= 4; ++p) f.m.state.flow.THP(p, e) = 0.7;
    f.m.state.heat.AKTC(1, 4, 1) = 99.0;
    dispt(f);
    const double v = kss ? 0.25 * 1.0 + 0.75 * 5.0 : 1.0;
    const double th = kss ? 0.25 * 0.3 + 0.75 * 0.7 : 0.3;
    EXPECT_NEAR(f.m.state.heat.AKTC(1, 2, 1), 0.5 * v * 3.0 + 0.2 * th + 0.3, 1e-13) << kss;
    EXPECT_NEAR(f.m.state.heat.AKTC(2, 2, 1), 0.1 * v * 3.0 + 0.2 * th + 0.3, 1e-13) << kss;
    EXPECT_EQ(f.m.state.heat.AKTC(1, 4, 1), 99.0);
  }
}

}  // namespace
}  // namespace qwm
