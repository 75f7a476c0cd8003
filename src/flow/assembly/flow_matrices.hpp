#pragma once
// Element matrices of the pressure-head equation on one quadrilateral ("4")
// or triangle ("3"): storage QA, temperature-change storage QAT, conductance
// QB, advection QV and the load vector RQ (a left-hand-side term).  Entry
// (i, l) belongs to the test function of local node i and the head at local
// node l; a triangle fills rows and columns 1 to 3 and leaves index 4 zero.
// Point arrays are in the point order of the flow rule (point k at or toward
// node k); node arrays in local node order.  Nothing is tested, nothing kept
// between calls, nothing allocated.
#include <array>

#include "flow/assembly/flow_options.hpp"
#include "quadrature/element_types.hpp"
#include "setup/flow_codes.hpp"

namespace qwm {

// What one element routine reads, gathered by the assembly.
struct FlowElementInput {
  // per point
  Vec4 THG, DTHG, EPORG, RHOQ;  // moisture content, capacity, effective porosity, density ratio
  Vec4 AKXQ, AKZQ, AKXZQ;       // conductivity Kxx, Kzz, Kxz
  Vec4 VXQ, VZQ;                // velocity of the advection matrix
  // per node
  Vec4 XQ, ZQ;               // coordinates
  Vec4 HWG;                  // time-weighted pressure head
  Vec4 RSVQ;                 // water of mineral reactions
  Vec4 QQLND;                // gravity-flux term
  Vec4 DTQ;                  // the node's time step (nodal-step matrices only)
  std::array<int, 4> IBQ{};  // flow boundary code
  // element scalars
  double SOSQ = 0.0;               // element source strength (0: none)
  double RHSTRQ = 0.0;             // density ratio of the injected water
  double ALP = 0.0, BETA = 0.0;    // compressibility of the medium and of water
  double POR = 0.0, FRACTN = 0.0;  // saturated and residual moisture content
  double BETAT = 0.0;              // thermal expansion coefficient of water
};

struct FlowElementMatrices {
  Mat4 QA, QAT, QB, QV;
  Vec4 RQ;
};

// True when row i of the form (LGRNF, LGRNF2) carries the gravity integral;
// the other rows take the nodal gravity-flux term instead.  These are the
// rows the assembly keeps Eulerian without the advection term.
inline bool gravity_row(int LGRNF, int LGRNF2, int IBQ) {
  if (LGRNF != 0 && LGRNF != 1) return true;
  return LGRNF2 == 1 && flow_code(IBQ) != FlowBoundaryCode::interior;
}

// Eulerian element matrices.  QV is formed when LGRNF >= 0 with the upstream
// weighting functions of IWETF and the side factors WSIDE (a quadrilateral
// weighting code outside 0 to 2 weights with the shape functions).
void FQ4(const FlowElementOptions& opt, const SideWeights& WSIDE, const FlowElementInput& in,
         int LGRNF, int LGRNF2, FlowElementMatrices& out);
void FQ3(const FlowElementOptions& opt, const SideWeights& WSIDE, const FlowElementInput& in,
         int LGRNF, int LGRNF2, FlowElementMatrices& out);

// Lagrangian-Eulerian element matrices: FQ4/FQ3 with every row in the
// gravity-flux form and no advection (QV returned zero), independent of
// IWETF and the side factors.
void FQ4_L(const FlowElementOptions& opt, const FlowElementInput& in, FlowElementMatrices& out);
void FQ3_L(const FlowElementOptions& opt, const FlowElementInput& in, FlowElementMatrices& out);

// Storage matrices over nodal time steps: QA and QAT of FQ4/FQ3 with each
// point's contribution divided by the step interpolated from in.DTQ, and the
// plain mass matrix QBUT when WF < 1 (zero otherwise, never stale).
void FQ4_DT(const FlowElementOptions& opt, const FlowElementInput& in, double WF, Mat4& QA,
            Mat4& QAT, Mat4& QBUT);
void FQ3_DT(const FlowElementOptions& opt, const FlowElementInput& in, double WF, Mat4& QA,
            Mat4& QAT, Mat4& QBUT);

}  // namespace qwm
