#pragma once
// The linearised passes of the transient coupling iteration of transport
// and node chemistry, for the steps where the plain iteration cannot
// converge.
//
// One pass of the iteration maps the working totals TW to the transported
// totals T, and the plain pass relaxes TW := OME T + (1 - OME) TW until the
// largest relative change |T - TW| / |TW| falls below TOLB.  At an exchange
// front both fail: the transport takes the immobile amount S + P of the
// pass's node chemistry as given, and where a change of the total goes
// almost wholly to the exchanger (dS/dT near 1 at the front) the pass moves
// the total by only a small part of the way, so that the map contracts by
// 0.8-0.95 a pass; and ahead of the front the element scheme's undershoot
// leaves totals of 1e-50 that shrink by a constant factor a pass, so that
// their relative change never falls.
//
// The step therefore starts with the plain iteration and its measure, and
// switches, for the rest of the step, when from pass 5 on the measure's
// contraction over the pass before cannot reach TOLB 10 passes before
// NITER (or the measure does not contract at all; before pass 7 a jump of
// the measure by more than twice is no stall): the steps that the plain
// iteration converges stay on it.  Each step decides
// afresh from its own passes, so a restarted run continues as the
// uninterrupted one.  From then on:
// - the change of component K is taken relative to FLOOR(K), the
//   component's largest |TW| (no |TW| of the pass's start exceeds it): every
//   total counts by its change against the component's scale (ahead of and
//   behind an exchange front the totals fall to 1e-7-1e-16 of the scale);
// - a pass that does not end the step is followed by its linearised form:
//   the node chemistry's immobile amounts are linearised about the pass's TW,
//   node by node over the transported components (the derivatives from one
//   node chemistry call, each node's solve started from the pass's own
//   species there, which forms them from its converged Newton system; a
//   node whose solve cannot, by its own solve again per component, its
//   total moved by 1e-6 of itself, at least 1e-12 of the component's
//   scale), and TW of those
//   components becomes the fixed point of the transport with the linearised
//   amounts in place of the chemistry, found by an Anderson iteration over
//   transport solves alone (kDepth differences, each component's rows
//   weighted by 1 / its largest total) to 1e-3 of its first change, in at
//   most 30 solves.  This is
//   a Newton step of the coupled pass: where the plain pass moves a front
//   node's total by a tenth of the way, it moves it the whole way.
// The pass that converges and the last allowed pass keep the plain
// relaxation, so that a step ends as the plain iteration ends it (TW the
// relaxed iterate).  A linearised pass that fails (a node solve that stops
// or does not converge, a singular or diverging inner iteration) changes
// nothing, and the step drops them; so does a step whose linearised pass
// contracts no faster than the plain pass that switched it (a step whose
// plain contraction of 0.6-0.7 a pass would reach the allowance only near
// NITER).  Such a step goes on with its plain passes accelerated by an
// Anderson step on the same totals, which ends them in 10-20 passes where
// the plain iteration needs more than NITER.  (A step whose plain pass
// after a pause contracts fast goes on plainly: there the Anderson step's
// history of the stalled passes slowed it, 16 passes against 10.)  The
// split scheme (IALT 1), whose passes solve no node chemistry, has no
// linearised form: its steps take the Anderson step from the switch on.
#include "core/array.hpp"
#include "setup/acceleration_state.hpp"

namespace qwm {

struct Model;

// The two stages of a pass the linearised pass repeats: the node chemistry
// of every node from TW (T, C, S, P and the node outputs), and the
// transport solve of every transported variable into T.
class PassStages {
 public:
  virtual void chemistry() = 0;
  // The node chemistry of node NP alone.
  virtual void chemistry_at(int NP) = 0;
  virtual void transport() = 0;

 protected:
  ~PassStages() = default;
};

// Clears the mode at the start of a step.
void begin_acceleration(Model& m);

// True when pass it is recorded: the passes a switch can use.  The arrays
// are sized at the first pass recorded.
bool records_pass(const Model& m, int it);

// Before the measure of a pass (T the new transport solution, TW the totals
// the pass started from, S and P the pass's node chemistry): the component
// scales, weights and floors, the pass's start, and its differences from
// the pass recorded before into the plain passes' Anderson history (which
// restarts when the linearised set changes or the weighted change grows
// tenfold over the smallest since the last restart).
void record_pass(Model& m);

// After the measure DIFMAX of pass it: true when the step switches (or has
// switched) to the linearised passes and has not dropped them.  A step
// that is not linearisable (the split scheme, whose passes solve no node
// chemistry) drops them as it switches.
bool switch_to_acceleration(Model& m, int it, double DIFMAX, double TOLB, int NITER,
                            bool linearisable);

// True once a switched step has dropped its linearised passes for a failed
// or no faster linearised pass (or has none): its plain passes take the
// Anderson step.
bool plain_accelerating(const Model& m);

// After the plain relaxation of a pass that does not end the step: TW of
// the linearised components at the nodes with IB other than 1 less the
// combination of the last kDepth pass differences that best cancels the
// latest change (least squares, each component's rows weighted by 1 / its
// largest total):
//   TW := OME T + (1 - OME) TW - sum_j g_j (dX_j + OME dF_j),
// dX_j, dF_j the differences of TW and of T - TW between recorded passes.
void accelerate_components(Model& m, double OME);

// True for the components the step linearises: transported (INDTC 1), with a
// non-zero largest total.
bool accelerated(const Model& m, int K);

// True while the step goes on with linearised passes.
bool linearising(const Model& m);

// After the plain relaxation of a recorded pass that does not end the step:
// TW of the linearised components at the nodes with IB other than 1 becomes
// the fixed point of the transport with the linearised immobile amounts,
// and true is returned.  The extra node chemistry calls and transport solves
// leave no trace: every state array but that TW is given back as the
// relaxation left it, and nothing is written or recorded.  When a call
// stops, a node or matrix solve does not converge, or a derivative or total
// is not finite or overshoots, nothing changes, false is returned and the
// step drops the linearised passes: its plain passes take the Anderson step
// (plain_accelerating).
bool linearised_pass(Model& m, PassStages& stages);

}  // namespace qwm
