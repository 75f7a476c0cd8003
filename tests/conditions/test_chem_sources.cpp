// Chemistry element sources and wells: the chemical slots read, their
// tables and the echo.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "conditions_fixture.hpp"
#include "setup/condition_counts.hpp"

namespace qwm {
namespace {

using testing::ConditionsFixture;
using R = std::vector<double>;
using V = std::vector<int>;

TEST(ChemSources, SlotsOfTheListThenTheTwoExtraSlots) {
  ConditionsFixture f(8);
  f.strip(8);
  auto& ch = f.m.state.chem;
  ch.IWKS.fill(5);
  ch.IWKW.fill(5);
  // Seven elements, species 7 then 3, one profile of four points per slot;
  // each slot's profile numbers from one generation record.
  std::string deck = "ELEMENT SOURCES\n7 1 4\n1 2 3 4 5 6 7\n2 7 3\n";
  for (int slot : {7, 3, 9, 10}) {
    const std::string v = std::to_string(slot);
    deck += "0.0 " + v + "0.0  1.0 1.5E2  2.0 -1.0  3.0 0.0\n1 6 1 1 0\n0 0 0 0 0\n";
  }
  // one well, an empty list: slots 9 and 10 only
  deck += "WELLS\n1 2 1\n5\n0\n0.0 1.0\n0.0 2.0\n1 0 1 2 0\n0 0 0 0 0\n"
          "0.0 3.0\n0.0 4.0\n1 0 1 0 0\n0 0 0 0 0\nNEXT\n";
  f.deck(deck);
  SSDAT(f.m);
  EXPECT_EQ(f.next_line(), "NEXT");
  const auto& bc_counts = f.m.chem_condition_counts;
  EXPECT_EQ((V{bc_counts.NSELC, bc_counts.NSPRC, bc_counts.NSDPC, bc_counts.NWNPC, bc_counts.NWPRC,
               bc_counts.NWDPC}),
            (V{7, 1, 4, 1, 2, 1}));
  V flags;
  for (int s = 1; s <= 8; ++s) flags.push_back(ch.IWKS(s));
  EXPECT_EQ(flags, (V{0, 0, 1, 0, 0, 0, 1, 0}));
  for (int s = 1; s <= 8; ++s) EXPECT_EQ(ch.IWKW(s), 0);
  EXPECT_EQ(ch.IWKS(9), 5);  // the extra slots are never flagged
  EXPECT_EQ((R{ch.SOSF(1, 1, 7), ch.SOSF(1, 1, 3), ch.SOSF(1, 1, 9), ch.SOSF(1, 1, 10)}),
            (R{70.0, 30.0, 90.0, 100.0}));
  EXPECT_EQ((R{ch.TWSSF(1, 2, 10), ch.WSSF(1, 2, 10), ch.WSSF(1, 1, 9)}), (R{0.0, 4.0, 1.0}));
  // a read slot: 1 for the seven elements, untouched beyond; an unlisted
  // species: 0
  EXPECT_EQ((V{ch.ISTYP(7, 3), ch.ISTYP(8, 3), ch.ISTYP(1, 4), ch.LES(7)}), (V{1, 0, 0, 7}));
  EXPECT_EQ((V{ch.NPW(1), ch.IWTYP(1, 9), ch.IWTYP(1, 10), ch.IWTYP(1, 1)}), (V{5, 2, 0, 0}));

  const std::string out = f.printout();
  EXPECT_NE(
      out.find("  **** CONTROL INTEGERS FOR TRANSPORT  ELEMENT SOURCE/SINK CONDITIONS ****\n\n"
               "      NO. OF SOURCE ELEMENTS . . . . . . . . . . . . .     7\n"),
      std::string::npos)
      << out;
  // seven elements: five pairs and two
  EXPECT_NE(out.find("         1    1      2    2      3    3      4    4      5    5\n"
                     "         6    6      7    7\n"),
            std::string::npos);
  // four points: three pairs and one, 1P,E11.3
  EXPECT_NE(out.find(" \n\n  $$$ FOR CHEMICAL NO. 7 $$$\n"
                     " \n      --- ELEMENT SOURCE/SINK PROFILES ---\n"
                     "       PROFILE NO. 1\n\n"
                     "          TIME      SOURCE      TIME      SOURCE      TIME      SOURCE  \n"
                     "          ----      ------      ----      ------      ----      ------  \n"
                     "        0.000E+00  7.000E+01  1.000E+00  1.500E+02  2.000E+00 -1.000E+00\n"
                     "        3.000E+00  0.000E+00\n"
                     " \n      --- SOURCE TYPE ASSIGNED TO ELEMENT ---\n\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("  $$$ FOR CHEMICAL NO.10 $$$"), std::string::npos);
  EXPECT_NE(out.find("      --- NODE NUMBER OF WELL SOURCE/SINK ---\n\n"
                     "        NP  NPW     NP  NPW     NP  NPW     NP  NPW     NP  NPW  \n"
                     "        --  ---     --  ---     --  ---     --  ---     --  ---  \n"
                     "         1    5\n"),
            std::string::npos)
      << out;
}

TEST(ChemSources, NoEntriesEchoTheCountsOnly) {
  ConditionsFixture f;
  f.squares();
  auto& ch = f.m.state.chem;
  ch.IWKS.fill(5);
  ch.ISTYP.fill(6);
  f.deck("ELEMENT SOURCES\n0 2 2\nWELLS\n0 0 0\nNEXT\n");
  const std::string before = f.printout();
  SSDAT(f.m);
  EXPECT_EQ(f.next_line(), "NEXT");
  EXPECT_EQ((V{ch.IWKS(1), ch.ISTYP(1, 1), f.m.chem_condition_counts.NSPRC}), (V{5, 6, 2}));
  EXPECT_EQ(f.printout().substr(before.size()),
            "  **** CONTROL INTEGERS FOR TRANSPORT  ELEMENT SOURCE/SINK CONDITIONS ****\n\n"
            "      NO. OF SOURCE ELEMENTS . . . . . . . . . . . . .     0\n"
            "      NO. OF SOURCE PROFILE  . . . . . . . . . . . . .     2\n"
            "      NO. OF SOURCE DATA POINT IN EACH PROFILE . . . .     2\n\n"
            "  **** CONTROL INTEGERS FOR TRANSPORT  WELL SOURCE/SINK CONDITIONS ****\n\n"
            "      NO. OF WELL SOURCE/SINK NODES. . . . . . . . . .     0\n"
            "      NO. OF SOURCE PROFILE  . . . . . . . . . . . . .     0\n"
            "      NO. OF SOURCE DATA POINT IN EACH PROFILE . . . .     0\n\n");
}

// Species 1 is the water.  A source enters at its listed concentrations as a
// boundary inflow does: a list that leaves out a mobile water held at its
// value (status 1 or 3) is refused where it is read, naming deck, section,
// record and species, before its profiles are read.  A list naming the water,
// an empty list (the two extra slots only), a free or an immobile water pass.
TEST(ChemSources, ListWithoutTheMobileHeldWaterIsRefused) {
  const std::string refused =
      " ERROR! chemistry deck deck.inp (unit 1015), %s, chemical list: the water species 1 "
      "(H2O) is mobile and held but not listed; list it with its concentration  STOP";
  const std::string slot = "0.0 1.0\n1 0 1 1 0\n0 0 0 0 0\n";
  const std::string none = "ELEMENT SOURCES\n0 0 0\n";
  const std::string no_wells = "WELLS\n0 0 0\n";
  auto element = [&](const std::string& list, int slots) {
    std::string d = "ELEMENT SOURCES\n1 1 1\n1\n" + list + "\n";
    for (int i = 0; i < slots; ++i) d += slot;
    return d;
  };
  auto well = [&](const std::string& list, int slots) {
    std::string d = "WELLS\n1 1 1\n1\n" + list + "\n";
    for (int i = 0; i < slots; ++i) d += slot;
    return d;
  };
  struct Case {
    const char* what;
    int mobility, status;
    std::string deck;
    const char* section;  // refused in; nullptr: accepted
  };
  const Case cases[] = {
      {"element source, held", 1, 1, element("1 4", 3) + no_wells, "ELEMENT SOURCE/SINK"},
      {"element source, held at its activity", 1, 3, element("2 4 6", 4) + no_wells,
       "ELEMENT SOURCE/SINK"},
      {"well, held", 1, 1, none + well("1 6", 3), "WELL SOURCE/SINK"},
      {"element source listing the water", 1, 1, element("2 1 4", 4) + no_wells, nullptr},
      {"empty list", 1, 1, element("0", 2) + well("0", 2), nullptr},
      {"free water", 1, 0, element("1 4", 3) + well("1 4", 3), nullptr},
      {"immobile water", 0, 1, element("1 4", 3) + well("1 4", 3), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConditionsFixture f;
    f.squares();
    f.m.chem_counts.water_species = 1;
    f.m.state.chem.SPECN(1) = "H2O";
    f.m.state.chem.ISCN(1, 2) = c.mobility;
    f.m.state.chem.ISCN(1, 3) = c.status;
    f.deck(c.deck + "NEXT\n");
    if (c.section == nullptr) {
      SSDAT(f.m);
      EXPECT_EQ(f.next_line(), "NEXT");
      continue;
    }
    const Stop s = testing::stop_of([&] { SSDAT(f.m); });
    char want[400];
    std::snprintf(want, sizeof want, refused.c_str(), c.section);
    EXPECT_EQ(s.what(), std::string(want));
  }
}

// A record of profile numbers that passes the block's count is refused,
// naming the count it passes (NSELC for element sources, NWNPC for wells).
TEST(ChemSources, ProfileNumbersPastTheCountNameTheCount) {
  const std::string slot_past = "0.0 1.0\n1 1 1 1 0\n0 0 0 0 0\n";
  const std::string slot = "0.0 1.0\n1 0 1 1 0\n0 0 0 0 0\n";
  struct Case {
    std::string deck;
    const char* count;
  };
  for (const Case& c :
       {Case{"ELEMENT SOURCES\n1 1 1\n1\n0\n" + slot_past, "NSELC = 1"},
        Case{"ELEMENT SOURCES\n1 1 1\n1\n0\n" + slot + slot + "WELLS\n1 1 1\n1\n0\n" + slot_past,
             "NWNPC = 1"}}) {
    ConditionsFixture f;
    f.squares();
    f.deck(c.deck + "NEXT\n");
    const Stop s = testing::stop_of([&] { SSDAT(f.m); });
    EXPECT_NE(s.message().find(std::string("The records generate at least 2 entries where ") +
                               c.count),
              std::string::npos)
        << s.message();
  }
}

}  // namespace
}  // namespace qwm
