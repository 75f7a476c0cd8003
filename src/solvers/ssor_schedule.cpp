#include "solvers/ssor_schedule.hpp"

#include <algorithm>
#include <utility>

namespace qwm {

namespace {

constexpr int G = SsorSchedule::kLanes;

// Builds one sweep over positions p = 1 ... n (node node_of(p)).
// entries(p, f) calls f(m, slot) for every slot that p's value reads, in slot
// order; position_of(m) is the position of node m when the sweep forms it
// before p (0 when its value is set before the sweep or never formed).
// Position p - 1 is the node formed just before p in the one-by-one order,
// whose value the sweep may take from a register.
template <class Slot, class NodeOf, class Entries, class PositionOf>
void build_sweep(int n, NodeOf&& node_of, Entries&& entries, PositionOf&& position_of,
                 SsorSchedule::Sweep<Slot>& s) {
  std::vector<int> step(static_cast<std::size_t>(n) + 1, -1);
  // count[t]: nodes in step t; next[t]: a step >= t that may have room
  // (followed to the first with room, shortening the path on the way).
  std::vector<int> count(static_cast<std::size_t>(n) + 1, 0), next(static_cast<std::size_t>(n) + 2);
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
  // Exact sizes: a rebuild in place on other lists keeps no spare capacity.
  auto fresh = [](auto& v, std::size_t size) {
    v.clear();
    v.shrink_to_fit();
    v.resize(size);
  };
  fresh(s.node, lanes);
  fresh(s.count, lanes);
  fresh(s.held, lanes);
  fresh(s.busy, static_cast<std::size_t>(steps));
  fresh(s.neighbour, total);
  fresh(s.slot, total);
  std::size_t e = 0;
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
      const std::size_t first = e;
      std::size_t prev = 0;
      bool found = false;
      if (p != 0) {
        s.busy[t] |= static_cast<std::uint8_t>(1u << L);
        s.node[k] = node_of(p);
        holder[L] = p;
        entries(p, [&](int m, int slot) {
          if (held[L] && !found && position_of(m) == p - 1) {
            prev = e - first;
            found = true;
          }
          s.neighbour[e] = m;
          s.slot[e] = static_cast<Slot>(slot);
          ++e;
        });
      }
      s.count[k] = static_cast<Slot>(e - first);
      s.held[k] = static_cast<Slot>(found ? prev : e - first);
    }
  }
}

// Calls f(m, j) for every slot j (0-based) that node i's value reads, in slot
// order: forward the lower neighbours m (0 < m < i), backward the upper ones.
template <class F>
inline void each_read(const int* l, int len, int i, bool forward, F&& f) {
  for (int j = 0; j < len; ++j)
    if (forward ? l[j] > 0 && l[j] < i : l[j] > i) f(l[j], j);
}

// Whether sweep W reads, for each node it forms, exactly the slots and
// neighbours that each_read gives on the lists: the node's list holds each
// entry's neighbour in its slot (so those slots are read), and has as many
// slots read as the node has entries (so no other is).  The entries' slots
// are distinct, being built so.
template <class Slot, class List>
bool sweep_fits(const SsorSchedule::Sweep<Slot>& W, bool forward, int len, List&& list) {
  const std::size_t total = W.neighbour.size();
  const int* nb = W.neighbour.data();
  const Slot* sl = W.slot.data();
  std::size_t e = 0;
  for (std::size_t k = 0; k < W.node.size(); ++k) {
    const int i = W.node[k];
    if (i == 0) continue;
    const std::size_t end = e + static_cast<std::size_t>(W.count[k]);
    if (end > total) return false;
    const int* l = list(i);
    int reads = 0;
    if (forward)
      for (int j = 0; j < len; ++j) reads += (l[j] > 0) & (l[j] < i);
    else
      for (int j = 0; j < len; ++j) reads += l[j] > i;
    bool same = reads == static_cast<int>(end - e);
    for (; e < end; ++e) same &= l[sl[e]] == nb[e];
    if (!same) return false;
  }
  return e == total;
}

template <class T>
std::size_t capacity_bytes(const std::vector<T>& v) {
  return v.capacity() * sizeof(T);
}

}  // namespace

template <class Slot>
std::size_t SsorSchedule::Sweep<Slot>::bytes() const {
  return capacity_bytes(node) + capacity_bytes(neighbour) + capacity_bytes(count) +
         capacity_bytes(held) + capacity_bytes(slot) + capacity_bytes(busy);
}

template std::size_t SsorSchedule::Sweep<std::uint8_t>::bytes() const;
template std::size_t SsorSchedule::Sweep<int>::bytes() const;

std::size_t SsorSchedule::Plan::bytes() const {
  return forward.bytes() + backward.bytes() + wide_forward.bytes() + wide_backward.bytes();
}

bool SsorSchedule::Plan::fits(const IArr2& LRN, int njbd, int n) const {
  if (n != N || njbd != NJBD) return false;
  const std::int64_t stride = LRN.extent(1);
  const int* lists = LRN.data();
  auto list = [&](int i) { return lists + static_cast<std::int64_t>(i - 1) * stride; };
  if (wide())
    return sweep_fits(wide_forward, true, NJBD, list) &&
           sweep_fits(wide_backward, false, NJBD, list);
  return sweep_fits(forward, true, NJBD, list) && sweep_fits(backward, false, NJBD, list);
}

void SsorSchedule::Plan::build(const IArr2& LRN, int njbd, int n) {
  N = n;
  NJBD = njbd;
  const std::int64_t stride = LRN.extent(1);
  const int* lists = LRN.data();
  auto list = [&](int i) { return lists + static_cast<std::int64_t>(i - 1) * stride; };
  auto sweeps = [&](auto& fw, auto& bw) {
    // Forward: position = node; node i reads the slots of nodes 1 ... i - 1.
    build_sweep(
        n, [](int p) { return p; }, [&](int i, auto&& f) { each_read(list(i), njbd, i, true, f); },
        [](int m) { return m; }, fw);
    // Backward: node N is set before the sweep; position p is node N - p,
    // which reads the slots of nodes above it (those above N are never
    // formed).
    build_sweep(
        n > 0 ? n - 1 : 0, [n](int p) { return n - p; },
        [&](int p, auto&& f) { each_read(list(n - p), njbd, n - p, false, f); },
        [n](int m) { return m < n ? n - m : 0; }, bw);
  };
  if (wide()) {
    forward = {};
    backward = {};
    sweeps(wide_forward, wide_backward);
  } else {
    wide_forward = {};
    wide_backward = {};
    sweeps(forward, backward);
  }
}

bool SsorSchedule::prepare(const IArr2& LRN, int NJBD, int N) {
  const int n = N < 0 ? 0 : N, len = NJBD < 0 ? 0 : NJBD;
  if (n > 0 && len > 0) {
    bounds_check(1, len, LRN.extent(1));
    bounds_check(2, n, LRN.extent(2));
  }
  if (plan_ && plan_->fits(LRN, len, n)) return false;
  if (store_) {
    auto& plans = store_->plans;
    std::erase_if(plans, [](const auto& w) { return w.expired(); });
    for (const auto& w : plans)
      if (auto p = w.lock(); p && p != plan_ && p->fits(LRN, len, n)) {
        plan_ = std::move(p);
        return false;
      }
  }
  // Build in place only a plan no other schedule holds.
  if (!plan_ || plan_.use_count() > 1) {
    plan_ = std::make_shared<Plan>();
    if (store_) store_->plans.push_back(plan_);
  }
  plan_->build(LRN, len, n);
  return true;
}

void SsorSchedule::share(std::shared_ptr<SsorScheduleStore>& store) {
  if (!store) store = std::make_shared<SsorScheduleStore>();
  if (store_ == store) return;
  store_ = store;
  if (plan_) store_->plans.push_back(plan_);
}

}  // namespace qwm
