// Isotherms of the non-reactive path.  A type other than 1, 2 or 3 means no
// sorption: nothing sorbed, the total is the dissolved part, no retardation.
#include <cmath>

#include "quadrature/point_coefficients.hpp"

namespace qwm {

double RKDF1(double CONC, double AKD, double BKD, int IOPSRB) {
  const double K = AKD, B = BKD, C = CONC;
  switch (IOPSRB) {
    case 1: return K * C;
    case 2: return K * std::pow(C, B);
    case 3: return ((K * B) * C) / ((C * K) + 1.0);
    default: return 0.0;
  }
}

double RKDF2(double CONC, double AKD, double BKD, int IOPSRB) {
  const double K = AKD, B = BKD, C = CONC;
  switch (IOPSRB) {
    case 1: return (K + 1.0) * C;
    case 2: return C + K * std::pow(C, B);
    case 3: return C + ((K * B) * C) / ((C * K) + 1.0);
    default: return C;
  }
}

double RKDDF(double CONC, double AKD, double BKD, int IOPSRB) {
  const double K = AKD, B = BKD, C = CONC;
  switch (IOPSRB) {
    case 1: return K + 1.0;
    case 2: return ((K * B) * std::pow(C, B - 1.0)) + 1.0;
    case 3: {
      const double d = (C * K) + 1.0;
      return (K * B) / (d * d) + 1.0;
    }
    default: return 1.0;
  }
}

}  // namespace qwm
