// Replacement values for Newton updates that would turn a species'
// value non-positive: a secant through the residual of the species' own row
// at 0.001 C and 1e-8 C, combined with the row of the Newton system.
#include <algorithm>

#include "chemistry/residuals/reaction_terms.hpp"
#include "chemistry/residuals/residuals.hpp"
#include "setup/iscn.hpp"

namespace qwm {

using namespace reaction;

namespace {

// The second factor applies to the first trial value, not to C: for C = 2 the trials are 0.002 and
// 0.00000002.
constexpr double kTrial1 = 0.001, kTrial2 = 0.00001;

// Evaluates the row residual at the two trial values of CW(q) and puts CW(q)
// back.  Returns x1, x2, R1, R2.
struct Secant {
  double x1, x2, R1, R2;
};
// The row callable has to read its value through the same storage as cwq, since the perturbation
// is written there. Restore puts the original back on return and also when row() throws.
template <class Row>
Secant two_trials(double& cwq, Row&& row) {
  Restore keep(cwq);
  Secant s{};
  cwq = kTrial1 * keep.saved();
  s.x1 = cwq;
  s.R1 = row();
  cwq = kTrial2 * cwq;
  s.x2 = cwq;
  s.R2 = row();
  return s;
}

double secant_with_row(const Secant& s, double C, double D, double B) {
  const double slope = (s.R2 - s.R1) / (s.x2 - s.x1);
  return (B - s.R1 - D * C + kTrial1 * s.R1 * C) / (slope - D);
}

// Grows the scratch arrays on first use and leaves them alone once they are large enough. CPLCL is
// always allocated together with CWLCL, so testing one covers both; the lower limit of 1 avoids
// empty arrays.
void size_work(Model& m) {
  auto& w = m.residual_work;
  const int nk = std::max(m.maxima.MXKIR, 1), ns = std::max(m.maxima.MXNSKV, 1);
  if (w.RRATE1.extent(1) < nk) w.RRATE1.allocate(nk);
  if (w.CWLCL.extent(1) < ns) {
    w.CWLCL.allocate(ns);
    w.CPLCL.allocate(ns);
  }
}

}  // namespace

void EMIN_INEX(Model& m, ReactionNode& n, const ReplacementCall& call) {
  const int ix = call.k, q = call.i;
  RArr1& CW = *n.CW;
  const double C = CW(q);
  // RIES reads CW from the node, so each trial value of CW(q) reaches the row without being
  // passed.
  const Secant s = two_trials(CW(q), [&] { return RIES(m, n, ix, q); });
  call.U = secant_with_row(s, C, call.D, call.B);
}

void EMIN_EQS(Model& m, ReactionNode& n, const ReplacementCall& call) {
  const int is = call.k, q = call.i;
  const auto& c = m.state.chem;
  RArr1& CW = *n.CW;
  // User laws come after the equilibrium and exchange laws in INIEQ: with 4 and 2 of those, user
  // law 1 is entry 7.
  const int itype =
      c.IRXN(c.INIEQ(m.chem_counts.equilibrium_species + m.chem_counts.exchange_species + is), 1);
  const Secant s = two_trials(CW(q), [&] { return user_mass_action(m, n, false, is, itype); });
  // the slope divides by x2 alone
  const double slope = (s.R2 - s.R1) / s.x2;
  call.U = s.x1 - (call.B - s.R1) / (slope - call.D);
}

void EMIN_KIS(Model& m, ReactionNode& n, const ReplacementCall& call) {
  const int kv = call.k, q = call.i;
  size_work(m);
  auto& c = m.state.chem;
  auto& w = m.residual_work;
  const IArr2& ISCN = *n.ISCN;
  RArr1& CW = *n.CW;
  const int nr = m.chem_counts.NOKIR;
  // The trials may call RKRXNS, which overwrites RRATE for every reaction; the rates are saved
  // here and put back after the secant is taken.
  for (int i = 1; i <= nr; ++i) w.RRATE1(i) = c.RRATE(i);
  const double C = CW(q);
  const int N = c.NSPKV(kv, 1);
  // Rates are evaluated anew at each trial only for a row whose INDTC is 0; otherwise the row uses
  // the rates already stored.
  const bool fresh_rates = c.INDTC(m.chem_counts.NOCM + kv) == 0;
  auto row = [&] {
    for (int i = 1; i <= N; ++i) {
      const int s = c.MGSKV(i, kv);
      const int L = ISCN(s, species::kIndex);
      // A species with an equilibrium law is recomputed from that law, so a change of CW(q)
      // carries over to the species formed from it. Reading CW(s) alone would miss this, because
      // only CW(q) is perturbed.
      w.CWLCL(i) = ISCN(s, species::kRole) == species::kEquilibriumLaw
                       ? law_product(m, ISCN, L, c.EKMQR(L), PlainValues{CW})
                       : CW(s);
      w.CPLCL(i) = (*n.CP)(s);
    }
    if (fresh_rates) RKRXNS(m, n);
    double R = 0.0;
    RESIDU_KIS(m, n, {kv, w.CWLCL, w.CPLCL, R});
    return R;
  };
  const Secant s = two_trials(CW(q), row);
  for (int i = 1; i <= nr; ++i) c.RRATE(i) = w.RRATE1(i);
  call.U = secant_with_row(s, C, call.D, call.B);
}

// Takes the species values from the caller's lists, indexed by position in the row's species list
// and not by species number. CWLCL(i) and CPLCL(i) must therefore follow the order of MGSKV(i,
// kv), as EMIN_KIS fills them.
void RESIDU_KIS(Model& m, ReactionNode& n, const KineticResidualCall& call) {
  const auto& c = m.state.chem;
  const int kv = call.kv;
  const RArr1 &CWLCL = call.CWLCL, &CPLCL = call.CPLCL;
  double& R = call.R;
  const IArr2& ISCN = *n.ISCN;
  const int v = m.chem_counts.NOCM + kv;
  const int t = c.INDTC(v), ialt = m.opt.IALT;
  const double dti = n.dti(v);
  // INDTC 0 gives the change form, and a non-zero INDTC with IALT 1 the rate form. What remains is
  // the total form, which leaves out the reaction terms at the end.
  const bool change = t == 0 && (ialt == 0 || ialt == 1);
  const bool rate = !change && ialt == 1 && t != 0;
  const UnitFactors u = unit_factors(m, *n.CW);
  // The change form compares new and previous values and so starts at 0; the other forms start
  // from the stored total, scaled by dti like the terms added below.
  R = change ? 0.0 : -c.CKIV(kv) * dti;
  const int N = c.NSPKV(kv, 1);
  for (int i = 1; i <= N; ++i) {
    const int s = c.MGSKV(i, kv);
    if (is_held(ISCN, s)) continue;
    double wt = c.SPCKV(i, kv) * unit_factor(m, ISCN, s, u);
    // With n.p + n.q = 0.2 and dti = 0.5 the factor is 1.4.
    if (ialt == 1 && ISCN(s, species::kType) >= species::kMineral) wt *= (n.p + n.q) / dti + 1.0;
    if (s == m.chem_counts.LNE) continue;
    double x = change ? CWLCL(i) - CPLCL(i) : CWLCL(i);
    if (s == m.chem_counts.LNH) x = x / (*n.GAMA)(s);
    R += wt * x * dti;
  }
  // Each reaction's rate is subtracted with its coefficient in this variable; the second index of
  // IRXN leads from the stored position to the kinetic reaction number.
  if (change || rate)
    for (int l = 1; l <= c.NKRKV(kv); ++l) R -= c.RXCKV(l, kv) * c.RRATE(c.IRXN(c.MGRKV(l, kv), 2));
}

}  // namespace qwm
