// Transport dispersion tensor at the integration points.
#include <cmath>

#include "executive/executive.hpp"
#include "quadrature/dispersion_points.hpp"

namespace qwm {

void DISPC(const RArr2& VXZ, const RArr2& VXZP, const RArr2& TH, const RArr2& THP,
           const RArr2& PROP, double W, int KSS, RArr3& AKDC, const IArr2& IE, int NEL,
           int IQUAD) {
  dispersion_points(
      VXZ, VXZP, TH, THP, W, KSS, IE, NEL, IQUAD, nullptr,
      [&](int i, int j, int mat, double VXG, double VZG, double THG, double) {
        const double AL = PROP(1, mat), AT = PROP(2, mat);
        const double DMT = PROP(3, mat) * PROP(8, mat);
        const double V = std::sqrt(VXG * VXG + VZG * VZG);
        if (V != 0.0) {
          const double R = 1.0 / V;
          AKDC(1, j, i) = (AL * VXG * VXG + AT * VZG * VZG) * R + DMT * THG;
          AKDC(2, j, i) = (AL * VZG * VZG + AT * VXG * VXG) * R + DMT * THG;
          AKDC(3, j, i) = (AL - AT) * VXG * VZG * R;
        } else {
          AKDC(1, j, i) = DMT * THG;
          AKDC(2, j, i) = DMT * THG;
          AKDC(3, j, i) = 0.0;
        }
      });
}

}  // namespace qwm
