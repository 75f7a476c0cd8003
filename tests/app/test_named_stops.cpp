// Stops that come from a deck the user wrote name what can be changed: the
// file, and the record or item or the deck values to look at.  Each row is
// one change of a line of a project case that ends in such a stop.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "case_runs.hpp"

namespace qwm::testing {
namespace {

// Line `line` of file replaced by text, or removed when remove is set.
void edit_line(const std::filesystem::path& file, int line, const std::string& text, bool remove) {
  // The whole file is read into memory first, so the same path can be overwritten at the end
  // without losing text that is still to be copied.
  std::istringstream in(read_file(file));
  std::string out, l;
  for (int n = 1; std::getline(in, l); ++n) {
    // Lines are counted from 1. A number past the end of the file matches nothing and leaves the
    // lines as they were, with no error raised here. Each kept line is written back with a
    // newline, so a last line that lacked one gains it.
    if (n != line)
      out += l + "\n";
    else if (!remove)
      out += text + "\n";
  }
  write_file(file, out);
}

// Each row gets a fresh copy of its case with one line changed. The program then runs on that copy
// as a separate process, and its exit status and error stream are checked.
TEST(NamedStops, EachCategoryNamesTheFileAndWhatToChange) {
  const struct {
    const char* what;
    const char* case_name;
    const char* file;
    // Counted in the prepared copy of the case, so adding or dropping a line above it in the
    // case's own file makes the row change a different line.
    int line;
    const char* text;  // nullptr: the line removed
    // Both texts must appear, in whatever order. A row needs two, because a missing second one
    // would be a null pointer passed to the search.
    const char* named[2];
  } cases[] = {
      {"rainfall-seepage side count",
       "flow_heat_conditions",
       "general.inp",
       59,
       "0 4 3 2 0 0 0 0",
       {"flow deck general.inp", "they give"}},
      {"river side count",
       "flow_bc/river_iterative",
       "general.inp",
       50,
       "0 0 0 0",
       {"flow deck general.inp", "NRES ="}},
      {"transport variable side that is no boundary side",
       "heat_column",
       "general.inp",
       148,
       "1 0 1 0 2 0 0 0 1",
       {"heat deck general.inp", "is no boundary side"}},
      {"side that is no boundary side",
       "flow_lagrangian_basic",
       "general.inp",
       50,
       "2 1 13 2 3 1 1 2147483647 1",
       {"flow deck general.inp", "is no boundary side"}},
      {"problem number",
       "results_geometry",
       "general.inp",
       1,
       "-2147483648 RESULTS GEOMETRY: ALL PROCESSES OFF, GEOMETRY RESULT FILES ONLY",
       {"general.inp\", line 1", "item NPROB"}},
      // (An element reaching across the column for a wide band now overlaps
      // others and is refused as such: the maximum is lowered instead.)
      {"band width",
       "transport_column/triangles",
       "qwm.mxa",
       4,
       " 3 0 9 6",
       {"array-size file \"", "MXBW"}},
      {"element material",
       "basic",
       "mesh.dat",
       16,
       "2 2 7 6 0 -1 0. 0.",
       {"mesh file \"mesh.dat\"", "MXMAT"}},
      {"element without nodes",
       "mech_deck_errors/unreadable_value",
       "mesh.dat",
       8,
       "2147483647 1 0",
       {"mesh file \"mesh.dat\"", "node numbers must not be 0"}},
      {"node in no element",
       "flow_heat_conditions",
       "mesh.dat",
       13,
       nullptr,
       {"mesh file \"mesh.dat\"", "in no element's node list"}},
      {"non-finite transport iterate",
       "transport_column_le/linear_profile",
       "general.inp",
       169,
       "132 -1e308",
       {"DELT", "general deck \"general.inp\""}},
      {"non-finite heads",
       "flow_budget/drained",
       "general.inp",
       34,
       "0.0 0.0 1.0E9 -1e308",
       {"IPNTSF", "flow deck \"general.inp\""}},
      {"non-finite temperatures",
       "heat_column_le_upwind",
       "general.inp",
       96,
       "41 1e308",
       {"IPNTS", "heat deck \"general.inp\""}},
      // A Freundlich isotherm of exponent 0 (PROPKD 5 of the case) at a
      // zero concentration.
      {"isotherm not finite",
       "transport_column/retarded",
       "general.inp",
       20,
       "2 2 1",
       {"general deck \"general.inp\" (PROPKD)", "chemistry deck"}},
      {"singular node speciation",
       "chem_kinetic_picard",
       "general.inp",
       26,
       "A 100000000 1 0 0.0 0.0",
       {"chemistry deck \"general.inp\"", "OMEGAC"}},
      {"displacements not held",
       "mech_column",
       "mesh.dat",
       17,
       "15 1.0 100000000",
       {"geomechanics deck gmech.inp", "PROPG"}},
      {"non-finite head at the soil properties",
       "basic",
       "general.inp",
       10,
       "1.0E-3 1.0E-3 1.0 1.0 1e308 1.0 1.0E-20",
       {"soil-property look-up", "OMEF and OMIF"}},
      {"mass fluxes that fail their check",
       "transport_column/quadrilaterals",
       "general.inp",
       28,
       "1 301 1 0.3 0.0 1e308 0.0",
       {"MASS FLUXES", "VXZ and TH of the general deck"}},
      {"kinetic concentration not a number",
       "chem_kinetic_picard",
       "general.inp",
       44,
       "2147483647 1.0E-12 50 5 1.0 0",
       {"KINEQL_FUL", "chemistry deck \"general.inp\""}},
      {"geomechanics Neumann side that is no boundary side",
       "mech_column",
       "gmech.inp",
       32,
       "2 0 9 1 2 0 0 0 0",
       {"geomechanics deck gmech.inp, Z-NEUMANN SECTION", "side 2 (element 9"}},
      {"backward tracking that finds no path",
       "flow_heat_conditions",
       "general.inp",
       15,
       "12 35 1e200 0.1 2.0 0.0",
       {"The backward tracking of node", "check DELT of the general deck \"general.inp\""}},
      {"finite-strain model asked for",
       "mech_deck_errors/profile_times_decrease",
       "gmech.inp",
       2,
       "0",
       {"geomechanics deck \"gmech.inp\", line 2", "ILINR = 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for each row keeps one row's change out of the next, as several rows start
    // from the same case.
    TempDir t;
    prepare_case(c.case_name, t.path());
    // A std::string must not be built from a null pointer, so a removal passes an empty text and
    // the last argument carries the choice. An empty text without that flag would leave a blank
    // line instead.
    edit_line(t / c.file, c.line, c.text ? c.text : "", c.text == nullptr);
    // The quotes keep paths with spaces whole. Console output is discarded, so the expected texts
    // must arrive on the error stream, and the empty input gives end of file to a program that
    // would otherwise wait for a reply.
    const std::string cmd = std::string("\"") + QWM_BINARY + "\" \"" + t.path().string() +
                            "\" > /dev/null 2> \"" + (t / "err.txt").string() + "\" < /dev/null";
    // The result is a wait status and not the exit code, so it is tested with WIFEXITED before
    // WEXITSTATUS takes the code out.
    const int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_NE(WEXITSTATUS(rc), 0);
    // Status 4 is refused as well as 0, so ending with that code does not count as a named stop.
    EXPECT_NE(WEXITSTATUS(rc), 4);
    const std::string err = read_file(t / "err.txt");
    for (const char* n : c.named) EXPECT_NE(err.find(n), std::string::npos) << n << "\n" << err;
  }
}

}  // namespace
}  // namespace qwm::testing
