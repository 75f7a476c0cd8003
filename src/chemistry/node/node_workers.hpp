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

// Threads of the node chemistry from the value of OMP_NUM_THREADS (nullptr
// when unset) and the hardware's thread count (0 when unknown, taken as 1):
// a whole number from 1 to 4096 (blanks around it, and a list's first
// entry, "4,2"), otherwise every hardware thread.
int node_threads(const char* omp_num_threads, unsigned hardware);

}  // namespace qwm
