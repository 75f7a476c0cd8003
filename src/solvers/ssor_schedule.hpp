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
// left) and kept, so that a process's later solves reuse it.  It is checked
// against the lists at every solve: the schedule itself holds every slot it
// reads with the neighbour's number, which are all that its build reads of
// the lists, so it is reused exactly when a build on the lists would give
// the same schedule.  Processes solving on the same lists (heat and
// transport usually do) may share one through an SsorScheduleStore.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/array.hpp"

namespace qwm {

class SsorSchedule {
 public:
  static constexpr int kLanes = 2;
  // Slot numbers (and counts of slots) are bytes for lists of up to this
  // many slots, ints for longer ones.
  static constexpr int kByteSlots = 255;

  // One sweep.  Step t holds node[kLanes * t + L] in lane L (0: lane idle);
  // busy[t] has bit L set when lane L is busy.  The node of lane k reads the
  // count[k] entries that follow those of the lanes before it: neighbour[e]
  // through slot[e] (0-based) of its row.  Its entry held[k] (counted from
  // its first; count[k] when none) is the node formed just before it in the
  // sweep's order, whose value the lane still holds in a register.
  template <class Slot>
  struct Sweep {
    std::vector<int> node, neighbour;
    std::vector<Slot> count, held, slot;
    std::vector<std::uint8_t> busy;
    int steps() const { return static_cast<int>(busy.size()); }
    std::size_t bytes() const;
  };

  // The sweeps for one set of lists: forward over nodes 1 ... N (entries:
  // the slots of lower neighbours), backward over N - 1 ... 1 (node N is set
  // first; entries: upper neighbours).  Lists of up to kByteSlots slots use
  // the byte sweeps, longer ones the wide ones (the other pair is empty).
  struct Plan {
    int N = -1, NJBD = -1;
    Sweep<std::uint8_t> forward, backward;
    Sweep<int> wide_forward, wide_backward;
    bool wide() const { return NJBD > kByteSlots; }
    // Whether a build on slots 1 ... NJBD of the lists of nodes 1 ... N
    // would give this plan.
    bool fits(const IArr2& LRN, int NJBD, int N) const;
    void build(const IArr2& LRN, int NJBD, int N);
    // Bytes held by the vectors (their capacities).
    std::size_t bytes() const;
  };

  // Prepares the schedule for slots 1 ... NJBD of the lists of nodes 1 ... N
  // (bounds of LRN checked): keeps the one held when it fits, else takes one
  // from the store that fits, else builds one (in place when no other
  // schedule shares it).  Returns true when it was (re)built.
  bool prepare(const IArr2& LRN, int NJBD, int N);

  // Shares plans from now on with the other schedules of `store` (made when
  // null).
  void share(std::shared_ptr<struct SsorScheduleStore>& store);

  // The plan of the last prepare().
  const Plan& plan() const { return *plan_; }
  // The plan held, shared or not (null before the first prepare()).
  std::shared_ptr<const Plan> held() const { return plan_; }

 private:
  std::shared_ptr<Plan> plan_;
  std::shared_ptr<SsorScheduleStore> store_;
};

// The plans the schedules sharing it have built, each kept while a schedule
// holds it.
struct SsorScheduleStore {
  std::vector<std::weak_ptr<SsorSchedule::Plan>> plans;
};

}  // namespace qwm
