// The order of SSORCG's sweeps: every node formed once, after every
// neighbour its value reads, from exactly its listed slots in slot order,
// taking a register value only for the node formed just before it one by
// one, and only from the lane that formed it last.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "solver_fixture.hpp"
#include "solvers/ssor_schedule.hpp"

namespace qwm {
namespace {

using namespace qwm::testing;

constexpr int G = SsorSchedule::kLanes;

// Walks sweep W as the solver does and checks it against the lists.
// forward: node i reads slots with 0 < m < i, comes after i - 1; backward:
// nodes N - 1 ... 1 read slots with m > i (m >= N set before or never
// formed), each after i + 1.
template <class Slot>
void check_sweep(const SsorSchedule::Sweep<Slot>& W, bool forward, const IArr2& LRN, int njbd,
                 int n) {
  const int count = forward ? n : n - 1;
  std::vector<int> formed(static_cast<std::size_t>(n) + 2, 0);  // step + 1 when formed
  std::vector<int> held(G, 0);                                  // node each lane holds
  int total = 0;
  ASSERT_EQ(W.node.size(), W.busy.size() * G);
  ASSERT_EQ(W.count.size(), W.node.size());
  ASSERT_EQ(W.held.size(), W.node.size());
  ASSERT_EQ(W.slot.size(), W.neighbour.size());
  std::size_t first = 0;  // the lane's first entry
  for (int t = 0; t < W.steps(); ++t) {
    ASSERT_NE(W.busy[t], 0) << "empty step " << t;
    for (int L = 0; L < G; ++L) {
      const std::size_t k = static_cast<std::size_t>(t) * G + L;
      const int i = W.node[k];
      ASSERT_EQ(i != 0, (W.busy[t] >> L & 1) != 0) << "step " << t << " lane " << L;
      const std::size_t end = first + static_cast<std::size_t>(W.count[k]);
      ASSERT_LE(end, W.neighbour.size());
      if (i == 0) {
        EXPECT_EQ(W.count[k], 0);
        continue;
      }
      ASSERT_TRUE(i >= 1 && i <= count) << "node " << i;
      ASSERT_EQ(formed[i], 0) << "node " << i << " formed twice";
      // The entries: exactly the sweep's slots of the list, in slot order.
      std::vector<std::pair<int, int>> want;
      for (int j = 1; j <= njbd; ++j) {
        const int m = LRN(j, i);
        if (forward ? (m > 0 && m < i) : m > i) want.emplace_back(m, j - 1);
      }
      std::vector<std::pair<int, int>> got;
      for (std::size_t e = first; e < end; ++e)
        got.emplace_back(W.neighbour[e], static_cast<int>(W.slot[e]));
      EXPECT_EQ(got, want) << "node " << i;
      for (const auto& [m, slot] : got)
        if (forward || m < n) {
          EXPECT_TRUE(formed[m] != 0 && formed[m] <= t)
              << "node " << i << " formed at step " << t << " before its neighbour " << m;
        }
      // The register value: the node before it one by one, held by this lane.
      const int before = forward ? i - 1 : i + 1;
      ASSERT_LE(static_cast<std::size_t>(W.held[k]), end - first);
      const std::size_t p = first + static_cast<std::size_t>(W.held[k]);
      if (p < end) {
        EXPECT_EQ(W.neighbour[p], before) << "node " << i;
        EXPECT_EQ(held[L], before) << "node " << i << " takes a value lane " << L << " lacks";
        for (std::size_t e = first; e < p; ++e) EXPECT_NE(W.neighbour[e], before);
      }
      first = end;
      ++total;
    }
    for (int L = 0; L < G; ++L) {
      const int i = W.node[static_cast<std::size_t>(t) * G + L];
      if (i != 0) {
        formed[i] = t + 1;
        held[L] = i;
      }
    }
  }
  EXPECT_EQ(first, W.neighbour.size());
  EXPECT_EQ(total, count);
}

// Both sweeps of the schedule prepared for the lists, in the width in use
// (the other pair empty).
void check_schedule(const SsorSchedule& s, const IArr2& LRN, int njbd, int n) {
  const SsorSchedule::Plan& P = s.plan();
  ASSERT_EQ(P.N, n);
  ASSERT_EQ(P.NJBD, njbd);
  ASSERT_EQ(P.wide(), njbd > SsorSchedule::kByteSlots);
  if (P.wide()) {
    EXPECT_TRUE(P.forward.node.empty() && P.backward.node.empty());
    check_sweep(P.wide_forward, true, LRN, njbd, n);
    check_sweep(P.wide_backward, false, LRN, njbd, n);
  } else {
    EXPECT_TRUE(P.wide_forward.node.empty() && P.wide_backward.node.empty());
    check_sweep(P.forward, true, LRN, njbd, n);
    check_sweep(P.backward, false, LRN, njbd, n);
  }
}

TEST(SsorSchedule, EveryNodeAfterItsNeighboursFromItsOwnSlots) {
  struct Case {
    std::string what;
    Mesh mesh;
    bool sorted;
    double most_steps;  // the steps per node formed, at most
  };
  const std::vector<Case> cases = {
      {"quadrilaterals row by row", make_mesh(Shape::quad, 12, 9), false, 0.6},
      {"triangles row by row, sorted", make_mesh(Shape::tri, 12, 9), true, 0.6},
      {"random numbering", numbered_mesh(Shape::quad, 11, 8, Numbering::random), false, 0.6},
      {"random numbering, triangles", numbered_mesh(Shape::tri, 11, 8, Numbering::random), false,
       0.6},
      {"column jumps", numbered_mesh(Shape::quad, 10, 9, Numbering::column_jumps), false, 0.6},
      // Every node waits on the one before: no two can pair.
      {"zigzag strip", numbered_mesh(Shape::quad, 15, 2, Numbering::zigzag), false, 1.0},
      {"one node", make_mesh(Shape::quad, 1, 1), false, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int MXJBD = 12;  // longer than any list: empty slots hold 0
    const Lists l = make_lists(c.mesh, c.sorted, MXJBD, c.mesh.nnp + 3);
    const int n = c.mesh.nnp;
    SsorSchedule s;
    ASSERT_TRUE(s.prepare(l.LRN, l.NJBD, n));
    check_schedule(s, l.LRN, l.NJBD, n);
    const SsorSchedule::Plan& P = s.plan();
    EXPECT_LE(P.forward.steps(), c.most_steps * n);
    EXPECT_LE(P.backward.steps(), c.most_steps * std::max(n - 1, 1));
    if (c.most_steps == 1.0 && n > 1) {
      EXPECT_EQ(P.forward.steps(), n);
      EXPECT_EQ(P.backward.steps(), n - 1);
    }
  }
}

// Upper neighbours numbered above N (a list longer than the solve) are read
// but never formed, and slots of node 0 and of the node itself are skipped.
TEST(SsorSchedule, SlotsBeyondTheSolveAndEmptySlots) {
  IArr2 LRN(4, 3);
  const int lists[3][4] = {{2, 0, 1, 5}, {1, 3, 2, 0}, {4, 2, 3, 0}};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 4; ++j) LRN(j, i) = lists[i - 1][j - 1];
  SsorSchedule s;
  s.prepare(LRN, 4, 3);
  check_schedule(s, LRN, 4, 3);
}

TEST(SsorSchedule, KeptUntilTheListsChange) {
  const Lists rows = make_lists(make_mesh(Shape::quad, 7, 6), false, 10, 42);
  const Lists random =
      make_lists(numbered_mesh(Shape::quad, 7, 6, Numbering::random), false, 10, 42);
  SsorSchedule s;
  EXPECT_TRUE(s.prepare(rows.LRN, rows.NJBD, 42));
  EXPECT_FALSE(s.prepare(rows.LRN, rows.NJBD, 42));
  EXPECT_TRUE(s.prepare(random.LRN, random.NJBD, 42));
  check_schedule(s, random.LRN, random.NJBD, 42);
  EXPECT_TRUE(s.prepare(random.LRN, random.NJBD, 41));  // fewer nodes
  check_schedule(s, random.LRN, random.NJBD, 41);
  EXPECT_TRUE(s.prepare(random.LRN, random.NJBD + 1, 41));  // one more slot
  EXPECT_FALSE(s.prepare(random.LRN, random.NJBD + 1, 41));
  IArr2 changed = random.LRN;  // two slots of one list swapped
  std::swap(changed(1, 20), changed(2, 20));
  EXPECT_TRUE(s.prepare(changed, random.NJBD + 1, 41));
  check_schedule(s, changed, random.NJBD + 1, 41);
}

// Every change of a slot that the sweeps read (a neighbour's number or its
// slot) builds the schedule again; a change only in slots they skip (the
// node itself, 0, a negative number) keeps it, being what a build on the
// changed lists gives.
TEST(SsorSchedule, RebuiltForEveryChangeOfASlotTheSweepsRead) {
  const Lists base = make_lists(numbered_mesh(Shape::quad, 7, 6, Numbering::random), false, 10, 42);
  const int n = 42, njbd = base.NJBD;
  // Node 20's list: a lower and an upper neighbour's slots, and its own;
  // node 42's own slot; a node (not 1) whose list leaves slot NJBD empty.
  int lower = 0, upper = 0, own = 0, last = 0, gap = 0;
  for (int j = 1; j <= njbd; ++j) {
    const int m = base.LRN(j, 20);
    if (m == 20)
      own = j;
    else if (m > 0 && m < 20 && lower == 0)
      lower = j;
    else if (m > 20 && upper == 0)
      upper = j;
    if (base.LRN(j, n) == n) last = j;
  }
  for (int i = 2; i <= n && gap == 0; ++i)
    if (base.LRN(njbd, i) == 0) gap = i;
  ASSERT_TRUE(lower != 0 && upper != 0 && own != 0 && last != 0 && gap != 0);
  struct Case {
    const char* what;
    std::function<void(IArr2&)> change;
    bool rebuilt;
  };
  const std::vector<Case> cases = {
      {"lower and upper neighbour swapped",
       [&](IArr2& l) { std::swap(l(lower, 20), l(upper, 20)); }, true},
      {"lower neighbour renumbered", [&](IArr2& l) { l(lower, 20) = l(lower, 20) == 1 ? 2 : 1; },
       true},
      {"upper neighbour beyond the solve", [&](IArr2& l) { l(upper, 20) = n + 1; }, true},
      {"lower neighbour dropped", [&](IArr2& l) { l(lower, 20) = 0; }, true},
      {"neighbour added in an empty slot", [&](IArr2& l) { l(njbd, gap) = 1; }, true},
      {"own slot emptied", [&](IArr2& l) { l(own, 20) = 0; }, false},
      {"empty slot made negative", [&](IArr2& l) { l(njbd, gap) = -3; }, false},
      // Node N is never formed backward: its upper slots are not read.
      {"last node's own slot beyond the solve", [&](IArr2& l) { l(last, n) = n + 2; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IArr2 changed = base.LRN;
    c.change(changed);
    SsorSchedule s;
    ASSERT_TRUE(s.prepare(base.LRN, njbd, n));
    EXPECT_EQ(s.prepare(changed, njbd, n), c.rebuilt);
    check_schedule(s, changed, njbd, n);
    EXPECT_EQ(s.prepare(base.LRN, njbd, n), c.rebuilt);
    check_schedule(s, base.LRN, njbd, n);
  }
}

// Two processes sharing a store: on the same lists they hold one schedule;
// on different lists each its own, right for its lists and kept; a process
// whose lists change builds anew without touching the schedule another
// holds, and takes another's again when its lists come back to them.
TEST(SsorSchedule, SharedBetweenProcessesOnTheSameLists) {
  const Lists rows = make_lists(make_mesh(Shape::quad, 7, 6), false, 10, 42);
  const Lists random =
      make_lists(numbered_mesh(Shape::quad, 7, 6, Numbering::random), false, 10, 42);
  std::shared_ptr<SsorScheduleStore> store;
  SsorSchedule heat, transport, alone;
  heat.share(store);
  transport.share(store);
  ASSERT_NE(store, nullptr);
  EXPECT_TRUE(heat.prepare(rows.LRN, rows.NJBD, 42));
  EXPECT_FALSE(transport.prepare(rows.LRN, rows.NJBD, 42));
  EXPECT_EQ(heat.held(), transport.held());
  EXPECT_TRUE(alone.prepare(rows.LRN, rows.NJBD, 42));  // not sharing: its own
  EXPECT_NE(alone.held(), heat.held());

  // Transport's lists change: a schedule of its own; heat's left as it was.
  auto shared = heat.held();
  const std::size_t bytes = shared->bytes();
  EXPECT_TRUE(transport.prepare(random.LRN, random.NJBD, 42));
  EXPECT_NE(heat.held(), transport.held());
  EXPECT_EQ(heat.held(), shared);
  EXPECT_EQ(shared->bytes(), bytes);
  for (int k = 0; k < 2; ++k) {  // both kept: no rebuilding in turn
    EXPECT_FALSE(heat.prepare(rows.LRN, rows.NJBD, 42));
    check_schedule(heat, rows.LRN, rows.NJBD, 42);
    EXPECT_FALSE(transport.prepare(random.LRN, random.NJBD, 42));
    check_schedule(transport, random.LRN, random.NJBD, 42);
  }

  // Heat's lists turn into transport's: it takes transport's schedule, and
  // its old one, held by no process now, is freed.
  EXPECT_FALSE(heat.prepare(random.LRN, random.NJBD, 42));
  EXPECT_EQ(heat.held(), transport.held());
  const std::weak_ptr<const SsorSchedule::Plan> old = shared;
  shared.reset();
  EXPECT_TRUE(old.expired());

  // One schedule for both, and heat's lists change again (fewer nodes): heat
  // builds a new one and transport's stays right.
  EXPECT_TRUE(heat.prepare(random.LRN, random.NJBD, 41));
  EXPECT_NE(heat.held(), transport.held());
  check_schedule(heat, random.LRN, random.NJBD, 41);
  EXPECT_FALSE(transport.prepare(random.LRN, random.NJBD, 42));
  check_schedule(transport, random.LRN, random.NJBD, 42);

  // A schedule only one process holds is built again in place.
  const SsorSchedule::Plan* place = heat.held().get();
  EXPECT_TRUE(heat.prepare(rows.LRN, rows.NJBD, 41));
  EXPECT_EQ(heat.held().get(), place);
  check_schedule(heat, rows.LRN, rows.NJBD, 41);
}

// Lists longer than kByteSlots: slot numbers beyond a byte, read from the
// wide sweeps.
TEST(SsorSchedule, ListsLongerThanByteSlots) {
  const Lists l = make_lists(numbered_mesh(Shape::tri, 6, 5, Numbering::random), false, 8, 30);
  const int slots = 300;
  IArr2 wide(slots + 1, 30);
  for (int i = 1; i <= 30; ++i)
    for (int j = 1; j <= l.NJBD; ++j) wide(slots - 37 * (j - 1), i) = l.LRN(j, i);
  SsorSchedule s;
  EXPECT_TRUE(s.prepare(wide, slots, 30));
  check_schedule(s, wide, slots, 30);
  EXPECT_FALSE(s.prepare(wide, slots, 30));
  // A neighbour's slot number above 255 moved below.
  const int from = wide(slots, 7) != 7 ? slots : slots - 37;
  ASSERT_TRUE(wide(from, 7) > 0 && wide(from, 7) != 7 && wide(1, 7) == 0);
  std::swap(wide(from, 7), wide(1, 7));
  EXPECT_TRUE(s.prepare(wide, slots, 30));
  check_schedule(s, wide, slots, 30);
  EXPECT_TRUE(s.prepare(l.LRN, l.NJBD, 30));  // back to bytes
  check_schedule(s, l.LRN, l.NJBD, 30);
}

// Lists that end exactly at the byte limit and one slot beyond it, each list
// packed at the end so that the last slot is read.
TEST(SsorSchedule, ListsAtTheByteLimit) {
  const Lists l = make_lists(numbered_mesh(Shape::tri, 6, 5, Numbering::random), false, 8, 30);
  for (int slots : {SsorSchedule::kByteSlots, SsorSchedule::kByteSlots + 1}) {
    SCOPED_TRACE(slots);
    IArr2 packed(slots, 30);
    for (int i = 1; i <= 30; ++i)
      for (int j = 1; j <= l.NJBD; ++j) packed(slots - (j - 1), i) = l.LRN(j, i);
    SsorSchedule s;
    EXPECT_TRUE(s.prepare(packed, slots, 30));
    check_schedule(s, packed, slots, 30);
    EXPECT_FALSE(s.prepare(packed, slots, 30));
  }
}

}  // namespace
}  // namespace qwm
