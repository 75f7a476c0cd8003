/*
 * Builds the chemistry tables of a one-node model without an input deck: declarations gathered in
 * plain lists become sized and filled tables, plus a node whose pointers reach the fixture's own
 * value arrays. A test declares its species first, because later declarations refer to the numbers
 * this hands out, then calls finish() once, and only after that evaluates residuals. When CW or CP
 * changes later, logs() has to run again before a logarithmic evaluation, since the logarithms are
 * stored separately. Species and reaction numbers start at 1 while the lists are indexed from 0,
 * hence the l - 1 in the copies.
 */
#pragma once
// A one-node reaction network written by hand: species with their values,
// then components, kinetic variables, mass-action, exchange, user and mineral
// laws, kinetic reactions, exchange sites and adsorbents; finish() lays the
// tables out as the decomposition would (law rows: mass-action, exchange,
// minerals) and points a ReactionNode at the values.
//
// Species 1 is water (value 1, molecular weight 1, unit constant 1), so the
// unit factor of aqueous species is 1.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <utility>
#include <vector>

#include "chemistry/derivatives/derivatives.hpp"
#include "chemistry/residuals/residuals.hpp"
#include "setup/model.hpp"

namespace qwm::testing {

using Terms = std::vector<std::pair<int, double>>;

struct ReactionFixture {
  // The streams come before m because members are constructed in declaration order and m is built
  // from both. After finish(), n holds addresses of arrays in this object, so the fixture must
  // stay in place while n is used.
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  RArr1 CW, CWLOG, CP, CPLOG, GAMA;
  IArr2 ISCN;
  RArr2 DTI;
  ReactionNode n;

  // type and status go to ISCN columns 1 and 3. The Newton helper treats status 1 or 3 as held: a
  // mass-action species keeps its value and the row becomes an identity row.
  struct Sp {
    int type;
    double value;
    int status;
  };
  // Each term is a species number and its exponent. For a mass-action species, K = 1e-3 with terms
  // {2, 2} and {3, 1} at values 0.1 and 0.5 gives 1e-3 * 0.01 * 0.5 = 5e-6.
  struct Law {
    int s;
    double K;
    Terms terms;
  };
  struct Kv {
    int s;
    Terms species, rates;  // rates: (kinetic reaction index, coefficient)
    int indtc;
  };
  struct Rx {
    int type;
    double kf, kb;
    Terms re, pr;
    std::vector<int> law;
  };
  struct User {
    int s, itype;
    std::vector<int> species;
    double p1, p2;
  };
  struct Adsorbent {
    int o, b;
    double c1, c2, area;
  };
  // Water takes number 1 here, so the first call of species() returns 2.
  std::vector<Sp> sp{{1, 1.0, 0}};
  std::vector<std::pair<int, Terms>> comps;
  std::vector<Kv> kvs;
  std::vector<Law> ma, ex, mins;
  std::vector<User> users;
  std::vector<Rx> rxs;
  std::vector<std::vector<int>> sites;
  std::vector<Adsorbent> ads;
  int model = 0;

  // A species of the given type code and value; returns its number.
  int species(int type, double value, int status = 0) {
    sp.push_back({type, value, status});
    return static_cast<int>(sp.size());
  }
  void component(int s, Terms t) { comps.emplace_back(s, std::move(t)); }
  void kinetic(int s, Terms species_, Terms rates, int indtc = 1) {
    kvs.push_back({s, std::move(species_), std::move(rates), indtc});
  }
  void mass_action(int s, double K, Terms t) { ma.push_back({s, K, std::move(t)}); }
  void exchange(int s, double K, Terms t) { ex.push_back({s, K, std::move(t)}); }
  void mineral(int s, double K, Terms t) { mins.push_back({s, K, std::move(t)}); }
  void user(int s, int itype, std::vector<int> species_, double p1, double p2 = 0.0) {
    users.push_back({s, itype, std::move(species_), p1, p2});
  }
  int reaction(int type, double kf, double kb, Terms re, Terms pr, std::vector<int> law = {}) {
    rxs.push_back({type, kf, kb, std::move(re), std::move(pr), std::move(law)});
    return static_cast<int>(rxs.size());
  }
  void site(std::vector<int> members) { sites.push_back(std::move(members)); }
  void adsorbent(int o, int b, double c1, double c2, double area) {
    ads.push_back({o, b, c1, c2, area});
  }

  int NV() const { return static_cast<int>(ma.size()); }
  int NX() const { return static_cast<int>(ex.size()); }
  int NS() const { return static_cast<int>(users.size()); }

  // Table sizes and contents are both taken from the lists at this moment, so a declaration made
  // afterwards reaches no table.
  void finish() {
    auto& x = m.maxima;
    x.MAXNP = 1;
    x.MAXEL = 1;
    x.MXMAT = 1;
    // The first argument is a floor under the needed size: at_least(8, 3) gives 8 and at_least(8,
    // 11) gives 11.
    auto at_least = [](int v, std::size_t n) { return std::max(v, static_cast<int>(n)); };
    std::size_t law = 0, side = 0, total = 0;
    for (const auto& L : ma) law = std::max(law, L.terms.size());
    for (const auto& L : ex) law = std::max(law, L.terms.size());
    for (const auto& L : mins) law = std::max(law, L.terms.size());
    for (const auto& R : rxs) side = std::max({side, R.re.size(), R.pr.size(), R.law.size()});
    for (const auto& z : sites) side = std::max(side, z.size());
    for (const auto& C : comps) total = std::max(total, C.second.size());
    for (const auto& K : kvs) total = std::max({total, K.species.size(), K.rates.size()});
    x.MXCMP = at_least(8, comps.size());
    x.MXSPV = at_least(8, ma.size());
    x.MXSPX = at_least(4, ex.size());
    x.MXSPM = at_least(4, mins.size());
    x.MXKIV = at_least(4, kvs.size());
    x.MXSPS = at_least(4, users.size());
    x.MXKIR = at_least(6, rxs.size());
    x.MXNSPR = at_least(12, law);
    x.MXNSZ = at_least(10, side);
    x.MXNSKV = at_least(10, total);
    x.MXNSCM = at_least(10, total);
    x.MXZI = at_least(3, sites.size());
    x.MXSITE = at_least(3, ads.size());
    x.MXEQS = x.MXSPV + x.MXSPX + x.MXSPM + x.MXSPS;
    // A species may be declared without any role, so the sum over the roles can fall short of the
    // species list; the larger of the two is taken.
    x.MXSPC = std::max(x.MXCMP + x.MXSPV + x.MXSPX + x.MXSPM + x.MXKIV + x.MXSPS,
                       static_cast<int>(sp.size()));
    x.MXSPC2 = x.MXSPC + 2;
    x.MXNRU = x.MXCMP + x.MXSPX + x.MXSPM + x.MXKIV + x.MXSPS + x.MXSPV;
    x.MXCKV = x.MXCMP + x.MXKIV;
    x.MXRXN = x.MXKIR + x.MXEQS;
    m.gen.NDIM = 2;
    m.gen.NIEDIM = 5;
    m.gen.NPEMAX = 4;
    // The maxima must be final here, and the table writes below need the arrays this creates.
    m.state.allocate(m.maxima, m.gen);
    auto& c = m.state.chem;
    auto& counts = m.chem_counts;
    const int nsp = static_cast<int>(sp.size());
    counts.NOSP = nsp;
    counts.water_species = 1;
    // One past the last species, so no declared species is taken for air.
    counts.air_species = nsp + 1;
    counts.CUNIT = 1.0;
    counts.TEMPK = 298.15;
    c.WTMOL(1) = 1.0;
    for (RArr1* a : {&CW, &CWLOG, &CP, &CPLOG, &GAMA}) a->allocate(x.MXSPC);
    ISCN.allocate(x.MXSPC, 5);
    DTI.allocate(1, x.MXCKV);
    for (int v = 1; v <= x.MXCKV; ++v) DTI(1, v) = 1.0;
    for (int s = 1; s <= nsp; ++s) {
      const Sp& e = sp[static_cast<std::size_t>(s - 1)];
      ISCN(s, 1) = e.type;
      ISCN(s, 3) = e.status;
      CW(s) = e.value;
      CP(s) = e.value;
      GAMA(s) = 1.0;
    }
    // Column 4 tells which list a species belongs to and column 5 its position there: 1 component,
    // 2 kinetic variable, 3 mass-action, 4 mineral, 5 exchange, 6 user law. A species given two
    // roles keeps the one set last.
    auto set_role = [&](int s, int role, int pos) {
      ISCN(s, 4) = role;
      ISCN(s, 5) = pos;
    };
    // Running row number of the reduced system. Mass-action species take none, as their values
    // follow from their laws. With 2 components, 1 kinetic variable, 1 exchange species and 1
    // mineral the rows are 1-2, 3, 4 and 5.
    int eq = 0;
    counts.NOCM = static_cast<int>(comps.size());
    for (int i = 1; i <= counts.NOCM; ++i) {
      const auto& [s, t] = comps[static_cast<std::size_t>(i - 1)];
      c.ISCMI(i) = s;
      set_role(s, 1, i);
      c.JEQN(s) = ++eq;
      c.NSPCM(i) = static_cast<int>(t.size());
      for (int l = 1; l <= c.NSPCM(i); ++l) {
        c.MGSCM(l, i) = t[static_cast<std::size_t>(l - 1)].first;
        c.SPCCM(l, i) = t[static_cast<std::size_t>(l - 1)].second;
      }
    }
    // Equilibrium reactions are numbered before the kinetic ones, so this is the offset of kinetic
    // reaction 1.
    const int nrx_eq = NV() + NX() + NS() + static_cast<int>(mins.size());
    counts.NOKIV = static_cast<int>(kvs.size());
    for (int v = 1; v <= counts.NOKIV; ++v) {
      const Kv& e = kvs[static_cast<std::size_t>(v - 1)];
      c.ISKISI(v) = e.s;
      set_role(e.s, 2, v);
      c.JEQN(e.s) = ++eq;
      c.INDTC(counts.NOCM + v) = e.indtc;
      c.NSPKV(v, 1) = static_cast<int>(e.species.size());
      for (int l = 1; l <= c.NSPKV(v, 1); ++l) {
        c.MGSKV(l, v) = e.species[static_cast<std::size_t>(l - 1)].first;
        c.SPCKV(l, v) = e.species[static_cast<std::size_t>(l - 1)].second;
      }
      c.NKRKV(v) = static_cast<int>(e.rates.size());
      for (int l = 1; l <= c.NKRKV(v); ++l) {
        // Rates are declared by kinetic reaction index but stored by overall number: with 4
        // equilibrium reactions, index 1 becomes 5.
        c.MGRKV(l, v) = nrx_eq + e.rates[static_cast<std::size_t>(l - 1)].first;
        c.RXCKV(l, v) = e.rates[static_cast<std::size_t>(l - 1)].second;
      }
    }
    // q is a law row, which differs from the reaction number once user laws exist, because those
    // have parameters instead of a row here.
    auto put_law = [&](int q, const Law& L) {
      c.NSPQR(q) = static_cast<int>(L.terms.size());
      c.EKMQR(q) = L.K;
      for (int l = 1; l <= c.NSPQR(q); ++l) {
        c.MGSQR(l, q) = L.terms[static_cast<std::size_t>(l - 1)].first;
        c.STCQR(l, q) = L.terms[static_cast<std::size_t>(l - 1)].second;
      }
    };
    counts.equilibrium_species = NV();
    for (int I = 1; I <= NV(); ++I) {
      const Law& L = ma[static_cast<std::size_t>(I - 1)];
      c.ISEQVI(I) = L.s;
      set_role(L.s, 3, I);
      put_law(I, L);
      c.INIEQ(I) = I;
    }
    counts.exchange_species = NX();
    for (int u = 1; u <= NX(); ++u) {
      const Law& L = ex[static_cast<std::size_t>(u - 1)];
      c.ISEQXI(u) = L.s;
      set_role(L.s, 5, u);
      c.JEQN(L.s) = ++eq;
      put_law(NV() + u, L);
      c.INIEQ(NV() + u) = NV() + u;
    }
    counts.user_law_species = NS();
    for (int u = 1; u <= NS(); ++u) {
      const User& U = users[static_cast<std::size_t>(u - 1)];
      c.ISEQSI(u) = U.s;
      set_role(U.s, 6, u);
      c.JEQN(U.s) = ++eq;
      // The stored count is one more than the species listed in MGSUS: a law of 2 species stores
      // 3.
      c.NSPUS(u) = static_cast<int>(U.species.size()) + 1;
      for (int l = 1; l <= static_cast<int>(U.species.size()); ++l)
        c.MGSUS(l, u) = U.species[static_cast<std::size_t>(l - 1)];
      c.PARUS(1, u) = U.p1;
      c.PARUS(2, u) = U.p2;
      const int g = NV() + NX() + u;
      c.INIEQ(g) = g;
      c.IRXN(g, 1) = U.itype;
    }
    counts.mineral_species = static_cast<int>(mins.size());
    for (int mi = 1; mi <= counts.mineral_species; ++mi) {
      const Law& L = mins[static_cast<std::size_t>(mi - 1)];
      c.ISEQMI(mi) = L.s;
      set_role(L.s, 4, mi);
      c.JEQN(L.s) = ++eq;
      // The law row skips the user laws and the reaction number on the next line does not: with 2
      // mass-action, 1 exchange and 1 user species, mineral 1 has law row 4 and reaction number 5.
      put_law(NV() + NX() + mi, L);
      c.INIEQ(NV() + NX() + NS() + mi) = NV() + NX() + NS() + mi;
      // Minerals start as present. rows() counts those with a nonzero INDPS, so clearing the flag
      // takes the mineral's row out of the count.
      c.INDPS(mi) = 1;
    }
    // full formulation: mass-action species before the minerals
    int eqf = counts.NOCM + counts.NOKIV + NX() + NS();
    // The other species keep their reduced row; the two loops below then give mass-action species
    // a row and push the minerals back. With 2 components, 1 kinetic variable, 1 exchange species,
    // 2 mass-action species and 1 mineral, the mineral moves from row 5 to row 7.
    for (int s = 1; s <= nsp; ++s) c.JEQNF(s) = c.JEQN(s);
    for (int I = 1; I <= NV(); ++I) c.JEQNF(c.ISEQVI(I)) = ++eqf;
    for (int mi = 1; mi <= counts.mineral_species; ++mi) c.JEQNF(c.ISEQMI(mi)) = ++eqf;
    counts.NOEQR = nrx_eq;
    counts.NOKIR = static_cast<int>(rxs.size());
    for (int i = 1; i <= counts.NOKIR; ++i) {
      const Rx& R = rxs[static_cast<std::size_t>(i - 1)];
      c.KRTYP(i) = R.type;
      c.FKMKR(i) = R.kf;
      c.BKMKR(i) = R.kb;
      c.NSPRT(i) = static_cast<int>(R.re.size());
      c.NSPPD(i) = static_cast<int>(R.pr.size());
      for (int l = 1; l <= c.NSPRT(i); ++l) {
        c.MGSRT(l, i) = R.re[static_cast<std::size_t>(l - 1)].first;
        c.STCRT(l, i) = R.re[static_cast<std::size_t>(l - 1)].second;
      }
      for (int l = 1; l <= c.NSPPD(i); ++l) {
        c.MGSPD(l, i) = R.pr[static_cast<std::size_t>(l - 1)].first;
        c.STCPD(l, i) = R.pr[static_cast<std::size_t>(l - 1)].second;
      }
      c.NSPLAW(i) = static_cast<int>(R.law.size());
      for (int l = 1; l <= c.NSPLAW(i); ++l)
        c.IGSLAW(l, i) = R.law[static_cast<std::size_t>(l - 1)];
      c.IRXN(nrx_eq + i, 1) = 1;  // kinetic
      // Column 2 leads from the overall reaction number back to the kinetic index.
      c.IRXN(nrx_eq + i, 2) = i;
    }
    counts.exchange_sites = static_cast<int>(sites.size());
    for (int z = 1; z <= counts.exchange_sites; ++z) {
      const auto& mem = sites[static_cast<std::size_t>(z - 1)];
      c.NOMZI(z) = static_cast<int>(mem.size());
      for (int j = 1; j <= c.NOMZI(z); ++j) {
        c.MGSZI(j, z) = mem[static_cast<std::size_t>(j - 1)];
        // Reverse map from species to site; a species listed in two sites would keep only the
        // later one.
        c.IONEX(mem[static_cast<std::size_t>(j - 1)]) = z;
      }
    }
    counts.adsorbent_count = static_cast<int>(ads.size());
    // The model choice counts only when an adsorbent is declared, and it has to be set before
    // finish().
    counts.adsorption_model = ads.empty() ? 0 : model;
    for (int a = 1; a <= counts.adsorbent_count; ++a) {
      const Adsorbent& A = ads[static_cast<std::size_t>(a - 1)];
      c.LNOA(a) = A.o;
      c.LNBA(a) = A.b;
      c.CAP1A(a) = A.c1;
      c.CAP2A(a) = A.c2;
      c.SREAA(a) = A.area;
    }
    n.CW = &CW;
    n.CWLOG = &CWLOG;
    n.CP = &CP;
    n.CPLOG = &CPLOG;
    n.GAMA = &GAMA;
    n.ISCN = &ISCN;
    n.DTI = &DTI;
    n.node = 1;
    // Needs both the values and NOSP, so it comes last.
    logs();
  }

  // CWLOG and CPLOG from CW and CP as the logarithmic solver forms them.
  void logs() {
    // Zero, negative and tiny values get a floor instead of an infinite or undefined logarithm:
    // 1e-7 gives -7, while 0 and 1e-120 give -99.
    auto lg = [](double v) { return v >= 1e-99 ? std::log10(v) : -99.0; };
    for (int s = 1; s <= m.chem_counts.NOSP; ++s) {
      CWLOG(s) = lg(CW(s));
      CPLOG(s) = lg(CP(s));
    }
  }

  // Number of residual rows; form 1 is the full formulation, which adds one per mass-action
  // species. It reads counts that finish() sets. With 2 components, 2 mass-action species and 1
  // present mineral it returns 3 for forms 0 and 2, and 5 for form 1.
  int rows(int form) const {
    int np = 0;
    for (int mi = 1; mi <= m.chem_counts.mineral_species; ++mi) np += m.state.chem.INDPS(mi) != 0;
    return m.chem_counts.NOCM + m.chem_counts.NOKIV + NX() + NS() + (form == 1 ? NV() : 0) + np;
  }
};

}  // namespace qwm::testing
