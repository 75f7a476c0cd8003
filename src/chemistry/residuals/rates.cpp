// Kinetic rates: switch-off test and dispatch, the elementary law and the
// kinetic ion-exchange law, each over a value accessor (plain or logarithmic).
#include <cmath>

#include "chemistry/residuals/reaction_terms.hpp"
#include "chemistry/residuals/residuals.hpp"
#include "core/format.hpp"
#include "core/stop.hpp"
#include "core/unit_power.hpp"
#include "setup/iscn.hpp"
#include "setup/rate_law_family.hpp"

namespace qwm {

using namespace reaction;

namespace {

// Side product of reaction i.  The plain form tests CW for exactly 0 before
// the hydrogen ion's division; the logarithmic form tests the value formed
// from the logarithm after it.
template <bool Log>
double side_product(const Model& m, const ReactionNode& n, int i, bool products) {
  const auto& c = m.state.chem;
  const IArr2& ISCN = *n.ISCN;
  const IArr2& MGS = products ? c.MGSPD : c.MGSRT;
  const RArr2& STC = products ? c.STCPD : c.STCRT;
  const int ns = products ? c.NSPPD(i) : c.NSPRT(i);
  double prod = 1.0;
  // The order within a pass matters: the zero test comes before the solid test. A solid at exactly
  // 0 therefore ends the product at 0, while a solid with another value is passed over and counts
  // 1. An empty side gives 1.
  for (int k = 1; k <= ns; ++k) {
    const int s = MGS(k, i);
    double x;
    if constexpr (Log) {
      // A power of ten is 0 here only by underflow, for logarithms below about -324; ordinary
      // trace values go on into the product.
      x = std::pow(10.0, (*n.CWLOG)(s));
      if (s == m.chem_counts.LNH) x = x / (*n.GAMA)(s);
      if (x == 0.0) return 0.0;
    } else {
      const double cw = (*n.CW)(s);
      x = s == m.chem_counts.LNH ? cw / (*n.GAMA)(s) : cw;
      if (cw == 0.0) return 0.0;
    }
    if (species::is_solid(ISCN, s)) continue;
    prod *= stoich_pow(x, STC(k, i));
  }
  return prod;
}

// Net rate as forward minus backward, each being the rate constant times the product over one
// side. With a forward constant 2 and reactant product 3, a backward constant 1 and product side
// 4, PRODF is 6, PRODB is 4 and RRATE is 2.
template <bool Log>
void elementary(Model& m, ReactionNode& n, int i) {
  auto& c = m.state.chem;
  c.PRODF(i) = c.FKMKR(i) * side_product<Log>(m, n, i, false);
  c.PRODB(i) = c.BKMKR(i) * side_product<Log>(m, n, i, true);
  c.RRATE(i) = c.PRODF(i) - c.PRODB(i);
}

// Rate law in which an exchanger species enters as its share of the site's total and other species
// enter by value. The accessor C supplies plain values or powers of ten, so both formulations run
// the same arithmetic.
template <class Values>
void exchange_rate(Model& m, ReactionNode& n, int i, const Values& C) {
  auto& c = m.state.chem;
  const IArr2& ISCN = *n.ISCN;
  const int site = exchange_site_of_reaction(m, i);
  if (site == 0 && c.NSPRT(i) > 0) {
    // No reactant on an exchange site (refused at set-up): pause, then take
    // an empty site.
    m.con().list({"CODE 1587"});
    m.con().wait_enter();
  }
  // Total over the species of the site, formed once and used as the divisor for both sides of the
  // reaction.
  double S = 0.0;
  if (site != 0)
    for (int j = 1; j <= c.NOMZI(site); ++j) S += C(c.MGSZI(j, site));
  auto term = [&](double P, int ns, const IArr2& MGS, const RArr2& STC) {
    for (int k = 1; k <= ns; ++k) {
      const double nu = STC(k, i);
      // Skips zero and negative coefficients alike, so that such entries leave the product
      // unchanged.
      if (nu < 1.0e-99) continue;
      const int s = MGS(k, i);
      double y = C(s);
      // With a value of 2 on a site whose total is 8 the share is 0.25. An empty site gives a
      // share of 0, which avoids dividing 0 by 0.
      if (is_exchanger(ISCN, s)) y = S == 0.0 ? 0.0 : y / S;
      P *= stoich_pow(y, nu);
    }
    return P;
  };
  const double Pf = term(c.FKMKR(i), c.NSPRT(i), c.MGSRT, c.STCRT);
  const double Pb = term(c.BKMKR(i), c.NSPPD(i), c.MGSPD, c.STCPD);
  c.RRATE(i) = Pf - Pb;
}

template <bool Log>
void all_rates(Model& m, ReactionNode& n) {
  auto& c = m.state.chem;
  const IArr2& ISCN = *n.ISCN;
  const int nr = m.chem_counts.NOKIR;
  // The flags are rebuilt on each call, so a reaction switched off earlier comes back once its
  // mineral is no longer held.
  for (int i = 1; i <= nr; ++i) c.AAA(i) = 1.0;
  // All three conditions must hold: kinetic role, solid, and held status. One such mineral on
  // either side switches the whole reaction off, forward and backward.
  auto kinetic_mineral_off = [&](int s) {
    return ISCN(s, species::kRole) == species::kKinetic && species::is_solid(ISCN, s) &&
           ISCN(s, species::kStatus) == species::kHeld;
  };
  for (int i = 1; i <= nr; ++i) {
    // Reactions with a user law keep their flag at 1 whatever the status of their minerals.
    if (rate_law_family(c.KRTYP(i)) == RateLawFamily::user) continue;
    bool off = false;
    for (int k = 1; k <= c.NSPRT(i) && !off; ++k) off = kinetic_mineral_off(c.MGSRT(k, i));
    for (int k = 1; k <= c.NSPPD(i) && !off; ++k) off = kinetic_mineral_off(c.MGSPD(k, i));
    if (off) c.AAA(i) = 0.0;
  }
  for (int i = 1; i <= nr; ++i) {
    // Cleared before the flag is tested, so a switched-off reaction contributes 0 to the
    // kinetic-variable rows instead of its previous rate. PRODF and PRODB are not cleared here.
    c.RRATE(i) = 0.0;
    if (c.AAA(i) != 1.0) continue;
    const int t = c.KRTYP(i);
    switch (rate_law_family(t)) {
      case RateLawFamily::elementary: elementary<Log>(m, n, i); break;
      case RateLawFamily::ion_exchange:
        if constexpr (Log)
          RKINX_LOG(m, n, i);
        else
          RKINX(m, n, i);
        break;
      case RateLawFamily::user: user_rate(m, n, Log, i); break;
      case RateLawFamily::none: throw Stop(list_format({"REACTION TYPE IS NEGATIVE: KTYPE = ", t}));
    }
  }
}

}  // namespace

double PRODBF(const Model& m, const ReactionNode& n, int i, bool products) {
  return side_product<false>(m, n, i, products);
}
double PRODBF_LOG(const Model& m, const ReactionNode& n, int i, bool products) {
  return side_product<true>(m, n, i, products);
}
void RATEL0(Model& m, ReactionNode& n, int i) { elementary<false>(m, n, i); }
void RATEL0_LOG(Model& m, ReactionNode& n, int i) { elementary<true>(m, n, i); }
void RKINX(Model& m, ReactionNode& n, int i) { exchange_rate(m, n, i, PlainValues{*n.CW}); }
void RKINX_LOG(Model& m, ReactionNode& n, int i) { exchange_rate(m, n, i, LogValues{*n.CWLOG}); }
void RKRXNS(Model& m, ReactionNode& n) { all_rates<false>(m, n); }
void RKRXNS_LOG(Model& m, ReactionNode& n) { all_rates<true>(m, n); }

}  // namespace qwm
