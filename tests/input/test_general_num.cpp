// First section of the general deck: the records each switch combination
// brings, the stored values and derived settings, the echo, and the refusals.
#include <string>
#include <vector>

#include "input/test_general_fixture.hpp"

namespace qwm {
namespace {

using testing::expect_lines;
using testing::GeneralDeckFixture;

// Three lines that follow the switch records, and the heat record if there is one: a heading, the
// coupling record and a second heading. The coupling record holds the steady and transient
// iteration counts (5, 10) and then their two iteration parameters (0.5, 0.75). It is read
// whichever switches are set, so even the deck with everything off must contain it.
const std::string kHeadingsAndCoupling = "COUPLING LOOP\n5 10 0.5 0.75\nFLOW AND TRANSPORT\n";

// Sets KMODF, KMODC and KMODT to 1 in one deck and picks the Lagrangian forms and solver code 3,
// so that the optional records come up too. The stored values are checked first, then the whole
// listing, because some values are changed after they are echoed and others have no line in the
// echo.
TEST(GeneralNum, EverythingOnIsStoredAndEchoed) {
  GeneralDeckFixture f;
  // Order carries the meaning here, since the records have no keywords. After the second heading
  // come the flow form, its weighting record, its sub-divisions and three flow records. Then come
  // two transport records, the form of heat transport (a lone 1), the ten transport reals, the
  // transport sub-divisions and the solver record. A record added or dropped shifts the meaning of
  // those after it.
  f.deck("    1 TEST RUN OF THE GENERAL DECK\n"
         "1 1 0 0 1 0 0 0 0 1 0 1\n"
         "0\n"
         "4.186 8.314\n" +
         kHeadingsAndCoupling +
         "1 0\n"
         "1 0 0.5\n"
         "2 3 2\n"
         "1 50 200 1 1\n"
         "1 0 0 1 0 0 22\n"
         "1.0e-4 2.0e-4 1.0 0.5 0.8 1.2 1.0e-20\n"
         "0 0 0 20 100 -1\n"
         "0 1 1 0 0 3 0 21 0 -1 1 0\n"
         "1\n"
         "1.0 1.0 0.7 1.3 1.0e-3 2.0e-3 0.5 0 1.0e-4 3.0e-4\n"
         "4 4 1\n"
         "1 1.5 1.2\n"
         "NEXT SECTION\n");
  READGENERAL_01_NUM(f.m);
  // The marker must be the next unread line. If the reader took one record too few or too many, a
  // different line would turn up here even when the stored values happened to look right.
  EXPECT_EQ(f.next_deck_line(), "NEXT SECTION");

  const auto& o = f.m.opt;
  const auto& g = f.m.gen;
  EXPECT_EQ(o.NPROB, 1);
  // The title starts in column 6, right after the number.
  EXPECT_EQ(o.TITLE.substr(0, 30), " TEST RUN OF THE GENERAL DECK ");
  // The title is kept at a fixed 70 characters, padded with blanks. The text with its leading
  // blank is 29 characters long, so the 30th character compared above is already padding.
  EXPECT_EQ(o.TITLE.size(), 70u);
  EXPECT_EQ(g.KMODF, 1);
  EXPECT_EQ(g.KMODC, 1);
  EXPECT_EQ(g.KMODT, 1);
  EXPECT_EQ(g.KMODM, 0);
  // KCWOF is the last item of the record "0 0 0 20 100 -1", so this also shows that the record was
  // read to its end.
  EXPECT_EQ(g.KCWOF, -1);
  EXPECT_EQ(o.IOPCHN, 1);
  EXPECT_EQ(o.ICOND, 1);
  // The record "2 3 2" is split: its first two values are the sub-division counts and the third
  // goes to TRKPF. The transport record "4 4 1" is split the same way into NSEXW and TRKPT.
  EXPECT_EQ(f.m.addon.nsexw.NSEXWF(1), 2);
  EXPECT_EQ(f.m.addon.nsexw.NSEXWF(2), 3);
  EXPECT_EQ(o.TRKPF, 2);
  EXPECT_EQ(o.IQUARF, 22);
  EXPECT_DOUBLE_EQ(o.CNSTKR, 1.0e-20);
  EXPECT_EQ(o.LGRNT, 1);
  EXPECT_EQ(f.m.addon.nsexw.NSEXW(1), 4);
  EXPECT_EQ(f.m.addon.nsexw.NSEXW(2), 4);
  EXPECT_EQ(o.TRKPT, 1);
  // IALT = -1 is echoed as read, then becomes 0 with the immobile switch on.
  EXPECT_EQ(o.IALT, 0);
  EXPECT_EQ(o.IMOBKV, 1);
  EXPECT_EQ(f.m.setup_values.IALTF, 1);
  EXPECT_EQ(f.m.setup_values.IBFRST, 2);
  // IPNTS = 3 brings the solver record.
  EXPECT_EQ(o.KNORMP, 1);
  // These come from the last record, "1 1.5 1.2", in the order KNORMP, ENORMP, OMSSOR.
  EXPECT_DOUBLE_EQ(o.ENORMP, 1.5);
  EXPECT_DOUBLE_EQ(o.OMSSOR, 1.2);
  EXPECT_DOUBLE_EQ(o.TOLBT, 3.0e-4);

  // The printed title line is 71 characters: one blank put in front of the 70-character title. The
  // second blank at the start belongs to the title itself, which begins in column 6 of the deck.
  std::string title_line = "  TEST RUN OF THE GENERAL DECK";
  title_line.resize(71, ' ');
  // The expected text mirrors the listing as printed, including its spelling and fields that run
  // together such as "INTER  = 0ICOND", so it has to change together with the reader's formats.
  // The sub-division counts and the values of the solver record have no line here; only the
  // stored-value checks above cover them.
  expect_lines(
      f.printout_lines(),
      {
          "  PROBLEM    1",
          title_line,
          "",
          "",
          " KMODF = 1  KMODC = 1 IITR   = 0  INTER  = 0ICOND = 1  NQWMI = 0 IGEOM  = 0  IBUG   = "
          "0ICHNG = 0  KMODT = 1 IOPQWM = 0  IOPCHN = 1",
          " ",
          " ",
          "      SPECIFIC HEAT OF GROUNDWATER, SPHTW . . . . . . .   4.186000D+00",
          "      IDEAL GAS CONSTANT, GASCNT  . . . . . . . . . . .   8.314000D+00",
          "",
          " ",
          " NO. OF ITERATIONS FOR FLOW AND TRANSPORT STEADY . .     5",
          " NO. OF ITERATIONS FOR FLOW AND TRANSPORT TRANSIENT.    10",
          " ITERATION PARAMETER FOR FLOW AND TRANSPORT STEADY .  0.500D+00",
          " ITERATION PARAMETER FOR FLOW AND TRANSPORT TRANSIENT 0.750D+00",
          "",
          "",
          " LGRNF=           1 1=LE FORM, -1=CONSERVATIVE FORM",
          "  *** ITERATION AND OPTIONAL PARAMETERS FOR FLOW ***",
          " NO. OF CYCLES FOR VARIABLE BOUNDARY CONDITIONS, NCYLF .    1",
          " NO. OF ITERATIONS FOR SOLVING NONLINEAR FLOW, NITERF. .   50",
          " NO. OF ITERATIONS FOR SOLVING MATRIX EQ, NPITERF. . . .  200",
          " GRAVITY TERM CONTROL, KGRAV . . . . . . . . . . . . . .    1",
          " MATRIX SOLVER INDICATOR FOR FLOW, IPNTSF. . . . . . . .    1",
          "",
          " ",
          " MASS MATRIX LUMPING OPTION FOR FLOW, ILUMPF . . . . . .    1",
          " MID-DIFFERENCE OPTION FOR FLOW, IMIDF . . . . . . . . .    0",
          " VELOCITY LUMPING INDICATOR FOR FLOW, IVMLF. . . . . . .    0",
          " FLOW STEADY-STATE AND I.C. CONTROL, KSSF  . . . . . . .    1",
          " STORAGE INDICATOR FOR FLOW, KSTR  . . . . . . . . . . .    0",
          " RESTART CONTROL FOR FLOW, NSTRF . . . . . . . . . . . .    0",
          " INTEGRATION QUADRATURE INDICATOR FOR FLOW, IQUARF . . .   22",
          "",
          " ",
          " ERROR ALLOWANCE FOR STEADY STATE FLOW SOL., TOLAF.   1.000000D-04",
          " ERROR ALLOWANCE FOR TRANSIENT FLOW SOL., TOLBT . .   2.000000D-04",
          " TIME-INTEGRATION PARAMETER FOR FLOW, WF. . . . . .   1.000000D+00",
          " ADVECTION TERM PARAMETER FOR FLOW, WVF . . . . . .   5.000000D-01",
          " ITERATION PARAMETER FOR NONLINEAR EQUATION, OMEF .   8.000000D-01",
          " RELAXATION PARAMETER FOR MATRIX EQ. SOV., OMIF . .   1.200000D+00",
          " CONSTRAINT ON HYDRAULIC CONDUCTIVITY, CNSTKR . . .   1.000000D-20",
          "",
          "*** ITERATION AND OPTIONAL PARAMETERS FOR TRANS. ***",
          " NUMBER OF RECORDS OF RESTART FOR TRANSPORT, NSTR. . . .    0",
          " STORAGE INDICATOR FOR TRANSPORT, KSTR . . . . . . . . .    0",
          " TRANSPORT STEADT-STATE AND I.C. CONTROL, KSS .  . . . .    0",
          " NO. OF ITERATIONS FOR NONLINEAR EQUATION, NITER . . . .   20",
          " NO. OF ITERATIONS FOR MATRIX EQUATION, NPITER . . . . .  100",
          " VELOCITY INPUT CONTROL, KCWOF . . . . . . . . . . . . .   -1",
          "",
          " ",
          " MID-DIFFERENCE INDICATOR FOR TRANSP0RT, IMID. . . . . .    0",
          " UPSTREAM WEIGHTING INDICATOR, IWET. . . . . . . . . . .    1",
          " LUMPING INDICATOR FOR TRANSPORT, ILUMP. . . . . . . . .    1",
          " VELOCITY LUMPING INDICATOR FOR TRANSPORT, IVML. . . . .    0",
          " WEIGHTING FACTOR OPTIMIZING INDICATOR, IOPTIM . . . . .    0",
          " POINTWISE ITERATION INDICATOR FOR TRANSPORT, IPNTS. . .    3",
          " LGRANGIAN INDICATOR, LGRN . . . . . . . . . . . . . . .    0",
          " INTEGRATION QUADRATURE INDICATOR FOR TRANS., IQUAD. . .   21",
          " DTAU OPTION, IDTI . . . . . . . . . . . . . . . . . . .    0",
          " IS ALTERNATE FOR KINETIC COMPLEXES? IALT. . . . . . . .   -1",
          " L-E OR L-E & FEM INDICATOR, ILEBF . . . . . . . . . . .    1",
          " PICARD METHOD OR NEWTON-RALPHSON METHOD IS APPLIED, IDRNRL    0",
          " ",
          " INDICATOR TO CONTROL CONSERVATIVE OR ADVECTIVE FORM OF THERMAL  TRNASPORT . . . . .   "
          "           1",
          " ",
          " ",
          " TIME INTEGRATION PARAMTER FOR TRANSP, W  . . . .    1.000000D+00",
          " TIME INTEGRATION FACTOR FOR VELOCITY TERM, WV. .    1.000000D+00",
          " ITERATION PARAMETER FOR NONLINEAR EQUATION, OME.    7.000000D-01",
          " RELAXATION PARAMETER FOR MATRIX EQUATION, OMI. .    1.300000D+00",
          " ERROR ALLOWANCE FOR STEADY STATE SOLUTION, TOLA.    1.000000D-03",
          " ERROR ALLOWANCE FOR TRANSIENT SOLUTION, TOLB . .    2.000000D-03",
          " GIVEN UPSTREAM WEIGHTING FACTOR, APHAG . . . . .    5.000000D-01",
          " IS A PREDICTOR/CORRECTOR METHOD UESD? IAPC.  . .     0",
          " ERROR ALLOWANCE FOR STEADY    SOLUTION(ht), TOLAT   1.000000D-04",
          " ERROR ALLOWANCE FOR TRANSIENT SOLUTION(ht), TOLBT   3.000000D-04",
          "",
      });
}

// Which records each switch combination brings: every case's deck holds
// exactly the records that must be read, followed by the next section, which
// must be the next line left in the deck.
struct SwitchCase {
  const char* name;
  // The switches must stay single digits separated by single blanks, because the test picks KMODT
  // out of this string by its character position.
  const char*
      first_record;  // KMODF KMODC IITR INTER ICOND NQWMI IGEOM IBUG ICHNG KMODT IOPQWM IOPCHN
  std::string rest;  // records after the coupling headings
  // Expected values once reading is over, which are not always values from the deck. Flow alone
  // with solver 3 ends with IPNTSF = 3 but IPNTS = 1, although no transport record was read.
  // Chemistry alone ends with IPNTSF = 1, while KMODF = 2 leaves it at 0.
  int IPNTSF, IPNTS, LGRNT;
  // Tells whether the deck ends with a solver record. The test detects it by a nonzero OMSSOR, so
  // a row that sets this to true must give a nonzero third value in that record.
  bool solver_record;
};

// Three flow records: cycles, iteration limits, gravity and solver code; then the seven switches;
// then the seven reals. The solver code is 1, which brings no solver record, and KSSF is 1, which
// the Lagrangian form LGRNF = 1 requires. Rows that need another solver code write the records out
// themselves.
const char* const kFlowTail = "1 50 200 1 1\n0 0 0 1 0 0 22\n1e-4 2e-4 1 .5 .8 1.2 0\n";
// The first transport record, with NITER = 20 and NPITER = 100. The twelve transport switches must
// follow it, and rows add those themselves because they hold the solver code and the form under
// test.
const char* const kTransport = "0 0 0 20 100 -1\n";

// The flow form decides how many records precede the flow tail. LGRNF = -1 brings none, 0 brings
// the weighting record, and 1 brings the weighting record and the sub-divisions. For transport,
// sub-divisions follow the ten reals when either LGRN or LGRNT is 1. Heat alone brings only its
// own record of two constants and no transport block, so both solver codes stay 0.
const std::vector<SwitchCase> kSwitchCases = {
    {"all off", "0 0 0 0 0 0 0 0 0 0 0 0", "", 0, 0, 0, false},
    {"heat alone", "0 0 0 0 0 0 0 0 0 1 0 0", "", 0, 0, 0, false},
    {"flow conservative", "1 0 0 0 0 0 0 0 0 0 0 0", std::string("-1 0\n") + kFlowTail, 1, 1, 0,
     false},
    {"flow advective, solver 3", "1 0 0 0 0 0 0 0 0 0 0 0",
     std::string("0 0\n1 0 0.5\n1 50 200 1 3\n0 0 0 1 0 0 22\n1e-4 2e-4 1 .5 .8 1.2 0\n") +
         "1 2.0 1.1\n",
     3, 1, 0, true},
    {"flow Lagrangian", "1 0 0 0 0 0 0 0 0 0 0 0", std::string("1 2\n2 0 0.5\n3 4 2\n") + kFlowTail,
     1, 1, 0, false},
    {"chemistry alone, solver 3", "0 1 0 0 0 0 0 0 0 0 0 0",
     std::string(kTransport) + "0 1 1 0 0 3 0 21 0 0 1 0\n1 1 .7 1.3 1e-3 2e-3 .5 0 0 0\n" +
         "0 1.5 1.2\n",
     1, 3, 0, true},
    {"flow switch 2 counts as off", "2 1 0 0 0 0 0 0 0 0 0 0",
     std::string(kTransport) + "0 1 1 0 0 1 0 21 0 0 1 0\n1 1 .7 1.3 1e-3 2e-3 .5 0 0 0\n", 0, 1, 0,
     false},
    {"Lagrangian heat brings tracking", "0 1 0 0 0 0 0 0 0 1 0 0",
     std::string(kTransport) + "0 1 1 0 0 1 0 21 0 0 1 0\n1\n1 1 .7 1.3 1e-3 2e-3 .5 0 0 0\n" +
         "5 6 2\n",
     1, 1, 1, false},
    {"Lagrangian transport brings tracking", "0 1 0 0 0 0 0 0 0 0 0 0",
     std::string(kTransport) + "0 1 1 0 0 1 1 21 0 0 1 0\n1 1 .7 1.3 1e-3 2e-3 .5 0 0 0\n" +
         "5 6 2\n",
     1, 1, 0, false},
};

// Builds a full deck around each row and relies on the marker line to show that the row's records
// were exactly those consumed. The settled codes are then compared with the row.
TEST(GeneralNum, SwitchesBringTheirRecords) {
  for (const auto& c : kSwitchCases) {
    SCOPED_TRACE(c.name);
    GeneralDeckFixture f;
    // KMODT is the tenth switch. With one digit and one blank per switch it sits at character 2 *
    // 9 = 18, counted from 0.
    const bool heat = std::string(c.first_record).substr(18, 1) == "1";
    // The record with the heat capacity and the gas constant stands between the "0" line and the
    // first heading, and it must be present only when KMODT is 1. Leaving it in with heat off
    // would make the reader take it for the heading and shift everything after it.
    f.deck(std::string("    7 CASE\n") + c.first_record + "\n0\n" + (heat ? "4.2 8.3\n" : "") +
           kHeadingsAndCoupling + c.rest + "NEXT SECTION\n");
    READGENERAL_01_NUM(f.m);
    EXPECT_EQ(f.next_deck_line(), "NEXT SECTION");
    EXPECT_EQ(f.m.opt.IPNTSF, c.IPNTSF);
    EXPECT_EQ(f.m.opt.IPNTS, c.IPNTS);
    EXPECT_EQ(f.m.opt.LGRNT, c.LGRNT);
    // OMSSOR stays 0 unless the solver record is read; the two rows that have one give 1.1 and
    // 1.2.
    EXPECT_EQ(f.m.opt.OMSSOR != 0.0, c.solver_record);
    if (heat) {
      EXPECT_DOUBLE_EQ(f.m.opt.SPHTW, 4.2);
    }
    // The heat allowances come with the transport block only.
    if (f.m.gen.KMODC != 1) {
      EXPECT_EQ(f.m.opt.TOLAT, 0.0);
    }
  }
}

// The water's heat capacity scales the heat storage: a negative one is
// refused on its record.
TEST(GeneralNum, NegativeHeatCapacityOfWaterIsRefused) {
  GeneralDeckFixture f;
  // The deck ends after the headings although chemistry is on and would need transport records.
  // The refusal therefore has to come before the transport block is read.
  f.deck(std::string("    7 CASE\n0 1 0 0 0 0 0 0 0 1 0 0\n0\n-4.2 8.3\n") + kHeadingsAndCoupling);
  const Stop s = f.stop_of(READGENERAL_01_NUM);
  EXPECT_NE(s.message().find("SPHTW = -4.20000E+00 IS NEGATIVE"), std::string::npos) << s.message();
  EXPECT_NE(s.message().find("general.inp\", line 4, item SPHTW"), std::string::npos)
      << s.message();
}

// The form of heat transport is one of -1, 0 and 1.
TEST(GeneralNum, HeatFormOutsideItsSetIsRefused) {
  // One value beyond each end of the allowed set.
  for (const char* lgrnt : {"2", "-2"}) {
    GeneralDeckFixture f;
    // LGRNT has a record of its own between the twelve transport switches and the ten reals, and
    // it appears because KMODT is 1 in this deck.
    f.deck(std::string("    7 CASE\n0 1 0 0 0 0 0 0 0 1 0 0\n0\n4.2 8.3\n") + kHeadingsAndCoupling +
           kTransport + "0 1 1 0 0 1 0 21 0 0 1 0\n" + lgrnt + "\n1 1 .7 1.3 1e-3 2e-3 .5 0 0 0\n");
    const Stop s = f.stop_of(READGENERAL_01_NUM);
    EXPECT_EQ(s.code(), kExitStop);
    EXPECT_NE(s.message().find(std::string("LGRNT = ") + lgrnt + " IS NOT -1, 0 OR 1"),
              std::string::npos)
        << s.message();
    // The message must reach the listing as well as the raised stop, so that whoever reads only
    // the printout sees the reason.
    EXPECT_NE(f.printout().find(s.message()), std::string::npos);
  }
}

// The echo gives these switches two columns. 100 and -10 need three and print as "**", while 99
// still fits. Only the print is affected: the stored values stay 100 and -10.
TEST(GeneralNum, FirstRecordValuesTooWideShowStars) {
  GeneralDeckFixture f;
  f.deck("    3 WIDE\n0 0 100 -10 0 0 0 99 0 0 0 0\n0\n" + kHeadingsAndCoupling);
  READGENERAL_01_NUM(f.m);
  EXPECT_EQ(f.m.opt.IITR, 100);
  EXPECT_EQ(f.m.opt.INTER, -10);
  // Index 4 is the switch line, after the problem number, the title and two blank lines.
  EXPECT_EQ(f.printout_lines().at(4),
            " KMODF = 0  KMODC = 0 IITR   =**  INTER  =**ICOND = 0  NQWMI = 0 IGEOM  = 0  IBUG   "
            "=99ICHNG = 0  KMODT = 0 IOPQWM = 0  IOPCHN = 0");
}

// Covers a blank number field and a negative number. Both fill columns 1 to 5, and both are
// refused as below one.
TEST(GeneralNum, ProblemNumberBelowOneStopsAfterTheTitle) {
  for (const char* title : {"      BLANK NUMBER\n", "   -2 NEGATIVE\n"}) {
    GeneralDeckFixture f;
    // The second record is valid and would set KMODF to 1, which is what gives the KMODF check at
    // the end its force.
    f.deck(std::string(title) + "1 1 0 0 0 0 0 0 0 0 0 0\n");
    const Stop s = f.stop_of(READGENERAL_01_NUM);
    EXPECT_EQ(s.code(), kExitStop);
    // The expected number is taken from the model, so the test also requires that NPROB was stored
    // before the reader stopped.
    EXPECT_NE(s.message().find("NPROB = " + std::to_string(f.m.opt.NPROB)), std::string::npos)
        << s.message();
    // and where the value comes from
    EXPECT_NE(s.message().find(", line 1, columns 1-5, item NPROB"), std::string::npos)
        << s.message();
    const auto lines = f.printout_lines();
    ASSERT_EQ(lines.size(), 5u);  // echo block 1, then the message's two lines
    EXPECT_EQ(lines[3] + "\n" + lines[4], s.message());
    EXPECT_EQ(f.m.gen.KMODF, 0);  // nothing after the title was read
  }
}

TEST(GeneralNum, ChemistryWithAnUnknownEditionStops) {
  // IOPQWM 2 with chemistry on would call no transport driver.
  GeneralDeckFixture f;
  // IOPQWM is the eleventh switch. The deck has no headings or coupling record, so the refusal
  // must not wait for them.
  f.deck("    1 T\n0 1 0 0 0 0 0 0 0 0 2 0\n0\n");
  const Stop s = f.stop_of(READGENERAL_01_NUM);
  EXPECT_EQ(s.code(), kExitStop);
  EXPECT_NE(s.message().find("IOPQWM = 2 IS NEITHER 0 NOR 1 WITH KMODC = 1"), std::string::npos)
      << s.message();
  // Chemistry off: any value passes the first record.
  GeneralDeckFixture g;
  // The same value 2 with KMODC = 0. This deck needs the headings and the coupling record, since
  // the reader now runs to its end.
  g.deck("    1 T\n0 0 0 0 0 0 0 0 0 0 2 0\n0\n" + kHeadingsAndCoupling);
  READGENERAL_01_NUM(g.m);
  EXPECT_EQ(g.m.opt.IOPQWM, 2);
}

// Three ways to fail: a letter inside the number columns of the title line, a letter as the
// twelfth switch, and a deck that ends after two of the four coupling values. They must give the
// read-error code, which keeps them apart from values that were read and then refused.
TEST(GeneralNum, UnreadableOrMissingRecordsAreReadErrors) {
  for (const char* deck : {"   X1 BAD NUMBER\n", "    1 T\n1 1 0 0 0 0 0 0 0 0 0 A\n",
                           "    1 T\n0 0 0 0 0 0 0 0 0 0 0 0\n0\nHEADING\n5 10\n"}) {
    GeneralDeckFixture f;
    f.deck(deck);
    EXPECT_EQ(f.stop_of(READGENERAL_01_NUM).code(), kExitReadError) << deck;
  }
}

// Codes that no later routine can use are refused where they are read.
TEST(GeneralNum, CodesOutsideTheirSetsAreRefused) {
  struct Case {
    const char* first_record;
    std::string rest;
    // Text that must occur in the message. It can be a bare item name or a longer piece of the
    // message, and its wording also decides whether the item check at the end of the loop applies.
    const char* named;
  };
  // Rows that end early, such as NCYLF = 0, work only because the value is refused before the next
  // record is needed. In the sub-mesh rows, 55 equals 10 * 11 / 2, the nodes of a triangle cut
  // into 9. By that count 7 7 gives 8 * 9 / 2 = 36 nodes, within 40, so it gets as far as the
  // limit on sub-elements with 49. Values with three-digit exponents are printed without the
  // letter E, hence "-1.00000+308" and "1.00000-310".
  const std::vector<Case> cases = {
      {"1 0 0 0 0 0 0 0 0 0 0 0", std::string("0 0\n3 0 0.5\n") + kFlowTail, "IWETF"},
      {"0 1 0 0 0 0 0 0 0 0 0 0",
       std::string(kTransport) + "0 4 1 0 0 1 0 21 0 0 1 0\n1 1 .7 1.3 1e-3 2e-3 .5 0 0 0\n",
       "IWET"},
      {"1 0 0 0 0 0 0 0 0 0 0 0", "-1 0\n1 50 200 1 7\n0 0 0 1 0 0 22\n1e-4 2e-4 1 .5 .8 1.2 0\n",
       "IPNTSF"},
      // The direct flow code has no steady solve in the Lagrangian-Eulerian form.
      {"1 0 0 0 0 0 0 0 0 0 0 0",
       "1 0\n1 0 0.5\n2 3 2\n1 50 200 1 0\n0 0 0 1 0 0 22\n1e-4 2e-4 1 .5 .8 1.2 0\n",
       "IPNTSF =     0 WITH LGRNF =  1"},
      {"0 1 0 0 0 0 0 0 0 0 0 0",
       std::string(kTransport) + "0 1 1 0 0 6 0 21 0 0 1 0\n1 1 .7 1.3 1e-3 2e-3 .5 0 0 0\n",
       "IPNTS"},
      // Flow forms and loop counts the flow drivers cannot run.
      {"1 0 0 0 0 0 0 0 0 0 0 0", std::string("2 0\n") + kFlowTail, "LGRNF = 2 IS NOT -1, 0 OR 1"},
      {"1 0 0 0 0 0 0 0 0 0 0 0", std::string("0 2\n0 0 0.5\n") + kFlowTail,
       "LGRNF2 = 2 IS NOT 0 OR 1 WITH LGRNF = 0"},
      {"1 0 0 0 0 0 0 0 0 0 0 0", "1 3\n0 0 0.5\n2 3 2\n1 50 200 1 1\n",
       "LGRNF2 = 3 IS NOT 0, 1 OR 2"},
      {"1 0 0 0 0 0 0 0 0 0 0 0", "-1 0\n0 50 200 1 1\n", "NCYLF = 0 IS BELOW 1"},
      {"1 0 0 0 0 0 0 0 0 0 0 0", "-1 0\n1 0 200 1 1\n", "NITERF = 0 IS BELOW 1"},
      {"1 0 0 0 0 0 0 0 0 0 0 0",
       "1 0\n0 0 0.5\n2 3 2\n1 50 200 1 1\n0 0 0 0 0 0 22\n1e-4 2e-4 1 .5 .8 1.2 0\n",
       "KSSF = 0 (A STEADY FLOW PHASE) WITH LGRNF = 1"},
      // Tracking sub-meshes: counts of at least 1 that fit MXTRK1, MXTRK2 (40).
      {"1 0 0 0 0 0 0 0 0 0 0 0",
       "1 0\n1 0 0.5\n2 0 2\n1 50 200 1 1\n0 0 0 1 0 0 22\n1e-4 2e-4 1 .5 .8 1.2 0\n",
       "NSEXWF(2) = 0 - A SUB-DIVISION COUNT MUST BE AT LEAST 1"},
      {"1 0 0 0 0 0 0 0 0 0 0 0",
       "1 0\n1 0 0.5\n9 9 2\n1 50 200 1 1\n0 0 0 1 0 0 22\n1e-4 2e-4 1 .5 .8 1.2 0\n",
       "NSEXWF = 9 9 NEEDS 55 SUB-NODES, MORE THAN MXTRK1 = 40"},
      {"1 0 0 0 0 0 0 0 0 0 0 0",
       "1 0\n1 0 0.5\n7 7 2\n1 50 200 1 1\n0 0 0 1 0 0 22\n1e-4 2e-4 1 .5 .8 1.2 0\n",
       "NSEXWF = 7 7 NEEDS 49 SUB-ELEMENTS, MORE THAN MXTRK2 = 40"},
      // Transport forms and predictor switches the assemblies cannot use.
      {"0 1 0 0 0 0 0 0 0 0 0 0",
       std::string(kTransport) + "0 1 1 0 0 1 2 21 0 0 1 0\n1 1 .7 1.3 1e-3 2e-3 .5 0 0 0\n",
       "LGRN = 2 IS NOT -1, 0 OR 1"},
      {"0 1 0 0 0 0 0 0 0 0 0 0",
       std::string(kTransport) + "0 1 1 0 0 1 0 21 0 1 1 0\n1 1 .7 1.3 1e-3 2e-3 .5 2 0 0\n",
       "IAPC = 2 IS NOT 0 OR 1 WITH IALT = 1"},
      // Coupling loops the transport drivers cannot run.
      {"0 1 0 0 0 0 0 0 0 0 0 0",
       "0 0 0 0 100 -1\n0 1 1 0 0 1 0 21 0 0 1 0\n1 1 .7 1.3 1e-3 2e-3 .5 0 0 0\n",
       "NITER = 0 IS BELOW 1"},
      {"0 1 0 0 0 0 0 0 0 0 0 0",
       std::string(kTransport) + "0 1 1 0 0 1 0 21 0 2 1 0\n1 1 .7 1.3 1e-3 2e-3 .5 0 0 0\n",
       "IALT = 2 IS NOT -1, 0 OR 1"},
      {"0 1 0 0 0 0 0 0 0 0 0 0",
       std::string(kTransport) + "0 1 1 0 0 1 0 21 0 -2 1 0\n1 1 .7 1.3 1e-3 2e-3 .5 0 0 0\n",
       "IALT = -2 IS NOT -1, 0 OR 1"},
      // Iteration records: weights in 0 .. 1, positive relaxations and
      // allowances, finite values.
      {"1 0 0 0 0 0 0 0 0 0 0 0", "-1 0\n1 50 200 1 1\n0 0 0 1 0 0 22\n1e-4 2e-4 5 .5 .8 1.2 0\n",
       "WF =  5.00000E+00 IS OUTSIDE 0 .. 1"},
      {"1 0 0 0 0 0 0 0 0 0 0 0",
       "-1 0\n1 50 200 1 1\n0 0 0 1 0 0 22\n1e-4 2e-4 1 .5 -1e308 1.2 0\n",
       "OMEF = -1.00000+308 IS NOT POSITIVE"},
      {"1 0 0 0 0 0 0 0 0 0 0 0", "-1 0\n1 50 200 1 1\n0 0 0 1 0 0 22\n-1e-4 2e-4 1 .5 .8 1.2 0\n",
       "TOLAF = -1.00000E-04 IS NEGATIVE"},
      // A relaxation too small to divide by (the relative head change is
      // divided by heads it shrank).
      {"1 0 0 0 0 0 0 0 0 0 0 0",
       "-1 0\n1 50 200 1 1\n0 0 0 1 0 0 22\n1e-4 2e-4 1 .5 1e-310 1.2 0\n",
       "OMEF =  1.00000-310 IS BELOW 1.0E-99 (POSITIVE, AT LEAST 1.0E-99)"},
      {"0 1 0 0 0 0 0 0 0 0 0 0",
       std::string(kTransport) + "0 1 1 0 0 1 0 21 0 0 1 0\n1 1 1e-100 1.3 1e-3 2e-3 .5 0 0 0\n",
       "OME =  1.00000-100 IS BELOW 1.0E-99"},
      {"0 1 0 0 0 0 0 0 0 0 0 0",
       std::string(kTransport) + "0 1 1 0 0 1 0 21 0 0 1 0\n1 -0.5 .7 1.3 1e-3 2e-3 .5 0 0 0\n",
       "WV = -5.00000E-01 IS OUTSIDE 0 .. 1"},
      {"0 1 0 0 0 0 0 0 0 0 0 0",
       std::string(kTransport) + "0 1 1 0 0 1 0 21 0 0 1 0\n1 1 .7 0 1e-3 2e-3 .5 0 0 0\n",
       "OMI =  0.00000E+00 IS NOT POSITIVE"},
      {"0 1 0 0 0 0 0 0 0 0 0 0",
       std::string(kTransport) + "0 1 1 0 0 1 0 21 0 0 1 0\n1 1 .7 1.3 -1e-3 2e-3 .5 0 0 0\n",
       "TOLA = -1.00000E-03 IS NEGATIVE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    GeneralDeckFixture f;
    // The added last record gives a solver code that asks for one something to read, so that such
    // a row fails on its code and not on the end of the deck.
    f.deck(std::string("    1 T\n") + c.first_record + "\n0\n" + kHeadingsAndCoupling + c.rest +
           "1 1.0 1.0\n");
    const Stop s = f.stop_of(READGENERAL_01_NUM);
    // A plain stop and not a read error: the rows must fail on the value, not on a deck that is
    // too short.
    EXPECT_EQ(s.code(), kExitStop);
    EXPECT_NE(s.message().find(c.named), std::string::npos) << s.message();
    EXPECT_NE(f.printout().find(s.message()), std::string::npos);
    // the flow refusals name the deck and the item
    const std::string named = c.named;
    // Only rows whose text contains " IS " or "STEADY FLOW" are held to naming the item. Bare
    // names such as "IWETF" and the sub-mesh texts with "NEEDS" or "MUST BE" are not, so the
    // wording chosen for a new row decides whether this check runs.
    if (named.find(" IS ") != std::string::npos || named.find("STEADY FLOW") != std::string::npos) {
      EXPECT_NE(s.message().find(", item "), std::string::npos) << s.message();
    }
  }
}

// ILUCG (transport code 4) is read: the set-up sorts the neighbour lists it
// needs.
TEST(GeneralNum, IncompleteFactorisationCodeIsRead) {
  // Shows that 4 is an accepted transport code, where the table above refuses 6. The deck ends
  // with a solver record, but what is left of the deck is not compared, so the test does not
  // settle whether code 4 reads it.
  GeneralDeckFixture f;
  f.deck(std::string("    1 T\n") + "0 1 0 0 0 0 0 0 0 0 0 0" + "\n0\n" + kHeadingsAndCoupling +
         kTransport + "0 1 1 0 0 4 0 21 0 0 1 0\n1 1 .7 1.3 1e-3 2e-3 .5 0 0 0\n" + "1 1.0 1.0\n");
  READGENERAL_01_NUM(f.m);
  EXPECT_EQ(f.m.opt.IPNTS, 4);
}

}  // namespace
}  // namespace qwm
