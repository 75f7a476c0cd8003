// Deck and array-size values that used to crash a run or run it to a wrong
// answer with exit 0: each row changes one line of one of the project's own
// working directories and says what the run must print and the status it
// must end with.  A run ended by a signal fails every row.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "case_runs.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace qwm::testing {
namespace {

struct Mutation {
  const char* from;  // working directory, relative to the source tree
  const char* file;
  int line;                      // 1-based line replaced
  const char* text;              // its new text
  const char* expect;            // text the console must hold
  int status;                    // kAnyExit: any exit status, but not a signal
  const char* absent = nullptr;  // text the console must not hold
};

constexpr int kAnyExit = -2;

// Runs qwm on a copy of `from` with one line replaced; returns the console
// (standard output and error) and the exit status (-1 for a signal).
std::string run_mutated(const Mutation& c, int& status) {
  TempDir t;
  // A case's input is laid over the folder its input_from names, as the
  // case runs build it.
  const fs::path from = fs::path(QWM_SOURCE_DIR) / c.from;
  if (from.filename() == "input" && fs::exists(from.parent_path() / "input_from"))
    prepare_case(from.parent_path().filename().string(), t.path());
  else
    fs::copy(from, t.path(), fs::copy_options::recursive);
  const fs::path deck = t.path() / c.file;
  std::istringstream in(read_file(deck));
  std::string out, l;
  for (int n = 1; std::getline(in, l); ++n) out += (n == c.line ? std::string(c.text) : l) + "\n";
  write_file(deck, out);
  const fs::path console = t.path() / "console.out";
  const std::string cmd = std::string("\"") + QWM_BINARY + "\" \"" + t.path().string() + "\" > \"" +
                          console.string() + "\" 2>&1 < /dev/null";
  const int rc = std::system(cmd.c_str());
  status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return read_file(console);
}

void run_table(const std::vector<Mutation>& cases) {
  for (const Mutation& c : cases) {
    SCOPED_TRACE(std::string(c.from) + "/" + c.file + ":" + std::to_string(c.line) + " [" + c.text +
                 "]");
    int status = 0;
    const std::string console = run_mutated(c, status);
    const std::string tail = console.substr(console.size() > 600 ? console.size() - 600 : 0);
    if (c.status == kAnyExit) {
      EXPECT_GE(status, 0);
    } else {
      EXPECT_EQ(status, c.status);
    }
    EXPECT_NE(console.find(c.expect), std::string::npos) << tail;
    if (c.absent) {
      EXPECT_EQ(console.find(c.absent), std::string::npos) << tail;
    }
  }
}

constexpr const char* kBasic = "examples/basic";
constexpr const char* kCalcite = "tests/cases/chem_calcite/input";
constexpr const char* kMech = "tests/cases/mech_deck/input";
constexpr const char* kKinetic = "tests/cases/chem_kinetic_batch/input";

// Counts and maxima that indexed outside an array.
TEST(Refusals, CountsAndMaximaThatIndexedOutsideAnArray) {
  run_table({
      // A first count of 0 or less means no entries: the run goes on (it
      // wrote before the injected-water ratios and crashed at the end).
      {kBasic, "general.inp", 33, "-1 0 0", "QWM Completed!", 0},
      {kBasic, "general.inp", 35, "-3 0 0", "QWM Completed!", 0},
      // Maxima indexed at fixed positions, checked at set-up (a null value,
      // ",,", leaves one at 0).
      {kCalcite, "qwm.mxa", 28, " 0 5 2 5",
       "qwm.mxa\": MXSPRC = 0 is below 1, the chemistry element-source profiles", 1},
      {kCalcite, "qwm.mxa", 28, " 2 5,,5",
       "qwm.mxa\": MXWPRC = 0 is below 1, the chemistry well profiles", 1},
      {kBasic, "qwm.mxa", 8, " 2 20 10 0 8",
       "qwm.mxa\": MXPRP = 0 is below 10, the rows of the transport material table PROP", 1},
      {kBasic, "qwm.mxa", 8, " 2 20 10 10 6",
       "qwm.mxa\": MXPRPT = 6 is below 8, the rows of the heat material table PROPT", 1},
      // The transport solver's rows hold NJBD coefficients in MXBW columns.
      {kCalcite, "qwm.mxa", 4, " 1 0 9 4",
       "NODE-NEIGHBOUR WIDTH NJBD=   9 EXCEEDS MAX. ALLOWABLE MXBW=   1 STOP", 1},
      // The water species indexes the species tables.
      {kCalcite, "general.inp", 33, "1000000",
       "section 5, water species record: water species index = 1000000 is outside 0 .. 8", 1},
      {kCalcite, "general.inp", 33, "-1",
       "section 5, water species record: water species index = -1 is outside 0 .. 8", 1},
      // A negative maximum is refused where the array-size file is read
      // (MXNSPR -6 stopped in a derivative's work list, naming none of it).
      {kCalcite, "qwm.mxa", 44, " -6 4 8 8",
       "qwm.mxa\", record 22 (line 44): MXNSPR = -6 is negative; a maximum is 0 or more\n"
       " The value comes from file \"",
       1},
      {kCalcite, "qwm.mxa", 2, " 4 9 -1 8",
       "qwm.mxa\", record 1 (line 2): MXBES = -1 is negative; a maximum is 0 or more\n"
       " The value comes from file \"",
       1},
      {kCalcite, "qwm.mxa", 56, " 5 2 -2147483648",
       "qwm.mxa\", record 28 (line 56): MXDNPG = -2147483648 is negative; a maximum is 0 or "
       "more\n The value comes from file \"",
       1},
      // The line named is the value's own, where a record spans two.
      {kCalcite, "qwm.mxa", 56, " 5 2\n-7", "qwm.mxa\", line 57, item MXDNPG", 1},
  });
}

// An equilibrium constant, or a kinetic reaction's log10 rate constant or
// log10 K, whose power of ten is not a finite, nonzero number is refused
// where read, naming file, line, reaction, item and range (1e200 stopped in
// the node chemistry as a non-finite species); the ends of the range are
// taken, and a value just outside is printed as read, never as an end.
TEST(Refusals, EquilibriumConstantsOutsideTheirRange) {
  run_table({
      {kCalcite, "general.inp", 42, "1e200",
       "section 6, equilibrium constant of reaction 2: log10 K = 1E+200 is outside -300 .. 300\n"
       " The value comes from file \"",
       1},
      {kCalcite, "general.inp", 50, "-300.5",
       "equilibrium constant of reaction 4: log10 K = -300.5 is outside -300 .. 300", 1},
      {kCalcite, "general.inp", 42, "300.0000001",
       "equilibrium constant of reaction 2: log10 K = 300.0000001 is outside -300 .. 300", 1},
      {kCalcite, "general.inp", 50, "-300.00000000000006",
       "log10 K = -300.00000000000006 is outside", 1},
      {kCalcite, "general.inp", 42, "300", "", kAnyExit, "is outside"},
      {kCalcite, "general.inp", 50, "-12.0", "STEP LIMIT REACHED!", 0},
      // FFKX BBKX EKKW of an elementary kinetic reaction (the case's own
      // record is -3.0 -300.0 0.0).
      {kKinetic, "general.inp", 33, "1e200 -300.0 0.0",
       "section 6, rate constants of reaction 1: FFKX = 1E+200 is outside -300 .. 300\n"
       " The value comes from file \"",
       1},
      {kKinetic, "general.inp", 33, "-3.0 -300.5 0.0",
       "rate constants of reaction 1: BBKX = -300.5 is outside -300 .. 300", 1},
      {kKinetic, "general.inp", 33, "-3.0 -300.0 300.0000001",
       "rate constants of reaction 1: EKKW = 300.0000001 is outside -300 .. 300", 1},
      {kKinetic, "general.inp", 33, "-3.0\n-300.0 -1e301",
       "EKKW = -1E+301 is outside -300 .. 300\n The value comes from file \"", 1},
      {kKinetic, "general.inp", 33, "-3.0\n-300.0 -1e301", "general.inp\", line 34, item EKKW", 1},
      {kKinetic, "general.inp", 33, "300 -300.0 -300.0", "STEP LIMIT REACHED!", 0, "is outside"},
  });
}

// Values outside their physical range, refused where they are read.
TEST(Refusals, ValuesOutsideTheirPhysicalRange) {
  run_table({
      {kBasic, "general.inp", 12, "-5 0 1.0 0.2 5.0 50.0",
       "NTIF = -5 IS NEGATIVE\n The value comes from file", 1},
      {kBasic, "general.inp", 12, "10 0 0.0 0.2 5.0 50.0",
       "DELT =  0.00000E+00 IS NOT POSITIVE\n The value comes from file", 1},
      {kBasic, "general.inp", 12, "10 0 -1.0 0.2 5.0 50.0", "DELT = -1.00000E+00 IS NOT POSITIVE",
       1},
      // A '/' ends the record before DELT, which keeps its start value 0.
      {kBasic, "general.inp", 12, "10 0 /", "DELT =  0.00000E+00 IS NOT POSITIVE", 1},
      {kBasic, "general.inp", 12, "10 0 1.0 -0.2 5.0 50.0", "CHNG = -2.00000E-01 IS NEGATIVE", 1},
      {kBasic, "general.inp", 12, "10 0 1.0 0.2 0.0 50.0", "DELMAX =  0.00000E+00 IS NOT POSITIVE",
       1},
      {kBasic, "general.inp", 21, "1.0E-4 0.0 0.35 -5.0 5.0 0.0 1000.0 1.0 1700.0 0.05",
       "KSX/PSX OF MATERIAL 1 = -5.00000E+00 IS NEGATIVE\n The value comes from file", 1},
      {kBasic, "general.inp", 22, "1.0E-4 0.0 0.45 0.5 -0.5 0.0 1000.0 1.0 1500.0 0.10",
       "KSZ/PSZ OF MATERIAL 2 = -5.00000E-01 IS NEGATIVE", 1},
      {kBasic, "general.inp", 21, "1.0E-4 0.0 0.35 0.0 0.0 0.0 1000.0 1.0 1700.0 0.05",
       "KSX/PSX AND KSZ/PSZ OF MATERIAL 1 ARE BOTH 0", 1},
      {kBasic, "general.inp", 21, "1.0E-4 0.0 1.5 5.0 5.0 0.0 1000.0 1.0 1700.0 0.05",
       "POR OF MATERIAL 1 =  1.50000E+00 IS OUTSIDE 0 .. 1", 1},
      {kBasic, "general.inp", 21, "1.0E-4 0.0 0.35 5.0 5.0 0.0 1000.0 1.0 1700.0 -0.05",
       "RESIDUAL MOISTURE CONTENT OF MATERIAL 1 = -5.00000E-02 IS NEGATIVE", 1},
      // "2,0" read as two values: the printout's six columns show the
      // residual content; the second line gives both values and the place.
      {kBasic, "general.inp", 21, "1.0E-4 0.0 0.35 5.0 5.0 0.0 1000.0 1.0 1700.0 2,0",
       "RESIDUAL MOISTURE CONTENT =  2.00000E+00, POR =  3.50000E-01 read from file", 1},
      {kCalcite, "general.inp", 58, "0.0 1.0", "TEMPK =  0.00000E+00 K is not above absolute zero",
       1},
      {kCalcite, "general.inp", 58, "-298.15 1.0", "TEMPK = -2.98150E+02 K", 1},
      // The pe and pH ranges give the expected activities 10**(-x): an
      // infinite or zero one is refused.
      {kCalcite, "general.inp", 59, "-1e308 15.0 2.0 12.0",
       "pe and pH range record: PEMN = -1.00000+308 gives the activity 10**(-PEMN) =     Infinity, "
       "not a finite positive number",
       1},
      {kCalcite, "general.inp", 59, "-10.0 15.0 2.0 400.0",
       "PHMX =  4.00000E+02 gives the activity 10**(-PHMX) =  0.00000E+00", 1},
      {kCalcite, "general.inp", 81, "5 1.0 1.0E-8 1.0E-8 1.0E-5 1.98E-3 1.0E-5 -1.0E-3 9.0E-3",
       "INITIAL CONDITIONS, node records: CP of species 7 at node 5 = -1.00000E-03 is negative", 1},
      {kMech, "gmech.inp", 7, "-1.0E7 0.3 0.0 0.3 2650.0",
       "material record 1: Young's modulus E (column 1) = -1.00000E+07 is not positive", 1},
      {kMech, "gmech.inp", 7, "0.0 0.3 0.0 0.3 2650.0", "(column 1) =  0.00000E+00 is not positive",
       1},
      {kMech, "gmech.inp", 7, "1.0E7 0.3 0.0 5.0 2650.0",
       "porosity (column 4) =  5.00000E+00 is outside 0 .. 1", 1},
      {kMech, "gmech.inp", 7, "1.0E7 0.3 0.0 0.3 -2650.0",
       "solid density (column 5) = -2.65000E+03 is negative", 1},
  });
}

// A stop names what the user can change: the maximum of the array-size file
// with its value and the count that needs more, the bound of a generation
// record's entries, the deck item.
TEST(Refusals, StopsNameWhatToChange) {
  run_table({
      {kBasic, "qwm.mxa", 2, " 50 66 40 10",
       "Index 11 of array NPBB above upper bound of 10\n NBNP = 11 or more, above its maximum "
       "MXBNP = 10 of the array-size file \"qwm.mxa\"",
       1},
      {kBasic, "qwm.mxa", 2, " 50 66 0 40",
       "Index 1 of array MBES above upper bound of 0\n NBES = 1 or more, above its maximum MXBES "
       "= 0",
       1},
      {kBasic, "qwm.mxa", 8, " 1 20 10 10 8",
       "\n KSP needs 2 entries, above its maximum MXMAT = 1 of the array-size file", 1},
      // Entries past the array (the record within the count of 20 nodes)...
      {kBasic, "general.inp", 27, " 60 9 1   5.0 0.0 0.0",
       "Index 67 of array RLINP above upper bound of 66\n The entry comes from the generation "
       "record in file",
       1},
      {kBasic, "general.inp", 27, " 60 9 1   5.0 0.0 0.0",
       "line 27\n The bound is MAXNP = 66 of the array-size file", 1},
      // ... and a record past the count, refused before it generates.
      {kBasic, "general.inp", 27, " 1 70 1   5.0 0.0 0.0",
       "     The records generate at least 71 entries where NNP = 20\n     in file", 1},
      {kBasic, "general.inp", 27, " 1 70 1   5.0 0.0 0.0",
       "general.inp\", line 27, the record that passes the count", 1},
      // The geomechanics deck's profile numbers, against the block's count.
      {kBasic, "gmech.inp", 23, "1 5 1 1 0",
       "     The records generate at least 6 entries where NDNPG = 5\n     in file", 1},

      {kBasic, "gmech.inp", 2, "2", " WRONG ILINR! STOP\n ILINR = 2, read from file", 1},
      // A solver's stop names its row; the process, the solver code and the
      // step follow.
      {kBasic, "general.inp", 21, "1.0E308 0.0 0.35 5.0 5.0 0.0 1000.0 1.0 1700.0 0.05",
       " ERROR! ZERO OR NON-FINITE PIVOT IN BANSOL AT ROW         1 :    Infinity\n IN THE "
       "TRANSIENT FLOW SOLVE, SOLVER CODE IPNTSF = 0 (BANSOL); A ROW IS A NODE NUMBER\n AT STEP 1 "
       "(TIME =  1.00000E+00)",
       1},
  });
}

// A Dirichlet head of 1e308 overflows the fluxes: the budget of the initial
// state stops the run (with a non-zero status) before it is printed or any
// result file is written, naming the row and the value.
TEST(Refusals, NonFiniteResultsAreNotWritten) {
  run_table({
      {kBasic, "general.inp", 53, "0.0 1e308  50.0 1e308",
       " ERROR! WATER BUDGET OF THE INITIAL STATE, ROW 1, RATE (FRATE): NaN", 1},
  });
}

// Values no formula of the model can use are refused where they are read
// (they ran to exit 0: a dispersivity of -0.01 gave concentrations of
// +-6e233, a negative heat conductivity temperatures far outside the
// boundary values), naming the item, the value, its range and the line.
TEST(Refusals, MeaninglessMaterialValuesAreRefusedWhereRead) {
  constexpr const char* kHeat = "examples/heat_radial";
  run_table({
      {kHeat, "general.inp", 21, "-0.01 0.0 0.0 1.0 0.0 0.0 0.3 1.0 1.0 0.0",
       "AL OF MATERIAL 1 = -1.00000E-02 IS NEGATIVE\n The value comes from file", 1},
      {kHeat, "general.inp", 21, "0.0 0.0 0.0 1.0 0.0 0.0 0.0 1.0 1.0 0.0",
       "NE OF MATERIAL 1 =  0.00000E+00 IS OUTSIDE (0, 1] (ABOVE 0, AT MOST 1)", 1},
      {kHeat, "general.inp", 25, "0.0 0.0 0.0 0.7 -0.1 0.1",
       "DLAMBX OF MATERIAL 1 = -1.00000E-01 IS NEGATIVE\n The value comes from file", 1},
      {kHeat, "general.inp", 25, "0.0 0.0 0.0 -0.7 0.1 0.1", "CM OF MATERIAL 1 = -7.00000E-01", 1},
      {kHeat, "general.inp", 24, "1", "NMPPMT = 1 IS BELOW 6 (HEAT READS ROWS 1 .. 6)", 1},
      {kHeat, "general.inp", 20, "-2147483648",
       "NMPPM = -2147483648 IS BELOW 10 (THE TRANSPORT READS ROWS 1 .. 10)", 1},
      {kBasic, "general.inp", 21, "1.0E-4 0.0 0.35 5.0 5.0 0.0 1000.0 1.0 4.9e-324 0.05",
       "RHOB OF MATERIAL 1 =  4.94066-324 IS POSITIVE BUT BELOW 1.0E-99", 1},
      {kBasic, "general.inp", 21, "-1.0E-4 0.0 0.35 5.0 5.0 0.0 1000.0 1.0 1700.0 0.05",
       "ALP OF MATERIAL 1 = -1.00000E-04 IS NEGATIVE", 1},
      {kBasic, "general.inp", 20, "10 0 4 1 1 9.81 1.7976931348623157e308",
       "HO =  1.79769+308 IS OUTSIDE -1.0E+100 .. 1.0E+100", 1},
      {kBasic, "general.inp", 10, "1.0E-3 1.0E-3 1.0 1.0 1e-310 1.0 1.0E-20",
       "OMEF =  1.00000-310 IS BELOW 1.0E-99", 1},
      {kBasic, "general.inp", 23,
       "-100.0 1.2 0.0 0.0   -10.0 0.428571428571 0.05 0.0142857142857   -1.0 0.857142857143 0.5 "
       "0.0571428571429   0.0 1.0 1.0 0.0",
       "SPP of material 1: SATURATION OF ROW 1 =  1.20000E+00 IS OUTSIDE 0 .. 1", 1},
  });
}

// Every refusal of an input item names the file, the line, the item, the
// value and the range it must lie in; a record one value short is refused
// on that record, a count on the maxima that bound it.
TEST(Refusals, RefusalsNameFileLineItemValueAndRange) {
  run_table({
      // A node list entry (a generation record) outside the mesh.
      {kBasic, "general.inp", 54, "1 1 1 99 5",
       "node list NPDBF: entry 1 is node 99, outside 1..20 (NNP of the mesh)  STOP\n The value comes "
       "from file",
       1},
      {kBasic, "general.inp", 54, "1 1 1 99 5",
       "general.inp\", lines 54 .. 55, item node list NPDBF", 1},
      // A profile number beyond the section's profiles.
      {kBasic, "general.inp", 56, "1 1 1 3 0",
       "profile numbers IDTYPF: entry 1 is profile 3, not 1..1", 1},
      {kBasic, "general.inp", 56, "1 1 1 3 0",
       "lines 56 .. 57, item profile numbers IDTYPF (generation records)", 1},
      // Profile times that decrease.
      {kBasic, "general.inp", 53, "0.0 5.0  -50.0 5.0",
       "time of point 2 ( -5.00000E+01) decreases from point 1 (  0.00000E+00) (times may not "
       "decrease)  STOP\n The value comes from file",
       1},
      {kBasic, "general.inp", 53, "0.0 5.0  -50.0 5.0",
       "line 53, item time of point 2 of profile 1", 1},
      // A PROPF row one value short takes the next row's first value.
      {kBasic, "general.inp", 21, "1.0E-4 0.0 0.35 5.0 5.0 0.0 1000.0 1.0 1700.0",
       "PROPF of material 1: THE RECORD ON LINE 21 HOLDS FEWER THAN THE 10 VALUES NMPPMf ASKS FOR; "
       "ITS LAST VALUES WERE TAKEN FROM LINE 22, WHICH HOLDS MORE\n The value comes from file",
       1},
      // An element that runs clockwise, and one on the nodes of another.
      {kBasic, "mesh.dat", 15, "  1   1  6  2  0  1  0. 0.",
       "ERROR! Element 1 of mesh file mesh.dat runs clockwise", 1},
      {kBasic, "mesh.dat", 15, "  1   1  6  2  0  1  0. 0.",
       "mesh.dat\", line 15, the element card there", 1},
      {kBasic, "mesh.dat", 16, "  2   1  2  6  0  1  0. 0.",
       "ERROR! Elements 1 and 2 of mesh file mesh.dat both run from node 1 to node 2 along their "
       "common side, so they overlap",
       1},
      // An element of the column reaching down to its foot (it widened the
      // band) lies over the elements between.
      {"examples/exchange_column", "mesh.dat", 359, " 53 55 2 0 1",
       "ERROR! Elements 27 and 53 of mesh file mesh.dat both run from node 53 to node 55 along "
       "their common side, so they overlap",
       1},
      {kBasic, "mesh.dat", 2, " 2 70 0.0 0.0",
       "NNP = 70 is outside 0 .. MAXNP = 66 of the array-size file \"qwm.mxa\"\n The value comes "
       "from file",
       1},
      // A reaction's species number beyond the species list, and a species
      // count beyond the maxima that make its bound.
      {kCalcite, "general.inp", 36, "2 1.0 2 1.0 9",
       "species number = 9 is outside 1 .. 8 (NOSP)\n The value comes from file", 1},
      {kCalcite, "general.inp", 36, "2 1.0 2 1.0 9", "line 36, item species number", 1},
      {kCalcite, "general.inp", 23, "150 4 0", "NOSP = 150 is outside 0 .. ", 1},
      {kCalcite, "general.inp", 23, "150 4 0",
       "(MXSPC = MXCMP + MXSPV + MXSPX + MXSPM + MXKIV + MXSPS = ", 1},
      {kCalcite, "general.inp", 23, "150 4 0",
       "of the array-size file \"qwm.mxa\")\n The value comes from file", 1},
      // A count and its list on one line: the list is not read there (the
      // record structure stays), a warning names the line and the item.
      {kBasic, "general.inp", 13, "2 0 5  10 5",
       "general.inp\", line 13, item NTIPRT: the values \"0 5  10 5\" after it on the line are not "
       "read",
       0},
  });
}

}  // namespace
}  // namespace qwm::testing
