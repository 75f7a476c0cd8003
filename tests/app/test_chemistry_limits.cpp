// Node chemistry limits that let no iteration run (NITERC or NPCYL below 1,
// a switching allowance NBSWCH below 0): the node keeps values no iteration
// solved for, so the run ends with status 4 and its line, never 0.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "core/nonconvergence.hpp"
#include "case_runs.hpp"

namespace qwm::testing {
namespace {

TEST(ChemistryLimits, NoIterationEndsWithStatusFourAndItsLine) {
  const struct {
    const char* what;
    const char* case_name;
    const char* from;  // the solver record: OMEGAC EPSC NITERC NPCYL CPXLIM NBSWCH
    const char* to;
  } cases[] = {
      {"NITERC 0", "chem_calcite", "\n1.0 1.0E-10 50 5 1.0 0\n", "\n1.0 1.0E-10 0 5 1.0 0\n"},
      {"NPCYL 0", "chem_calcite", "\n1.0 1.0E-10 50 5 1.0 0\n", "\n1.0 1.0E-10 50 0 1.0 0\n"},
      {"NBSWCH -1", "chem_calcite", "\n1.0 1.0E-10 50 5 1.0 0\n", "\n1.0 1.0E-10 50 5 1.0 -1\n"},
      {"logarithmic form, NITERC 0", "chem_calcite_log", "\n1.0 1.0E-10 50 5 1.0 200\n",
       "\n1.0 1.0E-10 0 5 1.0 200\n"},
      {"logarithmic form, NPCYL 0", "chem_calcite_log", "\n1.0 1.0E-10 50 5 1.0 200\n",
       "\n1.0 1.0E-10 50 0 1.0 200\n"},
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
    EXPECT_EQ(err.rfind(" NOT CONVERGED: CHEMISTRY NODE SOLVE: ", 0), 0u) << err;
  }
}

}  // namespace
}  // namespace qwm::testing
