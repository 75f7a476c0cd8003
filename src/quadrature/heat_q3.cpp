/*
 * Builds the heat-transport matrices and load of one triangle by summing over three quadrature
 * points. One template serves both time steps: it clears the outputs, takes the geometry once,
 * then at each point interpolates nodal data, forms the coefficients and adds weighted products.
 * Optional lumping works on the finished sums. The public functions only choose the template flag.
 */
#include "quadrature/heat_q3.hpp"

#include "quadrature/point_coefficients.hpp"
#include "quadrature/point_rules.hpp"
#include "quadrature/shape_q3.hpp"

namespace qwm {

namespace {

// Also the number of quadrature points: the rule has one point per node.
constexpr int kNodes = 3;

template <bool Lagrangian, class Out>
void heat_triangle(const QuadOptions& opt, const SideWeights& wsd, const HeatElementInput& in,
                   Out& out) {
  clear_heat_outputs<Lagrangian>(out);

  // The Lagrangian step serves only LGRNT = 1: the rule of the advective forms.
  const int lgrnt = Lagrangian ? 1 : opt.LGRNT;

  TriangleGeometry g;
  // Shape functions are linear on a triangle, so their derivatives are constant and one call
  // before the point loop serves all points.
  triangle_geometry(in.XQ, in.ZQ, g);
  const Vec4 alpha = Lagrangian ? Vec4{} : triangle_node_factors(opt.IWET, wsd);

  Vec4 N, W, DWX, DWZ;
  for (int p = 1; p <= kNodes; ++p) {
    triangle_point(opt.IQUAD, p, N);
    // In the Lagrangian step W, DWX and DWZ stay unfilled; their only readers are the advection
    // calls, which that step leaves out.
    if constexpr (!Lagrangian) triangle_weighting(alpha, N, g, W, DWX, DWZ);
    const double w = triangle_point_factor(g.A, kTriWeight, opt.CYLIND, N, in.XQ);

    double vx = 0.0, vz = 0.0;
    if constexpr (!Lagrangian) {
      vx = interpolate(N, in.VXQ, kNodes);
      vz = interpolate(N, in.VZQ, kNodes);
    }
    const double cdot = interpolate(N, in.DTQ, kNodes);
    const double chi = interpolate(N, in.CNSLDQ, kNodes);
    const double h = interpolate(N, in.HWG, kNodes);
    const double hdot = interpolate(N, in.DHDTG, kNodes);
    // An infinite (steady) step stays infinite under the vertex rule, so the
    // time term vanishes instead of becoming 0 * infinity.
    const double dt = interpolate_step(N, in.DLTQ, kNodes);
    const double H = interpolate(N, in.RTEMQ, kNodes);

    const double rcw = in.RCW(p), theta = in.THK(p), ne = in.EFPORG(p);
    const HeatCoefficients hc =
        heat_coefficients(rcw, theta, in.RBCM(p), dt, vx, vz, ne, in.WCRR, in.PORNE);
    const double f = ((rcw * ((in.ALPHAP * hc.se) * (hc.st + (h * in.DTHG(p)) / ne))) * hdot) * w;

    MATRIX(kNodes, g.DNX, g.DNZ, in.AKXG(p), in.AKZG(p), in.AKXZG(p), w, out.QD);
    if constexpr (!Lagrangian) {
      if (lgrnt >= 0)
        VMATRIX1(kNodes, g.DNX, g.DNZ, W, W, hc.ux, hc.uz, -w, out.QV);
      else if (lgrnt == -1)
        VMATRIX(kNodes, DWX, DWZ, N, hc.ux, hc.uz, w, out.QV);
    }
    KMATRIX(kNodes, N, cdot, w, out.QH);
    KMATRIX(kNodes, N, hc.c, w, out.QA);
    if constexpr (!Lagrangian) KMATRIX(kNodes, N, 1.0, w, out.QAA);
    KMATRIX(kNodes, N, hc.ct, w, out.QAT);

    for (int i = 1; i <= kNodes; ++i) {
      out.QR(i) -= ((theta * H) * N(i)) * w;
      for (int j = 1; j <= kNodes; ++j) {
        const double m = N(i) * N(j);
        out.QCNSLD(i, j) += (chi * w) * m;
        out.QFDT(i, j) += f * m;
      }
    }

    if (opt.KSS > 0 && lgrnt >= -1) {
      const double qs = in.SOSQ, rs = in.RHOSQ, cw = in.SPHTW;
      const double e = ((in.TSOSQ * qs) * rs) * cw;
      // Injection: heat into the load; in the advective forms also the matrix
      // term.  Withdrawal: the matrix term of the conservative form only.
      const bool load = qs > 0.0;
      // The sign makes sigma * qs positive whenever the matrix term applies. With lgrnt = -1, qs =
      // -2, rs = 1 and cw = 4, sigma is -1 and QC gains 8 N(i) N(j) w. Withdrawal under lgrnt >= 0
      // leaves sigma at 0.
      double sigma = 0.0;
      if (lgrnt >= 0 && qs > 0.0) sigma = 1.0;
      if (lgrnt == -1 && qs < 0.0) sigma = -1.0;
      for (int i = 1; i <= kNodes; ++i) {
        if (load) out.QR(i) += (e * N(i)) * w;
        if (sigma != 0.0)
          for (int j = 1; j <= kNodes; ++j)
            out.QC(i, j) += (((((sigma * N(i)) * N(j)) * w) * qs) * rs) * cw;
      }
    }
  }

  // Lumping has to wait for the last point, since later points would add off-diagonal terms again.
  // QD stays full: shape function derivatives sum to zero over the nodes, so its row sums would
  // vanish.
  if (opt.ILUMP != 0) {
    row_sum_lump(out.QA, kNodes);
    row_sum_lump(out.QAT, kNodes);
    row_sum_lump(out.QC, kNodes);
    row_sum_lump(out.QH, kNodes);
    row_sum_lump(out.QCNSLD, kNodes);
    row_sum_lump(out.QFDT, kNodes);
  }
}

}  // namespace

void Q3T(const QuadOptions& opt, const SideWeights& wsd, const HeatElementInput& in,
         HeatMatrices& out) {
  heat_triangle<false>(opt, wsd, in, out);
}

void Q3T_L(const QuadOptions& opt, const HeatElementInput& in, LagrangianHeatMatrices& out) {
  heat_triangle<true>(opt, SideWeights{}, in, out);
}

}  // namespace qwm
