// Iterations cut short by a limit of 1 or 2 (or a tolerance no iteration
// meets, for the solvers whose limit is the node count): the run goes on with the last
// iterate, keeps the printout's own warning, and ends with status 4 and one
// " NOT CONVERGED: ..." line for the process and kind on standard error (and
// at the end of the main printout).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/nonconvergence.hpp"
#include "case_runs.hpp"

namespace qwm::testing {
namespace {

namespace fs = std::filesystem;

TEST(NonConvergenceCases, LimitOfOneOrTwoEndsWithStatusFourAndItsLine) {
  using Edits = std::vector<std::pair<const char*, const char*>>;  // whole lines, from -> to
  const struct {
    const char* what;
    const char* case_name;
    const char* file;  // the deck the edits apply to
    Edits edits;
    const char* warning;  // the printout's (or console's) own message, kept
    const char* line;     // the start of the line on standard error
  } cases[] = {
      {"flow Picard, NITERF 2",
       "basic",
       "general.inp",
       {{"\n2 50 200 1 0\n", "\n2 2 200 1 0\n"}},
       "TRANSIENT FLOW IS NG",
       " NOT CONVERGED: FLOW PICARD ITERATION: 6 TIMES, FIRST AT STEP 1, NODE"},
      // One rainfall-seepage cycle (NCYLF 1) whose boundary states still switch.
      {"rainfall-seepage cycles, NCYLF 1",
       "basic",
       "general.inp",
       {{"\n2 50 200 1 0\n", "\n1 50 200 1 0\n"}},
       "TRANSIENT FLOW IS NG AT     1 -TH TIME STEP",
       " NOT CONVERGED: FLOW RAINFALL-SEEPAGE CYCLES: 1 TIME, FIRST AT STEP 1"},
      {"point-iterative solver, NPITERF 1",
       "basic",
       "general.inp",
       {{"\n2 50 200 1 0\n", "\n2 50 1 1 1\n"}},
       "NO CONVERGENCE IN PISS",
       " NOT CONVERGED: FLOW PISS SOLVER:"},
      {"transport, NITER 1",
       "transport_column/decay_chain",
       "general.inp",
       {{"\n0 0 1 20 200 -1\n", "\n0 0 1 1 200 -1\n"}},
       "TRANSIENT TRANSPORT IS NG",
       " NOT CONVERGED: TRANSPORT ITERATION: 20 TIMES, FIRST AT STEP 1"},
      {"node chemistry, NITERC 1",
       "chem_calcite",
       "general.inp",
       {{"\n1.0 1.0E-10 50 5 1.0 0\n", "\n1.0 1.0E-10 1 5 1.0 0\n"}},
       "NO CONVERGENCE IN KINEQL",
       " NOT CONVERGED: CHEMISTRY NODE SOLVE:"},
      // The mechanics solvers' limit is NPITERG (IPNTGG 2, 3, 4).
      {"mechanics BiCGSTAB, NPITERG 1",
       "mech_column",
       "gmech.inp",
       {{"\n22 100 1 0\n", "\n22 1 2 0\n"}},
       "WARNING! BICGSTAB_LINRT: NO CONVERGENCE IN",
       " NOT CONVERGED: MECHANICS BICGSTAB_LINRT SOLVER:"},
      {"mechanics BiCGSTAB on the neighbour lists, NPITERG 1",
       "mech_column",
       "gmech.inp",
       {{"\n22 100 1 0\n", "\n22 1 3 0\n"}},
       "THE NUMBER OF ITERATION IS EXCEEDED.",
       " NOT CONVERGED: MECHANICS BICGSTG_LINR SOLVER:"},
      {"mechanics block BiCGSTAB, NPITERG 1",
       "mech_column",
       "gmech.inp",
       {{"\n22 100 1 0\n", "\n22 1 4 0\n"}},
       "WARNING! BICGSTAB_BLOCK_LINR: NO CONVERGENCE IN",
       " NOT CONVERGED: MECHANICS BICGSTAB_BLOCK_LINR SOLVER:"},
      // Flow and transport coupled (a heavy solute), NITFTS_TRANSIENT 2.
      {"coupling loop, NITFTS_TRANSIENT 2",
       "flow_transport_coupled",
       "general.inp",
       {{"\n1 30 1.0 1.0\n", "\n1 2 1.0 1.0\n"}},
       "TRANSIENT COUPLING LOOP DOES NOT CONVERGE",
       " NOT CONVERGED: COUPLING FLOW-TRANSPORT ITERATION: 4 TIMES, FIRST AT STEP 1"},
      // The conjugate-gradient solvers stop after as many iterations as
      // nodes; a change tolerance of 0 is never met within them (flow
      // IPNTSF 3 and 4 with NITERF 2, transport IPNTS 5 with NITER 2).
      {"PPCG, tolerance 0",
       "basic",
       "general.inp",
       {{"\n2 50 200 1 0\n", "\n2 2 200 1 3\n"},
        {"\n1.0E-3 1.0E-3 1.0 1.0 0.5 1.0 1.0E-20\n",
         "\n0.0 0.0 1.0 1.0 0.5 1.0 1.0E-20\n1 0.0 1.0\n"}},
       "NONCONVERGENCE IN PPCG",
       " NOT CONVERGED: FLOW PPCG SOLVER:"},
      {"ILUCG, tolerance 0",
       "basic",
       "general.inp",
       {{"\n2 50 200 1 0\n", "\n2 2 200 1 4\n"},
        {"\n1.0E-3 1.0E-3 1.0 1.0 0.5 1.0 1.0E-20\n",
         "\n0.0 0.0 1.0 1.0 0.5 1.0 1.0E-20\n1 0.0 1.0\n"}},
       "NONCONVERGENCY IN ILUCG",
       " NOT CONVERGED: FLOW ILUCG SOLVER:"},
      {"SSORCG, tolerance 0",
       "transport_column/decay_chain",
       "general.inp",
       {{"\n0 0 1 20 200 -1\n", "\n0 0 1 2 200 -1\n"},
        {"\n0 0 0 0 0 0 0 2 0 0 0 0\n", "\n0 0 0 0 0 5 0 2 0 0 0 0\n"},
        {"\n1.0 1.0 1.0 1.0 1e-10 1e-10 0.0 0 1e-10 1e-10\n",
         "\n1.0 1.0 1.0 1.0 0.0 0.0 0.0 0 0.0 0.0\n1 0.0 1.0\n"}},
       "NONCONVERGENCE IN SSORCG",
       " NOT CONVERGED: TRANSPORT SSORCG SOLVER: 40 TIMES, FIRST AT STEP 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir t;
    prepare_case(c.case_name, t.path());
    for (const auto& [from, to] : c.edits) replace_in(t / c.file, from, to);
    const std::string cmd = std::string("\"") + QWM_BINARY + "\" \"" + t.path().string() +
                            "\" > \"" + (t / "out.txt").string() + "\" 2> \"" +
                            (t / "err.txt").string() + "\" < /dev/null";
    const int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), kExitNotConverged);
    const std::string err = read_file(t / "err.txt");
    EXPECT_EQ(err.rfind(c.line, 0), 0u) << err;
    const std::string printout = read_file(t / "Output/Original/qwm.out");
    const std::string console = read_file(t / "out.txt");
    EXPECT_TRUE(printout.find(c.warning) != std::string::npos ||
                console.find(c.warning) != std::string::npos)
        << c.warning;
    EXPECT_NE(printout.find(c.line), std::string::npos);
    EXPECT_NE(console.find(c.line), std::string::npos);
  }
}

}  // namespace
}  // namespace qwm::testing
