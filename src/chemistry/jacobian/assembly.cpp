// Jacobian assembly of the concentration, logarithmic and full formulations.
#include "chemistry/jacobian/jacobian.hpp"

#include <cmath>

#include "chemistry/residuals/reaction_terms.hpp"
#include "setup/standin.hpp"

namespace qwm {

using namespace reaction;

namespace {

void identity_row(RArr2& ZM, int r) { ZM(r, r) = 1.0; }

// Derivatives of a weighted species sum into row r (the list of `count`
// species in column `col` of MGS with coefficients SPC), the unit factors'
// own dependence on water (W) and air (G) in their columns.  A term is
// coefficient x dti x unit factor, subtracted (sign -1: component rows and the
// algebraic kinetic-variable rows, dti 1) or added (sign +1: the accumulation
// part of the rate form, dti the row's reciprocal time step).  Storage mode 0
// scales every coefficient by the storage factor, mode 1 those of species of
// type 4 and above, any other mode none.
struct SumRow {
  double sign = -1.0, dti = 1.0, storage = 1.0;
  int mode = -1;
  bool component = false;
};

// Logarithmic unknowns: the value C of a species is 10^CWLOG, and each
// column term takes the chain factor C ln 10 (C of the species of the sum,
// for a mass-action species not of its law species).
constexpr double kLn10 = 2.302585092994046;

template <int Form>
void sum_row(const Model& m, const ReactionNode& n, const UnitFactors& u, int r, int count, const IArr2& MGS,
             const RArr2& SPC, int col, const SumRow& how, RArr2& ZM) {
  const auto& c = m.st.chem;
  const auto& k = m.chem;
  const IArr2& ISCN = *n.ISCN;
  constexpr bool Log = Form == kLog;
  const IArr1& JEQN = Form == kFull ? c.JEQNF : c.JEQN;
  const RArr1& GAMA = *n.GAMA;
  const int water = k.water_species, air = k.air_species;
  auto value = [&](int s) {
    if constexpr (Log) return std::pow(10.0, (*n.CWLOG)(s));
    else return (*n.CW)(s);
  };
  double W = 0.0, G = 0.0;
  for (int j = 1; j <= count; ++j) {
    const int s = MGS(j, col);
    const int t = ISCN(s, 1);
    const double F = unit_factor(m, ISCN, s, u);
    double a = SPC(j, col);
    if (how.mode == 0 || (how.mode == 1 && t >= 4)) a = a * how.storage;
    const double C = value(s);
    auto chain = [C](double x) {
      if constexpr (Log) return x * C * kLn10;
      else return x;
    };
    double d = s == k.LNH ? a / GAMA(s) * C : s == k.LNE ? 0.0 : a * C;
    if (is_exchanger(t)) d = 0.0;
    if (t == 3 && s != air) G += d;
    else if (t != 3 && s != water) W += d;
    if (is_held(ISCN, s) || t >= 701) continue;
    auto put = [&](int column, double term) {
      if (how.sign < 0) ZM(r, column) -= term;
      else ZM(r, column) += term;
    };
    switch (ISCN(s, 4)) {
      case 1:
      case 2:
        if (s == k.LNH) put(JEQN(s), chain(a * how.dti) / GAMA(s) * F);
        else if (s != k.LNE) put(JEQN(s), chain(a * how.dti) * F);
        break;
      case 3: {
        if constexpr (Form == kFull) {  // its own unknown
          put(JEQN(s), chain(a * how.dti) * F);
          break;
        }
        const int e = ISCN(s, 5);
        for (int l = 1; l <= c.NSPQR(e); ++l) {
          // component rows of the logarithmic form chain before DEQS
          const double t3 = how.sign < 0 && how.component ? chain(a) * c.DEQS(l, e)
                                                          : chain(a * c.DEQS(l, e) * how.dti);
          put(JEQN(c.MGSQR(l, e)), t3 * F);
        }
        break;
      }
      case 4:
        if (c.INDPS(ISCN(s, 5)) != 0) put(JEQN(s), chain(a * how.dti) * F);
        break;
      case 5:
      case 6:
        put(JEQN(s), chain(a * how.dti) * F);
        break;
      default:
        break;
    }
  }
  // Fa = CW(water) x WTMOL(water) x unit constant; Fg = CW(air) (scale 1).
  if (water != 0) {
    double wcol = W * c.WTMOL(water) * how.dti;
    if constexpr (Log) wcol = wcol * value(water) * kLn10;
    if (how.sign < 0) ZM(r, JEQN(water)) -= wcol;
    else ZM(r, JEQN(water)) += wcol;
  }
  if (air <= k.NOSP) {
    double gcol = G * how.dti;
    if constexpr (Log) gcol = gcol * value(air) * kLn10;
    if (how.sign < 0) ZM(r, JEQN(air)) -= gcol;
    else ZM(r, JEQN(air)) += gcol;
  }
}

template <int Form>
void component_rows(const Model& m, const ReactionNode& n, const UnitFactors& u, RArr2& ZM) {
  const auto& c = m.st.chem;
  for (int i = 1; i <= m.chem.NOCM; ++i) {
    if (is_held(*n.ISCN, c.ISCMI(i))) identity_row(ZM, i);
    else sum_row<Form>(m, n, u, i, c.NSPCM(i), c.MGSCM, c.SPCCM, i, SumRow{-1.0, 1.0, 1.0, -1, true}, ZM);
  }
}

// Kinetic-variable rows: the algebraic form (JACKV2) for transport type 3,
// for types 1 and 2 unless IALT is 1 at a node whose boundary code is not 1;
// the rate form (JACKV1) otherwise.
template <int Form>
void kinetic_rows(Model& m, const ReactionNode& n, const UnitFactors& u, RArr2& ZM) {
  const auto& c = m.st.chem;
  const auto& k = m.chem;
  for (int kv = 1; kv <= k.NOKIV; ++kv) {
    const int r = k.NOCM + kv;
    if (is_held(*n.ISCN, c.ISKISI(kv))) {
      identity_row(ZM, r);
      continue;
    }
    const int T = c.INDTC(r);
    const bool rate_form = T == 0 || (T != 3 && m.opt.IALT == 1 && n.IB != 1);
    if (!rate_form) {
      sum_row<Form>(m, n, u, r, c.NSPKV(kv, 1), c.MGSKV, c.SPCKV, kv, SumRow{}, ZM);
      continue;
    }
    // JACKV1: accumulation part, then minus the weighted rate derivatives
    // of the variable's reactions (JARXN, not built yet).
    const SumRow how{1.0, n.dti(r), (n.p + n.q) / n.dti(r) + 1.0, T == 0 ? 0 : 1};
    sum_row<Form>(m, n, u, r, c.NSPKV(kv, 1), c.MGSKV, c.SPCKV, kv, how, ZM);
    if (c.NKRKV(kv) > 0) standin_detail::reached(m, "JARXN", true, "JARXN");
  }
}

// Ion-exchange rows: the law species, then the further members of the
// exchange site, then (for a species off the site types) the species itself.
void exchange_rows(const Model& m, const ReactionNode& n, const IArr1& JEQN, RArr2& ZM) {
  const auto& c = m.st.chem;
  const auto& k = m.chem;
  const IArr2& ISCN = *n.ISCN;
  const int NV = k.equilibrium_species;
  for (int x = 1; x <= k.exchange_species; ++x) {
    const int r = k.NOCM + k.NOKIV + x;
    const int s = c.ISEQXI(x);
    if (is_held(ISCN, s)) {
      identity_row(ZM, r);
      continue;
    }
    const int e = NV + x;
    const int nl = c.NSPQR(e);
    int z = 0;
    for (int j = 1; j <= nl; ++j) {
      const int u = c.MGSQR(j, e);
      if (!is_held(ISCN, u)) ZM(r, JEQN(u)) += c.DEQS(j, e);
      if (ISCN(u, 1) / 100 == 6) z = c.IONEX(u);
    }
    int count = 0;
    if (z != 0) {
      for (int t = 1; t <= c.NOMZI(z); ++t) {
        const int v = c.MGSZI(t, z);
        bool covered = false;
        for (int j = 1; j <= nl && !covered; ++j) covered = c.MGSQR(j, e) == v && v != s;
        if (covered) continue;
        ++count;
        if (!is_held(ISCN, v)) ZM(r, JEQN(v)) += c.DEQS(nl + count, e);
      }
    }
    if (ISCN(s, 1) / 100 != 6) ZM(r, JEQN(s)) += c.DEQS(nl + count + 1, e);
  }
}

// User mass-action rows: the reduced species lists (MGSUS1), or in the full
// formulation the law's own list less its last species.
template <int Form>
void user_rows(const Model& m, const ReactionNode& n, RArr2& ZM) {
  const auto& c = m.st.chem;
  const auto& k = m.chem;
  const IArr2& ISCN = *n.ISCN;
  const int q0 = k.equilibrium_species + k.exchange_species;
  for (int us = 1; us <= k.user_law_species; ++us) {
    const int r = k.NOCM + k.NOKIV + k.exchange_species + us;
    if (is_held(ISCN, c.ISEQSI(us))) {
      identity_row(ZM, r);
      continue;
    }
    if constexpr (Form == kFull) {
      for (int j = 1; j <= c.NSPUS(us) - 1; ++j) {
        const int u = c.MGSUS(j, us);
        if (!is_held(ISCN, u)) ZM(r, c.JEQNF(u)) += c.DEQS(j, q0 + us);
      }
    } else {
      for (int j = 1; j <= c.NSPUS1(us); ++j) {
        const int u = c.MGSUS1(j, us);
        if (!is_held(ISCN, u)) ZM(r, c.JEQN(u)) += c.DEQS(j, q0 + us);
      }
    }
  }
}

// Rows of the minerals present, packed in mineral order: 1 - K IAP, or in
// logarithms -(log10 K + sum of exponent x log10 C).
template <int Form>
void mineral_rows(const Model& m, const ReactionNode& n, RArr2& ZM) {
  constexpr bool Log = Form == kLog;
  const auto& c = m.st.chem;
  const auto& k = m.chem;
  const IArr2& ISCN = *n.ISCN;
  const int NV = k.equilibrium_species, NX = k.exchange_species, NS = k.user_law_species;
  const IArr1& JEQN = Form == kFull ? c.JEQNF : c.JEQN;
  int r = k.NOCM + k.NOKIV + NX + NS + (Form == kFull ? NV : 0);
  for (int mi = 1; mi <= k.mineral_species; ++mi) {
    if (c.INDPS(mi) == 0) continue;
    ++r;
    if (is_held(ISCN, c.ISEQMI(mi))) {
      identity_row(ZM, r);
      continue;
    }
    const int e = NV + NX + mi, q = NV + NX + NS + mi;
    for (int j = 1; j <= c.NSPQR(e); ++j) {
      const int u = c.MGSQR(j, e);
      if (is_held(ISCN, u)) continue;
      if constexpr (Log) ZM(r, JEQN(u)) -= c.STCQR(j, e);
      else ZM(r, JEQN(u)) -= c.EKMQR(e) * c.DEQS(j, q);
    }
  }
}

// Mass-action rows of the full formulation: CW(s) - K prod CW(u)^e, with
// the current CW(s) standing in for the product (exact product near zero).
void mass_action_rows(const Model& m, const ReactionNode& n, RArr2& ZM) {
  const auto& c = m.st.chem;
  const auto& k = m.chem;
  const IArr2& ISCN = *n.ISCN;
  const RArr1& CW = *n.CW;
  const int first = k.NOCM + k.NOKIV + k.exchange_species + k.user_law_species;
  for (int i = 1; i <= k.equilibrium_species; ++i) {
    const int r = first + i;
    const int s = c.ISEQVI(i);
    if (is_held(ISCN, s)) {
      identity_row(ZM, r);
      continue;
    }
    const double Cs = CW(s);
    for (int l = 1; l <= c.NSPQR(i); ++l) {
      const int u = c.MGSQR(l, i);
      if (is_held(ISCN, u)) continue;
      const double e = c.STCQR(l, i), cu = CW(u);
      const int col = c.JEQNF(u);
      if (!(std::fabs(cu) < 1.0e-15)) {
        ZM(r, col) -= e * Cs / cu;
        continue;
      }
      double D = c.EKMQR(i);
      for (int l2 = 1; l2 <= c.NSPQR(i); ++l2) {
        const int u2 = c.MGSQR(l2, i);
        const double e2 = c.STCQR(l2, i), c2 = CW(u2);
        D = u2 == u ? D * e2 * std::pow(c2, e2 - 1.0) : D * std::pow(c2, e2);
      }
      ZM(r, col) -= D;
    }
    ZM(r, c.JEQNF(s)) += 1.0;
  }
}

template <int Form>
void assemble(Model& m, ReactionNode& n) {
  RArr2& ZM = m.st.chem.ZM;
  ZM.fill(0.0);
  const UnitFactors u = unit_factors(m, *n.CW);
  if constexpr (Form == kLog) {
    m.csvc.DERDEQ_LOG(m, n);
    m.csvc.DERDRXN_LOG(m, n);
  } else {
    m.csvc.DERDEQ(m, n);
    m.csvc.DERDRXN(m, n);
  }
  const IArr1& JEQN = Form == kFull ? m.st.chem.JEQNF : m.st.chem.JEQN;
  component_rows<Form>(m, n, u, ZM);
  if (m.chem.adsorption_model != 0) m.csvc.JADC(m, n);
  kinetic_rows<Form>(m, n, u, ZM);
  exchange_rows(m, n, JEQN, ZM);
  user_rows<Form>(m, n, ZM);
  if constexpr (Form == kFull) mass_action_rows(m, n, ZM);
  mineral_rows<Form>(m, n, ZM);
}

}  // namespace

void JACOB(Model& m, ReactionNode& n) { assemble<kPlain>(m, n); }
void JACOB_LOG(Model& m, ReactionNode& n) { assemble<kLog>(m, n); }
void JACOB_FUL(Model& m, ReactionNode& n) { assemble<kFull>(m, n); }

}  // namespace qwm
