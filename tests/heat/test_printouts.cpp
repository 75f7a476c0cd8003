// Temperature table and chemistry printout.
#include <gtest/gtest.h>

#include <string>

#include "heat/heat.hpp"
#include "setup/services.hpp"

namespace qwm {
namespace {

// The search resumes one character past each match, so overlapping occurrences would be counted
// separately.
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// Compares the whole printout as one string, so spacing, rounding and line breaks are all pinned.
// With five nodes and four to a line, the fifth node shows the wrap onto a short last line.
TEST(HeatPrintouts, TemperatureTable) {
  RArr1 T(5);
  const double v[] = {1.0, 2.5, -3.25, 10.0, 123.4567};
  // T is indexed from 1 and v from 0, hence the shift.
  for (int i = 1; i <= 5; ++i) T(i) = v[i - 1];
  std::string out;
  // Both counters start at arbitrary values to show that each is raised before it is printed: 3
  // becomes the 4 in "OUTPUT TABLE   4..", and -2 becomes the -1 in "SYSTEM-TEMP TABLE  -1..".
  // Later calls in this test carry on from the same two variables.
  int tables = 3, blocks = -2;
  TPRINT(out, T, 5, 0.25,
         {.TIME = 1.5, .KPRNT = 1, .NTABLE = tables, .own_tables = &blocks, .ITIME = 7});
  EXPECT_EQ(tables, 4);
  EXPECT_EQ(blocks, -1);
  EXPECT_EQ(out, " *********************************************************\n"
                 "\n"
                 "\n"
                 " SYSTEM-TEMP TABLE  -1.. AT TIME = 1.500D+00 ,(DELT = 2.500D-01) ITIM=    7\n"
                 "1OUTPUT TABLE   4.. TEMPERATURE(K) AT TIME =  1.5000D+00\n"
                 "      (DELT =  2.5000D-01) *** ITIME =     7\n"
                 "  NODE  TEMP(K)    NODE  TEMP(K)    NODE  TEMP(K)    NODE  TEMP(K)   \n"
                 "  ---- ---------   ---- ---------   ---- ---------   ---- ---------  \n"
                 "\n"
                 "     1    1.0000      2    2.5000      3   -3.2500      4   10.0000\n"
                 "     5  123.4567\n");
  // Flags 0 and below print nothing.
  for (int flag : {0, -1}) {
    std::string none;
    TPRINT(none, T, 5, 0.25,
           {.TIME = 1.5, .KPRNT = flag, .NTABLE = tables, .own_tables = &blocks, .ITIME = 7});
    EXPECT_EQ(none, "");
  }
  // Still 4, so a suppressed printout does not use up a table number.
  EXPECT_EQ(tables, 4);
  // 201 nodes: a second header before the line of node 201.
  RArr1 many(201);
  // The array is never assigned, and the check below expects node 201 to print as 0.0000, so it
  // relies on new arrays starting at zero.
  std::string big;
  TPRINT(big, many, 201, 0.25,
         {.TIME = 1.5, .KPRNT = 1, .NTABLE = tables, .own_tables = &blocks, .ITIME = 7});
  // Both headers carry number 5: the repeated header continues the same table and does not take a
  // new number.
  EXPECT_EQ(count(big, "1OUTPUT TABLE   5.."), 2);
  // Searching from the last header onward proves that node 201 follows it; a match anywhere in the
  // text would not show that.
  const std::size_t second = big.rfind("1OUTPUT TABLE");
  EXPECT_NE(big.find("\n\n   201    0.0000\n", second), std::string::npos);
  // A call without the temperature-block counter stops, naming the printout,
  // and writes nothing.
  std::string lost;
  try {
    TPRINT(lost, T, 5, 0.25, {.TIME = 1.5, .KPRNT = 1, .NTABLE = tables, .ITIME = 7});
    // Reached only if TPRINT returns normally, which would otherwise let the missing stop pass
    // unnoticed.
    ADD_FAILURE() << "no stop";
  } catch (const Stop& s) {
    EXPECT_EQ(s.message(), " TPRINT CALLED WITHOUT ITS TABLE COUNTER");
  }
  EXPECT_EQ(lost, "");
  // The 5 comes from the 201-node call; the stopped call must leave the counter as it was.
  EXPECT_EQ(tables, 5);
}

// Supplies the arrays for PRINTT, with room for 3 nodes and 9 columns, so tests set only the
// entries they care about and rely on the rest being zero.
struct ChemFixture {
  RArr2 T{3, 9}, C{3, 9}, S{3, 9}, P{3, 9}, RKD{3, 9}, VXZ{3, 2}, FRATE{2, 9}, FLOW{2, 9},
      TFLOW{2, 9};
  IArr1 ISCMI{8};
  TArr1 SPECN{8};
  ChemPrintData data(int nnp, int nocm, int nokiv, int nvnpc) {
    // The initialisers are positional, so their order must match the members of ChemPrintData. The
    // closing 0.5 shows up as DELT = 5.0000D-01 in the expected text.
    return {T, C, S, P, RKD, VXZ, FRATE, FLOW, TFLOW, ISCMI, SPECN, nnp, nocm, nokiv, nvnpc, 0.5};
  }
  ChemFixture() {
    for (int k = 1; k <= 8; ++k) {
      ISCMI(k) = k;
      // The names are longer than the ten characters the tables show, so every species prints as
      // "SPECIES-NU" and the cut is tested too.
      SPECN(k) = "SPECIES-NUMBER-" + std::to_string(k);
    }
  }
};

TEST(HeatPrintouts, ChemistryTablesGolden) {
  ChemFixture f;
  f.T(1, 1) = 1.5;
  f.C(1, 1) = 1.0;
  f.S(1, 1) = 0.25;
  f.P(1, 1) = 0.25;
  // Written with a leading zero this is 0.1 times ten to the 100th, and the three-digit exponent
  // pushes out the letter D: 0.100+100.
  f.RKD(1, 1) = 1e99;
  // Kinetic variables follow the components in the columns of T; with one component, the first
  // kinetic variable is column 2.
  f.T(1, 2) = 2.0;  // kinetic variable
  f.T(2, 2) = -3.0;
  f.VXZ(1, 1) = 1e-3;
  // The first index is the node and the second the direction, so this lands in the VZ column of
  // node 2.
  f.VXZ(2, 2) = -2.0;
  f.FRATE(1, 1) = 1.5;
  f.FLOW(1, 1) = -0.125;
  f.TFLOW(1, 1) = 4.0;
  std::string out;
  int tables = 0;
  // Two nodes, one component, one kinetic variable and one boundary node give one table of each
  // kind, hence four in total.
  PRINTT(out, f.data(2, 1, 1, 1),
         {.TIME = 2.0, .KPRNT = 6, .NTABLE = tables, .ITIME = 3, .ITER = 4});
  EXPECT_EQ(tables, 4);
  EXPECT_EQ(out,
            " OUTPUT TABLE   1..CONCEN. (M/L**3) AT TIME =  2.0000D+00, (DELT =  5.0000D-01)\n"
            "\n"
            "     *** ITIME =    3 ITER =   4  ---  1-TH CHEMICAL (SPECIES-NU) --- ***\n"
            "\n"
            "    NP  TOTAL C   DIS&CL C    SORBED C   PRECIP C      KD     COLLOIDED C\n"
            "    --  -------   --------    --------   --------       --    -----------\n"
            "    1  0.150D+01  0.100D+01  0.250D+00  0.250D+00  0.100+100\n"
            "    2  0.000D+00  0.000D+00  0.000D+00  0.000D+00  0.000D+00\n"
            "  OUTPUT TABLE   2..CONCEN. (M/L**3) AT TIME =  2.0000D+00, (DELT =  5.0000D-01)\n"
            "\n"
            "     *** ITIME =    3 ITER =   4  ---  1-TH KINETIC VARIABLE \n"
            "\n"
            "  NODE       CXYZP   NODE       CXYZP   NODE       CXYZP   NODE       CXYZP  \n"
            "  ----       -----   ----       -----   ----       -----   ----       -----  \n"
            "     1  2.000000D+00    2 -3.000000D+00\n"
            "  OUTPUT TABLE   3.. MASS FLOW AT TIME =  2.0000D+00\n"
            "   (DELT =  5.0000D-01),  ITIM =   3,  ITER =   4\n"
            "                                                                    CHEMICALS\n"
            " ******************************************************************************\n"
            "     N                     SPECIES-NU\n"
            "        FRATE(N,K) (M/T/L)  1.50D+00\n"
            "     1  FLOW(N,K) (M/L)    -1.25D-01\n"
            "        TFLOW(N,K) (M/L)    4.00D+00\n"
            "\n"
            "  OUTPUT TABLE   4.. VELOCITY (L/T) AT TIME =  2.0000D+00  ,(DELT =  5.0000D-01)\n"
            "\n"
            "      *** ITIME =    3  ***\n"
            "\n"
            "  NODE      VX          VZ         NODE      VX          VZ        \n"
            "  ----      --          --         ----      --          --        \n"
            "     1  1.0000D-03  0.0000D+00        2  0.0000D+00 -2.0000D+00\n");
}

// Blocks by flag: any non-zero flag the component and kinetic tables, above
// 4 the mass flows, above 4 but not 5 the velocities; seven components put
// five names and values on a line and two on the next.
TEST(HeatPrintouts, ChemistryBlocksByFlag) {
  // Table counts follow from seven components plus one kinetic variable: 8, then 9 with the mass
  // flows and 10 with the velocities. The -1 case shows that a negative flag still prints here,
  // unlike in TPRINT.
  const struct {
    int flag, tables;
    bool mass, velocity;
  } cases[] = {{0, 0, false, false},
               {4, 8, false, false},
               {-1, 8, false, false},
               {5, 9, true, false},
               {6, 10, true, true}};
  for (const auto& c : cases) {
    ChemFixture f;
    // Each value equals its component number, so the expected text reveals any wrong order or
    // misplaced line break.
    for (int k = 1; k <= 7; ++k) f.FRATE(1, k) = k;
    std::string out;
    int tables = 0;
    PRINTT(out, f.data(3, 7, 1, 1),
           {.TIME = 1.0, .KPRNT = c.flag, .NTABLE = tables, .ITIME = 1, .ITER = 1});
    EXPECT_EQ(tables, c.tables) << c.flag;
    EXPECT_EQ(out.find("MASS FLOW") != std::string::npos, c.mass) << c.flag;
    EXPECT_EQ(out.find("VELOCITY") != std::string::npos, c.velocity) << c.flag;
    if (c.mass) {
      EXPECT_NE(out.find("     N                     SPECIES-NUSPECIES-NUSPECIES-NUSPECIES-NU"
                         "SPECIES-NU\nSPECIES-NUSPECIES-NU\n        FRATE(N,K) (M/T/L)  1.00D+00"
                         "  2.00D+00  3.00D+00  4.00D+00  5.00D+00\n  6.00D+00  7.00D+00\n"),
                std::string::npos)
          << out;
    }
  }
  // No variable-boundary nodes: the mass-flow table still counts.
  ChemFixture f;
  std::string out;
  int tables = 0;
  PRINTT(out, f.data(3, 1, 0, 0),
         {.TIME = 1.0, .KPRNT = 5, .NTABLE = tables, .ITIME = 1, .ITER = 1});
  // One component table plus the counted but unprinted mass-flow table; flag 5 adds no velocities.
  EXPECT_EQ(tables, 2);
  EXPECT_EQ(out.find("MASS FLOW"), std::string::npos);
}

}  // namespace
}  // namespace qwm
