// The order of SSORCG's sweeps: every node formed once, after every
// neighbour its value reads, from exactly its listed slots in slot order,
// taking a register value only for the node formed just before it one by
// one, and only from the lane that formed it last.
#include <gtest/gtest.h>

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
void check_sweep(const SsorSchedule::Sweep& W, bool forward, const IArr2& LRN, int njbd, int n) {
  const int count = forward ? n : n - 1;
  std::vector<int> formed(static_cast<std::size_t>(n) + 2, 0);  // step + 1 when formed
  std::vector<int> held(G, 0);                                  // node each lane holds
  int total = 0;
  ASSERT_EQ(W.node.size(), W.busy.size() * G);
  ASSERT_EQ(W.first.size(), W.node.size() + 1);
  for (int t = 0; t < W.steps(); ++t) {
    ASSERT_NE(W.busy[t], 0) << "empty step " << t;
    for (int L = 0; L < G; ++L) {
      const std::size_t k = static_cast<std::size_t>(t) * G + L;
      const int i = W.node[k];
      ASSERT_EQ(i != 0, (W.busy[t] >> L & 1) != 0) << "step " << t << " lane " << L;
      if (i == 0) {
        EXPECT_EQ(W.first[k], W.first[k + 1]);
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
      for (int e = W.first[k]; e < W.first[k + 1]; ++e)
        got.emplace_back(W.entry[e].node, W.entry[e].slot);
      EXPECT_EQ(got, want) << "node " << i;
      for (const auto& [m, slot] : got)
        if (forward || m < n)
          EXPECT_TRUE(formed[m] != 0 && formed[m] <= t)
              << "node " << i << " formed at step " << t << " before its neighbour " << m;
      // The register value: the node before it one by one, held by this lane.
      const int before = forward ? i - 1 : i + 1;
      const int p = W.prev[k];
      ASSERT_TRUE(p >= W.first[k] && p <= W.first[k + 1]);
      if (p < W.first[k + 1]) {
        EXPECT_EQ(W.entry[p].node, before) << "node " << i;
        EXPECT_EQ(held[L], before) << "node " << i << " takes a value lane " << L << " lacks";
        for (int e = W.first[k]; e < p; ++e) EXPECT_NE(W.entry[e].node, before);
      }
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
  EXPECT_EQ(total, count);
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
    check_sweep(s.forward, true, l.LRN, l.NJBD, n);
    check_sweep(s.backward, false, l.LRN, l.NJBD, n);
    EXPECT_LE(s.forward.steps(), c.most_steps * n);
    EXPECT_LE(s.backward.steps(), c.most_steps * std::max(n - 1, 1));
    if (c.most_steps == 1.0 && n > 1) {
      EXPECT_EQ(s.forward.steps(), n);
      EXPECT_EQ(s.backward.steps(), n - 1);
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
  check_sweep(s.forward, true, LRN, 4, 3);
  check_sweep(s.backward, false, LRN, 4, 3);
}

TEST(SsorSchedule, KeptUntilTheListsChange) {
  const Lists rows = make_lists(make_mesh(Shape::quad, 7, 6), false, 10, 42);
  const Lists random =
      make_lists(numbered_mesh(Shape::quad, 7, 6, Numbering::random), false, 10, 42);
  SsorSchedule s;
  EXPECT_TRUE(s.prepare(rows.LRN, rows.NJBD, 42));
  EXPECT_FALSE(s.prepare(rows.LRN, rows.NJBD, 42));
  EXPECT_TRUE(s.prepare(random.LRN, random.NJBD, 42));
  check_sweep(s.forward, true, random.LRN, random.NJBD, 42);
  check_sweep(s.backward, false, random.LRN, random.NJBD, 42);
  EXPECT_TRUE(s.prepare(random.LRN, random.NJBD, 41));  // fewer nodes
  check_sweep(s.forward, true, random.LRN, random.NJBD, 41);
  EXPECT_TRUE(s.prepare(random.LRN, random.NJBD + 1, 41));  // one more slot
  EXPECT_FALSE(s.prepare(random.LRN, random.NJBD + 1, 41));
  IArr2 changed = random.LRN;  // two slots of one list swapped
  std::swap(changed(1, 20), changed(2, 20));
  EXPECT_TRUE(s.prepare(changed, random.NJBD + 1, 41));
  check_sweep(s.forward, true, changed, random.NJBD + 1, 41);
  check_sweep(s.backward, false, changed, random.NJBD + 1, 41);
}

}  // namespace
}  // namespace qwm
