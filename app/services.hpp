#pragma once
// The service tables of a real run and the ending of a run.
#include <iostream>

#include "setup/model.hpp"

namespace qwm {

// Every table entry the real routine of its area (none left empty or a
// stand-in: tests/app/test_finish_run.cpp checks it).
void install_services(Model& m);

// The lines of the run-wide non-convergence record, one per process and
// kind, to the console, err and the main printout.
void report_nonconvergence(Model& m, std::ostream& err = std::cerr);

// After a run that ended normally: when iterations were left unconverged,
// writes their lines (report_nonconvergence) and returns kExitNotConverged;
// otherwise returns 0.
int finish_run(Model& m, std::ostream& err = std::cerr);

}  // namespace qwm
