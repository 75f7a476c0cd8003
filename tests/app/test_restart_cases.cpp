// Restart of the end-to-end cases: each case of the table is run with result
// files at every step, then continued from the files of its first, a middle
// and its last-but-one step; every later result file of every process
// folder must equal the uninterrupted run's byte for byte, and so must the
// later steps' printed concentration tables.  The restart
// switches are those of the processes whose folders the run filled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "case_runs.hpp"

namespace qwm::testing {
namespace {

namespace fs = std::filesystem;

const char* const kFolders[] = {"Geo", "Flow", "EleVar", "Heat", "Chem", "Mech"};

int last_step(const fs::path& dir) {
  int last = 0;
  for (const auto& e : fs::directory_iterator(dir / "Output/Geo"))
    last = std::max(last, step_of(e.path()));
  return last;
}

bool has_steps(const fs::path& folder) {
  if (!fs::is_directory(folder)) return false;
  for (const auto& e : fs::directory_iterator(folder))
    if (step_of(e.path()) > 0) return true;
  return false;
}

// The rows of the printout's component concentration tables of the steps
// after k, each after its step line (the table numbers, which count from the
// run's start, left out).
std::string concentration_tables(const std::string& printout, int k) {
  std::istringstream in(printout);
  std::string out, line;
  bool later = false, rows = false;
  while (std::getline(in, line)) {
    if (const auto at = line.find("*** ITIME ="); at != std::string::npos) {
      rows = false;
      later = line.find("-TH CHEMICAL") != std::string::npos && std::stoi(line.substr(at + 11)) > k;
      if (later) out += line + "\n";
    } else if (later && line.rfind("    --  -------", 0) == 0) {
      rows = true;
    } else if (rows) {
      if (line.size() < 6 || line.find_first_not_of(' ') > 5 ||
          !std::isdigit(static_cast<unsigned char>(line[line.find_first_not_of(' ')]))) {
        rows = later = false;
        continue;
      }
      out += line + "\n";
    }
  }
  return out;
}

// Runs case `name` whole, then continued from the files of each step of
// `at` (none given: its first, a middle and its last-but-one step), and
// compares the later result files and printed tables.  `edit` may change the
// prepared deck first.
void expect_restarts_continue(const std::string& name, std::vector<int> at = {},
                              const std::function<void(const fs::path&)>& edit = {}) {
  TempDir whole;
  prepare_case(name, whole.path());
  if (edit) edit(whole.path());
  set_record(whole / "QWM_module_setup.dat", 9, "1");  // result files at every step
  ASSERT_EQ(run_qwm(whole.path()), 0) << read_file(whole / "console.out");
  const int last = last_step(whole.path());
  ASSERT_GE(last, 3) << "the case needs three steps";
  std::string switches;
  for (const char* d : {"Flow", "Heat", "Chem", "Mech"})
    switches += has_steps(whole / (std::string("Output/") + d)) ? "1 " : "0 ";

  if (at.empty()) at = {1, last / 2, last - 1};
  for (const int k : at) {
    SCOPED_TRACE("restart step " + std::to_string(k) + " of " + std::to_string(last));
    TempDir resumed;
    fs::copy(whole.path(), resumed.path(), fs::copy_options::recursive);
    for (const char* d : kFolders) {
      const fs::path folder = resumed / (std::string("Output/") + d);
      if (!fs::is_directory(folder)) continue;
      for (const auto& e : fs::directory_iterator(folder))
        if (step_of(e.path()) > k) fs::remove(e.path());
    }
    set_record(resumed / "QWM_module_setup.dat", 1, switches);
    set_record(resumed / "QWM_module_setup.dat", 2, std::to_string(k));
    ASSERT_EQ(run_qwm(resumed.path()), 0) << read_file(resumed / "console.out");
    // A restarted flow says that its cumulative water budget (not in the
    // files) starts at the restart step, on the console and in the printout.
    if (switches[0] == '1') {
      const std::string note = " NOTE: RESTART AT STEP " + std::to_string(k) +
                               ": THE CUMULATIVE WATER BUDGET STARTS AT THIS STEP";
      EXPECT_NE(read_file(resumed / "console.out").find(note), std::string::npos);
      EXPECT_NE(read_file(resumed / "Output/Original/qwm.out").find(note), std::string::npos);
    }
    int compared = 0, differ = 0;
    for (const char* d : kFolders) {
      const fs::path folder = whole / (std::string("Output/") + d);
      if (!fs::is_directory(folder)) continue;
      for (const auto& e : fs::directory_iterator(folder)) {
        if (step_of(e.path()) <= k) continue;
        const fs::path other = resumed / (std::string("Output/") + d) / e.path().filename();
        ++compared;
        if (!fs::exists(other) || read_file(e.path()) != read_file(other)) {
          if (++differ <= 3)
            ADD_FAILURE() << d << "/" << e.path().filename().string() << " differs";
        }
      }
    }
    EXPECT_EQ(differ, 0) << "of " << compared << " later result files";
    EXPECT_GT(compared, 0);
    // The printed concentration tables of the later steps too (dissolved,
    // sorbed and precipitated columns beside the totals).
    EXPECT_EQ(concentration_tables(read_file(resumed / "Output/Original/qwm.out"), k),
              concentration_tables(read_file(whole / "Output/Original/qwm.out"), k));
  }
}

class RestartCases : public ::testing::TestWithParam<std::string> {};

TEST_P(RestartCases, LaterResultFilesEqualTheUninterruptedRun) {
  expect_restarts_continue(GetParam());
}

// The exchange column goes on accelerated coupling in most steps (the front
// in the column): each step decides from its own passes, so a run restarted
// at a step in the middle, its front halfway down, continues as the
// uninterrupted run.  The run is cut at step 64, four steps after the
// restart, which the front is still far from leaving.
TEST(RestartAccelerated, ExchangeColumnContinuesAsTheUninterruptedRun) {
  expect_restarts_continue("exchange_column/elements_40", {60}, [](const fs::path& dir) {
    set_record(dir / "general.dat", 11, "0 64 720.0 0.0 720.0 86400.0");
  });
}

// A restart from the last step of a run that ended by its time limit has
// nothing to compute: it says so and writes no later step; the earlier run's
// printouts and run records are kept under names with the restart step.
TEST(RestartAtTheEnd, TimeLimitReachedWritesNothing) {
  TempDir whole;
  prepare_case("executive_tmax", whole.path());
  set_record(whole / "QWM_module_setup.dat", 9, "1");
  ASSERT_EQ(run_qwm(whole.path()), 0) << read_file(whole / "console.out");
  const int last = last_step(whole.path());
  ASSERT_NE(read_file(whole / "console.out").find(" TIME LIMIT REACHED!"), std::string::npos);
  const std::string printout = read_file(whole / "Output/Original/qwm.out");
  set_record(whole / "QWM_module_setup.dat", 1, "1 0 0 0");
  set_record(whole / "QWM_module_setup.dat", 2, std::to_string(last));
  ASSERT_EQ(run_qwm(whole.path()), 0) << read_file(whole / "console.out");
  EXPECT_NE(read_file(whole / "console.out").find(" TIME LIMIT REACHED!"), std::string::npos);
  EXPECT_EQ(last_step(whole.path()), last);
  const std::string kept = "Output/Original/qwm.restart_" +
                           std::string(8 - std::to_string(last).size(), '0') +
                           std::to_string(last) + ".out";
  EXPECT_EQ(read_file(whole / kept), printout);
}

// Flow (pressure-head and Lagrangian-Eulerian forms, with geomechanics),
// flow with heat, heat with chemistry, kinetic, sorbing and user-law
// chemistry, transport of a decay chain and of a sorbing solute, and
// Lagrangian-Eulerian transport, transport with a mineral precipitating
// and dissolving, flow coupled with transport, geomechanics and radial heat;
// Lagrangian-Eulerian heat, a water table at rest in the Lagrangian-Eulerian
// flow form, exchange and calcite columns (equilibrium chemistry transported).
INSTANTIATE_TEST_SUITE_P(
    EndToEnd, RestartCases,
    ::testing::Values("basic", "executive_loop", "flow_lagrangian", "flow_heat_conditions",
                      "heat_column", "chem_kinetic_batch", "chem_kinetic_picard", "chem_user_laws",
                      "transport_column/decay_chain", "transport_column/sorbing",
                      "transport_column_le/step_input", "transport_inlet/le_variable",
                      "transport_precipitation", "flow_transport_coupled", "mech_column",
                      "heat_radial", "heat_column_le", "flow_water_table",
                      "transport_column/exchange", "transport_column/trace_exchange",
                      "transport_column/calcite"),
    [](const auto& info) {
      std::string n = info.param;
      std::replace(n.begin(), n.end(), '/', '_');
      return n;
    });

}  // namespace
}  // namespace qwm::testing
