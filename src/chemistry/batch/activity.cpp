// Activity coefficients from the ionic strength of each phase (the Davies
// relation with the fixed parameters) and the constants corrected by them,
// so that the Newton unknowns stay concentrations.
#include <algorithm>
#include <cmath>

#include "chemistry/batch/batch.hpp"
#include "core/unit_power.hpp"
#include "setup/model.hpp"

namespace qwm {

void ACOEF(const Model& m, const RArr1& CW, const RArr1& VJ, const IArr2& ISCN, RArr1& GAMA,
           double& AIONCP) {
  const auto& c = m.chem;
  const auto& z = m.zrx;
  const int nosp = c.NOSP, lnh = c.LNH, lne = c.LNE, water = c.water_species,
            air = c.air_species;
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
  if (z.IACTC <= 0) {
    for (int i = 1; i <= nosp; ++i) GAMA(i) = 1.0;
    return;
  }
  if (z.IACTC == 1) SI[0] = SI[1] = 2.0 * z.AIONST;
  for (int p = 0; p < 2; ++p) {
    CIONST[p] = 0.5 * SI[p];
    SI[p] = std::sqrt(CIONST[p]);
    FI[p] = z.A * (SI[p] / (z.B * SI[p] + 1.0) + z.C * CIONST[p]);
  }
  // X depends on the species only through its phase and the square of its
  // charge, so the coefficient of each (phase, square) pair met is kept and
  // given to the later species of that pair: the same power of the same
  // operands, taken once (a square that is NaN is never matched).
  struct Kept {
    int p;
    double vv, gama;
  };
  Kept kept[8];
  int nkept = 0;
  for (int i = 1; i <= nosp; ++i) {
    const int t = ISCN(i, 1);
    if (t != 1 && t != 3) {
      GAMA(i) = 1.0;
      continue;
    }
    const int p = t == 1 ? 0 : 1;
    const double I = CIONST[p];
    const double v = (i == lne || i == water) ? 0.0 : VJ(i);
    const double vv = v * v;
    int k = 0;
    while (k < nkept && !(kept[k].p == p && kept[k].vv == vv)) ++k;
    if (k < nkept) {
      GAMA(i) = kept[k].gama;
      continue;
    }
    double X = FI[p] * vv - z.D * I - z.E * (I * I);
    if (std::fabs(X) > 10.0) X = 0.0;
    GAMA(i) = std::pow(10.0, -X);
    if (nkept < 8) kept[nkept++] = {p, vv, GAMA(i)};
  }
}

namespace {

// The coefficient a species brings into a corrected constant: H+ and e- are
// activities already.
inline double law_gamma(const Model& m, const RArr1& GAMA, int s) {
  return (s == m.chem.LNH || s == m.chem.LNE) ? 1.0 : GAMA(s);
}

}  // namespace

void MODIFK(const Model& m, const RArr1& EKQ, const RArr1& GAMA, const IArr2& ISCN,
            RArr1& EKMQR) {
  const auto& s = m.st.chem;
  const auto& c = m.chem;
  if (m.zrx.IACTC <= 0) {
    for (int r = 1; r <= c.NOEQR; ++r) EKMQR(r) = EKQ(r);
    return;
  }
  const int nv = c.equilibrium_species, nx = c.exchange_species, nm = c.mineral_species;
  for (int r = 1; r <= nv; ++r) {
    double k = EKQ(r) / GAMA(s.ISEQVI(r));
    for (int j = 1; j <= s.NSPQR(r); ++j)
      k *= stoich_pow(law_gamma(m, GAMA, s.MGSQR(j, r)), s.STCQR(j, r));
    EKMQR(r) = k;
  }
  for (int i = 1; i <= nx; ++i) {
    const int r = nv + i;
    double k = EKQ(r);
    for (int j = 1; j <= s.NSPQR(r); ++j) {
      const int sp = s.MGSQR(j, r);
      const int t = ISCN(sp, 1);
      const double g = (t >= 500 && t <= 699) ? 1.0 : law_gamma(m, GAMA, sp);
      k *= stoich_pow(g, s.STCQR(j, r));
    }
    EKMQR(r) = k;
  }
  for (int i = 1; i <= nm; ++i) {
    const int r = nv + nx + i;
    double k = EKQ(r);
    for (int j = 1; j <= s.NSPQR(r); ++j)
      k *= stoich_pow(law_gamma(m, GAMA, s.MGSQR(j, r)), s.STCQR(j, r));
    EKMQR(r) = k;
  }
}

void MODBFK(const Model& m, const RArr1& BBK, const RArr1& FFK, const RArr1& GAMA, RArr1& BKMKR,
            RArr1& FKMKR) {
  const auto& s = m.st.chem;
  const int nokir = m.chem.NOKIR;
  if (m.zrx.IACTC <= 0) {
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
        b *= stoich_pow(law_gamma(m, GAMA, s.MGSPD(j, k)), s.STCPD(j, k));
    }
    if (s.NSPRT(k) != 0) {
      f = FFK(k);
      for (int j = 1; j <= s.NSPRT(k); ++j)
        f *= stoich_pow(law_gamma(m, GAMA, s.MGSRT(j, k)), s.STCRT(j, k));
    }
    BKMKR(k) = b;
    FKMKR(k) = f;
  }
}

}  // namespace qwm
