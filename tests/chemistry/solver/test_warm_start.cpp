// A node solved from its own converged water: the batch driver and the
// speciation solver, with the real residual and Jacobian entries, called on
// unchanged totals from the previous call's species (the start a transport
// step gives a node whose water did not change) return the same species in
// one or two Newton iterations, with and without activity corrections.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "chemistry/batch/batch.hpp"
#include "chemistry/decomposition/decomposition.hpp"
#include "chemistry/jacobian/jacobian.hpp"
#include "chemistry/residuals/residuals.hpp"
#include "chemistry/solver/contract.hpp"
#include "setup/chem_services.hpp"

namespace qwm::testing::test_warm_start {
namespace {

struct Water {
  const char* name;
  ContractNetwork (*network)();
  std::vector<double> totals;  // by component
  std::vector<double> start;   // by species
  std::vector<int> held;       // species held at their start value
};

// Carbonate water held at pH 8 with Na/Ca exchange (components H2O, H+,
// CO3-2, Na+ less twice CaX2, Ca+2 with CaX2, the site X).
const Water kExchangeWater{"Na/Ca exchange at pH 8",
                           exchange_network,
                           {1.0, 0.0, 1.02e-3, 1e-3, 1e-3, 1e-3},
                           {1.0, 1e-8, 1e-6, 1e-5, 1e-3, 1e-5, 1e-3, 1e-3, 1e-3, 0.0},
                           {2}};

struct Solved {
  std::vector<double> species;
  int iterations = 0;  // residual evaluations, one per Newton iteration
  int npreci = 0;
};

// One batch call of stage itime from the node's CW; the minerals carried in.
Solved solve(ContractNode& n, int itime, int npreci) {
  BatchCall call;
  call.node = 1;
  call.ITIME = itime;
  call.NPRECI = npreci;
  call.time = 1.0;
  call.MAXNP = 1;
  const ChemistryServices real = n.m.chemistry_services;
  Solved s;
  auto counting = [&s](auto f) {
    return [f, &s](Model& mm, auto&&... a) {
      ++s.iterations;
      f(mm, a...);
    };
  };
  n.m.chemistry_services.RESIDU = counting(real.RESIDU);
  n.m.chemistry_services.RESIDU_LOG = counting(real.RESIDU_LOG);
  n.m.chemistry_services.RESIDU_FUL = counting(real.RESIDU_FUL);
  n.m.chemistry_services.BATCHRXN(n.m, call);
  n.m.chemistry_services = real;
  for (int i = 1; i <= n.m.chem_counts.NOSP; ++i) s.species.push_back(n.CN(i));
  s.npreci = call.NPRECI;
  return s;
}

double worst_gap(const Solved& a, const Solved& b) {
  double w = 0.0;
  for (std::size_t i = 0; i < a.species.size(); ++i) {
    const double x = a.species[i], y = b.species[i];
    if (x != y) w = std::max(w, std::fabs(x - y) / std::max(std::fabs(x), 1e-300));
  }
  return w;
}

// The real residual and Jacobian in the node's seam, the chosen formulation
// chain, activity option and tolerance, the water's totals and start.
void prepare(ContractNode& n, const Water& w, int chain, int iactc, double eps) {
  register_reaction_residual_services(n.m.chemistry_services, n.m.setup_services);
  register_jacobian_services(n.m.chemistry_services);
  register_batch_services(n.m.chemistry_services);
  n.m.chem_counts.air_species = n.m.chem_counts.NOSP + 1;
  n.m.reaction_numerics.IACTC = iactc;
  n.m.reaction_numerics.EPSC = eps;
  n.m.reaction_numerics.NBSWCH = chain;
  n.m.opt.KSS = 1;
  n.m.opt.DELT = 1.0;
  for (int s : w.held) n.hold(s);
  auto& s = n.m.state.chem;
  for (int j = 1; j <= 5; ++j)
    for (int i = 1; i <= n.m.chem_counts.NOSP; ++i) s.ISCN(i, j) = s.ISCNW(i, j);
  PREPOS_07_SP(n.m);
  for (std::size_t k = 0; k < w.totals.size(); ++k) n.TOTAC(static_cast<int>(k) + 1) = w.totals[k];
  for (std::size_t i = 0; i < w.start.size(); ++i) n.CW(static_cast<int>(i) + 1) = w.start[i];
}

// The initial speciation of each water, then two transient calls, each from
// the previous call's species.  The transient calls take at most two
// iterations (one plain; the logarithmic form needs a second to see its
// step vanish), and the last agrees with the one before to the tolerance
// (to 1e-12 at EPSC 1e-12).  Before the transient start took the activity
// coefficients of its water, the first transient call took 5-19 iterations
// with corrections (bicarbonate plain 9, 11, 16 at EPSC 1e-6, 1e-8, 1e-12).
TEST(WarmStart, ConvergedNodeSolvedAgainFromItsOwnSpecies) {
  const Water waters[] = {
      {"bicarbonate",
       carbonate_network,
       {1.0, 1e-3, 1e-3, 0.0},
       {1.0, 1e-7, 0.0, 1e-5, 0.0, 0.0, 0.0, 0.0},
       {}},
      {"CaCO3 + CO2 with calcite",
       carbonate_network,
       {1.0, 2e-3, 1.1e-2, 1e-2},
       {1.0, 1e-7, 0.0, 1e-5, 0.0, 0.0, 1e-2, 0.0},
       {}},
      kExchangeWater,
  };
  for (const Water& w : waters)
    for (int chain : {0, 200})
      for (int iactc : {0, 2})
        for (double eps : {1e-6, 1e-8, 1e-12}) {
          SCOPED_TRACE(std::string(w.name) + (chain == 0 ? ", plain" : ", log") + ", IACTC " +
                       std::to_string(iactc) + ", EPSC " + std::to_string(eps));
          ContractNode n(w.network());
          prepare(n, w, chain, iactc, eps);
          Solved last = solve(n, -1, 0);
          Solved before;
          for (int itime : {2, 3}) {
            for (int i = 1; i <= n.m.chem_counts.NOSP; ++i)
              n.CW(i) = last.species[static_cast<std::size_t>(i - 1)];
            before = last;
            last = solve(n, itime, before.npreci);
            EXPECT_GE(last.iterations, 1) << itime;
            EXPECT_LE(last.iterations, 2) << itime;
            EXPECT_EQ(last.npreci, before.npreci) << itime;
          }
          EXPECT_LE(worst_gap(before, last), eps);
        }
}

}  // namespace
}  // namespace qwm::testing::test_warm_start

namespace qwm::testing::test_warm_start {
namespace {

// The exchange water with a calcium total of 0 (switched off), of -4.9e-38
// (the round-off a transport step leaves: none of the component) and of
// 1e-30 (a total fallen by 27 decades since the start water), each from the
// initial stage and from the solved exchange water, then once more from its
// own result.  Every species of a total of 0 or below is 0 (the exchange
// species CaX2 at the floor of the formulation, 1e-200 plain, and Ca+2
// and CaX2 at 1e-99 in logarithms), the site and sodium then hold their totals exactly, and no
// total is negative.  The solves take at most 12 iterations (before: 39-45,
// the site species halving its step to its total, and a calcium iterate
// above its fallen total halving its excess; Ca+2 was left at 5.8e-17 of a
// total of 1e-30 in logarithms), the repeated one at most 2.
TEST(WarmStart, ComponentsOfZeroOrVanishingTotal) {
  struct Case {
    const char* name;
    double ca;
  };
  const Case cases[] = {{"Ca 0", 0.0}, {"Ca -4.9e-38", -4.9e-38}, {"Ca 1e-30", 1e-30}};
  for (const Case& k : cases)
    for (int chain : {0, 200})
      for (int itime : {-1, 2}) {
        SCOPED_TRACE(std::string(k.name) + (chain == 0 ? ", plain" : ", log") + ", ITIME " +
                     std::to_string(itime));
        ContractNode n(kExchangeWater.network());
        prepare(n, kExchangeWater, chain, 2, 1e-12);
        const Solved water = solve(n, -1, 0);
        if (itime > 0)
          for (int i = 1; i <= n.m.chem_counts.NOSP; ++i)
            n.CW(i) = water.species[static_cast<std::size_t>(i - 1)];
        n.TOTAC(4) = 2e-3;
        n.TOTAC(5) = k.ca;
        const Solved a = solve(n, itime, 0);
        EXPECT_LE(a.iterations, 12);
        for (double v : a.species) EXPECT_GE(v, 0.0);
        auto& s = n.m.state.chem;
        for (int c = 1; c <= 6; ++c) EXPECT_GE(s.TOTDC(c) + s.TOTSC(c) + s.TOTPC(c), 0.0) << c;
        if (k.ca <= 0.0) {
          const double floor = chain == 0 ? 1e-200 : 1e-99;
          EXPECT_LE(a.species[7], chain == 0 ? 0.0 : floor);  // Ca+2
          EXPECT_LE(a.species[9], floor);                     // CaX2
          EXPECT_EQ(a.species[8], 1e-3);                      // NaX: the whole site
          EXPECT_LT(std::fabs(a.species[6] - 2e-3), 1e-18);   // Na+
        } else {
          // the calcium balance closes
          EXPECT_LT(std::fabs(a.species[7] + a.species[9] - k.ca), 1e-12 * k.ca);
        }
        for (int i = 1; i <= n.m.chem_counts.NOSP; ++i)
          n.CW(i) = a.species[static_cast<std::size_t>(i - 1)];
        const Solved again = solve(n, 3, a.npreci);
        EXPECT_LE(again.iterations, 2);
      }
}

}  // namespace
}  // namespace qwm::testing::test_warm_start

namespace qwm::testing::test_warm_start {
namespace {

// Sodium leaving the site: the exchange water with the site all calcium
// (Ca+2 1e-3 dissolved, CaX2 5e-4) and a sodium total Na+ + NaX of 3.4e-10,
// then, from its species, 2.2e-12 and 1e-16 (the inlet of an exchange column
// fed with a sodium-free water over its first steps).  Na+ and NaX fall
// together, their ratio held by the exchange law; the plain form takes at
// most 3 iterations (2), the logarithmic one at most 12 (10, 12), and the
// solve closes the sodium balance and the law.  With forward-difference
// slopes of step x 1 % + 1e-12 the plain form crept instead: 50 iterations
// without convergence (the last correction 3.9e-16), then the all-species
// form; the logarithmic one stopped at 1e-16 with the law off by 36 %.
TEST(WarmStart, CationLeavingTheSite) {
  for (int chain : {0, 200}) {
    SCOPED_TRACE(chain == 0 ? "plain" : "log");
    ContractNode n(kExchangeWater.network());
    prepare(n, kExchangeWater, chain, 0, 1e-12);
    // a component with a negative coefficient (Na+ less twice CaX2): its
    // total below 0 is no empty component (the decomposition's flag)
    n.m.state.chem.INDCOECM(4) = 1;
    n.TOTAC(4) = -1e-3 + 3.4e-10;
    n.TOTAC(5) = 1.5e-3;
    Solved last = solve(n, -1, 0);
    int itime = 2;
    for (double na : {2.2e-12, 1e-16}) {
      SCOPED_TRACE(na);
      for (int i = 1; i <= n.m.chem_counts.NOSP; ++i)
        n.CW(i) = last.species[static_cast<std::size_t>(i - 1)];
      n.TOTAC(4) = -1e-3 + na;
      last = solve(n, itime++, last.npreci);
      const double Na = last.species[6], Ca = last.species[7], NaX = last.species[8],
                   CaX2 = last.species[9], S = NaX + CaX2;
      EXPECT_LE(last.iterations, chain == 0 ? 3 : 12);
      EXPECT_GT(Na, 0.0);
      EXPECT_GT(NaX, 0.0);
      // the balance to the round-off of the total (Na+ less 2 CaX2 of 1e-3)
      EXPECT_NEAR(Na + NaX, n.TOTAC(4) + 1e-3, 1e-18);
      EXPECT_NEAR(CaX2, std::pow(10.0, 0.8) * Ca * (NaX / S) * (NaX / S) / (Na * Na) * S,
                  1e-9 * CaX2);
    }
  }
}

}  // namespace
}  // namespace qwm::testing::test_warm_start


namespace qwm::testing::test_warm_start {
namespace {

// The phase totals a batch call leaves (TOTDC, TOTNA, TOTPC, TOTSC: the
// driver takes the solver's last ones when nothing changed the species
// since) are those of the species it returns, bit for bit: each water of
// the tables above, the exchange water without calcium (a component
// switched off and its total formed anew), both formulation chains, with
// and without activity corrections, initial and warm, and a call that runs
// no cycle (NPCYL 0: the unsolved start values, whose totals the solver
// never formed) from the start water.
TEST(WarmStart, PhaseTotalsAreThoseOfTheReturnedSpecies) {
  struct Case {
    Water water;
    double ca;  // the exchange water's calcium total of the warm call (< 0: as given)
  };
  const Case cases[] = {
      {{"bicarbonate",
        carbonate_network,
        {1.0, 1e-3, 1e-3, 0.0},
        {1.0, 1e-7, 0.0, 1e-5, 0.0, 0.0, 0.0, 0.0},
        {}},
       -1.0},
      {{"CaCO3 + CO2 with calcite",
        carbonate_network,
        {1.0, 2e-3, 1.1e-2, 1e-2},
        {1.0, 1e-7, 0.0, 1e-5, 0.0, 0.0, 1e-2, 0.0},
        {}},
       -1.0},
      {kExchangeWater, -1.0},
      {kExchangeWater, 0.0},
  };
  for (const Case& k : cases)
    for (int chain : {0, 200})
      for (int iactc : {0, 2}) {
        SCOPED_TRACE(std::string(k.water.name) + (k.ca == 0.0 ? " without calcium" : "") +
                     (chain == 0 ? ", plain" : ", log") + ", IACTC " + std::to_string(iactc));
        ContractNode n(k.water.network());
        prepare(n, k.water, chain, iactc, 1e-12);
        Solved last;
        for (int itime : {-1, 2, 3, 4}) {
          SCOPED_TRACE(itime);
          if (itime == 4) {
            n.m.reaction_numerics.NPCYL = 0;
            for (std::size_t i = 0; i < k.water.start.size(); ++i)
              n.CW(static_cast<int>(i) + 1) = k.water.start[i];
          } else if (itime > 0) {
            for (int i = 1; i <= n.m.chem_counts.NOSP; ++i)
              n.CW(i) = last.species[static_cast<std::size_t>(i - 1)];
            if (k.ca >= 0.0) {
              n.TOTAC(4) = 2e-3;
              n.TOTAC(5) = k.ca;
            }
          }
          last = solve(n, itime, last.npreci);
          auto& s = n.m.state.chem;
          RArr1 dc(s.TOTDC), na(s.TOTNA), pc(s.TOTPC), sc(s.TOTSC);
          TOTDNP(n.m, s.CN, s.GAMA, s.ISCN, s.WTMOL, dc, na, pc, sc);
          for (int c = 1; c <= n.m.chem_counts.NOCM; ++c) {
            EXPECT_EQ(s.TOTDC(c), dc(c)) << c;
            EXPECT_EQ(s.TOTNA(c), na(c)) << c;
            EXPECT_EQ(s.TOTPC(c), pc(c)) << c;
            EXPECT_EQ(s.TOTSC(c), sc(c)) << c;
          }
        }
      }
}

}  // namespace
}  // namespace qwm::testing::test_warm_start
