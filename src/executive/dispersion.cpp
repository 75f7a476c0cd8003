// Transport dispersion tensor at the integration points.
#include <cmath>

#include "executive/executive.hpp"
#include "quadrature/point_rules.hpp"
#include "quadrature/shape.hpp"
#include "quadrature/shape_q3.hpp"
#include "setup/material_rows.hpp"

namespace qwm {

// Blends nodal velocities and point moisture contents between two time levels, interpolates the
// velocity to each integration point and builds the symmetric 2x2 tensor there: components 1 and 2
// are the diagonal, 3 the cross term.
void DISPC(const RArr2& VXZ, const RArr2& VXZP, const RArr2& TH, const RArr2& THP,
           const RArr2& PROP, double W, int KSS, RArr3& AKDC, const IArr2& IE, int NEL, int IQUAD) {
  // With KSS = 0 only VXZ and TH count; otherwise they get W and the previous level 1 - W.
  double a = 1.0, b = 0.0;
  if (KSS != 0) {
    a = W;
    b = 1.0 - W;
  }
  Vec4 VXQ, VZQ, N, DNSS, DNTT;
  for (int i = 1; i <= NEL; ++i) {
    // A zero fourth node marks a triangle, which has three nodes and three points.
    const bool quad = IE(i, 4) != 0;
    const int nen = quad ? 4 : 3;
    for (int k = 1; k <= nen; ++k) {
      const int n = IE(i, k);
      VXQ(k) = a * VXZ(n, 1) + b * VXZP(n, 1);
      VZQ(k) = a * VXZ(n, 2) + b * VXZP(n, 2);
    }
    const int mat = material(IE, i);
    const double AL = PROP(prop::kLongDispersivity, mat), AT = PROP(prop::kTransDispersivity, mat);
    const double DMT = PROP(prop::kDiffusion, mat) * PROP(prop::kTortuosity, mat);
    for (int j = 1; j <= nen; ++j) {
      if (quad) {
        double SS, TT;
        quad_point(IQUAD, j, SS, TT);
        BASE(N, DNSS, DNTT, SS, TT);
      } else {
        triangle_point(IQUAD, j, N);
      }
      const double THG = a * TH(j, i) + b * THP(j, i);
      const double VXG = interpolate(N, VXQ, nen), VZG = interpolate(N, VZQ, nen);
      const double V = std::sqrt(VXG * VXG + VZG * VZG);
      // Without flow the division by V would fail, so only diffusion remains. For velocity (3, 4),
      // AL = 10, AT = 1, DMT = 0: V = 5, giving 21.2, 33.8 and 21.6.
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
    }
  }
}

}  // namespace qwm
