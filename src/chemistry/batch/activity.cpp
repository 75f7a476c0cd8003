// Activity coefficients from the ionic strength of each phase (the Davies
// relation with the fixed parameters) and the constants corrected by them,
// so that the Newton unknowns stay concentrations.
#include <algorithm>
#include <cmath>

#include "chemistry/batch/batch.hpp"
#include "chemistry/batch/power_keep.hpp"
#include "setup/model.hpp"

namespace qwm {

void ACOEF(const Model& m, const RArr1& CW, const RArr1& VJ, const IArr2& ISCN, RArr1& GAMA,
           double& AIONCP, PowerKeep* keep, int only) {
  const auto& chem_counts = m.chem_counts;
  const auto& z = m.reaction_numerics;
  const int nosp = chem_counts.NOSP, lnh = chem_counts.LNH, lne = chem_counts.LNE,
            water = chem_counts.water_species, air = chem_counts.air_species;
  double CTOT[2] = {0.0, 0.0}, SI[2] = {0.0, 0.0}, CIONST[2] = {0.0, 0.0}, FI[2] = {0.0, 0.0};
  // A species of another type below 4 counts in the phase of the last counted
  // aqueous or gas species, in the aqueous phase when none came before.  The
  // sums of each phase are held in registers (same terms, same order).
  // The columns as raw arrays (their extents checked once in checked builds).
  double ctot_aq = 0.0, ctot_gas = 0.0, si_aq = 0.0, si_gas = 0.0;
  int last = 0;
  if (nosp >= 1) {
    bounds_check(1, nosp, std::min({ISCN.extent(1), CW.extent(1), VJ.extent(1)}));
    if (lnh >= 1 && lnh <= nosp) bounds_check(1, lnh, GAMA.extent(1));
  }
  const int* type = ISCN.data();  // column 1
  const double* cw = CW.data();
  const double* vj = VJ.data();
  for (int i = 1; i <= nosp; ++i) {
    const int t = type[i - 1];
    if (i == lne || i == water || i == air || t >= 4) continue;
    int ph = last;
    if (t == 1) ph = last = 0;
    if (t == 3) ph = last = 1;
    double conc = cw[i - 1];
    if (conc < 0.0) conc = 0.0;
    if (i == lnh) conc = CW(lnh) / GAMA(lnh);
    const double v = vj[i - 1];
    if (ph == 0) {
      ctot_aq += v * conc;
      si_aq += conc * (v * v);
    } else {
      ctot_gas += v * conc;
      si_gas += conc * (v * v);
    }
  }
  CTOT[0] = ctot_aq;
  CTOT[1] = ctot_gas;
  SI[0] = si_aq;
  SI[1] = si_gas;
  for (int p = 0; p < 2; ++p) SI[p] += std::fabs(CTOT[p]);
  AIONCP = 0.5 * SI[0];
  // the species whose coefficients are formed: all, or `only`
  const int from = only > 0 ? only : 1, to = only > 0 ? only : nosp;
  if (z.IACTC <= 0) {
    for (int i = from; i <= to; ++i) GAMA(i) = 1.0;
    return;
  }
  if (z.IACTC == 1) SI[0] = SI[1] = 2.0 * z.AIONST;
  // A phase's ionic strength and Davies term, formed when a species of the
  // phase first needs them (a water without gas species needs one phase).
  bool formed[2] = {false, false};
  auto form = [&](int p) {
    formed[p] = true;
    CIONST[p] = 0.5 * SI[p];
    SI[p] = std::sqrt(CIONST[p]);
    FI[p] = z.A * (SI[p] / (z.B * SI[p] + 1.0) + z.C * CIONST[p]);
  };
  // Species of one phase and one squared charge share their exponent X: a
  // coefficient of an X met before in this call is that one again (the
  // same X gives the same power), so a network's few charges cost a few
  // powers, not one per species.
  constexpr int kMet = 8;
  double met_x[kMet], met_gamma[kMet];
  int met = 0;
  for (int i = from; i <= to; ++i) {
    const int t = ISCN(i, 1);
    if (t != 1 && t != 3) {
      GAMA(i) = 1.0;
      continue;
    }
    const int p = t == 1 ? 0 : 1;
    if (!formed[p]) form(p);
    const double I = CIONST[p];
    const double v = (i == lne || i == water) ? 0.0 : VJ(i);
    double X = FI[p] * (v * v) - z.D * I - z.E * (I * I);
    if (std::fabs(X) > 10.0) X = 0.0;
    int k = 0;
    // bit for bit: X = -0.0 and 0.0 give the same power, a NaN never matches
    while (k < met && met_x[k] != X) ++k;
    if (k < met) {
      GAMA(i) = met_gamma[k];
      continue;
    }
    const double g = kept_pow(keep, 10.0, -X);
    GAMA(i) = g;
    if (met < kMet) {
      met_x[met] = X;
      met_gamma[met] = g;
      ++met;
    }
  }
}

namespace {

// The coefficient a species brings into a corrected constant: H+ and e- are
// activities already.
inline double law_gamma(const Model& m, const RArr1& GAMA, int s) {
  return (s == m.chem_counts.LNH || s == m.chem_counts.LNE) ? 1.0 : GAMA(s);
}

// stoich_pow through the keep.
inline double stoich_pow(double x, double s, PowerKeep* keep) {
  return s == 1.0 && !std::isnan(x) ? x : kept_pow(keep, x, s);
}

}  // namespace

void MODIFK(const Model& m, const RArr1& EKQ, const RArr1& GAMA, const IArr2& ISCN, RArr1& EKMQR,
            PowerKeep* keep) {
  const auto& s = m.state.chem;
  const auto& counts = m.chem_counts;
  if (m.reaction_numerics.IACTC <= 0) {
    for (int r = 1; r <= counts.NOEQR; ++r) EKMQR(r) = EKQ(r);
    return;
  }
  const int nv = counts.equilibrium_species, nx = counts.exchange_species,
            nm = counts.mineral_species;
  for (int r = 1; r <= nv; ++r) {
    double k = EKQ(r) / GAMA(s.ISEQVI(r));
    for (int j = 1; j <= s.NSPQR(r); ++j)
      k *= stoich_pow(law_gamma(m, GAMA, s.MGSQR(j, r)), s.STCQR(j, r), keep);
    EKMQR(r) = k;
  }
  for (int i = 1; i <= nx; ++i) {
    const int r = nv + i;
    double k = EKQ(r);
    for (int j = 1; j <= s.NSPQR(r); ++j) {
      const int sp = s.MGSQR(j, r);
      const int t = ISCN(sp, 1);
      const double g = (t >= 500 && t <= 699) ? 1.0 : law_gamma(m, GAMA, sp);
      k *= stoich_pow(g, s.STCQR(j, r), keep);
    }
    EKMQR(r) = k;
  }
  for (int i = 1; i <= nm; ++i) {
    const int r = nv + nx + i;
    double k = EKQ(r);
    for (int j = 1; j <= s.NSPQR(r); ++j)
      k *= stoich_pow(law_gamma(m, GAMA, s.MGSQR(j, r)), s.STCQR(j, r), keep);
    EKMQR(r) = k;
  }
}

void MODBFK(const Model& m, const RArr1& BBK, const RArr1& FFK, const RArr1& GAMA, RArr1& BKMKR,
            RArr1& FKMKR, PowerKeep* keep) {
  const auto& s = m.state.chem;
  const int nokir = m.chem_counts.NOKIR;
  if (m.reaction_numerics.IACTC <= 0) {
    for (int k = 1; k <= nokir; ++k) {
      FKMKR(k) = FFK(k);
      BKMKR(k) = BBK(k);
    }
    return;
  }
  for (int k = 1; k <= nokir; ++k) {
    double b = 0.0, f = 0.0;
    if (s.NSPPD(k) != 0) {
      b = BBK(k);
      for (int j = 1; j <= s.NSPPD(k); ++j)
        b *= stoich_pow(law_gamma(m, GAMA, s.MGSPD(j, k)), s.STCPD(j, k), keep);
    }
    if (s.NSPRT(k) != 0) {
      f = FFK(k);
      for (int j = 1; j <= s.NSPRT(k); ++j)
        f *= stoich_pow(law_gamma(m, GAMA, s.MGSRT(j, k)), s.STCRT(j, k), keep);
    }
    BKMKR(k) = b;
    FKMKR(k) = f;
  }
}

}  // namespace qwm
