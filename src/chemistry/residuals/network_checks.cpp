// Checks of the reaction network that the residuals, rates and derivatives
// rely on, made once after the decomposition.
#include <string>

#include "chemistry/residuals/reaction_terms.hpp"
#include "chemistry/residuals/residuals.hpp"
#include "core/stop.hpp"
#include "setup/rate_law_family.hpp"

namespace qwm {

using namespace reaction;

namespace {

// Builds a label such as "12 (Ca)" for a stop message. Trailing blanks of the stored name are
// stripped; an entirely blank name leaves empty brackets, so the index still identifies the
// species.
std::string name_of(const Model& m, int s) {
  std::string n = m.state.chem.SPECN(s);
  while (!n.empty() && n.back() == ' ') n.pop_back();
  return std::to_string(s) + " (" + n + ")";
}

}  // namespace

void check_reaction_tables(Model& m) {
  const auto& c = m.state.chem;
  const IArr2& ISCN = c.ISCN;
  for (int i = 1; i <= m.chem_counts.NOKIR; ++i) {
    if (rate_law_family(c.KRTYP(i)) != RateLawFamily::ion_exchange) continue;
    // Tested before the site search so that an empty reactant list gets its own message;
    // exchange_site_of_reaction returns 0 for that case as well.
    if (c.NSPRT(i) == 0)
      throw Stop("ERROR! KINETIC EXCHANGE REACTION " + std::to_string(i) + " HAS NO REACTANT");
    // Only reactants are searched, because exchange_rate takes the site for both sides of the
    // reaction from them.
    if (exchange_site_of_reaction(m, i) == 0)
      throw Stop("ERROR! KINETIC EXCHANGE REACTION " + std::to_string(i) +
                 " HAS NO REACTANT ON AN EXCHANGE SITE");
  }
  for (int u = 1; u <= m.chem_counts.exchange_species; ++u) {
    // Exchange laws are stored behind the equilibrium laws: with 4 equilibrium species, the law of
    // exchange species 1 is column 5.
    const int q = m.chem_counts.equilibrium_species + u;
    bool has = false;
    for (int k = 1; k <= c.NSPQR(q) && !has; ++k) has = is_exchanger(ISCN, c.MGSQR(k, q));
    if (!has)
      throw Stop("ERROR! THE LAW OF EXCHANGE SPECIES " + name_of(m, c.ISEQXI(u)) +
                 " HAS NO EXCHANGER SPECIES (TYPE 601 TO 699)");
  }
  // Without an adsorption model the plane indices are not consulted, so nothing is demanded of the
  // adsorbents.
  if (m.chem_counts.adsorption_model <= 0) return;
  for (int a = 1; a <= m.chem_counts.adsorbent_count; ++a) {
    if (c.LNOA(a) == 0)
      throw Stop("ERROR! ADSORBENT " + std::to_string(a) + " HAS NO O-PLANE PSEUDO-SPECIES (TYPE " +
                 std::to_string(700 + a) + ")");
    // The b-plane is required only from model 2 upwards; below that, LNBA(a) may stay 0.
    if (m.chem_counts.adsorption_model >= 2 && c.LNBA(a) == 0)
      throw Stop("ERROR! ADSORBENT " + std::to_string(a) + " HAS NO B-PLANE PSEUDO-SPECIES (TYPE " +
                 std::to_string(800 + a) + ") UNDER THE TRIPLE LAYER MODEL");
  }
}

}  // namespace qwm
