#pragma once
// The service tables of a real run and the ending of a run that skipped work.
#include <iostream>

#include "setup/model.hpp"

namespace qwm {

// Reporting stand-ins, then the real routines of every built area.
void install_services(Model& m);

// The lines of the run-wide non-convergence record, one per process and
// kind, to the console, err and the main printout.
void report_nonconvergence(Model& m, std::ostream& err = std::cerr);

// After a run that ended normally: when iterations were left unconverged,
// writes their lines (report_nonconvergence) and returns kExitNotConverged;
// otherwise, when stand-ins were reached, writes
// " INCOMPLETE RUN: <n> ROUTINES NOT BUILT" to the console and the main
// printout, and the calls that reached them, one a line, to
// "Output/Original/skipped_calls.txt"; returns the exit status (0, or 3
// for an incomplete run).
int finish_run(Model& m, std::ostream& err = std::cerr);

}  // namespace qwm
