// Equation numbers of minerals and the switch of components carried by a
// mineral.
#include <gtest/gtest.h>

#include <cmath>

#include "batch_fixture.hpp"
#include "test_support.hpp"

namespace qwm::testing {
namespace {

TEST(MineralNumbering, PresentMineralsFollowTheFixedBlock) {
  BatchModel b;
  auto& counts = b.m.chem_counts;
  counts.NOCM = 2;
  counts.NOKIV = 1;
  counts.exchange_species = 1;
  counts.user_law_species = 1;
  counts.equilibrium_species = 3;
  counts.mineral_species = 3;
  auto& s = b.s();
  s.ISEQMI(1) = 7;
  s.ISEQMI(2) = 4;
  s.ISEQMI(3) = 9;
  struct Case {
    int p1, p2, p3;
    int j7, j4, j9;
  } cases[] = {{1, 0, 2, 6, 0, 7}, {0, 0, 0, 0, 0, 0}, {0, 5, 1, 0, 6, 7}, {1, 1, 1, 6, 7, 8}};
  for (const auto& k : cases) {
    s.INDPS(1) = k.p1;
    s.INDPS(2) = k.p2;
    s.INDPS(3) = k.p3;
    s.JEQN.fill(-1);
    MSP2EQ(b.m, s.INDPS, s.JEQN);
    MSP2EQF(b.m, s.INDPS, s.JEQNF);
    EXPECT_EQ(s.JEQN(7), k.j7);
    EXPECT_EQ(s.JEQN(4), k.j4);
    EXPECT_EQ(s.JEQN(9), k.j9);
    EXPECT_EQ(s.JEQN(1), -1);  // the fixed block is not touched
    for (int sp : {7, 4, 9}) EXPECT_EQ(s.JEQNF(sp), s.JEQN(sp) == 0 ? 0 : s.JEQN(sp) + 3);
  }
}

// H+ (component 1), CALCITE (component 2, a mineral), Ca+2 (component 3);
// HCO3-, CO3-2 and OH- by mass action; CO3-2 replaces CALCITE.  A kinetic
// mineral (species 7) has CALCITE in its law.
struct MineralComponent : BatchModel {
  MineralComponent() {
    auto& counts = m.chem_counts;
    counts.NOSP = 7;
    counts.NOCM = 3;
    counts.NOKIV = 1;
    counts.NOKIR = 1;
    counts.NOEQR = 3;
    counts.equilibrium_species = 3;
    counts.LNH = 1;
    species(1, 1, 1, 1);
    species(2, 4, 1, 2);
    species(3, 1, 1, 3);
    species(4, 1, 3, 1);
    species(5, 1, 3, 2);
    species(6, 1, 3, 3);
    species(7, 4, 2, 1);
    finish_roles();
    law(1, {1, 2, 3}, {1.0, 1.0, -1.0}, 1e10);
    law(2, {2, 3}, {1.0, -1.0}, 1e-8);
    law(3, {1}, {-1.0}, 1e-14);
    s().KI(1) = 1;
    s().NSPKM(1) = 2;
    s().MGSKM(1, 1) = 2;
    s().STCKM(1, 1) = 2.0;
    s().MGSKM(2, 1) = 3;
    s().STCKM(2, 1) = 1.0;
    s().EKM(1) = 5.0;
    s().MCMPRD(2, 1) = 5;
    for (int i = 1; i <= 7; ++i) {
      s().JEQN(i) = 10 + i;
      s().CN(i) = s().CWMOL(i) = 0.1 * i;
      s().ISCNW(i, 1) = s().ISCN(i, 1);
      s().ISCNW(i, 4) = s().ISCN(i, 4);
      s().ISCNW(i, 5) = s().ISCN(i, 5);
    }
  }
  BasisSwitchGuard on() { return BASWITC(m, s().ISCNW, s().CN, s().CWMOL, s().JEQN); }
};

// The tables that a switch and its restore must give back.
struct Snapshot {
  IArr2 ISCN;
  IArr1 JEQN, ISCMI, ISEQVI, NSPQR, NSPKM;
  IArr2 MGSQR, MGSKM;
  RArr2 STCQR, STCKM;
  RArr1 EKQ, EKM;
  explicit Snapshot(ChemState& s)
      : ISCN(s.ISCNW), JEQN(s.JEQN), ISCMI(s.ISCMI), ISEQVI(s.ISEQVI), NSPQR(s.NSPQR),
        NSPKM(s.NSPKM), MGSQR(s.MGSQR), MGSKM(s.MGSKM), STCQR(s.STCQR), STCKM(s.STCKM), EKQ(s.EKQ),
        EKM(s.EKM) {}
  void expect_same(ChemState& s) const {
    for (int i = 1; i <= 7; ++i) {
      EXPECT_EQ(s.ISCNW(i, 4), ISCN(i, 4)) << i;
      EXPECT_EQ(s.ISCNW(i, 5), ISCN(i, 5)) << i;
      EXPECT_EQ(s.JEQN(i), JEQN(i)) << i;
    }
    for (int k = 1; k <= 3; ++k) {
      EXPECT_EQ(s.ISCMI(k), ISCMI(k));
      EXPECT_EQ(s.ISEQVI(k), ISEQVI(k));
      EXPECT_EQ(s.NSPQR(k), NSPQR(k)) << "row " << k;
      for (int n = 1; n <= NSPQR(k); ++n) {
        EXPECT_EQ(s.MGSQR(n, k), MGSQR(n, k));
        EXPECT_NEAR(s.STCQR(n, k), STCQR(n, k), 1e-15);
      }
      EXPECT_NEAR(s.EKQ(k) / EKQ(k), 1.0, 1e-14) << "row " << k;
    }
    EXPECT_EQ(s.NSPKM(1), NSPKM(1));
    for (int n = 1; n <= NSPKM(1); ++n) {
      EXPECT_EQ(s.MGSKM(n, 1), MGSKM(n, 1));
      EXPECT_NEAR(s.STCKM(n, 1), STCKM(n, 1), 1e-15);
    }
    EXPECT_NEAR(s.EKM(1) / EKM(1), 1.0, 1e-14);
  }
};

TEST(MineralComponentSwitch, SwitchesToTheReplacementAndBack) {
  MineralComponent n;
  auto& s = n.s();
  const Snapshot before(s);
  EXPECT_EQ(mineral_component_replacements(n.m), 1);
  {
    auto guard = n.on();
    EXPECT_TRUE(guard.active());
    // CO3-2 is component 2 now, CALCITE the product of row 2
    EXPECT_EQ(s.ISCMI(2), 5);
    EXPECT_EQ(s.ISEQVI(2), 2);
    EXPECT_EQ(s.JEQN(5), 12);
    EXPECT_EQ(s.MCMPRD(2, 2), 2);
    // row 2 inverted: CALCITE = 1e8 CO3 Ca, its constant parked and 0 in use
    EXPECT_EQ(s.NSPQR(2), 2);
    EXPECT_EQ(s.MGSQR(1, 2), 3);
    EXPECT_EQ(s.MGSQR(2, 2), 5);
    EXPECT_EQ(s.STCQR(1, 2), 1.0);
    EXPECT_EQ(s.STCQR(2, 2), 1.0);
    EXPECT_EQ(s.EKQ(2), 0.0);
    EXPECT_NEAR(n.m.batch.EKQC(2), 1e8, 1e-6);
    EXPECT_EQ(s.CN(2), 0.0);
    EXPECT_EQ(s.CWMOL(2), 0.0);
    // HCO3- = 1e10 x 1e8 H CO3: Ca cancels exactly and leaves the law
    EXPECT_EQ(s.NSPQR(1), 2);
    EXPECT_EQ(s.MGSQR(1, 1), 1);
    EXPECT_EQ(s.MGSQR(2, 1), 5);
    EXPECT_NEAR(s.EKQ(1), 1e18, 1e3);
    // the kinetic mineral: K x CALCITE^2 Ca -> K 1e16 CO3^2 Ca^3
    EXPECT_EQ(s.NSPKM(1), 2);
    EXPECT_EQ(s.MGSKM(1, 1), 3);
    EXPECT_EQ(s.STCKM(1, 1), 3.0);
    EXPECT_EQ(s.MGSKM(2, 1), 5);
    EXPECT_EQ(s.STCKM(2, 1), 2.0);
    EXPECT_NEAR(s.EKM(1), 5e16, 1e2);
    guard.restore();
    EXPECT_FALSE(guard.active());
    before.expect_same(s);
  }
  before.expect_same(s);  // the guard does not switch back twice
}

TEST(MineralComponentSwitch, GuardSwitchesBackWhenTheSolveStops) {
  MineralComponent n;
  const Snapshot before(n.s());
  const Stop st = stop_of([&] {
    auto guard = n.on();
    EXPECT_EQ(n.s().ISCMI(2), 5);
    throw Stop("singular");
  });
  EXPECT_EQ(st.message(), "singular");
  before.expect_same(n.s());
}

TEST(MineralComponentSwitch, UnfitReplacementStopsBeforeAnyChange) {
  struct Case {
    int replacement;
    const char* text;
  } cases[] = {{9, "OUTSIDE THE SPECIES LIST"},
               {-1, "OUTSIDE THE SPECIES LIST"},
               {3, "NOT A MASS-ACTION SPECIES"},
               {6, "LAW WITHOUT THE COMPONENT SPECIES"}};
  for (const auto& c : cases) {
    MineralComponent n;
    n.s().MCMPRD(2, 1) = c.replacement;
    const Snapshot before(n.s());
    const Stop st = stop_of([&] { auto g = n.on(); });
    EXPECT_NE(st.message().find(c.text), std::string::npos) << st.message();
    EXPECT_NE(st.message().find("COMPONENT 2"), std::string::npos) << st.message();
    // what the user can change: the species and laws of the general deck
    EXPECT_NE(st.message().find("species list, the reactions and the component species of the "
                                "general deck: check the species' order and the reactions that "
                                "name species 2 and " +
                                std::to_string(c.replacement)),
              std::string::npos)
        << st.message();
    before.expect_same(n.s());
  }
  MineralComponent n;
  n.s().MCMPRD(2, 1) = 2;
  n.s().ISCNW(2, 4) = 3;  // even as a mass-action species, itself is refused
  const Stop st = stop_of([&] { auto g = n.on(); });
  EXPECT_NE(st.message().find("COMPONENT SPECIES ITSELF"), std::string::npos) << st.message();
}

TEST(MineralComponentSwitch, LawTooLongForTheTablesStops) {
  MineralComponent n;
  // laws of at most two species: HCO3- = K CALCITE^2 OH- gains Ca+2 and
  // CO3-2 in place of CALCITE and needs three
  n.s().MGSQR.allocate(2, 12);
  n.s().STCQR.allocate(2, 12);
  n.law(1, {2, 6}, {2.0, 1.0}, 1e10);
  n.law(2, {2, 3}, {1.0, -1.0}, 1e-8);
  n.law(3, {1}, {-1.0}, 1e-14);
  auto& s = n.s();
  const Snapshot before(s);
  const RArr1 CN(s.CN), CW(s.CWMOL), EKQ(s.EKQ), EKM(s.EKM);
  const Stop st = stop_of([&] { auto g = n.on(); });
  EXPECT_NE(st.message().find("ROW 1 HAS 3 SPECIES, MORE THAN MXNSPR = 2"), std::string::npos)
      << st.message();
  // the stop comes before any table is written: roles, numbering, laws,
  // constants (bitwise) and concentrations as they were
  before.expect_same(s);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(s.EKQ(k), EKQ(k)) << k;
  EXPECT_EQ(s.EKM(1), EKM(1));
  for (int i = 1; i <= 7; ++i) {
    EXPECT_EQ(s.CN(i), CN(i)) << i;
    EXPECT_EQ(s.CWMOL(i), CW(i)) << i;
  }
}

}  // namespace
}  // namespace qwm::testing
