#pragma once
// The state of the linearised passes of the transient coupling iteration
// (chemistry/drivers/acceleration.hpp).
#include "core/array.hpp"

namespace qwm {

struct TotalsAcceleration {
  static constexpr int kDepth = 8;  // differences held by the inner iteration
  // the pass's start: TW of every variable (node, variable), and of the
  // linearised components their transported totals less TW and their
  // immobile amounts S + P (node, component); sized from MAXNP, MXCKV and
  // MXCMP at the first pass recorded (a run whose steps all converge in a
  // few passes never sizes them)
  RArr2 start, Xprev, Fprev, SP;
  RArr2 relaxed;  // TW of every variable after the pass's plain relaxation
  // dSP(p, q, NP): derivative of the immobile amount of linearised
  // component p at node NP with respect to the total of component q there
  RArr3 dSP;
  // the inner iteration: its iterate and pass differences (node, component, slot)
  RArr2 x, f;
  RArr3 dX, dF;
  RArr1 weight;  // 1 / the component's largest |TW| (0: not linearised)
  RArr1 floor;   // change floors of the measure: the components' scales (MXCKV)
  IArr1 listed;  // the linearised components in ascending order (count members)
  int members = 0;
  // the step's mode: false the plain iteration, true once its observed
  // contraction cannot reach the allowance within the iteration limit
  bool on = false;
  static constexpr int kWindow = 2;  // passes over which the contraction is seen
  double measures[kWindow] = {};     // the plain measures of the passes before, by pass % kWindow
};

}  // namespace qwm
