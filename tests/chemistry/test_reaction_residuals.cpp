// Residual vectors of the three formulations: exact speciations give zero
// rows and the test Newton reaches them; row layout; kinetic-variable forms.
#include <gtest/gtest.h>

#include <cmath>

#include "chemistry/reaction_newton.hpp"
#include "core/stop.hpp"

namespace qwm::testing {
namespace {

constexpr int kForms[] = {0, 1, 2};

// Carbonate at a held hydrogen ion: HCO3 = K [H][CO3], total T of CO3.
struct Carbonate : ReactionFixture {
  static constexpr double K = 2.137962089502232e10, Hv = 1e-8, T = 1e-3;
  int H, CO3, HCO3;
  Carbonate() {
    H = species(1, Hv, 1);
    CO3 = species(1, 0.0);
    HCO3 = species(1, 0.0);
    component(H, {{H, 1.0}, {HCO3, 1.0}});
    component(CO3, {{CO3, 1.0}, {HCO3, 1.0}});
    mass_action(HCO3, K, {{H, 1.0}, {CO3, 1.0}});
    finish();
    m.chem_counts.LNH = H;
    m.state.chem.TOTAC(2) = T;
    exact();
  }
  double co3() const { return T / (1.0 + K * Hv); }
  void exact() {
    CW(CO3) = co3();
    CW(HCO3) = K * Hv * CW(CO3);
  }
};

// Binary Na/Ca exchange on one site: CaX2 = K S (NaX/S)^2 Ca / Na^2.
struct NaCaExchange : ReactionFixture {
  static constexpr double K = 2.0, NaT = 1e-2, CaT = 1e-3, XT = 5e-3;
  int Na, Ca, NaX, CaX2;
  NaCaExchange() {
    Na = species(1, 0.0);
    Ca = species(1, 0.0);
    NaX = species(601, 0.0);
    CaX2 = species(601, 0.0);
    site({NaX, CaX2});
    component(Na, {{Na, 1.0}, {NaX, 1.0}});
    component(Ca, {{Ca, 1.0}, {CaX2, 1.0}});
    component(NaX, {{NaX, 1.0}, {CaX2, 2.0}});
    exchange(CaX2, K, {{Ca, 1.0}, {NaX, 2.0}, {Na, -2.0}});
    finish();
    auto& c = m.state.chem;
    c.TOTAC(1) = NaT;
    c.TOTAC(2) = CaT;
    c.TOTAC(3) = XT;
    exact();
  }
  void set(double x) {
    CW(CaX2) = x;
    CW(NaX) = XT - 2 * x;
    CW(Ca) = CaT - x;
    CW(Na) = NaT - CW(NaX);
  }
  void exact() {
    auto g = [&](double x) {
      set(x);
      const double S = CW(NaX) + x;
      return x - K * S * std::pow(CW(NaX) / S, 2) * CW(Ca) / std::pow(CW(Na), 2);
    };
    double a = 0.0, b = CaT;  // g(a) < 0 < g(b)
    for (int i = 0; i < 200; ++i) {
      const double mid = 0.5 * (a + b);
      (g(mid) < 0 ? a : b) = mid;
    }
    set(0.5 * (a + b));
  }
};

// Calcite at saturation: 1 = K [Ca][CO3], totals of Ca and CO3.
struct Calcite : ReactionFixture {
  static constexpr double K = 3.019951720402013e8, CaT = 2e-3, CO3T = 1e-3;
  int Ca, CO3, Cc;
  Calcite() {
    Ca = species(1, 0.0);
    CO3 = species(1, 0.0);
    Cc = species(4, 0.0);
    component(Ca, {{Ca, 1.0}, {Cc, 1.0}});
    component(CO3, {{CO3, 1.0}, {Cc, 1.0}});
    mineral(Cc, K, {{Ca, 1.0}, {CO3, 1.0}});
    finish();
    m.state.chem.TOTAC(1) = CaT;
    m.state.chem.TOTAC(2) = CO3T;
    exact();
  }
  void exact() {
    const double d = CaT - CO3T;
    const double y = (2.0 / K) / (d + std::sqrt(d * d + 4.0 / K));
    CW(CO3) = y;
    CW(Ca) = d + y;
    CW(Cc) = CO3T - y;
  }
};

template <class Net>
void exact_rows_vanish(double scale) {
  for (const int form : kForms) {
    Net f;
    const Eigen::VectorXd r = residual(f, form);
    ASSERT_EQ(r.size(), f.rows(form));
    for (int i = 0; i < r.size(); ++i) {
      // component rows against the totals, relation rows against 1
      const double s = i < f.m.chem_counts.NOCM ? scale : 1.0;
      EXPECT_LT(std::fabs(r(i)), 1e-12 * s) << "form " << form << " row " << i + 1;
    }
  }
}

template <class Net>
void newton_reaches_exact(const std::vector<int>& sp) {
  for (const int form : kForms) {
    Net f;
    std::vector<double> want;
    for (int s : sp) want.push_back(f.CW(s));
    for (int s : sp) f.CW(s) *= f.ISCN(s, 3) == 0 ? 1.1 : 1.0;
    if (form != 1) recompute_mass_action(f);
    ASSERT_GT(newton(f, form), 0) << "form " << form;
    for (std::size_t i = 0; i < sp.size(); ++i)
      EXPECT_NEAR(f.CW(sp[i]), want[i], 1e-10 * want[i]) << "form " << form << " species " << sp[i];
  }
}

TEST(ReactionResiduals, CarbonateAtHeldHydrogenIon) {
  exact_rows_vanish<Carbonate>(Carbonate::T);
  Carbonate f;
  newton_reaches_exact<Carbonate>({f.CO3, f.HCO3});
}

TEST(ReactionResiduals, BinaryExchange) {
  exact_rows_vanish<NaCaExchange>(NaCaExchange::NaT);
  NaCaExchange f;
  newton_reaches_exact<NaCaExchange>({f.Na, f.Ca, f.NaX, f.CaX2});
}

TEST(ReactionResiduals, CalciteSaturation) {
  exact_rows_vanish<Calcite>(Calcite::CaT);
  Calcite f;
  newton_reaches_exact<Calcite>({f.Ca, f.CO3, f.Cc});
}

TEST(ReactionResiduals, LogMineralRowIsMinusLogOfOneLessPlainRow) {
  for (const double off : {1.0, 0.5, 3.0}) {
    Calcite f;
    f.CW(f.Ca) *= off;
    RESIDU(f.m, f.n);
    const double plain = f.m.state.chem.RE(3);
    f.logs();
    RESIDU_LOG(f.m, f.n);
    EXPECT_NEAR(f.m.state.chem.RE(3), -std::log10(1.0 - plain), 1e-12) << off;
  }
}

TEST(ReactionResiduals, FullWithoutMassActionSpeciesIsPlain) {
  Calcite f;
  f.CW(f.Ca) *= 1.3;
  RESIDU(f.m, f.n);
  const RArr1 plain = f.m.state.chem.RE;
  f.m.batch.ISOLVR = 1;
  RESIDU_FUL(f.m, f.n);
  for (int i = 1; i <= plain.extent(1); ++i) EXPECT_EQ(f.m.state.chem.RE(i), plain(i)) << i;
}

TEST(ReactionResiduals, SolidInMineralLawCountsOne) {
  // a mineral component in the law of another mineral does not raise its
  // product: the row is 0 at K [Ca][CO3] = 1 whatever the other's amount
  Calcite f;
  auto& c = f.m.state.chem;
  const int q = 1;
  c.NSPQR(q) = 3;
  c.MGSQR(3, q) = f.Cc;  // the solid itself stands in for "another solid"
  c.STCQR(3, q) = 2.0;
  RESIDU(f.m, f.n);
  EXPECT_LT(std::fabs(c.RE(3)), 1e-12);
  f.logs();
  RESIDU_LOG(f.m, f.n);
  EXPECT_LT(std::fabs(c.RE(3)), 1e-12);
}

TEST(ReactionResiduals, FullMassActionRowCountsSolidOne) {
  // Y = K A S with S a solid: the row is Y - K A whatever the solid's amount
  ReactionFixture f;
  const int A = f.species(1, 0.4);
  const int S = f.species(4, 9.0);
  const int Y = f.species(1, 0.3 * 0.4);
  f.component(A, {{A, 1.0}, {Y, 1.0}});
  f.component(S, {{S, 1.0}});
  f.mass_action(Y, 0.3, {{A, 1.0}, {S, 1.0}});
  f.finish();
  f.m.batch.ISOLVR = 1;
  RESIDU_FUL(f.m, f.n);
  EXPECT_EQ(f.m.state.chem.RE(3), 0.0);
  f.ISCN(Y, 3) = 1;  // held: row 0 whatever its value
  f.CW(Y) = 5.0;
  RESIDU_FUL(f.m, f.n);
  EXPECT_EQ(f.m.state.chem.RE(3), 0.0);
}

TEST(ReactionResiduals, LayoutAbsentMineralsHeldRowsAndClearedTail) {
  // Two minerals: the first absent (no row, not in sums), the second
  // present and held (row 0); every entry behind the rows is 0.
  ReactionFixture f;
  const int Ca = f.species(1, 1e-3);
  const int M1 = f.species(4, 5.0);
  const int M2 = f.species(4, 7.0, 3);
  f.component(Ca, {{Ca, 1.0}, {M1, 1.0}, {M2, 1.0}});
  f.mineral(M1, 10.0, {{Ca, 1.0}});
  f.mineral(M2, 10.0, {{Ca, 1.0}});
  f.finish();
  auto& c = f.m.state.chem;
  c.INDPS(1) = 0;
  c.TOTAC(1) = 1.0;
  c.RE.fill(9.0);
  for (const int form : kForms) {
    f.m.batch.ISOLVR = form;
    evaluate(f, form);
    EXPECT_DOUBLE_EQ(c.RE(1), 1.0 - 1e-3 - 7.0) << form;
    EXPECT_EQ(c.RE(2), 0.0) << form;  // the held present mineral's row
    for (int i = 3; i <= c.RE.extent(1); ++i) EXPECT_EQ(c.RE(i), 0.0) << form;
  }
}

TEST(ReactionResiduals, ComponentSumRules) {
  // hydrogen ion over GAMA, electron left out, pseudo-species left out, a
  // kinetic-variable mineral at status 1 left out (3 kept), exchanger unit
  // factor 1 and gas CF2, held component row 0, electrostatic row from 0
  ReactionFixture f;
  const int H = f.species(1, 0.2);
  const int E = f.species(1, 5.0);
  const int P = f.species(701, 3.0);
  const int KM1 = f.species(4, 0.25, 1);
  const int KM3 = f.species(4, 0.5, 3);
  const int X = f.species(601, 0.125);
  const int G = f.species(3, 2.0);
  const int A = f.species(1, 1.0);
  f.component(A,
              {{A, 1.0}, {H, 1.0}, {E, 1.0}, {P, 1.0}, {KM1, 1.0}, {KM3, 1.0}, {X, 1.0}, {G, 1.0}});
  f.component(P, {{A, 2.0}});
  f.kinetic(KM1, {{KM1, 1.0}}, {});
  f.kinetic(KM3, {{KM3, 1.0}}, {});
  f.finish();
  f.m.chem_counts.LNH = H;
  f.m.chem_counts.LNE = E;
  f.GAMA(H) = 0.5;
  f.m.chem_counts.air_species = G;  // CF2 = C(air) = 2, and the air species itself has factor 1
  auto& c = f.m.state.chem;
  c.TOTAC(1) = 10.0;
  c.TOTAC(2) = 10.0;
  c.CKIV(1) = 0.25;
  c.CKIV(2) = 0.5;
  RESIDU(f.m, f.n);
  EXPECT_DOUBLE_EQ(c.RE(1), 10.0 - 1.0 - 0.4 - 0.5 - 0.125 - 2.0);
  EXPECT_DOUBLE_EQ(c.RE(2), -2.0);
  f.ISCN(A, 3) = 1;
  RESIDU(f.m, f.n);
  EXPECT_EQ(c.RE(1), 0.0);
}

TEST(ReactionResiduals, GasSpeciesTakesAirValueAsUnitFactor) {
  ReactionFixture f;
  const int A = f.species(1, 1.0);
  const int G = f.species(3, 3.0);
  const int Air = f.species(3, 4.0);
  f.component(A, {{A, 1.0}, {G, 1.0}, {Air, 1.0}});
  f.finish();
  f.m.chem_counts.air_species = Air;
  f.m.state.chem.TOTAC(1) = 100.0;
  RESIDU(f.m, f.n);
  EXPECT_DOUBLE_EQ(f.m.state.chem.RE(1), 100.0 - 1.0 - 4.0 * 3.0 - 4.0);
}

// First-order decay A -> B with rate k A in the kinetic variable of A.
struct Decay : ReactionFixture {
  static constexpr double k = 0.3, dt = 2.0, Aold = 1.0;
  int A, B;
  explicit Decay(int indtc = 1, int type = 1) {
    A = species(type, 0.5);
    B = species(1, 0.0);
    reaction(1, k, 0.0, {{A, 1.0}}, {{B, 1.0}});
    kinetic(A, {{A, 1.0}}, {{1, -1.0}}, indtc);
    finish();
    DTI(1, 1) = 1.0 / dt;
    m.state.chem.CKIVP(1) = Aold;
    m.state.chem.CKIV(1) = 0.7;
    CP(A) = 0.9;
    m.opt.IALT = 1;
  }
};

TEST(ReactionResiduals, RateFormVanishesAtImplicitDecay) {
  for (const int form : kForms) {
    Decay f;
    f.CW(f.A) = Decay::Aold / (1.0 + Decay::k * Decay::dt);
    EXPECT_LT(std::fabs(residual(f, form)(0)), 1e-15) << form;
  }
}

TEST(ReactionResiduals, KineticVariableFormTable) {
  // A = 0.5, P = 0.9, CKIV 0.7, CKIVP 1, rate 0.15, DTI 0.5, RAKVP 0.125
  const double total = 0.7 - 0.5, rate = 0.5 * 0.5 - 1.0 * 0.5 + 0.15,
               change = (0.5 - 0.9) * 0.5 + 0.15;
  struct Case {
    int indtc, ialt, ib, status;
    double want;
  };
  const Case cases[] = {
      {0, 0, 0, 0, change}, {0, 1, 1, 0, change}, {1, 0, 0, 0, total}, {2, 0, 0, 0, total},
      {3, 1, 0, 0, total},  {1, 1, 1, 0, total},  {1, 1, 0, 0, rate},  {2, 1, 0, 0, rate},
      {1, 1, 0, 1, 0.0},    {0, 1, 0, 3, 0.0},
  };
  for (const Case k : cases) {
    Decay f(k.indtc);
    f.ISCN(f.A, 3) = k.status;
    f.m.opt.IALT = k.ialt;
    f.n.IB = k.ib;
    f.m.state.chem.RAKVP(1) = 0.125;  // IAPC 0: not added
    RESIDU(f.m, f.n);
    EXPECT_DOUBLE_EQ(f.m.state.chem.RE(1), k.want)
        << k.indtc << " " << k.ialt << " " << k.ib << " " << k.status;
  }
  // IAPC 1 adds RAKVP in the rate form only
  for (const Case k :
       {Case{1, 1, 0, 0, rate + 0.125}, Case{1, 0, 0, 0, total}, Case{0, 1, 0, 0, change}}) {
    Decay f(k.indtc);
    f.m.opt.IALT = k.ialt;
    f.m.opt.IAPC = 1;
    f.m.state.chem.RAKVP(1) = 0.125;
    RESIDU(f.m, f.n);
    EXPECT_DOUBLE_EQ(f.m.state.chem.RE(1), k.want) << k.indtc << " " << k.ialt;
  }
}

TEST(ReactionResiduals, StorageFactorByFormAndType) {
  // G = (p + q) / DTI + 1 = (0.25 + 0.25) / 0.5 + 1 = 2: a mineral takes it
  // in the rate form (and counts 1 in its rate, 0.3), every species in the
  // change form
  struct Case {
    int indtc, type;
    double want;
  };
  for (const Case k : {Case{1, 1, 0.5 * 0.5 - 0.5 + 0.15}, Case{1, 4, 2 * 0.5 * 0.5 - 0.5 + 0.3},
                       Case{0, 1, 2 * (0.5 - 0.9) * 0.5 + 0.15}}) {
    Decay f(k.indtc, k.type);
    f.n.p = 0.25;
    f.n.q = 0.25;
    RESIDU(f.m, f.n);
    EXPECT_DOUBLE_EQ(f.m.state.chem.RE(1), k.want) << k.indtc << " " << k.type;
  }
}

TEST(ReactionResiduals, NoKineticVariablesLeavesRatesAlone) {
  Calcite f;
  f.m.state.chem.RRATE(1) = 4.5;
  RESIDU(f.m, f.n);
  EXPECT_EQ(f.m.state.chem.RRATE(1), 4.5);
}

TEST(ReactionResiduals, SystemLargerThanItsArraysStops) {
  Calcite f;
  f.m.state.chem.RE.allocate(2);
  EXPECT_THROW(RESIDU(f.m, f.n), Stop);
}

}  // namespace
}  // namespace qwm::testing
