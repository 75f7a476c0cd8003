// Jacobian entries of the electrostatic terms: the derivative of RADC.
#include <cmath>

#include "chemistry/derivatives/derivatives.hpp"
#include "chemistry/residuals/surface_constants.hpp"

namespace qwm {

using namespace reaction;

void JADC(Model& m, ReactionNode& n) {
  auto& c = m.state.chem;
  const int na = m.chem_counts.adsorbent_count;
  if (na == 0) return;
  constexpr double kLn10 = 2.302585092994046;
  const IArr2& ISCN = *n.ISCN;
  const RArr1& CW = *n.CW;
  const IArr1& JEQN = m.batch.ISOLVR == kFull ? c.JEQNF : c.JEQN;
  const bool log = m.batch.ISOLVR == kLog;
  RArr2& ZM = c.ZM;
  const int ncol = static_cast<int>(ZM.extent(2));
  const double h = surface::inverse_thermal_voltage(m);
  const bool triple = m.chem_counts.adsorption_model >= 2;
  for (int i = 1; i <= na; ++i) {
    const int mo = c.LNOA(i), mb = c.LNBA(i);
    if (mo == 0 || (triple && mb == 0)) continue;  // refused at set-up
    const double C1 = c.CAP1A(i), C2 = c.CAP2A(i), w = c.SREAA(i) / surface::kFaraday;
    // capacitance x w x |d psi / d unknown| of a plane at value C
    auto slope = [&](double cap, double C) {
      return log ? cap * w * kLn10 / h : cap * w / (h * C);
    };
    const int ro = JEQN(mo);
    const double Co = CW(mo);
    if (!triple) {
      if (is_held(ISCN, mo))
        ZM(ro, ro) = 1.0;
      else
        ZM(ro, ro) = ZM(ro, ro) - slope(C1, Co);
      continue;
    }
    // a held plane: its row stays the assembly's identity row and the other
    // keeps its bare charge sum
    if (is_held(ISCN, mo) || is_held(ISCN, mb)) continue;
    const int rb = JEQN(mb);
    const double Cb = CW(mb);
    // diffuse-layer potential through the two charge sums
    const double H = surface::gouy_chapman_factor(m, i, n.I);
    const double kappa = 2.0 * C2 / (h * H * std::cosh(h * c.PSIDA(i) / 2.0));
    for (int u = 1; u <= ncol; ++u) ZM(rb, u) += kappa * (ZM(ro, u) + ZM(rb, u));
    ZM(ro, ro) = ZM(ro, ro) - slope(C1, Co);
    ZM(ro, rb) = ZM(ro, rb) + slope(C1, Cb);
    ZM(rb, ro) = ZM(rb, ro) + slope(C1, Co);
    ZM(rb, rb) = ZM(rb, rb) - slope(C1 + C2, Cb);
  }
}

}  // namespace qwm
