// Reactive transport drivers on recording fakes: the order of the callees in
// each coupling scheme, the relaxation and test, the endings, the printed
// table and the kinetic linearisation on a no-flow kinetic box.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "chemistry/drivers/drivers.hpp"
#include "chemistry/drivers/iteration.hpp"
#include "core/format.hpp"
#include "core/stop.hpp"
#include "reactive_fixture.hpp"
#include "setup/printout.hpp"
#include "setup/state/mesh.hpp"
#include "setup/state/time.hpp"

namespace qwm {
namespace {

using testing_reactive::Reactive;
using testing_reactive::Record;

// A solve that moves every solved total by half on the first iteration and
// leaves it on later ones; the split scheme's solve writes T and TW alike.
void halving_solve(Reactive& f) {
  f.solve = [](Model& mm, int ITERT) {
    auto& c = mm.state.chem;
    for (int K = 1; K <= mm.chem_counts.NOCM + mm.chem_counts.NOKIV; ++K)
      for (int NP = 1; NP <= mm.gen.NNP; ++NP) {
        c.T(NP, K) = ITERT == 1 ? 1.5 * c.TW(NP, K) : c.TW(NP, K);
        if (mm.opt.IALT != 0) c.TW(NP, K) = c.T(NP, K);
      }
  };
}

// Which callees run, in which order, for each scheme; the final node
// chemistry gets the printout interval 1 on print steps, else 1000000.
TEST(ReactiveDrivers, TransientSchemeTable) {
  struct Case {
    const char* name;
    int IALT, NORXN, NOKIV, NITER, KPR;
    const char* log;
  } cases[] = {
      {"iterative, kinetic variables: chemistry first, re-assembly", 0, 1, 1, 10, 1,
       "O5 A T R3:1 O5 A T R3:2 R9:2 O1"},
      {"iterative, no kinetic variables: one assembly", 0, 1, 0, 10, 1,
       "O5 A T R3:1 O5 T R3:2 R9:2 O1"},
      {"iterative, not a print step", 0, 1, 0, 10, 0, "O5 A T R3:1 O5 T R3:2 R9:2 O1000000"},
      {"split: no chemistry in the loop, test in iteration 1", 1, 1, 1, 10, 1, "A T R3:1 R9:1 O1"},
      {"other coupling code: neither scheme's steps", 5, 1, 1, 10, 1, "A T R3:1 R9:1 O1"},
      {"no reactions: one pass, no measure", 0, 0, 1, 10, 1, "A T R9:1"},
      {"no reactions, split", 1, 0, 1, 10, 1, "A T R9:1"},
      {"single iteration", 0, 1, 1, 1, 1, "O5 A T R3:1 R9:1 O1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reactive f(2, c.NOKIV);
    halving_solve(f);
    f.m.opt.IALT = c.IALT;
    f.m.chem_counts.NORXN = c.NORXN;
    f.m.opt.NITER = c.NITER;
    f.m.state.time.KPR(1) = c.KPR;
    int ITER = -3;
    CHEMIT(f.m, f.call(), ITER);
    EXPECT_EQ(f.joined(), c.log);
    EXPECT_EQ(ITER, std::get<1>(f.records.back()));
  }
}

// After the loop the split scheme smooths the time-scale column of every
// transported variable and resets the columns of immobile ones; the
// iterative scheme leaves them as they are.
TEST(ReactiveDrivers, TimeScaleSmoothingOnlyInTheSplitScheme) {
  for (int IALT : {0, 1}) {
    SCOPED_TRACE(IALT);
    Reactive f(3, 0);
    halving_solve(f);
    f.m.opt.IALT = IALT;
    auto& c = f.m.state.chem;
    c.INDTC(3) = 0;
    f.m.state.flow.DTHN.fill(0.0);
    const double dti[4] = {1.0, 1.0, 1.0, 0.5};
    for (int NP = 1; NP <= 4; ++NP) c.DTI(NP, 2) = c.DTI(NP, 3) = dti[NP - 1];
    int ITER = 0;
    CHEMIT(f.m, f.call(), ITER);
    const double smooth[4] = {9.0 / 11.0, 0.9, 9.0 / 11.0, 9.0 / 13.0};
    for (int NP = 1; NP <= 4; ++NP) {
      EXPECT_NEAR(c.DTI(NP, 1), 2.0, 1e-14);  // 1/DELT, uniform
      EXPECT_NEAR(c.DTI(NP, 2), IALT == 1 ? smooth[NP - 1] : dti[NP - 1], 1e-14);
      EXPECT_EQ(c.DTI(NP, 3), IALT == 1 ? 2.0 : dti[NP - 1]);
    }
  }
}

// The Eulerian step sets column 1 to 1/DELT; in the other columns an entry
// no stage has set (0) takes 1/DELT before any chemistry divides by it, a set
// entry keeps its value.
TEST(ReactiveDrivers, EulerianStepGivesUnsetTimeScalesTheStep) {
  Reactive f(3, 0);
  halving_solve(f);
  auto& c = f.m.state.chem;
  f.m.state.flow.DTHN.fill(0.0);
  c.DTI.fill(0.0);
  c.DTI(3, 2) = 0.75;
  c.DTI(1, 3) = 0.25;
  double first = -1.0;  // column 2 of node 1 at the first chemistry call
  f.node = [&](Model& mm, const OcspitCall&) {
    if (first < 0.0) first = mm.state.chem.DTI(1, 2);
  };
  int ITER = 0;
  CHEMIT(f.m, f.call(), ITER);
  EXPECT_EQ(first, 2.0);
  for (int NP = 1; NP <= 4; ++NP) {
    EXPECT_EQ(c.DTI(NP, 1), 2.0) << NP;
    EXPECT_EQ(c.DTI(NP, 2), NP == 3 ? 0.75 : 2.0) << NP;
    EXPECT_EQ(c.DTI(NP, 3), NP == 1 ? 0.25 : 2.0) << NP;
  }
}

// The executive's entries: the per-call record from the deck (NQWMI, IITR)
// and the step's print flag KPR(ITIME); the count goes to the caller's
// counter.
TEST(ReactiveDrivers, ExecutiveEntries) {
  Reactive f(1, 0);
  halving_solve(f);
  register_driver_services(f.m);
  f.m.opt.NQWMI = 7;
  f.m.state.time.KPR(2) = 0;
  int counter = -1;
  f.m.executive_services.CHEMIT(f.m, {.TOLSOL = 1e-9, .ITER = counter, .ITIME = 2, .TIME = 3.0});
  EXPECT_EQ(f.joined(), "O7 A T R3:1 O7 T R3:2 R9:2 O1000000");
  EXPECT_EQ(counter, 2);
  f.log.clear();
  f.m.executive_services.CHEMIS(
      f.m, {.TOLSOL = 1e-9, .ITER = counter, .ITIME = 0, .KPRNT = 1, .TIME = 3.0});
  EXPECT_EQ(f.joined(), "A O7 T R3:1 O7 T R3:2 R9:2 O1");
  EXPECT_EQ(counter, 2);
  EXPECT_EQ(f.printout().find("  ITERATION INFORMATION IN TIME =  3.0000D+00"), 0u);
}

// Without a reaction network: one transport pass, the console line, and
// totals that are all mobile (C = T = TW, S = P = 0); DIFMAX keeps the value
// of the last measure of any driver.
TEST(ReactiveDrivers, NoReactionNetwork) {
  Reactive f(2, 1);
  f.m.chem_counts.NORXN = 0;
  f.m.reactive_driver.DIFMAX = 0.125;
  auto& c = f.m.state.chem;
  c.S.fill(3.0);
  c.P.fill(4.0);
  f.solve = [](Model& mm, int) {
    for (int K = 1; K <= 3; ++K)
      for (int NP = 1; NP <= 4; ++NP) mm.state.chem.T(NP, K) = 2.0 * mm.state.chem.TW(NP, K) + K;
  };
  int ITER = 0;
  CHEMIT(f.m, f.call(), ITER);
  CHEMIT(f.m, f.call(), ITER);
  EXPECT_EQ(f.out.str(), "      NORXN=0, No Chemical convergence check\n"
                         "      NORXN=0, No Chemical convergence check\n");
  EXPECT_EQ(ITER, 1);
  EXPECT_EQ(f.records, (std::vector<Record>{{9, 1, 0.125}, {9, 1, 0.125}}));
  for (int K = 1; K <= 3; ++K)
    for (int NP = 1; NP <= 4; ++NP) {
      EXPECT_EQ(c.T(NP, K), 2.0 * (2.0 * 1.0 + K) + K);
      EXPECT_EQ(c.TW(NP, K), c.T(NP, K));
      EXPECT_EQ(c.C(NP, K), c.T(NP, K));
      EXPECT_EQ(c.S(NP, K), 0.0);
      EXPECT_EQ(c.P(NP, K), 0.0);
    }
}

TEST(ReactiveDrivers, SteadySchemeTable) {
  struct Case {
    const char* name;
    int IALT, NORXN, NITER, KPR0;
    const char* log;
  } cases[] = {
      {"one assembly, chemistry before every solve", 0, 1, 10, 1, "A O5 T R3:1 O5 T R3:2 R9:2 O1"},
      {"split transport: no test in iteration 1 either", 1, 1, 10, 0,
       "A O5 T R3:1 O5 T R3:2 R9:2 O1000000"},
      {"no reactions", 0, 0, 10, 1, "A T R9:1"},
      {"single iteration", 0, 1, 1, 1, "A O5 T R3:1 R9:1 O1"},
      {"no iteration allowed", 0, 1, 0, 1, "A R9:0 O1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reactive f(2, 1);
    halving_solve(f);
    f.m.opt.IALT = c.IALT;
    f.m.chem_counts.NORXN = c.NORXN;
    f.m.opt.NITER = c.NITER;
    f.m.opt.KPR0 = c.KPR0;
    int ITER = -3;
    CHEMIS(f.m, f.call(0), ITER);
    EXPECT_EQ(f.joined(), c.log);
    EXPECT_EQ(ITER, c.NITER == 0 ? 0 : std::get<1>(f.records.back()));
  }
}

// CHEMIS relaxes every moving variable before the chemistry; CHEMIT
// relaxes after the measure, the components from iteration 1 and the
// kinetic variables from iteration 2 (iterative scheme).  Types 0 never.
TEST(ReactiveDrivers, RelaxationMoments) {
  // TW seen by the node chemistry, per call: (component 1, immobile
  // component 2, kinetic variable 3) at node 1.
  auto run = [](bool steady) {
    Reactive f(2, 1);
    f.m.opt.OME = 0.5;
    f.m.opt.NITER = 3;
    f.m.opt.TOLA = f.m.opt.TOLB = -10.0;  // never converges
    auto& c = f.m.state.chem;
    c.INDTC(2) = 0;
    for (int K = 1; K <= 3; ++K) c.T(1, K) = 3.0;  // caller's totals, TW = 1
    std::vector<std::vector<double>> seen;
    f.node = [&seen](Model& mm, const OcspitCall&) {
      const auto& TW = mm.state.chem.TW;
      seen.push_back({TW(1, 1), TW(1, 2), TW(1, 3)});
    };
    f.solve = [](Model& mm, int) {
      mm.state.chem.T(1, 1) = 5.0;  // the immobile component is not solved
      mm.state.chem.T(1, 3) = 5.0;
    };
    f.m.state.flow.DTHN.fill(0.0);
    int ITER = 0;
    if (steady)
      CHEMIS(f.m, f.call(0), ITER);
    else
      CHEMIT(f.m, f.call(), ITER);
    EXPECT_EQ(ITER, 3);
    return seen;
  };
  using V = std::vector<std::vector<double>>;
  // steady: 0.5 * 3 + 0.5 * 1 = 2, then 0.5 * 5 + 0.5 * 2 = 3.5, 4.25
  EXPECT_EQ(run(true), (V{{2.0, 1.0, 2.0}, {3.5, 1.0, 3.5}, {4.25, 1.0, 4.25}, {4.25, 1.0, 4.25}}));
  // transient: the immobile component is advanced by TACADZ (DTHN = 0, no
  // consolidation: TP) and otherwise left alone; the kinetic variable waits
  // one iteration.
  EXPECT_EQ(run(false), (V{{1.0, 1.0, 1.0}, {3.0, 1.0, 1.0}, {4.0, 1.0, 3.0}, {4.5, 1.0, 4.0}}));
}

// The solve T = 1 + TW / 2 from TW = 0: the iterate approaches 2; the
// change falls below 1E-3 after 10 iterations with OME 1 and after 23 with
// OME 0.5, and the line and the end record carry the last change.
TEST(ReactiveDrivers, FixedPointConvergenceCounts) {
  struct Case {
    double OME;
    int count;
    const char* difmax;
  } cases[] = {{1.0, 10, "  0.9785D-03"}, {0.5, 23, "  0.8935D-03"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.OME);
    Reactive f(1, 0);
    f.m.opt.OME = c.OME;
    f.m.opt.NITER = 50;
    f.m.state.chem.TW.fill(0.0);
    f.solve = [](Model& mm, int) {
      auto& ch = mm.state.chem;
      for (int NP = 1; NP <= 4; ++NP) ch.T(NP, 1) = 1.0 + 0.5 * ch.TW(NP, 1);
    };
    int ITER = 0;
    CHEMIT(f.m, f.call(), ITER);
    EXPECT_EQ(ITER, c.count);
    EXPECT_EQ(f.records.back(), Record(9, c.count, f.m.reactive_driver.DIFMAX));
    EXPECT_EQ(fortran_format("(D12.4)", {f.m.reactive_driver.DIFMAX}), c.difmax);
    const std::string p = f.printout();
    EXPECT_NE(p.find(transport_iteration_line(c.count, f.m.reactive_driver.DIFMAX, 1e-3, 1, 1)),
              std::string::npos);
    EXPECT_EQ(p.find("WARNING"), std::string::npos);
  }
}

// A step whose plain iteration cannot reach TOLB within NITER passes goes on
// with linearised passes; one it converges in stays the plain iteration
// pass for pass.  The map is linear, so the one linearised pass (one node
// chemistry call for the derivatives, then transport solves alone) reaches
// its fixed point, and the next pass ends the step.  The solve is the linear map T = b + A TW over the four
// nodes of one component (A lower bidiagonal: a node keeps a of its own
// total and takes 0.02 of the node before, as a front column does), from
// TW = 0; the plain count is that of the same recursion run here.  The
// split scheme (IALT 1), whose passes solve no node chemistry, has no
// linearised form: its switched passes take the Anderson step on the
// totals, which ends the linear map's step within a few passes of the
// switch, with no node chemistry call of its own.
TEST(ReactiveDrivers, SlowStepsGoOnAccelerated) {
  struct Case {
    const char* name;
    double a;  // contraction a pass
    int NITER;
    bool accelerated;
    double OME = 1.0;
    int IALT = 0;
  } cases[] = {
      {"split scheme, contraction 0.9: Anderson step", 0.9, 100, true, 1.0, 1},
      {"split scheme, contraction 0.99: Anderson step", 0.99, 100, true, 1.0, 1},
      {"contraction 0.5: plain", 0.5, 100, false},
      {"contraction 0.9, 300 allowed: plain (198 needed)", 0.9, 300, false},
      {"contraction 0.9, 100 allowed: accelerated", 0.9, 100, true},
      {"contraction 0.99: accelerated", 0.99, 100, true},
      // under-relaxed: the plain pass contracts by 0.45 + 0.5 = 0.95
      {"contraction 0.9, OME 0.5: accelerated", 0.9, 100, true, 0.5},
      {"contraction 0.5, OME 0.5: plain", 0.5, 100, false, 0.5},
  };
  const double b[4] = {1.0, 0.5, 0.25, 0.125};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto map = [&](const double* tw, double* t) {
      for (int i = 0; i < 4; ++i) t[i] = b[i] + c.a * tw[i] + (i > 0 ? 0.02 * tw[i - 1] : 0.0);
    };
    // The plain iteration: passes until max |T - TW| / |TW| < TOLB.
    int plain = 0;
    {
      double tw[4] = {}, t[4];
      for (int it = 1; it <= c.NITER && plain == 0; ++it) {
        map(tw, t);
        double d = -1.0;
        for (int i = 0; i < 4; ++i) {
          const double r =
              std::abs(t[i] - tw[i]) / (std::abs(tw[i]) > 1e-99 ? std::abs(tw[i]) : 1.0);
          d = std::max(d, r);
        }
        for (int i = 0; i < 4; ++i) tw[i] = c.OME * t[i] + (1.0 - c.OME) * tw[i];
        if (it >= 2 && d < 1e-8) plain = it;
      }
    }
    Reactive f(1, 0);
    f.m.opt.NITER = c.NITER;
    f.m.opt.TOLB = 1e-8;
    f.m.opt.OME = c.OME;
    f.m.opt.IALT = c.IALT;
    f.slope = [](Model&, int, int, int) { return 0.0; };  // nothing sorbs
    f.m.state.chem.TW.fill(0.0);
    f.solve = [&](Model& mm, int) {
      auto& ch = mm.state.chem;
      double tw[4], t[4];
      for (int i = 0; i < 4; ++i) tw[i] = ch.TW(i + 1, 1);
      map(tw, t);
      for (int i = 0; i < 4; ++i) ch.T(i + 1, 1) = t[i];
    };
    int ITER = 0;
    CHEMIT(f.m, f.call(), ITER);
    EXPECT_EQ(f.printout().find("WARNING"), std::string::npos);
    EXPECT_LT(f.m.reactive_driver.DIFMAX, 1e-8);
    if (c.accelerated) {
      EXPECT_EQ(plain, 0);  // the plain iteration runs out
      const std::string log = f.joined();
      std::size_t calls = 0;
      for (auto at = log.find("O1000000"); at != std::string::npos;
           at = log.find("O1000000", at + 1))
        ++calls;
      if (c.IALT == 1) {
        EXPECT_EQ(calls, 0u) << log;
        EXPECT_LE(ITER, 15);
      } else {
        EXPECT_EQ(calls, 1u);
        EXPECT_NE(log.find("R3:" + std::to_string(ITER - 1) + " O1000000 T T"), std::string::npos)
            << log;
      }
    } else {
      EXPECT_EQ(ITER, plain);
    }
    // The fixed point (1 - a) x_i = b_i + 0.02 x_{i-1}, and the converged
    // pass relaxed plainly (OME 1: TW = T; else TW between T and the
    // totals the pass started from, within TOLB of T).
    double x = 0.0;
    for (int i = 0; i < 4; ++i) {
      x = (b[i] + 0.02 * x) / (1.0 - c.a);
      const double tw = f.m.state.chem.TW(i + 1, 1), t = f.m.state.chem.T(i + 1, 1);
      EXPECT_NEAR(tw, x, 1e-6 * x) << i;
      if (c.OME == 1.0)
        EXPECT_EQ(tw, t) << i;
      else
        EXPECT_LT(std::abs(tw - t), 1e-8 * t) << i;
    }
  }
}

// The node solves' slope of the sorbed amount S = TW (1 - 0.05 / (1 + TW))
// of the sorbing fronts below, at the totals the stage solves from.
double sorption_slope(Model& m, int, int, int NP) {
  const double tw = m.state.chem.TW(NP, 1);
  return 1.0 - 0.05 / ((1.0 + tw) * (1.0 + tw));
}

// Their node chemistry (node only_node alone when it is set), and their
// transport T = b + S + P.
double sorbed(double tw) { return tw * (1.0 - 0.05 / (1.0 + tw)); }
void sorb_nodes(Model& m, int only_node = 0) {
  auto& c = m.state.chem;
  for (int NP = 1; NP <= 4; ++NP) {
    if (only_node > 0 && NP != only_node) continue;
    c.S(NP, 1) = sorbed(c.TW(NP, 1));
    c.P(NP, 1) = 0.0;
    c.T(NP, 1) = c.TW(NP, 1);
  }
}
auto keep_sorbed(const double (&b)[4]) {
  return [&b](Model& m, int) {
    auto& c = m.state.chem;
    for (int NP = 1; NP <= 4; ++NP) c.T(NP, 1) = b[NP - 1] + (c.S(NP, 1) + c.P(NP, 1));
  };
}

// The sorbing front's step (feed kFeed, from TW 0, TOLB 1e-8): its node
// chemistry, slopes and transport as above; tests replace what they probe.
constexpr double kFeed[4] = {0.02, 0.01, 0.03, 0.015};
void sorbing_front(Reactive& f, int NITER = 100) {
  f.m.opt.NITER = NITER;
  f.m.opt.TOLB = 1e-8;
  for (int NP = 1; NP <= 4; ++NP) f.m.state.chem.TW(NP, 1) = 0.0;
  f.node = [](Model& mm, const OcspitCall& call) { sorb_nodes(mm, call.only_node); };
  f.slope = sorption_slope;
  f.solve = keep_sorbed(kFeed);
}

// The exchange front in small: the transport keeps each node's sorbed
// amount and adds b to it, T = b + S, and the node chemistry sorbs
// S = TW (1 - 0.05 / (1 + TW)), so a change of the total goes almost wholly
// to the sorbed part (dS/dTW 0.98 at the fixed point TW = b / (0.05 - b)):
// the plain pass contracts by 0.98 and runs out of passes.  The linearised
// pass takes the sorbed amount's derivative from one node chemistry call
// (its node solves form it) and solves the transport with the linearised amount,
// a Newton step of the coupled pass: the change of a pass is of the order
// of the square of the change before it (the change is 0.05 e / (1 + TW)^2
// for an error e, which Newton's step squares; below 200 times the square
// here), and the step ends a few passes after the switch at the fixed point.
TEST(ReactiveDrivers, LinearisedPassesConvergeAStronglySorbingFront) {
  Reactive f(1, 0);
  sorbing_front(f);
  const auto& b = kFeed;
  auto& ch = f.m.state.chem;
  int ITER = 0;
  CHEMIT(f.m, f.call(), ITER);
  EXPECT_EQ(f.printout().find("WARNING"), std::string::npos);
  EXPECT_LT(f.m.reactive_driver.DIFMAX, 1e-8);
  for (int NP = 1; NP <= 4; ++NP) {
    const double x = b[NP - 1] / (0.05 - b[NP - 1]);
    EXPECT_NEAR(ch.TW(NP, 1), x, 1e-7 * x) << NP;
  }
  // The passes after the switch: each linearised pass one derivative call
  // of the node chemistry, and the change of the pass after it of the order
  // of the square of the change before it.
  const std::string log = f.joined();
  int switched = 0;
  for (int it = 1; it < ITER && switched == 0; ++it)
    if (log.find("R3:" + std::to_string(it) + " O1000000") != std::string::npos) switched = it;
  ASSERT_GT(switched, 0) << log;
  EXPECT_LE(ITER, switched + 5) << log;
  for (int it = switched; it < ITER; ++it) {
    EXPECT_NE(log.find("R3:" + std::to_string(it) + " O1000000 T"), std::string::npos) << it;
    if (it > switched) {
      const double before = std::get<2>(f.records[it - 1]), after = std::get<2>(f.records[it]);
      EXPECT_LE(after, std::max(200.0 * before * before, 1e-8)) << it;
    }
  }
}

// A step whose first passes stall (the transport's result alternates by
// 1 % up to pass 5: switched at pass 5) and whose coupled map then
// contracts by 0.03 a pass (T = b + 0.03 TW), while its linearised passes,
// the node slopes 0.2 against the true 0.03, contract only linearly (by
// 0.17 / 0.8 a pass).  Two such passes in a row after the first pause them
// (after pass 8); the plain pass after the pause contracts by 0.03, so the
// step ends plainly at pass 12 (linearised throughout it would run to 16).
TEST(ReactiveDrivers, SlowLinearisedPassesGiveBackAFastPlainStep) {
  const auto& b = kFeed;
  Reactive f(1, 0);
  f.m.opt.NITER = 100;
  f.m.opt.TOLB = 1e-8;
  auto& ch = f.m.state.chem;
  for (int NP = 1; NP <= 4; ++NP) ch.TW(NP, 1) = b[NP - 1];
  f.node = [](Model& mm, const OcspitCall&) {
    auto& c = mm.state.chem;
    for (int NP = 1; NP <= 4; ++NP) {
      c.S(NP, 1) = 0.03 * c.TW(NP, 1);
      c.P(NP, 1) = 0.0;
      c.T(NP, 1) = c.TW(NP, 1);
    }
  };
  f.slope = [](Model&, int, int, int) { return 0.2; };
  f.solve = [&b](Model& mm, int ITERT) {
    auto& c = mm.state.chem;
    const double kick = ITERT > 5 ? 0.0 : ITERT % 2 == 0 ? 1e-2 : -1e-2;
    for (int NP = 1; NP <= 4; ++NP)
      c.T(NP, 1) = (b[NP - 1] + (c.S(NP, 1) + c.P(NP, 1))) * (1.0 + kick);
  };
  int ITER = 0;
  CHEMIT(f.m, f.call(), ITER);
  EXPECT_EQ(f.printout().find("WARNING"), std::string::npos);
  EXPECT_LT(f.m.reactive_driver.DIFMAX, 1e-8);
  for (int NP = 1; NP <= 4; ++NP) EXPECT_NEAR(ch.TW(NP, 1), b[NP - 1] / 0.97, 1e-9) << NP;
  EXPECT_EQ(ITER, 12);
  // linearised passes after passes 5, 6 and 7 only
  const std::string log = f.joined();
  for (int it = 1; it < ITER; ++it)
    EXPECT_EQ(log.find("R3:" + std::to_string(it) + " O1000000") != std::string::npos,
              it >= 5 && it <= 7)
        << it << "\n"
        << log;
}

// The sorbing front of the test above, its callees leaving traces: the
// node chemistry writes a line to the main printout and counts its calls in
// a state array, the transport writes a line to the console.  The extra
// calls of the linearised passes leave none of them: the printout, the
// console and the count show one node chemistry call per pass (and the
// step's last), one transport line per pass.
TEST(ReactiveDrivers, LinearisedPassesLeaveNoTrace) {
  Reactive f(1, 0);
  sorbing_front(f);
  auto& ch = f.m.state.chem;
  ch.CNUT.fill(0.0);
  f.node = [](Model& mm, const OcspitCall& call) {
    write_printout(mm, "NODE CALL " + std::to_string(call.ITER));
    sorb_nodes(mm);
    for (int NP = 1; NP <= 4; ++NP) mm.state.chem.CNUT(1, NP) += 1.0;
  };
  f.solve = [keep = keep_sorbed(kFeed)](Model& mm, int ITERT) {
    mm.con().line("TRANSPORT SOLVE");
    keep(mm, ITERT);
  };
  int ITER = 0;
  CHEMIT(f.m, f.call(), ITER);
  EXPECT_LT(f.m.reactive_driver.DIFMAX, 1e-8);
  ASSERT_LT(ITER, 20);  // the linearised passes ended it
  const std::string log = f.joined();
  EXPECT_NE(log.find("O1000000 T"), std::string::npos) << log;  // extra calls were made
  auto count = [](const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(f.printout(), "NODE CALL"), ITER + 1);
  EXPECT_EQ(count(f.out.str(), "TRANSPORT SOLVE"), ITER);
  for (int NP = 1; NP <= 4; ++NP) EXPECT_EQ(ch.CNUT(1, NP), ITER + 1.0) << NP;
  EXPECT_EQ(static_cast<int>(f.records.size()), ITER + 1);  // one per pass, and the end
  EXPECT_FALSE(f.m.nonconv.any());
}

// When a call of a linearised pass stops or does not converge, the pass
// changes nothing and the step drops them: on the sorbing front, which the
// plain iteration cannot end within NITER (it contracts by 0.95-0.97 a
// pass), the plain passes after it take the Anderson step and end the step
// well within NITER, no further linearised pass is tried, and the failed
// call leaves no trace.
TEST(ReactiveDrivers, FailedLinearisedPassFallsBackToTheAcceleratedPlainIteration) {
  const auto& b = kFeed;
  constexpr int kNiter = 30;
  double plain[4] = {};  // the plain iterate after kNiter passes (OME 1): far off
  for (int it = 1; it <= kNiter; ++it)
    for (int i = 0; i < 4; ++i) plain[i] = b[i] + sorbed(plain[i]);
  for (int i = 0; i < 4; ++i) ASSERT_GT(std::abs(plain[i] - b[i] / (0.05 - b[i])), 1e-3);
  for (const bool stops : {true, false}) {
    SCOPED_TRACE(stops ? "a derivative call stops" : "a derivative call does not converge");
    Reactive f(1, 0);
    sorbing_front(f, kNiter);
    auto& ch = f.m.state.chem;
    int calls = 0;
    bool failed = false;
    f.node = [&](Model& mm, const OcspitCall&) {
      // the first call after the switch is the first derivative call
      if (++calls > 1 && mm.reactive_driver.acc.on && !failed) {
        failed = true;
        if (stops) throw Stop("NODE SOLVE STOPPED");
        mm.nonconv.report("CHEMISTRY", "NODE SOLVE", 1, 2);
      }
      sorb_nodes(mm);
    };
    int ITER = 0;
    ASSERT_NO_THROW(CHEMIT(f.m, f.call(), ITER));
    EXPECT_TRUE(failed);
    EXPECT_LE(ITER, kNiter - 3);
    EXPECT_EQ(calls, ITER + 2);  // the passes', the step's last, the failed one
    const std::string log = f.joined();
    auto at = log.find(" O1000000");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(" O1000000", at + 1), std::string::npos) << log;  // none after it
    EXPECT_EQ(f.printout().find("WARNING"), std::string::npos);
    EXPECT_LT(f.m.reactive_driver.DIFMAX, 1e-8);
    EXPECT_EQ(f.m.nonconv.count("TRANSPORT", "ITERATION"), 0);
    EXPECT_EQ(f.m.nonconv.count("CHEMISTRY", "NODE SOLVE"), 0);
    EXPECT_EQ(f.printout().find("STOPPED"), std::string::npos);
    // (a last change of 1e-8 of the scale leaves 2e-6 of it at node 3, whose
    // map contracts by 0.992 there)
    for (int NP = 1; NP <= 4; ++NP) {
      const double x = b[NP - 1] / (0.05 - b[NP - 1]);
      EXPECT_NEAR(ch.TW(NP, 1), x, 1e-5 * x) << NP;
    }
  }
}

// Where the node solves form no derivatives (here at nodes 2 and 4), each
// such node's solve runs again alone with its total moved, and its slope by
// that difference takes the place: the step converges as with every slope
// formed, in as many passes, and the solves by differences are those nodes'
// alone, one per linearised pass.
TEST(ReactiveDrivers, DerivativesNotFormedAreTakenByDifferences) {
  const auto& b = kFeed;
  auto run = [&b](bool partly, std::string& log, int& ITER) {
    Reactive f(1, 0);
    sorbing_front(f);
    auto& ch = f.m.state.chem;
    auto& s = f.m.chemistry_services;
    if (partly) {
      // the fixture forms every node's slope; nodes 2 and 4 then lose theirs
      auto formed = s.OCSPIT;
      s.OCSPIT = [formed](Model& mm, const OcspitCall& call) {
        formed(mm, call);
        const auto& sens = mm.speciation_work.sensitivity;
        if (sens.count > 0)
          for (int NP : {2, 4}) (*sens.formed)(1, NP) = 0;
      };
    }
    CHEMIT(f.m, f.call(), ITER);
    EXPECT_LT(f.m.reactive_driver.DIFMAX, 1e-8);
    for (int NP = 1; NP <= 4; ++NP) {
      const double x = b[NP - 1] / (0.05 - b[NP - 1]);
      EXPECT_NEAR(ch.TW(NP, 1), x, 1e-7 * x) << NP;
    }
    log = f.joined();
    return f.m.reactive_driver.acc.difference_nodes;
  };
  std::string all, partly;
  int passes_all = 0, passes_partly = 0;
  EXPECT_EQ(run(false, all, passes_all), 0);
  const long by_differences = run(true, partly, passes_partly);
  EXPECT_EQ(passes_partly, passes_all);
  EXPECT_EQ(all.find(" N"), std::string::npos) << all;
  // one linearised pass per pass from the switch to the last but one
  int linearised = 0;
  for (auto at = partly.find("O1000000"); at != std::string::npos;
       at = partly.find("O1000000", at + 1))
    ++linearised;
  ASSERT_GT(linearised, 0);
  EXPECT_EQ(by_differences, 2 * linearised);
  auto count = [&](const std::string& what) {
    int n = 0;
    for (auto at = partly.find(what); at != std::string::npos; at = partly.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(" N2 "), linearised) << partly;
  EXPECT_EQ(count(" N4 "), linearised) << partly;
  EXPECT_EQ(count(" N1 ") + count(" N3 "), 0) << partly;
}

// The trace of the exchange columns in small: beside a node converging
// plainly, a vanishing total (the element scheme's undershoot ahead of a
// front, 1e-40) shrinks by 0.8 a pass.  Its relative change stays 0.2 (the
// plain measure of every pass, so the plain iteration never converges); on
// the switched step it counts by its change against the component's scale,
// its largest total, and the step converges.
TEST(ReactiveDrivers, VanishingTotalCountsAgainstTheComponentFloor) {
  Reactive f(1, 0);
  f.m.opt.NITER = 100;
  f.m.opt.TOLB = 1e-8;
  auto& ch = f.m.state.chem;
  for (int NP = 1; NP <= 4; ++NP) ch.TW(NP, 1) = NP == 4 ? 1e-40 : 0.0;
  f.solve = [](Model& mm, int) {
    auto& c = mm.state.chem;
    for (int NP = 1; NP <= 3; ++NP) c.T(NP, 1) = 1.0 + 0.25 * c.TW(NP, 1);
    c.T(4, 1) = 0.8 * c.TW(4, 1);
  };
  int ITER = 0;
  CHEMIT(f.m, f.call(), ITER);
  ASSERT_GE(f.records.size(), 6u);
  for (int it = 3; it <= 5; ++it)  // the plain measure, once the other nodes settle
    EXPECT_NEAR(std::get<2>(f.records[it - 1]), 0.2, 1e-12) << it;
  // switched at pass 5 (it stalls at 0.2: no contraction), the floor's
  // measure passes at 6
  EXPECT_EQ(ITER, 6);
  EXPECT_LT(f.m.reactive_driver.DIFMAX, 1e-8);
  EXPECT_EQ(f.printout().find("WARNING"), std::string::npos);
  for (int NP = 1; NP <= 3; ++NP) EXPECT_NEAR(ch.TW(NP, 1), 4.0 / 3.0, 1e-9) << NP;
}

// On the switched step a small total counts by its change against the
// component's scale, not against itself nor a fraction of the scale: node 3
// holds 1e-6 of the scale (4/3) and moves by 1e-7 0.5^pass, an input of the
// pass that no linearisation removes.  Against the scale its change is
// below TOLB from the switch on (switched at pass 5, the step ends at pass
// 6, node 3 within 1e-7 0.5^6 of its total); against 1E-4 of the scale the step
// would run to pass 18.
TEST(ReactiveDrivers, AcceleratedStepCountsChangesAgainstTheComponentScale) {
  Reactive f(1, 0);
  f.m.opt.NITER = 100;
  f.m.opt.TOLB = 1e-8;
  auto& ch = f.m.state.chem;
  for (int NP = 1; NP <= 4; ++NP) ch.TW(NP, 1) = NP == 4 ? 1e-40 : 0.0;
  f.solve = [](Model& mm, int ITERT) {
    auto& c = mm.state.chem;
    for (int NP = 1; NP <= 2; ++NP) c.T(NP, 1) = 1.0 + 0.25 * c.TW(NP, 1);
    c.T(3, 1) = 1e-6 + 1e-7 * std::pow(0.5, ITERT);
    c.T(4, 1) = 0.8 * c.TW(4, 1);
  };
  int ITER = 0;
  CHEMIT(f.m, f.call(), ITER);
  EXPECT_EQ(ITER, 6);
  EXPECT_LT(f.m.reactive_driver.DIFMAX, 1e-8);
  EXPECT_EQ(f.printout().find("WARNING"), std::string::npos);
  EXPECT_DOUBLE_EQ(ch.TW(3, 1), 1e-6 + 1e-7 * std::pow(0.5, 6));  // the last pass's total
}

// The measure's filters as the drivers apply them: the split scheme
// measures the components only, types 0 and 2 never; a change equal to the
// allowance does not converge.
TEST(ReactiveDrivers, MeasuredVariablesAndStrictTest) {
  struct Case {
    const char* name;
    int IALT;
    int types[3];
    double difmax;  // of the first measure
  } cases[] = {
      {"iterative: kinetic variable measured", 0, {1, 1, 1}, 3.0},
      {"split: components only", 1, {1, 1, 1}, 1.0},
      {"types 0 and 2 left out", 0, {0, 1, 2}, 1.0},
      {"immobile kinetic variable: T = TW after its update", 0, {1, 2, 3}, 1.0},
      {"nothing measured", 0, {0, 2, 0}, -1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reactive f(2, 1);
    f.m.opt.IALT = c.IALT;
    f.m.opt.NITER = 1;
    for (int K = 1; K <= 3; ++K) f.m.state.chem.INDTC(K) = c.types[K - 1];
    f.m.state.flow.DTHN.fill(0.0);
    f.solve = [](Model& mm, int) {
      auto& ch = mm.state.chem;
      for (int NP = 1; NP <= 4; ++NP) {
        ch.T(NP, 1) = ch.T(NP, 2) = 2.0;          // change 1
        if (ch.INDTC(3) != 3) ch.T(NP, 3) = 4.0;  // change 3
      }
    };
    // A type 3 variable is advanced by TACKINIM alone, which writes T and TW
    // alike (here to TP = 3).
    for (int NP = 1; NP <= 4; ++NP) f.m.state.chem.TP(NP, 3) = 3.0;
    int ITER = 0;
    CHEMIT(f.m, f.call(), ITER);
    EXPECT_DOUBLE_EQ(std::get<2>(f.records[0]), c.difmax);
    if (c.types[2] == 3) {
      EXPECT_EQ(f.m.state.chem.TW(2, 3), 3.0);
    }
  }
  // DIFMAX equal to TOLB: not converged, the warning names the step.
  Reactive f(1, 0);
  f.m.opt.NITER = 3;
  f.m.opt.TOLB = 0.5;
  f.solve = [](Model& mm, int) {
    for (int NP = 1; NP <= 4; ++NP) mm.state.chem.T(NP, 1) = 1.5 * mm.state.chem.TW(NP, 1);
  };
  int ITER = 0;
  CHEMIT(f.m, f.call(), ITER);
  EXPECT_EQ(ITER, 3);
  const std::string p = f.printout();
  EXPECT_NE(p.find("     ** WARNING: TRANSIENT TRANSPORT IS NG AT   1-TH TIME STEP AFTER   3 "
                   "ITERATIONS\n        NITER =   3 DIFMAX =  0.5000D+00 TOLB =  0.5000D+00\n"),
            std::string::npos)
      << p;
}

// A no-flow kinetic box: one kinetic variable with the rate -k X (node
// step: TRKIV = -k TW, RTE = -k, totals = TW) and a solve that is the batch
// backward-Euler step X = (COLD + DELT RHS) / (1 + DELT ALHS).
struct KineticBox {
  Reactive f{0, 1};
  double k = 0.2;  // k DELT = 0.1
  explicit KineticBox(int IDRNRL, double TOLB) {
    f.m.opt.IDRNRL = IDRNRL;
    f.m.opt.TOLB = TOLB;
    f.m.opt.NITER = 50;
    f.node = [this](Model& mm, const OcspitCall&) {
      auto& c = mm.state.chem;
      for (int NP = 1; NP <= 4; ++NP) {
        c.TRKIV(NP, 1) = -k * c.TW(NP, 1);
        c.RTE(1, 1, NP) = -k;
        c.TWK(NP, 1) = c.TW(NP, 1);
        c.T(NP, 1) = c.TW(NP, 1);
      }
    };
    f.solve = [](Model& mm, int) {
      auto& c = mm.state.chem;
      const double dt = mm.opt.DELT;
      for (int NP = 1; NP <= 4; ++NP)
        c.T(NP, 1) = (c.COLD(NP, 1) + dt * c.RHS(NP, 1)) / (1.0 + dt * c.ALHS(NP, 1));
    };
  }
  // One step from X: returns the iteration count.
  int step() {
    auto& c = f.m.state.chem;
    for (int NP = 1; NP <= 4; ++NP) c.COLD(NP, 1) = c.TP(NP, 1) = c.TW(NP, 1) = c.T(NP, 1);
    int ITER = 0;
    CHEMIT(f.m, f.call(), ITER);
    return ITER;
  }
};

TEST(ReactiveDrivers, KineticBoxNewtonIsBackwardEuler) {
  KineticBox b(1, 1e-10);
  double x = 1.0;
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(b.step(), 3);
    x /= 1.1;
    for (int NP = 1; NP <= 4; ++NP) EXPECT_NEAR(b.f.m.state.chem.T(NP, 1), x, 1e-14);
    EXPECT_EQ(b.f.m.state.chem.ALHS(2, 1), 0.2);
  }
}

// Picard: the rate lags one iteration, so the change falls by k DELT per
// iteration (1.1E-6 in iteration 7, 1.1E-7 in iteration 8); the row count
// advances all the same.
TEST(ReactiveDrivers, KineticBoxPicardConvergesGeometrically) {
  KineticBox b(0, 1e-6);
  EXPECT_EQ(b.step(), 8);
  EXPECT_NEAR(b.f.m.reactive_driver.DIFMAX, 1e-7 / (1.0 - 0.1 + 0.01 - 1e-3 + 1e-4 - 1e-5 + 1e-6),
              1e-15);
  for (int NP = 1; NP <= 4; ++NP) {
    EXPECT_NEAR(b.f.m.state.chem.T(NP, 1), 1.0 / 1.1, 1e-7);
    EXPECT_EQ(b.f.m.state.chem.MOB(NP), 1);
    EXPECT_EQ(b.f.m.state.chem.ALHS(NP, 1), 0.0);
  }
}

// The one change measure of every driver: filters, form, ties, the start
// value when nothing is measured, and the stop on a change that is not a
// finite number.
TEST(ReactiveDrivers, ChangeMeasure) {
  const double nan = std::nan("");
  struct Case {
    const char* name;
    int types[2];
    double t[2][2], tw[2][2];  // [K][NP]
    int ib[2];
    bool filter;
    double difmax;
    int KMX, NPMAX;
  } cases[] = {
      {"relative change",
       {1, 3},
       {{1.5, 1.0}, {1.0, 6.0}},
       {{1.0, 1.0}, {1.0, 2.0}},
       {0, 0},
       true,
       2.0,
       2,
       2},
      {"iterate at or below 1E-99: absolute",
       {1, 1},
       {{0.25, 1.0}, {1.0, 1.0}},
       {{1e-99, 1.0}, {1.0, 1.0}},
       {0, 0},
       true,
       0.25,
       1,
       1},
      {"iterate just above 1E-99: relative",
       {1, 1},
       {{0.0, 1.0}, {1.0, 1.0}},
       {{-2e-99, 1.0}, {1.0, 1.0}},
       {0, 0},
       true,
       1.0,
       1,
       1},
      {"types 0 and 2 left out",
       {0, 2},
       {{9.0, 9.0}, {9.0, 9.0}},
       {{1.0, 1.0}, {1.0, 1.0}},
       {0, 0},
       true,
       -1.0,
       1,
       1},
      {"no type list: every variable",
       {0, 2},
       {{1.0, 3.0}, {1.0, 1.0}},
       {{1.0, 1.0}, {1.0, 1.0}},
       {0, 0},
       false,
       2.0,
       1,
       2},
      {"IB = 1 left out",
       {1, 1},
       {{9.0, 1.5}, {9.0, 1.0}},
       {{1.0, 1.0}, {1.0, 1.0}},
       {1, 0},
       true,
       0.5,
       1,
       2},
      {"ties keep lower K, then lower NP",
       {1, 1},
       {{1.0, 1.5}, {1.5, 1.5}},
       {{1.0, 1.0}, {1.0, 1.0}},
       {0, 0},
       true,
       0.5,
       1,
       2},
      // a change one unit in the last place above the maximum held replaces it
      {"one unit in the last place above",
       {1, 1},
       {{1.0, 1.5}, {std::nextafter(1.5, 2.0), 1.0}},
       {{1.0, 1.0}, {1.0, 1.0}},
       {0, 0},
       true,
       std::nextafter(1.5, 2.0) - 1.0,
       2,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reactive f(2, 0);
    auto& ch = f.m.state.chem;
    for (int K = 1; K <= 2; ++K) {
      ch.INDTC(K) = c.types[K - 1];
      for (int NP = 1; NP <= 2; ++NP) {
        ch.T(NP, K) = c.t[K - 1][NP - 1];
        ch.TW(NP, K) = c.tw[K - 1][NP - 1];
        f.m.state.mesh.IB(NP) = c.ib[NP - 1];
      }
    }
    const Change r = measure_change(f.m, {"CHEMIT", 1, 1}, ch.T, ch.TW, f.m.state.mesh.IB, 2, 1, 2,
                                    c.filter ? &ch.INDTC : nullptr, -1.0);
    EXPECT_EQ(r.DIFMAX, c.difmax);
    EXPECT_EQ(r.KMX, c.KMX);
    EXPECT_EQ(r.NPMAX, c.NPMAX);
  }
  // A NaN ahead of a larger finite change, and an infinite total.
  for (double bad : {nan, HUGE_VAL}) {
    Reactive f(2, 0);
    auto& ch = f.m.state.chem;
    ch.T(3, 2) = bad;
    ch.T(4, 2) = 50.0;
    try {
      measure_change(f.m, {"CHEMIS", 0, 4}, ch.T, ch.TW, f.m.state.mesh.IB, 4, 1, 2, &ch.INDTC,
                     -1.0);
      ADD_FAILURE() << "no stop";
    } catch (const Stop& e) {
      EXPECT_EQ(e.message().rfind("NON-FINITE CHANGE IN CHEMIS AT STEP 0, ITERATION 4: "
                                  "VARIABLE 2, NODE 3, T = ",
                                  0),
                0u)
          << e.message();
    }
    EXPECT_NE(f.printout().find("NON-FINITE CHANGE IN CHEMIS"), std::string::npos);
  }
}

// The printed table, byte for byte: heading, lines and the steady warning
// of a run that does not converge; a step number beyond four digits fills
// its field with asterisks.
TEST(ReactiveDrivers, PrintedTable) {
  Reactive f(1, 0);
  f.m.opt.NITER = 2;
  f.solve = [](Model& mm, int) {
    for (int NP = 1; NP <= 4; ++NP) mm.state.chem.T(NP, 1) = 1.5 * mm.state.chem.TW(NP, 1);
  };
  int ITER = 0;
  CHEMIS(f.m, f.call(0), ITER);
  EXPECT_EQ(f.printout(),
            "  ITERATION INFORMATION IN TIME =  2.0000D+00, (DELT =  5.0000D-01)\n\n\n"
            " TABLE OF ITERATION PARAMETERS\n\n"
            "      ITERATION        MAX DIF      TOLERANCE KMX  NPMAX\n"
            "              1  0.5000D+00     0.1000D-02    1    1\n"
            "              2  0.5000D+00     0.1000D-02    1    1\n"
            " \n"
            "     ** WARNING: STEADY TRANSPORT IS NG AFTER   2 ITERATIONS\n"
            "        NITER =   2 DIFMAX =  0.5000D+00 TOLA =  0.1000D-02\n");
  EXPECT_EQ(transient_warning(10000, 3, 3, 0.5, 1e-3),
            " \n     ** WARNING: TRANSIENT TRANSPORT IS NG AT****-TH TIME STEP AFTER   3 "
            "ITERATIONS\n        NITER =   3 DIFMAX =  0.5000D+00 TOLB =  0.1000D-02");
  // IITR = 0: nothing but the warning.
  Reactive g(1, 0);
  g.m.opt.NITER = 2;
  g.m.opt.IITR = 0;
  g.solve = f.solve;
  CHEMIS(g.m, g.call(0), ITER);
  EXPECT_EQ(g.printout().rfind(" \n     ** WARNING", 0), 0u);
}

}  // namespace
}  // namespace qwm

namespace qwm {
namespace {

// The measure on long columns (several blocks of nodes, so that blocks
// after the first are judged by their quick pass) against the rule itself,
// with a division at every node: relative where |TW| > 1E-99, absolute
// otherwise, the first largest kept, nodes of code 1 left out.  Columns
// mix zero iterates, zero changes, changes a rounding apart, subnormal
// iterates, ties in later blocks, and a left-out node with the largest
// change; a NaN or an infinity in a late block still stops.
TEST(ReactiveDrivers, ChangeMeasureOnLongColumns) {
  const int n = 3000, nv = 3;
  RArr2 T(n, nv), TW(n, nv);
  IArr1 IB(n), INDTC(nv);
  for (int K = 1; K <= nv; ++K) INDTC(K) = 1;
  auto reference = [&](int& KMX, int& NPMAX) {
    double best = -1.0;
    KMX = NPMAX = 1;
    for (int K = 1; K <= nv; ++K)
      for (int NP = 1; NP <= n; ++NP) {
        if (IB(NP) == 1) continue;
        const double a = std::abs(T(NP, K) - TW(NP, K)), w = std::abs(TW(NP, K));
        const double d = w > 1.0e-99 ? a / w : a;
        if (!(d <= best)) best = d, KMX = K, NPMAX = NP;
      }
    return best;
  };
  unsigned seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<double>((seed >> 8) & 0xffff) / 65536.0;
  };
  struct Case {
    const char* name;
    int kind;
  } cases[] = {{"smooth", 0},
               {"zeros and tiny iterates", 1},
               {"rounding-close ties", 2},
               {"left-out node largest", 3},
               {"all equal", 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int K = 1; K <= nv; ++K)
      for (int NP = 1; NP <= n; ++NP) {
        IB(NP) = NP % 97 == 0 ? 1 : 0;
        const double w = 1.0 + next();
        TW(NP, K) = w;
        T(NP, K) = w * (1.0 + 1e-3 * K * next());
        if (c.kind == 1) {
          if (NP % 7 == 0) TW(NP, K) = 0.0;
          if (NP % 11 == 0) TW(NP, K) = 1e-99 * next();
          if (NP % 13 == 0) TW(NP, K) = 4e-320;   // subnormal
          if (NP % 5 == 0) T(NP, K) = TW(NP, K);  // no change
        } else if (c.kind == 2) {
          // the same change at many nodes, and one an ulp larger at a late one
          T(NP, K) = 1.0 + 1e-3;
          TW(NP, K) = 1.0;
          if (K == 2 && NP == 2600) T(NP, K) = std::nextafter(1.0 + 1e-3, 2.0);
        } else if (c.kind == 4) {
          T(NP, K) = TW(NP, K) = 1.0;
        }
      }
    if (c.kind == 3) {
      IB(2900) = 1;
      T(2900, 3) = 1e6;
    }
    int K0 = 0, N0 = 0;
    const double want = reference(K0, N0);
    Reactive f(1, 0);
    const Change got = measure_change(f.m, {"CHEMIT", 1, 1}, T, TW, IB, n, 1, nv, &INDTC, -1.0);
    EXPECT_EQ(got.DIFMAX, want);
    EXPECT_EQ(got.KMX, K0);
    EXPECT_EQ(got.NPMAX, N0);
    // The pass that also relaxes: the same change measured on the old
    // iterate, and every relaxed entry (variables 1..2 of the 3, the odd
    // last block included) as the plain rule gives it, bit for bit.
    const double OME = 0.7;
    RArr2 relaxed = TW;
    const Change both =
        measure_and_relax(f.m, {"CHEMIT", 1, 1}, T, relaxed, IB, n - 1, nv, &INDTC, -1.0, OME, 2);
    int K1 = 0, N1 = 0;
    IB(n) = 1;  // the last node is outside the relaxed range: leave it out of the reference
    const double want1 = reference(K1, N1);
    EXPECT_EQ(both.DIFMAX, want1);
    EXPECT_EQ(both.KMX, K1);
    EXPECT_EQ(both.NPMAX, N1);
    int wrong = 0;
    for (int K = 1; K <= nv; ++K)
      for (int NP = 1; NP <= n; ++NP) {
        const double r = K <= 2 && NP < n ? OME * T(NP, K) + (1.0 - OME) * TW(NP, K) : TW(NP, K);
        wrong += std::memcmp(&r, &relaxed(NP, K), sizeof r) != 0;
      }
    EXPECT_EQ(wrong, 0);
  }
  for (double bad : {std::nan(""), HUGE_VAL}) {
    SCOPED_TRACE(bad);
    for (int NP = 1; NP <= n; ++NP) {
      IB(NP) = 0;
      for (int K = 1; K <= nv; ++K) T(NP, K) = TW(NP, K) = 1.0;
    }
    T(1, 1) = 1.5;  // a large change first, so later blocks take the quick pass
    T(2700, 2) = bad;
    Reactive f(1, 0);
    for (bool relax : {false, true}) {
      RArr2 W = TW;
      try {
        if (relax)
          measure_and_relax(f.m, {"CHEMIT", 4, 2}, T, W, IB, n, nv, &INDTC, -1.0, 0.5, nv);
        else
          measure_change(f.m, {"CHEMIT", 4, 2}, T, W, IB, n, 1, nv, &INDTC, -1.0);
        ADD_FAILURE() << "no stop";
      } catch (const Stop& s) {
        EXPECT_NE(std::string(s.what()).find("VARIABLE 2, NODE 2700"), std::string::npos)
            << s.what();
      }
    }
  }
}

}  // namespace
}  // namespace qwm
