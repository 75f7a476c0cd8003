// Terms of the kinetic reactions in the rate-form rows of the kinetic
// variables: minus the weighted rate derivatives DRXN, each entry at the
// unknown of the species the position map of DRXN gives it.
#include "chemistry/derivatives/derivatives.hpp"
#include "chemistry/jacobian/rows.hpp"
#include "setup/rate_law_family.hpp"

namespace qwm::jacobian {

using namespace reaction;

void JARXN(const Rows& z, int g, double w, int r) {
  const auto& c = z.m.state.chem;
  if (c.IRXN(g, 1) != 1) return;  // not kinetic
  const int k = c.IRXN(g, 2);
  if (c.AAA(k) != 1.0) return;  // switched off at this node
  switch (rate_law_family(c.KRTYP(k))) {
    case RateLawFamily::elementary:
      FBTERM(z, k, w, r, 1);
      FBTERM(z, k, w, r, -1);
      break;
    case RateLawFamily::ion_exchange: JOIONEX(z, k, w, r); break;
    case RateLawFamily::user: JOLAW(z, k, w, r); break;
    case RateLawFamily::none: break;
  }
}

// Elementary law: a reactant's entry is the derivative of the forward term,
// a product's that of the backward term (the rate is their difference).
void FBTERM(const Rows& z, int k, double w, int r, int side) {
  const auto& c = z.m.state.chem;
  const int nr = c.NSPRT(k);
  const int count = side > 0 ? nr : c.NSPPD(k);
  for (int i = 1; i <= count; ++i) {
    const int s = side > 0 ? c.MGSRT(i, k) : c.MGSPD(i, k);
    const int e = side > 0 ? i : nr + i;
    z.species_term(r, s, -((side * w) * c.DRXN(e, k)));
  }
}

// Kinetic ion exchange: the reactants, the products and the further members
// of the site of the first reactant on one, each entry the derivative of the
// whole rate.
void JOIONEX(const Rows& z, int k, double w, int r) {
  const auto& c = z.m.state.chem;
  rate_positions(z.m, z.n, k, [&](int e, int s) { z.species_term(r, s, -(w * c.DRXN(e, k))); });
  if (c.NSPRT(k) > 0 && exchange_site_of_reaction(z.m, k) == 0) {
    // no reactant on an exchange site (refused at set-up)
    z.m.con().list({"CODE 1588"});
    z.m.con().wait_enter();
  }
}

// User rate law: the entries of the law's species as the rate derivatives
// list them (plain and logarithmic: a listed mass-action species replaced by
// its law species; full: the law's own list).
void JOLAW(const Rows& z, int k, double w, int r) {
  const auto& c = z.m.state.chem;
  rate_positions(z.m, z.n, k, [&](int e, int s) { z.species_term(r, s, -(w * c.DRXN(e, k))); });
}

}  // namespace qwm::jacobian
