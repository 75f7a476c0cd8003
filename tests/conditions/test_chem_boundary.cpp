// Chemistry boundary conditions: per-species profiles and profile numbers,
// node codes in IB, the side match on the 2 x 2 mesh, and the echo.
#include <gtest/gtest.h>

#include <cstdio>

#include "conditions_fixture.hpp"
#include "setup/condition_counts.hpp"

namespace qwm {
namespace {

using testing::ChemBoundaryDeck;
using testing::ConditionsFixture;
using testing::stop_of;
using V = std::vector<int>;

// Variable sides on the bottom edge, both given in reverse by one record:
// side 1 = element 1 positions (2, 1), side 2 = element 2 positions (3, 2),
// positions in NPVB = 1, 2, 3.  Species 5 then 3, one profile of two points.
std::string bottom_variable(const std::string& sides = "1 1 1 2 1 1 1 1 1\n") {
  return "VARIABLE\n2 3 1 2\n2 5 3\n"
         "0.0 1.0E-3  10.0 2.0E-3\n1 1 1 1 0\n0 0 0 0 0\n"
         "0.0 5.0  10.0 6.0\n1 0 1 1 0\n2 0 1 0 0\n0 0 0 0 0\n"
         "1 2 1 1 1\n0 0 0 0 0\n" +
         sides + "0 0 0 0 0 0 0 0 0\n";
}

TEST(ChemBoundary, BottomEdgeGivenInReverseAndDirichletCorner) {
  ConditionsFixture f;
  f.squares();
  auto& ch = f.m.state.chem;
  ch.IWKV.fill(7);
  ChemBoundaryDeck d;
  d.variable = bottom_variable();
  d.dirichlet = "DIRICHLET\n1 1 1\n1 4\n0.0 1.0E-4\n1 0 1 1 0\n0 0 0 0 0\n1 0 1 3 0\n0 0 0 0 0\n";
  f.deck(d.text());
  BCDAT(f.m);
  EXPECT_EQ(f.next_line(), "NEXT");
  const auto& bc_counts = f.m.chem_condition_counts;
  EXPECT_EQ((V{bc_counts.NVESC, bc_counts.NVNPC, bc_counts.NVPRC, bc_counts.NVDPC,
               bc_counts.NDNPC}),
            (V{2, 3, 1, 2, 1}));
  // turned to follow the boundary sides 1 -> 2 and 2 -> 3
  EXPECT_EQ((V{ch.MVES(1), ch.ISV(1, 1), ch.ISV(2, 1), ch.ISV(3, 1), ch.ISV(4, 1)}),
            (V{1, 1, 2, 1, 2}));
  EXPECT_EQ((V{ch.MVES(2), ch.ISV(1, 2), ch.ISV(2, 2), ch.ISV(3, 2), ch.ISV(4, 2)}),
            (V{2, 2, 3, 1, 2}));
  for (int j = 1; j <= 2; ++j) {
    EXPECT_EQ(ch.DCOSLV(3, j), 1.0);
    EXPECT_EQ(ch.DCOSLV(1, j), 0.0);
    EXPECT_EQ(ch.DCOSLV(2, j), -1.0);
  }
  // Dirichlet over variable; other boundary nodes keep 5, the centre 0
  EXPECT_EQ(f.ib(1, 9), (V{2, 2, 1, 5, 0, 5, 5, 5, 5}));
  // flags of the listed species only; unlisted columns 0
  V flags;
  for (int s = 1; s <= 8; ++s) flags.push_back(ch.IWKV(s));
  EXPECT_EQ(flags, (V{0, 0, 1, 0, 1, 0, 0, 0}));
  EXPECT_EQ(ch.IWKV(9), 7);
  EXPECT_EQ((V{ch.IVTYP(1, 5), ch.IVTYP(2, 5), ch.IVTYP(1, 3), ch.IVTYP(2, 3), ch.IVTYP(1, 4)}),
            (V{1, 1, 1, 0, 0}));
  EXPECT_EQ((std::vector<double>{ch.TCVBF(2, 1, 5), ch.CVBF(2, 1, 5), ch.CVBF(2, 1, 3)}),
            (std::vector<double>{10.0, 2.0E-3, 6.0}));
  EXPECT_EQ((V{ch.NPDB(1), ch.IDTYP(1, 4), f.m.state.chem.IWKD(4)}), (V{3, 1, 1}));
  EXPECT_EQ(ch.CDBF(1, 1, 4), 1.0E-4);

  const std::string out = f.printout();
  // species 5 before species 3, each with its profile in E form
  const std::size_t at5 = out.find("  $$$ FOR CHEMICAL NO. 5 $$$");
  const std::size_t at3 = out.find("  $$$ FOR CHEMICAL NO. 3 $$$");
  ASSERT_NE(at5, std::string::npos) << out;
  EXPECT_LT(at5, at3);
  EXPECT_NE(out.find(" \n\n  $$$ FOR CHEMICAL NO. 5 $$$\n"
                     " \n\n      --- INCOMING FLUID CONCENTRATION PROFILE ---\n"
                     " \n      PROFILE NO. 1\n\n"
                     "          TIME        CIN       TIME        CIN       TIME        CIN   \n"
                     "          ----        ---       ----        ---       ----        ---   \n"
                     "        0.000E+00  1.000E-03  1.000E+01  2.000E-03\n"
                     " \n\n      --- TYPE OF FLOW-IN CONCENTRATION ---\n\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("         1    1      2    0\n"), std::string::npos);  // species 3, side 2: 0
  EXPECT_NE(out.find("  *** COMPUTED VARIABLE ELEMENT SIDE INFORMATION ***\n\n"
                     "        MP    M  NP1  NP2 L1 L2   DL(MP)  DCOSX(MP)  DCOSZ(MP)  \n"
                     "         1    1    1    2  1  2  1.000E+00  0.000E+00 -1.000E+00\n"
                     "         2    2    2    3  1  2  1.000E+00  0.000E+00 -1.000E+00\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("           PROFILE NO. 1\n\n          TIME       DCON "), std::string::npos);
}

TEST(ChemBoundary, SideChecks) {
  struct Case {
    const char* what;
    std::string sides;
    std::string tail;  // of the printout
  };
  const Case cases[] = {
      {"positions 1 and 3 of element 1: no boundary side", "1 0 1 1 3 0 0 0 0\n2 0 2 3 2 0 0 0 0\n",
       "          1-TH TRANSPORT VARIABLE SIDE IS NOT ONE OF THE BOUNDARY SIDES; I,J,NI,NJ,MI ="
       "    1    3    1    3    1 STOP ***\n"},
      {"one side short", "1 0 1 2 1 0 0 0 0\n",
       " \n     ERROR IN READING TRANSPORT VARIABLE ELEMENT SIDES\n"},
      {"n = -1 sets nothing", "1 -1 1 2 1 1 1 1 1\n1 0 1 2 1 0 0 0 0\n",
       " \n     ERROR IN READING TRANSPORT VARIABLE ELEMENT SIDES\n"},
  };
  for (const Case& c : cases) {
    ConditionsFixture f;
    f.squares();
    ChemBoundaryDeck d;
    d.variable = bottom_variable(c.sides);
    f.deck(d.text());
    const Stop s = stop_of([&] { BCDAT(f.m); });
    EXPECT_TRUE(f.printout().ends_with(c.tail)) << c.what << "\n" << f.printout();
  }
}

TEST(ChemBoundary, GatesListsAndRepeats) {
  ConditionsFixture f;
  f.squares();
  auto& ch = f.m.state.chem;
  for (IArr1* a : {&ch.IWKV, &ch.IWKC, &ch.IWKN, &ch.IWKD}) a->fill(7);
  ChemBoundaryDeck d;
  d.variable = "VARIABLE\n0 3 1 1\n";  // nodes kept as read, nothing more read
  f.deck(d.text());
  const std::string before = f.printout();
  BCDAT(f.m);
  EXPECT_EQ(f.next_line(), "NEXT");
  EXPECT_EQ(f.m.chem_condition_counts.NVNPC, 3);
  EXPECT_EQ(f.printout(), before);
  EXPECT_EQ(f.ib(1, 9), (V{5, 5, 5, 5, 0, 5, 5, 5, 5}));
  EXPECT_EQ((V{ch.IWKV(1), ch.IWKC(2), ch.IWKN(3), ch.IWKD(8)}), (V{7, 7, 7, 7}));

  // Cauchy and Neumann on node 1: Neumann's 4 wins.  A species listed twice
  // keeps its second data; an empty list still reads nodes and sides.
  ConditionsFixture g;
  g.squares();
  ChemBoundaryDeck e;
  e.cauchy = "CAUCHY\n1 2 2 1\n2 6 6\n0.0 1.0\n0.0 2.0\n1 0 1 1 0\n0 0 0 0 0\n"
             "0.0 3.0\n0.0 4.0\n1 0 1 2 0\n0 0 0 0 0\n"
             "1 1 1 1 1\n0 0 0 0 0\n1 0 1 1 2 0 0 0 0\n0 0 0 0 0 0 0 0 0\n";
  e.neumann = "NEUMANN\n1 2 1 1\n0\n1 1 1 1 3\n0 0 0 0 0\n1 0 1 1 2 0 0 0 0\n0 0 0 0 0 0 0 0 0\n";
  g.deck(e.text());
  BCDAT(g.m);
  EXPECT_EQ(g.next_line(), "NEXT");
  const auto& gc = g.m.state.chem;
  EXPECT_EQ((V{gc.ICTYP(1, 6), gc.IWKC(6), gc.IWKN(6)}), (V{2, 1, 0}));
  EXPECT_EQ((std::vector<double>{gc.CCBF(1, 1, 6), gc.CCBF(1, 2, 6)}),
            (std::vector<double>{3.0, 4.0}));
  // Cauchy nodes 1, 2; Neumann nodes 1, 4
  EXPECT_EQ(g.ib(1, 4), (V{4, 3, 5, 4}));
}

// Species 1 is the water.  A mobile water held at its value is refused when
// a list of a kind that sets the entering concentrations (variable, Cauchy,
// Dirichlet) leaves it out: it would enter at 0 and its transported total
// fall until the node's Newton system is singular.  A Neumann flux may leave
// it out, as may any list of a free or immobile water.
TEST(ChemBoundary, ListWithoutTheMobileHeldWaterIsRefused) {
  const std::string refused =
      " ERROR! chemistry deck deck.inp (unit 1015), %s, chemical list: the water species 1 "
      "(H2O) is mobile and held but not listed; list it with its concentration  STOP";
  struct Case {
    const char* what;
    int mobility, status;
    std::string ChemBoundaryDeck::*kind;
    std::string text;
    const char* section;  // refused in; nullptr: accepted
  };
  const std::string dirichlet_4 =
      "DIRICHLET\n1 1 1\n1 4\n0.0 1.0E-4\n1 0 1 1 0\n0 0 0 0 0\n1 0 1 3 0\n0 0 0 0 0\n";
  const std::string dirichlet_1_4 =
      "DIRICHLET\n1 1 1\n2 1 4\n0.0 1.0\n1 0 1 1 0\n0 0 0 0 0\n0.0 1.0E-4\n1 0 1 1 0\n"
      "0 0 0 0 0\n1 0 1 3 0\n0 0 0 0 0\n";
  const std::string cauchy_6 = "CAUCHY\n1 2 1 1\n1 6\n0.0 1.0\n1 0 1 1 0\n0 0 0 0 0\n"
                               "1 1 1 1 1\n0 0 0 0 0\n1 0 1 1 2 0 0 0 0\n0 0 0 0 0 0 0 0 0\n";
  const std::string neumann_6 = "NEUMANN\n1 2 1 1\n1 6\n0.0 1.0\n1 0 1 1 0\n0 0 0 0 0\n"
                                "1 1 1 1 3\n0 0 0 0 0\n1 0 1 1 2 0 0 0 0\n0 0 0 0 0 0 0 0 0\n";
  const Case cases[] = {
      {"variable, held", 1, 1, &ChemBoundaryDeck::variable, bottom_variable(),
       "VARIABLE BOUNDARY CONDITIONS"},
      {"Cauchy, held at its activity", 1, 3, &ChemBoundaryDeck::cauchy, cauchy_6,
       "CAUCHY BOUNDARY CONDITIONS"},
      {"Dirichlet, held", 1, 1, &ChemBoundaryDeck::dirichlet, dirichlet_4,
       "DIRICHLET BOUNDARY CONDITIONS"},
      {"Dirichlet listing the water", 1, 1, &ChemBoundaryDeck::dirichlet, dirichlet_1_4, nullptr},
      {"Neumann flux", 1, 1, &ChemBoundaryDeck::neumann, neumann_6, nullptr},
      {"free water", 1, 0, &ChemBoundaryDeck::dirichlet, dirichlet_4, nullptr},
      {"immobile water", 0, 1, &ChemBoundaryDeck::dirichlet, dirichlet_4, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConditionsFixture f;
    f.squares();
    f.m.chem_counts.water_species = 1;
    f.m.state.chem.SPECN(1) = "H2O";
    f.m.state.chem.ISCN(1, 2) = c.mobility;
    f.m.state.chem.ISCN(1, 3) = c.status;
    ChemBoundaryDeck d;
    d.*c.kind = c.text;
    f.deck(d.text());
    if (c.section == nullptr) {
      BCDAT(f.m);
      EXPECT_EQ(f.next_line(), "NEXT");
      continue;
    }
    const Stop s = stop_of([&] { BCDAT(f.m); });
    char want[400];
    std::snprintf(want, sizeof want, refused.c_str(), c.section);
    EXPECT_EQ(s.what(), std::string(want));
  }
}

}  // namespace
}  // namespace qwm
