#pragma once
// The one BiCGSTAB iteration on node-neighbour storage (no preconditioner),
// shared by BICGST of the flow and transport and BICGSTG_LINR of the
// geomechanics; they differ only in what the limit and a non-finite iterate
// do.
#include <functional>

#include "core/array.hpp"
#include "core/io.hpp"
#include "core/node_matrix.hpp"
#include "solvers/iteration_record.hpp"

namespace qwm {

struct BicgstabPolicy {
  const char* routine = "BICGST";
  // true: an exhausted limit writes the two lines and stops the run; false:
  // they are written whenever the iteration ended at or past the limit
  // (converged in the last allowed iteration included) and the run goes on.
  bool stop_at_limit = true;
  // Called (and expected to stop the run) for a non-finite value of unknown i
  // in iteration it, before the generic stop naming the unknown.
  std::function<void(int i, int it)> non_finite;
  // The lower-case texts of the finite-strain geomechanics ("warning r(i)",
  // "it=", "r", "x=", the "REs dmx" header, one limit line "The number of
  // iteration is exceeded.") in free-form records instead of the upper-case
  // ones in list-directed records.
  bool lower_case = false;
};

// One call of the iteration: A x = b, A the rows CMATRX over the first
// NLRN(i) slots of LRN (empty slots skipped).
struct BicgstabCall {
  int N = 0;
  ConstNodeRows CMATRX;
  const IArr2& LRN;
  const IArr1& NLRN;
  // In: RLD the right side b, RI the start.  Out: both the last iterate.
  RArr1 &RLD, &RI;
  int NPITER = 0;                 // iteration limit
  double TOL = 0.0;               // converged: the largest relative change at or below TOL
  int IPRT1 = 0, IPRT2 = 0;       // both non-zero: the table head on the console
  RArr1 &RO, &R, &V, &P, &S, &T;  // work (R out: the residual)
  Console& console;
  IterationRecorder& record;  // every iteration's change and the end
};

// BICGST's iteration (iterative.hpp) under the policy.  Breakdowns of rho
// or x hand back the start vector; the omega breakdown (t.s or t.t zero)
// keeps the step along P and ends normally; the largest change is -1.0E38
// until one is computed.  After a stop RI and RLD are unspecified (a
// non-finite iterate stops the run with them written up to that unknown).
void bicgstab_iterate(const BicgstabPolicy& pol, const BicgstabCall& call);

}  // namespace qwm
