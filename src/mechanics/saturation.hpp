#pragma once
// Nodal saturation of a run with chemistry but without flow, for the
// geomechanics.
#include "core/array.hpp"

namespace qwm {

struct Model;

// SATRNG(n) = lumped nodal mean of the point saturations (TH(j, e) + theta_r)
// / n_e, with the porosity n_e = PROP(7, m) and residual content theta_r =
// PROP(10, m) of the element's material, TH(j, e) taken as the value at
// point j of the IQUAD rule (GMQ4 / GMQ3: Gauss points only for 12 and 22).
// The projection frame's axis rule keeps axis nodes finite; a material with
// zero porosity gives its points saturation 0; a node of no element keeps 0.
void SATURATION_C(const Model& m, const RArr2& PROP, const RArr2& TH, RArr1& SATRNG);

}  // namespace qwm
