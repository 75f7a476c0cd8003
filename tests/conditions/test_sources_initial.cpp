// Initial heads and temperatures; element sources and wells.
#include <gtest/gtest.h>

#include "conditions_fixture.hpp"
#include "setup/condition_counts.hpp"
#include "setup/state/heat.hpp"

namespace qwm {
namespace {

using testing::ConditionsFixture;
using testing::stop_of;
using R = std::vector<double>;
using V = std::vector<int>;

// A model of nnp nodes (no mesh needed by the initial values).
struct Nodes : ConditionsFixture {
  // The node count is set directly, as the readers take their node limit from NNP. The arrays must
  // still reach past it: GenerationRecords looks at H(nnp + 1), which is H(11) for its longest
  // row.
  explicit Nodes(int nnp) : ConditionsFixture(6, 12) { m.gen.NNP = nnp; }
  // Copies heads 1 to n, so that a whole list can be compared at once.
  R h(int n) const {
    R v;
    for (int i = 1; i <= n; ++i) v.push_back(m.state.flow.H(i));
    return v;
  }
};

// Mode 2, the line after the title: records that generate values for a run of nodes, up to a
// record of zeros.
TEST(InitialValues, GenerationRecords) {
  struct Case {
    int nnp;
    const char* records;
    R heads;
  };
  // Each record holds first node, further nodes, node step, first value and two numbers for the
  // change. With -1.0 and 0.0 the heads fall evenly from 10 to 1; with 1.0 and 1.0 the gaps
  // double, 2, 4 and 8, giving 1, 3, 7, 15.
  const Case cases[] = {
      {10, "1 9 1 10.0 -1.0 0.0\n", {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
      {4, "1 3 1 1.0 1.0 1.0\n", {1, 3, 7, 15}},
  };
  for (const Case& c : cases) {
    Nodes f(c.nnp);
    f.deck(std::string("HEADS\n2\n") + c.records + "0 0 0 0 0 0\nNEXT\n");
    FIDAT(f.m, f.m.maxima.MAXNP, f.m.state.flow.H);
    EXPECT_EQ(f.h(c.nnp), c.heads);
    EXPECT_EQ(f.m.state.flow.H(c.nnp + 1), 0.0);  // past the nodes: neither preset nor read
    // Shows that the zero record was consumed and nothing after it.
    EXPECT_EQ(f.next_line(), "NEXT");
  }
  Nodes f(10);
  // Covers 1 + 8 = 9 of the 10 nodes, so node 10 has no value and is the one named below.
  f.deck("HEADS\n2\n1 8 1 10.0 -1.0 0.0\n0 0 0 0 0 0\n");
  const Stop s = stop_of([&] { FIDAT(f.m, f.m.maxima.MAXNP, f.m.state.flow.H); });
  EXPECT_NE(s.message().find("Failure while reading   H      in File No.1015"), std::string::npos)
      << s.message();
  EXPECT_NE(s.message().find("     Data No.00000010 is missing"), std::string::npos);
}

TEST(InitialValues, NodeRecordsAndOtherModes) {
  {
    Nodes f(3);
    // Mode 1 takes NNP records, here 3, in any order and without a closing record. Node 2 comes
    // twice and keeps the later 6.0; node 3 is not given and stays 0.0.
    f.deck("HEADS\n1\n2 5.0\n2 6.0\n1 4.0\nNEXT\n");
    FIDAT(f.m, f.m.maxima.MAXNP, f.m.state.flow.H);
    EXPECT_EQ(f.h(3), (R{4.0, 6.0, 0.0}));
    EXPECT_EQ(f.next_line(), "NEXT");
  }
  {
    Nodes f(3);
    // A value other than zero, to show that the reader does not clear the array first: node 2 has
    // no record and keeps 288.15.
    f.m.state.heat.TRP.fill(288.15);
    f.deck("TEMPERATURES\n1\n3 1.0\n1 2.0\n3 3.0\nNEXT\n");
    TIDAT(f.m, f.m.maxima.MAXNP, f.m.state.heat.TRP);
    const auto& T = f.m.state.heat.TRP;
    EXPECT_EQ((R{T(1), T(2), T(3)}), (R{2.0, 288.15, 3.0}));
  }
  {
    Nodes f(3);
    // Mode 0 reads no records and prints nothing.
    f.deck("HEADS\n0\nNEXT\n");
    FIDAT(f.m, f.m.maxima.MAXNP, f.m.state.flow.H);
    EXPECT_EQ(f.next_line(), "NEXT");
    EXPECT_EQ(f.printout(), "");
  }
  {
    // a node within MAXNP but above NNP is refused before it is stored
    Nodes f(3);
    f.deck("HEADS\n1\n1 1.0\n5 2.0\n");
    const Stop s = stop_of([&] { FIDAT(f.m, f.m.maxima.MAXNP, f.m.state.flow.H); });
    EXPECT_NE(
        s.message().find("INITIAL PRESSURE HEADS, node record 2: node 5 of H outside 1..3  STOP"),
        std::string::npos)
        << s.message();
    // H reaches beyond NNP, so a stored 2.0 would be seen here.
    EXPECT_EQ(f.m.state.flow.H(5), 0.0);
  }
}

// Seven elements, two profiles of two points each, then pairs of element and profile number; the
// wells follow in the same layout.
const char* kSevenSources = "SOURCES\n7 2 2\n0.0 15.0  10.0 15.0\n0.0 -1.0  10.0 -2.0\n"
                            "1 1 2 1 3 2 4 1 5 2 6 1 7 2\n"
                            "WELLS\n1 1 1\n0.0 3.0\n5 1\nNEXT\n";

TEST(Sources, ListsTablesAndGates) {
  ConditionsFixture f(8);
  f.strip(8);
  auto& fl = f.m.state.flow;
  // Filled with 9 to tell entries the reader wrote from those it left. After seven sources
  // ISTYP(8) is 0, cleared beyond the list, while LES(8) is still 9.
  fl.ISTYP.fill(9);
  fl.LES.fill(9);
  f.deck(kSevenSources);
  FSSDAT(f.m);
  EXPECT_EQ(f.next_line(), "NEXT");
  EXPECT_EQ((V{fl.LES(7), fl.ISTYP(7), fl.ISTYP(8), fl.LES(8), fl.NPW(1), fl.IWTYP(1)}),
            (V{7, 2, 0, 9, 5, 1}));
  EXPECT_EQ((R{fl.TSOSF(2, 2), fl.SOSF(2, 2), fl.WSSF(1, 1)}), (R{10.0, -2.0, 3.0}));
  const std::string out = f.printout();
  EXPECT_NE(out.find("     PROFILE NO. 1\n"
                     "    TIME      SOURCE      TIME      SOURCE      TIME      SOURCE  \n"
                     "    ----       ------      ----       ------      ----       ------  \n"
                     "   0.000D+00  0.150D+02  0.100D+02  0.150D+02\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("     ANALYTICAL ELEMENT-SOURCE/SINK INPUT CONTROL  . . .\n"),
            std::string::npos);
  // Three entries to a row, each with its number, element and profile, so seven entries take rows
  // of 3, 3 and 1.
  EXPECT_NE(out.find("\n         1    1    1         2    2    1         3    3    2\n"
                     "         4    4    1         5    5    2         6    6    1\n"
                     "         7    7    2"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("    ----       -----      ----"), std::string::npos);

  // No source elements: two profiles named, none read; the next line is the
  // well title.
  ConditionsFixture g;
  g.squares();
  g.deck("SOURCES\n0 2 2\nWELLS\n0 0 0\nNEXT\n");
  FSSDAT(g.m);
  EXPECT_EQ(g.next_line(), "NEXT");
  // The count of profiles is kept as read although no profile follows.
  EXPECT_EQ(g.m.flow_condition_counts.NSPR, 2);
  EXPECT_EQ(g.printout().find("PROFILE NO."), std::string::npos);
}

TEST(Sources, HeatNamesAndNoPoints) {
  ConditionsFixture f;
  f.squares();
  f.deck("SOURCES\n1 1 0\n\n2 1\nWELLS\n0 0 0\nNEXT\n");
  TSSDAT(f.m);
  EXPECT_EQ(f.next_line(), "NEXT");
  EXPECT_EQ((V{f.m.heat_condition_counts.NSELT, f.m.state.heat.LEST(1), f.m.state.heat.ISTYPT(1)}),
            (V{1, 2, 1}));
  const std::string out = f.printout();
  EXPECT_NE(out.find("     NO. OF ELEMENT-SOURCE/SINK PROFILES, NSPRTR  . . . .    1\n"),
            std::string::npos);
  EXPECT_NE(out.find("  ------  \n \n \n\n"), std::string::npos) << out;
  EXPECT_NE(out.find("   MP  LEST STYPT        MP  LEST STYPT"), std::string::npos);
}

}  // namespace
}  // namespace qwm
