// Thermal conduction-dispersion tensor at the quadrature points.
#include <cmath>

#include "heat/heat.hpp"
#include "quadrature/dispersion_points.hpp"
#include "setup/material_rows.hpp"

namespace qwm {

// Fills AKTC with the symmetric conduction-dispersion tensor by handing dispersion_points a
// callback that receives velocity, water content, density and material at each point. Dispersion
// grows with speed and carries the water's heat capacity; conduction is added to the diagonal
// terms only.
void DISPT(const RArr2& VXZ, const RArr2& VXZP, const RArr2& TH, const RArr2& THP,
           const RArr2& PROP, const RArr2& PROPT, double W, int KSS, const RArr1& RHON, RArr3& AKTC,
           const IArr2& IE, int NEL, int IQUAD, double SPHTW) {
  dispersion_points(VXZ, VXZP, TH, THP, W, KSS, IE, NEL, IQUAD, &RHON,
                    [&](int i, int j, int mat, double VXG, double VZG, double THG, double RHONG) {
                      const double AL = PROPT(propt::kLongDispersivity, mat),
                                   AT = PROPT(propt::kTransDispersivity, mat),
                                   AM = PROPT(propt::kWaterConduction, mat);
                      const double DLAMBX = PROPT(propt::kMediumConductionX, mat),
                                   DLAMBY = PROPT(propt::kMediumConductionZ, mat);
                      // Multiplied by THG below, so the water's share of conduction vanishes at
                      // zero water content while the medium's share stays.
                      const double k = AM * PROP(prop::kTortuosity, mat);
                      const double V = std::sqrt(VXG * VXG + VZG * VZG);
                      // At zero velocity R would be infinite and the products NaN; the dispersive
                      // part tends to 0 there, leaving conduction alone.
                      if (V != 0.0) {
                        const double R = 1.0 / V;
                        // With velocity (3, 4), AL 10 and AT 1, the factors before SPHTW * RHONG
                        // are (90 + 16) / 5 = 21.2 here, 33.8 for zz and 21.6 for xz.
                        AKTC(1, j, i) = (AL * VXG * VXG + AT * VZG * VZG) * R * SPHTW * RHONG +
                                        k * THG + DLAMBX;
                        AKTC(2, j, i) = (AL * VZG * VZG + AT * VXG * VXG) * R * SPHTW * RHONG +
                                        k * THG + DLAMBY;
                        // Negative when the velocity components differ in sign, and 0 for flow
                        // along an axis or AL equal to AT.
                        AKTC(3, j, i) = (AL - AT) * VXG * VZG * R * SPHTW * RHONG;
                      } else {
                        AKTC(1, j, i) = k * THG + DLAMBX;
                        AKTC(2, j, i) = k * THG + DLAMBY;
                        AKTC(3, j, i) = 0.0;
                      }
                    });
}

}  // namespace qwm
