#pragma once
// The state of the linearised passes of the transient coupling iteration
// (chemistry/drivers/acceleration.hpp).
#include <limits>
#include <memory>
#include <vector>

#include "core/array.hpp"
#include "core/nonconvergence.hpp"
#include "core/output_log.hpp"

namespace qwm {

struct TotalsAcceleration {
  // differences held by the inner iteration and by the plain passes'
  // Anderson history
  static constexpr int kDepth = 8;
  // the pass's start: TW of every variable (node, variable), and of the
  // linearised components their transported totals less TW and their
  // immobile amounts S + P (node, component); sized from MAXNP, MXCKV and
  // MXCMP at the first pass recorded (a run whose steps all converge in a
  // few passes never sizes them)
  RArr2 start, Xprev, Fprev, SP;
  // dSP(p, q, NP): derivative of the immobile amount of linearised
  // component p at node NP with respect to the total of component q there
  // (sized from MXCMP and MAXNP)
  RArr3 dSP;
  // (q, node): 1 when the pass's derivatives by component q came from the
  // node's Newton system
  IArr2 formed;
  // the live nodes of the run's linearised passes whose derivatives came
  // from their Newton systems alone, and those with some by differences
  long analytic_nodes = 0, difference_nodes = 0;
  // the inner iteration: its iterate and pass differences (node, component, slot)
  RArr2 x, f;
  RArr3 dX, dF;
  RArr1 weight;  // 1 / the component's largest |TW| (0: not linearised)
  RArr1 floor;   // change floors of the measure: the components' scales (MXCKV)
  IArr1 listed;  // the linearised components in ascending order (count members)
  int members = 0;
  // the step's mode: false the plain iteration, true once its observed
  // contraction cannot reach the allowance well within the iteration limit
  bool on = false;
  // true once the step has given up its linearised passes: a linearised
  // pass failed or contracted the measure no faster than the plain pass that
  // switched the step, the plain pass after a pause contracted fast, or the
  // scheme has none (the split scheme)
  bool dropped = false;
  // true when the step dropped them for a failed or no faster linearised
  // pass (or a scheme without them): its plain passes, slow, take the
  // Anderson step below (a step whose plain pass after a pause contracted
  // fast goes on plainly)
  bool anderson = false;
  // a linearised pass that contracted the measure by less than a tenth
  // pauses them: the step goes on plainly unless its next plain pass is
  // slow too, which resumes them for the rest of the step
  bool paused = false, resumed = false;
  double linear_rate = 0.0;  // the contraction of the last linearised pass (0: none yet)
  int slow_linear = 0;       // consecutive linearised passes, after the first, slower than 0.1
  // The plain passes' Anderson step: the differences of TW and of
  // T - TW between the recorded passes (node, member, slot), the count held,
  // the newest slot, and the smallest weighted change since the history
  // last restarted.
  RArr3 hX, hF;
  int held = 0, newest = 0;
  bool have_prev = false;
  double smallest = std::numeric_limits<double>::infinity();
  double last = 0.0;        // the measure of the pass before
  double plain_rate = 0.0;  // the contraction of the plain pass that switched the step
  int slow = 0;             // consecutive passes whose contraction was too slow
  // What a linearised pass saves of the run and gives back after it: the
  // numbers of the state arrays its stages can write, the non-convergence
  // record, and the sink of the run's writes meanwhile (made at the first
  // linearised pass).  (Checked builds: a copy of every state array besides,
  // to prove that the rest is left untouched.)
  std::vector<double> saved_reals, all_reals;
  std::vector<int> saved_ints, all_ints;
  NonConvergence saved_nonconv;
  std::shared_ptr<OutputLog> discarded;
};

}  // namespace qwm
