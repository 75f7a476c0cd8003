#pragma once
// Heat-transport element matrices of one 4-node quadrilateral: the Eulerian
// step (Q4T) and the Lagrangian-Eulerian step (Q4T_L).  Point arrays hold one
// value per quadrature point, nodal arrays one value per local node.
#include "quadrature/element_types.hpp"

namespace qwm {

struct HeatElementInput {
  double SPHTW = 0.0;      // specific heat of water
  Vec4 DTQ;                // per node: rate of change of the water's heat capacity
  Vec4 DLTQ;               // per node: step length (tracked time in Q4T_L); infinite when steady
  Vec4 RCW;                // per point: volumetric heat capacity of the water
  Vec4 RBCM;               // per point: heat capacity of the solid per bulk volume
  Vec4 THK;                // per point: moisture content
  double TSOSQ = 0.0;      // temperature of the injected water
  double RHOSQ = 0.0;      // density factor of the injected water
  Vec4 XQ, ZQ;             // node coordinates
  Vec4 VXQ, VZQ;           // per node: Darcy flux (not used by Q4T_L)
  double SOSQ = 0.0;       // element water source rate (+ injection)
  Vec4 AKXG, AKZG, AKXZG;  // per point: conduction-plus-dispersion tensor
  Vec4 CNSLDQ;             // per node: consolidation coefficient
  Vec4 DTHG;               // per point: d theta / dh
  Vec4 DHDTG;              // per node: dh/dt
  Vec4 EFPORG;             // per point: effective porosity
  Vec4 HWG;                // per node: time-weighted head
  double ALPHAP = 0.0, PORNE = 0.0, WCRR = 0.0;  // material: compressibility, porosity, residual
  Vec4 RTEMQ;                                    // per node: heat of reaction
};

struct HeatMatrices {  // Q4T
  Mat4 QA;             // capacity
  Mat4 QAT;            // capacity over the interpolated step length
  Mat4 QAA;            // plain mass matrix
  Mat4 QV;             // advection
  Mat4 QD;             // conduction plus dispersion
  Mat4 QC;             // water source / sink
  Mat4 QH;             // heat-capacity change
  Vec4 QR;             // load: heat of reaction and injected heat
  Mat4 QCNSLD;         // consolidation
  Mat4 QFDT;           // storage change
};

struct LagrangianHeatMatrices {  // Q4T_L: no advection, no plain mass matrix
  Mat4 QA, QAT, QD, QC, QH;
  Vec4 QR;
  Mat4 QCNSLD, QFDT;
};

// Advection by LGRNT alone: advective form (with the sign -w) when LGRNT >= 0,
// steady solves included; conservative form below.  Reads CYLIND, IQUAD, KSS,
// LGRNT, ILUMP and, through the weighting functions, IWET.
void Q4T(const QuadOptions& opt, const SideWeights& wsd, const HeatElementInput& in,
         HeatMatrices& out);

// Q4T without advection and plain mass matrix; the source rule of LGRNT >= 0.
void Q4T_L(const QuadOptions& opt, const HeatElementInput& in, LagrangianHeatMatrices& out);

// Clears every output of a heat element routine; the Lagrangian step has no
// mass-step and advection matrices.
template <bool Lagrangian, class Out>
void clear_heat_outputs(Out& out) {
  out.QR.zero();
  out.QA.zero();
  out.QAT.zero();
  out.QD.zero();
  out.QC.zero();
  out.QH.zero();
  out.QCNSLD.zero();
  out.QFDT.zero();
  if constexpr (!Lagrangian) {
    out.QAA.zero();
    out.QV.zero();
  }
}

}  // namespace qwm
