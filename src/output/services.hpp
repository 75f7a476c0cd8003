#pragma once
// The output subsystem's routines in the run's service tables.
#include "setup/services.hpp"

namespace qwm {

// Set-up: the CPU-time record, the iteration record, the variable list, the
// restart plan and the flow field of a chemistry run without flow.
// Executive: the output plan, the result files, the run records, the restart
// read-back and the flow field of each step of a chemistry run without flow.
void register_output_services(SetupServices& s, ExecutiveServices& x);

}  // namespace qwm
