// Flow boundary conditions on 2 x 2 unit squares: side generation and the
// match against the boundary sides, node and side codes, gates and echoes.
#include <gtest/gtest.h>

#include "conditions_fixture.hpp"
#include "flow/boundary/kinds.hpp"
#include "setup/condition_counts.hpp"
#include "setup/state/flow_boundary.hpp"
#include "setup/state/mesh.hpp"

namespace qwm {
namespace {

using testing::ConditionsFixture;
using testing::FlowBoundaryDeck;
using testing::stop_of;
using V = std::vector<int>;

// Bottom nodes 1, 2, 3 with the sides of elements 1 and 2 given against the
// boundary direction (positions 2, 1 and 3, 2).
const char* kBottomRs =
    "RS\n2 2 3 1 2\n0.0 1.0E-3  10.0 2.0E-3\n1 2 1 1 1\n0 0 0 0 0\n1 1 1 1 0\n0 0 0 0 0\n"
    "1 2 1 0.5 0.0 0.0\n0 0 0 0 0 0\n1 2 1 -50.0 -1.0 0.0\n0 0 0 0 0 0\n"
    "1 1 1 2 1 1 1 1 1\n0 0 0 0 0 0 0 0 0\n";

// The two bottom sides arrive against the boundary direction, and node 3 is also listed as a
// Dirichlet node. One run therefore checks the turning of sides, the codes they leave in the mesh,
// and which code wins on a shared node.
TEST(FlowBoundary, RainfallSeepageSidesTurnedAndCoded) {
  ConditionsFixture f;
  f.squares();
  FlowBoundaryDeck d;
  d.rs = kBottomRs;
  // One node only: the record 1 0 1 3 0 generates no further entries, so the Dirichlet list is
  // node 3, the right end of the rainfall-seepage list.
  d.dirichlet = "DIRICHLET\n1 1 1\n0.0 2.0\n1 0 1 3 0\n0 0 0 0 0\n1 0 1 1 0\n0 0 0 0 0\n";
  f.deck(d.text());
  FBCDAT(f.m);
  const auto& fl = f.m.state.flow;
  EXPECT_EQ(f.m.flow_condition_counts.NSTSV, 2);
  EXPECT_EQ(f.m.setup_values.NVNP, 3);
  for (int j = 1; j <= 2; ++j) {
    // Rows 1 and 2 hold positions in the node list, rows 3 and 4 the corners of the element. Side
    // 2 was given as positions 3, 2 and is stored as 2, 3; its nodes 2 and 3 are corners 1 and 2
    // of element 2 = 2, 3, 6, 5.
    EXPECT_EQ((V{fl.boundary.ISV(1, j), fl.boundary.ISV(2, j), fl.boundary.ISV(3, j),
                 fl.boundary.ISV(4, j), fl.boundary.MVES(j)}),
              (V{j, j + 1, 1, 2, j}));
    // Row 3 is the side length; rows 1 and 2 are the x and z parts of the outward normal, which
    // points straight down on the bottom edge. A side left unturned would give the normal the
    // wrong sign.
    EXPECT_DOUBLE_EQ(fl.boundary.DCOSLV(3, j), 1.0);
    EXPECT_NEAR(fl.boundary.DCOSLV(1, j), 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(fl.boundary.DCOSLV(2, j), -1.0);
  }
  EXPECT_EQ(f.side_code(1, 1, 2), 2);
  EXPECT_EQ(f.side_code(2, 2, 3), 2);
  EXPECT_EQ(f.side_code(2, 3, 6), 6);  // the other side of element 2 keeps its code
  // Node 3 is in both lists and ends with the Dirichlet code 1, not the rainfall-seepage code 2.
  // Boundary nodes in no list keep 6, and the centre node 5 is no boundary node and stays 0.
  EXPECT_EQ(f.ibf(1, 9), (V{2, 2, 1, 6, 0, 6, 6, 6, 6}));
  // ponding depth and minimum head by the column forms of READR
  EXPECT_EQ((std::vector<double>{fl.boundary.RSVAB(1, 1), fl.boundary.RSVAB(3, 1),
                                 fl.boundary.RSVAB(1, 2), fl.boundary.RSVAB(3, 2)}),
            (std::vector<double>{0.5, 0.5, -50.0, -52.0}));
  // The closed sections after these two still have a line each, so reaching NEXT shows that every
  // section took exactly its own records.
  EXPECT_EQ(f.next_line(), "NEXT");
  const std::string out = f.printout();
  EXPECT_NE(out.find("   0.000D+00  1.000D-03  1.000D+01  2.000D-03\n"), std::string::npos) << out;
  EXPECT_NE(out.find("      1    1    1  0.500D+00 -0.500D+02        2    2    1  0.500D+00 "
                     "-0.510D+02"),
            std::string::npos)
      << out;
  // sides as generated, then as matched
  EXPECT_NE(out.find("         1    1    2    1      2    2    3    2\n"), std::string::npos);
  EXPECT_NE(out.find("         1    1    1    2  1  2  0.100D+01  0.000D+00 -0.100D+01\n"),
            std::string::npos)
      << out;
}

TEST(FlowBoundary, SameSidesAsNeumannAndCauchy) {
  ConditionsFixture f;
  f.squares();
  FlowBoundaryDeck d;
  // The node record 1 1 1 1 3 starts at node 1 and adds one more at a step of 3, giving the list
  // 1, 4. The side then names positions 1, 2 of that list, the left side of element 1.
  d.cauchy = "CAUCHY\n1 1 2 1 1\n0.0 -1.0\n1 1 1 1 3\n0 0 0 0 0\n1 0 1 1 0\n0 0 0 0 0\n"
             "1 0 1 1 2 0 0 0 0\n0 0 0 0 0 0 0 0 0\n";
  d.neumann = "NEUMANN\n2 3 1 1\n0.0 0.0\n1 2 1 1 1\n0 0 0 0 0\n1 1 1 1 0\n0 0 0 0 0\n"
              "1 1 1 2 1 1 1 1 1\n0 0 0 0 0 0 0 0 0\n";
  f.deck(d.text());
  FBCDAT(f.m);
  const auto& fl = f.m.state.flow;
  EXPECT_EQ(f.side_code(1, 1, 2), 4);
  EXPECT_EQ(f.side_code(2, 2, 3), 4);
  EXPECT_EQ(f.side_code(1, 1, 4), 3);
  // ML2GSC leads from a Cauchy side's own number to its index among the boundary sides of the
  // mesh.
  EXPECT_EQ(f.m.state.mesh.ML2GSC(1), f.side_index(1, 1, 4));
  EXPECT_EQ((V{fl.boundary.ISC(1, 1), fl.boundary.ISC(2, 1)}), (V{2, 1}));  // turned to run 4 -> 1
  // Positions 3, 2 as read, turned. The Neumann list is 1, 2, 3, so here positions and node
  // numbers happen to agree, unlike in the Cauchy list above.
  EXPECT_EQ((V{fl.boundary.ISN(1, 2), fl.boundary.ISN(2, 2)}), (V{2, 3}));
  EXPECT_DOUBLE_EQ(fl.boundary.DCOSLN(2, 1), -1.0);
  // node 1 is a Cauchy and then a Neumann node
  EXPECT_EQ(f.ibf(1, 7), (V{4, 4, 4, 3, 0, 6, 6}));
}

// Nodes 1 and 3 are the two ends of the bottom edge with node 2 between them, so no single element
// side joins them, although both lie on the boundary.
TEST(FlowBoundary, SideNotOnTheBoundaryStops) {
  ConditionsFixture f;
  f.squares();
  FlowBoundaryDeck d;
  d.rs = "RS\n0 1 3 1 1\n0.0 1.0\n1 2 1 1 1\n0 0 0 0 0\n1 0 1 1 0\n0 0 0 0 0\n"
         "1 2 1 0.0 0.0 0.0\n0 0 0 0 0 0\n1 2 1 0.0 0.0 0.0\n0 0 0 0 0 0\n"
         "1 0 1 1 3 0 0 0 0\n0 0 0 0 0 0 0 0 0\n";
  f.deck(d.text());
  const Stop s = stop_of([&] { FBCDAT(f.m); });
  EXPECT_EQ(s.code(), kExitStop);
  EXPECT_TRUE(f.printout().ends_with("    1-TH RS SIDE IS NOT ONE OF THE BOUNDARY SIDES;\n"
                                     " I,J,NI,NJ,MI =    1    3    1    3    1  STOP  ****\n"))
      << f.printout();
  // The printout's lines are also the reason the run reports on standard
  // error and in the error file.
  EXPECT_EQ(s.message(), "    1-TH RS SIDE IS NOT ONE OF THE BOUNDARY SIDES;\n"
                         " I,J,NI,NJ,MI =    1    3    1    3    1  STOP  ****\n"
                         " flow deck deck.inp (unit 1015), RAINFALL-SEEPAGE BOUNDARY CONDITIONS, "
                         "side records: side 1 (element 1, nodes 1 and 3) is no boundary side of "
                         "the mesh");
  EXPECT_FALSE(s.for_console());
}

// The list holds nodes 1 and 2, but the side asks for position 7. The node found there is echoed
// as NJ = 0, a number no side carries, so the match fails and the run stops as for any wrong side.
TEST(FlowBoundary, NodePositionOutsideTheListMatchesNothing) {
  ConditionsFixture f;
  f.squares();
  FlowBoundaryDeck d;
  d.neumann = "NEUMANN\n1 2 1 1\n0.0 0.0\n1 1 1 1 1\n0 0 0 0 0\n1 0 1 1 0\n0 0 0 0 0\n"
              "1 0 1 1 7 0 0 0 0\n0 0 0 0 0 0 0 0 0\n";
  f.deck(d.text());
  stop_of([&] { FBCDAT(f.m); });
  EXPECT_TRUE(f.printout().ends_with("    1-TH NEUMANN SIDE IS NOT ONE OF THE BOUNDARY SIDES;\n"
                                     " I,J,NI,NJ,MI =    1    7    1    0    1  STOP ****\n"))
      << f.printout();
}

TEST(FlowBoundary, GatesReadNothingMore) {
  ConditionsFixture f;
  f.squares();
  auto& fl = f.m.state.flow;
  // Filled with 7 so that the zeros expected below can only come from the reader, which clears
  // these arrays even when the gate is closed.
  fl.boundary.NPVBF.fill(7);
  fl.boundary.IVTYP.fill(7);
  FlowBoundaryDeck d;
  // The second number, 0, closes the gate although the other counts are not zero. Those counts are
  // still stored as read, but no profile, node or side records follow them.
  d.rs = "RS\n1 0 3 1 2\n";
  d.cauchy = "CAUCHY\n4 0 2 1 1\n";
  f.deck(d.text());
  const std::string before = f.printout();
  FBCDAT(f.m);
  EXPECT_EQ(f.next_line(), "NEXT");
  EXPECT_EQ((V{f.m.setup_values.NVNP, f.m.flow_condition_counts.NVPR,
               f.m.flow_condition_counts.NVDP, f.m.flow_condition_counts.NSTSC,
               f.m.flow_condition_counts.NCNP}),
            (V{3, 1, 2, 4, 2}));
  EXPECT_EQ((V{fl.boundary.NPVBF(1), fl.boundary.NPVBF(6), fl.boundary.IVTYP(1),
               fl.boundary.IVTYP(6)}),
            (V{0, 0, 0, 0}));
  EXPECT_EQ(f.printout(), before);
  EXPECT_EQ(f.ibf(1, 9), (V{6, 6, 6, 6, 0, 6, 6, 6, 6}));
}

// Right side 3-6 of element 2: Dirichlet node 3, then a river on it that is
// also a Cauchy side, given reversed.
std::string river_deck(const std::string& materials) {
  // The side names positions 2, 1 of the list 3, 6, so it runs from node 6 to node 3. The closing
  // 2 gives this side the second of the two materials.
  return "RIVER\n2 1 1 0 1 2\n0.0 4.0\n3 6\n1 1 1 1 0\n0 0 0 0 0\n"
         "1 0 2 2 1 0 0 0 0\n0 0 0 0 0 0 0 0 0\n" +
         materials + "2\n";
}

TEST(FlowBoundary, RiverAfterDirichletAndCauchy) {
  // The material values may stand on one line or be spread over two; both layouts must give the
  // same table.
  for (const char* materials : {"1.0E-5 0.5 2.0E-5 0.25\n", "1.0E-5 0.5\n2.0E-5 0.25\n"}) {
    ConditionsFixture f;
    f.squares();
    FlowBoundaryDeck d;
    d.dirichlet = "DIRICHLET\n1 1 1\n0.0 2.0\n1 0 1 3 0\n0 0 0 0 0\n1 0 1 1 0\n0 0 0 0 0\n";
    d.cauchy = "CAUCHY\n1 1 2 1 1\n0.0 -1.0\n1 1 1 3 3\n0 0 0 0 0\n1 0 1 1 0\n0 0 0 0 0\n"
               "1 0 2 1 2 0 0 0 0\n0 0 0 0 0 0 0 0 0\n";
    d.river = river_deck(materials);
    f.deck(d.text());
    FBCDAT(f.m);
    const auto& fl = f.m.state.flow;
    const auto& ms = f.m.state.mesh;
    const int l = f.side_index(2, 3, 6);
    EXPECT_EQ(f.side_code(2, 3, 6), 5);
    EXPECT_EQ((V{ms.ML2GSC(1), ms.ML2GSR(1)}), (V{l, l}));
    // Turned to positions 1, 2, that is nodes 3 to 6. Row 5 holds the side's material number.
    EXPECT_EQ((V{fl.boundary.ISR(1, 1), fl.boundary.ISR(2, 1), fl.boundary.ISR(5, 1)}),
              (V{1, 2, 2}));
    EXPECT_EQ((std::vector<double>{fl.PROR(1, 1), fl.PROR(2, 1), fl.PROR(1, 2), fl.PROR(2, 2)}),
              (std::vector<double>{1.0E-5, 0.5, 2.0E-5, 0.25}));
    // River code 5 replaces both the Dirichlet code on node 3 and the Cauchy code on node 6. The
    // side's code is 5 as well, yet its Cauchy entry in ML2GSC stays beside the river one.
    EXPECT_EQ(f.ibf(3, 6), (V{5, 6, 0, 5}));
    EXPECT_EQ(f.next_line(), "NEXT");
    EXPECT_NE(f.printout().find("         1    2    1    2        2.000D-05   2.500D-01\n"),
              std::string::npos)
        << f.printout();
  }
}

TEST(FlowBoundary, RiverWithoutSidesStillReadsItsLines) {
  ConditionsFixture f;
  f.squares();
  FlowBoundaryDeck d;
  // With no sides the deck still carries the closing side record, the material values and an empty
  // line where the sides' materials would stand. Leaving one of them unread would put the next
  // read on the wrong line.
  d.river = "RIVER\n1 1 1 0 0 1\n0.0 4.0\n3\n1 0 1 1 0\n0 0 0 0 0\n0 0 0 0 0 0 0 0 0\n1.0 2.0\n\n";
  f.deck(d.text());
  FBCDAT(f.m);
  EXPECT_EQ(f.next_line(), "NEXT");
  const std::string out = f.printout();
  EXPECT_EQ(out.find("INPUTTED RIVER SIDE DATA"), std::string::npos);
  EXPECT_EQ(out.find("COMPUTED RIVER ELEMENT SIDES"), std::string::npos);
}

// The kinds' table names the reader's own node lists: a deck of one kind
// fills the list of exactly that row, and every node on it carries the
// row's code.
TEST(FlowBoundary, KindTableNamesTheReadersNodeLists) {
  using flow_boundary::FlowKind;
  using flow_boundary::kFlowKinds;
  struct Case {
    FlowKind kind;
    std::string FlowBoundaryDeck::*section;
    std::string text;
  };
  const Case cases[] = {
      {FlowKind::rainfall_seepage, &FlowBoundaryDeck::rs, kBottomRs},
      {FlowKind::dirichlet, &FlowBoundaryDeck::dirichlet,
       "DIRICHLET\n1 1 1\n0.0 2.0\n1 0 1 3 0\n0 0 0 0 0\n1 0 1 1 0\n0 0 0 0 0\n"},
      {FlowKind::cauchy, &FlowBoundaryDeck::cauchy,
       "CAUCHY\n1 1 2 1 1\n0.0 -1.0\n1 1 1 1 3\n0 0 0 0 0\n1 0 1 1 0\n0 0 0 0 0\n"
       "1 0 1 1 2 0 0 0 0\n0 0 0 0 0 0 0 0 0\n"},
      {FlowKind::neumann, &FlowBoundaryDeck::neumann,
       "NEUMANN\n2 3 1 1\n0.0 0.0\n1 2 1 1 1\n0 0 0 0 0\n1 1 1 1 0\n0 0 0 0 0\n"
       "1 1 1 2 1 1 1 1 1\n0 0 0 0 0 0 0 0 0\n"},
      {FlowKind::river, &FlowBoundaryDeck::river, river_deck("1.0E-5 0.5 2.0E-5 0.25\n")},
  };
  for (const Case& c : cases) {
    ConditionsFixture f;
    f.squares();
    FlowBoundaryDeck d;
    d.*c.section = c.text;
    f.deck(d.text());
    FBCDAT(f.m);
    f.m.gen.NVNPF = f.m.setup_values.NVNP;  // as the set-up hands it on
    int filled = 0;
    for (const auto& k : kFlowKinds) {
      // Rows without a node list, or whose list this deck left empty, have nothing to compare.
      if (k.nodes == nullptr || k.node_count(f.m) == 0) continue;
      ++filled;
      EXPECT_EQ(k.kind, c.kind) << c.text;
      const IArr1& nodes = k.nodes(f.m);
      for (int i = 1; i <= k.node_count(f.m); ++i)
        EXPECT_EQ(f.m.state.mesh.IBF(nodes(i)), code_value(k.code)) << c.text << " node " << i;
    }
    // Without this count the test would pass if no row had any nodes, since the checks in the loop
    // would never run.
    EXPECT_EQ(filled, 1) << c.text;
  }
}

}  // namespace
}  // namespace qwm
