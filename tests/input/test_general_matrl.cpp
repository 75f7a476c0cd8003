// Materials: the flow table with its soil curves, the transport and heat
// tables, the echo, the permeability conversion and the refusals.
#include <sstream>
#include <string>
#include <vector>

#include "input/test_general_fixture.hpp"
#include "setup/state/heat.hpp"
#include "setup/state/work.hpp"

namespace qwm {
namespace {

using testing::expect_lines;
using testing::GeneralDeckFixture;

// Chooses the blocks the reader expects after the material count: flow for kmodf, transport for
// kmodc, heat for kmodt, in that order. With transport on, an iopqwm of 1 adds the sorption record
// and its species rows after the transport rows; the deck texts below must match the switches or
// the records are read as something else.
void switches(GeneralDeckFixture& f, int kmodf, int kmodc, int kmodt, int iopqwm = 0) {
  f.m.gen.KMODF = kmodf;
  f.m.gen.KMODC = kmodc;
  f.m.gen.KMODT = kmodt;
  f.m.gen.IOPQWM = iopqwm;
}

TEST(GeneralMatrl, FlowTablesAreStoredEchoedAndConverted) {
  GeneralDeckFixture f;
  switches(f, 1, 0, 0);
  // After the count come NMPPMf = 11, KCP = 1, NSPPM = 3, one KSP per material (1 and -4), GRAV
  // and HO. Then follow a row of 11 properties per material and the soil curves: material 1 has
  // three table points of four values, spread over two lines, and material 2 has three parameter
  // pairs.
  f.deck("MATERIALS\n"
         "2\n"
         "11 1 3 1 -4 9.81 -0.5\n"
         "1e-6 4.4e-10 0.45 1e-12 2e-12 0 1000 1e-3 1600 0.05 1.5\n"
         "1e-6 4.4e-10 0.40 3e-12 4e-12 0 1000 1e-3 1700 0.1 0\n"
         "-100 0.05 1e-6 1e-4  -10 0.2 0.01 1e-3\n"
         "0 0.45 1 0\n"
         "0.02 1.5 0.45 0.1 2.0 0.5\n"
         "NEXT SECTION\n");
  READGENERAL_04_MATRL(f.m);
  EXPECT_EQ(f.next_deck_line(), "NEXT SECTION");

  // PROPF is indexed by property and material, SPP by row, material and plane.
  const auto& PROPF = f.m.state.flow.PROPF;
  const auto& SPP = f.m.state.flow.SPP;
  EXPECT_EQ(f.m.opt.NMAT, 2);
  EXPECT_EQ(f.m.state.flow.KSP(2), -4);
  EXPECT_EQ(f.m.addon.grav.GRAV, 9.81);
  // Permeabilities times g rho0 / mu0, after the echo showed them as read.
  EXPECT_DOUBLE_EQ(PROPF(4, 1), 1e-12 * (9.81 * 1000 / 1e-3));
  // The factor is 9.81 * 1000 / 1e-3 = 9.81e6, so 4e-12 becomes 3.924e-5. KCP = 1 asks for this
  // conversion; with KCP = 0 the values stay as read.
  EXPECT_DOUBLE_EQ(PROPF(5, 2), 4e-12 * (9.81 * 1000 / 1e-3));
  EXPECT_EQ(PROPF(11, 1), 1.5);
  // Table points: pressure into plane 4, then moisture, conductivity, capacity.
  EXPECT_EQ(SPP(1, 1, 4), -100.0);
  EXPECT_EQ(SPP(1, 1, 1), 0.05);
  EXPECT_EQ(SPP(2, 1, 3), 1e-3);
  EXPECT_EQ(SPP(3, 1, 2), 1.0);
  // Analytical parameters: the pairs fill planes 1 and 2.
  EXPECT_EQ(SPP(2, 2, 1), 0.45);
  EXPECT_EQ(SPP(2, 2, 2), 0.1);
  // The deck's 0.02 1.5 0.45 0.1 2.0 0.5 is taken pair by pair, so row 3 holds 2.0 in plane 1 and
  // 0.5 in plane 2.
  EXPECT_EQ(SPP(3, 2, 2), 0.5);
  // The one reference head of the deck is spread over the nodes; the first and the last of the 500
  // are looked at.
  EXPECT_EQ(f.m.state.work.HO(1), -0.5);
  EXPECT_EQ(f.m.state.work.HO(500), -0.5);

  // A property row breaks after six values, so the other five of a material stand on a line
  // without its number. The permeabilities must still show 1.0000D-12 and the like: converting
  // before the echo would change these lines.
  expect_lines(
      f.printout_lines(),
      {
          " ",
          " **** NUMBER OF MATERIALS: NMAT =  2",
          "     ",
          "  **** MATERIAL AND SOIL PROPERTIES FOR FLOW ***",
          "      NUMBER OF MATERIAL PROPERTIES PER MATERIAL, NMPPMf .   11",
          "      PERMEABILITY INPUT CONTROL, KCP  . . . . . . . . . .    1",
          "      NUMBER OF SOIL PROPERTY PARAMETERS, NSPPM  . . . . .    3",
          "      SOIL PROPERTY TABULAR INPUT CONTROL, KSP . . . . . .    1",
          "      ACCELERATION OF GRAVITY, GRAV . . . . . . . . .   9.810000D+00",
          "      REFERENCE PRESSURE HEAD, HO . . . . . . . . . .  -5.000000D-01",
          "     MAT NO     ALP        BETA         POR       KSX/PSX     KSZ/PSZ    KSXZ/PSXZ",
          "                RHO0      VISCO0      RHOB      FRACT. N    ARCHIN  ",
          "           1 1.0000D-06 4.4000D-10 4.5000D-01 1.0000D-12 2.0000D-12 0.0000D+00",
          " 1.0000D+03 1.0000D-03 1.6000D+03 5.0000D-02 1.5000D+00",
          "           2 1.0000D-06 4.4000D-10 4.0000D-01 3.0000D-12 4.0000D-12 0.0000D+00",
          " 1.0000D+03 1.0000D-03 1.7000D+03 1.0000D-01 0.0000D+00",
          "  *** SOIL PROPERTY INTERPOLATION VALUES",
          "",
          " MAT. NO.    PRESSURE     MOIST. CONT.   REL. CONDUCT.   WATER CAP.  ",
          " -------     --------     ------------   -------------   ----------  ",
          "       1  -1.000000D+02   5.000000D-02   1.000000D-06   1.000000D-04",
          "  -1.000000D+01   2.000000D-01   1.000000D-02   1.000000D-03",
          "   0.000000D+00   4.500000D-01   1.000000D+00   0.000000D+00",
          // material 2 is analytical: its rows follow without a header
          "           2     2.0000D-02     1.5000D+00",
          "     4.5000D-01     1.0000D-01",
          "     2.0000D+00     5.0000D-01",
      });
}

TEST(GeneralMatrl, OnlyTheFirstMaterialsKindHasAHeader) {
  GeneralDeckFixture f;
  switches(f, 1, 0, 0);
  // The kinds are swapped against the test above: material 1 is analytical (-4) and material 2
  // tabular (1). Their curves follow in material order, so the six parameters come before the
  // three table points.
  f.deck("MATERIALS\n2\n10 0 3 -4 1 9.81 0\n"
         "0 0 0.4 1 1 0 1 1 0 0.1\n0 0 0.4 2 2 0 1 1 0 0.1\n"
         "0.1 0.2 0.3 0.4 0.5 0.6\n-1 0.3 1 0 -0.5 0.35 1 0 0 0.4 1 0\nNEXT SECTION\n");
  READGENERAL_04_MATRL(f.m);
  EXPECT_EQ(f.next_deck_line(), "NEXT SECTION");
  EXPECT_EQ(f.m.state.flow.PROPF(4, 2), 2.0);  // KCP = 0: conductivities as read
  const std::string p = f.printout();
  // Matched as one block, so that material 2's first table row has to follow directly on material
  // 1's last pair; a header printed between them would break the match.
  EXPECT_NE(p.find("  *** SOIL PROPERTY ANALYTICAL PARAMETERS\n"
                   "     MAT NO.   PARMS FOR TH   PARMS FOR KR\n"
                   "     -------   ------------   ------------\n\n"
                   "           1     1.0000D-01     2.0000D-01\n"
                   "     3.0000D-01     4.0000D-01\n"
                   "     5.0000D-01     6.0000D-01\n"
                   "       2  -1.000000D+00   3.000000D-01   1.000000D+00   0.000000D+00\n"),
            std::string::npos)
      << p;
  // The title of the other kind may not appear anywhere else in the printout either.
  EXPECT_EQ(p.find("INTERPOLATION VALUES"), std::string::npos);
}

TEST(GeneralMatrl, NoMaterialsStillSpreadsTheReferenceHead) {
  GeneralDeckFixture f;
  switches(f, 1, 0, 0);
  // With no materials there are no KSP values, so 9.81 and 2.0 follow directly on NSPPM, and
  // neither property rows nor curves are read before the next section.
  f.deck("MATERIALS\n0\n11 0 3 9.81 2.0\nNEXT SECTION\n");
  READGENERAL_04_MATRL(f.m);
  EXPECT_EQ(f.next_deck_line(), "NEXT SECTION");
  EXPECT_EQ(f.m.state.work.HO(1), 2.0);
  EXPECT_EQ(f.m.state.work.HO(500), 2.0);
}

// An analytical material with a negative count would read an empty record:
// the count is below what the curve reads, so the deck is refused.
TEST(GeneralMatrl, NegativeAnalyticalCountIsRefused) {
  GeneralDeckFixture f;
  switches(f, 1, 0, 0);
  // The property row is sound, which leaves the count as the one reason to stop: code -3 reads
  // four pairs and NSPPM is -1. A count of 0 with an analytical code stops with a different line,
  // see MaterialChecksStopWithTheirLine.
  f.deck("MATERIALS\n1\n10 0 -1 -3 9.81 0\n0 0 0.4 1 1 0 1 1 0 0.1\nEMPTY RECORD\nNEXT SECTION\n");
  const Stop s = f.stop_of(READGENERAL_04_MATRL);
  EXPECT_NE(s.message().find("NSPPM = -1 IS TOO FEW FOR KSP of material 1 = -3"), std::string::npos)
      << s.message();
}

// Soil codes, parameter counts and the reference state the flow routines
// rely on are refused where the deck gives them: the message names the
// value, the file, its line and the item.
TEST(GeneralMatrl, UnusableFlowValuesAreRefusedWhereTheDeckGivesThem) {
  // A sound row of ten properties, with RHO0 = 1000 in place 7 and VISCO0 = 1e-3 in place 8. The
  // cases with a bad KSP leave it out, because the code is refused before a property row is
  // needed.
  const std::string good = "0 0 0.4 1 1 0 1000 1e-3 0 0.1\n";
  struct Case {
    std::string records;
    const char* what;
    const char* where;
  };
  const std::vector<Case> cases = {
      {"1\n10 0 3 0 9.81 0\n", "KSP of material 1 = 0 IS NOT 1 OR -1 .. -5",
       "line 3, item KSP of material 1"},
      {"2\n10 0 3 1 2 9.81 0\n", "KSP of material 2 = 2 IS NOT", "line 3, item KSP of material 2"},
      {"1\n10 0 3 -6 9.81 0\n", "KSP of material 1 = -6 IS NOT", "line 3, item KSP"},
      {"1\n10 0 3 -1 9.81 0\n" + good,
       "NSPPM = 3 IS TOO FEW FOR KSP of material 1 = -1, WHICH "
       "READS 4 PARAMETER PAIRS",
       "line 3, item NSPPM"},
      {"1\n10 0 4 -2 9.81 0\n" + good, "NSPPM = 4 IS TOO FEW FOR KSP of material 1 = -2",
       "line 3, item NSPPM"},
      {"1\n10 0 3 -3 9.81 0\n" + good, "= -3, WHICH READS 4", "line 3, item NSPPM"},
      {"1\n10 0 2 -4 9.81 0\n" + good, "= -4, WHICH READS 3", "line 3, item NSPPM"},
      {"1\n10 0 3 -5 9.81 0\n" + good, "= -5, WHICH READS 4", "line 3, item NSPPM"},
      {"2\n10 0 3 1 -4 9.81 0\n" + good + "0 0 0.4 1 1 0 0 1e-3 0 0.1\n",
       "RHO0 OF MATERIAL 2 =  0.00000E+00 IS NOT POSITIVE", "line 5, item PROPF of material 2"},
      {"1\n10 0 3 1 9.81 0\n0 0 0.4 1 1 0 -1000 1e-3 0 0.1\n",
       "RHO0 OF MATERIAL 1 = -1.00000E+03 IS NOT POSITIVE", "line 4, item PROPF"},
      {"1\n10 0 3 1 9.81 0\n0 0 0.4 1 1 0 1000 0 0 0.1\n",
       "VISCO0 OF MATERIAL 1 =  0.00000E+00 IS NOT POSITIVE", "line 4, item PROPF"},
      // Seven values per material would leave the viscosity unread: the
      // count is refused where it is given.
      {"1\n7 0 3 1 9.81 0\n0 0 0.4 1 1 0 1000\n",
       "NMPPMf = 7 IS BELOW 10 (THE FLOW READS ROWS 1 .. 10)", "line 3, item NMPPMf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GeneralDeckFixture f;
    switches(f, 1, 0, 0);
    f.deck("MATERIALS\n" + c.records);
    const Stop s = f.stop_of(READGENERAL_04_MATRL);
    EXPECT_EQ(s.code(), kExitStop);
    EXPECT_NE(s.message().find(c.what), std::string::npos) << s.message();
    // Searched from the file name on, since the folder before it is temporary and differs between
    // runs.
    EXPECT_NE(s.message().find(std::string("general.inp\", ") + c.where), std::string::npos)
        << s.message();
  }
  // The smallest counts pass (code -2's five exceed this fixture's tables).
  for (const char* counts : {"4 -1", "4 -3", "3 -4", "4 -5"}) {
    GeneralDeckFixture f;
    switches(f, 1, 0, 0);
    // The strings give NSPPM and then KSP. Eight values serve the codes that read four pairs; code
    // -4 uses the first six, and the rest of that record is dropped, so the next line is still the
    // section after it.
    f.deck(std::string("MATERIALS\n1\n10 0 ") + counts + " 9.81 0\n" + good +
           "1 2 3 4 5 6 7 8\nNEXT SECTION\n");
    READGENERAL_04_MATRL(f.m);
    EXPECT_EQ(f.next_deck_line(), "NEXT SECTION");
  }
}

// Any isotherm type is read; one outside 1 .. 3 means no sorption (decks use
// 0 for it).
TEST(GeneralMatrl, IsothermTypeOutsideTheThreeIsNoSorption) {
  for (const char* type : {"0", "4", "-2"}) {
    GeneralDeckFixture f;
    switches(f, 0, 1, 0, 1);
    // The record after the property row holds the isotherm type, IOPSFM = 1 and one species. The
    // species row of five values is read even when the type means no sorption; leaving it out of
    // the deck would make the reader take the next line for it.
    f.deck(std::string("MATERIALS\n1\n10\n0.1 0 0 0 0 0 0.4 0 0 0\n") + type +
           " 1 1\n0.5 0 0 0 0\nNEXT SECTION\n");
    READGENERAL_04_MATRL(f.m);
    EXPECT_EQ(f.next_deck_line(), "NEXT SECTION");
    // The type is stored as the deck gives it, not turned into 0, so code that uses it has to
    // handle values outside 1 .. 3 itself.
    EXPECT_EQ(f.m.opt.IOPSRB, std::stoi(type));
  }
}

TEST(GeneralMatrl, TransportHeatAndSpecialEdition) {
  GeneralDeckFixture f;
  switches(f, 0, 1, 1, 1);
  // The transport count 10 and its ten properties come first. The record 1 2 2 gives IOPSRB,
  // IOPSFM and NOSP, so two species rows of five values follow, then the heat count 6 and its six
  // properties.
  f.deck("MATERIALS\n1\n10\n"
         "1 0.1 1e-9 1600 1e-6 4.4e-10 0.4 1 2 0.05\n"
         "1 2 2\n0.5 1e-3 0 0 0\n0.7 2e-3 0 0 0\n"
         "6\n0.1 0.01 1 2.5e6 2.0 2.1\n"
         "NEXT SECTION\n");
  READGENERAL_04_MATRL(f.m);
  EXPECT_EQ(f.next_deck_line(), "NEXT SECTION");
  EXPECT_EQ(f.m.state.chem.PROP(10, 1), 0.05);
  EXPECT_EQ(f.m.opt.IOPSRB, 1);
  EXPECT_EQ(f.m.opt.IOPSFM, 2);
  EXPECT_EQ(f.m.chem_counts.NOSP, 2);
  // The species count is kept in two places, chem_counts and gen, and the reader has to set both.
  EXPECT_EQ(f.m.gen.NOSP, 2);
  // The first index is the place in a species row, the second the species: 1e-3 is the second
  // value of species 1, and 0.7 the first value of species 2.
  EXPECT_EQ(f.m.state.chem.PROPKD(2, 1, 1), 1e-3);
  EXPECT_EQ(f.m.state.chem.PROPKD(1, 2, 1), 0.7);
  EXPECT_EQ(f.m.state.heat.PROPT(6, 1), 2.1);
  EXPECT_EQ(f.m.state.work.HO(1), 0.0);  // flow off: nothing of the flow block

  // The ten transport values are broken into lines of four, five and one, the six heat values into
  // lines of three. The sorption record and the species rows leave no trace in the echo.
  expect_lines(f.printout_lines(),
               {
                   " ",
                   " **** NUMBER OF MATERIALS: NMAT =  1",
                   "     ",
                   " **** MATERIAL PROPERTIES FOR TRANSPORT **** ",
                   "  NUMBER OF MATERIAL PROPERTIES PER MATERIAL, NMPPM .   10",
                   "     M      AL         AT         DM        RHOB   ALPHAP",
                   "            BETAP      NE         TAU      ARCHIE   WCRR ",
                   "     1  1.000D+00  1.000D-01  1.000D-09  1.600D+03",
                   "        1.000D-06  4.400D-10  4.000D-01  1.000D+00  2.000D+00",
                   "        5.000D-02",
                   "  **** MATERIAL PROPERTIES FOR HEAT TRANSFER **** ",
                   "  NUMBER OF MATERIAL PROPERTIES PER MATERIAL, NMPPMT .    6",
                   "     M      AL         AT         AM     ",
                   "            CM        DLAMBX     DLAMBY  ",
                   "     1  1.000D-01  1.000D-02  1.000D+00",
                   "        2.500D+06  2.000D+00  2.100D+00",
                   " ",
               });
}

// The material checks write their one line into the printout and stop
// without a console message.  The residual content's line shows the values
// in six columns only (a row read from "2,0" shows asterisks): a second line
// gives them in full and where the row was read.
TEST(GeneralMatrl, MaterialChecksStopWithTheirLine) {
  // Porosity 0.4 in place 3 and residual content 0.1 in place 10, so the residual check passes.
  const std::string row_ok = "0 0 0.4 1 1 0 1 1 0 0.1\n";
  struct Case {
    std::string records;
    const char* line;
    std::string then = {};  // the second line, "@" for the deck's path
  };
  // In the first case the residual content equals the porosity, 0.4 against 0.4, and that already
  // stops the run. In the second, the split makes the tenth value 1700 and the porosity 0. It also
  // moves 0.0 into the place of RHO0, so the residual check has to run before the density check
  // for this line to appear. The last two pair a count of 0 with an analytical code and a count of
  // -1 with a table, which have different lines.
  const std::vector<Case> cases = {
      {"2\n10 0 1 1 1 9.81 0\n" + row_ok + "0 0 0.4 1 1 0 1 1 0 0.4\n",
       " *** ERROR IN MATERIAL PROPERTIES OF THE   2-TH MATERIAL TYPERESIDUAL MOISTURE CONTENT: "
       "0.400 IS GREATER THAN THE SATURATED MOISTURE CONTENT: 0.400",
       " RESIDUAL MOISTURE CONTENT =  4.00000E-01, POR =  4.00000E-01 read from file \"@\", "
       "line 5, item PROPF of material 2"},
      // A decimal comma: "0,35" is read as 0 and 35, the rest of the row
      // moves one place on.
      {"1\n10 0 1 1 9.81 0\n1.0E-4 0.0 0,35 5.0 5.0 0.0 1000.0 1.0 1700.0 0.05\n",
       " *** ERROR IN MATERIAL PROPERTIES OF THE   1-TH MATERIAL TYPERESIDUAL MOISTURE CONTENT:"
       "****** IS GREATER THAN THE SATURATED MOISTURE CONTENT: 0.000",
       " RESIDUAL MOISTURE CONTENT =  1.70000E+03, POR =  0.00000E+00 read from file \"@\", "
       "line 4, item PROPF of material 1"},
      {"1\n10 0 0 -1 9.81 0\n" + row_ok,
       " *** ERROR IN READING SOIL PROPERTY PARAMETERS: NSPPM =    0  STOP ***"},
      {"1\n10 0 -1 1 9.81 0\n" + row_ok,
       " *** ERROR IN READING SOIL PROPERTY DATA: NSPPM =   -1  STOP ***"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    GeneralDeckFixture f;
    switches(f, 1, 0, 0);
    f.deck("MATERIALS\n" + c.records);
    const Stop s = f.stop_of(READGENERAL_04_MATRL);
    EXPECT_EQ(s.code(), kExitStop);
    // The lines belong to the printout; standard error and the error file
    // get them from main, the console does not.
    std::string then = c.then;
    // The path is known once the fixture has made its folder, so it is filled in here, on a copy
    // because the cases are constant. Cases without a second line have no "@" and stay as they
    // are.
    if (const auto at = then.find('@'); at != std::string::npos)
      then.replace(at, 1, (f.t / "general.inp").string());
    // The stop carries both lines in one message, joined by a line break, while the printout holds
    // them as two lines.
    EXPECT_EQ(s.message(), then.empty() ? std::string(c.line) : c.line + ("\n" + then));
    EXPECT_FALSE(s.for_console());
    const auto lines = f.printout_lines();
    EXPECT_EQ(lines.back(), then.empty() ? c.line : then);
    if (!then.empty()) {
      EXPECT_EQ(lines[lines.size() - 2], c.line);
    }
  }
  // Rows before a failing one are echoed.
  GeneralDeckFixture f;
  // The first case is run again because its first material is sound and its second fails.
  switches(f, 1, 0, 0);
  f.deck("MATERIALS\n" + cases[0].records);
  f.stop_of(READGENERAL_04_MATRL);
  const auto lines = f.printout_lines();
  // Counted from the end: the two lines of the stop, and before them the two lines of material 1,
  // six values and four. The fourth line from the end is therefore the one with its number, and
  // material 2 has no echo.
  EXPECT_EQ(lines[lines.size() - 4].substr(0, 13), "           1 ");
}

TEST(GeneralMatrl, UnusableValuesAreRefusedWithTheirName) {
  // MXMAT = 3, MXSPP = 4, MXSPC = 2.
  const std::string row = "0 0 0.4 1 1 0 1000 1e-3 0 0.1\n";
  struct Case {
    int kmodf, kmodc, iopqwm;
    std::string records;
    const char* named;
  };
  // Apart from VISCO0 and IOPSFM, the cases go one past a maximum of the fixture, and the message
  // names the array that would overflow rather than the count: four materials name KSP, five soil
  // rows SPP, twelve flow properties PROPF (MXPRPF = 11) and three species PROPKD.
  const std::vector<Case> cases = {
      {1, 0, 0, "1\n10 1 1 1 9.81 0\n0 0 0.4 1 1 0 1000 0 0 0.1\n0 0.4 1 0\n", "VISCO0"},
      {1, 0, 0, "4\n10 0 1 1 1 1 1 9.81 0\n", "KSP"},
      {1, 0, 0, "1\n10 0 5 1 9.81 0\n" + row, "SPP"},
      {1, 0, 0, "1\n12 0 1 1 9.81 0\n", "PROPF"},
      {0, 1, 1, "1\n10\n0.1 0 0 0 0 0 0.4 0 0 0\n1 3 1\n", "IOPSFM"},
      {0, 1, 1, "1\n10\n0.1 0 0 0 0 0 0.4 0 0 0\n1 1 3\n", "PROPKD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    GeneralDeckFixture f;
    switches(f, c.kmodf, c.kmodc, 0, c.iopqwm);
    f.deck("MATERIALS\n" + c.records);
    const Stop s = f.stop_of(READGENERAL_04_MATRL);
    EXPECT_EQ(s.code(), kExitStop);
    EXPECT_NE(s.message().find(c.named), std::string::npos) << s.message();
    // A refusal is written to the printout as well, with the same text the stop carries.
    EXPECT_NE(f.printout().find(s.message()), std::string::npos);
  }
}

}  // namespace
}  // namespace qwm

namespace qwm {
namespace {

// The soil table's lookup needs strictly ascending heads.
TEST(GeneralMatrl, SoilTableHeadsMustAscend) {
  // The third head repeats the second in one table and falls back to -20 in the other, so equal
  // heads are refused as well as descending ones.
  for (const char* table : {"-100 0.05 1e-6 1e-4  -10 0.2 0.01 1e-3  -10 1 1 0\n",
                            "-100 0.05 1e-6 1e-4  -10 0.2 0.01 1e-3  -20 1 1 0\n"}) {
    GeneralDeckFixture f;
    switches(f, 1, 0, 0);
    f.deck(std::string("MATERIALS\n1\n11 1 3 1 9.81 0\n"
                       "1e-6 4.4e-10 0.45 1e-12 2e-12 0 1000 1e-3 1600 0.05 1.5\n") +
           table + "NEXT SECTION\n");
    const Stop s = f.stop_of(READGENERAL_04_MATRL);
    EXPECT_NE(s.message().find("PRESSURE HEADS NOT ASCENDING AT ROW 3"), std::string::npos)
        << s.message();
    EXPECT_NE(s.message().find("general.inp\", line 5, item SPP"), std::string::npos)
        << s.message();
  }
}

}  // namespace
}  // namespace qwm

namespace qwm {
namespace {

// A value that no formula of the run can use is refused where the deck
// gives it, naming the item, the value, its range and where it was read.
// The first row of each block is sound; one value of it is made wrong.
TEST(GeneralMatrl, PhysicallyMeaninglessValuesAreRefusedWhereRead) {
  // The places, which the cases below count from 1, are ALP, BETA, POR, three permeabilities,
  // RHO0, VISCO0, RHOB and the residual moisture content.
  const std::string flow_row = "1e-6 4e-10 0.4 1 1 0 1000 1e-3 1600 0.1";
  // Two rows of head, saturation, relative conductivity and capacity. The second value may reach 1
  // although POR is 0.4, because it is checked against 0 .. 1 and not against the porosity.
  const std::string table = "-10 0.2 0.01 1e-3  0 1 1 0";
  // In order AL, AT, DM, RHOB, ALPHAP, BETAP, NE, TAU, ARCHIE and WCRR.
  const std::string prop_row = "0.1 0.01 1e-9 1600 1e-6 4e-10 0.4 1 0 0.05";
  // In order AL, AT, AM, CM, DLAMBX and DLAMBY.
  const std::string propt_row = "0.1 0.01 0.6 800 2 2";
  // Replaces value k (from 1) of a row.
  const auto with = [](const std::string& row, int k, const std::string& v) {
    // The values are handled as text, so extremes such as 4.9e-324 reach the deck exactly as
    // written. For example, value 3 of propt_row replaced by -0.6 gives "0.1 0.01 -0.6 800 2 2". k
    // has to lie between 1 and the number of values, since the index is not checked.
    std::vector<std::string> w;
    std::string t;
    for (std::istringstream in(row); in >> t;) w.push_back(t);
    w[static_cast<std::size_t>(k - 1)] = v;
    std::string out;
    for (const auto& x : w) out += (out.empty() ? "" : " ") + x;
    return out;
  };
  const auto flow = [&](const std::string& row, const std::string& soil = "",
                        const std::string& ho = "0") {
    return "1\n10 0 2 1 9.81 " + ho + "\n" + row + "\n" + (soil.empty() ? table : soil) + "\n";
  };
  const auto transport = [&](const std::string& row, const char* nmppm = "10") {
    return std::string("1\n") + nmppm + "\n" + row + "\n";
  };
  const auto heat = [&](const std::string& row, const char* nmppmt = "6") {
    return "1\n10\n" + prop_row + "\n" + nmppmt + "\n" + row + "\n";
  };
  struct Case {
    int kmodf, kmodc, kmodt;
    std::string records;
    const char* what;
    const char* where;
  };
  // RHOB may be 0 but not a positive value below 1e-99, so the two tiny numbers are refused for
  // their size and not their sign. Exponents of three digits are printed without a letter, as in
  // 4.94066-324. The counts below 10 or 6 are refused on the line that gives them, whatever row
  // follows.
  const std::vector<Case> cases = {
      {1, 0, 0, flow(with(flow_row, 1, "-1e-6")), "ALP OF MATERIAL 1 = -1.00000E-06 IS NEGATIVE",
       "line 4, item PROPF of material 1"},
      {1, 0, 0, flow(with(flow_row, 2, "-4e-10")), "BETA OF MATERIAL 1 = -4.00000E-10 IS NEGATIVE",
       "line 4"},
      {1, 0, 0, flow(with(flow_row, 9, "-1")), "RHOB OF MATERIAL 1 = -1.00000E+00 IS NEGATIVE",
       "line 4"},
      {1, 0, 0, flow(with(flow_row, 9, "4.9e-324")),
       "RHOB OF MATERIAL 1 =  4.94066-324 IS POSITIVE BUT BELOW 1.0E-99", "line 4"},
      {1, 0, 0, flow(with(flow_row, 10, "-0.05")),
       "RESIDUAL MOISTURE CONTENT OF MATERIAL 1 = -5.00000E-02 IS NEGATIVE", "line 4"},
      {1, 0, 0, flow(flow_row, "-10 1.2 0.01 1e-3  0 1 1 0"),
       "SPP of material 1: SATURATION OF ROW 1 =  1.20000E+00 IS OUTSIDE 0 .. 1",
       "line 5, item SPP"},
      {1, 0, 0, flow(flow_row, "-10 0.2 0.01 1e-3  0 -0.1 1 0"),
       "SATURATION OF ROW 2 = -1.00000E-01 IS OUTSIDE 0 .. 1", "line 5, item SPP"},
      {1, 0, 0, flow(flow_row, "-10 0.2 -0.01 1e-3  0 1 1 0"),
       "RELATIVE CONDUCTIVITY OF ROW 1 = -1.00000E-02 IS OUTSIDE 0 .. 1", "line 5"},
      {1, 0, 0, flow(flow_row, "-10 0.2 0.01 1e-3  0 1 1.5 0"),
       "RELATIVE CONDUCTIVITY OF ROW 2 =  1.50000E+00 IS OUTSIDE 0 .. 1", "line 5"},
      {1, 0, 0, flow(flow_row, "", "1.7976931348623157e308"),
       "HO =  1.79769+308 IS OUTSIDE -1.0E+100 .. 1.0E+100", "line 3, item HO"},
      {1, 0, 0, flow(flow_row, "", "-1e101"), "HO = -1.00000+101 IS OUTSIDE", "line 3, item HO"},
      {1, 0, 0, "1\n9 0 2 1 9.81 0\n" + flow_row + "\n",
       "NMPPMf = 9 IS BELOW 10 (THE FLOW READS ROWS 1 .. 10)", "line 3, item NMPPMf"},
      {0, 1, 0, transport(with(prop_row, 1, "-0.01")),
       "AL OF MATERIAL 1 = -1.00000E-02 IS NEGATIVE", "line 4, item PROP of material 1"},
      {0, 1, 0, transport(with(prop_row, 2, "-0.01")), "AT OF MATERIAL 1 = -1.00000E-02", "line 4"},
      {0, 1, 0, transport(with(prop_row, 3, "-1e-9")), "DM OF MATERIAL 1 = -1.00000E-09", "line 4"},
      {0, 1, 0, transport(with(prop_row, 4, "1e-310")),
       "RHOB OF MATERIAL 1 =  1.00000-310 IS POSITIVE BUT BELOW", "line 4"},
      {0, 1, 0, transport(with(prop_row, 5, "-1e-6")), "ALPHAP OF MATERIAL 1 = -1.00000E-06",
       "line 4"},
      {0, 1, 0, transport(with(prop_row, 6, "-1e-6")), "BETAP OF MATERIAL 1 = -1.00000E-06",
       "line 4"},
      {0, 1, 0, transport(with(prop_row, 7, "0")),
       "NE OF MATERIAL 1 =  0.00000E+00 IS OUTSIDE (0, 1] (ABOVE 0, AT MOST 1)", "line 4"},
      {0, 1, 0, transport(with(prop_row, 7, "1.01")),
       "NE OF MATERIAL 1 =  1.01000E+00 IS OUTSIDE (0, 1]", "line 4"},
      {0, 1, 0, transport(with(prop_row, 8, "-1")), "TAU OF MATERIAL 1 = -1.00000E+00", "line 4"},
      {0, 1, 0, transport(with(prop_row, 10, "-0.05")), "WCRR OF MATERIAL 1 = -5.00000E-02",
       "line 4"},
      {0, 1, 0, transport("0.1 0.01 1e-9 1600 1e-6 4e-10 0.4 1 0", "9"),
       "NMPPM = 9 IS BELOW 10 (THE TRANSPORT READS ROWS 1 .. 10)", "line 3, item NMPPM"},
      {0, 1, 1, heat(with(propt_row, 1, "-1")), "AL OF MATERIAL 1 = -1.00000E+00 IS NEGATIVE",
       "line 6, item PROPT of material 1"},
      {0, 1, 1, heat(with(propt_row, 2, "-1")), "AT OF MATERIAL 1 = -1.00000E+00", "line 6"},
      {0, 1, 1, heat(with(propt_row, 3, "-0.6")), "AM OF MATERIAL 1 = -6.00000E-01", "line 6"},
      {0, 1, 1, heat(with(propt_row, 4, "-800")), "CM OF MATERIAL 1 = -8.00000E+02", "line 6"},
      {0, 1, 1, heat(with(propt_row, 5, "-0.1")), "DLAMBX OF MATERIAL 1 = -1.00000E-01", "line 6"},
      {0, 1, 1, heat(with(propt_row, 6, "-0.1")), "DLAMBY OF MATERIAL 1 = -1.00000E-01", "line 6"},
      {0, 1, 1, heat("0.1", "1"), "NMPPMT = 1 IS BELOW 6 (HEAT READS ROWS 1 .. 6)",
       "line 5, item NMPPMT"},
      {0, 1, 1, heat("", "0"), "NMPPMT = 0 IS BELOW 6", "line 5, item NMPPMT"},
      {0, 1, 1, heat("", "-1"), "NMPPMT = -1 IS BELOW 6", "line 5, item NMPPMT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GeneralDeckFixture f;
    switches(f, c.kmodf, c.kmodc, c.kmodt);
    // The section after the block lets a reader that accepts the value return normally, so stop_of
    // reports the missing stop instead of an end of file hiding it.
    f.deck("MATERIALS\n" + c.records + "NEXT SECTION\n");
    const Stop s = f.stop_of(READGENERAL_04_MATRL);
    EXPECT_EQ(s.code(), kExitStop);
    EXPECT_NE(s.message().find(c.what), std::string::npos) << s.message();
    EXPECT_NE(s.message().find(std::string("general.inp\", ") + c.where), std::string::npos)
        << s.message();
    EXPECT_NE(f.printout().find(s.message()), std::string::npos);
  }
  // The edges of each range pass: zero where zero is allowed, 1 for the
  // fractions, the smallest accepted divisor, the largest reference head,
  // six heat values with flow on (rows 7 and 8 stay 0).
  struct Good {
    int kmodf, kmodc, kmodt;
    std::string records;
  };
  // The first row also has -1 as its third permeability, and the transport row -2 for ARCHIE:
  // neither place is held to a sign. The last deck chains the three blocks; flow() already wrote
  // the material count, so the transport block starts directly with its 10.
  const std::vector<Good> good = {
      {1, 0, 0, flow("0 0 1 1 1 -1 1000 1e-3 0 0", "-10 0 0 0  0 1 1 0")},
      {1, 0, 0, flow(with(flow_row, 9, "1e-99"), "", "-1e100")},
      {0, 1, 0, transport("0 0 0 0 0 0 1 0 -2 0")},
      {1, 1, 1, flow(flow_row) + "10\n" + prop_row + "\n6\n" + propt_row + "\n"},
  };
  for (const auto& g : good) {
    SCOPED_TRACE(g.records);
    GeneralDeckFixture f;
    switches(f, g.kmodf, g.kmodc, g.kmodt);
    f.deck("MATERIALS\n" + g.records + "NEXT SECTION\n");
    READGENERAL_04_MATRL(f.m);
    EXPECT_EQ(f.next_deck_line(), "NEXT SECTION");
    // The fixture has room for eight heat properties. Six are read in the last deck and none in
    // the others, so row 7 has to be 0 in each.
    EXPECT_EQ(f.m.state.heat.PROPT(7, 1), 0.0);
  }
}

}  // namespace
}  // namespace qwm
