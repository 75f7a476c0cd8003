#pragma once
// Linear interpolation of time profiles, for any 1-based table views (View2,
// ArrayView of rank 2, model arrays) and output (View1, ArrayView of rank 1).

namespace qwm {

// FALL(i), i = 1..n: profile i (values RF(., i), times TRF(., i), np points)
// at time t, linear in the first segment that brackets t (ends included), 0
// when none does.  A segment of zero length is a step: at its instant the
// value before the step holds (no 0 / 0).
template <class Table, class Out>
void interpolate_profiles(const Table& RF, const Table& TRF, const Out& FALL, double t, int n,
                          int np) {
  for (int i = 1; i <= n; ++i) {
    double v = 0.0;
    for (int j = 2; j <= np; ++j) {
      const double t0 = TRF(j - 1, i), t1 = TRF(j, i);
      if (t0 <= t && t <= t1) {
        const double r0 = RF(j - 1, i);
        v = t1 == t0 ? r0 : r0 + ((t - t0) * (RF(j, i) - r0)) / (t1 - t0);
        break;
      }
    }
    FALL(i) = v;
  }
}

}  // namespace qwm
