// Generators of one transported variable's global system from the
// node-neighbour set: one row builder serves the iteratively coupled, split
// and non-reactive forms (time factors, clearing, row form, a term set per
// form, placement by storage form); the reaction-extent balance and the
// Lagrangian old-time nodal terms apply the set to known values.
#include "chemistry/assembly/assembly.hpp"
#include "core/lanes.hpp"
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

// Eulerian rows of the coupled and non-reactive forms in node-neighbour
// storage, taken in groups of N consecutive rows on vectors of N reals (lane
// i is row I + i): the node values a slot gathers are laid out once per call,
// four per node (c*, f (SOLD + POLD), S + P, TP), so that a slot reads one
// record; each lane does the operations of its row on the same operands in
// the same order (coefficient and right-side terms of slot k, then the
// terms added in order), and an empty slot adds -0 or subtracts +0, which
// leaves every right side as it was, and holds the coefficient 0.  One call
// takes a run of consecutive groups, so that the constants are set once.
//
// Changing a term: change it in row() (slot()) above and in the lane body
// below alike, with the same operands in the same order (a reordered sum or
// a fused product changes the last bit), then run the test
// "RowsFormedInGroupsGiveTheBitsOfTheRowByRowPath", which compares the two
// paths bit for bit.  A change that is meant to alter results is then
// re-pinned: regenerate the end-to-end cases it moves with scripts/bless-case
// and review every changed line.
template <int N>
using Lanes = lanes::Reals<N>;
template <int N>
using Masks = lanes::Masks<N>;
using lanes::keep_or;
using lanes::splat;

struct EulerianFactors {
  double f, w0, w1, wv0u, wv1u;
};

// A run of `groups` groups of N consecutive rows from row I: slot 1 of row I
// of each matrix (all with the row stride lda), the coefficient rows (stride
// ldc), the records (node L at q + 4 (L - 1)), and entry I of DTI (cleared
// where `steady`, else the rows' m), of the loads and of the right sides.
struct RowGroups {
  const int* LRN;
  const double *MM, *DM, *SM, *VM, *RM;
  std::int64_t lda;
  double* C;
  std::int64_t ldc;
  const double* q;
  int NNP, NJBD, groups;
  bool steady;
  double* DTI;
  const double* load;
  double* r;
};

// Slot k of the group's N rows (row stride lda).
template <int N>
[[gnu::always_inline]] inline void across(Lanes<N>& v, const double* __restrict x, std::int64_t lda,
                                          int k) {
  if constexpr (N == 4)
    v = Lanes<N>{x[k], x[lda + k], x[2 * lda + k], x[3 * lda + k]};
  else
    v = Lanes<N>{x[k], x[lda + k]};
}

template <int N>
[[gnu::always_inline]] inline void row_groups(const RowGroups& run, const EulerianFactors& e) {
  using V = Lanes<N>;
  using K = Masks<N>;
  const std::int64_t lda = run.lda, ldc = run.ldc;
  const int NJBD = run.NJBD;
  V W0, W1, WV0, WV1, Z, mz;
  splat<N>(W0, e.w0);
  splat<N>(W1, e.w1);
  splat<N>(WV0, e.wv0u);
  splat<N>(WV1, e.wv1u);
  splat<N>(Z, 0.0);
  splat<N>(mz, -0.0);
  const K minus_zero = reinterpret_cast<K>(mz), none = K{};
  const double* __restrict q = run.q;
  for (int group = 0; group < run.groups; ++group) {
    const std::int64_t first = static_cast<std::int64_t>(group) * N;
    V M, MF, R;
    for (int i = 0; i < N; ++i) {
      double& dti = run.DTI[first + i];
      if (run.steady) dti = 0.0;
      const double m = run.steady ? 0.0 : dti;
      M[i] = m;
      MF[i] = m - e.f;
      R[i] = run.load[first + i];
    }
    const int* __restrict LRN = run.LRN + first * lda;
    const double* __restrict MM = run.MM + first * lda;
    const double* __restrict DM = run.DM + first * lda;
    const double* __restrict SM = run.SM + first * lda;
    const double* __restrict VM = run.VM + first * lda;
    const double* __restrict RM = run.RM + first * lda;
    double* __restrict C = run.C + first * ldc;
    for (int k = 0; k < NJBD; ++k) {
      // Each lane's record (node 1's for an empty slot, L < 1); the entries
      // less one, or-ed together, are negative where any slot is empty.
      const double* n[N];
      std::int64_t signs = 0;
      for (int i = 0; i < N; ++i) {
        const std::int64_t L = LRN[i * lda + k] - std::int64_t{1};
        signs |= L;
        if (L >= 0) bounds_check(1, L + 1, run.NNP);
        n[i] = q + 4 * (L < 0 ? 0 : L);
      }
      const bool full = signs >= 0;
      V mm, dm, sm, vm, rm;
      across<N>(mm, MM, lda, k);
      across<N>(dm, DM, lda, k);
      across<N>(sm, SM, lda, k);
      across<N>(vm, VM, lda, k);
      across<N>(rm, RM, lda, k);
      V y, fo, sp, tp;
      if constexpr (N == 4) {
        V r0, r1, r2, r3;
        lanes::load<N>(r0, n[0]);
        lanes::load<N>(r1, n[1]);
        lanes::load<N>(r2, n[2]);
        lanes::load<N>(r3, n[3]);
        const V a = __builtin_shufflevector(r0, r1, 0, 4, 2, 6),
                b = __builtin_shufflevector(r0, r1, 1, 5, 3, 7),
                c = __builtin_shufflevector(r2, r3, 0, 4, 2, 6),
                d = __builtin_shufflevector(r2, r3, 1, 5, 3, 7);
        y = __builtin_shufflevector(a, c, 0, 1, 4, 5);
        sp = __builtin_shufflevector(a, c, 2, 3, 6, 7);
        fo = __builtin_shufflevector(b, d, 0, 1, 4, 5);
        tp = __builtin_shufflevector(b, d, 2, 3, 6, 7);
      } else {
        static_assert(N == 2);
        V a0, b0, a1, b1;
        lanes::load<N>(a0, n[0]);
        lanes::load<N>(b0, n[0] + 2);
        lanes::load<N>(a1, n[1]);
        lanes::load<N>(b1, n[1] + 2);
        y = __builtin_shufflevector(a0, a1, 0, 2);
        fo = __builtin_shufflevector(a0, a1, 1, 3);
        sp = __builtin_shufflevector(b0, b1, 0, 2);
        tp = __builtin_shufflevector(b0, b1, 1, 3);
      }
      const V w1s = W1 * sm, wv1v = WV1 * vm;
      V t1 = mm * (M * y + fo);
      V t2 = (W0 * dm) * tp;
      V t3 = (W0 * sm + WV0 * vm) * y;
      V t4 = (w1s + wv1v) * sp;
      V t5 = (MF * mm) * sp;
      V coef = Z + ((((M * mm + W1 * dm) + w1s) + wv1v) + rm);
      if (!full) {
        K keep;
        for (int i = 0; i < N; ++i) keep[i] = LRN[i * lda + k] >= 1 ? -1 : 0;
        keep_or<N>(t1, keep, minus_zero);
        keep_or<N>(t2, keep, none);
        keep_or<N>(t3, keep, none);
        keep_or<N>(t4, keep, minus_zero);
        keep_or<N>(t5, keep, minus_zero);
        keep_or<N>(coef, keep, none);  // an empty slot holds 0
      }
      for (int i = 0; i < N; ++i) C[i * ldc + k] = coef[i];
      R += t1;
      R -= t2;
      R -= t3;
      R += t4;
      R += t5;
    }
    for (int i = 0; i < N; ++i) run.r[first + i] = R[i];
  }
}

// The records of nodes 1 .. NNP: c*, f (SOLD + POLD), S + P, TP; N nodes at
// a time (the columns read as vectors, the records written as vectors).
struct NodeColumns {
  const double *CSTAR, *SOLD, *POLD, *S, *P, *TP;
};

template <int N>
[[gnu::always_inline]] inline void gather_records(const NodeColumns& c, double f, int NNP,
                                                  double* __restrict q) {
  using V = Lanes<N>;
  V F;
  splat<N>(F, f);
  int L = 0;  // 0-based
  for (; L + N <= NNP; L += N) {
    V y, sold, pold, s, p, tp;
    lanes::load<N>(y, c.CSTAR + L);
    lanes::load<N>(sold, c.SOLD + L);
    lanes::load<N>(pold, c.POLD + L);
    lanes::load<N>(s, c.S + L);
    lanes::load<N>(p, c.P + L);
    lanes::load<N>(tp, c.TP + L);
    const V fo = F * (sold + pold), sp = s + p;
    double* const o = q + 4 * static_cast<std::int64_t>(L);
    if constexpr (N == 4) {
      const V a = __builtin_shufflevector(y, fo, 0, 4, 2, 6),
              b = __builtin_shufflevector(y, fo, 1, 5, 3, 7),
              c2 = __builtin_shufflevector(sp, tp, 0, 4, 2, 6),
              d = __builtin_shufflevector(sp, tp, 1, 5, 3, 7);
      const V r0 = __builtin_shufflevector(a, c2, 0, 1, 4, 5),
              r1 = __builtin_shufflevector(b, d, 0, 1, 4, 5),
              r2 = __builtin_shufflevector(a, c2, 2, 3, 6, 7),
              r3 = __builtin_shufflevector(b, d, 2, 3, 6, 7);
      lanes::store<N>(o, r0);
      lanes::store<N>(o + 4, r1);
      lanes::store<N>(o + 8, r2);
      lanes::store<N>(o + 12, r3);
    } else {
      const V a0 = __builtin_shufflevector(y, fo, 0, 2), b0 = __builtin_shufflevector(sp, tp, 0, 2),
              a1 = __builtin_shufflevector(y, fo, 1, 3), b1 = __builtin_shufflevector(sp, tp, 1, 3);
      lanes::store<N>(o, a0);
      lanes::store<N>(o + 2, b0);
      lanes::store<N>(o + 4, a1);
      lanes::store<N>(o + 6, b1);
    }
  }
  for (; L < NNP; ++L) {
    double* const o = q + 4 * static_cast<std::int64_t>(L);
    o[0] = c.CSTAR[L];
    o[1] = f * (c.SOLD[L] + c.POLD[L]);
    o[2] = c.S[L] + c.P[L];
    o[3] = c.TP[L];
  }
}

void row_groups_2(const RowGroups& run, const EulerianFactors& e) { row_groups<2>(run, e); }
void gather_records_2(const NodeColumns& c, double f, int NNP, double* q) {
  gather_records<2>(c, f, NNP, q);
}

#ifdef QWM_LANES_4
[[gnu::target("avx2")]] void row_groups_4(const RowGroups& run, const EulerianFactors& e) {
  row_groups<4>(run, e);
}
[[gnu::target("avx2")]] void gather_records_4(const NodeColumns& c, double f, int NNP, double* q) {
  gather_records<4>(c, f, NNP, q);
}
#endif

// The group width: 4 where the processor runs the four-lane clones, 2
// otherwise or where 2 is asked for (RowSystem::lanes).
int group_width(int asked) { return asked != 2 && lanes::four_lanes() ? 4 : 2; }

template <RowForm F>
void generate(const RowSettings& s, const RowMatrices& a, const TransportColumns& c, int KSS,
              double W, double WV, const IArr1& INFVBC, RowSystem& out) {
  const TimeFactors t = time_factors(KSS, s.DELT, W, WV);
  const bool band = storage_for(Process::transport, s.IPNTS, 0) != StorageForm::node_neighbour;
  const bool tracked = F != RowForm::non_reactive && s.LGRN == 1 && KSS == 1;
  const bool inflow_rule = s.LGRN == 1 && s.ILEBF == 1 && KSS == 1;
  const int NJBD = s.NJBD;

  const Gathered g{
      c.COLD, c.P, c.POLD, c.S, c.SOLD, c.TP, tracked ? c.RLGRNR.column(2) : View1<const double>()};
  const View1<const double> CSTAR = c.CSTAR, COLD = c.COLD, RLD = c.RLD;
  const View1<double> DTI = out.DTI;
  RArr1& RVCTR = out.RVCTR;
  const NodeRows C = node_rows(out.CMATRX, NJBD);
  double* const band0 = out.CMATRX.data();
  const std::int64_t ldb = out.CMATRX.extent(1), nband = out.CMATRX.extent(2);

  const double u_call = (s.LGRN <= 0 || KSS == 0) ? 1.0 : 0.0;

  // One row by the general slot loop.
  const auto one_row = [&](int I) {
    Row w;
    double m = 0.0;
    if (KSS <= 0)
      DTI(I) = 0.0;
    else
      m = DTI(I);
    double u = u_call;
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
  };

  // Eulerian node-neighbour rows in groups (see row_groups) where the call
  // gives the work storage and the six matrices share one row stride.
  const std::int64_t lda = a.LRN.extent(1);
  const bool grouped = F != RowForm::split && !band && !tracked && out.node_terms != nullptr &&
                       out.node_terms->extent(1) >= 4 * static_cast<std::int64_t>(s.NNP) &&
                       a.MMTRX.extent(1) == lda && a.DMTRX.extent(1) == lda &&
                       a.SMTRX.extent(1) == lda && a.VMTRX.extent(1) == lda &&
                       c.RMTRX.extent(1) == lda && NJBD >= 1 && NJBD <= lda;
  int I = 1;
  if (grouped) {
    double* const records = out.node_terms->data();
    const EulerianFactors e{t.f, t.w0, t.w1, t.wv0 * u_call, t.wv1 * u_call};
    const int N = group_width(out.lanes);
    for (const View1<const double>* x : {&CSTAR, &g.SOLD, &g.POLD, &g.S, &g.P, &g.TP})
      bounds_check(1, s.NNP, x->extent());
    const NodeColumns nc{CSTAR.data(), g.SOLD.data(), g.POLD.data(),
                         g.S.data(),   g.P.data(),    g.TP.data()};
#ifdef QWM_LANES_4
    if (N == 4)
      gather_records_4(nc, t.f, s.NNP, records);
    else
#endif
      gather_records_2(nc, t.f, s.NNP, records);
    // Rows first .. last - 1 (whole groups) in one run; the rows' bounds are
    // checked at both ends of it (checked builds).
    const auto run_of = [&](int first, int last) {
      if (last <= first) return;
      for (const int J : {first, last - 1}) {
        for (const RArr2* x : {&a.MMTRX, &a.DMTRX, &a.SMTRX, &a.VMTRX}) matrix_row(*x, J, NJBD);
        matrix_row(c.RMTRX, J, NJBD);
        matrix_row(a.LRN, J, NJBD);
        C.row(J, NJBD);
        RLD(J);
        DTI(J);
        RVCTR(J);
      }
      const RowGroups run{matrix_row(a.LRN, first, NJBD),
                          matrix_row(a.MMTRX, first, NJBD),
                          matrix_row(a.DMTRX, first, NJBD),
                          matrix_row(a.SMTRX, first, NJBD),
                          matrix_row(a.VMTRX, first, NJBD),
                          matrix_row(c.RMTRX, first, NJBD),
                          lda,
                          C.row(first, NJBD),
                          C.slots(),
                          records,
                          s.NNP,
                          NJBD,
                          (last - first) / N,
                          KSS <= 0,
                          &DTI(first),
                          &RLD(first),
                          &RVCTR(first)};
#ifdef QWM_LANES_4
      if (N == 4)
        row_groups_4(run, e);
      else
#endif
        row_groups_2(run, e);
    };
    int first = I;
    for (; I + N - 1 <= s.NNP; I += N) {
      bool plain = true;
      for (int i = 0; i < N && plain; ++i)
        plain = !(inflow_rule && a.IB(I + i) != 0 && a.IB(I + i) != 5 && INFVBC(I + i) == 1);
      if (!plain) {  // a switched inflow row: the group row by row
        run_of(first, I);
        for (int i = 0; i < N; ++i) one_row(I + i);
        first = I + N;
      }
    }
    run_of(first, I);
  }
  for (; I <= s.NNP; ++I) one_row(I);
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

void EQNGEN_R(const RowSettings& s, const RowMatrices& a, View1<const double> RLD, const RArr1& CEQ,
              const RArr1& CEQP, const RArr1& CEQA, const RArr1& CEQAP, RArr1& RVCTR) {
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
