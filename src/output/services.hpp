#pragma once
// The output subsystem's routines in the run's service tables.
#include "setup/services.hpp"

namespace qwm {

// Set-up: the CPU-time record, the iteration record and the variable list.
// Executive: the output plan, the result files and the run records.
void register_output_services(SetupServices& s, ExecutiveServices& x);

}  // namespace qwm
