/*
 * Integrates Darcy fluxes, water budgets, storage changes, gravity fluxes and time steps over
 * single flow elements. Each integral is written once as a template over a point frame, and the
 * public FQ4 and FQ3 routines only select the quadrilateral or triangle frame and pass their
 * arguments on. The templates clear their outputs first and then add one contribution per point,
 * using as many points as the element has nodes. Results are therefore values for one element,
 * which the caller has to sum. No state is kept between calls.
 */
#include "flow/assembly/flow_integrals.hpp"

#include "flow/assembly/flow_frame.hpp"
#include "setup/model.hpp"

namespace qwm {

using flow_frame::FlowPoint;
using flow_frame::KeptQuadFrame;
using flow_frame::QuadFrame;
using flow_frame::TriFrame;

FlowElementOptions flow_element_options(const Model& m) {
  // Gathers the switches from two places, the run options and the tilt data, so that the element
  // routines need no access to the model.
  FlowElementOptions o;
  o.IQUARF = m.opt.IQUARF;
  o.ILUMPF = m.opt.ILUMPF;
  o.IWETF = m.opt.IWETF;
  o.KGRAV = m.opt.KGRAV;
  o.CYLIND = m.tilt.CYLIND;
  o.CSFE = m.tilt.CSFE;
  o.SNFE = m.tilt.SNFE;
  return o;
}

namespace {

// Interior (Gauss) rule for every code but 11 and 21.
constexpr int kInteriorRule = 0;

// QB is formed only when given (the right sides do not depend on it).
template <class Frame>
void darcy_projection(const FlowElementOptions& opt, Mat4* QB, Vec4& QRX, Vec4& QRZ, Frame& fr,
                      const Vec4& AKXQ, const Vec4& AKZQ, const Vec4& AKXZQ, const Vec4& RHOQ,
                      const Vec4& HTQ) {
  constexpr int nen = Frame::NEN;
  // A null QB skips the matrix only; QRX and QRZ come out the same either way.
  if (QB != nullptr) QB->zero();
  QRX.zero();
  QRZ.zero();
  FlowPoint pt;
  const double g = static_cast<double>(opt.KGRAV);
  for (int k = 1; k <= nen; ++k) {
    fr.at(opt.IQUARF, k, opt.CYLIND, pt);
    const double w = pt.W;
    // Conductivities and density are read by point number, without interpolation, so the caller
    // must supply them in the order of the rule's points.
    const double kxx = AKXQ(k), kzz = AKZQ(k), kxz = AKXZQ(k), rho = RHOQ(k);
    double gx = 0.0, gz = 0.0;
    for (int j = 1; j <= nen; ++j) {
      gx += pt.DNX(j) * HTQ(j);
      gz += pt.DNZ(j) * HTQ(j);
    }
    // Gravity acts only through the density excess: rho = 1 gives 0, and rho = 1.025 with KGRAV =
    // 1 gives about 0.0244. KGRAV = 0 switches the term off. The density must not be zero.
    const double buoy = (1.0 - 1.0 / rho) * g;
    // Flux runs against the gradient: kxx = 2, kxz = 0, gx = 0.5 and rho = 1 give qx = -1. SNFE
    // and CSFE split the gravity part between the x and z axes of a tilted section.
    const double qx = -(kxx * gx + kxz * gz) / rho - buoy * (kxx * opt.SNFE + kxz * opt.CSFE);
    const double qz = -(kxz * gx + kzz * gz) / rho - buoy * (kxz * opt.SNFE + kzz * opt.CSFE);
    if (QB != nullptr) KMATRIX(nen, pt.N, 1.0, w, *QB);
    for (int i = 1; i <= nen; ++i) {
      QRX(i) += pt.N(i) * qx * w;
      QRZ(i) += pt.N(i) * qz * w;
    }
  }
}

template <class Frame>
void water_budget(const FlowElementOptions& opt, double& STORQ, const Vec4& DHQ, const Vec4& XQ,
                  const Vec4& ZQ, const Vec4& THG, double& SRCQ, double SOSQ, const Vec4& RHOQ) {
  constexpr int nen = Frame::NEN;
  STORQ = 0.0;
  SRCQ = 0.0;
  Frame fr(XQ, ZQ);
  FlowPoint pt;
  for (int k = 1; k <= nen; ++k) {
    // The frame is asked for no radius and BASEW is used, because the radius is applied through R
    // below; using W with CYLIND as well would count it twice. KeptQuadFrame cannot serve here, as
    // its BASEW is NaN.
    fr.at(opt.IQUARF, k, 0.0, pt);
    const double w = pt.BASEW;
    const double R = (opt.CYLIND != 0.0) ? interpolate(pt.N, XQ, nen) : 1.0;
    // The head change is nodal and has to be interpolated, while THG and RHOQ are already point
    // values.
    const double dH = interpolate(pt.N, DHQ, nen);
    STORQ += dH * THG(k) * RHOQ(k) * w * R;
    // Withdrawn water leaves with the local density, while injected water is taken as given: at
    // RHOQ = 1.02 a rate of -2 counts as -2.04, and +2 stays 2.
    const double q = (SOSQ < 0.0) ? SOSQ * RHOQ(k) : SOSQ;
    SRCQ += q * w * R;
  }
}

template <class Frame>
void storage_change(const Vec4& XQ, const Vec4& ZQ, double ALP, double POR, const Vec4& THRG,
                    const Vec4& THROG, const Vec4& HG, const Vec4& HOG, double& DSPQ,
                    double& AREAQ) {
  constexpr int nen = Frame::NEN;
  DSPQ = 0.0;
  AREAQ = 0.0;
  Frame fr(XQ, ZQ);
  FlowPoint pt;
  for (int k = 1; k <= nen; ++k) {
    // Uses the interior rule whatever IQUARF says, so all four fields are interpolated from the
    // nodes to the points.
    fr.at(kInteriorRule, k, 0.0, pt);
    const double w = pt.BASEW;
    const double th = interpolate(pt.N, THRG, nen);
    const double thr = interpolate(pt.N, THROG, nen);
    const double h = interpolate(pt.N, HG, nen);
    const double hr = interpolate(pt.N, HOG, nen);
    AREAQ += w;
    // With ALP = 0.01, POR = 0.3, th * h = 3 and thr * hr = 2.4, a unit area adds 0.01 * 0.6 / 0.3
    // = 0.02. DSPQ stays an integral; AREAQ is returned beside it for a caller that wants the
    // mean. POR must not be zero, and no radius enters either value.
    DSPQ += w * ALP * (th * h - thr * hr) / POR;
  }
}

template <class Frame>
void gravity_flux(const FlowElementOptions& opt, Vec4& RQ, const Vec4& AKXQ, Frame& fr,
                  double RKGRAV, const Mat24& AKNDQ, const Vec4& RHO2IQ, const Vec4& AMUMIQ) {
  constexpr int nen = Frame::NEN;
  RQ.zero();
  FlowPoint pt;
  for (int k = 1; k <= nen; ++k) {
    fr.at(opt.IQUARF, k, opt.CYLIND, pt);
    double dx = 0.0, dz = 0.0;
    // Row 1 of AKNDQ holds the nodal x components and row 2 the z components; their derivatives
    // add up to the divergence at the point.
    for (int i = 1; i <= nen; ++i) dx += pt.DNX(i) * AKNDQ(1, i);
    for (int i = 1; i <= nen; ++i) dz += pt.DNZ(i) * AKNDQ(2, i);
    const double div = dx + dz;
    // The factors AKXQ, RHO2IQ and AMUMIQ are point values, unlike the nodal AKNDQ. RKGRAV = 0
    // makes the whole vector zero.
    const double T = AKXQ(k) * RHO2IQ(k) * AMUMIQ(k) * div * RKGRAV * pt.W;
    for (int i = 1; i <= nen; ++i) RQ(i) += pt.N(i) * T;
  }
}

template <class Frame>
void step_integral(const FlowElementOptions& opt, Vec4& RQ, const Vec4& DTQ, const Vec4& XQ,
                   const Vec4& ZQ) {
  constexpr int nen = Frame::NEN;
  RQ.zero();
  Frame fr(XQ, ZQ);
  FlowPoint pt;
  for (int j = 1; j <= nen; ++j) {
    fr.at(opt.IQUARF, j, opt.CYLIND, pt);
    // With DTQ = 1 at all nodes q is 1 at each point, and the entries of RQ then sum to the
    // element area, radius-weighted in an axisymmetric run.
    const double q = interpolate(pt.N, DTQ, nen);
    for (int i = 1; i <= nen; ++i) RQ(i) += pt.N(i) * q * pt.W;
  }
}

}  // namespace

void FQ4D(const FlowElementOptions& opt, Mat4& QB, Vec4& QRX, Vec4& QRZ, const Vec4& XQ,
          const Vec4& ZQ, const Vec4& AKXQ, const Vec4& AKZQ, const Vec4& AKXZQ, const Vec4& RHOQ,
          const Vec4& HTQ) {
  // The frame keeps references to XQ and ZQ, so it must not outlive them; here it ends with the
  // call.
  QuadFrame fr(XQ, ZQ);
  darcy_projection(opt, &QB, QRX, QRZ, fr, AKXQ, AKZQ, AKXZQ, RHOQ, HTQ);
}
void FQ4D(const FlowElementOptions& opt, Vec4& QRX, Vec4& QRZ, const Vec4& XQ, const Vec4& ZQ,
          const Vec4& AKXQ, const Vec4& AKZQ, const Vec4& AKXZQ, const Vec4& RHOQ,
          const Vec4& HTQ) {
  // This overload serves callers that need only new right sides, for instance when QB is already
  // known for the same geometry.
  QuadFrame fr(XQ, ZQ);
  darcy_projection(opt, nullptr, QRX, QRZ, fr, AKXQ, AKZQ, AKXZQ, RHOQ, HTQ);
}
void FQ3D(const FlowElementOptions& opt, Mat4& QB, Vec4& QRX, Vec4& QRZ, const Vec4& XQ,
          const Vec4& ZQ, const Vec4& AKXQ, const Vec4& AKZQ, const Vec4& AKXZQ, const Vec4& RHOQ,
          const Vec4& HTQ) {
  TriFrame fr(XQ, ZQ);
  darcy_projection(opt, &QB, QRX, QRZ, fr, AKXQ, AKZQ, AKXZQ, RHOQ, HTQ);
}
void FQ3D(const FlowElementOptions& opt, Vec4& QRX, Vec4& QRZ, const Vec4& XQ, const Vec4& ZQ,
          const Vec4& AKXQ, const Vec4& AKZQ, const Vec4& AKXZQ, const Vec4& RHOQ,
          const Vec4& HTQ) {
  TriFrame fr(XQ, ZQ);
  darcy_projection(opt, nullptr, QRX, QRZ, fr, AKXQ, AKZQ, AKXZQ, RHOQ, HTQ);
}

void FQ4TH(const FlowElementOptions& opt, double& STORQ, const Vec4& DHQ, const Vec4& XQ,
           const Vec4& ZQ, const Vec4& THG, double& SRCQ, double SOSQ, const Vec4& RHOQ) {
  water_budget<QuadFrame>(opt, STORQ, DHQ, XQ, ZQ, THG, SRCQ, SOSQ, RHOQ);
}
void FQ3TH(const FlowElementOptions& opt, double& STORQ, const Vec4& DHQ, const Vec4& XQ,
           const Vec4& ZQ, const Vec4& THG, double& SRCQ, double SOSQ, const Vec4& RHOQ) {
  water_budget<TriFrame>(opt, STORQ, DHQ, XQ, ZQ, THG, SRCQ, SOSQ, RHOQ);
}

void FQ4DSP(const Vec4& XQ, const Vec4& ZQ, double ALP, double POR, const Vec4& THRG,
            const Vec4& THROG, const Vec4& HG, const Vec4& HOG, double& DSPQ, double& AREAQ) {
  storage_change<QuadFrame>(XQ, ZQ, ALP, POR, THRG, THROG, HG, HOG, DSPQ, AREAQ);
}
void FQ3DSP(const Vec4& XQ, const Vec4& ZQ, double ALP, double POR, const Vec4& THRG,
            const Vec4& THROG, const Vec4& HG, const Vec4& HOG, double& DSPQ, double& AREAQ) {
  storage_change<TriFrame>(XQ, ZQ, ALP, POR, THRG, THROG, HG, HOG, DSPQ, AREAQ);
}

void FQ4_QLE(const FlowElementOptions& opt, Vec4& RQ, const Vec4& AKXQ, const Vec4& XQ,
             const Vec4& ZQ, double RKGRAV, const Mat24& AKNDQ, const Vec4& RHO2IQ,
             const Vec4& AMUMIQ) {
  QuadFrame fr(XQ, ZQ);
  gravity_flux(opt, RQ, AKXQ, fr, RKGRAV, AKNDQ, RHO2IQ, AMUMIQ);
}
void FQ3_QLE(const FlowElementOptions& opt, Vec4& RQ, const Vec4& AKXQ, const Vec4& XQ,
             const Vec4& ZQ, double RKGRAV, const Mat24& AKNDQ, const Vec4& RHO2IQ,
             const Vec4& AMUMIQ) {
  TriFrame fr(XQ, ZQ);
  gravity_flux(opt, RQ, AKXQ, fr, RKGRAV, AKNDQ, RHO2IQ, AMUMIQ);
}

void FQ4D(const FlowElementOptions& opt, Vec4& QRX, Vec4& QRZ, const JacobianTable& kept, int e,
          const Vec4& AKXQ, const Vec4& AKZQ, const Vec4& AKXZQ, const Vec4& RHOQ,
          const Vec4& HTQ) {
  // The kept frame ignores the CYLIND it is passed and reads the finished weight from the table.
  // The table must therefore have been formed with the same IQUARF and CYLIND as opt, or
  // derivatives and weights belong to other points.
  KeptQuadFrame fr(kept, e);
  darcy_projection(opt, nullptr, QRX, QRZ, fr, AKXQ, AKZQ, AKXZQ, RHOQ, HTQ);
}

void FQ4_QLE(const FlowElementOptions& opt, Vec4& RQ, const Vec4& AKXQ, const JacobianTable& kept,
             int e, double RKGRAV, const Mat24& AKNDQ, const Vec4& RHO2IQ, const Vec4& AMUMIQ) {
  // gravity_flux takes a ready frame instead of coordinates so that this kept variant can share
  // it; it reads only W, never BASEW.
  KeptQuadFrame fr(kept, e);
  gravity_flux(opt, RQ, AKXQ, fr, RKGRAV, AKNDQ, RHO2IQ, AMUMIQ);
}

void FQ4_DTL(const FlowElementOptions& opt, Vec4& RQ, const Vec4& DTQ, const Vec4& XQ,
             const Vec4& ZQ) {
  step_integral<QuadFrame>(opt, RQ, DTQ, XQ, ZQ);
}
void FQ3_DTL(const FlowElementOptions& opt, Vec4& RQ, const Vec4& DTQ, const Vec4& XQ,
             const Vec4& ZQ) {
  step_integral<TriFrame>(opt, RQ, DTQ, XQ, ZQ);
}

}  // namespace qwm
