#pragma once
#include "setup/model.hpp"

namespace qwm {

// The set-up order of a run, then the hand-over to the executive.
void QWM_0_Setup(Model& m);

// Its two halves: the start (directories, control files and units, array
// sizes, fixed dimensions, allocation, machine precision, run-record
// settings) and the input (every reader and inline step in order, the module
// set-up and the executive).
void setup_start(Model& m);
void setup_input(Model& m);

}  // namespace qwm
