// Maxima at the least value a run passes with: the run must not write or
// read past its tables there, and its results are those of the case's own
// array-size file.  A refused maximum names the least value, which passes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "case_runs.hpp"
#include "test_support.hpp"

namespace qwm::testing {
namespace {

namespace fs = std::filesystem;

// Every result file and printout of a run, by its path below Output/
// (the CPU-time record left out).
std::map<std::string, std::string> outputs(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir / "Output")) {
    if (!e.is_regular_file() || e.path().filename() == "CPU_time_record.dat") continue;
    out[fs::relative(e.path(), dir).string()] = read_file(e.path());
  }
  return out;
}

// The case's working directory: its "input_from" folder, then its own
// input (when it has one) over it.
void prepare(const std::string& name, const fs::path& to) {
  const fs::path c = fs::path(QWM_SOURCE_DIR) / "tests/cases" / name;
  if (fs::exists(c / "input")) {
    prepare_case(name, to);
    return;
  }
  std::string rel = read_file(c / "input_from");
  rel.erase(rel.find_last_not_of(" \n\r") + 1);
  fs::copy(fs::path(QWM_SOURCE_DIR) / rel, to, fs::copy_options::recursive);
}

TEST(LeastMaxima, RunsAtTheLeastValueGiveTheCaseResults) {
  struct Case {
    const char* name;
    int line;             // value line of the array-size file
    const char* least;    // the line at the least passing value
    const char* refused;  // a line below it, refused naming the least value
  } cases[] = {
      // The saved boundary rows of flow hold a coefficient per neighbour:
      // a direct solver in the conservative form needs more than its band.
      {"flow_bc/river_half_band", 4, " 6 0 9 4", " 4 0 9 4"},
      // A soil table of 4 points: the analytical parameters are not read.
      {"velocity_column/lumped", 8, " 2 4 10 10 8", nullptr},
      {"flow_transport_coupled", 8, " 2 4 10 10 8", nullptr},
      // One maximum of every other record the cases reach, at the case's need.
      {"basic", 2, " 50 20 40 40", nullptr},                // MAXNP: the mesh's nodes
      {"heat_column", 4, " 20 0 6 6", nullptr},             // MXJBD
      {"basic", 6, " 10 5", nullptr},                       // MXPRST
      {"flow_heat_conditions", 10, " 1 5", nullptr},        // MXSEL
      {"flow_heat_conditions", 12, " 9 10", nullptr},       // MXTRK1
      {"flow_heat_conditions", 16, " 2 2 2 5", nullptr},    // MXSDP
      {"flow_heat_conditions", 18, " 3 10 2 5", nullptr},   // MXVNPF
      {"basic", 20, " 2 2 5", nullptr},                     // MXDNPF
      {"flow_heat_conditions", 22, " 2 20 2 5", nullptr},   // MXCNPF
      {"flow_heat_conditions", 24, " 2 20 2 5", nullptr},   // MXNNPF
      {"flow_heat_conditions", 26, " 2 1 2 1 1", nullptr},  // MXRESF
      {"chem_calcite", 28, " 1 5 2 5", nullptr},            // MXSPRC
      {"chem_calcite", 38, " 4 6 1 2 2", nullptr},          // MXCMP
      {"chem_calcite", 44, " 6 4 8 4", nullptr},            // MXNSCM
      {"flow_heat_conditions", 46, " 2 2 2 5", nullptr},    // MXSDPT
      {"flow_heat_conditions", 48, " 2 20 2 5", nullptr},   // MXCNPT
      {"flow_heat_conditions", 50, " 2 20 2 5", nullptr},   // MXNNPT
      {"flow_heat_conditions", 52, " 2 20 2 5", nullptr},   // MXVNPT
      {"flow_heat_conditions", 54, " 1 2 5", nullptr},      // MXDNPT
      {"basic", 56, " 5 2 11", nullptr},                    // MXDNPG
      {"mech_column", 60, " 5 2 3 20", nullptr},            // MXNNPG
  };
  // Each case's own results, from one run.
  std::map<std::string, std::map<std::string, std::string>> own;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " line " + std::to_string(c.line));
    if (!own.contains(c.name)) {
      TempDir base;
      prepare(c.name, base.path());
      ASSERT_EQ(run_qwm(base.path()), 0) << read_file(base / "console.out");
      own[c.name] = outputs(base.path());
    }
    TempDir least;
    prepare(c.name, least.path());
    set_record(least / "qwm.mxa", c.line, c.least);
    ASSERT_EQ(run_qwm(least.path()), 0) << read_file(least / "console.out");
    EXPECT_EQ(outputs(least.path()), own[c.name]);
    if (c.refused == nullptr) continue;
    TempDir below;
    prepare(c.name, below.path());
    set_record(below / "qwm.mxa", c.line, c.refused);
    EXPECT_EQ(run_qwm(below.path()), 1);
    const std::string console = read_file(below / "console.out");
    EXPECT_NE(
        console.find("MXBW of the array-size file \"qwm.mxa\" must be at least 6 for this mesh"),
        std::string::npos)
        << console;
  }
}


// Runs qwm on dir with `threads` node threads, its output into
// dir/console.out; the exit status (-1 when it did not exit) and the peak
// resident memory in kB.
std::pair<int, long> run_with_peak(const fs::path& dir, const char* threads) {
  const std::string out = (dir / "console.out").string();
  std::fflush(nullptr);  // nothing buffered of the test's own output reaches the child
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("OMP_NUM_THREADS", threads, 1);
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0) _exit(127);
    if (chdir(dir.c_str()) != 0) _exit(127);
    execl(QWM_BINARY, QWM_BINARY, dir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage use{};
  if (pid < 0 || wait4(pid, &status, 0, &use) != pid) return {-1, 0};
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, use.ru_maxrss};
}

// A maximum far above what the decks need costs no memory for the part no
// run reaches: the tables filled at set-up or at each step, the workers'
// copies of the chemistry tables, the Newton matrix cleared before its first
// assembly.  Each run keeps a resident size close to the case's own run and
// gives the case's own results (on two node threads, so that the workers'
// copies are made).
TEST(LargeMaxima, RunsTakeOnlyWhatTheDecksReach) {
  struct Case {
    const char* name;
    int line;          // value line of the array-size file
    const char* text;  // that line with one maximum far above the need
    long margin_kb;    // peak resident memory allowed above the case's own run
  } cases[] = {
      {"basic_chemistry", 32, " 6 8 10000000 2", 32 << 10},  // MXVPRC
      {"basic_chemistry", 34, " 2 10000000 1 2", 32 << 10},  // MXNNPC
      {"basic_chemistry", 36, " 10000000 4 1 2", 32 << 10},  // MXCESC
      {"basic_chemistry", 38, " 8 8 2 2000 2", 32 << 10},    // MXSPM
      {"chem_calcite", 44, " 10000000 4 8 8", 32 << 10},     // MXNSPR
      {"chem_calcite", 44, " 6 4 8 10000000", 32 << 10},     // MXNSCM
      {"chem_calcite", 38, " 5 3000 1 2 2", 32 << 10},       // MXSPV
      // Preset whole at set-up (the source density ratios, the nodal
      // start values), and counted by the memory check before allocating.
      {"basic_chemistry", 10, " 2 10000000", 200 << 10},  // MXWNP
      {"chem_calcite", 2, " 4 10000000 8 8", 200 << 10},  // MAXNP
  };
  std::map<std::string, std::map<std::string, std::string>> own;
  std::map<std::string, long> own_peak_kb;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " line " + std::to_string(c.line) + ":" + c.text);
    if (!own.contains(c.name)) {
      TempDir base;
      prepare(c.name, base.path());
      const auto [status, peak_kb] = run_with_peak(base.path(), "2");
      ASSERT_EQ(status, 0) << read_file(base / "console.out");
      own[c.name] = outputs(base.path());
      own_peak_kb[c.name] = peak_kb;
    }
    TempDir big;
    prepare(c.name, big.path());
    set_record(big / "qwm.mxa", c.line, c.text);
    const auto [status, peak_kb] = run_with_peak(big.path(), "2");
    ASSERT_EQ(status, 0) << read_file(big / "console.out");
#if !defined(__SANITIZE_ADDRESS__)
    // (Under the address sanitizer every allocation writes its shadow, an
    // eighth of its size, so the resident size follows the maxima there.)
    EXPECT_LT(peak_kb, own_peak_kb[c.name] + c.margin_kb)
        << "own run " << own_peak_kb[c.name] << " kB";
#endif
    EXPECT_EQ(outputs(big.path()), own[c.name]);
  }
}

}  // namespace
}  // namespace qwm::testing
