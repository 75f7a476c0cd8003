// Phase totals, kinetic-variable rates and the boundary totals of species
// combinations.
#include <gtest/gtest.h>

#include <cmath>

#include "batch_fixture.hpp"
#include "test_support.hpp"

namespace qwm::testing {
namespace {

// Species of every kind that the phase totals tell apart.
struct PhaseNetwork : BatchModel {
  PhaseNetwork() {
    const int types[] = {1, 1, 1, 1, 3, 4, 503, 602, 701};
    for (int i = 1; i <= 9; ++i) species(i, types[i - 1], 1, i);
    m.chem_counts.NOSP = 9;
    m.chem_counts.NOCM = 3;
    m.chem_counts.water_species = 1;
    m.chem_counts.LNH = 2;
    m.chem_counts.LNE = 3;
    m.chem_counts.CUNIT = 1.0 / 18.0;
    s().WTMOL(1) = 18.0;
    for (int i = 1; i <= 9; ++i) {
      s().CN(i) = 0.1 * i;
      s().GAMA(i) = 1.0;
    }
    s().CN(1) = 2.0;  // aqueous unit factor 2 x 18 / 18
    s().GAMA(2) = 0.5;
    component(1, {1, 2, 3, 4}, {1.0, 2.0, 5.0, -1.0});
    component(2, {5, 6, 7, 8}, {1.0, 3.0, 1.0, 2.0});
    component(3, {4, 9, 2}, {1.0, 1.0, 1.0});
  }
  void totals() {
    TOTDNP(m, s().CN, s().GAMA, s().ISCN, s().WTMOL, s().TOTDC, s().TOTNA, s().TOTPC, s().TOTSC);
  }
};

TEST(PhaseTotals, EachSpeciesKindGoesToItsPartWithItsFactor) {
  PhaseNetwork n;
  n.totals();
  auto& s = n.s();
  const double f = 2.0;  // aqueous unit factor
  // water by 1, H+ as activity / GAMA, e- nothing, negative coefficient subtracts
  EXPECT_DOUBLE_EQ(s.TOTDC(1), 1.0 * 2.0 + 2.0 * (0.2 / 0.5) * f - 1.0 * 0.4 * f);
  EXPECT_EQ(s.TOTNA(2), 0.0);  // no gas carrier: gas factor 0
  EXPECT_DOUBLE_EQ(s.TOTPC(2), 3.0 * 0.6 * f);
  EXPECT_DOUBLE_EQ(s.TOTSC(2), 0.7 * f + 2.0 * 0.8 * 1.0);  // exchanger species by 1
  // the pseudo-species resets the dissolved part where it stands in the list
  EXPECT_DOUBLE_EQ(s.TOTDC(3), (0.2 / 0.5) * f);
}

// Without a water species the concentrations count as they are (aqueous
// factor 1), not as 0: a deck without water keeps its totals.
TEST(PhaseTotals, WithoutWaterTheAqueousFactorIsOne) {
  PhaseNetwork n;
  n.m.chem_counts.water_species = 0;
  n.totals();
  auto& s = n.s();
  EXPECT_DOUBLE_EQ(s.TOTDC(1), 2.0 * (0.2 / 0.5) - 1.0 * 0.4 + 1.0 * 2.0);
  EXPECT_DOUBLE_EQ(s.TOTPC(2), 3.0 * 0.6);
  EXPECT_DOUBLE_EQ(s.TOTSC(2), 0.7 + 2.0 * 0.8);
  EXPECT_DOUBLE_EQ(s.TOTDC(3), 0.2 / 0.5);
}

TEST(PhaseTotals, SpeciesFactorRule) {
  // water 1, air 9, aqueous factor 3, gas factor 5
  struct Case {
    int s, type;
    double factor;
  } cases[] = {{2, 1, 3.0},   {2, 3, 5.0}, {2, 601, 1.0}, {2, 699, 1.0},
               {2, 700, 3.0}, {2, 4, 3.0}, {1, 3, 1.0},   {9, 1, 1.0}};
  for (const auto& c : cases)
    EXPECT_EQ(species_factor(c.s, c.type, 1, 9, 3.0, 5.0), c.factor) << c.s << " " << c.type;
}

TEST(KineticVariableRates, SumOfReactionRatesUnlessImmobile) {
  BatchModel b;
  auto& s = b.s();
  b.m.chem_counts.NOCM = 1;
  b.m.chem_counts.NOKIV = 3;
  s.INDTC(2) = 1;
  s.INDTC(3) = 0;
  s.INDTC(4) = 3;
  s.NKRKV(1) = 2;
  s.MGRKV(1, 1) = 3;
  s.MGRKV(2, 1) = 5;
  s.RXCKV(1, 1) = 2.0;
  s.RXCKV(2, 1) = -1.0;
  s.NKRKV(2) = 1;
  s.MGRKV(1, 2) = 3;
  s.RXCKV(1, 2) = 1.0;
  s.NKRKV(3) = 0;
  s.IRXN(3, 2) = 1;
  s.IRXN(5, 2) = 2;
  s.RRATE(1) = 0.5;
  s.RRATE(2) = 4.0;
  s.RAKIV.fill(99.0);
  KIVRAT(b.m, s.RRATE, s.RAKIV);
  EXPECT_EQ(s.RAKIV(1), 2.0 * 0.5 - 4.0);
  EXPECT_EQ(s.RAKIV(2), 0.0);
  EXPECT_EQ(s.RAKIV(3), 0.0);
}

// Boundary entries: aqueous 1, gas 2, mineral 3, aqueous 4; three profiles.
struct EntryNetwork : BatchModel {
  RArr2 CP{3, 12};
  IArr2 IDTYP{4, 12};
  EntryNetwork() {
    const int types[] = {1, 3, 4, 1};
    for (int i = 1; i <= 4; ++i) species(i, types[i - 1], 1, i);
    m.chem_counts.NOSP = 4;
    m.chem_counts.NOEQR = 2;
    auto& x = m.addon.eqx;
    x.allocate(2, 2, 4, 1, 12, 12);
    x.NSPEV(1) = 4;
    const double coef[] = {1.0, 2.0, 1.0, -1.0};
    for (int k = 1; k <= 4; ++k) {
      x.MGSEV(k, 1) = k;
      x.SPCEV(k, 1) = coef[k - 1];
    }
    x.NSPEV(2) = 0;
    CP(1, 1) = 3.0;
    CP(2, 2) = 0.5;
    CP(1, 3) = 7.0;
    CP(2, 3) = 9.0;
    CP(1, 4) = 4.0;
    IDTYP(1, 1) = 1;
    IDTYP(1, 2) = 2;
    IDTYP(1, 3) = 1;
    IDTYP(2, 3) = 2;
    IDTYP(2, 4) = 1;
  }
};

TEST(BoundaryTotals, RowValueOnEverySide) {
  EntryNetwork n;
  RArr1 C(4);
  C(4) = -7.0;
  TOTAL2RS(n.m, {1, n.s().ISCN, n.CP, n.IDTYP, 3, C});
  EXPECT_EQ(C(1), 3.0 + 2.0 * 0.5);  // gas unscaled, mineral left out
  EXPECT_EQ(C(2), -4.0);
  EXPECT_EQ(C(3), 0.0);   // no profile on the side
  EXPECT_EQ(C(4), -7.0);  // beyond the sides asked for
  TOTAL2RS(n.m, {2, n.s().ISCN, n.CP, n.IDTYP, 3, C});
  EXPECT_EQ(C(1), 0.0);  // empty row
}

TEST(BoundaryTotals, ProfileOutsideItsTableStops) {
  EntryNetwork n;
  n.IDTYP(3, 4) = 4;
  RArr1 C(4);
  const Stop s = stop_of([&] { TOTAL2RS(n.m, {1, n.s().ISCN, n.CP, n.IDTYP, 3, C}); });
  EXPECT_NE(s.message().find("TOTAL2RS: PROFILE 4 OF SPECIES 4 AT ENTRY 3"), std::string::npos)
      << s.message();
}

TEST(EarlierTotals, RowsComponentsAndAllTypes) {
  EntryNetwork n;
  auto& s = n.s();
  n.m.chem_counts.NOCM = 2;
  n.m.chem_counts.NOKIV = 1;
  n.component(1, {1, 3}, {2.0, 1.0});
  n.component(2, {2}, {1.0});
  s.NSPKV(1, 1) = 1;
  s.MGSKV(1, 1) = 4;
  s.SPCKV(1, 1) = 3.0;
  RArr2 C(4, 24), TP(4, 24);
  TOTAL2R(n.m, 1, s.ISCN, n.CP, n.IDTYP, C);
  EXPECT_EQ(C(1, 1), 4.0);
  EXPECT_EQ(C(1, 2), 0.0);
  TOTAL2(n.m, 2, s.ISCN, n.CP, n.IDTYP, C);
  EXPECT_EQ(C(2, 1), 0.0);        // the mineral's profile does not count
  EXPECT_EQ(C(2, 3), 3.0 * 4.0);  // kinetic variable
  TOTAL1(n.m, 2, s.ISCN, n.CP, n.IDTYP, TP, C);
  EXPECT_EQ(TP(2, 1), 9.0);  // ... but does in the total over all types
  EXPECT_EQ(C(2, 1), 0.0);
  EXPECT_EQ(TP(2, 3), 12.0);
}

TEST(EarlierTotals, NonReactiveModeTakesEachComponentsOwnSpecies) {
  EntryNetwork n;
  auto& s = n.s();
  n.m.gen.IOPQWM = 1;
  n.m.chem_counts.NOCM = 1;
  n.m.chem_counts.NOKIV = 0;
  n.IDTYP(3, 1) = 3;  // profile 3 > NOCM, within the profile table
  n.CP(3, 1) = 6.0;
  RArr2 C(4, 24), TP(4, 24);
  C(3, 1) = 5.0;
  TOTAL2R(n.m, 3, s.ISCN, n.CP, n.IDTYP, C);
  EXPECT_EQ(C(3, 1), 5.0);  // left as it was
  TOTAL2(n.m, 3, s.ISCN, n.CP, n.IDTYP, C);
  EXPECT_EQ(C(3, 1), 6.0);
  TOTAL1(n.m, 3, s.ISCN, n.CP, n.IDTYP, TP, C);
  EXPECT_EQ(TP(3, 1), 6.0);
  EXPECT_EQ(C(3, 1), 0.0);
}

}  // namespace
}  // namespace qwm::testing

namespace qwm::testing {
namespace {

TEST(EnthalpyFactor, VanTHoffFactorAndTable) {
  EXPECT_EQ(DEMPRC(2.0, 1.0, 2.0, 1.0), std::exp(1.0));
  EXPECT_EQ(DEMPRC(5.0, 8.3, 300.0, 300.0), 1.0);
  EXPECT_EQ(DEMPRC(0.0, 8.3, 310.0, 300.0), 1.0);
  const double f = DEMPRC(1000.0, 8.3, 290.0, 300.0);
  EXPECT_GT(f, 0.0);
  EXPECT_LT(f, 1.0);
  EXPECT_NE(stop_of([] { DEMPRC(1.0, 0.0, 300.0, 298.0); }).message().find("THE GAS CONSTANT IS 0"),
            std::string::npos);
  EXPECT_NE(stop_of([] { DEMPRC(1.0, 8.3, 0.0, 298.0); }).message().find("THE TEMPERATURE IS 0"),
            std::string::npos);
  BatchModel b;
  b.m.opt.GASCNT = 1.0;
  b.m.chem_counts.TEMPK = 1.0;
  RArr2 H(3, 2), D(3, 2);
  H(1, 1) = 2.0;
  H(2, 2) = -1.0;
  H(3, 1) = 4.0;
  D(3, 1) = 9.0;
  UPDATE_ENTHP(b.m, 2, H, D, 2.0);
  EXPECT_EQ(D(1, 1), 2.0 * std::exp(1.0));
  EXPECT_EQ(D(2, 2), -1.0 * std::exp(-0.5));
  EXPECT_EQ(D(3, 1), 9.0);  // beyond N
}

}  // namespace
}  // namespace qwm::testing
