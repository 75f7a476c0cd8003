// Node-to-element and node-neighbour lists, their sorted form, boundary sides
// and band widths on hand-worked meshes.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "test_mesh_fixture.hpp"
#include "setup/state/mesh.hpp"

namespace qwm {
namespace {

using testing::MeshFixture;
using testing::stop_of;
using V = std::vector<int>;

struct Listed : MeshFixture {
  Listed() { allocate(); }
};

// An iterative flow solver stores one coefficient per list entry in the
// MXBW columns of the flow matrix, and the saved boundary rows of flow
// (BCMTRX) hold one per list entry whatever the solver: with flow on a
// longer list stops the set-up; flow off does not need the room.
TEST(MeshLists, NeighbourListWiderThanTheFlowMatrix) {
  struct Case {
    int KMODF, IPNTSF, MXBW;
    bool stops;
  } cases[] = {
      {1, 1, 3, true}, {1, 1, 4, false}, {1, 0, 3, true}, {1, 0, 4, false}, {0, 2, 3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.KMODF << " " << c.IPNTSF << " " << c.MXBW);
    Listed f;
    f.m.gen.KMODF = c.KMODF;
    f.m.opt.IPNTSF = c.IPNTSF;
    f.m.maxima.MXBW = c.MXBW;
    f.mesh({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{1, 2, 3, 0}, {1, 3, 4, 0}});
    if (c.stops) {
      const Stop s = stop_of([&] { f.lists(); });
      EXPECT_EQ(std::string(s.what()),
                " NODE-NEIGHBOUR WIDTH NJBD=   4 EXCEEDS MAX. ALLOWABLE MXBW=   3 STOP\n"
                " MXBW of the array-size file must be at least 4 for this mesh");
      EXPECT_NE(s.code(), 0);
    } else {
      f.lists();
      EXPECT_EQ(f.m.geometry.NJBD, 4);
    }
  }
}

TEST(MeshLists, TwoTrianglesSharingASide) {
  Listed f;
  f.mesh({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{1, 2, 3, 0}, {1, 3, 4, 0}});
  f.lists();
  const auto& ms = f.m.state.mesh;
  EXPECT_EQ(f.elements_at(1), (V{1, 2}));
  EXPECT_EQ(f.elements_at(2), (V{1}));
  EXPECT_EQ(f.elements_at(3), (V{1, 2}));
  EXPECT_EQ(f.elements_at(4), (V{2}));
  EXPECT_EQ(ms.LRL(2, 2), 0);  // zero fill past NLRL
  EXPECT_EQ(f.m.geometry.KJBD, 2);
  EXPECT_EQ(f.row(1), (V{1, 2, 3, 4}));
  EXPECT_EQ(f.row(2), (V{1, 2, 3}));
  EXPECT_EQ(f.row(3), (V{1, 2, 3, 4}));
  EXPECT_EQ(f.row(4), (V{1, 3, 4}));
  EXPECT_EQ(ms.LRN(4, 2), 0);
  EXPECT_EQ((V{ms.ND(1), ms.ND(2), ms.ND(3), ms.ND(4)}), (V{1, 2, 3, 3}));
  EXPECT_EQ(f.m.geometry.NJBD, 4);
  EXPECT_EQ(f.printout(), "0\n     *** Maximum No of Elements Connected to Any NodeKJBD =     2\n"
                          "0\n     *** Maximum No of Nodes Connected to Any NodeNJBD =     4\n");
  // the shared side 1-3 is in neither element's boundary sides
  EXPECT_EQ(f.m.setup_values.NBES, 4);
  EXPECT_EQ(f.m.setup_values.NBNP, 4);
  EXPECT_EQ((V{ms.ISB(1, 3), ms.ISB(2, 3), ms.ISB(3, 3), ms.ISB(4, 3), ms.MBES(3)}),
            (V{3, 4, 2, 3, 2}));
  EXPECT_EQ((V{ms.NPBB(1), ms.NPBB(2), ms.NPBB(3), ms.NPBB(4)}), (V{1, 2, 3, 4}));
  f.conect();  // already ascending
  EXPECT_EQ(f.row(4), (V{1, 3, 4}));
  EXPECT_EQ(ms.ND(4), 3);
}

TEST(MeshLists, SortedFormOfOneQuadrilateral) {
  Listed f;
  f.mesh({{1, 1}, {1, 0}, {0, 1}, {0, 0}}, {{4, 2, 1, 3}});
  f.lists();
  const auto& ms = f.m.state.mesh;
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(f.row(i), (V{4, 2, 1, 3}));
  EXPECT_EQ((V{ms.ND(1), ms.ND(2), ms.ND(3), ms.ND(4)}), (V{3, 2, 4, 1}));
  f.conect();
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(f.row(i), (V{1, 2, 3, 4}));
    EXPECT_EQ(ms.ND(i), i);
  }
  // one quadrilateral: four sides, its nodes in side order
  EXPECT_EQ(f.m.setup_values.NBES, 4);
  EXPECT_EQ((V{ms.NPBB(1), ms.NPBB(2), ms.NPBB(3), ms.NPBB(4)}), (V{4, 2, 1, 3}));
  EXPECT_EQ((V{ms.ISB(3, 4), ms.ISB(4, 4)}), (V{4, 1}));
}

TEST(MeshLists, QuadrilateralGrid) {
  Listed f;
  f.mesh({{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}},
         {{1, 2, 5, 4}, {2, 3, 6, 5}, {4, 5, 8, 7}, {5, 6, 9, 8}});
  f.lists();
  EXPECT_EQ(f.m.geometry.NJBD, 9);
  EXPECT_EQ(f.m.geometry.KJBD, 4);
  EXPECT_EQ(f.row(5), (V{1, 2, 5, 4, 3, 6, 8, 7, 9}));
  // the processor's rows are the same lists
  for (int i = 1; i <= 9; ++i) {
    V p;
    for (int k = 1; k <= f.m.geometry.NLRN(i); ++k) p.push_back(f.m.geometry.LRN(i, k));
    EXPECT_EQ(p, f.row(i)) << i;
  }
  EXPECT_EQ(f.m.setup_values.NBES, 8);
  EXPECT_EQ(f.m.setup_values.NBNP, 8);
  f.conect();
  EXPECT_EQ(f.row(5), (V{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(f.m.state.mesh.ND(5), 5);
}

TEST(MeshLists, ElementsTouchingAtOneNode) {
  Listed f;
  f.mesh({{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}}, {{1, 2, 3, 0}, {3, 4, 5, 0}});
  f.lists();
  EXPECT_EQ(f.m.setup_values.NBES, 6);
  EXPECT_EQ(f.m.setup_values.NBNP, 5);
  EXPECT_EQ(f.row(3), (V{1, 2, 3, 4, 5}));
}

// Unit square counter-clockwise from (0, 0), and a side of zero length.
TEST(MeshLists, BoundaryNormalsThroughTheSideAngle) {
  Listed f;
  f.mesh({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {1, 1}}, {{1, 2, 3, 4}, {3, 5, 4, 0}});
  f.lists(1);
  const auto& D = f.m.state.mesh.DCOSLB;
  // bottom: outward (0, -1)
  EXPECT_EQ((std::vector<double>{D(1, 1), D(2, 1), D(3, 1)}), (std::vector<double>{0, -1, 1}));
  // right, upward: (1, -cos(pi/2))
  EXPECT_EQ(D(1, 2), 1.0);
  EXPECT_NEAR(D(2, 2), -6.123e-17, 1e-19);
  EXPECT_NE(D(2, 2), 0.0);
  // side 3 -> 4 is shared with the triangle; left, downward: (-1, -cos(-pi/2))
  EXPECT_EQ(D(1, 3), -1.0);
  // the triangle's side 3 -> 5 has zero length: length 0, normal (0, -1)
  EXPECT_EQ((std::vector<double>{D(1, 4), D(2, 4), D(3, 4)}), (std::vector<double>{0, -1, 0}));
  // its side 5 -> 4 runs towards -x: outward (sin(pi), 1)
  EXPECT_NEAR(D(1, 5), 1.2246e-16, 1e-19);
  EXPECT_EQ(D(2, 5), 1.0);
  const std::string p = f.printout();
  EXPECT_NE(p.find("\n         2    1    2    3  2  3  0.100D+01  0.100D+01 -0.612D-16\n"),
            std::string::npos)
      << p;
  EXPECT_NE(p.find("\n         5    2    5    4  2  3  0.100D+01  0.122D-15  0.100D+01\n"),
            std::string::npos)
      << p;
}

TEST(MeshLists, SideTableHeaderEveryFiftySides) {
  Listed f;
  f.m.maxima.MXBES = 120;
  f.m.maxima.MXBNP = 120;
  f.m.maxima.MAXNP = 240;
  f.m.maxima.MAXEL = 60;
  f.allocate();
  // 60 separate quadrilaterals, four boundary sides each
  std::vector<std::array<double, 2>> xz;
  std::vector<std::array<int, 4>> el;
  for (int e = 0; e < 30; ++e) {
    xz.insert(xz.end(), {{2.0 * e, 0}, {2.0 * e + 1, 0}, {2.0 * e + 1, 1}, {2.0 * e, 1}});
    el.push_back({4 * e + 1, 4 * e + 2, 4 * e + 3, 4 * e + 4});
  }
  f.mesh(xz, el);
  f.lists(1);
  EXPECT_EQ(f.m.setup_values.NBES, 120);
  const std::string p = f.printout();
  std::size_t heads = 0;
  for (std::size_t at = 0; (at = p.find("*** COMPUTED BOUNDARY", at)) != std::string::npos; ++at)
    ++heads;
  EXPECT_EQ(heads, 3u);
  EXPECT_NE(p.find("DCOSZB(MP)\n       101   26"), std::string::npos);
}

TEST(MeshLists, NeighbourAndElementTables) {
  Listed f;
  f.m.maxima.MXJBD = 12;
  f.m.maxima.MXKBD = 11;
  f.allocate();
  // node 1 at the centre of ten triangles
  std::vector<std::array<double, 2>> xz = {{0, 0}};
  std::vector<std::array<int, 4>> el;
  for (int k = 0; k < 11; ++k) xz.push_back({std::cos(k * 0.5), std::sin(k * 0.5)});
  for (int k = 0; k < 10; ++k) el.push_back({1, k + 2, k + 3, 0});
  f.mesh(xz, el);
  f.lists(1);
  EXPECT_EQ(f.m.geometry.NJBD, 12);
  const std::string p = f.printout();
  // node 1: itself and nine entries, then the last three on a line of its own
  EXPECT_NE(p.find("\n\n      1    1    2    3    4    5    6    7    8    9\n"
                   "     10   11   12\n      2    1    2    3    0"),
            std::string::npos)
      << p;
  // nodes 1 to 3 of the element table: 1 with ten elements, then 2 and 3;
  // the sixteenth value starts a line of its own
  EXPECT_NE(
      p.find("\n     1    1    2    3    4    5    6    7    8    9   10    2    1    3    1\n"
             "    2\n"),
      std::string::npos)
      << p;
}

TEST(MeshLists, TooManyElementsOrNeighboursStop) {
  {
    Listed f;  // MXKBD = 4: five triangles at node 1
    f.mesh(7, {{1, 2, 3, 0}, {1, 3, 4, 0}, {1, 4, 5, 0}, {1, 5, 6, 0}, {1, 6, 7, 0}});
    const Stop s = stop_of([&] { f.lists(); });
    EXPECT_EQ(s.message(), "     *** NUMBER OF ELEMENTS CONNECTING TO NODE      1 IS  5 "
                           "WHICH IS GREATER THAN MXKBD =  4  STOP");
    EXPECT_FALSE(s.for_console());
    EXPECT_EQ(f.printout(), "0\n     *** NUMBER OF ELEMENTS CONNECTING TO NODE      1 IS  5 "
                            "WHICH IS GREATER THAN MXKBD =  4  STOP\n");
  }
  {
    Listed f;  // MXJBD = 9: node 1 of three separate triangles and a quadrilateral
    f.mesh(11, {{1, 2, 3, 0}, {1, 4, 5, 0}, {1, 6, 7, 0}, {1, 8, 9, 10}});
    const Stop s = stop_of([&] { f.lists(); });
    EXPECT_EQ(s.message(), "     ***    1-TH NODE HAS  9  NODES SURROUNDING IT\n"
                           "      WHICH IS MORE THAN MXJBD - 1 =  8   STOP ***");
    EXPECT_FALSE(s.for_console());
    EXPECT_EQ(f.printout(), "0\n     *** Maximum No of Elements Connected to Any NodeKJBD =     4\n"
                            "0\n\n     ***    1-TH NODE HAS  9  NODES SURROUNDING IT\n"
                            "      WHICH IS MORE THAN MXJBD - 1 =  8   STOP ***\n");
    EXPECT_EQ(f.m.state.mesh.LRN(1, 2), 0);  // node 2's row is not built
  }
  for (const int mxjbd : {INT_MIN, -5}) {  // MXJBD - 1 must not overflow
    Listed f;
    f.m.maxima.MXJBD = mxjbd;
    f.allocate();
    f.mesh(3, {{1, 2, 3, 0}});
    const Stop s = stop_of([&] { f.lists(); });
    EXPECT_NE(s.message().find(mxjbd == -5 ? "MXJBD - 1 = -6   STOP" : "MXJBD - 1 =***   STOP"),
              std::string::npos)
        << s.message();
  }
}

TEST(MeshLists, BoundaryTablesFull) {
  for (const auto& [sides, nodes, message] : std::vector<std::tuple<int, int, std::string>>{
           // The second line says which maximum to raise, and by how much
           // at least.
           {3, 40,
            "Index 4 of array MBES above upper bound of 3\n NBES = 4 or more, above its maximum "
            "MXBES = 3 of the array-size file \"\""},
           {40, 3,
            "Index 4 of array NPBB above upper bound of 3\n NBNP = 4 or more, above its maximum "
            "MXBNP = 3 of the array-size file \"\""}}) {
    Listed f;
    f.m.maxima.MXBES = sides;
    f.m.maxima.MXBNP = nodes;
    f.allocate();
    f.mesh({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{1, 2, 3, 4}});
    const Stop s = stop_of([&] { f.lists(); });
    EXPECT_EQ(s.message(), message);
  }
}

// --------------------------------------------------------------- band width

struct BandCase {
  const char* what;
  int KMODF, IPNTS, IPNTSF, LGRNF, MXBW;
  bool stops;
};

TEST(MeshBand, WidthsAndEcho) {
  struct Case {
    std::vector<std::array<int, 4>> elements;
    int nnp, half;
    const char* echo;
  };
  const Case cases[] = {
      {{}, 0, 0, " \n      IHALFB = 0  IBAND = 1  IHBP = 1\n"},
      {{{1, 2, 12, 11}}, 12, 11, " \n      IHALFB =11  IBAND =23  IHBP =12\n"},
      {{{5, 9, 7, 0}}, 9, 4, " \n      IHALFB = 4  IBAND = 9  IHBP = 5\n"},
      {{{1, 2, 102, 101}}, 102, 101, " \n      IHALFB =**  IBAND =**  IHBP =**\n"},
  };
  for (const Case& c : cases) {
    MeshFixture f;
    f.m.gen.IPNTS = 2;
    f.mesh(c.nnp, c.elements);
    int IBAND = 0, IHALFB = 0, IHBP = 0;
    GET_MTRX_BAND(f.m, 1000, IBAND, IHALFB, IHBP);
    EXPECT_EQ((V{IHALFB, IBAND, IHBP}), (V{c.half, 2 * c.half + 1, c.half + 1}));
    EXPECT_EQ(f.printout(), c.echo);
  }
}

// A quadrilateral 1, 2, 12, 11: full band 23, half band 12.
TEST(MeshBand, EveryBandFormMustFit) {
  const BandCase cases[] = {
      {"band equal to MXBW", 0, 0, 0, 0, 23, false},
      {"heat and transport direct", 0, 0, 0, 0, 22, true},
      {"heat and transport sparse front end", 0, -1, 0, 0, 22, true},
      {"iterative everywhere", 1, 2, 2, 0, 22, false},
      {"flow off: its code does not count", 0, 2, 0, 0, 22, false},
      {"flow direct, full band", 1, 2, 0, 0, 22, true},
      {"flow front end, full band", 1, 2, -1, 1, 22, true},
      {"flow direct, conservative form: half band fits", 1, 2, 0, -1, 12, false},
      {"flow iterative: no band stored", 1, 2, 3, 0, 11, false},
      {"flow iterative, conservative form: no band stored", 1, 2, 3, -1, 4, false},
      {"flow direct, conservative form: half band too wide", 1, 2, 0, -1, 11, true},
  };
  for (const BandCase& c : cases) {
    MeshFixture f;
    f.m.gen.KMODF = c.KMODF;
    f.m.gen.IPNTS = c.IPNTS;
    f.m.opt.IPNTSF = c.IPNTSF;
    f.m.opt.LGRNF = c.LGRNF;
    f.mesh(12, {{1, 2, 12, 11}});
    int IBAND = 0, IHALFB = 0, IHBP = 0;
    if (!c.stops) {
      EXPECT_NO_THROW(GET_MTRX_BAND(f.m, c.MXBW, IBAND, IHALFB, IHBP)) << c.what;
      continue;
    }
    const Stop s = stop_of([&] { GET_MTRX_BAND(f.m, c.MXBW, IBAND, IHALFB, IHBP); });
    EXPECT_NE(s.message().find("EXCEEDS MAX. ALLOWABLE="), std::string::npos) << c.what;
    EXPECT_FALSE(s.for_console());
    const int width = c.MXBW == 11 ? 12 : 23;
    char line[80];
    std::snprintf(line, sizeof line, "\n\n BANDWIDTH=%4d EXCEEDS MAX. ALLOWABLE=%4d STOP\n\n\n",
                  width, c.MXBW);
    EXPECT_TRUE(f.printout().ends_with(line)) << c.what << "\n" << f.printout();
  }
}

// MXBW must hold the band of every direct solver and, where neighbour slots
// are kept in its columns (flow on: the saved boundary rows; heat and
// transport iterative), the longest node-neighbour list: on a 3 x 3 node
// grid of four quadrilaterals the half band is 4 (IHBP 5, IBAND 9) while
// the middle node has 9 nodes in its list.  The refusal names the least
// MXBW that passes, which then passes.
TEST(MeshBand, RefusalNamesTheWidthReallyNeeded) {
  struct Case {
    const char* what;
    int KMODF, IPNTS, IPNTSF, LGRNF, MXBW;
    const char* message;  // nullptr: passes
  } cases[] = {
      {"flow direct, conservative: half band fits, lists do not", 1, 2, 0, -1, 5,
       " NODE-NEIGHBOUR WIDTH NJBD=   9 EXCEEDS MAX. ALLOWABLE MXBW=   5 STOP\n"
       " MXBW of the array-size file must be at least 9 for this mesh"},
      {"flow direct, conservative: band too wide, lists wider", 1, 2, 0, -1, 4,
       " BANDWIDTH=   5 EXCEEDS MAX. ALLOWABLE=   4 STOP\n"
       " MXBW of the array-size file must be at least 9 for this mesh"},
      {"flow direct, conservative, at the least MXBW", 1, 2, 0, -1, 9, nullptr},
      {"flow direct, full band", 1, 2, 0, 0, 8,
       " BANDWIDTH=   9 EXCEEDS MAX. ALLOWABLE=   8 STOP\n"
       " MXBW of the array-size file must be at least 9 for this mesh (or the node numbering "
       "of the mesh file made narrower)"},
      {"flow iterative", 1, 2, 2, 0, 8,
       " NODE-NEIGHBOUR WIDTH NJBD=   9 EXCEEDS MAX. ALLOWABLE MXBW=   8 STOP\n"
       " MXBW of the array-size file must be at least 9 for this mesh"},
      {"flow off, transport direct: the band alone", 0, 0, 0, 0, 9, nullptr},
      {"flow off, transport iterative", 0, 1, 0, 0, 8,
       " NODE-NEIGHBOUR WIDTH NJBD=   9 EXCEEDS MAX. ALLOWABLE MXBW=   8 STOP\n"
       " MXBW of the array-size file must be at least 9 for this mesh"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MeshFixture f;
    f.m.gen.KMODF = c.KMODF;
    f.m.gen.KMODC = 1;
    f.m.gen.IPNTS = c.IPNTS;
    f.m.opt.IPNTS = c.IPNTS;
    f.m.opt.IPNTSF = c.IPNTSF;
    f.m.opt.LGRNF = c.LGRNF;
    f.mesh(9, {{1, 2, 5, 4}, {2, 3, 6, 5}, {4, 5, 8, 7}, {5, 6, 9, 8}});
    int IBAND = 0, IHALFB = 0, IHBP = 0;
    if (c.message == nullptr) {
      EXPECT_NO_THROW(GET_MTRX_BAND(f.m, c.MXBW, IBAND, IHALFB, IHBP));
      continue;
    }
    f.m.maxima.MXBW = c.MXBW;
    const Stop s = stop_of([&] { GET_MTRX_BAND(f.m, c.MXBW, IBAND, IHALFB, IHBP); });
    EXPECT_EQ(s.message(), c.message);
    EXPECT_FALSE(s.for_console());
  }
}

TEST(MeshBand, WidestNodeList) {
  struct Case {
    int nnp;
    std::vector<std::array<int, 4>> elements;
    int widest;
  } cases[] = {
      {0, {}, 0},
      {3, {{1, 2, 3, 0}}, 3},
      {4, {{1, 2, 3, 0}, {1, 3, 4, 0}}, 4},
      {9, {{1, 2, 5, 4}, {2, 3, 6, 5}, {4, 5, 8, 7}, {5, 6, 9, 8}}, 9},
      // a fan of six triangles about node 1
      {7, {{1, 2, 3, 0}, {1, 3, 4, 0}, {1, 4, 5, 0}, {1, 5, 6, 0}, {1, 6, 7, 0}, {1, 7, 2, 0}}, 7},
  };
  for (const auto& c : cases) {
    MeshFixture f;
    f.mesh(c.nnp, c.elements);
    EXPECT_EQ(widest_node_list(f.m.geometry.IE, f.m.gen.NEL, f.m.gen.NNP), c.widest) << c.nnp;
  }
}

}  // namespace
}  // namespace qwm
