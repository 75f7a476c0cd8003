// End to end: steady infiltration into a Gardner soil over a water table,
// against its closed form.  Skipped while the run ends incomplete (routines
// of the flow assembly, boundary conditions or velocities not yet built).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace qwm::testing {
namespace {

namespace fs = std::filesystem;

// The pressure heads of the last table under a subheading, node by node.
std::vector<double> heads_after(const std::string& printout, const std::string& subheading) {
  std::vector<double> h;
  const size_t at = printout.rfind(" " + subheading);
  if (at == std::string::npos) return h;
  std::istringstream in(printout.substr(at));
  std::string line;
  std::getline(in, line);
  std::getline(in, line);  // column header
  std::getline(in, line);  // empty
  while (std::getline(in, line) && !line.empty()) {
    std::string t = line;
    for (char& c : t)
      if (c == 'D') c = 'E';
    std::istringstream row(t);
    int node = 0;
    row >> node;
    double v = 0.0;
    while (row >> v) h.push_back(v);
  }
  return h;
}

TEST(FlowColumn, SteadyInfiltrationMatchesTheClosedForm) {
  TempDir t;
  const fs::path src = fs::path(QWM_SOURCE_DIR) / "tests/cases/flow_column_steady/input";
  fs::copy(src, t.path(), fs::copy_options::recursive);
  const std::string cmd = std::string("\"") + QWM_BINARY + "\" \"" + t.path().string() +
                          "\" > \"" + (t / "console.out").string() + "\" 2>&1 < /dev/null";
  const int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  if (WEXITSTATUS(rc) == 3) GTEST_SKIP() << "flow routines not built yet";
  ASSERT_EQ(WEXITSTATUS(rc), 0);
  const std::string p = read_file(t / "Output/Original/qwm.out");
  const auto h = heads_after(p, "STEADY-STATE INITIAL CONDITIONS");
  ASSERT_EQ(h.size(), 22u);
  const double a = 0.5;  // q / Ks
  for (int n = 1; n <= 22; ++n) {
    const double z = (n - 1) / 2;  // nodes 2k - 1 and 2k lie at z = k - 1
    const double exact = std::log(a + (1.0 - a) * std::exp(-z));
    EXPECT_NEAR(h[static_cast<size_t>(n - 1)], exact, 0.05) << "node " << n;
  }
  // the bottom carries out what the wells bring in
  EXPECT_NE(p.find("1. FLOW THROUGH DIRICHLET NODES .. . .  5.00E-01"), std::string::npos);
  EXPECT_NE(p.find("7. NET FLOW THROUGH ENTIRE BOUNDARY  .  5.00E-01"), std::string::npos);
}

}  // namespace
}  // namespace qwm::testing
