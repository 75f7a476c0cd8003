#pragma once
// The history of the accelerated transient coupling iteration
// (chemistry/drivers/acceleration.hpp).
#include "core/array.hpp"

namespace qwm {

struct TotalsAcceleration {
  static constexpr int kDepth = 4;
  // pass differences (node, component, slot) and the latest pass's TW and
  // T - TW (node, component); sized from MAXNP and MXCMP at the first pass
  // recorded (a run whose steps all converge in a few passes never sizes them)
  RArr3 dX, dF;
  RArr2 Xprev, Fprev;
  RArr1 weight;    // 1 / the component's largest |TW| (0: not accelerated)
  RArr1 floor;     // change floors of the measure: the components' scales (MXCKV)
  IArr1 member;    // 1: component accelerated in the latest pass
  int held = 0;    // differences held
  int newest = 0;  // slot of the newest difference
  bool have_prev = false;
  double smallest = 0.0;  // smallest weighted change norm since the last restart
  // the step's mode: false the plain iteration, true once its observed
  // contraction cannot reach the allowance within the iteration limit
  bool on = false;
  static constexpr int kWindow = 6;  // passes over which the contraction is seen
  double measures[kWindow] = {};     // the plain measures of the passes before, by pass % kWindow
};

}  // namespace qwm
