// The boundary-condition blocks of the finite-strain model's deck section:
// the whole section of the offline case against its reviewed echo, the
// block forms, the side and face ties, and the refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/listread.hpp"
#include "mechanics/mech_fixture.hpp"
#include "mechanics/nonlinear/deck.hpp"
#include "setup/startup.hpp"
#include "setup/state/mech.hpp"
#include "setup/state/mesh.hpp"
#include "test_support.hpp"

namespace qwm {
namespace {

using testing::MechFixture;
using testing::stop_of;

struct ConditionsFixture : MechFixture {
  ConditionsFixture() {
    m.gen.KMODM = 1;
    m.maxima.MXBW = 18;
    m.maxima.MXJBD = 9;
    m.maxima.MXCNPG = 160;
    m.maxima.MXCESG = 160;
    m.maxima.MXCDPG = 8;
    m.maxima.MXCPRG = 3;
    // The offline case's mesh: one unit square, nodes counter-clockwise
    // from the origin, so its top boundary side runs from node 3 to node 4.
    mesh({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{1, 2, 3, 4}});
  }
  NonlinearMeshTables tables() const {
    const auto& ms = m.state.mesh;
    return {&ms.MBES, &ms.DCOSLB, &ms.ISB, &ms.NPBB, nullptr};
  }
  void run(const std::string& text) {
    deck(text);
    PRE_GMECH(m, tables());
  }
  std::string stop(const std::string& text) {
    deck(text);
    return stop_of([&] { PRE_GMECH(m, tables()); }).message();
  }
};

const std::string kPath =
    std::string(QWM_SOURCE_DIR) + "/tests/cases/nonlinear_offline/input/gmech.inp";

TEST(NonlinearConditions, OfflineCaseSectionEchoesAsReviewed) {
  ConditionsFixture f;
  f.m.io.units.open(testing::kDeckUnit, kPath);
  // The set-up driver has read the title and the model code.
  read_fixed_text(f.m.unit(testing::kDeckUnit), 80, "title");
  read_fixed_text(f.m.unit(testing::kDeckUnit), 80, "ILINR");
  PRE_GMECH(f.m, f.tables());
  const std::string golden = testing::read_file(std::filesystem::path(QWM_SOURCE_DIR) /
                                                "tests/mechanics/nonlinear/offline_echo.txt");
  EXPECT_EQ(f.printout(), golden);
  // The side given from node 4 to node 3 is turned round to the boundary
  // side's direction, which also gives its normal and length.
  const auto& t = f.m.state.mech;
  EXPECT_EQ(t.ISNG(1, 1, 2), 1);
  EXPECT_EQ(t.ISNG(2, 1, 2), 2);
  EXPECT_EQ(t.DCSLNG(2, 1, 2), 1.0);
  EXPECT_EQ(t.DCSLNG(3, 1, 2), 1.0);
  EXPECT_EQ(f.m.state.mech.DSPLMT(3, 2), 0.0);
}

// The section's head up to the Newton record, then the six blocks (X, Z of
// Dirichlet, Cauchy, Neumann), each empty unless given.
std::string section(const std::string& xd, const std::string& xc = "0 0 0 0\n",
                    const std::string& zn = "0 0 0 0\n") {
  return "PARAMETERS\n1000.0 0.0\nMATERIALS\n6\n1.0E7 0.3E7 0 0 0 0\nOPTIONS\n1 1 0 100 1 1\n"
         "XD\n" +
         xd + "ZD\n0 0 0\nXC\n" + xc + "ZC\n0 0 0 0\nXN\n0 0 0 0\nZN\n" + zn;
}

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST(NonlinearConditions, CauchySidesAreGeneratedTiedAndEchoed) {
  ConditionsFixture f;
  // Two sides from one record (right 2-3, top 3-4, by node positions), a
  // record of no sides (n = -1), and a closing record split over two lines.
  f.run(section("0 1 2\n", "2 3 1 2\n0.0 5.0 1.0 5.0\n2 3 4\n1 2 3\n4 5 6\n1 2 1 1 0\n0 0 0 0 0\n"
                           "1 1 1 1 2 1 0 1 1\n5 -1 0 0 0 0 0 0 0\n0\n0 0 0 0 0 0 0 0\n"));
  const auto& nonlinear = f.m.finite_strain;
  EXPECT_EQ(nonlinear.NCESG[0], 2);
  EXPECT_EQ(nonlinear.NPCBG(3, 1), 4);
  EXPECT_EQ(nonlinear.COED(2, 1), 2.0);
  EXPECT_EQ(nonlinear.COEN(3, 1), 6.0);
  EXPECT_EQ(nonlinear.ICTYPG(3, 1), 1);
  EXPECT_EQ(nonlinear.ICTYPG(4, 1), 0);  // beyond the count: left as it was
  // Sides in the boundary sides' direction keep their order and take the
  // positions of their nodes in the element.
  const int expect[2][5] = {{1, 1, 2, 2, 3}, {1, 2, 3, 3, 4}};
  for (int s = 1; s <= 2; ++s) {
    EXPECT_EQ(nonlinear.MCESG(s, 1), expect[s - 1][0]);
    for (int r = 1; r <= 4; ++r) EXPECT_EQ(nonlinear.ISCG(r, s, 1), expect[s - 1][r]) << s << r;
  }
  const std::string out = f.printout();
  EXPECT_NE(out.find("\n         1    2    1         2    3    1         3    4    1\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\n         1    1    1    2      2    1    2    3\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("    1    1    1    2    2    3     2    1    2    3    3    4\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("0\n     PROFILE NO. 1\n    TIME       FLUX "), std::string::npos);
  // The Dirichlet block without nodes ends at its count record, whatever
  // its profile count says: the next line was read as the next title.
  EXPECT_EQ(f.m.addon.mech.NDPRG[0], 1);
  EXPECT_EQ(f.m.addon.mech.dirichlet_read[0], 0);
}

TEST(NonlinearConditions, BlocksWithoutSidesReadOnlyTheirCounts) {
  ConditionsFixture f;
  // NCES = 0 with nodes and profiles: the next line is the Z block's title.
  f.run(section("0 0 0\n", "0 3 1 2\n"));
  EXPECT_EQ(f.m.finite_strain.NCNPG[0], 3);
  EXPECT_EQ(count_of(f.printout(), "GLOBAL NODAL NUMBER"), 0);
}

TEST(NonlinearConditions, LongNodeTablesRepeatTheirHeaderBeforeLine51) {
  ConditionsFixture f;
  std::string nodes;
  for (int i = 0; i < 151; ++i) nodes += "1 ";
  f.run(section("151 1 1\n0 0\n" + nodes + "\n1 150 1 1 0\n0 0 0 0 0\n"));
  const std::string out = f.printout();
  EXPECT_EQ(count_of(out, "GLOBAL NODAL NUMBER AND PROFILE TYPES"), 2);
  // Line 50 holds entries 148..150, line 51 (after the header) entry 151.
  const auto second = out.rfind("GLOBAL NODAL NUMBER");
  EXPECT_LT(out.find("  150    1    1"), second);
  EXPECT_NE(out.find("DTYP     \n       151    1    1\n", second), std::string::npos) << out;
}

TEST(NonlinearConditions, BadInputIsRefusedNamingBlockRecordAndValue) {
  const std::string side = "1 0 1 2 1 0 0 0 0\n0 0 0 0 0 0 0 0 0\n";
  const std::string zn = "1 2 1 2\n0.0 -10.0 1.0 -10.0\n3 4\n1 1 1 1 0\n0 0 0 0 0\n";
  const std::string cauchy = "1 2 1 1\n0 1\n3 4\n1 1\n1 1\n1 1 1 1 0\n0 0 0 0 0\n";
  struct Case {
    std::string text;
    std::string expected;  // part of the message
  } cases[] = {
      {section("-1 0 0\n"), "X-DIRICHLET BLOCK, count record: NDNPG = -1 is outside 0 .. MXDNPG"},
      {section("0 101 0\n"), "NDPRG = 101 is outside 0 .. MXDPRG = 100"},
      {section("1 1 2\n0 0 1 0\n5\n1 0 1 1 0\n0 0 0 0 0\n"),
       "node record: NPDBG(1) = 5 is outside 1 .. NNP = 4"},
      {section("1 1 2\n0 0 1 0\n1\n1 0 1 2 0\n0 0 0 0 0\n"),
       "IDTYPG records: IDTYPG(1) = 2 is outside 1 .. NDPRG = 1"},
      {section("1 1 2\n1 0 0 0\n1\n1 0 1 1 0\n0 0 0 0 0\n"),
       "profile record 1: time 0.000000E+00 of point 2 is before that of point 1"},
      {section("0 0 0\n", "1 2 1 1\n0 1\n3 4\n1 1\n1 0\n1 1 1 1 0\n0 0 0 0 0\n"),
       "X-CAUCHY BLOCK, COEN record: COEN(2) = 0"},
      // No nodes and no points: the profile, node, COED and COEN reads each
      // take a line, the profile numbers their closing record.
      {section("0 0 0\n", "1 0 1 0\nP\nN\nD\nC\n0 0 0 0 0\n1 0 1 1 2 0 0 0 0\n"),
       "side record 1: first node position 1 (k = 0) is outside 1 .. NCNP = 0"},
      {section("0 0 0\n", cauchy + "1 0 1 1 3 0 0 0 0\n0 0 0 0 0 0 0 0 0\n"),
       "side record 1: second node position 3 (k = 0) is outside 1 .. NCNP = 2"},
      {section("0 0 0\n", "0 0 0 0\n", zn + "2 0 1 2 1 0 0 0 0\n" + side),
       "side record 1: side number 2 (k = 0) is outside 1 .. NNES = 1"},
      {section("0 0 0\n", "0 0 0 0\n",
               "2 2 1 2\n0.0 -10.0 1.0 -10.0\n3 4\n1 1 1 1 0\n"
               "0 0 0 0 0\n1 1 1 2 1 0 0 0 0\n0 0 0 0 0 0 0 0 0\n"),
       "side 2 is not generated"},
  };
  for (const auto& c : cases) {
    ConditionsFixture f;
    const std::string msg = f.stop(c.text);
    EXPECT_NE(msg.find(c.expected), std::string::npos) << msg;
    EXPECT_NE(msg.find("geomechanics deck gm.inp"), std::string::npos) << msg;
  }
}

// A refused count or profile record stores nothing: the counts read before
// the bad one and the points before a time that goes back stay as they were.
TEST(NonlinearConditions, RefusedRecordsStoreNothing) {
  struct Case {
    std::string text;
    std::string expected;  // part of the message
    bool count;            // a count refused (else a profile record)
  } cases[] = {
      {section("1 1 101\n"), "NDDPG = 101 is outside 0 .. MXDDPG", true},
      {section("1 -1 1\n"), "NDPRG = -1 is outside", true},
      {section("0 0 0\n", "1 2 1 9\n"), "NCDPG = 9 is outside 0 .. MXCDPG = 8", true},
      {section("0 0 0\n", "0 0 0 0\n", "1 2 1 -2\n"), "NNDPG = -2 is outside", true},
      {section("1 1 3\n5 7 6 8 4 9\n"),
       "profile record 1: time 4.000000E+00 of point 3 is before that of point 2", false},
      {section("0 0 0\n", "0 0 0 0\n", "1 2 1 2\n3 -10.0 2 -10.0\n"),
       "profile record 1: time 2.000000E+00 of point 2 is before that of point 1", false},
  };
  for (const auto& c : cases) {
    ConditionsFixture f;
    const std::string msg = f.stop(c.text);
    EXPECT_NE(msg.find(c.expected), std::string::npos) << msg;
    const auto& mc = f.m.addon.mech;
    const auto& nonlinear = f.m.finite_strain;
    const auto& t = f.m.state.mech;
    for (int k = 0; k < 2 && c.count; ++k) {
      EXPECT_EQ(mc.NDNPG[k] + mc.NDPRG[k] + mc.NDDPG[k], 0) << c.text;
      EXPECT_EQ(nonlinear.NCESG[k] + nonlinear.NCNPG[k] + nonlinear.NCPRG[k] + nonlinear.NCDPG[k],
                0)
          << c.text;
      EXPECT_EQ(mc.NNESG[k] + mc.NNNPG[k] + mc.NNPRG[k] + mc.NNDPG[k], 0) << c.text;
    }
    for (const RArr3* a : {&t.THDBG, &t.HDBGG, &t.TQNBG, &t.QNBGG})
      for (double v : *a) EXPECT_EQ(v, 0.0) << c.text;
  }
}

TEST(NonlinearConditions, SideFailuresStopWithTheirOwnMessages) {
  struct Case {
    std::string xc, zn;
    std::string printout;  // the message lines in the printout
  } cases[] = {
      // Two sides counted, one given.
      {"2 2 1 1\n0 1\n3 4\n1 1\n1 1\n1 1 1 1 0\n0 0 0 0 0\n1 0 1 1 2 0 0 0 0\n"
       "0 0 0 0 0 0 0 0 0\n",
       "0 0 0 0\n", "\n\n\n ERROR IN READING CAUCHY  ELEMENT SIDE: STOP\n\n\n"},
      // Nodes 1 and 3 are a diagonal, not a boundary side.
      {"1 2 1 1\n0 1\n1 3\n1 1\n1 1\n1 1 1 1 0\n0 0 0 0 0\n1 0 1 1 2 0 0 0 0\n"
       "0 0 0 0 0 0 0 0 0\n",
       "0 0 0 0\n",
       "0    1-TH  CAUCHY SIDE IS NOT ONE OF THE BOUNDARY SIDES;\n"
       " I,J,NI,NJ,MI =    1    2    1    3    1  STOP ****\n"},
      {"0 0 0 0\n",
       "1 2 1 2\n0.0 -10.0 1.0 -10.0\n1 3\n1 1 1 1 0\n0 0 0 0 0\n1 0 1 1 2 0 0 0 0\n"
       "0 0 0 0 0 0 0 0 0\n",
       "0    1-TH NEUMANN SIDE IS NOT ONE OF THE BOUNDARY SIDES;\n"
       " I,J,NI,NJ,MI =    1    2    1    3    1  STOP ****\n"},
  };
  for (const auto& c : cases) {
    ConditionsFixture f;
    f.stop(section("0 0 0\n", c.xc, c.zn));
    EXPECT_NE(f.printout().find(c.printout), std::string::npos) << f.printout();
  }
}

// Three components and a hand-made boundary of faces: corner positions in
// NPBB (here the node numbers themselves); face 4 is a triangle whose
// corners are also corners of face 1.
struct SolidTables {
  static constexpr int D = 3;
  ConditionsFixture& f;
  IArr2 ISB{5, 4};
  IArr1 NPBB{8};
  RArr2 DLCSB{3, 4}, COED{4, D}, COEN{4, D};
  RArr3 HDBFG{8, 2, D}, THDBFG{8, 2, D}, QCBFG{8, 2, D}, TQCBFG{8, 2, D}, QNBFG{8, 2, D},
      TQNBFG{8, 2, D}, DCSLNG{3, 4, D};
  IArr2 NPDBG{8, D}, IDTYPG{8, D}, NPCBG{8, D}, ICTYPG{8, D}, MCESG{4, D}, NPNBG{8, D},
      INTYPG{8, D}, MNESG{4, D};
  IArr3 ISCG{5, 4, D}, ISNG{5, 4, D};

  explicit SolidTables(ConditionsFixture& fx) : f(fx) {
    f.m.gen.NDIM = 3;
    f.m.gen.NNP = 8;
    f.m.maxima.MXCNPG = 8;
    f.m.maxima.MXNNPG = 8;
    const int faces[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {1, 2, 6, 5}, {1, 2, 3, 0}};
    for (int k = 1; k <= 4; ++k)
      for (int r = 1; r <= 4; ++r) ISB(r, k) = faces[k - 1][r - 1];
    for (int i = 1; i <= 8; ++i) NPBB(i) = i;
  }
  void read(const std::string& z_neumann) { read(z_neumann, ISNG, MNESG, DCSLNG); }
  // The Neumann side tables given (the model's own, say).
  void read(const std::string& z_neumann, IArr3& isng, IArr2& mnesg, RArr3& dcslng) {
    f.deck("XD\n0 0 0\nYD\n0 0 0\nZD\n0 0 0\nXC\n0 0 0 0\nYC\n0 0 0 0\nZC\n0 0 0 0\n"
           "XN\n0 0 0 0\nYN\n0 0 0 0\nZN\n" +
           z_neumann);
    GBCDAT(f.m, 4, DLCSB, ISB, NPBB, COED, COEN, HDBFG, THDBFG, NPDBG, IDTYPG, QCBFG, TQCBFG, NPCBG,
           ICTYPG, ISCG, MCESG, QNBFG, TQNBFG, NPNBG, INTYPG, isng, mnesg, dcslng);
  }
};

const std::string kFaceHead = "2 7 1 2\n0 1 1 1\n5 6 7 8 1 2 3\n1 6 1 1 0\n0 0 0 0 0\n";

TEST(NonlinearConditions, FacesMatchTheirBoundaryFaceInAnyOrderAndKind) {
  ConditionsFixture f;
  SolidTables t(f);
  // The top given backwards; a triangle whose corners a quadrilateral also
  // has matches only the triangular face.
  t.read(kFaceHead + "1 0 0 8 7 6 5 0 0 0 0\n2 0 0 1 2 3 0 0 0 0 0 0\n0 0 0 0 0 0 0 0 0 0 0\n");
  EXPECT_EQ(t.ISNG(5, 1, 3), 2);
  EXPECT_EQ(t.ISNG(1, 1, 3), 8);  // the node order stays as given
  EXPECT_EQ(t.ISNG(5, 2, 3), 4);
  EXPECT_EQ(t.ISNG(4, 2, 3), 0);
  const std::string out = f.printout();
  EXPECT_NE(out.find("\n         1    8    7    6    5         2    1    2    3    0\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(count_of(out, "COMPUTED"), 0);
}

TEST(NonlinearConditions, FacesFillTheSideTableTheModelAllocates) {
  // The maxima of the finite-strain model read from an array-size section,
  // the state allocated from them in 3-D: each matched face goes to row 5
  // of the model's own Neumann side table.
  ConditionsFixture f;
  auto& m = f.m;
  m.maxima.NRSIDG = 0;
  testing::write_file(f.t / "sizes.mxa",
                      "28\n8 100 160\n29\n8 3 8 160\n30\n8 3 8 4\n31\n12\n32\n1\n");
  m.fid.IUNIT_MXA = 1010;
  m.io.units.open(1010, f.t / "sizes.mxa");
  READMXA90_M(m);
  SolidTables t(f);
  m.state.allocate(m.maxima, m.gen);
  auto& mech = m.state.mech;
  ASSERT_EQ(mech.ISNG.extent(1), 5);
  t.read(kFaceHead + "1 0 0 8 7 6 5 0 0 0 0\n2 0 0 1 2 3 0 0 0 0 0 0\n0 0 0 0 0 0 0 0 0 0 0\n",
         mech.ISNG, mech.MNESG, mech.DCSLNG);
  const int expected[2][5] = {{8, 7, 6, 5, 2}, {1, 2, 3, 0, 4}};
  for (int s = 1; s <= 2; ++s)
    for (int r = 1; r <= 5; ++r) EXPECT_EQ(mech.ISNG(r, s, 3), expected[s - 1][r - 1]) << s << r;
  EXPECT_EQ(mech.ISNG(1, 3, 3), 0);
}

TEST(NonlinearConditions, FaceFailuresNameFaceAndDirection) {
  struct Case {
    std::string faces;
    std::string expected;
  } cases[] = {
      {"1 0 0 5 6 7 8 0 0 0 0\n2 0 0 5 6 7 1 0 0 0 0\n0 0 0 0 0 0 0 0 0 0 0\n",
       "1\n      CANNOT FIND A BOUNDARY SIDE COINCIDING WITH  2-TH NEUMANN SIDE-Z DIR: STOP ***"},
      {"1 0 0 5 6 7 4 0 0 0 0\n", "corner 4 of face 1, node 4, is not in the block's node list"},
      {"1 0 0 1 2 3 0 0 0 0 0\n0 0 0 0 0 0 0 0 0 0 0\n", "ERROR IN READING NEUMANN ELEMENT SIDE"},
  };
  for (const auto& c : cases) {
    ConditionsFixture f;
    SolidTables t(f);
    const std::string msg = stop_of([&] { t.read(kFaceHead + c.faces); }).message();
    EXPECT_NE(msg.find(c.expected), std::string::npos) << msg;
  }
}

TEST(NonlinearConditions, SolidMeshNeedsAFaceTableThatFitsItsElements) {
  struct Case {
    bool with_faces;
    int element, face, corner;  // of boundary face 1
    std::string expected;
  } cases[] = {
      {false, 1, 1, 1, "MODEL, mesh: a 3-D mesh needs the boundary-face table"},
      {true, 1, 7, 1, "face 1: face number 7 is outside 1 .. 6, the faces of element 1"},
      {true, 2, 1, 1, "face 1: element 2 is outside 1 .. NEL = 1"},
      {true, 1, 1, 201, "face 1: corner 1 at boundary-node position 201, outside 1 .. 200"},
  };
  for (const auto& c : cases) {
    ConditionsFixture f;
    auto& m = f.m;
    m.gen.NDIM = 3;
    m.gen.NNP = 8;
    m.maxima.MXJBD = 18;
    m.setup_values.NBES = 1;
    m.geometry.XZ.allocate(8, 3);
    m.geometry.IE.allocate(1, 9);
    for (int n = 1; n <= 8; ++n) m.geometry.IE(1, n) = n;  // a hexahedron
    m.geometry.IE(1, 9) = 1;
    IArr2 faces(6, 1);
    const int row[6] = {c.corner, 2, 3, 4, c.face, c.element};
    for (int r = 1; r <= 6; ++r) faces(r, 1) = row[r - 1];
    NonlinearMeshTables t = f.tables();
    if (c.with_faces) t.faces = &faces;
    f.deck("PARAMETERS\n1000.0 0.0\nMATERIALS\n6\n1 1 0 0 0 0\nOPTIONS\n1 1 0 100 4 1\n");
    const std::string msg = stop_of([&] { PRE_GMECH(m, t); }).message();
    EXPECT_NE(msg.find(c.expected), std::string::npos) << msg;
  }
}

}  // namespace
}  // namespace qwm
