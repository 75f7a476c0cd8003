// The tangent system of one Newton iteration of the finite-strain model.
#include "core/stop.hpp"
#include "mechanics/nonlinear/deck.hpp"
#include "setup/model.hpp"

namespace qwm {

void GASEMBL(Model&, int, int, int, const RArr2&, const RArr2&, double, int, int, int,
             const IArr2&, int, const IArr1&, const RArr1&, const RArr1&, const RArr1&,
             const RArr2&, const RArr2&, int, int, const RArr2&, const RArr4&, RArr4&,
             const RArr2&, const RArr2&, const RArr1&, const RArr1&, const RArr1&, const RArr2&,
             const RArr1&, const RArr1&, const RArr1&, const RArr2&, const RArr2&, const RArr2&,
             const IArr2&, const IArr1&, RArr2&, RArr1&) {
  throw Stop("GASEMBL IS NOT BUILT YET");
}

}  // namespace qwm
