// Derivatives of equilibrium relations and of kinetic rates: worked values,
// perturbations, restored values, position lists, and agreement with
// central differences of the relations and rates themselves.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "chemistry/reaction_fixture.hpp"
#include "core/stop.hpp"

namespace qwm::testing::test_reaction_derivatives {
namespace {

// The species values and rates compared bit for bit.
struct Snapshot {
  std::vector<std::uint64_t> bits;
  explicit Snapshot(const ReactionFixture& f) {
    for (int s = 1; s <= f.m.chem_counts.NOSP; ++s) {
      bits.push_back(std::bit_cast<std::uint64_t>(f.CW(s)));
      bits.push_back(std::bit_cast<std::uint64_t>(f.CWLOG(s)));
    }
    for (int i = 1; i <= f.m.chem_counts.NOKIR; ++i)
      bits.push_back(std::bit_cast<std::uint64_t>(f.m.state.chem.RRATE(i)));
  }
  bool operator==(const Snapshot&) const = default;
};

// A + 2 B = C, FKMKR 2, BKMKR 3, A 0.5, B 0.1, C 0.2.
struct Elementary : ReactionFixture {
  int A, B, C, i;
  Elementary() {
    A = species(1, 0.5);
    B = species(1, 0.1);
    C = species(1, 0.2);
    i = reaction(1, 2.0, 3.0, {{A, 1.0}, {B, 2.0}}, {{C, 1.0}});
    finish();
  }
};

TEST(ReactionDerivatives, ElementaryWorkedExample) {
  Elementary f;
  RKRXNS(f.m, f.n);
  DERDRXN(f.m, f.n);
  const auto& D = f.m.state.chem.DRXN;
  EXPECT_EQ(D(1, 1), 0.020000000000000004);
  EXPECT_EQ(D(2, 1), 0.20000000000000004);
  EXPECT_EQ(D(3, 1), 3.0000000000000004);
  EXPECT_EQ(D(4, 1), 0.0);
  f.m.batch.ISOLVR = 2;
  RKRXNS_LOG(f.m, f.n);
  DERDRXN_LOG(f.m, f.n);
  EXPECT_EQ(D(1, 1), 0.023025850929940462);
  EXPECT_EQ(D(2, 1), 0.046051701859880924);
  EXPECT_EQ(D(3, 1), 1.3815510557964277);
}

TEST(ReactionDerivatives, ElementaryAtZeroTakesSideProductSlope) {
  // A exactly 0: d(2 A B^2)/dA = 2 B^2; B's entry is 0 (the forward term is 0)
  Elementary f;
  f.CW(f.A) = 0.0;
  RKRXNS(f.m, f.n);
  DERDRXN(f.m, f.n);
  EXPECT_DOUBLE_EQ(f.m.state.chem.DRXN(1, 1), 2.0 * 0.1 * 0.1);
  EXPECT_EQ(f.m.state.chem.DRXN(2, 1), 0.0);
  // B exactly 0 with exponent 2: slope 0
  Elementary g;
  g.CW(g.B) = 0.0;
  RKRXNS(g.m, g.n);
  DERDRXN(g.m, g.n);
  EXPECT_EQ(g.m.state.chem.DRXN(2, 1), 0.0);
}

TEST(ReactionDerivatives, MineralEntryZeroAndInactiveColumnEmpty) {
  Elementary f;
  f.ISCN(f.A, 1) = 4;
  RKRXNS(f.m, f.n);
  DERDRXN(f.m, f.n);
  EXPECT_EQ(f.m.state.chem.DRXN(1, 1), 0.0);
  EXPECT_DOUBLE_EQ(f.m.state.chem.DRXN(2, 1), 2.0 * 2.0 * 0.1);  // 2 x (2 x 1 x 0.01) / 0.1
  f.ISCN(f.A, 4) = 2;
  f.ISCN(f.A, 3) = 1;  // kinetic mineral at status 1: reaction off
  RKRXNS(f.m, f.n);
  f.m.state.chem.DRXN.fill(9.0);
  DERDRXN(f.m, f.n);
  for (int k = 1; k <= f.m.maxima.MXNSPR; ++k) EXPECT_EQ(f.m.state.chem.DRXN(k, 1), 0.0);
}

// Kinetic exchange AX + B^2 = BX + A on site {AX, BX, CX}: the rate is
// nonlinear in B and depends on CX through the site total.
struct Exchange : ReactionFixture {
  int AX, BX, CX, A, B, i;
  Exchange() {
    AX = species(601, 3.0);
    BX = species(601, 1.0);
    CX = species(601, 0.5);
    A = species(1, 0.5);
    B = species(1, 2.0);
    site({AX, BX, CX});
    i = reaction(3, 2.0, 1.0, {{AX, 1.0}, {B, 2.0}}, {{BX, 1.0}, {A, 1.0}});
    finish();
  }
};

TEST(ReactionDerivatives, ExchangeQuotientsTakeTheirStepsAndRestoreBits) {
  for (const int form : {0, 2}) {
    Exchange f;
    f.m.batch.ISOLVR = form;
    if (form == 2) f.CWLOG(f.B) = -3.0;
    auto& c = f.m.state.chem;
    form == 2 ? RKRXNS_LOG(f.m, f.n) : RKRXNS(f.m, f.n);
    const Snapshot before(f);
    form == 2 ? DERDRXN_LOG(f.m, f.n) : DERDRXN(f.m, f.n);
    EXPECT_TRUE(Snapshot(f) == before);
    EXPECT_NE(c.DRXN(5, 1), 0.0);  // CX, through the site total, after the listed four
    EXPECT_EQ(c.DRXN(6, 1), 0.0);
    // B's quotient at the documented perturbed value
    const double R0 = c.RRATE(1);
    RArr1& X = form == 2 ? f.CWLOG : f.CW;
    const double x0 = X(f.B);
    const double xp = form == 2 ? -3.0299999900000003 : 2.02000001;
    EXPECT_EQ(x0 * 1.01 + 1e-8, xp);
    X(f.B) = xp;
    form == 2 ? RKINX_LOG(f.m, f.n, 1) : RKINX(f.m, f.n, 1);
    const double want = (c.RRATE(1) - R0) / (xp - x0);
    X(f.B) = x0;
    c.RRATE(1) = R0;
    form == 2 ? DERDRXN_LOG(f.m, f.n) : DERDRXN(f.m, f.n);
    EXPECT_EQ(c.DRXN(2, 1), want) << form;
    if (form == 0) {
      EXPECT_EQ(xp - x0, 0.020000009999999957);
    }
  }
}

TEST(ReactionDerivatives, RateColumnsAgreeWithCentralDifferences) {
  // elementary: analytic (a product's entry is the backward term's slope, so
  // the rate's slope is minus it); exchange: forward differences, 1 % step
  for (const int form : {0, 2}) {
    Exchange f;
    f.m.state.chem.KRTYP(1) = 1;
    Exchange g;
    for (ReactionFixture* h :
         {static_cast<ReactionFixture*>(&f), static_cast<ReactionFixture*>(&g)}) {
      auto& c = h->m.state.chem;
      const bool log = form == 2;
      h->m.batch.ISOLVR = form;
      auto rate = [&] {
        log ? RKRXNS_LOG(h->m, h->n) : RKRXNS(h->m, h->n);
        return c.RRATE(1);
      };
      rate();
      log ? DERDRXN_LOG(h->m, h->n) : DERDRXN(h->m, h->n);
      const bool elementary = c.KRTYP(1) == 1;
      reaction::rate_positions(h->m, h->n, 1, [&](int k, int s) {
        RArr1& X = log ? h->CWLOG : h->CW;
        const double x = X(s), d = 1e-6 * (log ? 1.0 : x);
        auto at = [&](double v) {
          X(s) = v;
          if (log)
            h->CW(s) = std::pow(10.0, v);
          else
            h->CWLOG(s) = std::log10(v);
          return rate();
        };
        const double want = (at(x + d) - at(x - d)) / (2 * d);
        at(x);
        const double got = elementary && k > c.NSPRT(1) ? -c.DRXN(k, 1) : c.DRXN(k, 1);
        const double tol = (elementary ? 1e-8 : 2e-2) * std::max(1.0, std::fabs(want));
        EXPECT_NEAR(got, want, tol)
            << "form " << form << " type " << c.KRTYP(1) << " position " << k;
      });
    }
  }
}

TEST(ReactionDerivatives, ExchangeSiteSpeciesListedOnce) {
  Exchange f;
  int count = 0;
  std::vector<int> order;
  const int N = reaction::rate_positions(f.m, f.n, 1, [&](int k, int s) {
    ++count;
    order.push_back(s);
    EXPECT_EQ(k, count);
  });
  EXPECT_EQ(N, 5);
  EXPECT_EQ(order, (std::vector<int>{f.AX, f.B, f.BX, f.A, f.CX}));
}

// Test-local user laws: a rate k A B with species list (X, A, B), X a
// mass-action species (X = A B) that the law rebuilds unless ISOLVR is 1.
struct UserRate : ReactionFixture {
  int A, B, X, i;
  std::vector<double> seen;
  UserRate() {
    A = species(1, 2.0);
    B = species(1, 3.0);
    X = species(1, 6.0);
    component(A, {{A, 1.0}});
    component(B, {{B, 1.0}});
    mass_action(X, 1.0, {{A, 1.0}, {B, 1.0}});
    i = reaction(4, 0.0, 0.0, {}, {}, {X, A, B});
    finish();
    m.chemistry_services.RUSRLW = [this](Model&, const RateLawCall& c) {
      const RArr1& C = c.CW;
      seen.push_back(C(A));
      const double x = c.ISOLVR == 1 ? C(X) : C(A) * C(B);
      c.RRATE(c.r) = 0.5 * x * C(A);
    };
  }
};

TEST(ReactionDerivatives, UserLawListsByFormulation) {
  for (const int form : {0, 1}) {
    UserRate f;
    f.m.batch.ISOLVR = form;
    RKRXNS(f.m, f.n);
    DERDRXN(f.m, f.n);
    const auto& D = f.m.state.chem.DRXN;
    if (form == 1) {  // X, A, B: d/dX = 0.5 A, d/dA = 0.5 X
      EXPECT_NEAR(D(1, 1), 1.0, 2e-2);
      EXPECT_NEAR(D(2, 1), 3.0, 2e-2);
      EXPECT_EQ(D(3, 1), 0.0);
    } else {  // reduced list A, B: d(0.5 A^2 B)/dA = A B, d/dB = 0.5 A^2
      EXPECT_NEAR(D(1, 1), 6.0, 2e-2 * 6.0);
      EXPECT_NEAR(D(2, 1), 2.0, 2e-2 * 2.0);
      EXPECT_EQ(D(3, 1), 0.0);
    }
  }
  // the user-law step: 2 -> 2.020000009552965
  UserRate f;
  RKRXNS(f.m, f.n);
  f.seen.clear();
  DERDRXN(f.m, f.n);
  ASSERT_FALSE(f.seen.empty());
  EXPECT_EQ(f.seen.front(), 2.020000009552965);
  EXPECT_EQ(f.CW(f.A), 2.0);
}

TEST(ReactionDerivatives, OverlongListStops) {
  ReactionFixture f;
  std::vector<int> law;
  for (int k = 0; k < 10; ++k) law.push_back(f.species(1, 1.0));
  f.reaction(4, 0.0, 0.0, {}, {}, law);
  f.finish();
  f.m.chemistry_services.RUSRLW = [](Model&, const RateLawCall& c) { c.RRATE(c.r) = 1.0; };
  RKRXNS(f.m, f.n);
  try {
    DERDRXN(f.m, f.n);
    FAIL();
  } catch (const Stop& s) {
    EXPECT_NE(s.message().find("REDIFINE DIMENSION OF WVEC TO EQUAL"), std::string::npos);
    EXPECT_NE(s.message().find("10"), std::string::npos);
  }
}

// Relations of every kind: mass-action species Y = K A^2 B / D, ion exchange
// of CaX2 on {NaX, CaX2}, a user linear law, a mineral of A, B and a solid.
struct Relations : ReactionFixture {
  int A, B, D, Y, NaX, CaX2, U, M, S;
  Relations() {
    A = species(1, 0.7);
    B = species(1, 2.5);
    D = species(1, 1.3);
    NaX = species(601, 4.0);
    CaX2 = species(601, 1.5);
    U = species(1, 0.9);
    M = species(4, 3.0);
    S = species(4, 5.0);
    Y = species(1, 0.0);
    component(A, {{A, 1.0}});
    component(B, {{B, 1.0}});
    component(D, {{D, 1.0}});
    component(NaX, {{NaX, 1.0}});
    component(S, {{S, 1.0}});
    mass_action(Y, 0.8, {{A, 2.0}, {B, 1.0}, {D, -1.0}, {S, 1.0}});
    exchange(CaX2, 2.0, {{A, 1.0}, {NaX, 2.0}, {B, -2.0}});
    site({NaX, CaX2});
    user(U, -4, {A, Y}, 1.7);
    mineral(M, 0.4, {{A, 1.0}, {B, 2.0}, {S, 1.0}});
    finish();
    CW(Y) = 0.8 * 0.7 * 0.7 * 2.5 / 1.3;
    logs();
    // test-local linear user law: P1 a1 - a2, with the mass-action species
    // rebuilt from its law unless ISOLVR is 1
    auto law = [this](const MassActionCall& c, bool log) {
      auto v = [&](int s) { return log ? std::pow(10.0, c.CW(s)) : c.CW(s); };
      const int a1 = c.MGSUS(1, c.p), a2 = c.MGSUS(2, c.p);
      const double y = c.ISOLVR == 1 ? v(a2) : 0.8 * v(A) * v(A) * v(B) / v(D);
      c.R = c.PARUS(1, c.p) * v(a1) - y;
    };
    m.chemistry_services.USERMA = [law](Model&, const MassActionCall& c) { law(c, false); };
    m.chemistry_services.USERMA_LOG = [law](Model&, const MassActionCall& c) { law(c, true); };
  }
};

// Central difference of relation r's defining function with respect to the
// unknown of species j (value, or log10 value when log).
double relation_slope(Relations& f, int r, int j, bool log) {
  const auto& c = f.m.state.chem;
  auto F = [&]() -> double {
    if (r == 1)
      return log ? std::log10(c.EKMQR(1)) + 2 * f.CWLOG(f.A) + f.CWLOG(f.B) - f.CWLOG(f.D)
                 : c.EKMQR(1) * f.CW(f.A) * f.CW(f.A) * f.CW(f.B) / f.CW(f.D);
    if (r == 2) return log ? RIES_LOG(f.m, f.n, 1, f.CaX2) : RIES(f.m, f.n, 1, f.CaX2);
    if (r == 3) return user_mass_action(f.m, f.n, log, 1, -4);
    return f.CW(f.A) * f.CW(f.B) * f.CW(f.B);  // ion activity product of the mineral
  };
  RArr1& X = log ? f.CWLOG : f.CW;
  const double x = X(j), h = 1e-6 * (log ? 1.0 : x);
  auto sync = [&] {
    if (log)
      f.CW(j) = std::pow(10.0, X(j));
    else
      f.CWLOG(j) = std::log10(X(j));
  };
  X(j) = x + h;
  sync();
  const double fp = F();
  X(j) = x - h;
  sync();
  const double fm = F();
  X(j) = x;
  sync();
  return (fp - fm) / (2 * h);
}

TEST(ReactionDerivatives, RelationColumnsAgreeWithCentralDifferences) {
  for (const int form : {0, 1, 2}) {
    Relations f;
    f.m.batch.ISOLVR = form;
    const bool log = form == 2;
    const Snapshot before(f);
    log ? DERDEQ_LOG(f.m, f.n) : DERDEQ(f.m, f.n);
    EXPECT_TRUE(Snapshot(f) == before);
    const auto& c = f.m.state.chem;
    for (int r = 1; r <= 4; ++r) {
      const reaction::Relation rel = reaction::relation_of(f.m, r);
      // the exchange relation's slopes are analytic (with respect to the
      // logarithms in the logarithmic formulation)
      const bool analytic = r == 1 || r == 2 || r == 4;
      const int N = reaction::relation_positions(f.m, f.n, rel.q, rel.p, [&](int k, int j) {
        double want = 0.0;
        if (f.ISCN(j, 1) != 4 && !(r == 4 && log)) want = relation_slope(f, r, j, log);
        if (r == 1 && log && f.ISCN(j, 1) != 4) want = c.STCQR(k, 1);
        const double tol = analytic ? 1e-8 * std::max(1.0, std::fabs(want))
                                    : 2e-2 * std::max(1.0, std::fabs(want));
        EXPECT_NEAR(c.DEQS(k, r), want, tol)
            << "form " << form << " relation " << r << " position " << k;
      });
      for (int k = N + 1; k <= f.m.maxima.MXNSPR; ++k) EXPECT_EQ(c.DEQS(k, r), 0.0);
    }
    // the mineral's column is its law row (2) plus the user law count (1)
    EXPECT_EQ(reaction::relation_of(f.m, 4).q, 3);
  }
}

TEST(ReactionDerivatives, RelationListsByRoleAndFormulation) {
  Relations f;
  auto list = [&](int r) {
    std::vector<int> v;
    const reaction::Relation rel = reaction::relation_of(f.m, r);
    reaction::relation_positions(f.m, f.n, rel.q, rel.p, [&](int, int j) { v.push_back(j); });
    return v;
  };
  // exchange: law species, then the site's own species CaX2 (the species itself)
  EXPECT_EQ(list(2), (std::vector<int>{f.A, f.NaX, f.B, f.CaX2}));
  // user law: plain and log the reduced list (A, then Y's law species B, D, S)
  EXPECT_EQ(list(3), (std::vector<int>{f.A, f.B, f.D, f.S}));
  f.m.batch.ISOLVR = 1;
  EXPECT_EQ(list(3), (std::vector<int>{f.A, f.Y}));
}

TEST(ReactionDerivatives, ZeroValueEntriesAndOverlongLaw) {
  // A at exactly 0 with exponent 1 in the mineral: the product of the others
  Relations f;
  f.CW(f.A) = 0.0;
  DERDEQ(f.m, f.n);
  EXPECT_DOUBLE_EQ(f.m.state.chem.DEQS(1, 4), 2.5 * 2.5);
  EXPECT_EQ(f.m.state.chem.DEQS(1, 1), 0.0);  // exponent 2
  Relations g;
  g.m.state.chem.NSPQR(1) = 10;
  for (int k = 5; k <= 10; ++k) g.m.state.chem.MGSQR(k, 1) = g.A;
  EXPECT_THROW(DERDEQ(g.m, g.n), Stop);
}

}  // namespace
}  // namespace qwm::testing::test_reaction_derivatives

namespace qwm::testing::test_reaction_derivatives {
namespace {

// A cation leaving the exchanger: Na+ (B) at 2e-12 and NaX at 1.3e-14 beside
// CaX2 5e-4, the values at the inlet of an exchange column once the feed
// has displaced the sodium.  The relation's slopes there agree with central
// differences to 1e-7 in every formulation (with respect to the logarithms in
// the logarithmic one).  A forward difference with the step x 1 % + 1e-12
// (the former rule of the plain and full formulations, shown beside it) moves
// Na+ by half its value and NaX by 78 times its own: its slopes are off by
// 45 % (Na+) and by a factor of 39 (NaX), and the node's Newton iteration
// crept (50 iterations without convergence, 2 with the slopes).
TEST(ReactionDerivatives, ExchangeSlopesWhereTheCationLeavesTheSite) {
  for (const int form : {0, 1, 2}) {
    const bool log = form == 2;
    Relations f;
    f.m.batch.ISOLVR = form;
    f.CW(f.A) = 1e-3;
    f.CW(f.B) = 2e-12;
    f.CW(f.NaX) = 1.3e-14;
    f.CW(f.CaX2) = 5e-4;
    f.logs();
    const Snapshot before(f);
    log ? DERDEQ_LOG(f.m, f.n) : DERDEQ(f.m, f.n);
    EXPECT_TRUE(Snapshot(f) == before);
    const auto& c = f.m.state.chem;
    const double F0 = RIES(f.m, f.n, 1, f.CaX2);
    reaction::relation_positions(f.m, f.n, 2, f.CaX2, [&](int k, int j) {
      const double want = relation_slope(f, 2, j, log);
      EXPECT_NEAR(c.DEQS(k, 2), want, 1e-7 * std::fabs(want)) << form << " " << k;
      if (log) return;
      // the former forward difference
      const double x = f.CW(j), xp = x * (1.0 + static_cast<double>(0.01f)) + 1e-12;
      f.CW(j) = xp;
      const double old = (RIES(f.m, f.n, 1, f.CaX2) - F0) / (xp - x);
      f.CW(j) = x;
      if (j == f.B) {
        EXPECT_GT(std::fabs(old - want), 0.4 * std::fabs(want)) << form;
      }
      if (j == f.NaX) {
        EXPECT_GT(std::fabs(old - want), 30.0 * std::fabs(want)) << form;
      }
    });
  }
}

}  // namespace
}  // namespace qwm::testing::test_reaction_derivatives
