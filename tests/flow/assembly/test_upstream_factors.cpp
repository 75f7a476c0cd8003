// Upstream weighting factors of element sides: optimal and given factors,
// side orientation, the velocity-variation form, and the agreement of the
// nodal-velocity (heat, transport) and point-velocity (flow) sources.
#include <gtest/gtest.h>

#include <cmath>

#include "flow/assembly/upstream_factors.hpp"
#include "quadrature/shape.hpp"

namespace qwm {
namespace {

// A unit square (element 1: nodes 1 2 3 4, counter-clockwise from the lower
// left) and a triangle on its right (element 2: nodes 2 5 3).
struct TwoElements {
  IArr2 IE{2, 5};
  RArr2 XZ{5, 2};
  RArr3 T{3, 4, 2};   // coefficient tensor
  RArr3 V{2, 4, 2};   // point velocities, new level
  RArr3 VP{2, 4, 2};  // previous level
  RArr2 VXZ{5, 2};    // nodal velocities
  RArr2 VXZP{5, 2};
  RArr1 RHON{5};
  RArr2 WETAB{4, 2};
  TwoElements(double width = 1.0) {
    const double x[5] = {0, width, width, 0, 2 * width}, z[5] = {0, 0, 1, 1, 0.5};
    for (int n = 1; n <= 5; ++n) {
      XZ(n, 1) = x[n - 1];
      XZ(n, 2) = z[n - 1];
      RHON(n) = 1.0;
    }
    const int e1[4] = {1, 2, 3, 4}, e2[4] = {2, 5, 3, 0};
    for (int k = 1; k <= 4; ++k) {
      IE(1, k) = e1[k - 1];
      IE(2, k) = e2[k - 1];
    }
  }
  WeightingMesh mesh() const { return {2, IE, XZ}; }
  void isotropic(double D) {
    for (int e = 1; e <= 2; ++e)
      for (int p = 1; p <= 4; ++p) {
        T(1, p, e) = D;
        T(2, p, e) = D;
        T(3, p, e) = 0.0;
      }
  }
  // Uniform velocity at every node and point, both levels.
  void uniform(double vx, double vz) {
    for (int n = 1; n <= 5; ++n) {
      VXZ(n, 1) = VXZP(n, 1) = vx;
      VXZ(n, 2) = VXZP(n, 2) = vz;
    }
    for (int e = 1; e <= 2; ++e)
      for (int p = 1; p <= 4; ++p) {
        V(1, p, e) = VP(1, p, e) = vx;
        V(2, p, e) = VP(2, p, e) = vz;
      }
  }
  void flow(const WeightingChoice& c) { AFABTA_H(mesh(), T, V, VP, c, WETAB); }
  void transport(const WeightingChoice& c) {
    AFABTA(mesh(), T, RArr3{3, 4, 2}, VXZ, VXZP, c, RHON, 2, 0.0, WETAB);
  }
};

WeightingChoice optimal() { return {1.0, 0, 1, 0.0}; }
WeightingChoice given(double a) { return {1.0, 0, 0, a}; }

// Optimal factor against an independent coth(Pe) - 1/Pe, on side 1 of a
// square of side 1 with v = 2 along x and D = 1 / Pe.
TEST(UpstreamFactors, OptimalFactorFollowsThePecletNumber) {
  struct Case {
    double Pe, want;
  } cases[] = {{1.0, 0.313035}, {10.0, 0.9 + 4.1e-9}, {100.0, 0.99}};
  for (const auto& c : cases) {
    TwoElements t;
    t.isotropic(1.0 / c.Pe);
    t.uniform(2.0, 0.0);
    t.flow(optimal());
    const double ref = std::cosh(c.Pe) / std::sinh(c.Pe) - 1.0 / c.Pe;
    EXPECT_NEAR(t.WETAB(1, 1), ref, 1e-12) << c.Pe;
    EXPECT_NEAR(t.WETAB(1, 1), c.want, c.Pe == 1.0 ? 5e-7 : 1e-10) << c.Pe;
    EXPECT_NEAR(t.WETAB(3, 1), ref, 1e-12);
    t.uniform(-2.0, 0.0);  // reversed flow
    t.flow(optimal());
    EXPECT_NEAR(t.WETAB(1, 1), -ref, 1e-12);
    EXPECT_NEAR(t.WETAB(3, 1), -ref, 1e-12);
  }
  EXPECT_EQ(optimal_side_factor(1e-320, 1.0), 0.0);  // infinity minus infinity
  EXPECT_EQ(optimal_side_factor(-1e-320, 1.0), 0.0);
  EXPECT_EQ(optimal_side_factor(3.0, 0.0), 1.0);  // no dispersion: full upstream
  EXPECT_EQ(optimal_side_factor(-3.0, 0.0), -1.0);
  EXPECT_EQ(optimal_side_factor(0.0, 2.0), 0.0);
}

// Orientation: uniform flow in +x makes sides 1 and 3 of the square positive
// and sides 2 and 4 exactly zero (also with a given factor); in +z the
// reverse.  The triangle's sides follow its node order and its fourth entry
// is untouched.  With a zero tensor every side along the flow gets +-1.
TEST(UpstreamFactors, SideOrientation) {
  struct Case {
    double vx, vz;
    WeightingChoice ch;
    double want_quad[4];
    double want_tri[3];  // sides 2->5 (up right), 5->3 (up left), 3->2 (down)
  } cases[] = {
      {1.0, 0.0, given(0.5), {0.5, 0.0, 0.5, 0.0}, {0.5, -0.5, 0.0}},
      {0.0, 1.0, given(0.5), {0.0, 0.5, 0.0, 0.5}, {0.5, 0.5, -0.5}},
      {-1.0, 0.0, given(1.34), {-1.34, 0.0, -1.34, 0.0}, {-1.34, 1.34, 0.0}},
      {0.0, -3.0, optimal(), {0.0, -1.0, 0.0, -1.0}, {-1.0, -1.0, 1.0}},
      {1.0, 0.0, given(2.0), {1.01, 0.0, 1.01, 0.0}, {1.01, -1.01, 0.0}},
      {-1.0, 0.0, given(2.0), {-1.01, 0.0, -1.01, 0.0}, {-1.01, 1.01, 0.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.vx << "," << c.vz << " APHAG " << c.ch.APHAG);
    TwoElements t;
    t.isotropic(0.0);
    t.uniform(c.vx, c.vz);
    t.WETAB(4, 2) = 42.0;
    t.flow(c.ch);
    for (int k = 1; k <= 4; ++k) {
      EXPECT_NEAR(t.WETAB(k, 1), c.want_quad[k - 1], 1e-15) << k;
      if (c.want_quad[k - 1] == 0.0) {
        EXPECT_EQ(t.WETAB(k, 1), 0.0) << k;
      }
    }
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(t.WETAB(k, 2), c.want_tri[k - 1], 1e-15) << k;
    EXPECT_EQ(t.WETAB(4, 2), 42.0);
  }
}

// Velocity-variation form (given factor above 1.34), steady phase: a velocity
// falling to zero at node b (the next node in element order) gives Q = 4/3,
// at node a Q = 2/3; reversed flow mirrors.  On side 3 of the square node b
// is N4, the tail of the oriented side.
TEST(UpstreamFactors, VelocityVariationForm) {
  struct Case {
    int side;
    int zero_point;  // local point (node) whose velocity is zero
    double v;        // velocity along x at the other end
    double want;
  } cases[] = {
      {1, 2, 1.0, 1.346667},   {1, 1, 1.0, 0.673333}, {1, 2, -1.0, -0.673333},
      {1, 1, -1.0, -1.346667}, {3, 4, 1.0, 1.346667}, {3, 3, 1.0, 0.673333},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "side " << c.side << " zero at " << c.zero_point);
    TwoElements t;
    t.isotropic(1.0);
    t.uniform(c.v, 0.0);
    t.V(1, c.zero_point, 1) = 0.0;
    t.VP(1, 1, 1) = 1e6;  // the steady phase ignores the previous level
    t.flow(given(2.0));
    EXPECT_NEAR(t.WETAB(c.side, 1), c.want, 5e-7);
  }
}

// One algorithm over two velocity sources: the point-velocity (flow) and
// nodal-velocity (transport) routines agree when the point velocities are the
// nodal ones; time weighting uses the previous level only when KSS != 0 and
// W < 1; heat scales velocities by SPHTW RHON, so doubling SPHTW doubles Pe.
TEST(UpstreamFactors, VelocitySourcesAgree) {
  TwoElements t;
  t.isotropic(0.3);
  const double vn[5][2] = {{0.4, 0.1}, {0.7, -0.2}, {0.2, 0.5}, {-0.1, 0.3}, {0.6, 0.6}};
  for (int n = 1; n <= 5; ++n)
    for (int k = 1; k <= 2; ++k) {
      t.VXZ(n, k) = vn[n - 1][k - 1];
      t.VXZP(n, k) = -2.0 * vn[n - 1][k - 1] + 0.1;
    }
  for (int e = 1; e <= 2; ++e)
    for (int p = 1; p <= 4; ++p) {
      const int n = t.IE(e, p);
      if (n == 0) continue;
      for (int k = 1; k <= 2; ++k) {
        t.V(k, p, e) = t.VXZ(n, k);
        t.VP(k, p, e) = t.VXZP(n, k);
      }
    }
  for (const WeightingChoice& ch :
       {optimal(), given(0.5), WeightingChoice{0.6, 1, 1, 0.0}, WeightingChoice{0.6, 1, 0, 2.0}}) {
    t.flow(ch);
    const RArr2 flow = t.WETAB;
    t.transport(ch);
    for (int e = 1; e <= 2; ++e)
      for (int k = 1; k <= (e == 1 ? 4 : 3); ++k)
        EXPECT_DOUBLE_EQ(t.WETAB(k, e), flow(k, e)) << e << " " << k;
  }
  // steady phase or W = 1: the previous level has no effect
  t.flow(optimal());
  const RArr2 steady = t.WETAB;
  for (int n = 1; n <= 5; ++n) t.VXZP(n, 1) = 50.0;
  for (const WeightingChoice& ch : {optimal(), WeightingChoice{1.0, 1, 1, 0.0}}) {
    t.transport(ch);
    for (int k = 1; k <= 4; ++k) EXPECT_DOUBLE_EQ(t.WETAB(k, 1), steady(k, 1));
  }
  // heat: SPHTW 2 equals velocities doubled
  TwoElements h;
  h.isotropic(0.5);
  h.uniform(1.0, 0.0);
  RArr3 none{3, 4, 2};
  AFABTA(h.mesh(), none, h.T, h.VXZ, h.VXZP, optimal(), h.RHON, 3, 2.0, h.WETAB);
  const double heat = h.WETAB(1, 1);
  h.uniform(2.0, 0.0);
  h.flow(optimal());
  EXPECT_DOUBLE_EQ(heat, h.WETAB(1, 1));
}

// What the factors do downstream: uniform +x flow on the square gives
// positive factors on sides 1 and 3, and the flow weighting functions then
// move weight from nodes 1 and 4 to nodes 2 and 3.
TEST(UpstreamFactors, WeightingMovesDownstream) {
  TwoElements t;
  t.isotropic(0.1);
  t.uniform(1.0, 0.0);
  t.flow(optimal());
  SideWeights w;
  for (int k = 1; k <= 4; ++k) w(k) = t.WETAB(k, 1);
  EXPECT_GT(w(1), 0.0);
  EXPECT_GT(w(3), 0.0);
  QuadOptions o;
  o.IWETF = 1;
  PointFunctions f;
  SHAPE_H(o, w, f, 0.0, 0.0);
  EXPECT_LT(f.WSS(1), f.N(1));
  EXPECT_LT(f.WSS(4), f.N(4));
  EXPECT_GT(f.WSS(2), f.N(2));
  EXPECT_GT(f.WSS(3), f.N(3));
}

}  // namespace
}  // namespace qwm
