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

// The pressure heads of the last table whose header holds marker.
std::vector<double> heads_after(const std::string& printout, const std::string& marker) {
  std::vector<double> h;
  const size_t at = printout.rfind(marker);
  if (at == std::string::npos) return h;
  std::istringstream in(printout.substr(at));
  std::string line;
  while (std::getline(in, line) && line.find("NODE I") == std::string::npos) {
  }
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

// Runs a copy of a case's input; false when the run ended incomplete.
bool run_case(const TempDir& t, const std::string& name, const std::string& from = {},
              const std::string& to = {}) {
  const fs::path src = fs::path(QWM_SOURCE_DIR) / "tests/cases" / name / "input";
  fs::copy(src, t.path(), fs::copy_options::recursive);
  if (!from.empty()) {
    std::string deck = read_file(t / "general.inp");
    deck.replace(deck.find(from), from.size(), to);
    write_file(t / "general.inp", deck);
  }
  const std::string cmd = std::string("\"") + QWM_BINARY + "\" \"" + t.path().string() +
                          "\" > \"" + (t / "console.out").string() + "\" 2>&1 < /dev/null";
  const int rc = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(rc));
  if (WEXITSTATUS(rc) == 3) return false;
  EXPECT_EQ(WEXITSTATUS(rc), 0);
  return true;
}

TEST(FlowColumn, SteadyInfiltrationMatchesTheClosedForm) {
  TempDir t;
  if (!run_case(t, "flow_column_steady")) GTEST_SKIP() << "flow routines not built yet";
  const std::string p = read_file(t / "Output/Original/qwm.out");
  // The steady pressure heads: the last table of pressure heads (the later
  // tables under the same subheading hold other quantities).
  const size_t at = p.rfind("PRESSURE HEADS(L)");
  ASSERT_NE(at, std::string::npos);
  const auto h = heads_after(p.substr(at, p.find("TOTAL HEADS", at) - at),
                             " STEADY-STATE INITIAL CONDITIONS");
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

TEST(FlowColumn, HeadStepDiffusesAsTheFourierSolution) {
  // u = h - 1 = -sum 4 / ((2k+1) pi) sin((2k+1) pi z / 2L) exp(-((2k+1) pi / 2L)^2 D t)
  const double L = 10.0, D = 1.0 / 0.1, T = 10.0;
  const double pi = std::acos(-1.0);
  for (const char* WF : {"1.0", "0.5"}) {
    SCOPED_TRACE(WF);
    TempDir t;
    if (!run_case(t, "flow_column_transient", "1.0E-9 1.0E-9 1.0 ",
                  std::string("1.0E-9 1.0E-9 ") + WF + " "))
      GTEST_SKIP() << "flow routines not built yet";
    const std::string p = read_file(t / "Output/Original/qwm.out");
    const auto h = heads_after(p, "PRESSURE HEADS(L) AT TIME =  1.0000D+01");
    ASSERT_EQ(h.size(), 22u);
    for (int n = 1; n <= 22; ++n) {
      const double z = (n - 1) / 2;  // nodes 2k - 1 and 2k lie at z = k - 1
      double u = 0.0;
      for (int k = 0; k < 200; ++k) {
        const double b = (2 * k + 1) * pi / (2 * L);
        u -= 4.0 / ((2 * k + 1) * pi) * std::sin(b * z) * std::exp(-b * b * D * T);
      }
      EXPECT_NEAR(h[static_cast<size_t>(n - 1)], 1.0 + u, 0.03) << "node " << n;
    }
  }
}

}  // namespace
}  // namespace qwm::testing
