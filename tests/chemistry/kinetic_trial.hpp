#pragma once
// The kinetic-variable network of the replacement values' tests and
// benchmark: a kinetic variable of A (with its mass-action species Y = 2 A)
// and the decay A -> B at rate k A.
#include "chemistry/reaction_fixture.hpp"

namespace qwm::testing {

struct KineticTrial : ReactionFixture {
  int A, B, Y;
  explicit KineticTrial(int indtc) {
    A = species(1, 0.5);
    B = species(1, 0.1);
    Y = species(1, 0.0);
    component(B, {{B, 1.0}});
    mass_action(Y, 2.0, {{A, 1.0}});
    reaction(1, 0.3, 0.0, {{A, 1.0}}, {{B, 1.0}});
    kinetic(A, {{A, 1.0}, {Y, 1.0}}, {{1, -1.0}}, indtc);
    finish();
    CW(Y) = 1.0;
    CP(A) = 0.4;
    CP(Y) = 0.8;
    DTI(1, 2) = 0.5;
    m.state.chem.CKIV(1) = 2.0;
  }
};

}  // namespace qwm::testing
