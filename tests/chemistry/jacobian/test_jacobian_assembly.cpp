// The assembled Jacobian of the concentration, logarithmic and full
// formulations against central differences of the residual vector, network by
// network; rows and columns of
// species held fixed are identity rows and empty columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "chemistry/jacobian/jacobian.hpp"
#include "chemistry/rate_laws/rate_laws.hpp"
#include "chemistry/jacobian/derivative_links.hpp"
#include "chemistry/reaction_newton.hpp"

namespace qwm::testing {
namespace {

// User linear law P1 a1 - a2 on two species that are no mass-action species.
void linear_user_law(ReactionFixture& f) {
  auto& c = f.m.state.chem;
  for (int u = 1; u <= f.m.chem_counts.user_law_species; ++u) {
    c.NSPUS1(u) = c.NSPUS(u) - 1;
    for (int l = 1; l <= c.NSPUS1(u); ++l) c.MGSUS1(l, u) = c.MGSUS(l, u);
  }
  f.m.chemistry_services.USERMA = [](Model&, const MassActionCall& c) {
    c.R = c.PARUS(1, c.p) * c.CW(c.MGSUS(1, c.p)) - c.CW(c.MGSUS(2, c.p));
  };
  f.m.chemistry_services.USERMA_LOG = [](Model&, const MassActionCall& c) {
    c.R = c.PARUS(1, c.p) * std::pow(10.0, c.CW(c.MGSUS(1, c.p))) -
          std::pow(10.0, c.CW(c.MGSUS(2, c.p)));
  };
}

struct Case {
  std::string name;
  std::function<void(ReactionFixture&)> build;
  // entries where the assembly departs from the exact derivative by design
  std::function<void(const ReactionFixture&, int, Eigen::MatrixXd&)> adjust = nullptr;
};

// Water, the hydrogen ion (coefficient 0.8), a complex Y = K A B / H chained
// into three component rows, and a mineral of A and B present.
void carbonate_like(ReactionFixture& f) {
  const int H = f.species(1, 2e-3), A = f.species(1, 0.3), B = f.species(1, 0.45);
  const int Y = f.species(1, 0.0), M = f.species(4, 1.5);
  f.component(1, {{1, 1.0}});
  f.component(H, {{H, 1.0}, {Y, -1.0}});
  f.component(A, {{A, 1.0}, {Y, 1.0}, {M, 1.0}});
  f.component(B, {{B, 2.0}, {Y, 1.0}, {M, 1.0}});
  f.mass_action(Y, 0.5, {{H, -1.0}, {A, 1.0}, {B, 1.0}});
  f.mineral(M, 2.0, {{A, 1.0}, {B, 1.0}});
  f.finish();
  f.m.chem_counts.LNH = H;
  f.GAMA(H) = 0.8;
  recompute_mass_action(f);
}

// A kinetic variable of the algebraic form (transport type 3) over its own
// species, the complex and the mineral, in a network with water as a
// component: every term of the row, the water column included.
void kinetic_algebraic(ReactionFixture& f) {
  const int A = f.species(1, 0.3), B = f.species(1, 0.45), K = f.species(1, 0.25);
  const int Y = f.species(1, 0.0), M = f.species(4, 1.5);
  f.component(1, {{1, 1.0}});
  f.component(A, {{A, 1.0}, {Y, 1.0}, {M, 1.0}});
  f.component(B, {{B, 1.0}, {Y, 2.0}});
  f.kinetic(K, {{K, 1.0}, {Y, 0.5}, {M, 2.0}, {A, -1.0}}, {}, 3);
  f.mass_action(Y, 0.5, {{A, 1.0}, {B, 2.0}, {K, 1.0}});
  f.mineral(M, 2.0, {{A, 1.0}, {B, 1.0}});
  f.finish();
  f.CW(1) = 0.9;  // aqueous unit factor 0.9: the water column matters
  recompute_mass_action(f);
}

// Two kinetic variables of the rate form, with storage rates and their own
// reciprocal time steps: transport type 0 (change form, every coefficient
// scaled by the storage factor) and type 1 with IALT 1 (only the mineral's
// coefficient scaled).
void kinetic_rate_forms(ReactionFixture& f) {
  const int A = f.species(1, 0.3), B = f.species(1, 0.45), K1 = f.species(1, 0.25);
  const int K2 = f.species(1, 0.6), Y = f.species(1, 0.0), M = f.species(4, 1.5);
  f.component(1, {{1, 1.0}});
  f.component(A, {{A, 1.0}, {Y, 1.0}, {M, 1.0}});
  f.component(B, {{B, 1.0}, {Y, 2.0}});
  f.kinetic(K1, {{K1, 1.0}, {Y, 0.5}, {A, -1.0}}, {}, 0);
  f.kinetic(K2, {{K2, 2.0}, {M, 3.0}, {B, 1.0}}, {}, 1);
  f.mass_action(Y, 0.5, {{A, 1.0}, {B, 2.0}, {K1, 1.0}});
  f.mineral(M, 2.0, {{A, 1.0}, {B, 1.0}});
  f.finish();
  f.CW(1) = 0.9;
  for (int s = 2; s <= f.m.chem_counts.NOSP; ++s) f.CP(s) = 0.8 * f.CW(s);
  f.DTI(1, 4) = 4.0;
  f.DTI(1, 5) = 0.25;
  f.n.p = 0.3;
  f.n.q = 0.2;
  f.m.opt.IALT = 1;
  recompute_mass_action(f);
}

// Exchange of CaX2 on the site {NaX, CaX2} and a user law of Ca and Na; the
// exchanger species NaX is a component of its own.
void exchange_and_user(ReactionFixture& f) {
  const int Na = f.species(1, 0.2), Ca = f.species(1, 0.05), NaX = f.species(601, 0.9);
  const int CaX2 = f.species(601, 0.3), U = f.species(1, 0.7);
  f.component(1, {{1, 1.0}});
  f.component(Na, {{Na, 1.0}, {NaX, 1.0}, {U, 0.5}});
  f.component(Ca, {{Ca, 1.0}, {CaX2, 1.0}});
  f.component(NaX, {{NaX, 1.0}, {CaX2, 2.0}});
  f.exchange(CaX2, 0.4, {{Ca, 1.0}, {NaX, 2.0}, {Na, -2.0}});
  f.site({NaX, CaX2});
  f.user(U, -4, {Ca, Na}, 1.7);
  f.finish();
  linear_user_law(f);
}

// An exchange species P of type 600 (not an exchanger species, yet a member
// of the site of its law's exchanger X): the derivative list names it as a
// site member and again as the relation's own entry, both the whole
// derivative; its column takes it once.
void exchange_on_own_site(ReactionFixture& f) {
  const int A = f.species(1, 0.4), X = f.species(601, 0.9), P = f.species(600, 0.3);
  f.component(1, {{1, 1.0}});
  f.component(A, {{A, 1.0}, {P, 1.0}});
  f.component(X, {{X, 1.0}, {P, 0.5}});
  f.exchange(P, 0.8, {{A, 1.0}, {X, 1.0}});
  f.site({X, P});
  f.finish();
}

// The same on a site of seven members, the longest derivative list allowed
// (nine entries): P appears at positions 8 and 9 and takes its derivative once.
void exchange_on_long_site(ReactionFixture& f) {
  const int A = f.species(1, 0.4), X = f.species(601, 0.9);
  std::vector<int> members = {X};
  for (int k = 0; k < 5; ++k) members.push_back(f.species(601, 0.1 + 0.05 * k));
  const int P = f.species(600, 0.3);
  members.push_back(P);
  f.component(1, {{1, 1.0}});
  f.component(A, {{A, 1.0}, {P, 1.0}});
  f.component(X, {{X, 1.0}, {P, 0.5}});
  for (std::size_t k = 1; k + 1 < members.size(); ++k) f.component(members[k], {{members[k], 1.0}});
  f.exchange(P, 0.8, {{A, 1.0}, {X, 1.0}});
  f.site(members);
  f.finish();
}

// The carbonate network with B held fixed (status 1): its row is an identity
// row; the complex still chains into B's column in the other rows.
void held_component(ReactionFixture& f) {
  carbonate_like(f);
  f.ISCN(4, 3) = 1;
}

std::vector<int> held_rows(const ReactionFixture& f, int form) {
  std::vector<int> h;
  const std::vector<int> u = unknowns(f, form);
  for (std::size_t j = 0; j < u.size(); ++j)
    if (f.ISCN(u[j], 3) == 1 || f.ISCN(u[j], 3) == 3) h.push_back(static_cast<int>(j));
  return h;
}

TEST(JacobianAssembly, AgreesWithCentralDifferences) {
  const std::vector<Case> cases = {
      {"carbonate-like", carbonate_like},
      {"kinetic variable, algebraic form", kinetic_algebraic},
      {"kinetic variables, rate forms", kinetic_rate_forms},
      {"exchange and user law", exchange_and_user},
      {"exchange species of type 600 on its site", exchange_on_own_site},
      {"the same on a site of seven members", exchange_on_long_site},
      {"held component species", held_component,
       // mineral (and full: mass-action) rows skip held law species
       [](const ReactionFixture&, int form, Eigen::MatrixXd& J) {
         J(4, 3) = 0.0;
         if (form == 1) J(5, 3) = 0.0;
       }}};
  for (int form : {0, 2, 1}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(k.name + (form == 2   ? ", logarithms"
                             : form == 1 ? ", full"
                                         : ", concentrations"));
      ReactionFixture f;
      k.build(f);
      connect(f);
      Eigen::MatrixXd expected = cd_jacobian(f, form);
      for (int h : held_rows(f, form)) {
        expected.row(h).setZero();
        expected(h, h) = 1.0;
      }
      if (k.adjust) k.adjust(f, form, expected);
      residual(f, form);
      f.m.state.chem.ZM.fill(-7.0);  // stale entries must be cleared
      if (form == 0)
        JACOB(f.m, f.n);
      else if (form == 2)
        JACOB_LOG(f.m, f.n);
      else
        JACOB_FUL(f.m, f.n);
      const int N = f.rows(form);
      const auto& ZM = f.m.state.chem.ZM;
      // exchange and user-law derivatives are forward differences of 1 %
      const int first_relation = f.m.chem_counts.NOCM + f.m.chem_counts.NOKIV + 1;
      const int last_relation =
          first_relation + f.m.chem_counts.exchange_species + f.m.chem_counts.user_law_species - 1;
      for (int r = 1; r <= N; ++r)
        for (int c = 1; c <= N; ++c) {
          const double e = expected(r - 1, c - 1);
          const double tol = r >= first_relation && r <= last_relation ? 2e-2 : 1e-6;
          EXPECT_NEAR(ZM(r, c), e, tol * std::max(1.0, std::fabs(e)))
              << "row " << r << " column " << c;
        }
      for (int r = 1; r <= static_cast<int>(ZM.extent(1)); ++r)
        for (int c = N + 1; c <= static_cast<int>(ZM.extent(2)); ++c) ASSERT_EQ(ZM(r, c), 0.0);
    }
  }
}

// The logarithmic assembly against the concentration one at the same state,
// network by network: component and kinetic-variable rows are the plain rows
// with each column scaled by C ln10 of its species; exchange and user
// mass-action rows, given the same relation derivatives DEQS, are the plain
// rows; a mineral row holds minus its law's exponents whatever its constant.
TEST(JacobianAssembly, LogarithmicRowsFollowTheConcentrationRows) {
  const std::vector<std::pair<std::string, std::function<void(ReactionFixture&)>>> cases = {
      {"carbonate-like", carbonate_like},
      {"kinetic variable, algebraic form", kinetic_algebraic},
      {"kinetic variables, rate forms", kinetic_rate_forms},
      {"exchange and user law", exchange_and_user},
      {"exchange species of type 600 on its site", exchange_on_own_site},
      {"held component species", held_component}};
  for (const auto& [name, build] : cases) {
    SCOPED_TRACE(name);
    ReactionFixture f;
    build(f);
    connect(f);
    auto& c = f.m.state.chem;
    const auto& counts = f.m.chem_counts;
    residual(f, 0);
    JACOB(f.m, f.n);
    const RArr2 plain = c.ZM;
    const RArr2 deqs = c.DEQS;
    // the mineral constants must not show in their logarithmic rows
    for (int i = 1; i <= counts.mineral_species; ++i)
      c.EKMQR(counts.equilibrium_species + counts.exchange_species + i) *= 1.0e3;
    residual(f, 2);
    JACOB_LOG(f.m, f.n);  // with its own derivative kernels
    const RArr2 logs = c.ZM;
    f.m.chemistry_services.DERDEQ_LOG = [&deqs](Model& m, ReactionNode&) {
      m.state.chem.DEQS = deqs;
    };
    JACOB_LOG(f.m, f.n);  // with the concentration form's DEQS
    const std::vector<int> u = unknowns(f, 2);
    const int N = static_cast<int>(u.size());
    const auto held = [&](int s) { return f.ISCN(s, 3) == 1 || f.ISCN(s, 3) == 3; };
    for (int r = 1; r <= N; ++r) {
      if (held(u[static_cast<std::size_t>(r - 1)])) continue;
      std::vector<double> expect(static_cast<std::size_t>(N), 0.0);
      if (r <= counts.NOCM + counts.NOKIV) {
        for (int col = 1; col <= N; ++col)
          expect[static_cast<std::size_t>(col - 1)] =
              plain(r, col) * (f.CW(u[static_cast<std::size_t>(col - 1)]) * std::log(10.0));
      } else if (r <=
                 counts.NOCM + counts.NOKIV + counts.exchange_species + counts.user_law_species) {
        for (int col = 1; col <= N; ++col)
          expect[static_cast<std::size_t>(col - 1)] = plain(r, col);
      } else {
        const int m =
            r - (counts.NOCM + counts.NOKIV + counts.exchange_species + counts.user_law_species);
        const int law = counts.equilibrium_species + counts.exchange_species + m;
        for (int l = 1; l <= c.NSPQR(law); ++l)
          for (int col = 1; col <= N; ++col)
            if (u[static_cast<std::size_t>(col - 1)] == c.MGSQR(l, law) && !held(c.MGSQR(l, law)))
              expect[static_cast<std::size_t>(col - 1)] -= c.STCQR(l, law);
      }
      double scale = 0.0;
      for (double e : expect) scale = std::max(scale, std::fabs(e));
      const bool relation =
          r > counts.NOCM + counts.NOKIV &&
          r <= counts.NOCM + counts.NOKIV + counts.exchange_species + counts.user_law_species;
      for (int col = 1; col <= N; ++col)
        EXPECT_NEAR(relation ? c.ZM(r, col) : logs(r, col),
                    expect[static_cast<std::size_t>(col - 1)], 1e-13 * std::max(scale, 1e-300))
            << "row " << r << " column " << col;
    }
  }
}

// Form of a kinetic-variable row by species status, transport type, IALT and
// boundary code (the residual's choice), read from the entry at the row's own
// column (reciprocal time step 4, storage factor 1.25): identity 1, algebraic
// -1, rate form 4 with storage on every species (type 0) or 5 without
// (aqueous species, types 1 and 2).  Only the rate form takes the terms of
// its reaction A -> K (rate 0.5 A, weight 1): -0.5 at the column of A.
TEST(JacobianAssembly, KineticVariableRowForm) {
  struct Row {
    int status, indtc, ialt, ib;
    double own;
  };
  // IALT other than 0 and 1 (2; -1 never reaches a run, the reader turns it
  // into 0) takes the rate form like the residual
  const Row rows[] = {{1, 0, 1, 0, 1.0},  {0, 0, 0, 1, 5.0},  {0, 3, 1, 0, -1.0},
                      {0, 1, 1, 0, 4.0},  {0, 2, 1, 1, -1.0}, {0, 1, 0, 0, -1.0},
                      {0, 2, -1, 0, 4.0}, {0, 1, 2, 0, 4.0}};
  for (const Row& c : rows) {
    SCOPED_TRACE(::testing::Message() << "status " << c.status << " type " << c.indtc << " IALT "
                                      << c.ialt << " IB " << c.ib);
    ReactionFixture f;
    const int A = f.species(1, 0.3), K = f.species(1, 0.2, c.status);
    f.component(1, {{1, 1.0}});
    f.component(A, {{A, 1.0}});
    f.kinetic(K, {{K, 1.0}}, {{1, 1.0}}, c.indtc);
    f.reaction(1, 0.5, 0.0, {{A, 1.0}}, {{K, 1.0}});
    f.finish();
    connect(f);
    f.m.opt.IALT = c.ialt;
    f.n.IB = c.ib;
    f.DTI(1, 3) = 4.0;
    f.n.p = 0.6;
    f.n.q = 0.4;
    RKRXNS(f.m, f.n);
    JACOB(f.m, f.n);
    const bool rate = c.own > 1.0;
    EXPECT_EQ(f.m.state.chem.ZM(3, 3), c.own);
    EXPECT_EQ(f.m.state.chem.ZM(3, 2), rate ? -0.5 : 0.0);
  }
}

}  // namespace
}  // namespace qwm::testing

namespace qwm::testing {
namespace {

// One network with every row kind: free water (unit constant 0.001), H+
// (activity coefficient 0.9), a held electron, components A and B, the
// mass-action species Y = K A B^2, a site {X1, X2} with the exchange species
// X2 and the off-site exchange species Z, a user mass-action species U of
// code -5 over (Y, U), an absent mineral M1 before the present M2, an
// adsorbent (o-plane Po, b-plane Pb) with the surface complex SOH2, and a
// kinetic variable K with an elementary reaction (a mass-action reactant, an
// exchange product), a kinetic ion exchange (a further site member) and a
// user rate law over (A, Y) (B, in Y's law, unlisted).
enum KvKind { kAlgebraic, kRate, kChange };
struct Table {
  int W = 1, H, E, A, B, Y, X1, X2, Z, U, M1, M2, Po, Pb, SOH, SOH2, K;
};

Table every_row_kind(ReactionFixture& f, int model, KvKind kind, bool held) {
  Table t;
  t.H = f.species(1, 0.4);
  t.E = f.species(1, 1.0, 1);
  t.A = f.species(1, 0.8);
  t.B = f.species(1, 0.6);
  t.Y = f.species(1, 0.0);
  t.X1 = f.species(601, 1.1);
  t.X2 = f.species(601, 0.45);
  t.Z = f.species(1, 0.35);
  t.U = f.species(1, 0.5);
  t.M1 = f.species(4, 0.0);
  t.M2 = f.species(4, 1.5);
  t.Po = f.species(701, 0.8);
  t.Pb = f.species(801, 1.3);
  t.SOH = f.species(501, 0.9);
  t.SOH2 = f.species(501, 0.0);
  t.K = f.species(1, 0.7);
  f.component(t.W, {{t.W, 1.0}});
  f.component(t.H, {{t.H, 1.0}, {t.E, 1.0}, {t.SOH2, 1.0}, {t.M1, -1.0}});
  f.component(t.E, {{t.E, 1.0}});
  f.component(t.A, {{t.A, 1.0}, {t.Y, 1.0}, {t.X2, 1.0}, {t.Z, 0.5}, {t.M1, 2.0}, {t.M2, 1.0}});
  f.component(t.B, {{t.B, 1.0}, {t.Y, 2.0}, {t.X2, -1.0}, {t.M2, 1.0}, {t.U, 0.3}});
  f.component(t.X1, {{t.X1, 1.0}, {t.X2, 2.0}, {t.Z, 1.0}});
  f.component(t.Po, {{t.SOH2, 1.0}, {t.SOH, -0.3}});
  f.component(t.Pb, {{t.SOH, 0.2}, {t.Y, -0.05}});
  f.component(t.SOH, {{t.SOH, 1.0}, {t.SOH2, 1.0}});
  const int indtc = kind == kAlgebraic ? 3 : kind == kRate ? 1 : 0;
  f.kinetic(t.K, {{t.K, 1.0}, {t.Y, 0.5}, {t.M2, 2.0}, {t.A, -1.0}, {t.X2, 0.3}, {t.H, 0.2}},
            {{1, 1.0}, {2, -0.5}, {3, 2.0}}, indtc);
  f.mass_action(t.Y, 0.7, {{t.A, 1.0}, {t.B, 2.0}});
  f.mass_action(t.SOH2, 3.0, {{t.SOH, 1.0}, {t.H, 1.0}, {t.Po, -1.0}});
  f.exchange(t.X2, 0.9, {{t.A, 1.0}, {t.X1, 2.0}, {t.B, -1.0}});
  f.exchange(t.Z, 1.3, {{t.X1, 1.0}, {t.A, 0.5}});
  f.site({t.X1, t.X2});
  f.user(t.U, -5, {t.Y, t.U}, 0.8, 0.5);
  f.mineral(t.M1, 0.5, {{t.A, 2.0}, {t.H, -1.0}});
  f.mineral(t.M2, 1.2, {{t.A, 1.0}, {t.B, 1.0}});
  f.reaction(1, 0.3, 0.2, {{t.A, 1.0}, {t.Y, 1.0}}, {{t.K, 1.0}, {t.Z, 1.0}});
  f.reaction(3, 0.4, 0.1, {{t.X1, 1.0}, {t.A, 1.0}}, {{t.K, 1.0}});
  f.reaction(19, 0.0, 0.0, {}, {}, {t.A, t.Y});
  f.adsorbent(t.Po, t.Pb, 1.2, 0.2, 1.0e3);
  f.model = model;
  f.finish();
  auto& c = f.m.state.chem;
  auto& counts = f.m.chem_counts;
  counts.LNH = t.H;
  counts.LNE = t.E;
  counts.CUNIT = 0.001;
  c.WTMOL(t.W) = 800.0;
  f.CW(t.W) = 1.5;
  f.GAMA(t.H) = 0.9;
  c.PARLAW(1, 3) = 0.25;
  c.PARLAW(2, 3) = 1.0;
  c.PARLAW(3, 3) = 0.5;
  // M1 absent: the present M2 takes the first mineral row
  c.INDPS(1) = 0;
  c.JEQN(t.M2) = c.JEQN(t.M1);
  c.JEQNF(t.M2) = c.JEQNF(t.M1);
  c.JEQN(t.M1) = c.JEQNF(t.M1) = 0;
  f.n.I = 0.1;
  f.m.opt.IALT = 1;
  f.n.IB = 0;
  f.n.p = 0.3;
  f.n.q = 0.2;
  f.DTI(1, counts.NOCM + 1) = 2.5;
  for (int s = 1; s <= counts.NOSP; ++s) f.CP(s) = 0.8 * f.CW(s);
  if (held)  // one species of each block
    for (int s : {t.B, t.K, t.X2, t.U, t.M2, t.SOH2}) f.ISCN(s, 3) = 3;
  recompute_mass_action(f);
  for (int s = 1; s <= counts.NOSP; ++s) f.CP(s) = 0.8 * f.CW(s);
  register_rate_law_services(f.m.chemistry_services);
  return t;
}

// Rows and columns of the table's Jacobians against central differences of
// the residual: held rows identity rows, held columns skipped (their update
// is 0); 1e-6 of the row's largest entry, and 3e-2 of the entry on top in the
// rows whose kernels are forward differences (exchange, user mass action,
// rate and change forms of the kinetic variable).
TEST(JacobianAssembly, EveryRowKindInEveryFormulation) {
  for (int form : {0, 2, 1})
    for (int model : {0, 1, 2})
      for (KvKind kind : {kAlgebraic, kRate, kChange})
        for (bool held : {false, true}) {
          SCOPED_TRACE(::testing::Message()
                       << "form " << form << " model " << model << " kinetic form " << kind
                       << (held ? " held" : " free"));
          ReactionFixture f;
          every_row_kind(f, model, kind, held);
          connect(f);
          const auto& counts = f.m.chem_counts;
          Eigen::MatrixXd expected = cd_jacobian(f, form);
          const std::vector<int> u = unknowns(f, form);
          residual(f, form);
          f.m.state.chem.ZM.fill(-7.0);
          if (form == 0)
            JACOB(f.m, f.n);
          else if (form == 2)
            JACOB_LOG(f.m, f.n);
          else
            JACOB_FUL(f.m, f.n);
          const auto& ZM = f.m.state.chem.ZM;
          const int N = f.rows(form);
          ASSERT_EQ(static_cast<int>(u.size()), N);
          auto held_species = [&](int j) { return f.ISCN(u[static_cast<std::size_t>(j)], 3) != 0; };
          const int fd_first = counts.NOCM + counts.NOKIV + 1,
                    fd_last = counts.NOCM + counts.NOKIV + f.NX() + f.NS();
          for (int r = 1; r <= N; ++r) {
            const bool held_row = held_species(r - 1);
            const bool fd_row =
                (r >= fd_first && r <= fd_last) || (r == counts.NOCM + 1 && kind != kAlgebraic);
            double big = 0.0;
            for (int col = 1; col <= N; ++col)
              if (!held_species(col - 1)) big = std::max(big, std::fabs(expected(r - 1, col - 1)));
            const double tol = 1e-6 * std::max(big, 1e-12);
            for (int col = 1; col <= N; ++col) {
              if (held_row) {
                EXPECT_EQ(ZM(r, col), r == col ? 1.0 : 0.0) << "row " << r << " column " << col;
                continue;
              }
              if (held_species(col - 1)) continue;
              const double e = expected(r - 1, col - 1);
              EXPECT_NEAR(ZM(r, col), e, tol + (fd_row ? 3e-2 * std::fabs(e) : 0.0))
                  << "row " << r << " column " << col;
            }
          }
          for (int r = 1; r <= static_cast<int>(ZM.extent(1)); ++r)
            for (int col = 1; col <= static_cast<int>(ZM.extent(2)); ++col) {
              if (r > N || col > N) {
                ASSERT_EQ(ZM(r, col), 0.0) << r << " " << col;
              }
            }
        }
}

}  // namespace
}  // namespace qwm::testing

namespace qwm::testing {
namespace {

// The water and air columns of the component and kinetic-variable rows:
// free water (value 1.2, molecular weight 900, unit constant 0.001: aqueous
// factor 1.08), the air species Air (a gas component of its own), a gas
// mass-action species Yg = K A Air, an aqueous complex Y = K A^2 and a gas
// kinetic-variable species G with the elementary reaction A -> G.  Every
// aqueous term carries the water value (its column the sum W times
// WTMOL CUNIT), every gas term the air value (its column the sum G); both
// against central differences in each formulation and kinetic form.
TEST(JacobianAssembly, WaterAndAirColumnsAgreeWithCentralDifferences) {
  for (int form : {0, 2, 1})
    for (int indtc : {3, 1, 0}) {
      SCOPED_TRACE(::testing::Message() << "form " << form << " transport type " << indtc);
      ReactionFixture f;
      const int W = 1, A = f.species(1, 0.6), Air = f.species(3, 0.7), G = f.species(3, 0.4);
      const int Yg = f.species(3, 0.0), Y = f.species(1, 0.0);
      f.component(W, {{W, 1.0}});
      f.component(A, {{A, 1.0}, {Y, 2.0}, {Yg, 1.0}, {G, 0.5}});
      f.component(Air, {{Air, 1.0}, {Yg, 1.0}});
      f.kinetic(G, {{G, 1.0}, {Yg, 0.5}, {A, -1.0}, {Y, 0.3}}, {{1, 1.0}}, indtc);
      f.mass_action(Yg, 0.8, {{A, 1.0}, {Air, 1.0}});
      f.mass_action(Y, 1.5, {{A, 2.0}});
      f.reaction(1, 0.3, 0.2, {{A, 1.0}}, {{G, 1.0}});
      f.finish();
      auto& counts = f.m.chem_counts;
      counts.air_species = Air;
      counts.CUNIT = 0.001;
      f.m.state.chem.WTMOL(W) = 900.0;
      f.CW(W) = 1.2;
      f.m.opt.IALT = 1;
      f.n.IB = 0;
      f.n.p = 0.3;
      f.n.q = 0.2;
      f.DTI(1, counts.NOCM + 1) = 2.5;
      recompute_mass_action(f);
      for (int s = 1; s <= counts.NOSP; ++s) f.CP(s) = 0.8 * f.CW(s);
      f.logs();
      connect(f);
      const Eigen::MatrixXd expected = cd_jacobian(f, form);
      residual(f, form);
      if (form == 0)
        JACOB(f.m, f.n);
      else if (form == 2)
        JACOB_LOG(f.m, f.n);
      else
        JACOB_FUL(f.m, f.n);
      const auto& ZM = f.m.state.chem.ZM;
      const int N = f.rows(form);
      ASSERT_EQ(expected.cols(), N);
      const IArr1& J = form == 1 ? f.m.state.chem.JEQNF : f.m.state.chem.JEQN;
      for (int r = 1; r <= N; ++r) {
        const double big = expected.row(r - 1).cwiseAbs().maxCoeff();
        for (int col = 1; col <= N; ++col)
          EXPECT_NEAR(ZM(r, col), expected(r - 1, col - 1), 1e-6 * big)
              << "row " << r << " column " << col;
      }
      // the columns are reached: A's row and the kinetic row take both sums
      for (int r : {J(A), J(G)}) {
        EXPECT_NE(ZM(r, J(W)), 0.0) << r;
        EXPECT_NE(ZM(r, J(Air)), 0.0) << r;
      }
    }
}

}  // namespace
}  // namespace qwm::testing

namespace qwm::testing {
namespace {

// A smaller system after a larger one (the mineral of the carbonate-like
// network dissolved between two iterations, after the solve had overwritten
// the larger block) leaves, over the whole extent of ZM, exactly the matrix
// of a fresh assembly of the smaller system.
TEST(JacobianAssembly, SmallerSystemAfterALargerOneLeavesNoStaleEntries) {
  auto assemble = [](ReactionFixture& f, int form) {
    residual(f, form);
    if (form == 0)
      JACOB(f.m, f.n);
    else if (form == 2)
      JACOB_LOG(f.m, f.n);
    else
      JACOB_FUL(f.m, f.n);
  };
  auto dissolve = [](ReactionFixture& f) {
    auto& c = f.m.state.chem;
    const int M = c.ISEQMI(1);
    c.INDPS(1) = 0;
    c.JEQN(M) = c.JEQNF(M) = 0;
  };
  for (int form : {0, 2, 1}) {
    SCOPED_TRACE(form == 2 ? "logarithms" : form == 1 ? "full" : "concentrations");
    ReactionFixture a, b;
    carbonate_like(a);
    carbonate_like(b);
    connect(a);
    connect(b);
    assemble(a, form);
    const int large = a.rows(form);
    auto& ZM = a.m.state.chem.ZM;
    for (int j = 1; j <= large; ++j)
      for (int i = 1; i <= large; ++i) ZM(i, j) = -7.0;  // as the solve leaves it
    dissolve(a);
    dissolve(b);
    ASSERT_EQ(a.rows(form), large - 1);
    assemble(a, form);
    assemble(b, form);
    const auto& fresh = b.m.state.chem.ZM;
    ASSERT_EQ(ZM.extent(1), fresh.extent(1));
    for (int j = 1; j <= static_cast<int>(ZM.extent(2)); ++j)
      for (int i = 1; i <= static_cast<int>(ZM.extent(1)); ++i)
        ASSERT_EQ(ZM(i, j), fresh(i, j)) << i << " " << j;
  }
}

}  // namespace
}  // namespace qwm::testing

namespace qwm::testing {
namespace {

// The assembly keeps where each species' derivative lands from one call to
// the next and forms it again only when the tables it rests on change (so do
// the component-sum terms of the residual and Jacobian rows).  A
// model assembled once, then changed, must assemble what a fresh model with
// the same change assembles, bit for bit: each change below leaves a kept
// target list wrong (a column of the old numbering, a law species no longer
// in the law, the other formulation's columns, a held species still filled).
TEST(JacobianAssembly, KeptColumnTargetsFollowEveryTableTheyRestOn) {
  const int H = 2, A = 3, B = 4, Y = 5;
  struct Change {
    const char* name;
    int first_form, form;
    std::function<void(ReactionFixture&)> apply;
    std::function<void(ReactionFixture&)> before = [](ReactionFixture&) {};
  };
  // the mineral's unknowns while present (the same in both fixtures)
  int jm = 0, jmf = 0;
  const std::vector<Change> changes = {
      {"unknowns renumbered", 0, 0,
       [&](ReactionFixture& f) {
         auto& c = f.m.state.chem;
         std::swap(c.JEQN(A), c.JEQN(B));
         std::swap(c.JEQNF(A), c.JEQNF(B));
       }},
      {"complex law rewritten", 0, 0,
       [&](ReactionFixture& f) {
         auto& c = f.m.state.chem;
         c.NSPQR(1) = 2;
         c.MGSQR(1, 1) = A;
         c.STCQR(1, 1) = 2.0;
         c.MGSQR(2, 1) = H;
         c.STCQR(2, 1) = 1.0;
       }},
      {"mineral precipitated", 2, 2,
       [&](ReactionFixture& f) {
         auto& c = f.m.state.chem;
         const int M = c.ISEQMI(1);
         c.INDPS(1) = 1;
         c.JEQN(M) = jm;
         c.JEQNF(M) = jmf;
       },
       [&](ReactionFixture& f) {
         auto& c = f.m.state.chem;
         const int M = c.ISEQMI(1);
         jm = c.JEQN(M);
         jmf = c.JEQNF(M);
         c.INDPS(1) = 0;
         c.JEQN(M) = c.JEQNF(M) = 0;
       }},
      {"component held", 0, 0, [&](ReactionFixture& f) { f.ISCN(B, 3) = 1; }},
      // the kept component-sum terms (residual and Jacobian rows)
      {"component sum rewritten", 0, 0,
       [&](ReactionFixture& f) {
         auto& c = f.m.state.chem;
         c.MGSCM(2, 4) = H;  // B's total: the hydrogen ion in place of the complex
         c.SPCCM(2, 4) = 0.5;
       }},
      {"species made a gas", 0, 0, [&](ReactionFixture& f) { f.ISCN(A, 1) = 3; }},
      {"complex held", 0, 0, [&](ReactionFixture& f) { f.ISCN(Y, 3) = 1; }},
      {"complex held, all species", 1, 1, [&](ReactionFixture& f) { f.ISCN(Y, 3) = 1; }},
      {"concentrations then all species", 0, 1, [](ReactionFixture&) {}},
      {"all species then concentrations", 1, 0, [](ReactionFixture&) {}},
  };
  auto assemble = [](ReactionFixture& f, int form) {
    residual(f, form);
    if (form == 0)
      JACOB(f.m, f.n);
    else if (form == 2)
      JACOB_LOG(f.m, f.n);
    else
      JACOB_FUL(f.m, f.n);
  };
  for (const Change& ch : changes) {
    SCOPED_TRACE(ch.name);
    ReactionFixture kept, fresh;
    carbonate_like(kept);
    carbonate_like(fresh);
    connect(kept);
    connect(fresh);
    ch.before(kept);
    ch.before(fresh);
    assemble(kept, ch.first_form);
    ch.apply(kept);
    ch.apply(fresh);
    assemble(kept, ch.form);
    assemble(fresh, ch.form);
    const auto& a = kept.m.state.chem.ZM;
    const auto& b = fresh.m.state.chem.ZM;
    ASSERT_EQ(a.extent(1), b.extent(1));
    ASSERT_EQ(a.extent(2), b.extent(2));
    int nonzero = 0, differ = 0, first_row = 0, first_col = 0;
    for (int j = 1; j <= static_cast<int>(a.extent(2)); ++j)
      for (int i = 1; i <= static_cast<int>(a.extent(1)); ++i) {
        if (std::memcmp(&a(i, j), &b(i, j), sizeof(double)) != 0 && differ++ == 0) {
          first_row = i;
          first_col = j;
        }
        nonzero += b(i, j) != 0.0;
      }
    EXPECT_EQ(differ, 0) << "first at row " << first_row << " column " << first_col;
    EXPECT_GT(nonzero, 0);
    const auto& ra = kept.m.state.chem.RE;
    const auto& rb = fresh.m.state.chem.RE;
    ASSERT_EQ(ra.extent(1), rb.extent(1));
    EXPECT_EQ(std::memcmp(ra.data(), rb.data(),
                          sizeof(double) * static_cast<std::size_t>(ra.extent(1))),
              0)
        << "residual";
  }
}

}  // namespace
}  // namespace qwm::testing
