// Charge-potential relations of the adsorption surfaces (constant
// capacitance and triple layer) in the rows of their pseudo-species.
#include <cmath>

#include "chemistry/residuals/reaction_terms.hpp"
#include "chemistry/residuals/residuals.hpp"
#include "chemistry/residuals/surface_constants.hpp"
#include "core/format.hpp"
#include "core/stop.hpp"

namespace qwm {

using namespace reaction;

namespace surface {

double gouy_chapman_factor(const Model& m, int adsorbent, double I) {
  if (!(I > 0.0))
    throw Stop(list_format({"TRIPLE LAYER MODEL NEEDS A POSITIVE IONIC STRENGTH: ADSORBENT =",
                            adsorbent, " I =", I}));
  return std::sqrt(8.0 * kEps0 * kEpsR * kNA * kBoltzmann * m.chem_counts.TEMPK * I);
}

double diffuse_potential(double x, double h) {
  // 2 asinh(x) / h, written so that large negative x keeps its digits
  const double a = std::fabs(x);
  const double v = 2.0 * std::log(a + std::sqrt(a * a + 1.0)) / h;
  return x < 0.0 ? -v : v;
}

}  // namespace surface

void RADC(Model& m, ReactionNode& n) {
  auto& c = m.state.chem;
  const int na = m.chem_counts.adsorbent_count;
  if (na == 0) return;
  const IArr2& ISCN = *n.ISCN;
  const RArr1& CW = *n.CW;
  const IArr1& JEQN = m.batch.ISOLVR == kFull ? c.JEQNF : c.JEQN;
  RArr1& RE = c.RE;
  const double h = surface::inverse_thermal_voltage(m);
  const bool triple = m.chem_counts.adsorption_model >= 2;
  for (int i = 1; i <= na; ++i) {
    const int mo = c.LNOA(i), mb = c.LNBA(i);
    if (mo == 0 || (triple && mb == 0)) continue;  // refused at set-up
    const int ro = JEQN(mo);
    const double C1 = c.CAP1A(i), C2 = c.CAP2A(i), w = c.SREAA(i) / surface::kFaraday;
    if (!triple) {
      if (is_held(ISCN, mo)) {
        RE(ro) = 0.0;
      } else {
        const double psio = -std::log(CW(mo)) / h;
        RE(ro) = RE(ro) + C1 * w * psio;
      }
      continue;
    }
    const int rb = JEQN(mb);
    // One plane held: its row is 0 and the other keeps its bare charge sum.
    if (is_held(ISCN, mo)) {
      RE(ro) = 0.0;
      continue;
    }
    if (is_held(ISCN, mb)) {
      RE(rb) = 0.0;
      continue;
    }
    const double psio = -std::log(CW(mo)) / h;
    const double psib = -std::log(CW(mb)) / h;
    const double sigo = -RE(ro) / w;
    const double sigb = -RE(rb) / w;
    const double sigd = -sigo - sigb;
    const double H = surface::gouy_chapman_factor(m, i, n.I);
    const double x = -sigd / H;
    const double psid = surface::diffuse_potential(x, h);
    c.PSIDA(i) = psid;
    RE(ro) = RE(ro) + w * C1 * (psio - psib);
    RE(rb) = RE(rb) + w * C1 * (psib - psio) + w * C2 * (psib - psid);
  }
}

}  // namespace qwm
