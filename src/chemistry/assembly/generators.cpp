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

// Row I of a (slots, nodes) matrix of which the first `used` slots are
// read: raw storage, the subscripts checked once here in checked builds.
template <class A>
auto matrix_row(const A& a, int I, int used) {
  bounds_check(2, I, a.extent(2));
  if (used > 0) bounds_check(1, used, a.extent(1));
  return a.data() + static_cast<std::int64_t>(I - 1) * a.extent(1);
}

// What the slots of one row read: the slot rows of the matrices, the row's
// own factors and the load it starts from.
struct Row {
  int I = 0;
  const int* LRN = nullptr;
  const double *MM = nullptr, *MT = nullptr, *DM = nullptr, *SM = nullptr, *VM = nullptr,
               *AM = nullptr, *RM = nullptr;
  double* C = nullptr;  // node-neighbour row, slots 1 .. NJBD
  View1<const double> y;
  double m = 0.0, mf = 0.0, wv0u = 0.0, wv1u = 0.0, r = 0.0;
};

// The columns a slot gathers, held locally so that the row's stores cannot
// be taken to change them.
struct Gathered {
  View1<const double> COLD, P, POLD, S, SOLD, TP, R2;
};

// Slot k (0-based) of row w.  The terms are added to the right side in the
// order of the row equations; `band` adds the coefficient into the band row
// (column-major CMATRX, leading extent ldb).
template <RowForm F, bool Lagrangian, bool Band>
inline double slot(const Row& w, double r, int k, const Gathered& g, const TimeFactors& t,
                   double* band_row, std::int64_t ldb, std::int64_t nband, int IHBP) {
  const int L = w.LRN[k];
  if (L < 1) {
    if constexpr (!Band) w.C[k] = 0.0;
    return r;
  }
  const double y = w.y(L);
  const double MM = w.MM[k], DM = w.DM[k], SM = w.SM[k], VM = w.VM[k];
  double coef;
  if constexpr (Lagrangian) {
    const double MT = w.MT[k];
    r += MT * y;
    if constexpr (F == RowForm::coupled) {
      const double old = g.SOLD(L) + g.POLD(L), sp = g.S(L) + g.P(L);
      r += (t.f * MM) * old;
      r -= (t.w0 * w.AM[k]) * g.R2(L);
      r += (t.w1 * SM + w.wv1u * VM) * sp;
      r += (MT - t.f * MM) * sp;
    } else {
      r -= (t.w0 * w.AM[k]) * g.R2(L);
    }
    coef = (((MT + t.w1 * DM) + t.w1 * SM) + w.wv1u * VM);
  } else {
    if constexpr (F == RowForm::split) {
      r += MM * (w.m * y);
      r -= (t.w0 * DM) * g.COLD(L);
      r -= (t.w0 * SM + w.wv0u * VM) * y;
    } else {
      const double old = g.SOLD(L) + g.POLD(L), sp = g.S(L) + g.P(L);
      r += MM * (w.m * y + t.f * old);
      r -= (t.w0 * DM) * g.TP(L);
      r -= (t.w0 * SM + w.wv0u * VM) * y;
      r += (t.w1 * SM + w.wv1u * VM) * sp;
      r += (w.mf * MM) * sp;
    }
    coef = (((w.m * MM + t.w1 * DM) + t.w1 * SM) + w.wv1u * VM);
  }
  if constexpr (F != RowForm::split) coef += w.RM[k];
  if constexpr (Band) {
    const std::int64_t j = L - w.I + IHBP;
    bounds_check(2, j, nband);
    band_row[(j - 1) * ldb] += coef;
  } else {
    w.C[k] = 0.0 + coef;  // as added to a cleared slot
  }
  return r;
}

// The right side of row w, its slots in order.  Everything the slots read is
// held in the row's own copy, so the stores into the row cannot be taken to
// change it.
template <RowForm F, bool Lagrangian, bool Band>
double row(const Row w, const Gathered g, const TimeFactors t, double* band_row, int NJBD,
           std::int64_t ldb, std::int64_t nband, int IHBP) {
  double r = w.r;
  for (int k = 0; k < NJBD; ++k)
    r = slot<F, Lagrangian, Band>(w, r, k, g, t, band_row, ldb, nband, IHBP);
  return r;
}

template <RowForm F>
void generate(const RowSettings& s, const RowMatrices& a, const TransportColumns& c, int KSS,
              double W, double WV, const IArr1& INFVBC, RowSystem& out) {
  const TimeFactors t = time_factors(KSS, s.DELT, W, WV);
  const bool band = storage_for(Process::transport, s.IPNTS, 0) != StorageForm::node_neighbour;
  const bool tracked = F != RowForm::non_reactive && s.LGRN == 1 && KSS == 1;
  const bool inflow_rule = s.LGRN == 1 && s.ILEBF == 1 && KSS == 1;
  const int NJBD = s.NJBD;

  const Gathered g{c.COLD, c.P, c.POLD, c.S, c.SOLD, c.TP,
                   tracked ? c.RLGRNR.column(2) : View1<const double>()};
  const View1<const double> CSTAR = c.CSTAR, COLD = c.COLD, RLD = c.RLD;
  const View1<double> DTI = out.DTI;
  RArr1& RVCTR = out.RVCTR;
  const NodeRows C = node_rows(out.CMATRX, NJBD);
  double* const band0 = out.CMATRX.data();
  const std::int64_t ldb = out.CMATRX.extent(1), nband = out.CMATRX.extent(2);

  for (int I = 1; I <= s.NNP; ++I) {
    Row w;
    double m = 0.0;
    if (KSS <= 0)
      DTI(I) = 0.0;
    else
      m = DTI(I);
    double u = (s.LGRN <= 0 || KSS == 0) ? 1.0 : 0.0;
    bool lagrangian = tracked;
    const bool switched = inflow_rule && a.IB(I) != 0 && a.IB(I) != 5 && INFVBC(I) == 1;
    if (switched) {
      lagrangian = false;
      m = t.f;
      u = 1.0;
    }
    w.I = I;
    w.LRN = matrix_row(a.LRN, I, NJBD);
    w.MM = matrix_row(a.MMTRX, I, NJBD);
    w.DM = matrix_row(a.DMTRX, I, NJBD);
    w.SM = matrix_row(a.SMTRX, I, NJBD);
    w.VM = matrix_row(a.VMTRX, I, NJBD);
    if (lagrangian) {
      w.MT = matrix_row(a.MMTRXT, I, NJBD);
      w.AM = matrix_row(a.AMTRX, I, NJBD);
    }
    if (F != RowForm::split) w.RM = matrix_row(c.RMTRX, I, NJBD);
    // Node-neighbour rows are written slot by slot (each slot once); a band
    // row is cleared first (only row I is added into below).
    double* const band_row = band ? band0 + (I - 1) : nullptr;
    if (band) {
      bounds_check(1, I, ldb);
      for (int k = 1; k <= s.IBAND; ++k) out.CMATRX(I, k) = 0.0;
    } else {
      w.C = C.row(I, NJBD);
    }
    w.y = switched ? COLD : CSTAR;
    w.m = m;
    w.mf = m - t.f;
    w.wv0u = t.wv0 * u;
    w.wv1u = t.wv1 * u;
    w.r = RLD(I);
    double r;
    if (lagrangian)
      r = band ? row<F, true, true>(w, g, t, band_row, NJBD, ldb, nband, s.IHBP)
               : row<F, true, false>(w, g, t, band_row, NJBD, ldb, nband, s.IHBP);
    else
      r = band ? row<F, false, true>(w, g, t, band_row, NJBD, ldb, nband, s.IHBP)
               : row<F, false, false>(w, g, t, band_row, NJBD, ldb, nband, s.IHBP);
    RVCTR(I) = r;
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
