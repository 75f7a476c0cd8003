// Time-profile interpolation.
#include <cassert>

#include "core/profile_interpolation.hpp"
#include "executive/executive.hpp"

namespace qwm {

// Both overloads end in one shared interpolation routine; this one wraps whole arrays as views and
// forwards to the slice version.
void INTERP(RArr1& FALL, const RArr2& TRF, const RArr2& RF, double t, int MXPROF, int MXPTS,
            int NPROF, int NPTS) {
  INTERP(view(FALL), table(TRF), table(RF), t, MXPROF, MXPTS, NPROF, NPTS);
}

void INTERP(View1<double> FALL, View2<const double> TRF, View2<const double> RF, double t,
            int MXPROF, int MXPTS, int NPROF, int NPTS) {
  assert(NPROF <= MXPROF && NPTS <= MXPTS);
  (void)MXPROF;
  (void)MXPTS;
  // The value table RF goes before the time table TRF here, the reverse of INTERP's own order.
  interpolate_profiles(RF, TRF, FALL, t, NPROF, NPTS);
}

}  // namespace qwm
