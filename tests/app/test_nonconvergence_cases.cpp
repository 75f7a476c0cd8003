// Iterations cut short by a limit of 1 or 2: the run goes on with the last
// iterate, keeps the printout's own warning, and ends with status 4 and one
// " NOT CONVERGED: ..." line for the process and kind on standard error (and
// at the end of the main printout).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/nonconvergence.hpp"
#include "case_runs.hpp"

namespace qwm::testing {
namespace {

namespace fs = std::filesystem;

TEST(NonConvergenceCases, LimitOfOneOrTwoEndsWithStatusFourAndItsLine) {
  const struct {
    const char* what;
    const char* case_name;
    const char* from;  // a whole line of general.inp
    const char* to;
    const char* warning;  // the printout's own message, kept
    const char* line;     // the start of the line on standard error
  } cases[] = {
      {"flow Picard, NITERF 2", "basic", "\n2 50 200 1 0\n", "\n2 2 200 1 0\n",
       "TRANSIENT FLOW IS NG", " NOT CONVERGED: FLOW PICARD ITERATION: 6 TIMES, FIRST AT STEP 1, NODE"},
      {"point-iterative solver, NPITERF 1", "basic", "\n2 50 200 1 0\n", "\n2 50 1 1 1\n",
       "NO CONVERGENCE IN PISS", " NOT CONVERGED: FLOW PISS SOLVER:"},
      {"transport, NITER 1", "transport_column/decay_chain", "\n0 0 1 20 200 -1\n",
       "\n0 0 1 1 200 -1\n", "TRANSIENT TRANSPORT IS NG",
       " NOT CONVERGED: TRANSPORT ITERATION: 20 TIMES, FIRST AT STEP 1"},
      {"node chemistry, NITERC 1", "chem_calcite", "\n1.0 1.0E-10 50 5 1.0 0\n",
       "\n1.0 1.0E-10 1 5 1.0 0\n", "NO CONVERGENCE IN KINEQL",
       " NOT CONVERGED: CHEMISTRY NODE SOLVE:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir t;
    prepare_case(c.case_name, t.path());
    replace_in(t / "general.inp", c.from, c.to);
    const std::string cmd = std::string("\"") + QWM_BINARY + "\" \"" + t.path().string() +
                            "\" > \"" + (t / "out.txt").string() + "\" 2> \"" +
                            (t / "err.txt").string() + "\" < /dev/null";
    const int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), kExitNotConverged);
    const std::string err = read_file(t / "err.txt");
    EXPECT_EQ(err.rfind(c.line, 0), 0u) << err;
    const std::string printout = read_file(t / "Output/Original/qwm.out");
    EXPECT_NE(printout.find(c.warning), std::string::npos);
    EXPECT_NE(printout.find(c.line), std::string::npos);
    EXPECT_NE(read_file(t / "out.txt").find(c.line), std::string::npos);
  }
}

}  // namespace
}  // namespace qwm::testing
