// The reaction reader refuses a user law that the library cannot evaluate
// (an undefined type, too many species, fewer species or parameters than the
// type reads, a P2 of 0 that divides the rate) before any of it is stored.
#include <gtest/gtest.h>

#include <string>

#include "chemistry/network_deck.hpp"
#include "input/user_law_reads.hpp"

namespace qwm::testing {
namespace {

// Reaction 1: A = B of the given type, then its two law records.
std::string deck(int type, const std::string& records) {
  const bool kinetic = type > 0;
  return std::string("T\n2 ") + (kinetic ? "0 1" : "1 0") +
         "\nT\nA 1 1 0 0 0\nB 1 1 0 0 0\n0\nREACTIONS\n1 1 1\n1 1 2\n" + std::to_string(type) +
         "\n" + records + "\n";
}

TEST(UserLawInput, Refusals) {
  const std::string twelve = "11 1 2 1 2 1 2 1 2 1 2 1";
  // The first number past the library's last law.
  const int undefined = user_laws::kLastRateLaw + 1;
  const std::string undefined_message =
      "type record of reaction 1: user rate-law type KRTYP = " + std::to_string(undefined) +
      " is not defined (4 .. " + std::to_string(user_laws::kLastRateLaw) + ")";
  struct Case {
    int type;
    std::string records;
    const char* message;
  } cases[] = {
      {undefined, "2 1 2\n3 1 1 1", undefined_message.c_str()},
      {-7, "2 1 2\n2 1 1",
       "type record of reaction 1: user mass-action type ITYPE = -7 is not defined (-6 .. -4)"},
      {19, twelve + "\n12 1 1 1 1 1 1 1 1 1 1 1 1",
       "species record of reaction 1: KRTYP = 19 lists 11 species; at most 10 are allowed"},
      {-4, "10 1 2 1 2 1 2 1 2 1 2\n1 1",
       "species record of reaction 1: ITYPE = -4 lists 10 species; at most 9 are allowed"},
      {4, "1 1\n3 1 1 1",
       "species record of reaction 1: KRTYP = 4 reads 2 species; the list gives 1"},
      {18, "6 1 2 1 2 1 2\n10 1 1 1 1 1 1 1 1 1 1",
       "parameter record of reaction 1: KRTYP = 18 reads 11 parameters; the list gives 10"},
      {19, "3 1 2 1\n3 1 1 1",
       "parameter record of reaction 1: KRTYP = 19 reads 4 parameters; the list gives 3"},
      {20, "1 1\n-1", "KRTYP = 20 reads 1 parameters; the list gives 0"},  // -1 reads none
      {19, "0\n-3", "KRTYP = 19 reads 1 parameters; the list gives 0"},
      {29, "1 1\n2 1 1", "KRTYP = 29 reads 3 parameters; the list gives 2"},
      {22, "2 1 2\n4 1 0 1 1",
       "parameter record of reaction 1: KRTYP = 22 divides the rate by P2 = 0"},
      {13, "5 1 2 1 2 1\n10 1 0 1 1 1 1 1 1 1 1", "KRTYP = 13 divides the rate by P2 = 0"},
      {-5, "1 1\n2 1 1", "ITYPE = -5 reads 2 species; the list gives 1"},
      {-6, "2 1 2\n1 1", "ITYPE = -6 reads 2 parameters; the list gives 1"},
  };
  for (const Case& c : cases) {
    ChemFixture f(12);
    f.deck(deck(c.type, c.records));
    READGENERAL_05_SPECIS(f.m);
    const Stop st = f.stop_of([&] { READGENERAL_06_RXNET(f.m); });
    const std::string out = f.printout();
    EXPECT_NE(out.find(c.message), std::string::npos) << c.message << "\n" << out;
    EXPECT_NE(out.find("section 6"), std::string::npos) << out;
    EXPECT_EQ(st.code(), kExitStop);
    // nothing of the law stored
    const auto& s = f.m.state.chem;
    EXPECT_EQ(s.KRTYP(1), 0) << c.message;
    EXPECT_EQ(s.NSPLAW(1), 0) << c.message;
    EXPECT_EQ(s.NSPUS(1), 0) << c.message;
    EXPECT_EQ(s.PARLAW(1, 1), 0.0) << c.message;
    EXPECT_EQ(s.PARUS(1, 1), 0.0) << c.message;
  }
}

// Laws that give what their type reads are taken, also with P2 = 0 where it
// does not divide the rate.
TEST(UserLawInput, Accepted) {
  struct Case {
    int type;
    std::string records;
    int species, parameters;
  } cases[] = {
      {19, "0\n1 0.5", 0, 1},     {30, "5 1 2 1 2 1\n9 1 2 1 1 0 0 1 1 1", 5, 9},
      {29, "1 1\n3 1 0 0", 1, 3}, {23, "2 1 2\n3 1 0 1", 2, 3},
      {-4, "1 1\n1 2", 1, 1},     {-6, "9 1 2 1 2 1 2 1 2 1\n2 1 1", 9, 2},
  };
  for (const Case& c : cases) {
    ChemFixture f(12);
    f.deck(deck(c.type, c.records));
    READGENERAL_05_SPECIS(f.m);
    READGENERAL_06_RXNET(f.m);
    const auto& s = f.m.state.chem;
    if (c.type > 0) {
      EXPECT_EQ(s.KRTYP(1), c.type);
      EXPECT_EQ(s.NSPLAW(1), c.species);
      EXPECT_EQ(f.m.prepos->NPARM(1), c.parameters);
    } else {
      EXPECT_EQ(s.IRXN(1, 1), c.type);
      EXPECT_EQ(s.NSPUS(1), c.species + 1);
    }
  }
}

}  // namespace
}  // namespace qwm::testing
