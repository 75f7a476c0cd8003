#pragma once
// The executive's end-of-step law as its rule reads, for the tests and the
// benchmark of the restart replay: growth, cap by DELMAX, return to DELT0
// after a step that ended on a reset time, advance, landing on the next
// reset time (none tested beyond the last entry).
#include <algorithm>

#include "core/array.hpp"

namespace qwm::testing {

inline void test_step_law(double& TIME, double& DELT, double DELT0, double CHNG, double DELMAX,
                          int& K, int MXDTCH, const RArr1& TDTCH) {
  DELT = DELT * (CHNG + 1.0);
  DELT = std::min(DELT, DELMAX);
  if (K != 0 && TIME == TDTCH(K)) DELT = DELT0;
  TIME = TIME + DELT;
  if (K + 1 <= MXDTCH && !(TIME < TDTCH(K + 1))) {
    K = K + 1;
    TIME = TIME - DELT;
    DELT = TDTCH(K) - TIME;
    if (!(DELT > 0.0)) DELT = DELT0;
    TIME = TIME + DELT;
  }
}

}  // namespace qwm::testing
