// The step law, the restart replay, time profiles and the dispersion tensor.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "exec_fixture.hpp"
#include "setup/state/time.hpp"
#include "setup/step_law.hpp"

namespace qwm {
namespace {

using testing::ExecFixture;

struct StepCase {
  std::vector<double> resets;
  std::vector<double> ends;
  int kdtch;
};

std::vector<double> step_ends(const std::vector<double>& resets, int n, int* kdtch = nullptr) {
  ExecFixture f;
  f.reset_times(resets);
  double TIME = 1.0, DELT = 1.0;
  int K = 0;
  std::vector<double> v{TIME};
  for (int i = 2; i <= n; ++i) {
    next_time_level(TIME, DELT, K, 1.0, 0.5, 2.0, f.m.state.time.TDTCH, f.m.opt.NDTCHG);
    v.push_back(TIME);
  }
  if (kdtch) *kdtch = K;
  return v;
}

TEST(StepLaw, GrowthCapResetAndLanding) {
  const std::vector<StepCase> cases = {
      {{}, {1, 2.5, 4.5, 6.5, 8.5}, 0},
      {{3}, {1, 2.5, 3, 4, 5.5}, 1},
      {{3, 3.2}, {1, 2.5, 3, 3.2, 4.2, 5.7}, 2},
      {{0.5}, {1, 2, 3.5, 5.5}, 1},
  };
  for (const auto& c : cases) {
    int k = -1;
    const auto got = step_ends(c.resets, static_cast<int>(c.ends.size()), &k);
    ASSERT_EQ(got.size(), c.ends.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.ends[i], 1e-12) << i;
    EXPECT_EQ(k, c.kdtch);
  }
}

TEST(StepLaw, NoLandingTestPastTheClosingEntry) {
  // A list holding only the closing entry, already reached: nothing beyond it
  // is read (the checked build would stop on an out-of-range entry).
  ExecFixture f;
  f.m.state.time.TDTCH(1) = 2.0;  // stands for the closing entry
  f.m.opt.NDTCHG = 1;
  double TIME = 1.0, DELT = 1.0;
  int K = 0;
  next_time_level(TIME, DELT, K, 1.0, 0.0, 5.0, f.m.state.time.TDTCH, 1);
  EXPECT_EQ(K, 1);
  EXPECT_EQ(TIME, 2.0);
  next_time_level(TIME, DELT, K, 1.0, 0.0, 5.0, f.m.state.time.TDTCH, 1);
  EXPECT_EQ(K, 1);
  EXPECT_EQ(TIME, 3.0);
}

TEST(StepLaw, RestartReplayEqualsTheLoopBitForBit) {
  ExecFixture f;
  f.reset_times({2.5, 7.0, 13.1});
  f.m.opt.CHNG = 0.37;
  f.m.opt.DELMAX = 3.3;
  f.m.setup_values.DELT0 = 0.7;
  f.m.opt.NTIF = 21;
  double T = 0.7, D = 0.7;
  int K = 0;
  std::vector<double> times{T}, sizes{D};
  std::vector<int> ks{K};
  for (int s = 2; s <= 21; ++s) {
    next_time_level(T, D, K, 0.7, 0.37, 3.3, f.m.state.time.TDTCH, f.m.opt.NDTCHG);
    times.push_back(T);
    sizes.push_back(D);
    ks.push_back(K);
  }
  for (int r = 0; r <= 20; ++r) {
    f.m.gen.ITIMEG = r;
    double TIME = 0.7, DELT = 0.7;
    int KDTCH = 0;
    RESTART_TIME(f.m, TIME, DELT, KDTCH);
    EXPECT_EQ(TIME, times[r]) << r;
    EXPECT_EQ(DELT, sizes[r]) << r;
    EXPECT_EQ(KDTCH, ks[r]) << r;
  }
}

// One profile kind of two points per profile, up to four points.
struct Profiles {
  RArr2 T{4, 3}, V{4, 3};
  RArr1 F{3};
};

TEST(Interp, BracketsBoundsStepsAndGaps) {
  Profiles p;
  // profile 1: (0, 10), (2, 20), (4, 0)
  p.T(1, 1) = 0;
  p.V(1, 1) = 10;
  p.T(2, 1) = 2;
  p.V(2, 1) = 20;
  p.T(3, 1) = 4;
  p.V(3, 1) = 0;
  // profile 2: a step at 1 from 5 to 7: (0, 5), (1, 5), (1, 7), (3, 7)
  p.T(1, 2) = 0;
  p.V(1, 2) = 5;
  p.T(2, 2) = 1;
  p.V(2, 2) = 5;
  p.T(3, 2) = 1;
  p.V(3, 2) = 7;
  p.T(4, 2) = 3;
  p.V(4, 2) = 7;
  struct Case {
    double t;
    double v1, v2;
  };
  const Case cases[] = {{0, 10, 5}, {1, 15, 5}, {1.5, 17.5, 7}, {2, 20, 7},
                        {3, 10, 7}, {4, 0, 0},  {-1, 0, 0},     {5, 0, 0}};
  for (const auto& c : cases) {
    INTERP(p.F, p.T, p.V, c.t, 3, 4, 2, 4);
    EXPECT_DOUBLE_EQ(p.F(1), c.v1) << c.t;
    EXPECT_DOUBLE_EQ(p.F(2), c.v2) << c.t;
  }
}

TEST(Interp, ZeroLengthFirstSegmentDecreasingAndCounts) {
  Profiles p;
  // Two equal times at the start: the first value, not 0/0.
  p.T(1, 1) = 1;
  p.V(1, 1) = 3;
  p.T(2, 1) = 1;
  p.V(2, 1) = 9;
  p.T(3, 1) = 2;
  p.V(3, 1) = 9;
  // A decreasing segment never brackets.
  p.T(1, 2) = 2;
  p.V(1, 2) = 1;
  p.T(2, 2) = 0;
  p.V(2, 2) = 1;
  p.F(3) = 42;
  INTERP(p.F, p.T, p.V, 1.0, 3, 4, 2, 3);
  EXPECT_EQ(p.F(1), 3.0);
  EXPECT_EQ(p.F(2), 0.0);
  EXPECT_EQ(p.F(3), 42.0);  // beyond the profiles in use
  EXPECT_FALSE(std::isnan(p.F(1)));
  // One point, or none: 0; no profile: untouched.
  p.F(1) = 5;
  INTERP(p.F, p.T, p.V, 1.0, 3, 4, 1, 1);
  EXPECT_EQ(p.F(1), 0.0);
  p.F(1) = 5;
  INTERP(p.F, p.T, p.V, 1.0, 3, 4, 1, 0);
  EXPECT_EQ(p.F(1), 0.0);
  p.F(1) = 5;
  INTERP(p.F, p.T, p.V, 1.0, 3, 4, 0, 3);
  EXPECT_EQ(p.F(1), 5.0);
}

// One quadrilateral (element 1) and one triangle (element 2).
struct DispcCase {
  RArr2 VXZ{4, 2}, VXZP{4, 2}, TH{4, 2}, THP{4, 2}, PROP{10, 1};
  RArr3 AKDC{3, 4, 2};
  IArr2 IE{2, 5};
  DispcCase() {
    for (int k = 1; k <= 4; ++k) IE(1, k) = k;
    IE(2, 1) = 1;
    IE(2, 2) = 2;
    IE(2, 3) = 3;
    IE(2, 4) = 0;
    IE(1, 5) = IE(2, 5) = 1;
    PROP(1, 1) = 2.0;  // AL
    PROP(2, 1) = 0.5;  // AT
    PROP(3, 1) = 0.1;  // DM
    PROP(8, 1) = 0.5;  // TAU
    TH.fill(0.4);
    THP.fill(0.9);
    VXZP.fill(100.0);
    for (int k = 1; k <= 4; ++k) AKDC(1, k, 2) = AKDC(2, k, 2) = AKDC(3, k, 2) = -7.0;
  }
  void uniform(double vx, double vz) {
    for (int n = 1; n <= 4; ++n) {
      VXZ(n, 1) = vx;
      VXZ(n, 2) = vz;
    }
  }
};

TEST(Dispc, ZeroAlongXAndDiagonalVelocities) {
  const double mol = 0.1 * 0.5 * 0.4;
  struct Case {
    double vx, vz, dxx, dzz, dxz;
  };
  const double v = 3.0, s = v / std::sqrt(2.0);
  const Case cases[] = {
      {0, 0, mol, mol, 0},
      {v, 0, 2.0 * v + mol, 0.5 * v + mol, 0},
      {0, v, 0.5 * v + mol, 2.0 * v + mol, 0},
      {s, s, (2.0 + 0.5) * v / 2 + mol, (2.0 + 0.5) * v / 2 + mol, (2.0 - 0.5) * v / 2},
  };
  for (const auto& c : cases) {
    DispcCase d;
    d.uniform(c.vx, c.vz);
    // KSS 0: the previous level (velocity 100, moisture 0.9) plays no part.
    DISPC(d.VXZ, d.VXZP, d.TH, d.THP, d.PROP, 0.3, 0, d.AKDC, d.IE, 2, 0);
    for (int e = 1; e <= 2; ++e)
      for (int j = 1; j <= (e == 1 ? 4 : 3); ++j) {
        EXPECT_NEAR(d.AKDC(1, j, e), c.dxx, 1e-12);
        EXPECT_NEAR(d.AKDC(2, j, e), c.dzz, 1e-12);
        EXPECT_NEAR(d.AKDC(3, j, e), c.dxz, 1e-12);
      }
    // The triangle's fourth point is left alone.
    EXPECT_EQ(d.AKDC(1, 4, 2), -7.0);
    EXPECT_EQ(d.AKDC(3, 4, 2), -7.0);
  }
}

TEST(Dispc, TimeWeightsAndNodalRule) {
  DispcCase d;
  // Velocities differ by node: x velocity = node number.
  for (int n = 1; n <= 4; ++n) {
    d.VXZ(n, 1) = n;
    d.VXZ(n, 2) = 0.0;
    d.VXZP(n, 1) = n;
    d.VXZP(n, 2) = 0.0;
  }
  d.THP.fill(0.4);
  // KSS 1, W 1: the same as KSS 0.
  DispcCase e = d;
  DISPC(d.VXZ, d.VXZP, d.TH, d.THP, d.PROP, 1.0, 1, d.AKDC, d.IE, 2, 11);
  DISPC(e.VXZ, e.VXZP, e.TH, e.THP, e.PROP, 0.0, 0, e.AKDC, e.IE, 2, 11);
  const double mol = 0.1 * 0.5 * 0.4;
  for (int j = 1; j <= 4; ++j) {
    EXPECT_EQ(d.AKDC(1, j, 1), e.AKDC(1, j, 1));
    // IQUAD 11: point j is node j, so the velocity is node j's.
    EXPECT_NEAR(d.AKDC(1, j, 1), 2.0 * j + mol, 1e-12);
  }
  for (int j = 1; j <= 3; ++j) EXPECT_NEAR(d.AKDC(2, j, 2), 0.5 * j + mol, 1e-12);
  // KSS 1 with W 0.5 mixes the levels: previous moisture 0.9, velocity 0.
  DispcCase h;
  h.uniform(4.0, 0.0);
  h.VXZP.fill(0.0);
  DISPC(h.VXZ, h.VXZP, h.TH, h.THP, h.PROP, 0.5, 1, h.AKDC, h.IE, 2, 0);
  EXPECT_NEAR(h.AKDC(1, 1, 1), 2.0 * 2.0 + 0.05 * 0.65, 1e-12);
}

}  // namespace
}  // namespace qwm
