// The node loop over threads: the workers' Models, the dealing of the nodes
// and the writing of their output in node order.
#include "chemistry/node/node_workers.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "chemistry/node/node_chemistry.hpp"
#include "core/nonconvergence.hpp"
#include "core/output_log.hpp"
#include "setup/condition_counts.hpp"
#include "setup/model.hpp"

namespace qwm {

namespace {

// The chemistry arrays and their extents as declared.
struct Declared {
  const char* name;
  const char* extents;
};
constexpr Declared kChemArrays[] = {
#define QWM_ARRAY(type, name, extents) {#name, #extents},
#include "setup/state/chem.def"
#undef QWM_ARRAY
};

// The maxima that size the condition tables (sources, wells and the
// boundary profiles and sides with the totals of their water).
constexpr std::string_view kConditionMaxima[] = {
    "MXSEL",  "MXWNP",  "MXSPRC", "MXSDPC", "MXWPRC", "MXWDPC", "MXDPRC",
    "MXDDPC", "MXDNPC", "MXVPRC", "MXVDPC", "MXVESC", "MXCPRC", "MXCDPC",
    "MXCESC", "MXCNPC", "MXNPRC", "MXNDPC", "MXNESC", "MXNNPC", "MXVNP"};

// Whether the declared extents name one of these maxima.
bool names_condition_maximum(std::string_view extents) {
  const auto word = [](char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'); };
  for (std::size_t at = 0; at < extents.size();) {
    if (!word(extents[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < extents.size() && word(extents[end])) ++end;
    const std::string_view w = extents.substr(at, end - at);
    for (std::string_view n : kConditionMaxima)
      if (w == n) return true;
    at = end;
  }
  return false;
}

// An array every worker sees as it is (a view): every array outside the
// chemistry group (read by the node solve, or not at all), the chemistry
// arrays over nodes or elements, whose rows of a node only that node's
// solve writes, and the condition tables, which a node's solve only reads
// (a copy of them would cost each worker and each call their whole
// extents, however few entries the decks give), and the species lists and
// parameters of the user laws, which only the reader writes.  Every other
// chemistry array (species and reaction tables, which a basis switch
// rewrites, and the one-node arrays) each worker holds a copy of, over the
// part the run's counts reach (reach_of).
bool seen_as_it_is(std::string_view group, std::string_view name) {
  if (group != "chem") return true;
  // the user laws as read (their parameter lists have no count a node's
  // solve could bound a copy by), which nothing after the reader writes
  for (std::string_view law : {"IGSLAW", "PARLAW", "MGSUS", "PARUS"})
    if (name == law) return true;
  for (const Declared& d : kChemArrays)
    if (name == d.name) {
      const std::string_view e(d.extents);
      return e.find("MAXNP") != std::string_view::npos ||
             e.find("MAXEL") != std::string_view::npos || names_condition_maximum(e);
    }
  return false;
}

// The maxima whose reach a call works out from the run's counts (Reach).
enum class Max {
  MXCMP,
  MXKIV,
  MXSPV,
  MXSPX,
  MXSPM,
  MXSPS,
  MXSITE,
  MXZI,
  MXKIR,
  MXEQS,
  MXRXN,
  MXSPC,
  MXSPC2,
  MXCKV,
  MXNRU,
  MXNSCM,
  MXNSKV,
  MXNSZ,
  MXNSPR,
  count
};
constexpr std::string_view kMaxNames[] = {
    "MXCMP", "MXKIV", "MXSPV",  "MXSPX", "MXSPM", "MXSPS",  "MXSITE", "MXZI",  "MXKIR", "MXEQS",
    "MXRXN", "MXSPC", "MXSPC2", "MXCKV", "MXNRU", "MXNSCM", "MXNSKV", "MXNSZ", "MXNSPR"};
static_assert(std::size(kMaxNames) == static_cast<std::size_t>(Max::count));

// How far the run's counts reach into each of those maxima: the species,
// components, roles, reactions and rows the decks declare, and for the
// list lengths the longest list the count tables hold.
using Reach = std::array<std::int64_t, static_cast<std::size_t>(Max::count)>;

// The largest of n(1..k) (columns within n's extent), at least 0.
std::int64_t longest(const IArr1& n, std::int64_t k) {
  std::int64_t most = 0;
  for (std::int64_t i = 1; i <= std::min(k, n.extent(1)); ++i)
    most = std::max<std::int64_t>(most, n(static_cast<int>(i)));
  return most;
}
std::int64_t longest(const IArr2& n, std::int64_t k) {
  std::int64_t most = 0;
  for (std::int64_t j = 1; j <= n.extent(2); ++j)
    for (std::int64_t i = 1; i <= std::min(k, n.extent(1)); ++i)
      most = std::max<std::int64_t>(most, n(static_cast<int>(i), static_cast<int>(j)));
  return most;
}

Reach reach_of(const Model& m) {
  const ChemCounts& counts = m.chem_counts;
  const auto& ch = m.state.chem;
  Reach r{};
  auto at = [&r](Max x) -> std::int64_t& { return r[static_cast<std::size_t>(x)]; };
  const std::int64_t nocm = counts.NOCM, nokiv = counts.NOKIV, neq = counts.equilibrium_species,
                     nex = counts.exchange_species, nmin = counts.mineral_species,
                     nus = counts.user_law_species;
  at(Max::MXCMP) = nocm;
  at(Max::MXKIV) = std::max<std::int64_t>(nokiv, counts.kinetic_species);
  at(Max::MXSPV) = neq;
  at(Max::MXSPX) = nex;
  at(Max::MXSPM) = nmin;
  at(Max::MXSPS) = nus;
  at(Max::MXSITE) = counts.adsorbent_count;
  at(Max::MXZI) = counts.exchange_sites;
  at(Max::MXKIR) = std::max<std::int64_t>({counts.NOKIR, counts.NKMLAW,
                                           static_cast<std::int64_t>(counts.NORXN) - counts.NGEQR});
  at(Max::MXEQS) = std::max<std::int64_t>({neq + nex + nmin + nus, counts.NGEQR, counts.NOEQR});
  at(Max::MXRXN) =
      std::max<std::int64_t>({counts.NORXN, static_cast<std::int64_t>(counts.NGEQR) + counts.NKMLAW,
                              at(Max::MXKIR) + at(Max::MXEQS)});
  // one past the species: the gas phase's position
  at(Max::MXSPC) = std::max<std::int64_t>(counts.NOSP, nocm + neq + nex + nmin + nokiv + nus) + 1;
  at(Max::MXSPC2) = at(Max::MXSPC) + 2;
  at(Max::MXCKV) = nocm + nokiv;
  at(Max::MXNRU) = nocm + nex + nmin + nokiv + nus;
  at(Max::MXNSCM) = longest(ch.NSPCM, nocm);
  at(Max::MXNSKV) =
      std::max({longest(ch.NSPKV, nokiv), longest(ch.NSPKVK, nokiv), longest(ch.NKRKV, nokiv)});
  at(Max::MXNSZ) = std::max({longest(ch.NSPRT, at(Max::MXKIR)), longest(ch.NSPPD, at(Max::MXKIR)),
                             longest(ch.NOMZI, at(Max::MXZI))});
  // the derivatives of an exchange row list the site's species and the
  // exchanger after the law's own
  at(Max::MXNSPR) = std::max({longest(ch.NSPQR, at(Max::MXEQS)), longest(ch.NSPLAW, at(Max::MXKIR)),
                              longest(ch.NSPKM, at(Max::MXKIR)), longest(ch.NSPUS, nus),
                              longest(ch.NSPUS1, nus)}) +
                    at(Max::MXNSZ) + 1;
  return r;
}

// One extent as declared: a sum of terms, each a number (`value`) or a
// maximum (`max`; Max::count for one Reach does not cover).
struct Term {
  Max max = Max::count;
  std::int64_t value = 0;
  bool is_number = false;
};
struct DeclaredExtent {
  std::vector<Term> terms;
};

// The extents of a declaration such as "(MXNSPR, MXEQS)" or
// "(add32(MXKIV, MXSPM))": one entry per top-level comma.
std::vector<DeclaredExtent> parse_extents(std::string_view e) {
  std::vector<DeclaredExtent> dims(1);
  int depth = 0;
  for (std::size_t at = 0; at < e.size();) {
    const char c = e[at];
    if (c == '(') {
      ++depth;
      ++at;
    } else if (c == ')') {
      --depth;
      ++at;
    } else if (c == ',' && depth == 1) {
      dims.emplace_back();
      ++at;
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      std::size_t end = at;
      while (end < e.size() &&
             ((e[end] >= 'A' && e[end] <= 'Z') || (e[end] >= 'a' && e[end] <= 'z') ||
              (e[end] >= '0' && e[end] <= '9')))
        ++end;
      const std::string_view w = e.substr(at, end - at);
      at = end;
      if (w == "add32") continue;  // the sum of its arguments
      Term t;
      if (w[0] >= '0' && w[0] <= '9') {
        t.is_number = true;
        for (char d : w) t.value = 10 * t.value + (d - '0');
      } else {
        for (std::size_t k = 0; k < std::size(kMaxNames); ++k)
          if (w == kMaxNames[k]) t.max = static_cast<Max>(k);
      }
      dims.back().terms.push_back(t);
    } else {
      ++at;
    }
  }
  return dims;
}

// The part of an array of extents `extent` the run's counts reach: each
// extent's terms summed, the whole extent where a term is a maximum Reach
// does not cover.
template <int R>
std::array<std::int64_t, R> reached(const std::vector<DeclaredExtent>& dims,
                                    const std::array<std::int64_t, R>& extent, const Reach& r) {
  std::array<std::int64_t, R> out = extent;
  if (dims.size() != static_cast<std::size_t>(R)) return out;
  for (int d = 0; d < R; ++d) {
    std::int64_t sum = 0;
    bool covered = !dims[static_cast<std::size_t>(d)].terms.empty();
    for (const Term& t : dims[static_cast<std::size_t>(d)].terms) {
      if (t.is_number)
        sum += t.value;
      else if (t.max != Max::count)
        sum += r[static_cast<std::size_t>(t.max)];
      else
        covered = false;
    }
    if (covered) out[static_cast<std::size_t>(d)] = std::clamp<std::int64_t>(sum, 0, extent[d]);
  }
  return out;
}

template <class A>
struct rank_of;
template <class T, int R>
struct rank_of<Array<T, R>> {
  static constexpr int value = R;
};

// Copies elements at..at+n-1 of b onto a: numbers writing only the blocks
// that differ, other values one by one.
template <class T>
void copy_run(T* a, const T* b, std::int64_t n) {
  if constexpr (std::is_arithmetic_v<T>)
    copy_changed(a, b, n);
  else
    for (std::int64_t i = 0; i < n; ++i) a[i] = b[i];
}

// The worker's copy a of the run's array b (zeroed storage of b's extents,
// made at its first use), brought up to date over the part `reach` of its
// extents, numbers writing only the blocks that differ; returns the
// elements compared.  No node's solve reads a table past what the counts
// reach (a work array past them holds only what the same solve wrote
// before), so a call costs what the decks declare, not what the maxima
// allow, and the pages past that part are never touched in any worker.
template <class T, int R>
std::int64_t copy_for_worker(Array<T, R>& a, const Array<T, R>& b,
                             const std::type_identity_t<std::array<std::int64_t, R>>& reach) {
  bool same = !a.is_view();
  std::array<std::int64_t, R> extent{};
  for (int d = 1; d <= R; ++d) {
    extent[static_cast<std::size_t>(d - 1)] = b.extent(d);
    same = same && a.extent(d) == b.extent(d);
  }
  if (!same) {
    a = Array<T, R>();
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      a.allocate(b.extent(static_cast<int>(I) + 1)...);
    }
    (std::make_index_sequence<R>{});
  }
  // Runs of contiguous elements: the leading extents the reach covers
  // whole merge into one run.
  std::int64_t run = 1;
  int d = 0;
  while (d < R) {
    run *= reach[static_cast<std::size_t>(d)];
    const bool whole = reach[static_cast<std::size_t>(d)] == extent[static_cast<std::size_t>(d)];
    ++d;
    if (!whole) break;
  }
  if (run == 0) return 0;
  std::array<std::int64_t, R> stride{};
  stride[0] = 1;
  for (int k = 1; k < R; ++k)
    stride[static_cast<std::size_t>(k)] =
        stride[static_cast<std::size_t>(k - 1)] * extent[static_cast<std::size_t>(k - 1)];
  std::array<std::int64_t, R> index{};  // 0-based, over dimensions d..R-1
  for (int k = d; k < R; ++k)
    if (reach[static_cast<std::size_t>(k)] == 0) return 0;
  std::int64_t compared = 0;
  for (;;) {
    std::int64_t off = 0;
    for (int k = d; k < R; ++k)
      off += index[static_cast<std::size_t>(k)] * stride[static_cast<std::size_t>(k)];
    copy_run(a.data() + off, b.data() + off, run);
    compared += run;
    int k = d;
    for (; k < R; ++k) {
      if (++index[static_cast<std::size_t>(k)] < reach[static_cast<std::size_t>(k)]) break;
      index[static_cast<std::size_t>(k)] = 0;
    }
    if (k == R) break;
  }
  return compared;
}

struct NodeWorker {
  OutputLog log;  // declared first: the Model's stand-in units write into it
  Model model;
  NodeWorker() : model(log.out(), log.in()) {}
};

// What one node's solve left to be written in node order.
struct NodeRecord {
  int worker = 0;
  std::size_t log_from = 0, log_to = 0;    // its events in the worker's log
  std::size_t seam_from = 0, seam_to = 0;  // its entries of the worker's seam log
  NonConvergence nonconv;                  // its unconverged iterations
  std::exception_ptr failure;              // what stopped it
};

// A pause within a busy wait: it spares the core's shared resources; every
// 16th gives the core up to any other thread that waits for it (the run's
// serial work, or other work on a machine with fewer free cores than
// threads), and costs a fraction of a microsecond where none waits.
inline void relax(int k) {
  if (k % 16 == 0) {
    std::this_thread::yield();
    return;
  }
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Waits until pred() holds: watching for it up to `deadline`, then asleep
// on `word` (which changes, and is notified, whenever pred may have come to
// hold).  A thread asleep takes a tenth of a millisecond or more to be
// woken (more on a virtual machine), against a few microseconds watched.
template <class T, class Pred>
void await(std::atomic<T>& word, std::chrono::steady_clock::time_point deadline, Pred pred) {
  for (int k = 1; !pred(); ++k) {
    if (k % 64 == 0 && std::chrono::steady_clock::now() >= deadline) {
      for (T w = word.load(); !pred(); w = word.load()) word.wait(w);
      return;
    }
    relax(k);
  }
}

}  // namespace

// The workers and their threads: worker 0 is the calling thread's, worker
// t >= 1 has a thread of its own that waits for the next call's share (made
// once, ended with the run's Model).
//
// A call is published by one atomic word, the call's number times two plus
// one while it is open (plus zero once it is closed).  A thread takes part
// in a call by counting itself in (`running`) and then finding the call
// still open under the same number; the calling thread closes the call and
// then waits for the count to fall to zero.  Both steps are sequentially
// consistent, so a thread either is counted before the close (and is
// waited for) or finds the call closed; the job and the worker count are
// written before a call opens and rewritten only after it closed with none
// counted in.
//
// Between calls the idle threads watch the word for up to twice the time
// that passed between the last two calls (at most kWatch), then sleep on
// it: so the run's serial work between calls of a step is covered by
// watching and a thread is not woken from sleep at every call; the watch
// costs CPU time, none with OMP_WAIT_POLICY=PASSIVE.
struct NodeWorkers {
  std::vector<std::unique_ptr<NodeWorker>> workers;
  std::vector<NodeRecord> records;  // by node
  // The run's arrays in ModelState::for_each_array order, and whether each
  // is seen as it is (else copied).
  std::vector<void*> arrays;
  std::vector<char> as_it_is;
  // by array: its extents as declared (chemistry arrays each worker copies)
  std::vector<std::vector<DeclaredExtent>> declared;
  Reach reach{};  // of the open call, from the run's counts
  // by worker: elements of the run's arrays it compared with its copies
  std::vector<std::int64_t> compared;
  // by worker: it solved a node of the latest call; a node it solved left
  // output or unconverged iterations
  std::vector<char> used, wrote;
  std::vector<std::exception_ptr> broke;  // by worker: what stopped its share outside a node
  NodeThreading threading;

  static constexpr std::chrono::milliseconds kWatch{20};

  NodeWorkers() = default;
  NodeWorkers(const NodeWorkers&) = delete;
  NodeWorkers& operator=(const NodeWorkers&) = delete;
  ~NodeWorkers() {
    ending.store(true);
    state.fetch_add(2);
    state.notify_all();
    for (std::thread& t : threads) t.join();
  }

  // Runs job(t) on workers t = 1 .. count - 1 (their threads) and job(0) on
  // the calling thread; returns when job(0) has returned and every worker
  // that took up the job has returned.  A worker whose thread comes to it
  // only after that leaves it: job(0) returns only when nothing is left to
  // take (so a thread the scheduler holds back before it takes up the job
  // holds up no one; one held back within its share holds up the call).
  // Threads that cannot be made leave their shares to the others.  watch:
  // whether idle threads watch for the next call before they sleep.  job
  // must not throw.
  void run(int count, bool watch, const std::function<void(int)>& job) {
    using clock = std::chrono::steady_clock;
    const clock::time_point start = clock::now();
    while (static_cast<int>(threads.size()) < count - 1) {
      const int id = static_cast<int>(threads.size()) + 1;
      try {
        threads.emplace_back([this, id, from = state.load() / 2] { serve(id, from); });
      } catch (const std::system_error&) {
        break;
      }
    }
    const clock::duration gap = ended == clock::time_point() ? clock::duration() : start - ended;
    watch_for.store(watch ? std::min<clock::duration>(2 * gap, kWatch).count() : 0);
    current = &job;
    active = std::min(count - 1, static_cast<int>(threads.size()));
    const unsigned call = state.load() / 2 + 1;
    state.store(2 * call + 1);
    state.notify_all();
    job(0);
    state.store(2 * call);
    // the last threads end soon after the calling thread: watched
    await(running, clock::now() + (watch ? kWatch : clock::duration()),
          [this] { return running.load() == 0; });
    ended = clock::now();
  }

 private:
  // `seen`: the last call this worker's thread knows of when made.
  void serve(int id, unsigned seen) {
    using clock = std::chrono::steady_clock;
    for (;;) {
      const clock::time_point deadline = clock::now() + clock::duration(watch_for.load());
      unsigned s = 0;
      await(state, deadline, [&] { return (s = state.load()) / 2 != seen; });
      if (ending.load()) return;
      seen = s / 2;
      if (s % 2 == 0) continue;  // the call is over: nothing of it is left
      running.fetch_add(1);
      if (state.load() == s && id <= active) (*current)(id);
      if (running.fetch_sub(1) == 1) running.notify_all();
    }
  }

  std::vector<std::thread> threads;
  std::atomic<unsigned> state{0};  // 2 call + 1 while call is open, 2 call after
  std::atomic<int> running{0};     // workers counted into the open call
  std::atomic<bool> ending{false};
  // how long an idle thread watches for the next call (clock ticks)
  std::atomic<std::chrono::steady_clock::rep> watch_for{0};
  const std::function<void(int)>* current = nullptr;
  int active = 0;                               // workers 1 .. active take part in the open call
  std::chrono::steady_clock::time_point ended;  // when the last call was over
};

namespace {

NodeWorkers& workers_of(Model& m, int count) {
  if (!m.node_workers) m.node_workers = std::make_shared<NodeWorkers>();
  NodeWorkers& W = *m.node_workers;
  if (W.arrays.empty())
    m.state.for_each_array([&](const char* group, const char* name, auto& a) {
      W.arrays.push_back(&a);
      const bool view = seen_as_it_is(group, name);
      W.as_it_is.push_back(view ? 1 : 0);
      W.declared.emplace_back();
      if (!view)
        for (const Declared& d : kChemArrays)
          if (std::string_view(name) == d.name) W.declared.back() = parse_extents(d.extents);
    });
  while (static_cast<int>(W.workers.size()) < count)
    W.workers.push_back(std::make_unique<NodeWorker>());
  return W;
}

template <class A>
void view_each(A& a, A& b) {
  a.view_of(b);
}
template <class A, class... R>
void view_each(A& a, A& b, R&... r) {
  a.view_of(b);
  view_each(r...);
}

// The worker's Model as the run's is now: the run's settings, views of the
// nodal arrays, its own copies of the rest (over what the counts reach),
// the node workspace's constants of this call, and its console and
// printout writing into its log.  Returns the elements it compared.
std::int64_t prepare(NodeWorker& nw, Model& m, NodeWorkers& W) {
  Model& w = nw.model;
  nw.log.clear();
  w.seam_log.clear();
  w.nonconv = NonConvergence();
  w.io.console.attach(m.con().err() != nullptr ? &nw.log.err() : nullptr, m.con().terminal());
  // every unit of the run under its number and name (messages name the
  // decks by their files), written into the log
  for (int n : w.io.units.open_numbers())
    if (!m.io.units.is_open(n)) w.io.units.close(n);
  for (int n : m.io.units.open_numbers()) {
    const std::filesystem::path& path = m.unit(n).path();
    if (!w.io.units.is_open(n) || w.unit(n).path() != path) w.io.units.open_log(n, path, nw.log);
  }
  w.dirs = m.dirs;
  w.fid = m.fid;
  w.maxima = m.maxima;
  w.precision = m.precision;
  w.tilt = m.tilt;
  w.gen = m.gen;
  w.opt = m.opt;
  w.chem_counts = m.chem_counts;
  w.reaction_numerics = m.reaction_numerics;
  w.setup_values = m.setup_values;
  w.chem_condition_counts = m.chem_condition_counts;
  w.solver_values = m.solver_values;
  w.restart = m.restart;
  w.chemistry_services = m.chemistry_services;
  w.speciation_work.numerics_warned = m.speciation_work.numerics_warned;
  // the run's derivative arrays: each worker writes its own nodes' entries
  w.speciation_work.sensitivity = m.speciation_work.sensitivity;
  // The Newton matrix ZM is the worker's own, with the record of its block
  // that may hold entries: every assembly clears that block and the new
  // system's before writing it, so the run's entries are never needed (and
  // a copy would cost the whole extent).  Made zeroed, it holds none.
  std::size_t i = 0;
  std::int64_t compared = 0;
  w.state.for_each_array([&](const char*, const char*, auto& a) {
    using A = std::remove_reference_t<decltype(a)>;
    A& run = *static_cast<A*>(W.arrays[i]);
    constexpr int R = rank_of<A>::value;
    std::array<std::int64_t, R> extent{};
    for (int d = 1; d <= R; ++d) extent[static_cast<std::size_t>(d - 1)] = run.extent(d);
    if (W.as_it_is[i] != 0) {
      a.view_of(run);
    } else if (static_cast<void*>(&a) == static_cast<void*>(&w.state.chem.ZM)) {
      if (a.size() != run.size() || a.extent(1) != run.extent(1)) {
        copy_for_worker(a, run, std::array<std::int64_t, R>{});
        w.jacobian_work.ZM_used = 0;
      }
    } else {
      compared += copy_for_worker(a, run, reached<R>(W.declared[i], extent, W.reach));
    }
    ++i;
  });

  AddonGroups& a = w.addon;
  AddonGroups& b = m.addon;
  a.ilinr = b.ilinr;
  a.kssg = b.kssg;
  a.grav = b.grav;
  a.mech = b.mech;
  a.fik = b.fik;
  a.ivml = b.ivml;
  a.eqx.NOEV = b.eqx.NOEV;
  view_each(a.rtenthp.RTENTHP, b.rtenthp.RTENTHP, a.water_air.WATER, b.water_air.WATER,
            a.water_air.AIR, b.water_air.AIR, a.velw.VELW, b.velw.VELW, a.nsexw.NSEXW,
            b.nsexw.NSEXW, a.nsexw.NSEXWF, b.nsexw.NSEXWF);
  view_each(a.eqx.IMEV, b.eqx.IMEV, a.eqx.NSPEV, b.eqx.NSPEV, a.eqx.NKREV, b.eqx.NKREV, a.eqx.MGSEV,
            b.eqx.MGSEV, a.eqx.SPCEV, b.eqx.SPCEV, a.eqx.MGREV, b.eqx.MGREV, a.eqx.RXCEV,
            b.eqx.RXCEV, a.eqx.EQRAT, b.eqx.EQRAT, a.eqx.RATE_K, b.eqx.RATE_K, a.eqx.CEQ, b.eqx.CEQ,
            a.eqx.CEQP, b.eqx.CEQP, a.eqx.CEQA, b.eqx.CEQA, a.eqx.CEQAP, b.eqx.CEQAP,
            a.eqx.unused_nodal, b.eqx.unused_nodal);

  size_node_workspace(w);
  w.node_chem_work.EQKT0.copy_values(m.node_chem_work.EQKT0);
  w.node_chem_work.FFKT0.copy_values(m.node_chem_work.FFKT0);
  w.node_chem_work.BBKT0.copy_values(m.node_chem_work.BBKT0);
  w.node_chem_work.EKQ0.copy_values(m.node_chem_work.EKQ0);
  w.node_chem_work.EKM0.copy_values(m.node_chem_work.EKM0);
  return compared;
}

// The shared settings aimed at the worker's own tables where they name the
// run's copied ones.
NodeStepShared aimed_at(const NodeStepShared& s, Model& m, Model& w) {
  NodeStepShared own = s;
  if (s.NSPKV == &m.state.chem.NSPKV) own.NSPKV = &w.state.chem.NSPKV;
  if (s.NSPKV == &m.state.chem.NSPKVK) own.NSPKV = &w.state.chem.NSPKVK;
  return own;
}

// The nodes first ... last shared out in runs of decreasing length: a run
// takes the nodes left over `share`, at least `least` of them.  Long runs
// first keep a thread's nodes together (neighbouring nodes share the cache
// lines of the nodal arrays, so nodes taken far apart cost each thread
// more), short ones last even out the threads' ends.
struct Deal {
  int last = 0, least = 1, share = 1;
  std::atomic<int> next{0};
  std::atomic<int> failed{INT_MAX};  // the first node (so far) whose solve stopped
};

// A worker's share: runs of nodes taken in turn (Deal), each node solved
// and recorded, until the nodes run out or a node before the next has
// stopped.  Marks the worker used when it solves a node, and as having
// written when a node left output or unconverged iterations.
void solve_share(NodeWorkers& W, int id, const NodeStepShared& own, Deal& d) {
  NodeWorker& nw = *W.workers[static_cast<std::size_t>(id)];
  Model& w = nw.model;
  for (;;) {
    int from = d.next.load(std::memory_order_relaxed), size = 0;
    do {
      if (from > d.last) return;
      size = std::max(d.least, (d.last - from + 1) / d.share);
    } while (!d.next.compare_exchange_weak(from, from + size, std::memory_order_relaxed));
    const int to = std::min(d.last, from + size - 1);
    for (int NP = from; NP <= to; ++NP) {
      if (NP > d.failed.load(std::memory_order_relaxed)) return;
      W.used[static_cast<std::size_t>(id)] = 1;
      NodeRecord& r = W.records[static_cast<std::size_t>(NP)];
      r.worker = id;
      r.log_from = nw.log.mark();
      r.seam_from = w.seam_log.size();
      r.failure = nullptr;
      try {
        node_step(w, own, NP);
      } catch (...) {
        r.failure = std::current_exception();
      }
      r.log_to = nw.log.mark();
      r.seam_to = w.seam_log.size();
      if (w.nonconv.any()) {
        r.nonconv = std::move(w.nonconv);
        w.nonconv = NonConvergence();
        W.wrote[static_cast<std::size_t>(id)] = 1;
      } else if (r.nonconv.any()) {
        r.nonconv = NonConvergence();
      }
      if (r.log_to != r.log_from || r.seam_to != r.seam_from)
        W.wrote[static_cast<std::size_t>(id)] = 1;
      if (r.failure) {
        int f = d.failed.load(std::memory_order_relaxed);
        while (NP < f && !d.failed.compare_exchange_weak(f, NP, std::memory_order_relaxed)) {
        }
        return;
      }
    }
  }
}

// s without the blanks around it.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

int cpu_list_count(std::string_view list) {
  int count = 0;
  list = trimmed(list);
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    auto number = [](std::string_view t, long& v) {
      if (t.empty() || t.size() > 6) return false;
      v = 0;
      for (char c : t) {
        if (c < '0' || c > '9') return false;
        v = 10 * v + (c - '0');
      }
      return true;
    };
    const std::size_t dash = item.find('-');
    long a = 0, b = 0;
    if (!number(item.substr(0, dash), a)) return 0;
    b = a;
    if (dash != std::string_view::npos && !number(item.substr(dash + 1), b)) return 0;
    if (b < a) return 0;
    count += static_cast<int>(b - a + 1);
  }
  return count;
}

int usable_cpus() {
  std::ifstream status("/proc/self/status");
  std::string line;
  constexpr std::string_view key = "Cpus_allowed_list:";
  while (std::getline(status, line))
    if (line.compare(0, key.size(), key) == 0) {
      const int n = cpu_list_count(std::string_view(line).substr(key.size()));
      if (n > 0) return n;
      break;
    }
  const unsigned h = std::thread::hardware_concurrency();
  return h == 0 ? 1 : static_cast<int>(std::min<unsigned>(h, 1u << 20));
}

NodeThreading& node_threading(Model& m) {
  if (!m.node_workers) m.node_workers = std::make_shared<NodeWorkers>();
  return m.node_workers->threading;
}

int given_threads(const char* omp_num_threads) {
  constexpr int kMost = 4096;
  if (omp_num_threads == nullptr) return 0;
  const std::string_view list(omp_num_threads);
  const std::string_view s = trimmed(list.substr(0, list.find(',')));
  if (s.empty() || s.size() > 4) return 0;
  int n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    n = 10 * n + (c - '0');
  }
  return n >= 1 && n <= kMost ? n : 0;
}

int node_threads(const char* omp_num_threads, unsigned hardware) {
  constexpr int kMost = 4096;
  const int n = given_threads(omp_num_threads);
  if (n > 0) return n;
  return hardware == 0 ? 1 : static_cast<int>(std::min<unsigned>(hardware, kMost));
}

bool node_threads_watch(const char* omp_wait_policy) {
  if (omp_wait_policy == nullptr) return true;
  const std::string_view s = trimmed(omp_wait_policy);
  constexpr std::string_view passive = "passive";
  if (s.size() != passive.size()) return true;
  for (std::size_t i = 0; i < s.size(); ++i)
    if ((s[i] | 0x20) != passive[i]) return true;
  return false;
}

void node_steps(Model& m, const NodeStepShared& shared) {
  const int NNP = m.gen.NNP;
  // the settings of a test that set them (node_threading), else the run's
  const NodeThreading given;
  NodeThreading* set = m.node_workers ? &m.node_workers->threading : nullptr;
  const NodeThreading& S = set != nullptr ? *set : given;
  // The usable cpus are read (at most once a call) only when a count of
  // threads given by the environment does not settle the call.
  int cpus = 0;
  auto usable = [&cpus] {
    if (cpus == 0) cpus = usable_cpus();
    return cpus;
  };
  const char* omp = std::getenv("OMP_NUM_THREADS");
  const int from_env = given_threads(omp);
  const int wanted = S.threads > 0  ? S.threads
                     : from_env > 0 ? from_env
                                    : node_threads(omp, static_cast<unsigned>(usable()));
  const int threads = std::min(wanted, (NNP - 2) / std::max(1, S.nodes_per_thread));
  if (threads < 2) {
    for (int NP = 1; NP <= NNP; ++NP) node_step(m, shared, NP);
    if (set != nullptr) {
      set->last_used = 1;
      set->most_used = std::max(set->most_used, 1);
      set->most_shared = std::max(set->most_shared, 1);
    }
    return;
  }
  // The first node on the run's own Model, so that what is written once per
  // run (the numerics warning) is written there, and the last, so that the
  // one-node arrays end as one thread leaves them; the nodes between on
  // the workers.
  node_step(m, shared, 1);
  NodeWorkers& W = workers_of(m, threads);
  if (W.records.size() < static_cast<std::size_t>(NNP) + 1)
    W.records.resize(static_cast<std::size_t>(NNP) + 1);
  Deal d;
  d.next.store(2);
  d.last = NNP - 1;
  d.least = std::clamp((NNP - 2) / (threads * 64), 1, 8);
  d.share = 2 * threads;
  W.used.assign(static_cast<std::size_t>(threads), 0);
  W.wrote.assign(static_cast<std::size_t>(threads), 0);
  W.broke.assign(static_cast<std::size_t>(threads), nullptr);
  W.compared.assign(static_cast<std::size_t>(threads), 0);
  W.reach = reach_of(m);
  std::vector<NodeStepShared> own(static_cast<std::size_t>(threads));
  for (int t = 0; t < threads; ++t)
    own[static_cast<std::size_t>(t)] =
        aimed_at(shared, m, W.workers[static_cast<std::size_t>(t)]->model);
  // Each worker readies its own Model as its thread takes up the call (the
  // run's Model is only read until the call is over), so the readying of
  // one overlaps the waking of the others and their solves.
  // Idle threads watch only where each has a core of its own.
  const bool watch =
      S.watch >= 0 ? S.watch != 0
                   : node_threads_watch(std::getenv("OMP_WAIT_POLICY")) && threads <= usable();
  W.run(threads, watch, [&](int t) {
    try {
      W.compared[static_cast<std::size_t>(t)] =
          prepare(*W.workers[static_cast<std::size_t>(t)], m, W);
      solve_share(W, t, own[static_cast<std::size_t>(t)], d);
    } catch (...) {  // a Model that cannot be readied (memory): the run stops
      W.broke[static_cast<std::size_t>(t)] = std::current_exception();
    }
  });
  for (const std::exception_ptr& e : W.broke)
    if (e) std::rethrow_exception(e);
  // the threads that took part: the first and last node's and each worker
  // that solved a node
  W.used[0] = 1;
  NodeThreading& T = W.threading;
  T.last_used = static_cast<int>(std::count(W.used.begin(), W.used.end(), 1));
  T.most_used = std::max(T.most_used, T.last_used);
  T.most_shared = std::max(T.most_shared, threads);
  T.last_compared = *std::max_element(W.compared.begin(), W.compared.end());

  // In node order: each node's output, its unconverged iterations, and the
  // stop of the first node that stopped (none to write: nothing to go
  // through).
  const int end = std::min(d.last, d.failed.load());
  const bool any =
      d.failed.load() != INT_MAX || std::find(W.wrote.begin(), W.wrote.end(), 1) != W.wrote.end();
  for (int NP = 2; any && NP <= end; ++NP) {
    const NodeRecord& r = W.records[static_cast<std::size_t>(NP)];
    NodeWorker& nw = *W.workers[static_cast<std::size_t>(r.worker)];
    nw.log.replay(m.io, r.log_from, r.log_to);
    m.nonconv.absorb(r.nonconv);
    m.seam_log.insert(m.seam_log.end(),
                      nw.model.seam_log.begin() + static_cast<std::ptrdiff_t>(r.seam_from),
                      nw.model.seam_log.begin() + static_cast<std::ptrdiff_t>(r.seam_to));
    if (r.failure) std::rethrow_exception(r.failure);
  }
  node_step(m, shared, NNP);
}

}  // namespace qwm
