#pragma once
#include <string>

#include "setup/model.hpp"

namespace qwm {

// The set-up order of a run; main then runs the executive.
void QWM_0_Setup(Model& m);

// Its two halves: the start (directories, control files and units, array
// sizes, fixed dimensions, allocation, machine precision, run-record
// settings) and the input (every reader and inline step in order, and the
// module set-up).
void setup_start(Model& m);
void setup_input(Model& m);

// The report of an allocation of the model state that memory cannot
// satisfy: "insufficient virtual memory", then the array-size file, the
// total bytes its maxima ask for and the largest arrays.
std::string memory_report(const Model& m);

}  // namespace qwm
