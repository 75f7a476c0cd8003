// Time control: the stored values, the step flags and reset times, the echo
// and the refusals.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "input/test_general_fixture.hpp"
#include "setup/state/time.hpp"

namespace qwm {
namespace {

using testing::expect_lines;
using testing::GeneralDeckFixture;

// Six blanks and the flags as I2.
std::string flag_line(const std::vector<int>& flags) {
  // One call makes one printed line. The caller splits the flags into lines, and they should stay
  // within two characters because "%2d" widens for longer numbers and would shift the line.
  std::string s = "      ";
  for (int v : flags) {
    char field[8];
    std::snprintf(field, sizeof field, "%2d", v);
    s += field;
  }
  return s;
}

// Follows the three lists of the time section: print steps with their flags, disk steps, and reset
// times. Each list is preceded by its count, and a list may run over several lines.
TEST(GeneralTime, ListsAreStoredAndEchoed) {
  GeneralDeckFixture f;
  f.m.state.time.KPR(7) = 9;  // cleared by the reader
  // The first record holds the flow and transport step counts, then DELT, CHNG, DELMAX and TMAX.
  // The three print pairs are (0, 1), (5, 2) and (5, 3), with the last one on a line of its own.
  // The disk list has bare step numbers, 0 and 4, and each one sets its flag to 1.
  f.deck("TIME CONTROL\n"
         "10 35 0.5 0.1 1.5e-4 0\n"
         "3\n"
         "0 1 5 2\n"
         "5 3\n"
         "2\n"
         "0 4\n"
         "2\n"
         "10.0 20.0\n"
         "NEXT SECTION\n");
  READGENERAL_02_TIME(f.m);
  EXPECT_EQ(f.next_deck_line(), "NEXT SECTION");

  const auto& o = f.m.opt;
  const auto& t = f.m.state.time;
  // The larger of the flow and transport step counts, 10 and 35.
  EXPECT_EQ(o.NTIMES, 35);
  // A TMAX of 0 in the deck means no limit and is stored as 1.0e99, while the echo below still
  // shows the 0 that was read.
  EXPECT_EQ(o.TMAX, 1.0e99);
  EXPECT_EQ(f.m.setup_values.DELT0, 0.5);
  // Step 0 has its own variable, KPR0, because KPR starts at 1. The disk flags do the same with
  // KDSK0.
  EXPECT_EQ(o.KPR0, 1);
  EXPECT_EQ(t.KPR(5), 3);  // the later pair wins
  EXPECT_EQ(t.KPR(7), 0);
  EXPECT_EQ(o.KDSK0, 1);
  EXPECT_EQ(t.KDSK(4), 1);
  EXPECT_EQ(t.KDSK(5), 0);
  // Two reset times were read and a closing entry of 1.0e99 is added, so the count becomes 3.
  EXPECT_EQ(o.NDTCHG, 3);
  EXPECT_EQ(t.TDTCH(1), 10.0);
  EXPECT_EQ(t.TDTCH(2), 20.0);
  EXPECT_EQ(t.TDTCH(3), 1.0e99);

  // The echo prints one flag for each step from 0 to 35, 36 in all: 30 on the first line and 6 on
  // the second. The index in these vectors is the step number, since step 0 comes first.
  std::vector<int> print_flags(30, 0), disk_flags(30, 0);
  print_flags[0] = 1;
  print_flags[5] = 3;
  disk_flags[0] = 1;
  disk_flags[4] = 1;
  expect_lines(f.printout_lines(),
               {
                   "",
                   "     *** TIME CONTROL PARAMTER ***",
                   " NUMBER OF TIME INCREMENTS FOR FLOW, NTIF. . . . . . . .   10",
                   " NUMBER OF TIME INCREMENTS FOR TRANSPORT, NTI, . . . . .   35",
                   " TIME INCREMENT, DELT . . . . . . . . . . . . . .    5.000000D-01",
                   " MULTIPLIER FOR INCREASING DELT, CHNG . . . . . .    1.000000D-01",
                   " MAXIMUM VALUE OF DELT, DELMAX. . . . . . . . . .    1.500000D-04",
                   " MAXIMUM VALUE OF TIME, TMAX. . . . . . . . . . .    0.000000D+00",
                   "",
                   " ",
                   " NO. OF TIMES TO LINE-PRINT THE RESULTS, NTIPRT. . . . .    3",
                   "",
                   " ",
                   " NO. OF TIMES TO WRITE THE RESULTS ON DISK, NTISTO . . .    2",
                   "",
                   " ",
                   " LINE PRINTER OUTPUT CONTROL",
                   flag_line(print_flags),
                   flag_line(std::vector<int>(6, 0)),
                   " ",
                   " DISK OUTPUT CONTROL",
                   flag_line(disk_flags),
                   flag_line(std::vector<int>(6, 0)),
                   " ",
                   "     NO. OF TIMES TO RESET TIME-STEP SIZE, NDTCHG. . . . . .    3",
                   "     TIMES WHEN DELT ARE RESET ",
                   "          0.1000D+02  0.2000D+02  0.1000+100",
               });
}

TEST(GeneralTime, EmptyListsReadNoLine) {
  GeneralDeckFixture f;
  // Each of the three zeros is a list count with no list line after it. The negative TMAX is
  // treated like 0 and becomes 1.0e99.
  f.deck("TIME CONTROL\n3 2 1.0 0.0 1.0 -5\n0\n0\n0\nNEXT SECTION\n");
  READGENERAL_02_TIME(f.m);
  EXPECT_EQ(f.next_deck_line(), "NEXT SECTION");
  EXPECT_EQ(f.m.opt.TMAX, 1.0e99);
  EXPECT_EQ(f.m.opt.NDTCHG, 1);
  EXPECT_EQ(f.m.state.time.TDTCH(1), 1.0e99);
  const auto lines = f.printout_lines();
  ASSERT_GE(lines.size(), 4u);
  // The listing is checked from its end: the reset times are last, their count is two lines above,
  // and the disk flags are two lines above that. The closing entry is printed even when the deck
  // gives no reset time.
  EXPECT_EQ(lines[lines.size() - 1], "          0.1000+100");
  EXPECT_EQ(lines[lines.size() - 3],
            "     NO. OF TIMES TO RESET TIME-STEP SIZE, NDTCHG. . . . . .    1");
  // Four flags for steps 0 to 3, because the larger of the step counts 3 and 2 sets the range.
  EXPECT_EQ(lines[lines.size() - 5], flag_line({0, 0, 0, 0}));  // disk flags of steps 0 .. 3
}

TEST(GeneralTime, StepsAndListsBeyondTheExtentsAreRefused) {
  // MXPRST = 40, MXDTCH = 4 (three reset times and the closing entry).
  struct Case {
    std::string records;
    const char* named;
  };
  // Each row breaks one bound: too many steps, a count of 41, a step of 41 or -1, or a bad number
  // of reset times. Four reset times fail because the closing entry would be a fifth in an array
  // of 4. Several decks end right at the refused value, so it has to be checked before anything
  // more is read.
  const std::vector<Case> cases = {
      {"10 41 1 0 1 100\n0\n0\n0\n", "MXPRST"}, {"10 20 1 0 1 100\n41\n", "ITMPRY"},
      {"10 20 1 0 1 100\n1\n41 1\n", "KPR"},    {"10 20 1 0 1 100\n1\n-1 1\n", "KPR"},
      {"10 20 1 0 1 100\n0\n1\n-1\n", "KDSK"},  {"10 20 1 0 1 100\n0\n0\n4 1. 2. 3. 4.\n", "TDTCH"},
      {"10 20 1 0 1 100\n0\n0\n-1\n", "TDTCH"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records);
    GeneralDeckFixture f;
    f.deck("TIME CONTROL\n" + c.records);
    const Stop s = f.stop_of(READGENERAL_02_TIME);
    EXPECT_EQ(s.code(), kExitStop);
    EXPECT_NE(s.message().find(c.named), std::string::npos) << s.message();
  }
  // The bound message of the list gets a second line naming where the deck
  // gave the value, and a third naming the maximum to raise.
  for (const auto& [records, message] : std::vector<std::pair<std::string, std::string>>{
           {"10 20 1 0 1 100\n41\n",
            " ERROR! Index 41 of array ITMPRY above upper bound of 40\n The value comes from file "
            "\"@\", line 3, item NTIPRT\n ITMPRY needs 41 entries, above its maximum MXPRST = 40 "
            "of the array-size file"},
           {"10 20 1 0 1 100\n2\n0 1\n 41 1\n",
            " ERROR! Index 41 of array KPR above upper bound of 40\n The value comes from file "
            "\"@\", line 5, item print step\n KPR needs 41 entries, above its maximum MXPRST = "
            "40 of the array-size file"}}) {
    GeneralDeckFixture f;
    f.deck("TIME CONTROL\n" + records);
    const Stop s = f.stop_of(READGENERAL_02_TIME);
    std::string want = message;
    want.replace(want.find('@'), 1, (f.t / "general.inp").string());
    EXPECT_EQ(s.message(), want);
    EXPECT_NE(f.printout().find(want), std::string::npos);
  }
  // Three reset times still fit.
  GeneralDeckFixture f;
  // With the closing entry, three reset times fill all 4 places.
  f.deck("TIME CONTROL\n10 20 1 0 1 100\n0\n0\n3 1. 2. 3.\n");
  READGENERAL_02_TIME(f.m);
  EXPECT_EQ(f.m.state.time.TDTCH(4), 1.0e99);
}

}  // namespace
}  // namespace qwm
