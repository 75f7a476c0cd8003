// Boundary-side gravity coefficient, density of injected water and the
// apparent distribution coefficients.
#include <gtest/gtest.h>

#include "flow/drivers/flow_fixture.hpp"
#include "flow/drivers/side_properties.hpp"
#include "setup/condition_counts.hpp"
#include "setup/model.hpp"

namespace qwm::testing {
namespace {

TEST(SideProperties, HaverkampCoefficientAndSlopeAtTheEnds) {
  FlowFixture f;
  f.m.opt.NSPPM = 3;
  f.m.state.flow.SPP.allocate(3, f.m.maxima.MXMAT, 4);
  f.m.state.flow.KSP(1) = -4;
  f.m.state.flow.SPP(2, 1, 1) = 1.0;
  f.m.state.flow.SPP(3, 1, 1) = 1.0;
  f.m.state.flow.SPP(1, 1, 2) = 1.0;  // q1
  f.m.state.flow.SPP(2, 1, 2) = 2.0;  // q2
  SideNodeValues q;
  for (int j = 1; j <= 2; ++j) {
    q.HQ(j) = -1.0;
    q.AMUMQ(j) = 1.0;
    q.FRQ(j) = j;
    q.CWQ(j) = 50.0;  // left out: IDENSC 0
  }
  Vec2 AKRHC, FRG, AKRHCPT;
  f.m.opt.IQUARF = 11;
  SPROPO_LE(f.m, 1, 0, q, AKRHC, FRG);
  SPROP_LE(f.m, 1, 0, 0.001, q, AKRHC, AKRHCPT);
  EXPECT_EQ(AKRHC(1), 0.5);
  EXPECT_EQ(FRG(2), 2.0);
  EXPECT_NEAR(AKRHCPT(1), 0.49975, 1e-6);
  // Gauss points (any other code): FRG is the side interpolation
  f.m.opt.IQUARF = 21;
  SPROPO_LE(f.m, 1, 0, q, AKRHC, FRG);
  EXPECT_NEAR(FRG(1), 0.788675134594813 * 1.0 + 0.211324865405187 * 2.0, 1e-12);
  // h >= 0 gives no slope; a floored perturbed kr neither
  q.HQ(2) = 0.0;
  f.m.opt.IQUARF = 11;
  f.m.opt.CNSTKR = 0.4999;
  SPROPO_LE(f.m, 1, 0, q, AKRHC, FRG);
  SPROP_LE(f.m, 1, 0, 0.001, q, AKRHC, AKRHCPT);
  EXPECT_EQ(AKRHCPT(2), 0.0);
  EXPECT_EQ(AKRHCPT(1), 0.0);
  EXPECT_EQ(AKRHC(2), 1.0);  // saturated, no floor
}

TEST(InjectedWater, SourcesAndWells) {
  FlowFixture f;
  auto& fl = f.m.state.flow;
  auto& ch = f.m.state.chem;
  f.m.gen.NOCM = 1;
  ch.ISCMI(1) = 1;
  ch.WTMOL(1) = 10.0;
  f.m.flow_condition_counts.NSEL = 2;
  f.m.flow_condition_counts.NWNP = 2;
  fl.LES(1) = 1;
  fl.LES(2) = 2;
  fl.ISTYP(1) = 1;
  fl.ISTYP(2) = 2;
  fl.SOS(1) = 1.0;   // injects
  fl.SOS(2) = -1.0;  // withdraws
  ch.SCOLD(1, 1) = 2.0;
  ch.SCOLD(2, 1) = 2.0;
  fl.NPW(1) = 3;
  fl.NPW(2) = 4;
  fl.IWTYP(1) = 1;
  fl.IWTYP(2) = 2;
  fl.WSS(1) = 1.0;
  fl.WSS(2) = -1.0;
  ch.WCOLD(1, 1) = 5.0;
  for (int p = 1; p <= f.m.gen.NNP; ++p) {
    fl.RHO0N(p) = 1000.0;
    ch.C(p, 1) = 1.0;
  }
  SROSTR(f.m, 1, ch.C);
  EXPECT_EQ(fl.RHSTRM(1), (1000.0 + 20.0) / 1000.0);
  EXPECT_EQ(fl.RHSTRM(2), 1.0);
  EXPECT_EQ(fl.RHSTRN(1), (1000.0 + 50.0) / 1000.0);
  EXPECT_EQ(fl.RHSTRN(2), fl.RHSTRW(2));  // withdrawing: the water at its node
  EXPECT_EQ(fl.RHSTRW(2), 1.01);
  f.m.flow_condition_counts.NSEL = 1;
  fl.RHSTRM(2) = 7.0;  // beyond the flow's sources now
  SROSTR(f.m, 0, ch.C);
  for (int i = 1; i <= 2; ++i) EXPECT_EQ(fl.RHSTRM(i), 1.0);
  for (int i = 1; i <= 2; ++i) EXPECT_EQ(fl.RHSTRN(i), 1.0);
}

TEST(DistributionCoefficients, Cases) {
  FlowFixture f;
  auto& ch = f.m.state.chem;
  auto& fl = f.m.state.flow;
  f.m.gen.NOCM = 1;
  struct Case {
    double C, S, P, THN, RHOBN, RKD;
  } cases[] = {{2.0, 1.0, 3.0, 0.3, 1.5, ((1.0 + 3.0) * (0.3 / 1.5)) / 2.0},
               {0.0, 1.0, 1.0, 0.3, 1.5, 1.0E99},
               {-0.0, 0.0, 0.0, 0.3, 1.5, 1.0E99},
               {2.0, 0.0, 0.0, 0.3, 1.5, 0.0},
               {2.0, 1.0, 0.0, 0.3, 0.0, 1.0E99}};  // no solid at the node
  int i = 0;
  for (const auto& c : cases) {
    ++i;
    ch.C(i, 1) = c.C;
    ch.S(i, 1) = c.S;
    ch.P(i, 1) = c.P;
    fl.THN(i) = c.THN;
    fl.RHOBN(i) = c.RHOBN;
  }
  ch.RKD(1, 2) = 9.0;  // a kinetic column keeps its value
  CALKD(f.m);
  i = 0;
  for (const auto& c : cases) EXPECT_EQ(ch.RKD(++i, 1), c.RKD) << i;
  EXPECT_EQ(ch.RKD(1, 2), 9.0);
}

}  // namespace
}  // namespace qwm::testing
