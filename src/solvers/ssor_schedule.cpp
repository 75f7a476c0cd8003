#include "solvers/ssor_schedule.hpp"

#include <algorithm>
#include <cstring>

namespace qwm {

namespace {

constexpr int G = SsorSchedule::kLanes;

// Builds one sweep over positions p = 1 ... n (node node_of(p)).
// entries(p, f) calls f(m, slot) for every slot that p's value reads, in slot
// order; position_of(m) is the position of node m when the sweep forms it
// before p (0 when its value is set before the sweep or never formed).
// Position p - 1 is the node formed just before p in the one-by-one order,
// whose value the sweep may take from a register.
template <class NodeOf, class Entries, class PositionOf>
void build_sweep(int n, NodeOf&& node_of, Entries&& entries, PositionOf&& position_of,
                 SsorSchedule::Sweep& s) {
  std::vector<int> step(static_cast<std::size_t>(n) + 1, -1);
  // count[t]: nodes in step t; next[t]: a step >= t that may have room
  // (followed to the first with room, shortening the path on the way).
  std::vector<int> count(static_cast<std::size_t>(n) + 1, 0),
      next(static_cast<std::size_t>(n) + 2);
  for (int t = 0; t <= n + 1; ++t) next[t] = t;
  auto room = [&](int t) {
    int r = t;
    while (next[r] != r) r = next[r];
    while (next[t] != r) {
      const int u = next[t];
      next[t] = r;
      t = u;
    }
    return r;
  };
  int steps = 0;
  std::size_t total = 0;
  for (int p = 1; p <= n; ++p) {
    int earliest = 0;
    entries(p, [&](int m, int) {
      const int q = position_of(m);
      if (q > 0) earliest = std::max(earliest, step[q] + 1);
      ++total;
    });
    const int t = room(earliest);
    step[p] = t;
    if (++count[t] == G) next[t] = t + 1;
    steps = std::max(steps, t + 1);
  }
  // The positions of each step in ascending order.
  std::vector<int> begin(static_cast<std::size_t>(steps) + 1, 0),
      order(static_cast<std::size_t>(n));
  for (int t = 0; t < steps; ++t) begin[t + 1] = begin[t] + count[t];
  {
    std::vector<int> at(begin.begin(), begin.end() - 1);
    for (int p = 1; p <= n; ++p) order[at[step[p]]++] = p;
  }
  const std::size_t lanes = static_cast<std::size_t>(steps) * G;
  s.node.assign(lanes, 0);
  s.busy.assign(static_cast<std::size_t>(steps), 0);
  s.first.assign(lanes + 1, 0);
  s.prev.assign(lanes, 0);
  s.entry.clear();
  s.entry.reserve(total);
  // Lanes: a node whose predecessor is still in a lane's register takes
  // that lane (two nodes of a step never share a predecessor); the others
  // take the free lanes in order.
  int holder[G] = {};  // position whose value each lane holds (0: none)
  for (int t = 0; t < steps; ++t) {
    int placed[G] = {};
    bool held[G] = {};
    for (int k = begin[t]; k < begin[t + 1]; ++k)
      for (int L = 0; L < G; ++L)
        if (holder[L] != 0 && holder[L] == order[k] - 1) {
          placed[L] = order[k];
          held[L] = true;
        }
    for (int k = begin[t]; k < begin[t + 1]; ++k) {
      const int p = order[k];
      if (std::find(placed, placed + G, p) != placed + G) continue;
      *std::find(placed, placed + G, 0) = p;
    }
    for (int L = 0; L < G; ++L) {
      const std::size_t k = static_cast<std::size_t>(t) * G + L;
      const int p = placed[L];
      s.first[k] = static_cast<int>(s.entry.size());
      s.prev[k] = -1;
      if (p != 0) {
        s.busy[t] |= static_cast<std::uint8_t>(1u << L);
        s.node[k] = node_of(p);
        holder[L] = p;
        entries(p, [&](int m, int slot) {
          if (held[L] && s.prev[k] < 0 && position_of(m) == p - 1)
            s.prev[k] = static_cast<int>(s.entry.size());
          s.entry.push_back({m, slot});
        });
      }
      if (s.prev[k] < 0) s.prev[k] = static_cast<int>(s.entry.size());
    }
  }
  s.first[lanes] = static_cast<int>(s.entry.size());
}

}  // namespace

bool SsorSchedule::prepare(const IArr2& LRN, int NJBD, int N) {
  const int n = N < 0 ? 0 : N, len = NJBD < 0 ? 0 : NJBD;
  const std::int64_t stride = LRN.extent(1);
  const int* lists = LRN.data();
  auto list = [&](int i) { return lists + static_cast<std::int64_t>(i - 1) * stride; };
  if (n == N_ && len == NJBD_) {
    bool same = true;
    for (int i = 1; i <= n && same; ++i)
      same = std::memcmp(list(i), key_.data() + static_cast<std::size_t>(i - 1) * len,
                         sizeof(int) * static_cast<std::size_t>(len)) == 0;
    if (same) return false;
  }
  if (n > 0 && len > 0) {
    bounds_check(1, len, LRN.extent(1));
    bounds_check(2, n, LRN.extent(2));
  }
  N_ = n;
  NJBD_ = len;
  key_.resize(static_cast<std::size_t>(n) * len);
  for (int i = 1; i <= n; ++i)
    std::copy(list(i), list(i) + len, key_.begin() + static_cast<std::ptrdiff_t>(i - 1) * len);

  // Forward: position = node; node i reads the slots of nodes 1 ... i - 1.
  build_sweep(
      n, [](int p) { return p; },
      [&](int i, auto&& f) {
        const int* l = list(i);
        for (int j = 0; j < len; ++j)
          if (l[j] > 0 && l[j] < i) f(l[j], j);
      },
      [](int m) { return m; }, forward);
  // Backward: node N is set before the sweep; position p is node N - p, which
  // reads the slots of nodes above it (those above N are never formed).
  build_sweep(
      n > 0 ? n - 1 : 0, [n](int p) { return n - p; },
      [&](int p, auto&& f) {
        const int i = n - p;
        const int* l = list(i);
        for (int j = 0; j < len; ++j)
          if (l[j] > i) f(l[j], j);
      },
      [n](int m) { return m < n ? n - m : 0; }, backward);
  return true;
}

}  // namespace qwm
