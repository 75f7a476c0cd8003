// Sizing of the node workspace and the species unit conversion.
#include <algorithm>
#include <cmath>

#include "chemistry/batch/batch.hpp"
#include "chemistry/node/node_chemistry.hpp"
#include "setup/iscn.hpp"
#include "setup/model.hpp"

namespace qwm {

void size_node_workspace(Model& m) {
  NODE_CHEM_WORK& w = m.node_chem_work;
  const auto& counts = m.chem_counts;
  const auto& ch = m.state.chem;
  if (w.sized && w.NOSP == counts.NOSP && w.NOCM == counts.NOCM && w.NOKIV == counts.NOKIV) return;
  const int NOCM = counts.NOCM, NOKIV = counts.NOKIV, NOSP = counts.NOSP;
  int nkvm = 0, nkrx = 0;
  for (int k = 1; k <= NOKIV; ++k)
    if (ch.INDTC(NOCM + k) != 0) {
      ++nkvm;
      if (ch.NKRKV(k) != 0) ++nkrx;
    }
  // The largest system: every mineral present.
  w.NEQMAX = std::max(1, NOKIV + NOCM + nkrx + counts.exchange_species + counts.user_law_species +
                             counts.mineral_species);
  // Columns: the totals, then the rate unknowns and the species unknowns
  // (equation numbers of the species, at most NOSP of them).
  w.NPJ = NOCM + nkvm + std::max(w.NEQMAX, nkrx + NOSP);
  int mxvf = 1;
  for (int i = 1; i <= NOCM; ++i) mxvf = std::max(mxvf, ch.NSPCM(i) + 1);
  for (int k = 1; k <= NOKIV; ++k) mxvf = std::max({mxvf, ch.NSPKV(k, 1) + 1, ch.NSPKVK(k, 1) + 1});
  w.MXVF = mxvf;
  const int nvar = std::max(1, NOCM + NOKIV);
  w.NARRV.allocate(std::max(1, NOCM + 2 * NOKIV + NOSP));
  w.AJAC.allocate(w.NPJ, w.NPJ);
  w.AJD.allocate(w.NEQMAX, w.NEQMAX);
  w.AJN.allocate(w.NEQMAX, w.NEQMAX);
  w.MGVF.allocate(mxvf, nvar);
  w.STCF.allocate(mxvf, nvar);
  w.NVF.allocate(nvar);
  w.VV.allocate(w.NEQMAX);
  w.INDX.allocate(w.NEQMAX);
  w.DTI.allocate(std::max(1, m.maxima.MXCKV));
  const int nkir = std::max(1, m.maxima.MXKIR);
  const int nrxn = std::max(1, m.maxima.MXRXN);
  w.FFKT0.allocate(nkir);
  w.BBKT0.allocate(nkir);
  w.EQKT0.allocate(nrxn);
  w.EKQ0.allocate(std::max(1, m.maxima.MXEQS));
  w.EKM0.allocate(nkir);
  w.print_items.reserve(static_cast<std::size_t>(std::max(NOCM, NOSP)));
  w.NOSP = NOSP;
  w.NOCM = NOCM;
  w.NOKIV = NOKIV;
  w.sized = true;
}

namespace {

// The factors CNUT2CN applies, from a node's water and air amounts (which
// keep their value).  Without a water species the amounts are taken as
// volumetric already.  Without an air species (the deck cannot name one: its
// index is past the species) there is no gas phase amount to scale by: a gas
// species keeps its value, the fixed partial pressure it holds, so that the
// next step starts from it (a factor 0 would lose it after the first step).
struct Factors {
  int water, air;
  double fw, fg;

  Factors(int NOSP, const RArr1& WTMOL, double WUNIT, int water_, int air_, const auto& amount)
      : water(water_), air(air_) {
    const bool has_water = water >= 1 && water <= NOSP;
    const bool has_air = air >= 1 && air <= NOSP;
    fw = has_water ? amount(water) * WTMOL(water) * WUNIT : 1.0;
    fg = has_air ? amount(air) : 1.0;
  }
  double of(const IArr2& ISCN, int i) const {
    const int type = ISCN(i, species::kType);
    double f = fw;
    if (type == species::kGas)
      f = fg;
    else if (type > species::kExchanged && type < species::kSurfacePlane)
      f = 1.0;
    if (i == water || i == air) f = 1.0;
    return f;
  }
};

// The x whose product f * x rounds to y, nearest to y / f: the amount
// CNUT2CN turned into y (the product is one-to-one near a factor of 1, so
// that is the amount itself).
double before_factor(double y, double f) {
  const double q = y / f;
  double below = q, above = q;
  for (int k = 0; k <= 4; ++k) {
    if (f * below == y) return below;
    if (f * above == y) return above;
    below = std::nextafter(below, -HUGE_VAL);
    above = std::nextafter(above, HUGE_VAL);
  }
  return q;
}

}  // namespace

void CNUT2CN(int NOSP, const IArr2& ISCN, const RArr1& WTMOL, double WUNIT, int water, int air,
             RArr1& CNMOL) {
  const Factors f(NOSP, WTMOL, WUNIT, water, air, [&](int i) { return CNMOL(i); });
  for (int i = 1; i <= NOSP; ++i) CNMOL(i) = f.of(ISCN, i) * CNMOL(i);
}

void RESTART_NODE_CHEMISTRY(Model& m) {
  auto& ch = m.state.chem;
  const auto& counts = m.chem_counts;
  for (int NP = 1; NP <= m.gen.NNP; ++NP) {
    const Factors f(counts.NOSP, ch.WTMOL, counts.CUNIT, counts.water_species, counts.air_species,
                    [&](int i) { return ch.CW(NP, i); });
    for (int i = 1; i <= counts.NOSP; ++i) {
      const double k = f.of(ch.ISCN, i), y = ch.CW(NP, i);
      ch.CNUTP(i, NP) = k == 1.0 || k == 0.0 || !std::isfinite(k) ? y : before_factor(y, k);
    }
    restored_precipitation_set(m, NP);
  }
}

}  // namespace qwm
