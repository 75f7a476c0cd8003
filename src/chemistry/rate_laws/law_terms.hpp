#pragma once
// Terms shared by the user laws: the gather of a law's values, the switching
// function in time and the inhibition factor.
#include <array>
#include <cmath>

#include "core/array.hpp"
#include "core/unit_power.hpp"
#include "setup/chem_services.hpp"
#include "setup/iscn.hpp"

namespace qwm::rate_laws {

// A law's concentration of species s: CW(s) as it is, or 10 to CWLOG(s).
struct PlainValue {
  const RArr1& c;
  double operator()(int s) const { return c(s); }
};
struct LogValue {
  const RArr1& c;
  double operator()(int s) const { return std::pow(10.0, c(s)); }
};

// The species tables a gather reads (as a law's call carries them).
using GatherTables = LawGatherTables;

// a[0..n-1] := the values of the species list(1..n, col), in list order; the
// rest of a is left as it is.  A species of role 3 is rebuilt from its
// mass-action law (a mineral component counting 1) unless ISOLVR is 1.
template <class Value, std::size_t N>
void gather(const Value& C, const GatherTables& g, const IArr2& list, int col, int n, int ISOLVR,
            std::array<double, N>& a) {
  for (int i = 1; i <= n; ++i) {
    const int s = list(i, col);
    double v;
    // with ISOLVR 1 the rebuilt value would be replaced by C(s) at once
    if (g.ISCN(s, species::kRole) == species::kEquilibriumLaw && ISOLVR != 1) {
      const int m = g.ISCN(s, species::kIndex);
      v = g.EKMQR(m);
      for (int j = 1; j <= g.NSPQR(m); ++j) {
        const int c = g.MGSQR(j, m);
        const double f = species::is_solid(g.ISCN, c) ? 1.0 : C(c);
        v = v * stoich_pow(f, g.STCQR(j, m));
      }
    } else {
      v = C(s);
    }
    a[static_cast<std::size_t>(i - 1)] = v;
  }
}

// Switching function U(L, H) at time t: 1 when L and H are both 0, else 0
// up to and including L, 1 above H, and the ramp (t - L)/(H - L) between.
inline double switching(double L, double H, double t) {
  if (L == 0.0 && H == 0.0) return 1.0;
  if (t <= L) return 0.0;
  if (t > H) return 1.0;
  return (t - L) / (H - L);
}

// Inhibition factor F(a; K, n) = (a/K + 1)^n, through the power function
// also for an integral n.
inline double inhibition(double a, double K, double n) { return std::pow(a / K + 1.0, n); }

}  // namespace qwm::rate_laws
