// Geometry processor: element kinds, elements per node and the processor's
// own neighbour rows on hand-worked meshes.
#include <gtest/gtest.h>

#include "test_mesh_fixture.hpp"

namespace qwm {
namespace {

using testing::MeshFixture;
using testing::stop_of;

// Copies the used part of a node's row, NLRN(i) entries counted from 1. The order is kept because
// the tests compare it, not just the set of neighbours.
std::vector<int> processor_row(const Model& m, int i) {
  std::vector<int> v;
  for (int k = 1; k <= m.geometry.NLRN(i); ++k) v.push_back(m.geometry.LRN(i, k));
  return v;
}

// 3 x 3 nodes numbered row by row, four quadrilaterals.
const std::vector<std::array<int, 4>> kGrid2x2 = {
    {1, 2, 5, 4}, {2, 3, 6, 5}, {4, 5, 8, 7}, {5, 6, 9, 8}};

// The grid is small enough to work out by hand. Corner nodes belong to one element, edge nodes to
// two, and node 5 in the middle to all four, which gives the NELPNT list below.
TEST(GeometryProcessor, QuadrilateralGrid) {
  MeshFixture f;
  f.mesh(9, kGrid2x2);
  const auto& geom = f.m.geometry;
  EXPECT_EQ(f.console(), " Mesh given only have QUADRANGLE element\n");
  EXPECT_EQ(geom.IMIXELE, 0);
  EXPECT_EQ(f.m.gen.MXLVP, 4);
  EXPECT_EQ(std::vector<int>(geom.IELGEO.begin(), geom.IELGEO.end()),
            (std::vector<int>{4, 4, 4, 4}));
  EXPECT_EQ(std::vector<int>(geom.NELPNT.begin(), geom.NELPNT.end()),
            (std::vector<int>{1, 2, 1, 2, 4, 2, 1, 2, 1}));
  EXPECT_EQ(geom.MXNLRN, 9);  // the estimate 2*4 + 2 replaced by the widest row
  // The row starts with the nodes of element 1 in their own order, 1 2 5 4. Element 2 then adds 3
  // and 6, element 3 adds 8 and 7, and element 4 adds 9. Nodes already in the row are skipped.
  EXPECT_EQ(processor_row(f.m, 5), (std::vector<int>{1, 2, 5, 4, 3, 6, 8, 7, 9}));
  EXPECT_EQ(processor_row(f.m, 1), (std::vector<int>{1, 2, 5, 4}));
  // IDRN gives the place of a node in its own row. Node 4 is fourth in 1 2 5 4, so its value is 4;
  // node 9 is third in the row that starts 5 6 9 8, so its value is 3.
  EXPECT_EQ(std::vector<int>(geom.IDRN.begin(), geom.IDRN.end()),
            (std::vector<int>{1, 2, 2, 4, 3, 3, 4, 3, 3}));
}

TEST(GeometryProcessor, KindsOfMeshes) {
  struct Case {
    const char* what;
    int nnp;
    // A 0 as the fourth node marks a triangle.
    std::vector<std::array<int, 4>> elements;
    const char* console;
    // mxnlrn is the length of the longest row. In the second mesh, node 2 is linked to 1, 3, 4 and
    // 5, which makes 5 with itself.
    int mixed, mxlvp, mxnlrn;
  };
  const Case cases[] = {
      {"triangles only",
       4,
       {{1, 2, 3, 0}, {1, 3, 4, 0}},
       " Mesh given only have TRIANGLE element\n",
       0,
       3,
       4},
      {"quadrilateral and triangle",
       5,
       {{1, 2, 3, 4}, {2, 5, 3, 0}},
       " Mesh given have both TRI/QUAD element\n",
       1,
       4,
       5},
      {"first element a triangle, the rest quadrilaterals",
       6,
       {{1, 2, 3, 0}, {2, 4, 5, 3}, {4, 6, 5, 0}},
       " Mesh given have both TRI/QUAD element\n",
       1,
       4,
       5},
  };
  for (const Case& c : cases) {
    MeshFixture f;
    f.mesh(c.nnp, c.elements);
    EXPECT_EQ(f.console(), c.console) << c.what;
    EXPECT_EQ(f.m.geometry.IMIXELE, c.mixed) << c.what;
    EXPECT_EQ(f.m.gen.MXLVP, c.mxlvp) << c.what;
    EXPECT_EQ(f.m.geometry.MXNLRN, c.mxnlrn) << c.what;
  }
}

TEST(GeometryProcessor, RowStartsWithTheFirstElementOfTheNode) {
  MeshFixture f;
  f.mesh(8, {{3, 4, 6, 0}, {5, 2, 7, 1}, {7, 8, 1, 0}});
  // Node 7 is first met in element 2, so its row opens with 5 2 7 1 and not with the node itself.
  // Element 3 adds only 8, because 7 and 1 are already there. Node 7 is therefore third in its
  // row.
  EXPECT_EQ(processor_row(f.m, 7), (std::vector<int>{5, 2, 7, 1, 8}));
  EXPECT_EQ(f.m.geometry.IDRN(7), 3);
}

// Two fans of elements touching at one node collect more linked nodes than
// the single-fan estimate: the rows grow as needed.
TEST(GeometryProcessor, FansTouchingAtOneNode) {
  MeshFixture f;
  f.mesh(7, {{1, 2, 3, 0}, {1, 4, 5, 0}, {1, 6, 7, 0}});
  // Each of the three triangles adds two new nodes to node 1 itself: 1 + 3 * 2 = 7.
  EXPECT_EQ(processor_row(f.m, 1), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(f.m.geometry.MXNLRN, 7);  // the estimate was 3 + 2
}

TEST(GeometryProcessor, NodeWithoutElementIsReportedOnce) {
  MeshFixture f;
  // Neither node 8 nor node 12 appears in an element. The console names only node 8, the first one
  // found, while both end with an empty row.
  f.mesh(12, {{1, 2, 3, 0}, {2, 4, 3, 0}, {4, 5, 6, 7}, {6, 9, 10, 11}});
  EXPECT_EQ(f.console(),
            " ERROR! NELPNT(           8 )=0\n Mesh given have both TRI/QUAD element\n");
  EXPECT_EQ(f.m.geometry.NLRN(8), 0);
  EXPECT_EQ(f.m.geometry.NLRN(12), 0);
}

TEST(GeometryProcessor, ElementWithoutItsFirstThreeNodesStops) {
  // The 0 stands in the second or the third place. Only a 0 in the fourth place is allowed, where
  // it means a triangle.
  for (const auto& third : std::vector<std::array<int, 4>>{{2, 0, 4, 5}, {2, 4, 0, 5}}) {
    MeshFixture f;
    const Stop s = stop_of([&] { f.mesh(6, {{1, 2, 3, 0}, {2, 4, 3, 0}, third}); });
    // The second line names the element's nodes and that the first three
    // must not be 0.
    EXPECT_EQ(s.message(), " INVALID ELEMENT GEOMETRY! ELEMENT            3  IS INVALID!\n"
                           " Element 3 of the mesh file has the nodes " +
                               std::to_string(third[0]) + " " + std::to_string(third[1]) + " " +
                               std::to_string(third[2]) + " " + std::to_string(third[3]) +
                               ": its first 3 node numbers must not be 0");
    EXPECT_FALSE(s.for_console());  // written already
    // The console gets only the first line. The line that lists the nodes is found in the stop's
    // message alone.
    EXPECT_EQ(f.console(), " INVALID ELEMENT GEOMETRY! ELEMENT            3  IS INVALID!\n");
  }
}

TEST(GeometryProcessor, ThreeDimensionalKinds) {
  MeshFixture f;
  auto& g = f.m.gen;
  // The fixture's mesh helper takes elements of four nodes, so this test fills the model itself
  // and calls the processor directly. The dimension, the counts and IE must all be set before that
  // call.
  g.NDIM = 3;
  g.NNP = 8;
  g.NEL = 3;
  f.m.geometry.IE.allocate(3, 9);
  // The number of nonzero nodes tells the kinds apart: 4, 6 or 8, which are also the values
  // expected in IELGEO.
  const int rows[3][8] = {{1, 2, 3, 4, 0, 0, 0, 0},   // tetrahedron
                          {1, 2, 3, 4, 5, 6, 0, 0},   // pentahedron
                          {1, 2, 3, 4, 5, 6, 7, 8}};  // hexahedron
  for (int M = 1; M <= 3; ++M)
    for (int j = 1; j <= 8; ++j) f.m.geometry.IE(M, j) = rows[M - 1][j - 1];
  PROCESS_GEOMETRY(f.m);
  EXPECT_EQ(std::vector<int>(f.m.geometry.IELGEO.begin(), f.m.geometry.IELGEO.end()),
            (std::vector<int>{4, 6, 8}));
  EXPECT_EQ(f.console(), " Mesh given is mixure of TETRA/PENTA/HEXA element\n");
  EXPECT_EQ(g.MXLVP, 8);
  // The hexahedron joins all eight nodes, so every row has 8 entries.
  EXPECT_EQ(f.m.geometry.MXNLRN, 8);
}

}  // namespace
}  // namespace qwm
