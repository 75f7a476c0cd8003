// The Picard machinery of both flow drivers, on a fake system whose solve
// returns a fixed point x*: after k iterations the error is (1 - OMEF)^k of
// the first, so iteration counts and residuals are exact.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/stop.hpp"
#include "flow/drivers/flow_fixture.hpp"
#include "setup/condition_counts.hpp"
#include "setup/model.hpp"
#include "setup/state/flow_boundary.hpp"

namespace qwm::testing {
namespace {

int NDIAGF = 0;

void steady(FlowFixture& f, int ITIM = 0) { HYDROS(f.m, ITIM, 0.0, 0, NDIAGF); }
void transient(FlowFixture& f, int ITIM) { HYDROT(f.m, ITIM, 0.0, 0, NDIAGF); }

TEST(FlowPicard, IterationCountsFollowTheRelaxationFactorExactly) {
  // H starts 1 away from x* = 1; RES of iteration k is (1 - OMEF)^(k-1).
  struct Case {
    double OMEF, tol;
    int iterations;
  };
  const Case cases[] = {
      {0.5, 1.0E-3, 11},  // 0.5^10 < 1e-3 <= 0.5^9
      {0.5, 0.125, 5},    // RES = 0.125 in iteration 4 equals the allowance: no convergence
      {0.75, 1.0E-2, 5},  // 0.25^4 < 1e-2 <= 0.25^3
      {1.0, 1.0E-3, 2},   // first iteration never tested in the steady driver
  };
  for (const auto& c : cases) {
    FlowFixture f;
    f.m.opt.OMEF = c.OMEF;
    f.m.opt.TOLAF = c.tol;
    f.set_all(f.m.state.flow.H, 0.0);
    steady(f);
    SCOPED_TRACE(c.OMEF);
    EXPECT_EQ(f.count_events(1), c.iterations);
    EXPECT_EQ(f.count_events(9), 1);
    const double err = std::pow(1.0 - c.OMEF, c.iterations);
    EXPECT_EQ(1.0 - f.m.state.flow.H(3), err);
    EXPECT_EQ(f.m.state.flow.HW(3), f.m.state.flow.H(3));
    EXPECT_EQ(f.m.state.flow.HP(3), 0.0);  // the heads of entry
    // one cycle without rainfall-seepage nodes, no switching call
    EXPECT_TRUE(f.calls({"BCPREP"}).empty());
    EXPECT_EQ(f.calls({"VELT"}).size(), 1u);
  }
}

TEST(FlowPicard, FirstIterationRuleDiffersBetweenDrivers) {
  // Heads already at the fixed point: the first change is 0.
  struct Case {
    bool steady;
    int ITIM, iterations;
  };
  for (const Case c : {Case{true, 0, 2}, Case{false, 1, 2}, Case{false, 2, 1}}) {
    FlowFixture f;
    f.set_all(f.m.state.flow.H, 1.0);
    f.set_all(f.m.state.flow.HP, 1.0);
    if (c.steady)
      steady(f);
    else
      transient(f, c.ITIM);
    EXPECT_EQ(f.count_events(1), c.iterations) << c.steady << " " << c.ITIM;
  }
}

TEST(FlowPicard, RampSubStepsReportOnlyInTheLast) {
  FlowFixture f;
  auto& o = f.m.opt;
  o.IBUG = 1;
  o.NITERF = 3;  // not enough: every sub-step ends unconverged
  f.m.flow_condition_counts.NSTSV = 3;
  f.m.flow_condition_counts.NSTSC = 0;
  f.set_all(f.m.state.flow.H, 0.0);
  steady(f);
  EXPECT_EQ(f.m.flow_condition_counts.NSTSC, 1);  // a zero count is stored back as 1
  EXPECT_EQ(f.m.flow_condition_counts.KSTSV, 3);
  EXPECT_EQ(f.m.flow_condition_counts.KSTSC, 3);
  EXPECT_EQ(f.count_events(9), 3);
  EXPECT_EQ(f.count_events(1), 9);
  const std::string p = f.printout();
  auto count = [&](const std::string& s) {
    int n = 0;
    for (size_t at = p.find(s); at != std::string::npos; at = p.find(s, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("WARNING: NON-CONVERGENCE OCCUR DURING STEADY STATE"), 1);
  EXPECT_EQ(count("TABLE OF NON-CONVERGING NODES"), 1);
  // rows of the last sub-step only: three rows
  EXPECT_EQ(count("\n              1   "), 1);
  EXPECT_EQ(count("\n              3   "), 1);
  // every node still beyond the allowance: the final warning once
  EXPECT_EQ(count("ABSOLUTELY WARNING: STEADY STATE FLOW IS NG"), 1);
}

TEST(FlowPicard, SteadyWarningsAreWrittenByteForByte) {
  FlowFixture f;
  auto& o = f.m.opt;
  o.IBUG = 1;
  o.NITERF = 2;
  f.set_all(f.m.state.flow.H, 0.0);
  steady(f);
  const std::string p = f.printout();
  // iteration 2: RES 0.5, RD 1.0 (H = 0.5 before, change 0.5), six nodes
  const std::string warning =
      ",WARNING: NON-CONVERGENCE OCCUR DURING STEADY STATE FLOW AT  1 -TH CYCLE\n"
      " IT =   3 .GT. MAXIT =   2\n"
      "  RES = 0.50000D+00,  RD =  0.1000D+01,  NNCVN =   6\n";
  EXPECT_NE(p.find(warning), std::string::npos) << p;
  const std::string nodes =
      "\n\n TABLE OF NON-CONVERGING NODES\n\n         1    2    3    4    5    6\n";
  EXPECT_NE(p.find(nodes), std::string::npos) << p;
  const std::string final_warning = ",ABSOLUTELY WARNING: STEADY STATE FLOW IS NG\n"
                                    " ICY =   1  IT =   3  MAXCY =   1  MAXIT =   2\n"
                                    "  RES =  0.5000D+00,  RD =  0.1000D+01,  NNCVN =   6\n";
  EXPECT_NE(p.find(final_warning), std::string::npos) << p;
  const std::string row =
      "              2     0.5000E+00     0.1000E+01                        6\n";
  EXPECT_NE(p.find(row), std::string::npos) << p;
  EXPECT_NE(p.find("\n\n TABLE OF ITERATIVE PARAMETERS FOR  1-TH CYCLE\n\n      ITERATION       "
                   "RESIDUAL      DEVIATION      NO. NON-CONV. NODES\n"),
            std::string::npos)
      << p;
}

TEST(FlowPicard, TransientWarningsAreWrittenByteForByte) {
  FlowFixture f;
  auto& o = f.m.opt;
  o.NITERF = 2;
  f.set_all(f.m.state.flow.H, 0.0);
  f.set_all(f.m.state.flow.HP, 0.0);
  transient(f, 4);
  const std::string p = f.printout();
  const std::string warning = ",WARNING: NON-CONVERGENCE FLWO AT    4 -TH TIME STEP  1 -TH CYCLE\n"
                              " IT =   3  .GT.  MAXIT =   2  0.5000D+00  0.1000D+01    6\n";
  EXPECT_NE(p.find(warning), std::string::npos) << p;
  const std::string final_warning =
      ",ABSOLUTELY WARNING: TRANSIENT FLOW IS NG AT     4 -TH TIME STEP\n"
      " ICY =   1  IT =   3  MAXCY =   1\n"
      " MAXIT =   2,  RES =  0.5000D+00,  RD =  0.1000D+01,  NNCVN =   6\n";
  EXPECT_NE(p.find(final_warning), std::string::npos) << p;
  // diagnostics need KPR0 as well in the transient step
  EXPECT_EQ(p.find("TABLE OF NON-CONVERGING NODES"), std::string::npos);
}

TEST(FlowPicard, CyclesThatAlwaysSwitchEndOnePastTheLimit) {
  FlowFixture f;
  auto& o = f.m.opt;
  o.NCYLF = 2;
  f.m.gen.NVNPF = 1;
  f.m.flow_condition_counts.NVES = 1;
  f.m.state.flow.boundary.NPVBF(1) = 6;
  f.m.state.flow.boundary.RSVAB(1, 1) = 1.0;  // ponding head at the fixed point
  f.m.executive_services.BCPREP = [](Model& mm, int& NCHG) {
    mm.seam_log.push_back("BCPREP " + std::to_string(NCHG));
    NCHG = 1;
  };
  for (int NITERF : {50, 2}) {
    o.NITERF = NITERF;
    f.m.seam_log.clear();
    f.m.io.units.flush_all();
    const size_t before = f.printout().size();
    f.set_all(f.m.state.flow.H, 0.0);
    steady(f);
    const std::string p = f.printout().substr(before);
    EXPECT_EQ(f.calls({"BCPREP"}), (std::vector<std::string>{"BCPREP -1", "BCPREP 0", "BCPREP 1"}));
    EXPECT_EQ(f.m.state.flow.boundary.INDRS(1, 1), 6);  // every call starts the node as ponding
    EXPECT_EQ(f.m.state.flow.H(6), 1.0);
    size_t n = 0;
    for (size_t at = p.find(" ICY =   3"); at != std::string::npos;
         at = p.find(" ICY =   3", at + 1))
      ++n;
    // written twice when the last iteration also left nodes beyond the allowance
    EXPECT_EQ(n, NITERF == 50 ? 1u : 2u) << p;
  }
  EXPECT_NE(f.out.str().find("      No.   1 Loop on Seepage-Rainfall BC"), std::string::npos)
      << f.out.str();
}

TEST(FlowPicard, NonFiniteChangeStopsNamingDriverStepCycleAndNode) {
  FlowFixture f;
  f.set_all(f.m.state.flow.H, 0.0);
  f.m.state.flow.H(4) = INFINITY;
  const Stop s = stop_of([&] { transient(f, 7); });
  EXPECT_NE(std::string(s.what()).find("HYDROT AT STEP 7, CYCLE 1, ITERATION 1, NODE 4"),
            std::string::npos)
      << s.what();
}

TEST(FlowPicard, DivergenceEndsTheSubStepAtOnce) {
  // Iteration 1 (untested) moves halfway to 4e38; iteration 2 changes by 2e38.
  FlowFixture g;
  g.m.opt.IBUG = 1;
  g.set_all(g.m.state.flow.H, 0.0);
  for (auto& v : g.xstar) v = 4.0E38;
  steady(g);
  EXPECT_EQ(g.count_events(1), 2);
  const std::string p = g.printout();
  EXPECT_NE(p.find(" IT =   2 .GT. MAXIT =  50"), std::string::npos) << p;
  EXPECT_NE(p.find("TABLE OF NON-CONVERGING NODES"), std::string::npos);
}

TEST(FlowPicard, TransientRelaxationAndMidDifferenceExtrapolation) {
  FlowFixture f;
  auto& o = f.m.opt;
  auto& fl = f.m.state.flow;
  o.WF = 0.5;
  o.OMEF = 1.0;
  o.IMIDF = 1;
  o.KGRAV = 1;
  f.m.flow_condition_counts.NDNP = 1;
  fl.boundary.NPDBF(1) = 2;  // node 2 at z = 1
  fl.boundary.IDTYPF(1) = 1;
  fl.boundary.HDB(1) = 5.0;
  f.set_all(fl.H, 0.0);
  f.set_all(fl.HP, 0.0);
  transient(f, 3);
  // converged on x* = 1 with OMEF 1; HW = w H + (1 - w) HP
  EXPECT_EQ(fl.HW(1), 0.5);
  EXPECT_EQ(fl.H(1), 2.0);        // 2 H - HP
  EXPECT_EQ(fl.H(2), 5.0 - 1.0);  // HDB - KGRAV z
}

TEST(FlowPicard, TransientCallOrderOfTheAdvectiveForms) {
  FlowFixture f;
  auto& o = f.m.opt;
  o.LGRNF = 1;
  o.LGRNF2 = 2;
  f.set_all(f.m.state.flow.H, 1.0);
  f.set_all(f.m.state.flow.HP, 1.0);
  transient(f, 2);
  EXPECT_EQ(f.calls({"NODVA7", "QL_LE", "NODVA6", "NODVA8", "ADVBC_H", "GNTRAK_H", "AFABTA_H",
                     "FASEMB_LGRN", "INTPK_H", "FASEMB", "FBCMTRX", "FBC", "FBC_1", "VELT"}),
            (std::vector<std::string>{"NODVA7", "QL_LE", "NODVA6", "NODVA8", "ADVBC_H", "GNTRAK_H",
                                      "ADVBC_H", "AFABTA_H 1 0", "FASEMB_LGRN", "INTPK_H 1",
                                      "INTPK_H 2", "FASEMB", "FBCMTRX", "FBC_1 1", "VELT"}));
}

TEST(FlowPicard, FirstStepOfARunTracksWithTheNewVelocityOnly) {
  // A step after the first averages the new tracking velocity with the one
  // it replaces; the first step this run executes (step 1, or the step after
  // a restart) has none to average with.
  struct Case {
    int ITIM, first_step;
    double vavg;
  };
  for (const Case c : {Case{1, 1, 2.0}, Case{5, 1, 1.5}, Case{5, 5, 2.0}}) {
    FlowFixture f;
    auto& fl = f.m.state.flow;
    f.m.opt.LGRNF = 1;
    f.m.opt.LGRNF2 = 2;
    f.m.setup_values.first_step = c.first_step;
    f.set_all(fl.H, 1.0);
    f.set_all(fl.HP, 1.0);
    for (int i = 1; i <= f.m.gen.NNP; ++i) fl.VTRK(i, 1) = 1.0;
    f.m.executive_services.NODVA6 = [](Model& m) {
      for (int i = 1; i <= m.gen.NNP; ++i) m.state.flow.VTRK(i, 1) = 2.0;
    };
    transient(f, c.ITIM);
    SCOPED_TRACE(c.ITIM * 10 + c.first_step);
    EXPECT_EQ(fl.VAVG(1, 1), c.vavg);
    EXPECT_EQ(fl.VAVG(f.m.gen.NNP, 1), c.vavg);
  }
}

// The heads each assembly of a transient step receives: with WF 0.25 and
// OMEF 0.5, from H = 0 and HP = 2 toward the fixed point 1.  The first
// iteration's heads are the start's, HW = w (OMEF H + (1 - OMEF) HP) +
// (1 - w) HP = 1.75; after each solve H moves half-way to 1 and
// HW = w H + (1 - w) HP (1.625, 1.6875, ...).  An unequal weight shows
// which level each weight multiplies (WF 0.5 would not).
TEST(FlowPicard, TransientAssemblyReceivesTheTimeWeightedHeads) {
  FlowFixture f;
  auto& o = f.m.opt;
  auto& fl = f.m.state.flow;
  o.WF = 0.25;
  o.OMEF = 0.5;
  o.TOLBF = 1.0E-3;
  f.set_all(fl.H, 0.0);
  f.set_all(fl.HP, 2.0);
  std::vector<double> seen;  // HW(1) at each assembly
  auto fake = f.m.executive_services.FASEMB;
  f.m.executive_services.FASEMB = [&](Model& mm, RArr2& C, RArr1& R) {
    seen.push_back(mm.state.flow.HW(1));
    EXPECT_EQ(mm.state.flow.HW(1), mm.state.flow.HW(mm.gen.NNP));
    fake(mm, C, R);
  };
  transient(f, 3);
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen[0], 1.75);
  double H = 0.0;
  for (std::size_t k = 1; k < seen.size(); ++k) {
    H = 0.5 * 1.0 + 0.5 * H;
    EXPECT_DOUBLE_EQ(seen[k], 0.25 * H + 0.75 * 2.0) << "assembly " << k + 1;
  }
  // The step ends with the heads near 1 and HW weighted the same way.
  EXPECT_NEAR(fl.H(1), 1.0, 2e-3);
  EXPECT_DOUBLE_EQ(fl.HW(1), 0.25 * fl.H(1) + 0.75 * 2.0);
  EXPECT_EQ(fl.HP(1), 2.0);
}

}  // namespace
}  // namespace qwm::testing
