// Maxima at the least value a run passes with: the run must not write or
// read past its tables there, and its results are those of the case's own
// array-size file.  A refused maximum names the least value, which passes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir base, least;
    prepare(c.name, base.path());
    prepare(c.name, least.path());
    ASSERT_EQ(run_qwm(base.path()), 0) << read_file(base / "console.out");
    set_record(least / "qwm.mxa", c.line, c.least);
    ASSERT_EQ(run_qwm(least.path()), 0) << read_file(least / "console.out");
    EXPECT_EQ(outputs(least.path()), outputs(base.path()));
    if (c.refused == nullptr) continue;
    TempDir below;
    prepare(c.name, below.path());
    set_record(below / "qwm.mxa", c.line, c.refused);
    EXPECT_EQ(run_qwm(below.path()), 1);
    const std::string console = read_file(below / "console.out");
    EXPECT_NE(console.find("MXBW of the array-size file \"qwm.mxa\" must be at least 6 for this mesh"),
              std::string::npos)
        << console;
  }
}

}  // namespace
}  // namespace qwm::testing
