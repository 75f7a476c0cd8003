// Nodal solid properties: area-weighted averages of the material table.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "mech_fixture.hpp"
#include "setup/state/mech.hpp"

namespace qwm {
namespace {

using testing::MechFixture;
using testing::stop_of;

void run(MechFixture& f) {
  auto& mech = f.m.state.mech;
  SOILPROPND_LINR(f.m, mech.PROPG, mech.EYN, mech.SWLN, mech.PROSTY, mech.RHOSN, mech.PSO, mech.PSN,
                  mech.EXPTMS);
}

// Material m has column j equal to m * 10 * j (column 2 stays free).
void fill_materials(MechFixture& f, int n) {
  f.m.opt.NMAT = n;
  for (int mt = 1; mt <= n; ++mt)
    for (int j = 1; j <= 9; ++j) f.m.state.mech.PROPG(mt, j) = mt * 10.0 * j;
}

TEST(SoilProperties, AreaWeightedAverageOfTriangleAndQuadrilateral) {
  // Triangle (0,0) (1,0) (0,2) of area 1 and material 1 beside the 3 x 1
  // rectangle (1,0) (4,0) (4,1) (1,1) of material 2; node 2 is in both.
  for (bool reversed : {false, true}) {
    MechFixture f;
    fill_materials(f, 2);
    std::vector<std::array<int, 4>> el = {{1, 2, 3, 0}, {2, 4, 5, 6}};
    if (reversed) el = {{3, 2, 1, 0}, {6, 5, 4, 2}};
    f.mesh({{0, 0}, {1, 0}, {0, 2}, {4, 0}, {4, 1}, {1, 1}}, el, {1, 2});
    for (auto* a : {&f.m.state.mech.EYN, &f.m.state.mech.PSN}) a->fill(-7.0);
    run(f);
    const auto& mech = f.m.state.mech;
    // node 2 lies in both: (1 x 10 + 3 x 20) / 4 = 17.5 for column 1
    EXPECT_DOUBLE_EQ(mech.EYN(2), 17.5);
    EXPECT_DOUBLE_EQ(mech.SWLN(2), 17.5 * 3);
    EXPECT_DOUBLE_EQ(mech.PROSTY(2), 17.5 * 4);
    EXPECT_DOUBLE_EQ(mech.RHOSN(2), 17.5 * 5);
    EXPECT_DOUBLE_EQ(mech.EXPTMS(2), 17.5 * 6);
    EXPECT_DOUBLE_EQ(mech.PSO(2), 17.5 * 7);
    EXPECT_DOUBLE_EQ(mech.PSN(2), 17.5 * 8);
    // a node of one element takes its material's values
    EXPECT_DOUBLE_EQ(mech.EYN(1), 10.0);
    EXPECT_DOUBLE_EQ(mech.EYN(4), 20.0);
    // entries above NNP are 0
    for (int n = 7; n <= f.m.maxima.MAXNP; ++n) ASSERT_EQ(mech.EYN(n) + mech.PSN(n), 0.0);
  }
}

TEST(SoilProperties, NonConvexQuadrilateralAndZeroAreaElement) {
  MechFixture f;
  fill_materials(f, 2);
  // The non-convex quadrilateral has area 1 (material 1); a triangle of
  // area 1 beside it shares node 2 (material 2); a degenerate triangle of
  // material 2 at node 3 adds nothing.
  f.mesh({{0, 0}, {2, 0}, {0.5, 0.5}, {0, 2}, {2, -1}, {1, 1}, {1.5, 1.5}},
         {{1, 2, 3, 4}, {1, 5, 2, 0}, {3, 6, 7, 0}}, {1, 2, 2});
  run(f);
  const auto& mech = f.m.state.mech;
  EXPECT_DOUBLE_EQ(mech.EYN(2), (1.0 * 10 + 1.0 * 20) / 2.0);
  EXPECT_DOUBLE_EQ(mech.EYN(3), 10.0);
  EXPECT_EQ(mech.EYN(6), 0.0);  // only in the zero-area element: no average
  EXPECT_EQ(mech.EYN(7), 0.0);
}

TEST(SoilProperties, MaterialOutsideTheTableIsRefused) {
  MechFixture f;
  fill_materials(f, 1);
  f.mesh({{0, 0}, {1, 0}, {0, 1}}, {{1, 2, 3, 0}}, {2});
  EXPECT_EQ(stop_of([&] { run(f); }).message(),
            " ERROR! mesh file mesh.dat, element 1: material 2 is outside 1 .. NMAT = 1 (rows of "
            "PROPG)");
}

}  // namespace
}  // namespace qwm
