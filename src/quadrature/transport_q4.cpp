/*
 * Integrates the matrices and loads of a 4-node quadrilateral by summing over four quadrature
 * points. At each point the shape functions give the point factor and the interpolated values,
 * these give the coefficients, and the coefficients are added into the outputs; lumping, when
 * asked for, comes last, on the finished sums. Q4, Q4_L and Q4R are thin wrappers that pick a form
 * of one template, while Q4_S runs its own loop because its isotherm and decay terms enter the
 * coefficients at every point.
 */
#include "quadrature/transport_q4.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "quadrature/point_coefficients.hpp"
#include "quadrature/point_rules.hpp"
#include "quadrature/shape.hpp"
#include "quadrature/transport_common.hpp"

namespace qwm {

ElementVariables::ElementVariables(int capacity)
    : TR(4, capacity), QRL(4, capacity), SQ(capacity), QR(4, capacity), QRX(4, 4, capacity) {}

int ElementVariables::capacity() const {
  // Variable k is reached by fixed strides of 4 and 16 numbers, so an array whose node extents are
  // not 4 counts as holding no variable.
  if (TR.extent(1) != 4 || QRL.extent(1) != 4 || QR.extent(1) != 4 || QRX.extent(1) != 4 ||
      QRX.extent(2) != 4)
    return 0;
  // The smallest array decides: with room for 10 variables in four arrays and 8 in SQ the result
  // is 8.
  const std::int64_t c =
      std::min({TR.extent(2), QRL.extent(2), SQ.extent(1), QR.extent(2), QRX.extent(3)});
  return static_cast<int>(c);
}

namespace {

using transport_detail::Form;

// The common frame of Q4, Q4_L and Q4R.  Q4R is Q4 without the step and
// reaction matrices; sharing the code keeps the common terms bit for bit
// equal.
template <Form K, class Out>
void transport_element(const QuadOptions& opt, const SideWeights& wsd,
                       const TransportElementInput& in, double DELT, int nvar, const char* what,
                       const ElementVariables& var, const VariableTargets& to, Out& out) {
  constexpr bool advection = K != Form::Lagrangian;
  constexpr bool step_matrix = K != Form::EquilibriumRate;
  constexpr bool reaction_matrix = K != Form::EquilibriumRate;

  const auto [QR, QRX, TR, QRL, SQ] = transport_detail::begin_element<K>(nvar, what, var, to, out);

  const TransportMaterial mat{in.PORNE, in.ARCHIE, in.ALPHAP, in.BETAP};
  const SourceTerm src = element_source(in.SOSQ, opt.LGRN);
  const SideWeights none{};
  const SideWeights& weights = (K == Form::Lagrangian) ? none : wsd;

  PointFunctions f;
  PointGeometry g;
  Vec4 NN;
  Mat4 nij;
  for (int p = 1; p <= 4; ++p) {
    double s, t;
    quad_point(opt.IQUAD, p, s, t);
    // The order matters: DSHAPE fills f, NDERI reads f to fill g, and the point factor needs
    // g.DETJ.
    DSHAPE(opt, weights, f, s, t);
    NDERI(in.XQ, in.ZQ, f, g);
    // NN replaces N in the reaction load, both to interpolate TR and to weight the node; the
    // source term and QRL keep N.
    lumped_weights(opt.ILUMP, p, f.N, NN);
    const Vec4& N = f.N;
    const double w = point_factor(g.DETJ, opt.CYLIND, N, in.XQ);

    const TransportPointValues v = transport_detail::point_values(in, N, p, advection, 4);
    const double rho = in.RHOG(p);
    const double grho = in.GRHOVG(p);

    // Weight of the terms: w, or in the Lagrangian step w times the tracked time.
    double wt = w;
    double dt = 0.0;
    // DTQ must not interpolate to 0, since cA and w are divided by dt below; Q4R leaves dt at 0
    // and skips these divisions.
    if constexpr (step_matrix) dt = interpolate_step(N, in.DTQ);
    // DELT cancels but must be finite and not 0, or wt becomes NaN: w = 2, DELT = 10 and dt = 0.5
    // give 20, 10 and then 1, which is w dt.
    if constexpr (K == Form::Lagrangian) wt = ((w * DELT) * dt) / DELT;

    const TransportCoefficients c = transport_coefficients(v, mat, wt);
    // In the Lagrangian step cA already carries dt through wt, so this division leaves QAT with
    // the weight w alone.
    const double cAT = step_matrix ? c.cA / dt : 0.0;
    const double theta = v.theta;

    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j) nij(i, j) = N(i) * N(j);

    // Per-variable load and reaction matrix.
    for (int k = 0; k < nvar; ++k) {
      const double* tr = TR + 4 * k;
      double qx = 0.0;
      for (int j = 0; j < 4; ++j) qx += NN.v[j] * tr[j];
      double* qr = QR + 4 * k;
      for (int i = 0; i < 4; ++i) {
        qr[i] += ((NN.v[i] * theta) * qx) * wt;
        if (src.load) qr[i] += ((SQ[k] * src.q) * N.v[i]) * wt;
      }
      if constexpr (reaction_matrix) {
        const double* ql = QRL + 4 * k;
        double qxl = 0.0;
        for (int j = 0; j < 4; ++j) qxl += N.v[j] * ql[j];
        const double cr = (theta * qxl) * wt;
        double* qrx = QRX + 16 * k;
        for (int j = 0; j < 4; ++j)
          for (int i = 0; i < 4; ++i) qrx[i + 4 * j] += cr * nij.a[i][j];
      }
    }

    for (int i = 1; i <= 4; ++i) {
      for (int j = 1; j <= 4; ++j) {
        const double m = nij(i, j);
        out.QA(i, j) += c.cA * m;
        if constexpr (step_matrix) out.QAT(i, j) += cAT * m;
        // Takes w rather than wt, because wt / dt would cancel the tracked time.
        if constexpr (K == Form::Lagrangian) out.QAA(i, j) += (w / dt) * m;
        out.QB(i, j) +=
            ((c.dxx * g.DNX(i)) * g.DNX(j) + c.dxz * (g.DNX(i) * g.DNZ(j) + g.DNZ(i) * g.DNX(j))) +
            (c.dzz * g.DNZ(i)) * g.DNZ(j);
        out.QQ(i, j) += ((((src.cq * m) * src.q) * wt) * in.RHSTRQ) / rho;
        if constexpr (advection) {
          // For LGRN >= 0 the weighting functions multiply the gradient of N_j; for -1 the
          // derivative sits on the weighting function, as after integration by parts, hence the
          // minus sign. A value below -1 adds nothing.
          if (opt.LGRN >= 0)
            out.QV(i, j) += (c.ax * f.WSS(i)) * g.DNX(j) + (c.az * f.WTT(i)) * g.DNZ(j);
          else if (opt.LGRN == -1)
            out.QV(i, j) -= (c.ax * g.DWX(i) + c.az * g.DWZ(i)) * N(j);
        }
        out.QC(i, j) += c.cC * m;
        out.QE(i, j) -= (grho * wt) * m;
        out.QCCSD(i, j) += c.cS * m;
        out.QBTA(i, j) += c.cB * m;
      }
    }
  }

  // Lumping waits until all four points are summed. QB and QV keep their full rows: the gradients
  // of N_j sum to 0 over j, so a row sum would wipe out dispersion and the advective form.
  if (opt.ILUMP != 0) {
    row_sum_lump(out.QA);
    if constexpr (step_matrix) row_sum_lump(out.QAT);
    row_sum_lump(out.QC);
    row_sum_lump(out.QCCSD);
    row_sum_lump(out.QBTA);
    row_sum_lump(out.QQ);
    row_sum_lump(out.QE);
    if constexpr (reaction_matrix) {
      for (int k = 0; k < nvar; ++k) {
        double* qrx = QRX + 16 * k;
        for (int i = 0; i < 4; ++i) {
          // The sum is taken before the row is cleared: a row 1, 2, 3, 4 becomes 10 on the
          // diagonal and 0 elsewhere.
          double s = 0.0;
          for (int j = 0; j < 4; ++j) s += qrx[i + 4 * j];
          for (int j = 0; j < 4; ++j) qrx[i + 4 * j] = 0.0;
          qrx[i + 4 * i] = s;
        }
      }
    }
  }
}

}  // namespace

void Q4(const QuadOptions& opt, const SideWeights& wsd, const TransportElementInput& in, int NOCM,
        int NOKIV, const ElementVariables& var, const VariableTargets& to, TransportMatrices& out) {
  transport_element<Form::Reactive>(opt, wsd, in, 0.0, NOCM + NOKIV, "NOCM + NOKIV", var, to, out);
}

void Q4(const QuadOptions& opt, const SideWeights& wsd, const TransportElementInput& in, int NOCM,
        int NOKIV, ElementVariables& var, TransportMatrices& out) {
  Q4(opt, wsd, in, NOCM, NOKIV, var, transport_detail::own_targets(var), out);
}

void Q4_L(const QuadOptions& opt, const TransportElementInput& in, double DELT, int NOCM, int NOKIV,
          const ElementVariables& var, const VariableTargets& to,
          LagrangianTransportMatrices& out) {
  transport_element<Form::Lagrangian>(opt, SideWeights{}, in, DELT, NOCM + NOKIV, "NOCM + NOKIV",
                                      var, to, out);
}

void Q4_L(const QuadOptions& opt, const TransportElementInput& in, double DELT, int NOCM, int NOKIV,
          ElementVariables& var, LagrangianTransportMatrices& out) {
  Q4_L(opt, in, DELT, NOCM, NOKIV, var, transport_detail::own_targets(var), out);
}

void Q4R(const QuadOptions& opt, const SideWeights& wsd, const TransportElementInput& in, int NOEQR,
         ElementVariables& var, EquilibriumRateMatrices& out) {
  transport_element<Form::EquilibriumRate>(opt, wsd, in, 0.0, NOEQR, "NOEQR", var,
                                           transport_detail::own_targets(var), out);
}

void Q4_S(const QuadOptions& opt, const SideWeights& wsd, const TransportElementInput& in,
          const SorptionDecayInput& sd, SorbingTransportMatrices& out) {
  Mat4* const mats[] = {&out.QA,   &out.QB,    &out.QV,   &out.QC, &out.QCS,
                        &out.QCSL, &out.QCCSD, &out.QBTA, &out.QQ, &out.QE};
  // Everything below adds to the outputs, so what an earlier element left in them must go first.
  for (Mat4* m : mats) m->zero();
  out.QR.zero();

  const TransportMaterial mat{in.PORNE, in.ARCHIE, in.ALPHAP, in.BETAP};
  const SourceTerm src = element_source(in.SOSQ, opt.LGRN);

  PointFunctions f;
  PointGeometry g;
  for (int p = 1; p <= 4; ++p) {
    double s, t;
    quad_point(opt.IQUAD, p, s, t);
    DSHAPE(opt, wsd, f, s, t);
    NDERI(in.XQ, in.ZQ, f, g);
    const Vec4& N = f.N;
    const double w = point_factor(g.DETJ, opt.CYLIND, N, in.XQ);

    const TransportPointValues v = transport_detail::point_values(in, N, p, true, 4);
    const double C = interpolate(N, sd.TWKQ);
    const double Cp = interpolate(N, sd.TPKQ);
    const double rho = in.RHOG(p);
    const double grho = in.GRHOVG(p);
    const double theta = v.theta, theta_t = v.theta_t;

    // Isotherm at the previous iterate, never at the unknown itself.
    const double S = RKDF1(C, sd.RKDQ(1), sd.SBPQ(1), opt.IOPSRB);
    const double Tp = RKDF2(Cp, sd.RKDQ(2), sd.SBPQ(2), opt.IOPSRB);
    const double R = RKDDF(C, sd.RKDQ(1), sd.SBPQ(1), opt.IOPSRB);

    // The loss of the sorbed phase acts through the part of R above 1: RATQ(2) = 0.1 and R = 3
    // give mu = 0.2, and R = 1 gives none.
    const double mu = sd.RATQ(2) * (R - 1.0);
    const TransportCoefficients c = transport_coefficients(v, mat, w);

    const DecayTerms d = decay_terms(opt.IOPSFM, sd.DCYQ(1), sd.DCYQ(2), sd.RATQ(2),
                                     in.ALPHAP * v.cns, theta, theta_t, R, Tp, Cp);
    const double lambda = d.lambda;
    const double L = sorption_load(opt.IOPSRB, theta, d, R, C, S);

    // R scales the mass, moisture-rate and consolidation coefficients formed here, while cC and cB
    // are taken from c without it.
    const double cA = (R * theta) * w;
    const double cCS = (R * theta_t) * w;
    // The loss rates add up before scaling: lambda = 0.1, RATQ(1) = 0.05 and mu = 0.2 give 0.35
    // theta w.
    const double cL = (((lambda + sd.RATQ(1)) + mu) * theta) * w;
    const double cS = (((R * in.ALPHAP) * v.cns) * theta) * w;
    // Without a source (q = 0) every term of QQ is a zero or NaN, so QQ is
    // +0 or NaN throughout and a zero term leaves it as it is: the term's
    // division is skipped where it is known to be a zero (finite factors,
    // rho neither 0 nor NaN).
    const bool zero_source = src.q == 0.0 && std::isfinite(w) && std::isfinite(in.RHSTRQ) &&
                             rho != 0.0 && !std::isnan(rho);

    // The point's values in locals: the stores to the element matrices
    // would otherwise have them read again for every entry (the same values:
    // the matrices are the caller's, these the point's).
    const double dxx = c.dxx, dxz = c.dxz, dzz = c.dzz, ax = c.ax, az = c.az, cC = c.cC, cB = c.cB,
                 cq = src.cq, q = src.q, rhs = in.RHSTRQ, ge = grho * w;
    const int LGRN = opt.LGRN;
    for (int i = 1; i <= 4; ++i) {
      const double Ni = N(i), DNXi = g.DNX(i), DNZi = g.DNZ(i);
      const double WSSi = f.WSS(i), WTTi = f.WTT(i), DWXi = g.DWX(i), DWZi = g.DWZ(i);
      if (src.load) out.QR(i) += ((sd.SQ * q) * Ni) * w;
      for (int j = 1; j <= 4; ++j) {
        const double Nj = N(j), DNXj = g.DNX(j), DNZj = g.DNZ(j);
        const double m = Ni * Nj;
        out.QA(i, j) += cA * m;
        out.QB(i, j) +=
            ((dxx * DNXi) * DNXj + dxz * (DNXi * DNZj + DNZi * DNXj)) + (dzz * DNZi) * DNZj;
        // The skip needs cq m finite as well: 0 times an infinity or NaN is NaN, and that has to
        // reach QQ.
        if (!zero_source || !std::isfinite(cq * m))
          out.QQ(i, j) += ((((cq * m) * q) * w) * rhs) / rho;
        // N_j multiplies each product here but the whole sum in transport_element, so the two
        // conservative forms can differ in the last bits.
        if (LGRN >= 0)
          out.QV(i, j) += (ax * WSSi) * DNXj + (az * WTTi) * DNZj;
        else if (LGRN == -1)
          out.QV(i, j) -= (ax * DWXi) * Nj + (az * DWZi) * Nj;
        out.QC(i, j) += cC * m;
        out.QCS(i, j) += cCS * m;
        out.QCSL(i, j) += cL * m;
        out.QE(i, j) -= ge * m;
        out.QCCSD(i, j) += cS * m;
        out.QBTA(i, j) += cB * m;
      }
      // Added once per node, outside the j loop, so that it is not counted four times; it uses N
      // whatever ILUMP is.
      out.QR(i) += (Ni * w) * L;
    }
  }

  if (opt.ILUMP != 0) {
    for (Mat4* m : {&out.QA, &out.QBTA, &out.QC, &out.QCS, &out.QCSL, &out.QCCSD, &out.QQ, &out.QE})
      row_sum_lump(*m);
  }
}

}  // namespace qwm
