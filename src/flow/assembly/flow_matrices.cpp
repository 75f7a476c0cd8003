/*
 * Integrates the pressure-head element matrices by summing over as many quadrature points as the
 * element has nodes. One template forms the matrices and the load vector, another the storage over
 * nodal time steps; the exported functions only choose the quadrilateral or triangle frame and the
 * row form. At each point the frame supplies shape functions, derivatives and weight, nodal inputs
 * are interpolated there, and the point's share is added. Lumping comes last, on the finished
 * sums.
 */
#include "flow/assembly/flow_matrices.hpp"

#include "flow/assembly/flow_frame.hpp"

namespace qwm {

using flow_frame::FlowPoint;
using flow_frame::QuadFrame;
using flow_frame::TriFrame;

namespace {

// Storage coefficient of point p with the head h interpolated there:
// rho [alpha (theta / n) ((theta + theta_r) / theta_s + h theta' / theta_s)
//      + beta theta + theta'].
inline double storage_coefficient(const FlowElementInput& in, int p, double h) {
  const double th = in.THG(p), dth = in.DTHG(p), rho = in.RHOQ(p);
  // EPORG and POR are divisors and must not be zero. With rho = 1, theta = EPORG = 0.3, FRACTN =
  // 0.1, POR = 0.4, DTHG = 0 and BETA = 0 both ratios are 1 and the result is ALP alone.
  return rho * (in.ALP * (th / in.EPORG(p)) * ((th + in.FRACTN) / in.POR + h * dth / in.POR) +
                in.BETA * th + dth);
}

// Which rows the element routine forms.
enum class Rows { eulerian, lagrangian };

template <class Frame>
void element_matrices(const FlowElementOptions& opt, const SideWeights& wsd,
                      const FlowElementInput& in, int LGRNF, int LGRNF2, Rows rows,
                      FlowElementMatrices& out) {
  constexpr int nen = Frame::NEN;
  constexpr bool quad = nen == 4;
  // Points add into these arrays, so without the zeroing a reused `out` would carry the previous
  // element along.
  out.QA.zero();
  out.QAT.zero();
  out.QB.zero();
  out.QV.zero();
  out.RQ.zero();
  Frame fr(in.XQ, in.ZQ);
  const bool advect = rows == Rows::eulerian && LGRNF >= 0;
  bool gravity[4] = {false, false, false, false};
  for (int i = 1; i <= nen; ++i)
    gravity[i - 1] = rows == Rows::eulerian && gravity_row(LGRNF, LGRNF2, in.IBQ[i - 1]);
  const double g = static_cast<double>(opt.KGRAV);
  [[maybe_unused]] Vec4 alpha;
  if constexpr (!quad) alpha = triangle_node_factors(opt.IWETF, wsd);
  [[maybe_unused]] QuadOptions q;
  if constexpr (quad) q = opt.quad();
  const bool galerkin_quad = opt.IWETF < 0 || opt.IWETF > 2;
  FlowPoint pt;
  Vec4 W, DWX, DWZ;
  for (int p = 1; p <= nen; ++p) {
    // The weighting functions read from fr.f below need at_weighted first, so this test must match
    // the one guarding the QV sum.
    if constexpr (quad) {
      if (advect)
        fr.at_weighted(q, wsd, p, pt);
      else
        fr.at(opt.IQUARF, p, opt.CYLIND, pt);
    } else {
      fr.at(opt.IQUARF, p, opt.CYLIND, pt);
    }
    const Vec4& N = pt.N;
    const double w = pt.W;
    const double h = interpolate(N, in.HWG, nen);
    const double rw = interpolate(N, in.RSVQ, nen);
    const double qL = interpolate(N, in.QQLND, nen);
    const double th = in.THG(p), rho = in.RHOQ(p);
    const double kxx = in.AKXQ(p), kzz = in.AKZQ(p), kxz = in.AKXZQ(p);
    const double F = storage_coefficient(in, p, h);
    // Withdrawn water leaves at the density ratio of the point, injected water enters at RHSTRQ:
    // with w = 0.5, SOSQ = -2 and rho = 1.1 give -1.1, while SOSQ = 2 and RHSTRQ = 1.02 give 1.02.
    double qs = in.SOSQ * w;
    if (qs < 0.0)
      qs *= rho;
    else if (qs > 0.0)
      qs *= in.RHSTRQ;
    double R = rho * rw * w;
    if constexpr (!quad) R = rho * rw * th * w;

    KMATRIX(nen, N, F, w, out.QA);
    KMATRIX(nen, N, -(in.BETAT * th * rho), w, out.QAT);
    MATRIX(nen, pt.DNX, pt.DNZ, kxx, kzz, kxz, w, out.QB);
    if (advect) {
      if constexpr (quad) {
        const Vec4& wx = galerkin_quad ? N : fr.f.WSS;
        const Vec4& wz = galerkin_quad ? N : fr.f.WTT;
        VMATRIX1(nen, pt.DNX, pt.DNZ, wx, wz, in.VXQ(p), in.VZQ(p), w, out.QV);
      } else {
        triangle_weighting(alpha, N, fr.g, W, DWX, DWZ);
        VMATRIX1(nen, pt.DNX, pt.DNZ, W, W, in.VXQ(p), in.VZQ(p), w, out.QV);
      }
    }
    const double gx = kxx * opt.SNFE + kxz * opt.CSFE;
    const double gz = kxz * opt.SNFE + kzz * opt.CSFE;
    // RQ stands on the left-hand side, hence sources are subtracted. A gravity row takes the
    // gradient term and never qL, even when KGRAV = 0 makes that term vanish.
    for (int i = 1; i <= nen; ++i) {
      if (gravity[i - 1])
        out.RQ(i) += g * rho * w * (pt.DNX(i) * gx + pt.DNZ(i) * gz) - qs * N(i) - R * N(i);
      else
        out.RQ(i) -= qs * N(i) + R * N(i) + qL * w * N(i);
    }
  }
  // Lumping needs complete row sums, so it waits for the last point; QB and QV keep their full
  // form.
  if (opt.ILUMPF != 0) {
    row_sum_lump(out.QA, nen);
    row_sum_lump(out.QAT, nen);
  }
}

template <class Frame>
void nodal_step_matrices(const FlowElementOptions& opt, const FlowElementInput& in, double WF,
                         Mat4& QA, Mat4& QAT, Mat4& QBUT) {
  constexpr int nen = Frame::NEN;
  QA.zero();
  QAT.zero();
  QBUT.zero();
  Frame fr(in.XQ, in.ZQ);
  FlowPoint pt;
  for (int p = 1; p <= nen; ++p) {
    fr.at(opt.IQUARF, p, opt.CYLIND, pt);
    const Vec4& N = pt.N;
    const double w = pt.W;
    const double h = interpolate(N, in.HWG, nen);
    const double tau = interpolate(N, in.DTQ, nen);
    const double F = storage_coefficient(in, p, h);
    // The interpolated step must not be zero at a point; w = 0.5 and tau = 2 weight the storage
    // with 0.25. QBUT takes the undivided weight.
    KMATRIX(nen, N, F, w / tau, QA);
    KMATRIX(nen, N, -(in.BETAT * in.THG(p) * in.RHOQ(p)), w / tau, QAT);
    if (WF < 1.0) KMATRIX(nen, N, 1.0, w, QBUT);
  }
  if (opt.ILUMPF != 0) {
    row_sum_lump(QA, nen);
    row_sum_lump(QAT, nen);
  }
}

}  // namespace

void FQ4(const FlowElementOptions& opt, const SideWeights& WSIDE, const FlowElementInput& in,
         int LGRNF, int LGRNF2, FlowElementMatrices& out) {
  element_matrices<QuadFrame>(opt, WSIDE, in, LGRNF, LGRNF2, Rows::eulerian, out);
}
void FQ3(const FlowElementOptions& opt, const SideWeights& WSIDE, const FlowElementInput& in,
         int LGRNF, int LGRNF2, FlowElementMatrices& out) {
  element_matrices<TriFrame>(opt, WSIDE, in, LGRNF, LGRNF2, Rows::eulerian, out);
}

// The row form rules out advection and gravity rows before LGRNF and LGRNF2 are looked at, so the
// 1, 0 and the default side factors have no effect on the result.
void FQ4_L(const FlowElementOptions& opt, const FlowElementInput& in, FlowElementMatrices& out) {
  element_matrices<QuadFrame>(opt, SideWeights{}, in, 1, 0, Rows::lagrangian, out);
}
void FQ3_L(const FlowElementOptions& opt, const FlowElementInput& in, FlowElementMatrices& out) {
  element_matrices<TriFrame>(opt, SideWeights{}, in, 1, 0, Rows::lagrangian, out);
}

void FQ4_DT(const FlowElementOptions& opt, const FlowElementInput& in, double WF, Mat4& QA,
            Mat4& QAT, Mat4& QBUT) {
  nodal_step_matrices<QuadFrame>(opt, in, WF, QA, QAT, QBUT);
}
void FQ3_DT(const FlowElementOptions& opt, const FlowElementInput& in, double WF, Mat4& QA,
            Mat4& QAT, Mat4& QBUT) {
  nodal_step_matrices<TriFrame>(opt, in, WF, QA, QAT, QBUT);
}

}  // namespace qwm
