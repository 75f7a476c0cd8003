// Nodal solid properties: area-weighted averages of the material table.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "mech_fixture.hpp"

namespace qwm {
namespace {

using testing::MechFixture;
using testing::stop_of;

void run(MechFixture& f) {
  auto& g = f.m.st.mech;
  SOILPROPND_LINR(f.m, g.PROPG, g.EYN, g.SWLN, g.PROSTY, g.RHOSN, g.PSO, g.PSN, g.EXPTMS);
}

// Material m has column j equal to m * 10 * j (column 2 stays free).
void fill_materials(MechFixture& f, int n) {
  f.m.opt.NMAT = n;
  for (int mt = 1; mt <= n; ++mt)
    for (int j = 1; j <= 9; ++j) f.m.st.mech.PROPG(mt, j) = mt * 10.0 * j;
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
    for (auto* a : {&f.m.st.mech.EYN, &f.m.st.mech.PSN}) a->fill(-7.0);
    run(f);
    const auto& g = f.m.st.mech;
    // node 2 lies in both: (1 x 10 + 3 x 20) / 4 = 17.5 for column 1
    EXPECT_DOUBLE_EQ(g.EYN(2), 17.5);
    EXPECT_DOUBLE_EQ(g.SWLN(2), 17.5 * 3);
    EXPECT_DOUBLE_EQ(g.PROSTY(2), 17.5 * 4);
    EXPECT_DOUBLE_EQ(g.RHOSN(2), 17.5 * 5);
    EXPECT_DOUBLE_EQ(g.EXPTMS(2), 17.5 * 6);
    EXPECT_DOUBLE_EQ(g.PSO(2), 17.5 * 7);
    EXPECT_DOUBLE_EQ(g.PSN(2), 17.5 * 8);
    // a node of one element takes its material's values
    EXPECT_DOUBLE_EQ(g.EYN(1), 10.0);
    EXPECT_DOUBLE_EQ(g.EYN(4), 20.0);
    // entries above NNP are 0
    for (int n = 7; n <= f.m.mx.MAXNP; ++n) ASSERT_EQ(g.EYN(n) + g.PSN(n), 0.0);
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
  const auto& g = f.m.st.mech;
  EXPECT_DOUBLE_EQ(g.EYN(2), (1.0 * 10 + 1.0 * 20) / 2.0);
  EXPECT_DOUBLE_EQ(g.EYN(3), 10.0);
  EXPECT_EQ(g.EYN(6), 0.0);  // only in the zero-area element: no average
  EXPECT_EQ(g.EYN(7), 0.0);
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
