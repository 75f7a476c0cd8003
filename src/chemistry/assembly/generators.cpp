// Generators of one transported variable's global system from the
// node-neighbour set: one row builder serves the iteratively coupled, split
// and non-reactive forms (time factors, clearing, row form, a term set per
// form, placement by storage form); the reaction-extent balance and the
// Lagrangian old-time nodal terms apply the set to known values.
#include "chemistry/assembly/assembly.hpp"
#include "core/node_matrix.hpp"
#include "solvers/selection.hpp"

namespace qwm {

namespace {

enum class RowForm { coupled, split, non_reactive };

struct TimeFactors {
  double f, w1, w0, wv1, wv0;
};

TimeFactors time_factors(int KSS, double DELT, double W, double WV) {
  if (KSS > 0) return {1.0 / DELT, W, 1.0 - W, WV, 1.0 - WV};
  return {0.0, 1.0, 0.0, 1.0, 0.0};
}

template <RowForm F>
void generate(const RowSettings& s, const RowMatrices& a, const TransportColumns& c, int KSS,
              double W, double WV, const IArr1& INFVBC, RowSystem& out) {
  const TimeFactors t = time_factors(KSS, s.DELT, W, WV);
  const double f = t.f, w1 = t.w1, w0 = t.w0, wv1 = t.wv1, wv0 = t.wv0;
  if (KSS <= 0)
    for (int I = 1; I <= s.NNP; ++I) out.DTI(I) = 0.0;

  const bool band = storage_for(Process::transport, s.IPNTS, 0) != StorageForm::node_neighbour;
  const NodeRows C = node_rows(out.CMATRX, s.NJBD);
  // Node-neighbour rows are written slot by slot below (each slot once);
  // band rows are cleared first.
  for (int I = 1; I <= s.NNP; ++I) {
    out.RVCTR(I) = c.RLD(I);
    if (band)
      for (int k = 1; k <= s.IBAND; ++k) out.CMATRX(I, k) = 0.0;
  }

  const bool tracked = F != RowForm::non_reactive && s.LGRN == 1 && KSS == 1;
  const bool inflow_rule = s.LGRN == 1 && s.ILEBF == 1 && KSS == 1;
  for (int I = 1; I <= s.NNP; ++I) {
    double m = out.DTI(I);
    double u = (s.LGRN <= 0 || KSS == 0) ? 1.0 : 0.0;
    bool lagrangian = tracked;
    const bool switched = inflow_rule && a.IB(I) != 0 && a.IB(I) != 5 && INFVBC(I) == 1;
    if (switched) {
      lagrangian = false;
      m = f;
      u = 1.0;
    }
    // The right side summed in a register (the row's stores cannot alias it).
    double r = out.RVCTR(I);
    for (int k = 1; k <= s.NJBD; ++k) {
      const int L = a.LRN(k, I);
      if (L < 1) {
        if (!band) C(I, k) = 0.0;
        continue;
      }
      const double y = switched ? c.COLD(L) : c.CSTAR(L);
      const double MM = a.MMTRX(k, I), DM = a.DMTRX(k, I), SM = a.SMTRX(k, I),
                   VM = a.VMTRX(k, I);
      double coef;
      if (lagrangian) {
        const double MT = a.MMTRXT(k, I);
        r += MT * y;
        if constexpr (F == RowForm::coupled) {
          const double old = c.SOLD(L) + c.POLD(L), sp = c.S(L) + c.P(L);
          r += (f * MM) * old;
          r -= (w0 * a.AMTRX(k, I)) * c.RLGRNR(L, 2);
          r += (w1 * SM + (u * wv1) * VM) * sp;
          r += (MT - f * MM) * sp;
        } else {
          r -= (w0 * a.AMTRX(k, I)) * c.RLGRNR(L, 2);
        }
        coef = (((MT + w1 * DM) + w1 * SM) + (wv1 * u) * VM);
      } else {
        if constexpr (F == RowForm::split) {
          r += MM * (m * y);
          r -= (w0 * DM) * c.COLD(L);
          r -= (w0 * SM + (wv0 * u) * VM) * y;
        } else {
          const double old = c.SOLD(L) + c.POLD(L), sp = c.S(L) + c.P(L);
          r += MM * (m * y + f * old);
          r -= (w0 * DM) * c.TP(L);
          r -= (w0 * SM + (wv0 * u) * VM) * y;
          r += (w1 * SM + (u * wv1) * VM) * sp;
          r += ((m - f) * MM) * sp;
        }
        coef = (((m * MM + w1 * DM) + w1 * SM) + (wv1 * u) * VM);
      }
      if constexpr (F != RowForm::split) coef += c.RMTRX(k, I);
      if (band)
        out.CMATRX(I, L - I + s.IHBP) += coef;
      else
        C(I, k) = 0.0 + coef;  // as added to a cleared slot
    }
    out.RVCTR(I) = r;
  }
}

}  // namespace

void EQNGEN_F(const RowSettings& s, const RowMatrices& a, const TransportColumns& c, int KSS,
              double W, double WV, const IArr1& INFVBC, RowSystem& out) {
  generate<RowForm::coupled>(s, a, c, KSS, W, WV, INFVBC, out);
}

void EQNGEN_P(const RowSettings& s, const RowMatrices& a, const TransportColumns& c, int KSS,
              double W, double WV, const IArr1& INFVBC, RowSystem& out) {
  generate<RowForm::split>(s, a, c, KSS, W, WV, INFVBC, out);
}

void EQNGEN_S(const RowSettings& s, const RowMatrices& a, const TransportColumns& c, int KSS,
              double W, double WV, const IArr1& INFVBC, RowSystem& out) {
  generate<RowForm::non_reactive>(s, a, c, KSS, W, WV, INFVBC, out);
}

void EQNGEN_R(const RowSettings& s, const RowMatrices& a, View1<const double> RLD,
              const RArr1& CEQ, const RArr1& CEQP, const RArr1& CEQA, const RArr1& CEQAP,
              RArr1& RVCTR) {
  const double g = 1.0 / s.DELT;
  for (int I = 1; I <= s.NNP; ++I) RVCTR(I) = RLD(I);
  for (int I = 1; I <= s.NNP; ++I)
    for (int k = 1; k <= s.NJBD; ++k) {
      const int L = a.LRN(k, I);
      if (L < 1) continue;
      RVCTR(I) += (a.MMTRX(k, I) * g) * (CEQ(L) - CEQP(L));
      RVCTR(I) += (a.DMTRX(k, I) * 0.5) * (CEQ(L) + CEQP(L));
      RVCTR(I) += ((a.SMTRX(k, I) + a.VMTRX(k, I)) * 0.5) * (CEQA(L) + CEQAP(L));
    }
}

void EQNGEN_R_AXIS(const RowSettings& s, const IArr2& LRN, const AxisRows& axis, int l,
                   const RArr1& CEQ, const RArr1& CEQP, const RArr1& CEQA, const RArr1& CEQAP,
                   RArr1& RVCTR) {
  const double g = 1.0 / s.DELT;
  for (std::size_t j = 1; j <= axis.nodes.size(); ++j) {
    const int I = axis.nodes[j - 1];
    const int c = static_cast<int>(j);
    double r = axis.RLD(c, l);
    for (int k = 1; k <= s.NJBD; ++k) {
      const int L = LRN(k, I);
      if (L < 1) continue;
      r += (axis.MMTRX(k, c) * g) * (CEQ(L) - CEQP(L));
      r += (axis.DMTRX(k, c) * 0.5) * (CEQ(L) + CEQP(L));
      r += ((axis.SMTRX(k, c) + axis.VMTRX(k, c)) * 0.5) * (CEQA(L) + CEQAP(L));
    }
    RVCTR(I) = r;
  }
}

namespace {

// The old-time values of node I from a row of the Lagrangian set: column
// `col` of the matrices MM, MMT, DM, SM (slots 1 .. NJBD against LRN(., I)).
void old_time_node(bool split, const RowSettings& s, const IArr2& LRN, int I, const RArr2& MM,
                   const RArr2& MMT, const RArr2& DM, const RArr2& SM, int col,
                   const TransportColumns& c, View1<const double> DTI, const RArr1& AUNIT,
                   View2<double> RLGRNP) {
  const double g = split ? 0.0 : 1.0 / s.DELT;
  // The load enters the tracked rows once, in full, from the current
  // assembly; column 2 holds only the old-time operator terms.
  double c1 = 0.0, c2 = 0.0;
  for (int k = 1; k <= s.NJBD; ++k) {
    const int n = LRN(k, I);
    if (n <= 0) continue;
    if (split) {
      c1 += (MM(k, col) * DTI(I)) * c.COLD(n);
      c2 += (DM(k, col) + SM(k, col)) * c.COLD(n);
    } else {
      // The old-time operator pair is left out of column 1 (weight 0):
      // nothing reads column 1 after the interpolation.
      c1 += MMT(k, col) * c.COLD(n) + (g * MM(k, col)) * (c.SOLD(n) + c.POLD(n));
      c2 += DM(k, col) * c.TP(n) + SM(k, col) * c.COLD(n);
    }
  }
  RLGRNP(I, 1) = c1 / AUNIT(I);
  RLGRNP(I, 2) = c2 / AUNIT(I);
}

}  // namespace

void EQNGENL(bool split, const RowSettings& s, const RowMatrices& a, const TransportColumns& c,
             View1<const double> DTI, const RArr1& AUNIT, View2<double> RLGRNP,
             const AxisRows& axis) {
  for (int I = 1; I <= s.NNP; ++I)
    old_time_node(split, s, a.LRN, I, a.MMTRX, a.MMTRXT, a.DMTRX, a.SMTRX, I, c, DTI, AUNIT,
                  RLGRNP);
  for (std::size_t j = 1; j <= axis.nodes.size(); ++j)
    old_time_node(split, s, a.LRN, axis.nodes[j - 1], axis.MMTRX, axis.MMTRXT, axis.DMTRX,
                  axis.SMTRX, static_cast<int>(j), c, DTI, AUNIT, RLGRNP);
}

}  // namespace qwm
