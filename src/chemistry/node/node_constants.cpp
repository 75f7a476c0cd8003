// Reaction constants at the node temperature and the constants of the
// mass-action rows.
#include <cmath>
#include <string>

#include "chemistry/node/node_chemistry.hpp"
#include "core/format.hpp"
#include "core/stop.hpp"
#include "setup/model.hpp"
#include "setup/rate_law_family.hpp"
#include "setup/utilities.hpp"

namespace qwm {

// Corrects reference reaction constants to a node's temperature and combines them into the
// constants of the mass-action rows. Equilibrium constants travel as log10 values, while forward
// and backward rate constants are plain numbers, so only the former pass through a power and a
// logarithm around the exponential correction. The routines that fill EQKT run first; EKQ_EQRSP
// then takes those logarithms and raises ten to each row's weighted sum. With KMODT zero the
// reference values pass through uncorrected.
double EQ(double DH, double AK, double R, double T, double T0) {
  const double den = (T * T0) * R;
  // At T equal to T0 the exponent is zero and AK comes back unchanged. DH and R must share an
  // energy unit: DH = 50000, R = 8.314, T0 = 298.15 and T = 308.15 give an exponent near 0.655, so
  // AK grows about 1.92 times.
  return AK * std::exp((DH * (T - T0)) / den);
}

namespace {

// The correction divides by T*T0*R: T is the node's temperature (from the
// heat deck's initial temperatures and conditions), T0 the chemistry deck's
// TEMPK and R the general deck's GASCNT; absolute temperatures are positive.
void check_denominator(const Model& m, double T, double T0, double R, int NP) {
  const double den = (T * T0) * R;
  // T has its own test because a negative temperature can still give a finite, nonzero product; a
  // NaN fails the isfinite test.
  if (den != 0.0 && std::isfinite(den) && T > 0.0) return;
  throw Stop(fortran_format("(' TEMPERATURE CORRECTION AT NODE',I8,': (T*T0)*R =',1P,E13.5,"
                            "'  WITH T =',E13.5,', T0 =',E13.5,', R =',E13.5)",
                            {NP, den, T, T0, R}) +
             "\n T is the node's temperature (initial temperatures and conditions of the " +
             deck_named(m, m.fid.IUNIT_HEAT, "heat deck") + "), T0 is TEMPK of the " +
             deck_named(m, m.fid.IUNIT_CHEM, "chemistry deck") + " and R is GASCNT of the " +
             deck_named(m, m.fid.IUNIT_GEN, "general deck") +
             "; the node's temperature must be an absolute one above 0 K");
}

// log10 of the corrected constant whose log10 is logk.
double corrected_log(double dh, double logk, double R, double T, double T0) {
  return std::log10(EQ(dh, std::pow(10.0, logk), R, T, T0));
}

}  // namespace

void EQBFKT_UPDATED_X(const Model& m, double TNODE, int NP, RArr1& EQKT, RArr1& FFKT, RArr1& BBKT) {
  const auto& ch = m.state.chem;
  const auto& counts = m.chem_counts;
  const int NGEQR = counts.NGEQR, NKMIN = counts.NKMLAW, NORXN = counts.NORXN;
  // Every constant starts from its reference value, so that an entry no
  // reaction reaches never keeps another node's value.
  for (int i = 1; i <= NGEQR + NKMIN; ++i) EQKT(i) = ch.EQK(i);
  // This return comes before the temperature check, so with heat off a caller may pass any TNODE
  // and NP; OCSPIT passes zeros.
  if (m.gen.KMODT == 0) {
    for (int a = NGEQR + 1; a <= NORXN; ++a) {
      FFKT(a - NGEQR) = ch.FFK(a - NGEQR);
      BBKT(a - NGEQR) = ch.BBK(a - NGEQR);
    }
    return;
  }
  const double T = TNODE, R = m.opt.GASCNT, T0 = counts.TEMPK;
  check_denominator(m, T, T0, R, NP);
  const int mrow0 = counts.equilibrium_species + counts.exchange_species + counts.mineral_species;
  for (int i = 1; i <= NORXN; ++i) {
    const int b = ch.IRXN(i, 2);
    // A first entry of zero or less marks an equilibrium reaction, and the second entry is then
    // its place in EQK; otherwise the second entry is the place in the rate tables.
    if (ch.IRXN(i, 1) <= 0) {
      EQKT(b) = corrected_log(ch.ENTHP(i, 1), ch.EQK(b), R, T, T0);
      continue;
    }
    FFKT(b) = EQ(ch.ENTHP(i, 2), ch.FFK(b), R, T, T0);
    BBKT(b) = EQ(ch.ENTHP(i, 1), ch.BBK(b), R, T, T0);
    if (ch.KRTYP(b) != kMineralElementaryLaw) continue;
    // The law's equilibrium constant sits after the NGEQR others, at the j whose mass-action row
    // maps to reaction NGEQR + b; the first match ends the search.
    for (int j = 1; j <= NKMIN; ++j)
      if (ch.IEQ2RN(mrow0 + j) == NGEQR + b) {
        EQKT(NGEQR + j) = corrected_log(ch.ENTHP(i, 1), ch.EQK(NGEQR + j), R, T, T0);
        break;
      }
  }
}

void EQBFKT_UPDATED(const Model& m, double TNODE, RArr1& EQKT, RArr1& FFKT, RArr1& BBKT) {
  const auto& ch = m.state.chem;
  const auto& counts = m.chem_counts;
  const double T = TNODE, R = m.opt.GASCNT, T0 = counts.TEMPK;
  const int mrow0 = counts.equilibrium_species + counts.exchange_species + counts.mineral_species;
  // Here positions come from counting reactions in order, not from IRXN's second entry: kin
  // numbers the kinetic reactions and type2 those with the elementary mineral law.
  int kin = 0, type2 = 0;
  for (int i = 1; i <= counts.NORXN; ++i) {
    const bool heat = m.gen.KMODT != 0;
    if (ch.IRXN(i, 1) <= 0) {
      const int b = ch.IRXN(i, 2);
      EQKT(b) = heat ? corrected_log(ch.ENTHP(i, 1), ch.EQK(b), R, T, T0) : ch.EQK(b);
      continue;
    }
    ++kin;
    FFKT(kin) = heat ? EQ(ch.ENTHP(i, 2), ch.FFK(kin), R, T, T0) : ch.FFK(kin);
    BBKT(kin) = heat ? EQ(ch.ENTHP(i, 1), ch.BBK(kin), R, T, T0) : ch.BBK(kin);
    if (ch.KRTYP(kin) != kMineralElementaryLaw) continue;
    ++type2;
    const int e = mrow0 + type2;
    EQKT(e) = heat ? corrected_log(ch.ENTHP(i, 1), ch.EQK(e), R, T, T0) : ch.EQK(e);
  }
}

void EKQ_EQRSP(const Model& m, const RArr1& LOGK, RArr1& EKQ, RArr1& EKM) {
  const auto& ch = m.state.chem;
  const auto& counts = m.chem_counts;
  const int nrows = counts.equilibrium_species + counts.exchange_species + counts.mineral_species;
  const int ncon = counts.NGEQR + counts.NKMLAW;
  const RArr2& X = ch.EQKMX;
  const std::int64_t ld = X.extent(1);
  const double* x = X.data();
  for (int l = 1; l <= nrows + counts.NKMLAW; ++l) {
    const int r = ch.IEQ2RN(l);
    // The row is read through a raw pointer below, so its bounds are checked once here, before the
    // pointer is formed.
    bounds_check(1, r, ld);
    bounds_check(2, ncon, X.extent(2));
    // row r walked along its entries (column-major: stride ld)
    const double* row = x + (r - 1);
    double s = 0.0;
    for (int j = 1; j <= ncon; ++j) {
      const double a = row[(j - 1) * ld];
      // Skipping zero coefficients also keeps an infinite logarithm out of rows that do not use
      // it, since zero times infinity is NaN. Coefficients 1 and -2 on logarithms 3 and 1 give s =
      // 1, a constant of 10.
      if (a != 0.0) s += a * LOGK(j);
    }
    if (l <= nrows)
      EKQ(l) = std::pow(10.0, s);
    else
      EKM(l - nrows) = std::pow(10.0, s);
  }
}

}  // namespace qwm
