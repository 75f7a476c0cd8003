// The Jacobian of one node's reaction system with respect to its transported
// totals, rate unknowns and species unknowns.
#include "chemistry/derivatives/derivatives.hpp"
#include "chemistry/node/node_chemistry.hpp"
#include "setup/iscn.hpp"
#include "setup/model.hpp"
#include "setup/rate_law_family.hpp"

namespace qwm {

namespace {

// The one way a term value v of species s enters row `row` of AJAC: a species
// fixed by mass action (role 3) is spread over its law species through DEQS;
// a species without a column is skipped.  In a total's row (total_row) the
// hydrogen ion is divided by its activity coefficient and the electron
// enters nothing.
void species_term(const Model& m, NODE_CHEM_WORK& w, int row, int s, double v, bool total_row) {
  const auto& ch = m.state.chem;
  const int off = m.chem_counts.NOCM + 2 * m.chem_counts.NOKIV;
  if (ch.ISCN(s, species::kRole) == species::kEquilibriumLaw) {
    const int l = ch.ISCN(s, species::kIndex);
    for (int q = 1; q <= ch.NSPQR(l); ++q) {
      const int col = w.NARRV(off + ch.MGSQR(q, l));
      if (col != 0) w.AJAC(row, col) += v * ch.DEQS(q, l);
    }
    return;
  }
  const int col = w.NARRV(off + s);
  if (col == 0) return;
  if (total_row) {
    if (s == m.chem_counts.LNH) {
      w.AJAC(row, col) += v / ch.GAMA(s);
      return;
    }
    if (s == m.chem_counts.LNE) return;
  }
  w.AJAC(row, col) += v;
}

// A term v subtracted in the column of species s (no spread, no activity).
void direct_term(const Model& m, NODE_CHEM_WORK& w, int row, int s, double v) {
  const int col = w.NARRV(m.chem_counts.NOCM + 2 * m.chem_counts.NOKIV + s);
  if (col != 0) w.AJAC(row, col) -= v;
}

bool in_list(int s, const IArr2& list, int n, int col) {
  for (int j = 1; j <= n; ++j)
    if (list(j, col) == s) return true;
  return false;
}

}  // namespace

void JACKR(const Model& m, int NRT, int NPD, int IDTC, int KRXN, double RXC, int IROWK, int ISGN,
           int IROWR, int /*LSPO*/, NODE_CHEM_WORK& w) {
  const auto& ch = m.state.chem;
  const int count = ISGN == 1 ? NRT : NPD;
  if (count == 0) return;
  const int row = IDTC == 0 ? IROWK : IROWR;
  const double sw = static_cast<double>(ISGN) * RXC;
  for (int j = 1; j <= count; ++j) {
    const int s = ISGN == 1 ? ch.MGSRT(j, KRXN) : ch.MGSPD(j, KRXN);
    const int d = ISGN == 1 ? j : NRT + j;
    species_term(m, w, row, s, -(sw * ch.DRXN(d, KRXN)), false);
  }
}

void FUNCT(Model& m, const IArr2& NSPKV, const RArr1& DTI, double AFCN, double DLTHN,
           NODE_CHEM_WORK& w) {
  const auto& ch = m.state.chem;
  const auto& counts = m.chem_counts;
  const int NOCM = counts.NOCM, NOKIV = counts.NOKIV;
  const int off = NOCM + 2 * NOKIV;
  const int neqs = counts.equilibrium_species, nexch = counts.exchange_species,
            nuser = counts.user_law_species;
  // The user-law entries of DRXN and DEQS are read through the position maps
  // their kernels write with, for the formulation the batch solve last ran.
  ReactionNode rn;
  rn.ISCN = &ch.ISCN;

  // 1-2: term lists of the components and kinetic variables: the species
  // with minus their coefficients and the variable's own total with 1; an
  // immobile kinetic variable has its species scaled by its reaction time
  // scale and storage terms, and no own term.
  auto term_list = [&](int v, int n, const IArr2& MG, const RArr2& SP, int col, bool own,
                       double scale) {
    for (int j = 1; j <= n; ++j) {
      w.MGVF(j, v) = off + MG(j, col);
      w.STCF(j, v) = own ? -SP(j, col) : SP(j, col) * scale;
    }
    w.NVF(v) = n;
    if (!own) return;
    w.MGVF(n + 1, v) = v;
    w.STCF(n + 1, v) = 1.0;
    w.NVF(v) = n + 1;
  };
  for (int i = 1; i <= NOCM; ++i) term_list(i, ch.NSPCM(i), ch.MGSCM, ch.SPCCM, i, true, 0.0);
  for (int k = 1; k <= NOKIV; ++k) {
    const int v = NOCM + k;
    const bool mobile = ch.INDTC(v) != 0;
    term_list(v, NSPKV(k, 1), ch.MGSKV, ch.SPCKV, k, mobile,
              mobile ? 0.0 : (DTI(v) + AFCN) + DLTHN);
  }

  // 3: clear
  w.AJAC.fill(0.0);

  // 4: rows of the components and kinetic variables
  for (int i = 1; i <= NOCM + NOKIV; ++i)
    for (int j = 1; j <= w.NVF(i); ++j) {
      const int p = w.MGVF(j, i);
      const double cf = w.STCF(j, i);
      if (p > off)
        species_term(m, w, i, p - off, cf, true);
      else if (w.NARRV(p) != 0)
        w.AJAC(i, w.NARRV(p)) += cf;
    }

  // 5: kinetic-rate terms
  const int rate_row0 = NOCM + NOKIV + nexch + nuser + w.NMINA;
  int r = 0;
  for (int k = 1; k <= NOKIV; ++k) {
    const int v = NOCM + k;
    if (ch.INDTC(v) != 0 && ch.NKRKV(k) != 0) ++r;
    const int target = ch.INDTC(v) != 0 ? rate_row0 + r : v;
    for (int j = 1; j <= ch.NKRKV(k); ++j) {
      const int L = ch.IRXN(ch.MGRKV(j, k), 2);
      const double wt = ch.RXCKV(j, k);
      const RateLawFamily family = rate_law_family(ch.KRTYP(L));
      if (family == RateLawFamily::elementary) {
        JACKR(m, ch.NSPRT(L), ch.NSPPD(L), ch.INDTC(v), L, wt, v, 1, rate_row0 + r, off, w);
        JACKR(m, ch.NSPRT(L), ch.NSPPD(L), ch.INDTC(v), L, wt, v, -1, rate_row0 + r, off, w);
      } else if (family == RateLawFamily::ion_exchange) {
        const int nrt = ch.NSPRT(L), npd = ch.NSPPD(L);
        JACKR(m, nrt, npd, ch.INDTC(v), L, wt, v, 1, rate_row0 + r, off, w);
        for (int q = 1; q <= npd; ++q)
          species_term(m, w, target, ch.MGSPD(q, L), -(wt * ch.DRXN(nrt + q, L)), false);
        int z = 0;
        for (int q = 1; q <= nrt && z == 0; ++q) z = ch.IONEX(ch.MGSRT(q, L));
        if (z == 0) {
          // No reactant on an exchange site: the operator is told, and the
          // reaction has no site terms.
          m.con().line("CODE 1589");
          m.con().wait_enter();
          continue;
        }
        int n = nrt + npd;
        for (int q = 1; q <= ch.NOMZI(z); ++q) {
          const int s = ch.MGSZI(q, z);
          if (in_list(s, ch.MGSRT, nrt, L) || in_list(s, ch.MGSPD, npd, L)) continue;
          ++n;
          direct_term(m, w, target, s, wt * ch.DRXN(n, L));
        }
      } else if (family == RateLawFamily::user) {
        reaction::rate_positions(m, rn, L, [&](int e, int s) {
          species_term(m, w, target, s, -(wt * ch.DRXN(e, L)), false);
        });
      }
    }
  }

  // 6: ion-exchange rows
  for (int i = 1; i <= nexch; ++i) {
    const int R = NOCM + NOKIV + i, x = ch.ISEQXI(i), e = neqs + i;
    const int nl = ch.NSPQR(e);
    for (int q = 1; q <= nl; ++q) direct_term(m, w, R, ch.MGSQR(q, e), ch.DEQS(q, e));
    int z = 0;
    for (int q = 1; q <= nl; ++q) {
      const int s = ch.MGSQR(q, e);
      if (reaction::is_exchanger(ch.ISCN, s)) z = ch.IONEX(s);
    }
    int n = 0;
    if (z != 0)
      for (int q = 1; q <= ch.NOMZI(z); ++q) {
        const int s = ch.MGSZI(q, z);
        if (in_list(s, ch.MGSQR, nl, e)) continue;
        ++n;
        direct_term(m, w, R, s, ch.DEQS(nl + n, e));
      }
    if (!reaction::is_exchanger(ch.ISCN, x)) direct_term(m, w, R, x, ch.DEQS(nl + n + 1, e));
  }

  // 7: user mass-action rows; a species of status 1 or 3 enters nothing.  The
  // full formulation lists mass-action species themselves: they are spread
  // over their law species like every other term.
  for (int i = 1; i <= nuser; ++i) {
    const int R = NOCM + NOKIV + nexch + i, e = neqs + nexch + i;
    reaction::relation_positions(m, rn, e, ch.ISEQSI(i), [&](int j, int s) {
      if (species::is_held(ch.ISCN, s)) return;
      species_term(m, w, R, s, -ch.DEQS(j, e), false);
    });
  }

  // 8: rows of the present minerals
  int cnt = 0;
  for (int mi = 1; mi <= counts.mineral_species; ++mi) {
    const int s = ch.ISEQMI(mi);
    if (ch.JEQN(s) == 0) continue;
    ++cnt;
    const int R = NOCM + NOKIV + nexch + nuser + cnt;
    const int l = neqs + nexch + mi, e = l + nuser;
    for (int q = 1; q <= ch.NSPQR(l); ++q) direct_term(m, w, R, ch.MGSQR(q, l), ch.DEQS(q, e));
  }

  // 9: unit entries of the rate rows
  r = 0;
  for (int k = 1; k <= NOKIV; ++k)
    if (ch.INDTC(NOCM + k) != 0 && ch.NKRKV(k) != 0) {
      ++r;
      w.AJAC(rate_row0 + r, w.NARRV(NOCM + NOKIV + k)) += 1.0;
    }
}

}  // namespace qwm
