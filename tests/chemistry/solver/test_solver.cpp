// The speciation solver driven by the residual/Jacobian contract: carbonate
// and calcite waters against their closed forms in the three formulations,
// the update rules, the convergence and balance tests, the exits and the
// stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "chemistry/batch/batch.hpp"
#include "chemistry/solver/contract.hpp"
#include "core/stop.hpp"

namespace qwm::testing::test_solver {
namespace {

constexpr double kKw = 1.0E-14;
const double kK1 = std::pow(10.0, 10.33);
const double kB2 = std::pow(10.0, 16.68);
const double kKc = std::pow(10.0, 8.48);

// Closed form of the carbonate water: bisection on log10 of the H+ activity
// h (or h held), the calcite amount P by bisection on its solubility, the
// activity coefficients (Davies, A 0.5, B 1, C -0.3) iterated.
struct Reference {
  double h = 0, c4 = 0, c5 = 0, c6 = 0, g1 = 1, g2 = 1, P = 0, I = 0;
};

Reference closed_form_at(double TH, double CT, double CaT, int iactc, double aionst, double held_h,
                         double P) {
  Reference r;
  r.P = P;
  const double C = CT - P, Ca = CaT - P;
  for (int it = 0; it < 200; ++it) {
    auto parts = [&](double h, double& c4, double& c5, double& c6) {
      c4 = C / (1.0 + kK1 * r.g2 * h / r.g1 + kB2 * r.g2 * h * h);
      c5 = kK1 * r.g2 * h * c4 / r.g1;
      c6 = kB2 * r.g2 * h * h * c4;
    };
    double h = held_h;
    if (held_h == 0.0) {
      double lo = -14.0, hi = 0.0;
      for (int k = 0; k < 200; ++k) {
        const double mid = 0.5 * (lo + hi), hm = std::pow(10.0, mid);
        double c4, c5, c6;
        parts(hm, c4, c5, c6);
        (hm / r.g1 - kKw / (r.g1 * hm) + c5 + 2.0 * c6 - TH > 0.0 ? hi : lo) = mid;
      }
      h = std::pow(10.0, lo);
    }
    r.h = h;
    parts(h, r.c4, r.c5, r.c6);
    const double hc = h / r.g1, oh = kKw / (r.g1 * h);
    const double cz2 = hc + oh + 4.0 * r.c4 + r.c5 + 4.0 * Ca;
    const double cz = hc - oh - 2.0 * r.c4 - r.c5 + 2.0 * Ca;
    r.I = 0.5 * (cz2 + std::fabs(cz));
    if (iactc == 0) break;
    const double I = iactc == 1 ? aionst : r.I;
    const double s = std::sqrt(I), F = 0.5 * (s / (s + 1.0) - 0.3 * I);
    const double g1 = std::pow(10.0, -F), g2 = std::pow(10.0, -4.0 * F);
    if (g1 == r.g1 && g2 == r.g2) break;
    r.g1 = g1;
    r.g2 = g2;
  }
  return r;
}

Reference closed_form(double TH, double CT, double CaT, int iactc, double aionst, double held_h) {
  Reference r = closed_form_at(TH, CT, CaT, iactc, aionst, held_h, 0.0);
  if (CaT <= 0.0 || CaT * r.c4 * r.g2 * r.g2 * kKc <= 1.0) return r;
  double lo = 0.0, hi = std::min(CT, CaT);
  for (int k = 0; k < 200; ++k) {
    const double P = 0.5 * (lo + hi);
    r = closed_form_at(TH, CT, CaT, iactc, aionst, held_h, P);
    ((CaT - P) * r.c4 * r.g2 * r.g2 * kKc > 1.0 ? lo : hi) = P;
  }
  return r;
}

// Node of the carbonate network at the check's numerics, H+ starting at
// 1e-7 (or held), CO3-2 at 1e-5, Ca+2 at its total.
struct Water {
  double TH, CT, CaT;
  int iactc = 0;
  double aionst = 0.0;
  double held_h = 0.0;
};

void prepare(ContractNode& n, const Water& w) {
  n.m.reaction_numerics.IACTC = w.iactc;
  n.m.reaction_numerics.AIONST = w.aionst;
  n.TOTAC(1) = 1.0;
  n.TOTAC(2) = w.TH;
  n.TOTAC(3) = w.CT;
  n.TOTAC(4) = w.CaT;
  if (w.held_h > 0.0) n.hold(2);
  n.start({{1, 1.0}, {2, w.held_h > 0.0 ? w.held_h : 1.0E-7}, {4, 1.0E-5}, {7, w.CaT}});
}

double rel(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(b), 1.0E-300); }

TEST(SpeciationSolver, CarbonateAndCalciteWatersMatchTheirClosedForms) {
  struct Case {
    const char* name;
    Water w;
    // printed values of the check
    double pH, co3, hco3, P;
    double riap = 0.0;  // calcite saturation left undersaturated (one cycle)
  };
  const Case cases[] = {
      {"CO2 water", {2e-3, 1e-3, 0.0}, 4.679583, 4.677224e-11, 2.091245e-5, 0.0},
      {"bicarbonate", {1e-3, 1e-3, 0.0, 2}, 8.269384, 9.461778e-6, 9.791561e-4, 0.0},
      {"bicarbonate, I given", {1e-3, 1e-3, 0.0, 1, 0.01}, 8.216532, 1.020088e-5, 9.777832e-4, 0.0},
      {"carbonate", {0.0, 1e-2, 0.0, 2}, 11.00140, 8.826082e-3, 1.173896e-3, 0.0},
      {"pH held 8", {0.0, 1e-3, 1e-3, 0, 0.0, 1e-8}, 8.0, 3.883302e-6, 8.302352e-4, 1.472949e-4},
      {"CaCO3 + CO2", {2e-3, 2e-3, 1e-3}, 7.633068, 3.640236e-6, 1.811597e-3, 9.035813e-5},
      {"CaCO3 + CO2, activity",
       {2e-3, 2e-3, 1e-3, 2},
       7.734825,
       5.592609e-6,
       1.855996e-3,
       6.613148e-5},
      {"excess calcite", {2e-3, 1.1e-2, 1e-2}, 7.633068, 3.640236e-6, 1.811597e-3, 9.090358e-3},
      {"Ca 1e-4 at pH 8",
       {0.0, 1e-3, 1e-4, 0, 0.0, 1e-8},
       8.0,
       4.554097e-6,
       9.736486e-4,
       0.0,
       0.1375315},
  };
  struct Chain {
    const char* name;
    int NBSWCH;
    bool full_alone;
  };
  const Chain chains[] = {
      {"plain", 0, false}, {"log then all species", 200, false}, {"all species alone", 0, true}};
  for (const Case& k : cases) {
    const Reference r = closed_form(k.w.TH, k.w.CT, k.w.CaT, k.w.iactc, k.w.aionst, k.w.held_h);
    // the reference reproduces the printed check values
    ASSERT_LT(std::fabs(-std::log10(r.h) - k.pH), 1e-6) << k.name;
    ASSERT_LT(rel(r.c4, k.co3), 1e-6) << k.name;
    ASSERT_LT(rel(r.c5, k.hco3), 1e-6) << k.name;
    for (const Chain& ch : chains) {
      SCOPED_TRACE(std::string(k.name) + ", " + ch.name);
      ContractNode n(carbonate_network());
      n.m.reaction_numerics.NBSWCH = ch.NBSWCH;
      n.m.opt.KSS = 1;
      n.m.opt.DELT = 2.0;
      prepare(n, k.w);
      n.c.node_print = k.riap > 0.0 ? 1 : 0;  // a line at each cycle's end
      if (ch.full_alone) {
        n.ISOLVR = 1;
        n.m.chemistry_services.KINEQL_FUL(n.m, n.c);
      } else {
        n.solve();
      }
      EXPECT_LT(rel(n.CN(2), r.h), 1e-8);
      EXPECT_LT(rel(n.CN(4), r.c4), 1e-8);
      EXPECT_LT(rel(n.CN(5), r.c5), 1e-8);
      EXPECT_LT(rel(n.CN(6), r.c6), 1e-8);
      if (k.riap > 0.0) {
        EXPECT_LT(rel(n.RIAP(1), k.riap), 1e-6);
        const std::string out = n.printout();
        const std::string cycle_end = "CONVERGENT SOLUTIONS HAVE BEEN OBTAINED";
        const auto first = out.find(cycle_end);
        EXPECT_NE(first, std::string::npos);
        EXPECT_EQ(out.find(cycle_end, first + 1), std::string::npos);
      }
      if (k.P > 0.0) {
        EXPECT_LT(rel(n.CN(8), r.P), 1e-8);
        EXPECT_EQ(n.c.NPRECI, 1);
        // precipitation rate over the step, from CP = 0
        EXPECT_EQ((*n.c.RATEP)(1, 8), n.CN(8) / 2.0);
      } else {
        EXPECT_EQ(n.c.NPRECI, 0);
        EXPECT_EQ(n.CN(8), 0.0);
      }
      if (k.w.iactc != 0) {
        EXPECT_LT(rel(n.GAMA(2), r.g1), 1e-8);
        EXPECT_LT(rel(n.GAMA(4), r.g2), 1e-8);
        EXPECT_LT(rel(n.c.ionic, r.I), 1e-8);
      }
      // Ca+2 switched off: absent from the saturation of calcite, except that
      // the log step lifts a held 0 to 1e-99
      if (k.w.CaT == 0.0) {
        if (ch.NBSWCH == 200) {
          EXPECT_EQ(n.CN(7), 1.0E-99);
        } else {
          EXPECT_EQ(n.RIAP(1), 0.0);
        }
      }
      if (k.w.held_h > 0.0) {  // total of the held H+ component from the solution
        EXPECT_LT(rel(n.TOTAC(2), r.h - kKw / r.h + r.c5 + 2.0 * r.c6), 1e-8);
      }
      EXPECT_EQ(n.ISOLVR, ch.NBSWCH == 0 && !ch.full_alone ? 0 : 1);
    }
  }
}

// A user basis change (HCO3- in the place of CO3-2) is given back on every
// exit: converged (undone at the first transition), the log chain (its early
// return hands over to the all-species form), no cycle allowed (NPCYL 0) and
// a give-up after one iteration (NITERC 1).  The shared tables after each
// call equal those before (integer tables bitwise, laws as species-coefficient
// sets, constants to rounding), and a second node of the same water, solved
// after the first, agrees with it bitwise.
TEST(SpeciationSolver, UserBasisChangeIsGivenBack) {
  const Water waters[] = {{1e-3, 1e-3, 0.0, 2}, {2e-3, 2e-3, 1e-3}};
  struct Exit {
    const char* name;
    int NBSWCH, NPCYL, NITERC;
  };
  const Exit exits[] = {{"converged", 0, 5, 50},
                        {"log chain", 200, 5, 50},
                        {"NPCYL 0", 0, 0, 50},
                        {"NITERC 1", 0, 5, 1}};
  auto coefficient = [](const ChemState& s, int r, int sp) {
    for (int j = 1; j <= s.NSPQR(r); ++j)
      if (s.MGSQR(j, r) == sp) return s.STCQR(j, r);
    return 0.0;
  };
  auto same = [](const auto& a, const auto& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  };
  for (const Water& w : waters) {
    for (const Exit& e : exits) {
      SCOPED_TRACE(std::to_string(w.CaT) + " " + e.name);
      ContractNode n(carbonate_network());
      n.m.reaction_numerics.NBSWCH = e.NBSWCH;
      n.m.reaction_numerics.NPCYL = e.NPCYL;
      n.m.reaction_numerics.NITERC = e.NITERC;
      auto& s = n.m.state.chem;
      (*n.c.MCMPRD)(3, 1) = 5;
      std::vector<double> first;
      std::vector<IArr1> numbering;
      for (int node = 1; node <= 2; ++node) {
        n.c.NPRECI = 0;  // a fresh node: no mineral present
        n.INDPS(1) = 0;
        prepare(n, w);
        n.c.NP = node;
        const ChemState before = s;
        n.solve();
        EXPECT_TRUE(same(s.ISCNW, before.ISCNW));
        EXPECT_TRUE(same(s.ISCMI, before.ISCMI));
        EXPECT_TRUE(same(s.ISEQVI, before.ISEQVI));
        EXPECT_TRUE(same(s.ISEQMI, before.ISEQMI));
        EXPECT_TRUE(same(s.NSPQR, before.NSPQR));
        for (int r = 1; r <= 4; ++r) {
          EXPECT_LT(rel(s.EKQ(r), before.EKQ(r)), 1e-13) << r;
          for (int sp = 1; sp <= 8; ++sp)
            EXPECT_LT(std::fabs(coefficient(s, r, sp) - coefficient(before, r, sp)), 1e-13)
                << r << " " << sp;
        }
        // the numbering the solve leaves (JEQN, JEQNF, ICELI) and the
        // solution: the second node as the first, bitwise
        std::vector<double> cn;
        for (int sp = 1; sp <= 8; ++sp) cn.push_back(n.CN(sp));
        if (node == 1) {
          first = cn;
          numbering = {s.JEQN, s.JEQNF, s.ICELI};
        } else {
          EXPECT_EQ(cn, first);
          EXPECT_TRUE(same(s.JEQN, numbering[0]));
          EXPECT_TRUE(same(s.JEQNF, numbering[1]));
          EXPECT_TRUE(same(s.ICELI, numbering[2]));
        }
      }
    }
  }
}

TEST(SpeciationSolver, GammasAndIonicStrengthOfTheCheck) {
  struct Case {
    Water w;
    double g1, g2, I;
  };
  const Case cases[] = {
      {{1e-3, 1e-3, 0.0, 2}, 0.9655051, 0.8689969, 0.0},
      {{1e-3, 1e-3, 0.0, 1, 0.01}, 0.0, 0.0, 1.010208e-3},
      {{0.0, 1e-2, 0.0, 2}, 0.0, 0.0, 2.882608e-2},
  };
  for (const Case& k : cases) {
    ContractNode n(carbonate_network());
    prepare(n, k.w);
    n.solve();
    if (k.g1 > 0.0) {
      EXPECT_LT(rel(n.GAMA(2), k.g1), 1e-6);
      EXPECT_LT(rel(n.GAMA(4), k.g2), 1e-6);
    }
    if (k.I > 0.0) {
      EXPECT_LT(rel(n.c.ionic, k.I), 1e-6);
    }
  }
}

// One cycle: the first solve is without calcite; the transition finds it
// supersaturated and adds it, unsolved, with a warning.
TEST(SpeciationSolver, CycleLimitHandsBackTheNewMineralSetWithAWarning) {
  ContractNode n(carbonate_network());
  n.m.reaction_numerics.NPCYL = 1;
  prepare(n, {2e-3, 2e-3, 1e-3});
  n.solve();
  EXPECT_NEAR(-std::log10(n.CN(2)), 8.317566, 1e-6);
  EXPECT_LT(rel(n.RIAP(1), 5.751568), 1e-6);
  EXPECT_EQ(n.c.NPRECI, 1);
  EXPECT_NE(n.INDPS(1), 0);
  EXPECT_NE(n.printout().find("THE MINERAL SET STILL CHANGES AFTER NPCYL CYCLES: NODE =       1 "
                              "ITM =  -1 NPCYL =   1"),
            std::string::npos);
}

// A residual that turns into NaN fails every test from then on: the plain
// formulation hands over, and the all-species formulation, which has no
// fall-back, reports and stops naming the node.
TEST(SpeciationSolver, NotANumberFailsTheTestsAndStopsInTheAllSpeciesFormulation) {
  ContractNode n(carbonate_network());
  n.m.reaction_numerics.NITERC = 5;
  n.nan_at = 3;
  auto identity = [&](Model&, SpeciationCall&, double) {
    RArr2& ZM = *n.c.ZM;
    for (int j = 1; j <= ZM.extent(2); ++j)
      for (int i = 1; i <= ZM.extent(1); ++i) ZM(i, j) = i == j ? 1.0 : 0.0;
  };
  n.m.chemistry_services.JACOB = n.m.chemistry_services.JACOB_FUL = identity;
  prepare(n, {2e-3, 1e-3, 0.0});
  n.c.NP = 3;
  try {
    n.solve();
    FAIL() << "no stop";
  } catch (const Stop& s) {
    EXPECT_NE(s.message().find("NODE 3"), std::string::npos) << s.message();
  }
  const std::string out = n.printout();
  EXPECT_NE(out.find("*** NO CONVERGENCE IN KINEQL: ITM =  -1"), std::string::npos);
  EXPECT_NE(out.find("GO SOLVING THE UNKONWNS WITH ALL SPECIES"), std::string::npos);
  EXPECT_NE(out.find("*** NO CONVERGENCE IN KINEQL_FUL: NODE =       3 ITM =  -1"),
            std::string::npos);
}

// The update, seen through one iteration with a prescribed correction
// (identity Jacobian, residual = correction).
struct UpdateNode {
  ContractNode n;
  explicit UpdateNode(const ContractNetwork& net) : n(net) {
    n.m.reaction_numerics.NITERC = 1;
    n.m.reaction_numerics.OMEGAC = 0.0;
    n.m.chemistry_services.JACOB =
        n.m.chemistry_services.JACOB_LOG = [this](Model&, SpeciationCall&, double) {
          RArr2& ZM = *n.c.ZM;
          for (int j = 1; j <= ZM.extent(2); ++j)
            for (int i = 1; i <= ZM.extent(1); ++i) ZM(i, j) = i == j ? 1.0 : 0.0;
        };
  }
  void correct(std::vector<double> re) {
    n.m.chemistry_services.RESIDU =
        n.m.chemistry_services.RESIDU_LOG = [this, re](Model&, ReactionNode&) {
          for (std::size_t i = 0; i < re.size(); ++i) (*n.c.RE)(static_cast<int>(i) + 1) = re[i];
        };
  }
};

TEST(SpeciationSolver, ComponentUpdateRepairsBoundsAndHalfway) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    int species, row;
    double cw, re, totac;
    bool held;
    double expect;
  };
  // rows: 1 H2O, 2 H+, 3 CO3-2 (total of four positive species), 4 Ca+2
  const Case cases[] = {
      {"halfway to the total", 4, 3, 0.2, -1.3, 1.0, false, 0.6},
      {"no halfway for a held component", 4, 3, 0.2, -1.3, 1.0, true, 0.2},
      {"exactly 0 takes a tenth", 4, 3, 0.2, 0.2, 1.0, false, 0.02},
      {"from 0 stays 0", 4, 3, 0.0, 1.0, 1.0, false, 0.0},
      {"NaN passes unchanged", 4, 3, 0.2, nan, 1.0, false, nan},
      {"H+ upper bound", 2, 2, 1e-3, -1.0, 0.0, false, 1e-2},
      {"H+ negative takes a tenth", 2, 2, 1e-3, 2e-3, 0.0, false, 1e-4},
      {"H+ lower bound after the tenth", 2, 2, 1e-13, 2e-13, 0.0, false, 1e-12},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    UpdateNode u(carbonate_network());
    std::vector<double> re(4, 0.0);
    re[static_cast<std::size_t>(k.row - 1)] = k.re;
    u.correct(re);
    u.n.TOTAC(1) = 1.0;
    u.n.TOTAC(k.row) = k.totac;
    u.n.TOTAC(4) = 1.0;
    u.n.start({{1, 1.0}, {2, 1e-7}, {4, 1e-5}, {7, 1.0}});
    u.n.CN(k.species) = u.n.CW(k.species) = k.cw;
    if (k.held) u.n.hold(k.species);
    u.n.m.chemistry_services.KINEQL(u.n.m, u.n.c);
    if (std::isnan(k.expect)) {
      EXPECT_TRUE(std::isnan(u.n.CN(k.species)));
    } else {
      EXPECT_DOUBLE_EQ(u.n.CN(k.species), k.expect);
    }
  }
}

// The carbonate network with an exchange species (9) whose law holds Ca+2.
ContractNetwork with_exchange() {
  ContractNetwork net = carbonate_network();
  net.species.push_back({1, 0.0});
  net.exchange = {{9, 0.0, {{7, 1.0}}}};
  return net;
}

TEST(SpeciationSolver, ExchangeUpdateAcceptsOnlyEstimatesBelowTheCurrentValue) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double re, estimate, expect;
  };
  // current value 1; the cap of Ca+2 (total 10) does not act below 10
  const Case cases[] = {
      {2.0, 0.5, 0.5},       // accepted
      {2.0, 0.0, 1.0E-200},  // accepted, then the floor
      {2.0, 1.0, 0.1},       // at the current value
      {2.0, -1.0, 0.1},      // negative
      {2.0, nan, 0.1},       // not a number
      {2.0, inf, 0.1},       // infinite
      {-20.0, 0.5, 10.0},    // above the total: capped
      {nan, 0.5, 10.0},      // a NaN share reaches the total
  };
  for (const Case& k : cases) {
    UpdateNode u(with_exchange());
    int calls = 0;
    u.n.m.chemistry_services.EMIN_INEX = [&](Model&, ReactionNode&, const ReplacementCall& c) {
      EXPECT_EQ(c.k, 1);
      EXPECT_EQ(c.i, 9);
      ++calls;
      c.U = k.estimate;
    };
    u.correct({0.0, 0.0, 0.0, 0.0, k.re});
    u.n.TOTAC(1) = 1.0;
    u.n.TOTAC(4) = 10.0;
    u.n.start({{1, 1.0}, {2, 1e-7}, {4, 1e-5}, {7, 10.0}, {9, 1.0}});
    u.n.m.chemistry_services.KINEQL(u.n.m, u.n.c);
    EXPECT_EQ(u.n.CN(9), k.expect) << k.re << " " << k.estimate;
    EXPECT_EQ(calls, k.re > 0.0 ? 1 : 0);
  }
}

// Convergence and balance limits are passes when met exactly.
TEST(SpeciationSolver, ToleranceAndBalanceGapMetExactlyPass) {
  struct Case {
    const char* what;
    double eps, re, ca, totac;
    bool handed_over;
  };
  // Ca+2 (component 4, total {Ca+2, CALCITE}); CO3-2 is switched off
  const Case cases[] = {
      {"change equal to EPSC x CW", 0.5, -0.5, 1.0, 10.0, false},
      {"change above EPSC x CW", 0.25, -0.5, 1.0, 10.0, true},
      {"gap of exactly 5 percent", 1e-10, 0.0, 19.0, 20.0, false},
      {"gap above 5 percent", 1e-10, 0.0, 19.0, 20.01, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    UpdateNode u(carbonate_network());
    u.n.m.reaction_numerics.EPSC = k.eps;
    u.n.m.reaction_numerics.OMEGAC = 1.0;
    u.correct({0.0, 0.0, 0.0, k.re});
    u.n.TOTAC(1) = 1.0;
    u.n.TOTAC(4) = k.totac;
    (*u.n.c.TMIN)(2) = 1e30;  // H+ is not tested
    if (k.re != 0.0) (*u.n.c.TMIN)(4) = 1e30;
    u.n.start({{1, 1.0}, {2, 1e-7}, {7, k.ca}});
    u.n.m.chemistry_services.KINEQL(u.n.m, u.n.c);
    EXPECT_EQ(u.n.ISOLVR, k.handed_over ? 1 : 0);
    const std::string out = u.n.printout();
    if (k.re == 0.0 && k.handed_over) {
      EXPECT_NE(out.find("MATERIAL BALANCE OF THE  4 COMPONENT IS NOT MAINTAINED.\n THEREFORE, A "
                         "FALSE CONVERGENCE HAS BEEN REACHED DUE TO\n THE CONSTRAINT ON COMPLEXED "
                         "SPECIES ----- STOP SIMULATION"),
                std::string::npos);
      EXPECT_NE(out.find("INPUT the  4th TOTAL ANALY. CONC. TOTAC(I) = 2.00100D+01\n COMPUTED "
                         "TOTAL ANALY. CONC. TOTACS = 1.90000D+01\n\n\n"),
                std::string::npos)
          << out;
    }
  }
}

TEST(SpeciationSolver, SingularSystemWritesItsRecordsAndStops) {
  struct Case {
    const char* what;
    int flag;
    const char* pivots;
  };
  const Case cases[] = {
      {"plain", 0,
       "   1           0  0.0000D+00   2           0  0.0000D+00   3           0  0.0000D+00   4"
       "           0  0.0000D+00"},
      {"all species", 1,
       "   1  0  0.0000D+00   2  0  0.0000D+00   3  0  0.0000D+00   4  0  0.0000D+00\n   5  0  "
       "0.0000D+00   6  0  0.0000D+00   7  0  0.0000D+00"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ContractNode n(carbonate_network());
    n.m.chemistry_services.JACOB =
        n.m.chemistry_services.JACOB_FUL = [](Model&, SpeciationCall&, double) {};
    prepare(n, {2e-3, 1e-3, 1e-3});
    n.ISOLVR = k.flag;
    EXPECT_THROW((k.flag == 0 ? n.m.chemistry_services.KINEQL
                              : n.m.chemistry_services.KINEQL_FUL)(n.m, n.c),
                 Stop);
    const std::string out = n.printout();
    const std::string expect =
        std::string("0\n *** ITM =  -1,  TIME =  0.0000D+00\n *** KTER =   1  "
                    "ITER =   1  LTER =    1  IER =   -1\n *** IF IER .EQ. -1, "
                    "EXACT SINGULARITY, STOP\n  CHECK IF WATER MOLECULAR WEIGHT "
                    "HAS BEEN GIVEN\n\n0\n *** LIST OF K,IPVT(K),ZM(K,K) ****\n") +
        k.pivots + "\n";
    EXPECT_EQ(out, expect);
  }
}

// 150 unknowns fill the fixed copies; 151 stop the plain and all-species
// formulations before anything is written, not the logarithmic one.
TEST(SpeciationSolver, SystemSizeAgainstTheFixedCopies) {
  for (int nu : {150, 151}) {
    for (int flag : {0, 2, 1}) {
      ContractNetwork net;
      for (int i = 1; i <= nu; ++i) {
        net.species.push_back({1, 0.0});
        net.components.push_back(i);
        net.totals.push_back({{i, 1.0}});
      }
      ContractNode n(net);
      for (int i = 1; i <= nu; ++i) n.TOTAC(i) = 1.0;
      std::vector<std::pair<int, double>> v;
      for (int i = 1; i <= nu; ++i) v.push_back({i, 1.0});
      n.start(v);
      n.ISOLVR = flag;
      n.c.NSWCH = 0;
      auto& f = flag == 0   ? n.m.chemistry_services.KINEQL
                : flag == 2 ? n.m.chemistry_services.KINEQL_LOG
                            : n.m.chemistry_services.KINEQL_FUL;
      if (nu == 151 && flag != 2) {
        try {
          f(n.m, n.c);
          FAIL() << "no stop, flag " << flag;
        } catch (const Stop& s) {
          EXPECT_NE(s.message().find("151 UNKNOWNS EXCEED THE 150 ROWS"), std::string::npos);
        }
        EXPECT_EQ(n.evaluations, 0);
      } else {
        f(n.m, n.c);
        EXPECT_EQ(n.CN(nu), 1.0);
        EXPECT_GT(n.evaluations, 0);
      }
    }
  }
}

// The all-species system adds the complexed species to the unknowns MXNRU
// counts.  With maxima just large enough for the carbonate network (MXCMP 4,
// MXSPV 3, MXSPM 1: MXNRU 5) the log chain hands the calcite waters to the
// all-species form, 8 unknowns, which solves them; Newton arrays too short
// for the 7 unknowns of its first cycle stop it at entry, naming their
// bound, before anything is evaluated.
TEST(SpeciationSolver, NewtonArraysHoldTheAllSpeciesSystem) {
  ArrayMaxima mx;
  mx.MAXNP = 4;
  mx.MAXEL = 1;
  mx.MXMAT = 2;
  mx.MXCMP = 4;
  mx.MXSPV = 3;
  mx.MXSPM = 1;
  mx.MXNSPR = 2;
  mx.MXNSCM = 4;
  const Water waters[] = {{2e-3, 2e-3, 1e-3}, {2e-3, 1.1e-2, 1e-2}};
  for (const Water& w : waters) {
    SCOPED_TRACE(w.CT);
    ContractNode n(carbonate_network(), mx);
    ASSERT_EQ(n.m.maxima.MXNRU, 5);
    ASSERT_EQ(n.m.state.chem.ZM.extent(1), 8);
    n.m.reaction_numerics.NBSWCH = 200;
    prepare(n, w);
    n.solve();
    const Reference r = closed_form(w.TH, w.CT, w.CaT, 0, 0.0, 0.0);
    EXPECT_EQ(n.ISOLVR, 1);
    EXPECT_EQ(n.c.NPRECI, 1);
    EXPECT_LT(rel(n.CN(2), r.h), 1e-8);
    EXPECT_LT(rel(n.CN(4), r.c4), 1e-8);
    EXPECT_LT(rel(n.CN(8), r.P), 1e-8);
  }
  {
    ContractNode n(carbonate_network(), mx);
    auto& s = n.m.state.chem;
    s.ZM.allocate(6, 6);
    s.RE.allocate(6);
    s.IPVT.allocate(6);
    prepare(n, waters[1]);
    const double co3 = n.CN(4);
    n.ISOLVR = 1;
    try {
      n.m.chemistry_services.KINEQL_FUL(n.m, n.c);
      FAIL() << "no stop";
    } catch (const Stop& e) {
      EXPECT_NE(e.message().find("NODE 1: 7 UNKNOWNS EXCEED MXNRU + MXSPV = 6"), std::string::npos)
          << e.message();
    }
    EXPECT_EQ(n.evaluations, 0);
    EXPECT_EQ(n.CN(4), co3);
  }
}

TEST(SpeciationSolver, BadNumericsAndUserBasisChange) {
  {  // out-of-range numerics: one warning per run, the run goes on
    ContractNode n(carbonate_network());
    n.m.reaction_numerics.NITERC = 0;
    n.m.reaction_numerics.OMEGAC = 1.5;
    prepare(n, {2e-3, 1e-3, 0.0});
    n.solve();
    n.solve();
    const std::string out = n.printout();
    const auto first = out.find("NITERC = 0 IS OUTSIDE ITS RANGE");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(out.find("NITERC = 0 IS OUTSIDE ITS RANGE", first + 1), std::string::npos);
    EXPECT_NE(out.find("OMEGAC"), std::string::npos);
    // with no iteration allowed the plain form fails at once and hands over
    EXPECT_NE(out.find("*** KTER =   1 ITER =   0 LTER =    0"), std::string::npos);
  }
  {  // a user basis change naming no species stops at entry
    ContractNode n(carbonate_network());
    prepare(n, {2e-3, 1e-3, 0.0});
    (*n.c.MCMPRD)(2, 1) = 99;
    try {
      n.solve();
      FAIL() << "no stop";
    } catch (const Stop& s) {
      EXPECT_NE(s.message().find("COMPONENT 2: SPECIES 99"), std::string::npos) << s.message();
    }
    EXPECT_EQ(n.evaluations, 0);
    EXPECT_EQ((*n.c.MCMPRD)(1, 2), 0);  // nothing written before the stop
  }
  {  // a node without its row of RATEP stops before anything is written
    ContractNode n(carbonate_network());
    prepare(n, {2e-3, 1e-3, 0.0});
    n.c.NP = n.c.RATEP->extent(1) + 1;
    EXPECT_THROW(n.solve(), Stop);
    EXPECT_EQ(n.evaluations, 0);
  }
}

// Each numerics item alone: a value outside its range gives one warning per
// run naming the item and its value, and the frame keeps the value (no
// cycle, no attempt or no iteration; the solve goes on); the edges of the
// ranges give none.  An undefined relaxation factor is warned of too and
// then turns the iterate undefined, which the singular Newton system stops.
// A user basis change below 1 stops at entry like one above NOSP.
TEST(SpeciationSolver, NumericsOutsideTheirRangesWarnOncePerRun) {
  struct Item {
    const char* name;
    std::function<void(ReactionNumerics&)> set;
    const char* warning;  // nullptr: none
    bool stops = false;
  };
  const Item items[] = {
      {"NITERC 0", [](ReactionNumerics& z) { z.NITERC = 0; }, "NITERC = 0 IS OUTSIDE ITS RANGE"},
      {"NPCYL 0", [](ReactionNumerics& z) { z.NPCYL = 0; }, "NPCYL = 0 IS OUTSIDE ITS RANGE"},
      {"NBSWCH -1", [](ReactionNumerics& z) { z.NBSWCH = -1; }, "NBSWCH = -1 IS OUTSIDE ITS RANGE"},
      {"OMEGAC 0", [](ReactionNumerics& z) { z.OMEGAC = 0.0; },
       "OMEGAC =   0.0000E+00 IS OUTSIDE ITS RANGE"},
      {"OMEGAC 1.5", [](ReactionNumerics& z) { z.OMEGAC = 1.5; },
       "OMEGAC =   1.5000E+00 IS OUTSIDE ITS RANGE"},
      {"OMEGAC NaN", [](ReactionNumerics& z) { z.OMEGAC = std::nan(""); },
       "OMEGAC =          NaN IS OUTSIDE ITS RANGE", true},
      {"edges",
       [](ReactionNumerics& z) {
         z.NITERC = 1;
         z.NPCYL = 1;
         z.NBSWCH = 0;
         z.OMEGAC = 1.0;
       },
       nullptr},
      {"OMEGAC just above 0", [](ReactionNumerics& z) { z.OMEGAC = 1e-300; }, nullptr},
  };
  for (const Item& it : items) {
    SCOPED_TRACE(it.name);
    ContractNode n(carbonate_network());
    it.set(n.m.reaction_numerics);
    for (int run = 0; run < 2; ++run) {
      prepare(n, {2e-3, 1e-3, 0.0});
      if (it.stops) {
        EXPECT_THROW(n.solve(), Stop);
      } else {
        EXPECT_NO_THROW(n.solve());
      }
    }
    const std::string out = n.printout();
    if (it.warning == nullptr) {
      EXPECT_EQ(out.find("IS OUTSIDE ITS RANGE"), std::string::npos) << out;
      continue;
    }
    const auto first = out.find(it.warning);
    ASSERT_NE(first, std::string::npos) << out;
    const auto end = out.find("IS OUTSIDE ITS RANGE", first) + 1;
    EXPECT_EQ(out.find("IS OUTSIDE ITS RANGE", end), std::string::npos) << out;  // once
  }
  {  // a negative species number in the user basis change stops at entry
    ContractNode n(carbonate_network());
    prepare(n, {2e-3, 1e-3, 0.0});
    (*n.c.MCMPRD)(3, 1) = -1;
    try {
      n.solve();
      FAIL() << "no stop";
    } catch (const Stop& s) {
      EXPECT_NE(s.message().find("COMPONENT 3: SPECIES -1"), std::string::npos) << s.message();
    }
    EXPECT_EQ(n.evaluations, 0);
  }
}

}  // namespace
}  // namespace qwm::testing::test_solver

namespace qwm::testing::test_solver {
namespace {

// Records every BASWIT call as "BASWIT mode count reason flag" (the flag on
// entry) and passes it on to the batch routine.
void record_baswit(Model& m) {
  auto real = m.chemistry_services.BASWIT;
  m.chemistry_services.BASWIT = [real](Model& mm, const BasisSwitchCall& c) {
    mm.seam_log.push_back("BASWIT " + std::to_string(c.MODE) + " " + std::to_string(c.NSCH) + " " +
                          std::to_string(c.ISELCT) + " " + std::to_string(mm.batch.ISOLVR));
    real(mm, c);
  };
}

int baswit_calls(const Model& m, const std::string& prefix) {
  int n = 0;
  for (const auto& call : m.seam_log) n += call.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

// How attempts end: the switching step calls BASWIT only when there is
// something to give back or to switch.
TEST(SpeciationSolver, AttemptExits) {
  {  // a converged first attempt leaves without BASWIT
    ContractNode n(carbonate_network());
    record_baswit(n.m);
    n.m.reaction_numerics.NBSWCH = 2;
    prepare(n, {2e-3, 1e-3, 0.0});
    n.solve();
    EXPECT_EQ(n.ISOLVR, 0);
    EXPECT_EQ(baswit_calls(n.m, "BASWIT"), 0);
  }
  {  // the log form gives back (nothing) after its first attempt and returns
    ContractNode n(carbonate_network());
    record_baswit(n.m);
    n.m.reaction_numerics.NBSWCH = 203;
    prepare(n, {2e-3, 1e-3, 0.0});
    n.solve();
    EXPECT_EQ(n.ISOLVR, 1);
    EXPECT_EQ(baswit_calls(n.m, "BASWIT 2 0 1 2"), 1);  // mode, count, reason, flag
    EXPECT_EQ(baswit_calls(n.m, "BASWIT"), 1);
  }
  struct Case {
    const char* what;
    int row;  // row whose correction never settles
    int flag;
    int switches;  // mode-1 calls
    bool final_failure;
  };
  const Case cases[] = {
      // only the exchange species fails: NSCH 0, the transition follows
      {"no failing component", 5, 0, 0, false},
      // a failing component on an early attempt asks for a switch (reason 2):
      // HCO3- takes the place of CO3-2; the row still never settles, so the
      // last attempt fails finally and the switch is given back
      {"failing component", 3, 1, 1, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    UpdateNode u(with_exchange());
    record_baswit(u.n.m);
    u.n.m.reaction_numerics.NITERC = 2;
    u.n.m.reaction_numerics.NBSWCH = 1;
    u.n.m.reaction_numerics.OMEGAC = 1.0;
    u.n.c.node_print = 1;
    std::vector<double> re(5, 0.0);
    re[static_cast<std::size_t>(k.row - 1)] = -0.5;
    u.correct(re);
    u.n.TOTAC(1) = 1.0;
    u.n.TOTAC(3) = 100.0;
    u.n.TOTAC(4) = 100.0;
    u.n.start({{1, 1.0}, {2, 1e-7}, {4, 1e-5}, {7, 1e-5}, {9, 1.0}});
    u.n.m.chemistry_services.KINEQL(u.n.m, u.n.c);
    EXPECT_EQ(u.n.ISOLVR, k.flag);
    EXPECT_EQ(baswit_calls(u.n.m, "BASWIT 1 1 2 0"), k.switches);
    const std::string out = u.n.printout();
    EXPECT_EQ(out.find("*** NO CONVERGENCE IN KINEQL:") != std::string::npos, k.final_failure)
        << out;
    EXPECT_EQ(out.find("ISWCH=   1===\n   1   2   5   7\n") != std::string::npos, k.switches > 0)
        << out;
    EXPECT_EQ(out.find("** CONGRATULATIONS!") != std::string::npos, k.flag == 0);
    EXPECT_EQ(u.n.ISCMI(3), 4);  // the basis in force again
    EXPECT_EQ(u.n.ISCN(4, 4), 1);
    EXPECT_EQ(u.n.ISCN(5, 4), 3);
  }
}

// Records of a converged node: per-entry diagnostics, the cycle record and
// the closing record.
TEST(SpeciationSolver, ConvergedNodeRecords) {
  UpdateNode u(carbonate_network());
  u.n.m.reaction_numerics.NITERC = 5;
  u.n.m.reaction_numerics.OMEGAC = 1.0;
  u.correct({0.0, 0.0, 0.0, 0.0});
  u.n.TOTAC(1) = 1.0;
  u.n.TOTAC(2) = 1.0;
  u.n.TOTAC(3) = 1.0;
  for (int i = 1; i <= 4; ++i) (*u.n.c.TMIN)(i) = 1e30;
  u.n.c.node_print = 1;
  u.n.c.precip_listing = 1;
  u.n.c.TIME = 3600.0;
  u.n.start({{1, 1.0}, {2, 1e-7}, {4, 1e-5}});
  u.n.m.chemistry_services.KINEQL(u.n.m, u.n.c);
  const std::string out = u.n.printout();
  EXPECT_EQ(out.rfind(" ITM =  -1,  TIME =  0.3600D+04\n KTER =   1 ITER =   1  LTER =    1\n"
                      "  II =   1 NFAIL =  0 ABSOLUTE ERROR = 0.000D+00 EPS = 1.000D-10\n"
                      " CN(II) =  1.0000D+00,   CW(II) =  1.0000D+00\n",
                      0),
            0u)
      << out;
  EXPECT_NE(out.find(" ITM =  -1,  TIME =  0.3600D+04\n KTER =   1  ITER =   1   LTER =    1\n"
                     "  CONVERGENT SOLUTIONS HAVE BEEN OBTAINED WITH  0  PRECIPITATED SPECIES\n"
                     "1\n ** CONGRATULATIONS! ITM =  -1, TIME =  0.3600D+04\n"
                     "  KTER =   1 ITER =   1 LTER =    1\n"),
            std::string::npos)
      << out;
}

}  // namespace
}  // namespace qwm::testing::test_solver

namespace qwm::testing::test_solver {
namespace {

// The stage switch KSS: the steady state clears the node's reaction time
// steps, and only a transient stage gives rates.
TEST(SpeciationSolver, StageSwitchSetsRateFactorAndTimeSteps) {
  struct Case {
    int KSS;
    double dti, factor;
  };
  const Case cases[] = {{0, 0.0, 0.0}, {-1, 5.0, 0.0}, {1, 5.0, 0.25}};
  for (const Case& k : cases) {
    ContractNode n(carbonate_network());
    n.m.opt.KSS = k.KSS;
    n.m.opt.DELT = 4.0;
    prepare(n, {2e-3, 1e-3, 0.0});
    for (int v = 1; v <= 4; ++v) (*n.c.DTI)(1, v) = 5.0;
    (*n.c.CP)(5) = 1e-6;
    n.solve();
    EXPECT_EQ((*n.c.DTI)(1, 4), k.dti) << k.KSS;
    EXPECT_EQ((*n.c.RATE)(5), (n.CN(5) - 1e-6) * k.factor) << k.KSS;
  }
}

}  // namespace
}  // namespace qwm::testing::test_solver

namespace qwm::testing::test_solver {
namespace {

// The log update: the correction in decades, no replacement routine, the
// repairs of the components only after an underflow.
TEST(SpeciationSolver, LogUpdateWorksInDecades) {
  struct Case {
    const char* what;
    int species, row;
    double cw, re;
    bool held;
    double expect;
  };
  // rows: 1 H2O, 2 H+, 3 CO3-2, 4 Ca+2, 5 the exchange species 9
  const Case cases[] = {
      {"one decade up", 4, 3, 1e-5, -1.0, false, 1e-4},
      {"underflow of a component takes a tenth", 4, 3, 1e-5, 400.0, false, 1e-6},
      {"held at 0 leaves at 1e-99", 4, 3, 0.0, 0.0, true, 1e-99},
      {"H+ upper bound", 2, 2, 1e-3, -5.0, false, 1e-2},
      {"underflow of an exchange species stays 0", 9, 5, 1.0, 400.0, false, 0.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    UpdateNode u(with_exchange());
    int calls = 0;
    u.n.m.chemistry_services.EMIN_INEX = [&](Model&, ReactionNode&, const ReplacementCall&) {
      ++calls;
    };
    std::vector<double> re(5, 0.0);
    re[static_cast<std::size_t>(k.row - 1)] = k.re;
    u.correct(re);
    u.n.TOTAC(1) = 1.0;
    u.n.TOTAC(3) = 1.0;
    u.n.TOTAC(4) = 10.0;
    u.n.start({{1, 1.0}, {2, 1e-7}, {4, 1e-5}, {7, 10.0}, {9, 1.0}});
    u.n.CN(k.species) = u.n.CW(k.species) = k.cw;
    if (k.held) u.n.hold(k.species);
    u.n.ISOLVR = 2;
    u.n.c.NSWCH = 0;
    u.n.m.chemistry_services.KINEQL_LOG(u.n.m, u.n.c);
    EXPECT_DOUBLE_EQ(u.n.CN(k.species), k.expect);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(u.n.ISOLVR, 1);
  }
}

}  // namespace
}  // namespace qwm::testing::test_solver
