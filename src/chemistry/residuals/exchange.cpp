// Ion-exchange equilibrium relation: exchanger species enter with their mole
// fractions on the site of the law.
#include <cmath>

#include "chemistry/residuals/reaction_terms.hpp"
#include "chemistry/residuals/residuals.hpp"
#include "core/unit_power.hpp"

namespace qwm {

using namespace reaction;

namespace {

template <class Values>
double exchange_residual(const Model& m, const ReactionNode& n, int I, int p, const Values& C) {
  const auto& c = m.state.chem;
  const IArr2& ISCN = *n.ISCN;
  const int r = I + m.chem_counts.equilibrium_species;
  const int site = exchange_site_of_law(m, ISCN, r);
  double S = 0.0;
  if (site != 0)
    for (int j = 1; j <= c.NOMZI(site); ++j) S += C(c.MGSZI(j, site));
  if (is_held(ISCN, p)) return 0.0;
  double T = c.EKMQR(r) * (is_exchanger(ISCN, p) ? S : 1.0);
  for (int k = 1; k <= c.NSPQR(r); ++k) {
    const int s = c.MGSQR(k, r);
    if (is_solid(ISCN, s)) continue;  // a solid counts 1
    double y = C(s);
    // zero exchange capacity: mole fractions 0
    if (is_exchanger(ISCN, s)) y = S == 0.0 ? 0.0 : y / S;
    T *= stoich_pow(y, c.STCQR(k, r));
  }
  return C(p) - T;
}

}  // namespace

double RIES(const Model& m, const ReactionNode& n, int I, int p) {
  return exchange_residual(m, n, I, p, PlainValues{*n.CW});
}
double RIES_LOG(const Model& m, const ReactionNode& n, int I, int p) {
  return exchange_residual(m, n, I, p, LogValues{*n.CWLOG});
}

}  // namespace qwm
