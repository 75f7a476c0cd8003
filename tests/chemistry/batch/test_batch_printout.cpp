// The detailed chemistry printout of a node.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "batch_fixture.hpp"
#include "test_support.hpp"

namespace qwm::testing {
namespace {

// Components H+ and CO3-2, product HCO3-, kinetic species KS, one
// elementary reaction.
struct PrintNetwork : BatchModel {
  TempDir dir;
  explicit PrintNetwork(int nsp = 12) : BatchModel(nsp) {
    auto& counts = m.chem_counts;
    counts.NOSP = 4;
    counts.NOCM = 2;
    counts.NOEQR = 1;
    counts.NOKIR = 1;
    counts.equilibrium_species = 1;
    counts.kinetic_species = 1;
    species(1, 1, 1, 1, 1.0);
    species(2, 1, 1, 2, -2.0);
    species(3, 1, 3, 1, -1.0);
    species(4, 1, 2, 1, 0.0);
    finish_roles();
    const char* names[] = {"H+", "CO3-2", "HCO3-", "KS"};
    for (int i = 1; i <= 4; ++i) {
      s().SPECN(i) = names[i - 1];
      s().GAMA(i) = 1.0;
    }
    s().GAMA(3) = 0.9;
    // Slightly different from EKMQR, 10.33 against 10.28 as logarithms, so the printout shows
    // which constant goes into which field.
    law(1, {1, 2}, {1.0, 1.0}, std::pow(10.0, 10.33));
    s().EKMQR(1) = std::pow(10.0, 10.28);
    s().CN(1) = 1e-7;
    s().CN(3) = 2e-3;
    s().CN(4) = 0.5;
    s().TOTAC(2) = 2.5e-3;
    s().TOTDC(2) = 2.5e-3;
    s().KRTYP(1) = 1;
    s().BBK(1) = s().BKMKR(1) = 1e-2;
    s().FFK(1) = s().FKMKR(1) = 1e2;
    m.fid.IUNIT_PRINT = 7;
    m.io.units.open(7, dir / "print.out", true);
  }
  // Opens the unit afresh so that the returned text holds this call's output only. The check that
  // PSIB comes before PSIO after a second print depends on it. The 3 and 86400.0 appear as ITM and
  // TIME in the header.
  std::string print(int level) {
    auto& x = s();
    const NodePrint p{x.TOTAC, x.TOTDC, x.TOTNA, x.TOTPC, x.TOTSC, x.CN,  x.GAMA,
                      x.RATE,  x.EKMQR, x.EKQ,   x.BBK,   x.BKMKR, x.FFK, x.FKMKR};
    m.io.units.open(7, dir / "print.out", true);
    LPOUT(m, p, level, 3, 86400.0);
    m.io.units.close(7);
    return read_file(dir / "print.out");
  }
};

// Matches whole lines only, so a wrong indent or trailing text fails. The very first line of the
// text can never match, as no newline precedes it.
bool has_line(const std::string& text, const std::string& line) {
  return text.find("\n" + line + "\n") != std::string::npos;
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// Levels add up: 1 prints the totals, 2 adds the component species, 3 the products, kinetic
// species and rate constants, 4 the logarithms. Level -1 prints as much as 4.
TEST(NodePrintout, BlocksByLevel) {
  const std::string totals =
      "   2 CO3-2       2.5000E-03  2.5000E-03  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00";
  // CN(2) is zero here, and the last field shows -38 in place of its logarithm.
  const std::string species =
      "   2 CO3-2                 0.0000E+00 -2.  0.1000E+01  0.0000E+00 -0.3800E+02";
  const std::string product = "   3 HCO3-                0.200E-02 0.900E+00 0.000E+00 -1.  10.28";
  // CLOG is log10 of 2e-3, and LOGK comes from EKQ, not from the EKMQR shown on the row above.
  const std::string product_log = "     CLOG =   -2.6990, LOGK = 10.33    SC =  1.  1.";
  const std::string kinetic = "   4 KS                   0.500E+00 0.100E+01 0.000E+00  0.";
  const std::string kinetic_log = "     CLOG = -0.3010";
  const std::string rates1 = " IRXN =  1,  LOG KB =  -2.00,  LOG KBM =  -2.00";
  const std::string rates2 = "             LOG KF =   2.00,  LOG KFM =   2.00";
  struct Case {
    int level;
    bool totals, species, product, logs;
  } cases[] = {{1, true, false, false, false},
               {2, true, true, false, false},
               {3, true, true, true, false},
               {4, true, true, true, true},
               {-1, true, true, true, true}};
  for (const auto& c : cases) {
    PrintNetwork n;
    const std::string t = n.print(c.level);
    EXPECT_EQ(has_line(t, totals), c.totals) << c.level << "\n" << t;
    EXPECT_EQ(has_line(t, species), c.species) << c.level << "\n" << t;
    EXPECT_EQ(has_line(t, product), c.product) << c.level << "\n" << t;
    EXPECT_EQ(has_line(t, kinetic), c.product) << c.level;
    EXPECT_EQ(has_line(t, rates1) && has_line(t, rates2), c.product) << c.level;
    EXPECT_EQ(has_line(t, product_log), c.logs) << c.level;
    EXPECT_EQ(has_line(t, kinetic_log), c.logs) << c.level;
  }
  PrintNetwork n;
  // Level 0 writes nothing, not even a header.
  EXPECT_EQ(n.print(0), "");
  const std::string head = n.print(1);
  const std::string top =
      " \n     *** COMPONENT OUTPUT AT ITM =   3 TIME =  8.6400E+04 ***\n\n\n"
      "   J COMPONENT     TOTAC        TOTDC      TOTAIR       TOTPC      TOTSC        XLOG   \n"
      " --- ---------   ----------  ----------  ----------   ---------  ---------   ----------\n"
      "\n";
  EXPECT_EQ(head.substr(0, top.size()), top);
}

// Eight coefficients fit on the CLOG line and the remaining three go on a line of their own. A
// zero concentration prints INFINITY instead of a number.
TEST(NodePrintout, ZeroConcentrationsAndLongLaws) {
  PrintNetwork n;
  auto& s = n.s();
  s.CN(3) = 0.0;
  s.CN(4) = 0.0;
  std::vector<int> sp;
  std::vector<double> a;
  // Repeats one species eleven times. Only the number of coefficients and their values matter to
  // the printout.
  for (int k = 1; k <= 11; ++k) {
    sp.push_back(1);
    a.push_back(k);
  }
  n.law(1, sp, a, 1e3);
  // Set back so that the first print has a finite CLOG for the product. It returns to zero before
  // the second.
  s.CN(3) = 2e-3;
  std::string t = n.print(4);
  EXPECT_TRUE(
      has_line(t, "     CLOG =   -2.6990, LOGK =  3.00    SC =  1.  2.  3.  4.  5.  6.  7.  8."));
  EXPECT_TRUE(has_line(t, "  9. 10. 11."));
  s.CN(3) = 0.0;
  t = n.print(4);
  // The product and kinetic lines differ only in their indent, so the whole-line match is what
  // tells them apart.
  EXPECT_TRUE(has_line(t, "     CLOG = INFINITY")) << t;
  EXPECT_TRUE(has_line(t, "       CLOG = INFINITY")) << t;
}

// A constant of 0 (an irreversible reaction, or one a temperature
// correction took below the smallest number) has no logarithm: its field
// shows asterisks, never an infinite number.
TEST(NodePrintout, ConstantsOfZeroShowAsterisks) {
  // One constant of each pair of rates stays nonzero, which shows that a zero spoils only its own
  // field. The asterisks fill the field, so the columns keep their places.
  PrintNetwork n;
  auto& s = n.s();
  s.BBK(1) = 0.0;
  s.FKMKR(1) = 0.0;
  s.EKMQR(1) = 0.0;
  s.EKQ(1) = 0.0;
  const std::string t = n.print(4);
  EXPECT_TRUE(has_line(t, " IRXN =  1,  LOG KB =*******,  LOG KBM =  -2.00")) << t;
  EXPECT_TRUE(has_line(t, "             LOG KF =   2.00,  LOG KFM =*******")) << t;
  EXPECT_TRUE(has_line(t, "   3 HCO3-                0.200E-02 0.900E+00 0.000E+00 -1.*******"))
      << t;
  EXPECT_TRUE(has_line(t, "     CLOG =   -2.6990, LOGK =******    SC =  1.  1.")) << t;
  // The search is case sensitive and covers the whole text, so a non-finite number in any other
  // field would fail as well.
  for (const char* word : {"Inf", "inf", "NaN", "nan"})
    EXPECT_EQ(t.find(word), std::string::npos) << word;
}

// Species 4 moves from the kinetic to the user-law species, reached through ISEQSI. It must print
// without a constant: reading row 2 of the law tables would give asterisks from the zeros placed
// there. Its CLOG field is also wider than that of a kinetic species.
TEST(NodePrintout, UserMassActionRowHasNoLawOfItsOwn) {
  PrintNetwork n;
  n.m.chem_counts.user_law_species = 1;
  n.m.chem_counts.kinetic_species = 0;
  n.m.chem_counts.NOEQR = 2;
  n.s().ISEQSI(1) = 4;
  n.s().EKMQR(2) = n.s().EKQ(2) = 0.0;  // a row that does not exist for it
  const std::string t = n.print(4);
  EXPECT_TRUE(has_line(t, "   4 KS                   0.500E+00 0.100E+01 0.000E+00  0.")) << t;
  EXPECT_TRUE(has_line(t, "     CLOG =   -0.3010")) << t;
}

TEST(NodePrintout, HeadersRepeat) {
  {
    PrintNetwork n(130);
    n.m.chem_counts.NOCM = 120;
    n.m.chem_counts.NOSP = 120;
    for (int i = 1; i <= 120; ++i) {
      // Makes each of the 120 species the basis of its own component, so both tables have 120
      // rows. With 50 rows under each header that makes three headers, over 50, 50 and 20 rows.
      n.s().ISCMI(i) = i;
      std::string name = "S";
      name += std::to_string(i);
      n.s().SPECN(i) = name;
    }
    const std::string t = n.print(2);
    EXPECT_EQ(count(t, "*** COMPONENT OUTPUT AT ITM ="), 3);
    EXPECT_EQ(count(t, "**** COMPONENT SPECIES OUTPUT"), 3);
    // The first header's text starts at offset 7, so a search from 10 finds the second one.
    const auto second = t.find("*** COMPONENT OUTPUT AT ITM =", 10);
    EXPECT_LT(t.find("\n  50 S50 "), second);
    EXPECT_LT(second, t.find("\n  51 S51 "));
  }
  // The same 20 products need one header at level 3 but two at level 4, where each also prints its
  // CLOG line and fills the page sooner.
  for (int level : {3, 4}) {
    PrintNetwork n(24);
    n.m.chem_counts.NOSP = 22;
    n.m.chem_counts.NOEQR = 20;
    n.m.chem_counts.equilibrium_species = 20;
    n.m.chem_counts.kinetic_species = 0;
    for (int i = 1; i <= 20; ++i) {
      // All 20 products point to species 2, since only the number of rows matters here.
      n.s().ISEQVI(i) = 2;
      n.s().EKMQR(i) = n.s().EKQ(i) = 1.0;
    }
    const std::string t = n.print(level);
    EXPECT_EQ(count(t, "**** PRODUCT SPECIES OUTPUT"), level == 3 ? 1 : 2) << level;
  }
}

TEST(NodePrintout, SurfacePotentials) {
  PrintNetwork n;
  n.m.chem_counts.adsorption_model = 1;
  n.m.chem_counts.adsorbent_count = 1;
  n.m.chem_counts.TEMPK = 298.15;
  n.s().LNOA(1) = 2;
  n.s().CAP1A(1) = 2.0;
  // The potential is -RT/F times ln CN, and RT/F is about 0.025693 V at 298.15 K. A logarithm of
  // -1 gives PSIO = 0.025693, and SIGO = 2.0 * PSIO = 0.051385.
  n.s().CN(2) = std::exp(-1.0);
  std::string t = n.print(1);
  EXPECT_TRUE(has_line(t, "     ** PSIO =  2.5693E-02     SIGO =  5.1385E-02")) << t;
  // the triple layer adds the b-plane lines after its component
  n.m.chem_counts.adsorption_model = 2;
  n.s().LNBA(1) = 1;
  // A logarithm of -2 gives PSIB = 0.051385. Then SIGO = 2.0 * (0.025693 - 0.051385) = -0.051385,
  // SIGD = 1.0 * (0.01 - 0.051385) = -0.041385, and SIGB balances the two at 0.092770.
  n.s().CN(1) = std::exp(-2.0);
  n.s().CAP2A(1) = 1.0;
  n.s().PSIDA(1) = 0.01;
  // With this value TSIGD comes out equal to SIGD.
  n.s().SREAA(1) = 96484.5546;
  t = n.print(1);
  EXPECT_TRUE(has_line(t, "     ** PSIB =  5.1385E-02     PSID =  1.0000E-02")) << t;
  EXPECT_TRUE(has_line(t, "     ** SIGB =  9.2770E-02     SIGD = -4.1385E-02")) << t;
  EXPECT_TRUE(has_line(t, "               TSIGD = -4.1385E-02")) << t;
  EXPECT_TRUE(has_line(t, "     ** PSIO =  2.5693E-02     SIGO = -5.1385E-02")) << t;
  EXPECT_LT(t.find("** PSIB"), t.find("** PSIO"));  // H+ carries the b-plane here
}

}  // namespace
}  // namespace qwm::testing
