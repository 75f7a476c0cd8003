// Rules of the decomposition on small networks: exact zeros after float
// eliminations, dependent reactions, mass-action reduction, maps and
// transport types, limits.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "chemistry/networks.hpp"

namespace qwm::testing {
namespace {

using Total = std::map<int, double>;

TEST(DecompositionRules, FloatResiduesAreExactZeros) {
  // 0.7 A = 0.3 B, at equilibrium and as a kinetic reaction: after the pivot
  // (B, 1) A's entries are exactly 0, so the kinetic reaction is irrelevant.
  ChemFixture f;
  Network n;
  n.species("A").species("B");
  n.suspected = {1};
  n.eq("0.7 A = 0.3 B", 1.0);
  n.kin("0.7 A = 0.3 B", 1);
  f.run(n, 7);
  auto& p = *f.m.prepos;
  // The pair is the pivot's species row, then its reaction column: species 2 (B) in reaction 1.
  EXPECT_EQ(f.pivots(), (std::vector<std::pair<int, int>>{{2, 1}}));
  EXPECT_EQ(p.AW(1, 1), 0.0);
  EXPECT_EQ(p.AW(1, 2), 0.0);
  // Status 2 marks the kinetic column that is empty once the equilibrium reaction is eliminated.
  // It adds no kinetic variable, so NOKIV stays 0.
  EXPECT_EQ(p.IRACT(2), 2);
  EXPECT_EQ(f.m.chem_counts.NOKIV, 0);
  const auto t = f.total(1);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t.at(1), 1.0);
  // Using up 0.7 A gives 0.3 B, so A + w B is conserved only if 0.3 w = 0.7, that is w = 7/3.
  EXPECT_NEAR(t.at(2), 7.0 / 3.0, 1e-15);
}

// The three reaction columns are linearly independent, yet the first run reaches only rank 2:
// reaction 2 gets status 1 and a warning instead of a pivot. Listing reaction 2 in suspected gives
// it one, which raises the rank to 3 and silences the warning. The generated networks below allow
// for the same case.
TEST(DecompositionRules, OrdinaryReactionWithoutOwnFreeSpeciesIsWarned) {
  Network n;
  n.species("A").species("B").species("C", 4).species("D");
  n.eq("A = B", 0.0);
  n.eq("A = C", 0.0);
  n.eq("D = C", 0.0, -2);
  {
    ChemFixture f;
    f.run(n, 1);
    EXPECT_EQ(f.m.prepos->NRANK, 2);
    EXPECT_EQ(f.m.prepos->IRACT(2), 1);
    EXPECT_NE(f.out.str().find(" WARNING! EQUILIBRIUM REACTION           2 IS INDEPENDENT"),
              std::string::npos)
        << f.out.str();
  }
  n.suspected = {2};
  ChemFixture f;
  f.run(n, 1);
  EXPECT_EQ(f.m.prepos->NRANK, 3);
  EXPECT_EQ(f.out.str().find("WARNING"), std::string::npos);
}

// Exact rank of an integer matrix.
int exact_rank(const Eigen::MatrixXd& a) {
  Eigen::FullPivLU<Eigen::MatrixXd> lu(a);
  lu.setThreshold(1e-9);
  return static_cast<int>(lu.rank());
}

// Checks the algebra of the decomposition on 60 generated networks instead of fixed results: the
// row operations, the ranks, the count of variables, the reduced laws and the equation numbering.
// The trial number is printed with a failure so that the network can be found again.
TEST(DecompositionRules, GeneratedIntegerNetworks) {
  // The seed is fixed, so a run repeats itself. The standard leaves the algorithm of
  // uniform_int_distribution open, however, so another standard library may draw other networks
  // from the same seed.
  std::mt19937 gen(7);
  for (int trial = 0; trial < 60; ++trial) {
    // Gives 4 to 12 species. Four is the least that works, because a reaction below can name three
    // species on the left and one on the right, all different.
    const int ns = 4 + trial % 9;
    std::uniform_int_distribution<int> pick(1, ns), coef(1, 3), count(1, 3);
    Network n;
    for (int i = 1; i <= ns; ++i) n.species(std::string("S").append(std::to_string(i)));
    const int nr = 1 + static_cast<int>(gen() % static_cast<unsigned>(ns));
    for (int r = 0; r < nr; ++r) {
      std::string text;
      std::vector<int> used;
      // Both sides share the list used, so a species occurs at most once in a reaction and cannot
      // cancel itself out. A taken number moves on to the next one and wraps from ns to 1; the
      // search ends because at most three of at least four species are taken.
      auto side = [&](int k) {
        std::string t;
        for (int j = 0; j < k; ++j) {
          int sp = pick(gen);
          while (std::find(used.begin(), used.end(), sp) != used.end()) sp = sp % ns + 1;
          used.push_back(sp);
          t += (j ? " + " : "") + std::to_string(coef(gen)) + " S" + std::to_string(sp);
        }
        return t;
      };
      text = side(count(gen));
      text += " = " + side(1);
      // Reactions 3, 6, 9 and so on are kinetic, so a network with fewer than three reactions is
      // purely an equilibrium one.
      if (r % 3 == 2)
        n.kin(text, 1);
      else
        n.eq(text, 1.0);
    }
    ChemFixture f(20);
    f.run(n, 5);
    auto& p = *f.m.prepos;
    const int NRXN = p.NRXN, NGEQR = p.NGEQR;
    // Copies the 1-based tables into 0-based matrices: A holds the reaction columns as read, W the
    // same columns after elimination, and C the row operations that lead from one to the other.
    Eigen::MatrixXd A(ns, NRXN), W(ns, NRXN), C(ns, ns);
    for (int i = 1; i <= ns; ++i) {
      for (int c = 1; c <= NRXN; ++c) {
        A(i - 1, c - 1) = p.AAA(i, c);
        W(i - 1, c - 1) = p.AW(i, c);
      }
      for (int j = 1; j <= ns; ++j) C(i - 1, j - 1) = p.CW(i, j);
    }
    EXPECT_LE((C * A - W).cwiseAbs().maxCoeff(), 1e-9) << trial;
    const bool warned = f.out.str().find("WARNING") != std::string::npos;
    if (!warned) {
      // The first NGEQR columns are the equilibrium reactions, so their rank must equal the number
      // of equilibrium pivots. A warned network is left out because a reaction with status 1 goes
      // without a pivot although it is independent, and the counts then fall short of the true
      // rank.
      EXPECT_EQ(p.NPIVEQ, exact_rank(A.leftCols(NGEQR))) << trial;
      EXPECT_EQ(p.NRANK, exact_rank(A)) << trial;
    }
    // Component rows annihilate every reaction column.
    for (int i = 1; i <= ns; ++i) {
      if (p.IWC(i) != 1) continue;
      for (int c = 1; c <= NRXN; ++c) {
        // A column with status 1 was never eliminated in a warned network, so a component row may
        // keep a nonzero entry there.
        if (!(warned && p.IRACT(c) == 1)) {
          EXPECT_NEAR(W(i - 1, c - 1), 0.0, 1e-9) << trial;
        }
      }
    }
    // A species ends up as a component, an equilibrium pivot or a kinetic variable, so the three
    // counts must add up to ns.
    EXPECT_EQ(ns, f.m.chem_counts.NOCM + p.NPIVEQ + f.m.chem_counts.NOKIV) << trial;
    // Reduced law rows are the EQKMX combinations of the unreduced rows.
    const int rows = NGEQR + f.m.chem_counts.NKMLAW;
    for (int l = 1; l <= p.NPIVMA; ++l) {
      const int r = p.IPTC1(l);
      if (p.IRACT1(r) == 1) continue;
      for (int sp = 1; sp <= ns; ++sp) {
        double sum = 0.0;
        for (int j = 1; j <= rows; ++j) {
          // Rows up to NGEQR stand for the reaction column of the same number; later rows take
          // their column from the pivot list behind the equilibrium pivots. With NGEQR = 5 and
          // NPIVEQ = 4, row 6 reads IPTC(5).
          const int col = j <= NGEQR ? j : p.IPTC(p.NPIVEQ + j - NGEQR);
          sum += f.m.state.chem.EQKMX(r, j) * p.AAA(sp, col);
        }
        EXPECT_NEAR(p.CNEW(r, sp), sum, 1e-9) << trial << " row " << r;
      }
    }
    // The reference p is invalid from here on. The routines that follow have to work from the
    // model's state without these work arrays.
    f.m.prepos.reset();
    READGENERAL_08_ZRX_NUM(f.m);
    PREPOS_06_KM(f.m);
    PREPOS_07_SP(f.m);
    std::vector<int> seen(ns + 1, 0);
    for (int i = 1; i <= ns; ++i) {
      const int j = f.m.state.chem.JEQNF(i);
      // This has to be an ASSERT, since j indexes seen in the next statement. With the counts
      // below it shows that JEQNF is a permutation of 1 to ns.
      ASSERT_TRUE(j >= 1 && j <= ns) << trial;
      ++seen[j];
    }
    for (int j = 1; j <= ns; ++j) EXPECT_EQ(seen[j], 1) << trial;
  }
}

TEST(DecompositionRules, LawReduction) {
  std::ostringstream out;
  std::istringstream in;
  Console con(out, in);
  // A + B = C (pivot C) and 2 C + D = E written E = ... (pivot E, entry -1,
  // so the row is negated); a third law whose pivot entry is 0.
  PREPOS_VAR p(5, 3, 0);
  RArr2 EQKMX(3, 3);
  auto row = [&](int r, std::vector<double> v) {
    for (int s = 1; s <= 5; ++s) p.CNEW(r, s) = v[s - 1];
  };
  row(1, {-1, -1, 1, 0, 0});
  row(2, {0, 0, 2, 1, -1});
  row(3, {1, 0, 0, 0, 0});
  // IPTR1 gives the pivot's species and IPTC1 its law row. Law 3 names species 2, where row 3
  // holds 0, and that brings up the message expected below.
  p.NPIVMA = 3;
  p.IPTR1(1) = 3;
  p.IPTC1(1) = 1;
  p.IPTR1(2) = 5;
  p.IPTC1(2) = 2;
  p.IPTR1(3) = 2;
  p.IPTC1(3) = 3;
  decomposition::CPEQK_X(con, p, EQKMX, 5, 3, std::ldexp(1.0, -53));
  EXPECT_EQ(out.str(), " Try to choose Kinetic mineral as component\n");
  std::vector<double> r2;
  for (int s = 1; s <= 5; ++s) r2.push_back(p.CNEW(2, s));
  // Taking 2 x row 1 from row 2 clears C and leaves (2, 2, 0, 1, -1). Dividing by the pivot entry
  // -1 gives this row: E is formed from 2 A, 2 B and D.
  EXPECT_EQ(r2, (std::vector<double>{-2, -2, 0, -1, 1}));
  EXPECT_EQ(EQKMX(2, 1), 2.0);  // row 2 = 2 x row 1 - row 2
  EXPECT_EQ(EQKMX(2, 2), -1.0);
  // the zero-pivot row is left as it stood
  EXPECT_EQ(p.CNEW(3, 1), 1.0);
  EXPECT_EQ(EQKMX(3, 3), 1.0);
  EXPECT_EQ(EQKMX(3, 1), 0.0);
}

TEST(DecompositionRules, EmptyMineralLawKeepsItsRow) {
  // calcite = aragonite with calcite a component: aragonite's law lists
  // nothing but still has its row.
  ChemFixture f;
  Network n;
  n.species("H+").species("OH-").species("ARAGONITE", 4, 0).species("CALCITE", 4, 0);
  n.species("H2O");
  n.water = 5;
  n.eq("CALCITE = ARAGONITE", 0.1, -2);
  n.eq("H2O = H+ + OH-", -14.0);
  f.run(n, 7);
  auto& s = f.m.state.chem;
  EXPECT_EQ(s.ISCN(3, 4), 4);
  EXPECT_EQ(s.ISCN(4, 4), 1);
  // Minerals follow the equilibrium species in the law tables, so e + 1 is the aragonite entry.
  const int e = f.m.chem_counts.equilibrium_species;
  EXPECT_EQ(s.NSPQR(e + 1), 0);
  EXPECT_EQ(s.IEQ2RN(e + 1), 2);  // law row of the mineral reaction
  EXPECT_EQ(s.IEQ2RN(1), 1);
}

TEST(DecompositionRules, RoleListsAndEquationMaps) {
  ChemFixture f;
  auto& s = f.m.state.chem;
  auto& counts = f.m.chem_counts;
  // NC 3, NK 1, NX 2, NS 0, NV 4 and one mineral.
  const int roles[][2] = {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {5, 1}, {5, 2},
                          {3, 1}, {3, 2}, {3, 3}, {3, 4}, {4, 1}};
  counts.NOSP = 11;
  for (int i = 1; i <= 11; ++i) {
    s.ISCN(i, 4) = roles[i - 1][0];
    s.ISCN(i, 5) = roles[i - 1][1];
  }
  counts.NOCM = 3;
  counts.kinetic_species = 1;
  counts.exchange_species = 2;
  counts.user_law_species = 0;
  counts.equilibrium_species = 4;
  PREPOS_07_SP(f.m);
  // Two numberings are compared. JEQN leaves out the equilibrium species, so the mineral is 3 + 1
  // + 2 + 0 + 1 = 7; JEQNF counts the 4 equilibrium species as well, which gives 11.
  EXPECT_EQ(s.JEQN(11), 7);
  EXPECT_EQ(s.JEQNF(11), 11);
  EXPECT_EQ(s.JEQNF(10), 10);
  EXPECT_EQ(s.JEQN(5), 5);
  EXPECT_EQ(s.ISEQXI(2), 6);
  EXPECT_EQ(s.ISEQMI(1), 11);
  // a species without a role, or beyond its list, stops the run
  s.ISCN(7, 4) = 0;
  EXPECT_NE(f.stop_of([&] { PREPOS_07_SP(f.m); }).message().find("SPECIES 7 HAS NO ROLE"),
            std::string::npos);
  // The valid role is put back first, so that only the list position, one past the capacity, can
  // cause the second stop.
  s.ISCN(7, 4) = 3;
  s.ISCN(7, 5) = f.m.maxima.MXSPV + 1;
  const std::string beyond = f.stop_of([&] { PREPOS_07_SP(f.m); }).message();
  EXPECT_NE(beyond.find("OF ISEQVI\n The list holds MXSPV = " + std::to_string(f.m.maxima.MXSPV) +
                        " entries (array-size file)"),
            std::string::npos)
      << beyond;
}

TEST(DecompositionRules, TransportTypes) {
  struct Case {
    std::vector<int> mobility;  // of the component's species
    double volmol;              // of a mineral elsewhere in the list
    int expected;
  } cases[] = {{{1, 1}, 0.0, 2}, {{1, 1}, 0.02, 1},  {{1, 0}, 0.0, 1}, {{0, 0}, 0.0, 0},
               {{2, 2}, 0.0, 2}, {{2, 2}, -0.02, 0}, {{}, 0.0, 2}};
  for (const auto& c : cases) {
    ChemFixture f;
    auto& s = f.m.state.chem;
    const int n = static_cast<int>(c.mobility.size());
    // The extra last species is the mineral. It is not in the component's list MGSCM, so its molar
    // volume can act only through the scan of the whole species list: 0.02 lowers {1, 1} from 2 to
    // 1, and -0.02 lowers {2, 2} from 2 to 0.
    f.m.chem_counts.NOSP = n + 1;
    for (int i = 1; i <= n; ++i) {
      s.ISCN(i, 1) = 1;
      s.ISCN(i, 2) = c.mobility[i - 1];
      s.MGSCM(i, 1) = i;
    }
    s.ISCN(n + 1, 1) = 4;
    s.VOLMOL(n + 1) = c.volmol;
    f.m.chem_counts.NOCM = 1;
    s.NSPCM(1) = n;
    PREPOS_08_IMOBL(f.m);
    EXPECT_EQ(s.INDTC(1), c.expected) << n << " " << c.volmol;
  }
}

// The type splits into its hundreds and the rest, as 503 into 5 and 3. Full hundreds and the small
// types 1 and 4 give 0 and 0, while 950 gives class 9 with a rest counted from 800, hence 150.
TEST(DecompositionRules, SpeciesTypeSplit) {
  const int table[][3] = {{503, 5, 3}, {801, 8, 1}, {500, 0, 0}, {600, 0, 0},   {700, 0, 0},
                          {800, 0, 0}, {1, 0, 0},   {4, 0, 0},   {950, 9, 150}, {699, 6, 99}};
  for (const auto& t : table) {
    // Starting from -1, which no row expects, shows up an output that was left unset.
    int cls = -1, site = -1;
    decomposition::SPTYPEX(t[0], cls, site);
    EXPECT_EQ(cls, t[1]) << t[0];
    EXPECT_EQ(site, t[2]) << t[0];
  }
}

TEST(DecompositionRules, TablesBeyondTheirExtentsStop) {
  // Eight components do not fit MXCMP = 6 (the fixture's size 6).
  ChemFixture f(6);
  Network n;
  // No reaction is added, so all eight species remain components.
  for (int i = 1; i <= 8; ++i) n.species(std::string("S").append(std::to_string(i)));
  const Stop st = f.stop_of([&] { f.run(n, 1); });
  EXPECT_NE(f.printout().find("number of components = 8 exceeds MXCMP = 6"), std::string::npos);
  (void)st;
  // An electrostatic species of an adsorbent beyond the adsorbent count.
  ChemFixture g;
  Network a;
  // Type 702 points to adsorbent 2, but the input block describes only one.
  a.species("SOH", 501, 0).species("PSI", 702, 0);
  a.extra5 = "ADSORPTION\n1 1\n1.0 2.0 3.0\n";
  g.stop_of([&] { g.run(a, 5); });
  EXPECT_NE(g.printout().find("names adsorbent 2 of 1"), std::string::npos);
}

TEST(DecompositionRules, TransportVariablesBeyondTheElementCapacityStopBeforeStoring) {
  // A network decomposed up to the law tables, then one count raised past
  // the 257 variables the transport element work holds.
  struct Case {
    const char* text;
    std::function<void(Model&)> raise;
  };
  const Case cases[] = {
      {" ERROR! REACTION-NETWORK DECOMPOSITION: number of transported variables NOCM + NOKIV = 258 "
       "exceeds the transport element capacity = 257",
       [](Model& m) { m.chem_counts.NOKIV = 258 - m.chem_counts.NOCM; }},
      {" ERROR! REACTION-NETWORK DECOMPOSITION: number of equilibrium reactions NOEQR = 258 exceeds "
       "the transport element capacity = 257",
       [](Model& m) { m.prepos->NPIVEQ = 258; }},
  };
  for (const Case& c : cases) {
    ChemFixture f;
    Network n;
    n.species("H+").species("OH-").species("H2O");
    n.water = 3;
    n.eq("H2O = H+ + OH-", -14.0);
    f.run(n, 4);
    c.raise(f.m);
    auto& s = f.m.state.chem;
    // The value -7 is one the routine would not store as a count or row number, so any write
    // before the stop shows up in the checks below.
    s.IEQ2RN.fill(-7);
    f.m.chem_counts.equilibrium_species = f.m.chem_counts.exchange_species = -7;
    f.m.chem_counts.user_law_species = f.m.chem_counts.mineral_species = f.m.chem_counts.NOEQR = -7;
    const Stop st = f.stop_of([&] { PREPOS_05(f.m); });
    EXPECT_EQ(std::string(st.what()), c.text);
    EXPECT_NE(f.printout().find(c.text), std::string::npos) << c.text;
    // Nothing stored before the stop.
    EXPECT_EQ(f.m.chem_counts.equilibrium_species, -7);
    EXPECT_EQ(f.m.chem_counts.exchange_species, -7);
    EXPECT_EQ(f.m.chem_counts.user_law_species, -7);
    EXPECT_EQ(f.m.chem_counts.mineral_species, -7);
    EXPECT_EQ(f.m.chem_counts.NOEQR, -7);
    // Goes over the full extent of the array, not just the entries this small network uses, so a
    // stray write further on is found too.
    for (int i = 1; i <= static_cast<int>(s.IEQ2RN.extent(1)); ++i) EXPECT_EQ(s.IEQ2RN(i), -7);
  }
}

}  // namespace
}  // namespace qwm::testing
