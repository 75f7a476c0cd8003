// Nodal saturation and porosity from pressure heads.
#include <gtest/gtest.h>

#include <string>

#include "velocity_fixture.hpp"

namespace qwm::testing {
namespace {

// Checks the nodal saturation and porosity that SATURATION_FLOW derives from nodal heads. The
// helper saturations() fills the property, curve and mineral tables for one soil, calls the
// routine and returns both nodal arrays; the tests vary the curve, the quadrature rule and the
// material. Here saturation is water content over porosity, except for curves that give saturation
// directly.
struct Soil {
  int KSP;
  double P2, P3, P4, P5;
};

struct SaturationRun {
  RArr1 PROSTY_C, SATRNG;
};

// One material (or a second with code `other` on element 2), theta_s 0.4,
// theta_r 0.1, heads h(node), mineral term phi at every node.
SaturationRun saturations(MeshModel& mm, const Soil& soil, const std::vector<double>& h,
                          double phi = 0.0, int other = 0) {
  const int N = mm.NNP();
  // PROSTY_C is longer than the node count so that a test can see the entries past NNP stay 0.
  RArr1 H(N), VOLMOL(1), PROSTY_C(N + 2), SATRNG(N);
  for (int n = 1; n <= N; ++n) H(n) = h[n - 1];
  RArr2 PROPF(11, 2), CMINER(N, 1);
  RArr3 SPP(5, 2, 4);
  IArr2 ISCN(1, 5);
  IArr1 KSP(2);
  for (int mt = 1; mt <= 2; ++mt) {
    PROPF(3, mt) = 0.4;
    PROPF(10, mt) = 0.1;
    SPP(2, mt, 1) = soil.P2;
    SPP(3, mt, 1) = soil.P3;
    SPP(4, mt, 1) = soil.P4;
    SPP(5, mt, 1) = soil.P5;
    KSP(mt) = soil.KSP;
  }
  // Replaces the curve code of material 2 only; its other parameters stay those of the soil.
  if (other != 0) KSP(2) = other;
  // tabulated curve of code 1: heads -3, -1, 0 with saturations 0.2, 0.6, 1
  const double th[3] = {-3, -1, 0}, ts[3] = {0.2, 0.6, 1.0};
  mm.m.opt.NSPPM = 3;
  // Must follow the general fill: for the table, the first three curve entries become saturations,
  // replacing P2 and P3, and the heads go into the fourth slab.
  if (soil.KSP == 1)
    for (int mt = 1; mt <= 2; ++mt)
      for (int i = 1; i <= 3; ++i) {
        SPP(i, mt, 4) = th[i - 1];
        SPP(i, mt, 1) = ts[i - 1];
      }
  // A molar volume of 1 makes the concentration itself the mineral term.
  if (phi != 0.0) {
    mm.m.gen.NOSP = 1;
    ISCN(1, 1) = 4;
    VOLMOL(1) = 1.0;
    for (int n = 1; n <= N; ++n) CMINER(n, 1) = phi;
  }
  SATURATION_FLOW(mm.m, H, PROPF, SPP, VOLMOL, CMINER, ISCN, KSP, PROSTY_C, SATRNG);
  return {PROSTY_C, SATRNG};
}

TEST(Saturation, UniformFieldsFollowTheCurveAndTheMinerals) {
  struct Case {
    const char* name;
    Soil soil;
    double h, phi, sat, por;
  };
  // For van Genuchten at h = -1 the effective saturation is 1 / sqrt(2), so (0.1 + 0.3 * 0.7071) /
  // 0.4 = 0.7803. Haverkamp's 0.5 is already a saturation; converting it the same way would give
  // 0.625. A mineral term of 0.1 lowers the porosity to 0.4 / 1.1. The table is linear inside, so
  // -2 gives 0.4, and holds its end values outside.
  const Case cases[] = {
      {"van Genuchten", {-5, 0, 2, 1, 0}, -1.0, 0.0, 0.7803301, 0.4},
      {"van Genuchten with minerals", {-5, 0, 2, 1, 0}, -1.0, 0.1, 0.8016760, 0.3636364},
      {"Haverkamp, not converted", {-4, 1, 2, 0, 0}, -1.0, 0.0, 0.5, 0.4},
      {"saturated at h = 0", {-2, 0, 0, 1, 2}, 0.0, 0.1, 1.0, 0.4 / 1.1},
      {"table below its first head", {1, 0, 0, 0, 0}, -5.0, 0.0, 0.2, 0.4},
      {"table above its last head", {1, 0, 0, 0, 0}, 2.0, 0.0, 1.0, 0.4},
      {"table inside", {1, 0, 0, 0, 0}, -2.0, 0.0, 0.4, 0.4},
  };
  for (const auto& c : cases) {
    for (double CYLIND : {0.0, 1.0})
      for (int IQUARF : {11, 22}) {
        SCOPED_TRACE(std::string(c.name) + ", CYLIND " + std::to_string(CYLIND) + ", IQUARF " +
                     std::to_string(IQUARF));
        // the column has nodes on the axis
        MeshModel mm(column_nodes(), column_elements(), CYLIND, IQUARF);
        const auto r = saturations(mm, c.soil, std::vector<double>(6, c.h), c.phi);
        for (int n = 1; n <= 6; ++n) {
          EXPECT_NEAR(r.SATRNG(n), c.sat, 5e-8) << "node " << n;
          EXPECT_NEAR(r.PROSTY_C(n), c.por, 5e-8) << "node " << n;
        }
        EXPECT_EQ(r.PROSTY_C(7), 0.0);
      }
  }
}

TEST(Saturation, NodalAndGaussPointsDifferWhereTheHeadVaries) {
  const std::vector<Node> nodes = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
  const std::vector<Element> els = {{1, 2, 5, 4, 1}, {2, 3, 6, 5, 1}};
  const std::vector<double> h = {-1, -1, -1, -2, -2, -2};
  struct Case {
    int IQUARF;
    double lower, upper;
  };
  // The nodal rule evaluates the curve at h = -1 and -2. The Gauss rule sees -1.211 and -1.789,
  // with saturations 0.7275 and 0.6160, and the lower nodes average them as 0.7887 * 0.7275 +
  // 0.2113 * 0.6160 = 0.7039.
  for (const Case c : {Case{11, 0.7803301, 0.5854102}, Case{22, 0.7039146, 0.6395497}}) {
    SCOPED_TRACE("IQUARF " + std::to_string(c.IQUARF));
    MeshModel mm(nodes, els, 0.0, c.IQUARF);
    const auto r = saturations(mm, {-5, 0, 2, 1, 0}, h);
    for (int n = 1; n <= 3; ++n) EXPECT_NEAR(r.SATRNG(n), c.lower, 5e-8);
    for (int n = 4; n <= 6; ++n) EXPECT_NEAR(r.SATRNG(n), c.upper, 5e-8);
    for (int n = 1; n <= 6; ++n) EXPECT_NEAR(r.PROSTY_C(n), 0.4, 1e-15);
  }
}

TEST(Saturation, AnUnknownCurveCodeGivesNoMoistureButFullWeight) {
  const std::vector<Node> nodes = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
  MeshModel mm(nodes, {{1, 2, 5, 4, 1}, {2, 3, 6, 5, 2}}, 0.0, 11);
  // Code 7 applies to element 2 only. Node 2 gets (0.25 * 0.5 + 0.25 * 0) / 0.5 = 0.25, and node
  // 3, which lies in that element alone, gets 0.
  const auto r = saturations(mm, {-4, 1, 2, 0, 0}, std::vector<double>(6, -1.0), 0.0, 7);
  EXPECT_NEAR(r.SATRNG(1), 0.5, 1e-15);
  EXPECT_NEAR(r.SATRNG(2), 0.25, 1e-15) << "shared node: half its weight holds no water";
  EXPECT_EQ(r.SATRNG(3), 0.0);
}

}  // namespace
}  // namespace qwm::testing
