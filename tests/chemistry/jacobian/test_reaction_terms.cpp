// Placement of the rate-derivative entries of one kinetic reaction in a
// kinetic-variable row (which DRXN entry lands at which column), the
// mass-action rows of the full formulation near zero concentrations, and the
// relation between the full and the concentration formulations.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <algorithm>
#include <limits>
#include <vector>

#include "chemistry/jacobian/jacobian.hpp"
#include "chemistry/jacobian/rows.hpp"
#include "chemistry/jacobian/derivative_links.hpp"
#include "chemistry/reaction_newton.hpp"
#include "core/stop.hpp"

namespace qwm::testing {
namespace {

using jacobian::Rows;

// DRXN column k := 1, 2, 3, ... (distinct entries, so a misplaced one shows).
void number_entries(ReactionFixture& f, int k) {
  auto& c = f.m.state.chem;
  for (int e = 1; e <= static_cast<int>(c.DRXN.extent(1)); ++e) c.DRXN(e, k) = e;
}

// Kinetic ion exchange on a site of four members whose second is a
// reactant: the other members take entries NR + NP + 1, 2, 3 in site order;
// a held reactant keeps its entry and adds nothing; a mass-action member is
// chained through its law.
TEST(KineticReactionTerms, ExchangeEntriesAndSiteMembers) {
  for (int form : {0, 1}) {
    ReactionFixture f;
    const int A = f.species(1, 0.5), Hd = f.species(1, 0.4, 3), K = f.species(1, 0.3);
    const int S1 = f.species(601, 0.2), S2 = f.species(601, 0.3), S3 = f.species(601, 0.4);
    const int S4 = f.species(1, 0.0);  // a mass-action member, S4 = 2 A
    f.component(1, {{1, 1.0}});
    f.component(A, {{A, 1.0}});
    f.component(Hd, {{Hd, 1.0}});
    f.component(S1, {{S1, 1.0}, {S2, 1.0}, {S3, 1.0}, {S4, 1.0}});
    f.component(S2, {{S2, 1.0}});
    f.component(S3, {{S3, 1.0}});
    f.mass_action(S4, 2.0, {{A, 1.0}});
    f.site({S1, S2, S3, S4});
    f.kinetic(K, {{K, 1.0}}, {{1, 1.0}}, 0);
    f.reaction(3, 1.0, 1.0, {{Hd, 1.0}, {S2, 1.0}}, {{K, 1.0}});
    f.finish();
    f.m.batch.ISOLVR = form;
    auto& c = f.m.state.chem;
    c.DEQS(1, 1) = 10.0;  // d S4 / d A
    number_entries(f, 1);
    c.ZM.fill(0.0);
    const Rows z(f.m, f.n, form);
    const double w = 0.5;
    jacobian::JOIONEX(z, 1, w, 7);
    const IArr1& J = form == 1 ? c.JEQNF : c.JEQN;
    // reactants Hd (entry 1, held) and S2 (2), product K (3); members S1, S3, S4 at 4, 5, 6
    EXPECT_EQ(c.ZM(7, J(Hd)), 0.0);
    EXPECT_EQ(c.ZM(7, J(S2)), -w * 2.0);
    EXPECT_EQ(c.ZM(7, J(K)), -w * 3.0);
    EXPECT_EQ(c.ZM(7, J(S1)), -w * 4.0);
    EXPECT_EQ(c.ZM(7, J(S3)), -w * 5.0);
    if (form == 1) {
      EXPECT_EQ(c.ZM(7, J(S4)), -w * 6.0);
      EXPECT_EQ(c.ZM(7, J(A)), 0.0);
    } else {
      EXPECT_EQ(c.ZM(7, J(A)), -w * 6.0 * 10.0);
    }
  }
}

// User law over (A, X, B), X = K A C a mass-action species: plain and log
// entries A 1, B 2, C 3 (X replaced by its law species); full A 1, X 2, B 3.
// A held species and an absent mineral use up their entries; an exchange
// and a user mass-action species take direct terms.
TEST(KineticReactionTerms, UserLawEntries) {
  for (int form : {0, 2, 1}) {
    SCOPED_TRACE(form);
    ReactionFixture f;
    const int A = f.species(1, 0.5), B = f.species(1, 0.6), C = f.species(1, 0.7),
              X = f.species(1, 0.0);
    const int Hd = f.species(1, 0.8, 1), Mn = f.species(4, 0.0), Ex = f.species(1, 0.9),
              Us = f.species(1, 0.4);
    const int K = f.species(1, 0.3);
    f.component(1, {{1, 1.0}});
    for (int s : {A, B, C, Hd}) f.component(s, {{s, 1.0}});
    f.mass_action(X, 2.0, {{A, 1.0}, {C, 1.0}});
    f.exchange(Ex, 1.0, {{A, 1.0}});
    f.user(Us, -4, {A, Us}, 1.0);
    f.mineral(Mn, 1.0, {{A, 1.0}});
    f.kinetic(K, {{K, 1.0}}, {{1, 1.0}}, 0);
    f.reaction(20, 0.0, 0.0, {}, {}, {A, X, Hd, Mn, B, Ex, Us});
    f.finish();
    auto& c = f.m.state.chem;
    c.INDPS(1) = 0;
    f.m.batch.ISOLVR = form;
    number_entries(f, 1);
    c.ZM.fill(0.0);
    const Rows z(f.m, f.n, form);
    const double w = -2.0;
    jacobian::JOLAW(z, 1, w, 7);
    const IArr1& J = form == 1 ? c.JEQNF : c.JEQN;
    auto at = [&](int s) { return c.ZM(7, J(s)) / -w; };
    if (form == 1) {
      // the law's own list: A 1, X 2, Hd 3, Mn 4, B 5, Ex 6, Us 7
      EXPECT_EQ(at(A), 1.0);
      EXPECT_EQ(at(X), 2.0);
      EXPECT_EQ(at(B), 5.0);
      EXPECT_EQ(at(Ex), 6.0);
      EXPECT_EQ(at(Us), 7.0);
      EXPECT_EQ(at(C), 0.0);
    } else {
      // listed species that are no mass-action species (A, Hd, Mn, B, Ex,
      // Us: 1 to 6), then C of X's law (7)
      EXPECT_EQ(at(A), 1.0);
      EXPECT_EQ(at(B), 4.0);
      EXPECT_EQ(at(Ex), 5.0);
      EXPECT_EQ(at(Us), 6.0);
      EXPECT_EQ(at(C), 7.0);
    }
    EXPECT_EQ(c.ZM(7, J(Hd)), 0.0);
    // nothing else in the row
    double sum = 0.0;
    for (int col = 1; col <= z.N; ++col) sum += c.ZM(7, col);
    EXPECT_EQ(sum / -w, form == 1 ? 1.0 + 2.0 + 5.0 + 6.0 + 7.0 : 1.0 + 4.0 + 5.0 + 6.0 + 7.0);
  }
}

// Elementary law: the dispatch (not kinetic, switched off, type 0 add
// nothing), the product side with minus the backward derivative, role 5
// and 6 species at their own columns, a mass-action reactant chained.
TEST(KineticReactionTerms, ElementaryDispatchAndSides) {
  struct Case {
    const char* what;
    int cls;
    double aaa;
    int type;
    bool adds;
  };
  const Case cases[] = {{"active", 1, 1.0, 1, true},
                        {"not kinetic", 0, 1.0, 1, false},
                        {"switched off", 1, 0.999, 2, false},
                        {"type 0", 1, 1.0, 0, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ReactionFixture f;
    const int A = f.species(1, 0.5), Y = f.species(1, 0.0), Ex = f.species(1, 0.9),
              Us = f.species(1, 0.4);
    const int K = f.species(1, 0.3);
    f.component(1, {{1, 1.0}});
    f.component(A, {{A, 1.0}});
    f.mass_action(Y, 2.0, {{A, 2.0}});
    f.exchange(Ex, 1.0, {{A, 1.0}});
    f.user(Us, -4, {A, Us}, 1.0);
    f.kinetic(K, {{K, 1.0}}, {{1, 1.0}}, 0);
    f.reaction(k.type, 1.0, 1.0, {{Y, 1.0}, {Ex, 1.0}}, {{K, 1.0}, {Us, 1.0}});
    f.finish();
    auto& c = f.m.state.chem;
    const int g = f.m.chem_counts.NOEQR + 1;
    c.IRXN(g, 1) = k.cls;
    c.AAA(1) = k.aaa;
    c.DEQS(1, 1) = 10.0;
    number_entries(f, 1);
    c.ZM.fill(0.0);
    const Rows z(f.m, f.n, reaction::kPlain);
    jacobian::JARXN(z, g, 0.5, 3);
    const IArr1& J = c.JEQN;
    const double s = k.adds ? 1.0 : 0.0;
    EXPECT_EQ(c.ZM(3, J(A)), s * -0.5 * 1.0 * 10.0);  // Y, entry 1, through d Y / d A
    EXPECT_EQ(c.ZM(3, J(Ex)), s * -0.5 * 2.0);
    EXPECT_EQ(c.ZM(3, J(K)), s * 0.5 * 3.0);
    EXPECT_EQ(c.ZM(3, J(Us)), s * 0.5 * 4.0);
  }
}

// Mass-action rows of the full formulation near zero: |cu| >= 1e-15 (or not
// a number) takes the shortcut -e CW(s) / cu, below it the exact derivative;
// exponent 1 at 0 gives -K times the other powers.
TEST(MassActionRows, ShortcutAndExactBranch) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double cu;
    bool shortcut;
  };
  for (const Case k : {Case{1e-15, true}, Case{-1e-15, true}, Case{0.9e-15, false},
                       Case{0.0, false}, Case{nan, true}}) {
    SCOPED_TRACE(k.cu);
    ReactionFixture f;
    const int A = f.species(1, k.cu), B = f.species(1, 0.5), Y = f.species(1, 0.3);
    f.component(1, {{1, 1.0}});
    f.component(A, {{A, 1.0}, {Y, 1.0}});
    f.component(B, {{B, 1.0}, {Y, 2.0}});
    f.mass_action(Y, 4.0, {{A, 1.0}, {B, 2.0}});
    f.finish();
    connect(f);
    f.m.batch.ISOLVR = 1;
    JACOB_FUL(f.m, f.n);
    const auto& c = f.m.state.chem;
    const int r = c.JEQNF(Y);
    const double got = c.ZM(r, c.JEQNF(A));
    if (std::isnan(k.cu)) {
      EXPECT_TRUE(std::isnan(got));
    } else if (k.shortcut) {
      EXPECT_EQ(got, -(1.0 * 0.3 / k.cu));
    } else {
      EXPECT_EQ(got, -(4.0 * 1.0 * std::pow(k.cu, 0.0) * std::pow(0.5, 2.0)));
    }
    // B's entry takes the shortcut with the current CW(Y)
    EXPECT_EQ(c.ZM(r, c.JEQNF(B)), -(2.0 * 0.3 / 0.5));
    EXPECT_EQ(c.ZM(r, r), 1.0);
  }
}

// At a state satisfying the mass-action laws the concentration formulation is
// the full one with the mass-action unknowns eliminated: on the rows the two
// share (component, kinetic variable, mineral) JACOB = J_AA - J_AB J_BA of
// JACOB_FUL (its mass-action block the identity); with CW(Y) twice its law
// value the full formulation's shortcut entries double.
TEST(MassActionRows, EliminationGivesTheConcentrationFormulation) {
  ReactionFixture f;
  const int A = f.species(1, 0.8), B = f.species(1, 0.6), K = f.species(1, 0.5);
  const int Y = f.species(1, 0.0), Y2 = f.species(1, 0.0), M = f.species(4, 1.5);
  f.component(1, {{1, 1.0}});
  f.component(A, {{A, 1.0}, {Y, 1.0}, {Y2, 2.0}, {M, 1.0}});
  f.component(B, {{B, 1.0}, {Y, 2.0}, {M, 1.0}});
  f.kinetic(K, {{K, 1.0}, {Y, 0.5}, {Y2, -1.0}}, {{1, 1.0}}, 1);
  f.mass_action(Y, 0.7, {{A, 1.0}, {B, 2.0}});
  f.mass_action(Y2, 1.3, {{A, 2.0}, {K, 1.0}});
  f.mineral(M, 1.2, {{A, 1.0}, {B, 1.0}});
  f.reaction(1, 0.3, 0.2, {{A, 1.0}, {Y, 1.0}}, {{K, 1.0}});
  f.finish();
  connect(f);
  f.CW(1) = 0.9;
  f.m.opt.IALT = 1;
  f.DTI(1, 4) = 3.0;
  recompute_mass_action(f);
  const auto& c = f.m.state.chem;
  const int nA = f.rows(0), nB = f.m.chem_counts.equilibrium_species;
  residual(f, 1);
  JACOB_FUL(f.m, f.n);
  // order: A-block (the concentration formulation's unknowns) then the B-block
  std::vector<int> ua = unknowns(f, 0), order;
  for (int s : ua) order.push_back(s);
  for (int I = 1; I <= nB; ++I) order.push_back(c.ISEQVI(I));
  Eigen::MatrixXd P(nA + nB, nA + nB);
  for (int i = 0; i < nA + nB; ++i)
    for (int j = 0; j < nA + nB; ++j)
      P(i, j) = c.ZM(c.JEQNF(order[static_cast<std::size_t>(i)]),
                     c.JEQNF(order[static_cast<std::size_t>(j)]));
  EXPECT_TRUE(P.bottomRightCorner(nB, nB).isIdentity(0.0));
  const Eigen::MatrixXd S =
      P.topLeftCorner(nA, nA) - P.topRightCorner(nA, nB) * P.bottomLeftCorner(nB, nA);
  residual(f, 0);
  JACOB(f.m, f.n);
  for (int i = 0; i < nA; ++i)
    for (int j = 0; j < nA; ++j) {
      const double want =
          c.ZM(c.JEQN(ua[static_cast<std::size_t>(i)]), c.JEQN(ua[static_cast<std::size_t>(j)]));
      EXPECT_NEAR(S(i, j), want, 1e-12 * std::max(1.0, std::fabs(want))) << i << " " << j;
    }
  // CW(Y) = 2 P(Y): each shortcut entry of Y's row doubles
  const int rY = c.JEQNF(Y);
  residual(f, 1);
  JACOB_FUL(f.m, f.n);
  const double eA = c.ZM(rY, c.JEQNF(A)), eB = c.ZM(rY, c.JEQNF(B));
  f.CW(Y) *= 2.0;
  JACOB_FUL(f.m, f.n);
  EXPECT_EQ(c.ZM(rY, c.JEQNF(A)), 2.0 * eA);
  EXPECT_EQ(c.ZM(rY, c.JEQNF(B)), 2.0 * eB);
}

// The rate form of a kinetic variable without reactions and without species
// of type 4 or above is -DTI times its algebraic row.
TEST(KineticVariableRows, RateFormWithoutStorageScalingIsScaledAlgebraicRow) {
  auto row = [](int indtc) {
    ReactionFixture f;
    const int A = f.species(1, 0.8), K = f.species(1, 0.5), X = f.species(601, 0.4),
              Y = f.species(1, 0.0);
    f.component(1, {{1, 1.0}});
    f.component(A, {{A, 1.0}, {Y, 1.0}});
    f.component(X, {{X, 1.0}});
    f.kinetic(K, {{K, 1.0}, {Y, 0.5}, {A, -1.0}, {1, 0.2}}, {}, indtc);
    f.mass_action(Y, 0.7, {{A, 2.0}, {K, 1.0}});
    f.finish();
    connect(f);
    f.CW(1) = 0.9;
    f.m.opt.IALT = 1;
    f.DTI(1, 4) = 3.0;
    f.n.p = 0.4;
    f.n.q = 0.1;
    recompute_mass_action(f);
    residual(f, 0);
    JACOB(f.m, f.n);
    std::vector<double> v;
    for (int col = 1; col <= f.rows(0); ++col) v.push_back(f.m.state.chem.ZM(4, col));
    return v;
  };
  const std::vector<double> rate = row(1), algebraic = row(3);
  for (std::size_t j = 0; j < rate.size(); ++j)
    EXPECT_NEAR(rate[j], -3.0 * algebraic[j], 1e-15) << j;
}

}  // namespace
}  // namespace qwm::testing

namespace qwm::testing {
namespace {

// A network without forward-difference kernels: free water (unit constant
// 0.001), H+ (0.9), A, B, the complex Y = K A B^2, a present mineral, an
// adsorbent with o- and b-plane complexes, and a kinetic variable with an
// elementary reaction in the rate or change form.
void newton_network(ReactionFixture& f, int model, int indtc) {
  const int H = f.species(1, 0.4), A = f.species(1, 0.8), B = f.species(1, 0.6),
            Y = f.species(1, 0.0);
  const int M = f.species(4, 1.5), Po = f.species(701, 0.8), Pb = f.species(801, 1.3);
  const int SOH = f.species(501, 0.9), SOH2 = f.species(501, 0.0), SOB = f.species(501, 0.0);
  const int K = f.species(1, 0.7);
  f.component(1, {{1, 1.0}});
  f.component(H, {{H, 1.0}, {SOH2, 1.0}});
  f.component(A, {{A, 1.0}, {Y, 1.0}, {M, 1.0}});
  f.component(B, {{B, 1.0}, {Y, 2.0}, {M, 1.0}, {SOB, 1.0}});
  f.component(Po, {{SOH2, 1.0}, {SOH, -0.3}});
  f.component(Pb, {{SOB, 1.0}, {SOH, 0.2}});
  f.component(SOH, {{SOH, 1.0}, {SOH2, 1.0}, {SOB, 1.0}});
  f.kinetic(K, {{K, 1.0}, {Y, 0.5}, {M, 2.0}, {A, -1.0}}, {{1, 1.0}}, indtc);
  f.mass_action(Y, 0.7, {{A, 1.0}, {B, 2.0}});
  f.mass_action(SOH2, 3.0, {{SOH, 1.0}, {H, 1.0}, {Po, -1.0}});
  f.mass_action(SOB, 2.0, {{SOH, 1.0}, {B, 1.0}, {Pb, -1.0}});
  f.mineral(M, 1.2, {{A, 1.0}, {B, 1.0}});
  f.reaction(1, 0.3, 0.2, {{A, 1.0}, {Y, 1.0}}, {{K, 1.0}});
  f.adsorbent(Po, Pb, 1.2, 0.2, 1.0e3);
  f.model = model;
  f.finish();
  f.m.chem_counts.LNH = H;
  f.m.chem_counts.CUNIT = 0.001;
  f.m.state.chem.WTMOL(1) = 800.0;
  f.CW(1) = 1.5;
  f.GAMA(H) = 0.9;
  f.n.I = 0.1;
  f.m.opt.IALT = 1;
  f.n.p = 0.3;
  f.n.q = 0.2;
  f.DTI(1, f.m.chem_counts.NOCM + 1) = 2.5;
  recompute_mass_action(f);
  for (int s = 1; s <= f.m.chem_counts.NOSP; ++s) f.CP(s) = 0.8 * f.CW(s);
  connect(f);
}

// Newton on RE(x) - RE(x*) with each assembly from 10 % off x*: below a
// relative residual of 1e-3 every step doubles the exponent, less one at
// most (down to 1e-13), the triple layer included.
TEST(JacobianNewton, ConvergesQuadratically) {
  for (int form : {0, 2, 1})
    for (int model : {0, 1, 2})
      for (int indtc : {1, 0}) {
        SCOPED_TRACE(::testing::Message()
                     << "form " << form << " model " << model << " type " << indtc);
        ReactionFixture f;
        newton_network(f, model, indtc);
        const std::vector<int> u = unknowns(f, form);
        const int n = static_cast<int>(u.size());
        const Eigen::VectorXd target = residual(f, form);
        for (int j = 0; j < n; ++j) {
          const int s = u[static_cast<std::size_t>(j)];
          const double x = get_unknown(f, form, s), d = j % 2 == 0 ? 1.1 : 0.9;
          set_unknown(f, form, s, form == 2 ? x + std::log10(d) : x * d);
        }
        const double start = (residual(f, form) - target).lpNorm<Eigen::Infinity>();
        double prev = 1.0;
        int steps = 0;
        for (; steps < 30 && prev > 1e-13; ++steps) {
          const Eigen::VectorXd R = residual(f, form) - target;
          const double rel = R.lpNorm<Eigen::Infinity>() / start;
          if (prev < 1e-3) {
            EXPECT_LE(rel, std::max(10.0 * prev * prev, 1e-13))
                << "step " << steps << ": " << prev << " -> " << rel;
          }
          prev = rel;
          if (rel <= 1e-13) break;
          if (form == 0)
            JACOB(f.m, f.n);
          else if (form == 2)
            JACOB_LOG(f.m, f.n);
          else
            JACOB_FUL(f.m, f.n);
          Eigen::MatrixXd J(n, n);
          for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) J(i, j) = f.m.state.chem.ZM(i + 1, j + 1);
          const Eigen::VectorXd dx = J.partialPivLu().solve(R);
          for (int j = 0; j < n; ++j) {
            const int s = u[static_cast<std::size_t>(j)];
            set_unknown(f, form, s, get_unknown(f, form, s) - dx(j));
          }
        }
        EXPECT_LE(prev, 1e-13);
      }
}

}  // namespace
}  // namespace qwm::testing

namespace qwm::testing {
namespace {

// An entry outside the N x N system is a fault of the tables: checked builds
// stop on it, other builds never write it.
TEST(JacobianRows, EntriesOutsideTheSystemAreNeverWritten) {
  ReactionFixture f;
  const int A = f.species(1, 0.5);
  f.component(1, {{1, 1.0}});
  f.component(A, {{A, 1.0}});
  f.finish();
  auto& ZM = f.m.state.chem.ZM;
  ZM.fill(0.0);
  const jacobian::Rows z(f.m, f.n, reaction::kPlain);
  ASSERT_EQ(z.N, 2);
#if defined(QWM_BOUNDS_CHECK) && QWM_BOUNDS_CHECK
  EXPECT_DEATH(z.put(1, 0, 1.0), "outside");
  EXPECT_DEATH(z.put(3, 1, 1.0), "outside");
#else
  z.put(1, 0, 1.0);
  z.put(1, 3, 1.0);
  z.put(3, 1, 1.0);
  for (int r = 1; r <= static_cast<int>(ZM.extent(1)); ++r)
    for (int c = 1; c <= static_cast<int>(ZM.extent(2)); ++c)
      EXPECT_EQ(ZM(r, c), 0.0) << r << " " << c;
#endif
  z.put(2, 1, 1.0);
  EXPECT_EQ(ZM(2, 1), 1.0);
  // a Newton matrix smaller than the system stops the assembly, as the
  // residual does
  ZM = RArr2(1, 1);
  try {
    JACOB(f.m, f.n);
    FAIL();
  } catch (const Stop& s) {
    EXPECT_NE(
        s.message().find(
            "NEWTON SYSTEM OF THE NODE EXCEEDS ITS ARRAYS: ROWS =           2  EXTENT =           1"),
        std::string::npos)
        << s.message();
  }
}

#if defined(QWM_BOUNDS_CHECK) && QWM_BOUNDS_CHECK
// Checked builds: an assembly clears only the block its systems used, so an
// entry written outside that block since (below it in one of its columns,
// or in a column right of it) stops the next assembly, which names the first
// such entry in column order; a negative zero is a zero.
TEST(JacobianRows, AnEntryLeftOutsideTheUsedBlockStopsTheNextAssembly) {
  ReactionFixture f;
  const int A = f.species(1, 0.5);
  f.component(1, {{1, 1.0}});
  f.component(A, {{A, 1.0}});
  f.finish();
  auto& ZM = f.m.state.chem.ZM;
  ASSERT_GE(ZM.extent(1), 4);
  ASSERT_GE(ZM.extent(2), 5);
  JACOB(f.m, f.n);  // the used block: 2 x 2
  auto stops_at = [&](const char* where) {
    try {
      JACOB(f.m, f.n);
      ADD_FAILURE() << "no stop; expected " << where;
    } catch (const Stop& s) {
      EXPECT_NE(s.message().find(std::string("NEWTON MATRIX WRITTEN OUTSIDE ITS SYSTEM: ") + where +
                                 "  SYSTEM =           2"),
                std::string::npos)
          << s.message();
    }
  };
  ZM(1, 5) = 1.0;
  ZM(4, 1) = 1e-300;
  stops_at("ROW =           4  COLUMN =           1");
  ZM(4, 1) = 0.0;
  stops_at("ROW =           1  COLUMN =           5");
  ZM(1, 5) = 0.0;
  const auto rows = static_cast<int>(ZM.extent(1)), cols = static_cast<int>(ZM.extent(2));
  ZM(rows, cols) = -2.0;
  stops_at((std::string("ROW =") + std::string(12 - std::to_string(rows).size(), ' ') +
            std::to_string(rows) + "  COLUMN =" +
            std::string(12 - std::to_string(cols).size(), ' ') + std::to_string(cols))
               .c_str());
  ZM(rows, cols) = -0.0;
  // Any value but a zero counts, the least subnormal and a NaN among them,
  // wherever it sits in the run read (each of the last five entries of the
  // matrix in column order).
  auto field = [](int v) {
    return std::string(12 - std::to_string(v).size(), ' ') + std::to_string(v);
  };
  for (double v : {std::numeric_limits<double>::quiet_NaN(), -5e-324, 5e-324,
                   std::numeric_limits<double>::infinity()})
    for (int back = 0; back < std::min(5, rows); ++back) {
      SCOPED_TRACE(std::to_string(v) + " at row " + std::to_string(rows - back));
      ZM(rows - back, cols) = v;
      stops_at(("ROW =" + field(rows - back) + "  COLUMN =" + field(cols)).c_str());
      ZM(rows - back, cols) = 0.0;
    }
  ZM(3, 2) = -0.0;
  EXPECT_NO_THROW(JACOB(f.m, f.n));
  // A table far above the need is scanned over its leading 256 rows and
  // columns: an entry at their ends stops the assembly.
  ZM = RArr2(300, 300);
  JACOB(f.m, f.n);
  ZM(256, 1) = 1.0;
  stops_at(("ROW =" + field(256) + "  COLUMN =" + field(1)).c_str());
  ZM(256, 1) = 0.0;
  ZM(256, 3) = 1.0;
  stops_at(("ROW =" + field(256) + "  COLUMN =" + field(3)).c_str());
  ZM(256, 3) = 0.0;
  ZM(2, 256) = 1.0;
  stops_at(("ROW =" + field(2) + "  COLUMN =" + field(256)).c_str());
  ZM(2, 256) = 0.0;
  EXPECT_NO_THROW(JACOB(f.m, f.n));
}

// Checked builds: the relation derivatives clear only the rows a list can
// take in the relations' columns, so an entry left anywhere else in the
// table's scanned part stops the next assembly, which names it (the last
// entry, a column's first and one inside it; a NaN stops as any value does,
// and a negative zero, equal to zero, does not); the cleared table then
// assembles again.
TEST(JacobianRows, TheRelationDerivativeScanNamesTheEntryItFinds) {
  ReactionFixture f;
  const int A = f.species(1, 0.5);
  f.component(1, {{1, 1.0}});
  f.component(A, {{A, 1.0}});
  f.finish();
  connect(f);
  auto& D = f.m.state.chem.DEQS;
  const auto rows = static_cast<int>(D.extent(1)), cols = static_cast<int>(D.extent(2));
  ASSERT_GE(rows, 6);
  ASSERT_LE(static_cast<long long>(rows) * cols, 1LL << 16);
  JACOB(f.m, f.n);
  auto field = [](int v) {
    return std::string(12 - std::to_string(v).size(), ' ') + std::to_string(v);
  };
  struct Case {
    int row, col;
    double value;
    bool stops;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Case& k : {Case{rows, cols, 1e-300, true}, Case{1, cols, 2.0, true},
                        Case{rows - 5, cols, -1e-300, true}, Case{rows, cols, nan, true},
                        Case{rows - 1, cols, -0.0, false}}) {
    SCOPED_TRACE(::testing::Message() << "row " << k.row << " value " << k.value);
    D(k.row, k.col) = k.value;
    if (!k.stops) {
      EXPECT_NO_THROW(JACOB(f.m, f.n));
    } else {
      try {
        JACOB(f.m, f.n);
        ADD_FAILURE() << "no stop";
      } catch (const Stop& s) {
        EXPECT_NE(s.message().find("RELATION DERIVATIVES WRITTEN OUTSIDE THEIR LISTS: ROW =" +
                                   field(k.row) + "  RELATION =" + field(k.col)),
                  std::string::npos)
            << s.message();
      }
    }
    D(k.row, k.col) = 0.0;
    EXPECT_NO_THROW(JACOB(f.m, f.n));
  }
}
#endif

}  // namespace
}  // namespace qwm::testing
