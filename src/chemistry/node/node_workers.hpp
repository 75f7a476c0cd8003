#pragma once
// The node loop of the node chemistry step over threads.  Every node's
// solve is independent of the others; each worker thread solves its nodes
// on a Model of its own (its own one-node arrays and work groups, views of
// the run's nodal arrays, whose rows of a node only that node's solve
// writes) and keeps what the node writes to the console, the printout and
// the run-wide non-convergence record; those are then written in node order,
// so a run on any number of threads writes what one thread writes, byte for
// byte.  A node that stops the run stops it as one thread would: the
// output of the nodes before it and its own, then its stop; nothing of the
// nodes after it.
#include <cstdint>
#include <string_view>

#include "core/array.hpp"
#include "setup/node_chem_work.hpp"

namespace qwm {

struct Model;

// What every node of one call of the node chemistry step shares.
struct NodeStepShared {
  const OcspitCall* call = nullptr;
  const RArr1* THN = nullptr;    // nodal moisture content
  const IArr2* NSPKV = nullptr;  // species-count table of the kinetic variables
  bool heat = false;             // constants at the node temperature
  bool derivatives = false;      // rate derivatives of the node Jacobian
};

// One node's step (node_step.cpp): its speciation from its working totals
// and everything stored from it.
void node_step(Model& m, const NodeStepShared& shared, int NP);

// Every node's step, 1..NNP, on the threads the environment allows
// (node_threads): on one thread in node order on m itself.
void node_steps(Model& m, const NodeStepShared& shared);

// The threads of a run's node steps: what they may use, and what they used.
struct NodeThreading {
  // the least nodes (of those between the first and last) a thread is
  // given: fewer cost more than they save
  int nodes_per_thread = 8;
  int threads = 0;  // threads wanted; 0: from OMP_NUM_THREADS (node_threads)
  // whether idle threads watch for the next call before they sleep (1) or
  // sleep at once (0); -1: from OMP_WAIT_POLICY (node_threads_watch)
  int watch = -1;
  // threads that solved a node in the latest threaded node step (the first
  // and last node's among them; 1 for a step on one thread), and the most
  // of any step
  int last_used = 0, most_used = 0;
  // the most threads a node step was shared out over (1: none was)
  int most_shared = 0;
  // elements of the run's tables a worker compared with its own copies in
  // the latest threaded node step (the most of any worker): what the decks'
  // counts reach, whatever the maxima
  std::int64_t last_compared = 0;
};

// The run's, made with its worker pool: a test sets it before the run to
// force threads and reads it after.  A run that never asks for it takes
// the defaults.
NodeThreading& node_threading(Model& m);

// Threads of the node chemistry from the value of OMP_NUM_THREADS (nullptr
// when unset) and the count of usable cpus (usable_cpus; 0 when unknown,
// taken as 1): a whole number from 1 to 4096 (blanks around it, and a
// list's first entry, "4,2"), otherwise every usable cpu.
int node_threads(const char* omp_num_threads, unsigned hardware);

// The count OMP_NUM_THREADS gives by itself (as node_threads reads it), 0
// when it is unset or not such a count.
int given_threads(const char* omp_num_threads);

// Whether idle threads watch for the next call, from the value of
// OMP_WAIT_POLICY (nullptr when unset): not when it is PASSIVE (in any
// case, blanks around it).
bool node_threads_watch(const char* omp_wait_policy);

// The cpus this process may run on (its affinity list, as taskset or a
// container's cpu set leaves it), else the hardware's thread count.
int usable_cpus();

// The cpus of a list such as "0-7,12-14" (0 for a malformed list).
int cpu_list_count(std::string_view list);

}  // namespace qwm
