// Nodal material constants: plane-area means over the elements at a node.
#include <gtest/gtest.h>

#include <string>

#include "test_support.hpp"
#include "velocity_fixture.hpp"

namespace qwm::testing {
namespace {

// Two quadrilaterals of areas 1 and 3 side by side; nodes 2 and 3 are shared.
MeshModel two_areas(double CYLIND) {
  // The first element has material 1, the second material 2, so a shared node mixes both while the
  // outer nodes see one.
  return MeshModel({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {4, 0}, {4, 1}},
                   {{1, 2, 3, 4, 1}, {2, 5, 6, 3, 2}}, CYLIND);
}

TEST(MaterialConstants, AreaWeightedMeansAtSharedNodesPlaneOrAxisymmetric) {
  RArr2 PROPF = distinct_table(11, 2), PROPT = distinct_table(8, 2);
  PROPF(9, 1) = 1.2;
  PROPF(9, 2) = 1.6;
  for (double CYLIND : {0.0, 1.0}) {
    SCOPED_TRACE("CYLIND " + std::to_string(CYLIND));
    MeshModel mm = two_areas(CYLIND);
    // Switches heat on; without it NODVA0 returns zeros, as the next test shows.
    mm.m.gen.KMODT = 1;
    RArr1 W(6), RHOBN(6), RHO0N(6), AFAN(6), TRO(6), EXPEND(6), BETAN(6), FI(6), SHTMN(6);
    NODVA1(mm.m, W, PROPF, PROPT, RHOBN, RHO0N, AFAN, TRO, EXPEND, BETAN, FI);
    NODVA0(mm.m, PROPT, SHTMN);
    // (1 * 1.2 + 3 * 1.6) / 4 = 1.5 in both geometries. Weighting by radius would give 1.575 in
    // the axisymmetric run, so this pins the plane areas.
    EXPECT_DOUBLE_EQ(RHOBN(2), 1.5);
    EXPECT_DOUBLE_EQ(RHOBN(3), 1.5);
    EXPECT_DOUBLE_EQ(RHOBN(1), 1.2);
    EXPECT_DOUBLE_EQ(RHOBN(5), 1.6);
    // Each output from its own column, at a node of one material.
    const struct {
      const RArr1& a;
      double v;
    } cols[] = {{RHO0N, PROPF(7, 1)},  {AFAN, PROPF(1, 1)}, {BETAN, PROPF(2, 1)}, {FI, PROPF(3, 1)},
                {EXPEND, PROPT(7, 1)}, {TRO, PROPT(8, 1)},  {SHTMN, PROPT(4, 1)}};
    for (const auto& c : cols) EXPECT_DOUBLE_EQ(c.a(4), c.v);
    EXPECT_DOUBLE_EQ(SHTMN(2), (PROPT(4, 1) + 3 * PROPT(4, 2)) / 4);
  }
}

TEST(MaterialConstants, SpecificHeatStaysZeroWithHeatOff) {
  MeshModel mm = two_areas(0.0);
  RArr1 SHTMN(6);
  // The nonzero fill shows that zeros are actually written, not just left over.
  SHTMN.fill(5.0);
  NODVA0(mm.m, distinct_table(8, 2), SHTMN);
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(SHTMN(n), 0.0);
}

TEST(MaterialConstants, SiteSurfaceAreaScalesWithBulkDensityOverMoisture) {
  MeshModel mm = two_areas(0.0);
  mm.m.chem_counts.adsorbent_count = 2;
  RArr2 CAP1M = distinct_table(2, 2), CAP2M = distinct_table(2, 2), SREAM = distinct_table(2, 2);
  RArr1 W(6), RHOBN(6), THN(6);
  RHOBN.fill(1.5);
  THN.fill(0.3);
  THN(4) = 0.6;
  RArr2 CAP1N(2, 6), CAP2N(2, 6), SREAN(2, 6);
  NODVA3(mm.m, W, CAP1M, CAP2M, SREAM, RHOBN, THN, CAP1N, CAP2N, SREAN);
  EXPECT_DOUBLE_EQ(CAP1N(2, 1), CAP1M(2, 1));
  EXPECT_DOUBLE_EQ(CAP2N(1, 3), (CAP2M(1, 1) + 3 * CAP2M(1, 2)) / 4);
  // Density over moisture is 1.5 / 0.3 = 5 here and 2.5 at node 4, where the moisture is 0.6.
  EXPECT_DOUBLE_EQ(SREAN(1, 1), SREAM(1, 1) * 1.5 / 0.3);
  EXPECT_DOUBLE_EQ(SREAN(1, 4), SREAN(1, 1) / 2) << "twice the moisture, half the area";

  // A node without moisture is refused before anything is written.
  THN(5) = 0.0;
  // The marker at node 1 reveals a partial write: had nodes been tested and written one by one,
  // node 1 would be changed before node 5 is refused.
  SREAN.fill(-1.0);
  const Stop s =
      stop_of([&] { NODVA3(mm.m, W, CAP1M, CAP2M, SREAM, RHOBN, THN, CAP1N, CAP2N, SREAN); });
  EXPECT_NE(s.message().find("NODE 5 HAS MOISTURE CONTENT THN = 0.000000E+00"), std::string::npos)
      << s.message();
  EXPECT_EQ(SREAN(1, 1), -1.0);
  // Without sites nothing is tested or written.
  mm.m.chem_counts.adsorbent_count = 0;
  // Node 5 still has zero moisture, so this call returns normally just because the test is skipped
  // when there are no sites.
  NODVA3(mm.m, W, CAP1M, CAP2M, SREAM, RHOBN, THN, CAP1N, CAP2N, SREAN);
  EXPECT_EQ(SREAN(1, 1), -1.0);
  // The area sum at shared node 2 is 1 + 3.
  EXPECT_DOUBLE_EQ(W(2), 4.0);
}

}  // namespace
}  // namespace qwm::testing
