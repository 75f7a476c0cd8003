#include <cmath>
#include <limits>

#include "quadrature/point_coefficients.hpp"

namespace qwm {

namespace {
constexpr double kUndefined = std::numeric_limits<double>::quiet_NaN();
}

double RKDF1(double CONC, double AKD, double BKD, int IOPSRB) {
  const double K = AKD, B = BKD, C = CONC;
  switch (IOPSRB) {
    case 1: return K * C;
    case 2: return K * std::pow(C, B);
    case 3: return ((K * B) * C) / ((C * K) + 1.0);
    default: return kUndefined;
  }
}

double RKDF2(double CONC, double AKD, double BKD, int IOPSRB) {
  const double K = AKD, B = BKD, C = CONC;
  switch (IOPSRB) {
    case 1: return (K + 1.0) * C;
    case 2: return C + K * std::pow(C, B);
    case 3: return C + ((K * B) * C) / ((C * K) + 1.0);
    default: return kUndefined;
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
    default: return kUndefined;
  }
}

}  // namespace qwm
