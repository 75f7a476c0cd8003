#pragma once
// The two run records in the "Output" folder: the CPU-time record
// ("CPU_time_record.dat") and the iteration record ("Iteration_record.dat").
// Each line that also goes to the console is shown there first; the file is
// opened for appending, written and closed within the call, so every line is
// complete when the call returns.  A call that writes no line touches no
// file.  A record that cannot be created or written, or has gone missing
// since the set-up created it, stops the run naming the file.
#include <string>
#include <string_view>

#include "setup/model.hpp"
#include "setup/record_events.hpp"
#include "solvers/iteration_record.hpp"

namespace qwm {

std::string cputime_record_path(const Model& m);
std::string iteration_record_path(const Model& m);

// The one line writer of both records: shows text (lines separated by '\n')
// on the console, then appends it to the record file.
void record_line(Model& m, const std::string& path, std::string_view text);
// Appends text to the record file only.
void append_record(const std::string& path, std::string_view text);

// CPU-time record.
void FRESH_CPUTIME_RECORD(Model& m);
// code: one of the kCpu* codes; PRGM_LCT: the 8-character location marker
// (written by code 1 only).
void GET_RUNTIME_RECORD(Model& m, int code, std::string_view PRGM_LCT);

// Iteration record.
void SETUP_ITER_MESSAGE(Model& m);
// event: one of the kIter* codes; count, residual, change as the callers pass
// them.
void ITER_COUNTER_GEN(Model& m, int event, int count, double residual, double change);

// The matrix-solver side, handed to solve_system as SolverSinks.record: the
// line names the process of the current process code K_MOD_CURRENT.
class MatrixIterationRecord final : public IterationRecorder {
 public:
  explicit MatrixIterationRecord(Model& m) : m_(&m) {}
  void ITER_COUNTER_MTRX(int event, int count, double residual) override;
  // Reports to the run-wide non-convergence record under the process of
  // K_MOD_CURRENT and the current step.
  void unconverged(const char* routine) override;

 private:
  Model* m_;
};

// The print test of an interval n: count 1, or an exact multiple of n (a
// floating-point remainder of zero; n = 0 passes count 1 only, a negative n
// acts as its magnitude).
bool passes_print_test(int count, int interval);

}  // namespace qwm
