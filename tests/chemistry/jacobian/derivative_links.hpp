#pragma once
// The derivative kernels the Jacobian assembly calls through the chemistry
// seam, put into a test fixture's table.
#include "chemistry/derivatives/derivatives.hpp"
#include "chemistry/reaction_fixture.hpp"

namespace qwm::testing {

inline void connect(ReactionFixture& f) {
  f.m.csvc.DERDEQ = DERDEQ;
  f.m.csvc.DERDRXN = DERDRXN;
  f.m.csvc.DERDEQ_LOG = DERDEQ_LOG;
  f.m.csvc.DERDRXN_LOG = DERDRXN_LOG;
  f.m.csvc.JADC = JADC;
}

}  // namespace qwm::testing
