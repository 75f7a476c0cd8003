// The geomechanics deck: header, material table, options and the four
// boundary-condition sections, their echo and their refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "mech_fixture.hpp"
#include "setup/state/mech.hpp"
#include "setup/state/mesh.hpp"

namespace qwm::test_mech_deck {
namespace {

using testing::deck_head;
using testing::MechFixture;
using testing::no_conditions;
using testing::stop_of;

// The deck must already be set, and the read is expected to end in a stop whose text is returned.
std::string message_of(MechFixture& f) {
  return stop_of([&] { f.read_all(); }).message();
}

// Whole lines are compared, so leading and trailing blanks count.
int count_of(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

// Returns -1 when the line is missing. Callers that look at the lines after it must check for that
// first, or they would index from the wrong place.
int index_of(const std::vector<std::string>& lines, const std::string& text, int from = 0) {
  for (int i = from; i < static_cast<int>(lines.size()); ++i)
    if (lines[i] == text) return i;
  return -1;
}

// Both limits are themselves refused: 0.5 and -1.0 stop the read, while 0.4999 and -0.9999 pass.
TEST(MechDeck, PoissonRatioBounds) {
  struct Case {
    const char* nu;
    bool refused;
  } cases[] = {{"0.5", true},   {"-1.0", true}, {"0.4999", false}, {"-0.9999", false},
               {"-0.3", false}, {"0.7", true},  {"-1.5", true}};
  for (const auto& c : cases) {
    MechFixture f;
    f.strip(1);
    f.deck(deck_head(std::string("9\n1.0E7 ") + c.nu + " 0 0.3 2650\n0 0 0 0\n") + no_conditions());
    if (c.refused) {
      // The second line names the value and where it was read.
      const std::string msg = message_of(f);
      // The message has more than one line, so the first is cut out and compared in full. The rest
      // is only searched, since it goes on to name the deck.
      EXPECT_EQ(msg.substr(0, msg.find('\n')),
                " ERROR: POISSON'S RATIO for isotropic materials should be < 0.5 and > -1")
          << c.nu;
      EXPECT_NE(msg.find("\n Poisson's ratio (column 2) ="), std::string::npos) << msg;
      EXPECT_NE(msg.find(", PROPG (MATERIAL SECTION, material record 1) of geomechanics deck "),
                std::string::npos)
          << msg;
    } else {
      EXPECT_NO_THROW(f.read_all()) << c.nu;
    }
  }
}

// The options record here is unreadable and would cause a read error if it were reached. Getting
// the Poisson message instead shows that the materials are checked before the options are read.
TEST(MechDeck, SecondMaterialRefusedLeavesOptionsUnread) {
  MechFixture f;
  f.m.opt.NMAT = 2;
  f.strip(1);
  f.deck(deck_head("9\n1e7 0.3 0 0 0 0 0 0 0\n2e7 0.5 0 0 0 0 0 0 0\n", "not an options record\n"));
  EXPECT_EQ(message_of(f),
            " ERROR: POISSON'S RATIO for isotropic materials should be < 0.5 and > -1\n"
            " Poisson's ratio (column 2) =  5.00000E-01, PROPG (MATERIAL SECTION, material "
            "record 2) of geomechanics deck gm.inp");
  // Both materials are echoed before the refusal, so the printout shows the offending record. Nine
  // properties print as a line of five and a line of four.
  const std::string expected =
      " GRAVITY CONSTANT =    9.8100000000000005     \n"
      " *** MATERIAL PROPERTIES *** \n"
      "     NUMBER OF DIFFERENT MATERIALS, NMAT. . . . . . . ..    2\n"
      "     NUMBER OF MATERIAL PROPERTIES PER MATERIAL, NMPPMG.    9\n"
      "\n"
      "   1.0000D+07  3.0000D-01  0.0000D+00  0.0000D+00  0.0000D+00\n"
      "   0.0000D+00  0.0000D+00  0.0000D+00  0.0000D+00\n"
      "   2.0000D+07  5.0000D-01  0.0000D+00  0.0000D+00  0.0000D+00\n"
      "   0.0000D+00  0.0000D+00  0.0000D+00  0.0000D+00\n"
      " \n"
      " ERROR:POISSON'S RATIO for isotropic materials should be < 0.5 and > -1: STOP\n"
      "\n";
  EXPECT_EQ(f.printout(), expected);
}

// A record takes as many lines as its values need, and commas or an empty line between values do
// no harm. Whatever follows the ninth value on its line is dropped, so the options record starts
// on a fresh line.
TEST(MechDeck, MaterialRecordsSpanLinesAndDropTheRest) {
  // Column 4, the porosity, is a fraction.
  const char* forms[] = {"9\n1 0.1 3 0.4 5\n6 7 8 9\n", "9\n1 0.1 3 0.4 5 6 7 8 9 10 11\n",
                         "9\n1,0.1,3\n\n0.4 5 6 7 8 9 99 99\n"};
  for (const char* form : forms) {
    MechFixture f;
    f.strip(1);
    f.deck(deck_head(form) + no_conditions());
    f.read_all();
    // Each value equals its column number, so a shift by one would show. Columns 2 and 4 differ
    // because the Poisson ratio and the porosity must stay in range.
    for (int j = 1; j <= 9; ++j)
      EXPECT_EQ(f.m.state.mech.PROPG(1, j), j == 2 ? 0.1 : j == 4 ? 0.4 : double(j)) << form << j;
    // Column 10 stays 0 even in the forms that give more than nine values, so the surplus is not
    // stored.
    EXPECT_EQ(f.m.state.mech.PROPG(1, 10), 0.0);
  }
}

// Twelve values print as five, five and two. The last line starts with two blanks where the first
// two lines start with three.
TEST(MechDeck, TwelvePropertiesEchoThreeLines) {
  MechFixture f;
  f.strip(1);
  f.deck(deck_head("12\n1 0.2 3 0.4 5 6 7 8 9 10 11 12\n") + no_conditions());
  f.read_all();
  const auto l = f.printout_lines();
  const int at = index_of(l, "   1.0000D+00  2.0000D-01  3.0000D+00  4.0000D-01  5.0000D+00");
  ASSERT_GE(at, 0);
  EXPECT_EQ(l[at + 1], "   6.0000D+00  7.0000D+00  8.0000D+00  9.0000D+00  1.0000D+01");
  EXPECT_EQ(l[at + 2], "  1.1000D+01  1.2000D+01");
  EXPECT_EQ(l[at + 3], " ");
  EXPECT_EQ(l[at + 4], " INTEGRATION QUADRATURE INDICATOR, IQUARG . . ..........   22");
}

TEST(MechDeck, NoMaterialsAndOptionsEcho) {
  MechFixture f;
  f.m.opt.NMAT = 0;
  f.m.addon.grav.GRAV = 1.0;  // the general deck's value gives way
  f.strip(1);
  // With NMAT = 0 no material record follows the property count, so the options section comes
  // directly after the 9.
  f.deck("G\n9.5\nM\n9\nOPTIONS\n12 0 7 1\n" + no_conditions());
  f.read_all();
  EXPECT_EQ(f.m.addon.grav.GRAV, 9.5);
  const auto& mc = f.m.addon.mech;
  EXPECT_EQ(mc.IQUARG, 12);
  EXPECT_EQ(mc.NPITERG, 0);  // the band solver needs no iterations
  EXPECT_EQ(mc.IPNTGG, 7);   // left for the solve to refuse
  EXPECT_EQ(mc.IGRAV, 1);
  const auto l = f.printout_lines();
  const int at = index_of(l, "     NUMBER OF MATERIAL PROPERTIES PER MATERIAL, NMPPMG.    9");
  ASSERT_GE(at, 0);
  EXPECT_EQ(l[at - 1], "     NUMBER OF DIFFERENT MATERIALS, NMAT. . . . . . . ..    0");
  const std::vector<std::string> options = {
      "",
      " ",
      " INTEGRATION QUADRATURE INDICATOR, IQUARG . . ..........   12",
      " NO. OF ITERATIONS FOR SOLVING MATRIX EQ, NPITERG. . . .    0",
      " MATRIX SOLVER INDICATOR FOR GMECH_LINR, IPNTGG. . . . .    7",
      " GRAVITY TERM CONTROL, IGRAV . . . . . . . . . . . . . .    1",
      "",
      "*"};
  // The options must start right after the property count, which shows that no material line is
  // printed in between.
  EXPECT_EQ(std::vector<std::string>(l.begin() + at + 1, l.begin() + at + 9), options);
}

// The strip has only 4 nodes, but the array is sized for MAXNP nodes and must be cleared over its
// whole length, not just for the nodes in use.
TEST(MechDeck, DisplacementsZeroedToMaxNodes) {
  MechFixture f;
  f.strip(1);
  f.m.state.mech.DSPLMT.fill(3.0);
  f.deck(deck_head() + no_conditions());
  f.read_all();
  for (double v : f.m.state.mech.DSPLMT) ASSERT_EQ(v, 0.0);
  EXPECT_EQ(f.m.state.mech.DSPLMT.size(), 2 * f.m.maxima.MAXNP);
}

// Each value is refused with its name and its limits. The iteration count matters only for the
// iterative solvers: 0 is refused with solver 3 and -2 with solver 4, although 0 passes with
// solver 7 in the options test above.
TEST(MechDeck, HeaderRefusals) {
  struct Case {
    std::string deck;
    std::string message_part;
  } cases[] = {
      {deck_head("8\n1 0.2 3 4 5 6 7 8\n"), "NMPPMG = 8 is outside 9 .. MXMATG = 12"},
      {deck_head("13\n"), "NMPPMG = 13 is outside 9 .. MXMATG = 12"},
      {deck_head("9\n1 0.2 3 0.4 5 6 7 8 9\n", "10 100 1 0\n"), "IQUARG = 10 is none of"},
      {deck_head("9\n1 0.2 3 0.4 5 6 7 8 9\n", "21 0 3 0\n"),
       "NPITERG = 0 is below 1 for the iterative solver IPNTGG = 3"},
      {deck_head("9\n1 0.2 3 0.4 5 6 7 8 9\n", "21 -2 4 0\n"), "NPITERG = -2"},
  };
  for (const auto& c : cases) {
    MechFixture f;
    f.strip(1);
    f.deck(c.deck + no_conditions());
    const std::string msg = message_of(f);
    EXPECT_NE(msg.find(" ERROR! geomechanics deck gm.inp, "), std::string::npos) << msg;
    EXPECT_NE(msg.find(c.message_part), std::string::npos) << msg;
    // The same line closes the printout.
    EXPECT_EQ(f.printout_lines().back(), msg);
  }
  {
    // NMAT is not a deck value but is set beforehand, and it must fit the rows of the property
    // table.
    MechFixture f;
    f.m.opt.NMAT = 4;
    f.strip(1);
    f.deck(deck_head() + no_conditions());
    EXPECT_NE(message_of(f).find("NMAT = 4 is outside 0 .. MXMAT = 3 (rows of PROPG)"),
              std::string::npos);
  }
}

// An empty deck would give an end-of-file error if it were read, so the CYLIND message shows that
// this check comes first. The same text goes to the printout.
TEST(MechDeck, AxisymmetricMeshRefusedFirst) {
  MechFixture f;
  f.strip(1);
  f.m.tilt.CYLIND = 2.0;
  f.deck("");  // nothing of the deck is read
  const std::string msg = message_of(f);
  EXPECT_EQ(msg,
            " ERROR! LINEAR ELASTIC GMECH NEEDS A PLANE SECTION, CYLIND=   2.0000000000000000     "
            "\n MESH FILE mesh.dat");
  EXPECT_EQ(f.printout(), msg + "\n");
}

// A read failure must name the variable, its section and the record. The four cases are a deck
// that ends before the gravity value, a letter in a material record, a letter in a profile, and a
// count record that ends after two of its values.
TEST(MechDeck, ReadErrorsNameTheDeckAndRecord) {
  struct Case {
    std::string deck;
    std::string item;
  } cases[] = {
      {"G\n", "GRAV (GRAVITY SECTION, gravity record): end of file"},
      {deck_head("9\n1 0.2 3 x 5 6 7 8 9\n"), "PROPG (MATERIAL SECTION, material record 1)"},
      {deck_head() + "XD\n1 1 2\n0 0 1 y\n", "value (X-DIRICHLET SECTION, profile record 1)"},
      {deck_head() + "XD\n0 0 0\nZD\n0 0 0\nXN\n1 2\n", "NNPRG (X-NEUMANN SECTION, count record)"},
  };
  for (const auto& c : cases) {
    MechFixture f;
    f.strip(1);
    f.deck(c.deck);
    Stop s = stop_of([&] { f.read_all(); });
    EXPECT_EQ(s.code(), kExitReadError);
    // The closing quote is part of the search, so the quoted deck name must end in gm.inp.
    EXPECT_NE(s.message().find("gm.inp\""), std::string::npos) << s.message();
    EXPECT_NE(s.message().find(", item " + c.item), std::string::npos) << s.message();
  }
}

// ------------------------------------------------------ boundary sections

TEST(MechBoundaryDeck, SectionsEndingAfterTheirCounts) {
  MechFixture f;
  f.strip(2);
  // x: no nodes but three profiles; z: two profiles of no points; x
  // Neumann: no sides but nodes and profiles; z Neumann: a negative count.
  f.deck("XD\n0 3 2\nZD\n1 2 0\nline of profile 1 is passed over\nso is profile 2\n4\n1 0 1 2 0\n"
         "0 0 0 0 0\nXN\n0 5 2 4\nZN\n-1 0 0 0\n");
  f.read_bc();
  const auto& mc = f.m.addon.mech;
  EXPECT_EQ(mc.NDNPG[0], 0);
  EXPECT_EQ(mc.NDPRG[0], 3);
  EXPECT_EQ(mc.dirichlet_read[0], 0);
  EXPECT_EQ(mc.dirichlet_read[1], 1);
  EXPECT_EQ(f.m.state.mech.NPDBG(1, 2), 4);
  // The node record gives entry 1 profile 2, so an empty profile can still be referred to.
  EXPECT_EQ(f.m.state.mech.IDTYPG(1, 2), 2);
  EXPECT_EQ(mc.NNNPG[0], 5);
  EXPECT_EQ(mc.NNPRG[0], 2);
  EXPECT_EQ(mc.neumann_read[0], 0);
  EXPECT_EQ(mc.NNESG[1], -1);
  EXPECT_EQ(mc.neumann_read[1], 0);
  const auto l = f.printout_lines();
  // Each empty profile prints one line holding a blank.
  const int p1 = index_of(l, "     PROFILE NO. 1");
  ASSERT_GE(p1, 0);
  // A profile takes five lines here: its title, two heading lines, the blank value line and a
  // star. The blank of profile 2 is therefore five lines after that of profile 1, at p1 + 8.
  EXPECT_EQ(l[p1 + 3], " ");
  EXPECT_EQ(l[p1 + 8], " ");
  // The x section is its count block alone.
  const std::vector<std::string> block = {
      "*",
      "     **** DIRICHLET BOUNDARY CONDITIONS OF UX****",
      "     NO. OF DIRICHLET NODES, NDNP . . . . . . . . . . .        0",
      "     NO. OF DIRICHLET PROFILES, NDPR  . . . . . . . . .        3",
      "     NO. OF DATA POINTS ON DIRICHLET PROFILES, NDDP . .        2",
      "",
      "",
      "*",
      "     **** DIRICHLET BOUNDARY CONDITIONS OF UZ****"};
  // The printout starts with this block because read_bc() is called without the rest of the deck.
  EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + 9), block);
  const std::vector<std::string> neumann = {
      "*",
      "     **** X-NEUMANN BOUNDARY CONDITIONS ****",
      "     NO. OF NEUMANN ELEMENT SIDES, NNES . . . . . . . .        0",
      "     NO. OF NEUMANN NODAL POINTS, NNNP  . . . . . . . .        5",
      "     NO. OF NEUMANN FORCE PROFILES, NNPR . . . . . . . .        2",
      "     NO. OF DATA POINTS ON NEUMANN FORCE PROFILES, NNDP.        4",
      "",
      ""};
  const int xn = index_of(l, "     **** X-NEUMANN BOUNDARY CONDITIONS ****");
  ASSERT_GE(xn, 1);
  EXPECT_EQ(std::vector<std::string>(l.begin() + xn - 1, l.begin() + xn + 7), neumann);
  // Label lengths: 51 and 52 characters before the I8 value.
  EXPECT_EQ(l[xn + 1].size(), 5u + 51u + 8u);
  EXPECT_EQ(l[xn + 3].size(), 5u + 52u + 8u);
}

// Sizes are chosen to cross the page limit of 50 lines in the node table and the computed side
// table, and to overflow the two-digit profile number.
TEST(MechBoundaryDeck, ProfileEchoAndLongTables) {
  MechFixture f;
  f.strip(80);  // 162 nodes, bottom 1 .. 81
  std::string d = "XD\n151 100 7\n";
  for (int p = 1; p <= 100; ++p) {
    // Profile p has times 0 to 6 and values 10 p + j, so point 7 of profile 100 is 1007 at time 6.
    // A mix-up of point and profile would show in the value.
    for (int j = 1; j <= 7; ++j)
      d += std::to_string(j - 1) + " " + std::to_string(p * 10 + j) + " ";
    d += "\n";
  }
  // The node list is broken after every twentieth number, so it must be read across lines. The
  // record after it gives entry 1 and 150 more entries profile 100, with no profile step.
  for (int i = 1; i <= 151; ++i) d += std::to_string(i) + (i % 20 == 0 ? "\n" : " ");
  d += "\n1 150 1 100 0\n0 0 0 0 0\nZD\n0 0 0\nXN\n0 0 0 0\n";
  // The 52 bottom nodes bound 51 sides. The side record generates side 1 and 50 more, moving on by
  // one element and one node position each time, so side 51 is element 51 with nodes 51 and 52.
  d += "ZN\n51 52 1 2\n0 -5 1 -5\n";
  for (int i = 1; i <= 52; ++i) d += std::to_string(i) + " ";
  d += "\n1 51 1 1 0\n0 0 0 0 0\n1 50 1 1 2 1 1 1 1\n0 0 0 0 0 0 0 0 0\n";
  f.deck(d);
  f.read_bc();
  EXPECT_EQ(f.m.state.mech.THDBG(7, 100, 1), 6.0);
  EXPECT_EQ(f.m.state.mech.HDBGG(7, 100, 1), 1007.0);
  const auto l = f.printout_lines();

  // A seven-point profile: three, three and one pair, only the first line
  // led by a blank.
  const int p1 = index_of(l, "     PROFILE NO. 1");
  ASSERT_GE(p1, 0);
  EXPECT_EQ(l[p1 + 1], "    TIME       HEAD       TIME       HEAD       TIME       HEAD   ");
  EXPECT_EQ(l[p1 + 2], "    ----       ----       ----       ----       ----       ----   ");
  EXPECT_EQ(l[p1 + 3], "   0.000D+00  1.100D+01  1.000D+00  1.200D+01  2.000D+00  1.300D+01");
  EXPECT_EQ(l[p1 + 4], "  3.000D+00  1.400D+01  4.000D+00  1.500D+01  5.000D+00  1.600D+01");
  EXPECT_EQ(l[p1 + 5], "  6.000D+00  1.700D+01");
  EXPECT_EQ(l[p1 + 6], "*");
  // Profile 100 does not fit in two digits and prints as asterisks.
  EXPECT_GE(index_of(l, "     PROFILE NO.**"), 0);

  // 151 nodes: 51 lines, the header before lines 1 and 51.
  const std::string title = "          ***DIRICHLET GLOBAL NODAL NUMBER AND PROFILE TYPES***";
  EXPECT_EQ(count_of(l, title), 2);
  const int h1 = index_of(l, title), h2 = index_of(l, title, h1 + 1);
  // A title is followed by 2 more header lines, 50 table lines and 2 separating lines, which puts
  // the next title 55 lines further on. The 151st node is left alone on the second page.
  EXPECT_EQ(h2 - h1, 5 + 50);
  EXPECT_EQ(l[h1 + 2], "     " + std::string("       I    NPDB    DTYP     ") +
                           "       I    NPDB    DTYP     " + "       I    NPDB    DTYP     ");
  EXPECT_EQ(l[h1 + 3],
            "            1       1     100            2       2     100            3       3     "
            "100");
  EXPECT_EQ(l[h2 + 2].substr(0, 29), "     " + std::string("       I    NPDB    DTYP"));
  EXPECT_EQ(l[h2 + 3], "          151     151     100");

  // 51 sides: a side table of 17 lines under one header, a computed table of
  // 51 lines with a second header before side 51.
  const std::string side_title = "          ***NEUMANN ELEMENT SIDE DATA***";
  const std::string comp_title = "          *** COMPUTED NEUMANN ELEMENT SIDES ***";
  EXPECT_EQ(count_of(l, side_title), 1);
  EXPECT_EQ(count_of(l, comp_title), 2);
  const int s1 = index_of(l, side_title), c1 = index_of(l, comp_title);
  // At three sides a line, 51 sides need 17 lines, so this table stays on one page. The computed
  // table has one line per side and needs a second page.
  EXPECT_EQ(c1 - s1, 3 + 17 + 2);
  EXPECT_EQ(l[s1 + 2], "     "
                       "       MP     M      CNP1     CNP2       MP     M      CNP1     CNP2"
                       "       MP     M      CNP1     CNP2");
  EXPECT_EQ(l[s1 + 3],
            "            1       1       1       2         2       2       2       3         3"
            "       3       3       4");
  const int c2 = index_of(l, comp_title, c1 + 1);
  EXPECT_EQ(c2 - c1, 5 + 50);
  EXPECT_EQ(l[c1 + 2],
            "           MP       M    CNP1    CNP2 L1 L2    DL(MP)   DCOSXN(MP) DCOSZM(MP)");
  // The side has length 1, and its direction cosines 0 and -1 point out of the mesh, downwards
  // from the bottom.
  EXPECT_EQ(l[c2 + 3],
            "           51      51      51      52  1  2  0.100D+01  0.000D+00 -0.100D+01");
  EXPECT_EQ(l.back(),
            "           51      51      51      52  1  2  0.100D+01  0.000D+00 -0.100D+01");
}

// The first record makes side 1 and 4 more, from element 7 with positions 1 and 2, all stepping by
// one. The second has a count of -1 and generates nothing, so its element number 99 is not refused
// although the strip has 12 elements.
TEST(MechBoundaryDeck, SideGenerationRecords) {
  MechFixture f;
  f.strip(12);  // bottom side of element e: nodes e, e + 1
  f.deck("XD\n0 0 0\nZD\n0 0 0\nXN\n5 6 1 1\n0 1\n7 8 9 10 11 12\n1 5 1 1 0\n0 0 0 0 0\n"
         "1 4 7 1 2 1 1 1 1\n3 -1 99 99 99 0 0 0 0\n0 0 0 0 0 0 0 0 0\nZN\n0 0 0 0\n");
  f.read_bc();
  const auto& mech = f.m.state.mech;
  for (int s = 1; s <= 5; ++s) {
    // Entries 1 and 2 of ISNG are positions in the node list, not node numbers: side 1 has
    // positions 1 and 2, which are nodes 7 and 8. Entries 3 and 4 are the corner numbers within
    // the element, which are 1 and 2 for every bottom side.
    EXPECT_EQ(mech.MNESG(s, 1), 6 + s);
    EXPECT_EQ(mech.ISNG(1, s, 1), s);
    EXPECT_EQ(mech.ISNG(2, s, 1), s + 1);
    EXPECT_EQ(mech.ISNG(3, s, 1), 1);
    EXPECT_EQ(mech.ISNG(4, s, 1), 2);
    EXPECT_EQ(mech.DCSLNG(3, s, 1), 1.0);
  }
  EXPECT_EQ(f.m.addon.mech.neumann_read[0], 1);
}

// The deck gives node 5 before node 6, against the direction of the mesh's boundary side. The
// positions are exchanged to follow the mesh, so the side agrees with the corner order 3, 4 and
// with the direction cosines stored for it.
TEST(MechBoundaryDeck, ReversedSideTakesTheBoundarySide) {
  MechFixture f;
  // Two elements; the top side of element 2 runs from node 6 to node 5.
  f.strip(2);
  f.deck("XD\n0 0 0\nZD\n0 0 0\nXN\n0 0 0 0\nZN\n1 2 1 2\n0 -1 1 -1\n5 6\n1 1 1 1 0\n0 0 0 0 0\n"
         "1 0 2 1 2 0 0 0 0\n0 0 0 0 0 0 0 0 0\n");
  f.read_bc();
  const auto& mech = f.m.state.mech;
  EXPECT_EQ(mech.ISNG(1, 1, 2), 2);  // exchanged: node 6 first
  EXPECT_EQ(mech.ISNG(2, 1, 2), 1);
  EXPECT_EQ(mech.ISNG(3, 1, 2), 3);
  EXPECT_EQ(mech.ISNG(4, 1, 2), 4);
  const auto& ms = f.m.state.mesh;
  // Finds the boundary side by its element and first node. The only other outer sides of element 2
  // start at nodes 2 and 3, so the match is unique.
  int t = 0;
  for (int k = 1; k <= f.m.setup_values.NBES; ++k)
    if (ms.MBES(k) == 2 && ms.ISB(1, k) == 6) t = k;
  // Without a match t would stay 0, which is no valid column of DCOSLB.
  ASSERT_GT(t, 0);
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(mech.DCSLNG(r, 1, 2), ms.DCOSLB(r, t));
  const auto l = f.printout_lines();
  // The side table shows the side as read, the computed table exchanged.
  EXPECT_GE(index_of(l, "            1       2       1       2"), 0);
  EXPECT_EQ(l.back().substr(0, 43), "            1       2       2       1  3  4");
}

// The printout tail is compared only where one is given, since an empty tail matches whatever was
// printed.
TEST(MechBoundaryDeck, SideFailures) {
  const std::string head = "XD\n0 0 0\nZD\n0 0 0\nXN\n";
  // One profile of a single point, three nodes 1 2 3, and a record that gives all three entries
  // profile 1. This block is valid, so each case fails only at its side records.
  const std::string nodes = "0 1\n1 2 3\n1 2 1 1 0\n0 0 0 0 0\n";
  struct Case {
    std::string sides;  // count record and side records of the x section
    std::string console;
    std::string printout_tail;
  } cases[] = {
      // A count that differs.
      {"2 3 1 1\n" + nodes + "1 0 1 1 2 0 0 0 0\n0 0 0 0 0 0 0 0 0\n",
       " ERROR IN READING NEUMANN ELEMENT SIDE",
       "\n\n\nERROR IN READING NEUMANN ELEMENT SIDE\n\n\n"},
      // A side with nodes 1 and 3 (positions 1, 3), no side of element 1.
      {"1 3 1 1\n" + nodes + "1 0 1 1 3 0 0 0 0\n0 0 0 0 0 0 0 0 0\n",
       "*       1-TH NEUMANN SIDE IS NOT ONE OF THE BOUNDARY SIDES;\n"
       " I,J,NI,NJ,MI =       1       3       1       3       1  STOP ****\n"
       " geomechanics deck gm.inp, X-NEUMANN SECTION, side records: side 1 (element 1, nodes 1 "
       "and 3) is no boundary side of the mesh",
       "*       1-TH NEUMANN SIDE IS NOT ONE OF THE BOUNDARY SIDES;\n"
       " I,J,NI,NJ,MI =       1       3       1       3       1  STOP ****\n"},
      // Side 1 three times (step 0) counts 3, but sides 2 and 3 are missing.
      {"3 3 1 1\n" + nodes + "1 2 1 1 2 0 0 0 0\n0 0 0 0 0 0 0 0 0\n",
       " ERROR! geomechanics deck gm.inp, X-NEUMANN SECTION, side records: side 2 is not "
       "generated (another side was generated twice)",
       ""},
      // More sides than the count, in one record.
      {"2 3 1 1\n" + nodes + "1 2000000000 1 1 2 0 0 0 0\n",
       " ERROR IN READING NEUMANN ELEMENT SIDE", ""},
      {"1 3 1 1\n" + nodes + "1 0 3 1 2 0 0 0 0\n",
       " ERROR! geomechanics deck gm.inp, X-NEUMANN SECTION, side record 1: element number 3 "
       "(k = 0) is outside 1 .. NEL = 2",
       ""},
      {"2 3 1 1\n" + nodes + "1 1 1 1 2 1 0 1 2\n",
       " ERROR! geomechanics deck gm.inp, X-NEUMANN SECTION, side record 1: second node position "
       "4 (k = 1) is outside 1 .. NNNP = 3",
       ""},
      {"2 3 1 1\n" + nodes + "0 0 0 0 0 0 0 0 0\n", " ERROR IN READING NEUMANN ELEMENT SIDE", ""},
  };
  // Each case gets a new fixture, because a failed read leaves its tables partly filled.
  for (const auto& c : cases) {
    MechFixture f;
    f.strip(2);
    f.deck(head + c.sides + "ZN\n0 0 0 0\n");
    const Stop s = stop_of([&] { f.read_bc(); });
    const std::string msg = s.message();
    // A wrong number of sides gets a second line that names the deck and how far it was read. The
    // line number is left out of the comparison, while the beginning and end of that text are
    // checked.
    if (c.console.starts_with(" ERROR IN READING")) {
      // a second line names the deck, where its reading stopped, and the count
      EXPECT_EQ(msg.substr(0, msg.find('\n')), c.console);
      EXPECT_NE(msg.find("\n The side records of geomechanics deck gm.inp (read up to line "),
                std::string::npos)
          << msg;
      EXPECT_TRUE(msg.ends_with(") do not give the NNES sides of their count record")) << msg;
    } else {
      EXPECT_EQ(msg, c.console);
    }
    const std::string p = f.printout();
    // The smaller of the two lengths is taken so that a printout shorter than the expected tail
    // cannot make the unsigned subtraction wrap.
    EXPECT_EQ(p.substr(p.size() - std::min(p.size(), c.printout_tail.size())), c.printout_tail);
  }
  {
    // No boundary sides at all: side 1 fails.
    MechFixture f;
    f.strip(2);
    // Cleared after the mesh is built, so a side that would otherwise be found has nothing to
    // match.
    f.m.setup_values.NBES = 0;
    f.deck(head + "1 3 1 1\n" + nodes + "1 0 1 1 2 0 0 0 0\n0 0 0 0 0 0 0 0 0\nZN\n0 0 0 0\n");
    EXPECT_EQ(stop_of([&] { f.read_bc(); }).message().substr(0, 12), "*       1-TH");
  }
}

// Counts are checked against the table sizes before the tables are filled, which is why several
// decks can end right after the bad count. The lower limit is 1 for nodes and sides, as 0 or less
// ends the section, but 0 for profiles and points. Node and profile numbers are checked too, and
// times may not decrease.
TEST(MechBoundaryDeck, NodeAndProfileRefusals) {
  struct Case {
    std::string deck;
    std::string part;
  } cases[] = {
      {"XD\n161 1 1\n", "NDNPG = 161 is outside 1 .. MXDNPG = 160"},
      {"XD\n1 101 1\n", "NDPRG = 101 is outside 0 .. MXDPRG = 100"},
      {"XD\n1 1 9\n", "NDDPG = 9 is outside 0 .. MXDDPG = 8"},
      {"XD\n1 -1 1\n", "NDPRG = -1 is outside 0"},
      {"XD\n1 1 1\n0 0\n0\n", "node record: NPDBG(1) = 0 is outside 1 .. NNP = 6"},
      {"XD\n2 1 1\n0 0\n1 7\n", "NPDBG(2) = 7 is outside 1 .. NNP = 6"},
      {"XD\n1 1 1\n0 0\n1\n1 0 1 0 0\n0 0 0 0 0\n", "IDTYPG(1) = 0 is outside 1 .. NDPRG = 1"},
      {"XD\n2 2 1\n0 0\n0 0\n3 3\n1 1 1 1 1\n0 0 0 0 0\n",
       "node 3 is listed as entry 1 with profile 1 and as entry 2 with profile 2"},
      {"XD\n0 0 0\nZD\n0 0 0\nXN\n61 1 1 1\n", "NNESG = 61 is outside 1 .. MXNESG = 60"},
      {"XD\n0 0 0\nZD\n0 0 0\nXN\n1 61 1 1\n", "NNNPG = 61 is outside 0 .. MXNNPG = 60"},
      {"XD\n0 0 0\nZD\n0 0 0\nXN\n1 1 4 1\n", "NNPRG = 4 is outside 0 .. MXNPRG = 3"},
      {"XD\n0 0 0\nZD\n0 0 0\nXN\n1 1 1 -1\n", "NNDPG = -1 is outside 0 .. MXNDPG = 8"},
      {"XD\n0 0 0\nZD\n0 0 0\nXN\n1 1 1 2\n0 0 1 1\n9\n", "NPNBG(1) = 9 is outside 1 .. NNP = 6"},
      {"XD\n0 0 0\nZD\n0 0 0\nXN\n1 1 1 1\n0 0\n1\n1 0 1 2 0\n0 0 0 0 0\n",
       "INTYPG(1) = 2 is outside 1 .. NNPRG = 1"},
      {"XD\n0 0 0\nZD\n1 1 3\n0 0 2 1 1 1\n", "profile record 1: time 1.000000E+00 of point 3 is "
                                              "before that of point 2"},
  };
  for (const auto& c : cases) {
    MechFixture f;
    f.strip(2);
    f.deck(c.deck);
    const std::string msg = stop_of([&] { f.read_bc(); }).message();
    EXPECT_NE(msg.find(c.part), std::string::npos) << msg;
    // The first 34 characters are the common opening up to the comma after the deck name.
    EXPECT_EQ(msg.substr(0, 34), " ERROR! geomechanics deck gm.inp, ");
  }
}

// Entries 1 and 3 both name node 3, which is allowed because both use profile 1. The profile has
// two points at time 1, with values 1 and 2: equal times describe a step, and only a time that
// goes back is refused.
TEST(MechBoundaryDeck, NodeListedTwiceWithOneProfileAndStepProfilesPass) {
  MechFixture f;
  f.strip(2);
  f.deck(
      "XD\n3 1 3\n0 0 1 1 1 2\n3 4 3\n1 2 1 1 0\n0 0 0 0 0\nZD\n0 0 0\nXN\n0 0 0 0\nZN\n0 0 0 0\n");
  f.read_bc();
  EXPECT_EQ(f.m.state.mech.NPDBG(3, 1), 3);
  EXPECT_EQ(f.m.addon.mech.dirichlet_read[0], 1);
}

}  // namespace
}  // namespace qwm::test_mech_deck

namespace qwm::test_mech_deck {
namespace {

// A Neumann node may carry a different traction on each of its sides: node 2
// is listed twice, once per bottom side, with two profiles.
TEST(MechBoundaryDeck, NeumannNodeListedTwiceWithTwoProfilesPasses) {
  MechFixture f;
  f.strip(2);
  // The node list is 1 2 2 3. Entries 1 and 2 get profile 1, entries 3 and 4 get profile 2, so
  // node 2 appears once with each. The side record steps the positions by two, which gives side 1
  // positions 1 and 2 and side 2 positions 3 and 4.
  f.deck("XD\n0 0 0\nZD\n0 0 0\nXN\n2 4 2 1\n0 1\n0 2\n1 2 2 3\n1 1 1 1 0\n3 1 1 2 0\n0 0 0 0 0\n"
         "1 1 1 1 2 1 1 2 2\n0 0 0 0 0 0 0 0 0\nZN\n0 0 0 0\n");
  f.read_bc();
  const auto& mech = f.m.state.mech;
  EXPECT_EQ(f.m.addon.mech.neumann_read[0], 1);
  EXPECT_EQ(mech.INTYPG(2, 1), 1);
  EXPECT_EQ(mech.INTYPG(3, 1), 2);
  // Sides must keep positions rather than node numbers: position 3 leads to node 2 with profile 2,
  // whereas the node number alone could not tell which of its two tractions is meant.
  EXPECT_EQ(mech.ISNG(1, 2, 1), 3);
  EXPECT_EQ(mech.ISNG(2, 2, 1), 4);
}

}  // namespace
}  // namespace qwm::test_mech_deck
