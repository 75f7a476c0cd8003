#pragma once
// Time profiles of the geomechanics boundary conditions, the total stress,
// the tabulated soil-water property and the saturation conversion.
#include "core/array.hpp"

namespace qwm {

// FALL(i), i = 1..n: profile i (values RF(., i), times TRF(., i), np points)
// at time t, linear in the first segment that brackets t (ends included),
// 0 when none does; a zero-length bracketing segment gives its first value.
// RF, TRF are (point, profile, direction) tables and FALL (profile,
// direction); only direction `dir` is read and FALL(1..n, dir) written.
void INTERPG_LINR(const RArr3& RF, const RArr3& TRF, int dir, RArr2& FALL, double t, int n, int np);

// The evaluation behind INTERPG_LINR and the nonlinear model's INTERPG:
// profiles 1..n of the (point, profile) tables RF and TRF (np points each)
// at time t into FALL(1..n), by the same rule.
void interpolate_profiles(ArrayView<const double, 2> RF, ArrayView<const double, 2> TRF,
                          ArrayView<double, 1> FALL, double t, int n, int np);

// TTOTALGM = effective stress, less PWP + SWLP + TERML_P on the normal
// components (nodes 1..NNP).
void STRESS_TOTAL(int NNP, const RArr3& effective, const RArr1& PWP, const RArr1& SWLP,
                  const RArr1& TERML_P, RArr3& TTOTALGM);

// Column k of material m's table SPP at head h: end values held outside the
// heads SPP(1..NSPPM, m, 4), linear in between.
void INTERPG_SPP(double h, const RArr3& SPP, int NSPPM, int m, int k, double& v);

// (q p + (1 - p) r) / (q - (1 - p) r s).
inline double SAT_CONVERT(double p, double q, double r, double s) {
  return ((q * p) + ((1.0 - p) * r)) / (q - (((1.0 - p) * r) * s));
}

}  // namespace qwm
