#pragma once
// Chemical-transport element matrices of one 3-node triangle: the reactive
// path (Q3), its Lagrangian-Eulerian step (Q3_L), the equilibrium-rate
// evaluation (Q3R) and the non-reactive path with sorption and decay (Q3_S).
// Each takes the arguments of its quadrilateral twin (transport_q4.hpp) and
// fills the same outputs: only rows and columns 1 to 3 receive values, row and
// column 4 (and entry 4) are 0.  Slot 4 of every input array is never read;
// point arrays are read at slot p for point p.
#include "quadrature/element_types.hpp"
#include "quadrature/transport_q4.hpp"

namespace qwm {

// Reactive transport of the NOCM + NOKIV variables: mass (QA), mass over the
// interpolated step (QAT), dispersion (QB), advection (QV: advective for
// LGRN >= 0, conservative for LGRN = -1, none below), moisture rate (QC),
// consolidation (QCCSD), storage change (QBTA), source (QQ), density gradient
// (QE); per variable the load QR and the reaction matrix QRX.
void Q3(const QuadOptions& opt, const SideWeights& wsd, const TransportElementInput& in, int NOCM,
        int NOKIV, ElementVariables& var, TransportMatrices& out);
// The same with the loads and reaction matrices written to `to`.
void Q3(const QuadOptions& opt, const SideWeights& wsd, const TransportElementInput& in, int NOCM,
        int NOKIV, const ElementVariables& var, const VariableTargets& to, TransportMatrices& out);

// Lagrangian-Eulerian step: every term of Q3 but advection, with the point
// factor times the tracked time tau interpolated from DTQ, and QAA, the sum
// of (point factor / tau) N_i N_j over the points (no theta, never lumped).
// DELT is not used.
void Q3_L(const QuadOptions& opt, const TransportElementInput& in, double DELT, int NOCM, int NOKIV,
          ElementVariables& var, LagrangianTransportMatrices& out);
void Q3_L(const QuadOptions& opt, const TransportElementInput& in, double DELT, int NOCM, int NOKIV,
          const ElementVariables& var, const VariableTargets& to, LagrangianTransportMatrices& out);

// Equilibrium-rate evaluation over NOEQR variables: Q3 without QAT and QRX,
// bit for bit equal to Q3 in every output they share.
void Q3R(const QuadOptions& opt, const SideWeights& wsd, const TransportElementInput& in, int NOEQR,
         ElementVariables& var, EquilibriumRateMatrices& out);

// Non-reactive path, one species of a decay chain with equilibrium sorption
// (isotherm IOPSRB, decay form IOPSFM).
void Q3_S(const QuadOptions& opt, const SideWeights& wsd, const TransportElementInput& in,
          const SorptionDecayInput& sd, SorbingTransportMatrices& out);

}  // namespace qwm
