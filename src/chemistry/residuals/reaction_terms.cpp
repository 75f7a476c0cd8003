#include "chemistry/residuals/reaction_terms.hpp"

#include "core/format.hpp"
#include "core/stop.hpp"

namespace qwm::reaction {

int exchange_site_of_law(const Model& m, const IArr2& ISCN, int q) {
  const auto& c = m.state.chem;
  int site = 0;
  for (int k = 1; k <= c.NSPQR(q); ++k) {
    const int s = c.MGSQR(k, q);
    if (is_exchanger(ISCN, s)) site = c.IONEX(s);
  }
  return site;
}

int exchange_site_of_reaction(const Model& m, int i) {
  const auto& c = m.state.chem;
  for (int k = 1; k <= c.NSPRT(i); ++k)
    if (const int site = c.IONEX(c.MGSRT(k, i)); site != 0) return site;
  return 0;
}

void list_too_long(int count) {
  throw Stop(list_format({"REDIFINE DIMENSION OF WVEC TO EQUAL ", count}));
}

}  // namespace qwm::reaction
