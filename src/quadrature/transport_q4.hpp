#pragma once
// Chemical-transport element matrices of one 4-node quadrilateral: the
// reactive path (Q4), its Lagrangian-Eulerian step (Q4_L), the
// equilibrium-rate evaluation (Q4R) and the non-reactive path with sorption
// and decay (Q4_S).
//
// Point arrays hold one value per quadrature point p (matched by number
// alone), nodal arrays one value per local node.  Every output is overwritten;
// per-variable outputs only in their first NVAR columns.
#include "core/array.hpp"
#include "quadrature/element_types.hpp"

namespace qwm {

// Element data of the transport element routines, gathered by the assembly.
struct TransportElementInput {
  Vec4 XQ, ZQ;                       // node coordinates (x is the radius when axisymmetric)
  Vec4 VXQ, VZQ;                     // nodal Darcy velocity (not used by Q4_L)
  Vec4 THG, DTHG, DTHDTG, EFPORG;    // per point: theta, d theta/dh, d theta/dt, effective porosity
  Vec4 DHDTG, HWG;                   // per node: dh/dt, time-weighted head
  Vec4 AKXG, AKZG, AKXZG;            // per point: dispersion tensor xx, zz, xz
  Vec4 RHOG, GRHOVG;                 // per point: density ratio, density-gradient term
  Vec4 PHIMRQ, CNSLDAG;              // per node: mineral volume fraction, consolidation term
  Vec4 DTQ;                          // per node: step length (Q4) or tracked time (Q4_L)
  double PORNE = 0.0;                // porosity of the material (NE)
  double ARCHIE = 0.0;               // Archie exponent
  double ALPHAP = 0.0, BETAP = 0.0;  // compressibility of medium and of water
  double SOSQ = 0.0;                 // element source rate (+ injection, - withdrawal)
  double RHSTRQ = 0.0;               // density ratio of the injected water
};

// Per-variable arrays of one element, owned by the caller: allocated once,
// with a capacity taken from the model's maxima, and reused for every
// element.  The element routines read TR, QRL, SQ and write QR, QRX.
struct ElementVariables {
  explicit ElementVariables(int capacity = kMaxElementVariables);
  // Largest variable count every array can hold.
  int capacity() const;

  RArr2 TR;   // (4, capacity) nodal reaction right side (kinetic part of an extent row for Q4R)
  RArr2 QRL;  // (4, capacity) nodal linearised reaction coefficient
  RArr1 SQ;   // (capacity)    value of each variable in the source water
  RArr2 QR;   // (4, capacity) out: load per node and variable
  RArr3 QRX;  // (4, 4, capacity) out: reaction matrix per variable
};

// Where an element routine puts its per-variable outputs instead of the
// caller's ElementVariables: variable k's (from 0) load at QR[4 k + i] and
// reaction matrix at QRX[16 k + i + 4 j] (local nodes i, j from 0), the
// layout of ElementVariables' QR and QRX, so a caller can have them written
// straight into storage of its own.
struct VariableTargets {
  double* QR;
  double* QRX;
};

struct TransportMatrices {  // Q4
  Mat4 QA, QAT, QB, QV, QC, QCCSD, QBTA, QQ, QE;
};
struct LagrangianTransportMatrices {  // Q4_L
  Mat4 QA, QAT, QAA, QB, QC, QCCSD, QBTA, QQ, QE;
};
struct EquilibriumRateMatrices {  // Q4R
  Mat4 QA, QB, QV, QC, QCCSD, QBTA, QQ, QE;
};

// Reactive transport, all NOCM + NOKIV variables at once: mass, mass over the
// step, dispersion, advection (advective for LGRN >= 0, conservative for
// LGRN = -1, none below), moisture rate, consolidation, storage change,
// source, density gradient; reaction load and matrix per variable.
void Q4(const QuadOptions& opt, const SideWeights& wsd, const TransportElementInput& in, int NOCM,
        int NOKIV, ElementVariables& var, TransportMatrices& out);
// The same with the loads and reaction matrices written to `to` (var's QR
// and QRX are left alone).
void Q4(const QuadOptions& opt, const SideWeights& wsd, const TransportElementInput& in, int NOCM,
        int NOKIV, const ElementVariables& var, const VariableTargets& to, TransportMatrices& out);

// Lagrangian-Eulerian step: no advection; every term but QAT and QAA carries
// the tracked time tau interpolated from DTQ.  QAA is the unlumped mass of
// unit content over the tracked time, sum of (w / tau) N_i N_j (point factor
// with Jacobian and radius, no theta): it turns the tracked per-volume
// old-time terms back into the rows' units.  DELT cancels.  No weighting
// functions are used.
void Q4_L(const QuadOptions& opt, const TransportElementInput& in, double DELT, int NOCM, int NOKIV,
          ElementVariables& var, LagrangianTransportMatrices& out);
void Q4_L(const QuadOptions& opt, const TransportElementInput& in, double DELT, int NOCM, int NOKIV,
          const ElementVariables& var, const VariableTargets& to, LagrangianTransportMatrices& out);

// Equilibrium-rate evaluation over NOEQR reaction-extent variables: Q4's
// terms without the step and reaction matrices (QRL, QRX and DTQ unused).
void Q4R(const QuadOptions& opt, const SideWeights& wsd, const TransportElementInput& in, int NOEQR,
         ElementVariables& var, EquilibriumRateMatrices& out);

// Non-reactive path, one species of a decay chain with equilibrium sorption.
struct SorptionDecayInput {
  double SQ = 0.0;  // concentration of the species in the source water
  Vec2 RKDQ;        // isotherm coefficient: (1) species, (2) parent
  Vec2 DCYQ;        // first-order decay constant: (1) species, (2) parent
  Vec2 RATQ;        // (1) further loss of the dissolved species, (2) decay of its sorbed phase
  Vec2 SBPQ;        // second isotherm parameter: (1) species, (2) parent
  Vec4 TWKQ;        // per node: species concentration of the previous iteration
  Vec4 TPKQ;        // per node: parent concentration
};
struct SorbingTransportMatrices {
  Mat4 QA, QB, QV, QC, QCS, QCSL, QCCSD, QBTA, QQ, QE;
  Vec4 QR;
};
void Q4_S(const QuadOptions& opt, const SideWeights& wsd, const TransportElementInput& in,
          const SorptionDecayInput& sd, SorbingTransportMatrices& out);

}  // namespace qwm
