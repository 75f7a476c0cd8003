// Rainfall-seepage node states: nodal potential and Darcy fluxes, and the
// switching between ponding-head, minimum-head and flux states.
#include "flow/boundary/flow_boundary.hpp"
#include "setup/condition_counts.hpp"
#include "setup/model.hpp"
#include "setup/state/flow_boundary.hpp"

namespace qwm {

// Sums the potential and Darcy fluxes of each side onto its end nodes, then compares the nodal
// totals and heads to switch states. Sums must be complete before switching, because neighbouring
// sides share nodes. Passing NSWTCH as -1 stops after the sums, leaving INDRS untouched.
void BCPREP(Model& m, const RArr1& H, const RArr2& V, int& NSWTCH) {
  FlowBoundaryState& bc = m.state.flow.boundary;
  const RArr2& XZ = m.geometry.XZ;
  RArr2& RSVAB = bc.RSVAB;
  IArr2& INDRS = bc.INDRS;
  const int NVNP = m.gen.NVNPF;
  const double CSFE = m.tilt.CSFE, SNFE = m.tilt.SNFE;

  for (int i = 1; i <= NVNP; ++i) {
    RSVAB(i, 3) = 0.0;
    RSVAB(i, 4) = 0.0;
  }
  for (int s = 1; s <= m.flow_condition_counts.NVES; ++s) {
    const int i1 = bc.ISV(1, s), i2 = bc.ISV(2, s);
    if (i1 < 1 || i2 < 1) continue;
    const int NP1 = bc.NPVBF(i1), NP2 = bc.NPVBF(i2);
    if (NP1 == 0 || NP2 == 0) continue;
    const double r = m.tilt.CYLIND != 0.0 ? (XZ(NP1, 1) + XZ(NP2, 1)) * 0.5 : 1.0;
    const double P = bc.IVTYP(s) >= 1 ? bc.RFL(bc.IVTYP(s)) : 0.0;
    const double nx = bc.DCOSLV(1, s), nz = bc.DCOSLV(2, s), L = bc.DCOSLV(3, s);
    const double c = nx * SNFE + nz * CSFE;
    // Positive is outward, so rain (P > 0) on an upward-facing side gives a negative q.
    const double q = -(P * c * L * r);
    const double d1 = (V(NP1, 1) * nx + V(NP1, 2) * nz) * L * r;
    const double d2 = (V(NP2, 1) * nx + V(NP2, 2) * nz) * L * r;
    RSVAB(i1, 3) += q / 3.0 + q / 6.0;
    RSVAB(i2, 3) += q / 6.0 + q / 3.0;
    // Linear variation along the side: d1 = 6, d2 = 0 gives 2 to the first node and 1 to the
    // second.
    RSVAB(i1, 4) += d1 / 3.0 + d2 / 6.0;
    RSVAB(i2, 4) += d2 / 3.0 + d1 / 6.0;
  }
  if (NSWTCH == -1) {
    NSWTCH = 0;
    return;
  }
  NSWTCH = 0;
  // Moves node i from state column `from` to `to`.
  auto move = [&](int i, int from, int to) {
    // The entry is the global node number, which H is indexed by, so it must move along with the
    // state.
    INDRS(i, to) = INDRS(i, from);
    INDRS(i, from) = 0;
    ++NSWTCH;
  };
  for (int i = 1; i <= NVNP; ++i) {
    const double F = RSVAB(i, 3), D = RSVAB(i, 4);
    const double HCON = RSVAB(i, 1), HMIN = RSVAB(i, 2);
    // Zero potential flux takes the else branch, as rainfall does.
    if (F > 0.0) {
      if (INDRS(i, 3) != 0) {
        if (H(INDRS(i, 3)) < HMIN) move(i, 3, 2);
      } else if (INDRS(i, 1) != 0) {
        if (D < 0.0) move(i, 1, 3);
      } else if (INDRS(i, 2) != 0) {
        // Held at HMIN until the outflow reaches the potential rate.
        if (D >= F) move(i, 2, 3);
      }
    } else {
      if (INDRS(i, 3) != 0) {
        if (H(INDRS(i, 3)) > HCON) move(i, 3, 1);
      } else if (INDRS(i, 1) != 0) {
        // With F = -2, D = -3 takes in more than the rain supplies, so ponding ends; D = -1 stays
        // ponded.
        if (D < F) move(i, 1, 3);
      } else if (INDRS(i, 2) != 0) {
        move(i, 2, 3);
      }
    }
  }
}

}  // namespace qwm
