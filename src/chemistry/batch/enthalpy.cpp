// Temperature factor of reaction enthalpies (van 't Hoff form).
#include <cmath>
#include <string>

#include "chemistry/batch/batch.hpp"
#include "core/stop.hpp"
#include "setup/model.hpp"

namespace qwm {

// Scales each reaction enthalpy by exp(DH (TK - TK0) / (RGAS TK TK0)), where DH is that same
// enthalpy and TK0 is the model's TEMPK, so at TK equal to TK0 the enthalpies pass through
// unchanged.
double DEMPRC(double DH, double RGAS, double TK, double TK0) {
  // All three values are divisors below; the first zero in this order names the message.
  const char* zero = RGAS == 0.0  ? "GAS CONSTANT"
                     : TK == 0.0  ? "TEMPERATURE"
                     : TK0 == 0.0 ? "REFERENCE TEMPERATURE"
                                  : nullptr;
  if (zero != nullptr)
    throw Stop(std::string(" ERROR! DEMPRC: THE ") + zero +
               " IS 0; THE ENTHALPY FACTOR NEEDS A NON-ZERO GAS CONSTANT AND TEMPERATURES");
  const double numerator = DH * (TK - TK0);
  const double denominator = (TK * TK0) * RGAS;
  return std::exp(numerator / denominator);
}

void UPDATE_ENTHP(const Model& m, int N, const RArr2& ENTHP, RArr2& ENTHPD, double TK) {
  for (int c = 1; c <= 2; ++c)
    for (int j = 1; j <= N; ++j)
      ENTHPD(j, c) = ENTHP(j, c) * DEMPRC(ENTHP(j, c), m.opt.GASCNT, TK, m.chem_counts.TEMPK);
}

}  // namespace qwm
