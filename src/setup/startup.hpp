#pragma once
// Start of a run: working directory and output tree, control files and units,
// the array-size file, the run-record settings and the binary-output plan.
#include "setup/model.hpp"

namespace qwm {

// Working directory and output folder tree.
void FIND_CURRENT_DIRECTORY(Model& m);
void GET_WORKING_DIRECTORY(Model& m);
// The working directory must be a folder that holds "FILNAM.I"; checked
// before anything is created in it.
void check_working_directory(const Model& m);
void SET_INPUT_DIRECTORY(Model& m);
void SET_OUTPUT_DIRECTORIES(Model& m);
void SET_OUTPUT_DIRECTORY_NAMES(Model& m);
void CHK_GEN_DIRECTORIES(Model& m, const std::string& PARENTDIR, std::string& CHILDDIR,
                         const std::string& CHILDNAME);
// The lock "Output/qwm.lock" for the run's length (see RunLock), taken before
// any file of the output tree is opened, replaced or deleted.  A lock held by
// another run stops this one at once, naming the lock and that run's process.
inline constexpr const char* kRunLockName = "qwm.lock";
void take_run_lock(Model& m);

// Control files and units.
void SET_IO_FILEID(Model& m);
void DETERMINE_FILEID(Model& m);
void READ_IO_FILENAME(Model& m);
void OPEN_IO_FILES(Model& m);
// A restart's printouts, held since OPEN_IO_FILES, once the set-up has
// accepted the restart: the earlier run's are kept under names with the
// restart step, then the held text is written to fresh ones.
void release_held_printouts(Model& m);
// Reads the control files without a word to the console and checks the
// printout names and that every deck is there, before any folder is made.
void check_control_files(Model& m);

// Array-size file.
void READMXA90_1(Model& m);
void READMXA90_M(Model& m);
// A maximum of the array-size file that the run indexes up to `least`
// whatever the decks' counts: a smaller one stops the run, naming the file,
// the maximum, its value and what needs it.
void require_maximum(const Model& m, const char* name, int value, int least, const char* what);

// Run-record settings and binary-output plan.
void INPUT_MODULARIZED(Model& m);
// Whether record 1 of "QWM_module_setup.dat" asks for a restart (a switch is
// 1), looked at before the printouts are opened; false when it does not read
// (INPUT_MODULARIZED reads it again and reports).
bool restart_requested(Model& m);
void GET_KOUTSTEP_GIVEN(Model& m, const IArr1& KDSK, int extent, int NTIF, int NTI);

// The longest directory path a run accepts, the closing '/' included.
inline constexpr std::size_t kMaxDirLength = 500;

// The separator line of the set-up: 88 '=' and two empty lines.
void write_separator(Console& con);

}  // namespace qwm
