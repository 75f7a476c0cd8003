/*
 * Keeps the phase fractions of a node above a floor, turns the section's tilt into cosine and
 * sine, and sizes the shared arrays. The reaction-extent arrays have their own allocate, which
 * AddonGroups::allocate does not call.
 */
#include "setup/addon_groups.hpp"

#include <cmath>

#include "setup/model.hpp"
#include "setup/state.hpp"
#include "setup/utilities.hpp"

namespace qwm {

void SETMINTHG(VAR_FIK_THNK& v, double EPSM) {
  v.EPSTHG = EPSM;
  v.EPSTHW = EPSM;
  // Porosity 0.4 and moisture 0.3 give about 0.1; a saturated node, 0.4 and 0.4, gets the floor
  // instead of 0.
  v.THGK = (v.FIK - v.THNK >= v.EPSTHG) ? std::fabs(v.FIK - v.THNK) : v.EPSTHG;
  v.THWK = (v.THNK >= v.EPSTHW) ? v.THNK : v.EPSTHW;
}

void EQ_EXTENT::allocate(int NOEV_, int NRXN, int NNP, int NOKIR, int MXNSCM, int MXNSKV) {
  NOEV = NOEV_;
  IMEV.allocate(NOEV);
  NSPEV.allocate(NOEV);
  NKREV.allocate(NOEV);
  MGSEV.allocate(MXNSCM, NOEV);
  SPCEV.allocate(MXNSCM, NOEV);
  // The right sides are sized by NRXN, not by NOEV like the left sides.
  MGREV.allocate(MXNSKV, NRXN);
  RXCEV.allocate(MXNSKV, NRXN);
  EQRAT.allocate(NNP, NOEV);
  RATE_K.allocate(NNP, NOKIR);
  CEQ.allocate(NNP);
  CEQP.allocate(NNP);
  CEQA.allocate(NNP);
  CEQAP.allocate(NNP);
  unused_nodal.allocate(NNP);
}

void GET_CSFE_SNFE(VAR_CSFE_SNFE_CYLIND& g, double FE) {
  const double r = ANGL_DGRTORAD(FE);
  g.CSFE = std::cos(r);
  g.SNFE = std::sin(r);
  if (r == 0.0) {  // also -0.0: no sign on the sine
    g.CSFE = 1.0;
    g.SNFE = 0.0;
  }
}

void AddonGroups::allocate(const ArrayMaxima& mx, const GENERAL_VARIABLES& gen) {
  velw.VELW.allocate(mx.MXTRK1, gen.NDIM);
  water_air.WATER.allocate(mx.MAXNP, ModelState::add32(mx.MXCKV, 1));
  water_air.AIR.allocate(mx.MAXNP, ModelState::add32(mx.MXCKV, 1));
  rtenthp.RTENTHP.allocate(mx.MAXNP);
  nsexw.NSEXW.allocate(gen.NDIM);
  nsexw.NSEXWF.allocate(gen.NDIM);
}

}  // namespace qwm
