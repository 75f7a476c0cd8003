#pragma once
#include <cstdint>
#include <string>
#include <vector>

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

// The arrays of the model state that every run writes over their whole
// extent whatever its decks, with their bytes at the maxima.
std::vector<ArrayDemand> written_whole(const ArrayMaxima& mx, const GENERAL_VARIABLES& gen);

// Stops the run, before anything is allocated, when those arrays need more
// than `machine` bytes (the physical memory; 0: not known, no check):
// "insufficient virtual memory", then the array-size file, the bytes and
// the largest of them.
void require_memory_for_whole_arrays(const Model& m, std::int64_t machine);

}  // namespace qwm
