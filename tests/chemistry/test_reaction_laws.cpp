// Kinetic rates (switch-off, elementary and exchange laws) and the
// ion-exchange relation.
#include <gtest/gtest.h>

#include <cmath>

#include "chemistry/reaction_fixture.hpp"
#include "core/stop.hpp"

namespace qwm::testing::test_reaction_laws {
namespace {

// Site {AX, BX}; AX + B = BX + A, every coefficient 1.
struct ExchangeRate : ReactionFixture {
  int AX, BX, A, B, i;
  ExchangeRate() {
    AX = species(601, 3.0);
    BX = species(601, 1.0);
    A = species(1, 0.5);
    B = species(1, 2.0);
    site({AX, BX});
    i = reaction(3, 2.0, 1.0, {{AX, 1.0}, {B, 1.0}}, {{BX, 1.0}, {A, 1.0}});
    finish();
  }
};

TEST(ReactionLaws, ExchangeRateOnMoleFractionsPlainAndLog) {
  ExchangeRate f;
  RKINX(f.m, f.n, f.i);
  EXPECT_EQ(f.m.state.chem.RRATE(f.i), 2.875);  // 2 x 0.75 x 2 - 1 x 0.25 x 0.5
  RKINX_LOG(f.m, f.n, f.i);
  EXPECT_NEAR(f.m.state.chem.RRATE(f.i), 2.875, 1e-14);
}

TEST(ReactionLaws, ExchangeRateSkipsTinyCoefficientsAndEmptySides) {
  struct Case {
    double nu_b, expected;
  };
  // B's coefficient below 1e-99 drops it from the forward term; 1e-99 keeps it
  for (const Case c :
       {Case{0.0, 2 * 0.75 - 0.125}, Case{1e-100, 2 * 0.75 - 0.125}, Case{-1.0, 2 * 0.75 - 0.125},
        Case{1e-99, 2 * 0.75 * std::pow(2.0, 1e-99) - 0.125}}) {
    ExchangeRate f;
    f.m.state.chem.STCRT(2, f.i) = c.nu_b;
    RKINX(f.m, f.n, f.i);
    EXPECT_DOUBLE_EQ(f.m.state.chem.RRATE(f.i), c.expected) << c.nu_b;
  }
  ExchangeRate f;
  f.m.state.chem.NSPPD(f.i) = 0;  // no products: the backward term is BKMKR
  RKINX(f.m, f.n, f.i);
  EXPECT_EQ(f.m.state.chem.RRATE(f.i), 3.0 - 1.0);
}

TEST(ReactionLaws, ExchangeRateWithZeroCapacityHasZeroMoleFractions) {
  ExchangeRate f;
  f.CW(f.AX) = 0.0;
  f.CW(f.BX) = 0.0;
  RKINX(f.m, f.n, f.i);
  EXPECT_EQ(f.m.state.chem.RRATE(f.i), 0.0);
  EXPECT_FALSE(std::isnan(f.m.state.chem.RRATE(f.i)));
}

TEST(ReactionLaws, ExchangeRateWithoutSitePausesAndTakesEmptySite) {
  ExchangeRate f;
  f.m.state.chem.IONEX(f.AX) = 0;
  f.m.state.chem.IONEX(f.BX) = 0;
  RKINX(f.m, f.n, f.i);
  EXPECT_NE(f.out.str().find("CODE 1587"), std::string::npos);
  EXPECT_EQ(f.m.state.chem.RRATE(f.i), 0.0);  // exchangers at mole fraction 0
}

// Species p and A on one site; law of p: K 0.5, A, aqueous B (1), D (2, -1).
struct ExchangeRelation : ReactionFixture {
  int p, A, B, D;
  explicit ExchangeRelation(bool with_solid = false) {
    p = species(601, 2.0);
    A = species(601, 6.0);
    B = species(1, 1.0);
    D = species(1, 2.0);
    site({p, A});
    component(A, {{A, 1.0}});
    Terms law{{A, 1.0}, {B, 1.0}, {D, -1.0}};
    if (with_solid) law.push_back({species(4, 7.0), 1.0});
    exchange(p, 0.5, law);
    finish();
  }
};

TEST(ReactionLaws, ExchangeRelationOnSiteTotal) {
  ExchangeRelation f;
  EXPECT_EQ(RIES(f.m, f.n, 1, f.p), 0.5);  // 2 - 0.5 x 8 x 0.75 x 1 x 0.5
  EXPECT_NEAR(RIES_LOG(f.m, f.n, 1, f.p), 0.5, 1e-14);
  f.ISCN(f.p, 3) = 3;  // held
  EXPECT_EQ(RIES(f.m, f.n, 1, f.p), 0.0);
}

TEST(ReactionLaws, ExchangeRelationCountsSolidOneAndZeroCapacityAsZero) {
  // a solid in the law counts 1 (its amount does not raise the product)
  ExchangeRelation g(true);
  EXPECT_EQ(RIES(g.m, g.n, 1, g.p), 0.5);
  // empty site: mole fractions 0, residual C(p) - 0
  g.CW(g.p) = 0.0;
  g.CW(g.A) = 0.0;
  EXPECT_EQ(RIES(g.m, g.n, 1, g.p), 0.0);
}

// A + 2 B = C, FKMKR 2, BKMKR 3.
struct Elementary : ReactionFixture {
  int A, B, C, i;
  explicit Elementary(int type = 1) {
    A = species(1, 0.5);
    B = species(1, 0.1);
    C = species(1, 0.2);
    i = reaction(type, 2.0, 3.0, {{A, 1.0}, {B, 2.0}}, {{C, 1.0}});
    finish();
  }
};

TEST(ReactionLaws, ElementaryRatePlainAndLog) {
  Elementary f;
  auto& c = f.m.state.chem;
  RKRXNS(f.m, f.n);
  EXPECT_DOUBLE_EQ(c.PRODF(f.i), 0.01);
  EXPECT_DOUBLE_EQ(c.PRODB(f.i), 0.6);
  EXPECT_EQ(c.RRATE(f.i), c.PRODF(f.i) - c.PRODB(f.i));
  EXPECT_EQ(c.AAA(f.i), 1.0);
  RKRXNS_LOG(f.m, f.n);
  EXPECT_NEAR(c.RRATE(f.i), -0.59, 1e-15);
}

TEST(ReactionLaws, SideProductRules) {
  // hydrogen ion over its coefficient; mineral counts 1 unless exactly 0;
  // a zero ends the side in the plain form; -99 in the log form stays 1e-99
  Elementary f;
  f.m.chem_counts.LNH = f.A;
  f.GAMA(f.A) = 0.5;
  EXPECT_DOUBLE_EQ(PRODBF(f.m, f.n, f.i, false), 1.0 * 0.01);
  f.ISCN(f.B, 1) = 4;
  EXPECT_EQ(PRODBF(f.m, f.n, f.i, false), 1.0);
  f.CW(f.B) = 0.0;
  EXPECT_EQ(PRODBF(f.m, f.n, f.i, false), 0.0);
  f.logs();
  EXPECT_EQ(PRODBF_LOG(f.m, f.n, f.i, false), 1.0);  // mineral at 1e-99 counts 1
  f.ISCN(f.B, 1) = 1;
  EXPECT_DOUBLE_EQ(PRODBF_LOG(f.m, f.n, f.i, false), 1e-198);
  f.m.state.chem.NSPRT(f.i) = 0;
  EXPECT_EQ(PRODBF(f.m, f.n, f.i, false), 1.0);
}

TEST(ReactionLaws, KineticMineralAtStatusOneSwitchesOffUpToTypeThree) {
  struct Case {
    int type;
    int status;
    double aaa;
  };
  for (const Case k : {Case{1, 1, 0.0}, Case{2, 1, 0.0}, Case{1, 3, 1.0}, Case{1, 0, 1.0}}) {
    Elementary f(k.type);
    auto& c = f.m.state.chem;
    c.PRODF(f.i) = -7.0;
    f.ISCN(f.C, 1) = 4;  // a product that is a kinetic-variable mineral
    f.ISCN(f.C, 4) = 2;
    f.ISCN(f.C, 3) = k.status;
    c.RRATE(f.i) = 5.0;
    RKRXNS(f.m, f.n);
    EXPECT_EQ(c.AAA(f.i), k.aaa) << k.type << " " << k.status;
    if (k.aaa == 0.0) {
      EXPECT_EQ(c.RRATE(f.i), 0.0);
      EXPECT_EQ(c.PRODF(f.i), -7.0);
    }
  }
}

TEST(ReactionLaws, ActiveReactionOfTypeBelowOneStops) {
  Elementary f(0);
  try {
    RKRXNS(f.m, f.n);
    FAIL();
  } catch (const Stop& s) {
    EXPECT_NE(s.message().find("REACTION TYPE IS NEGATIVE: KTYPE ="), std::string::npos);
    EXPECT_NE(s.code(), 0);
  }
  // switched off first: rate 0, no stop
  Elementary g(-2);
  g.ISCN(g.C, 1) = 4;
  g.ISCN(g.C, 4) = 2;
  g.ISCN(g.C, 3) = 1;
  EXPECT_NO_THROW(RKRXNS(g.m, g.n));
  EXPECT_EQ(g.m.state.chem.RRATE(g.i), 0.0);
}

}  // namespace
}  // namespace qwm::testing::test_reaction_laws
