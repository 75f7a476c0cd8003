// The assembled Jacobian inside a node's Newton solution: carbonate and
// calcite waters through the batch driver and the speciation solver with the
// real residual and Jacobian entries of the chemistry seam, against the
// closed-form values of the solver's checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "chemistry/batch/batch.hpp"
#include "chemistry/exchange_water.hpp"
#include "chemistry/decomposition/decomposition.hpp"
#include "chemistry/jacobian/jacobian.hpp"
#include "chemistry/residuals/residuals.hpp"
#include "chemistry/solver/contract.hpp"
#include "setup/chem_services.hpp"

namespace qwm::testing {
namespace {

// Species: 1 H2O, 2 H+, 3 OH-, 4 CO3-2, 5 HCO3-, 6 H2CO3, 7 Ca+2, 8 CALCITE.
struct Water {
  const char* name;
  double TH, CT, CaT;
  int iactc;
  // closed-form values
  double pH, co3, hco3, calcite;
};

double rel(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

// The node of the carbonate network with the real entries in the seam; the
// batch driver copies the species table and starts from CWMOL.
struct RealNode : ContractNode {
  explicit RealNode(const Water& w) : ContractNode(carbonate_network()) {
    register_reaction_residual_services(m.chemistry_services, m.setup_services);
    register_jacobian_services(m.chemistry_services);
    register_batch_services(m.chemistry_services);
    m.chem_counts.air_species = m.chem_counts.NOSP + 1;
    m.reaction_numerics.IACTC = w.iactc;
    m.opt.KSS = 1;
    m.opt.DELT = 2.0;
    auto& s = m.state.chem;
    for (int j = 1; j <= 5; ++j)
      for (int i = 1; i <= m.chem_counts.NOSP; ++i) s.ISCN(i, j) = s.ISCNW(i, j);
    PREPOS_07_SP(m);  // unknown numbers of the species
    TOTAC(1) = 1.0;
    TOTAC(2) = w.TH;
    TOTAC(3) = w.CT;
    TOTAC(4) = w.CaT;
    for (int i = 1; i <= m.chem_counts.NOSP; ++i) CW(i) = 0.0;
    CW(1) = 1.0;
    CW(2) = 1.0E-7;
    CW(4) = 1.0E-5;
    CW(7) = w.CaT;
  }
};

TEST(JacobianInSolver, CarbonateWatersMatchTheirClosedForms) {
  const Water waters[] = {
      {"bicarbonate", 1e-3, 1e-3, 0.0, 2, 8.269384, 9.461778e-6, 9.791561e-4, 0.0},
      {"carbonate", 0.0, 1e-2, 0.0, 2, 11.00140, 8.826082e-3, 1.173896e-3, 0.0},
      {"CaCO3 + CO2", 2e-3, 2e-3, 1e-3, 0, 7.633068, 3.640236e-6, 1.811597e-3, 9.035813e-5},
  };
  // plain; logarithms (switching allowance 0, the full formulation after
  // them if they give up); the full formulation alone
  for (const Water& w : waters) {
    for (int chain : {0, 200, -1}) {
      SCOPED_TRACE(std::string(w.name) + (chain == 0     ? ", plain"
                                          : chain == 200 ? ", log"
                                                         : ", full"));
      RealNode n(w);
      n.m.reaction_numerics.NBSWCH = chain < 0 ? 0 : chain;
      if (chain < 0) {
        // the driver's preparation, then the full formulation on its call
        n.m.chemistry_services.KINEQL = [](Model& m, SpeciationCall& c) {
          *c.ISOLVR = 1;
          m.chemistry_services.KINEQL_FUL(m, c);
          *c.ISOLVR = 0;
        };
      }
      BatchCall call;
      call.node = 1;
      call.ITIME = 1;
      call.time = 2.0;
      call.MAXNP = 1;
      n.m.chemistry_services.BATCHRXN(n.m, call);
      EXPECT_EQ(n.m.seam_log, std::vector<std::string>{});  // no stand-in reached
      EXPECT_LT(std::fabs(-std::log10(n.CN(2)) - w.pH), 1e-6) << n.CN(2);
      EXPECT_LT(rel(n.CN(4), w.co3), 1e-6);
      EXPECT_LT(rel(n.CN(5), w.hco3), 1e-6);
      if (w.calcite > 0.0) {
        EXPECT_LT(rel(n.CN(8), w.calcite), 1e-6);
        EXPECT_EQ(call.NPRECI, 1);
      } else {
        EXPECT_EQ(n.CN(8), 0.0);
      }
    }
  }
}


// Makes every residual and Jacobian call of the node check the kept lists'
// keys (no stretch of fixed tables).
void check_every_call(Model& m) {
  auto checking = [](auto real) {
    return [real](Model& m, auto&&... a) {
      m.residual_work.fixed = 0;  // outside any stretch: the keys are checked
      real(m, a...);
    };
  };
  auto& e = m.chemistry_services;
  e.RESIDU = checking(e.RESIDU);
  e.RESIDU_LOG = checking(e.RESIDU_LOG);
  e.RESIDU_FUL = checking(e.RESIDU_FUL);
  e.JACOB = checking(e.JACOB);
  e.JACOB_LOG = checking(e.JACOB_LOG);
  e.JACOB_FUL = checking(e.JACOB_FUL);
}

// The kept lists of the residual and Jacobian (component sums, column map)
// check their keys once per stretch in which the solver holds their tables
// fixed.  Waters solved in turn on one node (the lists carried from call to
// call), with the mineral set changing between precipitation cycles and the
// logarithmic form handing over to the full one, give the bits of a node
// whose every residual and Jacobian call checks the keys; no stretch stays
// open after a call.
TEST(JacobianInSolver, KeptListsCheckedOncePerStretchGiveTheBitsOfEveryCallChecking) {
  const Water waters[] = {
      {"CaCO3 + CO2", 2e-3, 2e-3, 1e-3, 0, 0, 0, 0, 0},
      {"bicarbonate", 1e-3, 1e-3, 0.0, 2, 0, 0, 0, 0},
      {"excess calcite", 2e-3, 1.1e-2, 1e-2, 0, 0, 0, 0, 0},
      {"CaCO3 + CO2, activities", 2e-3, 2e-3, 1e-3, 2, 0, 0, 0, 0},
      {"carbonate", 0.0, 1e-2, 0.0, 2, 0, 0, 0, 0},
  };
  for (int chain : {0, 200}) {
    SCOPED_TRACE(chain == 0 ? "plain" : "log, then full");
    RealNode kept(waters[0]), every(waters[0]);
    check_every_call(every.m);
    int npreci[2] = {0, 0};  // each node's minerals, carried to its next call
    for (const Water& w : waters)
      for (int itime : {1, 2}) {  // 2: no user basis change to give back at the first transition
        SCOPED_TRACE(std::string(w.name) + ", ITIME " + std::to_string(itime));
        for (RealNode* n : {&kept, &every}) {
          n->m.reaction_numerics.NBSWCH = chain;
          n->m.reaction_numerics.IACTC = w.iactc;
          n->TOTAC(2) = w.TH;
          n->TOTAC(3) = w.CT;
          n->TOTAC(4) = w.CaT;
          for (int i = 1; i <= n->m.chem_counts.NOSP; ++i) n->CW(i) = 0.0;
          n->CW(1) = 1.0;
          n->CW(2) = 1.0E-7;
          n->CW(4) = 1.0E-5;
          n->CW(7) = w.CaT;
          BatchCall call;
          call.node = 1;
          call.ITIME = itime;
          call.NPRECI = npreci[n == &kept ? 0 : 1];
          call.time = 2.0;
          call.MAXNP = 1;
          n->m.chemistry_services.BATCHRXN(n->m, call);
          npreci[n == &kept ? 0 : 1] = call.NPRECI;
          EXPECT_EQ(n->m.residual_work.fixed, 0u);
        }
        EXPECT_EQ(npreci[0], npreci[1]);
        for (int sp = 1; sp <= kept.m.chem_counts.NOSP; ++sp) {
          const double a = kept.CN(sp), b = every.CN(sp);
          EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << sp << " " << a << " " << b;
        }
      }
    EXPECT_GT(kept.m.residual_work.stretches, 0u);
  }
}

// One batch call of a node (start values CW and totals as set by the
// caller), the node's minerals carried in and out through npreci.
void batch_call(ContractNode& n, int itime, int& npreci) {
  BatchCall call;
  call.node = 1;
  call.ITIME = itime;
  call.NPRECI = npreci;
  call.time = 2.0;
  call.MAXNP = 1;
  n.m.chemistry_services.BATCHRXN(n.m, call);
  npreci = call.NPRECI;
  EXPECT_EQ(n.m.residual_work.fixed, 0u);
}

void solve_water(RealNode& n, const Water& w, int itime, int& npreci) {
  n.m.reaction_numerics.IACTC = w.iactc;
  n.TOTAC(2) = w.TH;
  n.TOTAC(3) = w.CT;
  n.TOTAC(4) = w.CaT;
  batch_call(n, itime, npreci);
}

void fresh_start(RealNode& n, double CaT) {
  for (int i = 1; i <= n.m.chem_counts.NOSP; ++i) n.CW(i) = 0.0;
  n.CW(1) = 1.0;
  n.CW(2) = 1.0E-7;
  n.CW(4) = 1.0E-5;
  n.CW(7) = CaT;
}

void expect_same_bits(ContractNode& kept, ContractNode& every) {
  for (int sp = 1; sp <= kept.m.chem_counts.NOSP; ++sp) {
    const double a = kept.CN(sp), b = every.CN(sp);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << sp << " " << a << " " << b;
  }
}

// The carbonate network with a second mineral after calcite: 9 Mg+2,
// 10 MAGNESITE; components H2O, H+, CO3-2, Ca+2, Mg+2.
ContractNetwork two_mineral_network() {
  ContractNetwork n = carbonate_network();
  n.species.push_back({1, 2.0});
  n.species.push_back({4, 0.0});
  n.components.push_back(9);
  n.totals[2].push_back({10, 1.0});
  n.totals.push_back({{9, 1.0}, {10, 1.0}});
  n.minerals.push_back({10, 7.46, {{9, 1.0}, {4, 1.0}}});
  return n;
}

struct TwoMineralNode : ContractNode {
  TwoMineralNode() : ContractNode(two_mineral_network()) {
    register_reaction_residual_services(m.chemistry_services, m.setup_services);
    register_jacobian_services(m.chemistry_services);
    register_batch_services(m.chemistry_services);
    m.chem_counts.air_species = m.chem_counts.NOSP + 1;
    m.opt.KSS = 1;
    m.opt.DELT = 2.0;
    auto& s = m.state.chem;
    for (int j = 1; j <= 5; ++j)
      for (int i = 1; i <= m.chem_counts.NOSP; ++i) s.ISCN(i, j) = s.ISCNW(i, j);
    PREPOS_07_SP(m);
    TOTAC(1) = 1.0;
  }
  // one batch call for the totals H, C, Ca, Mg from CW, the minerals
  // carried in and out through npreci
  void solve(double TH, double CT, double CaT, double MgT, int itime, int& npreci) {
    TOTAC(2) = TH;
    TOTAC(3) = CT;
    TOTAC(4) = CaT;
    TOTAC(5) = MgT;
    batch_call(*this, itime, npreci);
  }
};

// Calcite and magnesite precipitated from a rich water are carried into a
// water with far less calcium: calcite dissolves completely during the
// Newton iterations while magnesite stays, so the dissolution step and the
// renumbering move magnesite's unknown.  The node's results are those of a
// node whose every call checks the kept lists' keys.
TEST(JacobianInSolver, MineralDissolvedDuringTheIterationsGivesTheBitsOfEveryCallChecking) {
  const std::pair<const char*, double> poor_ca[] = {{"1e-8", 1e-8}, {"1e-7", 1e-7}, {"3e-7", 3e-7}};
  for (const auto& [name, ca] : poor_ca) {
    SCOPED_TRACE(std::string("Ca ") + name);
    TwoMineralNode kept, every;
    check_every_call(every.m);
    int dissolved[2] = {0, 0};
    int npreci[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      TwoMineralNode& n = k == 0 ? kept : every;
      for (int i = 1; i <= n.m.chem_counts.NOSP; ++i) n.CW(i) = 0.0;
      n.CW(1) = 1.0;
      n.CW(2) = 1.0E-7;
      n.CW(4) = 1.0E-5;
      n.CW(7) = 1e-2;
      n.CW(9) = 1e-2;
      n.solve(2e-3, 2.1e-2, 1e-2, 1e-2, 1, npreci[k]);
      ASSERT_EQ(npreci[k], 2);
      ASSERT_GT(n.CN(8), 0.0);
      ASSERT_GT(n.CN(10), 0.0);
      auto real = n.m.chemistry_services.DISOLV;
      int* count = &dissolved[k];
      n.m.chemistry_services.DISOLV = [real, count](Model& m, const DissolutionCall& c) {
        const int before = c.NPRECI;
        real(m, c);
        if (c.NPRECI < before) ++*count;
      };
      for (int i = 1; i <= n.m.chem_counts.NOSP; ++i) n.CW(i) = n.CN(i);  // minerals carried
      n.solve(2e-3, 2.1e-2, ca, 1e-2, 2, npreci[k]);
    }
    EXPECT_GT(dissolved[0], 0);
    EXPECT_EQ(dissolved[0], dissolved[1]);
    EXPECT_EQ(npreci[0], 1);
    EXPECT_EQ(npreci[1], 1);
    EXPECT_EQ(kept.CN(8), 0.0);
    EXPECT_GT(kept.CN(10), 0.0);
    expect_same_bits(kept, every);
  }
}

// A converged iterate that misses a component's balance (loose convergence
// test) makes the solver switch the basis and iterate again in the new one
// (converging fully there), then give the switch back, leave the attempt
// and go to the cycle transition.  The Newton steps after the switch give
// the bits of a node whose every call checks the keys, and the phase totals
// the solver leaves are those formed afresh from its final values and
// tables.  The real switch writes nothing the phase totals read; the second
// pass has the switch service also retype a species (its table is the
// service's to write) when it gives a switch back, so totals formed before
// the give-back no longer stand at the transition.
TEST(JacobianInSolver, BasisSwitchesInsideTheSolutionGiveTheBitsOfEveryCallChecking) {
  const Water waters[] = {
      {"CaCO3 + CO2", 2e-3, 2e-3, 1e-3, 0, 0, 0, 0, 0},
      {"excess calcite", 2e-3, 1.1e-2, 1e-2, 0, 0, 0, 0, 0},
      {"bicarbonate", 1e-3, 1e-3, 0.0, 2, 0, 0, 0, 0},
  };
  for (const Water& w : waters)
    for (double epsc : {5.0, 10.0})
      for (bool retype : {false, true}) {
        SCOPED_TRACE(std::string(w.name) + ", EPSC " + std::to_string(epsc) +
                     (retype ? ", retyping" : ""));
        RealNode kept(w), every(w);
        check_every_call(every.m);
        std::vector<int> modes[2];
        int totals_checked[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
          RealNode& n = k == 0 ? kept : every;
          n.m.reaction_numerics.EPSC = epsc;
          n.m.reaction_numerics.NBSWCH = 3;
          auto baswit = n.m.chemistry_services.BASWIT;
          std::vector<int>* seen = &modes[k];
          n.m.chemistry_services.BASWIT = [baswit, seen, retype](Model& m,
                                                                 const BasisSwitchCall& c) {
            seen->push_back(c.MODE);
            baswit(m, c);
            if (c.MODE == 1)
              m.reaction_numerics.EPSC = 1.0E-10;         // the switched basis converges fully
            if (c.MODE == 2 && retype) c.ISCN(5, 1) = 3;  // HCO3- counted as a gas from here
          };
          // the totals the solver leaves against those formed afresh from its
          // final values (before the driver forms them again)
          auto kineql = n.m.chemistry_services.KINEQL;
          int* checked = &totals_checked[k];
          n.m.chemistry_services.KINEQL = [kineql, checked](Model& m, SpeciationCall& c) {
            kineql(m, c);
            if (*c.ISOLVR != 0) return;
            RArr1 d(c.TOTDC->extent(1)), na(d.extent(1)), pc(d.extent(1)), sc(d.extent(1));
            TOTDNP(m, *c.CN, *c.GAMA, *c.ISCN, *c.WTMOL, d, na, pc, sc);
            for (int i = 1; i <= m.chem_counts.NOCM; ++i) {
              EXPECT_EQ((*c.TOTDC)(i), d(i)) << i;
              EXPECT_EQ((*c.TOTNA)(i), na(i)) << i;
              EXPECT_EQ((*c.TOTPC)(i), pc(i)) << i;
              EXPECT_EQ((*c.TOTSC)(i), sc(i)) << i;
            }
            ++*checked;
          };
          int npreci = 0;
          fresh_start(n, w.CaT);
          solve_water(n, w, 1, npreci);
        }
        EXPECT_EQ(modes[0], modes[1]);
        EXPECT_NE(std::count(modes[0].begin(), modes[0].end(), 1), 0);
        EXPECT_NE(std::count(modes[0].begin(), modes[0].end(), 2), 0);
        EXPECT_EQ(totals_checked[0], 1);
        expect_same_bits(kept, every);
      }
}

// The exchange water in every formulation chain against its closed forms
// (carbonate exact at the held pH, the exchange by bisection).  The
// all-species formulation alone (its mass-action rows, the exchange row
// with the complexes at their own columns) agrees to 1e-10, as do the
// plain formulation and the logarithmic one handing over to it.
// The exchange water's node ready for its batch solve with formulation
// chain NBSWCH (every_call: each residual and Jacobian call walks the laws
// for their sites): services, tolerances, the held species, the start values
// and the totals (the third 1.02e-3; Na+ less twice CaX2, calcium and the
// site's CEC 1e-3 each).
void ready_exchange_water(ContractNode& n, int NBSWCH, bool every_call) {
  register_reaction_residual_services(n.m.chemistry_services, n.m.setup_services);
  register_jacobian_services(n.m.chemistry_services);
  register_batch_services(n.m.chemistry_services);
  if (every_call) check_every_call(n.m);
  n.m.chem_counts.air_species = n.m.chem_counts.NOSP + 1;
  n.m.reaction_numerics.EPSC = 1.0E-12;
  n.m.reaction_numerics.NBSWCH = NBSWCH;
  n.m.opt.KSS = 1;
  n.m.opt.DELT = 1.0;
  n.hold(2);
  auto& s = n.m.state.chem;
  for (int j = 1; j <= 5; ++j)
    for (int i = 1; i <= n.m.chem_counts.NOSP; ++i) s.ISCN(i, j) = s.ISCNW(i, j);
  PREPOS_07_SP(n.m);
  const double start[] = {1.0, 1e-8, 1e-6, 1e-5, 1e-3, 1e-5, 1e-3, 1e-3, 1e-3, 0.0};
  for (int i = 1; i <= 10; ++i) n.CW(i) = start[i - 1];
  const double totals[] = {1.0, 0.0, 1.02e-3, 1.0e-3, 1.0e-3, 1.0e-3};
  for (int i = 1; i <= 6; ++i) n.TOTAC(i) = totals[i - 1];
}

TEST(JacobianInSolver, ExchangeWaterMatchesItsClosedFormInEveryFormulation) {
  const auto expect = exchange_water_closed_form();
  for (int chain : {0, 200, -1}) {
    SCOPED_TRACE(chain == 0 ? "plain" : chain == 200 ? "log, then full" : "full");
    ContractNode n(exchange_network());
    ready_exchange_water(n, chain < 0 ? 0 : chain, false);
    if (chain < 0)
      n.m.chemistry_services.KINEQL = [](Model& m, SpeciationCall& c) {
        *c.ISOLVR = 1;
        m.chemistry_services.KINEQL_FUL(m, c);
        *c.ISOLVR = 0;
      };
    BatchCall call;
    call.node = 1;
    call.ITIME = -1;
    call.time = 0.0;
    call.MAXNP = 1;
    n.m.chemistry_services.BATCHRXN(n.m, call);
    EXPECT_EQ(n.m.seam_log, std::vector<std::string>{});  // no stand-in reached
    for (int sp = 1; sp <= 10; ++sp)
      EXPECT_LT(rel(n.CN(sp), expect[sp - 1]), 1e-10) << sp << " " << n.CN(sp);
  }
}

// The exchange laws' sites are kept for each stretch of fixed tables: the
// exchange water in every formulation chain (the logarithmic form handing
// over to the full one closes and opens stretches) gives the bits of a node
// whose every residual and Jacobian call walks the laws for their sites.
TEST(JacobianInSolver, ExchangeSitesKeptPerStretchGiveTheBitsOfEveryCallWalking) {
  for (int chain : {0, 200}) {
    SCOPED_TRACE(chain == 0 ? "plain" : "log, then full");
    std::vector<double> result[2];
    for (int every : {0, 1}) {
      ContractNode n(exchange_network());
      ready_exchange_water(n, chain, every != 0);
      BatchCall call;
      call.node = 1;
      call.ITIME = -1;
      call.MAXNP = 1;
      n.m.chemistry_services.BATCHRXN(n.m, call);
      EXPECT_EQ(n.m.residual_work.fixed, 0u);
      // the kept sites were formed, one per exchange law
      EXPECT_NE(n.m.residual_work.sites_fixed, 0u);
      EXPECT_EQ(n.m.residual_work.exchange_sites.size(),
                static_cast<std::size_t>(n.m.chem_counts.exchange_species));
      for (int sp = 1; sp <= 10; ++sp) result[every].push_back(n.CN(sp));
    }
    for (int sp = 1; sp <= 10; ++sp) {
      const double a = result[0][sp - 1], b = result[1][sp - 1];
      EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << sp << " " << a << " " << b;
    }
  }
}

}  // namespace
}  // namespace qwm::testing
