// The precipitation set under the phase rule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>
#include <string>

#include "batch_fixture.hpp"
#include "test_support.hpp"

namespace qwm::testing {
namespace {

// Components H+ (1), Ca+2 (2), CO3-2 (3); minerals M1 = Ca CO3 (4), M2 of
// the same formula (5), M3 = H (6); a kinetic mineral KM (7) of law K Ca.
struct Minerals : BatchModel {
  // NPPT changes these in place, so they carry over between calls. NPCHG is the mode on entry, -1
  // for set-up and 0 for re-evaluation, and after a re-evaluation it holds the number of changes.
  int NPRECI = 0, NPRECT = 0, NPCHG = 0;
  explicit Minerals(int nsp = 12) : BatchModel(nsp) {
    auto& counts = m.chem_counts;
    counts.NOSP = 7;
    counts.NOCM = 3;
    counts.NOKIV = 1;
    counts.mineral_species = 3;
    counts.NOEQR = 3;
    species(1, 1, 1, 1);
    species(2, 1, 1, 2);
    species(3, 1, 1, 3);
    species(4, 4, 4, 1);
    species(5, 4, 4, 2);
    species(6, 4, 4, 3);
    species(7, 4, 2, 1);
    finish_roles();
    law(1, {2, 3}, {1.0, 1.0}, 1.0);
    law(2, {2, 3}, {1.0, 1.0}, 1.0);
    law(3, {1}, {1.0}, 1.0);
    s().KI(1) = 1;
    s().NSPKM(1) = 1;
    s().MGSKM(1, 1) = 2;
    s().STCKM(1, 1) = 1.0;
    s().EKM(1) = 1.0;
    for (int i = 1; i <= 7; ++i) s().GAMA(i) = 1.0;
    // With all activity coefficients at 1, KM's saturation ratio is EKM(1) * 0.5, so K = 2 is
    // exactly saturated.
    s().CWMOL(2) = 0.5;
  }
  // NPPT in mode 0 takes the candidates in the order stored in INDTB, so call this after any
  // change of the ratios and before nppt(0).
  void rank(double r1, double r2, double r3) {
    s().RIAP(1) = r1;
    s().RIAP(2) = r2;
    s().RIAP(3) = r3;
    INDEXX(12, 3, s().RIAP, s().INDTB);
  }
  void nppt(int mode) {
    NPCHG = mode;
    NPPT(m, {s().ISCN, s().ICELI, s().IAP, s().AW, s().CWMOL, s().GAMA, s().RIAP, s().INDTB,
             s().ITCPS, s().INDPS, NPRECI, NPRECT, NPCHG});
  }
};

// INDPS holds the component column a mineral uses as its pivot, or 0 if it is absent. With ratios
// 2.0 and 3.0, M2 goes first and takes column 2. M1 has the same formula, so nothing is left of
// its row after elimination and it stays out.
TEST(PrecipitationSet, CandidatesJoinByDecreasingSaturationUnderThePhaseRule) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    double r1, r2, r3, m3_coef;
    int present1, present2, present3, changes;
  } cases[] = {
      {"same formula: the more saturated joins alone", 2.0, 3.0, 0.5, 1.0, 0, 2, 0, 1},
      {"a ratio of exactly 1 is a candidate", 2.0, 3.0, 1.0, 1.0, 0, 2, 1, 2},
      {"just below 1 is not", 2.0, 0.5, std::nextafter(1.0, 0.0), 1.0, 2, 0, 0, 1},
      {"a ratio that is not a number is not", 0.5, 0.5, nan, 1.0, 0, 0, 0, 0},
      {"a coefficient of 1.0E-8 is no pivot", 0.5, 0.5, 2.0, 1.0e-8, 0, 0, 0, 0},
      {"just above 1.0E-8 is", 0.5, 0.5, 2.0, 1.1e-8, 0, 0, 1, 1},
  };
  for (const auto& c : cases) {
    Minerals n;
    // M3's only coefficient, so it alone decides whether M3 finds a pivot in column 1.
    n.s().STCQR(1, 3) = c.m3_coef;
    n.s().ISCN(7, 3) = 3;  // kinetic mineral left alone
    n.rank(c.r1, c.r2, c.r3);
    n.nppt(0);
    EXPECT_EQ(n.s().INDPS(1), c.present1) << c.what;
    EXPECT_EQ(n.s().INDPS(2), c.present2) << c.what;
    EXPECT_EQ(n.s().INDPS(3), c.present3) << c.what;
    EXPECT_EQ(n.NPCHG, c.changes) << c.what;
    // Nothing was present at the start, so the number of changes is also the number of minerals in
    // the set.
    EXPECT_EQ(n.NPRECI, c.changes) << c.what;
    EXPECT_EQ(n.NPRECT, n.NPRECI) << c.what;
  }
}

TEST(PrecipitationSet, PresentMineralsKeepTheirPlaceAndFixedColumnsArePassedOver) {
  Minerals n;
  auto& s = n.s();
  // Status 3 keeps KM out of the count. Otherwise its ratio of 0.5 and zero amount would switch it
  // to held and add one to NPCHG.
  s.ISCN(7, 3) = 3;
  // M2 present with pivot CO3; Ca held fixed: M1 finds no free column
  s.ITCPS(2) = 1;
  s.INDPS(2) = 3;
  n.NPRECI = 1;
  s.ISCN(2, 3) = 1;
  // M1 has the highest ratio, 5.0, yet may not join: Ca is held, and CO3 is already the pivot of
  // M2.
  n.rank(5.0, 1.0, 0.5);
  n.nppt(0);
  EXPECT_EQ(s.INDPS(2), 3);
  EXPECT_EQ(s.INDPS(1), 0);
  EXPECT_EQ(n.NPCHG, 0);
  EXPECT_EQ(n.NPRECI, 1);
  // the marks must match the count
  s.ITCPS(1) = 1;
  // M1 is now marked in ITCPS while NPRECI is still 1, and NPPT refuses to go on with a set that
  // disagrees with its count.
  const Stop st = stop_of([&] { n.nppt(0); });
  EXPECT_NE(st.message().find("ERROR IN SUBROUTINE NPPT: IA NE NPRECP"), std::string::npos);
}

// Set-up ignores the saturation ratios and places the minerals whose status fixes their activity,
// 1 or 3. M3 gets pivot 1. M1 and M2 share one formula, so the second of them, species 5, finds no
// pivot and the run stops.
TEST(PrecipitationSet, SetUpPlacesMineralsAtFixedActivityOrStopsOnThePhaseRule) {
  TempDir dir;
  Minerals n;
  n.m.fid.IUNIT_PRINT = 7;
  n.m.io.units.open(7, dir / "print.out", true);
  auto& s = n.s();
  s.ISCN(7, 3) = 3;
  s.ISCN(6, 3) = 1;
  n.nppt(-1);
  EXPECT_EQ(s.INDPS(3), 1);
  EXPECT_EQ(n.NPRECI, 1);
  EXPECT_EQ(n.NPCHG, -1);
  s.ISCN(4, 3) = 1;
  s.ISCN(5, 3) = 3;
  const Stop st = stop_of([&] { n.nppt(-1); });
  n.m.io.units.close(7);
  EXPECT_EQ(read_file(dir / "print.out"),
            " \n PHASE RULE IS VIOLATED BY SPECIFYING TOO MANY SPECIES WITH FIXED ACTIVITY:  "
            "STOP\n I =  5NPRECI =  1\n");
}

// KM is free when its ratio K * 0.5 is at least 1 or some of it is present, and held with status 1
// otherwise. Both modes apply this rule, but only the re-evaluation counts changes: K = 4 gives a
// ratio of 2 and turns status 1 into 0, one change.
TEST(PrecipitationSet, KineticMineralsFreeOrHeld) {
  struct Case {
    double K, amount;
    int status_in, setup_status, reeval_status, reeval_changes;
  } cases[] = {
      {4.0, 0.0, 1, 0, 0, 1},  // saturated
      {1.0, 0.2, 1, 0, 0, 1},  // present though undersaturated
      {1.0, 0.0, 0, 1, 1, 1},  // absent and undersaturated
      {2.0, 0.0, 0, 0, 0, 0},  // exactly saturated stays free
      {1.0, 0.0, 3, 3, 3, 0},  // status 3 is never touched
  };
  for (const auto& c : cases) {
    Minerals n;
    auto& s = n.s();
    s.EKM(1) = c.K;
    s.CWMOL(7) = c.amount;
    s.ISCN(7, 3) = c.status_in;
    // All below 1, so no equilibrium mineral joins and NPCHG reflects KM alone.
    n.rank(0.5, 0.5, 0.5);
    n.nppt(-1);
    EXPECT_EQ(s.ISCN(7, 3), c.setup_status) << c.K << " " << c.amount;
    // Set-up may have changed the status, so it is put back to give both modes the same start.
    s.ISCN(7, 3) = c.status_in;
    n.nppt(0);
    EXPECT_EQ(s.ISCN(7, 3), c.reeval_status) << c.K << " " << c.amount;
    EXPECT_EQ(n.NPCHG, c.reeval_changes) << c.K << " " << c.amount;
  }
}

// The model itself is sized for 102 species, so the stop comes from a limit inside NPPT that only
// mode 0 checks.
TEST(PrecipitationSet, ManySpeciesStopTheReEvaluationOnly) {
  Minerals n(102);
  n.m.chem_counts.NOSP = 101;
  n.s().ISCN(7, 3) = 3;
  n.nppt(-1);
  const Stop st = stop_of([&] { n.nppt(0); });
  EXPECT_NE(st.message().find("INCREASE THE SIZE OF AW IN SUBROUTINE NPPT"), std::string::npos);
}

// ITCPS lists the three equilibrium minerals first and then the kinetic one, at index 4. M3
// leaves, and the column it used as pivot, 1, gets ICELI set. KM goes to status 1. NPRECI loses
// only M3 (2 to 1), NPRECT loses both (3 to 1).
TEST(PrecipitationSet, DissolvedMineralsLeave) {
  Minerals n;
  auto& s = n.s();
  s.INDPS(1) = 2;
  s.INDPS(3) = 1;
  s.ITCPS(1) = 2;  // only 1 marks a mineral whose amount stayed at zero
  s.ITCPS(3) = 1;
  s.ITCPS(4) = 1;  // the kinetic mineral
  n.NPRECI = 2;
  n.NPRECT = 3;
  DISOLV(n.m, {n.NPRECI, n.NPRECT, s.INDPS, s.ITCPS, s.ICELI, s.ISCN});
  EXPECT_EQ(s.INDPS(1), 2);
  EXPECT_EQ(s.INDPS(3), 0);
  EXPECT_EQ(s.ICELI(1), 1);
  EXPECT_EQ(s.ISCN(7, 3), 1);
  EXPECT_EQ(n.NPRECI, 1);
  EXPECT_EQ(n.NPRECT, 1);
}

}  // namespace
}  // namespace qwm::testing

namespace qwm::testing {
namespace {

// Exact rank of small integer rows by fraction-free elimination.
int exact_rank(std::vector<std::vector<long long>> a) {
  // Counts the pivots found so far and is also the row where the next one goes. Rows without
  // columns, as when every component is held, give rank 0.
  int rank = 0;
  const int rows = static_cast<int>(a.size()), cols = rows ? static_cast<int>(a[0].size()) : 0;
  for (int c = 0; c < cols && rank < rows; ++c) {
    int p = rank;
    while (p < rows && a[p][c] == 0) ++p;
    // No pivot in this column: go to the next column but keep the same row.
    if (p == rows) continue;
    std::swap(a[p], a[rank]);
    for (int r = rank + 1; r < rows; ++r) {
      // Saved before the loop, which overwrites a[r][c]. Rows {2, 1} and {-2, 2} give f = -2 and g
      // = 2, and the second row becomes {0, 6}.
      const long long f = a[r][c], g = a[rank][c];
      for (int k = 0; k < cols; ++k) a[r][k] = a[r][k] * g - a[rank][k] * f;
      // Dividing by the common divisor, here {0, 6} to {0, 1}, keeps the integers from growing
      // with each step. A row of zeros leaves d at 0 and is not divided.
      long long d = 0;
      for (long long v : a[r]) d = std::gcd(d, v < 0 ? -v : v);
      if (d > 1)
        for (long long& v : a[r]) v /= d;
    }
    ++rank;
  }
  return rank;
}

// Checks NPPT against an independent exact count. Every mineral is a candidate, so the number
// accepted must equal the rank of the coefficients over the free columns, whatever order the
// random ratios impose.
TEST(PrecipitationSet, MineralsAcceptedAreTheRankGainOverTheFreeColumns) {
  // The fixed seed makes runs repeatable with one standard library. The distributions may give
  // other values with another.
  std::mt19937 gen(21);
  std::uniform_int_distribution<int> coef(-2, 2), flip(0, 3);
  std::uniform_real_distribution<double> ratio(1.0, 5.0);
  for (int trial = 0; trial < 30; ++trial) {
    const int nc = 5, nm = 7;
    BatchModel b(16);
    auto& counts = b.m.chem_counts;
    counts.NOSP = nc + nm;
    counts.NOCM = nc;
    counts.mineral_species = nm;
    counts.NOEQR = nm;
    for (int i = 1; i <= nc; ++i) {
      b.species(i, 1, 1, i);
      if (flip(gen) == 0) b.s().ISCN(i, 3) = 1;  // held: a fixed column
    }
    std::vector<std::vector<long long>> free_rows;
    for (int k = 1; k <= nm; ++k) {
      b.species(nc + k, 4, 4, k);
      std::vector<int> sp;
      std::vector<double> a;
      std::vector<long long> row;
      for (int i = 1; i <= nc; ++i) {
        const int v = coef(gen);
        if (v != 0) {
          sp.push_back(i);
          a.push_back(v);
        }
        // Zeros are kept here, unlike in the law, so that all rows have the same length. Held
        // columns are left out because they cannot serve as pivots.
        if (b.s().ISCN(i, 3) != 1) row.push_back(v);
      }
      b.law(k, sp, a, 1.0);
      // Never below 1, so saturation rejects no mineral.
      b.s().RIAP(k) = ratio(gen);
      free_rows.push_back(row);
    }
    b.finish_roles();
    INDEXX(16, nm, b.s().RIAP, b.s().INDTB);
    int npreci = 0, nprect = 0, npchg = 0;
    auto& s = b.s();
    NPPT(b.m, {s.ISCN, s.ICELI, s.IAP, s.AW, s.CWMOL, s.GAMA, s.RIAP, s.INDTB, s.ITCPS, s.INDPS,
               npreci, nprect, npchg});
    EXPECT_EQ(npchg, exact_rank(free_rows)) << "trial " << trial;
    EXPECT_EQ(npreci, npchg);
  }
}

}  // namespace
}  // namespace qwm::testing
