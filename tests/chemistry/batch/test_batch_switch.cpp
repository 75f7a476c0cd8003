// The automatic basis switch of the Newton solver's switching loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "batch_fixture.hpp"
#include "test_support.hpp"

namespace qwm::testing {
namespace {

// Components O (1), X (2), Y (3); N = 100 O^2 X and P = 10 O Y by mass
// action; a kinetic mineral Q (6) of law 3 O Y.
struct Switchable : BatchModel {
  TempDir dir;
  // Passed to BASWIT as the number of exchanges wanted and read back as the number in force: 3
  // asked with one partner available comes back as 1, and the restoring call leaves 0.
  int NSCH = 1;
  // The report prints these as ITM -1, ITER 4, KTER 2, ISWCH 1 and NPNP 9; all five differ, so a
  // mix-up of two of them would show in the printed line.
  BasisSwitchPass pass{-1, 4, 2, 1, 9};
  Switchable() {
    auto& counts = m.chem_counts;
    counts.NOSP = 6;
    counts.NOCM = 3;
    counts.NOKIV = 1;
    counts.NOKIR = 1;
    counts.NOEQR = 2;
    counts.equilibrium_species = 2;
    species(1, 1, 1, 1);
    species(2, 1, 1, 2);
    species(3, 1, 1, 3);
    species(4, 1, 3, 1);
    species(5, 1, 3, 2);
    species(6, 4, 2, 1);
    finish_roles();
    law(1, {1, 2}, {2.0, 1.0}, 100.0);
    law(2, {1, 3}, {1.0, 1.0}, 10.0);
    s().KI(1) = 1;
    s().NSPKM(1) = 2;
    s().MGSKM(1, 1) = 1;
    s().STCKM(1, 1) = 1.0;
    s().MGSKM(2, 1) = 3;
    s().STCKM(2, 1) = 1.0;
    s().EKM(1) = 3.0;
    // N at 1.0 far exceeds O at 1e-3, so N can replace O, while P at 1e-4 lies far below Y at 0.5
    // and offers no exchange until a test raises CN(5).
    const double cn[] = {1e-3, 0.5, 0.5, 1.0, 1e-4, 0.0};
    for (int i = 1; i <= 6; ++i) {
      s().CN(i) = cn[i - 1];
      // A different tag per species makes a move visible: after N replaces O, species 4 carries
      // O's 21 and 31.
      s().JEQN(i) = 20 + i;
      s().ICELI(i) = 30 + i;
    }
    m.fid.IUNIT_PRINT = 7;
    m.io.units.open(7, dir / "print.out", true);
  }
  // Mode 1 performs the switch and mode 2 undoes it. Rule 2 compares concentrations; rule 1 works
  // from the components listed in ICMN.
  void baswit(int mode, int rule = 2) {
    BASWIT(m, {NSCH, s().ISCN, s().ICELI, s().CN, s().JEQN, rule, mode, pass});
  }
  // Closes the unit before reading the file, so it belongs after the last baswit of a test.
  std::string printout() {
    m.io.units.close(7);
    return read_file(dir / "print.out");
  }
  // Value of law r at the basis values C (constant x product).
  double law_value(int r, const RArr1& C) {
    double v = s().EKQ(r);
    for (int n = 1; n <= s().NSPQR(r); ++n) v *= std::pow(C(s().MGSQR(n, r)), s().STCQR(n, r));
    return v;
  }
  // Rate product of the mineral from whatever species its row holds now: 3 O Y at first, 0.3 N^0.5
  // X^-0.5 Y once N stands for O.
  double omega(const RArr1& C) {
    double v = s().EKM(1);
    for (int n = 1; n <= s().NSPKM(1); ++n) v *= std::pow(C(s().MGSKM(n, 1)), s().STCKM(n, 1));
    return v;
  }
};

TEST(AutomaticBasisSwitch, WorkedExampleAndRestore) {
  Switchable n;
  auto& s = n.s();
  n.baswit(1);
  EXPECT_EQ(n.NSCH, 1);
  EXPECT_EQ(s.ISCMI(1), 4);
  // Row 1, which gave N from O and X, now gives O.
  EXPECT_EQ(s.ISEQVI(1), 1);
  EXPECT_EQ(s.JEQN(4), 21);
  EXPECT_EQ(s.ICELI(4), 31);
  // O = 0.1 N^0.5 X^-0.5
  EXPECT_EQ(s.NSPQR(1), 2);
  EXPECT_EQ(s.MGSQR(1, 1), 2);
  EXPECT_EQ(s.STCQR(1, 1), -0.5);
  EXPECT_EQ(s.MGSQR(2, 1), 4);
  EXPECT_EQ(s.STCQR(2, 1), 0.5);
  // Solving N = 100 O^2 X for O divides each exponent by 2 and takes the constant to the power
  // -1/2: 100^-0.5 = 0.1.
  EXPECT_DOUBLE_EQ(s.EKQ(1), 0.1);
  // P = 1 N^0.5 X^-0.5 Y
  EXPECT_EQ(s.NSPQR(2), 3);
  EXPECT_EQ(s.MGSQR(1, 2), 2);
  EXPECT_EQ(s.MGSQR(2, 2), 3);
  EXPECT_EQ(s.MGSQR(3, 2), 4);
  EXPECT_EQ(s.STCQR(1, 2), -0.5);
  EXPECT_EQ(s.STCQR(2, 2), 1.0);
  EXPECT_EQ(s.STCQR(3, 2), 0.5);
  // Putting the new O into P = 10 O Y gives 10 x 0.1 = 1; the mineral's constant follows in the
  // same way, 3 x 0.1 = 0.3.
  EXPECT_DOUBLE_EQ(s.EKQ(2), 1.0);
  EXPECT_DOUBLE_EQ(s.EKM(1), 0.3);
  n.baswit(2);
  EXPECT_EQ(n.NSCH, 0);
  EXPECT_EQ(s.ISCMI(1), 1);
  EXPECT_EQ(s.STCQR(1, 1), 2.0);
  EXPECT_EQ(s.STCQR(2, 1), 1.0);
  EXPECT_DOUBLE_EQ(s.EKQ(1), 100.0);
  EXPECT_DOUBLE_EQ(s.EKQ(2), 10.0);
  EXPECT_DOUBLE_EQ(s.EKM(1), 3.0);
  EXPECT_EQ(s.JEQN(1), 21);
  EXPECT_EQ(s.ICELI(1), 31);
  const std::string t = n.printout();
  // The whole file is compared, so this also shows that the restoring call prints nothing.
  EXPECT_EQ(t, "\n=== GB SP NO. OF COMP. AT ITM=  -1 ITER=   4 NPNP=   9 KTER=   2 ISWCH=   1===\n"
               "   4   2   3\n");
}

// P = 10 O Y becomes P = N^0.5 X^-0.5 Y when N replaces O: with laws of at
// most two species the switch stops before any shared table is written.
TEST(AutomaticBasisSwitch, LawTooLongForTheTablesStopsBeforeAnyWrite) {
  Switchable n;
  auto& s = n.s();
  // Two species per law still hold both laws as entered, which are written again into the
  // reallocated tables; only the rewritten P, with X, Y and N, needs a third.
  s.MGSQR.allocate(2, s.MGSQR.extent(2));
  s.STCQR.allocate(2, s.STCQR.extent(2));
  n.law(1, {1, 2}, {2.0, 1.0}, 100.0);
  n.law(2, {1, 3}, {1.0, 1.0}, 10.0);
  const IArr2 ISCN(s.ISCN), MGSQR(s.MGSQR), MGSKM(s.MGSKM);
  const IArr1 JEQN(s.JEQN), ICELI(s.ICELI), ISCMI(s.ISCMI), ISEQVI(s.ISEQVI), NSPQR(s.NSPQR),
      NSPKM(s.NSPKM);
  const RArr2 STCQR(s.STCQR), STCKM(s.STCKM);
  const RArr1 EKQ(s.EKQ), EKM(s.EKM);
  const Stop st = stop_of([&] { n.baswit(1); });
  EXPECT_NE(st.message().find("ROW 2 HAS 3 SPECIES, MORE THAN MXNSPR = 2"), std::string::npos)
      << st.message();
  auto same = [](const auto& a, const auto& b) {
    // With both end iterators given, a change of length counts as a difference too.
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  };
  EXPECT_TRUE(same(s.ISCN, ISCN));
  EXPECT_TRUE(same(s.JEQN, JEQN));
  EXPECT_TRUE(same(s.ICELI, ICELI));
  EXPECT_TRUE(same(s.ISCMI, ISCMI));
  EXPECT_TRUE(same(s.ISEQVI, ISEQVI));
  EXPECT_TRUE(same(s.NSPQR, NSPQR));
  EXPECT_TRUE(same(s.MGSQR, MGSQR));
  EXPECT_TRUE(same(s.STCQR, STCQR));
  EXPECT_TRUE(same(s.NSPKM, NSPKM));
  EXPECT_TRUE(same(s.MGSKM, MGSKM));
  EXPECT_TRUE(same(s.STCKM, STCKM));
  EXPECT_TRUE(same(s.EKQ, EKQ));
  EXPECT_TRUE(same(s.EKM, EKM));
}

TEST(AutomaticBasisSwitch, SwitchedLawsGiveTheSameSpeciation) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> u(-3.0, 0.0);
  for (int trial = 0; trial < 10; ++trial) {
    Switchable n;
    auto& s = n.s();
    n.s().CN(5) = 0.8;  // P takes Y as well: two exchanges
    n.NSCH = 2;
    RArr1 C(12);
    C(1) = std::pow(10.0, u(gen));
    C(2) = std::pow(10.0, u(gen));
    C(3) = std::pow(10.0, u(gen));
    // C is separate from s.CN, which alone decides the switch, so each trial makes the same two
    // exchanges at other values.
    C(4) = n.law_value(1, C);
    C(5) = n.law_value(2, C);
    const double omega = n.omega(C);
    n.baswit(1);
    ASSERT_EQ(n.NSCH, 2);
    EXPECT_EQ(s.ISCMI(1), 4);
    EXPECT_EQ(s.ISCMI(3), 5);
    // products O (row 1) and Y (row 2) from the new basis N, X, P
    EXPECT_NEAR(n.law_value(1, C) / C(1), 1.0, 1e-12);
    EXPECT_NEAR(n.law_value(2, C) / C(3), 1.0, 1e-12);
    // With O and Y both replaced, 3 O Y equals 0.3 P, since P = 10 O Y; N and X cancel out.
    EXPECT_NEAR(n.omega(C) / omega, 1.0, 1e-12);
    n.baswit(2);
    EXPECT_EQ(s.ISCMI(1), 1);
    EXPECT_EQ(s.ISCMI(3), 3);
    EXPECT_EQ(s.ISEQVI(1), 4);
    EXPECT_EQ(s.ISEQVI(2), 5);
    for (int i = 1; i <= 6; ++i) {
      EXPECT_EQ(s.JEQN(i), 20 + i);
      EXPECT_EQ(s.ICELI(i), 30 + i);
    }
    // Constants have been through roots and products of two exchanges and back, so they are
    // compared with a tolerance.
    EXPECT_NEAR(s.EKQ(1), 100.0, 1e-12);
    EXPECT_NEAR(s.EKQ(2), 10.0, 1e-13);
    EXPECT_NEAR(s.EKM(1), 3.0, 1e-13);
    // Species whose exponents cancel on the way back must leave the row, or the count would exceed
    // the original two.
    EXPECT_EQ(s.NSPQR(2), 2);
    EXPECT_EQ(s.NSPKM(1), 2);
  }
}

TEST(AutomaticBasisSwitch, ConcentrationRuleThreshold) {
  struct Case {
    double y;  // CN(Y) against 0.9 x CN(P) = 0.45
    // Equality keeps Y; the next double below 0.45 already lets P in, so the comparison is strict.
    int component3;
  } cases[] = {{0.45, 3}, {std::nextafter(0.45, 0.0), 5}};
  for (const auto& c : cases) {
    Switchable n;
    n.s().CN(5) = 0.5;
    n.s().CN(3) = c.y;
    // Leaves room for a second exchange, since O is also due to be replaced by N.
    n.NSCH = 2;
    n.baswit(1);
    EXPECT_EQ(n.s().ISCMI(3), c.component3) << c.y;
  }
}

TEST(AutomaticBasisSwitch, FewerOrMorePartnersThanAskedFor) {
  {
    Switchable n;
    n.NSCH = 3;
    n.baswit(1);
    EXPECT_EQ(n.NSCH, 1);
    const std::string t = n.printout();
    EXPECT_NE(t.find(" *** ONLY    1 SPECIES ARE AVAILABLE FOR THE    3 REQUIRED SWITCHING\n"
                     "ITM=  -1 ITER=   4 KTER=   2 ISWCH=   1\n"),
              std::string::npos)
        << t;
  }
  {
    // two partners found, one asked for: only the first is exchanged and
    // the report shows the basis in force
    Switchable n;
    n.s().CN(5) = 0.8;
    n.NSCH = 1;
    n.baswit(1);
    EXPECT_EQ(n.NSCH, 1);
    EXPECT_EQ(n.s().ISCMI(1), 4);
    EXPECT_EQ(n.s().ISCMI(3), 3);
    EXPECT_EQ(n.s().IDOLD(3), 3);
    n.baswit(2);
    EXPECT_EQ(n.s().ISCMI(1), 1);
    EXPECT_NE(n.printout().find("\n   4   2   3\n"), std::string::npos);
  }
}

TEST(AutomaticBasisSwitch, FlaggedRuleAndNothingToSwitch) {
  Switchable n;
  auto& s = n.s();
  n.m.chem_counts.LNH = 2;
  // LNH names X as H+, so this entry is passed over and the two switches asked for become one.
  s.ICMN(1) = 2;  // H+: never switched
  s.ICMN(2) = 1;  // O: N is more concentrated
  n.NSCH = 2;
  n.baswit(1, 1);
  EXPECT_EQ(n.NSCH, 1);
  EXPECT_EQ(s.ISCMI(1), 4);
  n.baswit(2);
  s.ICMN(1) = 2;
  // H+ is now the only component asked for, so no exchange remains: BASWIT reports it, sets ISOLVR
  // to 1 and keeps the basis.
  n.NSCH = 1;
  n.baswit(1, 1);
  EXPECT_EQ(n.m.batch.ISOLVR, 1);
  EXPECT_EQ(s.ISCMI(1), 1);
  const std::string t = n.printout();
  EXPECT_NE(t.find("\n\n**NO SPECIES FOUND FOR SWITCHING THE   2-TH COMPONENT\n"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("\n *** NO SWITCHING IS PERFORMED --- STOP\n"), std::string::npos) << t;
  // a flag of 2 on entry becomes 1 and nothing else happens
  Switchable k;
  k.m.batch.ISOLVR = 2;
  k.baswit(1);
  EXPECT_EQ(k.m.batch.ISOLVR, 1);
  EXPECT_EQ(k.s().ISCMI(1), 1);
  EXPECT_EQ(k.printout(), "");
}

}  // namespace
}  // namespace qwm::testing
