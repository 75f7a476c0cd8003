// Mesh input: the mesh file in both input modes, the geometry result file of
// an earlier run, the echo and tables, and the faults that stop the run.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "core/io.hpp"
#include "setup/utilities.hpp"
#include "test_mesh_fixture.hpp"
#include "test_paths.hpp"

namespace qwm {
namespace {

using testing::MeshFixture;
using testing::read_file;
using testing::stop_of;
using testing::write_file;

// Returns one element's row of IE as the tests compare it: four node numbers counter-clockwise,
// then the material number in column 5. A triangle has 0 in column 4. M counts from 1, as in the
// mesh file.
std::vector<int> ie_row(const Model& m, int M) {
  std::vector<int> v;
  for (int j = 1; j <= 5; ++j) v.push_back(m.geometry.IE(M, j));
  return v;
}

// The bundled example, read and listed with every table printed; reviewed
// by hand: generated elements, material corrections of the top row, the
// band of the row-wise numbering, the rows of first appearance and the
// outward normals of all fourteen boundary sides.
TEST(MeshFile, ExampleMeshPrintout) {
  MeshFixture f;
  f.allocate();
  f.mesh_file(read_file(std::string(QWM_SOURCE_DIR) + "/examples/basic/mesh.dat"));
  f.read(1);
  // The band is worked out from the elements just read, and lists() prints it, so the call has to
  // stand between the two. The widest element spans 6 node numbers (nodes 2 and 8 of element 3),
  // which gives IHALFB = 6, IBAND = 2 * 6 + 1 = 13 and IHBP = 7.
  GET_MTRX_BAND(f.m, f.m.maxima.MXBW, f.m.setup_values.IBAND, f.m.setup_values.IHALFB,
                f.m.setup_values.IHBP);
  f.lists(1);
  // The listing is compared character for character, trailing blanks included. In the side table,
  // 0.612D-16 and 0.122D-15 are what double precision leaves of cos(pi/2) and sin(pi), so those
  // digits depend on the normals being formed from an angle; another way of computing them can
  // change the text without changing the geometry.
  EXPECT_EQ(f.printout(), R"(  ***** NODAL COORDINATE DATA ***** 
 NO. OF NODAL POINTS, NNP . . . . . . . . . . . . . .   20
 ANGLE OF THE COORDINATE WITH HORIZONTAL, FE  . . .   0.000000D+00
 CYLINDER COORDINATE INDICATOR, CYLIND  . . . . . .   0.000000D+00

  ***** ELEMENT DATA *****
     NO. OF ELEMENTS, NEL . . . . . . . . . . . . . . . .        16
 NO. OF ELEMENTS REQUIRED MATERIAL CORRECTION, NCM. .    6

1 

   NODE          X          Z   NODE          X          Z
   ----          -          -   ----          -          -
      1  0.000D+00  0.000D+00      2  0.100D+02  0.000D+00
      3  0.200D+02  0.000D+00      4  0.300D+02  0.000D+00
      5  0.400D+02  0.000D+00      6  0.000D+00  0.500D+01
      7  0.100D+02  0.500D+01      8  0.200D+02  0.500D+01
      9  0.300D+02  0.500D+01     10  0.400D+02  0.500D+01
     11  0.000D+00  0.100D+02     12  0.100D+02  0.100D+02
     13  0.200D+02  0.100D+02     14  0.300D+02  0.100D+02
     15  0.400D+02  0.100D+02     16  0.000D+00  0.150D+02
     17  0.100D+02  0.150D+02     18  0.200D+02  0.150D+02
     19  0.300D+02  0.150D+02     20  0.400D+02  0.150D+02
1  **** GLOBAL INDICES OF ELEMENT NODES ****
       ELM NOD1 NOD2 NOD3 NOD4 MTYP       ELM NOD1 NOD2 NOD3 NOD4 MTYP
       --- ---- ---- ---- ---- ----       --- ---- ---- ---- ---- ----
         1    1    2    6    0    1         2    2    7    6    0    1
         3    2    3    8    7    1         4    3    4    9    8    1
         5    4    5   10    0    1         6    4   10    9    0    1
         7    6    7   12   11    1         8    7    8   13   12    1
         9    8    9   14   13    1        10    9   10   15   14    1
        11   11   12   17    0    2        12   11   17   16    0    2
        13   12   13   18   17    2        14   13   14   19   18    2
        15   14   15   19    0    2        16   15   20   19    0    2
 
      IHALFB = 6  IBAND =13  IHBP = 7
0
     *** Maximum No of Elements Connected to Any NodeKJBD =     4
0
     *** Maximum No of Nodes Connected to Any NodeNJBD =     9
1
     ** CONNECTING NODES TO EACH OF ALL NODES **
     NP    1    2    3    4    5    6    7    8    9
     --    -    -    -    -    -    -    -    -    -

      1    1    2    6    0    0    0    0    0    0
      2    1    2    6    7    3    8    0    0    0
      3    2    3    8    7    4    9    0    0    0
      4    3    4    9    8    5   10    0    0    0
      5    4    5   10    0    0    0    0    0    0
      6    1    2    6    7   12   11    0    0    0
      7    2    7    6    3    8   12   11   13    0
      8    2    3    8    7    4    9   13   12   14
      9    3    4    9    8   10   14   13   15    0
     10    4    5   10    9   15   14    0    0    0
     11    6    7   12   11   17   16    0    0    0
     12    6    7   12   11    8   13   17   18    0
     13    7    8   13   12    9   14   18   17   19
     14    8    9   14   13   10   15   19   18    0
     15    9   10   15   14   19   20    0    0    0
     16   11   17   16    0    0    0    0    0    0
     17   11   12   17   16   13   18    0    0    0
     18   12   13   18   17   14   19    0    0    0
     19   13   14   19   18   15   20    0    0    0
     20   15   20   19    0    0    0    0    0    0
1
 ** CONNECTING ELEMENTS TO EACH OF ALL NODES **
    NP    1    2    3    4   NP    1    2    3    4   NP    1    2    3    4
   ---    -    -    -    -  ---    -    -    -    -  ---    -    -    -    -
     1    1    2    1    2    3    3    3    4
     4    4    5    6    5    5    6    1    2    7
     7    2    3    7    8    8    3    4    8    9    9    4    6    9   10

    10    5    6   10   11    7   11   12   12    7    8   11   13
    13    8    9   13   14   14    9   10   14   15   15   10   15   16
    16   12   17   11   12   13   18   13   14
    19   14   15   16   20   16
1

          *** COMPUTED BOUNDARY ELEMENT SIDE INFORMATION***

        MP    M  NP1  NP2 L1 L2   DLB(MP)  DCOSXB(MP), DCOSZB(MP)
         1    1    1    2  1  2  0.100D+02  0.000D+00 -0.100D+01
         2    1    6    1  3  1  0.500D+01 -0.100D+01 -0.612D-16
         3    3    2    3  1  2  0.100D+02  0.000D+00 -0.100D+01
         4    4    3    4  1  2  0.100D+02  0.000D+00 -0.100D+01
         5    5    4    5  1  2  0.100D+02  0.000D+00 -0.100D+01
         6    5    5   10  2  3  0.500D+01  0.100D+01 -0.612D-16
         7    7   11    6  4  1  0.500D+01 -0.100D+01 -0.612D-16
         8   10   10   15  2  3  0.500D+01  0.100D+01 -0.612D-16
         9   12   17   16  2  3  0.100D+02  0.122D-15  0.100D+01
        10   12   16   11  3  1  0.500D+01 -0.100D+01 -0.612D-16
        11   13   18   17  3  4  0.100D+02  0.122D-15  0.100D+01
        12   14   19   18  3  4  0.100D+02  0.122D-15  0.100D+01
        13   16   15   20  1  2  0.500D+01  0.100D+01 -0.612D-16
        14   16   20   19  2  3  0.100D+02  0.122D-15  0.100D+01
)");
  // The console text is pinned whole, including its spelling and the closing rule of 88 equal
  // signs, so a changed or additional console line fails here.
  EXPECT_EQ(f.console(),
            "\n Reading Geometry Data...\n Determining nodes and elements realtions...\n"
            " Mesh given have both TRI/QUAD element\n End preparation for geometry!\n" +
                std::string(88, '=') + "\n\n\n");
  // IELTYP is 0 for a mesh that mixes triangles and quadrilaterals; a mesh of triangles alone
  // gives 3 (see TiltAndCylinderIndicator).
  EXPECT_EQ(f.IELTYP, 0);
  // Four is the largest number of elements meeting at one node, for example node 7 with elements
  // 2, 3, 7 and 8; it is the KJBD of the listing.
  EXPECT_EQ(f.m.gen.MXLVP, 4);
  // The mesh is 4 cells wide and 3 high, so its outline has 2 * (4 + 3) = 14 sides. A single
  // closed outline has as many nodes as sides, hence 14 for NBNP as well.
  EXPECT_EQ(f.m.setup_values.NBES, 14);
  EXPECT_EQ(f.m.setup_values.NBNP, 14);
}

TEST(MeshFile, CoordinateModesGiveTheSameNodes) {
  // The element part is the same for all decks: a title line, then input mode 1 with one element
  // and no material corrections, then the unit-high quadrilateral 1 2 4 3 of material 1, which
  // runs counter-clockwise on the nodes below.
  const std::string elements = "elements\n 1 1 0\n 1 2 4 3 1\n";
  // The header's first number picks the input mode. Mode 1 reads NNP node records. Mode 2 reads
  // generation records, first for x and then for z, each group closed by a record of zeros: "2 1 2
  // 2. 0. 0." sets node 2 and one further node at a step of 2, so nodes 2 and 4 get x = 2.
  const char* decks[] = {
      // node records in increasing order, in reverse order, a repeated
      // record replacing an earlier one (node 1, never named, stays at 0),
      // a repeated record whose null x keeps the earlier x, and generation
      // records
      "t\n 1 4 0. 0.\n 1 0. 0.\n 2 2. 0.\n 3 0. 1.\n 4 2. 1.\n",
      "t\n 1 4 0. 0.\n 4 2. 1.\n 3 0. 1.\n 2 2. 0.\n 1 0. 0.\n",
      "t\n 1 4 0. 0.\n 4 9. 9.\n 3 0. 1.\n 2 2. 0.\n 4 2. 1.\n",
      "t\n 1 4 0. 0.\n 4 2. 9.\n 3 0. 1.\n 2 2. 0.\n 4,,1.\n",
      "t\n 2 4 0. 0.\n 1 1 2 0. 0. 0.\n 2 1 2 2. 0. 0.\n 0 0 0 0. 0. 0.\n"
      " 1 1 1 0. 0. 0.\n 3 1 1 1. 0. 0.\n 0 0 0 0. 0. 0.\n",
  };
  for (std::size_t k = 0; k < std::size(decks); ++k) {
    MeshFixture f;
    f.mesh_file(decks[k] + elements);
    f.read();
    const std::vector<double> xz(f.m.geometry.XZ.begin(), f.m.geometry.XZ.end());
    // XZ is stored by columns: the x of all four nodes, then the z of all four. Comparing the
    // whole storage also checks that it holds exactly NNP nodes.
    EXPECT_EQ(xz, (std::vector<double>{0, 2, 0, 2, 0, 0, 1, 1})) << "deck " << k;
  }
}

TEST(MeshFile, TiltAndCylinderIndicator) {
  MeshFixture f;
  f.mesh_file("t\n 1 3 90. 1.\n 1 0. 0.\n 2 1. 0.\n 3 0. 1.\ne\n 1 1 0\n 1 2 3 0 1\n");
  f.read();
  // The header gives 90 degrees. Its cosine in double precision is about 6e-17 rather than 0, so
  // it needs a tolerance, while the sine rounds to exactly 1.
  EXPECT_NEAR(f.m.tilt.CSFE, 0.0, 1e-15);
  EXPECT_EQ(f.m.tilt.SNFE, 1.0);
  EXPECT_EQ(f.m.tilt.CYLIND, 1.0);
  EXPECT_NE(f.printout().find("CYLIND  . . . . . .   1.000000D+00\n"), std::string::npos);
  EXPECT_EQ(f.IELTYP, 3);
}

// Element cards on a row-wise numbered grid of 5 x 4 nodes (quadrilaterals)
// and of triangles.
TEST(MeshFile, ElementCardsGenerateElements) {
  // nel serves twice: it is written into the deck as NEL and it is the number of rows expected in
  // ie, so the two have to agree when a case is added.
  struct Case {
    const char* what;
    const char* cards;
    int nel;
    std::vector<std::vector<int>> ie;  // elements 1 .. nel, with material
  };
  // The last two numbers of a card are elements per row and rows. Within a row the nodes go up by
  // 1; a new row starts one node further on, past the end of the row before. With "4. 3." element
  // 4 is 4 5 10 9 and element 5 starts at node 1 + 4 + 1 = 6. A node of 0 is not counted up, so
  // triangles keep it. Once a card names element NEL its counts have no effect, which is why "9.
  // 9." passes.
  const Case cases[] = {
      {"one card, 4 per row, 3 rows",
       " 1 1 2 7 6 3 4. 3.\n",
       12,
       {{1, 2, 7, 6, 3},
        {2, 3, 8, 7, 3},
        {3, 4, 9, 8, 3},
        {4, 5, 10, 9, 3},
        {6, 7, 12, 11, 3},
        {7, 8, 13, 12, 3},
        {8, 9, 14, 13, 3},
        {9, 10, 15, 14, 3},
        {11, 12, 17, 16, 3},
        {12, 13, 18, 17, 3},
        {13, 14, 19, 18, 3},
        {14, 15, 20, 19, 3}}},
      {"gap filled from the predecessor",
       " 1 1 2 7 6 1 0. 0.\n 5 11 12 17 16 2 0. 0.\n",
       5,
       {{1, 2, 7, 6, 1}, {2, 3, 8, 7, 1}, {3, 4, 9, 8, 1}, {4, 5, 10, 9, 1}, {11, 12, 17, 16, 2}}},
      {"triangles stay triangles",
       " 1 1 2 6 0 1 0. 0.\n 3 6 7 11 0 2 2. 1.\n",
       4,
       {{1, 2, 6, 0, 1}, {2, 3, 7, 0, 1}, {6, 7, 11, 0, 2}, {7, 8, 12, 0, 2}}},
      {"card of element NEL ends the input",
       " 1 1 2 7 6 1 0. 0.\n 2 2 3 8 7 1 9. 9.\n",
       2,
       {{1, 2, 7, 6, 1}, {2, 3, 8, 7, 1}}},
      {"a card ended by a slash keeps R1 and R2 of the card before",
       " 1 1 2 7 6 3 2. 1.\n 3 3 4 9 8 3 /\n",
       4,
       {{1, 2, 7, 6, 3}, {2, 3, 8, 7, 3}, {3, 4, 9, 8, 3}, {4, 5, 10, 9, 3}}},
      {"rows truncated to 0: the next card fills from MI again",
       " 1 1 2 7 6 1 0.5 3.\n 1 2 3 8 7 1 0. 0.\n 2 3 4 9 8 1 0. 0.\n",
       2,
       {{2, 3, 8, 7, 1}, {3, 4, 9, 8, 1}}},
  };
  for (const Case& c : cases) {
    MeshFixture f;
    // All cases share 20 nodes numbered row by row, with x = (n - 1) % 5 and z = (n - 1) / 5, so
    // node 7 lies at (1, 1). A text line follows the last card to show where reading ended.
    f.mesh_file("t\n 1 20 0. 0.\n" +
                [] {
                  std::string s;
                  for (int n = 1; n <= 20; ++n)
                    s += std::to_string(n) + " " + std::to_string((n - 1) % 5) + ". " +
                         std::to_string((n - 1) / 5) + ".\n";
                  return s;
                }() +
                "e\n 2 " + std::to_string(c.nel) + " 0\n" + c.cards + "after the cards\n");
    f.read();
    // This is an ASSERT because the loop below indexes IE and c.ie up to nel; with another element
    // count it would read rows that were not filled.
    ASSERT_EQ(f.m.gen.NEL, c.nel) << c.what;
    for (int M = 1; M <= c.nel; ++M)
      EXPECT_EQ(ie_row(f.m, M), c.ie[M - 1]) << c.what << ", element " << M;
    std::string next;
    // The next unread line must be the text after the cards. A reader that took one card too many,
    // or stopped one early, could still fill IE correctly but would leave the unit at the wrong
    // line for whatever is read next.
    f.m.io.units[testing::kMeshUnit].next_line(next);
    EXPECT_EQ(next, "after the cards") << c.what;
  }
}

TEST(MeshFile, MaterialCorrectionsOnlyWithElementCards) {
  const std::string nodes = "t\n 1 4 0. 0.\n 1 0. 0.\n 2 1. 0.\n 3 0. 1.\n 4 1. 1.\n";
  {
    // With element cards (mode 2) and NCM = 1 a correction block follows: a title line, a record
    // that gives element 2 the material 7, and a record of zeros that ends the block. Element 1
    // must keep its material 1.
    MeshFixture f;
    f.mesh_file(nodes + "e\n 2 2 1\n 1 1 2 3 0 1 0. 0.\n 2 2 4 3 0 1 0. 0.\n"
                        "corrections\n 2 0 1 7 0\n 0 0 0 0 0\n");
    f.read();
    EXPECT_EQ(ie_row(f.m, 1), (std::vector<int>{1, 2, 3, 0, 1}));
    EXPECT_EQ(ie_row(f.m, 2), (std::vector<int>{2, 4, 3, 0, 7}));
  }
  {
    // With one record per element (mode 1) the same NCM = 1 is accepted in the header but no
    // correction block is taken from the file, so the materials stay as given and the line after
    // the elements is still unread.
    MeshFixture f;
    f.mesh_file(nodes + "e\n 1 2 1\n 1 2 3 0 1\n 2 4 3 0 1\nnot read\n");
    f.read();
    EXPECT_EQ(ie_row(f.m, 2), (std::vector<int>{2, 4, 3, 0, 1}));
    std::string next;
    f.m.io.units[testing::kMeshUnit].next_line(next);
    EXPECT_EQ(next, "not read");
  }
}

TEST(MeshFile, NodeTableOnlyWithOddIgeom) {
  // The values cover zero, even, odd and negative. In C++ -1 % 2 is -1, so the test for odd has to
  // be "!= 0"; "== 1" would treat -1 as even.
  for (int IGEOM : {0, 2, 1, 3, -1}) {
    MeshFixture f;
    f.mesh_file("t\n 1 3 0. 0.\n 1 0. 0.\n 2 1. 0.\n 3 0. 1.\ne\n 1 1 0\n 1 2 3 0 1\n");
    f.read(IGEOM);
    const std::string p = f.printout();
    EXPECT_EQ(p.find("   NODE          X") != std::string::npos, IGEOM % 2 != 0) << IGEOM;
    // The element table does not depend on IGEOM and has to appear for all five values.
    EXPECT_NE(p.find("GLOBAL INDICES OF ELEMENT NODES"), std::string::npos) << IGEOM;
    // three nodes: the last line holds one node
    if (IGEOM % 2 != 0) {
      // The table puts two nodes on a line, so with three nodes the last line ends after node 3
      // and must have no padding or second entry.
      EXPECT_NE(p.find("\n      3  0.000D+00  0.100D+01\n"), std::string::npos);
    }
  }
}

TEST(MeshFile, TablesRepeatTheirHeaderEveryFiftyLines) {
  MeshFixture f;
  // The sizes have to be raised before reading: the fixture's limits are 66 nodes and 50 elements,
  // and a larger header stops the run.
  f.m.maxima.MAXNP = 204;
  f.m.maxima.MAXEL = 101;
  // Two rows of 102 nodes, odd numbers at z = 0 and even numbers at z = 1. "1 101 2 0. 1. 0." sets
  // node 1 and 101 further nodes at a step of 2, up to node 203, with x growing by 1. The card
  // asks for 101 rows of one element; a row of one element moves on by two nodes, so element 101
  // is 1 + 200 = 201, then 203, 204, 202.
  std::string deck = "t\n 2 204 0. 0.\n 1 101 2 0. 1. 0.\n 2 101 2 0. 1. 0.\n 0 0 0 0. 0. 0.\n"
                     " 1 101 2 0. 0. 0.\n 2 101 2 1. 0. 0.\n 0 0 0 0. 0. 0.\n"
                     "e\n 2 101 0\n 1 1 3 4 2 1 1. 101.\n";
  f.mesh_file(deck);
  f.read(1);
  const std::string p = f.printout();
  std::size_t nodes = 0, elements = 0;
  // The search string includes the page mark, so it matches a header and not other mentions of the
  // nodes. Stepping at forward by one after a hit keeps the loop from finding the same header
  // again.
  for (std::size_t at = 0; (at = p.find("1 \n\n   NODE", at)) != std::string::npos; ++at) ++nodes;
  for (std::size_t at = 0; (at = p.find("1  **** GLOBAL", at)) != std::string::npos; ++at)
    ++elements;
  // At 50 lines per header, 102 lines need 3 headers (50 + 50 + 2), and the 51 element lines need
  // 2.
  EXPECT_EQ(nodes, 3u);     // 102 lines of two nodes
  EXPECT_EQ(elements, 2u);  // 51 lines of two elements
  EXPECT_NE(p.find("\n       101  201  203  204  202    1\n"), std::string::npos);
}

// Faults of the mesh file: each stops the run before anything is stored out
// of bounds, with a message that names the file and the record.
TEST(MeshFile, FaultsStopWithFileAndRecord) {
  const std::string nodes3 = "t\n 1 3 0. 0.\n 1 0. 0.\n 2 1. 0.\n 3 0. 1.\n";
  const std::string grid = [] {
    std::string s = "t\n 1 6 0. 0.\n";
    for (int n = 1; n <= 6; ++n)
      s += std::to_string(n) + " " + std::to_string((n - 1) % 3) + ". " +
           std::to_string((n - 1) / 3) + ".\n";
    return s;
  }();
  // An @ in message stands for the full path of the deck, which is known only once the fixture has
  // its directory.
  struct Case {
    const char* what;
    std::string deck;
    const char* message;
  };
  // Some numbers traced: on the 3 x 2 grid, card "1 1 2 5 4" with 3 elements per row gives 1 2 5
  // 4, then 2 3 6 5, then 3 4 7 6, whose third node 7 exceeds NNP = 6. The crossed quadrilateral 1
  // 2 4 5 has two halves that cancel to area 0. At a corner the Jacobian determinant is a quarter
  // of the cross product of the two sides meeting there: at node 3 of the non-convex case (-1.6,
  // 0.4) x (-0.4, 1.6) = -2.4, hence -0.6.
  const Case cases[] = {
      {"node number above NNP", "t\n 1 3 0. 0.\n 1 0. 0.\n 4 1. 0.\n 3 0. 1.\n",
       "ERROR! mesh file mesh.dat, node record 2: node number 4 is outside 1 .. NNP = 3"},
      {"node number 0", "t\n 1 3 0. 0.\n 0 0. 0.\n",
       "ERROR! mesh file mesh.dat, node record 1: node number 0 is outside 1 .. NNP = 3"},
      {"NNP above MAXNP", "t\n 1 67 0. 0.\n",
       "ERROR! mesh file mesh.dat, node header: NNP = 67 is outside 0 .. MAXNP = 66 of the "
       "array-size file \"qwm.mxa\"\n The value comes from file \"@\", line 2, item NNP"},
      {"NEL above MAXEL", nodes3 + "e\n 1 51 0\n",
       "ERROR! mesh file mesh.dat, element header: NEL = 51 is outside 0 .. MAXEL = 50 of the "
       "array-size file \"qwm.mxa\"\n The value comes from file \"@\", line 7, item NEL"},
      {"element node above NNP", nodes3 + "e\n 1 2 0\n 1 2 3 0 1\n 1 3 4 0 1\n",
       "ERROR! mesh file mesh.dat, element record 2: node 3 of element 2 is 4, outside 1 .. NNP = 3"},
      {"negative element node", nodes3 + "e\n 1 1 0\n 1 2 3 -1 1\n",
       "ERROR! mesh file mesh.dat, element record 1: node 4 of element 1 is -1, outside 1 .. NNP = 3"},
      {"card number above NEL", grid + "e\n 2 2 0\n 3 1 2 5 4 1 0. 0.\n",
       "ERROR! mesh file mesh.dat, element card 1: element number 3 is outside 1 .. NEL = 2"},
      {"first card not element 1", grid + "e\n 2 2 0\n 2 1 2 5 4 1 0. 0.\n",
       "ERROR! mesh file mesh.dat, element card 1: the first card is element 2, so elements 1 .. 1 "
       "have no element to be generated from"},
      {"rows past NEL", grid + "e\n 2 2 0\n 1 1 2 5 4 1 2. 2.\n",
       "ERROR! mesh file mesh.dat, element card 1: 2 rows of 2 elements from element 1 run past NEL = 2"},
      {"generated node above NNP", grid + "e\n 2 3 0\n 1 1 2 5 4 1 3. 1.\n",
       "ERROR! mesh file mesh.dat, element card 1: node 3 of element 3 is 7, outside 1 .. NNP = 6"},
      {"gap generated past NNP", grid + "e\n 2 3 0\n 1 2 3 6 5 1 0. 0.\n 3 1 2 5 4 1 0. 0.\n",
       "ERROR! mesh file mesh.dat, element card 2: node 3 of element 2 is 7, outside 1 .. NNP = 6"},
      {"clockwise triangle", nodes3 + "e\n 1 1 0\n 1 3 2 0 1\n",
       "ERROR! Element 1 of mesh file mesh.dat runs clockwise (signed area -5.0000E-01); the nodes "
       "of every element must run counter-clockwise\n The element comes from file \"@\", line 8, "
       "item IE of element 1"},
      {"clockwise quadrilateral", grid + "e\n 1 2 0\n 1 2 5 4 1\n 2 5 6 3 1\n",
       "ERROR! Element 2 of mesh file mesh.dat runs clockwise (signed area -1.0000E+00); the nodes "
       "of every element must run counter-clockwise\n The element comes from file \"@\", line 12, "
       "item IE of element 2"},
      {"collinear triangle", grid + "e\n 1 1 0\n 1 2 3 0 1\n",
       "ERROR! Element 1 of mesh file mesh.dat is degenerate (signed area  0.0000E+00); the nodes "
       "of every element must run counter-clockwise\n The element comes from file \"@\", line 11, "
       "item IE of element 1"},
      {"crossed quadrilateral", grid + "e\n 1 1 0\n 1 2 4 5 1\n",
       "ERROR! Element 1 of mesh file mesh.dat is degenerate (signed area  0.0000E+00); the nodes "
       "of every element must run counter-clockwise\n The element comes from file \"@\", line 11, "
       "item IE of element 1"},
      // Positive area (0.8), but folded at node 3: the Jacobian determinant
      // there is -0.6 and the nodal mass of node 3 would be negative.
      {"non-convex quadrilateral",
       "t\n 1 4 0. 0.\n 1 0. 0.\n 2 2. 0.\n 3 0.4 0.4\n 4 0. 2.\ne\n 1 1 0\n 1 2 3 4 1\n",
       "ERROR! Element 1 of mesh file mesh.dat has a Jacobian determinant of -6.0000E-01 at its "
       "corner 3 (node 3); every quadrilateral must be convex, its nodes counter-clockwise\n The "
       "element comes from file \"@\", line 9, item IE of element 1"},
      // Three nodes in a line: the determinant is zero at the middle one.
      {"quadrilateral with a straight corner", grid + "e\n 1 1 0\n 1 2 3 5 1\n",
       "ERROR! Element 1 of mesh file mesh.dat has a Jacobian determinant of  0.0000E+00 at its "
       "corner 2 (node 2); every quadrilateral must be convex, its nodes counter-clockwise\n The "
       "element comes from file \"@\", line 11, item IE of element 1"},
      // Elements over elements: two on the same nodes, three on one side,
      // one inside another (no side in common); an element card names its
      // line.
      {"two elements on the same nodes", grid + "e\n 1 2 0\n 1 2 5 4 1\n 1 2 5 4 1\n",
       "ERROR! Elements 1 and 2 of mesh file mesh.dat both run from node 1 to node 2 along their "
       "common side, so they overlap (elements on either side of a side run along it in opposite "
       "directions)\n Element 2 comes from file \"@\", line 12, item IE of element 2"},
      {"three elements on one side", grid + "e\n 1 3 0\n 1 2 5 0 1\n 5 4 1 0 1\n 1 6 5 0 1\n",
       "ERROR! The side of nodes 1 and 5 of mesh file mesh.dat belongs to elements 1, 2 and 3; a "
       "side joins at most two elements (elements on the same ground overlap)\n Element 3 comes "
       "from file \"@\", line 13, item IE of element 3"},
      {"an element stretched over its neighbour (no side in common)",
       grid + "e\n 1 2 0\n 1 2 5 4 1\n 1 3 6 5 1\n",
       "ERROR! The boundary of mesh file mesh.dat along element 1 (its side from node 1 to node 2) "
       "lies inside further elements (inside element 2): the element areas do not add up to the "
       "area the boundary encloses (elements overlap)\n Element 1 comes from file \"@\", line 11, "
       "item IE of element 1"},
      {"an element inside another",
       "t\n 1 8 0. 0.\n 1 0. 0.\n 2 4. 0.\n 3 4. 4.\n 4 0. 4.\n 5 1. 1.\n 6 2. 1.\n 7 2. 2.\n"
       " 8 1. 2.\ne\n 2 2 0\n 1 1 2 3 4 1 0. 0.\n 2 5 6 7 8 1 0. 0.\n",
       "ERROR! The boundary of mesh file mesh.dat along element 2 (its side from node 5 to node 6) "
       "lies inside further elements (inside element 1): the element areas do not add up to the "
       "area the boundary encloses (elements overlap)\n Element 2 comes from file \"@\", line 14, "
       "the element card there"},
      // Generation counts are truncated to integers: one beyond the integer
      // range is refused before any conversion (NaN and Inf already by the
      // reader).
      {"elements per row beyond the integer range", grid + "e\n 2 2 0\n 1 1 2 5 4 1 1e30 1.\n",
       "ERROR! mesh file mesh.dat, element card 1 (line 11): R1 = 1.0000E+30 is not a count "
       "within the integer range"},
      {"rows beyond the integer range", grid + "e\n 2 2 0\n 1 1 2 5 4 1 1. -3e9\n",
       "ERROR! mesh file mesh.dat, element card 1 (line 11): R2 = -3.0000E+09 is not a count "
       "within the integer range"},
  };
  for (const Case& c : cases) {
    MeshFixture f;
    // The array-size messages quote this name, so it is fixed here for all cases.
    f.m.fid.FNAME_MXA = "qwm.mxa";
    f.mesh_file(c.deck);
    const Stop s = stop_of([&] { f.read(); });
    std::string message = c.message;
    // One replacement is enough, since no expected message holds more than one @; messages without
    // it stay as they are.
    if (const auto at = message.find('@'); at != std::string::npos)
      message.replace(at, 1, (f.t / "mesh.dat").string());
    // The message is compared whole, so a case fails when the run stops for another reason than
    // the one intended, for instance a later check catching the same deck.
    EXPECT_EQ(s.message(), message) << c.what;
    EXPECT_EQ(s.code(), kExitStop) << c.what;
    // The same text has to reach the printout too, ended by a line break, so that the listing of a
    // stopped run tells why it ended.
    EXPECT_NE(f.printout().find(message + "\n"), std::string::npos) << c.what;
  }
}

// Meshes with holes and with pieces apart are sound: every side joins one
// or two elements and the loops of the boundary enclose the elements once.
TEST(MeshTopology, HolesAndSeparatePiecesPass) {
  // A 3 x 3 block of cells without its middle one (a hole), and a second
  // block of one cell beside it.
  std::vector<std::array<double, 2>> xz;
  // Nodes 1 to 16, row by row with x running fastest, so the node at (i, j) has the number j * 4 +
  // i + 1.
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) xz.push_back({double(i), double(j)});
  // Nodes 17 to 20, the corners of a unit cell that starts at x = 5 and so shares neither a node
  // nor a side with the block, which ends at x = 3.
  for (const auto& p : {std::array<double, 2>{5, 0}, {6, 0}, {6, 1}, {5, 1}}) xz.push_back(p);
  std::vector<std::array<int, 4>> elements;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      if (i == 1 && j == 1) continue;
      // The lower left node of the cell. The next node is a + 1 and the row above adds 4, so a, a
      // + 1, a + 5, a + 4 runs counter-clockwise; the first cell is 1 2 6 5.
      const int a = j * 4 + i + 1;
      elements.push_back({a, a + 1, a + 5, a + 4});
    }
  elements.push_back({17, 18, 19, 20});
  MeshFixture f;
  f.mesh(xz, elements);
  // There are three boundary loops here: around the block, around the hole and around the separate
  // cell. The loop of the hole runs the other way round, so the area it encloses counts as
  // negative and the sum still equals the area of the elements.
  EXPECT_NO_THROW(check_mesh_topology(f.m, "mesh"));
  // The middle cell filled twice over: once more in the hole is sound, a
  // second time is not.
  elements.push_back({6, 7, 11, 10});
  MeshFixture g;
  g.mesh(xz, elements);
  EXPECT_NO_THROW(check_mesh_topology(g.m, "mesh"));
  // Now a side such as 6-7 belongs to three elements, the cell below it and both copies in the
  // middle. The test asks for a stop but leaves open which message it carries.
  elements.push_back({6, 7, 11, 10});
  MeshFixture h;
  h.mesh(xz, elements);
  EXPECT_THROW(check_mesh_topology(h.m, "mesh"), Stop);
}

// A grid of nx x nz nodes numbered row by row, node (i, j) at at(i, j), of
// quadrilaterals; with triangles, cells whose i + j is odd are cut into two
// counter-clockwise triangles.
struct Grid {
  // Node n is entry n - 1 here, while the elements hold node numbers counted from 1. A fourth
  // number of 0 marks a triangle.
  std::vector<std::array<double, 2>> xz;
  std::vector<std::array<int, 4>> elements;
};
// The elements come out counter-clockwise only if at() keeps the orientation of (i, j), that is,
// does not mirror the grid; a mirrored map would turn all elements clockwise.
Grid grid(int nx, int nz, const std::function<std::array<double, 2>(int, int)>& at,
          bool triangles = false) {
  Grid g;
  for (int j = 0; j < nz; ++j)
    for (int i = 0; i < nx; ++i) g.xz.push_back(at(i, j));
  for (int j = 0; j + 1 < nz; ++j)
    for (int i = 0; i + 1 < nx; ++i) {
      // Lower left, lower right, upper right and upper left node of the cell. With nx = 3 the
      // first cell gets a = 1, b = 2, c = 5 and d = 4.
      const int a = j * nx + i + 1, b = a + 1, c = b + nx, d = a + nx;
      if (triangles && (i + j) % 2 == 1) {
        // Both triangles share the diagonal of a and c, the first running along it from c to a and
        // the second from a to c. That opposite direction is what marks them as neighbours rather
        // than as overlapping.
        g.elements.push_back({a, b, c, 0});
        g.elements.push_back({a, c, d, 0});
      } else {
        g.elements.push_back({a, b, c, d});
      }
    }
  return g;
}

// Sound meshes of every shape and scale pass both checks: elements thin and
// skewed (parallelograms whose cells are 1e7, 1e6 and 1e6 times as long as
// high), far from the origin, on the axis of an axisymmetric mesh, pieces
// touching at one node, an L, triangles beside quadrilaterals, strips long
// in x or in z, and a long strip with a nearly flat zigzag boundary (no side
// horizontal).
TEST(MeshTopology, SoundMeshesOfEveryShapePass) {
  // The cell area is dx * dz * (1 - 0.7 * 0.3) = 0.79 * dx * dz, positive for all positive dx and
  // dz, so the cells stay counter-clockwise however thin they get.
  const auto parallelograms = [](double dx, double dz) {
    return grid(5, 4, [=](int i, int j) {
      return std::array<double, 2>{i * dx + 0.7 * j * dz, j * dz + 0.3 * i * dx};
    });
  };
  const auto squares = [](int nx, int nz, double x0 = 0.0, double z0 = 0.0, double dx = 1.0,
                          double dz = 1.0) {
    return grid(nx, nz, [=](int i, int j) {
      return std::array<double, 2>{x0 + i * dx, z0 + j * dz};
    });
  };
  Grid touching = squares(3, 3);  // a second 2 x 2 block on node 9, the first's top right corner
  // The corner (2, 2) is left out because it exists already as node 9. The second block must use
  // that very node; a second node at the same place would leave the pieces unconnected.
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      if (i + j > 0) touching.xz.push_back({2.0 + i, 2.0 + j});
  // Maps a position in the second block to its node number. The new nodes follow node 9 in the
  // order they were added, so (1, 0) is 10, (2, 0) is 11 and (0, 1) is 12.
  const auto node = [](int i, int j) { return i + j == 0 ? 9 : 9 + 3 * j + i; };
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i)
      touching.elements.push_back({node(i, j), node(i + 1, j), node(i + 1, j + 1), node(i, j + 1)});
  Grid ell = squares(4, 4);  // a 3 x 3 block without its top right 2 x 2 cells
  // The cells are picked by their lower left node; 6, 7, 10 and 11 are the four at the top right.
  // Nodes 11, 12, 15 and 16 stay in the node list without an element, which the checks have to
  // accept.
  std::erase_if(ell.elements, [](const std::array<int, 4>& e) {
    return e[0] == 6 || e[0] == 7 || e[0] == 10 || e[0] == 11;
  });
  struct Case {
    const char* what;
    Grid mesh;
    double cylind;
  };
  // The cells at (5e5, 5e6) test rounding: products of such coordinates are near 2.5e12, where
  // neighbouring doubles lie about 5e-4 apart, as much as the whole area of a cell. A check that
  // sums areas from raw coordinates would lose them, so it has to work with differences of
  // coordinates.
  const std::vector<Case> cases = {
      {"parallelograms 1e3 by 1e-4", parallelograms(1e3, 1e-4), 0.0},
      {"parallelograms 1 by 1e-6", parallelograms(1.0, 1e-6), 0.0},
      {"parallelograms 1e6 by 1", parallelograms(1e6, 1.0), 0.0},
      {"cells 1 by 5e-4 at (5e5, 5e6)", squares(3, 20, 5e5, 5e6, 1.0, 5e-4), 0.0},
      {"cells 10 by 10 at (5e6, 5e6)", squares(5, 4, 5e6, 5e6, 10.0, 10.0), 0.0},
      {"axisymmetric, from the axis", squares(4, 3, 0.0, -2.0, 0.5, 1.0), 1.0},
      {"two pieces touching at a node", touching, 0.0},
      {"an L", ell, 0.0},
      {"triangles and quadrilaterals",
       grid(
           4, 4,
           [](int i, int j) {
             return std::array<double, 2>{1.5 * i + 0.2 * j, j + 0.1 * i * i};
           },
           true),
       0.0},
      {"a strip long in x", squares(30, 2), 0.0},
      {"a strip long in z", squares(2, 30), 0.0},
      {"a long strip with a zigzag boundary",
       grid(30, 2,
            [](int i, int j) {
              return std::array<double, 2>{double(i), j + (i % 2 == 1 ? 1e-3 : 0.0)};
            }),
       0.0},
  };
  for (const Case& c : cases) {
    MeshFixture f;
    f.m.tilt.CYLIND = c.cylind;
    f.mesh(c.mesh.xz, c.mesh.elements);
    // Orientation is checked first because the topology check tells neighbours from overlapping
    // elements by the direction in which they run along a side, and that means something only when
    // all elements run counter-clockwise.
    EXPECT_NO_THROW(check_element_orientation(f.m, "mesh")) << c.what;
    EXPECT_NO_THROW(check_mesh_topology(f.m, "mesh")) << c.what;
  }
}

// An element inside an element of a long strip with zigzag sides, the strip
// along x or along z, and one of the strip's elements again on the same
// ground shifted by a tenth: refused, naming the element the probe lies in.
TEST(MeshTopology, OverlapsInLongStripsAreRefused) {
  for (const bool along_x : {true, false}) {
    const int nx = along_x ? 30 : 2, nz = along_x ? 2 : 30;
    // Zigzag by 1e-3 across the strip, so that the rays run along its length.
    Grid s = grid(nx, nz, [=](int i, int j) {
      // The points with an odd index along the strip move by 1e-3 across it, so neither long side
      // has two neighbouring points at the same height.
      const double w = (along_x ? i : j) % 2 == 1 ? 1e-3 : 0.0;
      return std::array<double, 2>{i + (along_x ? 0.0 : w), j + (along_x ? w : 0.0)};
    });
    // Cell 13 runs from (12, 0) (along x) or (0, 12) (along z).
    const double x0 = along_x ? 12.0 : 0.0, z0 = along_x ? 0.0 : 12.0;
    Grid inside = s;
    // The strip has 60 nodes and 29 elements, so the added square gets nodes 61 to 64 and becomes
    // element 30. n must be taken before the new nodes are appended.
    const int n = static_cast<int>(inside.xz.size());
    for (const auto& p :
         {std::array<double, 2>{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}})
      inside.xz.push_back({x0 + p[0], z0 + p[1]});
    inside.elements.push_back({n + 1, n + 2, n + 3, n + 4});
    MeshFixture f;
    f.mesh(inside.xz, inside.elements);
    const Stop a = stop_of([&] { check_mesh_topology(f.m, "mesh"); });
    // The square shares no node with the strip, so comparing sides cannot reveal it; it has to be
    // found by its boundary lying inside another element. The message names the square and its
    // first side, and element 13 as the one around it.
    EXPECT_NE(a.message().find("along element " + std::to_string(inside.elements.size()) +
                               " (its side from node " + std::to_string(n + 1) + " to node " +
                               std::to_string(n + 2) +
                               ") lies inside further elements (inside "
                               "element 13)"),
              std::string::npos)
        << along_x << a.message();
    // This square covers most of cell 13, reaches 0.1 into cell 14 and sticks out beyond the
    // strip. It too has its own nodes and shares no side. As it lies in more than one element, the
    // exact message is left open.
    Grid shifted = s;
    for (const auto& p : {std::array<double, 2>{0.1, 0.1}, {1.1, 0.1}, {1.1, 1.1}, {0.1, 1.1}})
      shifted.xz.push_back({x0 + p[0], z0 + p[1]});
    shifted.elements.push_back({n + 1, n + 2, n + 3, n + 4});
    MeshFixture g;
    g.mesh(shifted.xz, shifted.elements);
    EXPECT_THROW(check_mesh_topology(g.m, "mesh"), Stop) << along_x;
  }
}

TEST(MeshFile, CardOrderInvalidElementAndUnsetCoordinates) {
  {  // a card below the next element to be filled: printout only
    // The third card names element 2 again after element 2 was filled. Cards have to go upwards,
    // since the elements between two cards are generated from the lower one.
    MeshFixture f;
    f.mesh_file("t\n 1 4 0. 0.\n 1 0. 0.\n 2 1. 0.\n 3 0. 1.\n 4 1. 1.\ne\n 2 3 0\n"
                " 1 1 2 3 0 1 0. 0.\n 2 2 4 3 0 1 0. 0.\n 2 2 4 3 0 1 0. 0.\n");
    const Stop s = stop_of([&] { f.read(); });
    EXPECT_EQ(
        s.message(),
        "     ERROR IN READING    2 ELEMENT CARD IN RDATIO\n ERROR! mesh file mesh.dat, element "
        "card 3 (line 11): element 2 is not above element 2, the last one filled");
    // The stop is marked as not for the console, because its text belongs in the printout alone.
    EXPECT_FALSE(s.for_console());
    // The printout must end with the error line, directly after the element header and its count
    // of 0 corrections; the table of elements must not follow.
    const std::string p = f.printout();
    EXPECT_TRUE(p.ends_with(".    0\n\n\n     ERROR IN READING    2 ELEMENT CARD IN RDATIO\n\n"))
        << p;
  }
  {  // an element without its third node: console only, nothing after it
    // The third element is given as 4 3 0 1: a 0 is allowed as the fourth node, where it means a
    // triangle, but not as the third.
    MeshFixture f;
    f.mesh_file("t\n 1 4 0. 0.\n 1 0. 0.\n 2 1. 0.\n 3 0. 1.\n 4 1. 1.\ne\n 1 3 0\n"
                " 1 2 3 0 1\n 2 4 3 0 1\n 4 3 0 1 1\n");
    const Stop s = stop_of([&] { f.read(); });
    EXPECT_FALSE(s.for_console());
    EXPECT_NE(f.console().find("\n INVALID ELEMENT GEOMETRY! ELEMENT            3  IS INVALID!\n"),
              std::string::npos);
    // The stop has to come before the element table is printed, so its heading must be absent.
    EXPECT_EQ(f.printout().find("GLOBAL INDICES"), std::string::npos);
  }
  {  // generation records that leave a coordinate unset
    // The one x record sets node 1 and one further node, which leaves node 3 without an x. As XZ
    // holds the x values first, the gap is reported as data number 3.
    MeshFixture f;
    f.mesh_file("t\n 2 3 0. 0.\n 1 1 1 0. 1. 0.\n 0 0 0 0. 0. 0.\n");
    const Stop s = stop_of([&] { f.read(); });
    EXPECT_NE(s.message().find("Failure while reading   XZ     in File No.1011"),
              std::string::npos);
    EXPECT_NE(s.message().find("Data No.00000003 is missing"), std::string::npos);
  }
}

// ------------------------------------------------ geometry result files

struct GeoFile {
  // The defaults describe one triangle on three nodes with material 4. xz holds the three x values
  // and then the three z values. The record takes 5 * 4 + 6 * 8 + 5 * 4 + 2 * 4 = 96 bytes, the
  // length named in the fault messages below.
  int nnp = 3, ndim = 2, nel = 1, niedim = 5, mxlvp = 3;
  std::vector<double> xz = {0, 1, 0, 0, 0, 1};
  std::vector<int> ie = {1, 2, 3, 0, 4};
  int extra_bytes = 0;
};

// Writes the record in the order the reader expects: five header integers, coordinates, elements,
// two boundary counts. The header is written as given and not derived from the arrays, so a test
// can make the two disagree.
void write_geo(const std::filesystem::path& p, const GeoFile& g) {
  BinaryWriter w(p);
  for (int v : {g.nnp, g.ndim, g.nel, g.niedim, g.mxlvp}) w.i32(v);
  w.f64s(g.xz);
  w.i32s(g.ie);
  w.i32(3);  // NBNP
  w.i32(3);  // NBES
  // Each pass adds a single byte, so extra_bytes is the exact surplus in the file length.
  for (int k = 0; k < g.extra_bytes; ++k) w.bytes("x");
  w.close();
}

struct GeoFixture : MeshFixture {
  // With these settings f.read() takes its mesh from a geometry result file instead of the mesh
  // file. ITIMEG and TIMEG choose the step and the time that make up the file name.
  GeoFixture() {
    m.gen.KMODF = 0;
    m.gen.KMODC = 1;
    m.gen.KCWOF = 1;
    m.gen.ITIMEG = 12;
    m.gen.TIMEG = 2.5;
  }
  std::filesystem::path file(char letter) {
    // The name is joined to GEODIR without a separator, so GEODIR has to end with one. Building
    // the path from the model's own step and time keeps the written file and the one looked for
    // the same.
    return m.dirs.GEODIR + result_file_name(m.gen.ITIMEG, letter, m.gen.TIMEG);
  }
};

TEST(GeometryResultFile, NameOfAResultFile) {
  // The step is padded to eight digits, then come the letter and the time with seven decimals and
  // an exponent. The reader finds files by this exact text, so a change of format would make
  // existing results unreachable.
  EXPECT_EQ(result_file_name(0, 'i', 0.0), "00000000i0.0000000E+00.dat");
  EXPECT_EQ(result_file_name(12, 's', 2.5), "00000012s2.5000000E+00.dat");
}

TEST(GeometryResultFile, FirstSetupRecordFoundIsRead) {
  {  // only the "i" record: "s" and "j" are reported missing first
    // The letters are tried in the order s, j, i.
    GeoFixture f;
    write_geo(f.file('i'), GeoFile{});
    f.read();
    const std::string s = "00000012s2.5000000E+00.dat", j = "00000012j2.5000000E+00.dat",
                      i = "00000012i2.5000000E+00.dat";
    EXPECT_EQ(f.console(), "\n Reading Geometry Data...\n\n" + s +
                               " file is NOT found in Output/Geo. Checking another file...\n\n" +
                               j +
                               " file is NOT found in Output/Geo. Checking another file...\n\n"
                               " Reading " +
                               i +
                               " file in Output/Geo\n"
                               " Determining nodes and elements realtions...\n"
                               " Mesh given only have TRIANGLE element\n"
                               " End preparation for geometry!\n" +
                               std::string(88, '=') + "\n\n\n");
    // The error file gets the two notices about missing files but not the progress lines, which go
    // to the console alone.
    EXPECT_EQ(f.error_file(),
              "\n" + s + " file is NOT found in Output/Geo. Checking another file...\n\n" + j +
                  " file is NOT found in Output/Geo. Checking another file...\n");
    EXPECT_EQ(f.m.geometry.CHEMWOFLOW_FILENAME, i);
    EXPECT_EQ(ie_row(f.m, 1), (std::vector<int>{1, 2, 3, 0, 4}));
    // The material in column 5 of IE also has to arrive in MTRL.
    EXPECT_EQ(f.m.geometry.MTRL(1), 4);
    EXPECT_EQ(f.m.geometry.XZ(2, 1), 1.0);
    EXPECT_EQ(f.m.gen.NNP, 3);
    EXPECT_EQ(f.m.gen.MXLVP, 3);
    // The record holds no cylinder indicator, so after reading it is 0.
    EXPECT_EQ(f.m.tilt.CYLIND, 0.0);
  }
  {  // an "s" record is read and nothing else is tried
    // The two files differ in the material, 2 in the s record and 4 in the i record, so IE(1, 5)
    // shows which of them was read.
    GeoFixture f;
    GeoFile g;
    g.ie = {1, 2, 3, 0, 2};
    write_geo(f.file('s'), g);
    write_geo(f.file('i'), GeoFile{});
    f.read();
    EXPECT_NE(f.console().find("\n Reading 00000012s2.5000000E+00.dat file in Output/Geo.\n"),
              std::string::npos);
    EXPECT_EQ(f.console().find("NOT found"), std::string::npos);
    EXPECT_EQ(f.m.geometry.IE(1, 5), 2);
  }
}

TEST(GeometryResultFile, FaultsStopTheRun) {
  struct Case {
    const char* what;
    GeoFile g;
    const char* message;
  };
  const std::string name = "Output/Geo/00000012s2.5000000E+00.dat";
  // Builds a default record and applies one change to it, so a case departs from a valid file in a
  // single respect.
  auto with = [](auto change) {
    GeoFile g;
    change(g);
    return g;
  };
  // The length cases follow from the 96 bytes of the default record: four extra bytes make 100,
  // and one coordinate of 8 bytes less makes 88. With NNP = 67 the length would not fit either,
  // but the expected message is the one about the header, so the header has to be judged first.
  const Case cases[] = {
      {"NDIM not 2", with([](GeoFile& g) { g.ndim = 3; }),
       ": header NNP = 3, NDIM = 3, NEL = 1, NIEDIM = 5, MXLVP = 3 does not fit this run"},
      {"NNP above MAXNP", with([](GeoFile& g) { g.nnp = 67; }),
       ": header NNP = 67, NDIM = 2, NEL = 1, NIEDIM = 5, MXLVP = 3 does not fit this run"},
      {"file too long", with([](GeoFile& g) { g.extra_bytes = 4; }),
       " holds 100 bytes, but its header NNP = 3, NDIM = 2, NEL = 1, NIEDIM = 5, MXLVP = 3 gives 96"},
      {"file too short", with([](GeoFile& g) { g.xz.pop_back(); }),
       " holds 88 bytes, but its header NNP = 3, NDIM = 2, NEL = 1, NIEDIM = 5, MXLVP = 3 gives 96"},
      {"element node above NNP", with([](GeoFile& g) {
         g.ie = {1, 2, 5, 0, 1};
       }),
       ": node 3 of element 1 is 5, outside 1 .. NNP = 3"},
  };
  for (const Case& c : cases) {
    GeoFixture f;
    // The faulty record is written under s, the first letter tried, and the run has to stop on it.
    write_geo(f.file('s'), c.g);
    const Stop s = stop_of([&] { f.read(); });
    EXPECT_NE(s.message().find(name), std::string::npos) << c.what << ": " << s.message();
    EXPECT_NE(s.message().find(c.message), std::string::npos) << c.what << ": " << s.message();
  }
  {  // no candidate at all
    GeoFixture f;
    const Stop s = stop_of([&] { f.read(); });
    EXPECT_EQ(
        s.message(),
        "ERROR! No geometry result file of step 12 could be read in Output/Geo; the run has no mesh");
    // After the last candidate the notice ends at the directory name, without "Checking another
    // file", since none is left to try.
    EXPECT_NE(f.console().find("\n00000012i2.5000000E+00.dat file is NOT found in Output/Geo.\n"),
              std::string::npos);
    EXPECT_NE(f.error_file().find(s.message()), std::string::npos);
  }
  {  // a candidate that exists but cannot be opened as a file
    GeoFixture f;
    // A directory under the name of the s file exists but cannot be read as a file, which
    // separates this case from a missing one.
    std::filesystem::create_directories(f.file('s'));
    write_geo(f.file('i'), GeoFile{});
    EXPECT_THROW(f.read(), Stop);
    EXPECT_NE(f.console().find(
                  "\n Errors occurred when opening 00000012s2.5000000E+00.dat in Output/Geo.\n"),
              std::string::npos);
    // A valid i record is present, yet it must not be mentioned: moving on to the next letter is
    // meant for missing files, and a candidate that exists but fails to open ends the run.
    EXPECT_EQ(f.console().find("00000012i"), std::string::npos);
  }
}

}  // namespace
}  // namespace qwm
