/*
 * Builds the same heat-transport matrices and load for one quadrilateral, summing over four
 * quadrature points. Unlike in a triangle, the derivatives vary inside the element, so shape
 * functions and geometry are renewed at each point before any coefficient is formed. The template
 * flag removes velocities, advection and the plain mass matrix for the Lagrangian step. Lumping
 * comes last.
 */
#include "quadrature/heat_q4.hpp"

#include "quadrature/point_coefficients.hpp"
#include "quadrature/point_rules.hpp"
#include "quadrature/shape.hpp"

namespace qwm {

namespace {

template <bool Lagrangian, class Out>
void heat_element(const QuadOptions& opt, const SideWeights& wsd, const HeatElementInput& in,
                  Out& out) {
  clear_heat_outputs<Lagrangian>(out);

  // The Lagrangian step serves only LGRNT = 1: its source rule is that of the
  // advective forms.
  const int lgrnt = Lagrangian ? 1 : opt.LGRNT;
  // The advection form follows LGRNT alone, as in the triangle: the
  // advective boundary terms of the steady solve need the advective matrix.
  const bool advective = lgrnt >= 0;

  PointFunctions f;
  PointGeometry g;
  for (int p = 1; p <= 4; ++p) {
    double s, t;
    quad_point(opt.IQUAD, p, s, t);
    // Must run before NDERI, which turns the contents of f into the global derivatives and the
    // determinant held in g.
    DSHAPE(opt, wsd, f, s, t);
    NDERI(in.XQ, in.ZQ, f, g);
    const Vec4& N = f.N;
    const double w = point_factor(g.DETJ, opt.CYLIND, N, in.XQ);

    double vx = 0.0, vz = 0.0;
    if constexpr (!Lagrangian) {
      vx = interpolate(N, in.VXQ);
      vz = interpolate(N, in.VZQ);
    }
    const double d = interpolate(N, in.DTQ);
    const double cs = interpolate(N, in.CNSLDQ);
    const double h = interpolate(N, in.HWG);
    const double hdot = interpolate(N, in.DHDTG);
    // Needs its own interpolation: a steady step is infinite, and a plain sum would form 0 *
    // infinity, a NaN, wherever a shape function is zero.
    const double dt = interpolate_step(N, in.DLTQ);
    const double e = interpolate(N, in.RTEMQ);

    const double rcw = in.RCW(p), theta = in.THK(p), ne = in.EFPORG(p);
    const HeatCoefficients hc =
        heat_coefficients(rcw, theta, in.RBCM(p), dt, vx, vz, ne, in.WCRR, in.PORNE);
    // Already contains w, so the QFDT sum below does not multiply by it again.
    const double fdt = ((((rcw * in.ALPHAP) * hc.se) * (hc.st + (h * in.DTHG(p)) / ne)) * hdot) * w;

    MATRIX(4, g.DNX, g.DNZ, in.AKXG(p), in.AKZG(p), in.AKXZG(p), w, out.QD);
    if constexpr (!Lagrangian) {
      if (advective)
        VMATRIX1(4, g.DNX, g.DNZ, f.WSS, f.WTT, hc.ux, hc.uz, -w, out.QV);
      else
        VMATRIX(4, g.DWX, g.DWZ, N, hc.ux, hc.uz, w, out.QV);
    }
    KMATRIX(4, N, d, w, out.QH);
    KMATRIX(4, N, hc.c, w, out.QA);
    if constexpr (!Lagrangian) KMATRIX(4, N, 1.0, w, out.QAA);
    KMATRIX(4, N, hc.ct, w, out.QAT);

    for (int i = 1; i <= 4; ++i) {
      out.QR(i) -= ((theta * e) * N(i)) * w;
      for (int j = 1; j <= 4; ++j) {
        out.QCNSLD(i, j) += ((cs * w) * N(i)) * N(j);
        out.QFDT(i, j) += (fdt * N(i)) * N(j);
      }
    }

    if (opt.KSS > 0) {
      // Carries the sign of SOSQ. For SOSQ = -2, RHOSQ = 1 and SPHTW = 4 it is -8, and the
      // conservative branch adds -gs = 8 times N(i) N(j) w to QC.
      const double gs = (in.SOSQ * in.RHOSQ) * in.SPHTW;
      const bool inject = in.SOSQ > 0.0;
      for (int i = 1; i <= 4; ++i) {
        if (inject) out.QR(i) += ((in.TSOSQ * gs) * N(i)) * w;
        if (lgrnt >= 0 && inject) {
          for (int j = 1; j <= 4; ++j) out.QC(i, j) += ((gs * N(i)) * N(j)) * w;
        } else if (lgrnt < 0 && in.SOSQ < 0.0) {
          for (int j = 1; j <= 4; ++j) out.QC(i, j) += ((-gs * N(i)) * N(j)) * w;
        }
      }
    }
  }

  // QAA, QD and QV are left unlumped; QAA and QV do not exist in the Lagrangian output type, so
  // naming them here would not compile for it.
  if (opt.ILUMP != 0) {
    row_sum_lump(out.QA);
    row_sum_lump(out.QAT);
    row_sum_lump(out.QC);
    row_sum_lump(out.QH);
    row_sum_lump(out.QCNSLD);
    row_sum_lump(out.QFDT);
  }
}

}  // namespace

void Q4T(const QuadOptions& opt, const SideWeights& wsd, const HeatElementInput& in,
         HeatMatrices& out) {
  heat_element<false>(opt, wsd, in, out);
}

// The default SideWeights only fills the argument; no result that depends on weighting functions
// is used in this step.
void Q4T_L(const QuadOptions& opt, const HeatElementInput& in, LagrangianHeatMatrices& out) {
  heat_element<true>(opt, SideWeights{}, in, out);
}

}  // namespace qwm
