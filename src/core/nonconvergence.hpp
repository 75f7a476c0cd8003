#pragma once
// The run-wide record of iterations that ended without converging.  A
// process whose iteration may end unconverged and let the run go on with its
// last iterate reports each such event here; at the end of the run every
// process-and-kind gets one line with its count and its first step (and
// node), and a run that ended normally exits with kExitNotConverged.
#include <string>
#include <string_view>
#include <vector>

namespace qwm {

// The exit status of a run that went to its end but left iterations
// unconverged (a fatal stop keeps its own status).
inline constexpr int kExitNotConverged = 4;

class NonConvergence {
 public:
  struct Entry {
    std::string process;  // e.g. "FLOW", "TRANSPORT", "CHEMISTRY"
    std::string kind;     // e.g. "PICARD ITERATION", "NODE SOLVE"
    long count = 0;
    int first_step = 0;  // time step of the first event (0: steady phase)
    int first_node = 0;  // its node, 0 where the event is not a node's
  };

  // One unconverged event of process/kind at step (and node).
  void report(std::string_view process, std::string_view kind, int step, int node = 0);

  // The events of other, recorded after this record's own: the same record
  // as if other's events had been reported here in their order.
  void absorb(const NonConvergence& other);

  bool any() const noexcept { return !entries_.empty(); }
  const std::vector<Entry>& entries() const noexcept { return entries_; }
  // Count of the events of process/kind so far (0 when none).
  long count(std::string_view process, std::string_view kind) const;

  // One line per process and kind, in the order of their first event:
  // " NOT CONVERGED: <PROCESS> <KIND>: <n> TIMES, FIRST AT STEP <s>[, NODE <k>]"
  std::vector<std::string> summary() const;

 private:
  std::vector<Entry> entries_;
};

}  // namespace qwm
