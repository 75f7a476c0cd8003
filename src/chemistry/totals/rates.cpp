// Equilibrium-reaction rates from the reaction-extent rows, and the heat of
// reaction.  One routine serves both forms; they differ in where the
// kinetic rates come from, in how a row's reactions are classed and in
// which species make the mobile totals.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "chemistry/totals/totals.hpp"
#include "chemistry/transport/transport.hpp"
#include "core/format.hpp"
#include "core/lanes.hpp"
#include "core/stop.hpp"
#include "flow/velocity/velocity.hpp"
#include "setup/condition_counts.hpp"
#include "setup/iscn.hpp"
#include "setup/model.hpp"
#include "setup/rate_law_family.hpp"
#include "setup/state/matrix.hpp"
#include "setup/state/mesh.hpp"

namespace qwm {

namespace {

struct RateForm {
  const char* name;
  // Kinetic rates evaluated at every node by RKRXNS (else RATE_K).
  bool evaluate_rates;
  // A reaction is kinetic by its class IRXN(r, 1) = 1 (else by a number
  // above NOEQR); the row's equilibrium reaction is then one of class < 1
  // (else numbered not above NOEQR).
  bool by_class;
  // The mobile totals CEQA, CEQAP over aqueous species (ISCN column 1 = 1;
  // else mobile ones, column 2 = 1).
  bool aqueous;
  bool heat;  // heat of reaction
};

constexpr RateForm kFromNodeRates{"EQ_RATE_X", false, true, true, true};
constexpr RateForm kFromRateLaws{"EQ_RATE", true, false, false, false};

// The rates of a mobile row at nodes 1 .. NNP from its residual R: per unit
// measure AU and water TH, by the row's equilibrium coefficient; none (0)
// without water.  N nodes at a time on vectors (the same operations).
template <int N>
[[gnu::always_inline]] inline void mobile_rates_of(const double* R, const double* AU,
                                                   const double* TH, double coefficient, int NNP,
                                                   double* out) {
  using V = lanes::Reals<N>;
  V C, Z;
  lanes::splat<N>(C, coefficient);
  lanes::splat<N>(Z, 0.0);
  int n = 0;
  for (; n + N <= NNP; n += N) {
    V th, r, au;
    lanes::load<N>(th, TH + n);
    lanes::load<N>(r, R + n);
    lanes::load<N>(au, AU + n);
    V q = (Z + r / au) / (C * th);
    lanes::keep_or<N>(q, th > Z, lanes::Masks<N>{});
    lanes::store<N>(out + n, q);
  }
  for (; n < NNP; ++n) out[n] = TH[n] > 0.0 ? (0.0 + R[n] / AU[n]) / (coefficient * TH[n]) : 0.0;
}

void mobile_rates_2(const double* R, const double* AU, const double* TH, double coefficient,
                    int NNP, double* out) {
  mobile_rates_of<2>(R, AU, TH, coefficient, NNP, out);
}
#ifdef QWM_LANES_4
[[gnu::target("avx2")]] void mobile_rates_4(const double* R, const double* AU, const double* TH,
                                            double coefficient, int NNP, double* out) {
  mobile_rates_of<4>(R, AU, TH, coefficient, NNP, out);
}
#endif

// The last reaction of row l that is its equilibrium reaction (its slot j),
// checked: a row without one, or whose coefficient is 0, has no rate.
int equilibrium_slot(const Model& m, const RateForm& form, int l) {
  const auto& e = m.addon.eqx;
  const auto& IRXN = m.state.chem.IRXN;
  int slot = 0;
  for (int j = 1; j <= e.NKREV(l); ++j) {
    const int r = e.MGREV(j, l);
    if (form.by_class ? IRXN(r, 1) < 1 : r <= m.chem_counts.NOEQR) slot = j;
  }
  if (slot == 0)
    throw Stop(fortran_format("(1X,A,I4,A,A)",
                              {"ERROR! REACTION-EXTENT ROW", l,
                               " HAS NO EQUILIBRIUM REACTION: STOP IN ", form.name}));
  if (e.RXCEV(slot, l) == 0.0)
    throw Stop(fortran_format("(1X,A,I4,A,I4,A,A)", {"ERROR! EQUILIBRIUM REACTION",
                                                     e.MGREV(slot, l), " OF REACTION-EXTENT ROW", l,
                                                     " HAS COEFFICIENT 0: STOP IN ", form.name}));
  return slot;
}

void equilibrium_rates(Model& m, const RateForm& form, const EqRateCallees& f, const RArr1& THN,
                       const RArr1& DTHN, const RArr2& CW, const RArr2& CP) {
  auto& e = m.addon.eqx;
  auto& c = m.state.chem;
  auto& DKRTER = c.DKRTER;
  const int NNP = m.gen.NNP, NOEQR = m.chem_counts.NOEQR, NOKIR = m.chem_counts.NOKIR;
  const double DELT = m.opt.DELT;
  auto& wk = m.transport_work;
  wk.allocate_rates(m.maxima.MXSPC, m.maxima.MXVESC, m.maxima.MXCESC, m.maxima.MXNESC);

  // 1. Kinetic part of each row: a sum from 0 over the row's kinetic
  // reactions in order.
  const auto kinetic = [&](int r) { return form.by_class ? c.IRXN(r, 1) == 1 : r > NOEQR; };
  if (form.evaluate_rates) {
    // The rates of each node first, then its rows.
    for (int n = 1; n <= NNP && NOEQR > 0; ++n) {
      for (int s = 1; s <= m.chem_counts.NOSP; ++s) wk.CWX(s) = CW(n, s);
      f.RKRXNS(m, n, wk.CWX);
      for (int l = 1; l <= NOEQR; ++l) {
        double sum = 0.0;
        for (int j = 1; j <= e.NKREV(l); ++j) {
          const int r = e.MGREV(j, l);
          if (kinetic(r)) sum += e.RXCEV(j, l) * c.RRATE(c.IRXN(r, 2));
        }
        DKRTER(n, l) = sum;
      }
    }
  } else {
    // From the node rates: one kinetic reaction down the nodes at a time
    // (each entry still adds the row's reactions in order); the rest of the
    // table 0.
    const std::int64_t rows = DKRTER.extent(1);
    if (NNP > 0) bounds_check(1, NNP, rows);
    for (int l = 1; l <= NOEQR; ++l) {
      double* d = &DKRTER(1, l);
      bool first = true;
      for (int j = 1; j <= e.NKREV(l); ++j) {
        const int r = e.MGREV(j, l);
        if (!kinetic(r)) continue;
        const double a = e.RXCEV(j, l);
        const int k = c.IRXN(r, 2);
        const double* rk = &e.RATE_K(1, k);
        if (NNP > 0) bounds_check(1, NNP, e.RATE_K.extent(1));
        if (first)
          for (int n = 0; n < NNP; ++n) d[n] = 0.0 + a * rk[n];
        else
          for (int n = 0; n < NNP; ++n) d[n] += a * rk[n];
        first = false;
      }
      if (first)
        for (int n = 0; n < NNP; ++n) d[n] = 0.0;
      // the rows past the mesh's nodes, and the columns of no row, cleared
      // without committing the pages never written
      if (rows > NNP) zero_bytes(d + NNP, static_cast<std::size_t>(rows - NNP) * sizeof(double));
    }
    if (const std::int64_t cols = DKRTER.extent(2); NOEQR < cols && rows > 0)
      zero_bytes(&DKRTER(1, std::max(NOEQR, 0) + 1),
                 static_cast<std::size_t>((cols - std::max(NOEQR, 0)) * rows) * sizeof(double));
  }
  // 2. The rate operator and the loads of all rows.
  f.ASEMBL_EQR(m);
  // EQ_RATE_X leaves no stale rate: the rows' loop below writes rows 1 .. NNP
  // of columns 1 .. NOEQR (a stop clears the columns it has not reached);
  // every other entry is cleared here.
  const auto clear_rates = [&](std::int64_t first_col, std::int64_t last_col, std::int64_t from) {
    const std::int64_t nr = e.EQRAT.extent(1);
    for (std::int64_t l = first_col; l <= last_col; ++l) {
      const std::int64_t at = std::min(from, nr);
      zero_bytes(e.EQRAT.data() + (l - 1) * nr + at,
                 static_cast<std::size_t>(nr - at) * sizeof(double));
    }
  };
  if (!form.evaluate_rates) {
    const std::int64_t written = std::min<std::int64_t>(NOEQR, e.EQRAT.extent(2));
    clear_rates(1, written, NNP);
    clear_rates(written + 1, e.EQRAT.extent(2), 0);
  }
  auto& RVCTR = m.state.mat.RVCTR;
  const auto& AUNIT = m.state.mesh.AUNIT;
  // 4.1, 4.2: row l's totals at both levels, node by node in one pass (each
  // a sum from 0 over the row's species in order).
  const auto row_totals = [&](int l) {
    const int ns = e.NSPEV(l);
    for (int n = 1; n <= NNP; ++n) {
      double w = 0.0, p = 0.0, wa = 0.0, pa = 0.0;
      for (int j = 1; j <= ns; ++j) {
        const int s = e.MGSEV(j, l);
        const double a = e.SPCEV(j, l);
        w += a * CW(n, s);
        p += a * CP(n, s);
        if (form.aqueous ? c.ISCN(s, species::kType) == species::kAqueous
                         : c.ISCN(s, species::kMobility) == species::kMobile) {
          wa += a * CW(n, s);
          pa += a * CP(n, s);
        }
      }
      e.CEQ(n) = w;
      e.CEQP(n) = p;
      e.CEQA(n) = wa;
      e.CEQAP(n) = pa;
    }
  };
  // 4.3, 4.4: the residual of a row with a mobile species into R, with the
  // row's boundary totals of each side kind that has sides (boundary totals
  // already formed for the row when `totals` is false).
  const auto boundary_totals = [&](int l) {
    const auto& bc_counts = m.chem_condition_counts;
    if (bc_counts.NVESC != 0) f.TOTAL2RS(m, l, c.CVB, c.IVTYP, bc_counts.NVESC, wk.CVBV_row);
    if (bc_counts.NCESC != 0) f.TOTAL2RS(m, l, c.CCB, c.ICTYP, bc_counts.NCESC, wk.CCBD_row);
    if (bc_counts.NNESC != 0) f.TOTAL2RS(m, l, c.CNB, c.INTYP, bc_counts.NNESC, wk.CNBN_row);
  };
  const auto boundary_terms = [&](RArr1& R) {
    BC_R(m, view(std::as_const(wk.CVBV_row)), view(std::as_const(wk.CCBD_row)),
         view(std::as_const(wk.CNBN_row)), R);
  };
  // The rate of a mobile row at node n from its residual R: per unit measure
  // and water, by the row's equilibrium coefficient; none without water.
  const auto mobile_rate = [&](const RArr1& R, int n, double coefficient) {
    if (!(THN(n) > 0.0)) return 0.0;
    const double d = coefficient * THN(n);
    return (0.0 + R(n) / AUNIT(n)) / d;
  };
  // Axis rule.  In an axisymmetric section under the flow's nodal rule the
  // measure AUNIT of a node on the axis is its plane weight (the radius
  // there is 0); its residual is formed from the plane rows the operator
  // keeps for those nodes, so that the rate there is the limit of the rates
  // beside the axis.
  RArr1& RAX = wk.axis_residual;
  if (f.EQNGEN_R_AXIS && RAX.extent(1) < NNP) RAX.allocate(m.maxima.MAXNP);
  for (int l = 1; l <= NOEQR; ++l) {
    row_totals(l);
    const bool immobile = e.IMEV(l) == 1;
    if (!immobile) {
      boundary_totals(l);
      f.EQNGEN_R(m, l, RVCTR);
      boundary_terms(RVCTR);
    }
    // 4.5: the rates.
    int slot = 0;
    try {
      slot = equilibrium_slot(m, form, l);
    } catch (const Stop&) {
      if (!form.evaluate_rates) clear_rates(l, std::min<std::int64_t>(NOEQR, e.EQRAT.extent(2)), 0);
      throw;
    }
    const double coefficient = e.RXCEV(slot, l);
    if (!immobile && NNP > 0) {
      for (const RArr1* x : {&std::as_const(RVCTR), &AUNIT, &THN})
        bounds_check(1, NNP, x->extent(1));
      bounds_check(1, NNP, e.EQRAT.extent(1));
      double* const out = &e.EQRAT(1, l);
      mobile_rates(RVCTR.data(), AUNIT.data(), THN.data(), coefficient, NNP, out);
    }
    for (int n = 1; n <= NNP && immobile; ++n) {
      double rate = 0.0;
      rate += THN(n) * (e.CEQ(n) - e.CEQP(n)) / DELT;
      rate += DTHN(n) * e.CEQ(n);
      // No water, no rate per unit water.
      if (!(THN(n) > 0.0)) {
        e.EQRAT(n, l) = 0.0;
        continue;
      }
      const double d = coefficient * THN(n);
      e.EQRAT(n, l) = rate / d;
    }
    if (immobile || !f.EQNGEN_R_AXIS) continue;
    const std::vector<int>& axis = f.EQNGEN_R_AXIS(m, l, RAX);
    if (axis.empty()) continue;
    boundary_terms(RAX);
    for (int n : axis) e.EQRAT(n, l) = mobile_rate(RAX, n, coefficient);
  }
  if (!form.heat) return;
  // 5, 6: the heat of reaction, for the heat transport that reads it.
  auto& RTENTHP = m.addon.rtenthp.RTENTHP;
  RTENTHP.fill(0.0);
  if (m.gen.KMODT != 1) return;
  const auto& ENTHP = c.ENTHP;
  const auto& IEQKR = c.IEQKR;
  const int NGEQR = m.chem_counts.NGEQR;
  for (int n = 1; n <= NNP; ++n) {
    double h = 0.0;
    for (int l = 1; l <= NOEQR; ++l) h += e.EQRAT(n, l) * ENTHP(IEQKR(l), 1);
    for (int k = 1; k <= NOKIR; ++k) {
      const int r = IEQKR(NGEQR + k);
      if (rate_law_family(c.KRTYP(k)) == RateLawFamily::user)
        h += e.RATE_K(n, k) * ENTHP(r, 1);
      else
        h += e.RATE_K(n, k) * (ENTHP(r, 1) - ENTHP(r, 2));
    }
    RTENTHP(n) = h;
  }
}

}  // namespace

void mobile_rates(const double* R, const double* AU, const double* TH, double coefficient, int NNP,
                  double* out, int lanes) {
#ifdef QWM_LANES_4
  if (lanes != 2 && lanes::four_lanes()) return mobile_rates_4(R, AU, TH, coefficient, NNP, out);
#endif
  mobile_rates_2(R, AU, TH, coefficient, NNP, out);
}

void EQ_RATE_X(Model& m, const EqRateCallees& f, const RArr1& THN, const RArr1& DTHN,
               const RArr2& CW, const RArr2& CP) {
  equilibrium_rates(m, kFromNodeRates, f, THN, DTHN, CW, CP);
}

void EQ_RATE(Model& m, const EqRateCallees& f, const RArr1& THN, const RArr1& DTHN, const RArr2& CW,
             const RArr2& CP) {
  equilibrium_rates(m, kFromRateLaws, f, THN, DTHN, CW, CP);
}

}  // namespace qwm
