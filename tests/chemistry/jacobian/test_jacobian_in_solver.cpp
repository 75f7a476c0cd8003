// The assembled Jacobian inside a node's Newton solution: carbonate and
// calcite waters through the batch driver and the speciation solver with the
// real residual and Jacobian entries of the chemistry seam, against the
// closed-form values of the solver's checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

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
    register_reaction_residual_services(m.csvc, m.svc);
    register_jacobian_services(m.csvc);
    register_batch_services(m.csvc);
    m.chem.air_species = m.chem.NOSP + 1;
    m.zrx.IACTC = w.iactc;
    m.opt.KSS = 1;
    m.opt.DELT = 2.0;
    auto& s = m.st.chem;
    for (int j = 1; j <= 5; ++j)
      for (int i = 1; i <= m.chem.NOSP; ++i) s.ISCN(i, j) = s.ISCNW(i, j);
    PREPOS_07_SP(m);  // unknown numbers of the species
    TOTAC(1) = 1.0;
    TOTAC(2) = w.TH;
    TOTAC(3) = w.CT;
    TOTAC(4) = w.CaT;
    for (int i = 1; i <= m.chem.NOSP; ++i) CW(i) = 0.0;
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
      SCOPED_TRACE(std::string(w.name) + (chain == 0 ? ", plain" : chain == 200 ? ", log" : ", full"));
      RealNode n(w);
      n.m.zrx.NBSWCH = chain < 0 ? 0 : chain;
      if (chain < 0) {
        // the driver's preparation, then the full formulation on its call
        n.m.csvc.KINEQL = [](Model& m, SpeciationCall& c) {
          *c.ISOLVR = 1;
          m.csvc.KINEQL_FUL(m, c);
          *c.ISOLVR = 0;
        };
      }
      BatchCall call;
      call.node = 1;
      call.ITIME = 1;
      call.time = 2.0;
      call.MAXNP = 1;
      n.m.csvc.BATCHRXN(n.m, call);
      EXPECT_TRUE(n.m.not_built.empty()) << (n.m.not_built.empty() ? "" : n.m.not_built.front());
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
  auto checking = [](auto real) {
    return [real](Model& m, auto&&... a) {
      m.resid.fixed = 0;  // outside any stretch: the keys are checked
      real(m, a...);
    };
  };
  for (int chain : {0, 200}) {
    SCOPED_TRACE(chain == 0 ? "plain" : "log, then full");
    RealNode kept(waters[0]), every(waters[0]);
    auto& e = every.m.csvc;
    e.RESIDU = checking(e.RESIDU);
    e.RESIDU_LOG = checking(e.RESIDU_LOG);
    e.RESIDU_FUL = checking(e.RESIDU_FUL);
    e.JACOB = checking(e.JACOB);
    e.JACOB_LOG = checking(e.JACOB_LOG);
    e.JACOB_FUL = checking(e.JACOB_FUL);
    int npreci[2] = {0, 0};  // each node's minerals, carried to its next call
    for (const Water& w : waters)
    for (int itime : {1, 2}) {  // 2: no user basis change to give back at the first transition
      SCOPED_TRACE(std::string(w.name) + ", ITIME " + std::to_string(itime));
      for (RealNode* n : {&kept, &every}) {
        n->m.zrx.NBSWCH = chain;
        n->m.zrx.IACTC = w.iactc;
        n->TOTAC(2) = w.TH;
        n->TOTAC(3) = w.CT;
        n->TOTAC(4) = w.CaT;
        for (int i = 1; i <= n->m.chem.NOSP; ++i) n->CW(i) = 0.0;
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
        n->m.csvc.BATCHRXN(n->m, call);
        npreci[n == &kept ? 0 : 1] = call.NPRECI;
        EXPECT_EQ(n->m.resid.fixed, 0u);
      }
      EXPECT_EQ(npreci[0], npreci[1]);
      for (int sp = 1; sp <= kept.m.chem.NOSP; ++sp) {
        const double a = kept.CN(sp), b = every.CN(sp);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << sp << " " << a << " " << b;
      }
    }
    EXPECT_GT(kept.m.resid.stretches, 0u);
  }
}

// Carbonate water held at pH 8 with Na+/Ca+2 exchange on one site: 1 H2O,
// 2 H+ (held at 1e-8), 3 OH-, 4 CO3-2, 5 HCO3-, 6 H2CO3, 7 Na+, 8 Ca+2,
// 9 NaX, 10 CaX2; CaX2 = 10^0.8 Ca (NaX/S)^2 / Na^2 S with S = NaX + CaX2.
ContractNetwork exchange_network() {
  ContractNetwork n;
  n.species = {{1, 0.0},  {1, 1.0}, {1, -1.0}, {1, -2.0}, {1, -1.0},
               {1, 0.0},  {1, 1.0}, {1, 2.0},  {601, 0.0}, {601, 0.0}};
  n.components = {1, 2, 4, 7, 8, 9};
  n.totals = {{{1, 1.0}},
              {{2, 1.0}, {3, -1.0}, {5, 1.0}, {6, 2.0}},
              {{4, 1.0}, {5, 1.0}, {6, 1.0}},
              {{7, 1.0}, {10, -2.0}},
              {{8, 1.0}, {10, 1.0}},
              {{9, 1.0}, {10, 2.0}}};
  n.complexes = {{3, -14.0, {{2, -1.0}}}, {5, 10.33, {{2, 1.0}, {4, 1.0}}},
                 {6, 16.68, {{2, 2.0}, {4, 1.0}}}};
  n.exchange = {{10, 0.8, {{8, 1.0}, {9, 2.0}, {7, -2.0}}}};
  n.sites = {{9, 10}};
  n.LNH = 2;
  n.water = 1;
  return n;
}

// The exchange water in every formulation chain against its closed forms
// (carbonate exact at the held pH, the exchange by bisection).  The
// all-species formulation alone (its mass-action rows, the exchange row
// with the complexes at their own columns) agrees to 1e-10, as do the
// plain formulation and the logarithmic one handing over to it.
TEST(JacobianInSolver, ExchangeWaterMatchesItsClosedFormInEveryFormulation) {
  const double CT = 1.02e-3, CaT = 1.0e-3, CEC = 1.0e-3;
  const auto expect = exchange_water_closed_form();
  for (int chain : {0, 200, -1}) {
    SCOPED_TRACE(chain == 0 ? "plain" : chain == 200 ? "log, then full" : "full");
    ContractNode n(exchange_network());
    register_reaction_residual_services(n.m.csvc, n.m.svc);
    register_jacobian_services(n.m.csvc);
    register_batch_services(n.m.csvc);
    n.m.chem.air_species = n.m.chem.NOSP + 1;
    n.m.zrx.EPSC = 1.0E-12;
    n.m.zrx.NBSWCH = chain < 0 ? 0 : chain;
    n.m.opt.KSS = 1;
    n.m.opt.DELT = 1.0;
    n.hold(2);
    auto& s = n.m.st.chem;
    for (int j = 1; j <= 5; ++j)
      for (int i = 1; i <= n.m.chem.NOSP; ++i) s.ISCN(i, j) = s.ISCNW(i, j);
    PREPOS_07_SP(n.m);
    const double start[] = {1.0, 1e-8, 1e-6, 1e-5, 1e-3, 1e-5, 1e-3, 1e-3, 1e-3, 0.0};
    for (int i = 1; i <= 10; ++i) n.CW(i) = start[i - 1];
    n.TOTAC(1) = 1.0;
    n.TOTAC(2) = 0.0;
    n.TOTAC(3) = CT;
    n.TOTAC(4) = 1.0e-3;  // Na+ less twice CaX2
    n.TOTAC(5) = CaT;
    n.TOTAC(6) = CEC;
    if (chain < 0)
      n.m.csvc.KINEQL = [](Model& m, SpeciationCall& c) {
        *c.ISOLVR = 1;
        m.csvc.KINEQL_FUL(m, c);
        *c.ISOLVR = 0;
      };
    BatchCall call;
    call.node = 1;
    call.ITIME = -1;
    call.time = 0.0;
    call.MAXNP = 1;
    n.m.csvc.BATCHRXN(n.m, call);
    EXPECT_TRUE(n.m.not_built.empty()) << (n.m.not_built.empty() ? "" : n.m.not_built.front());
    for (int sp = 1; sp <= 10; ++sp) EXPECT_LT(rel(n.CN(sp), expect[sp - 1]), 1e-10) << sp << " " << n.CN(sp);
  }
}

}  // namespace
}  // namespace qwm::testing
