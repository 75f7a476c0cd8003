// Non-reactive transport drivers: the per-component iteration, its change
// measure, relaxation and convergence test, the run records and the
// printout, with the assembly and the solve replaced by scripted fakes.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "chemistry/drivers/drivers.hpp"
#include "core/stop.hpp"
#include "setup/model.hpp"
#include "setup/state/mesh.hpp"
#include "setup/state/time.hpp"
#include "test_support.hpp"

namespace qwm {
namespace {

using Record = std::tuple<int, int, double>;  // event, count, residual

// Three nodes, up to three components.  The fake solve writes
// T(NP, K) := target(NP, K), the fake
// assembly notes K, the iterate TW(1, K) and the parent T(1, K - 1).
struct Drivers {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  testing::TempDir t;
  RArr2 target;
  std::vector<Record> records;
  std::vector<std::tuple<int, double, double>> assembled;
  std::vector<std::tuple<int, int, int>> solved;  // K, IPRS1, IPRS2
  std::vector<double> tolsol;                     // TOLSOL of each solve

  explicit Drivers(int nocm) {
    m.maxima.MAXNP = 3;
    m.maxima.MXCKV = 3;
    m.maxima.MXPRST = 2;
    m.maxima.MAXEL = 1;
    m.gen.NDIM = 2;
    m.gen.NIEDIM = 5;
    m.gen.NPEMAX = 4;
    m.state.allocate(m.maxima, m.gen);
    m.gen.NNP = 3;
    m.chem_counts.NOCM = nocm;
    target = RArr2(3, 3);
    auto& o = m.opt;
    o.DELT = 4.0;
    o.NITER = 10;
    o.OME = 0.5;
    o.TOLA = 0.2;
    o.TOLB = 0.2;
    o.IITR = 1;
    o.KPR0 = 1;
    o.IDTI = 0;
    m.state.time.KPR(1) = 1;
    for (int K = 1; K <= 3; ++K)
      for (int NP = 1; NP <= 3; ++NP) {
        m.state.chem.TP(NP, K) = 1.0;
        target(NP, K) = 2.0 * K;
      }
    m.chemistry_services.ASEMBL_S = [this](Model& mm, int K) {
      assembled.emplace_back(K, mm.state.chem.TW(1, K), K > 1 ? mm.state.chem.T(1, K - 1) : 0.0);
    };
    m.chemistry_services.TRANSP_S = [this](Model& mm, int K, double tol, int p1, int p2) {
      solved.emplace_back(K, p1, p2);
      tolsol.push_back(tol);
      for (int NP = 1; NP <= 3; ++NP) mm.state.chem.T(NP, K) = target(NP, K);
    };
    m.executive_services.ITER_COUNTER_GEN = [this](Model&, int e, int n, double r, double d) {
      EXPECT_EQ(d, 0.0);
      records.emplace_back(e, n, r);
    };
    m.fid.IUNIT_PRINT = 1095;
    m.io.units.open(1095, t / "main.out", true);
    // The drivers are reached through the executive's table, which builds
    // their call record from the model.
    register_driver_services(m);
  }

  std::string printout() {
    m.unit(1095).flush();
    std::ifstream f(t / "main.out");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
};

// TP = 1 and a solve that returns 2 at every node: the iterate under OME =
// 0.5 goes 1, 1.5, 1.75, 1.875 and the change 1, 1/3, 1/7, 1/15.
TEST(NonReactiveDrivers, IterationConvergesOnStrictTestAndRecordsEachStep) {
  struct Case {
    const char* name;
    double tol;
    int niter;
    int iter;  // ITER after the call
    int last;  // iterations run
    bool warned;
  } cases[] = {
      {"converges at the third iteration", 0.2, 10, 3, 3, false},
      {"change equal to the allowance goes on", 1.0 / 3.0, 10, 3, 3, false},
      {"first iteration can converge", 1.5, 10, 1, 1, false},
      {"iteration limit reached", 0.1, 2, 2, 2, true},
  };
  const double change[] = {1.0, 1.0 / 3.0, 0.25 / 1.75, 0.125 / 1.875};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Drivers f(1);
    f.m.opt.TOLA = c.tol;
    f.m.opt.NITER = c.niter;
    int ITER = -7;
    f.m.executive_services.CHEMIS_S(f.m, {.TOLSOL = 1e-9, .ITER = ITER, .ITIME = 0});
    EXPECT_EQ(ITER, c.iter);
    ASSERT_EQ(f.records.size(), static_cast<size_t>(c.last + 1));
    for (int i = 0; i < c.last; ++i) {
      EXPECT_EQ(std::get<0>(f.records[i]), 3);
      EXPECT_EQ(std::get<1>(f.records[i]), i + 1);
      EXPECT_DOUBLE_EQ(std::get<2>(f.records[i]), change[i]);
    }
    EXPECT_EQ(f.records.back(), Record(9, c.iter, std::get<2>(f.records[c.last - 1])));
    double tw = 1.0;
    for (int i = 0; i < c.last; ++i) tw = 0.5 * 2.0 + 0.5 * tw;
    for (int NP = 1; NP <= 3; ++NP) {
      EXPECT_DOUBLE_EQ(f.m.state.chem.TW(NP, 1), tw);
      EXPECT_EQ(f.m.state.chem.T(NP, 1), 2.0);
      EXPECT_EQ(f.m.state.chem.CSTAR(NP, 1), 1.0);
      EXPECT_EQ(f.m.state.chem.DTI(NP, 1), 0.25);
    }
    EXPECT_EQ(f.printout().find("WARNING") != std::string::npos, c.warned);
  }
}

// Change measure: relative to the iterate, absolute where the iterate is
// (near) zero, nodes with IB = 1 left out, the lowest node on ties.
TEST(NonReactiveDrivers, ChangeMeasureChoosesNodeAndForm) {
  struct Case {
    const char* name;
    double tp[3];
    double target[3];
    int ib[3];
    double difmax;
    const char* tail;  // KMX and NPMAX columns of the line
  } cases[] = {
      {"relative change", {1.0, 2.0, 4.0}, {1.5, 2.0, 8.0}, {0, 0, 0}, 1.0, "    1    3"},
      {"zero iterate: absolute change",
       {0.0, 1.0, 1.0},
       {0.7, 1.1, 1.0},
       {0, 0, 0},
       0.7,
       "    1    1"},
      {"boundary node left out", {1.0, 1.0, 1.0}, {9.0, 1.5, 1.0}, {1, 0, 0}, 0.5, "    1    2"},
      {"ties keep the lowest node", {1.0, 1.0, 1.0}, {1.0, 1.5, 1.5}, {0, 0, 0}, 0.5, "    1    2"},
      {"no node measured", {1.0, 1.0, 1.0}, {5.0, 5.0, 5.0}, {1, 1, 1}, -2.0, "    1    1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Drivers f(1);
    f.m.opt.TOLA = 1e30;  // one iteration
    for (int NP = 1; NP <= 3; ++NP) {
      f.m.state.chem.TP(NP, 1) = c.tp[NP - 1];
      f.target(NP, 1) = c.target[NP - 1];
      f.m.state.mesh.IB(NP) = c.ib[NP - 1];
    }
    int ITER = 0;
    f.m.executive_services.CHEMIS_S(f.m, {.TOLSOL = 0.0, .ITER = ITER, .ITIME = 0});
    EXPECT_EQ(ITER, 1);
    EXPECT_DOUBLE_EQ(f.m.reactive_driver.DIFMAX, c.difmax);
    const std::string p = f.printout();
    EXPECT_EQ(p, transport_iteration_line(1, c.difmax, 1e30, 1, 0).substr(0, 42) +
                     std::string(c.tail) + "\n");
  }
}

// A NaN total at any node, even ahead of a finite one, stops the run with
// the driver, step, iteration, variable and node named (it used to be
// passed over by the next node's change and could pass the test).
TEST(NonReactiveDrivers, NonFiniteChangeStops) {
  for (int node : {1, 3}) {
    SCOPED_TRACE(node);
    Drivers f(1);
    f.m.opt.NITER = 3;
    f.m.opt.TOLB = 1e30;
    f.target(node, 1) = std::numeric_limits<double>::quiet_NaN();
    int ITER = 0;
    try {
      f.m.executive_services.CHEMIT_S(f.m, {.TOLSOL = 0.0, .ITER = ITER, .ITIME = 1});
      ADD_FAILURE() << "no stop";
    } catch (const Stop& e) {
      EXPECT_EQ(
          e.message().rfind("NON-FINITE CHANGE IN CHEMIT_S AT STEP 1, ITERATION 1: VARIABLE 1, "
                            "NODE " +
                                std::to_string(node),
                            0),
          0u)
          << e.message();
    }
    EXPECT_TRUE(f.records.empty());
  }
}

// Components are solved in order; the assembly of K sees the unrelaxed last
// solution of K - 1 as its parent and the solve gets IITR and the step's
// printer flag.
TEST(NonReactiveDrivers, ComponentsFormAChainInOrder) {
  Drivers f(3);
  f.m.opt.TOLA = 1e30;
  f.m.opt.OME = 0.25;
  f.m.opt.IITR = 0;
  f.m.opt.KPR0 = 7;
  int ITER = 0;
  f.m.executive_services.CHEMIS_S(f.m, {.TOLSOL = 0.0, .ITER = ITER, .ITIME = 0});
  using A = std::tuple<int, double, double>;
  EXPECT_EQ(f.assembled, (std::vector<A>{A(1, 1.0, 0.0), A(2, 1.0, 2.0), A(3, 1.0, 4.0)}));
  using S = std::tuple<int, int, int>;
  EXPECT_EQ(f.solved, (std::vector<S>{S(1, 0, 7), S(2, 0, 7), S(3, 0, 7)}));
  EXPECT_DOUBLE_EQ(f.m.state.chem.TW(2, 3), 0.25 * 6.0 + 0.75 * 1.0);
  EXPECT_EQ(f.printout(), "");  // IITR = 0: no iteration lines
}

// The call record: the executive's table hands the step's print flag
// (KPR0 for the steady call, KPR(ITIME) for a step), IITR and TOLSOL; a
// record given directly is what the driver reads, not the model's settings.
TEST(NonReactiveDrivers, CallRecordCarriesPrintFlagsAndSolverTolerance) {
  struct Case {
    const char* name;
    bool table;  // through the executive's table, else CHEMIT_S directly
    int ITIME;
    int p1, p2;  // the solver's print flags
    bool lines;  // iteration lines printed
  } cases[] = {
      {"steady call: KPR0", true, 0, 1, 7, true},
      {"time step 2: KPR(2)", true, 2, 1, 5, true},
      {"direct record: IITR 0 over the model's 1", false, 1, 0, 3, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Drivers f(1);
    f.m.opt.TOLA = f.m.opt.TOLB = 1e30;  // one iteration
    f.m.opt.KPR0 = 7;
    f.m.state.time.KPR(1) = 0;
    f.m.state.time.KPR(2) = 5;
    int ITER = 0;
    if (!k.table) {
      DriverCall call;
      call.ITIME = k.ITIME;
      call.IITR = 0;
      call.KPRF = 3;
      call.TOLSOL = 2.5e-7;
      CHEMIT_S(f.m, call, ITER);
    } else if (k.ITIME == 0) {
      f.m.executive_services.CHEMIS_S(f.m, {.TOLSOL = 2.5e-7, .ITER = ITER, .ITIME = 0});
    } else {
      f.m.executive_services.CHEMIT_S(f.m, {.TOLSOL = 2.5e-7, .ITER = ITER, .ITIME = k.ITIME});
    }
    using S = std::tuple<int, int, int>;
    EXPECT_EQ(f.solved, (std::vector<S>{S(1, k.p1, k.p2)}));
    EXPECT_EQ(f.tolsol, (std::vector<double>{2.5e-7}));
    EXPECT_EQ(f.printout().empty(), !k.lines);
  }
}

TEST(NonReactiveDrivers, NothingRunsWithoutComponentsOrIterations) {
  {
    Drivers f(0);
    int ITER = 5;
    f.m.executive_services.CHEMIS_S(f.m, {.TOLSOL = 0.0, .ITER = ITER, .ITIME = 0});
    EXPECT_EQ(ITER, 5);
    EXPECT_TRUE(f.records.empty());
    EXPECT_TRUE(f.assembled.empty());
    EXPECT_EQ(f.m.state.chem.DTI(3, 1), 0.25);
    EXPECT_EQ(f.printout(), "");
  }
  {
    Drivers f(2);
    f.m.opt.NITER = 0;
    f.m.reactive_driver.DIFMAX = 0.75;
    f.m.state.chem.T(1, 2) = 9.0;
    f.m.state.chem.TP(1, 2) = 3.0;
    int ITER = 5;
    f.m.executive_services.CHEMIT_S(f.m, {.TOLSOL = 0.0, .ITER = ITER, .ITIME = 1});
    EXPECT_EQ(ITER, 0);
    EXPECT_TRUE(f.assembled.empty());
    EXPECT_EQ(f.records, (std::vector<Record>{Record(9, 0, 0.75), Record(9, 0, 0.75)}));
    EXPECT_EQ(f.m.state.chem.T(1, 2), 9.0);
    EXPECT_EQ(f.m.state.chem.TW(1, 2), 3.0);
    EXPECT_EQ(f.m.state.chem.CSTAR(1, 2), 3.0);
  }
}

TEST(NonReactiveDrivers, PrintoutLinesAndWarnings) {
  EXPECT_EQ(transport_iteration_line(3, 0.00123456, 1e-4, 2, 17),
            "              3  0.1235D-02     0.1000D-03    2   17");
  EXPECT_EQ(transport_iteration_line(1, -2.0, 1e-120, 1, 1),
            "              1 -0.2000D+01     0.1000-119    1    1");
  {
    Drivers f(1);
    f.m.opt.NITER = 1;
    f.m.opt.TOLA = 0.5;
    f.m.opt.IITR = 0;  // the warning is printed whatever the switches
    int ITER = 0;
    f.m.executive_services.CHEMIS_S(f.m, {.TOLSOL = 0.0, .ITER = ITER, .ITIME = 0});
    EXPECT_EQ(f.printout(), " \n"
                            "     ** WARNING: STEADY TRANSPORT IS NG AFTER   1 ITERATIONS\n"
                            "        NITER =   1 DIFMAX =  0.1000D+01 TOLA =  0.5000D+00\n");
  }
  {
    Drivers f(1);
    f.m.opt.NITER = 2;
    f.m.opt.TOLB = 0.25;
    f.m.state.time.KPR(2) = 1;
    int ITER = 0;
    f.m.executive_services.CHEMIT_S(f.m, {.TOLSOL = 0.0, .ITER = ITER, .ITIME = 2});
    EXPECT_EQ(f.printout(),
              transport_iteration_line(1, 1.0, 0.25, 1, 1) + "\n" +
                  transport_iteration_line(2, 1.0 / 3.0, 0.25, 1, 1) + "\n" +
                  " \n"
                  "     ** WARNING: TRANSIENT TRANSPORT IS NG AT   2-TH TIME STEP AFTER   2 "
                  "ITERATIONS\n"
                  "        NITER =   2 DIFMAX =  0.3333D+00 TOLB =  0.2500D+00\n");
  }
  {
    Drivers f(1);  // KPR(ITIME) = 0: no iteration line
    f.m.state.time.KPR(1) = 0;
    int ITER = 0;
    f.m.executive_services.CHEMIT_S(f.m, {.TOLSOL = 0.0, .ITER = ITER, .ITIME = 1});
    EXPECT_EQ(ITER, 3);
    EXPECT_EQ(f.printout(), "");
  }
}

// Without the Lagrangian option each component starts from the previous
// level; IDTI only matters for tracked times, so DTI is 1 / DELT either way.
TEST(NonReactiveDrivers, TransientEulerianStartsFromPreviousLevel) {
  for (int idti : {0, 1}) {
    Drivers f(2);
    f.m.opt.IDTI = idti;
    f.m.opt.LGRN = 0;
    f.m.state.chem.TP(2, 2) = 5.0;
    f.m.state.chem.DTI(1, 1) = 99.0;
    int ITER = 0;
    f.m.executive_services.CHEMIT_S(f.m, {.TOLSOL = 0.0, .ITER = ITER, .ITIME = 1});
    EXPECT_EQ(f.m.state.chem.CSTAR(2, 2), 5.0);
    EXPECT_EQ(std::get<1>(f.assembled[0]), 1.0);
    EXPECT_EQ(f.m.state.chem.DTI(1, 1), 0.25);
    EXPECT_EQ(f.m.state.chem.T(2, 2), 4.0);
  }
}

}  // namespace
}  // namespace qwm
