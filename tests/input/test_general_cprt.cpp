// Chemical print nodes: when the section exists, the stored indicators, the
// paged echo and the refusals.
#include <string>
#include <vector>

#include "input/test_general_fixture.hpp"
#include "setup/state/time.hpp"

namespace qwm {
namespace {

using testing::expect_lines;
using testing::GeneralDeckFixture;

// The seven lines expected ahead of the table. The paging test takes its positions from this
// vector's size, so a line added here moves them too.
const std::vector<std::string> kHeading = {
    "1",
    "",
    "     *** LIST OF CHEMICAL PRINTOUT INDICATOR ***",
    "",
    "      NODE IP  NODE IP  NODE IP  NODE IP  NODE IP  NODE IP  NODE IP  NODE IP ",
    "      ---- --  ---- --  ---- --  ---- --  ---- --  ---- --  ---- --  ---- -- ",
    "",
};

// Sets the switches under which the reader expects the section. NNP decides how many nodes are
// echoed, while the arrays keep the fixture's 500.
void full_chemistry(GeneralDeckFixture& f, int nnp) {
  f.m.gen.KMODC = 1;
  f.m.gen.IOPQWM = 0;
  f.m.gen.NNP = nnp;
}

TEST(GeneralCprt, IndicatorsAreStoredAndEchoedEightToALine) {
  GeneralDeckFixture f;
  full_chemistry(f, 20);
  f.m.state.time.NODEP(30) = 5;  // beyond the mesh, cleared as well
  f.deck("PRINT NODES\n3\n7 2 20 1\n7 3\nNEXT SECTION\n");
  READGENERAL_03_CPRT(f.m);
  EXPECT_EQ(f.next_deck_line(), "NEXT SECTION");
  EXPECT_EQ(f.m.opt.NCPRT, 3);
  EXPECT_EQ(f.m.state.time.NODEP(7), 3);  // the later pair wins
  EXPECT_EQ(f.m.state.time.NODEP(20), 1);
  // Preset to 5 above, so a 0 here proves the reader cleared it, although node 30 lies beyond the
  // 20 nodes of the mesh.
  EXPECT_EQ(f.m.state.time.NODEP(30), 0);

  std::vector<std::string> expected = kHeading;
  expected.push_back("         1 0     2 0     3 0     4 0     5 0     6 0     7 3     8 0");
  expected.push_back("         9 0    10 0    11 0    12 0    13 0    14 0    15 0    16 0");
  expected.push_back("        17 0    18 0    19 0    20 1");
  expect_lines(f.printout_lines(), expected);
}

TEST(GeneralCprt, HeadingRepeatsEveryFiftyLines) {
  GeneralDeckFixture f;
  // 401 nodes at eight to a line give 50 full lines and a 51st with one node, just enough to force
  // a second heading.
  full_chemistry(f, 401);
  f.deck("PRINT NODES\n0\nNEXT SECTION\n");
  READGENERAL_03_CPRT(f.m);
  EXPECT_EQ(f.next_deck_line(), "NEXT SECTION");
  const auto lines = f.printout_lines();
  // 51 table lines, the heading before lines 1 and 51.
  ASSERT_EQ(lines.size(), 51u + 2 * kHeading.size());
  // Seven heading lines and 50 table lines come first, so the second heading starts at index 57.
  const std::size_t second = kHeading.size() + 50;
  for (std::size_t k = 0; k < kHeading.size(); ++k) {
    EXPECT_EQ(lines[k], kHeading[k]);
    EXPECT_EQ(lines[second + k], kHeading[k]);
  }
  // The 50th table line starts with node 49 * 8 + 1 = 393.
  EXPECT_EQ(lines[second - 1].substr(0, 12), "       393 0");
  EXPECT_EQ(lines.back(), "       401 0");
}

TEST(GeneralCprt, AbsentWithoutFullChemistry) {
  // Either condition alone removes the section: 0 turns chemistry off, 1 keeps it on but sets
  // IOPQWM to 1.
  for (int kmodc : {0, 1}) {
    GeneralDeckFixture f;
    full_chemistry(f, 20);
    f.m.gen.KMODC = kmodc;
    f.m.gen.IOPQWM = kmodc;  // the special edition has no print nodes
    f.m.state.time.NODEP(3) = 4;
    f.deck("MATERIALS\n");
    READGENERAL_03_CPRT(f.m);
    EXPECT_EQ(f.next_deck_line(), "MATERIALS");
    EXPECT_EQ(f.m.state.time.NODEP(3), 4);
    EXPECT_EQ(f.printout(), "");
  }
}

TEST(GeneralCprt, NodesBeyondTheExtentAreRefused) {
  // MAXNP = 500.
  const std::vector<std::pair<std::string, const char*>> cases = {
      {"1\n0 1\n", "NODEP"}, {"1\n501 1\n", "NODEP"}, {"501\n", "ITMPRY"}};
  // Nodes 0 and 501 lie just outside 1 .. 500. The count 501 has no pairs after it, so it must be
  // refused first.
  for (const auto& [records, named] : cases) {
    GeneralDeckFixture f;
    full_chemistry(f, 20);
    f.deck("PRINT NODES\n" + records);
    const Stop s = f.stop_of(READGENERAL_03_CPRT);
    EXPECT_NE(s.message().find(named), std::string::npos) << s.message();
  }
}

}  // namespace
}  // namespace qwm
