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

// The arrays of the model state that a run writes over their whole extent
// (every page), with their bytes at the maxima: those of every run, and
// with modes_read those that the modes of gen (KMODF, KMODT, KMODC, IOPQWM)
// add.  The rest is written only as far as the decks reach.
std::vector<ArrayDemand> written_whole(const ArrayMaxima& mx, const GENERAL_VARIABLES& gen,
                                       bool modes_read);

// Stops the run when those arrays need more than `machine` bytes (the
// physical memory; 0: not known, no check): "insufficient virtual memory",
// then the array-size file, the bytes and the largest of them.  Called
// before anything is allocated, and again once the modes are read.
void require_memory_for_whole_arrays(const Model& m, std::int64_t machine, bool modes_read);

}  // namespace qwm
