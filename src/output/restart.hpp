#pragma once
// Restart from the result files of an earlier run, and the flow field of a
// chemistry run without flow.
//
// At set-up RESTART_SETUP decides whether the run starts fresh, emptying its
// output tree, or continues from the result files of a chosen step, which
// GET_TIMESTEP_FILENAME finds.  Before its time loop the executive replays its
// step law up to that step (RESTART_TIME) and reads the state back
// (EXECUTE_RESTART).  INPUT_CHEMWOFLOW takes the flow field of a chemistry run
// without flow from the Flow and EleVar files of a step.
//
// Each file kind has one reader, shared by both uses: it reads whole arrays
// into the output-copy groups, which serve as read buffers, after checking
// the file against this run: its size against the size its kind has with this
// run's counts, and every count it carries against this run's.  A restart
// also checks the step's Geo file against this run's mesh.  Everything is
// checked before any state changes; a mismatch stops the run naming the file,
// the item and both values.

#include "core/array.hpp"
#include "setup/model.hpp"

namespace qwm {

// The restart plan, once at set-up after the general numbers.  NSTR, NSTRF:
// the older restart controls of the general deck.  Sets IRSTRT, ITIMEG,
// TIMEG and, on a restart from a step with files, RESTART_FILENAME.  A fresh run marks the output
// tree to be emptied (EMPTY_OUTPUT; EMPTY_OUTPUT_TREE empties it once the
// set-up has read every deck); a fresh chemistry run that reads an earlier
// run's flow results (KCWOF 1 or 2) keeps it whole.  Refused before anything is deleted or read: an "Output"
// folder that is a link; an older control together with a K_BINARY_INPUT
// switch; on a restart, ISTEP_RESTART outside 1 .. 99,999,999, or a run
// without flow taking its flow field from result files (KCWOF 1 or 2).
void RESTART_SETUP(Model& m, int NSTR, int NSTRF);

// The Geo result file of step ISTEP_RESTART: among the 26-character names
// "<step, 8 digits>_<time>.dat" in "Output/Geo" the first in byte order.
// Sets RESTART_FILENAME, TIME_RESTART (read from characters 10-22 in free
// format), ITIMEG and TIMEG.  No such file, or a time that does not read,
// stops the run naming folder and step, or the file.
void GET_TIMESTEP_FILENAME(Model& m);
// The same lookup, false (and nothing set) when no file of the step is there.
bool find_timestep_file(Model& m);

// The restart as a whole, at the end of the set-up (the time control read),
// before the earlier run's printouts and run records are kept under other
// names: a step beyond the run, a step without files, files of another time
// at the step, and every file the restart will read back (as EXECUTE_RESTART
// reads it) are refused here.  Nothing on a fresh run.
void CHECK_RESTART(Model& m);

// Restores, on a restart (IRSTRT = 1), the state of every process whose
// K_BINARY_INPUT switch is 1 from the result files named RESTART_FILENAME:
// flow (Flow and EleVar files) into H, HW, HT, VXZ, INDRS, TH, THPR; heat into
// TR, TRP; chemistry into T, TP, TW, C, S, P, COLD, SOLD, POLD, CW, CMINER,
// CP, CNUTP.  The geomechanics switch reads nothing.  Values the files do not
// carry keep what this run computed.
void EXECUTE_RESTART(Model& m, int MAXNP, int MAXEL, int MXVNPF, int MXCKV, int MXSPC, RArr1& H,
                     RArr1& HW, RArr1& HT, RArr2& VXZ, RArr2& TH, RArr2& THPR, IArr2& INDRS,
                     RArr1& TR, RArr1& TRP, const IArr2& ISCN, RArr2& T, RArr2& TP, RArr2& TW,
                     RArr2& COLD, RArr2& SOLD, RArr2& POLD, RArr2& C, RArr2& S, RArr2& P, RArr2& CW,
                     RArr2& CMINER, RArr2& CP, RArr2& CNUTP);
// The same on the model-state arrays.
void EXECUTE_RESTART(Model& m);

// The flow field of a chemistry run without flow from the Flow and EleVar
// files of one output event: at ITIMEG = 0 (set-up) the files the mesh reader
// named in CHEMWOFLOW_FILENAME, later those of step ITIMEG at TIMEG.  Fills
// VXZ, H (nodes 1 .. NNP), RHO and TH (points 1 .. MXLVP).  A file that is
// missing or cannot be opened is reported on the console and in the error
// file, and the run stops.
void INPUT_CHEMWOFLOW(Model& m, int MAXNP, int MAXEL, RArr2& RHO, RArr2& VXZ, RArr2& TH, RArr1& H);
// The same on the model-state arrays.
void INPUT_CHEMWOFLOW(Model& m);

}  // namespace qwm
