// Activity coefficients and the constants corrected by them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <cstring>
#include <random>

#include "batch_fixture.hpp"
#include "chemistry/batch/power_keep.hpp"

namespace qwm::testing {
namespace {

// Checks ACOEF, MODIFK, MODBFK and PowerKeep on small networks against worked numbers, the laws
// themselves or a second plain evaluation. ACOEF turns concentrations, charges and type codes into
// an ionic strength and the coefficients GAMA, which MODIFK and MODBFK then fold into the
// equilibrium and rate constants. For H+ GAMA is input as well as output, since its concentration
// is taken as activity over the previous coefficient; a repeated call therefore needs the old
// value put back. Results that pass through a keep are compared by their bits, because a kept
// power must be indistinguishable from a fresh one.
struct ActivityModel : BatchModel {
  ActivityModel() {
    auto& z = m.reaction_numerics;
    z.IACTC = 2;
    z.A = 0.5;
    z.B = 1.0;
    z.C = -0.3;
    m.chem_counts.air_species = 13;
  }
  double acoef() {
    double I = -1.0;
    ACOEF(m, s().CWMOL, s().VJ, s().ISCN, s().GAMA, I);
    return I;
  }
};

TEST(ActivityCoefficients, DaviesValues) {
  // At I = 0.01 the root is 0.1, so F = 0.5 * (0.1 / 1.1 - 0.3 * 0.01) = 0.0439545. Charge 1 gives
  // 10^-0.0439545 = 0.9037441, and charge 2 takes four times the exponent, 0.175818, giving
  // 0.6670860.
  struct Case {
    double I, g1, g2;
  } cases[] = {{0.01, 0.9037441, 0.6670860}, {0.1, 0.7850069, 0.3797466}};
  for (const auto& c : cases) {
    ActivityModel a;
    a.m.chem_counts.NOSP = 3;
    a.species(1, 1, 1, 1, 1.0);
    a.species(2, 1, 1, 2, -1.0);
    a.species(3, 1, 1, 3, 2.0);  // at zero concentration
    // Equal amounts of +1 and -1 leave no charge excess, so I = 0.5 * (c + c) = c and the case
    // value can be set directly as the concentration.
    a.s().CWMOL(1) = a.s().CWMOL(2) = c.I;
    EXPECT_DOUBLE_EQ(a.acoef(), c.I);
    EXPECT_NEAR(a.s().GAMA(1), c.g1, 5e-8) << c.I;
    EXPECT_NEAR(a.s().GAMA(2), c.g1, 5e-8) << c.I;
    EXPECT_NEAR(a.s().GAMA(3), c.g2, 5e-8) << c.I;
  }
  ActivityModel a;
  a.m.chem_counts.NOSP = 1;
  a.species(1, 1, 1, 1, 1.0);
  a.s().CWMOL(1) = 0.01;  // +1 alone: I = 0.01 through the charge excess
  a.acoef();
  EXPECT_NEAR(-std::log10(a.s().GAMA(1)), 0.0439545, 5e-8);
}

TEST(ActivityCoefficients, IonicStrengthFromConcentrations) {
  // The expected value is 0.5 * (sum of c z^2 + |sum of c z|). The lone +2 ion gives 0.5 * (4e-3 +
  // 2e-3) = 3e-3; H+ first becomes 1e-3 / 0.5 = 2e-3 and then gives 0.5 * (2e-3 + 2e-3) = 2e-3.
  struct Case {
    const char* what;
    int type1;
    double cw1, gamma_h;
    int lnh;
    double I;
  } cases[] = {
      {"lone +2 ion counts its charge excess", 1, 1e-3, 1.0, 0, 3e-3},
      {"H+ enters as activity / previous GAMA", 1, 1e-3, 0.5, 1, 2e-3},
      {"negative concentration adds nothing", 1, -1e-3, 1.0, 0, 0.0},
      {"an odd type before any aqueous species counts as aqueous", 2, 1e-3, 1.0, 0, 3e-3},
      {"minerals are left out", 4, 1e-3, 1.0, 0, 0.0},
  };
  for (const auto& c : cases) {
    ActivityModel a;
    a.m.chem_counts.NOSP = 2;
    a.m.chem_counts.LNH = c.lnh;
    a.species(1, c.type1, 1, 1, c.lnh == 1 ? 1.0 : 2.0);
    // The neutral aqueous species comes second, so the species under test is met before any
    // aqueous one, and it adds nothing to either sum.
    a.species(2, 1, 1, 2, 0.0);
    a.s().CWMOL(1) = c.cw1;
    a.s().GAMA(1) = c.gamma_h;
    EXPECT_NEAR(a.acoef(), c.I, 1e-18) << c.what;
  }
}

TEST(ActivityCoefficients, OptionsAndLimits) {
  // species: aqueous +1, e-, water, gas +1, mineral
  auto make = [](int iactc) {
    ActivityModel a;
    a.m.chem_counts.NOSP = 5;
    a.m.chem_counts.LNE = 2;
    a.m.chem_counts.water_species = 3;
    a.species(1, 1, 1, 1, 1.0);
    a.species(2, 1, 1, 2, -1.0);
    a.species(3, 1, 1, 3, 1.0);
    a.species(4, 3, 1, 4, 1.0);
    a.species(5, 4, 1, 5, 2.0);
    for (int i = 1; i <= 5; ++i) a.s().CWMOL(i) = 0.04;
    a.m.reaction_numerics.IACTC = iactc;
    a.m.reaction_numerics.AIONST = 0.01;
    return a;
  };
  {
    auto a = make(0);
    EXPECT_DOUBLE_EQ(a.acoef(), 0.04);  // still computed: e- and water left out
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(a.s().GAMA(i), 1.0);
  }
  {
    auto a = make(1);  // both phases at AIONST
    // The reported strength is still the computed 0.04, while the coefficients use the fixed
    // AIONST = 0.01 and so match the first Davies case. At 0.04 they would be about 0.837.
    EXPECT_DOUBLE_EQ(a.acoef(), 0.04);
    EXPECT_NEAR(a.s().GAMA(1), 0.9037441, 5e-8);
    EXPECT_NEAR(a.s().GAMA(4), 0.9037441, 5e-8);
    EXPECT_EQ(a.s().GAMA(2), 1.0);
    EXPECT_EQ(a.s().GAMA(3), 1.0);
    EXPECT_EQ(a.s().GAMA(5), 1.0);
  }
  // -log10 gamma of exactly 10 is kept, above 10 it gives 1
  for (double d : {-10.0, -10.5}) {
    auto a = make(1);
    // With A = 0 the charge term vanishes, and at a strength of 1 X becomes -D, which puts it
    // exactly on the limit of 10 or just past it at 10.5.
    a.m.reaction_numerics.A = 0.0;
    a.m.reaction_numerics.D = d;
    a.m.reaction_numerics.AIONST = 1.0;
    a.acoef();
    EXPECT_EQ(a.s().GAMA(1), d == -10.0 ? std::pow(10.0, -10.0) : 1.0);
  }
}

// The coefficient of a species depends on it only through its phase and its
// squared charge; ACOEF hands the coefficient of a pair met before to the
// later species of that pair.  Every coefficient must still be the power of
// its own X bit for bit: both phases, charges of either sign, e- and water
// (charge taken as 0) beside neutral species, and more pairs than it keeps.
TEST(ActivityCoefficients, EverySpeciesGetsThePowerOfItsOwnX) {
  ActivityModel a;
  const int n = 12;
  a.m.chem_counts.NOSP = n;
  a.m.chem_counts.LNE = 6;
  a.m.chem_counts.water_species = 7;
  // With D and E nonzero, even a charge of 0 gets a coefficient other than 1, so e- and water are
  // tested on a real power.
  a.m.reaction_numerics.D = 0.1;
  a.m.reaction_numerics.E = 0.02;
  const double v[n] = {1.0, -1.0, 2.0, -2.0, 3.0, -1.0, 0.0, 5.0, 1.0, 2.0, -3.0, 6.0};
  for (int i = 1; i <= n; ++i) {
    a.species(i, i <= 8 ? 1 : 3, 1, i, v[i - 1]);
    // Unequal amounts leave a charge excess in both phases and give them different ionic
    // strengths, so a coefficient carried from one phase to the other would be wrong.
    a.s().CWMOL(i) = 1e-3 * (1.0 + 0.37 * i);
  }
  a.acoef();
  const auto& z = a.m.reaction_numerics;
  // Index 0 is the aqueous phase and 1 the gas. The sums run in species order because
  // floating-point addition depends on order and the results are compared bit for bit.
  double ctot[2] = {0.0, 0.0}, si[2] = {0.0, 0.0};
  for (int i = 1; i <= n; ++i) {
    if (i == 6 || i == 7) continue;
    const int p = i <= 8 ? 0 : 1;
    ctot[p] += v[i - 1] * a.s().CWMOL(i);
    si[p] += a.s().CWMOL(i) * (v[i - 1] * v[i - 1]);
  }
  for (int i = 1; i <= n; ++i) {
    const int p = i <= 8 ? 0 : 1;
    const double I = 0.5 * (si[p] + std::fabs(ctot[p])), r = std::sqrt(I);
    const double F = z.A * (r / (z.B * r + 1.0) + z.C * I);
    const double c = (i == 6 || i == 7) ? 0.0 : v[i - 1];
    double X = F * (c * c) - z.D * I - z.E * (I * I);
    if (std::fabs(X) > 10.0) X = 0.0;
    const double want = std::pow(10.0, -X);
    EXPECT_EQ(std::memcmp(&a.s().GAMA(i), &want, sizeof want), 0)
        << "species " << i << ": " << a.s().GAMA(i) << " against " << want;
  }
}

// Rows: two mass-action species, one exchange species, one mineral; H+ is
// species 1, e- species 2.
struct LawModel : BatchModel {
  LawModel() {
    m.chem_counts.NOSP = 9;
    m.chem_counts.LNH = 1;
    m.chem_counts.LNE = 2;
    m.chem_counts.equilibrium_species = 2;
    m.chem_counts.exchange_species = 1;
    m.chem_counts.mineral_species = 1;
    m.chem_counts.NOEQR = 5;  // one row beyond the blocks
    m.reaction_numerics.IACTC = 2;
    species(1, 1, 1, 1);
    species(2, 1, 1, 2);
    species(3, 1, 1, 3);
    species(4, 1, 1, 4);
    species(5, 1, 3, 1);
    species(6, 1, 3, 2);
    species(7, 601, 5, 1);
    // An exchange-type species (500 to 699) stands in rows 2 and 3 alike: its coefficient counts
    // in the mass-action row but is 1 in the exchange row.
    species(8, 503, 1, 5);
    species(9, 4, 4, 1);
    finish_roles();
    law(1, {1, 3, 4}, {1.0, 2.0, -1.0}, 3.0);
    law(2, {2, 3, 8}, {1.0, 0.5, 1.0}, 0.2);
    law(3, {3, 8, 4}, {1.0, 1.0, 1.0}, 7.0);
    law(4, {3, 4}, {1.0, 2.0}, 1e-3);
    s().EKQ(5) = 11.0;
  }
};

TEST(CorrectedConstants, LawsHoldInActivities) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(0.3, 1.7);
  for (int trial = 0; trial < 20; ++trial) {
    LawModel l;
    auto& s = l.s();
    RArr1 C(12);
    for (int i = 1; i <= 9; ++i) {
      s.GAMA(i) = u(gen);
      C(i) = u(gen);
    }
    // Row 5 lies in none of the blocks, so the marker 42 must survive the corrected path.
    s.EKMQR(5) = 42.0;
    MODIFK(l.m, s.EKQ, s.GAMA, s.ISCN, s.EKMQR);
    // The coefficient a law applies: 1 for H+ and e-, whose values are activities already, and 1
    // for exchange types within an exchange row.
    auto g = [&](int sp, bool exchange) {
      if (sp == 1 || sp == 2) return 1.0;
      const int t = s.ISCN(sp, 1);
      if (exchange && t >= 500 && t <= 699) return 1.0;
      return s.GAMA(sp);
    };
    // Both sides state the same law, once with the corrected constant on concentrations and once
    // with the original on activities. C cancels, so random values will do. Row 1, for example,
    // needs EKMQR = 3 * GAMA(3)^2 / GAMA(4) / GAMA(5).
    for (int r = 1; r <= 4; ++r) {
      double lhs = s.EKMQR(r), rhs = s.EKQ(r);
      for (int n = 1; n <= s.NSPQR(r); ++n) {
        const int sp = s.MGSQR(n, r);
        const double a = s.STCQR(n, r);
        lhs *= std::pow(C(sp), a);
        rhs *= std::pow(g(sp, r == 3) * C(sp), a);
      }
      if (r <= 2) lhs *= s.GAMA(s.ISEQVI(r));  // the product's own coefficient
      EXPECT_NEAR(lhs / rhs, 1.0, 1e-13) << "row " << r;
    }
    EXPECT_EQ(s.EKMQR(5), 42.0);
  }
  LawModel l;
  // Without corrections the constants are copied for all NOEQR rows, so row 5 now receives its 11
  // too.
  l.m.reaction_numerics.IACTC = 0;
  MODIFK(l.m, l.s().EKQ, l.s().GAMA, l.s().ISCN, l.s().EKMQR);
  for (int r = 1; r <= 5; ++r) EXPECT_EQ(l.s().EKMQR(r), l.s().EKQ(r));
}

TEST(CorrectedConstants, RateConstants) {
  LawModel l;
  auto& s = l.s();
  // Reaction 1 consumes two of species 3 and one H+ and yields species 4. Its forward constant
  // becomes 2 * 0.5^2 = 0.5 and its backward one 3 * 0.5 = 1.5.
  l.m.chem_counts.NOKIR = 2;
  s.NSPRT(1) = 2;
  s.MGSRT(1, 1) = 3;
  s.STCRT(1, 1) = 2.0;
  s.MGSRT(2, 1) = 1;
  s.STCRT(2, 1) = 1.0;
  s.NSPPD(1) = 1;
  s.MGSPD(1, 1) = 4;
  s.STCPD(1, 1) = 1.0;
  s.NSPRT(2) = 1;
  s.MGSRT(1, 2) = 4;
  s.STCRT(1, 2) = 1.0;
  s.NSPPD(2) = 0;
  for (int i = 1; i <= 9; ++i) s.GAMA(i) = 0.5;
  s.FFK(1) = 2.0;
  s.BBK(1) = 3.0;
  s.FFK(2) = 5.0;
  s.BBK(2) = 7.0;
  MODBFK(l.m, s.BBK, s.FFK, s.GAMA, s.BKMKR, s.FKMKR);
  EXPECT_EQ(s.FKMKR(1), 2.0 * 0.25);  // H+ counts 1
  EXPECT_EQ(s.BKMKR(1), 3.0 * 0.5);
  EXPECT_EQ(s.FKMKR(2), 5.0 * 0.5);
  EXPECT_EQ(s.BKMKR(2), 0.0);  // no products
  // Plain copying also brings back the 7 of the reaction without products, which the corrected
  // path sets to 0.
  l.m.reaction_numerics.IACTC = 0;
  MODBFK(l.m, s.BBK, s.FFK, s.GAMA, s.BKMKR, s.FKMKR);
  EXPECT_EQ(s.BKMKR(2), 7.0);
  EXPECT_EQ(s.FKMKR(1), 2.0);
}

// Powers kept by their arguments are the library's, bit for bit: signed
// zeros (whose negative powers differ in sign), a NaN base, and more pairs
// than the keep holds, met again after they gave way.
TEST(KeptPowers, GiveTheLibraryResultsBitForBit) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::pair<double, double> pairs[] = {{0.0, -1.0},
                                             {-0.0, -1.0},
                                             {-0.0, 3.0},
                                             {0.0, 3.0},
                                             {nan, 2.0},
                                             {nan, 0.0},
                                             {10.0, -0.0},
                                             {10.0, 0.0},
                                             {0.5, 2.0},
                                             {0.5, -2.0},
                                             {2.0, 0.5},
                                             {10.0, -0.1},
                                             {10.0, -0.10000000000000002},
                                             {-8.0, 1.0 / 3.0},
                                             {1e-300, -2.0},
                                             {3.0, 1e10}};
  PowerKeep keep;
  for (int round = 0; round < 3; ++round)
    for (int k = 0; k < 40; ++k) {
      // 7 and 16 share no factor, so a round meets all 16 pairs before any returns. The last pair
      // of a round is also the first of the next (index 1, then 2), so an immediate repeat is
      // tested as well.
      const auto [a, b] = pairs[(k * 7 + round) % std::size(pairs)];
      const double kept = keep.pow(a, b), plain = std::pow(a, b);
      // Comparing bits lets equal NaNs agree and tells 0.0 from -0.0, neither of which == does.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(kept), std::bit_cast<std::uint64_t>(plain))
          << a << " ^ " << b;
    }
}

// The coefficients and corrected constants through a keep over changing
// waters, and H+'s coefficient formed alone, are those of the plain calls
// bit for bit; `only` leaves the other coefficients as they were.
TEST(KeptPowers, CoefficientsAndConstantsUnchanged) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> u(-5.0, -1.0);
  ActivityModel plain, kept;
  for (ActivityModel* a : {&plain, &kept}) {
    a->m.chem_counts.NOSP = 8;
    a->m.chem_counts.LNH = 2;
    const double charge[] = {0.0, 1.0, -1.0, 2.0, -2.0, 1.0, 3.0, -1.0};
    for (int i = 1; i <= 8; ++i) a->species(i, 1, 1, i, charge[i - 1]);
  }
  PowerKeep keep;
  for (int water = 0; water < 6; ++water) {
    for (int i = 1; i <= 8; ++i)
      plain.s().CWMOL(i) = kept.s().CWMOL(i) = water % 2 ? std::pow(10.0, u(gen)) : 1e-3;
    double Ip = 0.0, Ik = 0.0;
    ACOEF(plain.m, plain.s().CWMOL, plain.s().VJ, plain.s().ISCN, plain.s().GAMA, Ip);
    // H+ alone first, from the coefficient the full call read
    const double read = kept.s().GAMA(2);
    // A power of ten is positive, so -1 marks the coefficients that the call for species 2 alone
    // must leave.
    for (int i = 1; i <= 8; ++i) kept.s().GAMA(i) = i == 2 ? read : -1.0;
    ACOEF(kept.m, kept.s().CWMOL, kept.s().VJ, kept.s().ISCN, kept.s().GAMA, Ik, &keep, 2);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(kept.s().GAMA(2)),
              std::bit_cast<std::uint64_t>(plain.s().GAMA(2)));
    for (int i = 1; i <= 8; ++i) {
      if (i != 2) {
        EXPECT_EQ(kept.s().GAMA(i), -1.0) << i;
      }
    }
    // The call above has overwritten H+'s coefficient. Without this reset the full call would
    // divide by the new value and get another ionic strength than the plain model.
    kept.s().GAMA(2) = read;
    ACOEF(kept.m, kept.s().CWMOL, kept.s().VJ, kept.s().ISCN, kept.s().GAMA, Ik, &keep);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(Ik), std::bit_cast<std::uint64_t>(Ip));
    for (int i = 1; i <= 8; ++i)
      EXPECT_EQ(std::bit_cast<std::uint64_t>(kept.s().GAMA(i)),
                std::bit_cast<std::uint64_t>(plain.s().GAMA(i)))
          << "water " << water << " species " << i;
  }
  std::uniform_real_distribution<double> g(0.3, 1.7);
  LawModel a, b;
  for (int trial = 0; trial < 6; ++trial) {
    // Each third trial gives all species 0.75, so equal powers recur between species and rows; the
    // other trials bring new arguments.
    for (int i = 1; i <= 9; ++i) a.s().GAMA(i) = b.s().GAMA(i) = trial % 3 ? g(gen) : 0.75;
    MODIFK(a.m, a.s().EKQ, a.s().GAMA, a.s().ISCN, a.s().EKMQR);
    // The keep still comes from the ACOEF loop, so powers of 10 may sit beside these powers of
    // GAMA and must not be taken for them.
    MODIFK(b.m, b.s().EKQ, b.s().GAMA, b.s().ISCN, b.s().EKMQR, &keep);
    for (int r = 1; r <= 5; ++r)
      EXPECT_EQ(std::bit_cast<std::uint64_t>(a.s().EKMQR(r)),
                std::bit_cast<std::uint64_t>(b.s().EKMQR(r)))
          << "trial " << trial << " row " << r;
  }
}

}  // namespace
}  // namespace qwm::testing
