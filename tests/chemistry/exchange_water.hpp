#pragma once
// Closed form of the exchange water of the chemistry cases and the in-process
// checks: carbonate held at pH 8 (total 1.02e-3) with Na+/Ca+2 exchange on
// one site, species 1 H2O, 2 H+, 3 OH-, 4 CO3-2, 5 HCO3-, 6 H2CO3, 7 Na+,
// 8 Ca+2, 9 NaX, 10 CaX2 with CaX2 = 10^0.8 Ca (NaX/S)^2 / Na^2 S and
// S = NaX + CaX2.  Carbonate exact; the exchange by bisection on CaX2 over
// the balances Na + NaX = 2e-3, Ca + CaX2 = 1e-3, NaX + 2 CaX2 = 1e-3.
#include <array>
#include <cmath>

namespace qwm::testing {

inline std::array<double, 10> exchange_water_closed_form() {
  const double h = 1.0e-8, CT = 1.02e-3;
  const double K1 = std::pow(10.0, 10.33), B2 = std::pow(10.0, 16.68);
  const double co3 = CT / (1.0 + K1 * h + B2 * h * h);
  const double K = std::pow(10.0, 0.8), NaT = 2.0e-3, CaT = 1.0e-3, CEC = 1.0e-3;
  auto gap = [&](double cax2) {
    const double nax = CEC - 2.0 * cax2, na = NaT - nax, ca = CaT - cax2, S = nax + cax2;
    return cax2 / S - K * ca * (nax / S) * (nax / S) / (na * na);
  };
  double lo = 0.0, hi = CEC / 2.0;  // gap < 0 at lo, > 0 at hi
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (gap(mid) < 0.0 ? lo : hi) = mid;
  }
  const double cax2 = 0.5 * (lo + hi), nax = CEC - 2.0 * cax2;
  return {1.0,       h,          1.0e-14 / h, co3, K1 * h * co3, B2 * h * h * co3,
          NaT - nax, CaT - cax2, nax,         cax2};
}

}  // namespace qwm::testing
