// The small routines of the geomechanics step: elasticity tensor, point laws,
// profiles, total stress, soil-table look-up, saturation conversion and the
// nodal saturation of a run without flow.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mechanics/elasticity.hpp"
#include "mechanics/profiles.hpp"
#include "mechanics/saturation.hpp"
#include "solve_fixture.hpp"

namespace qwm {
namespace {

TEST(Elasticity, PlaneStrainTensorAndAssemblyOrder) {
  Tensor2222 AK, AKMT;
  AK_LINR(10000.0, 0.3, AK);
  SWITCH_AK_LINR(AK, AKMT);
  // With modulus 10000 and Poisson ratio 0.3, the factors 1.3 and 0.4 are 1 + 0.3 and 1 - 2 x 0.3,
  // so lm is 3000 / 0.52 = 5769.23 and mu is 3846.15. The normal entry lm + 2 mu is then 13461.54.
  const double lm = 10000.0 * 0.3 / (1.3 * 0.4), mu = 10000.0 / 2.6;
  EXPECT_NEAR(AK(1, 1, 1, 1), 13461.538461538461, 1e-9);
  EXPECT_NEAR(AK(2, 2, 2, 2), lm + 2 * mu, 1e-9);
  EXPECT_NEAR(AK(1, 1, 2, 2), 5769.2307692307693, 1e-9);
  EXPECT_NEAR(AK(1, 2, 1, 2), 3846.1538461538462, 1e-9);
  EXPECT_NEAR(AK(1, 2, 2, 1), 3846.1538461538462, 1e-9);
  // The reordered tensor pairs index 1 with 4 and index 2 with 3. So (1, 2, 2, 1) joins the pairs
  // 11 and 22 and holds lm, while (1, 1, 2, 2) joins 12 with 12 and holds mu.
  EXPECT_NEAR(AKMT(1, 1, 2, 2), mu, 1e-9);
  EXPECT_NEAR(AKMT(1, 2, 2, 1), lm, 1e-9);
  EXPECT_NEAR(AKMT(2, 1, 2, 1), mu, 1e-9);
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j)
      for (int k = 1; k <= 2; ++k)
        for (int l = 1; l <= 2; ++l)
          if ((i + j + k + l) % 2 == 1) {  // an odd count of one direction
            // The sum is 4 plus the number of 2s, so (1, 1, 1, 2) gives 5 and is odd. Such entries
            // would couple normal strain to shear, which an isotropic material does not do, hence
            // the exact zero.
            EXPECT_EQ(AK(i, j, k, l), 0.0);
            EXPECT_EQ(AKMT(i, j, k, l), 0.0);
          }
  // With ratio 0, lm vanishes and 2 mu is 5. AK still holds the first material, so the exact 0
  // also shows that old entries are overwritten.
  AK_LINR(5.0, 0.0, AK);
  EXPECT_EQ(AK(1, 1, 1, 1), 5.0);
  EXPECT_EQ(AK(1, 1, 2, 2), 0.0);
}

TEST(PointLaws, SaturationThresholdAndSolidDensity) {
  // The threshold 0.9999 itself counts as saturated; just below it the pore pressure drops to 0 in
  // one step.
  EXPECT_EQ(STS_PWP2(0.9999, 1000.0, 9.81, 2.0), 0.9999 * 1000.0 * 9.81 * 2.0);
  EXPECT_EQ(STS_PWP2(0.99989, 1000.0, 9.81, 2.0), 0.0);
  // A NaN saturation must give 0, so that it cannot spread into the stresses.
  EXPECT_EQ(STS_PWP2(std::nan(""), 1000.0, 9.81, 2.0), 0.0);
  EXPECT_LT(STS_PWP2(1.0, 1000.0, 9.81, -2.0), 0.0);
  EXPECT_EQ(STS_THRMO(1e-5, 20.0, 20.0, 1e7), 0.0);
  EXPECT_EQ(RHOS_PT(2650.0, 1e-3, 5.0, 5.0, 1e-5, 20.0, 20.0), 2650.0);
  // The exponent is 1e-3 times the pressure rise from 0 to 10, which is 0.01; the zero expansion
  // coefficient switches the thermal part off.
  EXPECT_NEAR(RHOS_PT(2650.0, 1e-3, 0.0, 10.0, 0.0, 0.0, 0.0), 2650.0 * std::exp(0.01), 1e-9);
}

TEST(Profiles, InterpolationTableAndTotalStress) {
  RArr3 RF(4, 2, 2), TRF(4, 2, 2);
  RArr2 FALL(2, 2);
  const double t1[] = {0, 10}, v1[] = {0, 100};
  // Time 5 stands twice, a jump from 1 to 3. At 5 the earlier segment decides and gives 1; at 7.5
  // the flat last segment gives 3.
  const double t2[] = {0, 5, 5, 10}, v2[] = {0, 1, 3, 3};
  for (int j = 1; j <= 2; ++j) {
    TRF(j, 1, 2) = t1[j - 1];
    RF(j, 1, 2) = v1[j - 1];
  }
  for (int j = 1; j <= 4; ++j) {
    TRF(j, 2, 2) = t2[j - 1];
    RF(j, 2, 2) = v2[j - 1];
  }
  // Times outside the table (-1 and 11) give 0, not the nearest end value, and a table of one
  // point has no segment and gives 0 as well.
  struct Case {
    int profile, np;
    double t, want;
  } cases[] = {{1, 2, 5, 50}, {1, 2, 0, 0}, {1, 2, 10, 100}, {1, 2, -1, 0},
               {1, 2, 11, 0}, {2, 4, 5, 1}, {2, 4, 7.5, 3},  {1, 1, 5, 0}};
  for (const auto& c : cases) {
    FALL.fill(-7.0);
    // Profile 1 is evaluated alone; profile 2 with both.
    INTERPG_LINR(RF, TRF, 2, FALL, c.t, c.profile, c.np);
    EXPECT_EQ(FALL(c.profile, 2), c.want) << c.profile << " t " << c.t;
    EXPECT_EQ(FALL(1, 1), -7.0);  // other direction untouched
  }
  FALL.fill(-7.0);
  // With no profiles to evaluate, the column is left as it was and is not zeroed.
  INTERPG_LINR(RF, TRF, 2, FALL, 5.0, 0, 2);
  EXPECT_EQ(FALL(1, 2), -7.0);
  // A zero-length first segment at t keeps its first value, not 0/0.
  TRF(1, 1, 1) = TRF(2, 1, 1) = 3.0;
  RF(1, 1, 1) = 4.0;
  RF(2, 1, 1) = 9.0;
  INTERPG_LINR(RF, TRF, 1, FALL, 3.0, 1, 2);
  EXPECT_EQ(FALL(1, 1), 4.0);

  RArr3 eff(1, 2, 2), tot(1, 2, 2);
  RArr1 p(1), s(1), th(1);
  eff(1, 1, 1) = 10;
  eff(1, 1, 2) = eff(1, 2, 1) = 2;
  eff(1, 2, 2) = 20;
  p(1) = 1;
  s(1) = 2;
  th(1) = 3;
  // The three point values add up to 6 and come off both normal stresses, 10 - 6 = 4 and 20 - 6 =
  // 14; the shear stress stays 2.
  STRESS_TOTAL(1, eff, p, s, th, tot);
  EXPECT_EQ(tot(1, 1, 1), 4);
  EXPECT_EQ(tot(1, 2, 2), 14);
  EXPECT_EQ(tot(1, 1, 2), 2);
  EXPECT_EQ(tot(1, 2, 1), 2);
}

TEST(Profiles, SoilTableAndSaturationConversion) {
  RArr3 SPP(3, 2, 4);
  const double heads[] = {-10, -1, 0}, vals[] = {0.2, 0.8, 1.0};
  for (int i = 1; i <= 3; ++i) {
    SPP(i, 2, 4) = heads[i - 1];
    SPP(i, 2, 1) = vals[i - 1];
  }
  // Unlike the load profiles, the soil table holds its end values beyond its range. Between -10
  // and -1 the head -5.5 is halfway, so the result is (0.2 + 0.8) / 2 = 0.5.
  struct Case {
    double h, want;
  } cases[] = {{-20, 0.2}, {-10, 0.2}, {-5.5, 0.5}, {-1, 0.8}, {0, 1.0}, {3, 1.0}};
  for (const auto& c : cases) {
    double v = -1;
    INTERPG_SPP(c.h, SPP, 3, 2, 1, v);
    EXPECT_NEAR(v, c.want, 1e-15) << c.h;
  }
  double v = -1;
  INTERPG_SPP(-50.0, SPP, 1, 2, 1, v);
  EXPECT_EQ(v, 0.2);
  INTERPG_SPP(50.0, SPP, 1, 2, 1, v);
  EXPECT_EQ(v, 0.2);

  EXPECT_EQ(SAT_CONVERT(1.0, 0.37, 0.1, 0.5), 1.0);
  // The numerator is 0.2 + 0.05 = 0.25. A fourth argument of 0 leaves the divisor at 0.4; with 0.2
  // it shrinks to 0.39 and the result rises from 0.625 to about 0.641.
  EXPECT_NEAR(SAT_CONVERT(0.5, 0.4, 0.1, 0.0), (0.4 * 0.5 + 0.5 * 0.1) / 0.4, 1e-15);
  EXPECT_NEAR(SAT_CONVERT(0.5, 0.4, 0.1, 0.2), 0.25 / 0.39, 1e-15);
}

// Two materials side by side on a 2 x 1 strip (quadrilaterals) or its
// triangles; point moisture contents given per element.
struct SaturationFixture : testing::SolveFixture {
  explicit SaturationFixture(bool triangles) {
    if (!triangles) {
      mesh({{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}, {{1, 2, 5, 4}, {2, 3, 6, 5}}, {1, 2});
    } else {
      mesh({{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}},
           {{1, 2, 5, 0}, {1, 5, 4, 0}, {2, 3, 6, 0}, {2, 6, 5, 0}}, {1, 1, 2, 2});
    }
    m.maxima.MXPRP = 12;
  }
  // The expected saturation is (th + r) / n: for 0.4, 0.1 and 0.2 it is 0.3 / 0.4 = 0.75. Rows 7
  // and 10 of PROP carry n and r for each material.
  RArr1 run(double n1, double r1, double th1, double n2, double r2, double th2, int code) {
    RArr2 PROP(12, 3), TH(4, m.gen.NEL);
    PROP(7, 1) = n1;
    PROP(10, 1) = r1;
    PROP(7, 2) = n2;
    PROP(10, 2) = r2;
    for (int e = 1; e <= m.gen.NEL; ++e)
      for (int j = 1; j <= 4; ++j) TH(j, e) = m.geometry.IE(e, 5) == 1 ? th1 : th2;
    m.opt.IQUAD = code;
    RArr1 S(m.gen.NNP);
    SATURATION_C(m, PROP, TH, S);
    return S;
  }
};

TEST(SaturationWithoutFlow, PointMoistureToNodalSaturation) {
  for (bool tri : {false, true})
    for (int code : {11, 12, 21, 22}) {
      SaturationFixture f(tri);
      // One material everywhere.
      RArr1 S = f.run(0.4, 0.1, 0.2, 0.4, 0.1, 0.2, code);
      for (int n = 1; n <= 6; ++n) EXPECT_NEAR(S(n), 0.75, 1e-14);
      S = f.run(0.4, 0.1, 0.0, 0.4, 0.1, 0.0, code);
      for (int n = 1; n <= 6; ++n) EXPECT_NEAR(S(n), 0.25, 1e-14);
      S = f.run(0.4, 0.1, 0.5, 0.4, 0.1, 0.5, code);
      for (int n = 1; n <= 6; ++n) EXPECT_NEAR(S(n), 1.5, 1e-14);  // not clipped
      // Two materials (0.75 and 0.5): border node 2 takes the weighted mean
      // of both sides (one triangle of material 1 against two of material 2
      // in the triangle mesh), the others their own material's value.
      S = f.run(0.4, 0.1, 0.2, 0.5, 0.0, 0.25, code);
      EXPECT_NEAR(S(1), 0.75, 1e-14);
      EXPECT_NEAR(S(3), 0.5, 1e-14);
      EXPECT_NEAR(S(2), tri ? (0.75 + 2 * 0.5) / 3 : 0.625, 1e-14) << tri << " " << code;
      // Zero porosity: saturation 0 there, never NaN.
      S = f.run(0.0, 0.1, 0.2, 0.4, 0.1, 0.2, code);
      for (int n = 1; n <= 6; ++n) EXPECT_TRUE(std::isfinite(S(n)));
      // Node 1 touches material 1 alone, so no neighbour with a porosity above zero can lift its
      // value.
      EXPECT_EQ(S(1), 0.0);
    }
}

TEST(SaturationWithoutFlow, AxisNodesOfAnAxisymmetricSectionStayFinite) {
  for (int code : {11, 22}) {
    SaturationFixture f(false);
    // Nodes 1 and 4 lie at x = 0, where a weight proportional to the radius vanishes; an average
    // over such weights would be 0 / 0 there.
    f.m.tilt.CYLIND = 1.0;
    RArr1 S = f.run(0.4, 0.1, 0.2, 0.4, 0.1, 0.2, code);
    for (int n = 1; n <= 6; ++n) EXPECT_NEAR(S(n), 0.75, 1e-14) << code << " node " << n;
  }
}

}  // namespace
}  // namespace qwm
