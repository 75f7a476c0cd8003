#pragma once
// Acceleration of the transient coupling iteration of transport and node
// chemistry, for the steps where the plain iteration cannot converge.
//
// One pass of the iteration maps the working totals TW to the transported
// totals T, and the plain pass relaxes TW := OME T + (1 - OME) TW until the
// largest relative change |T - TW| / |TW| falls below TOLB.  At an exchange
// front both fail: the sorbed amount taken from the previous pass makes the
// map contract by only 0.8-0.95 a pass at the front, and ahead of it the
// element scheme's undershoot leaves totals of 1e-50 that shrink by a
// constant factor a pass, so that their relative change never falls.
//
// The step therefore starts with the plain iteration and its measure, and
// switches, for the rest of the step, when the measure's observed
// contraction over the last six passes, seen from pass 8 on, cannot reach
// TOLB within NITER passes (or does not contract at all).  Each step decides
// afresh from its own passes, so a restarted run continues as the
// uninterrupted one.  From then on:
// - the change of component K is taken relative to FLOOR(K), the
//   component's largest |TW| (no |TW| of the pass's start exceeds it): every
//   total counts by its change against the component's scale.  Ahead of and
//   behind an exchange front the totals of a component fall to 1e-7-1e-16
//   of its scale (the element scheme's undershoot), and relative to a floor
//   of 1E-4 of the scale their changes ruled the measure, which then asked
//   1E-12 of the scale of them: 14.6 passes a step on the 40-element
//   exchange column at TOLB 1E-8 and 22.1 on the 160-element one, against
//   10.7 and 14.3 with the scale, the results within 1.5E-8 of the scale;
// - TW of the mobile components becomes the Anderson iterate: the relaxed
//   totals less the combination of the last kDepth pass differences that
//   best cancels the latest change (least squares, each component's rows
//   weighted by 1 / its largest total):
//     TW := OME T + (1 - OME) TW - sum_j g_j (dX_j + OME dF_j),
//   dX_j, dF_j the differences of TW and of T - TW between passes.
// The pass that converges and the last allowed pass keep the plain
// relaxation, so that a step ends as the plain iteration ends it (TW the
// relaxed iterate).  The history restarts when the weighted change grows
// tenfold over the smallest since the last restart, when the set of
// accelerated components changes, and drops its oldest differences while
// the least-squares system is singular.
#include "core/array.hpp"
#include "setup/acceleration_state.hpp"

namespace qwm {

struct Model;

// Clears the history and the mode at the start of a step.
void begin_acceleration(Model& m);

// True when pass it is recorded: the passes a switch can use (from the
// kDepth + 1 passes before the first pass that can switch a step).  The history arrays are sized at
// the first pass recorded.
bool records_pass(const Model& m, int it);

// Before the measure of a pass (T the new transport solution, TW the totals
// the pass started from): the component scales, weights and floors, and
// the pass's differences from the previous one into the history.
void record_pass(Model& m);

// After the plain measure DIFMAX of pass it: true when the step switches
// (or has switched) to the accelerated iteration.
bool switch_to_acceleration(Model& m, int it, double DIFMAX, double TOLB, int NITER);

// True for the components the step accelerates: measured (INDTC 1 or 3),
// with a non-zero largest total.
bool accelerated(const Model& m, int K);

// After the plain relaxation of a pass: TW of the accelerated components
// at the nodes with IB other than 1 less the Anderson combination.
void accelerate_components(Model& m, double OME);

}  // namespace qwm
