// The coupling iteration on fakes: convergence, relaxation, limits, the
// measures and the printed lines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "exec_fixture.hpp"
#include "setup/state/work.hpp"

namespace qwm {
namespace {

using testing::ExecFixture;

// Flow H := (H + 1) / 2 at every node from H = 0, chemistry fixed (totals 1).
struct Halving : ExecFixture {
  explicit Halving(double w, int limit) {
    auto& g = m.gen;
    g.KMODF = g.KMODC = 1;
    g.NOCM = 1;
    m.state.chem.ISCMI(1) = 1;
    for (int i = 1; i <= g.NNP; ++i) m.state.chem.T(i, 1) = 1.0;
    m.opt.TOLAF = std::ldexp(1.0, -10);
    m.opt.OMEFT_STEADY = w;
    m.opt.NITFTS_STEADY = limit;
    m.executive_services.HYDROS = [](Model& mm, int, double, int, int& n) {
      ++n;
      for (int i = 1; i <= mm.gen.NNP; ++i) mm.state.flow.H(i) = (mm.state.flow.H(i) + 1.0) / 2.0;
    };
  }
  ExecutiveState x;
  void run() { QWM43(m, x); }
  std::vector<std::string> events() const { return calls({"ITER_COUNTER_GEN"}); }
};

TEST(Coupling, ConvergesRelaxesAndStopsAtTheLimit) {
  {
    Halving f(1.0, 50);
    f.run();
    EXPECT_EQ(f.x.ITER, 9);
    EXPECT_EQ(f.x.flow_solves, 9);
    EXPECT_EQ(f.events()[9], "ITER_COUNTER_GEN 990 9 0.001953125 0");
  }
  {
    Halving f(0.5, 50);
    f.run();
    EXPECT_EQ(f.x.ITER, 21);
    // A converged loop leaves the unrelaxed result of its last pass.
    EXPECT_DOUBLE_EQ(f.m.state.flow.H(1), 1.0 - std::pow(0.75, 20) / 2.0);
    EXPECT_EQ(f.m.state.flow.HP(1), f.m.state.flow.H(1));
  }
  {
    Halving f(0.5, 3);
    f.run();
    EXPECT_EQ(f.x.ITER, 3);
    // A loop stopped by its limit leaves the relaxed values.
    EXPECT_EQ(f.m.state.flow.H(1), 0.578125);
    const std::string p = f.printout();
    EXPECT_NE(p.find(" **** STEADY-STATE COUPLING LOOP DOES NOT CONVERGED AT\n"
                     "  ITER =    3  NITFTS=    3\n"
                     " DIFMAX =  0.0000E+00 EPST =  0.0000E+00 RES =   2.8125E-01 EPSF =  "
                     "1.9531E-03\n\n"),
              std::string::npos)
        << p;
    EXPECT_EQ(f.events().back(), "ITER_COUNTER_GEN 999 3 0 0");
  }
  {
    Halving f(0.5, 1);
    f.run();
    EXPECT_EQ(f.calls({"GET_RUNTIME_RECORD 9", "ITER_COUNTER_GEN"}),
              (std::vector<std::string>{"GET_RUNTIME_RECORD 9 CPLD_END",
                                        "ITER_COUNTER_GEN 801 0 0 0",
                                        "ITER_COUNTER_GEN 999 1 0 0"}));
  }
  {
    Halving f(0.5, 5);
    f.m.gen.KMODC = 0;  // one process
    f.run();
    EXPECT_EQ(f.calls({"GET_RUNTIME_RECORD 9", "ITER_COUNTER_GEN"}),
              (std::vector<std::string>{"ITER_COUNTER_GEN 801 0 0 0",
                                        "ITER_COUNTER_GEN 999 1 0 0"}));
  }
}

TEST(Coupling, FlowMeasuresAndPrintedLines) {
  Halving f(1.0, 2);
  f.m.gen.IBUG = 1;
  f.m.opt.KPR0 = 1;
  f.run();
  const std::string p = f.printout();
  // All heads 0 at the start of pass 1: RD stays -1.
  EXPECT_NE(p.find(" COUPLED ITERATION INFORMATION AT ITM =    0\n\n"), std::string::npos) << p;
  EXPECT_NE(p.find(" *** FLOW PART: \n ITER=  1  RES=  5.0000E-01  RD= -1.0000E+00  NNCVN=    6"
                   "  EPSF =  1.9531E-03\n\n"),
            std::string::npos)
      << p;
  EXPECT_NE(p.find(" ITER=  2  RES=  2.5000E-01  RD=  5.0000E-01  NNCVN=    6"), std::string::npos);
  EXPECT_NE(p.find(" *** TRANSPORT PART: \n ITER=   1  DIFMAX=  0.0000E+00  KMXCMP=    1"
                   "  NPMAX=    1  EPST=  0.0000E+00\n\n"),
            std::string::npos);
  // A head of 0 at one node counts in RES but not in RD.
  Halving g(1.0, 1);
  for (int i = 2; i <= g.m.gen.NNP; ++i) g.m.state.flow.H(i) = 1.0;
  g.run();
  EXPECT_EQ(g.x.RES, 0.5);
  EXPECT_EQ(g.x.RD, 0.0);
  EXPECT_EQ(g.x.NNCVN, 1);
}

TEST(Coupling, TransportMeasure) {
  // Three variables: component 1 changes below the filter at nodes 1..3 and
  // by 50 % at node 4; component 2 is held fixed (status 3) and changes a
  // lot; the kinetic variable has negative totals (negative TCMAX) and
  // changes by 10 % at node 2.
  Halving f(1.0, 1);
  auto& m = f.m;
  auto& c = m.state.chem;
  m.gen.NOCM = 2;
  m.gen.NOKIV = 1;
  c.ISCMI(2) = 2;
  c.ISCN(2, 3) = 3;
  for (int i = 1; i <= m.gen.NNP; ++i) {
    c.T(i, 1) = 1.0;
    c.T(i, 2) = 1.0;
    c.T(i, 3) = -2.0;
  }
  c.T(5, 1) = 0.0;  // a zero total never counts
  m.executive_services.CHEMIS = [](Model& mm, const TransportCall&) {
    auto& T = mm.state.chem.T;
    for (int i = 1; i <= 3; ++i) T(i, 1) *= 1.0 + 1.0E-5;
    T(4, 1) = 0.5;
    T(5, 1) = 7.0;
    T(1, 2) = 100.0;
    T(2, 3) = -2.2;
  };
  f.run();
  EXPECT_NEAR(f.x.DIFMAX, 0.5, 1e-15);
  EXPECT_EQ(f.x.KMXCMP, 1);
  EXPECT_EQ(f.x.NPMAX, 4);
  EXPECT_EQ(c.TCMAX(2), -1.0E99);
  EXPECT_EQ(c.TCMAX(3), -2.0);
  // Only the kinetic variable's change left: it counts through the negative
  // scale.
  Halving g(1.0, 1);
  g.m.gen.NOCM = 1;
  g.m.gen.NOKIV = 1;
  for (int i = 1; i <= g.m.gen.NNP; ++i) g.m.state.chem.T(i, 2) = -2.0;
  g.m.executive_services.CHEMIS = [](Model& mm, const TransportCall&) {
    mm.state.chem.T(2, 2) = -2.2;
  };
  g.run();
  EXPECT_NEAR(g.x.DIFMAX, 0.1, 1e-12);
  EXPECT_EQ(g.x.KMXCMP, 2);
  EXPECT_EQ(g.x.NPMAX, 2);
}

TEST(Coupling, TransientMessageAndRates) {
  ExecFixture f;
  auto& m = f.m;
  m.gen.KMODF = m.gen.KMODC = 1;
  m.gen.NOCM = 1;
  m.state.chem.ISCMI(1) = 1;
  m.opt.KSSF = m.opt.KSS = 1;
  m.opt.NTIF = 3;
  m.opt.NITFTS_TRANSIENT = 2;
  m.opt.OMEFT_TRANSIENT = 1.0;
  m.opt.DELT = 0.5;
  m.state.flow.FI.fill(0.5);
  m.state.flow.THNR.fill(0.25);
  m.state.flow.THNP.fill(0.0);
  m.executive_services.HYDROT = [](Model& mm, int, double, int, int&) {
    for (int i = 1; i <= mm.gen.NNP; ++i) mm.state.flow.H(i) = (mm.state.flow.H(i) + 1.0) / 2.0;
  };
  m.executive_services.CHEMIT = [](Model& mm, const TransportCall&) {
    // The rates seen by transport in the last pass of step 1.
    if (mm.gen.ITIMEG == 1) {
      EXPECT_EQ(mm.state.flow.DHDT(1), (mm.state.flow.H(1) - mm.state.flow.HP(1)) * (1.0 / 0.5));
      EXPECT_EQ(mm.state.work.CNSLDA(1),
                ((0.25 * (mm.state.flow.H(1) - mm.state.flow.HP(1))) * (1.0 / 0.5)) / 0.5);
    }
  };
  ExecutiveState x;
  QWM43(m, x);
  const std::string p = f.printout();
  EXPECT_NE(p.find(" **** TRANSIENT COUPLING LOOP DOES NOT CONVERGE AT\n"
                   " ITM =    3 ITER =    2  NITFTS=    2\n"),
            std::string::npos)
      << p;
}

}  // namespace
}  // namespace qwm
