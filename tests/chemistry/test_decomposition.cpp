// The decomposition sequence on the reviewed networks.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "chemistry/networks.hpp"

namespace qwm::testing {
namespace {

using Total = std::map<int, double>;

TEST(Decomposition, CarbonateEquilibriumWithWater) {
  ChemFixture f;
  f.run(carbonate_equilibrium(), 7);
  auto& s = f.m.state.chem;
  auto& counts = f.m.chem_counts;
  // INIEQ: type -1 reactions first, the mineral reaction last.
  std::vector<int> inieq;
  for (int j = 1; j <= 5; ++j) inieq.push_back(s.INIEQ(j));
  EXPECT_EQ(inieq, (std::vector<int>{1, 2, 4, 5, 3}));
  EXPECT_EQ(f.pivots(), (std::vector<std::pair<int, int>>{{8, 5}, {5, 1}, {6, 2}, {3, 3}}));
  EXPECT_EQ(f.m.prepos->IRACT(4), 1);  // 2H+ + CO3 = H2CO3 is redundant
  ASSERT_EQ(counts.NOCM, 4);
  EXPECT_EQ(counts.NOKIV, 0);
  EXPECT_EQ(f.total(1), (Total{{1, 1.0}}));  // water keeps itself alone
  EXPECT_EQ(f.total(2), (Total{{2, 1.0}, {3, -1.0}, {5, 1.0}, {6, 2.0}}));
  EXPECT_EQ(f.total(3), (Total{{4, 1.0}, {5, 1.0}, {6, 1.0}, {8, 1.0}}));
  EXPECT_EQ(f.total(4), (Total{{7, 1.0}, {8, 1.0}}));
  // H2CO3 (law row 2): 2 H+ + CO3, log K 10.33 + 6.35 from EQKMX row (1,1,0,0,0).
  for (int j = 1; j <= 5; ++j) EXPECT_EQ(s.EQKMX(2, j), j <= 2 ? 1.0 : 0.0) << j;
  EXPECT_NEAR(f.m.prepos->EKK(2), 16.68, 1e-12);
  // OH- (role 3, position 3): water is listed in the printout but not stored.
  EXPECT_EQ(s.ISCN(3, 4), 3);
  EXPECT_EQ(s.ISCN(3, 5), 3);
  EXPECT_EQ(s.NSPQR(3), 1);
  EXPECT_EQ(s.MGSQR(1, 3), 2);
  EXPECT_EQ(s.STCQR(1, 3), -1.0);
  std::vector<int> rows;
  for (int j = 1; j <= 4; ++j) rows.push_back(s.IEQ2RN(j));
  EXPECT_EQ(rows, (std::vector<int>{1, 2, 3, 5}));
  f.m.prepos.reset();
  PREPOS_08_IMOBL(f.m);
  std::vector<int> indtc;
  for (int j = 1; j <= 4; ++j) indtc.push_back(s.INDTC(j));
  EXPECT_EQ(indtc, (std::vector<int>{2, 2, 1, 1}));
  const std::string out = f.printout();
  // the OH- law as listed: water with exponent 1, H+ with -1
  const std::string pad(10, ' ');
  EXPECT_NE(out.find("     H2O            " + pad + "   1" + pad + "  1.0\n" +
                     "     H+             " + pad + "   2" + pad + " -1.0\n"),
            std::string::npos);
  EXPECT_NE(out.find("     log OF EQUILIBRIUM CONSTANT:     16.680"), std::string::npos);
}

TEST(Decomposition, SurfaceFluoriteComplete) {
  ChemFixture f;
  f.run(surface_fluorite(), 7);
  auto& s = f.m.state.chem;
  auto& p = *f.m.prepos;
  EXPECT_EQ(f.pivots(), (std::vector<std::pair<int, int>>{{3, 1}, {4, 2}, {8, 3}, {7, 4}}));
  EXPECT_EQ(p.IRACT(5), 2);  // SOH2+ = SO- + 2H+ lies in the equilibrium span
  EXPECT_EQ(f.total(1), (Total{{1, 1.0}, {3, 1.0}, {4, -1.0}}));
  ASSERT_EQ(f.m.chem_counts.NOKIV, 1);
  EXPECT_EQ(s.ISCN(7, 4), 2);
  EXPECT_EQ(s.NKRKV(1), 1);
  EXPECT_EQ(s.MGRKV(1, 1), 4);
  EXPECT_EQ(s.RXCKV(1, 1), 1.0);
  // Mineral law Ca + 2 F, log K 10.6.
  EXPECT_EQ(s.NSPKM(1), 2);
  EXPECT_EQ(s.MGSKM(1, 1), 5);
  EXPECT_EQ(s.STCKM(1, 1), 1.0);
  EXPECT_EQ(s.MGSKM(2, 1), 6);
  EXPECT_EQ(s.STCKM(2, 1), 2.0);
  EXPECT_NEAR(p.EKK(p.NGEQR + 1), 10.6, 1e-12);
  // Extent rows R1 - R5, R2 + R5, R3.
  auto& q = f.m.addon.eqx;
  ASSERT_EQ(q.NOEV, 3);
  auto rates = [&](int k) {
    std::map<int, double> r;
    for (int e = 1; e <= q.NKREV(k); ++e) r[q.MGREV(e, k)] = q.RXCEV(e, k);
    return r;
  };
  EXPECT_EQ(rates(1), (Total{{1, 1.0}, {5, -1.0}}));
  EXPECT_EQ(rates(2), (Total{{2, 1.0}, {5, 1.0}}));
  EXPECT_EQ(rates(3), (Total{{3, 1.0}}));
  f.m.prepos.reset();
  // The immobile FLUORITE variable is not transported unless the switch asks
  // for it.
  for (const auto& [ialtf, last] : {std::pair{0, 0}, std::pair{1, 3}}) {
    f.m.setup_values.IALTF = ialtf;
    PREPOS_08_IMOBL(f.m);
    std::vector<int> indtc;
    for (int j = 1; j <= 5; ++j) indtc.push_back(s.INDTC(j));
    EXPECT_EQ(indtc, (std::vector<int>{1, 0, 1, 1, last})) << ialtf;
  }
}

TEST(Decomposition, SurfaceFluoritePartial) {
  {
    ChemFixture f;
    auto n = surface_fluorite();
    n.idecom = 1;
    const Stop st = f.stop_of([&] { f.run(n, 2); });
    EXPECT_NE(st.message().find("SUBROUTINE PICKPV"), std::string::npos);
    EXPECT_NE(f.printout().find("STOP SIMULTAION IN SUBROUTINE PICKPV"), std::string::npos);
  }
  ChemFixture f;
  auto n = surface_fluorite(false);
  n.idecom = 1;
  f.run(n, 7);
  auto& s = f.m.state.chem;
  ASSERT_EQ(f.m.chem_counts.NOCM, 2);
  EXPECT_EQ(s.ISCMI(1), 1);
  EXPECT_EQ(s.ISCMI(2), 2);
  ASSERT_EQ(f.m.chem_counts.NOKIV, 3);
  EXPECT_EQ(f.kinetic_total(1), (Total{{5, 1.0}, {8, 1.0}}));
  EXPECT_EQ(f.kinetic_total(2), (Total{{6, 1.0}, {8, 1.0}}));
  EXPECT_EQ(s.ISKISI(3), 7);
  EXPECT_EQ(s.NKRKV(1), 1);
  EXPECT_EQ(s.RXCKV(1, 1), -1.0);
  EXPECT_EQ(s.RXCKV(1, 2), -2.0);
}

TEST(Decomposition, CarbonateKineticCalcite) {
  ChemFixture f;
  f.run(carbonate_kinetic(), 7);
  auto& s = f.m.state.chem;
  EXPECT_EQ(f.pivots(),
            (std::vector<std::pair<int, int>>{{5, 1}, {6, 2}, {7, 3}, {8, 4}, {9, 5}, {10, 6}}));
  EXPECT_EQ(f.total(2), (Total{{2, 1.0}, {5, -1.0}, {6, 1.0}, {7, 2.0}, {8, 1.0}}));
  EXPECT_EQ(f.total(3), (Total{{3, 1.0}, {8, 1.0}, {9, 1.0}, {10, 1.0}}));
  EXPECT_EQ(f.total(4), (Total{{4, 1.0}, {6, 1.0}, {7, 1.0}, {8, 1.0}, {9, 1.0}, {10, 1.0}}));
  auto& q = f.m.addon.eqx;
  ASSERT_EQ(q.NOEV, 5);
  EXPECT_EQ(q.NSPEV(2), 2);
  EXPECT_EQ(q.MGSEV(1, 2), 6);
  EXPECT_EQ(q.MGSEV(2, 2), 8);
  EXPECT_EQ(q.NKREV(2), 1);
  EXPECT_EQ(q.MGREV(1, 2), 2);
  // CaHCO3+ (law row 4): H+, Ca, CO3 at 1, log K from reactions 2 and 4.
  EXPECT_EQ(s.NSPQR(4), 3);
  EXPECT_EQ(s.EQKMX(4, 2), 1.0);
  EXPECT_EQ(s.EQKMX(4, 4), 1.0);
  EXPECT_NEAR(f.m.prepos->EKK(4), 11.44, 1e-12);
  EXPECT_NEAR(f.m.prepos->EKK(6), 8.48, 1e-12);
  EXPECT_EQ(s.KI(1), 1);
  EXPECT_DOUBLE_EQ(s.FFKW(1), 100.0);
  // the reference constants the node chemistry starts every node from
  EXPECT_EQ(s.FFK(1), s.FFKW(1));
  EXPECT_EQ(s.BBK(1), s.BBKW(1));
  for (int i = 5; i <= 9; ++i) EXPECT_EQ(s.JEQNF(i), i + 1) << i;
}

TEST(Decomposition, CarbonateKineticCalciteTransportTypes) {
  // A mineral with a molar volume keeps every component on the per-species
  // transport; without one, the all-mobile components H2O and H+ take type 2.
  for (const auto& [volmol, expected] : {std::pair{0.0369, std::vector<int>{1, 1, 1, 1, 0}},
                                         std::pair{0.0, std::vector<int>{2, 2, 1, 1, 0}}}) {
    ChemFixture f;
    f.run(carbonate_kinetic(volmol));
    std::vector<int> indtc;
    for (int j = 1; j <= 5; ++j) indtc.push_back(f.m.state.chem.INDTC(j));
    EXPECT_EQ(indtc, expected) << volmol;
  }
}

TEST(Decomposition, CarbonateKineticCalcitePartial) {
  ChemFixture f;
  auto n = carbonate_kinetic();
  n.idecom = 1;
  f.run(n, 7);
  auto& s = f.m.state.chem;
  ASSERT_EQ(f.m.chem_counts.NOCM, 2);
  EXPECT_EQ(s.ISCMI(1), 1);
  EXPECT_EQ(s.ISCMI(2), 2);
  ASSERT_EQ(f.m.chem_counts.NOKIV, 3);
  EXPECT_EQ(f.kinetic_total(1), (Total{{3, 1.0}, {8, 1.0}, {9, 1.0}}));
  EXPECT_EQ(f.kinetic_total(2), (Total{{4, 1.0}, {6, 1.0}, {7, 1.0}, {8, 1.0}, {9, 1.0}}));
  for (int kv = 1; kv <= 2; ++kv) {
    ASSERT_EQ(s.NKRKV(kv), 1);
    EXPECT_EQ(s.MGRKV(1, kv), 6);
    EXPECT_EQ(s.RXCKV(1, kv), -1.0);
  }
  EXPECT_EQ(s.ISKISI(3), 10);
  EXPECT_EQ(f.m.chem_counts.NKMLAW, 1);
}

TEST(Decomposition, RedundantColumnResidueIsNoRateOfAKineticVariable) {
  // A = C is independent but none of its species is left free, so it stays
  // without pivot; B keeps an entry in its column.  The kinetic variable of
  // B lists that column in the printout but counts only its own reaction.
  ChemFixture f;
  Network n;
  n.species("A").species("B").species("C", 4).species("D").species("E");
  n.eq("A = B", 0.0);
  n.eq("A = C", 0.0);
  n.eq("D = C", 0.0, -2);
  n.kin("B = E", 1);
  f.run(n, 3);
  auto& s = f.m.state.chem;
  ASSERT_EQ(f.m.chem_counts.NOKIV, 1);
  EXPECT_EQ(s.ISCN(2, 4), 2);
  EXPECT_EQ(s.NKRKV(1), 1);
  EXPECT_EQ(s.MGRKV(1, 1), 4);
  const std::string out = f.printout();
  const auto at = out.find("GOLBAL REACTION NO.");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(out.find("              2          -0.100E+01", at), std::string::npos)
      << out.substr(at);
}

}  // namespace
}  // namespace qwm::testing
