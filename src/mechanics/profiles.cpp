/*
 * Evaluates tabulated profiles and turns effective stress into total stress. INTERPG_LINR cuts one
 * direction out of its three tables and hands the slices to the plain overload, which forwards to
 * the core template.
 */
#include "mechanics/profiles.hpp"

#include "core/profile_interpolation.hpp"

namespace qwm {

void interpolate_profiles(ArrayView<const double, 2> RF, ArrayView<const double, 2> TRF,
                          ArrayView<double, 1> FALL, double t, int n, int np) {
  interpolate_profiles<ArrayView<const double, 2>>(RF, TRF, FALL, t, n, np);
}

void INTERPG_LINR(const RArr3& RF, const RArr3& TRF, int dir, RArr2& FALL, double t, int n,
                  int np) {
  interpolate_profiles(array_view(RF).block(dir), array_view(TRF).block(dir),
                       array_view(FALL).block(dir), t, n, np);
}

void STRESS_TOTAL(int NNP, const RArr3& effective, const RArr1& PWP, const RArr1& SWLP,
                  const RArr1& TERML_P, RArr3& TTOTALGM) {
  for (int b = 1; b <= 2; ++b)
    for (int a = 1; a <= 2; ++a)
      for (int n = 1; n <= NNP; ++n) TTOTALGM(n, a, b) = effective(n, a, b);
  // Only the diagonal terms change; shear components stay equal to the effective ones.
  for (int a = 1; a <= 2; ++a)
    for (int n = 1; n <= NNP; ++n)
      TTOTALGM(n, a, a) = ((TTOTALGM(n, a, a) - PWP(n)) - SWLP(n)) - TERML_P(n);
}

void INTERPG_SPP(double h, const RArr3& SPP, int NSPPM, int m, int k, double& v) {
  const int N = NSPPM;
  if (h <= SPP(1, m, 4)) {
    v = SPP(1, m, k);
    return;
  }
  if (h >= SPP(N, m, 4)) {
    v = SPP(N, m, k);
    return;
  }
  // The end returns leave h strictly inside the table, so the search stops at a head above h and
  // the divisor is positive. Heads 0, 10, 20 with h = 10 give a = 3, e = 2, x = 0.
  int a = 2;
  while (a < N && !(SPP(a, m, 4) > h)) ++a;
  const int e = a - 1;
  const double x = (h - SPP(e, m, 4)) / (SPP(a, m, 4) - SPP(e, m, 4));
  v = x * (SPP(a, m, k) - SPP(e, m, k)) + SPP(e, m, k);
}

}  // namespace qwm
