#pragma once
// Upstream weighting factors of every element side, from the side Peclet
// number (optimal factor) or a given factor, for heat and transport (AFABTA,
// nodal velocities) and for flow (AFABTA_H, element point velocities).
//
// Sides of a quadrilateral N1..N4: 1 = N1->N2, 2 = N2->N3, 3 = N4->N3,
// 4 = N1->N4 (sides 1 and 3 along the first local coordinate, 2 and 4 along
// the second); of a triangle 1 = N1->N2, 2 = N2->N3, 3 = N3->N1.  A factor
// is positive when the side's mean velocity runs along the oriented side.
// WETAB(side, element); a triangle's fourth entry is left as it was.
#include "core/array.hpp"

namespace qwm {

struct Model;

// The mesh the factors are computed on.
struct WeightingMesh {
  int NEL = 0;
  const IArr2& IE;  // (element, 1..4) node numbers, 0 in column 4 for a triangle
  const RArr2& XZ;  // (node, 1..2) coordinates
};

// The weighting choice of one process.
struct WeightingChoice {
  double W = 1.0;      // time weight
  int KSS = 0;         // 0: steady (new-level velocity only)
  int IOPTIM = 0;      // 0: given factor APHAG; any other value: optimal factor
  double APHAG = 0.0;  // the given factor
};

// Heat (KMODUL 3: velocities times SPHTW RHON, tensor AKTC) and transport
// (KMODUL 2: tensor AKDC), nodal velocities VXZ, VXZP (node, component).
void AFABTA(const WeightingMesh& mesh, const RArr3& AKDC, const RArr3& AKTC, const RArr2& VXZ,
            const RArr2& VXZP, const WeightingChoice& choice, const RArr1& RHON, int KMODUL,
            double SPHTW, RArr2& WETAB);

// Flow: tensor AKHC, point velocities VHGRV, VHGRVP (component, point, element).
void AFABTA_H(const WeightingMesh& mesh, const RArr3& AKHC, const RArr3& VHGRV, const RArr3& VHGRVP,
              const WeightingChoice& choice, RArr2& WETAB);

// The same on the model's state: the executive's call (module code 2 or 3)
// and the flow drivers' call with the time weight and steady-state control
// of their phase.
void AFABTA(Model& m, int KMODUL);
void AFABTA_H(Model& m, double W, int KSS);

// The optimal factor coth(Pe) - 1/Pe of a side with P = v_t L and X = 2 D_t:
// +-1 when X = 0, 0 when P = 0, and 0 where the formula is not finite
// (|Pe| so small that it forms infinity minus infinity).
double optimal_side_factor(double P, double X);

}  // namespace qwm
