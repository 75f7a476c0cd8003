#pragma once
// The derivative kernels the Jacobian assembly calls through the chemistry
// seam, put into a test fixture's table.
#include "chemistry/derivatives/derivatives.hpp"
#include "chemistry/reaction_fixture.hpp"

namespace qwm::testing {

inline void connect(ReactionFixture& f) {
  f.m.chemistry_services.DERDEQ = DERDEQ;
  f.m.chemistry_services.DERDRXN = DERDRXN;
  f.m.chemistry_services.DERDEQ_LOG = DERDEQ_LOG;
  f.m.chemistry_services.DERDRXN_LOG = DERDRXN_LOG;
  f.m.chemistry_services.JADC = JADC;
}

}  // namespace qwm::testing
