#pragma once
// The time-step law shared by the time loop and the restart replay: after a
// step that ended at TIME with size DELT, the size and end of the next step.
#include "core/array.hpp"

namespace qwm {

struct Model;

// Growth DELT * (CHNG + 1) capped at DELMAX; back to DELT0 after a step that
// ended exactly on the reset time TDTCH(KDTCH); TIME advanced by DELT; a step
// that would reach or pass the next reset time TDTCH(KDTCH + 1) is cut to end
// on it (a size that is not positive becomes DELT0) and KDTCH advances.  At
// most one reset time per step; once KDTCH = NDTCHG (the closing 1.0E99) no
// landing is tested, so no entry beyond the list is read.
void next_time_level(double& TIME, double& DELT, int& KDTCH, double DELT0, double CHNG,
                     double DELMAX, const RArr1& TDTCH, int NDTCHG);

// A restart step that is not below the run's last step (the larger of NTI
// and NTIF) leaves nothing to continue: refused naming the item, its value,
// the steps a restart may start from and where the value was read.
void refuse_step_beyond_run(const Model& m, int step);

// Replays the law for steps 2 to ITIMEG + 1 from the first step (TIME =
// DELT, KDTCH = 0 on entry), so that TIME, DELT and KDTCH are those of step
// ITIMEG + 1 of an uninterrupted run; TIMEG becomes the end time of step
// ITIMEG as the uninterrupted run computed it.  A restart step that is not
// below the run's last step (the larger of NTI and NTIF) is refused before
// the replay.  When a restart file was chosen (RESTART_FILENAME), it must be
// of the deck's time at step ITIMEG (match_restart_file).
void RESTART_TIME(Model& m, double& TIME, double& DELT, int& KDTCH);

// The restart reads the result files of step ITIMEG at the given time (the
// deck's): when the file chosen by name is of another time, this run's file
// of the step is taken if it is there; otherwise the run stops naming both.
void match_restart_file(Model& m, double time);

}  // namespace qwm
