/*
 * Builds the transport matrices and loads of one triangle by summing over three points. One
 * template serves the reactive, Lagrangian and equilibrium-rate forms, with the form fixed at
 * compile time; the single-species routine with sorption and decay has its own loop but shares the
 * dispersion and advection increments. In both loops the outputs are cleared and the geometry is
 * built first, then every point adds its share, and lumping comes last because it needs complete
 * rows. The results go to caller storage, and nothing is kept between calls.
 */
#include "quadrature/transport_q3.hpp"

#include <algorithm>

#include "quadrature/point_coefficients.hpp"
#include "quadrature/point_rules.hpp"
#include "quadrature/shape_q3.hpp"
#include "quadrature/transport_common.hpp"

namespace qwm {

namespace {

constexpr int kNodes = 3;

using transport_detail::Form;

// Dispersion increment of entry (i, j): xx, then xz, then zz, each added on
// its own.
inline void add_dispersion(Mat4& QB, const TransportCoefficients& c, const TriangleGeometry& g,
                           int i, int j) {
  QB(i, j) += c.dxx * (g.DNX(i) * g.DNX(j));
  QB(i, j) += c.dxz * ((g.DNX(i) * g.DNZ(j)) + (g.DNZ(i) * g.DNX(j)));
  QB(i, j) += c.dzz * (g.DNZ(i) * g.DNZ(j));
}

// Advection increment of entry (i, j); c.ax and c.az already carry the point
// factor.
inline void add_advection(Mat4& QV, int LGRN, const TransportCoefficients& c,
                          const TriangleGeometry& g, const Vec4& N, const Vec4& W, const Vec4& DWX,
                          const Vec4& DWZ, int i, int j) {
  // The advective form weights the gradient of the unknown. The conservative form has the
  // derivative moved onto the weight, hence the minus sign and the outflow term that Q2VB adds for
  // LGRN = -1. The derivatives of the weights sum to zero over i, so its columns do too, up to
  // rounding, and advection inside the element creates no mass. Any LGRN below -1 adds nothing.
  if (LGRN >= 0)
    QV(i, j) += c.ax * (W(i) * g.DNX(j)) + c.az * (W(i) * g.DNZ(j));
  else if (LGRN == -1)
    QV(i, j) -= c.ax * (DWX(i) * N(j)) + c.az * (DWZ(i) * N(j));
}

// The common frame of Q3, Q3_L and Q3R.  Q3R is Q3 without the step and
// reaction matrices; sharing the code keeps the common terms bit for bit
// equal.
template <Form K, class Out>
void transport_triangle(const QuadOptions& opt, const SideWeights& wsd,
                        const TransportElementInput& in, int nvar, const char* what,
                        const ElementVariables& var, const VariableTargets& to, Out& out) {
  // These flags drop whole statements through if constexpr, so an Out type need not declare the
  // matrices its form leaves out.
  constexpr bool advection = K != Form::Lagrangian;
  constexpr bool step_matrix = K != Form::EquilibriumRate;
  constexpr bool reaction_matrix = K != Form::EquilibriumRate;

  // Has to come before the point loop, which only adds to the outputs cleared here. The capacity
  // check also guards the raw pointer steps of 4 and 16 per variable below.
  const auto [QR, QRX, TR, QRL, SQ] = transport_detail::begin_element<K>(nvar, what, var, to, out);

  TriangleGeometry g;
  triangle_geometry(in.XQ, in.ZQ, g);
  const Vec4 alpha = advection ? triangle_node_factors(opt.IWET, wsd) : Vec4{};
  const TransportMaterial mat{in.PORNE, in.ARCHIE, in.ALPHAP, in.BETAP};
  const SourceTerm src = element_source(in.SOSQ, opt.LGRN);

  Vec4 N, NN, W, DWX, DWZ;
  for (int p = 1; p <= kNodes; ++p) {
    triangle_point(opt.IQUAD, p, N);
    lumped_weights(opt.ILUMP, p, N, NN);
    if constexpr (advection) triangle_weighting(alpha, N, g, W, DWX, DWZ);
    const double U = triangle_point_factor(g.A, kTriWeight, opt.CYLIND, N, in.XQ);

    const TransportPointValues v = transport_detail::point_values(in, N, p, advection, kNodes);
    // Step length (tracked time in the Lagrangian step); an infinite (steady)
    // step stays infinite under the vertex rule.
    double dt = 0.0;
    if constexpr (step_matrix) dt = interpolate_step(N, in.DTQ, kNodes);
    double wt = U;
    // The Lagrangian form multiplies its terms by the tracked time here, so the coefficients,
    // loads and sources below all carry it through wt.
    if constexpr (K == Form::Lagrangian) wt = U * dt;

    const TransportCoefficients c = transport_coefficients(v, mat, wt);
    // Without a step matrix dt is still 0, and the test avoids dividing by it. An infinite step
    // makes cAT zero for a finite c.cA, so the storage term drops out of a steady run.
    const double cAT = step_matrix ? c.cA / dt : 0.0;
    const double theta = v.theta, rho = in.RHOG(p), grho = in.GRHOVG(p);

    // Per-variable load and reaction matrix.
    for (int k = 0; k < nvar; ++k) {
      const double* tr = TR + 4 * k;
      double qx = 0.0;
      // NN replaces N only in this load from TR; the source and the reaction matrix keep N.
      for (int l = 0; l < kNodes; ++l) qx += NN.v[l] * tr[l];
      double* qr = QR + 4 * k;
      for (int i = 0; i < kNodes; ++i) {
        qr[i] += ((NN.v[i] * theta) * qx) * wt;
        if (src.load) qr[i] += ((SQ[k] * src.q) * N.v[i]) * wt;
      }
      if constexpr (reaction_matrix) {
        const double* ql = QRL + 4 * k;
        double qxl = 0.0;
        for (int l = 0; l < kNodes; ++l) qxl += N.v[l] * ql[l];
        double* qrx = QRX + 16 * k;
        for (int i = 0; i < kNodes; ++i)
          for (int j = 0; j < kNodes; ++j)
            qrx[i + 4 * j] += (((N.v[i] * N.v[j]) * theta) * qxl) * wt;
      }
    }

    for (int i = 1; i <= kNodes; ++i) {
      for (int j = 1; j <= kNodes; ++j) {
        const double m = N(i) * N(j);
        out.QA(i, j) += c.cA * m;
        if constexpr (step_matrix) out.QAT(i, j) += cAT * m;
        // Divides the plain point factor U by the step; wt already contains dt and would cancel
        // it.
        if constexpr (K == Form::Lagrangian) out.QAA(i, j) += (U / dt) * m;
        add_dispersion(out.QB, c, g, i, j);
        // Divides by the density at the point, so RHOG(p) must not be zero.
        out.QQ(i, j) += ((((src.cq * m) * src.q) * wt) * in.RHSTRQ) / rho;
        if constexpr (advection) add_advection(out.QV, opt.LGRN, c, g, N, W, DWX, DWZ, i, j);
        out.QC(i, j) += m * c.cC;
        out.QE(i, j) -= (m * grho) * wt;
        out.QCCSD(i, j) += m * c.cS;
        out.QBTA(i, j) += m * c.cB;
      }
    }
  }

  // QB is left full on purpose of the method: the shape derivatives sum to zero, so its row sums
  // vanish and lumping would erase dispersion. QV and the Lagrangian QAA also stay full.
  if (opt.ILUMP != 0) {
    row_sum_lump(out.QA, kNodes);
    if constexpr (step_matrix) row_sum_lump(out.QAT, kNodes);
    row_sum_lump(out.QC, kNodes);
    row_sum_lump(out.QCCSD, kNodes);
    row_sum_lump(out.QBTA, kNodes);
    row_sum_lump(out.QQ, kNodes);
    row_sum_lump(out.QE, kNodes);
    if constexpr (reaction_matrix) {
      for (int k = 0; k < nvar; ++k) {
        double* qrx = QRX + 16 * k;
        for (int i = 0; i < kNodes; ++i) {
          double s = 0.0;
          for (int j = 0; j < kNodes; ++j) s += qrx[i + 4 * j];
          for (int j = 0; j < kNodes; ++j) qrx[i + 4 * j] = 0.0;
          // The sum is taken before the row is cleared, since the diagonal is part of it: a row 1,
          // 2, 3 leaves 6 on the diagonal.
          qrx[i + 4 * i] = s;
        }
      }
    }
  }
}

}  // namespace

void Q3(const QuadOptions& opt, const SideWeights& wsd, const TransportElementInput& in, int NOCM,
        int NOKIV, const ElementVariables& var, const VariableTargets& to, TransportMatrices& out) {
  // Both groups of variables are handled as one list of NOCM + NOKIV consecutive rows. The text
  // only names the count for the capacity check.
  transport_triangle<Form::Reactive>(opt, wsd, in, NOCM + NOKIV, "NOCM + NOKIV", var, to, out);
}

void Q3(const QuadOptions& opt, const SideWeights& wsd, const TransportElementInput& in, int NOCM,
        int NOKIV, ElementVariables& var, TransportMatrices& out) {
  Q3(opt, wsd, in, NOCM, NOKIV, var, transport_detail::own_targets(var), out);
}

void Q3_L(const QuadOptions& opt, const TransportElementInput& in, double /*DELT*/, int NOCM,
          int NOKIV, const ElementVariables& var, const VariableTargets& to,
          LagrangianTransportMatrices& out) {
  // This form evaluates no upstream weights, so the default side weights passed here are never
  // read.
  transport_triangle<Form::Lagrangian>(opt, SideWeights{}, in, NOCM + NOKIV, "NOCM + NOKIV", var,
                                       to, out);
}

void Q3_L(const QuadOptions& opt, const TransportElementInput& in, double DELT, int NOCM, int NOKIV,
          ElementVariables& var, LagrangianTransportMatrices& out) {
  Q3_L(opt, in, DELT, NOCM, NOKIV, var, transport_detail::own_targets(var), out);
}

void Q3R(const QuadOptions& opt, const SideWeights& wsd, const TransportElementInput& in, int NOEQR,
         ElementVariables& var, EquilibriumRateMatrices& out) {
  transport_triangle<Form::EquilibriumRate>(opt, wsd, in, NOEQR, "NOEQR", var,
                                            transport_detail::own_targets(var), out);
}

void Q3_S(const QuadOptions& opt, const SideWeights& wsd, const TransportElementInput& in,
          const SorptionDecayInput& sd, SorbingTransportMatrices& out) {
  // The point loop only accumulates, so a matrix added to the output has to be listed here too.
  Mat4* const mats[] = {&out.QA,   &out.QB,    &out.QV,   &out.QC, &out.QCS,
                        &out.QCSL, &out.QCCSD, &out.QBTA, &out.QQ, &out.QE};
  for (Mat4* m : mats) m->zero();
  out.QR.zero();

  TriangleGeometry g;
  triangle_geometry(in.XQ, in.ZQ, g);
  const Vec4 alpha = triangle_node_factors(opt.IWET, wsd);
  const TransportMaterial mat{in.PORNE, in.ARCHIE, in.ALPHAP, in.BETAP};
  const SourceTerm src = element_source(in.SOSQ, opt.LGRN);

  Vec4 N, W, DWX, DWZ;
  for (int p = 1; p <= kNodes; ++p) {
    triangle_point(opt.IQUAD, p, N);
    triangle_weighting(alpha, N, g, W, DWX, DWZ);
    const double U = triangle_point_factor(g.A, kTriWeight, opt.CYLIND, N, in.XQ);

    const TransportPointValues v = transport_detail::point_values(in, N, p, true, kNodes);
    const double C = interpolate(N, sd.TWKQ, kNodes);
    const double Cp = interpolate(N, sd.TPKQ, kNodes);
    const double theta = v.theta, rho = in.RHOG(p), grho = in.GRHOVG(p);

    // Isotherm at the previous iterate of the species, and its parent's total.
    const double S = RKDF1(C, sd.RKDQ(1), sd.SBPQ(1), opt.IOPSRB);
    const double Tp = RKDF2(Cp, sd.RKDQ(2), sd.SBPQ(2), opt.IOPSRB);
    const double R = RKDDF(C, sd.RKDQ(1), sd.SBPQ(1), opt.IOPSRB);

    const double lambda3 = sd.RATQ(1);
    // Vanishes for R = 1; with R = 3 and a rate of 0.1 it is 0.2.
    const double lambda4R = sd.RATQ(2) * (R - 1.0);
    const TransportCoefficients c = transport_coefficients(v, mat, U);
    const DecayTerms d = decay_terms(opt.IOPSFM, sd.DCYQ(1), sd.DCYQ(2), sd.RATQ(2),
                                     v.cns * in.ALPHAP, theta, v.theta_t, R, Tp, Cp);
    const double L = sorption_load(opt.IOPSRB, theta, d, R, C, S);
    const double loss = (d.lambda + lambda3) + lambda4R;

    for (int i = 1; i <= kNodes; ++i) {
      if (src.load) out.QR(i) += ((sd.SQ * src.q) * N(i)) * U;
      for (int j = 1; j <= kNodes; ++j) {
        const double m = N(i) * N(j);
        // R multiplies the storage terms QA and QCCSD, while QBTA stays without it. The c.cC term
        // is kept in both versions, plain in QC and scaled by R in QCS.
        out.QA(i, j) += (c.cA * R) * m;
        add_dispersion(out.QB, c, g, i, j);
        out.QQ(i, j) += ((((src.cq * m) * src.q) * U) * in.RHSTRQ) / rho;
        add_advection(out.QV, opt.LGRN, c, g, N, W, DWX, DWZ, i, j);
        out.QC(i, j) += m * c.cC;
        out.QCS(i, j) += (m * R) * c.cC;
        out.QCSL(i, j) += ((m * loss) * theta) * U;
        out.QE(i, j) -= (m * grho) * U;
        out.QCCSD(i, j) += (m * c.cS) * R;
        out.QBTA(i, j) += m * c.cB;
      }
      // Stands outside the j loop so that the sorption load enters each row once per point.
      out.QR(i) += (N(i) * U) * L;
    }
  }

  if (opt.ILUMP != 0) {
    // QB and QV again stay full, and QR is a load with nothing to lump.
    for (Mat4* m : {&out.QA, &out.QBTA, &out.QC, &out.QCS, &out.QCSL, &out.QCCSD, &out.QQ, &out.QE})
      row_sum_lump(*m, kNodes);
  }
}

}  // namespace qwm
