// Unit factors, phase totals and kinetic-variable rates of a node, and the
// totals of boundary and source entries over species combinations.
#include <algorithm>
#include <cstdint>
#include <string>

#include "chemistry/batch/batch.hpp"
#include "core/stop.hpp"
#include "setup/model.hpp"

namespace qwm {

// Turns species amounts at a node, or given profiles at a boundary or source entry, into totals
// per component, kinetic variable or reaction row. For a node, the unit factors computed here are
// applied by TOTDNP species by species as it splits each component by phase, and KIVRAT forms the
// kinetic rates. For entries, the TOTAL routines share one summation that yields both the sum over
// all phases and its mobile part. They differ in which combinations they walk and which of the two
// sums they store.
void CNUT2CF(const Model& m, const RArr1& WTMOL, const RArr1& CN, double& aqueous, double& gas) {
  gas = 0.0;
  const int w = m.chem_counts.water_species, g = m.chem_counts.air_species,
            nosp = m.chem_counts.NOSP;
  // Without a water species the amounts are volumetric already (factor 1,
  // as in the node step's unit conversion): a factor 0 would empty every
  // aqueous total and leave the Newton system singular.
  aqueous = (w >= 1 && w <= nosp) ? CN(w) * WTMOL(w) * m.chem_counts.CUNIT : 1.0;
  if (g >= 1 && g <= nosp) gas = CN(g);
}

// Fills in the model's water and air species numbers for the overload that does the work.
double species_factor(const Model& m, int s, int type, double aqueous, double gas) {
  return species_factor(s, type, m.chem_counts.water_species, m.chem_counts.air_species, aqueous,
                        gas);
}

// Column 1 of ISCN decides where a term goes: type 1 to TOTDC, 3 to TOTNA, 4 to TOTPC, and types
// strictly between 500 and 700 to TOTSC.
void TOTDNP(const Model& m, const RArr1& CN, const RArr1& GAMA, const IArr2& ISCN,
            const RArr1& WTMOL, RArr1& TOTDC, RArr1& TOTNA, RArr1& TOTPC, RArr1& TOTSC) {
  const auto& s = m.state.chem;
  const auto& counts = m.chem_counts;
  double aq = 0.0, gas = 0.0;
  CNUT2CF(m, WTMOL, CN, aq, gas);
  // Each component's four sums held in registers (same terms, same order);
  // its lists, the type column and the values as raw columns (range checked
  // per list and species in checked builds).
  const int* const type = ISCN.data();  // column 1
  const double* const cn = CN.data();
  // The smaller extent bounds both raw columns, so one check per species covers the type and the
  // concentration.
  const std::int64_t nspecies = std::min(ISCN.extent(1), CN.extent(1));
  for (int j = 1; j <= counts.NOCM; ++j) {
    double d = 0.0, na = 0.0, pc = 0.0, sc = 0.0;
    const int n = s.NSPCM(j);
    // An empty list skips the checks, since its last index 0 would lie below the range, and the
    // four sums stay 0.
    if (n >= 1) {
      bounds_check(1, n, std::min(s.MGSCM.extent(1), s.SPCCM.extent(1)));
      bounds_check(2, j, std::min(s.MGSCM.extent(2), s.SPCCM.extent(2)));
    }
    // Arrays are stored column by column, so list j starts (j - 1) full columns in: with 30 rows,
    // list 3 begins at offset 60.
    const int* const species = s.MGSCM.data() + (j - 1) * s.MGSCM.extent(1);
    const double* const coef = s.SPCCM.data() + (j - 1) * s.SPCCM.extent(1);
    for (int k = 1; k <= n; ++k) {
      const int sp = species[k - 1];
      const double a = coef[k - 1];
      bounds_check(1, sp, nspecies);
      const int t = type[sp - 1];
      const double f = species_factor(sp, t, counts.water_species, counts.air_species, aq, gas);
      // The concentration of species LNH is divided by its coefficient GAMA before it is added,
      // and species LNE contributes nothing to the aqueous total.
      if (t == 1) {
        if (sp == counts.LNH)
          d += a * cn[sp - 1] / GAMA(sp) * f;
        else if (sp != counts.LNE)
          d += a * cn[sp - 1] * f;
      } else if (t == 3) {
        na += a * cn[sp - 1] * f;
      } else if (t == 4) {
        pc += a * cn[sp - 1] * f;
      } else if (t > 500 && t < 700) {
        sc += a * cn[sp - 1] * f;
      } else if (t > 700) {
        d = 0.0;
      }
    }
    TOTDC(j) = d;
    TOTNA(j) = na;
    TOTPC(j) = pc;
    TOTSC(j) = sc;
  }
}

void KIVRAT(const Model& m, const RArr1& RRATE, RArr1& RAKIV) {
  const auto& s = m.state.chem;
  const int nocm = m.chem_counts.NOCM;
  for (int i = 1; i <= m.chem_counts.NOKIV; ++i) {
    RAKIV(i) = 0.0;
    // A kinetic variable whose indicator is 0 keeps the rate 0 just set.
    if (s.INDTC(nocm + i) == 0) continue;
    double sum = 0.0;
    // Two lookups lead to the rate: MGRKV names the reaction, and column 2 of IRXN gives its place
    // in RRATE. Coefficients 1 and -1 with rates 3e-6 and 1e-6 give 2e-6.
    for (int k = 1; k <= s.NKRKV(i); ++k) sum += s.RXCKV(k, i) * RRATE(s.IRXN(s.MGRKV(k, i), 2));
    RAKIV(i) = sum;
  }
}

namespace {

// The sums of one combination for one entry: every species with a profile
// (all) and the aqueous and gas ones alone (mobile).
struct SpeciesSum {
  // mobile is a part of all, so the difference between them is what the other phases hold.
  double all = 0.0, mobile = 0.0;
};

// The species and coefficient lists come in as callables with 1-based positions, so one loop
// serves the rows, components and kinetic variables, whose lists live in different tables.
template <class Species, class Coefficient>
SpeciesSum species_sum(const char* routine, int n, Species species, Coefficient coef, int entry,
                       const IArr2& ISCN, const RArr2& CP, const IArr2& IDTYP) {
  SpeciesSum sum;
  for (int k = 1; k <= n; ++k) {
    const int s = species(k);
    // Checked against all three tables before the first of them is read with this number.
    if (s < 1 || s > IDTYP.extent(2) || s > CP.extent(2) || s > ISCN.extent(1))
      throw Stop(std::string(" ERROR! ") + routine + ": SPECIES " + std::to_string(s) +
                 " OF A COMBINATION IS OUTSIDE THE SPECIES TABLES");
    const int p = IDTYP(entry, s);
    // Profile 0 means the species has no value at this entry; it is skipped, while other numbers
    // outside the table stop the run.
    if (p == 0) continue;
    if (p < 0 || p > CP.extent(1))
      throw Stop(std::string(" ERROR! ") + routine + ": PROFILE " + std::to_string(p) +
                 " OF SPECIES " + std::to_string(s) + " AT ENTRY " + std::to_string(entry) +
                 " IS OUTSIDE 1 .. " + std::to_string(CP.extent(1)));
    const double v = coef(k) * CP(p, s);
    // A coefficient 2 with a profile value 0.5 adds 1 here; for a species of type 4 mobile stays
    // unchanged.
    sum.all += v;
    const int t = ISCN(s, 1);
    if (t == 1 || t == 3) sum.mobile += v;
  }
  return sum;
}

SpeciesSum row_sum(const Model& m, const char* routine, int row, int entry, const IArr2& ISCN,
                   const RArr2& CP, const IArr2& IDTYP) {
  const auto& x = m.addon.eqx;
  return species_sum(
      routine, x.NSPEV(row), [&](int k) { return x.MGSEV(k, row); },
      [&](int k) { return x.SPCEV(k, row); }, entry, ISCN, CP, IDTYP);
}

SpeciesSum component_sum(const Model& m, const char* routine, int c, int entry, const IArr2& ISCN,
                         const RArr2& CP, const IArr2& IDTYP) {
  const auto& s = m.state.chem;
  return species_sum(
      routine, s.NSPCM(c), [&](int k) { return s.MGSCM(k, c); },
      [&](int k) { return s.SPCCM(k, c); }, entry, ISCN, CP, IDTYP);
}

SpeciesSum kinetic_sum(const Model& m, const char* routine, int v, int entry, const IArr2& ISCN,
                       const RArr2& CP, const IArr2& IDTYP) {
  const auto& s = m.state.chem;
  return species_sum(
      routine, s.NSPKV(v, 1), [&](int k) { return s.MGSKV(k, v); },
      [&](int k) { return s.SPCKV(k, v); }, entry, ISCN, CP, IDTYP);
}

// The given value of component c's own species in the non-reactive mode: a
// profile counts when it lies within the profile table.
double own_species_value(int c, int entry, const RArr2& CP, const IArr2& IDTYP) {
  // A profile number outside the table gives 0 here instead of stopping as species_sum does.
  const int p = IDTYP(entry, c);
  return (p >= 1 && p <= CP.extent(1)) ? CP(p, c) : 0.0;
}

}  // namespace

// Walks the entries for one fixed row, the reverse of TOTAL2R, which walks the rows for one entry.
void TOTAL2RS(const Model& m, const RowTotalsCall& c) {
  for (int i = 1; i <= c.nsides; ++i)
    c.C(i) = row_sum(m, "TOTAL2RS", c.row, i, c.ISCN, c.CP, c.IDTYP).mobile;
}

void TOTAL2R(const Model& m, int entry, const IArr2& ISCN, const RArr2& CP, const IArr2& IDTYP,
             RArr2& C) {
  // In the non-reactive mode C is left as it was, not zeroed.
  if (m.gen.IOPQWM == 1) return;
  const int noeqr = m.chem_counts.NOEQR;
  for (int r = 1; r <= noeqr; ++r) C(entry, r) = 0.0;
  for (int r = 1; r <= noeqr; ++r)
    C(entry, r) += row_sum(m, "TOTAL2R", r, entry, ISCN, CP, IDTYP).mobile;
}

void TOTAL2(const Model& m, int entry, const IArr2& ISCN, const RArr2& CP, const IArr2& IDTYP,
            RArr2& C) {
  const int nocm = m.chem_counts.NOCM, nokiv = m.chem_counts.NOKIV, iop = m.gen.IOPQWM;
  // Cleared first because the values are added, and because a mode other than 0 or 1 gives the
  // components no contribution.
  for (int v = 1; v <= nocm + nokiv; ++v) C(entry, v) = 0.0;
  for (int c = 1; c <= nocm; ++c) {
    if (iop == 0)
      C(entry, c) += component_sum(m, "TOTAL2", c, entry, ISCN, CP, IDTYP).mobile;
    else if (iop == 1)
      C(entry, c) += own_species_value(c, entry, CP, IDTYP);
  }
  // Kinetic variables are summed in either mode and stored after the components: with 5
  // components, variable 2 goes to column 7.
  for (int v = 1; v <= nokiv; ++v)
    C(entry, nocm + v) += kinetic_sum(m, "TOTAL2", v, entry, ISCN, CP, IDTYP).mobile;
}

void TOTAL1(const Model& m, int entry, const IArr2& ISCN, const RArr2& CP, const IArr2& IDTYP,
            RArr2& TP, RArr2& C) {
  const int nocm = m.chem_counts.NOCM, nokiv = m.chem_counts.NOKIV, iop = m.gen.IOPQWM;
  for (int v = 1; v <= nocm + nokiv; ++v) TP(entry, v) = 0.0;
  for (int v = 1; v <= nocm + nokiv; ++v) C(entry, v) = 0.0;
  for (int c = 1; c <= nocm; ++c) {
    if (iop == 0) {
      // One pass gives both sums, so TP takes in the immobile phases and C does not.
      const SpeciesSum s = component_sum(m, "TOTAL1", c, entry, ISCN, CP, IDTYP);
      TP(entry, c) += s.all;
      C(entry, c) += s.mobile;
    } else if (iop == 1) {
      TP(entry, c) += own_species_value(c, entry, CP, IDTYP);
    }
  }
  for (int v = 1; v <= nokiv; ++v) {
    const SpeciesSum s = kinetic_sum(m, "TOTAL1", v, entry, ISCN, CP, IDTYP);
    TP(entry, nocm + v) += s.all;
    C(entry, nocm + v) += s.mobile;
  }
}

}  // namespace qwm
