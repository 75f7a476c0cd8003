#pragma once
// The order in which SSORCG forms the values of its two sweeps, and the
// slots each value reads.  A node's forward value reads only its lower
// neighbours (the backward value its upper ones), so nodes whose neighbours
// are done can be formed side by side: their recurrences then overlap in the
// processor instead of each waiting on the last.  Each node's slots of the
// sweep are listed in slot order, so its sum skips the other slots without
// testing them.  Every value is still formed by the same operations in the
// same order, so the iterates do not change by a bit; only the order in
// which independent nodes are formed does.
//
// A schedule is a sequence of steps of up to kLanes nodes each, every node of
// a step reading only nodes of earlier steps.  It is built greedily in node
// order (each node in the first step after its last neighbour's with room
// left) and kept with the lists it was built for, so that a process's later
// solves reuse it.
#include <cstdint>
#include <vector>

#include "core/array.hpp"

namespace qwm {

struct SsorSchedule {
  static constexpr int kLanes = 2;

  // A slot a value reads: the neighbour's node number and the slot (0-based).
  struct Entry {
    int node, slot;
  };
  // One sweep.  Step t holds node[kLanes * t + L] in lane L (0: lane idle);
  // busy[t] has bit L set when lane L is busy.  The node of lane L reads the
  // entries first[k] ... first[k + 1] - 1 (k = kLanes * t + L); the entry
  // prev[k] (first[k + 1] when none) is the node formed just before it in
  // the sweep's order, whose value the lane still holds in a register.
  struct Sweep {
    std::vector<int> node, first, prev;
    std::vector<std::uint8_t> busy;
    std::vector<Entry> entry;
    int steps() const { return static_cast<int>(busy.size()); }
  };
  Sweep forward;   // nodes 1 ... N; entries: the slots of lower neighbours
  Sweep backward;  // nodes N - 1 ... 1 (node N is set first); entries: upper

  // Builds the schedule for slots 1 ... NJBD of the lists of nodes 1 ... N,
  // unless it was built for the same lists last time.  Returns true when it
  // was (re)built.
  bool prepare(const IArr2& LRN, int NJBD, int N);

 private:
  int N_ = -1, NJBD_ = -1;
  std::vector<int> key_;  // the lists the schedule was built for
};

}  // namespace qwm
