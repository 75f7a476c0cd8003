// Numbering of the node variable list, the node Jacobian and the rate
// sensitivities of small networks worked by hand.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "chemistry/network_text.hpp"
#include "chemistry/node/node_chemistry.hpp"
#include "chemistry/residuals/reaction_terms.hpp"
#include "setup/model.hpp"

namespace qwm::testing {
namespace {

TEST(Arrva, NumbersTotalsRatesAndSpecies) {
  IArr1 NKRKV(2), JEQN(3), ISEQMI(2), INDTC(4), NARRV(12);
  NKRKV(1) = 0;
  NKRKV(2) = 3;
  const int types[4] = {1, 1, 0, 1};
  for (int i = 1; i <= 4; ++i) INDTC(i) = types[i - 1];
  JEQN(1) = 1;
  JEQN(3) = 2;
  ISEQMI(1) = 3;  // present
  ISEQMI(2) = 2;  // absent (JEQN 0)
  NARRV.fill(9);
  int NEQ = 0, NKVM = 0, NKRX = 0, NMINA = 0;
  ARRVA(3, 2, 2, NKRKV, JEQN, 1, 2, ISEQMI, 1, INDTC, NARRV, NEQ, NKVM, NKRX, NMINA);
  EXPECT_EQ(NKVM, 1);
  EXPECT_EQ(NKRX, 1);
  EXPECT_EQ(NMINA, 1);
  EXPECT_EQ(NEQ, 2 + 2 + 1 + 1 + 1 + 1);
  const int want[12] = {1, 2, 0, 3, 0, 4, 5, 0, 6, 0, 0, 0};
  for (int p = 1; p <= 12; ++p) EXPECT_EQ(NARRV(p), want[p - 1]) << p;
}

// A network built entry by entry; the workspace sized from it.
struct Net {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  explicit Net(int nosp, int nocm, int nokiv) {
    size_chemistry_model(m, 10);
    m.chem_counts.NOSP = nosp;
    m.chem_counts.NOCM = nocm;
    m.chem_counts.NOKIV = nokiv;
    for (int s = 1; s <= nosp; ++s) m.state.chem.GAMA(s) = 1.0;
  }
  void species(int s, int type, int role, int index = 0, int jeqn = 0) {
    auto& ch = m.state.chem;
    ch.ISCN(s, 1) = type;
    ch.ISCN(s, 4) = role;
    ch.ISCN(s, 5) = index;
    ch.JEQN(s) = jeqn;
  }
  void component(int i, std::initializer_list<std::pair<int, double>> terms) {
    auto& ch = m.state.chem;
    int j = 0;
    for (auto [s, a] : terms) {
      ++j;
      ch.MGSCM(j, i) = s;
      ch.SPCCM(j, i) = a;
    }
    ch.NSPCM(i) = j;
    ch.INDTC(i) = 1;
  }
  void kinetic(int k, int indtc, std::initializer_list<std::pair<int, double>> terms) {
    auto& ch = m.state.chem;
    int j = 0;
    for (auto [s, a] : terms) {
      ++j;
      ch.MGSKV(j, k) = s;
      ch.SPCKV(j, k) = a;
    }
    ch.NSPKV(k, 1) = j;
    ch.INDTC(m.chem_counts.NOCM + k) = indtc;
  }
  void law(int l, std::initializer_list<std::pair<int, double>> species_deqs, int deqs_col = 0) {
    auto& ch = m.state.chem;
    int q = 0;
    for (auto [s, d] : species_deqs) {
      ++q;
      ch.MGSQR(q, l) = s;
      ch.DEQS(q, deqs_col ? deqs_col : l) = d;
    }
    ch.NSPQR(l) = q;
  }
  // Kinetic variable k changed by kinetic reaction L (global number L) of
  // the given type with weight w.
  void reaction(int k, int L, int type, double w, std::initializer_list<int> reactants,
                std::initializer_list<int> products, std::initializer_list<double> drxn) {
    auto& ch = m.state.chem;
    ch.NKRKV(k) += 1;
    ch.MGRKV(ch.NKRKV(k), k) = L;
    ch.RXCKV(ch.NKRKV(k), k) = w;
    ch.IRXN(L, 1) = 1;
    ch.IRXN(L, 2) = L;
    ch.KRTYP(L) = type;
    int j = 0;
    for (int s : reactants) ch.MGSRT(++j, L) = s;
    ch.NSPRT(L) = j;
    j = 0;
    for (int s : products) ch.MGSPD(++j, L) = s;
    ch.NSPPD(L) = j;
    j = 0;
    for (double d : drxn) ch.DRXN(++j, L) = d;
  }
  NODE_CHEM_WORK& jacobian(double dti = 0.0, double afcn = 0.0, double dlthn = 0.0) {
    auto& ch = m.state.chem;
    size_node_workspace(m);
    auto& w = m.node_chem_work;
    ARRVA(m.chem_counts.NOSP, m.chem_counts.NOCM, m.chem_counts.NOKIV, ch.NKRKV, ch.JEQN,
          m.chem_counts.exchange_species, m.chem_counts.mineral_species, ch.ISEQMI,
          m.chem_counts.user_law_species, ch.INDTC, w.NARRV, w.NEQ, w.NKVM, w.NKRX, w.NMINA);
    for (int i = 1; i <= m.chem_counts.NOCM + m.chem_counts.NOKIV; ++i) w.DTI(i) = dti;
    FUNCT(m, ch.NSPKV, w.DTI, afcn, dlthn, w);
    return w;
  }
};

// Rows 1..rows of J against the central differences of F(x, row) at x0, one
// column per unknown.
template <std::size_t N, class Equations>
void expect_central_differences(const RArr2& J, int rows, const double (&x0)[N], const Equations& F,
                                const std::string& what) {
  const double h = 1e-6;
  for (int row = 1; row <= rows; ++row)
    for (std::size_t col = 1; col <= N; ++col) {
      double xp[N], xm[N];
      for (std::size_t i = 0; i < N; ++i) xp[i] = xm[i] = x0[i];
      xp[col - 1] += h;
      xm[col - 1] -= h;
      EXPECT_NEAR(J(row, static_cast<int>(col)), (F(xp, row) - F(xm, row)) / (2.0 * h), 1e-7)
          << what << " row " << row << " column " << col;
    }
}

TEST(NodeJacobian, ByHandRateDerivatives) {
  // A, AX ([AX] = K[A]), B; component A counts A + AX + B, the kinetic
  // variable is B, made from A at the rate k[A]: rate = k (T_A - T_B) / (1 + K).
  const double K = 3.0, k = 0.5;
  Net n(3, 1, 1);
  n.m.chem_counts.equilibrium_species = 1;
  n.species(1, 1, 1, 1, 1);
  n.species(2, 1, 3, 1, 0);
  n.species(3, 1, 5, 1, 2);
  n.law(1, {{1, K}});
  n.component(1, {{1, 1.0}, {2, 1.0}, {3, 1.0}});
  n.kinetic(1, 1, {{3, 1.0}});
  n.reaction(1, 1, 1, 1.0, {1}, {3}, {k, 0.0});
  auto& ch = n.m.state.chem;
  n.jacobian();
  DERIV(n.m, ch.NSPKV, n.m.node_chem_work.DTI, 0.0, 0.0, 2, n.m.node_chem_work, ch.RTE);
  EXPECT_NEAR(ch.RTE(1, 1, 2), k / (1 + K), 1e-15);
  EXPECT_NEAR(ch.RTE(1, 2, 2), -k / (1 + K), 1e-15);
}

TEST(NodeJacobian, EqualsCentralDifferencesOfTheNodeEquations) {
  // Unknowns: rate R, A, the H+ activity a (concentration a / gamma), B;
  // AX = K A a^2 fixed by mass action; rate k A a - kb B.  Equations:
  //   F1 = T1 - (A + AX + 2 a / gamma), F2 = TB - B, F3 = R - (k A a - kb B).
  const double K = 2.0, k = 0.7, kb = 0.3, gam = 0.8;
  const double x0[6] = {1.1, 0.9, 0.2, 0.4, 0.3, 0.9};  // T1, TB, R, A, a, B
  auto F = [&](const double* x, int row) {
    const double A = x[3], a = x[4], B = x[5];
    if (row == 1) return x[0] - (A + K * A * a * a + 2.0 * a / gam);
    if (row == 2) return x[1] - B;
    return x[2] - (k * A * a - kb * B);
  };
  Net n(4, 1, 1);
  n.m.chem_counts.equilibrium_species = 1;
  n.m.chem_counts.LNH = 2;
  n.species(1, 1, 1, 1, 1);
  n.species(2, 1, 1, 2, 2);
  n.species(3, 1, 5, 1, 3);
  n.species(4, 1, 3, 1, 0);
  const double A = x0[3], a = x0[4];
  n.law(1, {{1, K * a * a}, {2, 2.0 * K * A * a}});
  n.m.state.chem.GAMA(2) = gam;
  n.component(1, {{1, 1.0}, {4, 1.0}, {2, 2.0}});
  n.kinetic(1, 1, {{3, 1.0}});
  n.reaction(1, 1, 1, 1.0, {1, 2}, {3}, {k * a, k * A, kb});
  expect_central_differences(n.jacobian().AJAC, 3, x0, F, "");
}

// A user rate law over a mass-action species: A, X, B and AX = K A X; the
// components count A + AX and X + AX, the kinetic variable is B, and the law
// gives the rate k AX B.  Columns: T1, T2, TB, R, A, X, B.  The rate
// derivatives are written as the formulation's kernel writes them: plain,
// over B, then A and X (the law species of AX); full, over AX and B.
TEST(NodeJacobian, UserRateLawOverAMassActionSpeciesEqualsCentralDifferences) {
  const double K = 2.5, k = 0.7;
  const double x0[7] = {1.3, 0.8, 0.6, 0.2, 0.4, 0.3, 0.9};
  auto F = [&](const double* x, int row) {
    const double A = x[4], X = x[5], B = x[6], AX = K * A * X;
    if (row == 1) return x[0] - (A + AX);
    if (row == 2) return x[1] - (X + AX);
    if (row == 3) return x[2] - B;
    return x[3] - k * AX * B;
  };
  const double A = x0[4], X = x0[5], B = x0[6], AX = K * A * X;
  for (int form : {reaction::kPlain, reaction::kFull}) {
    Net n(4, 2, 1);
    n.m.batch.ISOLVR = form;
    n.m.chem_counts.equilibrium_species = 1;
    n.species(1, 1, 1, 1, 1);
    n.species(2, 1, 1, 2, 2);
    n.species(3, 1, 5, 1, 3);
    n.species(4, 1, 3, 1, 0);
    n.law(1, {{1, K * X}, {2, K * A}});
    n.component(1, {{1, 1.0}, {4, 1.0}});
    n.component(2, {{2, 1.0}, {4, 1.0}});
    n.kinetic(1, 1, {{3, 1.0}});
    if (form == reaction::kFull)
      n.reaction(1, 1, 5, 1.0, {}, {}, {k * B, k * AX});
    else
      n.reaction(1, 1, 5, 1.0, {}, {}, {k * AX, k * B * K * X, k * B * K * A});
    auto& ch = n.m.state.chem;
    ch.NSPLAW(1) = 2;
    ch.IGSLAW(1, 1) = 4;
    ch.IGSLAW(2, 1) = 3;
    expect_central_differences(n.jacobian().AJAC, 4, x0, F, "formulation " + std::to_string(form));
  }
}

// Species of the rule fixture: 1 A, 2 H+, 3 e-, 4 AX (mass action over A and
// X), 5 X, 6 B, 7 N (no equation), 8 Z (site species).  Components A and X,
// kinetic variable B (mobile); columns: totals 1, 2, kinetic variable 3, rate
// unknown 4, species A 5, H 6, e 7, X 8, B 9, Z 10; the rate row is 4.
struct RuleNet : Net {
  RuleNet() : Net(8, 2, 1) {
    m.chem_counts.equilibrium_species = 1;
    m.chem_counts.LNH = 2;
    m.chem_counts.LNE = 3;
    const int jeqn[8] = {1, 2, 3, 0, 4, 5, 0, 6};
    for (int s = 1; s <= 8; ++s) species(s, 1, s == 4 ? 3 : 1, s == 4 ? 1 : 0, jeqn[s - 1]);
    law(1, {{1, 2.0}, {5, 5.0}});
    m.state.chem.GAMA(2) = 0.5;
    component(1, {{1, 1.0}, {2, 2.0}, {3, 1.0}, {4, 1.0}, {7, 1.0}});
    component(2, {{5, 1.0}});
    kinetic(1, 1, {{6, 1.0}});
  }
};

TEST(NodeJacobian, ComponentRowRules) {
  RuleNet n;
  n.reaction(1, 1, 0, 2.0, {1}, {6}, {3.0, 2.0});
  const RArr2& J = n.jacobian().AJAC;
  // own total +1; A directly (-1) and through AX (-2); H+ over its activity
  // coefficient; e- and the species without a column enter nothing
  const double row1[10] = {1, 0, 0, 0, -3, -4, 0, -5, 0, 0};
  for (int c = 1; c <= 10; ++c) EXPECT_EQ(J(1, c), row1[c - 1]) << c;
  EXPECT_EQ(J(3, 3), 1.0);
  EXPECT_EQ(J(3, 9), -1.0);
  // rate row: the unit entry only (type 0 adds nothing)
  for (int c = 1; c <= 10; ++c) EXPECT_EQ(J(4, c), c == 4 ? 1.0 : 0.0) << c;
}

TEST(NodeJacobian, RateLawTypes) {
  struct Case {
    const char* what;
    int type;
    std::vector<int> reactants, products;
    std::vector<double> drxn;
    std::vector<std::pair<int, double>> row;  // expected rate-row entries
    int form = reaction::kPlain;              // formulation of the last solve
  };
  const Case cases[] = {
      {"type 1: reactants subtracted, products added", 1, {1}, {6}, {3, 2}, {{5, -6}, {9, 4}}},
      {"type 2 through a mass-action reactant", 2, {4}, {}, {3}, {{5, -12}, {8, -30}}},
      {"type 3: products subtracted, then the free site species",
       3,
       {1},
       {6},
       {3, 2, 7},
       {{5, -6}, {9, -4}, {10, -14}}},
      // law over A and AX: the plain list is A, then X from the law of AX
      {"user law, plain: reduced list", 5, {}, {}, {3, 1.5}, {{5, -6}, {8, -3}}},
      {"user law, full: own list, role 3 spread",
       5,
       {},
       {},
       {3, 1.5},
       {{5, -12}, {8, -15}},
       reaction::kFull},
      {"type 0 and below: nothing", -1, {1}, {6}, {3, 2}, {}},
  };
  for (const Case& k : cases) {
    RuleNet n;
    auto& ch = n.m.state.chem;
    n.m.batch.ISOLVR = k.form;
    n.reaction(1, 1, k.type, 2.0, {}, {}, {});
    int j = 0;
    for (int s : k.reactants) ch.MGSRT(++j, 1) = s;
    ch.NSPRT(1) = j;
    j = 0;
    for (int s : k.products) ch.MGSPD(++j, 1) = s;
    ch.NSPPD(1) = j;
    j = 0;
    for (double d : k.drxn) ch.DRXN(++j, 1) = d;
    if (k.type == 3) {
      ch.IONEX(1) = 1;
      ch.NOMZI(1) = 3;
      ch.MGSZI(1, 1) = 1;
      ch.MGSZI(2, 1) = 8;
      ch.MGSZI(3, 1) = 6;
    }
    if (k.type == 5) {
      ch.NSPLAW(1) = 2;
      ch.IGSLAW(1, 1) = 1;
      ch.IGSLAW(2, 1) = 4;
    }
    const RArr2& J = n.jacobian().AJAC;
    double want[11] = {};
    want[4] = 1.0;
    for (auto [c, v] : k.row) want[c] += v;
    for (int c = 1; c <= 10; ++c) EXPECT_EQ(J(4, c), want[c]) << k.what << " column " << c;
  }
}

TEST(NodeJacobian, ImmobileKineticVariableTakesItsRatesInItsOwnRow) {
  RuleNet n;
  n.kinetic(1, 0, {{6, 2.0}});
  n.reaction(1, 1, 1, 2.0, {1}, {6}, {3.0, 0.0});
  const NODE_CHEM_WORK& w = n.jacobian(0.5, 0.25, 0.125);
  // no kinetic total, no rate unknown: species columns are 2 + JEQN
  EXPECT_EQ(w.NKVM, 0);
  EXPECT_EQ(w.NKRX, 0);
  EXPECT_EQ(w.AJAC(3, 7), 2.0 * ((0.5 + 0.25) + 0.125));
  EXPECT_EQ(w.AJAC(3, 3), -6.0);
  for (int c = 1; c <= 8; ++c)
    if (c != 3 && c != 7) {
      EXPECT_EQ(w.AJAC(3, c), 0.0) << c;
    }
}

// Species: 1 A, 2 Y (exchanged), 3 S (site species), 4 M1 (absent mineral),
// 5 M2 (present mineral), 6 U (user mass action).  Columns 1 + JEQN: A 2,
// Y 3, S 4, M2 5, U 6.  Rows: component 1, exchange 2, user law 3, mineral 4.
TEST(NodeJacobian, ExchangeUserLawAndMineralRows) {
  struct Case {
    int ytype, stype;
    double a, s, y;  // expected exchange row in the columns of A, S, Y
  };
  const Case cases[] = {
      {601, 601, -1, -2, -3},      // site entry for Y; no own entry (6xx)
      {501, 601, -1, -2, -3 - 4},  // own entry after the site entries
      {601, 501, -1, -2, 0},       // no 6xx law species: no site, no own entry
      {501, 501, -1, -2, -3},      // no site; own entry right after the law
  };
  for (const Case& k : cases) {
    Net n(6, 1, 0);
    auto& counts = n.m.chem_counts;
    auto& ch = n.m.state.chem;
    counts.exchange_species = 1;
    counts.user_law_species = 1;
    counts.mineral_species = 2;
    n.species(1, 1, 1, 1, 1);
    n.species(2, k.ytype, 2, 1, 2);
    n.species(3, k.stype, 1, 0, 3);
    n.species(4, 4, 4, 1, 0);
    n.species(5, 4, 4, 2, 4);
    n.species(6, 1, 6, 1, 5);
    ch.ISEQXI(1) = 2;
    ch.ISEQMI(1) = 4;
    ch.ISEQMI(2) = 5;
    ch.ISEQSI(1) = 6;
    n.law(1, {{1, 1.0}, {3, 2.0}});
    ch.DEQS(3, 1) = 3.0;
    ch.DEQS(4, 1) = 4.0;
    ch.IONEX(3) = 1;
    ch.NOMZI(1) = 3;
    ch.MGSZI(1, 1) = 3;
    ch.MGSZI(2, 1) = 2;
    ch.MGSZI(3, 1) = 1;
    // user law over A, S (status 1), Y (status 3); the law's list ends with U
    ch.NSPUS(1) = 4;
    ch.MGSUS(1, 1) = 1;
    ch.MGSUS(2, 1) = 3;
    ch.MGSUS(3, 1) = 2;
    ch.MGSUS(4, 1) = 6;
    ch.ISCN(3, 3) = 1;
    ch.ISCN(2, 3) = 3;
    for (int j = 1; j <= 3; ++j) ch.DEQS(j, 2) = 10.0 * j;
    // law of the second mineral: row 3, its DEQS column 4
    n.law(3, {{1, 7.0}}, 4);
    n.component(1, {{1, 1.0}});
    const NODE_CHEM_WORK& w = n.jacobian();
    EXPECT_EQ(w.NMINA, 1);
    EXPECT_EQ(w.AJAC(2, 2), k.a) << k.ytype << ' ' << k.stype;
    EXPECT_EQ(w.AJAC(2, 4), k.s) << k.ytype << ' ' << k.stype;
    EXPECT_EQ(w.AJAC(2, 3), k.y) << k.ytype << ' ' << k.stype;
    EXPECT_EQ(w.AJAC(3, 2), -10.0);
    EXPECT_EQ(w.AJAC(3, 3), 0.0);
    EXPECT_EQ(w.AJAC(3, 4), 0.0);
    EXPECT_EQ(w.AJAC(4, 2), -7.0);
    EXPECT_EQ(w.AJAC(5, 2), 0.0);
  }
}

// A user mass-action species U whose law lists A and AX (AX = K A X): its
// row takes the relation's derivatives as the formulation's kernel lists
// them: plain, over A, then X from the law of AX; full, over A and AX, AX
// spread over A and X.  Columns: total 1, A 2, X 3, U 4; U's row is 2.
TEST(NodeJacobian, UserMassActionRowFollowsTheFormulationsList) {
  struct Case {
    int form;
    double a, x;
  };
  const Case cases[] = {{reaction::kPlain, -3.0, -7.0},
                        {reaction::kFull, -3.0 - 7.0 * 2.0, -7.0 * 5.0}};
  for (const Case& k : cases) {
    Net n(4, 1, 0);
    n.m.batch.ISOLVR = k.form;
    n.m.chem_counts.equilibrium_species = 1;
    n.m.chem_counts.user_law_species = 1;
    auto& ch = n.m.state.chem;
    n.species(1, 1, 1, 1, 1);
    n.species(2, 1, 1, 2, 2);
    n.species(3, 1, 3, 1, 0);
    n.species(4, 1, 6, 1, 3);
    n.law(1, {{1, 2.0}, {2, 5.0}});
    ch.ISEQSI(1) = 4;
    ch.NSPUS(1) = 3;
    ch.MGSUS(1, 1) = 1;
    ch.MGSUS(2, 1) = 3;
    ch.MGSUS(3, 1) = 4;
    ch.DEQS(1, 2) = 3.0;
    ch.DEQS(2, 2) = 7.0;
    n.component(1, {{1, 1.0}});
    const RArr2& J = n.jacobian().AJAC;
    EXPECT_EQ(J(2, 1), 0.0) << k.form;
    EXPECT_EQ(J(2, 2), k.a) << k.form;
    EXPECT_EQ(J(2, 3), k.x) << k.form;
    EXPECT_EQ(J(2, 4), 0.0) << k.form;
  }
}

TEST(NodeJacobian, ReactionWithoutExchangeSiteWaitsAndHasNoSiteTerms) {
  RuleNet n;
  n.reaction(1, 1, 3, 2.0, {1}, {6}, {3.0, 2.0, 7.0});
  const RArr2& J = n.jacobian().AJAC;
  EXPECT_NE(n.out.str().find("CODE 1589"), std::string::npos);
  EXPECT_EQ(J(4, 5), -6.0);
  EXPECT_EQ(J(4, 9), -4.0);
  EXPECT_EQ(J(4, 10), 0.0);
}

}  // namespace
}  // namespace qwm::testing
