#pragma once
// Derivatives of the equilibrium relations (DEQS) and of the kinetic rates
// (DRXN) with respect to the species values, the electrostatic Jacobian
// entries, and the position maps that tell which species each entry of a
// DEQS or DRXN column belongs to (the Jacobian assembly reads them).
#include <array>

#include "chemistry/residuals/reaction_terms.hpp"
#include "core/column_view.hpp"
#include "setup/model.hpp"
#include "setup/rate_law_family.hpp"
#include "setup/reaction_node.hpp"

namespace qwm {

using DerivativeVector = std::array<double, 9>;

// DEQS(k, r) for every equilibrium relation r = 1..NOEQR (d/dC in the plain
// and full formulations, d/dlog10 C in the logarithmic one); the rest of
// DEQS is 0.
void DERDEQ(Model& m, ReactionNode& n);
void DERDEQ_LOG(Model& m, ReactionNode& n);
// One relation: law row q, species p; entries 1..NW of WVEC.
void DEREQ(Model& m, ReactionNode& n, int q, int p, int& NW, DerivativeVector& WVEC);
void DEREQ_LOG(Model& m, ReactionNode& n, int q, int p, int& NW, DerivativeVector& WVEC);

// DRXN(k, i) for every active kinetic reaction (AAA(i) = 1), from the PRODF,
// PRODB and RRATE of the rate evaluation at the same values; the rest of DRXN
// is 0.  CW (CWLOG) and RRATE are restored bit for bit.
void DERDRXN(Model& m, ReactionNode& n);
void DERDRXN_LOG(Model& m, ReactionNode& n);
void DERXN(Model& m, ReactionNode& n, int i, DerivativeVector& WVEC, int& N);
void DERXN_LOG(Model& m, ReactionNode& n, int i, DerivativeVector& WVEC, int& N);

// Electrostatic entries of the pseudo-species rows of m.state.chem.ZM, added to
// the rows the component step left (their charge-sum derivatives, used for
// the diffuse-layer potential); columns in log10 C when Model::batch.ISOLVR is 2.
void JADC(Model& m, ReactionNode& n);

namespace reaction {

// Species p and law row q of equilibrium relation r (relations run over
// ISEQVI, ISEQXI, ISEQSI, ISEQMI; a mineral's law row is r less the user
// mass-action count).
struct Relation {
  int p = 0, q = 0;
};
// Inline: called for every relation of every Jacobian.
inline Relation relation_of(const Model& m, int r) {
  const auto& c = m.state.chem;
  const int NV = m.chem_counts.equilibrium_species, NX = m.chem_counts.exchange_species,
            NS = m.chem_counts.user_law_species;
  if (r <= NV) return {c.ISEQVI(r), r};
  if (r <= NV + NX) return {c.ISEQXI(r - NV), r};
  if (r <= NV + NX + NS) return {c.ISEQSI(r - NV - NX), r};
  return {c.ISEQMI(r - NV - NX - NS), r - NS};
}

// Appends to a short list the species of the user law list `listed` (n
// entries of column `col` of table `tab`) in the reduced order: the listed
// species that are no mass-action species, then the law species of each
// listed mass-action species not yet in the list.
template <class Visit>
int reduced_user_list(const Model& m, const IArr2& ISCN, const IArr2& tab, int col, int nlisted,
                      Visit&& visit) {
  constexpr int kMax = 256;
  std::array<int, kMax> seen{};
  int count = 0;
  auto push = [&](int j) {
    if (count == kMax) check_list_length(m, count + 1);
    seen[static_cast<std::size_t>(count++)] = j;
    visit(count, j);
  };
  for (int k = 1; k <= nlisted; ++k) {
    const int s = tab(k, col);
    if (ISCN(s, species::kRole) != species::kEquilibriumLaw) push(s);
  }
  const auto& c = m.state.chem;
  for (int k = 1; k <= nlisted; ++k) {
    const int s = tab(k, col);
    if (ISCN(s, species::kRole) != species::kEquilibriumLaw) continue;
    const int q = ISCN(s, species::kIndex);
    for (int l = 1; l <= c.NSPQR(q); ++l) {
      const int j = c.MGSQR(l, q);
      bool in = false;
      for (int t = 0; t < count && !in; ++t) in = seen[static_cast<std::size_t>(t)] == j;
      if (!in) push(j);
    }
  }
  return count;
}

// relation_positions past the law's own nlaw species (listed in law): an
// exchange law's other site members and p itself.
template <class Visit>
int relation_positions_beyond(const Model& m, const IArr2& ISCN, int q, int p, int role, int nlaw,
                              const View1<const int>& law, Visit&& visit) {
  const auto& c = m.state.chem;
  int nw = nlaw;
  if (role != species::kExchangeLaw) return nw;
  const int site = exchange_site_of_law(m, ISCN, q);
  if (site != 0) {
    const int members = c.NOMZI(site);
    const View1<const int> member = members >= 1 ? column(c.MGSZI, site) : View1<const int>{};
    for (int t = 1; t <= members; ++t) {
      const int j = member(t);
      bool in_law = false;
      for (int k = 1; k <= nlaw && !in_law; ++k) in_law = law(k) == j;
      if (in_law && j != p) continue;
      visit(++nw, j);
    }
  }
  if (!is_exchanger(ISCN, p)) visit(++nw, p);
  return nw;
}

// Positions of the derivative list of the relation of species p, law row q:
// visit(k, j) for the species j of position k; returns the count.
template <class Visit>
int relation_positions(const Model& m, const ReactionNode& n, int q, int p, Visit&& visit) {
  const auto& c = m.state.chem;
  const IArr2& ISCN = *n.ISCN;
  const int role = ISCN(p, species::kRole);
  if (role == species::kUserLaw) {
    const int L = ISCN(p, species::kIndex);
    if (m.batch.ISOLVR == kFull) {
      const int nl = c.NSPUS(L) - 1;
      for (int k = 1; k <= nl; ++k) visit(k, c.MGSUS(k, L));
      return nl > 0 ? nl : 0;
    }
    return reduced_user_list(m, ISCN, c.MGSUS, L, c.NSPUS(L) - 1, visit);
  }
  const int nlaw = c.NSPQR(q);
  if (nlaw < 1)
    return relation_positions_beyond(m, ISCN, q, p, role, nlaw, View1<const int>{}, visit);
  // The law's list as a view (its column checked once), so that the loops
  // reload no array's data or extents.
  const View1<const int> law = column(c.MGSQR, q);
  for (int k = 1; k <= nlaw; ++k) visit(k, law(k));
  return relation_positions_beyond(m, ISCN, q, p, role, nlaw, law, visit);
}

// Positions of column i of DRXN: visit(k, j); returns the count.
template <class Visit>
int rate_positions(const Model& m, const ReactionNode& n, int i, Visit&& visit) {
  const auto& c = m.state.chem;
  const RateLawFamily family = rate_law_family(c.KRTYP(i));
  if (family == RateLawFamily::elementary || family == RateLawFamily::ion_exchange) {
    const int nr = c.NSPRT(i), np = c.NSPPD(i);
    for (int k = 1; k <= nr; ++k) visit(k, c.MGSRT(k, i));
    for (int k = 1; k <= np; ++k) visit(nr + k, c.MGSPD(k, i));
    int p = nr + np;
    if (family != RateLawFamily::ion_exchange) return p;
    const int site = exchange_site_of_reaction(m, i);
    if (site == 0) return p;
    for (int t = 1; t <= c.NOMZI(site); ++t) {
      const int s = c.MGSZI(t, site);
      bool listed = false;
      for (int k = 1; k <= nr && !listed; ++k) listed = c.MGSRT(k, i) == s;
      for (int k = 1; k <= np && !listed; ++k) listed = c.MGSPD(k, i) == s;
      if (!listed) visit(++p, s);
    }
    return p;
  }
  if (m.batch.ISOLVR == kFull) {
    const int nl = c.NSPLAW(i);
    for (int k = 1; k <= nl; ++k) visit(k, c.IGSLAW(k, i));
    return nl > 0 ? nl : 0;
  }
  return reduced_user_list(m, *n.ISCN, c.IGSLAW, i, c.NSPLAW(i), visit);
}

}  // namespace reaction

}  // namespace qwm
