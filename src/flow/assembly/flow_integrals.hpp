#pragma once
// Element integrals of the water-flow model that other subsystems call once
// per element: the projection of the Darcy flux onto the nodes (VELT), the
// water budget (FSFLOW), the storage change of the flow result file
// (GET_DSPLMT_F), the gravity-flux right side (QL_LE) and the integral of
// nodal time steps (ACRD_DT).  The "4" routine serves a quadrilateral, the
// "3" routine a triangle (slot 4 of every array stays 0 and is never read).
// Point arrays are in the point order of the flow rule (point k at or toward
// node k); node arrays in local node order.  Nothing is tested, nothing is
// kept between calls, nothing allocated.
#include "flow/assembly/flow_options.hpp"
#include "quadrature/element_types.hpp"
#include "quadrature/point_factor_cache.hpp"

namespace qwm {

// Darcy-flux projection: QB = int N_i N_j, QRX/QRZ = int N_i q with
//   q = -(K grad HT)/rho - (1 - 1/rho) KGRAV K (SNFE, CSFE),
// HT the total head at the nodes, K (AKXQ, AKZQ, AKXZQ) and rho (RHOQ) at
// the points.  Rule by IQUARF, radius when axisymmetric.
void FQ4D(const FlowElementOptions& opt, Mat4& QB, Vec4& QRX, Vec4& QRZ, const Vec4& XQ,
          const Vec4& ZQ, const Vec4& AKXQ, const Vec4& AKZQ, const Vec4& AKXZQ, const Vec4& RHOQ,
          const Vec4& HTQ);
void FQ3D(const FlowElementOptions& opt, Mat4& QB, Vec4& QRX, Vec4& QRZ, const Vec4& XQ,
          const Vec4& ZQ, const Vec4& AKXQ, const Vec4& AKZQ, const Vec4& AKXZQ, const Vec4& RHOQ,
          const Vec4& HTQ);
// The right sides alone, bit for bit those of the forms above.
void FQ4D(const FlowElementOptions& opt, Vec4& QRX, Vec4& QRZ, const Vec4& XQ, const Vec4& ZQ,
          const Vec4& AKXQ, const Vec4& AKZQ, const Vec4& AKXZQ, const Vec4& RHOQ, const Vec4& HTQ);
void FQ3D(const FlowElementOptions& opt, Vec4& QRX, Vec4& QRZ, const Vec4& XQ, const Vec4& ZQ,
          const Vec4& AKXQ, const Vec4& AKZQ, const Vec4& AKXZQ, const Vec4& RHOQ, const Vec4& HTQ);

// Water budget: STORQ = int RHOQ THG dH (dH interpolated from DHQ), SRCQ =
// int q with q = SOSQ RHOQ for withdrawal (SOSQ < 0) and SOSQ otherwise.
// Rule by IQUARF, radius when axisymmetric.
void FQ4TH(const FlowElementOptions& opt, double& STORQ, const Vec4& DHQ, const Vec4& XQ,
           const Vec4& ZQ, const Vec4& THG, double& SRCQ, double SOSQ, const Vec4& RHOQ);
void FQ3TH(const FlowElementOptions& opt, double& STORQ, const Vec4& DHQ, const Vec4& XQ,
           const Vec4& ZQ, const Vec4& THG, double& SRCQ, double SOSQ, const Vec4& RHOQ);

// Storage change: AREAQ = element area, DSPQ = int ALP (th h - thr hr) / POR
// with th, thr, h, hr interpolated from THRG, THROG, HG, HOG.  Always the
// interior (Gauss) rule, never a radius.
void FQ4DSP(const Vec4& XQ, const Vec4& ZQ, double ALP, double POR, const Vec4& THRG,
            const Vec4& THROG, const Vec4& HG, const Vec4& HOG, double& DSPQ, double& AREAQ);
void FQ3DSP(const Vec4& XQ, const Vec4& ZQ, double ALP, double POR, const Vec4& THRG,
            const Vec4& THROG, const Vec4& HG, const Vec4& HOG, double& DSPQ, double& AREAQ);

// Gravity-flux right side: RQ_i = int N_i AKXQ RHO2IQ AMUMIQ RKGRAV div(AKNDQ),
// AKNDQ(component, node) interpolated from the nodes.  Rule by IQUARF,
// radius when axisymmetric; KGRAV and the tilt are not read.
void FQ4_QLE(const FlowElementOptions& opt, Vec4& RQ, const Vec4& AKXQ, const Vec4& XQ,
             const Vec4& ZQ, double RKGRAV, const Mat24& AKNDQ, const Vec4& RHO2IQ,
             const Vec4& AMUMIQ);
void FQ3_QLE(const FlowElementOptions& opt, Vec4& RQ, const Vec4& AKXQ, const Vec4& XQ,
             const Vec4& ZQ, double RKGRAV, const Mat24& AKNDQ, const Vec4& RHO2IQ,
             const Vec4& AMUMIQ);

// The right sides of FQ4D and the result of FQ4_QLE for quadrilateral e of a
// mesh whose inverse Jacobians and weights are kept (the table formed under
// the call's rule and section): the same bits, no Jacobian formed.
void FQ4D(const FlowElementOptions& opt, Vec4& QRX, Vec4& QRZ, const JacobianTable& kept, int e,
          const Vec4& AKXQ, const Vec4& AKZQ, const Vec4& AKXZQ, const Vec4& RHOQ, const Vec4& HTQ);
void FQ4_QLE(const FlowElementOptions& opt, Vec4& RQ, const Vec4& AKXQ, const JacobianTable& kept,
             int e, double RKGRAV, const Mat24& AKNDQ, const Vec4& RHO2IQ, const Vec4& AMUMIQ);

// Nodal time steps: RQ_i = int N_i q, q interpolated from DTQ.  Rule by
// IQUARF, radius when axisymmetric, never lumped.
void FQ4_DTL(const FlowElementOptions& opt, Vec4& RQ, const Vec4& DTQ, const Vec4& XQ,
             const Vec4& ZQ);
void FQ3_DTL(const FlowElementOptions& opt, Vec4& RQ, const Vec4& DTQ, const Vec4& XQ,
             const Vec4& ZQ);

}  // namespace qwm
