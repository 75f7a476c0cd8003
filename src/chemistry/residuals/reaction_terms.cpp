/*
 * Finds the exchange site that a law or a kinetic reaction belongs to, and keeps the sites of the
 * ion-exchange laws while the tables are fixed. keep_exchange_sites walks each exchange law once
 * and stamps the list with the open stretch; exchange_site_of_law answers from that list only
 * while the stamp matches, and walks the law otherwise. The stretch number and the list live in
 * the model's residual work, so the keeping call has to follow the opening of a stretch.
 */
#include "chemistry/residuals/reaction_terms.hpp"

#include "core/column_view.hpp"
#include "core/format.hpp"
#include "core/stop.hpp"

namespace qwm::reaction {

namespace {

// The scan does not stop at a hit, so the last exchanger in the list decides; a law without one
// gives 0.
int walk_site_of_law(const Model& m, const IArr2& ISCN, int q) {
  const auto& c = m.state.chem;
  // The law's list as raw storage (its range checked once) and the tables
  // it indexes as views: the loop reloads no array's data or extents.
  const int n = c.NSPQR(q);
  if (n < 1) return 0;
  bounds_check(1, n, c.MGSQR.extent(1));
  bounds_check(2, q, c.MGSQR.extent(2));
  // Columns are contiguous: with a first extent of 10, law 3 starts at offset 20. The two checks
  // above cover the whole scan, since the raw pointer has none.
  const int* const list = c.MGSQR.data() + (q - 1) * c.MGSQR.extent(1);
  const View1<const int> type = column(ISCN, species::kType), ionex = view(c.IONEX);
  int site = 0;
  for (int k = 0; k < n; ++k) {
    const int s = list[k];
    if (is_exchanger(type(s))) site = ionex(s);
  }
  return site;
}

}  // namespace

int exchange_site_of_law(const Model& m, const IArr2& ISCN, int q) {
  const auto& r = m.residual_work;
  if (r.fixed != 0 && r.sites_fixed == r.fixed) {
    const int k = q - r.sites_from;
    // The list starts at sites_from, so with sites_from 5 row 6 is entry 1. A row outside the kept
    // range falls through to the walk.
    if (k >= 0 && k < static_cast<int>(r.exchange_sites.size()))
      return r.exchange_sites[static_cast<std::size_t>(k)];
  }
  return walk_site_of_law(m, ISCN, q);
}

void keep_exchange_sites(Model& m, const IArr2& ISCN) {
  auto& r = m.residual_work;
  const int from = m.chem_counts.equilibrium_species + 1, n = m.chem_counts.exchange_species;
  // The stamp is withdrawn before the list is emptied and set again only when it is complete, so
  // an exception during a walk cannot leave a partial list marked as valid.
  r.sites_fixed = 0;
  r.exchange_sites.clear();
  for (int q = from; q < from + n; ++q) r.exchange_sites.push_back(walk_site_of_law(m, ISCN, q));
  r.sites_from = from;
  r.sites_fixed = r.fixed;
}

int exchange_site_of_reaction(const Model& m, int i) {
  const auto& c = m.state.chem;
  // Unlike the law search, this one ends at the first reactant with a non-zero site.
  for (int k = 1; k <= c.NSPRT(i); ++k)
    if (const int site = c.IONEX(c.MGSRT(k, i)); site != 0) return site;
  return 0;
}

void list_too_long(int count) {
  throw Stop(list_format({"REDIFINE DIMENSION OF WVEC TO EQUAL ", count}));
}

}  // namespace qwm::reaction
