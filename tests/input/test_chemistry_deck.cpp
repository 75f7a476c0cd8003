// Readers of the chemistry data base (sections 5 to 8) and of the molecular
// weights (section 9): echo, stored tables and refusals.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "chemistry/network_deck.hpp"

namespace qwm::testing {
namespace {

// Splits at newlines; a final newline adds no empty last element, so the exact line counts
// asserted below are counts of printed lines.
std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// Takes the next unread record of the deck unit. Called after a reader, it shows that the reader
// took exactly its own lines: one too few or too many and the marker NEXT would not come back.
std::string next_line(ChemFixture& f) {
  std::string l;
  return f.m.unit(1015).next_line(l) ? l : "<eof>";
}

// ISCN1 of 601 or 602 puts a species on exchange site 1 or 2: B and D go to site 1, C to site 2.
// The site records must agree, so "2 2 4" lists two species, 2 and 4, and "1 3" lists one.
TEST(SpeciesSection, EchoTablesAndExchangeSites) {
  ChemFixture f;
  f.deck("SPECIES\n4 1 0\nTABLE\n"
         "'A VERY LONG SPECIES NAME THAT GOES ON' 1 1 0 -10.0 1.5E-2\n"
         "B 601 0 0 2 0\nC 602 0 0 1 0\nD 601 0 0 1 0\n0\n"
         "EXCHANGE\n2\n2 2 4\n1 3\nNEXT\n");
  READGENERAL_05_SPECIS(f.m);
  auto& s = f.m.state.chem;
  EXPECT_EQ(f.m.chem_counts.NOSP, 4);
  EXPECT_EQ(f.m.setup_values.reactions, 1);
  // One past the four listed species.
  EXPECT_EQ(f.m.chem_counts.air_species, 5);
  // The blank after THAT is the 30th character and is kept.
  EXPECT_EQ(s.SPECN(1), "A VERY LONG SPECIES NAME THAT ");  // cut to 30
  EXPECT_EQ(s.IONEX(2), 1);
  EXPECT_EQ(s.IONEX(3), 2);
  EXPECT_EQ(s.IONEX(4), 1);
  EXPECT_EQ(s.MGSZI(2, 1), 4);
  EXPECT_EQ(next_line(f), "NEXT");
  const auto l = lines_of(f.printout());
  ASSERT_EQ(l.size(), 20u);
  EXPECT_EQ(l[3], " ------------ INPUT INFORMATION ------------");
  EXPECT_EQ(l[4], " 1.  NO. OF GIVEN SPECIES:                   4");
  EXPECT_EQ(l[12], "     SP.NO.  SP.NAME        ISCN1   ISCN2    ISCN3   VAL    VOL");
  // The echo cuts the name further, to 15 characters. VAL has two decimals in a field of five, so
  // -10.00 needs six characters and prints as stars, while the 2.00 of B fits.
  EXPECT_EQ(l[14], "       1     A VERY LONG SPE  1        1        0   *****   0.150E-01");
  EXPECT_EQ(l[15], "       2     B              601        0        0    2.00   0.000E+00");
  EXPECT_EQ(l[19].substr(0, 9), "EXCHANGE ");
}

// In the last deck both species are of class 601, but the record of site 1 lists only one of them,
// so the totals 2 and 1 disagree.
TEST(SpeciesSection, Refusals) {
  struct Case {
    const char* deck;
    const char* message;  // part of the printout
  } cases[] = {
      {"T\n201 0 0\n", "section 5, count record: NOSP = 201 is outside 0 .. 45"},
      {"T\n2 0 11\n", "NOKIR = 11 is outside 0 .. 10"},
      {"T\n1 0 0\nT\nA 601 1 0 0 0\n0\nT\n1\n11 1\n",
       "record of exchange site 1: NOMZI = 11 is outside 0 .. 10"},
      {"T\n1 0 0\nT\nA 601 1 0 0 0\n0\nT\n1\n1 2\n",
       "record of exchange site 1: species number = 2 is outside 1 .. 1"},
      {"T\n2 0 0\nT\nA 601 1 0 0 0\nB 601 1 0 0 0\n0\nT\n1\n1 1\n",
       "NOMZ.NE.NCOUNT IN DATAIO, PLEASE CHECK BOTH THE TOTAL NUMBER OF ION-EXCHANGED SPECIES "
       "AND THE NUMBER OF ION-EXCHANGED SPECIES IN EACH SITE ------ STOP RUNNING"},
  };
  for (const auto& c : cases) {
    ChemFixture f;
    f.deck(c.deck);
    const Stop st = f.stop_of([&] { READGENERAL_05_SPECIS(f.m); });
    const std::string out = f.printout();
    EXPECT_NE(out.find(c.message), std::string::npos) << c.deck << "\n" << out;
    EXPECT_EQ(st.code(), kExitStop);
    // The reason also goes to standard error and the error file.
    EXPECT_NE(st.message().find(c.message), std::string::npos) << st.message();
  }
  // The count mismatch names the section and both numbers on a second line.
  ChemFixture f;
  // Picks the count mismatch by position, so it must stay the fifth entry of the table.
  f.deck(cases[4].deck);
  const Stop st = f.stop_of([&] { READGENERAL_05_SPECIS(f.m); });
  EXPECT_NE(st.message().find(", section 5, exchange sites: their species lists (NOMZI) hold 1 "
                              "species, but the species list gives 2 ion-exchanged species"),
            std::string::npos)
      << st.message();
}

// Reactions are given in mixed type order and stored by type: -1 first, then -3, -4 and last -2.
// The kinetic ones follow the five equilibrium columns. Species numbers follow the list: W is 1, A
// is 2, up to G as 8.
TEST(ReactionSection, EquilibriumOrderAndKineticTables) {
  ChemFixture f;
  Network n;
  for (const char* s : {"W", "A", "B", "C", "D", "E", "F", "G"}) n.species(s);
  n.water = 1;
  n.eq("A = B", 1.0, -2);
  n.eq("A = C", 2.0);
  n.eq("A = D", 3.0, -3);
  n.raw("A = E", -4, "2 2 3\n1 0.5");
  n.eq("A + B + C + D + E + F = G", 5.0);
  n.kin("W + A = B", 1, -5.3, 0.0, 1.0);
  n.raw("A = 0 B + -1 C", 4, "2 2 3\n3 1.0 2.0 3.0");
  f.deck(n.section5() + n.section6() + "NEXT\n");
  READGENERAL_05_SPECIS(f.m);
  READGENERAL_06_RXNET(f.m);
  EXPECT_EQ(next_line(f), "NEXT");
  auto& s = f.m.state.chem;
  auto& p = *f.m.prepos;
  std::vector<int> inieq, pos;
  for (int j = 1; j <= 5; ++j) inieq.push_back(s.INIEQ(j));
  for (int r = 1; r <= 5; ++r) pos.push_back(s.IRXN(r, 2));
  // INIEQ maps a column to its reaction and IRXN(r, 2) a reaction to its column, so the two lists
  // are inverse: column 1 holds reaction 2, and reaction 2 has position 1.
  EXPECT_EQ(inieq, (std::vector<int>{2, 5, 3, 4, 1}));
  EXPECT_EQ(pos, (std::vector<int>{5, 1, 3, 4, 2}));
  std::vector<double> eqk;
  for (int j = 1; j <= 5; ++j) eqk.push_back(s.EQK(j));
  // The constants are in column order, not deck order. Column 4 is reaction 4 of type -4, which
  // gives its own parameters instead of a constant and so holds 0.
  EXPECT_EQ(eqk, (std::vector<double>{2.0, 5.0, 3.0, 0.0, 1.0}));
  EXPECT_EQ(s.IRXN(4, 1), -4);
  EXPECT_EQ(s.NSPUS(1), 3);
  // These three are running ends of the type groups: type -1 fills columns 1 to 2, type -3 ends at
  // 3 and type -4 at 4, which leaves column 5 to type -2.
  EXPECT_EQ(p.LEQORD, 2);
  EXPECT_EQ(p.LEQEXC, 3);
  EXPECT_EQ(p.LEQUSR, 4);
  EXPECT_EQ(p.AAA(2, 5), -1.0);  // column 5 is reaction 1
  // Water keeps its coefficient in the matrix but not in the rate.
  EXPECT_EQ(p.AAW(1, 6), -1.0);
  // Water is the first reactant of the first kinetic reaction and A the second, so only A enters
  // the forward rate.
  EXPECT_EQ(s.STCRT(1, 1), 0.0);
  EXPECT_EQ(s.STCRT(2, 1), 1.0);
  // INIKR counts over all reactions: the second kinetic one comes after five equilibrium reactions
  // and one kinetic.
  EXPECT_EQ(p.INIKR(2), 7);
  // A user rate law: the sign decides the side, coefficient 0 is a product.
  EXPECT_EQ(s.NSPRT(2), 2);
  // C is species 4 and stands on the product side with -1, so it becomes the second reactant after
  // A, stored with the positive coefficient 1.
  EXPECT_EQ(s.MGSRT(2, 2), 4);
  EXPECT_EQ(s.STCRT(2, 2), 1.0);
  EXPECT_EQ(s.NSPPD(2), 1);
  EXPECT_EQ(s.MGSPD(1, 2), 3);
  EXPECT_EQ(p.NPARM(2), 3);
  const auto l = lines_of(f.printout());
  std::size_t k = 0;
  while (k < l.size() && l[k].rfind(" R No.", 0) != 0) ++k;
  // Without the header k equals l.size(), so this also fails when the table is missing, and it
  // guards the indexing below.
  ASSERT_LT(k + 8, l.size());
  EXPECT_EQ(l[k + 2], "    1    -2     2  -1.00     3   1.00");
  EXPECT_EQ(
      l[k + 6],
      "    5    -1     2  -1.00     3  -1.00     4  -1.00     5  -1.00     6  -1.00     7  -1.00");
  // A row holds six species; reaction 5 has seven, so G continues on a line of its own.
  EXPECT_EQ(l[k + 7], "     8   1.00");
}

// The decks share two species, A and B, so valid species numbers are 1 and 2. The counts vary with
// the case because the type of a reaction is checked against the room left for its kind: the
// second case has a free kinetic place, yet its second equilibrium reaction is refused.
TEST(ReactionSection, Refusals) {
  struct Case {
    std::vector<std::string> reactions;  // deck text of the reactions
    int ngeqr, nokir;
    const char* message;
  } cases[] = {
      {{"1 1 1\n1 1 2\n0\n"},
       1,
       0,
       "type record of reaction 1: reaction type 0 is not a valid type"},
      {{"1 1 1\n1 1 2\n-1\n1.0\n", "1 1 1\n1 1 2\n-1\n1.0\n"},
       1,
       1,
       "type record of reaction 2: equilibrium reaction beyond NGEQR = 1 (type -1)"},
      {{"1 1 1\n1 1 2\n1\n0 0 0\n"}, 1, 0, "kinetic reaction beyond NOKIR = 0 (type 1)"},
      {{"1 1 1\n1 1 3\n-1\n1.0\n"},
       1,
       0,
       "species list of reaction 1: species number = 3 is outside 1 .. 2"},
      {{"1 1 0\n1 1 2\n-1\n1.0\n"}, 1, 0, "species number = 0 is outside 1 .. 2"},
      {{"1 1 1\n1 1 2\n4\n11 1 1 1 1 1 1 1 1 1 1 1\n0\n"},
       0,
       1,
       "species record of reaction 1: NSPLAW = 11 is outside 0 .. 10"},
  };
  for (const auto& c : cases) {
    ChemFixture f;
    std::string deck = "T\n2 " + std::to_string(c.ngeqr) + " " + std::to_string(c.nokir) +
                       "\nT\nA 1 1 0 0 0\nB 1 1 0 0 0\n0\nREACTIONS\n";
    for (const auto& r : c.reactions) deck += r;
    f.deck(deck);
    // Must run first: it reads the reaction counts and leaves the deck at the reactions.
    READGENERAL_05_SPECIS(f.m);
    const Stop st = f.stop_of([&] { READGENERAL_06_RXNET(f.m); });
    const std::string out = f.printout();
    EXPECT_NE(out.find(c.message), std::string::npos) << c.message << "\n" << out;
  }
  // More than 200 species in one reaction: the console message, no echo.
  ChemFixture f;
  f.deck("T\n2 1 0\nT\nA 1 1 0 0 0\nB 1 1 0 0 0\n0\nR\n150\n" + std::string(150 * 4, ' ') + "\n");
  READGENERAL_05_SPECIS(f.m);
  std::string deck = "T\n2 1 0\nT\nA 1 1 0 0 0\nB 1 1 0 0 0\n0\nR\n150";
  // 150 reactants and 60 products make 210, so the limit of 200 is passed only by the two sides
  // together.
  for (int k = 0; k < 150; ++k) deck += " 1 1";
  deck += "\n60";
  for (int k = 0; k < 60; ++k) deck += " 1 2";
  f.deck(deck + "\n-1\n1.0\n");
  READGENERAL_05_SPECIS(f.m);
  const Stop st = f.stop_of([&] { READGENERAL_06_RXNET(f.m); });
  EXPECT_NE(
      f.out.str().find(
          "\n\n *** NUMBER OF SPECIES INVOLVED IN      1TH REACTION IS .GT.    200  :  STOP ***"),
      std::string::npos);
  // On the console once; the reason also for standard error and the error file.
  EXPECT_EQ(st.message(),
            " *** NUMBER OF SPECIES INVOLVED IN      1TH REACTION IS .GT.    200  :  STOP ***");
  EXPECT_FALSE(st.for_console());
  // The row of reaction 1 would begin with its number and type -1; it must not be printed.
  EXPECT_EQ(f.printout().find("    1    -1"), std::string::npos);
}

TEST(ComponentChoiceSection, EchoAndChoice) {
  ChemFixture f;
  Network n;
  n.species("A").species("B").species("C");
  n.eq("A = B", 1.0);
  n.kin("B = C", 1);
  // The same species twice: it is not refused, and the echo lists it on both lines.
  n.suspected = {1, 1};
  f.deck(n.deck() + "NEXT\n");
  READGENERAL_05_SPECIS(f.m);
  READGENERAL_06_RXNET(f.m);
  READGENERAL_07_CM(f.m);
  auto& p = *f.m.prepos;
  EXPECT_EQ(p.IDC(1), 1);
  EXPECT_EQ(p.IDC(2), 0);
  EXPECT_EQ(p.IW(1), 1);
  EXPECT_EQ(p.IW(3), 0);  // only in a kinetic reaction
  EXPECT_EQ(next_line(f), "NEXT");
  const std::string out = f.printout();
  EXPECT_NE(
      out.find("\n COMPLETE DECOMPOSITION:     0\n \n ***** SUSPECTED COMPONENT SPECIES *****\n \n"
               " TOTAL NUMBER OF SUSPECTED COMPONENT SPECIES:    2\n\n"
               "    I    SP NO.              SPECIES NAME        \n " +
               std::string(48, '-') +
               "\n     1        1               A                   \n"
               "     2        1               A                   \n"),
      std::string::npos)
      << out;

  // No suspected species: the empty list still takes its line.  A choice
  // other than 0 or 1 stops after the echo.
  ChemFixture g;
  // With no reactions section 6 has no title or records, so the last T is the title of section 7.
  // The blank line is the empty species list, and 2 is the decomposition choice.
  g.deck("T\n1 0 0\nT\nA 1 1 0 0 0\n0\nT\n0\n\n2\n");
  READGENERAL_05_SPECIS(g.m);
  READGENERAL_06_RXNET(g.m);
  g.stop_of([&] { READGENERAL_07_CM(g.m); });
  const std::string out2 = g.printout();
  EXPECT_NE(out2.find("TOTAL NUMBER OF SUSPECTED COMPONENT SPECIES:    0"), std::string::npos);
  EXPECT_NE(out2.find("decomposition record: IDECOM = 2 is neither 0 nor 1"), std::string::npos);
  // The choice is refused before its own line is echoed. The search is case-sensitive, so the
  // refusal's "decomposition record:" does not match.
  EXPECT_EQ(out2.find("DECOMPOSITION:"), std::string::npos);
}

TEST(SolverNumericsSection, EchoAndActivityBounds) {
  ChemFixture f;
  f.deck(Network::section8());
  READGENERAL_08_ZRX_NUM(f.m);
  const auto& z = f.m.reaction_numerics;
  // Activity is ten to the minus pe or pH, so the bounds swap: the smallest electron activity
  // 1e-15 belongs to the largest pe, 15, and the largest hydrogen activity 1e-2 to the smallest
  // pH, 2.
  EXPECT_DOUBLE_EQ(z.AEMN, 1.0e-15);
  EXPECT_DOUBLE_EQ(z.AHMX, 1.0e-2);
  EXPECT_EQ(z.C, -0.3);
  EXPECT_EQ(f.m.chem_counts.LNH, 2);
  const auto l = lines_of(f.printout());
  ASSERT_EQ(l.size(), 33u);
  EXPECT_EQ(l[2], " ");
  EXPECT_EQ(l[3], "     IONIC STRENGTH USED FOR COMPUTING ACTIVITY COEF.. . 0.000D+00");
  EXPECT_EQ(l[6], "     LOCATION OF E- IN T HE COMPONENT LIST, LNE . . . . . .    0");
  EXPECT_EQ(l[11], "     ABSOLUTE TEMPERATURE. . . . . . . . . . . . . . . . 0.298D+03");
  EXPECT_EQ(l[14], "     EXPECTED MINIMUM PE, PEMN . . . . . . . . . . . . . . -10.0000");
  // The mantissa is printed between 0.1 and 1, so 1e-15 appears as 0.1000D-14.
  EXPECT_EQ(l[18], "     EXPECTED MINIMUM ELECTRON ACTIVITY  . . . . . . . . . 0.1000D-14");
  EXPECT_EQ(l[21], "     EXPECTED MAXIMUM HYDROGEN ACTIVITY  . . . . . . . . . 0.1000D-01");
  EXPECT_EQ(l[32], "     TOTAL NUMBER OF BASIS SWITCHING . . . . . . . . . .  3");
}

TEST(WeightSection, FullNetworkAndSpecialEdition) {
  ChemFixture f;
  auto& s = f.m.state.chem;
  f.m.chem_counts.NOSP = 9;
  // Only species with ISCN1 of 4 take a value from the first weight record: 10.0 goes to species 2
  // and 20.0 to species 5, in species order. The others stay at 0.
  for (int i = 1; i <= 9; ++i) s.ISCN(i, 1) = (i == 2 || i == 5) ? 4 : 1;
  f.m.chem_counts.NOCM = 2;
  s.ISCMI(1) = 3;
  s.ISCMI(2) = 1;
  f.m.chem_counts.water_species = 1;
  f.deck("W\n1.0\n10.0 20.0\n12.5 0.05 0 1 2 3 4 5 6\n9*0.5\n");
  READGENERAL_09_WTMOL(f.m);
  EXPECT_EQ(s.STWP(2), 10.0);
  EXPECT_EQ(s.STWP(5), 20.0);
  EXPECT_EQ(s.STWP(1), 0.0);
  // The place of water in the component list, not its species number: ISCMI(2) is species 1.
  EXPECT_EQ(f.m.chem_counts.LNWAT, 2);
  const auto l = lines_of(f.printout());
  ASSERT_EQ(l.size(), 9u);
  EXPECT_EQ(l[0], " ** MOLECULAR WEIGHT OF CHEMICAL SPECIES **");
  EXPECT_EQ(l[1], "     W1        W2        W3       W4       W5        W6        W7    ");
  // Seven values fit a line, so nine take two. 0.05 lies below 0.1 and switches to exponent form,
  // while 12.5 stays fixed.
  EXPECT_EQ(l[2], " 12.50    0.5000E-01 0.000     1.000     2.000     3.000     4.000    ");
  EXPECT_EQ(l[3], " 5.000     6.000    ");
  EXPECT_EQ(l[5], " *** VISCOSITY FUNCTION COEFFICIENTS ***");

  // With IOPQWM 1 the section starts with the names, one a line, and every species becomes its own
  // component, so NOCM follows NOSP. The quotes keep the blank inside 'A B'.
  ChemFixture g;
  g.m.gen.IOPQWM = 1;
  g.m.chem_counts.NOSP = 3;
  g.deck("N\n'A B'\nC\nD\nW\n1 2 3\n0 0 0\n");
  READGENERAL_09_WTMOL(g.m);
  EXPECT_EQ(g.m.chem_counts.NOCM, 3);
  EXPECT_EQ(g.m.state.chem.SPECN(1), "A B");
  EXPECT_EQ(g.m.state.chem.INDTC(3), 1);
  EXPECT_EQ(g.m.state.chem.ISCMI(3), 3);
}

}  // namespace
}  // namespace qwm::testing
