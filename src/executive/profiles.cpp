// Time-profile interpolation.
#include <cassert>

#include "executive/executive.hpp"

namespace qwm {

void INTERP(RArr1& FALL, const RArr2& TRF, const RArr2& RF, double t, int MXPROF, int MXPTS,
            int NPROF, int NPTS) {
  INTERP(view(FALL), table(TRF), table(RF), t, MXPROF, MXPTS, NPROF, NPTS);
}

void INTERP(View1<double> FALL, View2<const double> TRF, View2<const double> RF, double t,
            int MXPROF, int MXPTS, int NPROF, int NPTS) {
  assert(NPROF <= MXPROF && NPTS <= MXPTS);
  (void)MXPROF;
  (void)MXPTS;
  for (int i = 1; i <= NPROF; ++i) {
    FALL(i) = 0.0;
    for (int j = 2; j <= NPTS; ++j) {
      const double t0 = TRF(j - 1, i), t1 = TRF(j, i);
      if (t0 <= t && t <= t1) {
        // A segment of zero length is a step: at its instant the value
        // before the step holds (no 0/0).
        if (t1 == t0)
          FALL(i) = RF(j - 1, i);
        else
          FALL(i) = RF(j - 1, i) + ((t - t0) * (RF(j, i) - RF(j - 1, i))) / (t1 - t0);
        break;
      }
    }
  }
}

}  // namespace qwm
